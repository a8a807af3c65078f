#include "platform/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "util/path.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {

// The archive's texts (each entry's path and, where it differs, its name)
// lie in one string, names_; entries, folders and listings refer to them
// by place, so an archive of 262,144 entries holds little more than its
// names and 100 bytes or so for each entry.
struct ZipArchive::Text {
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct ZipArchive::Entry {
  Text path;  // normalised, "/" between components
  Text name;  // as stored, converted to UTF-8 (for messages); often the path's bytes
  uint64_t localOffset = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  int64_t directoryOffset = 0;
  int64_t overlaps = -1;  // index of an entry whose data this one's overlaps
  uint32_t crc = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  bool hidden = false;
  bool folder = false;
};

struct ZipArchive::Folder {
  Text path;                // "" for the top
  uint32_t firstChild = 0;  // its entries in children_, sorted by name
  uint32_t childCount = 0;
  bool hidden = false;
};

// A folder's entry: a file (an index in entries_) or a folder (in folders_).
struct ZipArchive::Child {
  uint32_t index = 0;
  bool folder = false;
};

namespace {

// Signatures as U32 reads them, low byte first: 0x06054b50 is the byte sequence 50 4b 05 06, "PK"
// and two more.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kLocator64Signature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// Sizes of the fixed parts alone; names, extra fields and comments follow them and are measured
// from lengths stored inside.
constexpr size_t kEndSize = 22;
constexpr size_t kLocator64Size = 20;
constexpr size_t kEnd64Size = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
// Deflate turns at most 258 bytes into 2 bits: no stream inflates to more
// than 1032 times its length (plus its end).
constexpr uint64_t kDeflateRatio = 1032;
constexpr size_t kWindow = size_t{1} << 20;  // directory bytes held at once

// Little-endian readers that go byte by byte, so neither the alignment of p nor the host's byte
// order matters: 50 4b gives 0x4b50.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  // Each byte is widened before its shift, as a byte of 0x80 or more moved up by 24 would not fit
  // a signed int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// Clamped because the cast is to a signed type: a value above INT64_MAX is printed as INT64_MAX
// instead of turning negative.
std::string Num(uint64_t v) { return Decimal(static_cast<int64_t>(std::min<uint64_t>(v, INT64_MAX))); }

// A short read fails just like a read error, so callers can parse a fixed-size record without
// checking how much arrived. The offset is tested first, since a larger one would turn negative in
// the cast.
bool ReadExactly(InputFile& file, uint64_t offset, void* dst, size_t n) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return file.ReadAt(static_cast<int64_t>(offset), dst, static_cast<int64_t>(n)) == static_cast<int64_t>(n);
}

// The entry name in UTF-8: as stored when flagged UTF-8 (or given by a
// Unicode path field that matches it), else converted from Windows-1252.
std::string NameText(std::string_view raw, bool utf8Flag, std::string_view unicodeField) {
  // Open passes this field only after its CRC matched the raw name, so it takes precedence over
  // the flag and the stored bytes.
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
      // A NUL is carried over as it is, so that Normalise finds it and refuses the name.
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

// The result is a view into the argument and lives no longer than it does. A path without a slash
// is returned whole.
std::string_view LastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text starts with a space so that it can follow the number directly, as in "compression
// method 12 (bzip2)"; an unlisted method adds nothing.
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
  // The range must already be known to lie within the archive, since start + length is not checked
  // for overflow here. Open has done that test.
  DirectoryReader(InputFile& file, uint64_t start, uint64_t length) : file_(file), start_(start), end_(start + length) {}
  // Makes n bytes at the current position available; false when the
  // directory ends first or they cannot be read.
  const uint8_t* Need(size_t n) {
    // The returned pointer holds until the next call, which may refill or move the buffer. Asking
    // does not advance the position; Skip does.
    if (pos_ + n > end_ - start_) return nullptr;
    if (pos_ < bufStart_ || pos_ + n > bufStart_ + buf_.size()) {
      // A refill starts at the current position and takes a full window or what is left of the
      // directory, but at least n, so a header is always contiguous in memory.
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
    case Kind::DuplicateName:
      return "entry name \"" + name + "\" names the same file as the earlier entry \"" + earlier +
             "\"; the earlier one is read";
    case Kind::FileAndFolder: return "entry \"" + name + "\" is a file with the path of a folder; it is left out";
  }
  return {};
}

// Defined here because destroying the containers needs Entry and Folder as complete types.
ZipArchive::~ZipArchive() = default;

namespace {

// What the end of central directory record (or its ZIP64 form) says.
struct EndRecord {
  uint64_t disk = 0;
  uint64_t directoryDisk = 0;
  uint64_t diskEntries = 0;
  uint64_t entries = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
  uint64_t offset = 0;        // where the record itself lies
  uint64_t directoryEnd = 0;  // the directory must end before this
};

// The end record: in the last 22 bytes plus a comment of up to 65535.
std::optional<EndRecord> ReadEndRecord(InputFile& file, uint64_t length, std::string& error) {
  if (length < kEndSize) {
    error = "not a zip archive: " + Num(length) + " bytes, too short for an end of central directory record";
    return std::nullopt;
  }
  const uint64_t tailLength = std::min<uint64_t>(length, kEndSize + 0xFFFF);
  std::vector<uint8_t> tail(static_cast<size_t>(tailLength));
  if (!ReadExactly(file, length - tailLength, tail.data(), tail.size())) {
    error = "the archive could not be read";
    return std::nullopt;
  }
  for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (U32(&tail[i]) == kEndSignature && i + kEndSize + U16(&tail[i + 20]) <= tail.size()) {
      const uint8_t* end = &tail[i];
      EndRecord r;
      r.disk = U16(end + 4);
      r.directoryDisk = U16(end + 6);
      r.diskEntries = U16(end + 8);
      r.entries = U16(end + 10);
      r.directorySize = U32(end + 12);
      r.directoryOffset = U32(end + 16);
      r.offset = length - tailLength + i;
      r.directoryEnd = r.offset;
      return r;
    }
  }
  error = "not a zip archive: no end of central directory record";
  return std::nullopt;
}

// ZIP64: a locator right before the end record points at the 64-bit one,
// whose fields then replace the record's.
bool ReadZip64End(InputFile& file, uint64_t length, EndRecord& r, std::string& error) {
  if (r.offset < kLocator64Size) return true;
  uint8_t locator[kLocator64Size];
  if (!ReadExactly(file, r.offset - kLocator64Size, locator, sizeof locator)) {
    error = "the archive could not be read";
    return false;
  }
  if (U32(locator) != kLocator64Signature) return true;
  const uint64_t end64Offset = U64(locator + 8);
  uint8_t end64[kEnd64Size];
  if (end64Offset > r.offset - kLocator64Size || r.offset - kLocator64Size - end64Offset < kEnd64Size ||
      !ReadExactly(file, end64Offset, end64, sizeof end64) || U32(end64) != kEnd64Signature) {
    error = "ZIP64 end of central directory record at offset " + Num(end64Offset) +
            " is missing or damaged (archive of " + Num(length) + " bytes)";
    return false;
  }
  r.disk = U32(end64 + 16);
  r.directoryDisk = U32(end64 + 20);
  r.diskEntries = U64(end64 + 24);
  r.entries = U64(end64 + 32);
  r.directorySize = U64(end64 + 40);
  r.directoryOffset = U64(end64 + 48);
  r.directoryEnd = end64Offset;
  return true;
}

// The end record, checked against the archive's length and the limits
// before anything is allocated for the directory it describes.
std::optional<EndRecord> FindDirectory(InputFile& file, const ZipLimits& limits, std::string& error) {
  const int64_t signedLength = file.Length();
  const uint64_t length = signedLength > 0 ? static_cast<uint64_t>(signedLength) : 0;
  std::optional<EndRecord> r = ReadEndRecord(file, length, error);
  if (!r || !ReadZip64End(file, length, *r, error)) return std::nullopt;
  if (r->disk != 0 || r->directoryDisk != 0 || r->diskEntries != r->entries) {
    error = "the archive spans several disks, which is not supported";
    return std::nullopt;
  }
  if (r->directoryOffset > r->directoryEnd || r->directorySize > r->directoryEnd - r->directoryOffset) {
    error = "central directory at offset " + Num(r->directoryOffset) + " of " + Num(r->directorySize) +
            " bytes does not fit the archive of " + Num(length) + " bytes";
    return std::nullopt;
  }
  if (r->entries > r->directorySize / kCentralSize) {
    error = "the directory claims " + Num(r->entries) + " entries, more than its " + Num(r->directorySize) +
            " bytes can hold";
    return std::nullopt;
  }
  if (r->entries > limits.maxEntries || r->directorySize > limits.maxDirectoryBytes) {
    error = "the directory holds " + Num(r->entries) + " entries in " + Num(r->directorySize) +
            " bytes, more than the " + Num(limits.maxEntries) + " entries or " +
            Num(limits.maxDirectoryBytes) + " bytes read";
    return std::nullopt;
  }
  return r;
}

// Entry k (of count) of the central directory, at the reader's position:
// its fields, with ZIP64 sizes and a matching Unicode path field applied,
// and its DOS attributes; the reader moves past it. False with error set
// when the directory ends inside it, it lacks its signature or its data
// lies on another disk.
bool ReadCentralEntry(DirectoryReader& reader, uint64_t k, uint64_t count, ZipArchive::Entry& e, std::string& name,
                      uint32_t& attributes, std::string& error) {
  const uint64_t at = reader.Offset();
  const uint8_t* h = reader.Need(kCentralSize);
  if (h == nullptr || U32(h) != kCentralSignature) {
    error = h == nullptr ? "central directory ends inside entry " + Num(k) + " of " + Num(count) + " (offset " +
                               Num(at) + ")"
                         : "central directory entry " + Num(k) + " at offset " + Num(at) + " has no entry signature";
    return false;
  }
  e.flags = U16(h + 8);
  e.method = U16(h + 10);
  e.crc = U32(h + 16);
  e.compressedSize = U32(h + 20);
  e.size = U32(h + 24);
  const size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
  const uint32_t diskStart = U16(h + 34);
  attributes = U32(h + 38);
  e.localOffset = U32(h + 42);
  e.directoryOffset = static_cast<int64_t>(at);
  h = reader.Need(kCentralSize + nameLength + extraLength + commentLength);
  if (h == nullptr) {
    error = "central directory ends inside entry " + Num(k) + " of " + Num(count) + " (offset " + Num(at) + ")";
    return false;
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
    } else if (id == 0x7075 && size >= 5 && d[0] == 1 && U32(d + 1) == ZipCrc32(0, raw.data(), raw.size())) {
      unicode = std::string_view(reinterpret_cast<const char*>(d + 5), size - 5);
    }
    x = d + size;
  }
  reader.Skip(kCentralSize + nameLength + extraLength + commentLength);
  if (diskStart64 != 0) {
    error = "the archive spans several disks, which is not supported";
    return false;
  }
  name = NameText(raw, (e.flags & 0x800) != 0, unicode);
  return true;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(std::shared_ptr<InputFile> file, std::string& error,
                                             const ZipLimits& limits) {
  const std::optional<EndRecord> end = FindDirectory(*file, limits, error);
  if (!end) return nullptr;
  std::unique_ptr<ZipArchive> zip(new ZipArchive());
  zip->file_ = std::move(file);
  zip->archiveId_ = zip->file_->Identity().value_or(FileId{});
  zip->directoryStart_ = static_cast<int64_t>(end->directoryOffset);
  zip->entryCount_ = end->entries;
  if (!zip->ReadDirectory(end->directorySize, error)) return nullptr;
  zip->AddFolders();
  zip->ListChildren();
  zip->MarkOverlaps();
  zip->heldBytes_ = zip->CountHeldBytes();
  return zip;
}

namespace {

// What a string holds beyond its own object: its buffer, once past the
// short-string room, with the allocator's overhead.
size_t HeapOf(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 + 16 : 0; }

}  // namespace

size_t ZipArchive::CountHeldBytes() const {
  size_t bytes = sizeof(ZipArchive) + entries_.capacity() * sizeof(Entry) + names_.capacity() +
                 files_.capacity() * sizeof(uint32_t) + folders_.capacity() * sizeof(Folder) +
                 children_.capacity() * sizeof(Child) + problems_.capacity() * sizeof(ZipProblem);
  for (const ZipProblem& p : problems_) bytes += HeapOf(p.name) + HeapOf(p.earlier);
  return bytes;
}

std::string_view ZipArchive::TextOf(Text t) const { return std::string_view(names_).substr(t.offset, t.length); }

bool ZipArchive::ReadDirectory(uint64_t directorySize, std::string& error) {
  entries_.reserve(static_cast<size_t>(entryCount_));
  DirectoryReader reader(*file_, static_cast<uint64_t>(directoryStart_), directorySize);
  std::string name, path;
  for (uint64_t k = 0; k < entryCount_; ++k) {
    Entry e;
    uint32_t attributes = 0;
    if (!ReadCentralEntry(reader, k, entryCount_, e, name, attributes, error)) return false;
    bool endsInSeparator = false;
    const PathVerdict verdict = Normalise(name, path, endsInSeparator);
    if (verdict == PathVerdict::Unsafe) {
      problems_.push_back({ZipProblem::Kind::UnsafeName, name, e.directoryOffset, {}});
      continue;
    }
    // A folder: a name ending in a separator, or the DOS folder attribute
    // on an empty entry.
    e.folder = endsInSeparator || ((attributes & 0x10) != 0 && e.size == 0);
    e.hidden = (attributes & 0x06) != 0;
    if (path.empty()) {
      if (!e.folder) problems_.push_back({ZipProblem::Kind::UnsafeName, name, e.directoryOffset, {}});
      continue;  // the top folder itself
    }
    // Names and paths are read from a directory of a bounded length, so
    // they fit; a limit set past 2 GiB is refused here.
    if (names_.size() + path.size() + name.size() > UINT32_MAX) {
      error = "the directory's names take more than 4 GiB";
      return false;
    }
    e.path = Text{static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(path.size())};
    names_ += path;
    e.name = name == path ? e.path : Text{static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(name.size())};
    if (name != path) names_ += name;
    entries_.push_back(e);
  }
  entries_.shrink_to_fit();
  names_.shrink_to_fit();
  return true;
}

// Folders: every parent of every entry, and the folder entries. Files: the
// entries served, the first of each name.
void ZipArchive::AddFolders() {
  // Each folder's path is a part of an entry's path in names_.
  std::unordered_map<std::string_view, size_t> known;
  auto addFolder = [&](Text path, bool hidden) {
    auto [it, fresh] = known.try_emplace(TextOf(path), folders_.size());
    if (fresh) folders_.push_back({path, 0, 0, false});
    if (hidden) folders_[it->second].hidden = true;
    return fresh;
  };
  addFolder(Text{}, false);
  for (const Entry& e : entries_) {
    if (e.folder) addFolder(e.path, e.hidden);
    for (Text parent = ParentText(e.path); addFolder(parent, false) && parent.length > 0; parent = ParentText(parent)) {
    }
  }
  // Problems are told in the directory's order, as the entries come.
  std::vector<std::pair<size_t, ZipProblem>> found;
  std::vector<uint32_t> files;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.folder) continue;
    if (known.contains(TextOf(e.path))) {
      found.push_back({i, {ZipProblem::Kind::FileAndFolder, std::string(TextOf(e.name)), e.directoryOffset, {}}});
      continue;
    }
    files.push_back(static_cast<uint32_t>(i));
  }
  known = {};
  // A name given before: the first entry of that name is served, as the
  // game reads the first.
  std::stable_sort(files.begin(), files.end(),
                   [&](uint32_t a, uint32_t b) { return TextOf(entries_[a].path) < TextOf(entries_[b].path); });
  for (size_t k = 0; k < files.size(); ++k) {
    const size_t first = files_.empty() ? 0 : files_.back();
    if (!files_.empty() && TextOf(entries_[first].path) == TextOf(entries_[files[k]].path)) {
      const Entry& e = entries_[files[k]];
      found.push_back({files[k],
                       {ZipProblem::Kind::DuplicateName, std::string(TextOf(e.name)), e.directoryOffset,
                        std::string(TextOf(entries_[first].name))}});
      continue;
    }
    files_.push_back(files[k]);
  }
  files_.shrink_to_fit();
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [index, problem] : found) problems_.push_back(std::move(problem));
  std::sort(folders_.begin(), folders_.end(),
            [&](const Folder& a, const Folder& b) { return TextOf(a.path) < TextOf(b.path); });
  folders_.shrink_to_fit();
}

