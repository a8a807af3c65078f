#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "window/app_info.h"
#include "window/result_list.h"
#include "window/row_commands.h"

namespace vellmark {
namespace {

// The filename is derived from the ID, so id 3 gives "/m/f3.staticmesh" and a copied path tells
// which row it came from. A missing version does not mark the row as unreadable; tests that need
// that set readFailed themselves.
ResultRow MakeRow(int32_t id, int64_t size, std::optional<int32_t> ver, std::string error = "") {
  ResultRow r;
  r.id = id;
  r.filename = "/m/f" + std::to_string(id) + ".staticmesh";
  r.size = size;
  r.ver = ver;
  r.error = std::move(error);
  return r;
}

// Reads IDs through RowAt, that is in display order and without rows the filter hides. Comparing
// IDs instead of whole rows keeps the expected orders short.
std::vector<int32_t> Ids(const ResultList& list) {
  std::vector<int32_t> ids;
  for (size_t i = 0; i < list.Size(); ++i) ids.push_back(list.RowAt(i).id);
  return ids;
}

// Appends only, so the list comes back unsorted with its rows in the given order. That matters for
// the first header click, which acts differently on unsorted rows.
ResultList ListOf(const std::vector<ResultRow>& rows) {
  ResultList list;
  for (const ResultRow& r : rows) list.Append(r);
  return list;
}

struct ClickCase {
  // Becomes part of the test's name, for which gtest wants letters, digits or underscores and no
  // duplicates within a suite.
  const char* name;
  std::vector<Column> clicks;
  std::vector<int32_t> ids;  // display order after the clicks
  bool runEnded = false;     // the run's end sorted the rows first (ApplySort)
};

class HeaderClicks : public ::testing::TestWithParam<ClickCase> {};

// IDs 1..4 in scan order; sizes 900, 1000, 900, 5; versions 10, 9, none, 9.
TEST_P(HeaderClicks, OrderTheRowsByTheColumnsRules) {
  // Rows 1 and 3 share a size and rows 2 and 4 share a version, so a sort that is not stable can
  // show up. Row 3 has no version and row 2 has no error text, which covers the empty values.
  ResultList list = ListOf({MakeRow(1, 900, 10, "mixup"), MakeRow(2, 1000, 9, ""), MakeRow(3, 900, std::nullopt, "NaNs (3)"),
                            MakeRow(4, 5, 9, "drawcalls")});
  // Sorting before the clicks uses the starting key, ID ascending. A single click on ID then finds
  // the rows already sorted by it and flips to 4, 3, 2, 1, while a click on Size still starts
  // ascending.
  if (GetParam().runEnded) list.ApplySort();
  for (Column c : GetParam().clicks) list.HeaderClicked(c);
  EXPECT_EQ(Ids(list), GetParam().ids);
  // Holds because each case makes at least one click; a case with an empty click list would need
  // runEnded set.
  EXPECT_TRUE(list.Sorted());
}

// Descending is not ascending read backwards: by size, ascending gives 4, 1, 3, 2 and descending
// gives 2, 1, 3, 4. Rows 1 and 3, both of size 900, stay in scan order either way, so the sort
// must swap the comparison and not reverse the finished list.
INSTANTIATE_TEST_SUITE_P(
    Rules, HeaderClicks,
    ::testing::Values(
        // The key starts at ID ascending; while the rows are unsorted a
        // first click on ID sorts ascending, once they are sorted it flips.
        ClickCase{"IdFirstClickAscending", {Column::Id}, {1, 2, 3, 4}},
        ClickCase{"IdSecondClickDescending", {Column::Id, Column::Id}, {4, 3, 2, 1}},
        ClickCase{"IdAfterTheRunsSortDescending", {Column::Id}, {4, 3, 2, 1}, true},
        ClickCase{"SizeAfterTheRunsSortAscending", {Column::Size}, {4, 1, 3, 2}, true},
        // Equal sizes keep their order; numbers by value (5 before 900).
        ClickCase{"SizeAscendingStable", {Column::Size}, {4, 1, 3, 2}},
        ClickCase{"SizeSecondClickDescending", {Column::Size, Column::Size}, {2, 1, 3, 4}},
        ClickCase{"AnotherColumnStartsAscending", {Column::Size, Column::Size, Column::Id}, {1, 2, 3, 4}},
        // No version sorts before every number.
        ClickCase{"VerByValue", {Column::Ver}, {3, 2, 4, 1}},
        ClickCase{"ErrorByText", {Column::Error}, {2, 3, 4, 1}}),
    [](const ::testing::TestParamInfo<ClickCase>& c) { return std::string(c.param.name); });

// Each column's order, as the cells show it: numbers by value however
// large, texts in byte order.
struct ColumnSortCase {
  const char* name;
  Column column;
  std::vector<ResultRow> rows;  // in scan order
  // Odd counts end ascending and even ones descending, for the ID column too, since the rows start
  // unsorted.
  int clicks;
  std::vector<const char*> cells;  // the column's cells afterwards, top to bottom
};

class ColumnSorts : public ::testing::TestWithParam<ColumnSortCase> {};

// Compares the text of the cells and not the row values, so one check covers both the sort and the
// formatting of the column.
TEST_P(ColumnSorts, ShowTheCellsInTheColumnsOrder) {
  const ColumnSortCase& c = GetParam();
  ResultList list = ListOf(c.rows);
  for (int i = 0; i < c.clicks; ++i) list.HeaderClicked(c.column);
  std::vector<std::string> cells;
  for (size_t i = 0; i < list.Size(); ++i) cells.push_back(list.CellAt(i, c.column));
  // The expected C strings are turned into std::string first, so that contents are compared and
  // not pointers.
  EXPECT_EQ(cells, std::vector<std::string>(c.cells.begin(), c.cells.end()));
}

// Builds a default row and lets the callable change it. The wrappers below each set a single
// field, so rows in a column's case differ in that column alone and no other field can decide the
// order.
template <typename Set>
ResultRow With(Set set) {
  ResultRow row;
  set(row);
  return row;
}
ResultRow WithId(int32_t id) {
  return With([&](ResultRow& r) { r.id = id; });
}
ResultRow WithSize(int64_t size) {
  return With([&](ResultRow& r) { r.size = size; });
}
ResultRow WithTexMem(int64_t texMem) {
  return With([&](ResultRow& r) { r.texMem = texMem; });
}
ResultRow WithVer(std::optional<int32_t> ver) {
  return With([&](ResultRow& r) { r.ver = ver; });
}
ResultRow WithName(const char* name) {
  return With([&](ResultRow& r) { r.filename = name; });
}
ResultRow WithError(const char* error) {
  return With([&](ResultRow& r) { r.error = error; });
}
ResultRow WithU2(const char* u2) {
  return With([&](ResultRow& r) { r.u2 = u2; });
}

// The values are picked so that a wrong comparison shows. As text "10" would come before "9", and
// 5000000000 cut to 32 bits would show as 705032704. A missing version comes before -1, so it
// cannot be stored as -1 or 0. By bytes "B" (0x42) precedes "a" (0x61), and "[0,1]" is less than
// "[0,1][1,1]" because it is its prefix, which puts it last when descending.
INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnSorts,
    ::testing::Values(
        ColumnSortCase{"IdByValue",
                       Column::Id,
                       {WithId(10), WithId(9), WithId(100000), WithId(99999)},
                       1,
                       {"9", "10", "99999", "100000"}},
        ColumnSortCase{"IdByValueDescending",
                       Column::Id,
                       {WithId(10), WithId(9), WithId(100000), WithId(99999)},
                       2,
                       {"100000", "99999", "10", "9"}},
        ColumnSortCase{"SizeByValue",
                       Column::Size,
                       {WithSize(1000), WithSize(900), WithSize(2147483647), WithSize(0)},
                       1,
                       {"0", "900", "1000", "2147483647"}},
        ColumnSortCase{"SizeBeyond32Bits",
                       Column::Size,
                       {WithSize(1000), WithSize(900), WithSize(5000000000)},
                       2,
                       {"5000000000", "1000", "900"}},
        ColumnSortCase{"SizeThirdClickAscending", Column::Size, {WithSize(1000), WithSize(900)}, 3, {"900", "1000"}},
        ColumnSortCase{"TexMemByValue",
                       Column::TexMem,
                       {WithTexMem(12288), WithTexMem(2048), WithTexMem(0)},
                       1,
                       {"0", "2048", "12288"}},
        ColumnSortCase{"VerNoneBeforeNegative",
                       Column::Ver,
                       {WithVer(10), WithVer(9), WithVer(std::nullopt), WithVer(-1)},
                       1,
                       {"", "-1", "9", "10"}},
        ColumnSortCase{"FilenameByBytes",
                       Column::Filename,
                       {WithName("/m/b.staticmesh"), WithName("/m/a/z.staticmesh"), WithName("/m/B.staticmesh")},
                       1,
                       {"/m/B.staticmesh", "/m/a/z.staticmesh", "/m/b.staticmesh"}},
        ColumnSortCase{"ErrorEmptyFirst",
                       Column::Error,
                       {WithError("polycount: GEOM0 LOD1"), WithError(""), WithError("duplicate: GEOM0 LOD1")},
                       1,
                       {"", "duplicate: GEOM0 LOD1", "polycount: GEOM0 LOD1"}},
        ColumnSortCase{"U2ByBytesDescending",
                       Column::U2,
                       {WithU2("[0,1]"), WithU2("[1,0]"), WithU2("[0,1][1,1]")},
                       2,
                       {"[1,0]", "[0,1][1,1]", "[0,1]"}}),
    [](const ::testing::TestParamInfo<ColumnSortCase>& c) { return std::string(c.param.name); });

// A handle to a pressed row must stop matching once the list is cleared, even when later rows
// reuse its ID and index. Otherwise a command could act on a row of the new run that the user
// never pressed.
TEST(ResultList, ClearKeepsTheSortStateAndEndsOldHandles) {
  ResultList list = ListOf({MakeRow(1, 10, 11), MakeRow(2, 5, 11)});
  list.HeaderClicked(Column::Size);
  // Press takes a display position. Sizes 10 and 5 sorted ascending put row 2 on top, so position
  // 0 is the second row appended.
  list.Press(0);  // the row with size 5
  // ASSERT and not EXPECT, because the next line dereferences the pointer and the test must stop
  // here if it is null.
  ASSERT_NE(list.PressedRowShown(), nullptr);
  EXPECT_EQ(list.PressedRowShown()->id, 2);
  EXPECT_EQ(list.PositionOf(*list.PressedRow()), 0u);

  // Clear drops the rows and the sorted flag but keeps key and direction, so the next run can be
  // sorted the way the user last chose.
  list.Clear();
  EXPECT_FALSE(list.Sorted());
  EXPECT_EQ(list.SortKey(), Column::Size);
  EXPECT_EQ(list.Order(), SortOrder::Ascending);
  ASSERT_TRUE(list.PressedRow().has_value());  // kept, but it names no row now
  EXPECT_EQ(list.PressedRowShown(), nullptr);

  // The new rows have the same IDs as the old ones, so a handle that compared only IDs or indexes
  // would wrongly match again.
  list.Append(MakeRow(1, 7, 11));
  list.Append(MakeRow(2, 8, 11));
  EXPECT_EQ(list.PressedRowShown(), nullptr);  // a new run's row at the same index is another row
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1, 2}));
}

