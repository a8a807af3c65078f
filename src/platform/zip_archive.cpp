#include "platform/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "util/path.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {

struct ZipArchive::Entry {
  std::string path;   // normalised, "/" between components
  std::string name;   // as stored, converted to UTF-8 (for messages)
  uint64_t localOffset = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  int64_t directoryOffset = 0;
  bool hidden = false;
  bool folder = false;
  int64_t overlaps = -1;  // index of an entry whose data this one's overlaps
};

struct ZipArchive::Folder {
  std::vector<DirEntry> children;  // sorted by name
  bool hidden = false;
  uint64_t index = 0;
};

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kLocator64Signature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocator64Size = 20;
constexpr size_t kEnd64Size = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
// Deflate turns at most 258 bytes into 2 bits: no stream inflates to more
// than 1032 times its length (plus its end).
constexpr uint64_t kDeflateRatio = 1032;
constexpr size_t kWindow = size_t{1} << 20;  // directory bytes held at once

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

std::string Num(uint64_t v) { return Decimal(static_cast<int64_t>(std::min<uint64_t>(v, INT64_MAX))); }

std::string Hex8(uint32_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 15];
  return out;
}

bool ReadExactly(InputFile& file, uint64_t offset, void* dst, size_t n) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return file.ReadAt(static_cast<int64_t>(offset), dst, static_cast<int64_t>(n)) == static_cast<int64_t>(n);
}

// The entry name in UTF-8: as stored when flagged UTF-8 (or given by a
// Unicode path field that matches it), else converted from Windows-1252.
std::string NameText(std::string_view raw, bool utf8Flag, std::string_view unicodeField) {
  if (!unicodeField.empty() && IsValidUtf8(unicodeField)) return std::string(unicodeField);
  if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }) ||
      (utf8Flag && IsValidUtf8(raw))) {
    return std::string(raw);  // ASCII reads the same in both
  }
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b == 0) {
      out.push_back('\0');
    } else {
      out += AnsiToStr(&b, 1);
    }
  }
  return out;
}

// A caller's path inside the archive in the form the maps use ("a/b");
// nullopt for a path that can name nothing (a ".." component or a NUL).
std::optional<std::string> Key(std::string_view path) {
  const std::optional<std::vector<std::string_view>> parts = PartsBelow(path);
  if (!parts) return std::nullopt;
  return JoinParts(*parts);
}

enum class PathVerdict { Ok, Unsafe };

// An entry's name in the form the maps use. Unsafe: a leading separator, a
// drive letter, a ".." component or a NUL.
PathVerdict Normalise(std::string_view name, std::string& out, bool& endsInSeparator) {
  out.clear();
  endsInSeparator = !name.empty() && IsSeparator(name.back());
  if (!name.empty() && IsSeparator(name[0])) return PathVerdict::Unsafe;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return PathVerdict::Unsafe;
  }
  std::optional<std::string> key = Key(name);
  if (!key) return PathVerdict::Unsafe;
  out = std::move(*key);
  return PathVerdict::Ok;
}

std::string_view LastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view ParentOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

const char* MethodName(uint16_t method) {
  switch (method) {
    case 1: return " (shrink)";
    case 2: case 3: case 4: case 5: return " (reduce)";
    case 6: return " (implode)";
    case 9: return " (deflate64)";
    case 12: return " (bzip2)";
    case 14: return " (LZMA)";
    case 93: return " (Zstandard)";
    case 95: return " (xz)";
    case 98: return " (PPMd)";
    default: return "";
  }
}

// The central directory, read through a window of at most kWindow bytes
// plus one header.
class DirectoryReader {
 public:
  DirectoryReader(InputFile& file, uint64_t start, uint64_t length) : file_(file), start_(start), end_(start + length) {}
  // Makes n bytes at the current position available; false when the
  // directory ends first or they cannot be read.
  const uint8_t* Need(size_t n) {
    if (pos_ + n > end_ - start_) return nullptr;
    if (pos_ < bufStart_ || pos_ + n > bufStart_ + buf_.size()) {
      const uint64_t want = std::max<uint64_t>(n, std::min<uint64_t>(kWindow, end_ - start_ - pos_));
      buf_.resize(static_cast<size_t>(want));
      if (!ReadExactly(file_, start_ + pos_, buf_.data(), buf_.size())) return nullptr;
      bufStart_ = pos_;
    }
    return buf_.data() + (pos_ - bufStart_);
  }
  void Skip(uint64_t n) { pos_ += n; }
  uint64_t Offset() const { return start_ + pos_; }

