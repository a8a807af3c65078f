#include "window/list_layout.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace vellmark {
namespace {

constexpr size_t kFilename = static_cast<size_t>(Column::Filename);
constexpr size_t kError = static_cast<size_t>(Column::Error);
constexpr size_t kVer = static_cast<size_t>(Column::Ver);
constexpr size_t kU2 = static_cast<size_t>(Column::U2);
constexpr size_t kSize = static_cast<size_t>(Column::Size);

using Widths = std::array<int, kColumnCount>;
using UserWidths = std::array<std::optional<int>, kColumnCount>;

int Sum(const Widths& w) { return std::accumulate(w.begin(), w.end(), 0); }

struct FitCase {
  const char* name;
  int listWidth;
  int dpi;
  Widths needed;
  UserWidths user;
  Widths expected;
};

class FitColumns : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitColumns, FillTheListWithoutAScrollBar) {
  const FitCase& c = GetParam();
  const Widths widths = FitColumnWidths(c.listWidth, c.dpi, c.needed, c.user);
  EXPECT_EQ(widths, c.expected);
  if (!c.user[kFilename]) {
    EXPECT_EQ(Sum(widths), c.listWidth);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FitColumns,
    ::testing::Values(
        // The designed widths add up to more than the list at the designed
        // size: Filename gives way, so there is no scroll bar.
        FitCase{"DesignedSizeNoContent", 870, 96, {}, {}, {30, 540, 60, 60, 120, 30, 30}},
        // Ver, u2 and Error take what their texts need; Filename the rest.
        FitCase{"ContentWidens", 870, 96, {36, 0, 52, 70, 260, 38, 95}, {}, {36, 311, 60, 70, 260, 38, 95}},
        // Caps: u2 at 160, Error at 35 % of the list, numbers at 110.
        FitCase{"Capped", 1266, 96, {36, 0, 400, 70, 2000, 38, 500}, {}, {36, 409, 110, 70, 443, 38, 160}},
        // A narrow list: Error, then u2, give back down to their designed
        // widths so that Filename keeps room; only as much as it needs.
        FitCase{"NarrowErrorAndU2GiveBack", 480, 96, {36, 0, 52, 70, 260, 38, 95}, {}, {36, 126, 60, 70, 120, 38, 30}},
        FitCase{"NarrowErrorGivesBackPartly", 600, 96, {30, 0, 60, 60, 300, 30, 95}, {}, {30, 180, 60, 60, 145, 30, 95}},
        // At 144 DPI the designed widths scale.
        FitCase{"Dpi144", 1300, 144, {}, {}, {45, 805, 90, 90, 180, 45, 45}},
        // A column sized by hand keeps its width, even when Filename is left
        // narrow (u2 gives back what it can); a Filename sized by hand keeps
        // its width, and then nothing fills the list.
        FitCase{"UserWidthKept", 870, 96, {36, 0, 52, 70, 260, 38, 95},
                UserWidths{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 500, std::nullopt, std::nullopt},
                {36, 136, 60, 70, 500, 38, 30}},
        FitCase{"UserFilenameKept", 870, 96, {},
                UserWidths{std::nullopt, 300, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                {30, 300, 60, 60, 120, 30, 30}}),
    [](const ::testing::TestParamInfo<FitCase>& c) { return std::string(c.param.name); });

ResultRow Row(int32_t id, std::string error, std::string u2) {
  ResultRow r;
  r.id = id;
  r.filename = "/m/f" + std::to_string(id) + ".staticmesh";
  r.size = 1234567;
  r.ver = 11;
  r.error = std::move(error);
  r.u2 = std::move(u2);
  return r;
}

TEST(ColumnNeeds, MeasureEveryRowOfTheRunAndStartAfreshWithTheNext) {
  // 6 pixels a character, 7 in bold; padding 10 in a cell and 20 in a header.
  int measured = 0;
  ColumnNeeds needs(
      [&](std::string_view text, bool bold) {
        ++measured;
        return static_cast<int>(text.size()) * (bold ? 7 : 6);
      },
      10, 20);
  EXPECT_EQ(needs.Needed()[kVer], 3 * 6 + 20);  // the header "Ver"
  ResultList list;
  list.Append(Row(1, "", "[0,1]"));
  list.Append(Row(2, "drawcalls: GEOM0 LOD0", "[-25944,31875]"));
  list.SetProblemsOnly(true);  // hides row 1: it counts all the same
  EXPECT_TRUE(needs.Take(list));
  EXPECT_EQ(needs.Needed()[kError], 21 * 7 + 10);
  EXPECT_EQ(needs.Needed()[kU2], 14 * 6 + 10);
  EXPECT_EQ(needs.Needed()[kSize], 7 * 6 + 10);
  EXPECT_EQ(needs.Needed()[kFilename], 8 * 6 + 20);  // its header only: it elides
  const int before = measured;
  EXPECT_FALSE(needs.Take(list));  // nothing new
  EXPECT_EQ(measured, before);

  // A short text after a long one is not measured.
  list.Append(Row(3, "nan", "[0,0]"));
  EXPECT_FALSE(needs.Take(list));

  // A new run: the needs of the last one go.
  list.Clear();
  list.Append(Row(1, "mixup", ""));
  EXPECT_TRUE(needs.Take(list));
  EXPECT_EQ(needs.Needed()[kError], 5 * 6 + 20);  // the header "Error", wider than "mixup"
  EXPECT_EQ(needs.Needed()[kU2], 2 * 6 + 20);  // "u2"
}

TEST(InputRow, TheDesignUnlessATextNeedsMoreRoom) {
  const InputRow designed = LayOutInputRow({});
  EXPECT_EQ(designed.typeList.left, 320);
  EXPECT_EQ(designed.typeList.Right(), 409);
  EXPECT_EQ(designed.modPath.left, 64);
  EXPECT_EQ(designed.modPath.Right(), 409);
  EXPECT_EQ(designed.start.left, 416);
  EXPECT_EQ(designed.browse.left, 495);
  EXPECT_EQ(designed.readArchives.left, 495);
  EXPECT_EQ(designed.Right(), 585);

  // A longer kind and wider labels: the boxes move right, the Start column
  // with them, and the Mod Path box still ends where the list of kinds does.
  const InputRow wide = LayOutInputRow({.modLabel = 58, .subLabel = 56, .typeLabel = 66, .typeList = 110, .fastMode = 90,
                                          .readArchives = 100});
  EXPECT_EQ(wide.modPath.left, 70);
  EXPECT_EQ(wide.subPath.left, 70);
  EXPECT_EQ(wide.typeLabel.left, 262);
  EXPECT_EQ(wide.typeList.left, 332);
  EXPECT_EQ(wide.typeList.width, 110);
  EXPECT_EQ(wide.modPath.Right(), wide.typeList.Right());
  EXPECT_EQ(wide.start.left, 416 + 442 - 409);
  EXPECT_GE(wide.start.left, wide.typeList.Right() + 7);
  EXPECT_EQ(wide.fastMode.width, 90);
  EXPECT_EQ(wide.readArchives.left, wide.fastMode.Right() + 6);
  EXPECT_EQ(wide.Right(), wide.readArchives.Right());

  // The smallest window shows "Read Archives" whole.
  EXPECT_EQ(MinimumOuterSize(designed, 96, 16).width, 585 + 8 + 16);
  EXPECT_EQ(MinimumOuterSize(designed, 96, 16).height, 300);
  EXPECT_EQ(MinimumOuterSize(designed, 192, 16).width, 2 * 593 + 16);
  EXPECT_EQ(MinimumOuterSize(designed, 192, 16).height, 600);
}

}  // namespace
}  // namespace vellmark
