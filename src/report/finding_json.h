#pragma once
// A finding's numbers as JSON members, shared by the JSON Lines rows and
// SARIF's result properties.

#include <string>

#include "analysis/findings.h"
#include "report/baseline.h"

namespace vellmark {

// Appends the members that carry the numbers the finding's rule compared,
// each preceded by ",": the fields of its check's row in
// analysis/check_table.h, such as "geom", "lod", the polycounts, then
// "record_offset" and "record_length" (null when not known).
void AppendFindingNumbers(std::string& out, const Finding& finding);

// The finding as one JSON object: "check", its numbers, "message" (its
// piece of the Error text) and "sentence"; with a state, "baseline" too.
void AppendFindingJson(std::string& out, const Finding& finding, const BaselineState* baseline = nullptr);

}  // namespace vellmark
