/*
 * Works out the list's column widths and shortens paths to a given width. ListColumns keeps the
 * user's widths, the fitted widths and the list's width in pixels at the current DPI; only
 * Remembered and ToRemember deal in widths at 96 DPI. Fit lets ColumnNeeds measure the rows added
 * since the last time, then FitColumnWidths weighs those needs against the user's widths.
 * PlaceList belongs before Fit when the window changes size, as it moves a Filename width set by
 * the user along with the list.
 */
#include "window/list_columns.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vellmark {

std::string FitFilename(std::string_view path, int width, const std::function<int(std::string_view)>& measure) {
  if (measure(path) <= width) return std::string(path);
  static constexpr std::string_view kEllipsis = "\u2026";
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  // Where each part after the first begins (just after its separator).
  std::vector<size_t> starts;
  size_t i = 0;
  while (i < path.size() && separator(path[i])) ++i;  // "/", "\\\\server" or "C:" lead the first part
  for (; i < path.size(); ++i) {
    // In a run of separators only the last one starts a part, and a separator at the end starts
    // none.
    if (separator(path[i]) && i + 1 < path.size() && !separator(path[i + 1])) starts.push_back(i + 1);
  }
  if (starts.empty()) return std::string(path);                  // a name alone: nothing to give way
  const std::string_view head = path.substr(0, starts.front());  // "/home/"
  // The path's own separator, "/" or "\", so the shortened text keeps its style.
  const char sep = path[starts.back() - 1];
  // The most parts from the end that fit, after the head, else alone.
  for (const bool withHead : {true, false}) {
    // "/home/ann/mods/a.nif" is tried as "/home/…/mods/a.nif", "/home/…/a.nif", "…/mods/a.nif" and
    // "…/a.nif", and the first that fits is taken.
    for (size_t k = 1; k < starts.size(); ++k) {  // k = 1 keeps all but the first part
      const std::string_view tail = path.substr(starts[k]);
      std::string text = withHead ? std::string(head) : std::string();
      text += kEllipsis;
      text += sep;
      text += tail;
      if (measure(text) <= width) return text;
    }
  }
  // The last resort, returned even when it is wider than width. A path of two parts comes straight
  // here, as the loops above have nothing to try.
  std::string text(kEllipsis);
  text += sep;
  text += path.substr(starts.back());
  return text;
}
namespace {

constexpr auto kFilename = static_cast<size_t>(Column::Filename);

// A length in pixels at one DPI, at another; rounded to the nearest pixel.
int Rescaled(int pixels, int from, int to) { return from == to ? pixels : (pixels * to + from / 2) / from; }

}  // namespace

std::array<int, kColumnCount> FitColumnWidths(int listWidth, int dpi, const std::array<int, kColumnCount>& needed,
                                              const std::array<std::optional<int>, kColumnCount>& userWidths) {
  const auto filename = static_cast<size_t>(Column::Filename);
  const auto error = static_cast<size_t>(Column::Error);
  std::array<int, kColumnCount> widths{};
  int others = 0;
  for (size_t c = 0; c < kColumnCount; ++c) {
    if (c == filename) continue;
    const int designed = Scaled(kColumnWidths[c], dpi);
    const int cap = c == error ? listWidth * kErrorShare / 100 : Scaled(kColumnCaps[c], dpi);
    // A user's width is taken as it is. Otherwise the need counts up to the cap, but the designed
    // width is the floor even where the cap is lower.
    widths[c] = userWidths[c] ? *userWidths[c] : std::max(designed, std::min(needed[c], cap));
    others += widths[c];
  }
  // With Filename set by the user no column gives way, so the widths may add up to more or less
  // than the list.
  if (userWidths[filename]) {
    widths[filename] = *userWidths[filename];
    return widths;
  }
  int rest = listWidth - others;
  // When Filename would be narrow, "Error" and then "u2" give back what they
  // took beyond their designed widths.
  const int room = std::min(Scaled(kFilenameRoom, dpi), listWidth * kFilenameShare / 100);
  for (const Column giver : {Column::Error, Column::U2}) {
    const auto c = static_cast<size_t>(giver);
    if (rest >= room || userWidths[c]) continue;
    // With a room of 200, a rest of 120 and "Error" 60 over its design, "Error" gives 60 and "u2"
    // at most the missing 20. The floor at the designed width above keeps the upper bound from
    // going below 0, which clamp requires.
    const int giveBack = std::clamp(room - rest, 0, widths[c] - Scaled(kColumnWidths[c], dpi));
    widths[c] -= giveBack;
    rest += giveBack;
  }
  // rest can be small or even negative; Filename then gets the designed width of "Id", and the
  // columns together are wider than the list.
  widths[filename] = std::max(rest, Scaled(kColumnWidths[static_cast<size_t>(Column::Id)], dpi));
  return widths;
}

ColumnNeeds::ColumnNeeds(Measure measure, int cellPadding, int headerPadding)
    : measure_(std::move(measure)), cellPadding_(cellPadding), headerPadding_(headerPadding) {
  Reset();
}

// Each column starts from its title's width, so a title fits even with no rows, unless a cap or
// the user says otherwise.
void ColumnNeeds::Reset() {
  for (size_t c = 0; c < kColumnCount; ++c) {
    needed_[c] = measure_(kColumnTitles[c], false) + headerPadding_;
    longest_[c] = 0;
  }
  taken_ = 0;
  run_.reset();
}

