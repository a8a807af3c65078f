#include "window/result_list.h"

#include <algorithm>

namespace vellmark {
namespace {

// Orders indices into rows by key(row) ascending or descending; equal keys
// keep their current relative order.
template <typename Key>
void StableOrder(std::vector<size_t>& order, const std::vector<ResultRow>& rows, SortOrder dir, Key key) {
  if (dir == SortOrder::Ascending) {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(rows[a]) < key(rows[b]); });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(rows[b]) < key(rows[a]); });
  }
}

}  // namespace

CellStyle StyleOf(const ResultRow& row, Column column) {
  if (column == Column::Error) return {true, true};
  if (column == Column::Filename && row.readFailed) return {true, false};
  return {};
}

void ResultList::Clear() {
  std::vector<ResultRow>().swap(rows_);  // give a large list's memory back
  std::vector<size_t>().swap(order_);
  ++run_;
  sorted_ = false;
}

void ResultList::Append(ResultRow row) {
  order_.push_back(rows_.size());
  rows_.push_back(std::move(row));
}

const ResultRow* ResultList::Find(RowHandle handle) const {
  if (handle.run != run_ || handle.index >= rows_.size()) return nullptr;
  return &rows_[handle.index];
}

std::optional<size_t> ResultList::PositionOf(RowHandle handle) const {
  if (Find(handle) == nullptr) return std::nullopt;
  const auto at = std::find(order_.begin(), order_.end(), handle.index);
  return static_cast<size_t>(at - order_.begin());
}

void ResultList::HeaderClicked(Column column) {
  if (column == sortKey_) {
    sortOrder_ = sortOrder_ == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
  } else {
    sortKey_ = column;
    sortOrder_ = SortOrder::Ascending;
  }
  SortRows(sortKey_, sortOrder_);
  sorted_ = true;
}

void ResultList::SortRows(Column column, SortOrder order) {
  using Text = const std::string&;
  switch (column) {
    case Column::Id: StableOrder(order_, rows_, order, [](const ResultRow& r) { return r.id; }); break;
    case Column::Size: StableOrder(order_, rows_, order, [](const ResultRow& r) { return r.size; }); break;
    case Column::TexMem: StableOrder(order_, rows_, order, [](const ResultRow& r) { return r.texMem; }); break;
    case Column::Ver: StableOrder(order_, rows_, order, [](const ResultRow& r) { return r.ver; }); break;
    case Column::Filename: StableOrder(order_, rows_, order, [](const ResultRow& r) -> Text { return r.filename; }); break;
    case Column::Error: StableOrder(order_, rows_, order, [](const ResultRow& r) -> Text { return r.error; }); break;
    case Column::U2: StableOrder(order_, rows_, order, [](const ResultRow& r) -> Text { return r.u2; }); break;
  }
}

}  // namespace vellmark
