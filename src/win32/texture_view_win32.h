#pragma once
// The "Textures" tab on the system's list view, in virtual mode: the view
// asks for each cell it draws, which it gets from the presenter's
// TextureList; problems in dark red, a row's tip its full path and its
// problems' sentences, the sort state in its header.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/windows_api.h"
// After <windows.h>.
#include <commctrl.h>

#include "win32/list_cells_win32.h"

#include "window/texture_list.h"

namespace vellmark {

class Win32TextureView {
 public:
  explicit Win32TextureView(const TextureList& list) : list_(list) {}

  // Takes the list view control, and gives it its styles and columns.
  void Attach(HWND listView);
  HWND Handle() const { return view_; }
  void SetDpi(UINT dpi) { dpi_ = dpi; }

  // The rows changed (new ones, another order): the view takes them
  // afresh, the pressed row selected and the sort state shown.
  void ShowAll();
  // Sizes the columns to their texts, Texture taking the rest.
  void FitColumns();
  // The view's own notifications (cells' texts, colours and tips);
  // nullopt for those that are the window's.
  std::optional<LRESULT> Notify(NMHDR* header);

 private:
  const wchar_t* CellBuffer(size_t position, int column);
  int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

  const TextureList& list_;
  HWND view_ = nullptr;
  UINT dpi_ = 96;
  CellTextRing cells_;
};

}  // namespace vellmark