// CellText and StyleOf are called on single rows here, with no list involved. A missing version
// gives an empty cell, not "0". The Error column has the same style whether or not the row was
// read, while the Filename style changes only for the row that failed.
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

// Takes the place of the desktop so that no program starts and the clipboard stays untouched. The
// arguments are views, so they are copied into strings that outlive the call. A path is recorded
// even when opens is false, since the attempt was still made.
class RecordingDesktop final : public DesktopServices {
 public:
  OpenAnswer OpenPath(std::string_view p) override {
    opened.emplace_back(p);
    return opens ? OpenAnswer::Opened : OpenAnswer::Failed;
  }
  void CopyText(std::string_view t) override { copied.emplace_back(t); }
  std::vector<std::string> opened, copied;
  bool opens = true;  // whether a program takes what is opened
};

// Filenames and texts come from scanned files and may hold any byte. What is shown must be
// escaped, so that a name cannot break a line or send a terminal sequence, yet the path handed to
// the desktop must stay byte for byte the same or it would name another file.
TEST(ResultListCells, ControlCharactersInNamesAndTextsShowEscapedWhileActionsKeepTheRealPath) {
  struct Case {
    std::string raw;
    std::string shown;
  };
  for (const Case& c : {Case{"x\x1b[2J\x1b[Hy", "x\\x1b[2J\\x1b[Hy"}, Case{"a\nb", "a\\nb"}, Case{"t\tu\r", "t\\tu\\r"},
                        Case{"d\x7f", "d\\x7f"}, Case{"c1 \xC2\x85", "c1 \\u0085"}, Case{"bad \xFF", "bad \\xff"}}) {
    ResultRow row = MakeRow(1, 1, 11, "tex " + c.raw);
    row.filename = "/m/" + c.raw + ".staticmesh";
    row.u2 = c.raw;
    row.readFailed = true;
    row.loadError = "why " + c.raw;
    ResultList list = ListOf({row});
    EXPECT_EQ(list.CellAt(0, Column::Filename), "/m/" + c.shown + ".staticmesh") << c.shown;
    EXPECT_EQ(list.CellAt(0, Column::Error), "tex " + c.shown);
    EXPECT_EQ(list.CellAt(0, Column::U2), c.shown);
    // The line break between the cell's text and the failure is a real one added by the tool tip;
    // breaks that come from the data are escaped, so the two cannot be confused.
    EXPECT_EQ(list.ToolTipAt(0, Column::U2), c.shown + "\nCould not be read: why " + c.shown);
    list.Press(0);
    RecordingDesktop desktop;
    CopyToClipboard(list, desktop);
    EXPECT_EQ(desktop.copied, std::vector<std::string>{row.filename}) << "the real path";
  }
}

