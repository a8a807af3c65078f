/*
 * Shows the system's modal message box, and can alter it from inside while it is open. The call
 * with a check box keeps its state in a local MuteBox, reached through a thread-local pointer by a
 * hook and a replacement window procedure. The hook takes over the first window activated; that
 * window's procedure then adds the check box and, on destruction, reads it. The state must outlive
 * the modal call, so the pointer is cleared only after the box has closed.
 */
#include "win32/message_box_win32.h"

#include <algorithm>
#include <string>

#include "win32/metrics_win32.h"
#include "win32/text_win32.h"
#include "window/app_info.h"

namespace vellmark {
namespace {

// The failure box's check box, added to the system's message box as it
// opens (a CBT hook) once the box has laid itself out (a message posted to
// it, which it handles after its own initialisation).
struct MuteBox {
  HHOOK hook = nullptr;
  // Null until the first activation, which also tells the hook that a box is already taken.
  HWND box = nullptr;
  HWND check = nullptr;
  WNDPROC boxProc = nullptr;
  bool muted = false;
  std::wstring text;
};
// Neither callback has a parameter for caller data, so both find the state here; hook, box and
// caller share one thread.
thread_local MuteBox* tCurrentMuteBox = nullptr;
constexpr UINT kAddMuteCheckBox = WM_APP + 0x56;

void AddMuteCheckBox(MuteBox& m) {
  const HWND ok = GetDlgItem(m.box, IDOK);
  if (ok == nullptr) return;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(ok, WM_GETFONT, 0, 0));
  const SIZE text = TextExtent(m.box, font, m.text);
  const auto dpi = static_cast<int>(DpiOfWindow(m.box));
  // Sizes are given for 96 DPI and scaled: at 144 DPI, 11 becomes 16.5, which MulDiv rounds to 17.
  const int margin = MulDiv(11, dpi, 96);
  const int width =
      static_cast<int>(text.cx) + MetricForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)) + MulDiv(8, dpi, 96);
  const int height =
      std::max(static_cast<int>(text.cy), MetricForDpi(SM_CYMENUCHECK, static_cast<UINT>(dpi))) + MulDiv(4, dpi, 96);
  const int row = height + MulDiv(6, dpi, 96);
  RECT okRect{};
  GetWindowRect(ok, &okRect);
  // Child windows are placed in client coordinates. Taken before the buttons move, okRect.top
  // later becomes the check box's top.
  MapWindowPoints(nullptr, m.box, reinterpret_cast<POINT*>(&okRect), 2);
  RECT client{};
  GetClientRect(m.box, &client);
  // A row of its own above the buttons: the box grows by it (and widens
  // when the check box needs it), the buttons move down (and right).
  const int grow = std::max(0, width + 2 * margin - static_cast<int>(client.right));
  RECT outer{};
  GetWindowRect(m.box, &outer);
  // Half the growth goes to each side: with grow 30 the left edge moves 15 to the left, keeping
  // the box centred.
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
  // Created after the enumeration, because a check box is of class Button too and would be shifted
  // with the others.
  m.check = CreateWindowExW(0, L"BUTTON", m.text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, margin,
                            okRect.top, width, height, m.box, nullptr, GetModuleHandleW(nullptr), nullptr);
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
  // A parent gets WM_DESTROY before its children are destroyed, so the check box can still be
  // asked here, but not once MessageBoxW has returned.
  if (message == WM_DESTROY && m->check != nullptr) {
    m->muted = SendMessageW(m->check, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  return CallWindowProcW(m->boxProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MuteBoxHook(int code, WPARAM wParam, LPARAM lParam) {
  MuteBox* m = tCurrentMuteBox;
  if (m != nullptr && code == HCBT_ACTIVATE && m->box == nullptr) {
    m->box = reinterpret_cast<HWND>(wParam);
    m->boxProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(m->box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MuteBoxProc)));
    PostMessageW(m->box, kAddMuteCheckBox, 0, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void ShowMessageBox(HWND owner, std::string_view text, UINT icon) {
  const std::wstring title = WideText(kAppTitle);
  MessageBoxW(owner, WideText(text).c_str(), title.c_str(), icon | MB_OK);
}

bool ShowMessageBoxWithCheckBox(HWND owner, std::string_view text, std::string_view checkBoxText) {
  MuteBox mute;
  mute.text = WideText(checkBoxText);
  tCurrentMuteBox = &mute;
  mute.hook = SetWindowsHookExW(WH_CBT, &MuteBoxHook, nullptr, GetCurrentThreadId());
  ShowMessageBox(owner, text, MB_ICONERROR);
  // If the hook could not be set, the box still appears, without the check box, and the result is
  // false.
  if (mute.hook != nullptr) UnhookWindowsHookEx(mute.hook);
  tCurrentMuteBox = nullptr;
  return mute.muted;
}

}  // namespace vellmark
