#include "qt/result_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace vellmark {

ResultView::ResultView(ResultModel* model, QWidget* parent) : QTreeView(parent), list_(model->List()) {
  setObjectName(QStringLiteral("lstList"));
  setModel(model);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);  // keeps 100,000 rows cheap to lay out and scroll
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);  // several rows for copy and save
  setItemDelegate(new ResultDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);  // the window sorts on header clicks itself
  QHeaderView* top = header();
  top->setSectionsClickable(true);
  top->setSectionsMovable(true);  // the order is remembered with the widths
  top->setStretchLastSection(false);
  top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  top->setSortIndicatorShown(false);
  // Cells measured in the view's fonts; a cell's margins, and a header's
  // margins and sort arrow, come on top.
  columns_.Measure(
      [this](std::string_view text, bool bold) {
        QFont cellFont = font();
        cellFont.setBold(bold);
        return QFontMetrics(cellFont).horizontalAdvance(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      },
      12, 28);
  // A column sized by hand keeps its width; Filename takes what is left.
  connect(top, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    if (fitting_) return;
    columns_.SizedByHand(column, width);
    FitColumns();
  });
}

void ResultView::FitColumns() {
  // The inside as the view's own size gives it: the viewport follows only
  // once the view has laid itself out.
  const QScrollBar* bar = verticalScrollBar();
  const int inside = maximumViewportSize().width() - (bar->isVisibleTo(this) ? bar->sizeHint().width() : 0);
  const std::array<int, kColumnCount> widths = columns_.Fit(list_, inside);
  QHeaderView* top = header();
  fitting_ = true;
  for (int c = 0; c < kColumnCount; ++c) {
    if (top->sectionSize(c) != widths[static_cast<size_t>(c)]) top->resizeSection(c, widths[static_cast<size_t>(c)]);
  }
  fitting_ = false;
}

std::array<int, kColumnCount> ResultView::ColumnOrder() const {
  std::array<int, kColumnCount> order{};
  for (int visual = 0; visual < kColumnCount; ++visual)
    order[static_cast<size_t>(visual)] = header()->logicalIndex(visual);
  return order;
}

void ResultView::SetColumnOrder(const std::array<int, kColumnCount>& order) {
  QHeaderView* top = header();
  for (int visual = 0; visual < kColumnCount; ++visual) {
    top->moveSection(top->visualIndex(order[static_cast<size_t>(visual)]), visual);
  }
}

void ResultView::keyPressEvent(QKeyEvent* event) {
  inKeyPress_ = true;
  QTreeView::keyPressEvent(event);
  inKeyPress_ = false;
}

bool ResultView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) FitColumns();  // a vertical scroll bar came or went
  return QTreeView::viewportEvent(event);
}

}  // namespace vellmark