 private:
  InputFile& file_;
  uint64_t start_;
  uint64_t end_;
  uint64_t pos_ = 0;
  uint64_t bufStart_ = 0;
  std::vector<uint8_t> buf_;
};

}  // namespace

std::string ZipProblem::Text() const {
  switch (kind) {
    case Kind::UnsafeName: return "entry name \"" + name + "\" leads out of the archive";
    case Kind::DuplicateName: return "entry name \"" + name + "\" is given twice; the later entry is read";
    case Kind::FileAndFolder: return "entry \"" + name + "\" is a file with the path of a folder; it is left out";
  }
  return {};
}

ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::Open(std::shared_ptr<InputFile> file, std::string& error,
                                             const ZipLimits& limits) {
  const int64_t signedLength = file->Length();
  const uint64_t length = signedLength > 0 ? static_cast<uint64_t>(signedLength) : 0;
  if (length < kEndSize) {
    error = "not a zip archive: " + Num(length) + " bytes, too short for an end of central directory record";
    return nullptr;
  }
  // The end record sits in the last 22 bytes plus a comment of up to 65535.
  const uint64_t tailLength = std::min<uint64_t>(length, kEndSize + 0xFFFF);
  std::vector<uint8_t> tail(static_cast<size_t>(tailLength));
  if (!ReadExactly(*file, length - tailLength, tail.data(), tail.size())) {
    error = "the archive could not be read";
    return nullptr;
  }
  int64_t endAt = -1;
  for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (U32(&tail[i]) == kEndSignature && i + kEndSize + U16(&tail[i + 20]) <= tail.size()) {
      endAt = static_cast<int64_t>(i);
      break;
    }
  }
  if (endAt < 0) {
    error = "not a zip archive: no end of central directory record";
    return nullptr;
  }
  const uint8_t* end = &tail[static_cast<size_t>(endAt)];
  const uint64_t endOffset = length - tailLength + static_cast<uint64_t>(endAt);
  uint64_t disk = U16(end + 4), directoryDisk = U16(end + 6);
  uint64_t diskEntries = U16(end + 8), entries = U16(end + 10);
  uint64_t directorySize = U32(end + 12), directoryOffset = U32(end + 16);
  uint64_t directoryEnd = endOffset;  // the directory must end before this

  // ZIP64: a locator right before the end record points at the 64-bit one.
  if (endOffset >= kLocator64Size) {
    uint8_t locator[kLocator64Size];
    if (!ReadExactly(*file, endOffset - kLocator64Size, locator, sizeof locator)) {
      error = "the archive could not be read";
      return nullptr;
    }
    if (U32(locator) == kLocator64Signature) {
      const uint64_t end64Offset = U64(locator + 8);
      uint8_t end64[kEnd64Size];
      if (end64Offset > endOffset - kLocator64Size || endOffset - kLocator64Size - end64Offset < kEnd64Size ||
          !ReadExactly(*file, end64Offset, end64, sizeof end64) || U32(end64) != kEnd64Signature) {
        error = "ZIP64 end of central directory record at offset " + Num(end64Offset) +
                " is missing or damaged (archive of " + Num(length) + " bytes)";
        return nullptr;
      }
      disk = U32(end64 + 16);
      directoryDisk = U32(end64 + 20);
      diskEntries = U64(end64 + 24);
      entries = U64(end64 + 32);
      directorySize = U64(end64 + 40);
      directoryOffset = U64(end64 + 48);
      directoryEnd = end64Offset;
    }
  }
  if (disk != 0 || directoryDisk != 0 || diskEntries != entries) {
    error = "the archive spans several disks, which is not supported";
    return nullptr;
  }
  if (directoryOffset > directoryEnd || directorySize > directoryEnd - directoryOffset) {
    error = "central directory at offset " + Num(directoryOffset) + " of " + Num(directorySize) +
            " bytes does not fit the archive of " + Num(length) + " bytes";
    return nullptr;
  }
  if (entries > directorySize / kCentralSize) {
    error = "the directory claims " + Num(entries) + " entries, more than its " + Num(directorySize) +
            " bytes can hold";
    return nullptr;
  }
  if (entries > limits.maxEntries || directorySize > limits.maxDirectoryBytes) {
    error = "the directory holds " + Num(entries) + " entries in " + Num(directorySize) +
            " bytes, more than the " + Num(limits.maxEntries) + " entries or " +
            Num(limits.maxDirectoryBytes) + " bytes read";
    return nullptr;
  }

  std::unique_ptr<ZipArchive> zip(new ZipArchive());
  zip->file_ = std::move(file);
  zip->directoryStart_ = static_cast<int64_t>(directoryOffset);
  zip->entryCount_ = entries;
  zip->entries_.reserve(static_cast<size_t>(entries));

  DirectoryReader reader(*zip->file_, directoryOffset, directorySize);
  for (uint64_t k = 0; k < entries; ++k) {
    const uint64_t at = reader.Offset();
    const uint8_t* h = reader.Need(kCentralSize);
    if (h == nullptr || U32(h) != kCentralSignature) {
      error = h == nullptr ? "central directory ends inside entry " + Num(k) + " of " + Num(entries) +
                                 " (offset " + Num(at) + ")"
                           : "central directory entry " + Num(k) + " at offset " + Num(at) +
                                 " has no entry signature";
      return nullptr;
    }
    Entry e;
    e.flags = U16(h + 8);
    e.method = U16(h + 10);
    e.crc = U32(h + 16);
    e.compressedSize = U32(h + 20);
    e.size = U32(h + 24);
    const size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
    const uint32_t diskStart = U16(h + 34);
    const uint32_t attributes = U32(h + 38);
    e.localOffset = U32(h + 42);
    e.directoryOffset = static_cast<int64_t>(at);
    h = reader.Need(kCentralSize + nameLength + extraLength + commentLength);
    if (h == nullptr) {
      error = "central directory ends inside entry " + Num(k) + " of " + Num(entries) + " (offset " +
              Num(at) + ")";
      return nullptr;
    }
    const std::string_view raw(reinterpret_cast<const char*>(h + kCentralSize), nameLength);
    std::string_view unicode;
    const uint8_t* x = h + kCentralSize + nameLength;
    const uint8_t* xEnd = x + extraLength;
    uint64_t diskStart64 = diskStart;
    while (xEnd - x >= 4) {
      const uint16_t id = U16(x), size = U16(x + 2);
      const uint8_t* d = x + 4;
      if (static_cast<size_t>(xEnd - d) < size) break;
      if (id == 0x0001) {  // ZIP64: the saturated fields, in this order
        const uint8_t* p = d;
        const uint8_t* pEnd = d + size;
        auto take = [&](uint64_t& field) {
          if (pEnd - p >= 8) {
            field = U64(p);
            p += 8;
          }
        };
        if (e.size == 0xFFFFFFFF) take(e.size);
        if (e.compressedSize == 0xFFFFFFFF) take(e.compressedSize);
        if (e.localOffset == 0xFFFFFFFF) take(e.localOffset);
        if (diskStart == 0xFFFF && pEnd - p >= 4) diskStart64 = U32(p);
      } else if (id == 0x7075 && size >= 5 && d[0] == 1 &&
                 U32(d + 1) == ZipCrc32(0, raw.data(), raw.size())) {
        unicode = std::string_view(reinterpret_cast<const char*>(d + 5), size - 5);
      }
      x = d + size;
    }
    reader.Skip(kCentralSize + nameLength + extraLength + commentLength);
    if (diskStart64 != 0) {
      error = "the archive spans several disks, which is not supported";
      return nullptr;
    }
    e.name = NameText(raw, (e.flags & 0x800) != 0, unicode);
    bool endsInSeparator = false;
    const PathVerdict verdict = Normalise(e.name, e.path, endsInSeparator);
    if (verdict == PathVerdict::Unsafe) {
      zip->problems_.push_back({ZipProblem::Kind::UnsafeName, e.name, e.directoryOffset});
      continue;
    }
    // A folder: a name ending in a separator, or the DOS folder attribute
    // on an empty entry.
    e.folder = endsInSeparator || ((attributes & 0x10) != 0 && e.size == 0);
    e.hidden = (attributes & 0x06) != 0;
    if (e.path.empty()) {
      if (!e.folder) zip->problems_.push_back({ZipProblem::Kind::UnsafeName, e.name, e.directoryOffset});
      continue;  // the top folder itself
    }
    zip->entries_.push_back(std::move(e));
  }

  // Folders: every parent of every entry, and the folder entries.
  auto addFolder = [&](std::string_view path, bool hidden) {
    auto [it, fresh] = zip->folders_.try_emplace(std::string(path), zip->folderList_.size());
    if (fresh) {
      zip->folderList_.push_back({});
      zip->folderList_.back().index = zip->folderList_.size();
    }
    if (hidden) zip->folderList_[it->second].hidden = true;
    return fresh;
  };
  addFolder("", false);
  for (const Entry& e : zip->entries_) {
    if (e.folder) addFolder(e.path, e.hidden);
    for (std::string_view parent = ParentOf(e.path); addFolder(parent, false) && !parent.empty();
         parent = ParentOf(parent)) {
    }
  }
  for (size_t i = 0; i < zip->entries_.size(); ++i) {
    const Entry& e = zip->entries_[i];
    if (e.folder) continue;
    if (zip->folders_.contains(e.path)) {
      zip->problems_.push_back({ZipProblem::Kind::FileAndFolder, e.name, e.directoryOffset});
      continue;
    }
    auto [it, fresh] = zip->files_.try_emplace(e.path, i);
    if (!fresh) {
      zip->problems_.push_back({ZipProblem::Kind::DuplicateName, e.name, e.directoryOffset});
      it->second = i;
    }
  }
  // Listings: the files served and the folders, each under its parent.
  for (const auto& [path, index] : zip->files_) {
    const Entry& e = zip->entries_[index];
    const std::string_view name = LastComponent(path);
    DirEntry d{.name = std::string(name),
               .kind = EntryKind::File,
               .hidden = e.hidden || name.front() == '.',
               .length = static_cast<int64_t>(std::min<uint64_t>(e.size, INT64_MAX))};
    zip->folderList_[zip->folders_.at(std::string(ParentOf(path)))].children.push_back(std::move(d));
  }
  for (const auto& [path, index] : zip->folders_) {
    if (path.empty()) continue;
    const std::string_view name = LastComponent(path);
    DirEntry d{.name = std::string(name),
               .kind = EntryKind::Folder,
               .hidden = zip->folderList_[index].hidden || name.front() == '.'};
    zip->folderList_[zip->folders_.at(std::string(ParentOf(path)))].children.push_back(std::move(d));
  }
  for (Folder& f : zip->folderList_) {
    std::sort(f.children.begin(), f.children.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  }

  // Each entry's data (from its local header on) must end before the next
  // entry's local header: no two entries share bytes, so no stretch of the
  // archive is inflated twice.
  std::vector<size_t> order(zip->entries_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return zip->entries_[a].localOffset < zip->entries_[b].localOffset;
  });
  // Entries whose data cannot fit before the directory are refused when
  // opened, and reach over nothing.
  uint64_t reach = 0;  // the furthest any entry so far extends
  size_t reacher = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    Entry& e = zip->entries_[order[k]];
    if (k > 0 && reach > e.localOffset) e.overlaps = static_cast<int64_t>(reacher);
    if (e.localOffset > directoryOffset || directoryOffset - e.localOffset < kLocalSize ||
        e.compressedSize > directoryOffset - e.localOffset - kLocalSize) {
      continue;
    }
    if (e.localOffset + kLocalSize + e.compressedSize > reach) {
      reach = e.localOffset + kLocalSize + e.compressedSize;
      reacher = order[k];
    }
  }
  return zip;
}

