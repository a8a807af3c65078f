#pragma once
// What a window decides, once for every toolkit: the run it hosts and how
// its progress shows, the settings saved before a Start, Enter and Escape,
// the double click and the context menu's greying, the list's commands and
// their texts, the summary. A toolkit window implements WindowView (its
// widgets and boxes) and hands its events to the presenter; it decides
// nothing itself.
//
// Every call comes on the window's thread. The presenter owns the rows
// (List) and the run (Run); the view reads both to draw.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive_file_system.h"
#include "platform/file_system.h"
#include "report/report_options.h"
#include "window/app_info.h"
#include "window/desktop_services.h"
#include "window/entry_copy.h"
#include "window/result_list.h"
#include "window/row_commands.h"
#include "window/row_details.h"
#include "window/run_controller.h"
#include "window/texture_list.h"
#include "window/window_inputs.h"
#include "window/window_settings.h"

namespace vellmark {

// The widgets and boxes of one toolkit's window, as the presenter drives
// them. Texts come finished; paths in them are in the platform's form.
class WindowView {
 public:
  virtual ~WindowView() = default;

  virtual void SetButtonCaption(std::string_view caption) = 0;
  virtual void SetWaitCursor(bool wait) = 0;
  // The status bar's own text.
  virtual void SetStatusText(std::string_view text) = 0;
  // A notice (a list saved) in the status bar: it stands a while
  // (kNoticeShown), then the run's status text comes back unless another
  // text has replaced it.
  virtual void ShowNotice(std::string_view text) = 0;
  // The summary's part of the status bar, and its tooltip (empty: none).
  virtual void ShowSummary(std::string_view text, std::string_view toolTip) = 0;

  // The inputs as the controls hold them: read once at each Start, the
  // request of the run made of them.
  virtual WindowInputs Inputs() = 0;
  // The controls take these inputs: those the Mod Path's settings file
  // sets, at a Start.
  virtual void ShowInputs(const WindowInputs& inputs) = 0;

  // Modal boxes titled kAppTitle; each returns once dismissed.
  enum class BoxIcon { Error, Warning };
  virtual void ShowBox(std::string_view text, BoxIcon icon) = 0;
  // An error box with a check box (checkBoxText); returns whether it was ticked.
  virtual bool ShowBoxWithCheckBox(std::string_view text, std::string_view checkBoxText) = 0;

  // The list learns of the rows appended since it last did.
  virtual void ShowNewRows() = 0;
  // The rows shown changed all at once (a new run, "Problems Only"): the
  // list takes them afresh and selects the pressed row where it now stands.
  virtual void ShowAllRows() = 0;
  // The rows selected in the list (display positions, top to bottom).
  virtual std::vector<size_t> SelectedPositions() const = 0;
  // A row's details, in the details window, brought to the front; while
  // the file is read again (details.loading) the trace is not there yet.
  virtual void ShowDetails(const RowDetails& details) = 0;
  // The details shown, once their file has been read again: they replace
  // what the details window shows when it is still open, and are dropped
  // when it was closed meanwhile.
  virtual void UpdateDetails(const RowDetails& details) = 0;

  // Writes what the window remembers to its settings.
  virtual void SaveSettings() = 0;
  virtual void CloseWindow() = 0;
  // From StartDraining until StopDraining the window's loop calls
  // WindowPresenter::Drain every RunController::kDrainEvery (a timer, or a
  // posted message): while a walk is active, while a row's details are
  // read again or an entry is copied, and while an open waits for the
  // desktop's answer.
  virtual void StartDraining() = 0;
  virtual void StopDraining() = 0;
  // The run has ended and the controls are idle (a hook for tests and
  // benchmarks).
  virtual void RunEnded() {}
  // The textures' tab takes its rows afresh (new ones, another order).
  virtual void ShowTextureRows() {}
  // The meshes' list is brought to the front ("Show Meshes").
  virtual void ShowMeshesTab() {}
};

// Where the keyboard focus is when Enter is pressed.
enum class EnterTarget { ModPath, SubPath, GameRoot, List, StartButton, BrowseButton, Other };

// What Enter does there.
enum class EnterAction { None, Start, ShowDetails, ClickStart, ChooseModPath };

// The context menu as it opens: whether it opens at all, and whether the
// row's own commands (open, copy, details) are enabled.
struct ContextMenuState {
  bool opens = false;
  bool rowCommands = false;
  bool problemsOnly = false;
  bool relativePaths = false;
  bool showsOnly = false;  // "Show Meshes" filters the list: "Show All Meshes" is enabled
};

// The textures' context menu as it opens: whether it opens (a texture was
// pressed), and whether Open File and Open Folder are enabled (it was
// found).
struct TextureMenuState {
  bool opens = false;
  bool found = false;
};

class WindowPresenter final : private RunView {
 public:
  // New rows reach the list at most this often during a run: one update,
  // layout and repaint per interval instead of one per file.
  static constexpr std::chrono::milliseconds kShowRowsEvery{100};
  // How long a notice stands in the status bar.
  static constexpr std::chrono::milliseconds kNoticeShown{6000};

