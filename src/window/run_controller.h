#pragma once
// The Start/Stop command of a window and the run's state: what the button
// and the status bar say, the wait cursor, the close rules.
//
// The scan runs on a thread of its own (and loads files on the engine's
// workers). The Start click takes its events on the window's thread, in
// batches and in scan order, until the walk has returned, and lets the
// window's queued input (Stop, close, resize, the list's events) run every
// few milliseconds in between: at a checkpoint once the time has come, and
// whenever it waits for the scan. A Stop takes effect at once: nothing the
// scan delivers after it is shown.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

  // Runs what has queued up (a Stop click, a close request, a resize). The
  // run checks for a stop right after each call; nothing the scan delivers
  // after one is shown.
  virtual void ProcessEvents() = 0;

  // The inputs, read afresh at each Start.
  virtual bool FastModeChecked() = 0;
  virtual MeshKind SelectedKind() = 0;
  virtual std::string ModPathText() = 0;
  virtual std::string SubPathText() = 0;

  // Shows a modal box and returns once the user has dismissed it: a file
  // the loader could not read (LoadFailureText of the description), or a
  // part of the tree the walk could not take in.
  virtual void ShowLoadError(std::string_view description) = 0;
  virtual void ShowWalkError(std::string_view description) = 0;

  // Closes the window; called when a close request arrived while a stopped
  // walk was still returning, once it has returned.
  virtual void CloseWindow() = 0;

  // The list was emptied at Start; a row of the scan (its path in the
  // scanner's "\" form) is about to be appended to it.
  virtual void RowsCleared() {}
  virtual void RowAdded(const ResultRow& /*row*/) {}

  // A file the loader could not read, as ShowLoadError, in a box that also
  // offers "Do not show this again during this scan". Returns true when the
  // user ticked it: no further load failure of the run is shown in a box
  // (the rows keep their reasons).
  virtual bool ShowLoadErrorOrMute(std::string_view description) {
    ShowLoadError(description);
    return false;
  }
  // The folder the scan was to start in is missing (StartFolderText): shown
  // in a modal box once the run has ended, while the status bar says it.
  virtual void ShowStartError(std::string_view text) { ShowWalkError(text); }
  // The run has ended (finished, stopped, or its start folder missing); the
  // button, cursor and status bar are back to idle.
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
  // The window's queued input runs at least this often during a run.
  static constexpr std::chrono::milliseconds kInputEvery{10};

  // Rows go to list, shown with the platform's path separators.
  RunController(RunView& view, ResultList& list, const FileSystem& fs);
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  // The Click of the Start/Stop button: starts a run when none is going (and
  // returns only when its walk has returned), stops it when one is. A Start
  // while a stopped walk is still returning is ignored.
  void Click();

  // A request to close the window. Returns true when the window may close
  // now. During a run it stops the run and refuses; while a stopped walk is
  // still returning it refuses and closes the window (RunView::CloseWindow)
  // once the walk has returned.
  bool RequestClose();

  // A click on a column header: sorts the list, unless a scan runs, when it
  // changes nothing. Returns whether it sorted.
  bool HeaderClicked(Column column);

  // Threads that load files in the runs to come (ScanRequest::jobs): 0 for
  // one per core; 1, the default, loads each file on the scan's own thread.
  void SetJobs(int jobs) { jobs_ = jobs; }
  // How often the window's queued input runs during the runs to come
  // (kInputEvery by default). Zero runs it at every checkpoint of the scan,
  // in scan order, and never in between: what a test that acts at a given
  // checkpoint needs.
  void SetInputEvery(std::chrono::milliseconds every) { inputEvery_ = every; }
  // Why the last run listed nothing: its start folder is missing. The Mod
  // Path is not an existing folder, or the Sub Path is not found below it.
  // Empty when the start folder was there.
  const std::string& StartProblem() const { return startProblem_; }

  // Run state, readable by the window.
  int32_t ItemCount() const { return itemCount_; }
  const std::string& ModRoot() const { return modRoot_; }
  bool Running() const { return running_; }
  bool AbortRequested() const { return abortRequested_; }
  std::string_view TypeFilter() const { return typeFilter_; }
  const std::string& StatusText() const { return statusText_; }
  bool FastMode() const { return fastMode_; }
  // A walk is on the stack (running, or stopped and still returning).
  bool WalkActive() const { return walkActive_; }

 private:
  void Start();
  void Stop();
  void ClosingSteps();
  void ShowFolder(std::string_view folder, std::chrono::steady_clock::time_point now);
  void ShowPendingFolder();
  // Runs the engine on the request, on a thread of its own, and takes its
  // events here until it has returned; an empty Mod Path is a missing start
  // folder without a walk.
  void RunScan(const ScanRequest& request);
  // Takes the relayed events of a run until it has ended.
  void TakeEvents();
  void Deliver(RelayedEvent& event);
  // The window's queued input, and the folder waiting for the status bar.
  void Poll(std::chrono::steady_clock::time_point now);
  // The end of a run's walk: the final status, the idle controls, a missing
  // start folder reported.
  void EndRun();

  // What the scan reported, on the window's thread.
  void FolderEntered(std::string_view folder);
  void LoadFailed(std::string_view description);
  void Row(ResultRow&& row);
  void WalkFailed(std::string_view description);
  void StartFolderMissing(std::string_view folder);

  RunView& view_;
  ResultList& list_;
  const FileSystem& fs_;
  ScanEngine engine_;
  StopFlag stop_;
  ScanRelay relay_{stop_};
  std::vector<RelayedEvent> batch_;  // the events being delivered
  std::chrono::milliseconds inputEvery_ = kInputEvery;
  // When the window's input last ran during this run.
  std::chrono::steady_clock::time_point polledAt_;

  int32_t itemCount_ = 0;
  std::string modRoot_;
  bool running_ = false;
  bool abortRequested_ = false;
  std::string_view typeFilter_;
  std::string statusText_;
  bool fastMode_ = false;
  int jobs_ = 1;
  std::string startProblem_;
  bool loadErrorsMuted_ = false;  // for the rest of the run

  bool walkActive_ = false;
  bool closeDeferred_ = false;

  // The folder most recently entered, not yet shown, and when the status
  // bar last showed one (unset before the first folder of a run).
  std::string folderPending_;
  std::optional<std::chrono::steady_clock::time_point> folderShownAt_;
};

}  // namespace vellmark
