#include "window/run_controller.h"

#include <algorithm>
#include <utility>

namespace vellmark {
namespace {

// What the summary adds to why texture references were not checked, in the
// words of the window's inputs.
constexpr const char* kNoArchivesHint = " (Read Archives is off)";
constexpr const char* kGameRootHint = " (Game Root names the game's folder, where the base game's archives are)";

}  // namespace

RunController::RunController(RunView& view, ResultList& list, const FileSystem& fs)
    : view_(view), list_(list), engine_(fs) {}

RunController::~RunController() {
  if (scan_.joinable()) {
    stop_.Request();
    relay_.StopRequested();
    scan_.join();
  }
}

bool RunController::RequestClose() {
  switch (state_) {
    case State::Idle: return true;
    case State::Running: Stop(); return false;
    case State::Stopping:
    case State::ClosePending: state_ = State::ClosePending; return false;
  }
  return false;
}

bool RunController::HeaderClicked(Column column) {
  if (state_ == State::Running) return false;
  list_.HeaderClicked(column);
  return true;
}

void RunController::Start(ScanRequest request) {
  if (state_ != State::Idle) return;  // a second walk must not start before the stopped one has returned
  lastRowId_ = 0;
  startProblem_.clear();
  loadErrorsMuted_ = false;
  abortRequested_ = false;
  folderPending_.clear();
  folderShownAt_.reset();
  list_.Clear();
  view_.RowsCleared();
  request_ = std::move(request);
  modRoot_ = ScanEngine::ModRootOf(request_);
  list_.SetModRoot(ToNativePath(modRoot_));
  stop_.Reset();
  state_ = State::Running;
  view_.SetButtonCaption(kStop);
  view_.SetWaitCursor(true);
  // An empty Mod Path names no folder; joined with the separators the walk
  // adds it would name the root of a POSIX file system.
  if (request_.modRoot.find_first_not_of(" \t") == std::string::npos) {
    StartFolderMissing(MissingStart{true, ScanEngine::StartFolderOf(request_)});
    EndRun();
    return;
  }
  // A Sub Path that leaves the mod root is refused before anything is
  // walked, in the words vellmark-scan uses for --sub.
  if (const std::optional<std::string> problem = ScanEngine::SubPathProblem(request_.subPath)) {
    startProblem_ = "Sub Path must name a folder below the Mod Path, and " + request_.subPath + " does not: " + *problem;
    EndRun();
    return;
  }
  relay_.Reset();
  batch_.clear();
  next_ = 0;
  modView_ = ModView{};
  scan_ = std::thread([this] { engine_.Run(request_, relay_, stop_); });
  view_.RunStarted();
}

void RunController::Stop() {
  if (state_ != State::Running) return;
  state_ = State::Stopping;
  statusText_ = kAborted;
  abortRequested_ = true;
  stop_.Request();
  relay_.StopRequested();
  ShowIdleControls();
}

int32_t RunController::Drain(DrainLimit limit) {
  if (draining_ || state_ == State::Idle) return 0;
  draining_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{draining_};
  // The folder most recently entered shows once kStatusEvery has passed
  // since the last one shown.
  if (!folderPending_.empty() && std::chrono::steady_clock::now() - *folderShownAt_ >= kStatusEvery) {
    ShowPendingFolder();
  }
  int32_t passed = 0;
  bool ended = false;
  // Batches for at most kDrainFor, so the window's input runs between
  // drains; only the first one waits.
  bool took = false;
  const auto start = std::chrono::steady_clock::now();
  while (passed < limit.checkpoints && !abortRequested_) {
    if (next_ == batch_.size()) {
      if (took && std::chrono::steady_clock::now() - start >= kDrainFor) break;
      const std::optional<std::chrono::milliseconds> wait = took ? std::chrono::milliseconds(0) : limit.wait;
      took = true;
      next_ = 0;
      if (!relay_.Take(batch_, wait)) {
        ended = true;
        break;
      }
      if (batch_.empty()) break;  // nothing relayed yet
    }
    ScanEvent& event = batch_[next_];
    if (event.kind == ScanEvent::Kind::Checkpoints) {
      const int32_t take = std::min(event.checkpoints, limit.checkpoints - passed);
      passed += take;
      event.checkpoints -= take;
      if (event.checkpoints == 0) ++next_;
      continue;
    }
    ++next_;
    Deliver(event);
  }
  if (abortRequested_) {
    // What the scan delivers after a Stop is dropped while it winds down.
    bool more = true;
    do {
      more = relay_.Take(batch_, std::chrono::milliseconds(0));
    } while (more && !batch_.empty());
    ended = !more;
    batch_.clear();
    next_ = 0;
  }
  if (ended) {
    JoinScan();
    EndRun();
  }
  return passed;
}

void RunController::JoinScan() {
  if (!scan_.joinable()) return;
  scan_.join();
  for (const std::string& warning : modView_.warnings) list_.AddNote({RunNote::Level::Warning, warning});
  std::string gap = modView_.gap;
  if (!gap.empty()) gap += modView_.archives ? (modView_.archivesNotFound > 0 ? kGameRootHint : "") : kNoArchivesHint;
  list_.SetMountState(modView_.archivesNotFound, modView_.archivesUnreadable, gap, modView_.templates);
}

void RunController::Deliver(ScanEvent& event) {
  using Kind = ScanEvent::Kind;
  switch (event.kind) {
    case Kind::FolderEntered: FolderEntered(event.folder); break;
    case Kind::Row: Row(std::move(event.row)); break;
    case Kind::WalkFailed:
      WalkFailed(Text(event.failure), event.failure.reason == WalkFailure::Reason::ArchiveUnsafeName);
      break;
    case Kind::StartFolderMissing: StartFolderMissing(event.missing); break;
    case Kind::FolderSkipped: list_.AddFolderSkipped(Text(event.skipped)); break;
    case Kind::ModViewRead: modView_ = std::move(event.view); break;
    case Kind::Checkpoints: break;
  }
}

void RunController::EndRun() {
  const bool closeWaiting = state_ == State::ClosePending;
  state_ = State::Idle;
  if (!abortRequested_) statusText_ = startProblem_.empty() ? std::string(kFinished) : startProblem_;
  ShowIdleControls();
  view_.RunEnded();
  if (!startProblem_.empty() && !abortRequested_) view_.ShowStartError(startProblem_);
  if (closeWaiting) view_.CloseWindow();
}

void RunController::ShowIdleControls() {
  view_.SetWaitCursor(false);
  view_.SetButtonCaption(kStart);
  view_.SetStatusText(statusText_);
}

// The first folder of a run shows at once; after it, the status bar shows
// the folder most recently entered at most every kStatusEvery, at the
// next folder or drain once that much time has passed.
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

void RunController::WalkFailed(std::string_view description, bool entryLeftOut) {
  list_.AddWalkFailure(description, entryLeftOut);
  ShowPendingFolder();
  view_.ShowWalkError(description);
}

// Also before a box, which waits for the user: the status bar shows where
// the walk is.
void RunController::ShowPendingFolder() {
  if (!folderPending_.empty() && state_ == State::Running) {
    ShowFolder(std::string(folderPending_), std::chrono::steady_clock::now());
  }
}

void RunController::StartFolderMissing(const MissingStart& missing) {
  if (request_.modRoot.find_first_not_of(" \t") == std::string::npos) {
    startProblem_ = "Mod Path is empty";
  } else if (missing.modRootMissing) {
    startProblem_ = "Mod Path is not an existing folder: " + ToNativePath(request_.modRoot);
  } else {
    startProblem_ = "Sub Path not found below the Mod Path: " + ToNativePath(missing.folder);
  }
  list_.AddWalkFailure(startProblem_);
}

// A file that could not be read is said before its row, in a box the user
// may mute for the rest of the run.
void RunController::Row(ResultRow&& row) {
  if (row.readFailed) {
    LoadFailed(row.loadError);
    if (abortRequested_) return;  // stopped while the box was up
  }
  lastRowId_ = row.id;
  // Shown, opened and copied in the form the platform uses.
  row.filename = NativeFilename(row);
  list_.Append(std::move(row));
}

}  // namespace vellmark
