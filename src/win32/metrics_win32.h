#pragma once
// What the window's parts measure with the system: a window's DPI and the
// system's metrics at it, a window's outer size around its client area,
// and a text's extent in a font.

#include <string>

#include "platform/windows_api.h"

namespace vellmark {

// The DPI of the monitor a window is on (one DPI for every monitor on
// systems before per-monitor DPI).
UINT DpiOfWindow(HWND hwnd);
// GetSystemMetrics at a DPI, where the system can say it.
int MetricForDpi(int index, UINT dpi);
// The outer size of a window of the given styles whose client area is the
// given size.
SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi);

std::wstring WindowText(HWND hwnd);
// The extent of a text (or of a control's own text) in a font, as the
// control's device context draws it.
SIZE TextExtent(HWND control, HFONT font, const std::wstring& text);
SIZE TextExtent(HWND control, HFONT font);

}  // namespace vellmark
