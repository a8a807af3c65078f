/*
 * Carries out the context menu's commands: opening a row's file or folder, copying paths, and
 * building the text of a saved list. An open command goes from OpenFile to OpenPathOrCopy, which
 * either hands the path to the desktop or answers Copy. After Copy the entry has to be extracted
 * before OpenEntryCopy is called, and a Waiting result is completed by LateOpenResult. For saving,
 * RowsToSave picks the display positions that SaveListText turns into text. The functions keep no
 * state between calls; what a later step needs travels in OpenResult.
 */
#include "window/row_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "analysis/mount_lists.h"
#include "platform/native_paths.h"
#include "platform/zip_archive.h"
#include "report/sarif_writer.h"
#include "util/path.h"
#include "util/text.h"
#include "window/entry_copy.h"

namespace vellmark {
namespace {

// The result keeps the path whatever the desktop answers, so that OpenFailedText can name it after
// a failure and LateOpenResult can finish a Waiting open from the result alone.
OpenResult Open(DesktopServices& desktop, std::string path) {
  OpenResult result{OpenResult::Outcome::Opened, std::move(path), {}, {}};
  switch (desktop.OpenPath(result.path)) {
    case DesktopServices::OpenAnswer::Opened: break;
    case DesktopServices::OpenAnswer::Failed: result.outcome = OpenResult::Outcome::Failed; break;
    case DesktopServices::OpenAnswer::Later: result.outcome = OpenResult::Outcome::Waiting; break;
  }
  return result;
}

// Where the first folder of the path after from that is named as an
// archive is ends (a name alone: nothing is asked of the file system);
// npos when none is.
size_t ArchiveNameEnd(std::string_view path, size_t from = 0) {
  // The text after the last separator is not tested, so a path that itself ends in an archive's
  // name counts as a plain file. With X a name that IsArchiveName accepts, "C:\m\X\y" gives 6, the
  // index of the separator after X, and substr(0, 6) is "C:\m\X".
  for (size_t start = from, end = path.find_first_of("\\/", from); end != std::string_view::npos;
       start = end + 1, end = path.find_first_of("\\/", start)) {
    if (ArchiveFileSystem::IsArchiveName(path.substr(start, end - start))) return end;
  }
  return std::string_view::npos;
}

}  // namespace

OpenResult OpenFile(const ResultList& list, DesktopServices& desktop) {
  const ResultRow* row = list.PressedRowShown();
  if (row == nullptr) return {};
  // Tested before OpenPathOrCopy looks for separators, since it would take the "\" inside the name
  // for one of them.
  if (row->literalNameLength > 0) {
    return {OpenResult::Outcome::Refused, row->filename,
            "Its name holds a \"\\\", which the list's form of the path turns into a separator; that path names "
            "another file.", {}};
  }
  return OpenPathOrCopy(desktop, row->filename);
}

OpenResult OpenPathOrCopy(DesktopServices& desktop, std::string path) {
  // Names alone decide here, so a plain folder named like an archive gives Copy too; OpenPlainFile
  // skips this test for that case.
  const bool entry = ArchiveNameEnd(path) != std::string_view::npos;  // of an archive, it seems
  if (entry) return {OpenResult::Outcome::Copy, std::move(path), {}, {}};
  return Open(desktop, std::move(path));
}

OpenResult OpenPlainFile(DesktopServices& desktop, std::string path) { return Open(desktop, std::move(path)); }

OpenResult OpenEntryCopy(DesktopServices& desktop, const std::string& copy, const std::string& entry) {
  OpenResult result = Open(desktop, copy);
  // Set for a Waiting result as well: the copy then stays on disk until LateOpenResult learns
  // whether a program took it.
  result.copyOf = entry;
  // No program took the copy: nothing is left behind for it.
  if (result.outcome == OpenResult::Outcome::Failed) RemoveEntryCopy(copy);
  return result;
}

OpenResult LateOpenResult(OpenResult waiting, const DesktopServices::LateAnswer& answer) {
  waiting.outcome = answer.opened ? OpenResult::Outcome::Opened : OpenResult::Outcome::Failed;
  if (!answer.opened) {
    waiting.reason = answer.reason;
    // An empty copyOf means that path is the user's own file or folder, which must not be removed.
    if (!waiting.copyOf.empty()) RemoveEntryCopy(waiting.path);
  }
  return waiting;
}

OpenResult OpenFolder(const ResultList& list, DesktopServices& desktop, const FileSystem& fs) {
  const ResultRow* row = list.PressedRowShown();
  if (row == nullptr) return {};
  return OpenFolderOf(desktop, fs, row->filename, row->literalNameLength);
}

OpenResult OpenFolderOf(DesktopServices& desktop, const FileSystem& fs, std::string_view path,
                        size_t literalNameLength) {
  // The folder ends before the name; a name that holds a "\" is not cut inside.
  std::string folder = GetFolder(path.substr(0, path.size() - std::min<size_t>(literalNameLength, path.size())));
  // An archive's entry: the folder of the archive, the first file on the
  // way named as an archive is. The archive itself is not opened.
  for (size_t end = ArchiveNameEnd(path); end != std::string_view::npos; end = ArchiveNameEnd(path, end + 1)) {
    // For "C:\m\X\s\y", with X named as an archive, this asks about "C:\m\X". If that is a file,
    // its own folder "C:\m\" is opened; if it is a folder, the search goes on behind it.
    const std::optional<FileInfo> info = fs.Stat(path.substr(0, end));
    // Once a part of the way cannot be found, deeper parts are not asked about, and the folder cut
    // from the path's text stands.
    if (!info) break;
    if (info->kind == EntryKind::File) {
      folder = GetFolder(path.substr(0, end));
      break;
    }
  }
  if (folder.empty()) return {};
  return Open(desktop, std::move(folder));
}

// Path and reason go through VisibleText one by one, so the line feeds placed between them still
// break the text while control characters inside a name do not.
std::string OpenFailedText(const OpenResult& result, bool folder) {
  if (result.outcome == OpenResult::Outcome::Refused) {
    return std::string(folder ? "Cannot open the folder of:\n" : "Cannot open the file:\n") + VisibleText(result.path) +
           "\n" + VisibleText(result.reason);
  }
  return std::string(folder ? "No program could open the folder:\n" : "No program could open the file:\n") +
         VisibleText(result.path) + (result.reason.empty() ? "" : "\n" + VisibleText(result.reason));
}

std::string OpenedCopyText(const OpenResult& result) {
  return "Opened a copy of the archive's entry: " + VisibleText(result.path);
}

bool CopyToClipboard(const ResultList& list, DesktopServices& desktop, std::span<const size_t> selected) {
  // A single selected row does not count as a selection here; the pressed row is copied then, even
  // if it is a different one.
  if (selected.size() >= 2) {
    std::string text;
    for (const size_t position : RowsToSave(list, selected)) {
      if (!text.empty()) text += '\n';
      text += list.RowAt(position).filename;
    }
    desktop.CopyText(text);
    return true;
  }
  const ResultRow* row = list.PressedRowShown();
  if (row == nullptr) return false;
  desktop.CopyText(row->filename);
  return true;
}

// Drops positions past the end of the list, so callers can pass the result to RowAt without a
// check. With 5 rows, {4, 1, 1, 9} becomes {1, 4}, while {3}, being fewer than two, gives 0 to 4.
std::vector<size_t> RowsToSave(const ResultList& list, std::span<const size_t> selected) {
  std::vector<size_t> rows;
  if (selected.size() >= 2) {
    for (const size_t position : selected) {
      if (position < list.Size()) rows.push_back(position);
    }
    std::sort(rows.begin(), rows.end());
    // std::unique removes equal neighbours only, so it depends on the sort before it.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  } else {
    rows.resize(list.Size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  }
  return rows;
}

ReportFormat SaveFormatOf(std::string_view path, ReportFormat chosen) {
  const std::string lower = LowerAscii(path);
  if (lower.ends_with(".csv")) return ReportFormat::Csv;
  if (lower.ends_with(".jsonl") || lower.ends_with(".json")) return ReportFormat::Json;
  if (lower.ends_with(".sarif")) return ReportFormat::Sarif;
  if (lower.ends_with(".html") || lower.ends_with(".htm")) return ReportFormat::Html;
  return chosen;
}

// A known extension stays even when it disagrees with format, because SaveFormatOf lets the name
// decide: "a.json" with Csv stays as it is, while "a.v2" becomes "a.v2.csv". Keep the extensions
// tested here in step with those in SaveFormatOf.
std::string WithSaveExtension(std::string_view path, ReportFormat format) {
  const std::string lower = LowerAscii(path);
  if (lower.ends_with(".csv") || lower.ends_with(".jsonl") || lower.ends_with(".json") || lower.ends_with(".sarif") ||
      lower.ends_with(".html") || lower.ends_with(".htm")) {
    return std::string(path);
  }
  for (const SaveFormat& f : kSaveFormats) {
    if (f.format == format) return std::string(path) + "." + std::string(f.extension);
  }
  return std::string(path);
}

std::string SaveListText(const ResultList& list, std::span<const size_t> positions, ReportFormat format,
                         std::span<const ReportOptions::Setting> settings) {
  ReportOptions options;
  options.modRoot = list.ModRoot();
  if (!list.ModRoot().empty()) options.modRootUri = ModRootUri(list.ModRoot());
  options.settings.assign(settings.begin(), settings.end());
  const std::unique_ptr<RowWriter> writer = MakeRowWriter(format, options);
  // Given before Begin, so that the summary is available to whatever the writer puts at the head
  // of the text.
  writer->SetSummary(list.Summary());
  std::string out;
  writer->Begin(out);
  for (const size_t position : positions) writer->Row(list.RowAt(position), out);
  std::vector<RunNote> notes = list.Notes();
  // The hint goes into a local copy of the notes, so saving the same list again does not pile it
  // up.
  if (const std::string hint = list.Summary().TextureHint(list.ModRoot()); !hint.empty()) {
    notes.push_back({RunNote::Level::Warning, hint});
  }
  writer->End(notes, out);
  return out;
}

std::vector<ReportOptions::Setting> ReportSettingsOf(const ScanRequest& request, bool problemsOnly) {
  std::string kinds;
  for (const MeshKindInfo& info : kMeshKinds) {
    // The first kind gets ".", later ones ", .": the extensions "ab" and "cd" give ".ab, .cd".
    if (request.kinds.Has(info.kind)) kinds += (kinds.empty() ? "." : ", .") + std::string(info.extension);
  }
  std::vector<ReportOptions::Setting> settings;
  settings.push_back({"Mesh kinds", kinds});
  settings.push_back({"Sub folder", request.subPath.empty() ? std::string("none") : request.subPath});
  settings.push_back({"Fast Mode", request.fastMode ? "on" : "off"});
  settings.push_back({"Archives", request.archives ? "read (Read Archives)" : "not read"});
  if (request.archives) {
    // Listed only when archives are read. With no game root in the request, the one derived from
    // its mod root is shown and marked as the default.
    settings.push_back({"Game root", request.gameRoot.empty()
                                         ? ToNativePath(GameRootOf(ScanEngine::ModRootOf(request))) + " (default)"
                                         : ToNativePath(request.gameRoot)});
  }
  settings.push_back({"Object templates", request.templates ? "read and checked (Check Templates)" : "not read"});
  if (problemsOnly) settings.push_back({"Rows", "only those with problems (Problems Only)"});
  return settings;
}

}  // namespace vellmark
