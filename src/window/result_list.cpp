/*
 * Holds a run's rows once, in the order they arrived, and expresses sorting and filtering through
 * indices into them. A sort reorders the index of every row, and the index of shown rows is then
 * rebuilt from it in the same relative order. Rows never move between two Clears, so a run number
 * and an index still name the same row after a sort. A change to the sort or to a filter has to
 * end in that rebuild, or display positions go stale; Append instead extends both indices
 * directly.
 */
#include "window/result_list.h"

#include <algorithm>

#include "report/report_options.h"
#include "util/text.h"

namespace vellmark {
namespace {

// Orders indices into rows by key(row) ascending or descending; equal keys
// keep their current relative order.
template <typename Less>
void StableOrder(std::vector<size_t>& order, const std::vector<ResultRow>& rows, SortOrder dir, Less less) {
  if (dir == SortOrder::Ascending) {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(rows[a], rows[b]); });
  } else {
    // Descending swaps the arguments instead of negating less: a negated less would call equal
    // rows smaller than each other, which std::stable_sort does not allow, and reversing the
    // result would turn ties round.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(rows[b], rows[a]); });
  }
}

template <typename Key>
auto ByKey(Key key) {
  return [key](const ResultRow& a, const ResultRow& b) { return key(a) < key(b); };
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a path: taken apart at "\" and "/", empty ones dropped.
std::vector<std::string_view> Components(std::string_view path) {
  // The parts are views into path, so they are valid only while its characters are.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    // After a trailing separator start is already at the end, and this test keeps the empty part
    // out.
    if (i > start) parts.push_back(path.substr(start, i - start));
  }
  return parts;
}

}  // namespace

CellStyle StyleOf(const ResultRow& row, Column column) {
  if (column == Column::Error) return {true, true};
  if (column == Column::Filename && row.readFailed) return {true, false};
  return {};
}

bool IsProblemRow(const ResultRow& row) { return RowHasProblem(row, CheckSet{}); }

bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Compare the two numbers by value: without leading zeros, the longer
      // one is the larger; of equal length, the first differing digit.
      size_t ei = i;
      size_t ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // Stripping stops before the last digit, so "000" becomes "0" and not an empty number.
      // Digits are compared as text and never converted, so a run of any length cannot overflow.
      size_t si = i;
      size_t sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // For "GEOM2" and "GEOM10" the runs are "2" and "10": 1 digit against 2, so "GEOM2" comes
      // first.
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int digits = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
      if (digits != 0) return digits < 0;
      // Equal values: fewer leading zeros first, then go on.
      if (ei - i != ej - j) return ei - i < ej - j;
      i = ei;
      j = ej;
      continue;
    }
    // Unsigned, so that bytes above 127 sort after ASCII whether or not char is signed.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // One text is used up here: the one with less left comes first, and equal texts give false, as a
  // sort's comparison must.
  return a.size() - i < b.size() - j;
}

std::optional<std::string> PathBelow(std::string_view modRoot, std::string_view path) {
  const std::vector<std::string_view> root = Components(modRoot);
  if (root.empty() && !modRoot.empty() && !IsSeparator(modRoot.front())) return std::nullopt;
  // Walk the path's components past the root's, then keep the rest as it is
  // written (its own separators, no leading one).
  size_t i = 0;
  for (const std::string_view part : root) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    if (path.substr(i, part.size()) != part) return std::nullopt;
    i += part.size();
    // The match must end at a component's end: root "C:/mods" matches the first four letters of
    // "mods2" in "C:/mods2/a", but the "2" that follows rules the path out.
    if (i < path.size() && !IsSeparator(path[i])) return std::nullopt;
  }
  if (!root.empty() && i == 0) return std::nullopt;
  while (i < path.size() && IsSeparator(path[i])) ++i;
  // A path that is the root itself has nothing below it.
  if (i >= path.size()) return std::nullopt;
  return std::string(path.substr(i));
}

void ResultList::Clear() {
  std::vector<ResultRow>().swap(rows_);  // give a large list's memory back
  std::vector<size_t>().swap(all_);
  std::vector<size_t>().swap(order_);
  // The pressed row's handle is left alone; the new number is what keeps it from matching a row of
  // the next run at the same index.
  ++run_;
  sorted_ = false;
  only_ = {};
  onlyLabel_.clear();
  allBelowRoot_ = true;
  modRoot_.clear();
  summary_ = RunSummary();
  notes_.clear();
  foldersSkipped_ = 0;
}

void ResultList::Append(ResultRow row) {
  summary_.Add(row);
  // One row outside the root settles it, so later rows are not compared until SetModRoot or Clear
  // sets the flag again.
  if (allBelowRoot_ && !modRoot_.empty()) allBelowRoot_ = PathBelow(modRoot_, row.filename).has_value();
  all_.push_back(rows_.size());
  rows_.push_back(std::move(row));
  // Shown reads the stored row, so this has to follow the push_back.
  if (Shown(rows_.size() - 1)) order_.push_back(rows_.size() - 1);
}

const ResultRow* ResultList::Find(RowHandle handle) const {
  if (handle.run != run_ || handle.index >= rows_.size()) return nullptr;
  return &rows_[handle.index];
}

std::optional<size_t> ResultList::PositionOf(RowHandle handle) const {
  const ResultRow* row = Find(handle);
  if (row == nullptr || !Shown(handle.index)) return std::nullopt;
  // A linear search through the shown rows; the Shown test above spares it for hidden ones.
  const auto at = std::find(order_.begin(), order_.end(), handle.index);
  if (at == order_.end()) return std::nullopt;
  return static_cast<size_t>(at - order_.begin());
}

