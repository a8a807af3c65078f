/*
 * Takes path texts apart by their characters alone and builds keys, joined paths and URIs from the
 * pieces. SplitAtSeparators does the cutting; PathParts drops "." from its result, and PartsBelow
 * then refuses what could climb out of a folder. The components are views into the caller's text,
 * which must outlive them. GamePathKey and PathUnderRoot walk the text themselves, so a change to
 * what separates components must reach them too, as it does through IsSeparator.
 */
#include "util/path.h"

#include <algorithm>

#include "util/text.h"

namespace vellmark {

std::string GetExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  // A dot in last place makes dot + 1 equal to the size, which substr still accepts, giving an
  // empty text.
  return std::string(path.substr(dot + 1));
}

std::string GetFolder(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return {};
  return std::string(path.substr(0, cut + 1));
}

std::string StripPathLevels(std::string_view path, int count) {
  for (int i = 0; i < count; ++i) {
    // A "/" is no cut here: "a\b/c" cut once gives "a".
    const size_t cut = path.rfind('\\');
    if (cut == std::string_view::npos) break;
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
    // A pair is consumed whole and its result not looked at again, so three or four backslashes in
    // a row both become two.
    if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') {
      out += '\\';
      i += 2;
    } else {
      out += path[i++];
    }
  }
  return out;
}

std::vector<std::string_view> SplitAtSeparators(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // Leading, trailing and doubled separators leave end at start and add nothing; an empty path
    // gives an empty list.
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<std::string_view> PathParts(std::string_view path) {
  std::vector<std::string_view> parts = SplitAtSeparators(path);
  std::erase(parts, std::string_view("."));
  return parts;
}

std::optional<std::vector<std::string_view>> PartsBelow(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts = PathParts(path);
  // Only a component that is exactly ".." is refused, even where the path would climb back in, as
  // "a\..\b" does; "a..b" passes. An empty path gives an empty list, not nullopt.
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return std::nullopt;
  return parts;
}

std::string JoinParts(std::span<const std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

bool SameNameToGame(std::string_view a, std::string_view b) {
  // Bit 0x20 turns "A" (0x41) into "a" (0x61). The range test must stay, as the bit would also
  // turn "[" into "{".
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
  // The sizes are compared first because this form of std::equal reads as many characters of b as
  // a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string GamePathKey(std::string_view path) {
  // LowerAscii(JoinParts(PathParts(path))) in one pass: keys are made for
  // every row and every name a template gives.
  std::string out;
  // Enough for the whole key: each "/" written replaces at least one separator of the path.
  out.reserve(path.size());
  size_t start = 0;
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    // ".." is kept, not resolved: "A\.\B\..\C" gives "a/b/../c".
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      for (const char c : part) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    }
    start = end + 1;
  }
  return out;
}

std::optional<std::string_view> PathUnderRoot(std::string_view modRoot, std::string_view path) {
  // Walk the path's components past the root's, then keep the rest as it is
  // written.
  size_t r = 0;
  size_t i = 0;
  // Each round matches one root component, case included, and lets r and i skip separators
  // independently: root "m//n" fits "m\n\a" and leaves "a". An empty root matches at once.
  for (;;) {
    while (r < modRoot.size() && IsSeparator(modRoot[r])) ++r;
    if (r == modRoot.size()) break;
    size_t rEnd = r;
    while (rEnd < modRoot.size() && !IsSeparator(modRoot[rEnd])) ++rEnd;
    const std::string_view part = modRoot.substr(r, rEnd - r);
    while (i < path.size() && IsSeparator(path[i])) ++i;
    if (path.substr(i, part.size()) != part) return std::nullopt;
    i += part.size();
    // The component must end here too, or root "mods" would accept "mods2\a".
    if (i < path.size() && !IsSeparator(path[i])) return std::nullopt;
    r = rEnd;
  }
  while (i < path.size() && IsSeparator(path[i])) ++i;
  // The path is the root itself, perhaps with trailing separators.
  if (i >= path.size()) return std::nullopt;
  return path.substr(i);
}

void AppendUriComponent(std::string& out, std::string_view component) {
  static const char* hex = "0123456789ABCDEF";
  for (const char ch : component) {
    // Unsigned, because a negative char would index before the start of hex.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

std::string FolderFileUri(std::string_view folder) {
  // "\\?\" and "\\?\UNC\" spell long paths on Windows; "\\server\share" a
  // network path, whose server becomes the URI's host.
  bool network = false;
  // The longest prefix is tested first, since each shorter one also fits it and would leave "?" or
  // "UNC" among the components.
  if (folder.starts_with("\\\\?\\UNC\\")) {
    folder.remove_prefix(8);
    network = true;
  } else if (folder.starts_with("\\\\?\\")) {
    folder.remove_prefix(4);
  } else if (folder.starts_with("\\\\")) {
    network = true;
  }
  const std::vector<std::string_view> parts = SplitAtSeparators(folder);
  std::string uri = "file://";
  size_t i = 0;
  if (network && !parts.empty()) AppendUriComponent(uri, parts[i++]);
  for (; i < parts.size(); ++i) {
    uri += '/';
    const std::string_view part = parts[i];
    const bool drive = i == 0 && part.size() == 2 && part[1] == ':' &&
                       ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
    if (drive) uri += part;
    else AppendUriComponent(uri, part);
  }
  uri += '/';
  return uri;
}

}  // namespace vellmark
