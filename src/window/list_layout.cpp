/*
 * Computes the widths of the list's columns and the places of the input controls, without calling
 * the window system. ColumnNeeds measures the rows as they arrive, and its widths are what
 * FitColumnWidths shares out over the list. The input row is laid out in pixels at 96 DPI and
 * grows to the right when its texts need more room, which in turn raises the window's minimum
 * width.
 */
#include "window/list_layout.h"

#include <algorithm>
#include <string>

namespace vellmark {

// Adding 48, half of 96, rounds to the nearest pixel: 19 at 120 DPI is 23.75 and gives 24.
int Scaled(int pixels, int dpi) { return dpi == 96 ? pixels : (pixels * dpi + 48) / 96; }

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
    // A width set by the user is taken as it is. Otherwise the cap limits what the texts ask for,
    // but the designed width wins even over a smaller cap, as for Error in a narrow list.
    widths[c] = userWidths[c] ? *userWidths[c] : std::max(designed, std::min(needed[c], cap));
    others += widths[c];
  }
  if (userWidths[filename]) {
    widths[filename] = *userWidths[filename];
    return widths;
  }
  // Negative when the other columns alone are wider than the list.
  int rest = listWidth - others;
  // When Filename would be narrow, "Error" and then "u2" give back what they
  // took beyond their designed widths.
  const int room = std::min(Scaled(kFilenameRoom, dpi), listWidth * kFilenameShare / 100);
  for (const Column giver : {Column::Error, Column::U2}) {
    const auto c = static_cast<size_t>(giver);
    if (rest >= room || userWidths[c]) continue;
    // Gives no more than is missing: with room 200, rest 150 and Error 80 over its design, Error
    // gives 50 and U2 keeps its width. User widths are skipped above also because one below the
    // design would make the upper bound negative, which std::clamp does not allow.
    const int giveBack = std::clamp(room - rest, 0, widths[c] - Scaled(kColumnWidths[c], dpi));
    widths[c] -= giveBack;
    rest += giveBack;
  }
  // Filename never shrinks below the designed width of Id, even if the columns then add up to more
  // than the list.
  widths[filename] = std::max(rest, Scaled(kColumnWidths[static_cast<size_t>(Column::Id)], dpi));
  return widths;
}

ColumnNeeds::ColumnNeeds(Measure measure, int cellPadding, int headerPadding)
    : measure_(std::move(measure)), cellPadding_(cellPadding), headerPadding_(headerPadding) {
  // Calls measure_ at once for the titles, so the function passed in must already work during
  // construction.
  Reset();
}

void ColumnNeeds::Reset() {
  for (size_t c = 0; c < kColumnCount; ++c) {
    needed_[c] = measure_(kColumnTitles[c], false) + headerPadding_;
    longest_[c] = 0;
  }
  taken_ = 0;
  run_.reset();
}

bool ColumnNeeds::Take(const ResultList& list) {
  // Copied before a possible Reset, so a new run whose columns need less also counts as a change.
  const std::array<int, kColumnCount> before = needed_;
  // Fewer rows than were taken means the list was emptied within the same run, and the count would
  // no longer match.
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
      longest_[c] = std::max(longest_[c], text.size());
      needed_[c] = std::max(needed_[c], measure_(text, column == Column::Error) + cellPadding_);
    }
  }
  return needed_ != before;
}

int InputRow::Right() const {
  int right = 0;
  for (const ControlPlace* p : {&start, &modPath, &modLabel, &subPath, &subLabel, &typeLabel, &typeList, &fastMode,
                                &browse, &readArchives}) {
    right = std::max(right, p->Right());
  }
  return right;
}

InputRow LayOutInputRow(const InputRowNeeds& needs) {
  constexpr int kGap = 4;  // between a label and its box
  InputRow row;
  row.modLabel = {8, 11, std::max(49, needs.modLabel), 13};
  row.subLabel = {8, 35, std::max(47, needs.subLabel), 13};
  // Both boxes share one left edge, set by the wider label. A Mod Path label of 70 ends at 78 and
  // moves them from 64 to 82.
  const int boxLeft = std::max({64, row.modLabel.Right() + kGap, row.subLabel.Right() + kGap});
  row.subPath = {boxLeft, 32, 185, 19};
  row.typeLabel = {std::max(256, row.subPath.Right() + 7), 35, std::max(56, needs.typeLabel), 13};
  row.typeList = {std::max(320, row.typeLabel.Right() + kGap), 32, std::max(89, needs.typeList), 21};
  // The Mod Path box ends where the list of kinds ends, as designed.
  row.modPath = {boxLeft, 8, row.typeList.Right() - boxLeft, 19};
  // How far the list of kinds was pushed past its designed right edge, 409. In the example above
  // it ends at 423, so the controls after it move by 14.
  const int shift = row.typeList.Right() - 409;
  row.start = {416 + shift, 8, 73, 25};
  row.fastMode = {416 + shift, 40, std::max(73, needs.fastMode), 17};
  row.browse = {495 + shift, 8, 25, 21};
  // "Read Archives" under the "..." button, after "Fast Mode".
  row.readArchives = {std::max(495 + shift, row.fastMode.Right() + 6), 40, std::max(90, needs.readArchives), 17};
  return row;
}

WindowExtent MinimumOuterSize(const InputRow& row, int dpi, int frameWidth) {
  constexpr int kMargin = 8;
  // The row is scaled from 96 DPI, but frameWidth is added as it is and must already be in device
  // pixels.
  return {std::max(Scaled(kDesignMinimumOuter.width, dpi), Scaled(row.Right() + kMargin, dpi) + frameWidth),
          Scaled(kDesignMinimumOuter.height, dpi)};
}

}  // namespace vellmark