const ZipArchive::Folder* ZipArchive::FindFolder(std::string_view path) const {
  const std::optional<std::string> key = Key(path);
  if (!key) return nullptr;
  const auto it = folders_.find(*key);
  return it == folders_.end() ? nullptr : &folderList_[it->second];
}

const ZipArchive::Entry* ZipArchive::FindFile(std::string_view path) const {
  const std::optional<std::string> key = Key(path);
  if (!key) return nullptr;
  const auto it = files_.find(*key);
  return it == files_.end() ? nullptr : &entries_[it->second];
}

std::optional<std::vector<DirEntry>> ZipArchive::ListFolder(std::string_view folder) const {
  const Folder* f = FindFolder(folder);
  if (f == nullptr) return std::nullopt;
  return f->children;
}

std::optional<FileInfo> ZipArchive::Stat(std::string_view path) const {
  const std::optional<std::string> key = Key(path);
  if (!key) return std::nullopt;
  if (const auto it = folders_.find(*key); it != folders_.end()) {
    const Folder& f = folderList_[it->second];
    const std::string_view name = LastComponent(*key);
    return FileInfo{EntryKind::Folder, f.hidden || (!name.empty() && name.front() == '.'), 0,
                    FolderId{reinterpret_cast<uintptr_t>(this), f.index}};
  }
  if (const auto it = files_.find(*key); it != files_.end()) {
    const Entry& e = entries_[it->second];
    return FileInfo{EntryKind::File, e.hidden || LastComponent(*key).front() == '.',
                    static_cast<int64_t>(std::min<uint64_t>(e.size, INT64_MAX)), FolderId{}};
  }
  return std::nullopt;
}

