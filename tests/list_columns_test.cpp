#include "window/list_columns.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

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
        FitCase{
            "NarrowErrorGivesBackPartly", 600, 96, {30, 0, 60, 60, 300, 30, 95}, {}, {30, 180, 60, 60, 145, 30, 95}},
        // At 144 DPI the designed widths scale.
        FitCase{"Dpi144", 1300, 144, {}, {}, {45, 805, 90, 90, 180, 45, 45}},
        // A column sized by hand keeps its width, even when Filename is left
        // narrow (u2 gives back what it can); a Filename sized by hand keeps
        // its width, and then nothing fills the list.
        FitCase{"UserWidthKept",
                870,
                96,
                {36, 0, 52, 70, 260, 38, 95},
                UserWidths{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 500, std::nullopt, std::nullopt},
                {36, 136, 60, 70, 500, 38, 30}},
        FitCase{"UserFilenameKept",
                870,
                96,
                {},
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
  EXPECT_EQ(needs.Needed()[kU2], 2 * 6 + 20);     // "u2"
}

// --- One window's columns ---------------------------------------------------

// What a window hands its ListColumns, one event at a time.
struct Step {
  enum Kind { Layout, ByHand, Shows, Fit, Dpi } kind;
  int a = 0;  // client width, column or DPI
  int b = 0;  // client height or width
};
Step Layout(int clientWidth) { return {Step::Layout, clientWidth, 660}; }
Step ByHand(size_t column, int width) { return {Step::ByHand, static_cast<int>(column), width}; }
Step Shows(size_t column, int width) { return {Step::Shows, static_cast<int>(column), width}; }
Step FitTo(int insideWidth) { return {Step::Fit, insideWidth}; }
Step MoveToDpi(int dpi) { return {Step::Dpi, dpi}; }

struct ColumnsCase {
  const char* name;
  int dpi;
  Widths remembered;  // read from the settings (96 DPI)
  std::vector<Step> steps;
  std::optional<int> filename;  // the widths by hand afterwards (device pixels)
  std::optional<int> error;
  Widths toRemember;
};

class WindowColumns : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(WindowColumns, KeepTheWidthsByHandAndRememberThemAtTheDesignedSize) {
  const ColumnsCase& c = GetParam();
  ListColumns columns(c.dpi);
  columns.Remembered(c.remembered);
  const ResultList list;
  for (const Step& step : c.steps) {
    switch (step.kind) {
      case Step::Layout: columns.PlaceList(step.a, step.b, 19); break;
      case Step::ByHand: columns.SizedByHand(step.a, step.b); break;
      case Step::Shows: columns.Shown(step.a, step.b); break;
      case Step::Fit: columns.Fit(list, step.a); break;
      case Step::Dpi: columns.SetDpi(step.a); break;
    }
  }
  EXPECT_EQ(columns.UserWidth(Column::Filename), c.filename);
  EXPECT_EQ(columns.UserWidth(Column::Error), c.error);
  EXPECT_EQ(columns.ToRemember(), c.toRemember);
}

constexpr Widths kDesigned = kColumnWidths;
constexpr Widths WithFilename(int filename) { return {30, filename, 60, 60, 120, 30, 30}; }
constexpr Widths WithError(int error, int filename = 600) { return {30, filename, 60, 60, error, 30, 30}; }

INSTANTIATE_TEST_SUITE_P(
    Rules, WindowColumns,
    ::testing::Values(
        // Fitted columns are remembered as designed, so the next session fits them again.
        ColumnsCase{"NothingByHandIsRememberedAsDesigned", 96, kDesigned, {Layout(1297)}, {}, {}, kDesigned},
        // A remembered width other than the designed one was set by hand.
        ColumnsCase{"ARememberedWidthStaysAsIfSetByHand", 96, WithError(333), {Layout(897)}, {}, 333, WithError(333)},
        // The list (client - 4) gains 100: a Filename by hand takes it, and
        // is remembered as it would be at the designed list width.
        ColumnsCase{"FilenameTakesWhatTheListGains",
                    96,
                    kDesigned,
                    {ByHand(kFilename, 500), Layout(997)},
                    600,
                    {},
                    WithFilename(500)},
        ColumnsCase{"ARememberedFilenameTakesItToo", 96, WithFilename(500), {Layout(1097)}, 700, {}, WithFilename(500)},
        // It gives back what the list loses down to 150, or keeps a
        // narrower width it had.
        ColumnsCase{"FilenameGivesBackDownToItsMinimum",
                    96,
                    kDesigned,
                    {ByHand(kFilename, 500), Layout(497)},
                    150,
                    {},
                    WithFilename(550)},
        ColumnsCase{"ANarrowFilenameKeepsItsWidth",
                    96,
                    kDesigned,
                    {ByHand(kFilename, 100), Layout(797), Layout(997)},
                    300,
                    {},
                    WithFilename(200)},
        // At 144 DPI the remembered widths scale, and are remembered at 96.
        ColumnsCase{
            "RememberedAt96ShownAt144", 144, WithError(200, 500), {Layout(1346)}, 750, 300, WithError(200, 500)},
        // A move to a monitor of twice the DPI doubles what was set by hand.
        ColumnsCase{"AnotherDpiScalesTheWidthsByHand",
                    96,
                    WithError(200),
                    {ByHand(kFilename, 500), MoveToDpi(192)},
                    1000,
                    400,
                    WithError(200, 500)},
        // A width the list shows other than the fitted one was set from
        // elsewhere; before any fit there is nothing to compare with.
        ColumnsCase{"AWidthShownOtherThanFittedStays",
                    96,
                    kDesigned,
                    {Shows(kError, 150), FitTo(893), Shows(kError, 150), Shows(kVer, 30)},
                    {},
                    150,
                    WithError(150)},
        // The settings take back widths only within their range.
        ColumnsCase{"AHugeWidthIsRememberedWithinTheRange",
                    96,
                    kDesigned,
                    {ByHand(kError, 20000)},
                    {},
                    20000,
                    WithError(kMaxColumnWidth)}),
    [](const ::testing::TestParamInfo<ColumnsCase>& c) { return std::string(c.param.name); });

