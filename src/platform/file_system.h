#pragma once
// The file system as the scanner sees it: read-only listing, attribute and
// length queries, and raw reads. Paths are UTF-8 text with "\" (or "/")
// between components; each adapter maps them to its own form.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmark {

enum class EntryKind : uint8_t {
  File,    // a regular file, or a link to one
  Folder,  // a folder, or a link to one
  Other,   // anything else (FIFO, socket, device, dangling link): never opened
};

struct DirEntry {
  std::string name;     // the entry's name, not its path
  EntryKind kind = EntryKind::Other;
  bool hidden = false;  // marked hidden or system (POSIX: the name starts with ".")
  bool link = false;    // a symbolic link (on Windows also a junction); kind is its target's
  bool dangling = false;  // a link whose target does not exist (kind Other)
  int64_t length = -1;  // a plain file's length in bytes where the listing gives it; else -1
};

// Identity of a file or folder on its volume (device and inode on POSIX,
// volume serial and file ID on Windows), whatever path leads there.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// Identity of a folder, so a walk can tell a folder it has walked already,
// whatever path leads there: the folder's FileId; for a folder inside an
// archive, the archive file's FileId and the folder's path in the archive
// ("a/b"; "" for its top). Never an address: an archive opened again, or
// named by another path or link, gives its folders the same identities.
struct FolderId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool inArchive = false;  // a folder inside the archive volume and index name
  std::string path;        // then its path there

  FolderId() = default;
  FolderId(uint64_t v, uint64_t i) : volume(v), index(i) {}
  FolderId(FileId archive, std::string inside)
      : volume(archive.volume), index(archive.index), inArchive(true), path(std::move(inside)) {}
  friend bool operator==(const FolderId&, const FolderId&) = default;
};

struct FolderIdHash {
  size_t operator()(const FolderId& id) const {
    const size_t h = static_cast<size_t>(id.volume * 0x9E3779B97F4A7C15ull ^ id.index);
    return id.inArchive ? h ^ (std::hash<std::string>{}(id.path) * 0xC2B2AE3D27D4EB4Full + 1) : h;
  }
};

struct FileInfo {
  EntryKind kind = EntryKind::Other;
  bool hidden = false;  // the final component is marked hidden or system
  int64_t length = 0;   // bytes, for a plain file
  FolderId id;          // for a folder
};

// An open file: reads at explicit offsets, so no position is shared.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Length in bytes when the file was opened.
  virtual int64_t Length() const = 0;
  // Reads up to n bytes at offset into dst; returns the number read
  // (less than n only at the end of the file), or -1 on an I/O error.
  virtual int64_t ReadAt(int64_t offset, void* dst, int64_t n) = 0;
  // Whether bytes read beyond those a reader needs cost more than another
  // read call (a stored entry of an archive check-sums what is read of it
  // in order): a reader that may skip bytes then reads only what it needs.
  virtual bool ExtraBytesCostMore() const { return false; }
  // Checks what the file's container records of it (an archive entry's
  // check sum, and that its data ends where it should), producing in order
  // the bytes not read yet. With readRest false nothing beyond what was read
  // is produced: a file not read in order to its end is taken as it is.
  // True when sound or when there is nothing to check; else ReadError says
  // why. A plain file has nothing to check.
  virtual bool Verify(bool /*readRest*/) { return true; }
  // Why the last read or Verify failed, in the container's words, and the
  // offset in the container it refers to; empty and -1 when none failed.
  virtual std::string ReadError() const { return {}; }
  virtual int64_t ReadErrorOffset() const { return -1; }
  // The identity of the file opened, where the system gives it (the file
  // read, whatever path or link led to it); nullopt otherwise.
  virtual std::optional<FileId> Identity() const { return std::nullopt; }
};

// A folder an adapter holds open for the files in it
// (FileSystem::ListFolderAndStatHeld); let go when the last holder lets go.
class HeldFolder {
 public:
  virtual ~HeldFolder() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Lists every entry of a folder except "." and "..", hidden ones included
  // and marked, sorted by name in byte order. nullopt when the folder cannot
  // be listed (missing, not a folder, access refused).
  virtual std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const = 0;

  // Kind, marks and length of a path, links followed; nullopt when the path
  // does not exist or cannot be queried.
  virtual std::optional<FileInfo> Stat(std::string_view path) const = 0;

  // ListFolder and Stat of the same folder path, as a walk needs them for
  // each folder it enters (the listing, and the folder's identity to stop
  // at links that lead back up). An adapter that can take the identity from
  // the open folder spares the walk down the whole path a Stat makes. By
  // default the two calls, Stat first.
  virtual std::optional<std::vector<DirEntry>> ListFolderAndStat(std::string_view folder,
                                                                 std::optional<FileInfo>& self) const {
    self = Stat(folder);
    return ListFolder(folder);
  }

  // Opens a plain file for reading. On failure returns null and sets error to
  // a short reason ("No such file or directory", "not a plain file", ...).
  virtual std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const = 0;

