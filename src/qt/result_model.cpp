/*
 * Shows a ResultList to Qt's views and draws its cells. shown_ is the number of rows the views
 * have been told of and may lag behind the list; Reset and Flush bring it up to date between Qt's
 * begin and end calls, and rowCount reports it rather than the list's own size. A sort runs
 * between BeginReorder and EndReorder, which carry the views' persistent indexes over by row
 * handle. The delegate takes its texts from data() and shortens them, or explains them in a
 * tooltip.
 */
#include "qt/result_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QString>
#include <QStyle>
#include <QToolTip>

#include <cmath>

#include "window/list_columns.h"

namespace vellmark {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

ResultModel::ResultModel(ResultList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

void ResultModel::Reset() {
  beginResetModel();
  shown_ = list_.Size();
  endResetModel();
}

void ResultModel::ColumnChanged(Column column) {
  // With no row shown the last row would be -1, and there is no cell to report.
  if (shown_ == 0) return;
  const int c = static_cast<int>(column);
  emit dataChanged(index(0, c), index(static_cast<int>(shown_) - 1, c), {Qt::DisplayRole, Qt::ToolTipRole});
}

void ResultModel::Flush() {
  const size_t to = list_.Size();
  if (shown_ >= to) return;
  // Both ends are inclusive: with 10 rows shown and 25 in the list, rows 10 to 24 are announced.
  // shown_ moves only after this call, as Qt expects the old count until then.
  beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(to - 1));
  shown_ = to;
  endInsertRows();
}

void ResultModel::BeginReorder() {
  // Pending rows are shown first; otherwise the sort could move a row the views know to a position
  // past shown_.
  Flush();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  persistent_ = persistentIndexList();
  persistentRows_.clear();
  // The handle is taken before the sort, while the index's position still leads to its row;
  // afterwards another row may stand there.
  for (const QModelIndex& index : persistent_) persistentRows_.push_back(list_.HandleAt(static_cast<size_t>(index.row())));
}

void ResultModel::EndReorder() {
  if (!persistent_.isEmpty()) {
    // Maps each row to its new position in one pass, instead of searching the list for every
    // index. If the handles now stand in the order 2, 0, 1, this holds 1, 2, 0, and an index on
    // row 0 moves to position 1. A row that is not shown stays at -1, for which index() gives an
    // invalid index.
    std::vector<int> positionOf(list_.Rows().size(), -1);
    for (size_t pos = 0; pos < list_.Size(); ++pos) positionOf[list_.HandleAt(pos).index] = static_cast<int>(pos);
    QModelIndexList moved;
    moved.reserve(persistent_.size());
    for (qsizetype i = 0; i < persistent_.size(); ++i) {
      moved.push_back(index(positionOf[persistentRows_[static_cast<size_t>(i)].index], persistent_[i].column()));
    }
    changePersistentIndexList(persistent_, moved);
  }
  persistent_.clear();
  persistentRows_.clear();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int ResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  // The list may already be empty while a reset is under way.
  if (!index.isValid() || index.row() >= rowCount() || static_cast<size_t>(index.row()) >= list_.Size() ||
      index.column() >= kColumnCount) {
    return {};
  }
  const ResultRow& row = list_.RowAt(static_cast<size_t>(index.row()));
  const auto column = static_cast<Column>(index.column());
  switch (role) {
    case Qt::DisplayRole: return Text(list_.CellAt(static_cast<size_t>(index.row()), column));
    case Qt::ToolTipRole: return Text(list_.ToolTipAt(static_cast<size_t>(index.row()), column));
    case Qt::ForegroundRole:
      if (StyleOf(row, column).darkRed) return DarkRed();
      return {};
    case Qt::FontRole:
      if (StyleOf(row, column).bold) {
        QFont bold;  // only the weight is set; the rest comes from the view's font
        bold.setBold(true);
        return bold;
      }
      return {};
    case kKeyRole:
      if (column == Column::Id) return QString(QStringLiteral("k") + QString::number(row.id));
      return {};
    default:
      return {};
  }
}

void ResultDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->textElideMode = Qt::ElideRight;
  if (index.column() != static_cast<int>(Column::Filename) || option->rect.width() <= 0) return;
  // The folders give way as the window layer says, the file's name last.
  const QWidget* widget = option->widget;
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The style leaves its focus margin and one pixel more on each side of the text: a focus margin
  // of 2 takes 6 pixels from the cell's width.
  const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
  // Measured to the next whole pixel, as the style elides a text wider
  // than its cell by a fraction.
  const QFontMetricsF metrics(option->font);
  const auto measure = [&metrics](std::string_view text) {
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(Text(text))));
  };
  option->text = Text(FitFilename(option->text.toStdString(), option->rect.width() - margin, measure));
}

bool ResultDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  const QString tip = index.data(Qt::ToolTipRole).toString();
  const QString text = index.data(Qt::DisplayRole).toString();
  // A tip that differs from the cell's whole text says more than the cell, so it shows even where
  // the text fits.
  bool show = !tip.isEmpty() && tip != text;
  if (!show && !tip.isEmpty()) {
    // A plain cell: only when its text does not fit.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    // Measures the model's whole text, as opt.text may already be a Filename shortened to fit. The
    // font comes from opt, so a bold cell is measured in bold.
    show = opt.fontMetrics.horizontalAdvance(text) > opt.rect.width() - margin;
  }
  if (show) {
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
  } else {
    // Takes away a tip that may still be up from another cell.
    QToolTip::hideText();
  }
  return true;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
  const std::string_view title = TitleOf(static_cast<Column>(section));
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

}  // namespace vellmark
