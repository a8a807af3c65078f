#pragma once
// The rows of the result list, as every window shows them: kept in scan
// order, with a display order that a header click sorts and the "Problems
// Only" filter thins out, handles that survive a sort, each cell's text,
// tooltip and style, the run's summary, and the row last clicked (the
// pressed row). The columns' widths are list_columns.h's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/row_writers.h"
#include "report/run_summary.h"
#include "scan/result_row.h"
#include "scan/row_columns.h"

namespace vellmark {

enum class SortOrder { Ascending, Descending };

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

// Whether "Problems Only" shows the row: its file could not be read, or it
// has a finding.
bool IsProblemRow(const ResultRow& row);

// Orders two texts with each run of digits taken as a number, so "NaNs (90)"
// comes before "NaNs (768)" and "GEOM2" before "GEOM10"; otherwise by bytes.
bool NaturalLess(std::string_view a, std::string_view b);

// The path below the mod root, in the path's own separators, when the path
// lies below it (compared component by component, "\" and "/" alike, empty
// components ignored); nullopt otherwise.
std::optional<std::string> PathBelow(std::string_view modRoot, std::string_view path);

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
  // Removes every row, the run's summary and notes, and switches sorting
  // off. The sort key and order stay for the next sort, as do "Problems
  // Only" and the way paths are shown; the pressed row stays too, and then refers to
  // no row.
  void Clear();
  // Appends a row after the last one, in scan order and, when it is shown,
  // at the end of the display order.
  void Append(ResultRow row);

  // The rows shown: all of them, or with "Problems Only" those with a
  // problem. Positions count the rows shown.
  size_t Size() const { return order_.size(); }
  // Every row of the run, shown or not, in scan order.
  const std::vector<ResultRow>& Rows() const { return rows_; }
  // The row shown at a 0-based position; the position must be valid.
  const ResultRow& RowAt(size_t position) const { return rows_[order_[position]]; }
  RowHandle HandleAt(size_t position) const { return {run_, order_[position]}; }
  // The row a handle refers to, or null when a Clear has removed it.
  const ResultRow* Find(RowHandle handle) const;
  // The run the rows belong to: a Clear starts a new one.
  uint64_t RunNumber() const { return run_; }
  // The display position of a row, or nullopt when it is not shown (a Clear
  // removed it, or "Problems Only" hides it).
  std::optional<size_t> PositionOf(RowHandle handle) const;

  // A click on the header of a column: the column the rows are sorted by
  // flips the order; any other column, and the sort key's own column while
  // the rows are unsorted, becomes the key in ascending order. Then the
  // rows are sorted. Numeric columns ("ID", "Size", "TexMem", "Ver") sort by
  // value (a row without a version before every number); "Error" by its
  // text with numbers taken by value, an unreadable file after a clean one;
  // the others by their text in byte order. Rows that compare equal keep
  // their relative order. The caller ignores clicks while a scan runs.
  void HeaderClicked(Column column);
  // Orders the rows once by column, without touching the sort state.
  void SortRows(Column column, SortOrder order);
  // Sets the sort key and order the next header click starts from (the
  // ones remembered from an earlier session); sorts nothing.
  void SetSortState(Column column, SortOrder order);
  // Sorts the rows by the sort key and order (the end of a run).
  void ApplySort();

  Column SortKey() const { return sortKey_; }
  SortOrder Order() const { return sortOrder_; }
  // Whether the rows are in sorted order (a header click or ApplySort since
  // the last Clear).
  bool Sorted() const { return sorted_; }

  // "Problems Only": shows only rows with a problem, in the display order
  // the rows had (sorted or in scan order); off shows every row again.
  void SetProblemsOnly(bool on);
  bool ProblemsOnly() const { return problemsOnly_; }

  // "Show Meshes" of a texture: only these rows (indices in scan order)
  // are shown, beside "Problems Only", until ShowAll or a Clear; label
  // says which ones (the texture's path). Rows appended meanwhile are not
  // shown.
  void ShowOnly(std::span<const size_t> rows, std::string label);
  void ShowAll();
  bool ShowsOnly() const { return !onlyLabel_.empty() || !only_.empty(); }
  const std::string& ShowsOnlyLabel() const { return onlyLabel_; }

