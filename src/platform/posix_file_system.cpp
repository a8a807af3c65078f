// The file system on POSIX systems. Paths arrive in the scanner's "\" form
// and every "\" becomes "/" here; a name starting with "." is hidden.

#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"

namespace vellmark {

std::string ToNativePath(std::string_view path) {
  std::string out(path);
  // Every file costs a few of these: jump from separator to separator.
  char* p = out.data();
  char* const end = p + out.size();
  while ((p = static_cast<char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)))) != nullptr) *p++ = '/';
  return out;
}

namespace {

EntryKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

bool HiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t cut = path.rfind('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

class PosixFile final : public InputFile {
 public:
  PosixFile(int fd, int64_t length, FileId id) : fd_(fd), length_(length), id_(id) {}
  ~PosixFile() override { ::close(fd_); }
  int64_t Length() const override { return length_; }
  std::optional<FileId> Identity() const override { return id_; }
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override {
    auto* out = static_cast<uint8_t*>(dst);
    int64_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(n - done), offset + done);
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  int fd_;
  int64_t length_;
  FileId id_;
};

// How many folders may be held open at once for one use, far below the
// process's limit on descriptors, whatever the shape of the tree or the
// number of threads.
struct HoldBudget {
  const int max;
  std::atomic<int> open{0};
};
HoldBudget walkHolds{128};   // ListFolderAndStatHeld
HoldBudget lookupHolds{96};  // ListFolderHeld

// A folder held open by a descriptor of its own, within a budget.
class PosixHeldFolder final : public HeldFolder {
 public:
  // Takes a descriptor of its own for the folder dirFd is open on; null
  // when the budget's are all open or the descriptor cannot be had.
  static std::shared_ptr<const HeldFolder> Hold(int dirFd, HoldBudget& budget) {
    if (budget.open.fetch_add(1, std::memory_order_relaxed) >= budget.max) {
      budget.open.fetch_sub(1, std::memory_order_relaxed);
      return nullptr;
    }
    const int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      budget.open.fetch_sub(1, std::memory_order_relaxed);
      return nullptr;
    }
    return std::make_shared<PosixHeldFolder>(fd, budget);
  }

  PosixHeldFolder(int fd, HoldBudget& budget) : fd_(fd), budget_(budget) {}
  ~PosixHeldFolder() override {
    ::close(fd_);
    budget_.open.fetch_sub(1, std::memory_order_relaxed);
  }
  PosixHeldFolder(const PosixHeldFolder&) = delete;
  PosixHeldFolder& operator=(const PosixHeldFolder&) = delete;

  int Fd() const { return fd_; }

 private:
  const int fd_;
  HoldBudget& budget_;
};

// A name below a held folder in native form, for its descriptor to open:
// nullopt unless it is components below it, none empty, "." or "..", and
// no NUL, which the path it stands for is opened by instead.
std::optional<std::string> NameBelow(std::string_view name) {
  std::string native = ToNativePath(name);
  if (native.empty() || native.find('\0') != std::string::npos) return std::nullopt;
  for (size_t start = 0;;) {
    const size_t end = std::min(native.find('/', start), native.size());
    const std::string_view part = std::string_view(native).substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (end == native.size()) return native;
    start = end + 1;
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override {
    return List(folder, nullptr, nullptr);
  }
  std::optional<std::vector<DirEntry>> ListFolderHeld(std::string_view folder,
                                                      std::shared_ptr<const HeldFolder>& held) const override {
    held.reset();
    return List(folder, nullptr, &held, &lookupHolds);
  }
  std::shared_ptr<const HeldFolder> HoldFolder(std::string_view folder) const override {
    const std::string native = ToNativePath(folder);
    if (native.empty() || native.find('\0') != std::string::npos) return nullptr;
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::shared_ptr<const HeldFolder> held = PosixHeldFolder::Hold(fd, lookupHolds);
    ::close(fd);
    return held;
  }
  // The folder's identity comes from the open folder.
  std::optional<std::vector<DirEntry>> ListFolderAndStat(std::string_view folder,
                                                         std::optional<FileInfo>& self) const override {
    std::shared_ptr<const HeldFolder> held;
    return ListFolderAndStatHeld(folder, self, held);
  }
  std::optional<std::vector<DirEntry>> ListFolderAndStatHeld(std::string_view folder, std::optional<FileInfo>& self,
                                                             std::shared_ptr<const HeldFolder>& held) const override {
    self.reset();
    held.reset();
    std::optional<std::vector<DirEntry>> entries = List(folder, &self, &held, &walkHolds);
    if (!entries) self = Stat(folder);
    return entries;
  }

 private:
  // held, when given, receives the folder held open if it has a plain file,
  // within budget.
  static std::optional<std::vector<DirEntry>> List(std::string_view folder, std::optional<FileInfo>* self,
                                                   std::shared_ptr<const HeldFolder>* held,
                                                   HoldBudget* budget = nullptr) {
    const std::string native = ToNativePath(folder);
    if (native.find('\0') != std::string::npos) return std::nullopt;
    // opendir opens with O_DIRECTORY and O_CLOEXEC itself; fdopendir on an
    // open descriptor would cost two more calls per folder to check it.
    DIR* dir = ::opendir(native.c_str());
    if (dir == nullptr) return std::nullopt;
    const int dirFd = ::dirfd(dir);
    if (self != nullptr) {
      struct stat st;
      if (::fstat(dirFd, &st) != 0) {
        ::closedir(dir);
        return std::nullopt;
      }
      FileInfo info;
      info.kind = KindOf(st);
      info.hidden = HiddenName(LastComponent(native));
      info.length = static_cast<int64_t>(st.st_size);
      info.id = FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
      *self = info;
    }
    std::vector<DirEntry> entries;
    bool anyFile = false;
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry;
      entry.name = std::string(name);
      entry.hidden = HiddenName(name);
      const bool needStat = e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
      if (needStat) {
        // Links are followed; file systems that give no type need a stat,
        // and one without following to tell a link.
        struct stat st;
        entry.link = e->d_type == DT_LNK ||
                     (e->d_type == DT_UNKNOWN && ::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(st.st_mode));
        if (::fstatat(dirFd, e->d_name, &st, 0) == 0) {
          entry.kind = KindOf(st);
        } else {
          entry.kind = EntryKind::Other;
          entry.dangling = entry.link && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP);
        }
      } else {
        entry.kind = e->d_type == DT_REG ? EntryKind::File : e->d_type == DT_DIR ? EntryKind::Folder : EntryKind::Other;
      }
      anyFile = anyFile || entry.kind == EntryKind::File;
      entries.push_back(std::move(entry));
    }
    if (held != nullptr && anyFile) *held = PosixHeldFolder::Hold(dirFd, *budget);
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
  }

