#include "window/run_controller.h"

namespace vellmark {

RunController::RunController(RunView& view, ResultList& list, const FileSystem& fs)
    : view_(view), list_(list), fs_(fs), engine_(fs) {}

void RunController::Click() {
  if (running_) {
    Stop();
  } else if (!walkActive_) {
    Start();
  }
  // else: a stopped walk is still returning; a second walk must not start inside it.
}

bool RunController::RequestClose() {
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

bool RunController::HeaderClicked(Column column) {
  if (running_) return false;
  list_.HeaderClicked(column);
  return true;
}

void RunController::Start() {
  itemCount_ = 0;
  startProblem_.clear();
  loadErrorsMuted_ = false;
  list_.Clear();
  view_.RowsCleared();
  ScanRequest request;
  request.fastMode = fastMode_ = view_.FastModeChecked();
  request.jobs = jobs_;
  folderPending_.clear();
  folderShownAt_.reset();
  abortRequested_ = false;
  stop_.Reset();
  running_ = true;
  view_.SetButtonCaption(kStop);
  view_.SetWaitCursor(true);
  walkActive_ = true;
  // A Stop handled here still lets the walk list the start folder.
  view_.ProcessEvents();
  request.kind = view_.SelectedKind();
  typeFilter_ = ExtensionOf(request.kind);
  request.modRoot = view_.ModPathText();
  modRoot_ = ScanEngine::ModRootOf(request);
  list_.SetModRoot(ToNativePath(modRoot_));
  request.subPath = view_.SubPathText();
  RunScan(request);
  walkActive_ = false;
  EndRun();
  if (closeDeferred_) {
    closeDeferred_ = false;
    view_.CloseWindow();
  }
}

void RunController::Stop() {
  statusText_ = kAborted;
  abortRequested_ = true;
  stop_.Request();
  ClosingSteps();
}

void RunController::RunScan(const ScanRequest& request) {
  // An empty Mod Path names no folder; joined with the separators the walk
  // adds it would name the root of a POSIX file system.
  if (request.modRoot.find_first_not_of(" \t") == std::string::npos) {
    StartFolderMissing(ScanEngine::StartFolderOf(request));
    return;
  }
  engine_.Run(request, *this, stop_);
}

void RunController::EndRun() {
  if (!abortRequested_) statusText_ = startProblem_.empty() ? std::string(kFinished) : startProblem_;
  ClosingSteps();
  view_.RunEnded();
  if (!startProblem_.empty() && !abortRequested_) view_.ShowStartError(startProblem_);
}

void RunController::ClosingSteps() {
  running_ = false;
  view_.SetWaitCursor(false);
  view_.SetButtonCaption(kStart);
  view_.SetStatusText(statusText_);
}

// The first folder of a run shows at once; after it, the status bar shows
// the folder most recently entered at most every kStatusEvery, at the
// next folder or checkpoint once that much time has passed.
void RunController::FolderEntered(std::string_view folder) {
  const auto now = std::chrono::steady_clock::now();
  if (!folderShownAt_ || now - *folderShownAt_ >= kStatusEvery) {
    ShowFolder(folder, now);
  } else {
    folderPending_.assign(folder);
  }
}

void RunController::ShowFolder(std::string_view folder, std::chrono::steady_clock::time_point now) {
  view_.SetStatusText(folder);
  folderShownAt_ = now;
  folderPending_.clear();
}

void RunController::Checkpoint() {
  if (!folderPending_.empty() && running_) {
    const auto now = std::chrono::steady_clock::now();
    if (now - *folderShownAt_ >= kStatusEvery) ShowFolder(std::string(folderPending_), now);
  }
  view_.ProcessEvents();
}
void RunController::LoadFailed(std::string_view description) {
  if (!loadErrorsMuted_) loadErrorsMuted_ = view_.ShowLoadErrorOrMute(description);
}

void RunController::WalkFailed(std::string_view description) {
  list_.AddWalkFailure(description);
  view_.ShowWalkError(description);
}

void RunController::StartFolderMissing(std::string_view folder) {
  // The mod root itself missing, or only the folder below it.
  const std::string typedRoot = modRoot_.substr(0, modRoot_.size() - 1);
  const std::optional<FileInfo> root = fs_.Stat(modRoot_);
  if (typedRoot.find_first_not_of(" \t") == std::string::npos) {
    startProblem_ = "Mod Path is empty";
  } else if (!root || root->kind != EntryKind::Folder) {
    startProblem_ = "Mod Path is not an existing folder: " + ToNativePath(typedRoot);
  } else {
    startProblem_ = "Sub Path not found below the Mod Path: " + ToNativePath(folder);
  }
  list_.AddWalkFailure(startProblem_);
}

void RunController::Row(const ResultRow& row) {
  itemCount_ = row.id;
  view_.RowAdded(row);
  // Shown, opened and copied in the form the platform uses.
  ResultRow shown = row;
  shown.filename = ToNativePath(row.filename);
  list_.Append(std::move(shown));
}

}  // namespace vellmark
