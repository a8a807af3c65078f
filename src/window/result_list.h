#pragma once
// The rows of the result list, as every window shows them: kept in scan
// order, with a display order that a header click sorts, handles that
// survive a sort, the column titles and widths, each cell's text and style,
// and the row last clicked (SelItem).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/result_row.h"
#include "scan/row_columns.h"

namespace vellmark {

enum class SortOrder { Ascending, Descending };

// Column widths at the start, in pixels at 96 DPI, in column order.
inline constexpr std::array<int, kColumnCount> kColumnWidths = {30, 600, 60, 60, 120, 30, 30};

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// The "Error" cell, and the "Filename" cell of a row whose file could not be read.
inline constexpr Rgb kDarkRed{191, 0, 0};

struct CellStyle {
  bool darkRed = false;  // text in kDarkRed; else the list's own colour
  bool bold = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
CellStyle StyleOf(const ResultRow& row, Column column);

// A reference to one row that survives sorting: the run the row belongs to
// and its place in scan order. A Clear starts a new run, after which older
// handles refer to no row.
struct RowHandle {
  uint64_t run = 0;
  size_t index = 0;
  friend bool operator==(const RowHandle&, const RowHandle&) = default;
};

class ResultList {
 public:
  // Removes every row and switches sorting off. The sort key and order stay
  // for the next sort; SelItem stays too, and then refers to no row.
  void Clear();
  // Appends a row after the last one, in scan order and at the end of the
  // display order.
  void Append(ResultRow row);

  size_t Size() const { return rows_.size(); }
  // Every row in scan order.
  const std::vector<ResultRow>& Rows() const { return rows_; }
  // The row shown at a 0-based position; the position must be valid.
  const ResultRow& RowAt(size_t position) const { return rows_[order_[position]]; }
  RowHandle HandleAt(size_t position) const { return {run_, order_[position]}; }
  // The row a handle refers to, or null when a Clear has removed it.
  const ResultRow* Find(RowHandle handle) const;
  // The display position of a row, or nullopt when a Clear has removed it.
  std::optional<size_t> PositionOf(RowHandle handle) const;

  // A click on the header of a column: the sort key's column flips the
  // order, another column becomes the key in ascending order; then the rows
  // are sorted. Numeric columns ("ID", "Size", "TexMem", "Ver") sort by
  // value (a row without a version before every number), the others by
  // their text in byte order; rows that compare equal keep their relative
  // order. The caller ignores clicks while a scan runs.
  void HeaderClicked(Column column);
  // Orders the rows once by column, without touching the sort state.
  void SortRows(Column column, SortOrder order);

  Column SortKey() const { return sortKey_; }
  SortOrder Order() const { return sortOrder_; }
  // Whether the rows are in sorted order (a header click since the last Clear).
  bool Sorted() const { return sorted_; }

  // The cell shown at a position: CellText of its row.
  std::string CellAt(size_t position, Column column) const { return CellText(RowAt(position), column); }

  // SelItem: the row last clicked, kept by handle, so it may belong to an
  // earlier run and then refers to no row.
  void Select(size_t position) { selItem_ = HandleAt(position); }
  std::optional<RowHandle> SelItem() const { return selItem_; }
  // SelItem's row while it is still in the list, else null: the commands
  // that act on it do nothing then.
  const ResultRow* SelectedRow() const { return selItem_ ? Find(*selItem_) : nullptr; }

 private:
  std::vector<ResultRow> rows_;  // scan order; only appended to between Clears
  std::vector<size_t> order_;    // display position -> index into rows_
  uint64_t run_ = 0;
  Column sortKey_ = Column::Id;
  SortOrder sortOrder_ = SortOrder::Ascending;
  bool sorted_ = false;
  std::optional<RowHandle> selItem_;
};

}  // namespace vellmark