TEST(WindowColumns, TheListFillsTheClientAreaBetweenTheInputsAndTheStatusBar) {
  struct Case {
    int dpi, clientWidth, clientHeight, statusHeight;
    ControlPlace expected;
  };
  for (const Case& c : {Case{96, 897, 660, 19, {2, 58, 893, 581}}, Case{96, 997, 760, 22, {2, 58, 993, 678}},
                        Case{144, 1346, 990, 30, {3, 87, 1340, 870}}, Case{96, 3, 50, 19, {2, 58, 0, 0}}}) {
    ListColumns columns(c.dpi);
    const ControlPlace place = columns.PlaceList(c.clientWidth, c.clientHeight, c.statusHeight);
    EXPECT_EQ(place.left, c.expected.left) << c.clientWidth;
    EXPECT_EQ(place.top, c.expected.top) << c.clientWidth;
    EXPECT_EQ(place.width, c.expected.width) << c.clientWidth;
    EXPECT_EQ(place.height, c.expected.height) << c.clientWidth;
    EXPECT_EQ(columns.ListWidth(), c.expected.width);
  }
}

TEST(WindowColumns, TheSummaryTakesWhatTheStatusTextLeavesAndAtLeastPartOfTheBar) {
  struct Case {
    int dpi, bar, status, summary, expected;
  };
  for (const Case& c : {Case{96, 1000, 300, 0, 0},          // no summary
                        Case{96, 1000, 300, 400, 400},      // it fits
                        Case{96, 1000, 300, 900, 660},      // what the status text and the gap leave
                        Case{96, 1000, 700, 900, 550},      // at least 55 % of the bar
                        Case{192, 1000, 300, 900, 620}}) {  // the gap scales
    EXPECT_EQ(ListColumns(c.dpi).SummaryWidth(c.bar, c.status, c.summary), c.expected)
        << c.bar << " " << c.status << " " << c.summary;
  }
}

}  // namespace
}  // namespace vellmark

namespace vellmark {
namespace {

// A Filename cell keeps the file's own name whole and gives way in its
// folders, those nearest the root first.
TEST(FitFilename, FoldersGiveWayBeforeTheFilesName) {
  // One pixel a character, "…" included.
  const auto measure = [](std::string_view text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  const std::string path = "/home/user/mods/example/objects/props/rock_base_broken.staticmesh";
  const struct {
    std::string path;
    int width;
    std::string shown;
  } cases[] = {
      {path, 200, path},
      {path, static_cast<int>(path.size()), path},
      {path, 60, "/home/\u2026/example/objects/props/rock_base_broken.staticmesh"},
      {path, 45, "/home/\u2026/props/rock_base_broken.staticmesh"},
      {path, 40, "/home/\u2026/rock_base_broken.staticmesh"},
      {path, 34, "\u2026/rock_base_broken.staticmesh"},
      {path, 10, "\u2026/rock_base_broken.staticmesh"},  // the toolkit cuts the name
      {"C:\\mods\\demo\\objects\\a.staticmesh", 22, "C:\\\u2026\\a.staticmesh"},
      {"objects/props/a.staticmesh", 20, "\u2026/a.staticmesh"},
      {"a.staticmesh", 3, "a.staticmesh"},
  };
  for (const auto& c : cases) EXPECT_EQ(FitFilename(c.path, c.width, measure), c.shown) << c.path << " " << c.width;
  // Rows that differ only in a folder near the file keep it in view.
  EXPECT_NE(FitFilename("/home/user/mods/example/objects/a/signs.staticmesh", 32, measure),
            FitFilename("/home/user/mods/example/objects/b/signs.staticmesh", 32, measure));
}

}  // namespace
}  // namespace vellmark