bool ColumnNeeds::Take(const ResultList& list) {
  const std::array<int, kColumnCount> before = needed_;
  // Another run, or a list with fewer rows than were taken, starts the measuring again; otherwise
  // only rows after taken_ are read. A row that changes later is not measured again.
  if (run_ != list.RunNumber() || list.Rows().size() < taken_) {
    Reset();
    run_ = list.RunNumber();
  }
  const std::vector<ResultRow>& rows = list.Rows();
  for (; taken_ < rows.size(); ++taken_) {
    for (size_t c = 0; c < kColumnCount; ++c) {
      const auto column = static_cast<Column>(c);
      if (column == Column::Filename) continue;  // it elides, and takes what is left
      const std::string text = CellText(rows[taken_], column);
      // A text much shorter than the longest measured cannot be wider:
      // measuring only the long ones keeps a large run cheap.
      if (text.empty() || text.size() * 4 < longest_[c] * 3) continue;
      // With a longest of 40 bytes, a text of 29 is passed over (116 < 120) and one of 30 is
      // measured.
      longest_[c] = std::max(longest_[c], text.size());
      needed_[c] = std::max(needed_[c], measure_(text, column == Column::Error) + cellPadding_);
    }
  }
  return needed_ != before;
}

// Until PlaceList is called, the list counts as having its designed width.
ListColumns::ListColumns(int dpi) : dpi_(dpi), listWidth_(Scaled(kDesignListWidth, dpi)) {}

int ListColumns::At96(int pixels) const { return Rescaled(pixels, dpi_, 96); }

void ListColumns::SetDpi(int dpi) {
  // Rescaled divides by the DPI, so 0 must never be stored.
  if (dpi <= 0 || dpi == dpi_) return;
  listWidth_ = Rescaled(listWidth_, dpi_, dpi);
  for (std::optional<int>& width : user_) {
    if (width) width = Rescaled(*width, dpi_, dpi);
  }
  // A fitted width of 0 means none yet: Shown then takes no reported width for the user's until
  // the next Fit. needs_ keeps its pixels of the old DPI until Measure replaces it.
  fitted_ = {};
  dpi_ = dpi;
}

void ListColumns::Measure(ColumnNeeds::Measure measure, int cellPadding, int headerPadding) {
  needs_.emplace(std::move(measure), cellPadding, headerPadding);
}

void ListColumns::Remembered(const std::array<int, kColumnCount>& widths) {
  for (size_t c = 0; c < kColumnCount; ++c) {
    // A width equal to the designed one counts as not set by the user, which matches ToRemember
    // writing the designed width for such columns.
    user_[c] = widths[c] != kColumnWidths[c] ? std::optional(Scale(widths[c])) : std::nullopt;
  }
}

std::array<int, kColumnCount> ListColumns::ToRemember() const {
  std::array<int, kColumnCount> widths = kColumnWidths;
  for (size_t c = 0; c < kColumnCount; ++c) {
    if (user_[c]) widths[c] = std::clamp(At96(*user_[c]), kMinColumnWidth, kMaxColumnWidth);
  }
  if (user_[kFilename]) {
    // Filename is stored as it would be in a list of the designed width: 700 in a list 100 wider
    // becomes 600, and PlaceList adds the 100 again.
    const int shift = At96(listWidth_) - kDesignListWidth;
    widths[kFilename] = std::clamp(At96(*user_[kFilename]) - shift, kMinColumnWidth, kMaxColumnWidth);
  }
  return widths;
}

void ListColumns::SizedByHand(int column, int width) {
  if (column < 0 || column >= kColumnCount) return;
  user_[static_cast<size_t>(column)] = width;
}

void ListColumns::Shown(int column, int width) {
  if (column < 0 || column >= kColumnCount) return;
  const auto c = static_cast<size_t>(column);
  // A width that differs from the fitted one was changed by hand: fitted at 80 and reported as 95,
  // the column keeps 95 from then on.
  if (!user_[c] && fitted_[c] != 0 && width != fitted_[c]) user_[c] = width;
}

ControlPlace ListColumns::PlaceList(int clientWidth, int clientHeight, int statusHeight) {
  const ControlPlace place{Scale(kListSide), Scale(kListTop), std::max(0, clientWidth - Scale(2 * kListSide)),
                           std::max(0, clientHeight - statusHeight - Scale(kListTop + kListBottom))};
  if (std::optional<int>& filename = user_[kFilename]; filename && place.width != listWidth_) {
    const int wanted = *filename + (place.width - listWidth_);
    // With a minimum of 200, a Filename of 300 in a list that loses 150 stops at 200, while one
    // already at 120 stays there instead of being widened.
    filename = std::max(wanted, std::min(*filename, Scale(kMinFilenameWidth)));
  }
  listWidth_ = place.width;
  return place;
}

const std::array<int, kColumnCount>& ListColumns::Fit(const ResultList& list, int insideWidth) {
  std::array<int, kColumnCount> needed{};
  // Before Measure is called the needs are all 0, and columns without a user's width get their
  // designed one.
  if (needs_) {
    needs_->Take(list);
    needed = needs_->Needed();
  }
  fitted_ = FitColumnWidths(insideWidth, dpi_, needed, user_);
  return fitted_;
}

int ListColumns::SummaryWidth(int barWidth, int statusNeeds, int summaryNeeds) const {
  if (summaryNeeds <= 0) return 0;
  // With a bar of 1000, a status text of 300 and a gap of 10, 690 is left for the summary. The
  // percentage keeps it a share of the bar when the status text is long.
  const int room = std::max(barWidth * kSummaryPercent / 100, barWidth - statusNeeds - Scale(kSummaryGap));
  return std::min(summaryNeeds, room);
}

}  // namespace vellmark
