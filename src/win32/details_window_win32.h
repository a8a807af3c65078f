#pragma once
// The details window: an owned window around a read-only text in a
// fixed-pitch font (a row's details and its file's trace), with a "Close"
// button (IDCANCEL, as Escape) below it on the right. Closing it hides it,
// for the next details.

#include "platform/windows_api.h"
#include "window/row_details.h"

namespace vellmark {

class Win32DetailsWindow {
 public:
  Win32DetailsWindow() = default;
  ~Win32DetailsWindow();
  Win32DetailsWindow(const Win32DetailsWindow&) = delete;
  Win32DetailsWindow& operator=(const Win32DetailsWindow&) = delete;

  // Shows the details, in front with the keyboard focus; made on first use,
  // owned by owner (font: its button's). When it was not shown yet it is
  // centred over its owner, wide enough for the first line (the file's
  // path) where the screen allows.
  void Show(const RowDetails& details, HWND owner, HINSTANCE instance, HFONT font, UINT dpi);
  // Replaces the details shown while the window is shown; else nothing.
  void Update(const RowDetails& details);
  // The window, once made; null before.
  HWND Handle() const { return window_; }

 private:
  bool Make(HWND owner, HINSTANCE instance, HFONT font, UINT dpi);
  void Fill(const RowDetails& details);
  void PlaceOver(HWND owner, const RowDetails& details, UINT dpi);

  HWND window_ = nullptr;
  HWND text_ = nullptr;
  HWND close_ = nullptr;
  HFONT fixedFont_ = nullptr;
};

}  // namespace vellmark
