#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/app_info.h"
#include "window/result_list.h"
#include "window/row_commands.h"

namespace vellmark {
namespace {

ResultRow MakeRow(int32_t id, int64_t size, std::optional<int32_t> ver, std::string error = "") {
  ResultRow r;
  r.id = id;
  r.filename = "/m/f" + std::to_string(id) + ".staticmesh";
  r.size = size;
  r.ver = ver;
  r.error = std::move(error);
  return r;
}

std::vector<int32_t> Ids(const ResultList& list) {
  std::vector<int32_t> ids;
  for (size_t i = 0; i < list.Size(); ++i) ids.push_back(list.RowAt(i).id);
  return ids;
}

ResultList ListOf(const std::vector<ResultRow>& rows) {
  ResultList list;
  for (const ResultRow& r : rows) list.Append(r);
  return list;
}

struct ClickCase {
  const char* name;
  std::vector<Column> clicks;
  std::vector<int32_t> ids;  // display order after the clicks
};

class HeaderClicks : public ::testing::TestWithParam<ClickCase> {};

// IDs 1..4 in scan order; sizes 900, 1000, 900, 5; versions 10, 9, none, 9.
TEST_P(HeaderClicks, OrderTheRowsByTheColumnsRules) {
  ResultList list = ListOf({MakeRow(1, 900, 10, "mixup"), MakeRow(2, 1000, 9, ""), MakeRow(3, 900, std::nullopt, "NaNs (3)"),
                            MakeRow(4, 5, 9, "drawcalls")});
  for (Column c : GetParam().clicks) list.HeaderClicked(c);
  EXPECT_EQ(Ids(list), GetParam().ids);
  EXPECT_TRUE(list.Sorted());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HeaderClicks,
    ::testing::Values(
        // The key starts at ID ascending, so a first click on ID flips it.
        ClickCase{"IdFirstClickDescending", {Column::Id}, {4, 3, 2, 1}},
        ClickCase{"IdSecondClickAscending", {Column::Id, Column::Id}, {1, 2, 3, 4}},
        // Equal sizes keep their order; numbers by value (5 before 900).
        ClickCase{"SizeAscendingStable", {Column::Size}, {4, 1, 3, 2}},
        ClickCase{"SizeSecondClickDescending", {Column::Size, Column::Size}, {2, 1, 3, 4}},
        ClickCase{"AnotherColumnStartsAscending", {Column::Size, Column::Size, Column::Id}, {1, 2, 3, 4}},
        // No version sorts before every number.
        ClickCase{"VerByValue", {Column::Ver}, {3, 2, 4, 1}},
        ClickCase{"ErrorByText", {Column::Error}, {2, 3, 4, 1}}),
    [](const ::testing::TestParamInfo<ClickCase>& c) { return std::string(c.param.name); });

TEST(ResultList, ClearKeepsTheSortStateAndEndsOldHandles) {
  ResultList list = ListOf({MakeRow(1, 10, 11), MakeRow(2, 5, 11)});
  list.HeaderClicked(Column::Size);
  list.Select(0);  // the row with size 5
  ASSERT_NE(list.SelectedRow(), nullptr);
  EXPECT_EQ(list.SelectedRow()->id, 2);
  EXPECT_EQ(list.PositionOf(*list.SelItem()), 0u);

  list.Clear();
  EXPECT_FALSE(list.Sorted());
  EXPECT_EQ(list.SortKey(), Column::Size);
  EXPECT_EQ(list.Order(), SortOrder::Ascending);
  ASSERT_TRUE(list.SelItem().has_value());  // kept, but it names no row now
  EXPECT_EQ(list.SelectedRow(), nullptr);

  list.Append(MakeRow(1, 7, 11));
  list.Append(MakeRow(2, 8, 11));
  EXPECT_EQ(list.SelectedRow(), nullptr);  // a new run's row at the same index is another row
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1, 2}));
}

TEST(ResultList, CellsAndStyles) {
  ResultRow failed = MakeRow(7, 0, std::nullopt);
  failed.readFailed = true;
  const ResultRow read = MakeRow(8, 1234, 11, "polycount: GEOM0 LOD1");
  EXPECT_EQ(CellText(read, Column::Id), "8");
  EXPECT_EQ(CellText(read, Column::Size), "1234");
  EXPECT_EQ(CellText(read, Column::Ver), "11");
  EXPECT_EQ(CellText(failed, Column::Ver), "");
  EXPECT_EQ(StyleOf(read, Column::Error), (CellStyle{true, true}));
  EXPECT_EQ(StyleOf(failed, Column::Error), (CellStyle{true, true}));
  EXPECT_EQ(StyleOf(failed, Column::Filename), (CellStyle{true, false}));
  EXPECT_EQ(StyleOf(read, Column::Filename), CellStyle{});
  EXPECT_EQ(StyleOf(failed, Column::Size), CellStyle{});
  EXPECT_EQ(kDarkRed, (Rgb{191, 0, 0}));
  EXPECT_EQ(TitleOf(Column::U2), "u2");
}

class RecordingDesktop final : public DesktopServices {
 public:
  void OpenPath(std::string_view p) override { opened.emplace_back(p); }
  void CopyText(std::string_view t) override { copied.emplace_back(t); }
  std::vector<std::string> opened, copied;
};

TEST(RowCommands, ActOnSelItemAndDoNothingWithoutOne) {
  ResultList list;
  RecordingDesktop desktop;
  OpenFile(list, desktop);
  OpenFolder(list, desktop);
  CopyToClipboard(list, desktop);
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_TRUE(desktop.copied.empty());

  ResultRow row = MakeRow(1, 1, 11);
  row.filename = "C:\\m\\a.staticmesh";
  list.Append(row);
  list.Select(0);
  OpenFile(list, desktop);
  OpenFolder(list, desktop);
  CopyToClipboard(list, desktop);
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"C:\\m\\a.staticmesh", "C:\\m\\"}));
  EXPECT_EQ(desktop.copied, (std::vector<std::string>{"C:\\m\\a.staticmesh"}));
}

TEST(AppInfo, CaptionAndFailureText) {
  EXPECT_EQ(WindowCaption(), "Vellmark 1.0.0");
  EXPECT_EQ(LoadFailureText("cannot open"), "LoadMesh\ncannot open");
}

}  // namespace
}  // namespace vellmark
