#include "win32/main_window_win32.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <array>
#include <cwchar>

#include "platform/windows_file_system.h"
#include "util/text.h"
#include "window/app_info.h"
#include "win32/text_win32.h"

namespace vellmark {
namespace {

constexpr wchar_t kWindowClass[] = L"Vellmark.frmMain";
constexpr wchar_t kDetailsClass[] = L"Vellmark.frmDetails";
constexpr UINT_PTR kNoticeTimer = 1;
constexpr UINT_PTR kDrainTimer = 2;  // drains the run's events while a walk is active
constexpr int kIconResource = 1;  // the program's icon in the resource script
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
constexpr COLORREF kDarkRedColour = RGB(kDarkRed.r, kDarkRed.g, kDarkRed.b);


// Functions of newer Windows versions, looked up at run time so the program
// still starts where they are missing.
template <typename Fn>
Fn User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  // Through the generic function pointer type, which GCC accepts in a cast
  // between unrelated function types.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

int MetricForDpi(int index, UINT dpi) {
  using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
  static const auto forDpi = User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  return forDpi != nullptr ? forDpi(index, dpi) : GetSystemMetrics(index);
}

UINT DpiOfWindow(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(hwnd); dpi != 0) return dpi;
  }
  // Older systems: one DPI for every monitor.
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The outer size of a window whose client area is the given size.
SIZE OuterSize(int clientWidth, int clientHeight, UINT dpi) {
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustFn>("AdjustWindowRectExForDpi");
  RECT r{0, 0, clientWidth, clientHeight};
  if (adjustForDpi == nullptr || !adjustForDpi(&r, kWindowStyle, FALSE, kWindowExStyle, dpi)) {
    AdjustWindowRectEx(&r, kWindowStyle, FALSE, kWindowExStyle);
  }
  return {r.right - r.left, r.bottom - r.top};
}

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<size_t>(std::max(0, GetWindowTextLengthW(hwnd))) + 1, L'\0');
  const int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(0, n)));
  return text;
}

SIZE TextExtent(HWND control, HFONT font, const std::wstring& text) {
  SIZE size{0, 0};
  if (const HDC dc = GetDC(control)) {
    const HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
  }
  return size;
}

SIZE TextExtent(HWND control, HFONT font) { return TextExtent(control, font, WindowText(control)); }

// A fixed-pitch font for the details' trace, at the window's DPI.
HFONT MakeFixedFont(UINT dpi) {
  LOGFONTW font{};
  font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::wcsncpy(font.lfFaceName, L"Consolas", LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

// The lines joined as an EDIT control shows them, with "\r\n".
std::wstring EditText(const std::vector<std::string>& lines) {
  std::wstring text;
  for (const std::string& line : lines) {
    text += WideText(line);
    text += L"\r\n";
  }
  return text;
}

// Sent to the details window once the messages of the click that opened it
// are through: it takes the keyboard focus again.
constexpr UINT kTakeFocus = WM_APP + 1;
constexpr int kDetailsTextId = 1;

// The details window: an owned window around a read-only text, with a
// "Close" button (IDCANCEL, as Escape) below it on the right.
LRESULT CALLBACK DetailsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      const HWND text = GetDlgItem(hwnd, kDetailsTextId);
      const HWND close = GetDlgItem(hwnd, IDCANCEL);
      const int dpi = static_cast<int>(DpiOfWindow(hwnd));
      const int margin = MulDiv(6, dpi, 96);
      const int buttonWidth = MulDiv(75, dpi, 96);
      const int buttonHeight = MulDiv(23, dpi, 96);
      const int width = LOWORD(lParam);
      const int height = HIWORD(lParam);
      if (text != nullptr) MoveWindow(text, 0, 0, width, std::max(0, height - buttonHeight - 2 * margin), TRUE);
      if (close != nullptr) {
        MoveWindow(close, width - buttonWidth - margin, height - buttonHeight - margin, buttonWidth, buttonHeight, TRUE);
      }
      return 0;
    }
    case kTakeFocus:
      SetForegroundWindow(hwnd);
      SetFocus(GetDlgItem(hwnd, kDetailsTextId));
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) ShowWindow(hwnd, SW_HIDE);  // Escape
      return 0;
    case WM_CLOSE:
      ShowWindow(hwnd, SW_HIDE);  // kept for the next details
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

HFONT MakeTahoma(UINT dpi, LONG weight) {
  LOGFONTW font{};
  font.lfHeight = -MulDiv(825, static_cast<int>(dpi), 7200);  // 8.25 pt
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
  std::wcsncpy(font.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

}  // namespace

Win32MainWindow::Win32MainWindow(HINSTANCE instance, const FileSystem& fs, DesktopServices& desktop,
                                 std::string_view programFolder, SettingsStore* settings,
                                 std::string_view homeFolder)
    : instance_(instance),
      programFolder_(programFolder),
      settings_(settings),
      homeFolder_(homeFolder),
      presenter_(*this, fs, desktop),
      list_(presenter_.List()) {}

Win32MainWindow::~Win32MainWindow() {
  // Gone with its owner: no quit message for a loop that may run on.
  quitOnDestroy_ = false;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (mnuContext_ != nullptr) DestroyMenu(mnuContext_);
  if (font_ != nullptr) DeleteObject(font_);
  if (boldFont_ != nullptr) DeleteObject(boldFont_);
  if (fixedFont_ != nullptr) DeleteObject(fixedFont_);
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
}

int Win32MainWindow::Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

bool Win32MainWindow::Create() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(instance_, kWindowClass, &wc)) {
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Win32MainWindow::WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0,
                                             LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_SHARED));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0) return false;
  }

  // Created on the primary monitor, then sized for its DPI and centred there.
  const std::wstring caption = WideText(WindowCaption());
  if (CreateWindowExW(kWindowExStyle, kWindowClass, caption.c_str(), kWindowStyle, 0, 0, 200, 150, nullptr,
                      nullptr, instance_, this) == nullptr) {
    return false;
  }
  dpi_ = DpiOfWindow(hwnd_);
  columns_ = ListColumns(static_cast<int>(dpi_));
  MakeFonts();
  CreateControls();
  MakeColumnNeeds();

  const SIZE outer = OuterSize(Scale(kDesignClient.width), Scale(kDesignClient.height), dpi_);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT area{0, 0, outer.cx, outer.cy};
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) area = monitor.rcWork;
  const int left = area.left + std::max(0L, (area.right - area.left - outer.cx) / 2);
  const int top = area.top + std::max(0L, (area.bottom - area.top - outer.cy) / 2);
  SetWindowPos(hwnd_, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (settings_ != nullptr) ApplySettings(ReadWindowSettings(*settings_));
  LayOut();

  // Keys of the whole window; Enter and Escape come as IDOK and IDCANCEL.
  std::array<ACCEL, 3> keys = {{
      {FCONTROL | FVIRTKEY, 'P', kMnuProblemsOnly},
      {FCONTROL | FVIRTKEY, 'S', kMnuSaveListAs},
      {FCONTROL | FVIRTKEY, 'O', kCmdModPathBrowse},
  }};
  accelerators_ = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
  DragAcceptFiles(hwnd_, TRUE);
  return true;
}