ZipArchive::Text ZipArchive::ParentText(Text path) const {
  const size_t slash = TextOf(path).rfind('/');
  return slash == std::string_view::npos ? Text{path.offset, 0} : Text{path.offset, static_cast<uint32_t>(slash)};
}

std::string_view ZipArchive::ChildName(const Child& c) const {
  return LastComponent(TextOf(c.folder ? folders_[c.index].path : entries_[c.index].path));
}

// Listings: the files served and the folders, each under its parent, in
// byte order of the names.
void ZipArchive::ListChildren() {
  std::vector<std::pair<uint32_t, Child>> placed;  // the parent's index in folders_, and the child
  placed.reserve(files_.size() + folders_.size());
  for (const uint32_t i : files_) placed.push_back({FolderIndex(TextOf(ParentText(entries_[i].path))), {i, false}});
  for (size_t i = 1; i < folders_.size(); ++i) {  // the top, first in order, has no parent
    placed.push_back({FolderIndex(TextOf(ParentText(folders_[i].path))), {static_cast<uint32_t>(i), true}});
  }
  std::sort(placed.begin(), placed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return ChildName(a.second) < ChildName(b.second);
  });
  children_.reserve(placed.size());
  for (size_t k = 0; k < placed.size(); ++k) {
    Folder& parent = folders_[placed[k].first];
    if (parent.childCount == 0) parent.firstChild = static_cast<uint32_t>(k);
    ++parent.childCount;
    children_.push_back(placed[k].second);
  }
}