std::optional<std::string> ZipArchive::RealPath(std::string_view path) const {
  std::optional<std::string> key = Key(path);
  if (!key || (!folders_.contains(*key) && !files_.contains(*key))) return std::nullopt;
  std::replace(key->begin(), key->end(), '/', kNativeSeparator);
  return kNativeSeparator + *key;
}

// ---------------------------------------------------------------------------

struct ZipEntryFile::State {
  std::shared_ptr<InputFile> archive;
  uint64_t dataStart = 0;       // archive offset of the entry's data
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint32_t storedCrc = 0;
  bool deflated = false;
  // Bytes produced in order from 0, and their CRC-32.
  uint64_t produced = 0;
  uint32_t crc = 0;
  bool checked = false;  // the CRC (and the stream's end) were checked
  // Inflate state.
  z_stream zs{};
  bool zsReady = false;
  bool streamEnded = false;
  uint64_t consumed = 0;  // compressed bytes handed to inflate
  std::unique_ptr<uint8_t[]> in;
  static constexpr size_t kIn = 64 * 1024;
};

uint32_t ZipCrc32(uint32_t crc, const void* data, size_t n) {
  const auto* p = static_cast<const Bytef*>(data);
  while (n > 0) {
    const uInt step = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, p, step));
    p += step;
    n -= step;
  }
  return crc;
}

