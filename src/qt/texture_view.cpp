/*
 * Shows a TextureList as a table, and sizes, scrolls and marks the sort order of its view. The
 * model reports the row count it took at its last Reset, so a change to the list has to be
 * followed by one before the view shows it properly. The view reads the same list, through the
 * model, for its column widths and its sort arrow, and sorts nothing itself.
 */
#include "qt/texture_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

#include "window/result_list.h"

namespace vellmark {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr int kColumns = static_cast<int>(kTextureColumnCount);

}  // namespace

TextureModel::TextureModel(const TextureList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

void TextureModel::Reset() {
  // A reset makes the view drop its selection and current row. The count changes between the two
  // calls, so the view never meets one that was not announced.
  beginResetModel();
  shown_ = list_.Size();
  endResetModel();
}

int TextureModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(shown_); }

int TextureModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TextureModel::data(const QModelIndex& index, int role) const {
  // Both counts are checked: shown_ dates from the last Reset, and if the list has become shorter
  // since, a row below shown_ could lie past its end.
  if (!index.isValid() || index.row() >= rowCount() || static_cast<size_t>(index.row()) >= list_.Size() ||
      index.column() >= kColumns) {
    return {};
  }
  const auto position = static_cast<size_t>(index.row());
  const auto column = static_cast<TextureColumn>(index.column());
  switch (role) {
    case Qt::DisplayRole: return Text(list_.CellAt(position, column));
    case Qt::ToolTipRole: return Text(list_.ToolTipAt(position, column));
    case Qt::ForegroundRole: {
      const TextureRow& row = list_.RowAt(position);
      const bool problem = !row.findings.empty();
      // A texture with findings is red in these two cells only; its other cells keep the view's
      // colour.
      if (problem && (column == TextureColumn::Problems || column == TextureColumn::Texture)) {
        return QColor(kDarkRed.r, kDarkRed.g, kDarkRed.b);
      }
      return {};
    }
    case Qt::TextAlignmentRole:
      if (IsNumericTextureColumn(column)) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default: return {};
  }
}

QVariant TextureModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) return {};
  return Text(TextureColumnTitles()[static_cast<size_t>(section)]);
}

TextureView::TextureView(TextureModel* model, QWidget* parent) : QTreeView(parent), list_(model->List()) {
  setObjectName(QStringLiteral("lstTextures"));
  setModel(model);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);  // the window sorts on header clicks itself
  QHeaderView* top = header();
  top->setSectionsClickable(true);
  top->setStretchLastSection(false);
  top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  top->setSortIndicatorShown(false);
}

void TextureView::FitColumns() {
  const QFontMetrics metrics(font());
  const QHeaderView* top = header();
  const QScrollBar* bar = verticalScrollBar();
  // isVisibleTo also answers for a view that is not on the screen yet, so the scroll bar's width
  // is taken off before the first showing too.
  const int inside = maximumViewportSize().width() - (bar->isVisibleTo(this) ? bar->sizeHint().width() : 0);
  // Each column as wide as its title and its widest cell among the first
  // rows (a long list is not measured whole), Texture taking the rest.
  constexpr size_t kMeasured = 500;
  int others = 0;
  std::array<int, kTextureColumnCount> widths{};
  for (int c = 0; c < kColumns; ++c) {
    int width = metrics.horizontalAdvance(Text(TextureColumnTitles()[static_cast<size_t>(c)])) + 18;
    for (size_t r = 0; r < std::min(list_.Size(), kMeasured); ++r) {
      width = std::max(width, metrics.horizontalAdvance(Text(list_.CellAt(r, static_cast<TextureColumn>(c)))) + 12);
    }
    // A title 60 pixels wide asks for 78 and a widest cell of 90 asks for 102, so the column gets
    // 102; one that asks for more than 300 is cut there.
    widths[static_cast<size_t>(c)] = std::min(width, 300);
    if (c != static_cast<int>(TextureColumn::Texture)) others += widths[static_cast<size_t>(c)];
  }
  const auto texture = static_cast<size_t>(TextureColumn::Texture);
  // Texture's own measured width is replaced here. With 900 pixels inside and 650 for the others
  // it gets 250; with 850 for the others it gets 120, not 50, and the columns together are wider
  // than the view.
  widths[texture] = std::max(120, inside - others);
  for (int c = 0; c < kColumns; ++c) {
    if (top->sectionSize(c) != widths[static_cast<size_t>(c)])
      header()->resizeSection(c, widths[static_cast<size_t>(c)]);
  }
}

QPoint TextureView::Scrolled() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

void TextureView::ScrollTo(QPoint scrolled) {
  // The scroll bars' ranges follow the rows only once they are laid out.
  doItemsLayout();
  // A scroll bar brings a value past its range back to the nearest end, so a shorter list ends up
  // scrolled to its last rows.
  horizontalScrollBar()->setValue(scrolled.x());
  verticalScrollBar()->setValue(scrolled.y());
}

void TextureView::ShowSortState() {
  QHeaderView* top = header();
  // The sort key's value serves as the header's section number, so the enum and the header must
  // list the columns in the same order.
  top->setSortIndicator(static_cast<int>(list_.SortKey()),
                        list_.Order() == SortOrder::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  top->setSortIndicatorShown(list_.Sorted());
}

}  // namespace vellmark
