#pragma once
// A zip archive as a read-only file system: its central directory is read
// once, and entries are listed, queried and read through the FileSystem
// seam. Stored and deflated entries are read (deflate through zlib);
// ZIP64 sizes and offsets are understood.
//
// Paths inside the archive are relative to its top: "\" and "/" both
// separate, empty and "." components drop out, and a ".." component names
// nothing. Names are compared exactly (IgnoresCase is false), as on a POSIX
// file system; listings are in byte order of the names.
//
// Entry names are UTF-8 when the entry is flagged so (or carries a Unicode
// path field whose check sum matches its name), else Windows-1252 text.
// Folders exist wherever an entry's path passes through them, whether or not
// the archive has an entry for the folder itself. An entry is hidden when
// its name starts with "." or its DOS attributes mark it hidden or system.
//
// The archive is untrusted input. The directory's claims are checked
// against the archive's length before anything is allocated for them; the
// directory is read through a bounded window; an entry's data must lie
// before the directory and overlap no other entry's (so the whole archive
// inflates to at most deflate's ratio of its own length); an entry inflates
// to exactly its stated length, never more. What cannot be served is left
// out of the listings and named in Problems(): names with ".." or an
// absolute path, names given before (in whatever spelling: "a\b" and
// "./a//b" name "a/b"; the first entry is served, as the game reads the
// first), a name that is both a file and a folder (the folder is served).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace vellmark {

struct ZipLimits {
  uint64_t maxEntries = uint64_t{1} << 18;         // entries the directory may hold
  uint64_t maxDirectoryBytes = uint64_t{32} << 20;  // length of the central directory
};

struct ZipProblem {
  enum class Kind : uint8_t {
    UnsafeName,     // ".." component, absolute path, drive letter or NUL: not served
    DuplicateName,  // a name given before, in any spelling: the first entry is served
    FileAndFolder,  // a file whose path is also a folder's: the folder is served
  };
  Kind kind;
  std::string name;     // the entry's name as stored (converted to UTF-8)
  int64_t offset = 0;   // the entry's header in the central directory
  std::string earlier;  // DuplicateName: the name of the entry served, as stored
  std::string Text() const;  // "entry name \"../x\" leads out of the archive", ...
};

class ZipArchive final : public FileSystem {
 public:
  // Reads the archive's directory. On failure returns null and sets error
  // to the reason ("not a zip archive: no end of central directory record",
  // "central directory at offset 90 of 4000 bytes does not fit the archive
  // of 1200 bytes", ...).
  static std::unique_ptr<ZipArchive> Open(std::shared_ptr<InputFile> file, std::string& error,
                                          const ZipLimits& limits = {});
  ~ZipArchive() override;

  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override;
  // A folder's FolderId is the archive file's identity (InputFile::Identity;
  // none gives 0 and 0) with the folder's path in the archive.
  std::optional<FileInfo> Stat(std::string_view path) const override;
  // Opens an entry for reading; the file returned is a ZipEntryFile. Refused
  // with a reason for an encrypted entry, a method other than stored and
  // deflate, data that lies outside the archive or overlaps another entry's,
  // and a local header that is missing or damaged.
  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override;
  bool IgnoresCase() const override { return false; }
  // No entry is a link: the path of the entry or folder it names, from the
  // archive's top, in native form (a separator first, one between
  // components); nullopt when it names nothing.
  std::optional<std::string> RealPath(std::string_view path) const override;

  const std::vector<ZipProblem>& Problems() const { return problems_; }
  // Entries the directory holds, folders and refused ones included.
  uint64_t EntryCount() const { return entryCount_; }
  // The bytes the open archive holds: its entries, their names, the maps
  // that find them and the folders' listings (what a cache of archives
  // budgets), not counting the file's own buffers.
  size_t HeldBytes() const { return heldBytes_; }
  // Calls visit with the path ("a/b") of each file served, in byte order.
  void EachFilePath(const std::function<void(std::string_view)>& visit) const;
  // The archive file's identity (InputFile::Identity; none gives 0 and 0).
  const FileId& ArchiveId() const { return archiveId_; }

