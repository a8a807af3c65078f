#pragma once
// What every window shows the same way: its caption, the mod root it
// proposes, the texts of its message boxes and of the run's summary, and
// the program's arguments.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mesh/mesh_kind.h"

namespace vellmark {

class ResultList;

inline constexpr std::string_view kAppTitle = "Vellmark";
inline constexpr int kVersionMajor = VELLMARK_VERSION_MAJOR;
inline constexpr int kVersionMinor = VELLMARK_VERSION_MINOR;
inline constexpr int kVersionPatch = VELLMARK_VERSION_PATCH;

// "Vellmark 1.0.0": the title, a blank and the version.
std::string WindowCaption();

// The text of the box that reports a file the loader could not read:
// "LoadMesh", a line feed and the loader's description.
std::string LoadFailureText(std::string_view description);
// The check box in that box that mutes it for the rest of the scan.
inline constexpr std::string_view kMuteLoadErrors = "Do not show this again during this scan";

// Where a run stands, for its summary.
enum class RunPhase { None, Running, Finished, Stopped };

// Shortcuts the windows give their additions, as the summary names them.
inline constexpr std::string_view kProblemsOnlyShortcut = "Ctrl+P";

// The summary in its own part of the status bar: during a run the files read
// so far ("1234 files so far, 57 with findings, 3 unreadable"), counted over
// every row whether "Problems Only" shows it or not; after it the files,
// files with findings, unreadable files and TexMem as the run's summary
// gives it (summed over the rows, and over the distinct textures; when no
// texture at all was found, that too), or that no file of the kind was
// found; with "Problems Only" how many rows it shows and its shortcut.
// Empty before the first run.
std::string SummaryText(const ResultList& list, RunPhase phase, MeshKindSet kinds);
// Its tooltip: the counts in full (files with findings by check, TexMem in
// bytes), and a mod root that is probably wrong.
std::string SummaryToolTip(const ResultList& list);
// The summary shortened to width as measure gives it, so that its end stays
// in view: the exact byte counts go first ("22.0 KiB (22528 bytes)" becomes
// "22.0 KiB"), then the distinct textures' totals; what still does not fit
// is the toolkit's to cut. The whole text is the summary's tooltip.
std::string FitSummaryText(std::string_view text, int width, const std::function<int(std::string_view)>& measure);

// The window program's command line: "vellmark [PATH]", PATH becoming the
// Mod Path; --help and --version.
struct WindowArguments {
  std::optional<std::string> modPath;
  bool help = false;
  bool version = false;
  std::string error;  // a usage error, one line; empty when the arguments are fine
};
WindowArguments ParseWindowArguments(std::span<const std::string> args);
inline constexpr std::string_view kWindowUsage =
    "Usage: vellmark [PATH]\n"
    "Opens the Vellmark window, with PATH as its Mod Path when given.\n"
    "  --help     this text\n"
    "  --version  the program's name and version\n";

}  // namespace vellmark
