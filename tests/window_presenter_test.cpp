#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fault_file_system.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "window/window_presenter.h"

namespace vellmark {
namespace {

using testing::FaultFileSystem;
using testing::LodOf;
using testing::MakeMesh;
using testing::TempTree;
using testing::WriteMesh;

// A window that records the presenter's calls in one log, in order, and
// drains nothing by itself: the test is its loop.
class LogView final : public WindowView {
 public:
  std::vector<std::string> log;
  std::string mod;
  std::vector<size_t> selected;
  std::vector<std::string> boxes;
  std::string status;
  std::string notice;
  std::string summary;
  std::vector<std::string> summariesAtBoxes;
  int allRowsShown = 0;
  int allRowsShownAtBoxes = 0;
  bool draining = false;

  void SetButtonCaption(std::string_view c) override { log.push_back("caption " + std::string(c)); }
  void SetWaitCursor(bool) override {}
  void SetStatusText(std::string_view t) override { status = t; }
  void ShowNotice(std::string_view t) override { notice = t; }
  void ShowSummary(std::string_view t, std::string_view) override { summary = t; }
  bool FastModeChecked() override { return false; }
  MeshKind SelectedKind() override { return MeshKind::Skinned; }
  std::string ModPathText() override { return mod; }
  std::string SubPathText() override { return ""; }
  void ShowBox(std::string_view text, BoxIcon) override { boxes.emplace_back(text); }
  bool ShowBoxWithCheckBox(std::string_view text, std::string_view) override {
    boxes.emplace_back(text);
    summariesAtBoxes.push_back(summary);
    allRowsShownAtBoxes = allRowsShown;
    return false;
  }
  void ShowNewRows() override {}
  void ShowAllRows() override { ++allRowsShown; }
  std::vector<size_t> SelectedPositions() const override { return selected; }
  void ShowDetails(const RowDetails& d) override { log.push_back("details " + d.title); }
  void SaveSettings() override { log.push_back("settings saved"); }
  void CloseWindow() override { log.push_back("closed"); }
  void StartDraining() override {
    draining = true;
    log.push_back("draining");
  }
  void StopDraining() override { draining = false; }
};

class RecordingDesktop final : public DesktopServices {
 public:
  bool OpenPath(std::string_view path) override {
    opened.emplace_back(path);
    return opens;
  }
  void CopyText(std::string_view) override {}
  std::vector<std::string> opened;
  bool opens = true;
};

class PresenterTest : public ::testing::Test {
 protected:
  void AddRows() {
    for (int id = 1; id <= 2; ++id) {
      ResultRow row;
      row.id = id;
      row.filename = "\\m\\r" + std::to_string(id) + ".skinnedmesh";
      if (id == 2) row.error = "NaNs (3)";
      presenter.AddResultRow(row);
    }
    presenter.ShowPendingRows();
  }
  LogView view;
  FaultFileSystem fs;
  RecordingDesktop desktop;
  WindowPresenter presenter{view, fs, desktop};
};

TEST_F(PresenterTest, StartSavesTheSettingsFirstAndReturnsWhileTheLoopDrainsTheRun) {
  TempTree tree;
  tree.File("a.skinnedmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), testing::MeshKind::Skinned));
  view.mod = tree.Root();
  EXPECT_EQ(presenter.Run().Jobs(), 0) << "one thread per core";
  presenter.StartClicked();
  EXPECT_EQ(view.log, (std::vector<std::string>{"settings saved", "caption Stop", "draining"}));
  EXPECT_TRUE(presenter.Run().Running());
  // A second Start while the walk is active saves nothing and starts nothing.
  presenter.StartIfIdle();
  EXPECT_EQ(view.log.size(), 3u);
  while (presenter.Run().WalkActive()) presenter.Drain({.wait = std::chrono::milliseconds(10)});
  EXPECT_FALSE(view.draining);
  EXPECT_EQ(view.log.back(), "caption Start");
  ASSERT_EQ(presenter.List().Size(), 1u);
  EXPECT_EQ(presenter.List().RowAt(0).filename, ToNativePath(tree.Root() + "\\\\a.skinnedmesh"));
  EXPECT_EQ(view.status, "Finished...");
}

TEST_F(PresenterTest, RowsAddedAsAScanDoesShowInThePlatformsForm) {
  AddRows();
  EXPECT_EQ(presenter.List().RowAt(0).filename, ToNativePath("\\m\\r1.skinnedmesh"));
}

TEST_F(PresenterTest, EnterAndEscapeDependOnWhereTheFocusIs) {
  AddRows();
  presenter.RowPressed(1);
  struct Case {
    EnterTarget target;
    EnterAction action;
  };
  for (const Case& c : {Case{EnterTarget::List, EnterAction::ShowDetails},
                        Case{EnterTarget::StartButton, EnterAction::ClickStart},
                        Case{EnterTarget::BrowseButton, EnterAction::ChooseModPath},
                        Case{EnterTarget::Other, EnterAction::None}}) {
    EXPECT_EQ(presenter.Enter(c.target), c.action);
  }
  EXPECT_EQ(view.log, std::vector<std::string>{"details r2.skinnedmesh"});
  presenter.Escape();  // no run: nothing
  EXPECT_EQ(view.log.size(), 1u);
  // Enter in Mod Path starts (the settings first); an empty Mod Path is
  // reported at once.
  EXPECT_EQ(presenter.Enter(EnterTarget::ModPath), EnterAction::Start);
  EXPECT_EQ(view.log[1], "settings saved");
  EXPECT_EQ(view.boxes, std::vector<std::string>{"Mod Path is empty"});
  EXPECT_FALSE(presenter.Run().WalkActive());
}

TEST_F(PresenterTest, ADoubleClickShowsAnErrorCellsDetailsAndOpensTheFileElsewhere) {
  AddRows();
  presenter.DoubleClicked(1, static_cast<int>(Column::Error));
  EXPECT_EQ(view.log, std::vector<std::string>{"details r2.skinnedmesh"});
  EXPECT_TRUE(desktop.opened.empty());
  presenter.DoubleClicked(0, static_cast<int>(Column::Size));
  EXPECT_EQ(desktop.opened, std::vector<std::string>{ToNativePath("\\m\\r1.skinnedmesh")});
  // Below the rows: the row pressed last.
  presenter.DoubleClicked(std::nullopt, static_cast<int>(Column::Error));
  EXPECT_EQ(desktop.opened.size(), 2u);
  desktop.opens = false;
  presenter.OpenFolder();
  EXPECT_EQ(view.boxes, std::vector<std::string>{"No program could open the folder:\n" + ToNativePath("\\m\\")});
}

TEST_F(PresenterTest, TheMenuGreysTheRowCommandsWhileTheRowIsHidden) {
  EXPECT_FALSE(presenter.ContextMenu().opens);  // no row pressed yet
  AddRows();
  presenter.RowPressed(0);
  ContextMenuState menu = presenter.ContextMenu();
  EXPECT_TRUE(menu.opens);
  EXPECT_TRUE(menu.rowCommands);
  presenter.SetProblemsOnly(true);  // row 1 is clean: hidden
  menu = presenter.ContextMenu();
  EXPECT_TRUE(menu.opens);
  EXPECT_FALSE(menu.rowCommands);
  EXPECT_TRUE(menu.problemsOnly);
  EXPECT_FALSE(menu.relativePaths);
}

TEST_F(PresenterTest, SavingProposesANameAndSaysWhatHappened) {
  EXPECT_EQ(presenter.DefaultSaveName(), "vellmark-skinnedmesh.csv");
  AddRows();
  view.selected = {1};  // one row selected: every row is saved
  const WindowPresenter::SaveText all = presenter.TextToSave("/out/x.jsonl", ReportFormat::Csv);
  EXPECT_EQ(all.rows, 2u);
  EXPECT_EQ(all.text.front(), '{');  // the name asks for JSON Lines
  EXPECT_TRUE(presenter.SaveEnded("/out/x.jsonl", all.rows, std::nullopt));
  EXPECT_EQ(view.notice, "Saved 2 rows to /out/x.jsonl");
  EXPECT_EQ(presenter.SaveFolder(), "/out");
  presenter.SaveEnded("/out/y.csv", 1, std::nullopt);
  EXPECT_EQ(view.notice, "Saved 1 row to /out/y.csv");
  EXPECT_FALSE(presenter.SaveEnded("/ro/z.csv", 2, "Permission denied"));
  EXPECT_EQ(view.boxes, std::vector<std::string>{"Could not save the list to:\n/ro/z.csv\nPermission denied"});
}

TEST_F(PresenterTest, HeaderClicksAreIgnoredOnlyWhileARunIsGoing) {
  AddRows();
  EXPECT_TRUE(presenter.HeaderClicked(static_cast<int>(Column::Size)));
  EXPECT_FALSE(presenter.HeaderClicked(kColumnCount));
  EXPECT_TRUE(presenter.List().Sorted());
}

TEST_F(PresenterTest, TheSummaryCountsTheRowsReadSoFarAndTheRunEndsInTheRememberedOrder) {
  TempTree tree;
  tree.File("a.skinnedmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), testing::MeshKind::Skinned));
  tree.File("b.skinnedmesh", 10);  // not a mesh
  tree.File("c.skinnedmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}, {LodOf(50)}}), testing::MeshKind::Skinned));
  view.mod = tree.Root();
  WindowSettings remembered;
  remembered.sortKey = Column::Size;
  remembered.sortOrder = SortOrder::Descending;
  presenter.ApplyListSettings(remembered);
  presenter.SetProblemsOnly(true);
  presenter.StartClicked();
  EXPECT_EQ(view.summary, "0 files so far, 0 with findings, 0 unreadable; problems only: 0 shown (Ctrl+P)");
  while (presenter.Run().WalkActive()) presenter.Drain({.wait = std::chrono::milliseconds(10)});
  // The failure box waits over the clean row read before it, which
  // "Problems Only" hides.
  ASSERT_EQ(view.summariesAtBoxes.size(), 1u);
  EXPECT_EQ(view.summariesAtBoxes[0], "1 file so far, 0 with findings, 0 unreadable; problems only: 0 shown (Ctrl+P)");
  EXPECT_TRUE(view.summary.starts_with("3 files, 0 with findings, 1 unreadable; TexMem summed over rows")) << view.summary;

  // The run ends sorted by the remembered column and order, shown afresh.
  const ResultList& list = presenter.List();
  EXPECT_TRUE(list.Sorted());
  EXPECT_GT(view.allRowsShown, view.allRowsShownAtBoxes);
  presenter.SetProblemsOnly(false);
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_GT(list.RowAt(0).size, list.RowAt(1).size);
  EXPECT_GT(list.RowAt(1).size, list.RowAt(2).size);
  // The sorted column flips on the first click.
  EXPECT_TRUE(presenter.HeaderClicked(static_cast<int>(Column::Size)));
  EXPECT_EQ(list.Order(), SortOrder::Ascending);
}

}  // namespace
}  // namespace vellmark
