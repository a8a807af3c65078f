#pragma once
// The lexical form of a path for the test file systems: split at any of
// the given separators, "." and empty parts dropped, ".." taking back one
// level (never above the root), joined as "/a/b"; "/" for the root.

#include <string>
#include <string_view>
#include <vector>

namespace vellmark::testing {

inline std::string LexicalPath(std::string_view path, std::string_view separators) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

}  // namespace vellmark::testing