// Each entry's data (from its local header on) must end before the next
// entry's local header: no two entries share bytes, so no stretch of the
// archive is inflated twice.
void ZipArchive::MarkOverlaps() {
  const uint64_t directoryOffset = static_cast<uint64_t>(directoryStart_);
  std::vector<uint32_t> order(entries_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return entries_[a].localOffset < entries_[b].localOffset; });
  // Entries whose data cannot fit before the directory are refused when
  // opened, and reach over nothing.
  uint64_t reach = 0;  // the furthest any entry so far extends
  size_t reacher = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    Entry& e = entries_[order[k]];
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
}

uint32_t ZipArchive::FolderIndex(std::string_view key) const {
  const auto it = std::lower_bound(folders_.begin(), folders_.end(), key,
                                   [&](const Folder& f, std::string_view k) { return TextOf(f.path) < k; });
  if (it == folders_.end() || TextOf(it->path) != key) return UINT32_MAX;
  return static_cast<uint32_t>(it - folders_.begin());
}

const ZipArchive::Folder* ZipArchive::FindFolder(std::string_view path) const {
  const std::optional<std::string> key = Key(path);
  if (!key) return nullptr;
  const uint32_t index = FolderIndex(*key);
  return index == UINT32_MAX ? nullptr : &folders_[index];
}

