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
// Opened archives are kept for later calls (a few dozen at most; past that
// the oldest go), and may be used by several threads at once.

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
  explicit ArchiveFileSystem(const FileSystem& inner, ZipLimits limits = {});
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
  static constexpr size_t kKept = 32;
  // Archive files listed by the inner file system become folders.
  static void MarkArchives(std::vector<DirEntry>& entries);
  static std::string KeyOf(std::string_view path);

  const FileSystem& inner_;
  ZipLimits limits_;
  struct Opened {
    std::shared_ptr<const ZipArchive> archive;
    std::string error;
  };
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, Opened> opened_;  // by KeyOf the archive's path
  mutable std::list<std::string> order_;                     // oldest first
};

// An InputFile that reads through another one the caller keeps, for a
// reader that takes ownership of the file it is given.
std::unique_ptr<InputFile> BorrowInputFile(InputFile& file);

}  // namespace vellmark
