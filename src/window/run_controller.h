#pragma once
// The Start/Stop command of a window and the run's state: what the button
// and the status bar say, the wait cursor, the close rules.
//
// A run is a small state machine:
//
//   Idle --Start--> Running --Stop--> Stopping --walk returned--> Idle
//     ^                |                  |
//     +--walk returned-+                  +--close--> ClosePending --walk returned--> Idle, window closed
//
// Start returns at once: the scan runs on a thread of its own (and loads
// files on the engine's workers) and hands its events to a bounded relay.
// The window's own loop drains the relay (Drain, from a timer or a posted
// message) for as long as a walk is active, and shows the events in scan
// order; nothing here waits for the scan or runs the window's loop. A Stop
// takes effect at once: nothing the scan delivers after it is shown, and
// the controls are idle before the walk has returned.

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mesh/mesh_kind.h"
#include "platform/file_system.h"
#include "scan/scan_engine.h"
#include "window/result_list.h"
#include "window/scan_relay.h"

namespace vellmark {

// What the run needs of the window that hosts it. All calls come on the
// window's thread.
class RunView {
 public:
  virtual ~RunView() = default;

  virtual void SetButtonCaption(std::string_view caption) = 0;
  virtual void SetWaitCursor(bool wait) = 0;
  // The status bar's text; a folder being walked comes in the scanner's "\"
  // form, and the view shows it in the platform's.
  virtual void SetStatusText(std::string_view text) = 0;

  // A part of the tree the walk could not take in: a modal box, returning
  // once the user has dismissed it.
  virtual void ShowWalkError(std::string_view description) = 0;
  // A file the loader could not read, in a modal box that also offers "Do
  // not show this again during this scan". Returns true when the user
  // ticked it: no further load failure of the run is shown in a box (the
  // rows keep their reasons).
  virtual bool ShowLoadErrorOrMute(std::string_view description) = 0;
  // The folder the scan was to start in is missing (the status bar's text
  // says why): shown in a modal box once the run has ended.
  virtual void ShowStartError(std::string_view text) = 0;

  // Closes the window; called when a close request arrived while a stopped
  // walk was still returning, once it has returned.
  virtual void CloseWindow() = 0;

  // The list was emptied at Start.
  virtual void RowsCleared() {}
  // A walk has begun: from now until RunEnded the window's loop calls
  // RunController::Drain every few milliseconds. The last call of Start.
  virtual void RunStarted() = 0;
  // The run has ended (finished, stopped, or its start folder missing) and
  // its walk has returned; the button, cursor and status bar are idle.
  virtual void RunEnded() {}
};

class RunController final {
 public:
  static constexpr std::string_view kFinished = "Finished...";
  static constexpr std::string_view kAborted = "Aborted by user...";
  static constexpr std::string_view kStart = "Start";
  static constexpr std::string_view kStop = "Stop";
  // The status bar follows the walk from folder to folder at most this
  // often: a tree of thousands of small folders would otherwise spend more
  // on painting the status bar than on the scan.
  static constexpr std::chrono::milliseconds kStatusEvery{50};
  // How often the window's loop drains the relay during a run. Input runs
  // between two drains, so this is also the longest a click waits.
  static constexpr std::chrono::milliseconds kDrainEvery{10};
  // How long one drain takes batches for at most, while more are relayed:
  // a scan that fills the relay faster than one batch each kDrainEvery is
  // not held back by the timer, and input still runs between two drains.
  static constexpr std::chrono::milliseconds kDrainFor{6};

  enum class State { Idle, Running, Stopping, ClosePending };

  // Rows go to list, shown with the platform's path separators.
  RunController(RunView& view, ResultList& list, const FileSystem& fs);
  // A walk still active is stopped and waited for.
  ~RunController();
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  // Starts a run of request when idle, and returns at once; ignored while a
  // walk is active, also while a stopped walk is still returning. The
  // request is the whole of the run's input: a window fills it from its
  // controls at each Start.
  void Start(ScanRequest request);
  // Stops the run when one is going; does nothing otherwise.
  void Stop();

