#pragma once
// What needs the system, not only the text, of a path: the absolute folder
// a typed one names, its SARIF base URI, and a file written whole or not at
// all. (Taking path texts apart is util/path.h's; the rule that keeps links
// below a mod root, RootLinkRule, is file_system.h's.)

#include <optional>
#include <string>
#include <string_view>

namespace vellmark {

// The folder as an absolute native path, "." and ".." components resolved
// by their text (links are not); empty when the system cannot tell (no
// current folder, text that is not UTF-8 on Windows).
std::string AbsoluteFolder(std::string_view folder);

// The mod root as the base URI of the results' relative paths in SARIF:
// its AbsoluteFolder as a "file:" URI ending in "/"; empty when the
// absolute folder cannot be had. Every front end that writes SARIF asks here.
std::string ModRootUri(std::string_view modRoot);

// Writes text to the file at path (native, UTF-8), whole or not at all: a
// new file beside it, checked after every step, then put in its place. The
// system's reason when it could not ("No space left on device"), else
// nullopt.
std::optional<std::string> SaveWholeFile(const std::string& path, std::string_view text);

}  // namespace vellmark