  struct Text;
  struct Entry;
  struct Folder;
  struct Child;

 private:
  ZipArchive() = default;
  // The parts of Open, in order: the directory's entries, then the folders
  // they lie in and the files served, the listings, and which entries'
  // data overlap another's.
  bool ReadDirectory(uint64_t directorySize, std::string& error);
  void AddFolders();
  void ListChildren();
  void MarkOverlaps();
  size_t CountHeldBytes() const;
  std::string_view TextOf(Text t) const;
  Text ParentText(Text path) const;
  std::string_view ChildName(const Child& c) const;
  // The folder of a normalised path in folders_; UINT32_MAX when none.
  uint32_t FolderIndex(std::string_view key) const;
  const Folder* FindFolder(std::string_view path) const;
  const Entry* FindFileKey(std::string_view key) const;
  const Entry* FindFile(std::string_view path) const;

  std::shared_ptr<InputFile> file_;
  FileId archiveId_;  // the archive file's identity, which its folders' FolderIds carry
  int64_t directoryStart_ = 0;  // entries' data must end before this
  uint64_t entryCount_ = 0;
  std::vector<Entry> entries_;
  std::string names_;            // the texts entries and folders refer to
  std::vector<uint32_t> files_;  // the entries served, by path ("a/b")
  std::vector<Folder> folders_;  // by path ("" is the top, first)
  std::vector<Child> children_;  // each folder's, together
  std::vector<ZipProblem> problems_;
  size_t heldBytes_ = 0;
};

// An open entry. Reads at any offset: a stored entry is read in place; a
// deflated one is inflated from its start, the bytes before a read's offset
// inflated without being kept (a read before the position reached starts
// over). Once every byte from 0 to the end has been produced in order, the
// CRC-32 is checked; a mismatch fails that read.
class ZipEntryFile final : public InputFile {
 public:
  ~ZipEntryFile() override;
  int64_t Length() const override;
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override;
  // A stored entry: what is read of it in order is check-summed. (A
  // deflated one inflates what a reader skips anyway.)
  bool ExtraBytesCostMore() const override;

  // Produces the bytes not produced in order yet (inflating or reading them
  // without keeping them) and checks the CRC-32 and, for deflate, that the
  // data ends where the entry does. False with Error() set otherwise. With
  // readRest false, a stored entry not produced in order to its end is not
  // checked (a deflated one is: what inflate skips it inflates anyway).
  bool Verify(bool readRest = true) override;
  std::string ReadError() const override { return error_; }
  int64_t ReadErrorOffset() const override { return errorOffset_; }
  // Whether the entry is deflated (else stored).
  bool Deflated() const;

  // Why the last failed read or Verify failed ("CRC-32 mismatch: stored
  // 1234abcd, computed 00ff00ff", ...) and the archive offset it refers to.
  const std::string& Error() const { return error_; }
  int64_t ErrorOffset() const { return errorOffset_; }

  struct State;

 private:
  friend class ZipArchive;
  ZipEntryFile(std::shared_ptr<InputFile> archive, uint64_t dataStart, uint64_t compressedSize, uint64_t size,
               uint32_t crc, bool deflated);
  bool Fail(std::string reason, int64_t offset);
  bool Produce(int64_t offset, uint8_t* dst, int64_t n);
  bool ReadStored(int64_t offset, uint8_t* dst, int64_t n);
  bool StartInflate();
  bool Refill();
  bool Inflate(uint8_t* dst, int64_t n);
  bool Restart();
  bool CheckEnd();

  std::unique_ptr<State> s_;
  std::string error_;
  int64_t errorOffset_ = -1;
};

// The CRC-32 of zip (and zlib), continued from crc.
uint32_t ZipCrc32(uint32_t crc, const void* data, size_t n);

}  // namespace vellmark
