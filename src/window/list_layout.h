#pragma once
// How a window fits its controls to their texts, once for every toolkit:
// the list's column widths, the top row of inputs when a text needs more
// room than designed, and the smallest size that shows every control. The
// toolkit measures the texts in its own fonts; the rules here decide.
//
// Lengths are in pixels at 96 DPI unless a comment says device pixels; a
// front end at another DPI scales with Scaled.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "scan/row_columns.h"
#include "window/result_list.h"

namespace vellmark {

// A length at 96 DPI, at dpi.
int Scaled(int pixels, int dpi);

// The widest a column grows for its content (96 DPI), in column order;
// Filename takes what is left and has none, and "Error" grows up to
// kErrorShare percent of the list instead.
inline constexpr std::array<int, kColumnCount> kColumnCaps = {80, 0, 110, 110, 0, 60, 160};
inline constexpr int kErrorShare = 35;
// The Filename column is not made narrower than this, or than
// kFilenameShare percent of the list, to give "Error" or "u2" room beyond
// their designed widths.
inline constexpr int kFilenameRoom = 300;
inline constexpr int kFilenameShare = 30;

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

// The places of the top row's controls (96 DPI). The design places them;
// where the toolkit's texts need more room (its font stands in for the
// designed one, or the Mesh Type list holds a longer entry), the labels
// widen, the boxes after them move right, and the Start column moves right
// by as much, so nothing overlaps and nothing is cut.
struct ControlPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int Right() const { return left + width; }
};
struct InputRowNeeds {
  // Widths the texts need, with the toolkit's padding (96 DPI).
  int modLabel = 0;
  int subLabel = 0;
  int typeLabel = 0;
  int typeList = 0;  // the longest entry, its arrow and frame
  int fastMode = 0;  // the box, the gap and the text
  int readArchives = 0;
};
struct InputRow {
  ControlPlace start, modPath, modLabel, subPath, subLabel, typeLabel, typeList, fastMode, browse, readArchives;
  // The right edge of the rightmost control.
  int Right() const;
};
InputRow LayOutInputRow(const InputRowNeeds& needs);

// The smallest outer size of the window (device pixels): the design's
// minimum (500 x 300 at 96 DPI), or wider where the row of inputs needs it
// to show every control in full (its right edge, a margin, and the frame).
struct WindowExtent {
  int width = 0;
  int height = 0;
};
WindowExtent MinimumOuterSize(const InputRow& row, int dpi, int frameWidth);
inline constexpr WindowExtent kDesignMinimumOuter{500, 300};

}  // namespace vellmark
