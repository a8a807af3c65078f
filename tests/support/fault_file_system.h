#pragma once
// A file system that passes every call to another one, except the faults a
// test sets up: folders that cannot be listed, entries that vanish, reads
// that fail part-way, entries that show as devices. It records every call,
// so a test can prove what was (or was never) opened or looked at.
//
// The scan's worker threads may call it at once: the record of calls and
// the hooks are guarded; the faults are set up before a scan starts.
//
// Paths are matched in native form with repeated and trailing separators
// removed: a fault set on "/tmp/x/a" hits "\tmp\x\\a\" as well.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace vellmark::testing {

enum class FsCall { ListFolder, Stat, OpenRead };

class FaultFileSystem final : public FileSystem {
 public:
  explicit FaultFileSystem(const FileSystem& inner = NativeFileSystem()) : inner_(inner) {}

  // Listing the folder fails, as if access were refused.
  void RefuseListing(std::string_view path);
  // The entry is gone for Stat and OpenRead; listings of its folder still
  // show it, as when it vanished after they were taken.
  void Vanish(std::string_view path);
  // Reads of the file at or past this offset fail with an I/O error.
  void FailReadsFrom(std::string_view path, int64_t offset);
  // Opening the file fails with this reason ("Permission denied", say);
  // listings and Stat still show it.
  void RefuseOpen(std::string_view path, std::string reason);
  // Listings and Stat show the entry as this kind (a device or socket, say);
  // opening it gives "not a plain file".
  void ShowAs(std::string_view path, EntryKind kind);
  // Runs action once, right after the first call of this kind on path.
  void After(FsCall call, std::string_view path, std::function<void()> action);
  // Runs action before every call of this kind, with the number of such
  // calls so far (counting from 1); null removes it.
  void OnEvery(FsCall call, std::function<void(int count)> action);
  void SetIgnoresCase(bool ignoresCase) { ignoresCase_ = ignoresCase; }

  struct Call {
    FsCall call;
    std::string path;  // normalised
  };
  const std::vector<Call>& Calls() const { return calls_; }
  // Whether a call of this kind was made on path.
  bool Called(FsCall call, std::string_view path) const;
  // The paths asked about that do not resolve (lexically, ".." taken back)
  // to root or a path below it.
  std::vector<std::string> CallsOutside(std::string_view root) const;

  // Native form, repeated and trailing separators removed.
  static std::string Normalize(std::string_view path);

  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override;
  std::optional<FileInfo> Stat(std::string_view path) const override;
  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override;
  bool IgnoresCase() const override { return ignoresCase_; }
  std::optional<std::string> RealPath(std::string_view path) const override { return inner_.RealPath(path); }

 private:
  std::string Record(FsCall call, std::string_view path) const;
  void RunHooks(FsCall call, const std::string& path) const;

  const FileSystem& inner_;
  bool ignoresCase_ = false;
  std::set<std::string> refused_;
  std::set<std::string> vanished_;
  std::map<std::string, int64_t> failReads_;
  std::map<std::string, EntryKind> shownAs_;
  std::map<std::string, std::string> refusedOpen_;
  std::map<FsCall, std::function<void(int)>> every_;
  mutable std::map<FsCall, int> counts_;
  struct Hook {
    FsCall call;
    std::string path;
    std::function<void()> action;
  };
  mutable std::vector<Hook> hooks_;
  mutable std::vector<Call> calls_;
  mutable std::mutex mutex_;  // guards hooks_, calls_, every_ and counts_
};

}  // namespace vellmark::testing
