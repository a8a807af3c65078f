#pragma once
// Another file system with its zip archives entered like folders: a plain
// file whose name ends in ".zip" (in any case) is listed and queried as a
// folder, and a path that passes through it names the archive's entries
// ("mod\objects_client.zip\vehicles\tank.staticmesh"). Everything else is
// passed on as it is, the real-path query too, so links are judged as
// without archives. Nothing is extracted: entries are read from the
// archive as they are asked for.
//
// An archive whose directory cannot be read lists as a folder that cannot
// be listed; ArchiveError gives the reason. Archives inside archives are
// plain files.
//
// An archive is opened once however many paths or links name it: it is
// known by its file's identity (FileId), and every path that leads to that
// file gets the one open archive. Archives are kept for later calls within
// a budget of bytes (ZipArchive::HeldBytes: the directory, the names, the
// listings): past kKeptBytes the least recently used go, the last one used
// always stays. An archive let go while someone still holds it is given to
// the next caller that asks for it, never opened a second time. Archives
// may be used by several threads at once.

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"
#include "platform/zip_archive.h"

namespace vellmark {

class ArchiveFileSystem final : public FileSystem {
 public:
  // What the archives kept may hold in all, beyond the last one used.
  static constexpr size_t kKeptBytes = size_t{32} << 20;

  // keptBytes: the budget of the archives kept (kKeptBytes unless a test
  // asks for another).
  explicit ArchiveFileSystem(const FileSystem& inner, ZipLimits limits = {}, size_t keptBytes = kKeptBytes);
  ~ArchiveFileSystem() override;

  // Whether a name is an archive's, judged by its extension.
  static bool IsArchiveName(std::string_view name);

  // The archive at this path of the inner file system (opened or taken from
  // those kept); null with error set when it cannot be opened.
  std::shared_ptr<const ZipArchive> Archive(std::string_view path, std::string& error) const;

  // Where a path enters an archive: the length of its archive part ("mod\x.zip"),
  // and the archive; npos when the path does not pass through one.
  struct Split {
    size_t archiveLength = std::string_view::npos;
    std::shared_ptr<const ZipArchive> archive;  // null when it cannot be opened
    std::string error;                           // why it cannot
  };
  Split SplitPath(std::string_view path) const;

  // The bytes the archives kept hold now (ZipArchive::HeldBytes).
  size_t KeptBytes() const;

  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override;
  std::optional<FileInfo> Stat(std::string_view path) const override;
  std::optional<std::vector<DirEntry>> ListFolderAndStat(std::string_view folder,
                                                         std::optional<FileInfo>& self) const override;
  std::optional<std::vector<DirEntry>> ListFolderAndStatHeld(std::string_view folder, std::optional<FileInfo>& self,
                                                             std::shared_ptr<const HeldFolder>& held) const override;
  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override;
  std::unique_ptr<InputFile> OpenReadIn(const HeldFolder* folder, std::string_view name, std::string_view path,
                                        std::string& error) const override;
  std::optional<FileInfo> StatIn(const HeldFolder* folder, std::string_view name,
                                 std::string_view path) const override;
  bool IgnoresCase() const override { return inner_.IgnoresCase(); }
  // Outside archives the inner file system's; inside one, the archive
  // file's real path followed by the entry's path in it (nothing in an
  // archive is a link), so links lead where they lead without archives.
  std::optional<std::string> RealPath(std::string_view path) const override;

 private:
  // Archive files listed by the inner file system become folders.
  static void MarkArchives(std::vector<DirEntry>& entries);
  static std::string KeyOf(std::string_view path);

  struct FileIdHash {
    size_t operator()(const FileId& id) const {
      return static_cast<size_t>(id.volume * 0x9E3779B97F4A7C15ull ^ id.index);
    }
  };
  // What a path led to: the archive file's identity, or why it could not
  // be opened.
  struct Known {
    std::optional<FileId> id;
    std::string error;
  };
  // An archive opened: kept (in order_) or only known while others hold it.
  struct Opened {
    std::weak_ptr<const ZipArchive> archive;
    std::shared_ptr<const ZipArchive> kept;  // null once let go
    size_t bytes = 0;
    std::list<FileId>::iterator place;  // in order_, while kept
  };
  // Under mutex_: the archive of this identity if it is open anywhere,
  // kept again as the one used last; null when it is not.
  std::shared_ptr<const ZipArchive> Take(const FileId& id) const;
  // Under mutex_: keeps an archive just opened, and lets the oldest go
  // past the budget.
  void Keep(const FileId& id, const std::shared_ptr<const ZipArchive>& archive) const;
  void Remember(const std::string& key, Known known) const;
  static constexpr size_t kMaxPaths = size_t{1} << 16;  // paths remembered, then forgotten all at once

  const FileSystem& inner_;
  ZipLimits limits_;
  size_t keptLimit_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, Known> paths_;  // by KeyOf the archive's path
  mutable std::unordered_map<FileId, Opened, FileIdHash> opened_;
  mutable std::list<FileId> order_;  // the archives kept, least recently used first
  mutable size_t keptBytes_ = 0;
};

// An InputFile that reads through another one the caller keeps, for a
// reader that takes ownership of the file it is given.
std::unique_ptr<InputFile> BorrowInputFile(InputFile& file);

}  // namespace vellmark
