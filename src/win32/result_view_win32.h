#pragma once
// The result list on the system's list view, in virtual mode: the view
// learns only the number of rows and asks for each cell it draws, which it
// gets from the window's ResultList with the cell's colour and font; the
// Filename is cut in the middle so the file's own name stays in view, and
// a row's tip holds its full path and findings. The view selects the
// pressed row where it stands after a sort, shows the sort state in its
// header, and sizes its columns as its ListColumns fits them.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows_api.h"
// After <windows.h>.
#include <commctrl.h>

#include "win32/list_cells_win32.h"

#include "scan/row_columns.h"
#include "window/list_columns.h"
#include "window/result_list.h"

namespace vellmark {

class Win32ResultView {
 public:
  explicit Win32ResultView(const ResultList& list) : list_(list) {}

  // Takes the list view control, and gives it its styles and columns
  // (widths: the first ones, in device pixels).
  void Attach(HWND listView, const std::array<int, kColumnCount>& widths);
  HWND Handle() const { return view_; }
  // The fonts cells are drawn and measured in, at the window's DPI.
  void SetFonts(HFONT font, HFONT bold, UINT dpi);

  // The columns' widths, the list's place and the summary's share.
  ListColumns& Columns() { return columns_; }
  // Sizes the columns as Columns() fits them to the view's inside and rows.
  void FitColumns();

  // The rows shown changed all at once: the view takes them afresh, with
  // the pressed row selected where it now stands and the sort state shown.
  void ShowAll();
  // Rows were appended.
  void ShowNew();
  // The rows were sorted again (sorted: their order changed).
  void ShowSorted(bool sorted);
  // The texts of the Filename cells changed.
  void Redraw();

  std::vector<size_t> SelectedPositions() const;
  // The view's own notifications (cells' texts, colours and tips, columns
  // sized by hand); nullopt for those that are the window's.
  std::optional<LRESULT> Notify(NMHDR* header);

 private:
  void SelectPressedRow();
  void ShowSortIndicator();
  LRESULT CustomDraw(NMLVCUSTOMDRAW* draw);
  bool DrawFilename(NMLVCUSTOMDRAW* draw, const CellStyle& style);
  const wchar_t* CellBuffer(size_t position, int column);
  void ColumnResized(const NMHEADERW* change);
  void FillTip(NMLVGETINFOTIPW* tip);
  int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

  const ResultList& list_;
  HWND view_ = nullptr;
  HFONT font_ = nullptr;
  HFONT bold_ = nullptr;
  UINT dpi_ = 96;
  ListColumns columns_;
  bool fitting_ = false;  // the view itself sizes the columns
  size_t shownRows_ = 0;  // rows the view has been told about
  // Texts handed to the view for drawing; each stays valid until the view
  // asks for more cells than the ring holds.
  CellTextRing cells_;
};

}  // namespace vellmark
