/*
 * Measures windows, texts and system metrics, preferring the user32 functions that take a DPI and
 * falling back on the system-wide ones. Each such function is looked up on first use and kept in a
 * local static, so a missing one is not searched for again.
 */
#include "win32/metrics_win32.h"

#include <algorithm>

namespace vellmark {
namespace {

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

}  // namespace

int MetricForDpi(int index, UINT dpi) {
  using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
  static const auto forDpi = User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  // The fallback ignores dpi and answers for the system's own DPI.
  return forDpi != nullptr ? forDpi(index, dpi) : GetSystemMetrics(index);
}

UINT DpiOfWindow(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    // Zero means the window handle was not valid; the screen's DPI then stands in, and 96 after
    // that, so callers never get 0.
    if (const UINT dpi = getDpiForWindow(hwnd); dpi != 0) return dpi;
  }
  // Older systems: one DPI for every monitor.
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi) {
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustFn>("AdjustWindowRectExForDpi");
  RECT r{0, 0, clientWidth, clientHeight};
  if (adjustForDpi == nullptr || !adjustForDpi(&r, style, FALSE, exStyle, dpi)) {
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
  }
  // Adjusting moves left and top below zero, so the size is a difference: a frame of 8 with a top
  // of 31 turns 800 x 600 into (-8, -31, 808, 608), hence 816 x 639.
  return {r.right - r.left, r.bottom - r.top};
}

std::wstring WindowText(HWND hwnd) {
  // One more character for the terminator GetWindowTextW writes; the resize then cuts the text to
  // what was really copied.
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
    // The font must be out of the device context before that is released, as the caller owns the
    // font.
    SelectObject(dc, old);
    ReleaseDC(control, dc);
  }
  return size;
}

SIZE TextExtent(HWND control, HFONT font) { return TextExtent(control, font, WindowText(control)); }

}  // namespace vellmark
