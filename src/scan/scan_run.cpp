#include "scan/scan_run.h"

#include <algorithm>

#include "analysis/mesh_checks.h"
#include "mesh/mesh_loader.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {

ScanRun::ScanRun(ScanHost& host, const FileSystem& fs) : host_(host), fs_(fs) {}

void ScanRun::Click() {
  if (running_) {
    Stop();
  } else if (!walkActive_) {
    Start();
  }
  // else: a stopped walk is still returning; a second walk must not start inside it.
}

bool ScanRun::RequestClose() {
  if (running_) {
    Stop();
    return false;
  }
  if (walkActive_) {
    closeDeferred_ = true;
    return false;
  }
  return true;
}

void ScanRun::Start() {
  itemCount_ = 0;
  host_.ClearRows();
  fastMode_ = host_.FastModeChecked();
  abortRequested_ = false;
  running_ = true;
  host_.SetButtonCaption(kStop);
  host_.SetWaitCursor(true);
  walkActive_ = true;
  host_.ProcessEvents();
  typeFilter_ = LowerAscii(host_.MeshTypeText());
  modRoot_ = host_.ModPathText() + "\\";
  textures_ = std::make_unique<TextureLookup>(fs_, modRoot_);
  walkPath_.clear();
  ProcDir(modRoot_ + "\\" + host_.SubPathText() + "\\");
  walkActive_ = false;
  textures_.reset();
  if (!abortRequested_) statusText_ = kFinished;
  ClosingSteps();
  if (closeDeferred_) {
    closeDeferred_ = false;
    host_.CloseWindow();
  }
}

void ScanRun::Stop() {
  statusText_ = kAborted;
  abortRequested_ = true;
  ClosingSteps();
}

void ScanRun::ClosingSteps() {
  running_ = false;
  host_.SetWaitCursor(false);
  host_.SetButtonCaption(kStart);
  host_.SetStatusText(statusText_);
}

void ScanRun::ProcDir(std::string path) {
  // The walk keeps its own stack of the folders it is in rather than
  // recursing: long paths allow trees thousands of folders deep, and the
  // depth must not be bounded by the thread's stack.
  std::vector<Level> levels;
  EnterFolder(std::move(path), levels);
  while (!levels.empty()) {
    Level& level = levels.back();
    // After a stop, each level yields at most once more on the way up: before
    // what would have been its next sub folder.
    if (level.next == level.folders.size()) {
      LeaveFolder(levels);
      continue;
    }
    host_.ProcessEvents();
    if (abortRequested_) {
      LeaveFolder(levels);
      continue;
    }
    const std::string& name = level.folders[level.next++];
    if (name.find('\\') != std::string::npos) {
      host_.ShowWalkError("cannot enter folder (its name holds \"\\\"): " + ToNativePath(level.path) + name + "/");
      continue;
    }
    EnterFolder(level.path + name + "\\", levels);
  }
}

void ScanRun::EnterFolder(std::string path, std::vector<Level>& levels) {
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

  host_.SetStatusText(path);

  // Both lists are complete before the first entry is handled. A folder that
  // cannot be listed gives no entries; the user hears of it, unless it is a
  // start folder that does not exist, and the walk goes on.
  std::vector<std::string> files;
  std::vector<std::string> folders;
  if (std::optional<std::vector<DirEntry>> entries = fs_.ListFolder(path)) {
    for (DirEntry& e : *entries) {
      if (e.hidden) continue;
      if (e.kind == EntryKind::File) files.push_back(std::move(e.name));
      else if (e.kind == EntryKind::Folder) folders.push_back(std::move(e.name));
    }
  } else if (self || !start) {
    host_.ShowWalkError("cannot list folder: " + ToNativePath(path));
  }

  // A name holding "\" (possible on POSIX) would read as more than one
  // component of the path, naming another file or leaving the tree: such an
  // entry is reported and never opened or entered.
  for (const std::string& name : files) {
    host_.ProcessEvents();
    if (abortRequested_) break;
    if (name.find('\\') == std::string::npos) {
      CheckFile(path + name);
    } else if (LowerAscii(GetExtension(path + name)) == typeFilter_) {
      AddFailedRow(path + name, "cannot open file (its name holds \"\\\"): " + ToNativePath(path) + name);
    }
  }
  if (abortRequested_) {
    if (pushed) walkPath_.pop_back();
    return;
  }
  levels.push_back(Level{std::move(path), std::move(folders), 0, pushed});
}

void ScanRun::LeaveFolder(std::vector<Level>& levels) {
  if (levels.back().pushed) walkPath_.pop_back();
  levels.pop_back();
}

void ScanRun::AddFailedRow(std::string path, std::string_view description) {
  std::replace(path.begin(), path.end(), '/', '\\');
  host_.ShowLoadError(description);
  ResultRow row;
  row.filename = std::move(path);
  row.readFailed = true;
  row.id = ++itemCount_;
  host_.AddResultRow(row);
  ResetMesh(mesh_);
}

void ScanRun::CheckFile(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  if (LowerAscii(GetExtension(path)) != typeFilter_) return;

  ResultRow row;
  row.filename = path;
  const LoadResult load = LoadMesh(fs_, path, mesh_, LoadOptions{fastMode_, nullptr});
  if (load.ok) {
    const std::optional<FileInfo> info = fs_.Stat(path);
    row.size = info && info->kind == EntryKind::File ? info->length : 0;
    if (!textures_) textures_ = std::make_unique<TextureLookup>(fs_, modRoot_);
    row.texMem = GetTexMem(mesh_, *textures_);
    MeshFindings findings = CheckMesh(mesh_, fastMode_);
    row.error = std::move(findings.error);
    row.u2 = std::move(findings.u2);
  } else {
    host_.ShowLoadError(load.description);
    row.readFailed = true;
  }
  row.id = ++itemCount_;
  if (load.headerRead) row.ver = mesh_.head.version;
  host_.AddResultRow(row);
  ResetMesh(mesh_);
}

}  // namespace vellmark
