#pragma once
// The rows of the result list: a table model over the rows of one run, kept
// in scan order, with a separate display order that a sort rearranges.

#include <QAbstractTableModel>
#include <QColor>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/result_row.h"

namespace vellmark {

// A reference to one row that survives sorting: the run the row belongs to
// and its place in scan order. A Clear starts a new run, after which older
// handles refer to no row.
struct RowHandle {
  uint64_t run = 0;
  size_t index = 0;
  friend bool operator==(const RowHandle&, const RowHandle&) = default;
};

class ResultModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column : int { kId, kFilename, kSize, kTexMem, kError, kVer, kU2, kColumnCount };

  // data() role giving the row's key, "k" followed by its ID (column kId).
  static constexpr int kKeyRole = Qt::UserRole;

  // Dark red (191, 0, 0): the "Error" cell, and the "Filename" cell of a row
  // whose file could not be read.
  static QColor DarkRed() { return QColor(191, 0, 0); }

  explicit ResultModel(QObject* parent = nullptr);

  // Removes every row and switches sorting off. The sort key and order stay
  // for the next sort.
  void Clear();

  // Appends a row after the last one. Views learn of appended rows at the
  // next Flush, in one insertion, so appending costs no painting or layout.
  void Append(ResultRow row);
  // Shows the rows appended since the last Flush.
  void Flush();
  // Rows appended and not yet shown.
  size_t PendingCount() const { return rows_.size() - order_.size(); }

  // A click on the header of a column: the sort key's column flips the
  // order, another column becomes the key in ascending order; then the rows
  // are sorted. Numeric columns ("ID", "Size", "TexMem", "Ver") sort by
  // value, the others by their text in byte order; rows that compare equal
  // keep their relative order.
  void HeaderClicked(int column);
  // Orders the shown rows once by column, without touching the sort state.
  void SortRows(int column, Qt::SortOrder order);

  int SortKey() const { return sortKey_; }
  Qt::SortOrder SortOrder() const { return sortOrder_; }
  // Whether the rows are in sorted order (a header click since the last Clear).
  bool Sorted() const { return sorted_; }

  // The row shown at a 0-based position; the position must be valid.
  const ResultRow& RowAt(int viewRow) const { return rows_[order_[static_cast<size_t>(viewRow)]]; }
  RowHandle HandleAt(int viewRow) const { return {run_, order_[static_cast<size_t>(viewRow)]}; }
  // The row a handle refers to, or null when a Clear has removed it.
  const ResultRow* Find(RowHandle handle) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<ResultRow> rows_;  // scan order; only appended to between Clears
  std::vector<size_t> order_;    // display position -> index into rows_; the shown rows
  uint64_t run_ = 0;
  int sortKey_ = kId;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  bool sorted_ = false;
};

}  // namespace vellmark
