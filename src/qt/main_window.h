#pragma once
// frmMain on Qt Widgets: the widgets, their layout and events, and the
// desktop. What the window does with them (the run, the list's rules, the
// commands and their texts) is its WindowPresenter's: the scan runs on
// threads of its own, and a timer of Qt's event loop takes its events in
// batches, so the window's input runs between them.

#include <QTimer>
#include <QWidget>

#include <span>
#include <vector>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "qt/input_controls.h"
#include "qt/result_model.h"
#include "qt/result_view.h"
#include "qt/texture_view.h"
#include "window/app_info.h"
#include "window/desktop_services.h"
#include "window/list_layout.h"
#include "window/result_list.h"
#include "window/row_commands.h"
#include "window/run_controller.h"
#include "window/window_presenter.h"
#include "window/window_settings.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QLabel;
class QMenu;
class QSettings;
class QStatusBar;
class QTabBar;

namespace vellmark {

class DetailsDialog;

class MainWindow : public QWidget, public WindowView {
  Q_OBJECT

 public:
  // programFolder: the folder that holds the executable (native path).
  // settings: where the inputs, the window's place and the list's columns
  // are remembered from one session to the next; null remembers nothing and
  // opens as designed.
  MainWindow(const FileSystem& fs, DesktopServices& desktop, std::string_view programFolder,
             QSettings* settings = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  // WindowView
  void SetButtonCaption(std::string_view caption) override;
  void SetWaitCursor(bool wait) override;
  void SetStatusText(std::string_view text) override;
  void ShowNotice(std::string_view text) override;
  void ShowSummary(std::string_view text, std::string_view toolTip) override;
  WindowInputs Inputs() override;
  void ShowInputs(const WindowInputs& inputs) override;
  void ShowBox(std::string_view text, BoxIcon icon) override;
  bool ShowBoxWithCheckBox(std::string_view text, std::string_view checkBoxText) override;
  void ShowNewRows() override;
  void ShowAllRows() override;
  std::vector<size_t> SelectedPositions() const override;
  void ShowDetails(const RowDetails& details) override;
  void UpdateDetails(const RowDetails& details) override;
  void SaveSettings() override;
  void CloseWindow() override;
  void StartDraining() override;
  void StopDraining() override;
  void RunEnded() override;
  void ShowTextureRows() override;
  void ShowMeshesTab() override;

  // The tab shown below the inputs: the meshes' list (0) or the textures (1).
  void ShowTab(int tab);
  void TextureHeaderClicked(int column);  // 0-based column; ignored while a scan runs

  // Empties the list, and appends a row to it, as a scan does (tests,
  // benchmarks).
  void ClearRows();
  void AddResultRow(const ResultRow& row);

  // What the controls trigger; callable directly (tests, benchmarks).
  void StartClicked();             // cmdStart: Start, or Stop during a run
  void HeaderClicked(int column);  // 0-based column; ignored while a scan runs
  void SetProblemsOnly(bool on);   // mnuProblemsOnly and Ctrl+P
  void SetRelativePaths(bool on);  // mnuRelativePaths
  void SaveListAs();               // mnuSaveListAs and Ctrl+S: asks for a file, then SaveListTo
  void ChooseModPath();            // the "..." button and Ctrl+O
  // Writes the rows to save (RowsToSave) to path, in the format its name
  // asks for, else chosen; says so in a box when it cannot. Returns whether
  // the file was written.
  bool SaveListTo(const QString& path, ReportFormat chosen);
  // The Mod Path, as given on the command line.
  void SetModPath(const QString& path);

  WindowPresenter& Presenter() { return presenter_; }
  const RunController& Run() const { return presenter_.Run(); }
  // Threads that load files during the scans to come (RunController::SetJobs;
  // 0, the window's choice, for one per core).
  void SetScanJobs(int jobs) { presenter_.SetScanJobs(jobs); }
  ResultModel& Model() { return *model_; }
  // The row last pressed in the list, if any (it may belong to an earlier run).
  std::optional<RowHandle> PressedRow() const { return presenter_.List().PressedRow(); }
  DetailsDialog* Details() const { return details_; }

 signals:
  // A run has ended and its walk has returned.
  void runEnded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The constructor's steps.
  void SetLook();
  void BuildList();
  void BuildStatusBar();
  void BuildMenus();
  void Connect();
  void OpenAsDesigned();

  void LayOut();
  void KeepMinimumOuterSize();
  void ApplySettings(const WindowSettings& settings);
  WindowSettings CurrentSettings() const;
  void FitSummary();
  // Selects the pressed row in the view again after the rows shown changed.
  void ReselectPressedRow();
  // A folder dropped on the window, when exactly one is.
  static QString DroppedFolder(const QMimeData* data);

  WindowPresenter presenter_;
  ResultList& list_;    // the presenter's
  ResultModel* model_;  // owned by the window (Qt parent)
  QTimer drainTimer_;   // drains the run's events while a walk is active
  QSettings* settings_;
  InputRow inputRow_;  // the inputs' places

  InputControls inputs_;
  ResultView* lstList_;
  QStatusBar* stsMain_;
  QMenu* mnuContext_;
  QAction* mnuOpenFile_;
  QAction* mnuOpenFolder_;
  QAction* mnuCopyToClipboard_;
  QAction* mnuShowDetails_;
  QAction* mnuProblemsOnly_;
  QAction* mnuRelativePaths_;
  QAction* mnuSaveListAs_;
  QAction* mnuShowAllMeshes_;
  QTabBar* tabLists_;
  TextureModel* textureModel_;  // owned by the window (Qt parent)
  TextureView* lstTextures_;
  QMenu* mnuTextures_;
  QAction* mnuTexOpenFile_;
  QAction* mnuTexOpenFolder_;
  QAction* mnuTexCopyPath_;
  QAction* mnuTexShowMeshes_;
  QAction* mnuTexShowDetails_;
  QAction* actChooseModPath_;
  QAction* actStop_;
  QLabel* stsSummary_;
  DetailsDialog* details_;
};

}  // namespace vellmark