 public:
  std::optional<FileInfo> Stat(std::string_view path) const override {
    const std::string native = ToNativePath(path);
    if (native.empty() || native.find('\0') != std::string::npos) return std::nullopt;
    return StatAt(AT_FDCWD, native.c_str(), LastComponent(native));
  }

  std::optional<FileInfo> StatIn(const HeldFolder* folder, std::string_view name,
                                 std::string_view path) const override {
    const std::optional<std::string> below = folder != nullptr ? NameBelow(name) : std::nullopt;
    if (!below) return Stat(path);
    return StatAt(static_cast<const PosixHeldFolder*>(folder)->Fd(), below->c_str(), LastComponent(*below));
  }

  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override {
    const std::string native = ToNativePath(path);
    if (native.find('\0') != std::string::npos) {
      error = "invalid path";
      return nullptr;
    }
    return OpenAt(AT_FDCWD, native.c_str(), error);
  }

  std::unique_ptr<InputFile> OpenReadIn(const HeldFolder* folder, std::string_view name, std::string_view path,
                                        std::string& error) const override {
    const std::optional<std::string> below = folder != nullptr ? NameBelow(name) : std::nullopt;
    if (!below) return OpenRead(path, error);
    return OpenAt(static_cast<const PosixHeldFolder*>(folder)->Fd(), below->c_str(), error);
  }

  bool IgnoresCase() const override { return false; }

  std::optional<std::string> RealPath(std::string_view path) const override {
    const std::string native = ToNativePath(path);
    if (native.empty() || native.find('\0') != std::string::npos) return std::nullopt;
    char* real = ::realpath(native.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
  }

 private:
  // stat of path, relative to dirFd unless it is absolute; links followed.
  static std::optional<FileInfo> StatAt(int dirFd, const char* path, std::string_view name) {
    struct stat st;
    if (::fstatat(dirFd, path, &st, 0) != 0) return std::nullopt;
    FileInfo info;
    info.kind = KindOf(st);
    info.hidden = HiddenName(name);
    info.length = static_cast<int64_t>(st.st_size);
    info.id = FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return info;
  }

  static std::unique_ptr<InputFile> OpenAt(int dirFd, const char* path, std::string& error) {
    // O_NONBLOCK so that a FIFO put in a mesh's place cannot block the open;
    // anything but a regular file is refused before a byte is read.
    const int fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      error = std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      error = S_ISDIR(st.st_mode) ? "is a folder" : "not a plain file";
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd, static_cast<int64_t>(st.st_size),
                                       FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
  }
};

}  // namespace

const FileSystem& NativeFileSystem() {
  static const PosixFileSystem fs;
  return fs;
}

}  // namespace vellmark

#endif  // !_WIN32
