#pragma once
// frmMain on the Windows API: the system's own controls (buttons, text
// boxes, a drop-down list, a check box, a report-style list view in virtual
// mode, a status bar), their layout at the monitor's DPI, and their
// messages. What the window does with them (the run, the list's rules, the
// commands and their texts) is its WindowPresenter's: the scan runs on
// threads of its own, and a timer of the message loop (WM_TIMER) takes its
// events in batches, so the window's messages run between them.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows_api.h"
// After <windows.h>.
#include <commctrl.h>

#include "report/report_options.h"
#include "win32/control_ids_win32.h"
#include "win32/details_window_win32.h"
#include "win32/input_controls_win32.h"
#include "win32/result_view_win32.h"
#include "win32/texture_view_win32.h"
#include "window/desktop_services.h"
#include "window/list_layout.h"
#include "window/result_list.h"
#include "window/row_commands.h"
#include "window/row_details.h"
#include "window/run_controller.h"
#include "window/window_presenter.h"
#include "window/window_settings.h"

namespace vellmark {

class Win32MainWindow final : public WindowView {
 public:
  // The control identifiers (also the dialog-style ids the tests look for).
  using ControlId = Win32ControlId;
  using enum Win32ControlId;
  // The context menu's commands, the designed ones first, and the keys'.
  enum MenuId : int {
    kMnuOpenFile = 200,
    kMnuOpenFolder,
    kMnuCopyToClipboard,
    kMnuShowDetails,
    kMnuProblemsOnly,
    kMnuRelativePaths,
    kMnuSaveListAs,
    kMnuShowAllMeshes,
    // The textures' menu.
    kMnuTexOpenFile,
    kMnuTexOpenFolder,
    kMnuTexCopyPath,
    kMnuTexShowMeshes,
    kMnuTexShowDetails,
  };
  // programFolder: the folder that holds the executable (native path, UTF-8).
  // settings: where the inputs, the window's place and the list's columns
  // are remembered between sessions; null remembers nothing. homeFolder:
  // the Mod Path proposed when the designed default is a system folder.
  Win32MainWindow(HINSTANCE instance, const FileSystem& fs, DesktopServices& desktop,
                  std::string_view programFolder, SettingsStore* settings = nullptr,
                  std::string_view homeFolder = {});
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // Creates the window, centred on the screen, hidden; false when the
  // system refuses.
  bool Create();
  HWND Handle() const { return hwnd_; }
  HWND Control(ControlId id) const { return GetDlgItem(hwnd_, id); }
  // The main loop: runs until the window is gone; returns the exit code.
  static int RunMessageLoop(HWND window);
  // The show command for the first ShowWindow: maximized when it was so at
  // the end of the last session.
  int ShowCommand(int requested) const;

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
  void ShowTextureRows() override;
  void ShowMeshesTab() override;
  // The tab shown below the inputs: the meshes' list (0) or the textures (1).
  void ShowTab(int tab);

  // Empties the list, and appends a row to it, as a scan does (tests).
  void ClearRows() { presenter_.ClearRows(); }
  void AddResultRow(const ResultRow& row) { presenter_.AddResultRow(row); }
  // Shows the rows added since the list last showed them.
  void ShowPendingRows() { presenter_.ShowPendingRows(); }

  // What the controls trigger; callable directly (tests).
  void StartClicked();             // cmdStart: Start, or Stop during a run
  void HeaderClicked(int column);  // 0-based column; ignored while a scan runs
  void SetProblemsOnly(bool on);   // mnuProblemsOnly and Ctrl+P
  void SetRelativePaths(bool on);  // mnuRelativePaths
  void SaveListAs();               // mnuSaveListAs and Ctrl+S: asks for a file, then SaveListTo
  void ChooseModPath();            // the "..." button and Ctrl+O
  // Writes the rows to save (RowsToSave) to path (UTF-8), in the format its
  // name asks for, else chosen; says so in a box when it cannot. Returns
  // whether the file was written.
  bool SaveListTo(const std::string& path, ReportFormat chosen);
  // The Mod Path, as given on the command line.
  void SetModPath(std::string_view path);
  // The summary's full text (the status bar's second part).
  const std::string& SummaryShown() const { return summary_; }
  // The details window, once shown; null before.
  HWND DetailsWindow() const { return details_.Handle(); }

  WindowPresenter& Presenter() { return presenter_; }
  const RunController& Run() const { return presenter_.Run(); }
  const ResultList& List() const { return list_; }
  UINT Dpi() const { return dpi_; }
  // A length in pixels at 96 DPI, at the window's DPI.
  int Scale(int pixels) const;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleNotify(NMHDR* header);
  void CreateControls();
  void MakeFonts();
  void LayOut();
  // The smallest outer size (MinimumOuterSize), in device pixels.
  WindowExtent MinimumSize() const;
  void ShowContextMenu(POINT screen);
  void ShowTextureMenu(POINT screen);
  LRESULT HandleTextureNotify(NMHDR* header);
  bool TranslateForWindow(MSG& msg);
  void HandleDialogKey(int id);
  void LayOutStatusParts();
  void ApplySettings(const WindowSettings& settings);
  WindowSettings CurrentSettings();
  void DroppedFiles(HANDLE drop);  // an HDROP

  HINSTANCE instance_;
  std::string programFolder_;
  SettingsStore* settings_;
  std::string homeFolder_;
  WindowPresenter presenter_;
  ResultList& list_;  // the presenter's
  Win32ResultView listView_;
  Win32TextureView textureView_;
  Win32DetailsWindow details_;
  std::string summary_;
  bool startMaximized_ = false;
  InputRow inputRow_;

  HWND hwnd_ = nullptr;
  Win32InputControls inputs_;
  HWND lstList_ = nullptr;
  HWND tabLists_ = nullptr;
  HWND lstTextures_ = nullptr;
  HMENU mnuTextures_ = nullptr;
  HWND stsMain_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HMENU mnuContext_ = nullptr;  // the hidden "Dummy" menu; its first popup is the context menu
  HFONT font_ = nullptr;
  HFONT boldFont_ = nullptr;
  UINT dpi_ = 96;
  bool waitCursor_ = false;
  bool quitOnDestroy_ = true;  // closing the window ends the message loop
  HWND focusBeforeDeactivate_ = nullptr;
};

}  // namespace vellmark