std::unique_ptr<InputFile> ZipArchive::OpenRead(std::string_view path, std::string& error) const {
  const Entry* e = FindFile(path);
  if (e == nullptr) {
    error = FindFolder(path) != nullptr ? "not a plain file" : "No such entry in the archive";
    return nullptr;
  }
  if ((e->flags & 0x41) != 0 || e->method == 99) {
    error = "the entry is encrypted, which is not supported";
    return nullptr;
  }
  if (e->method != 0 && e->method != 8) {
    error = "compression method " + Decimal(e->method) + MethodName(e->method) + " is not supported";
    return nullptr;
  }
  if (e->method == 0 && e->compressedSize != e->size) {
    error = "stored entry of " + Num(e->size) + " bytes takes " + Num(e->compressedSize) + " bytes in the archive";
    return nullptr;
  }
  if (e->method == 8 && e->size / kDeflateRatio > e->compressedSize) {
    error = "the entry claims " + Num(e->size) + " bytes from " + Num(e->compressedSize) +
            " compressed, more than deflate can produce";
    return nullptr;
  }
  if (e->overlaps >= 0) {
    error = "the entry's data at offset " + Num(e->localOffset) + " overlaps that of entry \"" +
            entries_[static_cast<size_t>(e->overlaps)].name + "\"";
    return nullptr;
  }
  const uint64_t limit = static_cast<uint64_t>(directoryStart_);
  uint8_t local[kLocalSize];
  if (e->localOffset > limit || limit - e->localOffset < kLocalSize ||
      !ReadExactly(*file_, e->localOffset, local, sizeof local) || U32(local) != kLocalSignature) {
    error = "local header at offset " + Num(e->localOffset) + " is missing or damaged";
    return nullptr;
  }
  const uint64_t dataStart = e->localOffset + kLocalSize + U16(local + 26) + U16(local + 28);
  if (dataStart > limit || e->compressedSize > limit - dataStart) {
    error = "the entry's " + Num(e->compressedSize) + " bytes of data at offset " + Num(dataStart) +
            " do not fit before the central directory at offset " + Num(limit);
    return nullptr;
  }
  auto state = std::make_unique<ZipEntryFile::State>();
  state->archive = file_;
  state->dataStart = dataStart;
  state->compressedSize = e->compressedSize;
  state->size = e->size;
  state->storedCrc = e->crc;
  state->deflated = e->method == 8;
  if (state->size > static_cast<uint64_t>(INT64_MAX)) {
    error = "the entry's stated size is out of range";
    return nullptr;
  }
  return std::unique_ptr<InputFile>(new ZipEntryFile(std::move(state)));
}

