#pragma once
// What every window shows the same way: its caption, the mod root it
// proposes, and the texts of its message boxes.

#include <string>
#include <string_view>

namespace vellmark {

inline constexpr std::string_view kAppTitle = "Vellmark";
inline constexpr int kVersionMajor = VELLMARK_VERSION_MAJOR;
inline constexpr int kVersionMinor = VELLMARK_VERSION_MINOR;
inline constexpr int kVersionPatch = VELLMARK_VERSION_PATCH;

// "Vellmark 1.0.0": the title, a blank and the version.
std::string WindowCaption();

// The mod root proposed when the window opens: the folder two levels above
// the program's folder (a native path), with native separators and no
// trailing one. The levels are cut in the scanner's "\" form.
std::string DefaultModRoot(std::string_view programFolder);

// The text of the box that reports a file the loader could not read:
// "LoadMesh", a line feed and the loader's description.
std::string LoadFailureText(std::string_view description);

}  // namespace vellmark