// With no row pressed each command must return without reaching the desktop; both recordings
// staying empty proves it.
TEST(RowCommands, ActOnSelItemAndDoNothingWithoutOne) {
  ResultList list;
  RecordingDesktop desktop;
  OpenFile(list, desktop);
  OpenFolder(list, desktop, NativeFileSystem());
  CopyToClipboard(list, desktop);
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_TRUE(desktop.copied.empty());

  ResultRow row = MakeRow(1, 1, 11);
  // A path with backslashes and no platform guard on the test: the folder is cut after the last
  // backslash on every platform, and that separator is kept, giving "C:\m\".
  row.filename = "C:\\m\\a.staticmesh";
  list.Append(row);
  list.Press(0);
  EXPECT_EQ(OpenFile(list, desktop).outcome, OpenResult::Outcome::Opened);
  EXPECT_EQ(OpenFolder(list, desktop, NativeFileSystem()).outcome, OpenResult::Outcome::Opened);
  CopyToClipboard(list, desktop);
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"C:\\m\\a.staticmesh", "C:\\m\\"}));
  EXPECT_EQ(desktop.copied, (std::vector<std::string>{"C:\\m\\a.staticmesh"}));
}

// The result carries the path that was tried, so the message can be built afterwards without the
// list. The second argument of OpenFailedText only picks the words for file or folder; for the
// folder the path is already cut to "/m/".
TEST(RowCommands, AnOpenNoProgramTookIsToldWithItsPath) {
  ResultList list = ListOf({MakeRow(1, 1, 11)});
  list.Press(0);
  RecordingDesktop desktop;
  desktop.opens = false;
  const OpenResult file = OpenFile(list, desktop);
  EXPECT_EQ(file.outcome, OpenResult::Outcome::Failed);
  EXPECT_EQ(OpenFailedText(file, false), "No program could open the file:\n/m/f1.staticmesh");
  const OpenResult folder = OpenFolder(list, desktop, NativeFileSystem());
  EXPECT_EQ(folder.outcome, OpenResult::Outcome::Failed);
  EXPECT_EQ(OpenFailedText(folder, true), "No program could open the folder:\n/m/");
}