ZipEntryFile::ZipEntryFile(std::unique_ptr<State> state) : s_(std::move(state)) {}

ZipEntryFile::~ZipEntryFile() {
  if (s_->zsReady) inflateEnd(&s_->zs);
}

int64_t ZipEntryFile::Length() const { return static_cast<int64_t>(s_->size); }

bool ZipEntryFile::Deflated() const { return s_->deflated; }

bool ZipEntryFile::ExtraBytesCostMore() const { return !s_->deflated; }

bool ZipEntryFile::Fail(std::string reason, int64_t offset) {
  error_ = std::move(reason);
  errorOffset_ = offset;
  return false;
}

int64_t ZipEntryFile::ReadAt(int64_t offset, void* dst, int64_t n) {
  if (offset < 0 || n < 0) return -1;
  const uint64_t at = static_cast<uint64_t>(offset);
  if (at >= s_->size || n == 0) return 0;
  const int64_t count = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(n), s_->size - at));
  if (!Produce(offset, static_cast<uint8_t*>(dst), count)) return -1;
  return count;
}

bool ZipEntryFile::Produce(int64_t offset, uint8_t* dst, int64_t n) {
  State& s = *s_;
  const uint64_t at = static_cast<uint64_t>(offset);
  if (!s.deflated) {
    if (!ReadStored(offset, dst, n)) return false;
    if (at == s.produced) {
      s.crc = ZipCrc32(s.crc, dst, static_cast<size_t>(n));
      s.produced += static_cast<uint64_t>(n);
      if (s.produced == s.size) return CheckEnd();
    }
    return true;
  }
  if (at < s.produced && !Restart()) return false;
  // Inflate up to offset without keeping it.
  if (s.produced < at) {
    uint8_t scratch[16 * 1024];
    while (s.produced < at) {
      const int64_t step = static_cast<int64_t>(std::min<uint64_t>(sizeof scratch, at - s.produced));
      if (!Inflate(scratch, step)) return false;
    }
  }
  return Inflate(dst, n);
}

bool ZipEntryFile::ReadStored(int64_t offset, uint8_t* dst, int64_t n) {
  const uint64_t from = s_->dataStart + static_cast<uint64_t>(offset);
  const int64_t got = s_->archive->ReadAt(static_cast<int64_t>(from), dst, n);
  if (got != n) {
    return Fail(got < 0 ? "the archive could not be read" : "the archive ends inside the entry's data",
                static_cast<int64_t>(from + static_cast<uint64_t>(std::max<int64_t>(got, 0))));
  }
  return true;
}

bool ZipEntryFile::Restart() {
  State& s = *s_;
  if (s.zsReady) inflateEnd(&s.zs);
  s.zs = z_stream{};
  s.zsReady = false;
  s.streamEnded = false;
  s.consumed = 0;
  s.produced = 0;
  s.crc = 0;
  s.checked = false;
  return true;
}

