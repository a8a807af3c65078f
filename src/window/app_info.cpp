/*
 * Builds the texts a window shows about itself and its run, and reads the program's arguments. The
 * summary and its tooltip are made afresh from the result list on each call, so they hold no state
 * of their own. Argument errors are returned as text for the caller to show.
 */
#include "window/app_info.h"

#include <algorithm>

#include "platform/file_system.h"
#include "util/path.h"
#include "util/text.h"
#include "window/result_list.h"
#include "window/window_settings.h"

namespace vellmark {

std::string WindowCaption() {
  return std::string(kAppTitle) + " " + Decimal(kVersionMajor) + "." + Decimal(kVersionMinor) + "." +
         Decimal(kVersionPatch);
}

std::string DefaultModRoot(std::string_view programFolder) {
  std::string folder(programFolder);
  // StripPathLevels works on the "\" form, so the separators are unified before the cut and made
  // native after it.
  std::replace(folder.begin(), folder.end(), '/', '\\');
  return ToNativePath(StripPathLevels(folder, 2));
}

std::string LoadFailureText(std::string_view description) { return "LoadMesh\n" + std::string(description); }

std::string SummaryText(const ResultList& list, RunPhase phase, MeshKindSet kinds) {
  const RunSummary& s = list.Summary();
  if (phase == RunPhase::None) return {};
  // Only a finished run can say that nothing was found; a stopped one with no files still gets the
  // counts.
  const bool noneFound = phase == RunPhase::Finished && s.Files() == 0;
  std::string text;
  if (noneFound) {
    text = "No " + KindsName(kinds) + " file found";
  } else {
    text = check_text::Count(s.Files(), "file", "files");
    if (phase == RunPhase::Running) text += " so far";
    text += ", " + Decimal(s.FilesWithFindings()) + " with findings, " + Decimal(s.Unreadable()) + " unreadable";
  }
  if (s.FoldersNotListed() > 0) text += ", " + check_text::Count(s.FoldersNotListed(), "folder", "folders") + " not listed";
  // Folders the walk did not enter, in the words of vellmark-scan's summary.
  if (list.FoldersSkipped() > 0) {
    text += ", " + Decimal(list.FoldersSkipped()) + (list.FoldersSkipped() == 1 ? " folder" : " folders") +
            " skipped (links)";
  }
  // TexMem waits for the run to end, and is left out when there were no files to sum. The remark
  // on textures needs at least one named texture, so meshes that name none don't raise it.
  if (!noneFound && phase != RunPhase::Running) {
    text += "; " + s.TexMemText();
    if (s.TexturesNamed() > 0 && s.TexturesFound() == 0) text += " (no texture found)";
  }
  if (list.ProblemsOnly()) {
    text += "; problems only: " + Decimal(static_cast<int64_t>(list.Size())) + " shown (" +
            std::string(kProblemsOnlyShortcut) + ")";
  }
  return text;
}

std::string SummaryToolTip(const ResultList& list) {
  std::string tip = list.Summary().Text();
  if (const std::string hint = list.Summary().TextureHint(list.ModRoot()); !hint.empty()) tip += "\n" + hint;
  for (const RunNote& note : list.Notes()) tip += "\n" + VisibleText(note.text);
  return tip;
}

// Stops at the first error, but flags set before it stay set, so callers must test error first.
// After "--" every argument counts as a path, even one that starts with a dash.
WindowArguments ParseWindowArguments(std::span<const std::string> args) {
  WindowArguments parsed;
  bool positionalOnly = false;
  for (const std::string& arg : args) {
    if (!positionalOnly && arg == "--") {
      positionalOnly = true;
    } else if (!positionalOnly && (arg == "--help" || arg == "-h")) {
      parsed.help = true;
    } else if (!positionalOnly && arg == "--version") {
      // The length test lets a lone "-" through as a path.
      parsed.version = true;
    } else if (!positionalOnly && arg.size() > 1 && arg[0] == '-') {
      parsed.error = "unknown option: " + arg;
      return parsed;
    } else if (parsed.modPath) {
      parsed.error = "more than one PATH given: " + arg;
      return parsed;
    } else {
      parsed.modPath = arg;
    }
  }
  return parsed;
}

}  // namespace vellmark