int Win32MainWindow::ShowCommand(int requested) const {
  const bool plain = requested == SW_SHOWNORMAL || requested == SW_SHOWDEFAULT || requested == SW_SHOW;
  return startMaximized_ && plain ? SW_SHOWMAXIMIZED : requested;
}

void Win32MainWindow::MakeFonts() {
  const HFONT oldFont = font_;
  const HFONT oldBold = boldFont_;
  font_ = MakeTahoma(dpi_, FW_NORMAL);
  boldFont_ = MakeTahoma(dpi_, FW_BOLD);
  // Every control takes the window's font.
  EnumChildWindows(
      hwnd_,
      [](HWND child, LPARAM font) -> BOOL {
        SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(font_));
  if (oldFont != nullptr) DeleteObject(oldFont);
  if (oldBold != nullptr) DeleteObject(oldBold);
}

void Win32MainWindow::CreateControls() {
  // Created in tab index order, which is the order focus moves in; labels
  // and the status bar take no focus.
  const auto make = [&](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, ControlId id) {
    const HWND control = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
  };
  const std::wstring start = WideText(RunController::kStart);
  cmdStart_ = make(0, L"BUTTON", start.c_str(), WS_TABSTOP | BS_PUSHBUTTON, kCmdStart);
  txtModPath_ = make(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kTxtModPath);
  labModPath_[0] = make(0, L"STATIC", L"Mod Path:", SS_LEFT | SS_NOPREFIX, kLabModPath0);
  lstList_ = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                  WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, kLstList);
  stsMain_ = make(0, STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP | SBARS_TOOLTIPS, kStsMain);
  cbbType_ = make(0, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kCbbType);
  txtSubPath_ = make(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kTxtSubPath);
  labModPath_[1] = make(0, L"STATIC", L"Sub Path:", SS_LEFT | SS_NOPREFIX, kLabModPath1);
  labModPath_[2] = make(0, L"STATIC", L"Mesh Type:", SS_LEFT | SS_NOPREFIX, kLabModPath2);
  chkFastMode_ = make(0, L"BUTTON", L"Fast Mode", WS_TABSTOP | BS_AUTOCHECKBOX, kChkFastMode);
  cmdModPathBrowse_ = make(0, L"BUTTON", L"...", WS_TABSTOP | BS_PUSHBUTTON, kCmdModPathBrowse);
  chkReadArchives_ = make(0, L"BUTTON", L"Read Archives", WS_TABSTOP | BS_AUTOCHECKBOX, kChkReadArchives);
  // Paths are kept whole, however long: the edit controls' own limit is
  // 30,000 characters.
  for (const HWND edit : {txtModPath_, txtSubPath_}) SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);

  // Rows can be selected together for copy and save; columns dragged into
  // another order; a row's findings and failure show as its tip.
  ListView_SetExtendedListViewStyle(lstList_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP |
                                                  LVS_EX_HEADERDRAGDROP | LVS_EX_INFOTIP);
  fittingColumns_ = true;  // the designed widths, fitted at the first layout
  for (int c = 0; c < kColumnCount; ++c) {
    std::wstring title = WideText(kColumnTitles[static_cast<size_t>(c)]);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = Scale(kColumnWidths[static_cast<size_t>(c)]);
    column.pszText = title.data();
    column.iSubItem = c;
    ListView_InsertColumn(lstList_, c, &column);
  }
  fittingColumns_ = false;

  // The context menu: the hidden "Dummy" menu's entries.
  mnuContext_ = CreatePopupMenu();
  AppendMenuW(mnuContext_, MF_STRING, kMnuOpenFile, L"Open File");
  AppendMenuW(mnuContext_, MF_STRING, kMnuOpenFolder, L"Open Folder");
  AppendMenuW(mnuContext_, MF_STRING, kMnuCopyToClipboard, L"Copy To Clipboard\tCtrl+C");
  AppendMenuW(mnuContext_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(mnuContext_, MF_STRING, kMnuShowDetails, L"Show Details\tEnter");
  AppendMenuW(mnuContext_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(mnuContext_, MF_STRING, kMnuProblemsOnly, L"Problems Only\tCtrl+P");
  AppendMenuW(mnuContext_, MF_STRING, kMnuRelativePaths, L"Paths Relative To Mod Path");
  AppendMenuW(mnuContext_, MF_STRING, kMnuSaveListAs, L"Save List As...\tCtrl+S");

  // The window opens with the proposed mod root and the kinds.
  SetWindowTextW(txtModPath_, WideText(ProposedModRoot(programFolder_, homeFolder_)).c_str());
  for (int entry = 0; entry < kMeshTypeCount; ++entry) {
    SendMessageW(cbbType_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideText(MeshTypeEntry(entry)).c_str()));
  }
  SendMessageW(cbbType_, CB_SETCURSEL, 0, 0);
  PlaceControls();
  SetFocus(cmdStart_);
}

