/*
 * Shows the details of one row in a separate window, which is made once, on the first Show, and
 * afterwards only hidden and refilled. Show makes the window if needed, fills it, places it if it
 * is hidden, then brings it to the front, while Update refills it only when it can be seen.
 * DetailsProc lays out the two child controls on every WM_SIZE and finds them by their ids, so it
 * needs no pointer to the object. The window belongs to its owner and is destroyed with it; the
 * object itself deletes only the fixed-pitch font it created.
 */
#include "win32/details_window_win32.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "win32/metrics_win32.h"
#include "win32/text_win32.h"
#include "window/app_info.h"

namespace vellmark {
namespace {

constexpr wchar_t kDetailsClass[] = L"Vellmark.frmDetails";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// Sent to the details window once the messages of the click that opened it
// are through: it takes the keyboard focus again.
constexpr UINT kTakeFocus = WM_APP + 1;
constexpr int kTextId = 1;
// The designed size at 96 DPI; wider where the first line needs it.
constexpr int kWidth = 820;
constexpr int kHeight = 560;

// A fixed-pitch font for the details' trace, at the window's DPI.
HFONT MakeFixedFont(UINT dpi) {
  LOGFONTW font{};
  // Nine points in pixels at this DPI: 12 at 96 DPI, 18 at 144. The minus sign asks for that
  // character height without the internal leading.
  font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  // At most LF_FACESIZE - 1 characters are copied, and the structure starts zeroed, so the name
  // stays terminated.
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

LRESULT CALLBACK DetailsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      // A WM_SIZE can come before Make has created the children. GetDlgItem gives null then, and
      // the checks below skip the move.
      const HWND text = GetDlgItem(hwnd, kTextId);
      const HWND close = GetDlgItem(hwnd, IDCANCEL);
      const int dpi = static_cast<int>(DpiOfWindow(hwnd));
      const int margin = MulDiv(6, dpi, 96);
      const int buttonWidth = MulDiv(75, dpi, 96);
      const int buttonHeight = MulDiv(23, dpi, 96);
      const int width = LOWORD(lParam);
      const int height = HIWORD(lParam);
      // The text takes what the button and a margin above and below it leave. At 96 DPI a client
      // height of 500 gives the text 500 - 23 - 12 = 465 pixels and puts the button's top at 471.
      // A very low window gives the text no height rather than a negative one.
      if (text != nullptr) MoveWindow(text, 0, 0, width, std::max(0, height - buttonHeight - 2 * margin), TRUE);
      if (close != nullptr) {
        MoveWindow(close, width - buttonWidth - margin, height - buttonHeight - margin, buttonWidth, buttonHeight,
                   TRUE);
      }
      return 0;
    }
    case kTakeFocus:
      SetForegroundWindow(hwnd);
      SetFocus(GetDlgItem(hwnd, kTextId));
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) ShowWindow(hwnd, SW_HIDE);  // Escape
      return 0;
    case WM_CLOSE:
      // DefWindowProcW would destroy the window here and leave window_, text_ and close_ naming
      // windows that are gone.
      ShowWindow(hwnd, SW_HIDE);  // kept for the next details
      return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

Win32DetailsWindow::~Win32DetailsWindow() {
  // The window goes with its owner.
  if (fixedFont_ != nullptr) DeleteObject(fixedFont_);
}

bool Win32DetailsWindow::Make(HWND owner, HINSTANCE instance, HFONT font, UINT dpi) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The class is registered once for the instance; a later object finds it here and goes straight
  // on to creating its window.
  if (!GetClassInfoExW(instance, kDetailsClass, &wc)) {
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DetailsProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kDetailsClass;
    if (RegisterClassExW(&wc) == 0) return false;
  }
  const int scale = static_cast<int>(dpi);
  window_ = CreateWindowExW(0, kDetailsClass, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, MulDiv(kWidth, scale, 96),
                            MulDiv(kHeight, scale, 96), owner, nullptr, instance, nullptr);
  if (window_ == nullptr) return false;
  // Without word wrap (ES_AUTOHSCROLL), a long line stays one line of the control. Fill counts on
  // this when it passes failedLine, an index into the details' lines, as the control's line
  // number.
  text_ =
      CreateWindowExW(0, L"EDIT", L"",
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                          ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                      0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), instance, nullptr);
  close_ = CreateWindowExW(0, L"BUTTON", L"Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                           window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
  // This font belongs to the object, while the font given for the button stays the caller's and
  // must outlive its use here.
  fixedFont_ = MakeFixedFont(dpi);
  SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), FALSE);
  SendMessageW(close_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(text_, EM_SETLIMITTEXT, 0, 0);
  RECT client{};
  GetClientRect(window_, &client);
  // The children were created with no size, after the window had got its own. This WM_SIZE sent by
  // hand gives them their first places.
  SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  return true;
}

