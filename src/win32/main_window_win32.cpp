#include "win32/main_window_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cwchar>

#include "platform/windows_file_system.h"
#include "window/app_info.h"
#include "window/row_commands.h"
#include "win32/text_win32.h"

namespace vellmark {
namespace {

constexpr wchar_t kWindowClass[] = L"Vellmark.frmMain";
constexpr int kIconResource = 1;  // the program's icon in the resource script
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;
constexpr COLORREF kDarkRedColour = RGB(kDarkRed.r, kDarkRed.g, kDarkRed.b);

using Clock = std::chrono::steady_clock;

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

SIZE TextExtent(HWND control, HFONT font) {
  const std::wstring text = WindowText(control);
  SIZE size{0, 0};
  if (const HDC dc = GetDC(control)) {
    const HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
  }
  return size;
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
                                 std::string_view programFolder)
    : instance_(instance), desktop_(desktop), programFolder_(programFolder), run_(*this, list_, fs) {}

Win32MainWindow::~Win32MainWindow() {
  // Gone with its owner: no quit message for a loop that may run on.
  quitOnDestroy_ = false;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (mnuContext_ != nullptr) DestroyMenu(mnuContext_);
  if (font_ != nullptr) DeleteObject(font_);
  if (boldFont_ != nullptr) DeleteObject(boldFont_);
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
  MakeFonts();
  CreateControls();

  const SIZE outer = OuterSize(Scale(kDesignWidth), Scale(kDesignHeight), dpi_);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT area{0, 0, outer.cx, outer.cy};
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) area = monitor.rcWork;
  const int left = area.left + std::max(0L, (area.right - area.left - outer.cx) / 2);
  const int top = area.top + std::max(0L, (area.bottom - area.top - outer.cy) / 2);
  SetWindowPos(hwnd_, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOut();
  rowsShownAt_ = polledAt_ = Clock::now();
  return true;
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
                  WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS, kLstList);
  stsMain_ = make(0, STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP, kStsMain);
  cbbType_ = make(0, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kCbbType);
  txtSubPath_ = make(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kTxtSubPath);
  labModPath_[1] = make(0, L"STATIC", L"Sub Path:", SS_LEFT | SS_NOPREFIX, kLabModPath1);
  labModPath_[2] = make(0, L"STATIC", L"Mesh Type:", SS_LEFT | SS_NOPREFIX, kLabModPath2);
  chkFastMode_ = make(0, L"BUTTON", L"Fast Mode", WS_TABSTOP | BS_AUTOCHECKBOX, kChkFastMode);

