#pragma once
// Path texts in the scanner's form ("\" between components, "/" accepted),
// taken apart without asking the file system.

#include <string>
#include <string_view>
#include <vector>

namespace vellmark {

// The text after the last "." anywhere in the path (not only its last
// component), case kept; empty when there is no "." or the path ends in one.
std::string GetExtension(std::string_view path);

// The path up to and including its last "\" or "/", whichever stands
// further right; empty when it holds neither.
std::string GetFolder(std::string_view path);

// Cuts the path at its last "\" count times, stopping early when none is left.
std::string StripPathLevels(std::string_view path, int count);

// Replaces every "\\" by "\" in one left-to-right pass, keeping a leading
// "\\" (a network path) as it is.
std::string FoldBackslashes(std::string_view path);

// The path's components, "\" and "/" both separating, empty and "."
// components left out: "a\\.\b/" gives "a" and "b".
std::vector<std::string_view> PathParts(std::string_view path);

}  // namespace vellmark