// Hands inflate the next stretch of compressed data.
bool ZipEntryFile::Refill() {
  State& s = *s_;
  const uint64_t remaining = s.compressedSize - s.consumed;
  const int64_t from = static_cast<int64_t>(s.dataStart + s.consumed);
  if (remaining == 0) {
    return Fail("compressed data ends after " + Num(s.produced) + " of the entry's " + Num(s.size) +
                    " bytes, inside its deflate stream",
                from);
  }
  const int64_t want = static_cast<int64_t>(std::min<uint64_t>(remaining, State::kIn));
  if (s.archive->ReadAt(from, s.in.get(), want) != want) return Fail("the archive ends inside the entry's data", from);
  s.consumed += static_cast<uint64_t>(want);
  s.zs.next_in = s.in.get();
  s.zs.avail_in = static_cast<uInt>(want);
  return true;
}

// Inflates exactly n bytes into dst, continuing the stream.
bool ZipEntryFile::StartInflate() {
  State& s = *s_;
  if (s.zsReady) return true;
  s.zs = z_stream{};
  if (inflateInit2(&s.zs, -MAX_WBITS) != Z_OK) {
    return Fail("inflate could not start", static_cast<int64_t>(s.dataStart));
  }
  s.zsReady = true;
  if (!s.in) s.in = std::make_unique<uint8_t[]>(State::kIn);
  return true;
}

bool ZipEntryFile::Inflate(uint8_t* dst, int64_t n) {
  State& s = *s_;
  if (!StartInflate()) return false;
  int64_t left = n;
  while (left > 0) {
    if (s.streamEnded) {
      return Fail("deflate data ends after " + Num(s.produced) + " of the entry's " + Num(s.size) + " bytes",
                  static_cast<int64_t>(s.dataStart + s.consumed));
    }
    if (s.zs.avail_in == 0 && !Refill()) return false;
    const uInt step = static_cast<uInt>(std::min<int64_t>(left, 1 << 30));
    s.zs.next_out = dst;
    s.zs.avail_out = step;
    const int rc = inflate(&s.zs, Z_NO_FLUSH);
    const uInt made = step - s.zs.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && made > 0)) {
      const int64_t where = static_cast<int64_t>(s.dataStart + s.consumed - s.zs.avail_in);
      return Fail(std::string("deflate data is damaged: ") + (s.zs.msg ? s.zs.msg : "error " + Decimal(rc)), where);
    }
    s.crc = ZipCrc32(s.crc, dst, made);
    s.produced += made;
    dst += made;
    left -= made;
    if (rc == Z_STREAM_END) s.streamEnded = true;
  }
  if (s.produced == s.size) return CheckEnd();
  return true;
}

// At the entry's end: the CRC matches, and a deflate stream ends here.
bool ZipEntryFile::CheckEnd() {
  State& s = *s_;
  if (s.checked) return true;
  if (s.deflated && !s.streamEnded) {
    if (!StartInflate()) return false;
    // One more call must end the stream without producing anything.
    uint8_t extra[1];
    for (;;) {
      if (s.zs.avail_in == 0 && !Refill()) return false;
      s.zs.next_out = extra;
      s.zs.avail_out = 1;
      const int rc = inflate(&s.zs, Z_NO_FLUSH);
      if (s.zs.avail_out == 0) {
        return Fail("deflate data inflates to more than the entry's " + Num(s.size) + " bytes",
                    static_cast<int64_t>(s.dataStart + s.consumed - s.zs.avail_in));
      }
      if (rc == Z_STREAM_END) {
        s.streamEnded = true;
        break;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return Fail(std::string("deflate data is damaged: ") + (s.zs.msg ? s.zs.msg : "error " + Decimal(rc)),
                    static_cast<int64_t>(s.dataStart + s.consumed - s.zs.avail_in));
      }
    }
  }
  if (s.crc != s.storedCrc) {
    return Fail("CRC-32 mismatch: stored " + Hex8(s.storedCrc) + ", computed " + Hex8(s.crc),
                static_cast<int64_t>(s.dataStart));
  }
  s.checked = true;
  return true;
}

bool ZipEntryFile::Verify(bool readRest) {
  State& s = *s_;
  if (!readRest && !s.deflated && s.produced < s.size) return true;
  uint8_t scratch[16 * 1024];
  while (s.produced < s.size) {
    const int64_t step = static_cast<int64_t>(std::min<uint64_t>(sizeof scratch, s.size - s.produced));
    if (!Produce(static_cast<int64_t>(s.produced), scratch, step)) return false;
  }
  return CheckEnd();
}

}  // namespace vellmark