void Win32MainWindow::PlaceControls() {
  // The design's places, moved right where a text needs more room
  // (LayOutInputRow); texts measured at the window's DPI, the rule at 96.
  const auto at96 = [&](int pixels) { return MulDiv(pixels, 96, static_cast<int>(dpi_)); };
  int longestKind = 0;
  const auto kinds = static_cast<int>(SendMessageW(cbbType_, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < kinds; ++i) {
    std::wstring entry(static_cast<size_t>(std::max(0, static_cast<int>(SendMessageW(cbbType_, CB_GETLBTEXTLEN, i, 0)))) + 1,
                       L'\0');
    const auto n = static_cast<int>(SendMessageW(cbbType_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data())));
    entry.resize(static_cast<size_t>(std::max(0, n)));
    longestKind = std::max(longestKind, static_cast<int>(TextExtent(cbbType_, font_, entry).cx));
  }
  inputRow_ = LayOutInputRow(
      {.modLabel = at96(TextExtent(labModPath_[0], font_).cx),
       .subLabel = at96(TextExtent(labModPath_[1], font_).cx),
       .typeLabel = at96(TextExtent(labModPath_[2], font_).cx),
       // The entry, the arrow's button and the frame.
       .typeList = at96(longestKind + MetricForDpi(SM_CXVSCROLL, dpi_) + Scale(10)),
       // The check box's box and the gap to its text.
       .fastMode = at96(TextExtent(chkFastMode_, font_).cx + MetricForDpi(SM_CXMENUCHECK, dpi_) + Scale(6)),
       .readArchives = at96(TextExtent(chkReadArchives_, font_).cx + MetricForDpi(SM_CXMENUCHECK, dpi_) + Scale(6))});
  const auto place = [&](HWND control, const ControlPlace& p, int extraHeight = 0) {
    MoveWindow(control, Scale(p.left), Scale(p.top), Scale(p.width), Scale(p.height) + extraHeight, TRUE);
  };
  place(cmdStart_, inputRow_.start);
  place(txtModPath_, inputRow_.modPath);
  place(labModPath_[0], inputRow_.modLabel);
  // A drop-down list's height includes its open list.
  place(cbbType_, inputRow_.typeList, Scale(120));
  place(txtSubPath_, inputRow_.subPath);
  place(labModPath_[1], inputRow_.subLabel);
  place(labModPath_[2], inputRow_.typeLabel);
  place(chkFastMode_, inputRow_.fastMode);
  place(cmdModPathBrowse_, inputRow_.browse);
  place(chkReadArchives_, inputRow_.readArchives);
}

WindowExtent Win32MainWindow::MinimumSize() const {
  return MinimumOuterSize(inputRow_, static_cast<int>(dpi_), OuterSize(0, 0, dpi_).cx);
}

void Win32MainWindow::MakeColumnNeeds() {
  // Cells in the list's fonts; a cell's margins, and a header's margins and
  // sort arrow, come on top.
  columns_.Measure(
      [this](std::string_view text, bool bold) {
        return static_cast<int>(TextExtent(lstList_, bold ? boldFont_ : font_, WideText(text)).cx);
      },
      Scale(14), Scale(40));
}

void Win32MainWindow::AdoptWidthsSetElsewhere() {
  // A width other than the one the fit gave was set by hand (a drag the
  // header did not report, or a caller): it stays.
  for (int c = 0; c < kColumnCount; ++c) columns_.Shown(c, ListView_GetColumnWidth(lstList_, c));
}

void Win32MainWindow::FitColumns() {
  if (lstList_ == nullptr) return;
  AdoptWidthsSetElsewhere();
  // The client area leaves out the vertical scroll bar when there is one.
  RECT inside{};
  GetClientRect(lstList_, &inside);
  const std::array<int, kColumnCount> widths = columns_.Fit(list_, inside.right);
  fittingColumns_ = true;
  for (int c = 0; c < kColumnCount; ++c) {
    if (ListView_GetColumnWidth(lstList_, c) != widths[static_cast<size_t>(c)]) {
      ListView_SetColumnWidth(lstList_, c, widths[static_cast<size_t>(c)]);
    }
  }
  fittingColumns_ = false;
}

void Win32MainWindow::LayOut() {
  if (hwnd_ == nullptr || IsIconic(hwnd_)) return;
  SendMessageW(stsMain_, WM_SIZE, 0, 0);  // docks the status bar to the bottom edge
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT status{};
  GetWindowRect(stsMain_, &status);
  const ControlPlace list = columns_.PlaceList(client.right, client.bottom, status.bottom - status.top);
  MoveWindow(lstList_, list.left, list.top, list.width, list.height, TRUE);
  FitColumns();
  LayOutStatusParts();
}

void Win32MainWindow::LayOutStatusParts() {
  // The designed text on the left, the summary on the right; a part's
  // frame and margins take some room beside its text.
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int total = static_cast<int>(client.right);
  int summaryWidth = 0;
  if (!summary_.empty()) {
    const auto statusFont = reinterpret_cast<HFONT>(SendMessageW(stsMain_, WM_GETFONT, 0, 0));
    const int text = static_cast<int>(TextExtent(stsMain_, statusFont, WideText(summary_)).cx);
    const int status = static_cast<int>(TextExtent(stsMain_, statusFont, WideText(presenter_.StatusText())).cx);
    summaryWidth = columns_.SummaryWidth(total, status, text + Scale(24));
  }
  std::array<int, 2> parts = {std::max(0, total - summaryWidth), -1};
  SendMessageW(stsMain_, SB_SETPARTS, parts.size(), reinterpret_cast<LPARAM>(parts.data()));
}

// --- RunView ----------------------------------------------------------------

void Win32MainWindow::SetButtonCaption(std::string_view caption) {
  SetWindowTextW(cmdStart_, WideText(caption).c_str());
}

void Win32MainWindow::SetWaitCursor(bool wait) {
  waitCursor_ = wait;
  // The pointer changes at once when it is over the window, not only at the
  // next move: the control under it picks its cursor again.
  POINT at{};
  if (!GetCursorPos(&at)) return;
  const HWND under = WindowFromPoint(at);
  if (under != hwnd_ && !IsChild(hwnd_, under)) return;
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(LOWORD(hit), WM_MOUSEMOVE));
}

void Win32MainWindow::SetStatusText(std::string_view text) {
  SendMessageW(stsMain_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(WideText(text).c_str()));
  if (!summary_.empty()) LayOutStatusParts();
}

