#pragma once
// What the window's two virtual list views (the meshes' and the textures')
// share: the texts they hand the list control for the cells it draws, and
// the tip a row shows.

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

// A tip's text copied into the control's buffer, cut to what it holds.
inline void CopyTipText(NMLVGETINFOTIPW* tip, const std::wstring& text) {
  if (tip->cchTextMax <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(tip->cchTextMax) - 1);
  std::wmemcpy(tip->pszText, text.c_str(), n);
  tip->pszText[n] = L'\0';
}

}  // namespace vellmark