// Selections are display positions. A selection of one counts as none: copying then falls back to
// the pressed row, and saving falls back to all rows shown.
TEST(RowCommands, CopyAndSaveTakeSeveralSelectedRowsElseSelItemOrAll) {
  ResultList list = ListOf({MakeRow(1, 30, 11), MakeRow(2, 10, 11), MakeRow(3, 20, 11)});
  list.HeaderClicked(Column::Size);  // display order 2, 3, 1
  list.Press(2);                    // row 1
  RecordingDesktop desktop;
  const std::vector<size_t> one = {0};
  // Given out of order on purpose. Both commands put the positions in display order, so row 2 at
  // position 0 comes before row 1 at position 2.
  const std::vector<size_t> several = {2, 0};
  // Position 0 is row 2, yet the path copied is that of row 1, the pressed one.
  EXPECT_TRUE(CopyToClipboard(list, desktop, one));  // a single selected row: SelItem, as designed
  EXPECT_TRUE(CopyToClipboard(list, desktop, several));
  EXPECT_EQ(desktop.copied,
            (std::vector<std::string>{"/m/f1.staticmesh", "/m/f2.staticmesh\n/m/f1.staticmesh"}));

  EXPECT_EQ(RowsToSave(list, one), (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(RowsToSave(list, several), (std::vector<size_t>{0, 2}));
  // Two positions were given, so this counts as several although only one is left after 7 is
  // dropped. The result is that one row and not the fallback to all three.
  const std::vector<size_t> stale = {1, 7};  // a position past the end is dropped
  EXPECT_EQ(RowsToSave(list, stale), (std::vector<size_t>{1}));
}

// The extension is matched without regard to case and beats the chosen format. An unknown
// extension is kept and the chosen one is added after it, so "/t/list.txt" with Json becomes
// "/t/list.txt.jsonl". SaveFormatOf and WithSaveExtension must agree, or a file would be written
// in one format under the extension of another.
TEST(RowCommands, SaveFormatFollowsTheExtensionElseTheChoice) {
  struct Case {
    const char* path;
    ReportFormat chosen;
    ReportFormat format;
    const char* withExtension;
  };
  for (const Case& c : {Case{"/t/list.CSV", ReportFormat::Sarif, ReportFormat::Csv, "/t/list.CSV"},
                        Case{"/t/list.jsonl", ReportFormat::Csv, ReportFormat::Json, "/t/list.jsonl"},
                        Case{"/t/list.json", ReportFormat::Csv, ReportFormat::Json, "/t/list.json"},
                        Case{"/t/list.sarif", ReportFormat::Csv, ReportFormat::Sarif, "/t/list.sarif"},
                        Case{"/t/list", ReportFormat::Sarif, ReportFormat::Sarif, "/t/list.sarif"},
                        Case{"/t/list.txt", ReportFormat::Json, ReportFormat::Json, "/t/list.txt.jsonl"},
                        Case{"/t/list.HTM", ReportFormat::Csv, ReportFormat::Html, "/t/list.HTM"},
                        Case{"/t/report", ReportFormat::Html, ReportFormat::Html, "/t/report.html"}}) {
    EXPECT_EQ(SaveFormatOf(c.path, c.chosen), c.format) << c.path;
    EXPECT_EQ(WithSaveExtension(c.path, c.chosen), c.withExtension) << c.path;
  }
}

// Rows below the mod root /m/: clean, with a finding, unreadable, clean.
ResultList RunOfFour() {
  // The sizes 100, 200, 0 and 50 are all different, so sorting by size gives a single possible
  // order. Several tests below rely on these numbers and on the order of appending.
  ResultList list;
  list.SetModRoot("/m/");
  ResultRow clean = MakeRow(1, 100, 11);
  // The doubled slash is deliberate: the full path is shown with it as it stands, and the relative
  // form must drop both slashes.
  clean.filename = "/m//a.staticmesh";
  ResultRow nan = MakeRow(2, 200, 11);
  nan.filename = "/m/sub/b.staticmesh";
  Finding f;
  f.check = Check::NaN;
  f.nanCount = 3;
  f.firstNanOffset = 120;
  // The finding and its text are set separately. The tool tip's sentence is built from the
  // finding's numbers, while the cell shows the text, so the two have to be kept in step by hand.
  nan.findings = {f};
  nan.error = "NaNs (3)";
  ResultRow failed = MakeRow(3, 0, std::nullopt);
  failed.filename = "/m/sub/c.staticmesh";
  failed.readFailed = true;
  failed.loadError = "unexpected end of file at offset 20 (file size 20): /m/sub/c.staticmesh";
  ResultRow other = MakeRow(4, 50, 11);
  other.filename = "/m/d.staticmesh";
  for (ResultRow* r : {&clean, &nan, &failed, &other}) list.Append(*r);
  return list;
}

// Relative paths are a matter of display. They are switched on here to show that the CSV still
// gets full paths.
TEST(SaveList, WritesTheRowsGivenInTheChosenFormatWithFullPaths) {
  ResultList list = RunOfFour();
  list.SetRelativePaths(true);
  // Positions, not IDs: 1 and 2 are the rows with IDs 2 and 3, one with a finding and one
  // unreadable.
  const std::vector<size_t> rows = {1, 2};
  // Paths in the platform's form, as every report writes them.
  const std::string b = ToNativePath("/m/sub/b.staticmesh");
  const std::string c = ToNativePath("/m/sub/c.staticmesh");
  EXPECT_EQ(SaveListText(list, rows, ReportFormat::Csv),
            "ID,Filename,Size,TexMem,Error,Ver,u2,ReadFailed,LoadError\n"
            "2," + b + ",200,0,NaNs (3),11,,0,\n"
            "3," + c + ",0,0,,,,1,unexpected end of file at offset 20 (file size 20): /m/sub/c.staticmesh\n");
  const std::string json = SaveListText(list, rows, ReportFormat::Json);
  // One line per row, each ended by a line break, so two rows give two breaks.
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 2);
  EXPECT_TRUE(json.starts_with("{\"id\":2,\"filename\":")) << json;
  EXPECT_NE(json.find("\"check\":\"nan\""), std::string::npos) << json;

  // Added only after the CSV and JSON checks, whose exact text and line count are thus taken
  // without it. It belongs to the run and not to a row, so the SARIF report carries it whichever
  // rows are saved.
  list.AddWalkFailure("cannot list folder: /m/locked/");
  const std::string sarif = SaveListText(list, rows, ReportFormat::Sarif);
  EXPECT_NE(sarif.find("\"uri\":\"sub/b.staticmesh\",\"uriBaseId\""), std::string::npos) << sarif;
#ifndef _WIN32
  EXPECT_NE(sarif.find("\"file:///m/\""), std::string::npos) << sarif;  // the mod root, made absolute
#endif
  EXPECT_NE(sarif.find("cannot list folder: /m/locked/"), std::string::npos) << sarif;
  EXPECT_EQ(sarif.find("d.staticmesh"), std::string::npos);  // only the rows given
}

TEST(SaveList, AnHtmlReportShowsTheWholeRunsSummaryAndTheRunsSettings) {
  const ResultList list = RunOfFour();
  const std::vector<size_t> rows = {1, 2};
  ScanRequest request;
  request.modRoot = "/m";
  request.kinds = MeshKindSet::All();
  request.fastMode = true;
  // The second argument of ReportSettingsOf is what puts the Problems Only sentence on the page;
  // the list itself is not filtered here.
  const std::string page = SaveListText(list, rows, ReportFormat::Html, ReportSettingsOf(request, true));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  // The summary is the run's, of its four rows, though two are saved.
  EXPECT_NE(page.find("<th>Files</th><td>4</td>"), std::string::npos);
  EXPECT_NE(page.find("<th>Mesh kinds</th><td>.staticmesh, .bundledmesh, .skinnedmesh</td>"), std::string::npos);
  EXPECT_NE(page.find("<th>Fast Mode</th><td>on</td>"), std::string::npos);
  EXPECT_NE(page.find("only those with problems (Problems Only)"), std::string::npos);
  EXPECT_NE(page.find("\"sub/b.staticmesh\""), std::string::npos);
  EXPECT_EQ(page.find("d.staticmesh"), std::string::npos);  // only the rows given
}

// Follows one list through filter, sort, append and clear. Each step starts from the state the
// previous one left, so steps cannot be moved or dropped on their own.
TEST(ProblemsOnly, ShowsRowsWithAFindingOrAFailureInTheDisplayOrder) {
  ResultList list = RunOfFour();
  list.HeaderClicked(Column::Size);  // 3 (0), 4 (50), 1 (100), 2 (200)
  list.Press(1);                    // row 4, clean
  list.SetProblemsOnly(true);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 2}));
  // SelItem is hidden: the row commands act on nothing, the menu still opens.
  EXPECT_EQ(list.PressedRowShown(), nullptr);
  // The press itself is remembered while its row is hidden. PressedRowShown asks whether the row
  // is on display, PressedRowInRun whether it still belongs to the run.
  EXPECT_TRUE(list.PressedRowInRun());
  EXPECT_EQ(list.PositionOf(*list.PressedRow()), std::nullopt);

  // Sorting works on what is shown; positions count the rows shown.
  list.HeaderClicked(Column::Size);  // descending
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{2, 3}));
  // Among the shown rows 2, 3 position 1 is row 3. Counted over the whole run in descending order,
  // 2, 1, 4, 3, it would be row 1.
  list.Press(1);
  EXPECT_EQ(list.PressedRowShown()->id, 3);

  // Rows appended while it is on join the display only when they have a problem.
  ResultRow late = MakeRow(5, 1, 11, "duplicate: GEOM0 LOD1");
  list.Append(late);
  list.Append(MakeRow(6, 1, 11));
  // Row 5 goes to the end although its size 1 would place it before row 3 with size 0. Appending
  // does not sort again.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{2, 3, 5}));

  list.SetProblemsOnly(false);  // every row again, in the sorted order
  // The click made under the filter sorted the hidden rows too: sizes 200, 100, 50, 0. Rows 5 and
  // 6 follow in order of arrival.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{2, 1, 4, 3, 5, 6}));
  EXPECT_EQ(list.Summary().Files(), 6);  // the summary counts every row either way

  list.SetProblemsOnly(true);
  list.Clear();  // the filter stays for the next run
  EXPECT_TRUE(list.ProblemsOnly());
  EXPECT_EQ(list.Summary().Files(), 0);
}

