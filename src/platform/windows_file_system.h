#pragma once
// Windows-only helpers of the file system adapter: the text at the system
// boundary is UTF-16, inside the program it is UTF-8.
//
// Names on Windows may hold unpaired surrogates, which UTF-8 cannot carry.
// They travel as WTF-8 (the surrogate's code unit encoded like any other
// code point below 0x10000), so every name the system lists converts back
// to the very same UTF-16 name and can be opened.

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace vellmark {

// UTF-16 to UTF-8 (WTF-8 for unpaired surrogates). Never fails.
std::string NarrowFromWide(std::wstring_view text);

// UTF-8 (or WTF-8) to UTF-16; nullopt for bytes that are not such text
// (a stray continuation byte, a cut sequence, an overlong form, a value
// above 0x10FFFF).
std::optional<std::wstring> WideFromNarrow(std::string_view text);

// The UTF-16 path handed to the system for a path in the scanner's form:
// always the "\\?\" form ("\\?\UNC\" for a network path "\\server\share\..."),
// so that names ending in a dot or a space, and paths of any length, mean
// what they say. "/" becomes "\", a relative path is joined to the current
// folder (of its drive), doubled separators fold, "." and ".." components
// are resolved by their text (never above the drive or share), and a
// trailing separator goes, but on a drive or share root. A path that
// already carries "\\?\" is resolved the same way; "\\.\" (a device) passes
// unchanged. nullopt for an empty path, a NUL character or text that is not
// UTF-8.
std::optional<std::wstring> SystemPath(std::string_view path);

}  // namespace vellmark

#endif  // _WIN32