  // Scans load files on one thread per core.
  WindowPresenter(WindowView& view, const FileSystem& fs, DesktopServices& desktop);

  ResultList& List() { return list_; }
  const TextureList& Textures() const { return textures_; }
  const ResultList& List() const { return list_; }
  const RunController& Run() const { return run_; }
  // The run's status text in the platform's form, or while an entry is
  // copied for Open File the copy's progress (shown again after a notice).
  std::string StatusText() const;
  // Threads that load files during the scans to come (ScanRequest::jobs): 0,
  // the default, for one per core.
  void SetScanJobs(int jobs) { jobs_ = jobs; }
  int ScanJobs() const { return jobs_; }

  // cmdStart: Start, or Stop during a run. Returns at once. A Start reads
  // the inputs once and the Mod Path's settings file (kSettingsFileName):
  // what the file sets fills the inputs, the controls show it, and the
  // status bar says "settings from vellmark.toml" through the run; a file
  // with an error is said in a box, and nothing starts. Then the inputs are
  // saved to the settings and the run's request is made of them.
  void StartClicked();
  // Starts a scan when no walk is active (Enter in a path's box).
  void StartIfIdle();
  // The window's loop, every RunController::kDrainEvery during a run.
  void Drain();
  // The run's progress taken as the window's loop does, but limit at a
  // time (tests that act at a given checkpoint).
  int32_t Drain(RunController::DrainLimit limit);
  // A close request: true when the window may close now (its settings are
  // then saved). A copy for Open File under way is stopped.
  bool CloseRequested();

  // Enter with the focus on target: what the window does; the presenter
  // has already started the scan for EnterAction::Start and shown the
  // details for EnterAction::ShowDetails.
  EnterAction Enter(EnterTarget target);
  // Escape: stops a copy for Open File under way, else a run.
  void Escape();

  // A click on a column header (0-based); false when ignored (a run is
  // going, or no such column).
  bool HeaderClicked(int column);
  // A row pressed with any button, or made current from the keyboard.
  void RowPressed(size_t position);
  // A double click with the left button, on a row's cell or elsewhere in
  // the list: on an Error cell the row's details, anywhere else the file.
  void DoubleClicked(std::optional<size_t> position, int column);
  // The context menu, about to open.
  ContextMenuState ContextMenu() const;

  // An archive's entry is copied out on a thread of its own first, its
  // progress in the status bar (taken by Drain), and opened once copied;
  // Open File on another row meanwhile stops that copy and starts its own.
  void OpenFile();
  bool EntryCopyActive() const { return copy_.Active(); }
  // How large an entry Open File copies, and where (tests).
  void SetEntryCopyLimits(EntryCopyLimits limits) { copyLimits_ = std::move(limits); }
  // An open the desktop answers later (DesktopServices::OpenAnswer::Later)
  // shows its failure box once Drain has taken the answer.
  void OpenFolder();
  bool OpenWaiting() const { return !waitingOpens_.empty(); }
  void CopyToClipboard();
  // Shows what the pressed row knows at once, and its file's trace once it
  // has been read again on a thread of its own (taken by Drain).
  void ShowDetails();
  bool DetailsLoading() const { return details_.Loading(); }
  void SetProblemsOnly(bool on);
  // Returns whether the Filename cells changed.
  bool SetRelativePaths(bool on);

  // The "Textures" tab: a header click (0-based column; false when
  // ignored, as in the meshes' list), a texture pressed, its menu, and its
  // commands, which act on the texture pressed. Show Meshes shows only the
  // meshes naming it, in the meshes' list, brought to the front; Show All
  // Meshes (the meshes' menu) every mesh again.
  bool TextureHeaderClicked(int column);
  void TexturePressed(size_t position);
  TextureMenuState TextureContextMenu() const;
  void OpenTextureFile();
  void OpenTextureFolder();
  void CopyTexturePath();
  void ShowTextureMeshes();
  void ShowAllMeshes();
  void ShowTextureDetails();

