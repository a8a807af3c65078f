/*
 * Scans path texts for dots and separators. GetFolder and PathParts cut at "\" and "/",
 * StripPathLevels and FoldBackslashes look at "\" alone. PathParts returns views into the caller's
 * text, which must outlive them.
 */
#include "util/path.h"

namespace vellmark {

std::string GetExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(path.substr(dot + 1));
}

std::string GetFolder(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return {};
  return std::string(path.substr(0, cut + 1));
}

std::string StripPathLevels(std::string_view path, int count) {
  for (int i = 0; i < count; ++i) {
    const size_t cut = path.rfind('\\');
    if (cut == std::string_view::npos) break;
    // The separator goes too, so the next pass finds the one before: "a\b\c" cut twice gives "a".
    path = path.substr(0, cut);
  }
  return std::string(path);
}

std::string FoldBackslashes(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  if (path.starts_with("\\\\")) {  // a network path keeps its leading pair
    out = "\\\\";
    i = 2;
  }
  while (i < path.size()) {
    // A pair is consumed whole and its result not looked at again, so three in a row inside a path
    // become two.
    if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') {
      out += '\\';
      i += 2;
    } else {
      out += path[i++];
    }
  }
  return out;
}

std::vector<std::string_view> PathParts(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // A ".." is kept as a part.
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace vellmark
