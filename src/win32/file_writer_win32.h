#pragma once
// Writing a whole file with the Windows API.

#include <optional>
#include <string>
#include <string_view>

namespace vellmark {

// Writes text to the file at path (UTF-8), whole or not at all: a new file
// beside it, every write checked, then moved in its place (written
// through). The system's reason when it could not, else nullopt.
std::optional<std::string> WriteWholeFileNative(const std::string& path, std::string_view text);

}  // namespace vellmark