const ZipArchive::Entry* ZipArchive::FindFileKey(std::string_view key) const {
  const auto it = std::lower_bound(files_.begin(), files_.end(), key,
                                   [&](uint32_t i, std::string_view k) { return TextOf(entries_[i].path) < k; });
  if (it == files_.end() || TextOf(entries_[*it].path) != key) return nullptr;
  return &entries_[*it];
}

const ZipArchive::Entry* ZipArchive::FindFile(std::string_view path) const {
  const std::optional<std::string> key = Key(path);
  if (!key) return nullptr;
  return FindFileKey(*key);
}

void ZipArchive::EachFilePath(const std::function<void(std::string_view)>& visit) const {
  for (const uint32_t i : files_) visit(TextOf(entries_[i].path));
}

std::optional<std::vector<DirEntry>> ZipArchive::ListFolder(std::string_view folder) const {
  const Folder* f = FindFolder(folder);
  if (f == nullptr) return std::nullopt;
  std::vector<DirEntry> out;
  out.reserve(f->childCount);
  for (uint32_t k = f->firstChild; k < f->firstChild + f->childCount; ++k) {
    const Child& c = children_[k];
    const std::string_view name = ChildName(c);
    if (c.folder) {
      out.push_back({.name = std::string(name),
                     .kind = EntryKind::Folder,
                     .hidden = folders_[c.index].hidden || name.front() == '.'});
    } else {
      const Entry& e = entries_[c.index];
      out.push_back({.name = std::string(name),
                     .kind = EntryKind::File,
                     .hidden = e.hidden || name.front() == '.',
                     .length = static_cast<int64_t>(std::min<uint64_t>(e.size, INT64_MAX))});
    }
  }
  return out;
}

