#pragma once
// frmMain on Qt Widgets: the widgets, their layout and events, and the
// desktop. What the window does with them (the run, the list's rules, the
// commands) is the shared window layer's: the scan runs on threads of its
// own, the Start click takes its rows in batches, and queued events (Stop,
// close, resize, the list's events) run every few milliseconds meanwhile.

#include <QElapsedTimer>
#include <QWidget>

#include <span>
#include <vector>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "qt/result_model.h"
#include "window/app_info.h"
#include "window/desktop_services.h"
#include "window/result_list.h"
#include "window/row_commands.h"
#include "window/run_controller.h"
#include "window/window_settings.h"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSettings;
class QStatusBar;
class QToolButton;
class QTreeView;

namespace vellmark {

class DetailsDialog;

class MainWindow : public QWidget, public RunView {
  Q_OBJECT

 public:
  // Design client size and minimum outer size, in pixels.
  static constexpr int kDesignWidth = 897;
  static constexpr int kDesignHeight = 660;
  static constexpr int kMinOuterWidth = 500;
  static constexpr int kMinOuterHeight = 300;
  // How often, at most, rows added during a scan are shown (milliseconds).
  static constexpr int kShowRowsEveryMs = 100;
  // How often, at most, the run's input polls the window system for input
  // and paint (milliseconds); events posted inside the program are
  // delivered every time.
  static constexpr int kPollEveryMs = 10;

  // How long a notice (a list saved) stands in the status bar before the
  // run's own text comes back (milliseconds).
  static constexpr int kNoticeMs = 6000;

  // programFolder: the folder that holds the executable (native path).
  // settings: where the inputs, the window's place and the list's columns
  // are remembered from one session to the next; null remembers nothing and
  // opens as designed.
  MainWindow(const FileSystem& fs, DesktopServices& desktop, std::string_view programFolder,
             QSettings* settings = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  // RunView
  void SetButtonCaption(std::string_view caption) override;
  void SetWaitCursor(bool wait) override;
  void SetStatusText(std::string_view text) override;
  void ProcessEvents() override;
  bool FastModeChecked() override;
  MeshKind SelectedKind() override;
  std::string ModPathText() override;
  std::string SubPathText() override;
  void ShowLoadError(std::string_view description) override;
  void ShowWalkError(std::string_view description) override;
  void CloseWindow() override;
  void RowsCleared() override;
  bool ShowLoadErrorOrMute(std::string_view description) override;
  void ShowStartError(std::string_view text) override;
  void RunEnded() override;

  // Empties the list, and appends a row to it, as a scan does (tests,
  // benchmarks).
  void ClearRows();
  void AddResultRow(const ResultRow& row);

  // What the controls trigger; callable directly (tests, benchmarks).
  void StartClicked();             // cmdStart: Start, or Stop during a run
  void HeaderClicked(int column);  // 0-based column; ignored while a scan runs
  void OpenFile();                 // mnuOpenFile and a double click in the list
  void OpenFolder();               // mnuOpenFolder
  void CopyToClipboard();          // mnuCopyToClipboard and Ctrl+C in the list
  void ShowDetails();              // mnuShowDetails, Enter in the list, a double click on an Error cell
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
  // Writes what the window remembers to its settings (also done on close).
  void SaveSettings();

  const RunController& Run() const { return run_; }
  // Threads that load files during the scans to come (RunController::SetJobs;
  // 0, the window's choice, for one per core).
  void SetScanJobs(int jobs) { run_.SetJobs(jobs); }
  // How often queued events run during the scans to come
  // (RunController::SetInputEvery).
  void SetScanInputEvery(std::chrono::milliseconds every) { run_.SetInputEvery(every); }
  ResultModel& Model() { return *model_; }
  // The row last pressed in the list, if any (it may belong to an earlier run).
  std::optional<RowHandle> SelItem() const { return list_.SelItem(); }
  // The rows selected in the list (display positions, top to bottom).
  std::vector<size_t> SelectedPositions() const;
  DetailsDialog* Details() const { return details_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void LayOut();
  void KeepMinimumOuterSize();
  void CreateAdditions();
  void ApplySettings(const WindowSettings& settings);
  WindowSettings CurrentSettings() const;
  void UpdateSummary();
  void FitSummary();
  void ShowNotice(const QString& text);
  void ShowOpenFailure(const OpenResult& result, bool folder);
  // Selects SelItem's row in the view again after the rows shown changed.
  void ReselectSelItem();
  // Starts a scan when none is going (Enter in Mod Path or Sub Path).
  void StartIfIdle();
  // A folder dropped on the window, when exactly one is.
  static QString DroppedFolder(const QMimeData* data);

  DesktopServices& desktop_;
  ResultList list_;
  ResultModel* model_;  // owned by the window (Qt parent)
  RunController run_;
  QElapsedTimer sinceRowsShown_;
  QElapsedTimer sincePolled_;
  const FileSystem& fs_;
  QSettings* settings_;
  bool anyRun_ = false;
  int lastListWidth_;  // the list's width at the last layout
  QString saveFolder_;

  QPushButton* cmdStart_;
  QLineEdit* txtModPath_;
  std::array<QLabel*, 3> labModPath_{};
  QTreeView* lstList_;
  QStatusBar* stsMain_;
  QComboBox* cbbType_;
  QLineEdit* txtSubPath_;
  QCheckBox* chkFastMode_;
  QMenu* mnuContext_;
  QAction* mnuOpenFile_;
  QAction* mnuOpenFolder_;
  QAction* mnuCopyToClipboard_;
  QAction* mnuShowDetails_;
  QAction* mnuProblemsOnly_;
  QAction* mnuRelativePaths_;
  QAction* mnuSaveListAs_;
  QAction* actChooseModPath_;
  QAction* actStop_;
  QLabel* stsSummary_;
  QToolButton* cmdModPathBrowse_;
  DetailsDialog* details_;
};

}  // namespace vellmark