  // ListFolderAndStat, which also leaves held holding the folder open where
  // the adapter can (a folder with plain files in it, while not too many
  // are held); else held is null. The files in a held folder are opened and
  // queried by their names relative to it (OpenReadIn, StatIn), sparing the
  // walk down the whole path each path costs. By default nothing is held.
  virtual std::optional<std::vector<DirEntry>> ListFolderAndStatHeld(std::string_view folder,
                                                                     std::optional<FileInfo>& self,
                                                                     std::shared_ptr<const HeldFolder>& held) const {
    held.reset();
    return ListFolderAndStat(folder, self);
  }
  // ListFolder, which also leaves held holding the folder open where the
  // adapter can (a folder with plain files in it, while not too many are
  // held so), for a lookup that opens some of the files listed later, by
  // their names relative to it (OpenReadIn, StatIn); else held is null.
  // Such holds are bounded apart from the walk's, so neither can take the
  // other's. By default nothing is held.
  virtual std::optional<std::vector<DirEntry>> ListFolderHeld(std::string_view folder,
                                                              std::shared_ptr<const HeldFolder>& held) const {
    held.reset();
    return ListFolder(folder);
  }
  // A folder held open for the files below it, within ListFolderHeld's
  // bound; null where the adapter cannot, and by default.
  virtual std::shared_ptr<const HeldFolder> HoldFolder(std::string_view /*folder*/) const { return nullptr; }
  // OpenRead and Stat of path, which is name below folder, a folder this
  // adapter holds: name is an entry of it or a path below it ("a\b.dds"),
  // and the file is the one path names. With folder null, or by default,
  // by path.
  virtual std::unique_ptr<InputFile> OpenReadIn(const HeldFolder* /*folder*/, std::string_view /*name*/,
                                                std::string_view path, std::string& error) const {
    return OpenRead(path, error);
  }
  virtual std::optional<FileInfo> StatIn(const HeldFolder* /*folder*/, std::string_view /*name*/,
                                         std::string_view path) const {
    return Stat(path);
  }

  // Whether names that differ only in case name the same entry.
  virtual bool IgnoresCase() const = 0;

  // The path with every link resolved, absolute, in native form (what
  // realpath gives on POSIX, the final path name on Windows); nullopt when
  // it cannot be resolved (missing, a dangling link, access refused). The
  // link rule (RootLinkRule) refuses whatever does not resolve, so a file
  // system without links gives the path itself in that form. By default
  // nullopt: no link, and no path that may lead through one, is followed.
  virtual std::optional<std::string> RealPath(std::string_view /*path*/) const { return std::nullopt; }
};

#ifdef _WIN32
inline constexpr char kNativeSeparator = '\\';
#else
inline constexpr char kNativeSeparator = '/';
#endif

// Whether the native path real (from RealPath) is the folder root (from
// RealPath too) or lies below it.
inline bool RealPathWithin(std::string_view root, std::string_view real) {
  if (!real.starts_with(root)) return false;
  return real.size() == root.size() || (!root.empty() && root.back() == kNativeSeparator) ||
         real[root.size()] == kNativeSeparator;
}

// The rule for links below one mod root: a path (a link, or one that may
// lead through links) is followed only when, its links resolved
// (FileSystem::RealPath), it is the mod root or lies below it. The root is
// resolved once, when first needed. A path or a root that cannot be
// resolved is refused: what cannot be shown to stay below the root is
// never followed. One object serves one thread at a time.
class RootLinkRule {
 public:
  RootLinkRule(const FileSystem& fs, std::string modRoot) : fs_(fs), root_(std::move(modRoot)) {}

  // Whether path stays below the mod root. target, when given, receives
  // where it leads in native form (empty when it cannot be resolved).
  bool StaysBelowRoot(std::string_view path, std::string* target = nullptr) {
    const std::optional<std::string> real = fs_.RealPath(path);
    if (target != nullptr) *target = real.value_or(std::string());
    return real && RootReal() && RealPathWithin(*RootReal(), *real);
  }

  // The mod root with its links resolved; nullopt when it cannot be.
  const std::optional<std::string>& RootReal() {
    if (!rootReal_) rootReal_ = fs_.RealPath(root_);
    return *rootReal_;
  }

 private:
  const FileSystem& fs_;
  std::string root_;
  std::optional<std::optional<std::string>> rootReal_;  // once asked for
};

// The file system of the machine the program runs on.
const FileSystem& NativeFileSystem();

// Maps a path in the scanner's "\" form to the native form ("/" on POSIX).
std::string ToNativePath(std::string_view path);

// A small file read whole through fs, for the files a run reads as text
// (its settings, a baseline): the bytes, or why not, for the caller to
// word. A file that shrank while it was read gives what it held.
struct WholeFileRead {
  enum class Failure : uint8_t { None, CannotOpen, TooLarge, NoMemory, ReadError };
  Failure failure = Failure::None;
  std::string text;
  std::string reason;  // CannotOpen: the file system's words
  int64_t length = 0;  // TooLarge, NoMemory: the file's length
  int64_t offset = 0;  // ReadError: where reading failed
};
inline WholeFileRead ReadWholeFile(const FileSystem& fs, const std::string& path, int64_t limit) {
  WholeFileRead read;
  const std::unique_ptr<InputFile> file = fs.OpenRead(path, read.reason);
  if (!file) {
    read.failure = WholeFileRead::Failure::CannotOpen;
    return read;
  }
  read.length = file->Length();
  if (read.length > limit) {
    read.failure = WholeFileRead::Failure::TooLarge;
    return read;
  }
  try {
    read.text.resize(static_cast<size_t>(read.length));
  } catch (const std::bad_alloc&) {
    read.failure = WholeFileRead::Failure::NoMemory;
    return read;
  }
  int64_t have = 0;
  while (have < read.length) {
    const int64_t n = file->ReadAt(have, read.text.data() + have, read.length - have);
    if (n < 0) {
      read.failure = WholeFileRead::Failure::ReadError;
      read.offset = have;
      read.text.clear();
      return read;
    }
    if (n == 0) break;  // it shrank meanwhile
    have += n;
  }
  read.text.resize(static_cast<size_t>(have));
  return read;
}

}  // namespace vellmark
