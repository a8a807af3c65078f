#include "platform/archive_file_system.h"

#include <algorithm>
#include <functional>

#include "util/path.h"

namespace vellmark {
namespace {

// The identity of an archive whose file system gives none: a volume no
// file system gives out, and the hash of the archive's path.
FileId PathIdentity(std::string_view key) { return FileId{0xA5C1'11E5'0000'0000ull, std::hash<std::string_view>{}(key)}; }

// An archive file with the identity its file system could not give.
class IdentifiedFile final : public InputFile {
 public:
  IdentifiedFile(std::unique_ptr<InputFile> file, FileId id) : file_(std::move(file)), id_(id) {}
  int64_t Length() const override { return file_->Length(); }
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override { return file_->ReadAt(offset, dst, n); }
  bool ExtraBytesCostMore() const override { return file_->ExtraBytesCostMore(); }
  std::optional<FileId> Identity() const override { return id_; }

 private:
  std::unique_ptr<InputFile> file_;
  FileId id_;
};

}  // namespace

ArchiveFileSystem::ArchiveFileSystem(const FileSystem& inner, ZipLimits limits) : inner_(inner), limits_(limits) {}

ArchiveFileSystem::~ArchiveFileSystem() = default;

bool ArchiveFileSystem::IsArchiveName(std::string_view name) {
  if (name.size() < 5) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 'z' && (ext[2] | 0x20) == 'i' && (ext[3] | 0x20) == 'p';
}

void ArchiveFileSystem::MarkArchives(std::vector<DirEntry>& entries) {
  for (DirEntry& e : entries) {
    if (e.kind == EntryKind::File && IsArchiveName(e.name)) {
      e.kind = EntryKind::Folder;
      e.length = -1;
    }
  }
}

// The archives kept, by path: "/" and "\\" name the same folders, so a
// path typed with "/" and the walk's, folded to "\\", find one archive.
std::string ArchiveFileSystem::KeyOf(std::string_view path) {
  std::string key(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

std::shared_ptr<const ZipArchive> ArchiveFileSystem::Archive(std::string_view path, std::string& error) const {
  const std::string key = KeyOf(path);
  {
    std::lock_guard lock(mutex_);
    if (auto it = opened_.find(key); it != opened_.end()) {
      error = it->second.error;
      return it->second.archive;
    }
  }
  // Opened outside the lock: reading a directory may take a while.
  Opened opened;
  std::unique_ptr<InputFile> file = inner_.OpenRead(path, opened.error);
  if (file && !file->Identity()) file = std::make_unique<IdentifiedFile>(std::move(file), PathIdentity(key));
  if (file) opened.archive = ZipArchive::Open(std::shared_ptr<InputFile>(std::move(file)), opened.error, limits_);
  std::lock_guard lock(mutex_);
  auto [it, fresh] = opened_.try_emplace(key, std::move(opened));
  if (fresh) {
    order_.push_back(key);
    if (order_.size() > kKept) {
      opened_.erase(order_.front());
      order_.pop_front();
    }
  }
  error = it->second.error;
  return it->second.archive;
}

ArchiveFileSystem::Split ArchiveFileSystem::SplitPath(std::string_view path) const {
  Split split;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (IsArchiveName(path.substr(start, end - start))) {
      const std::string_view prefix = path.substr(0, end);
      bool known;
      {
        std::lock_guard lock(mutex_);
        known = opened_.contains(KeyOf(prefix));
      }
      std::optional<FileInfo> info;
      if (!known) info = inner_.Stat(prefix);
      if (known || (info && info->kind == EntryKind::File)) {
        split.archiveLength = end;
        split.archive = Archive(prefix, split.error);
        return split;
      }
      if (!info) return split;  // nothing there: the inner file system says so
    }
    start = end + 1;
  }
  return split;
}

std::optional<std::vector<DirEntry>> ArchiveFileSystem::ListFolder(std::string_view folder) const {
  const Split split = SplitPath(folder);
  if (split.archiveLength != std::string_view::npos) {
    if (!split.archive) return std::nullopt;
    return split.archive->ListFolder(folder.substr(split.archiveLength));
  }
  auto entries = inner_.ListFolder(folder);
  if (entries) MarkArchives(*entries);
  return entries;
}

std::optional<FileInfo> ArchiveFileSystem::Stat(std::string_view path) const {
  const Split split = SplitPath(path);
  if (split.archiveLength == std::string_view::npos) return inner_.Stat(path);
  const std::string_view rest = path.substr(split.archiveLength);
  if (std::all_of(rest.begin(), rest.end(), IsSeparator)) {
    // The archive itself: a folder, whether or not its directory reads; its
    // identity the archive file's, as its folders'.
    const std::string_view archivePath = path.substr(0, split.archiveLength);
    std::optional<FileInfo> info = inner_.Stat(archivePath);
    if (!info) return std::nullopt;
    FolderId id;
    if (const std::optional<FileInfo> top = split.archive ? split.archive->Stat("") : std::nullopt) {
      id = top->id;
    } else {
      const bool known = info->id.volume != 0 || info->id.index != 0;
      id = FolderId(known ? FileId{info->id.volume, info->id.index} : PathIdentity(KeyOf(archivePath)), "");
    }
    return FileInfo{EntryKind::Folder, info->hidden, 0, std::move(id)};
  }
  if (!split.archive) return std::nullopt;
  return split.archive->Stat(rest);
}

std::optional<std::vector<DirEntry>> ArchiveFileSystem::ListFolderAndStat(std::string_view folder,
                                                                          std::optional<FileInfo>& self) const {
  const Split split = SplitPath(folder);
  if (split.archiveLength != std::string_view::npos) {
    self = Stat(folder);
    return ListFolder(folder);
  }
  auto entries = inner_.ListFolderAndStat(folder, self);
  if (entries) MarkArchives(*entries);
  return entries;
}

std::optional<std::vector<DirEntry>> ArchiveFileSystem::ListFolderAndStatHeld(
    std::string_view folder, std::optional<FileInfo>& self, std::shared_ptr<const HeldFolder>& held) const {
  const Split split = SplitPath(folder);
  if (split.archiveLength != std::string_view::npos) {
    held.reset();
    self = Stat(folder);
    return ListFolder(folder);
  }
  auto entries = inner_.ListFolderAndStatHeld(folder, self, held);
  if (entries) MarkArchives(*entries);
  return entries;
}

std::unique_ptr<InputFile> ArchiveFileSystem::OpenRead(std::string_view path, std::string& error) const {
  const Split split = SplitPath(path);
  if (split.archiveLength == std::string_view::npos) return inner_.OpenRead(path, error);
  if (!split.archive) {
    error = split.error;
    return nullptr;
  }
  const std::string_view rest = path.substr(split.archiveLength);
  if (std::all_of(rest.begin(), rest.end(), IsSeparator)) {
    error = "not a plain file";
    return nullptr;
  }
  return split.archive->OpenRead(rest, error);
}

// A held folder is always one of the inner file system's: folders inside
// archives are never held.
std::unique_ptr<InputFile> ArchiveFileSystem::OpenReadIn(const HeldFolder* folder, std::string_view name,
                                                         std::string_view path, std::string& error) const {
  if (folder == nullptr || IsArchiveName(name)) return OpenRead(path, error);
  return inner_.OpenReadIn(folder, name, path, error);
}

std::optional<FileInfo> ArchiveFileSystem::StatIn(const HeldFolder* folder, std::string_view name,
                                                  std::string_view path) const {
  if (folder == nullptr || IsArchiveName(name)) return Stat(path);
  return inner_.StatIn(folder, name, path);
}

std::unique_ptr<InputFile> BorrowInputFile(InputFile& file) {
  class Borrowed final : public InputFile {
   public:
    explicit Borrowed(InputFile& f) : f_(f) {}
    int64_t Length() const override { return f_.Length(); }
    int64_t ReadAt(int64_t offset, void* dst, int64_t n) override { return f_.ReadAt(offset, dst, n); }
    bool ExtraBytesCostMore() const override { return f_.ExtraBytesCostMore(); }
    std::optional<FileId> Identity() const override { return f_.Identity(); }

   private:
    InputFile& f_;
  };
  return std::make_unique<Borrowed>(file);
}

}  // namespace vellmark
