#pragma once
// The context menu's commands and the double click. The row commands act on
// the pressed row and do nothing while it refers to no row shown; copy and save
// take the rows selected when there are several.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive_file_system.h"
#include "report/report_options.h"
#include "scan/scan_engine.h"
#include "window/desktop_services.h"
#include "window/result_list.h"

namespace vellmark {

// What an open command did.
struct OpenResult {
  // Refused: the command did not hand the path on (reason says why).
  // Copy: the row is an archive's entry, to be copied out (EntryCopy)
  // before it is opened (OpenEntryCopy); nothing was done yet.
  // Waiting: handed on, the desktop answers later (LateOpenResult).
  enum class Outcome { NoRow, Opened, Failed, Refused, Copy, Waiting } outcome = Outcome::NoRow;
  std::string path;    // what was handed to the desktop (Refused, Copy: the row's path)
  std::string reason;  // Refused: why, in a sentence; Failed: why, when the desktop said
  // The row is an archive's entry: the native path of the copy opened.
  std::string copyOf;  // the entry's path, when path is its copy
};

// "Open File" and the double click: the file, with its associated program.
// A row whose path leads through a file named as an archive is not opened
// here but left to be copied (Copy): finding and reading the archive is
// the copy's work, off the window's thread. A row whose name holds a "\"
// that the file system gave is refused: its path in the "\" form names
// another file.
OpenResult OpenFile(const ResultList& list, DesktopServices& desktop);
// The path handed to the desktop as it is: a row's file that turned out
// to be no archive's entry (a folder named like an archive).
OpenResult OpenPlainFile(DesktopServices& desktop, std::string path);
// An archive's entry once copied out: its copy opened; the copy removed
// again when no program took it.
OpenResult OpenEntryCopy(DesktopServices& desktop, const std::string& copy, const std::string& entry);
// A Waiting open once the desktop has answered: Opened or Failed; the copy
// of an archive's entry removed again when no program took it.
OpenResult LateOpenResult(OpenResult waiting, const DesktopServices::LateAnswer& answer);
// "Open Folder": the folder that holds the file, with its trailing
// separator; for an archive's entry the folder that holds the archive (fs
// is the file system the archives are in: it is asked which of the path's
// names is an archive's file, and no archive is opened).
OpenResult OpenFolder(const ResultList& list, DesktopServices& desktop, const FileSystem& fs);
// The same for any path in the scanner's form (a texture's): opened, or to
// be copied out of its archive first (Copy); its folder, or its archive's.
OpenResult OpenPathOrCopy(DesktopServices& desktop, std::string path);
OpenResult OpenFolderOf(DesktopServices& desktop, const FileSystem& fs, std::string_view path,
                        size_t literalNameLength = 0);
// The text of the box that says an open command found no program for the
// path: "No program could open the file:" or "... the folder:", a line
// feed and the path, and the desktop's reason when it gave one; for a
// refused one "Cannot open the file:", the path and the reason.
std::string OpenFailedText(const OpenResult& result, bool folder);
// The status bar's notice after an archive's entry was opened from its copy.
std::string OpenedCopyText(const OpenResult& result);

// "Copy To Clipboard" and Ctrl+C: with several rows selected (display
// positions), their full paths in display order, one per line; else exactly
// the pressed row's path. Returns whether anything was copied.
bool CopyToClipboard(const ResultList& list, DesktopServices& desktop, std::span<const size_t> selected = {});

// The rows "Save List As..." writes: with several rows selected, those;
// else every row shown. In display order.
std::vector<size_t> RowsToSave(const ResultList& list, std::span<const size_t> selected);

// A format "Save List As..." offers: its name in the file dialog, and the
// file name extension it proposes (without the ".").
struct SaveFormat {
  ReportFormat format;
  std::string_view name;
  std::string_view extension;
};
inline constexpr std::array<SaveFormat, 4> kSaveFormats = {{
    {ReportFormat::Csv, "CSV", "csv"},
    {ReportFormat::Json, "JSON Lines", "jsonl"},
    {ReportFormat::Sarif, "SARIF", "sarif"},
    {ReportFormat::Html, "HTML report", "html"},
}};
// The format a file name asks for by its extension (".csv", ".jsonl" or
// ".json", ".sarif", ".html" or ".htm"; any case); else the one chosen in
// the dialog.
ReportFormat SaveFormatOf(std::string_view path, ReportFormat chosen);
// The path with the chosen format's extension appended when it has none of
// the formats' extensions.
std::string WithSaveExtension(std::string_view path, ReportFormat format);

// The text of a saved list: the rows at the given display positions, as
// vellmark-scan writes them in that format, paths in full; the run's notes
// (folders not listed, a mod root that is probably wrong) close a SARIF log,
// whose paths are relative to the run's mod root. An HTML report shows the
// run's summary and the settings given.
std::string SaveListText(const ResultList& list, std::span<const size_t> positions, ReportFormat format,
                         std::span<const ReportOptions::Setting> settings = {});

// The settings of a run as an HTML report's head lists them: the kinds, the
// sub folder, Fast Mode, archives and game root, and whether the list shows
// the problems only.
std::vector<ReportOptions::Setting> ReportSettingsOf(const ScanRequest& request, bool problemsOnly);

}  // namespace vellmark
