/*
 * Puts a test's faults in front of another file system. ListFolder, Stat and OpenRead take the
 * same path: Record notes the call and runs the action for its kind, the faults are looked up
 * under the normalised path, the inner file system is asked with the caller's own text, and
 * RunHooks fires the one-off actions last. By then the result is settled, so what such an action
 * changes shows only in later calls.
 */
#include "support/fault_file_system.h"

#include <algorithm>

#include "support/lexical_path.h"

namespace vellmark::testing {

namespace {

// An open file whose reads fail from one offset on.
class FailingFile final : public InputFile {
 public:
  FailingFile(std::unique_ptr<InputFile> inner, int64_t failFrom)
      : inner_(std::move(inner)), failFrom_(failFrom) {}
  int64_t Length() const override { return inner_->Length(); }
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override {
    // A read that merely crosses the offset fails whole: with failFrom_ 100, 10 bytes at 90 are
    // read, 11 bytes at 90 give -1.
    if (offset + n > failFrom_) return -1;
    return inner_->ReadAt(offset, dst, n);
  }

 private:
  std::unique_ptr<InputFile> inner_;
  int64_t failFrom_;
};

// The lexical form of a native path: "." dropped, ".." taking back one level.
std::string Lexical(std::string_view path) { return LexicalPath(path, "/"); }

}  // namespace

std::string FaultFileSystem::Normalize(std::string_view path) {
  std::string native = ToNativePath(path);
  std::string out;
  for (char c : native) {
    // Skips a separator that follows one already copied. A path that is only separators ends as
    // "/".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

void FaultFileSystem::RefuseListing(std::string_view path) { refused_.insert(Normalize(path)); }
void FaultFileSystem::Vanish(std::string_view path) { vanished_.insert(Normalize(path)); }
void FaultFileSystem::FailReadsFrom(std::string_view path, int64_t offset) {
  failReads_[Normalize(path)] = offset;
}
void FaultFileSystem::ShowAs(std::string_view path, EntryKind kind) { shownAs_[Normalize(path)] = kind; }
void FaultFileSystem::RefuseOpen(std::string_view path, std::string reason) {
  refusedOpen_[Normalize(path)] = std::move(reason);
}
void FaultFileSystem::OnEvery(FsCall call, std::function<void(int count)> action) {
  std::lock_guard lock(mutex_);
  every_[call] = std::move(action);
}
// Hooks keep the order they were added in, and several on one call and path run in that order.
void FaultFileSystem::After(FsCall call, std::string_view path, std::function<void()> action) {
  hooks_.push_back(Hook{call, Normalize(path), std::move(action)});
}

bool FaultFileSystem::Called(FsCall call, std::string_view path) const {
  const std::string p = Normalize(path);
  return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) { return c.call == call && c.path == p; });
}

std::vector<std::string> FaultFileSystem::CallsOutside(std::string_view root) const {
  const std::string base = Lexical(Normalize(root));
  std::vector<std::string> out;
  for (const Call& c : calls_) {
    const std::string p = Lexical(c.path);
    // The character after base must be a separator, or "/tmp/ab" would count as inside "/tmp/a".
    // Equality is tested first, so that character exists when it is read.
    const bool inside = p == base || (p.starts_with(base) && (base == "/" || p[base.size()] == '/'));
    if (!inside) out.push_back(c.path);
  }
  return out;
}

std::string FaultFileSystem::Record(FsCall call, std::string_view path) const {
  std::string p = Normalize(path);
  std::function<void(int)> every;
  int count = 0;
  {
    std::lock_guard lock(mutex_);
    count = ++counts_[call];
    // Copied under the lock, so the action stays valid even if OnEvery replaces it before it runs.
    if (auto it = every_.find(call); it != every_.end()) every = it->second;
    calls_.push_back(Call{call, p});
  }
  // Outside the lock: the action may call back into this file system.
  if (every) every(count);
  return p;
}

void FaultFileSystem::RunHooks(FsCall call, const std::string& path) const {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex_);
    for (Hook& hook : hooks_) {
      if (hook.action && hook.call == call && hook.path == path) {
        // Taken out and cleared under the lock, so two threads making the same call cannot both
        // run it. The actions run after the loop, when they may add hooks without disturbing the
        // iteration.
        due.push_back(std::move(hook.action));
        hook.action = nullptr;
      }
    }
  }
  for (std::function<void()>& action : due) action();
}

std::optional<std::vector<DirEntry>> FaultFileSystem::ListFolder(std::string_view folder) const {
  const std::string p = Record(FsCall::ListFolder, folder);
  std::optional<std::vector<DirEntry>> entries;
  // A refused or vanished folder gives no list and the inner file system is not asked, but its
  // hooks still run.
  if (!refused_.contains(p) && !vanished_.contains(p)) {
    entries = inner_.ListFolder(folder);
    if (entries) {
      for (DirEntry& e : *entries) {
        // The root already ends in a separator; adding another would give "//name", which matches
        // no normalised key.
        if (auto it = shownAs_.find(p + (p == "/" ? "" : "/") + e.name); it != shownAs_.end()) {
          e.kind = it->second;
          e.length = -1;
        }
      }
    }
  }
  RunHooks(FsCall::ListFolder, p);
  return entries;
}

std::optional<FileInfo> FaultFileSystem::Stat(std::string_view path) const {
  const std::string p = Record(FsCall::Stat, path);
  std::optional<FileInfo> info;
  if (!vanished_.contains(p)) {
    info = inner_.Stat(path);
    // ShowAs alters an entry that exists; it does not make one up.
    if (auto it = shownAs_.find(p); info && it != shownAs_.end()) {
      info->kind = it->second;
      info->length = 0;
    }
  }
  RunHooks(FsCall::Stat, p);
  return info;
}

std::unique_ptr<InputFile> FaultFileSystem::OpenRead(std::string_view path, std::string& error) const {
  const std::string p = Record(FsCall::OpenRead, path);
  std::unique_ptr<InputFile> file;
  // The first fault that applies gives the error: vanished, then refused, then shown as another
  // kind. An entry shown as a plain file is opened as usual.
  if (vanished_.contains(p)) {
    error = "No such file or directory";
  } else if (auto refused = refusedOpen_.find(p); refused != refusedOpen_.end()) {
    error = refused->second;
  } else if (auto kind = shownAs_.find(p); kind != shownAs_.end() && kind->second != EntryKind::File) {
    error = kind->second == EntryKind::Folder ? "is a folder" : "not a plain file";
  } else {
    file = inner_.OpenRead(path, error);
    if (auto it = failReads_.find(p); file && it != failReads_.end()) {
      file = std::make_unique<FailingFile>(std::move(file), it->second);
    }
  }
  RunHooks(FsCall::OpenRead, p);
  return file;
}

}  // namespace vellmark::testing
