#include "scan/scan_engine.h"

#include <algorithm>

#include "analysis/mesh_checks.h"
#include "mesh/mesh_loader.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {

// One run of the walk: the request, where the events go, and the run's state.
class ScanEngine::Walk {
 public:
  Walk(const FileSystem& fs, MeshState& mesh, const ScanRequest& request, ScanEvents& events,
       const StopFlag& stop)
      : fs_(fs),
        mesh_(mesh),
        events_(events),
        stop_(stop),
        fastMode_(request.fastMode),
        typeFilter_(ExtensionOf(request.kind)),
        modRoot_(ModRootOf(request)),
        textures_(fs, modRoot_) {}

  void ProcDir(std::string path);

 private:
  // A folder the walk is in: its path, its sub folders and the next to enter.
  struct Level {
    std::string path;
    std::vector<std::string> folders;
    size_t next = 0;
    bool pushed = false;  // its identity is on walkPath_
  };
  // Lists a folder and checks its files; unless the walk stopped there or
  // passed the folder over, adds it as the innermost level.
  void EnterFolder(std::string path, std::vector<Level>& levels);
  void LeaveFolder(std::vector<Level>& levels);
  void CheckFile(std::string path);
  void AddFailedRow(std::string path, std::string_view description);

  const FileSystem& fs_;
  MeshState& mesh_;
  ScanEvents& events_;
  const StopFlag& stop_;
  const bool fastMode_;
  const std::string_view typeFilter_;
  const std::string modRoot_;
  TextureLookup textures_;  // caches what it found for the run
  int32_t itemCount_ = 0;
  std::vector<FolderId> walkPath_;  // folders the walk is inside, outermost first
};

ScanEngine::ScanEngine(const FileSystem& fs) : fs_(fs) {}

std::string ScanEngine::StartFolderOf(const ScanRequest& request) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  const std::string& root = request.modRoot;
  if (root.empty() || !separator(root.back())) return ModRootOf(request) + "\\" + request.subPath + "\\";
  std::string start = root;
  while (start.size() > 1 && separator(start[start.size() - 2])) start.pop_back();
  if (!request.subPath.empty()) start += request.subPath + "\\";
  return start;
}

void ScanEngine::Run(const ScanRequest& request, ScanEvents& events, const StopFlag& stop) {
  {
    Walk walk(fs_, mesh_, request, events, stop);
    walk.ProcDir(StartFolderOf(request));
  }
  if (stop.Requested()) events.Stopped();
  else events.Finished();
}

void ScanEngine::Walk::ProcDir(std::string path) {
  // The walk keeps its own stack of the folders it is in rather than
  // recursing: long paths allow trees thousands of folders deep, and the
  // depth must not be bounded by the thread's stack.
  std::vector<Level> levels;
  EnterFolder(std::move(path), levels);
  while (!levels.empty()) {
    Level& level = levels.back();
    // After a stop, each level looks in at most once more on the way up:
    // before what would have been its next sub folder.
    if (level.next == level.folders.size()) {
      LeaveFolder(levels);
      continue;
    }
    events_.Checkpoint();
    if (stop_.Requested()) {
      LeaveFolder(levels);
      continue;
    }
    const std::string& name = level.folders[level.next++];
    if (name.find('\\') != std::string::npos) {
      events_.WalkFailed("cannot enter folder (its name holds \"\\\"): " + ToNativePath(level.path) + name + "/");
      continue;
    }
    EnterFolder(level.path + name + "\\", levels);
  }
}

void ScanEngine::Walk::EnterFolder(std::string path, std::vector<Level>& levels) {
  path = FoldBackslashes(path);
  const bool start = levels.empty();

  // A link that leads back to a folder the walk is already inside would
  // make the walk endless: such a folder is not entered again.
  const std::optional<FileInfo> self = fs_.Stat(path);
  const bool pushed = self && self->kind == EntryKind::Folder;
  if (pushed) {
    if (std::find(walkPath_.begin(), walkPath_.end(), self->id) != walkPath_.end()) return;
    walkPath_.push_back(self->id);
  }

  events_.FolderEntered(path);

  // Both lists are complete before the first entry is handled. A folder that
  // cannot be listed gives no entries and the user hears of it: as a missing
  // start folder when the walk's start is no folder, else as a walk failure,
  // and the walk goes on.
  std::vector<std::string> files;
  std::vector<std::string> folders;
  if (std::optional<std::vector<DirEntry>> entries = fs_.ListFolder(path)) {
    for (DirEntry& e : *entries) {
      if (e.hidden) continue;
      if (e.kind == EntryKind::File) files.push_back(std::move(e.name));
      else if (e.kind == EntryKind::Folder) folders.push_back(std::move(e.name));
    }
  } else if (start && (!self || self->kind != EntryKind::Folder)) {
    events_.StartFolderMissing(path);
  } else {
    events_.WalkFailed("cannot list folder: " + ToNativePath(path));
  }

  // A name holding "\" (possible on POSIX) would read as more than one
  // component of the path, naming another file or leaving the tree: such an
  // entry is reported and never opened or entered.
  for (const std::string& name : files) {
    events_.Checkpoint();
    if (stop_.Requested()) break;
    if (name.find('\\') == std::string::npos) {
      CheckFile(path + name);
    } else if (LowerAscii(GetExtension(path + name)) == typeFilter_) {
      AddFailedRow(path + name, "cannot open file (its name holds \"\\\"): " + ToNativePath(path) + name);
    }
  }
  if (stop_.Requested()) {
    if (pushed) walkPath_.pop_back();
    return;
  }
  levels.push_back(Level{std::move(path), std::move(folders), 0, pushed});
}

void ScanEngine::Walk::LeaveFolder(std::vector<Level>& levels) {
  if (levels.back().pushed) walkPath_.pop_back();
  levels.pop_back();
}

void ScanEngine::Walk::AddFailedRow(std::string path, std::string_view description) {
  std::replace(path.begin(), path.end(), '/', '\\');
  events_.LoadFailed(description);
  ResultRow row;
  row.filename = std::move(path);
  row.readFailed = true;
  row.loadError = description;
  row.id = ++itemCount_;
  events_.Row(row);
  ResetMesh(mesh_);
}

void ScanEngine::Walk::CheckFile(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  if (LowerAscii(GetExtension(path)) != typeFilter_) return;

  ResultRow row;
  row.filename = path;
  const LoadResult load = LoadMesh(fs_, path, mesh_, LoadOptions{fastMode_, nullptr});
  if (load.ok) {
    const std::optional<FileInfo> info = fs_.Stat(path);
    row.size = info && info->kind == EntryKind::File ? info->length : 0;
    row.texMem = GetTexMem(mesh_, textures_, &row.textures);
    MeshFindings findings = CheckMesh(mesh_, fastMode_);
    row.error = std::move(findings.error);
    row.u2 = std::move(findings.u2);
    row.findings = std::move(findings.findings);
  } else {
    events_.LoadFailed(load.description);
    row.readFailed = true;
    row.loadError = load.description;
    row.loadErrorOffset = load.failOffset;
  }
  row.id = ++itemCount_;
  if (load.headerRead) row.ver = mesh_.head.version;
  events_.Row(row);
  ResetMesh(mesh_);
}

}  // namespace vellmark