bool Win32MainWindow::FastModeChecked() { return SendMessageW(chkFastMode_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

MeshKindSet Win32MainWindow::SelectedKinds() {
  return KindsOfMeshType(static_cast<int>(SendMessageW(cbbType_, CB_GETCURSEL, 0, 0)));
}

bool Win32MainWindow::ReadArchivesChecked() {
  return SendMessageW(chkReadArchives_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string Win32MainWindow::ModPathText() { return NarrowFromWide(WindowText(txtModPath_)); }
std::string Win32MainWindow::SubPathText() { return NarrowFromWide(WindowText(txtSubPath_)); }

void Win32MainWindow::ShowBox(std::string_view text, BoxIcon icon) {
  ShowSystemBox(text, icon == BoxIcon::Error ? MB_ICONERROR : MB_ICONWARNING);
}

void Win32MainWindow::ShowSystemBox(std::string_view text, UINT icon) {
  const std::wstring title = WideText(kAppTitle);
  MessageBoxW(hwnd_, WideText(text).c_str(), title.c_str(), icon | MB_OK);
}

namespace {

// The failure box's check box, added to the system's message box as it
// opens (a CBT hook) once the box has laid itself out (a message posted to
// it, which it handles after its own initialisation).
struct MuteBox {
  HHOOK hook = nullptr;
  HWND box = nullptr;
  HWND check = nullptr;
  WNDPROC boxProc = nullptr;
  bool muted = false;
  std::wstring text;
};
thread_local MuteBox* tCurrentMuteBox = nullptr;
constexpr UINT kAddMuteCheckBox = WM_APP + 0x56;

void AddMuteCheckBox(MuteBox& m) {
  const HWND ok = GetDlgItem(m.box, IDOK);
  if (ok == nullptr) return;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(ok, WM_GETFONT, 0, 0));
  SIZE text{0, 0};
  if (const HDC dc = GetDC(m.box)) {
    const HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, m.text.c_str(), static_cast<int>(m.text.size()), &text);
    SelectObject(dc, old);
    ReleaseDC(m.box, dc);
  }
  const auto dpi = static_cast<int>(DpiOfWindow(m.box));
  const int margin = MulDiv(11, dpi, 96);
  const int width = static_cast<int>(text.cx) + MetricForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)) + MulDiv(8, dpi, 96);
  const int height = std::max(static_cast<int>(text.cy), MetricForDpi(SM_CYMENUCHECK, static_cast<UINT>(dpi))) + MulDiv(4, dpi, 96);
  const int row = height + MulDiv(6, dpi, 96);
  RECT okRect{};
  GetWindowRect(ok, &okRect);
  MapWindowPoints(nullptr, m.box, reinterpret_cast<POINT*>(&okRect), 2);
  RECT client{};
  GetClientRect(m.box, &client);
  // A row of its own above the buttons: the box grows by it (and widens
  // when the check box needs it), the buttons move down (and right).
  const int grow = std::max(0, width + 2 * margin - static_cast<int>(client.right));
  RECT outer{};
  GetWindowRect(m.box, &outer);
  SetWindowPos(m.box, nullptr, outer.left - grow / 2, outer.top, outer.right - outer.left + grow,
               outer.bottom - outer.top + row, SWP_NOZORDER | SWP_NOACTIVATE);
  const POINT moveBy{grow, row};
  EnumChildWindows(
      m.box,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t cls[16] = {};
        GetClassNameW(child, cls, 16);
        if (std::wstring(cls) == L"Button") {
          const auto* shift = reinterpret_cast<const POINT*>(data);
          RECT r{};
          GetWindowRect(child, &r);
          MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
          SetWindowPos(child, nullptr, r.left + shift->x, r.top + shift->y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&moveBy));
  m.check = CreateWindowExW(0, L"BUTTON", m.text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                            margin, okRect.top, width, height, m.box, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(m.check, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  InvalidateRect(m.box, nullptr, TRUE);
}

LRESULT CALLBACK MuteBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MuteBox* m = tCurrentMuteBox;
  if (m == nullptr || m->boxProc == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == kAddMuteCheckBox) {
    AddMuteCheckBox(*m);
    return 0;
  }
  if (message == WM_DESTROY && m->check != nullptr) {
    m->muted = SendMessageW(m->check, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  return CallWindowProcW(m->boxProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MuteBoxHook(int code, WPARAM wParam, LPARAM lParam) {
  MuteBox* m = tCurrentMuteBox;
  if (m != nullptr && code == HCBT_ACTIVATE && m->box == nullptr) {
    m->box = reinterpret_cast<HWND>(wParam);
    m->boxProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m->box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MuteBoxProc)));
    PostMessageW(m->box, kAddMuteCheckBox, 0, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

bool Win32MainWindow::ShowBoxWithCheckBox(std::string_view text, std::string_view checkBoxText) {
  // The designed box, with the check box: the box stays the system's own
  // (its look, Enter and Escape).
  MuteBox mute;
  mute.text = WideText(checkBoxText);
  tCurrentMuteBox = &mute;
  mute.hook = SetWindowsHookExW(WH_CBT, &MuteBoxHook, nullptr, GetCurrentThreadId());
  const std::wstring title = WideText(kAppTitle);
  MessageBoxW(hwnd_, WideText(text).c_str(), title.c_str(), MB_ICONERROR | MB_OK);
  if (mute.hook != nullptr) UnhookWindowsHookEx(mute.hook);
  tCurrentMuteBox = nullptr;
  return mute.muted;
}

// Called from a drain once the walk has returned: the close goes through
// the close rules again from the message loop.
void Win32MainWindow::CloseWindow() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

void Win32MainWindow::StartDraining() {
  SetTimer(hwnd_, kDrainTimer, static_cast<UINT>(RunController::kDrainEvery.count()), nullptr);
}
void Win32MainWindow::StopDraining() { KillTimer(hwnd_, kDrainTimer); }

void Win32MainWindow::ShowAllRows() {
  // The list view only learns the count; it asks for each cell it draws.
  ListView_SetItemCountEx(lstList_, static_cast<int>(list_.Size()), LVSICF_NOSCROLL);
  shownRows_ = list_.Size();
  FitColumns();
  SelectShownRow();
  ShowSortIndicator();
  InvalidateRect(lstList_, nullptr, FALSE);
}

void Win32MainWindow::ShowNewRows() {
  ListView_SetItemCountEx(lstList_, static_cast<int>(list_.Size()), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  shownRows_ = list_.Size();
  FitColumns();
}

void Win32MainWindow::ShowSummary(std::string_view text, std::string_view toolTip) {
  summary_ = text;
  LayOutStatusParts();
  SendMessageW(stsMain_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(WideText(summary_).c_str()));
  SendMessageW(stsMain_, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(WideText(toolTip).c_str()));
}

// --- Commands ---------------------------------------------------------------

void Win32MainWindow::StartClicked() { presenter_.StartClicked(); }

void Win32MainWindow::HeaderClicked(int column) {
  if (presenter_.HeaderClicked(column)) {
    SelectShownRow();
    InvalidateRect(lstList_, nullptr, FALSE);
  }
  ShowSortIndicator();
}


std::vector<size_t> Win32MainWindow::SelectedPositions() const {
  std::vector<size_t> positions;
  for (int item = ListView_GetNextItem(lstList_, -1, LVNI_SELECTED); item >= 0;
       item = ListView_GetNextItem(lstList_, item, LVNI_SELECTED)) {
    positions.push_back(static_cast<size_t>(item));
  }
  return positions;
}

void Win32MainWindow::ShowDetails(const RowDetails& details) {
  if (details_ == nullptr) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance_, kDetailsClass, &wc)) {
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &DetailsProc;
      wc.hInstance = instance_;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
      wc.lpszClassName = kDetailsClass;
      if (RegisterClassExW(&wc) == 0) return;
    }
    details_ = CreateWindowExW(0, kDetailsClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               Scale(820), Scale(560), hwnd_, nullptr, instance_, nullptr);
    if (details_ == nullptr) return;
    detailsText_ = CreateWindowExW(0, L"EDIT", L"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                       ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                                   0, 0, 0, 0, details_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDetailsTextId)),
                                   instance_, nullptr);
    detailsClose_ = CreateWindowExW(0, L"BUTTON", L"Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
                                    0, 0, details_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance_,
                                    nullptr);
    fixedFont_ = MakeFixedFont(dpi_);
    SendMessageW(detailsText_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), FALSE);
    SendMessageW(detailsClose_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(detailsText_, EM_SETLIMITTEXT, 0, 0);
    RECT client{};
    GetClientRect(details_, &client);
    SendMessageW(details_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  }
  FillDetails(details);
  if (!IsWindowVisible(details_)) {
    // Wide enough for the first line (the file's path) where the screen
    // allows; centred over the main window, the first time and after it was
    // closed.
    RECT owner{};
    RECT own{};
    GetWindowRect(hwnd_, &owner);
    GetWindowRect(details_, &own);
    const std::wstring first = details.lines.empty() ? std::wstring() : WideText(details.lines[0]);
    const int margins = 2 * MetricForDpi(SM_CXEDGE, dpi_) + MetricForDpi(SM_CXVSCROLL, dpi_) + Scale(16);
    const SIZE frame = OuterSize(0, 0, dpi_);
    int width = std::max(Scale(820), static_cast<int>(TextExtent(detailsText_, fixedFont_, first).cx + margins + frame.cx));
    const int height = own.bottom - own.top;
    int left = owner.left + (owner.right - owner.left - width) / 2;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
      const RECT& work = monitor.rcWork;
      width = std::min(width, static_cast<int>(work.right - work.left));
      left = std::clamp(left, static_cast<int>(work.left), static_cast<int>(work.right) - width);
    }
    SetWindowPos(details_, nullptr, left, owner.top + (owner.bottom - owner.top - height) / 2, width, height,
                 SWP_NOZORDER);
  }
  ShowWindow(details_, SW_SHOWNORMAL);
  SetForegroundWindow(details_);
  SetFocus(detailsText_);
  // A double click's last messages still go to the list: take the focus
  // again once they are through.
  PostMessageW(details_, kTakeFocus, 0, 0);
}

void Win32MainWindow::UpdateDetails(const RowDetails& details) {
  if (details_ != nullptr && IsWindowVisible(details_)) FillDetails(details);
}

void Win32MainWindow::FillDetails(const RowDetails& details) {
  SetWindowTextW(details_, WideText(details.title + " - " + std::string(kAppTitle)).c_str());
  SetWindowTextW(detailsText_, EditText(details.lines).c_str());
  // The line where reading stopped is selected and in view with the
  // failure below it (the end first, then the line); else the top.
  int start = 0;
  int end = 0;
  if (details.failedLine >= 0) {
    const auto length = static_cast<int>(SendMessageW(detailsText_, WM_GETTEXTLENGTH, 0, 0));
    SendMessageW(detailsText_, EM_SETSEL, length, length);
    SendMessageW(detailsText_, EM_SCROLLCARET, 0, 0);
    start = static_cast<int>(SendMessageW(detailsText_, EM_LINEINDEX, details.failedLine, 0));
    end = start + static_cast<int>(SendMessageW(detailsText_, EM_LINELENGTH, start, 0));
  }
  SendMessageW(detailsText_, EM_SETSEL, start, end);
  SendMessageW(detailsText_, EM_SCROLLCARET, 0, 0);
}

void Win32MainWindow::SetProblemsOnly(bool on) { presenter_.SetProblemsOnly(on); }

void Win32MainWindow::SetRelativePaths(bool on) {
  if (presenter_.SetRelativePaths(on)) InvalidateRect(lstList_, nullptr, FALSE);
}

void Win32MainWindow::SaveListAs() {
  presenter_.ShowPendingRows();
  std::wstring filter;
  for (const SaveFormat& f : kSaveFormats) {
    const std::wstring pattern = L"*." + WideText(f.extension);
    filter += WideText(f.name) + L" (" + pattern + L")" + L'\0' + pattern + L'\0';
  }
  filter += L'\0';
  std::wstring file = WideText(presenter_.DefaultSaveName());
  file.resize(std::max<size_t>(file.size(), 32768), L'\0');
  const std::wstring folder = WideText(presenter_.SaveFolder());
  const std::wstring title = L"Save List As";
  const std::wstring defaultExtension = WideText(kSaveFormats[0].extension);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = defaultExtension.c_str();  // the chosen filter's extension when none is typed
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return;
  const size_t index = std::clamp<size_t>(ofn.nFilterIndex, 1, kSaveFormats.size()) - 1;
  const ReportFormat format = kSaveFormats[index].format;
  SaveListTo(WithSaveExtension(NarrowFromWide(file.c_str()), format), format);
}

bool Win32MainWindow::SaveListTo(const std::string& path, ReportFormat chosen) {
  const WindowPresenter::SaveText save = presenter_.TextToSave(path, chosen);
  const std::string& text = save.text;
  // Written whole or not at all: the new file goes beside the old one, then
  // replaces it.
  const std::wstring target = WideText(path);
  const std::wstring temporary = target + L".vellmark-tmp";
  DWORD error = ERROR_SUCCESS;
  const HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    size_t done = 0;
    while (done < text.size() && error == ERROR_SUCCESS) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(out, text.data() + done, chunk, &written, nullptr) || written == 0) error = GetLastError();
      done += written;
    }
    if (!CloseHandle(out) && error == ERROR_SUCCESS) error = GetLastError();
    if (error == ERROR_SUCCESS &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = GetLastError();
    }
    if (error != ERROR_SUCCESS) DeleteFileW(temporary.c_str());
  }
  return presenter_.SaveEnded(path, save.rows, error == ERROR_SUCCESS ? std::nullopt : std::optional(SystemMessage(error)));
}

void Win32MainWindow::ShowNotice(std::string_view text) {
  SendMessageW(stsMain_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(WideText(text).c_str()));
  SetTimer(hwnd_, kNoticeTimer, static_cast<UINT>(WindowPresenter::kNoticeShown.count()), nullptr);
}

namespace {

// The system's folder picker (the file dialog choosing folders), opened at
// start; the chosen folder, or nullopt when cancelled or unavailable.
std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& start) {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    return std::nullopt;
  }
  std::optional<std::wstring> chosen;
  DWORD options = 0;
  if (SUCCEEDED(dialog->GetOptions(&options))) {
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  }
  dialog->SetTitle(L"Mod Path");
  IShellItem* folder = nullptr;
  if (!start.empty() && SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
    dialog->SetFolder(folder);
    folder->Release();
  }
  IShellItem* result = nullptr;
  if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&result))) {
    wchar_t* path = nullptr;
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      chosen = path;
      CoTaskMemFree(path);
    }
    result->Release();
  }
  dialog->Release();
  return chosen;
}

}  // namespace