  // A request to close the window. Returns true when the window may close
  // now. During a run it stops the run and refuses; while a stopped walk is
  // still returning it refuses and closes the window (RunView::CloseWindow)
  // once the walk has returned.
  bool RequestClose();

  // A click on a column header: sorts the list, unless a scan runs, when it
  // changes nothing. Returns whether it sorted.
  bool HeaderClicked(Column column);

  // What one Drain takes. The window's loop takes everything relayed so
  // far without waiting; a test that acts at a given checkpoint takes one
  // checkpoint at a time, waiting for it.
  struct DrainLimit {
    int32_t checkpoints = std::numeric_limits<int32_t>::max();
    // How long to wait when nothing is relayed yet; nullopt waits for the
    // next event or the walk's end.
    std::optional<std::chrono::milliseconds> wait = std::chrono::milliseconds(0);
  };
  // Shows what the scan has relayed so far, in scan order (after a Stop:
  // drops it), up to the limit; ends the run once its walk has returned.
  // Returns the checkpoints passed. A Drain called while another is under
  // way (from the loop of a box it shows) does nothing, so a box holds the
  // later events back until it is dismissed.
  int32_t Drain(DrainLimit limit);
  int32_t Drain() { return Drain(DrainLimit{}); }

  // Why the last run listed nothing: its start folder is missing. The Mod
  // Path is not an existing folder, or the Sub Path is not found below it.
  // Empty when the start folder was there.
  const std::string& StartProblem() const { return startProblem_; }

  // Run state, readable by the window.
  State CurrentState() const { return state_; }
  // The ID of the last row delivered in this run.
  int32_t LastRowId() const { return lastRowId_; }
  const std::string& ModRoot() const { return modRoot_; }
  bool Running() const { return state_ == State::Running; }
  bool AbortRequested() const { return abortRequested_; }
  // The kinds of the run (the last one's, when idle).
  MeshKindSet Kinds() const { return request_.kinds; }
  // Whether the run enters archives (the last one's, when idle).
  bool ReadsArchives() const { return request_.archives; }
  // The request of the run (the last one's, when idle).
  const ScanRequest& Request() const { return request_; }
  const std::string& StatusText() const { return statusText_; }
  bool FastMode() const { return request_.fastMode; }
  // The thresholds the run's checks compare against, for its rows' details.
  const CheckThresholds& Thresholds() const { return request_.thresholds; }
  // A walk is active: running, or stopped and still returning.
  bool WalkActive() const { return state_ != State::Idle; }

 private:
  void ShowIdleControls();
  void ShowFolder(std::string_view folder, std::chrono::steady_clock::time_point now);
  void ShowPendingFolder();
  void Deliver(ScanEvent& event);
  // The end of a run's walk: the final status, the idle controls, a missing
  // start folder reported, a close waiting for it carried out.
  void EndRun();
  void JoinScan();

  // What the scan reported, on the window's thread.
  void FolderEntered(std::string_view folder);
  void LoadFailed(std::string_view description);
  void Row(ResultRow&& row);
  void WalkFailed(std::string_view description, bool entryLeftOut);
  void StartFolderMissing(const MissingStart& missing);

  RunView& view_;
  ResultList& list_;
  ScanEngine engine_;
  StopFlag stop_;
  ScanRelay relay_{stop_};
  std::thread scan_;
  ScanRequest request_;  // the running scan's, read by its thread
  // What the run saw beyond the mod root (its mount lists' archives),
  // shown in the summary once the walk has ended.
  ModView modView_;
  std::vector<ScanEvent> batch_;  // taken from the relay, not yet delivered
  size_t next_ = 0;                  // the first of batch_ not yet delivered
  bool draining_ = false;

  State state_ = State::Idle;
  int32_t lastRowId_ = 0;
  std::string modRoot_;
  bool abortRequested_ = false;
  std::string statusText_;
  std::string startProblem_;
  bool loadErrorsMuted_ = false;  // for the rest of the run

  // The folder most recently entered, not yet shown, and when the status
  // bar last showed one (unset before the first folder of a run).
  std::string folderPending_;
  std::optional<std::chrono::steady_clock::time_point> folderShownAt_;
};

}  // namespace vellmark
