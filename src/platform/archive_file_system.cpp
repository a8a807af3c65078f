/*
 * Presents zip archives of an inner file system as folders, so that a path can run on into them. A
 * path is cut after its first component that names an archive; with none the call goes to the
 * inner file system, otherwise the rest goes to the opened archive. Opened archives are shared
 * through two tables: a path leads to a file identity or a remembered error, and an identity leads
 * to the archive, so two paths to one file find the same one. mutex_ guards both tables and the
 * order of use, and is not held while an archive is opened.
 */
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
  // The one answer that differs from the wrapped file's. Archive dereferences Identity() right
  // after wrapping, so this must hold a value.
  std::optional<FileId> Identity() const override { return id_; }

 private:
  std::unique_ptr<InputFile> file_;
  FileId id_;
};

}  // namespace

// keptBytes is the limit that Keep evicts against; the KeptBytes method reports the current sum
// instead.
ArchiveFileSystem::ArchiveFileSystem(const FileSystem& inner, ZipLimits limits, size_t keptBytes)
    : inner_(inner), limits_(limits), keptLimit_(keptBytes) {}

ArchiveFileSystem::~ArchiveFileSystem() = default;

bool ArchiveFileSystem::IsArchiveName(std::string_view name) {
  // A bare ".zip" has four characters and is refused: something must stand before the dot. Setting
  // bit 0x20 folds ASCII capitals, so "A.ZIP" passes.
  if (name.size() < 5) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 'z' && (ext[2] | 0x20) == 'i' && (ext[3] | 0x20) == 'p';
}

// Goes by the name alone and opens nothing, so an archive that cannot be read is shown as a folder
// too, and listing that folder then fails.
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

// The caller holds mutex_. An evicted archive is still found here through its weak reference as
// long as somebody uses it, which spares opening it a second time.
std::shared_ptr<const ZipArchive> ArchiveFileSystem::Take(const FileId& id) const {
  const auto it = opened_.find(id);
  if (it == opened_.end()) return nullptr;
  Opened& o = it->second;
  std::shared_ptr<const ZipArchive> archive = o.kept ? o.kept : o.archive.lock();
  if (!archive) {
    opened_.erase(it);
    return nullptr;
  }
  if (o.kept) {
    // Moves the entry to the most recently used end. splice leaves o.place valid, so it need not
    // be stored again.
    order_.splice(order_.end(), order_, o.place);
  } else {
    // Eviction took this archive's bytes off the sum and its place out of order_, so both are put
    // back together with the strong reference.
    o.kept = archive;
    o.place = order_.insert(order_.end(), id);
    keptBytes_ += o.bytes;
  }
  return archive;
}

// The caller holds mutex_ and has just had null from Take for this id. Keeping an id that is
// already kept would give it a second place in order_ and count its bytes twice.
void ArchiveFileSystem::Keep(const FileId& id, const std::shared_ptr<const ZipArchive>& archive) const {
  Opened& o = opened_[id];
  o.archive = archive;
  o.kept = archive;
  o.bytes = archive->HeldBytes();
  o.place = order_.insert(order_.end(), id);
  keptBytes_ += o.bytes;
  // Evicts the least recently used first, but never the archive just added. With a limit of 100,
  // 60 kept and 50 added, the sum of 110 drops to 50; a single archive of 150 stays.
  while (keptBytes_ > keptLimit_ && order_.size() > 1) {
    Opened& oldest = opened_.at(order_.front());
    keptBytes_ -= oldest.bytes;
    oldest.kept.reset();
    order_.pop_front();
  }
  // Archives let go that nobody holds any more are forgotten.
  if (opened_.size() > 2 * order_.size() + 64) {
    std::erase_if(opened_, [](const auto& entry) { return !entry.second.kept && entry.second.archive.expired(); });
  }
}

void ArchiveFileSystem::Remember(const std::string& key, Known known) const {
  // Dropping every path at once loses no archive: opened_ still has them by identity, and a
  // forgotten path only costs another open of the file to learn it.
  if (paths_.size() >= kMaxPaths) paths_.clear();
  paths_.insert_or_assign(key, std::move(known));
}

size_t ArchiveFileSystem::KeptBytes() const {
  std::lock_guard lock(mutex_);
  return keptBytes_;
}

