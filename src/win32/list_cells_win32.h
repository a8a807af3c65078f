#pragma once
// What the window's two virtual list views (the meshes' and the textures')
// share: the texts they hand the list control for the cells it draws, the
// tip a row shows, and the header's sort arrow.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwchar>
#include <string>

#include "platform/windows_api.h"
// After <windows.h>.
#include <commctrl.h>

namespace vellmark {

// The list control reads a cell's text through the pointer it was given
// until it has asked for a few more cells: each text is held while the
// next seven are handed out.
class CellTextRing {
 public:
  const wchar_t* Hold(std::wstring text) {
    std::wstring& slot = texts_[next_];
    next_ = (next_ + 1) % texts_.size();
    slot = std::move(text);
    return slot.c_str();
  }

 private:
  std::array<std::wstring, 8> texts_;
  size_t next_ = 0;
};

// LVN_GETDISPINFOW: the text of the cell the control asks for, from
// cellText(position, column), which gives a pointer that stays valid while
// the control draws the cell (a CellTextRing's).
template <typename CellText>
void GiveCellText(NMHDR* header, CellText&& cellText) {
  LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
  if ((item.mask & LVIF_TEXT) != 0 && item.iItem >= 0) {
    item.pszText = const_cast<wchar_t*>(cellText(static_cast<size_t>(item.iItem), item.iSubItem));
  }
}

// A tip's text copied into the control's buffer, cut to what it holds.
inline void CopyTipText(NMLVGETINFOTIPW* tip, const std::wstring& text) {
  if (tip->cchTextMax <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(tip->cchTextMax) - 1);
  std::wmemcpy(tip->pszText, text.c_str(), n);
  tip->pszText[n] = L'\0';
}

// The header's sort arrow on the column sorted by (up for ascending), and
// on no other; none at all while the list is in scan order (sorted < 0).
inline void ShowSortArrow(HWND view, int columns, int sorted, bool ascending) {
  const HWND header = ListView_GetHeader(view);
  for (int c = 0; c < columns; ++c) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (!Header_GetItem(header, c, &item)) continue;
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (c == sorted) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
    Header_SetItem(header, c, &item);
  }
}

}  // namespace vellmark
