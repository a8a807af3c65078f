#pragma once
// Path texts in the scanner's form ("\" between components, "/" accepted),
// taken apart and compared without asking the file system. Every path the
// scanner splits is split here: "\" and "/" both separate, everywhere.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellmark {

// Whether c separates a path's components: "\" and "/" both do.
constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

// The path's components, "\" and "/" both separating, empty ones left out
// ("." and ".." kept as written): "a\\.\b/" gives "a", "." and "b".
std::vector<std::string_view> SplitAtSeparators(std::string_view path);

// SplitAtSeparators without "." components: "a\\.\b/" gives "a" and "b".
std::vector<std::string_view> PathParts(std::string_view path);

// The components of a path that names something below a folder: its
// PathParts, or nullopt when one of them is ".." or the path holds a NUL,
// either of which could name something outside the folder.
std::optional<std::vector<std::string_view>> PartsBelow(std::string_view path);

// Components joined by "/" ("a/b"), the form paths are kept in as keys.
std::string JoinParts(std::span<const std::string_view> parts);

// Whether two names are the same to the game, which ignores ASCII case.
bool SameNameToGame(std::string_view a, std::string_view b);

// A path as the game compares paths: its PathParts in ASCII lower case,
// joined by "/". Two paths with the same key name the same file to it.
std::string GamePathKey(std::string_view path);

// The part of path below the mod root, as written (its own separators, no
// leading one): path must begin with the root's components (separators of
// either kind and any number between them) and hold something after them.
// nullopt otherwise. "m" and "m\\a/b" give "a/b"; "m" and "mx\\a" nothing.
std::optional<std::string_view> PathUnderRoot(std::string_view modRoot, std::string_view path);

// Appends a path component percent-encoded for a URI: every byte but
// letters, digits and "-._~" as "%XX".
void AppendUriComponent(std::string& out, std::string_view component);

// An absolute folder path (POSIX, a drive path, a network path, or either
// in Windows' "\\?\" long form) as a "file:" URI ending in "/".
std::string FolderFileUri(std::string_view absoluteFolder);

}  // namespace vellmark