// Row 8 could not be read and has no error text, so it would mix with the clean rows if text alone
// decided. Within a check the numbers decide: 90 before 768, GEOM2 before GEOM10. Row 7 begins
// with the whole text of row 4 and goes on, so it comes right after it.
TEST(ResultList, ErrorSortsByCheckThenByTheNumbersInTheText) {
  ResultList list;
  const char* errors[] = {"NaNs (768)", "drawcalls: GEOM10 LOD0", "", "NaNs (90)", "drawcalls: GEOM2 LOD0",
                          "", "NaNs (90)/duplicate: GEOM0 LOD1"};
  int32_t id = 0;
  for (const char* e : errors) list.Append(MakeRow(++id, 1, 11, e));
  ResultRow failed = MakeRow(++id, 0, std::nullopt);
  failed.readFailed = true;
  list.Append(failed);
  list.Append(MakeRow(++id, 1, 11, ""));
  list.HeaderClicked(Column::Error);
  // Clean rows, then the unreadable one, then the findings.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 6, 9, 8, 4, 7, 1, 5, 2}));
}

// Sorting needs a strict order, so equal texts must give false and a pair may be true in one
// direction only. "a7" and "a07" have equal values, and the form without the leading zero goes
// first so that they are not taken as the same text. The 20 and 21 digit numbers do not fit in 64
// bits, so the runs must be compared without converting them.
TEST(ResultList, NaturalLessTakesDigitRunsByValue) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  for (const Case& c : {Case{"NaNs (90)", "NaNs (768)", true}, Case{"NaNs (768)", "NaNs (90)", false},
                        Case{"GEOM2 LOD1", "GEOM10 LOD0", true}, Case{"a7", "a07", true},
                        Case{"a07", "a7", false}, Case{"x", "x1", true}, Case{"x1", "x", false},
                        Case{"same 5", "same 5", false}, Case{"", "a", true}, Case{"NaNs", "drawcalls", true},
                        Case{"99999999999999999999", "100000000000000000000", true}}) {
    EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

// PathBelow has to match whole path parts: "/mx/" is not below "/m/" though the letters agree. The
// root may end in a separator or not, slash and backslash match each other, and extra separators
// after the root are dropped. The root itself gives no value, since nothing would be left to show.
TEST(ResultList, FilenamesRelativeToTheModRootOnlyWhenEveryRowLiesBelowIt) {
  struct Case {
    const char* root;
    const char* path;
    std::optional<std::string> below;
  };
  for (const Case& c : {Case{"/m/", "/m//a.staticmesh", "a.staticmesh"},
                        Case{"/m", "/m/sub/b.staticmesh", "sub/b.staticmesh"},
                        Case{"C:\\mods\\x\\", "C:\\mods\\x\\\\o\\a.staticmesh", "o\\a.staticmesh"},
                        Case{"/m/", "/mx/a.staticmesh", std::nullopt}, Case{"/m/", "/m/", std::nullopt},
                        Case{"rel/", "rel\\a.staticmesh", "a.staticmesh"},
                        Case{"/", "/a.staticmesh", "a.staticmesh"}}) {
    EXPECT_EQ(PathBelow(c.root, c.path), c.below) << c.root << " " << c.path;
  }

  ResultList list = RunOfFour();
  EXPECT_EQ(list.CellAt(0, Column::Filename), "/m//a.staticmesh");  // the design's full path by default
  list.SetRelativePaths(true);
  EXPECT_EQ(list.CellAt(0, Column::Filename), "a.staticmesh");
  EXPECT_EQ(list.CellAt(1, Column::Filename), "sub/b.staticmesh");
  EXPECT_EQ(list.ToolTipAt(1, Column::Filename), "/m/sub/b.staticmesh");
  list.Press(1);
  RecordingDesktop desktop;
  CopyToClipboard(list, desktop);
  EXPECT_EQ(desktop.copied, std::vector<std::string>{"/m/sub/b.staticmesh"});

  ResultRow outside = MakeRow(5, 1, 11);
  outside.filename = "/elsewhere/e.staticmesh";
  // One row outside the root turns the whole list back to full paths, including rows that do lie
  // below it, so the column never mixes the two forms. The user's setting is not changed by this.
  list.Append(outside);
  EXPECT_FALSE(list.ShowsRelativePaths());
  EXPECT_EQ(list.CellAt(0, Column::Filename), "/m//a.staticmesh");
}

// The failure is added on its own line after the cell's full text, or stands alone when the cell
// is empty, as for Error on the unreadable row. A column with nothing to add repeats its cell,
// such as "100".
TEST(ResultList, ToolTipsGiveFullTextsSentencesAndTheLoadFailure) {
  const ResultList list = RunOfFour();
  EXPECT_EQ(list.ToolTipAt(1, Column::Error), "NaNs (3): 3 vertex floats are NaN; the first is at byte offset 120");
  EXPECT_EQ(list.ToolTipAt(2, Column::Filename),
            "/m/sub/c.staticmesh\nCould not be read: unexpected end of file at offset 20 (file size 20): "
            "/m/sub/c.staticmesh");
  EXPECT_EQ(list.ToolTipAt(2, Column::Error),
            "Could not be read: unexpected end of file at offset 20 (file size 20): /m/sub/c.staticmesh");
  EXPECT_EQ(list.ToolTipAt(0, Column::Size), "100");
}

// Where the status bar is narrow the summary sheds its exact byte counts,
// then the distinct textures, so that its end stays in view.
TEST(Summary, ShortenedWhereNarrowItKeepsItsEnd) {
  // Counts one unit per character, so a width is simply a text's length and the exact limits can
  // be tested without a font.
  const auto measure = [](std::string_view text) { return static_cast<int>(text.size()); };
  const std::string full =
      "9 files, 4 with findings, 1 unreadable; TexMem summed over rows: 34.0 KiB (34816 bytes); distinct textures: "
      "3 files, 14.0 KiB (14336 bytes); problems only: 5 of 9 rows shown (Ctrl+P)";
  const std::string noBytes =
      "9 files, 4 with findings, 1 unreadable; TexMem summed over rows: 34.0 KiB; distinct textures: 3 files, 14.0 "
      "KiB; problems only: 5 of 9 rows shown (Ctrl+P)";
  const std::string noDistinct =
      "9 files, 4 with findings, 1 unreadable; TexMem summed over rows: 34.0 KiB; problems only: 5 of 9 rows shown "
      "(Ctrl+P)";
  EXPECT_EQ(FitSummaryText(full, 1000, measure), full);
  // A text exactly as wide as the space still fits. One unit less drops the next part, and the
  // parts dropped before stay dropped.
  EXPECT_EQ(FitSummaryText(full, static_cast<int>(noBytes.size()), measure), noBytes);
  EXPECT_EQ(FitSummaryText(full, static_cast<int>(noBytes.size()) - 1, measure), noDistinct);
  EXPECT_EQ(FitSummaryText(full, 20, measure), noDistinct);  // the toolkit cuts the rest
  // A count of bytes that is not a size read in KiB stays.
  EXPECT_EQ(FitSummaryText("TexMem summed over rows: 512 bytes (x bytes)", 5, measure),
            "TexMem summed over rows: 512 bytes (x bytes)");
}

// The wording depends on the phase: nothing before a run, only counts while it is going, and the
// sums once it has finished or stopped.
TEST(Summary, SaysWhatTheRunFoundAndHowMuchIsShown) {
  ResultList list = RunOfFour();
  EXPECT_EQ(SummaryText(list, RunPhase::None, MeshKindSet(MeshKind::Static)), "");
  EXPECT_EQ(SummaryText(list, RunPhase::Running, MeshKindSet(MeshKind::Static)), "4 files so far, 1 with findings, 1 unreadable");
  EXPECT_EQ(SummaryText(list, RunPhase::Finished, MeshKindSet(MeshKind::Static)),
            "4 files, 1 with findings, 1 unreadable; TexMem summed over rows: 0 bytes; distinct textures: 0 files, 0 bytes");
  list.SetProblemsOnly(true);
  EXPECT_EQ(SummaryText(list, RunPhase::Stopped, MeshKindSet(MeshKind::Static)),
            "4 files, 1 with findings, 1 unreadable; TexMem summed over rows: 0 bytes; distinct textures: 0 files, 0 "
            "bytes; problems only: 2 of 4 rows shown (Ctrl+P)");
  // During a run the counts take in the rows "Problems Only" hides.
  EXPECT_EQ(SummaryText(list, RunPhase::Running, MeshKindSet(MeshKind::Static)),
            "4 files so far, 1 with findings, 1 unreadable; problems only: 2 of 4 rows shown (Ctrl+P)");
  list.AddWalkFailure("cannot list folder: /m/x/");
  EXPECT_EQ(SummaryText(list, RunPhase::Finished, MeshKindSet(MeshKind::Static)),
            "4 files, 1 with findings, 1 unreadable, 1 folder not listed; TexMem summed over rows: 0 bytes; distinct "
            "textures: 0 files, 0 bytes; problems only: 2 of 4 rows "
            "shown (Ctrl+P)");
  // The tool tip splits the findings by check and lists each folder that failed on a line of its
  // own. It leaves out the note on Problems Only, though the filter is on here.
  EXPECT_EQ(SummaryToolTip(list),
            "4 files, 1 with findings (nan 1), 1 unreadable, 1 folder not listed; TexMem summed over rows: 0 bytes; "
            "distinct textures: 0 files, 0 bytes\n"
            "cannot list folder: /m/x/");

  ResultList empty;
  EXPECT_EQ(SummaryText(empty, RunPhase::Finished, MeshKindSet(MeshKind::Bundled)), "No BundledMesh file found");
  // A stopped run may not have looked everywhere, so it reports zeros and does not say that no
  // file was found.
  EXPECT_EQ(SummaryText(empty, RunPhase::Stopped, MeshKindSet(MeshKind::Bundled)),
            "0 files, 0 with findings, 0 unreadable; TexMem summed over rows: 0 bytes; distinct textures: 0 files, 0 bytes");
  EXPECT_EQ(SummaryText(empty, RunPhase::Finished, MeshKindSet::All()),
            "No StaticMesh, BundledMesh or SkinnedMesh file found");

  ResultList textures;
  ResultRow named = MakeRow(1, 10, 11);
  // The row names textures but none was found, which adds the closing note. Rows that name no
  // textures, as in RunOfFour, get the same zeros without it.
  named.textures = {2, 0, {"a.dds", "b.dds"}};
  textures.Append(named);
  EXPECT_EQ(SummaryText(textures, RunPhase::Finished, MeshKindSet(MeshKind::Static)),
            "1 file, 0 with findings, 0 unreadable; TexMem summed over rows: 0 bytes; distinct textures: 0 files, 0 bytes (no texture found)");

  // Sizes as --summary gives them: KiB or MiB with the bytes, and the
  // distinct textures beside the rows' sum.
  ResultList sized;
  ResultRow big = MakeRow(1, 10, 11);
  // 3145728 + 524288 = 3670016 bytes, or 3.5 MiB. Two such rows add up to 7340032 bytes, or 7.0
  // MiB.
  big.texMem = 3 * 1024 * 1024 + 512 * 1024;
  big.textures.found = 1;
  big.textures.foundFiles = {{"t/a.dds", big.texMem}};
  sized.Append(big);
  ResultRow again = MakeRow(2, 10, 11);
  again.texMem = big.texMem;
  again.textures.found = 1;
  // The same texture as "t/a.dds", in other case and with a backslash. Distinct textures are told
  // apart without regard to either, so it is counted once, at 3.5 MiB, while the sum over rows
  // counts it twice.
  again.textures.foundFiles = {{"T\\A.dds", big.texMem}};
  sized.Append(again);
  EXPECT_EQ(SummaryText(sized, RunPhase::Finished, MeshKindSet(MeshKind::Static)),
            "2 files, 0 with findings, 0 unreadable; TexMem summed over rows: 7.0 MiB (7340032 bytes); distinct "
            "textures: 1 file, 3.5 MiB (3670016 bytes)");
}

TEST(AppInfo, CaptionAndFailureText) {
  EXPECT_EQ(WindowCaption(), "Vellmark 1.0.0");
  EXPECT_EQ(LoadFailureText("cannot open"), "LoadMesh\ncannot open");
}

}  // namespace
}  // namespace vellmark
