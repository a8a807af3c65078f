/*
 * Shows the texture list in a list view that holds no rows itself: it is told their number and
 * asks for each cell, colour and tip through Notify. Attach must come first, as it sets the
 * control the other methods work on. ShowAll then carries the list's size, pressed row and sort
 * state over to the control and fits the columns. Answers are read from list_ at the moment of
 * asking, so positions are checked against its current size.
 */
#include "win32/texture_view_win32.h"

#include <algorithm>
#include <cwchar>

#include "win32/metrics_win32.h"
#include "win32/text_win32.h"
#include "window/result_list.h"

namespace vellmark {
namespace {

constexpr int kColumns = static_cast<int>(kTextureColumnCount);
constexpr COLORREF kDarkRedColour = RGB(kDarkRed.r, kDarkRed.g, kDarkRed.b);

}  // namespace

void Win32TextureView::Attach(HWND listView) {
  view_ = listView;
  ListView_SetExtendedListViewStyle(view_,
                                    LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_INFOTIP);
  for (int c = 0; c < kColumns; ++c) {
    std::wstring title = WideText(TextureColumnTitles()[static_cast<size_t>(c)]);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    // The first column stays left-aligned even when numeric, since the list view supports no other
    // alignment there.
    column.fmt = IsNumericTextureColumn(static_cast<TextureColumn>(c)) && c > 0 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    // A provisional width, replaced when FitColumns runs.
    column.cx = Scale(60);
    column.pszText = title.data();
    column.iSubItem = c;
    ListView_InsertColumn(view_, c, &column);
  }
}

void Win32TextureView::ShowAll() {
  ListView_SetItemCountEx(view_, static_cast<int>(list_.Size()), LVSICF_NOSCROLL);
  // Item -1 means every row. The control keeps its selection by position, so the old one would
  // otherwise stay on whatever row now stands there.
  ListView_SetItemState(view_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (const std::optional<size_t> pressed = list_.PressedPosition()) {
    const int item = static_cast<int>(*pressed);
    ListView_SetItemState(view_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  ShowSortArrow(view_, kColumns, list_.Sorted() ? static_cast<int>(list_.SortKey()) : -1,
                list_.Order() == SortOrder::Ascending);
  // Fitted after the row count is set, because a vertical scroll bar that comes with it narrows
  // the client area.
  FitColumns();
  InvalidateRect(view_, nullptr, FALSE);
}

void Win32TextureView::FitColumns() {
  if (view_ == nullptr) return;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(view_, WM_GETFONT, 0, 0));
  RECT inside{};
  GetClientRect(view_, &inside);
  // Each column as wide as its title and its widest cell among the first
  // rows (a long list is not measured whole), Texture taking the rest.
  constexpr size_t kMeasured = 500;
  std::array<int, kTextureColumnCount> widths{};
  int others = 0;
  for (int c = 0; c < kColumns; ++c) {
    int width = static_cast<int>(TextExtent(view_, font, WideText(TextureColumnTitles()[static_cast<size_t>(c)])).cx) +
                Scale(list_.Sorted() && c == static_cast<int>(list_.SortKey()) ? 32 : 18);  // the arrow's room
    // Runs on every fit, so the row limit bounds its cost; a wider cell further down does not
    // widen its column.
    for (size_t r = 0; r < std::min(list_.Size(), kMeasured); ++r) {
      width = std::max(
          width,
          static_cast<int>(TextExtent(view_, font, WideText(list_.CellAt(r, static_cast<TextureColumn>(c)))).cx) +
              Scale(14));
    }
    // The cap keeps one long text from taking the whole view. Texture's own entry is overwritten
    // below, so it is left out of the sum.
    widths[static_cast<size_t>(c)] = std::min(width, Scale(300));
    if (c != static_cast<int>(TextureColumn::Texture)) others += widths[static_cast<size_t>(c)];
  }
  // Where Scale leaves numbers unchanged, an inside of 900 with others at 700 gives Texture 200;
  // with others at 850 the remaining 50 is raised to 120, and the columns then run past the view's
  // edge.
  widths[static_cast<size_t>(TextureColumn::Texture)] = std::max(Scale(120), static_cast<int>(inside.right) - others);
  for (int c = 0; c < kColumns; ++c) {
    if (ListView_GetColumnWidth(view_, c) != widths[static_cast<size_t>(c)]) {
      ListView_SetColumnWidth(view_, c, widths[static_cast<size_t>(c)]);
    }
  }
}

std::optional<LRESULT> Win32TextureView::Notify(NMHDR* header) {
  // nullopt leaves a notification to the caller; this includes the header's, which come from
  // another window.
  if (header->hwndFrom != view_) return std::nullopt;
  switch (header->code) {
    case LVN_GETDISPINFOW:
      GiveCellText(header, [this](size_t position, int column) { return CellBuffer(position, column); });
      return 0;
    case LVN_ODFINDITEMW: return -1;
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
      switch (draw->nmcd.dwDrawStage) {
        // Each stage must ask for the next: without this answer and the one below, the subitem
        // stage that sets the colours would never come.
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
          const auto position = static_cast<size_t>(draw->nmcd.dwItemSpec);
          const bool problem = position < list_.Size() && !list_.RowAt(position).findings.empty();
          const auto column = static_cast<TextureColumn>(draw->iSubItem);
          const bool red = problem && (column == TextureColumn::Problems || column == TextureColumn::Texture);
          // Set for every cell, black or red, because a colour left in the structure can carry
          // over to the next cell.
          draw->clrText = red ? kDarkRedColour : GetSysColor(COLOR_WINDOWTEXT);
          return CDRF_DODEFAULT;
        }
        default: return CDRF_DODEFAULT;
      }
    }
    case LVN_GETINFOTIPW: {
      auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(header);
      // Without a valid row or room in the buffer, the tip is left as the control prepared it.
      if (tip->iItem < 0 || static_cast<size_t>(tip->iItem) >= list_.Size() || tip->cchTextMax <= 0) return 0;
      const auto position = static_cast<size_t>(tip->iItem);
      std::string text = list_.ToolTipAt(position, TextureColumn::Texture);
      if (!list_.RowAt(position).findings.empty()) text += "\n" + list_.ToolTipAt(position, TextureColumn::Problems);
      CopyTipText(tip, WideText(text));
      return 0;
    }
    default: return std::nullopt;
  }
}

const wchar_t* Win32TextureView::CellBuffer(size_t position, int column) {
  if (position >= list_.Size() || column < 0 || column >= kColumns) return cells_.Hold({});
  // The control reads the text after this call has returned, so the converted string must be held
  // in cells_ and not in a local.
  return cells_.Hold(WideText(list_.CellAt(position, static_cast<TextureColumn>(column))));
}

}  // namespace vellmark
