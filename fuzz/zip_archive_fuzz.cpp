// The zip archive target: the input opened as an archive, every folder
// listed and every entry read whole, twice, and once more in part.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "memory_file_system.h"
#include "platform/zip_archive.h"

namespace vellmark::fuzz {
namespace {

constexpr int64_t kPieces[] = {1, 100, 4096, int64_t{1} << 20};

struct Outcome {
  bool ok = false;
  std::string bytes;  // the entry when ok, else the reason
};

Outcome ReadWhole(const ZipArchive& zip, const std::string& path, int64_t piece) {
  std::string error;
  std::unique_ptr<InputFile> file = zip.OpenRead(path, error);
  if (!file) {
    FUZZ_CHECK(!error.empty());
    return {false, error};
  }
  auto& entry = static_cast<ZipEntryFile&>(*file);
  const int64_t length = file->Length();
  FUZZ_CHECK(length >= 0);
  std::string out;
  std::vector<char> buffer(static_cast<size_t>(std::min(piece, int64_t{1} << 16)));
  for (int64_t at = 0; at < length;) {
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(buffer.size()), length - at);
    const int64_t got = file->ReadAt(at, buffer.data(), want);
    if (got < 0) {
      FUZZ_CHECK(!entry.Error().empty());
      return {false, entry.Error()};
    }
    FUZZ_CHECK(got == want);
    out.append(buffer.data(), static_cast<size_t>(got));
    at += got;
  }
  if (!entry.Verify()) {
    FUZZ_CHECK(!entry.Error().empty());
    return {false, entry.Error()};
  }
  return {true, std::move(out)};
}

}  // namespace

void FuzzZipArchive(std::span<const uint8_t> data) {
  if (data.empty()) return;
  const int64_t piece = kPieces[data[0] & 3];
  const std::span<const uint8_t> archive = data.subspan(1);
  std::string error;
  std::unique_ptr<ZipArchive> zip =
      ZipArchive::Open(std::make_shared<MemoryInputFile>(archive), error);
  if (!zip) {
    FUZZ_CHECK(!error.empty());
    return;
  }
  for (const ZipProblem& p : zip->Problems()) FUZZ_CHECK(!p.Text().empty());

  // Every folder, breadth first: listings in strict byte order, each entry
  // as Stat sees it.
  std::vector<std::string> folders = {""};
  std::vector<std::string> files;
  for (size_t i = 0; i < folders.size(); ++i) {
    FUZZ_CHECK(folders.size() <= zip->EntryCount() * 256 + 1);
    const std::optional<std::vector<DirEntry>> listing = zip->ListFolder(folders[i]);
    FUZZ_CHECK(listing.has_value());
    for (size_t k = 0; k < listing->size(); ++k) {
      const DirEntry& e = (*listing)[k];
      FUZZ_CHECK(!e.name.empty());
      FUZZ_CHECK(e.name.find_first_of("/\\") == std::string::npos && e.name != "." && e.name != "..");
      if (k > 0) FUZZ_CHECK((*listing)[k - 1].name < e.name);
      const std::string path = folders[i].empty() ? e.name : folders[i] + "\\" + e.name;
      const std::optional<FileInfo> info = zip->Stat(path);
      FUZZ_CHECK(info.has_value() && info->kind == e.kind && info->hidden == e.hidden);
      if (e.kind == EntryKind::Folder) {
        folders.push_back(path);
      } else {
        FUZZ_CHECK(e.kind == EntryKind::File && info->length == e.length);
        files.push_back(path);
      }
    }
  }

  // Every entry read whole gives its bytes or a reason, the same twice over;
  // a part read at random gives the same bytes; and all the entries together
  // inflate to no more than deflate's ratio of the archive allows.
  uint64_t total = 0;
  for (const std::string& path : files) {
    const Outcome first = ReadWhole(*zip, path, piece);
    const Outcome again = ReadWhole(*zip, path, kPieces[(data[0] + 1) & 3]);
    FUZZ_CHECK(first.ok == again.ok);
    if (first.ok) FUZZ_CHECK(first.bytes == again.bytes);
    if (!first.ok) continue;
    total += first.bytes.size();
    if (first.bytes.size() > 2) {
      std::unique_ptr<InputFile> file = zip->OpenRead(path, error);
      FUZZ_CHECK(file != nullptr);
      const size_t from = first.bytes.size() / 2, count = first.bytes.size() - from;
      std::string part(count, '\0');
      FUZZ_CHECK(file->ReadAt(static_cast<int64_t>(from), part.data(), static_cast<int64_t>(count)) ==
                 static_cast<int64_t>(count));
      FUZZ_CHECK(part == first.bytes.substr(from));
      char head[2];
      FUZZ_CHECK(file->ReadAt(0, head, 2) == 2 && std::memcmp(head, first.bytes.data(), 2) == 0);
    }
  }
  // Each entry's data takes its own bytes of the archive (30 of them at
  // least), and inflates to at most 1032 times their number plus 1031.
  FUZZ_CHECK(total <= 1067 * archive.size());
}

std::vector<Seed> ZipArchiveSeeds() {
  std::vector<Seed> seeds;
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(VELLMARK_ZIP_FIXTURES)) {
    if (e.path().extension() == ".zip") paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  uint8_t flags = 0;
  for (const std::filesystem::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    Seed seed{p.stem().string(), {static_cast<uint8_t>(flags++ & 3)}};
    seed.bytes.insert(seed.bytes.end(), std::istreambuf_iterator<char>(in), {});
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

}  // namespace vellmark::fuzz
