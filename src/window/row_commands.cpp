#include "window/row_commands.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/native_paths.h"
#include "platform/zip_archive.h"
#include "report/sarif_writer.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

OpenResult Open(DesktopServices& desktop, std::string path) {
  OpenResult result{OpenResult::Outcome::Opened, std::move(path), {}, {}};
  if (!desktop.OpenPath(result.path)) result.outcome = OpenResult::Outcome::Failed;
  return result;
}

}  // namespace

OpenResult OpenFile(const ResultList& list, DesktopServices& desktop, const ArchiveFileSystem& archives) {
  const ResultRow* row = list.PressedRowShown();
  if (row == nullptr) return {};
  if (row->literalNameLength > 0) {
    return {OpenResult::Outcome::Refused, row->filename,
            "Its name holds a \"\\\", which the list's form of the path turns into a separator; that path names "
            "another file.", {}};
  }
  if (archives.SplitPath(row->filename).archiveLength == std::string_view::npos) return Open(desktop, row->filename);
  std::string error;
  const std::optional<std::string> copy = CopyEntryToTemporaryFile(archives, row->filename, error);
  if (!copy) {
    return {OpenResult::Outcome::Refused, row->filename, "It could not be copied out of its archive: " + error, {}};
  }
  OpenResult result = Open(desktop, *copy);
  result.copyOf = row->filename;
  if (result.outcome == OpenResult::Outcome::Failed) {
    // No program took the copy: nothing is left behind for it.
    std::error_code ec;
    const std::filesystem::path copied(std::u8string(copy->begin(), copy->end()));
    std::filesystem::remove_all(copied.parent_path(), ec);
  }
  return result;
}

OpenResult OpenFolder(const ResultList& list, DesktopServices& desktop, const ArchiveFileSystem& archives) {
  const ResultRow* row = list.PressedRowShown();
  if (row == nullptr) return {};
  // The folder ends before the name; a name that holds a "\" is not cut inside.
  const std::string_view path = row->filename;
  std::string folder = GetFolder(path.substr(0, path.size() - std::min<size_t>(row->literalNameLength, path.size())));
  if (const ArchiveFileSystem::Split split = archives.SplitPath(path); split.archiveLength != std::string_view::npos) {
    folder = GetFolder(path.substr(0, split.archiveLength));  // the archive's own folder
  }
  if (folder.empty()) return {};
  return Open(desktop, std::move(folder));
}

std::string OpenFailedText(const OpenResult& result, bool folder) {
  if (result.outcome == OpenResult::Outcome::Refused) {
    return std::string(folder ? "Cannot open the folder of:\n" : "Cannot open the file:\n") + VisibleText(result.path) +
           "\n" + VisibleText(result.reason);
  }
  return std::string(folder ? "No program could open the folder:\n" : "No program could open the file:\n") +
         VisibleText(result.path);
}

std::string OpenedCopyText(const OpenResult& result) {
  return "Opened a copy of the archive's entry: " + VisibleText(result.path);
}

std::optional<std::string> CopyEntryToTemporaryFile(const ArchiveFileSystem& archives, std::string_view path,
                                                    std::string& error) {
  std::unique_ptr<InputFile> in = archives.OpenRead(path, error);
  if (!in) return std::nullopt;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    error = "no temporary folder: " + ec.message();
    return std::nullopt;
  }
  // A folder of its own, made new (never one that was there: another user
  // could have put a link in its place), readable by its owner alone.
  static std::atomic<uint32_t> next{0};
  const auto stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  fs::path folder;
  bool made = false;
  for (int attempt = 0; attempt < 100 && !made; ++attempt) {
    folder = temp / ("vellmark-" + Decimal(static_cast<int64_t>(stamp % 1000000007)) + "-" +
                     Decimal(next.fetch_add(1)));
    made = fs::create_directory(folder, ec);
    if (ec) break;
  }
  if (!made) {
    error = "cannot make a folder in " + temp.string() + (ec ? ": " + ec.message() : std::string());
    return std::nullopt;
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  const std::string name = std::string(path.substr(path.find_last_of("\\/") + 1));
  const fs::path target = folder / fs::path(std::u8string(name.begin(), name.end()));
  const auto fail = [&](std::string why) {
    error = std::move(why);
    fs::remove_all(folder, ec);
    return std::nullopt;
  };
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot write " + target.string() + ": " + std::strerror(errno));
  const auto unreadable = [&] {
    const std::string why = in->ReadError();
    return why.empty() ? std::string("the entry cannot be read") : why;
  };
  std::vector<char> buffer(1 << 20);
  for (int64_t offset = 0;;) {
    const int64_t n = in->ReadAt(offset, buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n < 0) return fail(unreadable());
    if (n == 0) break;
    out.write(buffer.data(), static_cast<std::streamsize>(n));
    if (!out) return fail("cannot write " + target.string() + ": " + std::strerror(errno));
    offset += n;
  }
  if (!in->Verify(true)) return fail(unreadable());
  out.close();
  if (!out) return fail("cannot write " + target.string() + ": " + std::strerror(errno));
  const std::u8string text = target.u8string();
  return std::string(text.begin(), text.end());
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

std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".vellmark-tmp";
  const auto native = [](const std::string& p) { return std::filesystem::path(std::u8string(p.begin(), p.end())); };
  std::error_code ec;
  std::filesystem::remove(native(temporary), ec);  // one left by a write that was cut short
  errno = 0;
  std::FILE* out = std::fopen(temporary.c_str(), "wbx");  // made new, never one that is there
  if (out == nullptr) return std::string(std::strerror(errno != 0 ? errno : EIO));
  int code = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) code = errno != 0 ? errno : EIO;
  if (std::fflush(out) != 0 && code == 0) code = errno != 0 ? errno : EIO;
  if (std::fclose(out) != 0 && code == 0) code = errno != 0 ? errno : EIO;
  if (code == 0) {
    std::filesystem::rename(native(temporary), native(path), ec);
    if (!ec) return std::nullopt;
  }
  std::filesystem::remove(native(temporary), ec);
  return code != 0 ? std::string(std::strerror(code)) : "cannot replace the file";
}

std::string SaveListText(const ResultList& list, std::span<const size_t> positions, ReportFormat format) {
  ReportOptions options;
  options.modRoot = list.ModRoot();
  if (!list.ModRoot().empty()) options.modRootUri = ModRootUri(list.ModRoot());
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
