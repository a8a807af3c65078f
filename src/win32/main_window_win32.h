#pragma once
// frmMain on the Windows API: the system's own controls (buttons, text
// boxes, a drop-down list, a check box, a report-style list view in virtual
// mode, a status bar), their layout at the monitor's DPI, and their
// messages. What the window does with them (the run, the list's rules, the
// commands) is the shared window layer's: the scan runs on the window's
// thread inside the Start click, and the messages that queue up meanwhile
// (Stop, close, resize, the list's events) run at the scan's checkpoints.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/windows_api.h"
// After <windows.h>.
#include <commctrl.h>

#include "window/desktop_services.h"
#include "window/result_list.h"
#include "window/run_controller.h"

namespace vellmark {

class Win32MainWindow final : public RunView {
 public:
  // Design client size, minimum outer size and margins, in pixels at 96 DPI.
  static constexpr int kDesignWidth = 897;
  static constexpr int kDesignHeight = 660;
  static constexpr int kMinOuterWidth = 500;
  static constexpr int kMinOuterHeight = 300;
  // How often, at most, rows added during a scan are shown (milliseconds).
  static constexpr int kShowRowsEveryMs = 100;
  // How often, at most, a yield polls the message queue (milliseconds).
  static constexpr int kPollEveryMs = 10;

  // The control identifiers (also the dialog-style ids the tests look for).
  enum ControlId : int {
    kCmdStart = 100,
    kTxtModPath,
    kLabModPath0,
    kLstList,
    kStsMain,
    kCbbType,
    kTxtSubPath,
    kLabModPath1,
    kLabModPath2,
    kChkFastMode,
  };
  // The context menu's commands.
  enum MenuId : int { kMnuOpenFile = 200, kMnuOpenFolder, kMnuCopyToClipboard };

  // programFolder: the folder that holds the executable (native path, UTF-8).
  Win32MainWindow(HINSTANCE instance, const FileSystem& fs, DesktopServices& desktop,
                  std::string_view programFolder);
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

  // Empties the list, and appends a row to it, as a scan does (tests).
  void ClearRows();
  void AddResultRow(const ResultRow& row);
  // Shows the rows added since the list last showed them.
  void ShowPendingRows();

  // What the controls trigger; callable directly (tests).
  void StartClicked();             // cmdStart: Start, or Stop during a run
  void HeaderClicked(int column);  // 0-based column; ignored while a scan runs
  void OpenFile();                 // mnuOpenFile and a double click in the list
  void OpenFolder();               // mnuOpenFolder
  void CopyToClipboard();          // mnuCopyToClipboard

  const RunController& Run() const { return run_; }
  const ResultList& List() const { return list_; }
  UINT Dpi() const { return dpi_; }
  // A length in pixels at 96 DPI, at the window's DPI.
  int Scale(int pixels) const;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleNotify(NMHDR* header);
  LRESULT CustomDraw(NMLVCUSTOMDRAW* draw);
  void CreateControls();
  void MakeFonts();
  void PlaceControls();
  void LayOut();
  void ShowContextMenu(POINT screen);
  void ShowSortIndicator();
  void SelectShownRow();
  void ShowErrorBox(std::string_view text);
  const wchar_t* CellBuffer(size_t position, int column);

  HINSTANCE instance_;
  DesktopServices& desktop_;
  std::string programFolder_;
  ResultList list_;
  RunController run_;

  HWND hwnd_ = nullptr;
  HWND cmdStart_ = nullptr;
  HWND txtModPath_ = nullptr;
  HWND labModPath_[3] = {};
  HWND lstList_ = nullptr;
  HWND stsMain_ = nullptr;
  HWND cbbType_ = nullptr;
  HWND txtSubPath_ = nullptr;
  HWND chkFastMode_ = nullptr;
  HMENU mnuContext_ = nullptr;  // the hidden "Dummy" menu; its first popup is the context menu
  HFONT font_ = nullptr;
  HFONT boldFont_ = nullptr;
  UINT dpi_ = 96;
  bool waitCursor_ = false;
  bool quitOnDestroy_ = true;  // closing the window ends the message loop
  HWND focusBeforeDeactivate_ = nullptr;

  size_t shownRows_ = 0;  // rows the list view has been told about
  std::chrono::steady_clock::time_point rowsShownAt_;
  std::chrono::steady_clock::time_point polledAt_;
  // Texts handed to the list view for drawing; each stays valid until the
  // list asks for more cells than the ring holds.
  std::wstring cellTexts_[8];
  size_t nextCellText_ = 0;
};

}  // namespace vellmark
