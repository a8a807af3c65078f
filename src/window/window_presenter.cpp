/*
 * Sits between a toolkit's window and the work behind it: events come in as calls, and results go
 * out through the WindowView. A Start turns the view's inputs into a request for the run
 * controller, which reports back through the RunView overrides while rows gather in the list.
 * Drain, called by the window's loop, collects what the run, the details loader, the entry copy
 * and the desktop have finished. Two row counts record what the view was last told, so whatever
 * changes the list's rows must bring them up to date. UpdateDraining has to follow whatever starts
 * or ends background work, or the loop would stop too early or run on.
 */
#include "window/window_presenter.h"

#include <algorithm>

#include "scan/row_columns.h"
#include "util/text.h"
#include "window/app_info.h"

namespace vellmark {

// run_ gets the presenter as its RunView and list_ as the rows to fill; list_ is declared before
// run_, so it is constructed by then.
WindowPresenter::WindowPresenter(WindowView& view, const FileSystem& fs, DesktopServices& desktop)
    : view_(view), fs_(fs), desktop_(desktop), run_(*this, list_, fs) {
  rowsShownAt_ = std::chrono::steady_clock::now();
}

// --- The run ----------------------------------------------------------------

void WindowPresenter::StartClicked() {
  // Running() and WalkActive() can differ: when a walk is still active but no longer running, the
  // click neither stops nor starts anything and only shows the pending rows.
  if (run_.Running()) {
    run_.Stop();
  } else if (!run_.WalkActive()) {
    WindowInputs inputs = view_.Inputs();
    std::string error;
    const std::optional<ModSettings> settings = ReadModRootSettings(fs_, inputs.modPath, error);
    if (!settings) {
      view_.ShowBox(VisibleText(ToNativePath(error)), WindowView::BoxIcon::Error);
      return;
    }
    // The file's values reach the controls before SaveSettings, so the view already holds them
    // when it writes what it remembers.
    if (ApplyModSettings(*settings, inputs)) view_.ShowInputs(inputs);
    // Set before run_.Start, so the first status text of the run carries the note; without a
    // settings file it is emptied, which drops the note of an earlier run.
    settingsNote_ = settings->file.empty() ? "" : " (settings from " + std::string(kSettingsFileName) + ")";
    view_.SaveSettings();  // the inputs of the run about to start
    run_.Start(ScanRequestOf(inputs, jobs_));
  }
  ShowPendingRows();  // after a Stop: exactly the rows taken before it
}

void WindowPresenter::StartIfIdle() {
  if (!run_.WalkActive()) StartClicked();
}

void WindowPresenter::Drain() { Drain(RunController::DrainLimit{}); }

// Finished background work is taken first and the run's own progress last. Rows that this
// run_.Drain appends therefore show on a later drain, or at RunEnded.
int32_t WindowPresenter::Drain(RunController::DrainLimit limit) {
  TakeDetails();
  TakeEntryCopy();
  TakeOpenAnswers();
  // Rows appended by the drains before show once kShowRowsEvery has passed.
  if (RowsPending() && std::chrono::steady_clock::now() - rowsShownAt_ >= kShowRowsEvery) {
    ShowPendingRows();
  }
  return run_.Drain(limit);
}

bool WindowPresenter::CloseRequested() {
  copy_.Stop();  // what it has written goes with it; the window does not wait
  // On false the window has to stay open for now, and the settings are not saved yet; the copy has
  // been stopped either way.
  if (!run_.RequestClose()) return false;
  view_.SaveSettings();
  return true;
}

// Folder names reach the status bar and the boxes with their control
// characters escaped, as in every output. While an entry is copied the
// status bar shows the copy; the run's text comes back after it.
void WindowPresenter::SetStatusText(std::string_view text) {
  // A text that arrives during a copy is dropped, not queued: TakeEntryCopy asks StatusText() for
  // the current one when the copy is over.
  if (!copy_.Active()) view_.SetStatusText(RunStatusShown(text));
}

std::string WindowPresenter::RunStatusShown(std::string_view text) const {
  // An empty text stays empty, so the note about the settings file never stands alone in the
  // status bar.
  return VisibleText(ToNativePath(text)) + (text.empty() ? "" : settingsNote_);
}

std::string WindowPresenter::StatusText() const {
  if (copy_.Active()) return copyStatus_;
  return RunStatusShown(run_.StatusText());
}

// Each box waits for the user: the list shows every row before it.
void WindowPresenter::ShowWalkError(std::string_view description) {
  ShowPendingRows();
  view_.ShowBox(VisibleText(description), WindowView::BoxIcon::Error);
}

bool WindowPresenter::ShowLoadErrorOrMute(std::string_view description) {
  ShowPendingRows();
  return view_.ShowBoxWithCheckBox(LoadFailureText(VisibleText(description)), kMuteLoadErrors);
}

void WindowPresenter::ShowStartError(std::string_view text) {
  view_.ShowBox(VisibleText(text), WindowView::BoxIcon::Warning);
}

void WindowPresenter::RowsCleared() {
  // Both counts must go back to zero with the list: if 40 rows were followed by a new run of 40,
  // RowsPending would compare 40 with 40 and the new rows would not be shown.
  shownRows_ = 0;
  summarizedRows_ = 0;
  rowsShownAt_ = std::chrono::steady_clock::now();
  anyRun_ = true;
  view_.ShowAllRows();
  UpdateTextures();
  // The run is about to start: its summary counts from nothing, not "none found".
  UpdateSummary(RunPhase::Running);
}

void WindowPresenter::RunStarted() { UpdateDraining(); }

void WindowPresenter::UpdateDraining() {
  // Work of four kinds shares one loop. The view hears only of changes, so a copy that starts
  // during a walk does not start the loop a second time, and the walk's end does not stop it under
  // the copy.
  const bool wanted = run_.WalkActive() || details_.Loading() || copy_.Active() || !waitingOpens_.empty();
  if (wanted == draining_) return;
  draining_ = wanted;
  if (wanted) view_.StartDraining();
  else view_.StopDraining();
}

void WindowPresenter::RunEnded() {
  UpdateDraining();
  // The rows come up in the order the list remembers, with its arrow.
  list_.ApplySort();
  // The counts are set here because ShowAllRows hands over the whole list; otherwise the next
  // ShowPendingRows would announce the same rows again.
  shownRows_ = list_.Size();
  summarizedRows_ = list_.Rows().size();
  view_.ShowAllRows();
  UpdateTextures();
  UpdateSummary();
  view_.RunEnded();
}

bool WindowPresenter::RowsPending() const {
  // The first count is of rows the list displays, the second of all rows of the run. With
  // "Problems Only" on, ten new rows of which three have problems raise the first by 3 and the
  // second by 10; if none has, only the second tells that the summary is out of date.
  return list_.Size() != shownRows_ || list_.Rows().size() != summarizedRows_;
}

void WindowPresenter::ShowPendingRows() {
  if (list_.Size() != shownRows_) {
    shownRows_ = list_.Size();
    view_.ShowNewRows();
  }
  // Rows "Problems Only" hides count in the summary all the same.
  if (list_.Rows().size() != summarizedRows_) {
    summarizedRows_ = list_.Rows().size();
    UpdateSummary();
    UpdateTextures();
  }
  // Restarted even when nothing was new, so the next timed update in Drain is a full
  // kShowRowsEvery away.
  rowsShownAt_ = std::chrono::steady_clock::now();
}

void WindowPresenter::UpdateSummary(std::optional<RunPhase> phase) {
  // Without a given phase it is worked out: Running while the run goes on; after a run whose start
  // had no problem, Stopped if an abort was requested, else Finished; None in the remaining cases,
  // which also leaves the tooltip empty.
  if (!phase) {
    phase = RunPhase::None;
    if (run_.Running()) phase = RunPhase::Running;
    else if (anyRun_ && run_.StartProblem().empty()) phase = run_.AbortRequested() ? RunPhase::Stopped : RunPhase::Finished;
  }
  view_.ShowSummary(SummaryText(list_, *phase, run_.Kinds()), *phase == RunPhase::None ? "" : SummaryToolTip(list_));
}

void WindowPresenter::ClearRows() {
  list_.Clear();
  RowsCleared();
  // RowsCleared has just shown the summary as for a run about to start; none starts here, so it is
  // worked out again from the actual state.
  UpdateSummary();
}

void WindowPresenter::AddResultRow(const ResultRow& row) {
  ResultRow shown = row;
  shown.filename = NativeFilename(row);
  // The view is not told here; the row shows with the next ShowPendingRows.
  list_.Append(std::move(shown));
}

// --- Keys and the list's events ----------------------------------------------

EnterAction WindowPresenter::Enter(EnterTarget target) {
  switch (target) {
    case EnterTarget::ModPath:
    case EnterTarget::SubPath:
    case EnterTarget::GameRoot: StartIfIdle(); return EnterAction::Start;
    case EnterTarget::List:
      ShowDetails();
      return EnterAction::ShowDetails;
    case EnterTarget::StartButton: return EnterAction::ClickStart;
    case EnterTarget::BrowseButton: return EnterAction::ChooseModPath;
    case EnterTarget::Other: return EnterAction::None;
  }
  return EnterAction::None;
}

void WindowPresenter::Escape() {
  // A copy that is already stopping no longer takes the key, so a second Escape reaches the run.
  if (copy_.Active() && !copy_.Stopping()) {
    copy_.Stop();
    ShowEntryCopyProgress();
  } else if (run_.Running()) {
    StartClicked();
  }
}

bool WindowPresenter::HeaderClicked(int column) {
  // The range is checked before the cast, so no value outside the columns becomes a Column.
  if (column < 0 || column >= kColumnCount || run_.Running()) return false;
  ShowPendingRows();
  return run_.HeaderClicked(static_cast<Column>(column));
}

void WindowPresenter::RowPressed(size_t position) {
  if (position >= list_.Size()) return;
  // Compared before Press, which makes this row the pressed one and would turn every press into a
  // repeat.
  const bool again = list_.PressedRow() == std::optional<RowHandle>(list_.HandleAt(position));
  list_.Press(position);
  // An unreadable row's Error cell is empty, as designed: the status bar
  // says why it could not be read, once for each row pressed.
  const ResultRow& row = list_.RowAt(position);
  if (row.readFailed && !again) {
    view_.ShowNotice("Could not be read: " +
                     VisibleText(row.loadError.empty() ? std::string("no reason given") : row.loadError));
  }
}

void WindowPresenter::DoubleClicked(std::optional<size_t> position, int column) {
  // A double click on a row acts on that row, as its first click made it the pressed row.
  if (position) RowPressed(*position);
  if (position && column == static_cast<int>(Column::Error)) ShowDetails();
  else OpenFile();
}

ContextMenuState WindowPresenter::ContextMenu() const {
  // Wherever the button is released, the menu acts on the pressed row. It also
  // opens while "Problems Only" hides the pressed row, so the toggle stays in
  // reach; the row's own commands are greyed then.
  return {list_.PressedRowInRun(), list_.PressedRowShown() != nullptr, list_.ProblemsOnly(), list_.RelativePaths(),
          list_.ShowsOnly()};
}

// --- The textures' tab ----------------------------------------------------------

void WindowPresenter::UpdateTextures() {
  if (textures_.Update(list_)) view_.ShowTextureRows();
}

bool WindowPresenter::TextureHeaderClicked(int column) {
  // Refused as long as a walk is active, even when Running() is already false.
  if (run_.WalkActive() || column < 0 || column >= static_cast<int>(kTextureColumnCount)) return false;
  textures_.HeaderClicked(static_cast<TextureColumn>(column));
  view_.ShowTextureRows();
  return true;
}

void WindowPresenter::TexturePressed(size_t position) {
  // Press indexes the display order without a check of its own, so a position past the end must be
  // stopped here.
  if (position < textures_.Size()) textures_.Press(position);
}

TextureMenuState WindowPresenter::TextureContextMenu() const {
  const TextureRow* row = textures_.PressedRow();
  return {row != nullptr, row != nullptr && row->found};
}

void WindowPresenter::OpenTextureFile() {
  const TextureRow* row = textures_.PressedRow();
  if (row == nullptr || !row->found) return;
  OpenOrCopy(OpenPathOrCopy(desktop_, textures_.FullPath(*row)));
}

void WindowPresenter::OpenTextureFolder() {
  const TextureRow* row = textures_.PressedRow();
  if (row == nullptr || !row->found) return;
  ShowOpenResult(OpenFolderOf(desktop_, fs_, textures_.FullPath(*row)), true);
}

void WindowPresenter::CopyTexturePath() {
  const TextureRow* row = textures_.PressedRow();
  if (row == nullptr) return;
  // FullPath is empty for a texture not found, so the path as the row has it is copied instead.
  desktop_.CopyText(row->found ? textures_.FullPath(*row) : row->path);
}

void WindowPresenter::ShowTextureMeshes() {
  const TextureRow* row = textures_.PressedRow();
  if (row == nullptr) return;
  ShowPendingRows();
  const std::vector<size_t> meshes = textures_.MeshRowsOf(*row);
  list_.ShowOnly(meshes, row->path);
  // The filter changes the list's size, say from 200 to 3; without this the next ShowPendingRows
  // would take the difference for new rows.
  shownRows_ = list_.Size();
  view_.ShowAllRows();
  view_.ShowMeshesTab();
  view_.ShowNotice(ShowMeshesText(*row, list_.Size()));
}

void WindowPresenter::ShowAllMeshes() {
  if (!list_.ShowsOnly()) return;
  ShowPendingRows();
  list_.ShowAll();
  shownRows_ = list_.Size();
  view_.ShowAllRows();
}

void WindowPresenter::ShowTextureDetails() {
  const TextureRow* row = textures_.PressedRow();
  if (row == nullptr) return;
  view_.ShowDetails(TextureDetailsOf(*row, textures_, list_));
}

// --- Commands -----------------------------------------------------------------

void WindowPresenter::OpenFile() { OpenOrCopy(vellmark::OpenFile(list_, desktop_)); }

void WindowPresenter::OpenOrCopy(const OpenResult& result) {
  if (result.outcome != OpenResult::Outcome::Copy) {
    ShowOpenResult(result, false);
    return;
  }
  // The entry being copied already goes on; another stops it.
  if (copy_.Active() && copy_.Path() == result.path && !copy_.Stopping()) return;
  // Reached also for the same path when its copy is being stopped: the copy then starts anew.
  copy_.Start(archives_, result.path, copyLimits_);
  ShowEntryCopyProgress();
  UpdateDraining();
}

void WindowPresenter::ShowEntryCopyProgress() {
  const std::string text = EntryCopyProgressText(copy_.Path(), copy_.Copied(), copy_.Total(), copy_.Stopping());
  // Drains come far more often than the text changes, so an equal text is not sent again.
  // StatusText() returns this same string while the copy lasts.
  if (text == copyStatus_) return;
  copyStatus_ = text;
  view_.SetStatusText(text);
}

void WindowPresenter::TakeEntryCopy() {
  if (!copy_.Active()) return;
  const std::string entry = copy_.Path();
  std::optional<EntryCopyResult> copy = copy_.Take();
  if (!copy) {
    ShowEntryCopyProgress();
    return;
  }
  // Cleared so that a later copy with the same first text is not taken for one already shown.
  copyStatus_.clear();
  UpdateDraining();
  // The run's text goes back before the outcome is told, so that a notice from the switch below is
  // not overwritten by it.
  view_.SetStatusText(StatusText());
  using Outcome = EntryCopyResult::Outcome;
  switch (copy->outcome) {
    case Outcome::Copied: ShowOpenResult(OpenEntryCopy(desktop_, copy->copy, entry), false); break;
    case Outcome::NotInArchive: ShowOpenResult(OpenPlainFile(desktop_, entry), false); break;
    case Outcome::TooLarge: ShowOpenResult({OpenResult::Outcome::Refused, entry, copy->reason, {}}, false); break;
    case Outcome::Failed:
      ShowOpenResult(
          {OpenResult::Outcome::Refused, entry, "It could not be copied out of its archive: " + copy->reason, {}},
          false);
      break;
    case Outcome::Stopped: view_.ShowNotice(EntryCopyStoppedText(entry)); break;
  }
}
void WindowPresenter::OpenFolder() { ShowOpenResult(vellmark::OpenFolder(list_, desktop_, fs_), true); }

void WindowPresenter::ShowOpenResult(const OpenResult& result, bool folder) {
  if (result.outcome == OpenResult::Outcome::Waiting) {
    // Kept with its folder flag, since the late answer carries only the path to find it by and the
    // failure text depends on the flag.
    waitingOpens_.push_back({result, folder});
    UpdateDraining();
    return;
  }
  if (result.outcome == OpenResult::Outcome::Failed || result.outcome == OpenResult::Outcome::Refused) {
    view_.ShowBox(OpenFailedText(result, folder), WindowView::BoxIcon::Warning);
  } else if (!result.copyOf.empty()) {
    view_.ShowNotice(OpenedCopyText(result));
  }
}

// Each answer goes to the oldest open of its path still waiting. A drain
// from the loop of the box shown for one takes no more: one box at a time.
void WindowPresenter::TakeOpenAnswers() {
  if (waitingOpens_.empty() || takingAnswers_) return;
  takingAnswers_ = true;
  for (const DesktopServices::LateAnswer& answer : desktop_.TakeLateAnswers()) {
    const auto waiting = std::find_if(waitingOpens_.begin(), waitingOpens_.end(),
                                      [&](const WaitingOpen& open) { return open.result.path == answer.path; });
    if (waiting == waitingOpens_.end()) continue;
    // Moved out and erased before the result is shown: ShowOpenResult may append to waitingOpens_,
    // or show a box whose loop does, and the iterator would no longer be valid.
    const WaitingOpen open = std::move(*waiting);
    waitingOpens_.erase(waiting);
    ShowOpenResult(LateOpenResult(open.result, answer), open.folder);
  }
  takingAnswers_ = false;
  UpdateDraining();
}

void WindowPresenter::CopyToClipboard() { vellmark::CopyToClipboard(list_, desktop_, view_.SelectedPositions()); }

void WindowPresenter::ShowDetails() {
  const ResultRow* row = list_.PressedRowShown();
  if (row == nullptr) return;
  // Fast Mode and the thresholds come from the run, not from the controls, which may have changed
  // since.
  details_.Start(*row, archives_, run_.FastMode(), run_.Thresholds());
  view_.ShowDetails(vellmark::DetailsLoading(*row, run_.FastMode(), run_.Thresholds()));
  UpdateDraining();
}

void WindowPresenter::TakeDetails() {
  if (std::optional<RowDetails> details = details_.Take()) {
    view_.UpdateDetails(*details);
    UpdateDraining();
  }
}

void WindowPresenter::SetProblemsOnly(bool on) {
  if (on == list_.ProblemsOnly()) return;
  // Rows still pending are announced under the old filter first, so the counts match the list
  // before its size changes.
  ShowPendingRows();
  list_.SetProblemsOnly(on);
  shownRows_ = list_.Size();
  view_.ShowAllRows();
  UpdateSummary();
}

bool WindowPresenter::SetRelativePaths(bool on) {
  if (on == list_.RelativePaths()) return false;
  list_.SetRelativePaths(on);
  return true;
}

void WindowPresenter::SettingsWritten(const std::optional<std::string>& failure) {
  if (!failure || settingsFailureShown_) return;
  settingsFailureShown_ = true;
  view_.ShowNotice("The settings could not be saved, so the inputs will not be remembered: " + VisibleText(*failure));
}

void WindowPresenter::ApplyListSettings(const WindowSettings& settings) {
  list_.SetSortState(settings.sortKey, settings.sortOrder);
  list_.SetRelativePaths(settings.relativePaths);
}

void WindowPresenter::ListSettingsTo(WindowSettings& settings) const {
  settings.sortKey = list_.SortKey();
  settings.sortOrder = list_.Order();
  settings.relativePaths = list_.RelativePaths();
}

std::string WindowPresenter::DefaultSaveName() {
  const MeshKindSet kinds = view_.Inputs().kinds;
  const int entry = MeshTypeOf(kinds);
  // An index past the end of kMeshKinds stands for no single kind, which gives "vellmark-all.csv".
  return "vellmark-" + std::string(entry < static_cast<int>(kMeshKinds.size()) ? ExtensionOf(kMeshKinds[static_cast<size_t>(entry)].kind) : "all") + ".csv";
}

WindowPresenter::SaveText WindowPresenter::TextToSave(std::string_view path, ReportFormat chosen) {
  // Brought up to date first, so the selected positions and the list they index belong to the same
  // rows.
  ShowPendingRows();
  const std::vector<size_t> rows = RowsToSave(list_, view_.SelectedPositions());
  const ReportFormat format = SaveFormatOf(path, chosen);
  std::vector<ReportOptions::Setting> settings;
  // Only the HTML report gets the settings, taken from the request of the run that made the rows.
  if (format == ReportFormat::Html) settings = ReportSettingsOf(run_.Request(), list_.ProblemsOnly());
  return {SaveListText(list_, rows, format, settings), rows.size()};
}

bool WindowPresenter::SaveEnded(std::string_view path, size_t rows, const std::optional<std::string>& failure) {
  if (failure) {
    view_.ShowBox("Could not save the list to:\n" + std::string(path) + "\n" + *failure, WindowView::BoxIcon::Warning);
    return false;
  }
  // Either separator counts: "out/lists/a.csv" gives "out/lists". A bare file name leaves the
  // remembered folder as it was, and so does a failed save, which has returned above.
  const size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos) saveFolder_ = path.substr(0, cut);
  view_.ShowNotice("Saved " + Decimal(static_cast<int64_t>(rows)) + (rows == 1 ? " row to " : " rows to ") +
                   std::string(path));
  return true;
}

}  // namespace vellmark
