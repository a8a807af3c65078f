#include "window/run_controller.h"

#include <thread>

namespace vellmark {

namespace {

// Events that queue up before a window waiting with a time limit is woken;
// fewer wait for the limit. Waking the window thread for each would cost
// the scan a system call per folder on a tree of many small folders.
constexpr size_t kWakeAfter = 256;

}  // namespace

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
  relay_.StopRequested();
  ClosingSteps();
}

void RunController::RunScan(const ScanRequest& request) {
  // An empty Mod Path names no folder; joined with the separators the walk
  // adds it would name the root of a POSIX file system.
  if (request.modRoot.find_first_not_of(" \t") == std::string::npos) {
    StartFolderMissing(ScanEngine::StartFolderOf(request));
    return;
  }
  relay_.Reset(inputEvery_.count() == 0 ? 1 : kWakeAfter);
  polledAt_ = std::chrono::steady_clock::now();
  std::thread scan([this, &request] { engine_.Run(request, relay_, stop_); });
  // Whatever ends the taking, the scan is stopped and waited for before the
  // request and the relay go away; once stopped it no longer waits for room.
  struct Joiner {
    RunController& run;
    std::thread& scan;
    ~Joiner() {
      if (std::uncaught_exceptions() != 0) {
        run.stop_.Request();
        run.relay_.StopRequested();
      }
      scan.join();
    }
  } joiner{*this, scan};
  TakeEvents();
}

void RunController::TakeEvents() {
  const std::optional<std::chrono::milliseconds> wait =
      inputEvery_.count() == 0 ? std::nullopt : std::optional(inputEvery_);
  // Set once a stop was seen: what the scan delivers after it is dropped,
  // while the scan, stopped too, winds down.
  bool stopped = false;
  while (relay_.Take(batch_, wait)) {
    if (stopped) continue;
    if (batch_.empty()) {  // nothing came within the wait
      Poll(std::chrono::steady_clock::now());
      stopped = abortRequested_;
      continue;
    }
    for (RelayedEvent& event : batch_) {
      Deliver(event);
      if (abortRequested_) {
        stopped = true;
        break;
      }
    }
  }
  batch_.clear();
}

void RunController::Deliver(RelayedEvent& event) {
  using Kind = RelayedEvent::Kind;
  switch (event.kind) {
    case Kind::FolderEntered: FolderEntered(event.text); break;
    case Kind::LoadFailed: LoadFailed(event.text); break;
    case Kind::Row: Row(std::move(event.row)); break;
    case Kind::WalkFailed: WalkFailed(event.text); break;
    case Kind::StartFolderMissing: StartFolderMissing(event.text); break;
    case Kind::Checkpoints:
      if (inputEvery_.count() == 0) {
        // At every one, as a test that acts at a given checkpoint needs.
        for (int32_t i = 0; i < event.checkpoints && !abortRequested_; ++i) Poll(std::chrono::steady_clock::now());
      } else {
        const auto now = std::chrono::steady_clock::now();
        if (now - polledAt_ >= inputEvery_) Poll(now);
      }
      break;
  }
}

// The window's queued input runs; the folder most recently entered shows
// once kStatusEvery has passed since the last one shown.
void RunController::Poll(std::chrono::steady_clock::time_point now) {
  if (!folderPending_.empty() && now - *folderShownAt_ >= kStatusEvery) ShowPendingFolder();
  view_.ProcessEvents();
  polledAt_ = std::chrono::steady_clock::now();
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
// next folder or poll of the input once that much time has passed.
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

void RunController::LoadFailed(std::string_view description) {
  if (loadErrorsMuted_) return;
  ShowPendingFolder();
  loadErrorsMuted_ = view_.ShowLoadErrorOrMute(description);
}

void RunController::WalkFailed(std::string_view description) {
  list_.AddWalkFailure(description);
  ShowPendingFolder();
  view_.ShowWalkError(description);
}

// Also before a box, which waits for the user: the status bar shows where
// the walk is.
void RunController::ShowPendingFolder() {
  if (!folderPending_.empty() && running_) ShowFolder(std::string(folderPending_), std::chrono::steady_clock::now());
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

void RunController::Row(ResultRow&& row) {
  itemCount_ = row.id;
  view_.RowAdded(row);
  // Shown, opened and copied in the form the platform uses.
  row.filename = ToNativePath(row.filename);
  list_.Append(std::move(row));
}

}  // namespace vellmark