  ListView_SetExtendedListViewStyle(lstList_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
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

  // The context menu: the hidden "Dummy" menu's entries.
  mnuContext_ = CreatePopupMenu();
  AppendMenuW(mnuContext_, MF_STRING, kMnuOpenFile, L"Open File");
  AppendMenuW(mnuContext_, MF_STRING, kMnuOpenFolder, L"Open Folder");
  AppendMenuW(mnuContext_, MF_STRING, kMnuCopyToClipboard, L"Copy To Clipboard");

  // The window opens with the proposed mod root and the kinds.
  SetWindowTextW(txtModPath_, WideText(DefaultModRoot(programFolder_)).c_str());
  for (const MeshKindInfo& kind : kMeshKinds) {
    SendMessageW(cbbType_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideText(kind.displayName).c_str()));
  }
  SendMessageW(cbbType_, CB_SETCURSEL, 0, 0);
  PlaceControls();
  SetFocus(cmdStart_);
}

void Win32MainWindow::PlaceControls() {
  // Design positions in pixels at 96 DPI. Labels and the check box are sized
  // to their text: never smaller than designed, wider when the font needs it.
  const auto place = [&](HWND control, int left, int top, int width, int height) {
    MoveWindow(control, Scale(left), Scale(top), Scale(width), Scale(height), TRUE);
  };
  const auto placeFitted = [&](HWND control, int left, int top, int width, int height, int extraWidth) {
    const SIZE text = TextExtent(control, font_);
    MoveWindow(control, Scale(left), Scale(top), std::max(Scale(width), static_cast<int>(text.cx) + extraWidth),
               std::max(Scale(height), static_cast<int>(text.cy)), TRUE);
  };
  place(cmdStart_, 416, 8, 73, 25);
  place(txtModPath_, 64, 8, 345, 19);
  placeFitted(labModPath_[0], 8, 11, 49, 13, 0);
  // A drop-down list's height includes its open list.
  MoveWindow(cbbType_, Scale(320), Scale(32), Scale(89), Scale(21) + Scale(120), TRUE);
  place(txtSubPath_, 64, 32, 185, 19);
  placeFitted(labModPath_[1], 8, 35, 47, 13, 0);
  placeFitted(labModPath_[2], 256, 35, 56, 13, 0);
  // The check box's box and the gap to its text.
  placeFitted(chkFastMode_, 416, 40, 73, 17, MetricForDpi(SM_CXMENUCHECK, dpi_) + Scale(6));
}

void Win32MainWindow::LayOut() {
  if (hwnd_ == nullptr || IsIconic(hwnd_)) return;
  SendMessageW(stsMain_, WM_SIZE, 0, 0);  // docks the status bar to the bottom edge
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT status{};
  GetWindowRect(stsMain_, &status);
  const int statusHeight = status.bottom - status.top;
  // A margin left and right, below the check box, and above the status bar;
  // the design's pixels at 96 DPI, grown with the font at other DPIs.
  const int width = std::max(0, static_cast<int>(client.right) - Scale(4));
  const int height = std::max(0, static_cast<int>(client.bottom) - statusHeight - Scale(60));
  MoveWindow(lstList_, Scale(2), Scale(58), width, height, TRUE);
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
  SendMessageW(stsMain_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(WideText(ToNativePath(text)).c_str()));
}

void Win32MainWindow::ProcessEvents() {
  // New rows reach the list in batches: one update per interval instead of
  // one per file.
  const Clock::time_point now = Clock::now();
  if (list_.Size() != shownRows_ && now - rowsShownAt_ >= std::chrono::milliseconds(kShowRowsEveryMs)) {
    ShowPendingRows();
  }
  // Each look at the queue is a call into the system, which costs more than
  // the whole check of a small mesh; input waits at most a few milliseconds.
  if (now - polledAt_ < std::chrono::milliseconds(kPollEveryMs)) return;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the main loop, once the scan has returned
      break;
    }
    if (hwnd_ == nullptr || !IsDialogMessageW(hwnd_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  polledAt_ = Clock::now();
}

bool Win32MainWindow::FastModeChecked() { return SendMessageW(chkFastMode_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

MeshKind Win32MainWindow::SelectedKind() {
  const auto index = static_cast<int>(SendMessageW(cbbType_, CB_GETCURSEL, 0, 0));
  return kMeshKinds[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(kMeshKinds.size()) - 1))].kind;
}

std::string Win32MainWindow::ModPathText() { return NarrowFromWide(WindowText(txtModPath_)); }
std::string Win32MainWindow::SubPathText() { return NarrowFromWide(WindowText(txtSubPath_)); }

void Win32MainWindow::ShowErrorBox(std::string_view text) {
  ShowPendingRows();  // the list shows every row before the scan waits
  const std::wstring title = WideText(kAppTitle);
  MessageBoxW(hwnd_, WideText(text).c_str(), title.c_str(), MB_ICONERROR | MB_OK);
}

void Win32MainWindow::ShowLoadError(std::string_view description) { ShowErrorBox(LoadFailureText(description)); }
void Win32MainWindow::ShowWalkError(std::string_view description) { ShowErrorBox(description); }

// Called inside the Start click once the walk has returned: the close goes
// through the close rules again from the message loop.
void Win32MainWindow::CloseWindow() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

void Win32MainWindow::RowsCleared() {
  ListView_SetItemCountEx(lstList_, 0, 0);
  shownRows_ = 0;
  rowsShownAt_ = Clock::now();
  ShowSortIndicator();
}

void Win32MainWindow::ClearRows() {
  list_.Clear();
  RowsCleared();
}

void Win32MainWindow::AddResultRow(const ResultRow& row) {
  ResultRow shown = row;
  shown.filename = ToNativePath(row.filename);
  list_.Append(std::move(shown));
}

void Win32MainWindow::ShowPendingRows() {
  if (list_.Size() != shownRows_) {
    // The list view only learns the count; it asks for each cell it draws.
    ListView_SetItemCountEx(lstList_, static_cast<int>(list_.Size()), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    shownRows_ = list_.Size();
  }
  rowsShownAt_ = Clock::now();
}

// --- Commands ---------------------------------------------------------------

void Win32MainWindow::StartClicked() {
  run_.Click();
  ShowPendingRows();
}

void Win32MainWindow::HeaderClicked(int column) {
  if (column >= 0 && column < kColumnCount && !run_.Running()) {
    ShowPendingRows();
    run_.HeaderClicked(static_cast<Column>(column));
    SelectShownRow();
    InvalidateRect(lstList_, nullptr, FALSE);
  }
  ShowSortIndicator();
}

void Win32MainWindow::OpenFile() { vellmark::OpenFile(list_, desktop_); }
void Win32MainWindow::OpenFolder() { vellmark::OpenFolder(list_, desktop_); }
void Win32MainWindow::CopyToClipboard() { vellmark::CopyToClipboard(list_, desktop_); }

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
// where SelItem's row now stands.
void Win32MainWindow::SelectShownRow() {
  ListView_SetItemState(lstList_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (const auto sel = list_.SelItem()) {
    if (const auto position = list_.PositionOf(*sel); position && *position < shownRows_) {
      const int item = static_cast<int>(*position);
      ListView_SetItemState(lstList_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
}

void Win32MainWindow::ShowContextMenu(POINT screen) {
  // Wherever the button is released, the menu acts on SelItem.
  if (list_.SelectedRow() == nullptr) return;
  const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY;
  switch (TrackPopupMenuEx(mnuContext_, flags, screen.x, screen.y, hwnd_, nullptr)) {
    case kMnuOpenFile: OpenFile(); break;
    case kMnuOpenFolder: OpenFolder(); break;
    case kMnuCopyToClipboard: CopyToClipboard(); break;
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
    case WM_COMMAND:
      if (LOWORD(wParam) == kCmdStart && HIWORD(wParam) == BN_CLICKED) StartClicked();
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
        if (wParam == SIZE_RESTORED && (width < Scale(kMinOuterWidth) || height < Scale(kMinOuterHeight))) {
          SetWindowPos(hwnd_, nullptr, 0, 0, std::max(width, Scale(kMinOuterWidth)),
                       std::max(height, Scale(kMinOuterHeight)), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        LayOut();
      }
      return 0;

    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {Scale(kMinOuterWidth), Scale(kMinOuterHeight)};
      return 0;
    }

    case WM_DPICHANGED: {
      const UINT old = dpi_;
      dpi_ = HIWORD(wParam) != 0 ? HIWORD(wParam) : old;
      MakeFonts();
      for (int c = 0; c < kColumnCount; ++c) {
        ListView_SetColumnWidth(lstList_, c,
                                MulDiv(ListView_GetColumnWidth(lstList_, c), static_cast<int>(dpi_),
                                       static_cast<int>(old)));
      }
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
      if (run_.RequestClose()) DestroyWindow(hwnd_);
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
      // A row clicked (with any button) or reached with the keys is SelItem.
      const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      if (change->iItem >= 0 && static_cast<size_t>(change->iItem) < list_.Size() &&
          (change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0 &&
          (change->uOldState & LVIS_SELECTED) == 0) {
        list_.Select(static_cast<size_t>(change->iItem));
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
    case NM_DBLCLK:
      OpenFile();
      return 0;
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
      // Cells share one device context: every cell sets its colour and font.
      draw->clrText = style.darkRed ? kDarkRedColour : GetSysColor(COLOR_WINDOWTEXT);
      SelectObject(draw->nmcd.hdc, style.bold ? boldFont_ : font_);
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

int Win32MainWindow::RunMessageLoop(HWND window) {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    if (!IsWindow(window) || !IsDialogMessageW(window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace vellmark
