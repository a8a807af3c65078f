#pragma once
// The result list as a Qt table model: a view of a ResultList. Rows
// appended to the list reach the views at the next Flush, in one insertion,
// so appending costs no painting or layout.

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>

#include <cstddef>

#include "window/result_list.h"

namespace vellmark {

class ResultModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // data() role giving the row's key, "k" followed by its ID (column ID).
  static constexpr int kKeyRole = Qt::UserRole;

  static QColor DarkRed() { return QColor(kDarkRed.r, kDarkRed.g, kDarkRed.b); }

  explicit ResultModel(ResultList& list, QObject* parent = nullptr);

  ResultList& List() { return list_; }
  const ResultList& List() const { return list_; }

  // The list was emptied, or its rows shown changed all at once ("Problems
  // Only"): the views show every row it shows now.
  void Reset();
  // The texts of a column changed (the Filename shown relative or in full).
  void ColumnChanged(Column column);
  // Shows the rows appended since the last Flush.
  void Flush();
  // Rows appended and not yet shown.
  size_t PendingCount() const { return list_.Size() - shown_; }

  // Runs a change of the list's display order (a sort), keeping the views'
  // selection and current row on their rows.
  template <typename Change>
  void Reorder(Change change) {
    BeginReorder();
    change();
    EndReorder();
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  void BeginReorder();
  void EndReorder();

  ResultList& list_;
  size_t shown_ = 0;
  QModelIndexList persistent_;
  std::vector<RowHandle> persistentRows_;
};

// Draws the list's cells: the Filename with its folders giving way
// (FitFilename), so the file's own name stays in view, the others cut at
// the end. A cell's tooltip shows when its
// text is cut off, or when it says more than the cell (the findings'
// sentences, the reason a file could not be read, the full path of a
// relative Filename).
class ResultDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace vellmark
