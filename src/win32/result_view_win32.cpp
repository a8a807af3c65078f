#include "win32/result_view_win32.h"

#include "window/list_columns.h"

#include <algorithm>
#include <cwchar>

#include "win32/metrics_win32.h"
#include "win32/text_win32.h"

namespace vellmark {
namespace {

constexpr COLORREF kDarkRedColour = RGB(kDarkRed.r, kDarkRed.g, kDarkRed.b);

}  // namespace

void Win32ResultView::Attach(HWND listView, const std::array<int, kColumnCount>& widths) {
  view_ = listView;
  // Rows can be selected together for copy and save; columns dragged into
  // another order; a row's findings and failure show as its tip.
  ListView_SetExtendedListViewStyle(
      view_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_HEADERDRAGDROP | LVS_EX_INFOTIP);
  fitting_ = true;  // the first widths, fitted at the first layout
  for (int c = 0; c < kColumnCount; ++c) {
    std::wstring title = WideText(kColumnTitles[static_cast<size_t>(c)]);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = widths[static_cast<size_t>(c)];
    column.pszText = title.data();
    column.iSubItem = c;
    ListView_InsertColumn(view_, c, &column);
  }
  fitting_ = false;
}

void Win32ResultView::SetFonts(HFONT font, HFONT bold, UINT dpi) {
  font_ = font;
  bold_ = bold;
  dpi_ = dpi;
  columns_.SetDpi(static_cast<int>(dpi));
  // A cell's margins, and a header's margins and sort arrow, come on top of
  // the text.
  columns_.Measure(
      [this](std::string_view text, bool isBold) {
        return static_cast<int>(TextExtent(view_, isBold ? bold_ : font_, WideText(text)).cx);
      },
      Scale(14), Scale(40));
}

void Win32ResultView::FitColumns() {
  if (view_ == nullptr) return;
  // A width other than the one the fit gave was set by hand (a drag the
  // header did not report, or a caller): it stays.
  for (int c = 0; c < kColumnCount; ++c) columns_.Shown(c, ListView_GetColumnWidth(view_, c));
  // The client area leaves out the vertical scroll bar when there is one.
  RECT inside{};
  GetClientRect(view_, &inside);
  const std::array<int, kColumnCount> widths = columns_.Fit(list_, inside.right);
  fitting_ = true;
  for (int c = 0; c < kColumnCount; ++c) {
    if (ListView_GetColumnWidth(view_, c) != widths[static_cast<size_t>(c)]) {
      ListView_SetColumnWidth(view_, c, widths[static_cast<size_t>(c)]);
    }
  }
  fitting_ = false;
}

// A column sized by hand (or by a caller other than the fit) keeps its
// width; Filename takes what is left, once the window has laid the list out
// again.
void Win32ResultView::ColumnResized(const NMHEADERW* change) {
  if (fitting_ || change->iItem < 0 || change->iItem >= kColumnCount || change->pitem == nullptr ||
      (change->pitem->mask & HDI_WIDTH) == 0) {
    return;
  }
  columns_.SizedByHand(change->iItem, change->pitem->cxy);
  PostMessageW(GetParent(view_), WM_SIZE, SIZE_RESTORED, 0);
}

void Win32ResultView::ShowAll() {
  ListView_SetItemCountEx(view_, static_cast<int>(list_.Size()), LVSICF_NOSCROLL);
  shownRows_ = list_.Size();
  SelectPressedRow();
  ShowSortIndicator();
  Redraw();
}

void Win32ResultView::ShowNew() {
  ListView_SetItemCountEx(view_, static_cast<int>(list_.Size()), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  shownRows_ = list_.Size();
}

void Win32ResultView::ShowSorted(bool sorted) {
  if (sorted) {
    SelectPressedRow();
    Redraw();
  }
  ShowSortIndicator();
}

void Win32ResultView::Redraw() { InvalidateRect(view_, nullptr, FALSE); }

std::vector<size_t> Win32ResultView::SelectedPositions() const {
  std::vector<size_t> positions;
  for (int item = ListView_GetNextItem(view_, -1, LVNI_SELECTED); item >= 0;
       item = ListView_GetNextItem(view_, item, LVNI_SELECTED)) {
    positions.push_back(static_cast<size_t>(item));
  }
  return positions;
}

// The view selects by position; after a sort the selection moves to where
// the pressed row now stands.
void Win32ResultView::SelectPressedRow() {
  ListView_SetItemState(view_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (const auto pressed = list_.PressedRow()) {
    if (const auto position = list_.PositionOf(*pressed); position && *position < shownRows_) {
      const int item = static_cast<int>(*position);
      ListView_SetItemState(view_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
  }
}

void Win32ResultView::ShowSortIndicator() {
  ShowSortArrow(view_, kColumnCount, list_.Sorted() ? static_cast<int>(list_.SortKey()) : -1,
                list_.Order() == SortOrder::Ascending);
}

std::optional<LRESULT> Win32ResultView::Notify(NMHDR* header) {
  if (header->hwndFrom == ListView_GetHeader(view_)) {
    if (header->code == HDN_ITEMCHANGEDW || header->code == HDN_ENDTRACKW) {
      ColumnResized(reinterpret_cast<const NMHEADERW*>(header));
    }
    return 0;
  }
  if (header->hwndFrom != view_) return std::nullopt;
  switch (header->code) {
    case LVN_GETDISPINFOW:
      GiveCellText(header, [this](size_t position, int column) { return CellBuffer(position, column); });
      return 0;
    case LVN_ODFINDITEMW: return -1;  // typing in the list finds nothing
    case NM_CUSTOMDRAW: return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    case LVN_GETINFOTIPW: FillTip(reinterpret_cast<NMLVGETINFOTIPW*>(header)); return 0;
    default: return std::nullopt;
  }
}

// A row's tip: its full path, its findings with their sentences, or why its
// file could not be read.
void Win32ResultView::FillTip(NMLVGETINFOTIPW* tip) {
  if (tip->iItem < 0 || static_cast<size_t>(tip->iItem) >= list_.Size() || tip->cchTextMax <= 0) return;
  const size_t position = static_cast<size_t>(tip->iItem);
  std::string text = list_.ToolTipAt(position, Column::Filename);
  if (!list_.RowAt(position).findings.empty()) text += "\n" + list_.ToolTipAt(position, Column::Error);
  CopyTipText(tip, WideText(text));
}

LRESULT Win32ResultView::CustomDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const size_t position = draw->nmcd.dwItemSpec;
      CellStyle style;
      if (position < list_.Size() && draw->iSubItem >= 0 && draw->iSubItem < kColumnCount) {
        style = StyleOf(list_.RowAt(position), static_cast<Column>(draw->iSubItem));
      }
      if (draw->iSubItem == static_cast<int>(Column::Filename) && DrawFilename(draw, style)) return CDRF_SKIPDEFAULT;
      // Cells share one device context: every cell sets its colour and font.
      draw->clrText = style.darkRed ? kDarkRedColour : GetSysColor(COLOR_WINDOWTEXT);
      SelectObject(draw->nmcd.hdc, style.bold ? bold_ : font_);
      return CDRF_NEWFONT;
    }
    default: return CDRF_DODEFAULT;
  }
}

// The Filename cell drawn with its folders giving way (FitFilename), so the
// file's own name stays in view. False when the view should draw it itself.
bool Win32ResultView::DrawFilename(NMLVCUSTOMDRAW* draw, const CellStyle& style) {
  const int item = static_cast<int>(draw->nmcd.dwItemSpec);
  RECT cell{};
  if (!ListView_GetSubItemRect(view_, item, draw->iSubItem, LVIR_LABEL, &cell)) return false;
  const HDC dc = draw->nmcd.hdc;
  const bool selected = (ListView_GetItemState(view_, item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  const bool focused = GetFocus() == view_;
  COLORREF back = GetSysColor(COLOR_WINDOW);
  COLORREF fore = style.darkRed ? kDarkRedColour : GetSysColor(COLOR_WINDOWTEXT);
  if (selected && focused) {
    back = GetSysColor(COLOR_HIGHLIGHT);
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else if (selected) {
    back = GetSysColor(COLOR_BTNFACE);
  }
  const HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &cell, brush);
  DeleteObject(brush);
  const HGDIOBJ oldFont = SelectObject(dc, style.bold ? bold_ : font_);
  const COLORREF oldColour = SetTextColor(dc, fore);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  RECT inner = cell;
  inner.left += Scale(6);  // the view's own margin before a subitem's text
  inner.right -= Scale(2);
  // The folders give way as the window layer says, the file's name last.
  const auto measure = [dc](std::string_view part) {
    const std::wstring wide = WideText(part);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return static_cast<int>(size.cx);
  };
  const std::wstring text = WideText(FitFilename(list_.CellAt(static_cast<size_t>(item), Column::Filename),
                                                 static_cast<int>(inner.right - inner.left), measure));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  return true;
}

const wchar_t* Win32ResultView::CellBuffer(size_t position, int column) {
  if (position >= list_.Size() || column < 0 || column >= kColumnCount) return cells_.Hold({});
  return cells_.Hold(WideText(list_.CellAt(position, static_cast<Column>(column))));
}

}  // namespace vellmark