void Win32MainWindow::ChooseModPath() {
  if (const std::optional<std::wstring> folder = PickFolder(hwnd_, WindowText(txtModPath_))) {
    SetWindowTextW(txtModPath_, folder->c_str());
  }
}

void Win32MainWindow::SetModPath(std::string_view path) { SetWindowTextW(txtModPath_, WideText(path).c_str()); }

void Win32MainWindow::DroppedFiles(HANDLE handle) {
  const auto drop = static_cast<HDROP>(handle);
  // One folder dropped on the window becomes the Mod Path.
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
    const UINT n = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(n + 1, L'\0');
    DragQueryFileW(drop, 0, path.data(), n + 1);
    path.resize(n);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      SetWindowTextW(txtModPath_, path.c_str());
    }
  }
  DragFinish(drop);
}

void Win32MainWindow::ApplySettings(const WindowSettings& s) {
  if (s.modPath) SetWindowTextW(txtModPath_, WideText(*s.modPath).c_str());
  SetWindowTextW(txtSubPath_, WideText(s.subPath).c_str());
  SendMessageW(cbbType_, CB_SETCURSEL, static_cast<WPARAM>(MeshTypeOf(s.kinds)), 0);
  SendMessageW(chkFastMode_, BM_SETCHECK, s.fastMode ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(chkReadArchives_, BM_SETCHECK, s.readArchives ? BST_CHECKED : BST_UNCHECKED, 0);
  columns_.Remembered(s.columnWidths);
  std::array<int, kColumnCount> order = s.columnOrder;
  ListView_SetColumnOrderArray(lstList_, kColumnCount, order.data());
  presenter_.ApplyListSettings(s);
  if (s.geometry) {
    std::vector<WindowRect> screens;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
          MONITORINFO info{};
          info.cbSize = sizeof info;
          if (GetMonitorInfoW(monitor, &info)) {
            const RECT& r = info.rcWork;
            reinterpret_cast<std::vector<WindowRect>*>(data)->push_back(
                {r.left, r.top, r.right - r.left, r.bottom - r.top});
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&screens));
    if (const std::optional<WindowRect> place = PlaceOnScreens(*s.geometry, screens)) {
      const WindowExtent minimum = MinimumSize();
      SetWindowPos(hwnd_, nullptr, place->x, place->y, std::max(place->width, minimum.width),
                   std::max(place->height, minimum.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  startMaximized_ = s.maximized;
}

WindowSettings Win32MainWindow::CurrentSettings() {
  WindowSettings s;
  s.modPath = NarrowFromWide(WindowText(txtModPath_));
  s.subPath = NarrowFromWide(WindowText(txtSubPath_));
  s.kinds = KindsOfMeshType(static_cast<int>(SendMessageW(cbbType_, CB_GETCURSEL, 0, 0)));
  s.fastMode = SendMessageW(chkFastMode_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  s.readArchives = SendMessageW(chkReadArchives_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // The place as it is when not maximized or minimized, in screen pixels.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (GetWindowPlacement(hwnd_, &placement)) {
    const RECT& r = placement.rcNormalPosition;
    s.geometry = WindowRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    s.maximized = placement.showCmd == SW_SHOWMAXIMIZED || IsZoomed(hwnd_);
  }
  AdoptWidthsSetElsewhere();
  s.columnWidths = columns_.ToRemember();
  std::array<int, kColumnCount> order{};
  if (ListView_GetColumnOrderArray(lstList_, kColumnCount, order.data())) s.columnOrder = order;
  presenter_.ListSettingsTo(s);
  return s;
}

void Win32MainWindow::SaveSettings() {
  if (settings_ == nullptr || hwnd_ == nullptr) return;
  WriteWindowSettings(*settings_, CurrentSettings());
  presenter_.SettingsWritten(settings_->TakeWriteFailure());
}

void Win32MainWindow::ShowSortIndicator() {
  const HWND header = ListView_GetHeader(lstList_);
  for (int c = 0; c < kColumnCount; ++c) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (!Header_GetItem(header, c, &item)) continue;
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (list_.Sorted() && c == static_cast<int>(list_.SortKey())) {
      item.fmt |= list_.Order() == SortOrder::Ascending ? HDF_SORTUP : HDF_SORTDOWN;
    }
    Header_SetItem(header, c, &item);
  }
}

// The list view selects by position; after a sort the selection moves to
// where the pressed row now stands.
void Win32MainWindow::SelectShownRow() {
  ListView_SetItemState(lstList_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (const auto sel = list_.PressedRow()) {
    if (const auto position = list_.PositionOf(*sel); position && *position < shownRows_) {
      const int item = static_cast<int>(*position);
      ListView_SetItemState(lstList_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
}

void Win32MainWindow::ShowContextMenu(POINT screen) {
  const ContextMenuState menu = presenter_.ContextMenu();
  if (!menu.opens) return;
  const UINT row = menu.rowCommands ? MF_ENABLED : MF_GRAYED;
  for (const int id : {kMnuOpenFile, kMnuOpenFolder, kMnuCopyToClipboard, kMnuShowDetails}) {
    EnableMenuItem(mnuContext_, static_cast<UINT>(id), MF_BYCOMMAND | row);
  }
  CheckMenuItem(mnuContext_, kMnuProblemsOnly, MF_BYCOMMAND | (menu.problemsOnly ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(mnuContext_, kMnuRelativePaths, MF_BYCOMMAND | (menu.relativePaths ? MF_CHECKED : MF_UNCHECKED));
  const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY;
  switch (TrackPopupMenuEx(mnuContext_, flags, screen.x, screen.y, hwnd_, nullptr)) {
    case kMnuOpenFile: presenter_.OpenFile(); break;
    case kMnuOpenFolder: presenter_.OpenFolder(); break;
    case kMnuCopyToClipboard: presenter_.CopyToClipboard(); break;
    case kMnuShowDetails: presenter_.ShowDetails(); break;
    case kMnuProblemsOnly: SetProblemsOnly(!list_.ProblemsOnly()); break;
    case kMnuRelativePaths: SetRelativePaths(!list_.RelativePaths()); break;
    case kMnuSaveListAs: SaveListAs(); break;
    default: break;  // dismissed
  }
}

const wchar_t* Win32MainWindow::CellBuffer(size_t position, int column) {
  std::wstring& text = cellTexts_[nextCellText_];
  nextCellText_ = (nextCellText_ + 1) % std::size(cellTexts_);
  if (position < list_.Size() && column >= 0 && column < kColumnCount) {
    text = WideText(list_.CellAt(position, static_cast<Column>(column)));
  } else {
    text.clear();
  }
  return text.c_str();
}

// --- Messages ---------------------------------------------------------------

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT Win32MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == kCmdStart && code == BN_CLICKED) StartClicked();
      else if (id == kCmdModPathBrowse && (code == BN_CLICKED || code == 1)) ChooseModPath();
      else if (id == kMnuProblemsOnly && code == 1) SetProblemsOnly(!list_.ProblemsOnly());  // Ctrl+P
      else if (id == kMnuSaveListAs && code == 1) SaveListAs();                              // Ctrl+S
      else if (id == IDOK || id == IDCANCEL) HandleDialogKey(id);
      return 0;
    }

    case WM_DROPFILES:
      DroppedFiles(reinterpret_cast<HANDLE>(wParam));
      return 0;

    case WM_TIMER:
      if (wParam == kDrainTimer) {
        presenter_.Drain();
      } else if (wParam == kNoticeTimer) {
        KillTimer(hwnd_, kNoticeTimer);
        SetStatusText(presenter_.StatusText());  // the run's own text again
      }
      return 0;

    case WM_NOTIFY:
      return HandleNotify(reinterpret_cast<NMHDR*>(lParam));

    case WM_CONTEXTMENU:
      // From the keyboard (Shift+F10, the menu key): below the focused row.
      if (reinterpret_cast<HWND>(wParam) == lstList_ && lParam == -1) {
        POINT at{Scale(8), Scale(8)};
        const int focused = ListView_GetNextItem(lstList_, -1, LVNI_FOCUSED);
        RECT row{};
        if (focused >= 0 && ListView_GetItemRect(lstList_, focused, &row, LVIR_LABEL)) {
          at = {row.left, row.bottom};
        }
        ClientToScreen(lstList_, &at);
        ShowContextMenu(at);
        return 0;
      }
      break;

    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        // Never smaller than the minimum, whoever set the size.
        RECT outer{};
        GetWindowRect(hwnd_, &outer);
        const int width = outer.right - outer.left;
        const int height = outer.bottom - outer.top;
        const WindowExtent minimum = MinimumSize();
        if (wParam == SIZE_RESTORED && (width < minimum.width || height < minimum.height)) {
          SetWindowPos(hwnd_, nullptr, 0, 0, std::max(width, minimum.width), std::max(height, minimum.height),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        LayOut();
      }
      return 0;

    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const WindowExtent minimum = MinimumSize();
      info->ptMinTrackSize = {minimum.width, minimum.height};
      return 0;
    }

    case WM_DPICHANGED: {
      const UINT old = dpi_;
      dpi_ = HIWORD(wParam) != 0 ? HIWORD(wParam) : old;
      columns_.SetDpi(static_cast<int>(dpi_));
      MakeFonts();
      MakeColumnNeeds();
      PlaceControls();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut();
      return 0;
    }

    case WM_SETCURSOR:
      if (waitCursor_ && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;

    case WM_ACTIVATE:
      // Focus comes back to the control that had it, as in a dialog.
      if (LOWORD(wParam) == WA_INACTIVE) {
        focusBeforeDeactivate_ = GetFocus();
      } else if (!HIWORD(wParam)) {
        const HWND focus = focusBeforeDeactivate_;
        SetFocus(focus != nullptr && IsChild(hwnd_, focus) ? focus : cmdStart_);
      }
      return 0;

    case WM_CLOSE:
      if (presenter_.CloseRequested()) DestroyWindow(hwnd_);
      return 0;

    case WM_DESTROY:
      if (quitOnDestroy_) PostQuitMessage(0);
      return 0;

    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT Win32MainWindow::HandleNotify(NMHDR* header) {
  if (lstList_ != nullptr && header->hwndFrom == ListView_GetHeader(lstList_)) {
    // A column sized by hand (or by a caller other than the fit) keeps its
    // width; Filename takes what is left, once the list has taken the width.
    if (!fittingColumns_ && (header->code == HDN_ITEMCHANGEDW || header->code == HDN_ENDTRACKW)) {
      const auto* change = reinterpret_cast<NMHEADERW*>(header);
      if (change->iItem >= 0 && change->iItem < kColumnCount && change->pitem != nullptr &&
          (change->pitem->mask & HDI_WIDTH) != 0) {
        columns_.SizedByHand(change->iItem, change->pitem->cxy);
        PostMessageW(hwnd_, WM_SIZE, SIZE_RESTORED, 0);
      }
    }
    return 0;
  }
  if (header->hwndFrom != lstList_) return 0;
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
      if ((item.mask & LVIF_TEXT) != 0 && item.iItem >= 0) {
        // The text stays valid while the list draws the cell.
        item.pszText = const_cast<wchar_t*>(CellBuffer(static_cast<size_t>(item.iItem), item.iSubItem));
      }
      return 0;
    }
    case LVN_ODFINDITEMW:
      return -1;  // typing in the list finds nothing
    case NM_CUSTOMDRAW:
      return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    case LVN_COLUMNCLICK:
      HeaderClicked(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      return 0;
    case LVN_ITEMCHANGED: {
      // A row clicked (with any button) or reached with the keys is the pressed row.
      const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      if (change->iItem >= 0 && static_cast<size_t>(change->iItem) < list_.Size() &&
          (change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0 &&
          (change->uOldState & LVIS_SELECTED) == 0) {
        presenter_.RowPressed(static_cast<size_t>(change->iItem));
      }
      return 0;
    }
    case NM_RCLICK: {
      // The right button released over the list, on a row or not.
      POINT at = reinterpret_cast<NMITEMACTIVATE*>(header)->ptAction;
      ClientToScreen(lstList_, &at);
      ShowContextMenu(at);
      return TRUE;  // handled: no WM_CONTEXTMENU follows
    }
    case NM_DBLCLK: {
      const auto* activate = reinterpret_cast<NMITEMACTIVATE*>(header);
      presenter_.DoubleClicked(activate->iItem >= 0 ? std::optional(static_cast<size_t>(activate->iItem)) : std::nullopt,
                               activate->iSubItem);
      return 0;
    }
    case LVN_KEYDOWN: {
      // Ctrl+C copies the selected rows' paths.
      const auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
      if (key->wVKey == 'C' && GetKeyState(VK_CONTROL) < 0) presenter_.CopyToClipboard();
      return 0;
    }
    case LVN_GETINFOTIPW: {
      // A row's tip: its full path, its findings with their sentences, or
      // why its file could not be read.
      auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(header);
      if (tip->iItem < 0 || static_cast<size_t>(tip->iItem) >= list_.Size() || tip->cchTextMax <= 0) return 0;
      const size_t position = static_cast<size_t>(tip->iItem);
      std::string text = list_.ToolTipAt(position, Column::Filename);
      if (!list_.RowAt(position).findings.empty()) text += "\n" + list_.ToolTipAt(position, Column::Error);
      const std::wstring wide = WideText(text);
      const size_t n = std::min(wide.size(), static_cast<size_t>(tip->cchTextMax) - 1);
      std::wmemcpy(tip->pszText, wide.c_str(), n);
      tip->pszText[n] = L'\0';
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT Win32MainWindow::CustomDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const size_t position = draw->nmcd.dwItemSpec;
      CellStyle style;
      if (position < list_.Size() && draw->iSubItem >= 0 && draw->iSubItem < kColumnCount) {
        style = StyleOf(list_.RowAt(position), static_cast<Column>(draw->iSubItem));
      }
      if (draw->iSubItem == static_cast<int>(Column::Filename) && DrawFilename(draw, style)) return CDRF_SKIPDEFAULT;
      // Cells share one device context: every cell sets its colour and font.
      draw->clrText = style.darkRed ? kDarkRedColour : GetSysColor(COLOR_WINDOWTEXT);
      SelectObject(draw->nmcd.hdc, style.bold ? boldFont_ : font_);
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

// The Filename cell drawn with the path cut in the middle, so the file's own
// name stays in view. False when the list should draw it itself.
bool Win32MainWindow::DrawFilename(NMLVCUSTOMDRAW* draw, const CellStyle& style) {
  const int item = static_cast<int>(draw->nmcd.dwItemSpec);
  RECT cell{};
  if (!ListView_GetSubItemRect(lstList_, item, draw->iSubItem, LVIR_LABEL, &cell)) return false;
  const HDC dc = draw->nmcd.hdc;
  const bool selected = (ListView_GetItemState(lstList_, item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  const bool focused = GetFocus() == lstList_;
  COLORREF back = GetSysColor(COLOR_WINDOW);
  COLORREF fore = style.darkRed ? kDarkRedColour : GetSysColor(COLOR_WINDOWTEXT);
  if (selected && focused) {
    back = GetSysColor(COLOR_HIGHLIGHT);
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else if (selected) {
    back = GetSysColor(COLOR_BTNFACE);
  }
  const HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &cell, brush);
  DeleteObject(brush);
  const std::wstring text = WideText(list_.CellAt(static_cast<size_t>(item), Column::Filename));
  const HGDIOBJ oldFont = SelectObject(dc, style.bold ? boldFont_ : font_);
  const COLORREF oldColour = SetTextColor(dc, fore);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  RECT inner = cell;
  inner.left += Scale(6);  // the list's own margin before a subitem's text
  inner.right -= Scale(2);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  return true;
}

// Enter and Escape, as the dialog keys of the window.
void Win32MainWindow::HandleDialogKey(int id) {
  if (id == IDCANCEL) {
    presenter_.Escape();
    return;
  }
  const HWND focus = GetFocus();
  EnterTarget target = EnterTarget::Other;
  if (focus == txtModPath_) target = EnterTarget::ModPath;
  else if (focus == txtSubPath_) target = EnterTarget::SubPath;
  else if (focus == lstList_) target = EnterTarget::List;
  else if (focus == cmdStart_) target = EnterTarget::StartButton;
  else if (focus == cmdModPathBrowse_) target = EnterTarget::BrowseButton;
  switch (presenter_.Enter(target)) {
    case EnterAction::ClickStart: StartClicked(); break;
    case EnterAction::ChooseModPath: ChooseModPath(); break;
    default: break;
  }
}

bool Win32MainWindow::TranslateForWindow(MSG& msg) {
  if (hwnd_ == nullptr) return false;
  const bool ours = msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd);
  if (ours && accelerators_ != nullptr && TranslateAcceleratorW(hwnd_, accelerators_, &msg)) return true;
  if (details_ != nullptr && (msg.hwnd == details_ || IsChild(details_, msg.hwnd))) {
    return IsDialogMessageW(details_, &msg) != FALSE;
  }
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

int Win32MainWindow::RunMessageLoop(HWND window) {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    auto* self = IsWindow(window) ? reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))
                                  : nullptr;
    if (self == nullptr || !self->TranslateForWindow(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace vellmark
