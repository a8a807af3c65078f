#pragma once
// The Start/Stop command of a window and the run's state: what the button
// and the status bar say, the wait cursor, the close rules. The scan runs on
// the window's thread inside the Start click, and the window lets its
// queued input (Stop, close, resize, the list's events) run at the scan's
// checkpoints.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mesh/mesh_kind.h"
#include "platform/file_system.h"
#include "scan/scan_engine.h"
#include "window/result_list.h"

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
  // run checks for a stop right after each call.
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

class RunController final : private ScanEvents {
 public:
  static constexpr std::string_view kFinished = "Finished...";
  static constexpr std::string_view kAborted = "Aborted by user...";
  static constexpr std::string_view kStart = "Start";
  static constexpr std::string_view kStop = "Stop";
  // The status bar follows the walk from folder to folder at most this
  // often: a tree of thousands of small folders would otherwise spend more
  // on painting the status bar than on the scan.
  static constexpr std::chrono::milliseconds kStatusEvery{50};

  // Rows go to list, shown with the platform's path separators.
  RunController(RunView& view, ResultList& list, const FileSystem& fs);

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

  // Threads that load files in the runs to come (ScanRequest::jobs). The
  // window's own thread runs the scan and takes every event; with 1, the
  // default, each file is also loaded there, after the checkpoint before
  // it, so everything that happens during a run happens on that thread.
  void SetJobs(int jobs) { jobs_ = jobs; }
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
  // Runs the engine on the request; an empty Mod Path is a missing start
  // folder without a walk.
  void RunScan(const ScanRequest& request);
  // The end of a run's walk: the final status, the idle controls, a missing
  // start folder reported.
  void EndRun();

  // ScanEvents
  void FolderEntered(std::string_view folder) override;
  void Checkpoint() override;
  void LoadFailed(std::string_view description) override;
  void Row(const ResultRow& row) override;
  void WalkFailed(std::string_view description) override;
  void StartFolderMissing(std::string_view folder) override;

  RunView& view_;
  ResultList& list_;
  const FileSystem& fs_;
  ScanEngine engine_;
  StopFlag stop_;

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