  // The mod root of the run (as the run resolves textures: typed text and a
  // separator). Filenames can be shown relative to it.
  void SetModRoot(std::string modRoot);
  const std::string& ModRoot() const { return modRoot_; }
  // Filenames shown relative to the mod root when every row of the run lies
  // below it; else, and when off, the full path. Copy, open and export
  // always take the full path.
  void SetRelativePaths(bool on) { relativePaths_ = on; }
  bool RelativePaths() const { return relativePaths_; }
  bool ShowsRelativePaths() const { return relativePaths_ && allBelowRoot_ && !modRoot_.empty(); }

  // The cell shown at a position: CellText of its row, except a Filename
  // shown relative to the mod root.
  std::string CellAt(size_t position, Column column) const;
  // The cell's tooltip: its full text; for the Filename the full path, for
  // the Error each finding with its sentence, and for a file that could not
  // be read the reason. Shown in full; a front end may show a plain cell's
  // text only when it is cut off.
  std::string ToolTipAt(size_t position, Column column) const;

  // The run's counts over every row, shown or not.
  const RunSummary& Summary() const { return summary_; }
  // What the run reports beside its rows (folders not listed), for reports.
  // entryLeftOut: an archive's entry left out, not a folder not listed.
  void AddWalkFailure(std::string_view description, bool entryLeftOut = false);
  void AddNote(RunNote note) { notes_.push_back(std::move(note)); }
  // A folder the walk did not enter (a link out of the mod root, or to a
  // folder walked already): counted, and kept as a note.
  void AddFolderSkipped(std::string text) {
    ++foldersSkipped_;
    notes_.push_back({RunNote::Level::Warning, std::move(text)});
  }
  int64_t FoldersSkipped() const { return foldersSkipped_; }
  // With archives read: the archives the mount lists name that were not
  // found or cannot be read, and why a texture found nowhere is no finding
  // (empty: it is one); the summary says them, and, for a run that read
  // the object templates, the unused meshes or why template references
  // were not checked (the same reason).
  void SetMountState(int64_t archivesNotFound, int64_t archivesUnreadable, std::string texturesNotChecked,
                     bool templatesRead = false) {
    summary_.SetListedArchives(archivesNotFound, archivesUnreadable);
    if (templatesRead) summary_.SetTemplatesRead(texturesNotChecked);
    summary_.SetTexturesNotChecked(std::move(texturesNotChecked));
  }
  const std::vector<RunNote>& Notes() const { return notes_; }

  // the pressed row: the row last clicked, kept by handle, so it may belong to an
  // earlier run and then refers to no row.
  void Press(size_t position) { pressedRow_ = HandleAt(position); }
  std::optional<RowHandle> PressedRow() const { return pressedRow_; }
  // the pressed row while it is shown, else null: the commands that act on it
  // do nothing then.
  const ResultRow* PressedRowShown() const;
  // Whether the pressed row is a row of this run, shown or hidden by "Problems
  // Only": the context menu opens for it (the row's own commands act on
  // nothing while it is hidden).
  bool PressedRowInRun() const { return pressedRow_ && Find(*pressedRow_) != nullptr; }

 private:
  bool Shown(size_t index) const {
    if (ShowsOnly() && (index >= only_.size() || !only_[index])) return false;
    return !problemsOnly_ || IsProblemRow(rows_[index]);
  }
  void Refilter();

  std::vector<ResultRow> rows_;  // scan order; only appended to between Clears
  std::vector<size_t> all_;      // display order of every row: index into rows_
  std::vector<size_t> order_;    // display position of the rows shown -> index into rows_
  uint64_t run_ = 0;
  Column sortKey_ = Column::Id;
  SortOrder sortOrder_ = SortOrder::Ascending;
  bool sorted_ = false;
  bool problemsOnly_ = false;
  std::vector<bool> only_;  // with ShowOnly: by index in rows_, whether shown
  std::string onlyLabel_;
  bool relativePaths_ = false;
  bool allBelowRoot_ = true;
  std::string modRoot_;
  RunSummary summary_;
  std::vector<RunNote> notes_;
  int64_t foldersSkipped_ = 0;
  std::optional<RowHandle> pressedRow_;
};

}  // namespace vellmark