std::shared_ptr<const ZipArchive> ArchiveFileSystem::Archive(std::string_view path, std::string& error) const {
  const std::string key = KeyOf(path);
  {
    std::lock_guard lock(mutex_);
    if (auto it = paths_.find(key); it != paths_.end()) {
      // A failed open is remembered with its reason, so later calls give the same error without
      // touching the file.
      if (!it->second.id) {
        error = it->second.error;
        return nullptr;
      }
      // Null here means the archive was evicted and its last user is gone; it is then opened
      // afresh below.
      if (std::shared_ptr<const ZipArchive> archive = Take(*it->second.id)) return archive;
    }
  }
  // Opened outside the lock: reading a directory may take a while. The
  // file's identity tells an archive open already under another path.
  std::unique_ptr<InputFile> file = inner_.OpenRead(path, error);
  if (!file) {
    std::lock_guard lock(mutex_);
    Remember(key, Known{std::nullopt, error});
    return nullptr;
  }
  // Uses the same key as Stat, so both arrive at one identity. std::hash promises equal results
  // only within one run of the program, so this identity must not be stored beyond it.
  if (!file->Identity()) file = std::make_unique<IdentifiedFile>(std::move(file), PathIdentity(key));
  const FileId id = *file->Identity();
  {
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<const ZipArchive> archive = Take(id)) {
      Remember(key, Known{id, {}});
      return archive;
    }
  }
  std::shared_ptr<const ZipArchive> archive =
      ZipArchive::Open(std::shared_ptr<InputFile>(std::move(file)), error, limits_);
  std::lock_guard lock(mutex_);
  if (!archive) {
    Remember(key, Known{std::nullopt, error});
    return nullptr;
  }
  Remember(key, Known{id, {}});
  // Another thread may have opened it meanwhile: one of the two is kept.
  if (std::shared_ptr<const ZipArchive> first = Take(id)) return first;
  Keep(id, archive);
  return archive;
}

// For "mods\a.zip\x\y.dds" archiveLength is 10 and the rest, "\x\y.dds", keeps its leading
// separator. The first archive wins: a further archive name behind it stays part of the rest.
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
        // Failed archives count as known too, so Archive can return their stored error without a
        // Stat. The lock ends with this block because Archive takes it again.
        known = paths_.contains(KeyOf(prefix));
      }
      std::optional<FileInfo> info;
      if (!known) info = inner_.Stat(prefix);
      // A real folder whose name ends in ".zip" fails this test, and the walk goes on to the next
      // component.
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
  // all_of is true for an empty rest, so "a.zip" and "a.zip\" both mean the archive itself.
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
      // Volume and index both 0 stand for an identity the inner file system did not give; the
      // path's hash then takes its place, as it does in Archive.
      const bool known = info->id.volume != 0 || info->id.index != 0;
      id = FolderId(known ? FileId{info->id.volume, info->id.index} : PathIdentity(KeyOf(archivePath)), "");
    }
    return FileInfo{EntryKind::Folder, info->hidden, 0, std::move(id)};
  }
  if (!split.archive) return std::nullopt;
  return split.archive->Stat(rest);
}

std::optional<std::string> ArchiveFileSystem::RealPath(std::string_view path) const {
  const Split split = SplitPath(path);
  if (split.archiveLength == std::string_view::npos) return inner_.RealPath(path);
  std::optional<std::string> real = inner_.RealPath(path.substr(0, split.archiveLength));
  const std::string_view rest = path.substr(split.archiveLength);
  // The archive's own real path needs nothing from inside it, so it is returned even when the
  // archive could not be opened.
  if (!real || std::all_of(rest.begin(), rest.end(), IsSeparator)) return real;
  if (!split.archive) return std::nullopt;
  const std::optional<std::string> inside = split.archive->RealPath(rest);
  if (!inside) return std::nullopt;
  return *real + *inside;
}

std::optional<std::vector<DirEntry>> ArchiveFileSystem::ListFolderAndStat(std::string_view folder,
                                                                          std::optional<FileInfo>& self) const {
  const Split split = SplitPath(folder);
  if (split.archiveLength != std::string_view::npos) {
    // self is filled even when the listing fails, so a caller can see that an unreadable archive
    // exists.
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
    // Clears whatever the caller passed in. With a null folder, OpenReadIn and StatIn go by the
    // full path, which is the way into an archive.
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
  // The archive itself counts as a folder here, so its raw bytes cannot be read through this
  // method.
  if (std::all_of(rest.begin(), rest.end(), IsSeparator)) {
    error = "not a plain file";
    return nullptr;
  }
  return split.archive->OpenRead(rest, error);
}

// A held folder is always one of the inner file system's: folders inside
// archives are never held. A name of more than one component may lead
// into an archive: it is opened by its path.
std::unique_ptr<InputFile> ArchiveFileSystem::OpenReadIn(const HeldFolder* folder, std::string_view name,
                                                         std::string_view path, std::string& error) const {
  if (folder == nullptr || IsArchiveName(name) || name.find_first_of("\\/") != std::string_view::npos) {
    return OpenRead(path, error);
  }
  return inner_.OpenReadIn(folder, name, path, error);
}

std::optional<FileInfo> ArchiveFileSystem::StatIn(const HeldFolder* folder, std::string_view name,
                                                  std::string_view path) const {
  // The same test as in OpenReadIn; the two must agree, or a name could be described as one thing
  // and opened as another.
  if (folder == nullptr || IsArchiveName(name) || name.find_first_of("\\/") != std::string_view::npos) {
    return Stat(path);
  }
  return inner_.StatIn(folder, name, path);
}

// The returned object holds only a reference, and destroying it leaves the file open. The caller
// must keep the file alive for as long as the wrapper is used.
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