void Win32DetailsWindow::Show(const RowDetails& details, HWND owner, HINSTANCE instance, HFONT font, UINT dpi) {
  // When making the window fails nothing is shown. If window_ is still null, the next Show tries
  // again.
  if (window_ == nullptr && !Make(owner, instance, font, dpi)) return;
  // Filled before it is shown, so that a hidden window does not come up with the previous row's
  // text.
  Fill(details);
  // A window still on screen stays where the user moved it.
  if (!IsWindowVisible(window_)) PlaceOver(owner, details, dpi);
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  SetFocus(text_);
  // A double click's last messages still go to the list: take the focus
  // again once they are through.
  PostMessageW(window_, kTakeFocus, 0, 0);
}

void Win32DetailsWindow::PlaceOver(HWND owner, const RowDetails& details, UINT dpi) {
  // Centred over the owner, the first time and after it was closed.
  RECT outer{};
  RECT own{};
  GetWindowRect(owner, &outer);
  GetWindowRect(window_, &own);
  const int scale = static_cast<int>(dpi);
  const std::wstring first = details.lines.empty() ? std::wstring() : WideText(details.lines[0]);
  // What the text control needs beside the text: its two edges, the vertical scroll bar and some
  // air.
  const int margins = 2 * MetricForDpi(SM_CXEDGE, dpi) + MetricForDpi(SM_CXVSCROLL, dpi) + MulDiv(16, scale, 96);
  const SIZE frame = OuterSize(0, 0, kStyle, 0, dpi);
  // The wider of the designed width and the first line with its surroundings. At 96 DPI, a line of
  // 900 pixels with 37 for margins and 16 for the frame gives 953 instead of 820.
  int width = std::max(MulDiv(kWidth, scale, 96),
                       static_cast<int>(TextExtent(text_, fixedFont_, first).cx + margins + frame.cx));
  const int height = own.bottom - own.top;
  int left = outer.left + (outer.right - outer.left - width) / 2;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    // The width is cut to the work area before left is clamped, since std::clamp needs a lower
    // bound no greater than the upper one. With a work area from 0 to 1920 and a width of 1000, a
    // left of 1400 becomes 920.
    width = std::min(width, static_cast<int>(work.right - work.left));
    left = std::clamp(left, static_cast<int>(work.left), static_cast<int>(work.right) - width);
  }
  SetWindowPos(window_, nullptr, left, outer.top + (outer.bottom - outer.top - height) / 2, width, height,
               SWP_NOZORDER);
}

void Win32DetailsWindow::Update(const RowDetails& details) {
  // A hidden window may keep old text, because Show fills it again before it appears.
  if (window_ != nullptr && IsWindowVisible(window_)) Fill(details);
}

void Win32DetailsWindow::Fill(const RowDetails& details) {
  SetWindowTextW(window_, WideText(details.title + " - " + std::string(kAppTitle)).c_str());
  SetWindowTextW(text_, EditText(details.lines).c_str());
  // The line where reading stopped is selected and in view with the
  // failure below it (the end first, then the line); else the top.
  int start = 0;
  int end = 0;
  if (details.failedLine >= 0) {
    const auto length = static_cast<int>(SendMessageW(text_, WM_GETTEXTLENGTH, 0, 0));
    SendMessageW(text_, EM_SETSEL, length, length);
    SendMessageW(text_, EM_SCROLLCARET, 0, 0);
    start = static_cast<int>(SendMessageW(text_, EM_LINEINDEX, details.failedLine, 0));
    end = start + static_cast<int>(SendMessageW(text_, EM_LINELENGTH, start, 0));
  }
  // With no failed line both ends are 0, which clears the selection and brings the caret back to
  // the top.
  SendMessageW(text_, EM_SETSEL, start, end);
  SendMessageW(text_, EM_SCROLLCARET, 0, 0);
}

}  // namespace vellmark
