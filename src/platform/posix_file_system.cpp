// The file system on POSIX systems. Paths arrive in the scanner's "\" form
// and every "\" becomes "/" here; a name starting with "." is hidden.

#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  PosixFile(int fd, int64_t length) : fd_(fd), length_(length) {}
  ~PosixFile() override { ::close(fd_); }
  int64_t Length() const override { return length_; }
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
};

class PosixFileSystem final : public FileSystem {
 public:
  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override {
    return List(folder, false, nullptr);
  }
  // Each length is queried relative to the open folder, which spares the
  // walk down the whole path that a Stat of each file makes.
  std::optional<std::vector<DirEntry>> ListFolderWithLengths(std::string_view folder) const override {
    return List(folder, true, nullptr);
  }
  // The folder's identity comes from the open folder.
  std::optional<std::vector<DirEntry>> ListFolderAndStat(std::string_view folder,
                                                         std::optional<FileInfo>& self) const override {
    self.reset();
    std::optional<std::vector<DirEntry>> entries = List(folder, false, &self);
    if (!entries) self = Stat(folder);
    return entries;
  }

 private:
  static std::optional<std::vector<DirEntry>> List(std::string_view folder, bool lengths,
                                                   std::optional<FileInfo>* self) {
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
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry;
      entry.name = std::string(name);
      entry.hidden = HiddenName(name);
      const bool needStat = e->d_type == DT_LNK || e->d_type == DT_UNKNOWN || (lengths && e->d_type == DT_REG);
      if (needStat) {
        // Links are followed; file systems that give no type need a stat.
        struct stat st;
        entry.kind = ::fstatat(dirFd, e->d_name, &st, 0) == 0 ? KindOf(st) : EntryKind::Other;
        if (lengths && entry.kind == EntryKind::File) entry.length = static_cast<int64_t>(st.st_size);
      } else {
        entry.kind = e->d_type == DT_REG ? EntryKind::File : e->d_type == DT_DIR ? EntryKind::Folder : EntryKind::Other;
      }
      entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
  }

 public:
  std::optional<FileInfo> Stat(std::string_view path) const override {
    const std::string native = ToNativePath(path);
    if (native.empty() || native.find('\0') != std::string::npos) return std::nullopt;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return std::nullopt;
    FileInfo info;
    info.kind = KindOf(st);
    info.hidden = HiddenName(LastComponent(native));
    info.length = static_cast<int64_t>(st.st_size);
    info.id = FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return info;
  }

  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override {
    const std::string native = ToNativePath(path);
    if (native.find('\0') != std::string::npos) {
      error = "invalid path";
      return nullptr;
    }
    // O_NONBLOCK so that a FIFO put in a mesh's place cannot block the open;
    // anything but a regular file is refused before a byte is read.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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
    return std::make_unique<PosixFile>(fd, static_cast<int64_t>(st.st_size));
  }

  bool IgnoresCase() const override { return false; }
};

}  // namespace

const FileSystem& NativeFileSystem() {
  static const PosixFileSystem fs;
  return fs;
}

}  // namespace vellmark

#endif  // !_WIN32