const ResultRow* ResultList::PressedRowShown() const {
  const ResultRow* row = pressedRow_ ? Find(*pressedRow_) : nullptr;
  return row != nullptr && Shown(pressedRow_->index) ? row : nullptr;
}

void ResultList::HeaderClicked(Column column) {
  // While unsorted, a click on the remembered key gives ascending order even if descending was
  // remembered; ApplySort uses the remembered order as it is.
  if (sorted_ && column == sortKey_) {
    sortOrder_ = sortOrder_ == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
  } else {
    sortKey_ = column;
    sortOrder_ = SortOrder::Ascending;
  }
  SortRows(sortKey_, sortOrder_);
  sorted_ = true;
}

void ResultList::ApplySort() {
  SortRows(sortKey_, sortOrder_);
  sorted_ = true;
}

void ResultList::SetSortState(Column column, SortOrder order) {
  sortKey_ = column;
  sortOrder_ = order;
}

// Sorts hidden rows too, so lifting a filter needs no new sort. Each sort starts from the present
// order: Size after Filename leaves files of equal size in name order.
void ResultList::SortRows(Column column, SortOrder order) {
  switch (column) {
    case Column::Id: StableOrder(all_, rows_, order, ByKey([](const ResultRow& r) { return r.id; })); break;
    case Column::Size: StableOrder(all_, rows_, order, ByKey([](const ResultRow& r) { return r.size; })); break;
    case Column::TexMem: StableOrder(all_, rows_, order, ByKey([](const ResultRow& r) { return r.texMem; })); break;
    case Column::Ver: StableOrder(all_, rows_, order, ByKey([](const ResultRow& r) { return r.ver; })); break;
    case Column::Filename:
      // Compared in place, since a ByKey lambda like those above would return a copy of the string
      // for every comparison.
      StableOrder(all_, rows_, order, [](const ResultRow& a, const ResultRow& b) { return a.filename < b.filename; });
      break;
    case Column::Error:
      // By the check that leads the text, then its numbers by value; among
      // rows without a finding an unreadable file comes after a clean one.
      StableOrder(all_, rows_, order, [](const ResultRow& a, const ResultRow& b) {
        if (a.error != b.error) return NaturalLess(a.error, b.error);
        return a.readFailed < b.readFailed;
      });
      break;
    case Column::U2:
      StableOrder(all_, rows_, order, [](const ResultRow& a, const ResultRow& b) { return a.u2 < b.u2; });
      break;
  }
  Refilter();
}

void ResultList::ShowOnly(std::span<const size_t> rows, std::string label) {
  // The mask covers the rows present now; Shown treats an index beyond it as hidden, which keeps
  // out rows appended later.
  only_.assign(rows_.size(), false);
  for (const size_t index : rows) {
    if (index < only_.size()) only_[index] = true;
  }
  onlyLabel_ = std::move(label);
  Refilter();
}

void ResultList::ShowAll() {
  if (!ShowsOnly()) return;
  // Mask and label go together: with a label left and no mask, Shown would hide every row.
  only_ = {};
  onlyLabel_.clear();
  Refilter();
}

void ResultList::SetProblemsOnly(bool on) {
  if (on == problemsOnly_) return;
  problemsOnly_ = on;
  Refilter();
}

void ResultList::Refilter() {
  order_.clear();
  for (const size_t index : all_) {
    if (Shown(index)) order_.push_back(index);
  }
}

void ResultList::SetModRoot(std::string modRoot) {
  modRoot_ = std::move(modRoot);
  // Rows already taken in are checked again, as the flag held for the previous root.
  allBelowRoot_ = true;
  for (const ResultRow& row : rows_) {
    if (!PathBelow(modRoot_, row.filename)) {
      allBelowRoot_ = false;
      break;
    }
  }
}

// Cells and tips show names and texts from files with their control
// characters escaped, as every output does: a line feed cannot cut a cell.
std::string ResultList::CellAt(size_t position, Column column) const {
  const ResultRow& row = RowAt(position);
  if (column == Column::Filename && ShowsRelativePaths()) {
    if (std::optional<std::string> below = PathBelow(modRoot_, row.filename)) return VisibleText(*below);
  }
  return VisibleText(CellText(row, column));
}

std::string ResultList::ToolTipAt(size_t position, Column column) const {
  const ResultRow& row = RowAt(position);
  std::string tip;
  if (column == Column::Error && !row.findings.empty()) {
    for (const Finding& f : row.findings) {
      if (!tip.empty()) tip += '\n';
      // Escaped finding by finding, so the line feeds that separate them stay real ones.
      tip += VisibleText(FindingMessage(f) + ": " + FindingSentence(f));
    }
  } else {
    // Takes CellText and not CellAt, which could shorten a Filename to its relative path.
    tip = VisibleText(CellText(row, column));
  }
  if (row.readFailed) {
    if (!tip.empty()) tip += '\n';
    tip += "Could not be read: " + VisibleText(row.loadError.empty() ? std::string("no reason given") : row.loadError);
  }
  return tip;
}

void ResultList::AddWalkFailure(std::string_view description, bool entryLeftOut) {
  if (entryLeftOut) summary_.AddEntryLeftOut();
  else summary_.AddFolderNotListed();
  // The description is copied, so the caller's text need not outlive the call.
  notes_.push_back({RunNote::Level::Error, std::string(description)});
}

}  // namespace vellmark