std::optional<FileInfo> ZipArchive::Stat(std::string_view path) const {
  const std::optional<std::string> key = Key(path);
  if (!key) return std::nullopt;
  if (const uint32_t index = FolderIndex(*key); index != UINT32_MAX) {
    const Folder& f = folders_[index];
    const std::string_view name = LastComponent(*key);
    return FileInfo{EntryKind::Folder, f.hidden || (!name.empty() && name.front() == '.'), 0,
                    FolderId(archiveId_, *key)};
  }
  if (const Entry* e = FindFileKey(*key)) {
    return FileInfo{EntryKind::File, e->hidden || LastComponent(*key).front() == '.',
                    static_cast<int64_t>(std::min<uint64_t>(e->size, INT64_MAX)), FolderId{}};
  }
  return std::nullopt;
}

std::optional<std::string> ZipArchive::RealPath(std::string_view path) const {
  std::optional<std::string> key = Key(path);
  if (!key || (FolderIndex(*key) == UINT32_MAX && FindFileKey(*key) == nullptr)) return std::nullopt;
  std::replace(key->begin(), key->end(), '/', kNativeSeparator);
  return kNativeSeparator + *key;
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
            std::string(TextOf(entries_[static_cast<size_t>(e->overlaps)].name)) + "\"";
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
  if (e->size > static_cast<uint64_t>(INT64_MAX)) {
    error = "the entry's stated size is out of range";
    return nullptr;
  }
  return std::unique_ptr<InputFile>(
      new ZipEntryFile(file_, dataStart, e->compressedSize, e->size, e->crc, e->method == 8));
}

}  // namespace vellmark
