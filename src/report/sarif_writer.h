#pragma once
// SARIF 2.1.0: one rule per check and one for unreadable files; one result
// per finding and per unreadable file, with the file as a URI relative to
// the mod root and, where known, the byte region it points at.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "report/report_options.h"

namespace vellmark {

class RowWriter;

std::unique_ptr<RowWriter> MakeSarifWriter(const ReportOptions& options);

// The path of a file as a relative URI reference below the mod root
// ("objects/props/barrel%20old.staticmesh"): both taken apart at "\" and
// "/", empty components dropped, each remaining one percent-encoded.
// nullopt when the path does not begin with the mod root's components.
std::optional<std::string> RelativeUri(std::string_view modRoot, std::string_view path);

}  // namespace vellmark
