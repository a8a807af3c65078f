#pragma once
// A small file tree held in memory, for the fuzz targets and their replay
// test: no disk, no state between runs.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace vellmark::fuzz {

// An open file over bytes in memory.
class MemoryInputFile final : public InputFile {
 public:
  explicit MemoryInputFile(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override;

 private:
  std::span<const uint8_t> bytes_;
};

// Paths are resolved as a POSIX system resolves them, but lexically: "\" and
// "/" both separate, empty and "." components drop out, ".." goes up one
// level (and stays at "/" at the top). A name starting with "." is hidden.
//
// Every path asked about is checked against the jail folder: each one that
// resolves outside it is kept in Escapes(), so a caller can prove that it
// never looked outside the folder it was given.
class MemoryFileSystem final : public FileSystem {
 public:
  // With givesLengths, ListFolder fills in the lengths of files as an
  // archive's listing does; without, it leaves them to Stat and OpenRead.
  explicit MemoryFileSystem(std::string jail = "/", bool ignoresCase = false, bool givesLengths = false);

  void AddFolder(std::string_view path);
  void AddFile(std::string_view path, std::vector<uint8_t> bytes);
  void AddOther(std::string_view path);  // a FIFO, socket or device

  // Paths asked about that resolve outside the jail, as given.
  const std::vector<std::string>& Escapes() const { return escapes_; }
  // Every path asked about, as given, in order.
  const std::vector<std::string>& Asked() const { return asked_; }
  void ClearRecords() const {
    escapes_.clear();
    asked_.clear();
  }

  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override;
  std::optional<FileInfo> Stat(std::string_view path) const override;
  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override;
  bool IgnoresCase() const override { return ignoresCase_; }
  // No links: the resolved form of a path that names something, in native
  // form.
  std::optional<std::string> RealPath(std::string_view path) const override;

  // The resolved form of a path ("/a/b"); empty for a path holding a NUL.
  static std::string Resolve(std::string_view path);

 private:
  struct Node {
    EntryKind kind = EntryKind::Other;
    std::vector<uint8_t> bytes;
    uint64_t index = 0;
  };
  const Node* Find(std::string_view path) const;
  void Add(std::string_view path, Node node);

  std::string jail_;
  bool ignoresCase_;
  bool givesLengths_;
  std::map<std::string, Node> nodes_;  // by resolved path
  mutable std::vector<std::string> escapes_;
  mutable std::vector<std::string> asked_;
};

}  // namespace vellmark::fuzz