  // "Save List As...": the name the file dialog proposes, and the folder it
  // opens in (the last one saved to; empty before).
  std::string DefaultSaveName();
  const std::string& SaveFolder() const { return saveFolder_; }
  // The text to save to path and the number of rows it holds (the rows to
  // save, RowsToSave, in the format the name asks for, else chosen).
  struct SaveText {
    std::string text;
    size_t rows = 0;
  };
  SaveText TextToSave(std::string_view path, ReportFormat chosen);
  // The file was written (a notice says so), or could not be (a box says
  // why: failure); path in the platform's form. Returns whether it was.
  bool SaveEnded(std::string_view path, size_t rows, const std::optional<std::string>& failure);

  // The settings were written (failure: nullopt), or could not be (why,
  // and where): the first failure of the session is said in the status bar,
  // the later ones are not.
  void SettingsWritten(const std::optional<std::string>& failure);

  // The list's part of the settings: its sort key and order, and whether
  // paths show relative to the Mod Path.
  void ApplyListSettings(const WindowSettings& settings);
  void ListSettingsTo(WindowSettings& settings) const;

  // Empties the list, and appends a row to it (its path in the scanner's
  // form), as a scan does (tests, benchmarks).
  void ClearRows();
  void AddResultRow(const ResultRow& row);
  // The list learns of the rows appended since it last did.
  void ShowPendingRows();

 private:
  // RunView
  void SetButtonCaption(std::string_view caption) override { view_.SetButtonCaption(caption); }
  void SetWaitCursor(bool wait) override { view_.SetWaitCursor(wait); }
  void SetStatusText(std::string_view text) override;
  // The run's status text as the status bar shows it: in the platform's
  // form, escaped, with the settings file named.
  std::string RunStatusShown(std::string_view text) const;
  void ShowWalkError(std::string_view description) override;
  bool ShowLoadErrorOrMute(std::string_view description) override;
  void ShowStartError(std::string_view text) override;
  void CloseWindow() override { view_.CloseWindow(); }
  void RowsCleared() override;
  void RunStarted() override;
  void RunEnded() override;

  // The summary for the run's phase (nullopt: as the run stands now).
  void UpdateSummary(std::optional<RunPhase> phase = std::nullopt);
  bool RowsPending() const;
  // A Waiting open waits for the desktop's answer, taken by Drain.
  void ShowOpenResult(const OpenResult& result, bool folder);
  void TakeOpenAnswers();
  // Opens what an open command gave, or starts copying an archive's entry.
  void OpenOrCopy(const OpenResult& result);
  // The textures' tab takes the rows appended since it last did.
  void UpdateTextures();
  // The window's loop drains while a walk is active, details are read, an
  // entry is copied or an open waits for the desktop's answer.
  void UpdateDraining();
  void TakeDetails();
  void ShowEntryCopyProgress();
  void TakeEntryCopy();

  WindowView& view_;
  const FileSystem& fs_;
  // The file system with archives entered: rows of a run that read them
  // name archives' entries, which details and Open File read through it.
  ArchiveFileSystem archives_{fs_};
  DesktopServices& desktop_;
  ResultList list_;
  TextureList textures_;
  RunController run_;
  int jobs_ = 0;
  bool anyRun_ = false;
  size_t shownRows_ = 0;       // rows the view has been told about
  size_t summarizedRows_ = 0;  // rows of the run the summary counts, shown or not
  std::chrono::steady_clock::time_point rowsShownAt_;
  std::string saveFolder_;
  bool draining_ = false;
  bool settingsFailureShown_ = false;
  DetailsLoader details_;  // goes before archives_, which it reads
  EntryCopy copy_;         // so does this
  EntryCopyLimits copyLimits_;
  std::string copyStatus_;  // the copy's progress as last shown
  struct WaitingOpen {
    OpenResult result;
    bool folder = false;
  };
  std::vector<WaitingOpen> waitingOpens_;  // oldest first
  bool takingAnswers_ = false;
  // After the run's status texts while its settings come from the file.
  std::string settingsNote_;
};

}  // namespace vellmark
