#include "window/app_info.h"

#include <algorithm>
#include <array>
#include <cstdio>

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
  std::replace(folder.begin(), folder.end(), '/', '\\');
  return ToNativePath(StripPathLevels(folder, 2));
}

std::string LoadFailureText(std::string_view description) { return "LoadMesh\n" + std::string(description); }

std::string HumanBytes(int64_t bytes) {
  if (bytes < 1024) return Decimal(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr std::array<const char*, 4> kUnits = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 10.0 ? "%.2f %s" : value < 100.0 ? "%.1f %s" : "%.0f %s", value,
                kUnits[unit]);
  return text;
}

std::string SummaryText(const ResultList& list, RunPhase phase, MeshKindSet kinds) {
  const RunSummary& s = list.Summary();
  if (phase == RunPhase::None) return {};
  std::string text;
  if (phase == RunPhase::Finished && s.Files() == 0) {
    text = "No " + KindsName(kinds) + " file found";
  } else {
    text = Decimal(s.Files()) + (s.Files() == 1 ? " file" : " files");
    if (phase == RunPhase::Running) text += " so far";
    text += ", " + Decimal(s.FilesWithFindings()) + " with findings, " + Decimal(s.Unreadable()) + " unreadable";
    if (phase != RunPhase::Running) {
      text += ", TexMem " + HumanBytes(s.TexMem());
      if (s.TexturesNamed() > 0 && s.TexturesFound() == 0) text += " (no texture found)";
    }
  }
  if (s.FoldersNotListed() > 0) {
    text += ", " + Decimal(s.FoldersNotListed()) + (s.FoldersNotListed() == 1 ? " folder" : " folders") +
            " not listed";
  }
  // Folders the walk did not enter, in the words of vellmark-scan's summary.
  if (list.FoldersSkipped() > 0) {
    text += ", " + Decimal(list.FoldersSkipped()) + (list.FoldersSkipped() == 1 ? " folder" : " folders") +
            " skipped (links)";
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

WindowArguments ParseWindowArguments(std::span<const std::string> args) {
  WindowArguments parsed;
  bool positionalOnly = false;
  for (const std::string& arg : args) {
    if (!positionalOnly && arg == "--") {
      positionalOnly = true;
    } else if (!positionalOnly && (arg == "--help" || arg == "-h")) {
      parsed.help = true;
    } else if (!positionalOnly && arg == "--version") {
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
