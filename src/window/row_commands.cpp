#include "window/row_commands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "report/sarif_writer.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

OpenResult Open(DesktopServices& desktop, std::string path) {
  OpenResult result{OpenResult::Outcome::Opened, std::move(path)};
  if (!desktop.OpenPath(result.path)) result.outcome = OpenResult::Outcome::Failed;
  return result;
}

// The folder as an absolute native path, when the system can tell; else as it is.
std::string AbsoluteFolder(std::string_view folder) {
  if (folder.empty()) return {};
  std::error_code error;
  const std::u8string u8(folder.begin(), folder.end());
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(u8), error);
  if (error) return std::string(folder);
  const std::u8string text = absolute.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

OpenResult OpenFile(const ResultList& list, DesktopServices& desktop) {
  const ResultRow* row = list.PressedRowShown();
  if (row == nullptr) return {};
  return Open(desktop, row->filename);
}

OpenResult OpenFolder(const ResultList& list, DesktopServices& desktop) {
  const ResultRow* row = list.PressedRowShown();
  if (row == nullptr) return {};
  std::string folder = GetFolder(row->filename);  // keeps the trailing separator
  if (folder.empty()) return {};
  return Open(desktop, std::move(folder));
}

std::string OpenFailedText(const OpenResult& result, bool folder) {
  return std::string(folder ? "No program could open the folder:\n" : "No program could open the file:\n") +
         result.path;
}

bool CopyToClipboard(const ResultList& list, DesktopServices& desktop, std::span<const size_t> selected) {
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

std::vector<size_t> RowsToSave(const ResultList& list, std::span<const size_t> selected) {
  std::vector<size_t> rows;
  if (selected.size() >= 2) {
    for (const size_t position : selected) {
      if (position < list.Size()) rows.push_back(position);
    }
    std::sort(rows.begin(), rows.end());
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
  return chosen;
}

std::string WithSaveExtension(std::string_view path, ReportFormat format) {
  const std::string lower = LowerAscii(path);
  if (lower.ends_with(".csv") || lower.ends_with(".jsonl") || lower.ends_with(".json") ||
      lower.ends_with(".sarif")) {
    return std::string(path);
  }
  for (const SaveFormat& f : kSaveFormats) {
    if (f.format == format) return std::string(path) + "." + std::string(f.extension);
  }
  return std::string(path);
}

std::string SaveListText(const ResultList& list, std::span<const size_t> positions, ReportFormat format) {
  ReportOptions options;
  options.modRoot = list.ModRoot();
  if (!list.ModRoot().empty()) options.modRootUri = FolderUri(AbsoluteFolder(list.ModRoot()));
  const std::unique_ptr<RowWriter> writer = MakeRowWriter(format, options);
  std::string out;
  writer->Begin(out);
  for (const size_t position : positions) writer->Row(list.RowAt(position), out);
  std::vector<RunNote> notes = list.Notes();
  if (const std::string hint = list.Summary().TextureHint(list.ModRoot()); !hint.empty()) {
    notes.push_back({RunNote::Level::Warning, hint});
  }
  writer->End(notes, out);
  return out;
}

}  // namespace vellmark
