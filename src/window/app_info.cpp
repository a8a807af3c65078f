/*
 * Turns a result list's counts into the status bar's summary, a shortened form and a tooltip, and
 * reads the program's arguments. FitSummaryText finds what it may drop by searching the finished
 * text for fixed wordings, so rewording a clause of the summary can turn a shortening step off. No
 * function here keeps state between calls.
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

std::string LoadFailureText(std::string_view description) { return "LoadMesh\n" + std::string(description); }

std::string SummaryText(const ResultList& list, RunPhase phase, MeshKindSet kinds) {
  const RunSummary& s = list.Summary();
  if (phase == RunPhase::None) return {};
  // Only a finished run may say that nothing was found. A stopped one with no files still gives
  // its counts, as it may have ended before it reached any.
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
  if (s.EntriesLeftOut() > 0) {
    text += ", " + check_text::Count(s.EntriesLeftOut(), "archive entry", "archive entries") + " left out";
  }
  // Folders the walk did not enter, in the words of vellmark-scan's summary.
  if (list.FoldersSkipped() > 0) {
    text += ", " + Decimal(list.FoldersSkipped()) + (list.FoldersSkipped() == 1 ? " folder" : " folders") +
            " skipped (links)";
  }
  // The memory totals wait until the run has ended; a stopped run gives them for the rows it got.
  if (!noneFound && phase != RunPhase::Running) {
    text += "; " + s.TexMemText();
    if (s.TexturesNamed() > 0 && s.TexturesFound() == 0) text += " (no texture found)";
    if (const std::string templates = s.TemplatesText(); !templates.empty()) text += "; " + templates;
  }
  if (list.ProblemsOnly()) {
    // Shown rows against all rows, as in "; problems only: 3 of 40 rows shown (Ctrl+P)".
    text += "; problems only: " + Decimal(static_cast<int64_t>(list.Size())) + " of " +
            Decimal(static_cast<int64_t>(list.Rows().size())) + " rows shown (" + std::string(kProblemsOnlyShortcut) +
            ")";
  }
  return text;
}

std::string FitSummaryText(std::string_view text, int width, const std::function<int(std::string_view)>& measure) {
  std::string fit(text);
  if (measure(fit) <= width) return fit;
  // " (22528 bytes)" after a size read in KiB or MiB.
  for (size_t at = fit.find(" ("); at != std::string::npos; at = fit.find(" (", at + 1)) {
    // In "22.0 KiB (22528 bytes)" at is 8 and end is 15, so 15 + 7 - 8 = 14 characters go, the
    // blank before the bracket included.
    const size_t end = fit.find(" bytes)", at);
    if (end == std::string::npos) break;
    const std::string_view inside = std::string_view(fit).substr(at + 2, end - at - 2);
    // The " bytes)" found may belong to a later bracket: from " (links)" the text between holds
    // more than digits. Such a bracket stays, and the search goes on to the next.
    if (inside.empty() || inside.find_first_not_of("0123456789") != std::string_view::npos) continue;
    fit.erase(at, end + 7 - at);
    // The search resumes at at + 1, so one step back makes it start where the text was cut.
    --at;
  }
  if (measure(fit) <= width) return fit;
  const size_t distinct = fit.find("; distinct textures: ");
  if (distinct != std::string::npos) {
    // Starting 2 further on skips the clause's own "; ", so next is the clause after it; with
    // none, the cut runs to the end.
    const size_t next = fit.find("; ", distinct + 2);
    fit.erase(distinct, next == std::string::npos ? std::string::npos : next - distinct);
  }
  return fit;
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
    // After "--" an argument with a leading dash is a PATH too, as in "vellmark -- -mods". A lone
    // "-" is one even without it.
    if (!positionalOnly && arg == "--") {
      positionalOnly = true;
    } else if (!positionalOnly && (arg == "--help" || arg == "-h")) {
      parsed.help = true;
    } else if (!positionalOnly && arg == "--version") {
      parsed.version = true;
    } else if (!positionalOnly && arg.size() > 1 && arg[0] == '-') {
      // help or version may be set already when an error ends the parsing, so a caller has to look
      // at error first.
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
