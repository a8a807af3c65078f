#pragma once
// The result list's columns and the room the list takes, once for every
// toolkit: the designed widths and their caps, the widths the rows' texts
// need, the widths a user set by hand and how they are remembered, the
// list's place in the window and the width it had at the last layout, and
// the summary's share of the status bar. The toolkit measures texts in its
// own fonts and applies the places and widths it is given.
//
// Lengths are in pixels at 96 DPI where a comment says so; the rest are the
// toolkit's own (device) pixels at the DPI the columns were made for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "scan/row_columns.h"
#include "window/list_layout.h"
#include "window/result_list.h"

namespace vellmark {

// A file's path as its Filename cell shows it in width, the text's width as
// measure gives it: the path whole when it fits; else its folders give way,
// those nearest the root first, to "…" (after the path's first part where
// that still fits: "/home/…/props/rock.staticmesh", else
// "…/props/rock.staticmesh"), so that the file's own name stays whole and
// rows that differ keep their difference in view. A name that does not fit
// alone comes as "…/NAME", for the toolkit to cut.
std::string FitFilename(std::string_view path, int width, const std::function<int(std::string_view)>& measure);

// Column widths at the start (96 DPI), in column order.
inline constexpr std::array<int, kColumnCount> kColumnWidths = {30, 600, 60, 60, 120, 30, 30};
// The widest a column grows for its content (96 DPI), in column order;
// Filename takes what is left and has none, and "Error" grows up to
// kErrorShare percent of the list instead.
inline constexpr std::array<int, kColumnCount> kColumnCaps = {80, 0, 110, 110, 0, 60, 160};
inline constexpr int kErrorShare = 35;
// The Filename column is not made narrower than this (96 DPI), or than
// kFilenameShare percent of the list, to give "Error" or "u2" room beyond
// their designed widths.
inline constexpr int kFilenameRoom = 300;
inline constexpr int kFilenameShare = 30;
// A Filename column sized by hand gives back what the list loses down to
// this width (96 DPI), or the width it had when that was smaller.
inline constexpr int kMinFilenameWidth = 150;
// Column widths the settings accept back (96 DPI).
inline constexpr int kMinColumnWidth = 0;  // a column dragged shut stays shut
inline constexpr int kMaxColumnWidth = 10000;

// The list's margins in the client area (96 DPI): left and right, above it
// (below the row of inputs), and below it (above the status bar).
inline constexpr int kListSide = 2;
inline constexpr int kListTop = 58;
inline constexpr int kListBottom = 2;
// The list's width at the designed client size (96 DPI).
inline constexpr int kDesignListWidth = kDesignClient.width - 2 * kListSide;
// The summary takes at least this share of the status bar, in percent, and
// otherwise what the status text and a gap (96 DPI) leave.
inline constexpr int kSummaryPercent = 55;
inline constexpr int kSummaryGap = 40;

// The widths of the columns, in device pixels, for a list whose inside
// (without its vertical scroll bar) is listWidth wide. Each column but
// Filename is as wide as its content needs (needed: the widest of its header
// and cells, measured with the toolkit's padding), never narrower than
// designed (kColumnWidths) and never wider than its cap; a column the user
// sized by hand keeps that width. Filename takes the rest, so the columns
// fill the list without a horizontal scroll bar; when the rest is narrow,
// "Error", then "u2", give back what they took beyond their designed
// widths, until Filename has its room (kFilenameRoom, kFilenameShare). Only
// when even the designed widths do not fit is the sum wider than the list.
std::array<int, kColumnCount> FitColumnWidths(int listWidth, int dpi, const std::array<int, kColumnCount>& needed,
                                              const std::array<std::optional<int>, kColumnCount>& userWidths);

// The width each column's content needs, taken in row by row as a run adds
// them (device pixels). The toolkit measures a text in the list's font
// (bold: the Error cells' bold font) and says how much padding a cell and a
// header take.
class ColumnNeeds {
 public:
  using Measure = std::function<int(std::string_view text, bool bold)>;
  ColumnNeeds(Measure measure, int cellPadding, int headerPadding);

  // Takes in the rows of the list's run not taken yet (all of them, shown
  // or not, so "Problems Only" changes nothing); a new run starts afresh.
  // Returns whether a need changed.
  bool Take(const ResultList& list);
  const std::array<int, kColumnCount>& Needed() const { return needed_; }

 private:
  void Reset();

  Measure measure_;
  int cellPadding_;
  int headerPadding_;
  std::array<int, kColumnCount> needed_{};
  std::array<size_t, kColumnCount> longest_{};  // the most characters measured per column
  size_t taken_ = 0;
  std::optional<uint64_t> run_;  // the run the rows taken belong to
};

// The list's columns as one window sizes them, in its device pixels.
class ListColumns {
 public:
  // dpi: the toolkit's pixels per inch (96 where the toolkit scales by itself).
  explicit ListColumns(int dpi = 96);

  int Dpi() const { return dpi_; }
  // The window moved to a monitor of another DPI: the widths set by hand
  // and the list's width scale with it. The toolkit measures again
  // (Measure) in its fonts for the new DPI.
  void SetDpi(int dpi);
  // How the toolkit measures a cell's text, and the padding of a cell and
  // of a header around it; needed before the first Fit.
  void Measure(ColumnNeeds::Measure measure, int cellPadding, int headerPadding);

  // The widths remembered in the settings (96 DPI): a width other than the
  // designed one was set by hand, and stays.
  void Remembered(const std::array<int, kColumnCount>& widths);
  // The widths to remember (96 DPI): fitted columns as designed, so the
  // next session fits them again; a Filename sized by hand as it would be at
  // the designed list width, so the next session gives it the width its
  // window gains; all within kMinColumnWidth and kMaxColumnWidth.
  std::array<int, kColumnCount> ToRemember() const;

  // A column sized by hand keeps that width; Filename then takes what is
  // left at the next Fit.
  void SizedByHand(int column, int width);
  // The width a column shows: one that differs from what the last Fit gave
  // it was set from elsewhere (a drag the toolkit did not report) and stays
  // as if sized by hand.
  void Shown(int column, int width);
  std::optional<int> UserWidth(Column column) const { return user_[static_cast<size_t>(column)]; }

  // The list's place in a client area clientWidth x clientHeight, above a
  // status bar statusHeight high. The width the list gains or loses from
  // its last layout goes to a Filename sized by hand: it takes what the list
  // gains and gives back what it loses, down to kMinFilenameWidth.
  ControlPlace PlaceList(int clientWidth, int clientHeight, int statusHeight);
  int ListWidth() const { return listWidth_; }

  // The columns' widths for a list whose inside (without its vertical
  // scroll bar) is insideWidth wide, with the rows of list not measured yet
  // measured (FitColumnWidths).
  const std::array<int, kColumnCount>& Fit(const ResultList& list, int insideWidth);

  // The width of the summary's part of a status bar barWidth wide: what its
  // text needs (0: no summary), within what the status text leaves (each
  // measured with its padding), and at least kSummaryPercent of the bar.
  int SummaryWidth(int barWidth, int statusNeeds, int summaryNeeds) const;

 private:
  int Scale(int pixels) const { return Scaled(pixels, dpi_); }
  int At96(int pixels) const;

  int dpi_;
  int listWidth_;  // at the last layout
  std::array<std::optional<int>, kColumnCount> user_{};
  std::array<int, kColumnCount> fitted_{};  // as the last Fit gave them; 0 before
  std::optional<ColumnNeeds> needs_;
};

}  // namespace vellmark
