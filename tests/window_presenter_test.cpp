/*
 * Drives a WindowPresenter without a window: LogView stands in for the controls, RecordingDesktop
 * for the programs that open files, and FaultFileSystem or HeldReads for the disk. A test sets the
 * view's inputs, calls the presenter as a click or key would, and compares what reached the view
 * and desktop. Scans, detail reads and entry copies finish in the background, so their results
 * arrive only when the test calls Drain, usually in a loop until the work is over. Calls whose
 * order matters go into one log, while texts such as the status keep just their latest value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_file_system.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"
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
  // Captions, shown inputs, details, saved settings, closing and the start of draining are logged
  // here. The end of draining is not, so after a run the last entry can be the caption.
  std::vector<std::string> log;
  // The Mod Path box's text. Inputs() puts it over the modPath of the stored inputs, so a test has
  // to set this field and not inputs.modPath.
  std::string mod;
  std::vector<size_t> selected;
  std::vector<std::string> boxes;
  std::vector<std::string> checkBoxes;  // the check boxes' texts, box by box
  // The answer given to each box with a check box, as if the user had ticked it or left it alone.
  bool tickCheckBox = false;
  std::string status;
  std::string notice;
  std::string summary;
  // The summary as it stood when each box with a check box opened, which lets a test look at the
  // middle of a run after the run has ended.
  std::vector<std::string> summariesAtBoxes;
  int allRowsShown = 0;
  // The value of allRowsShown at the latest box with a check box; a higher count afterwards proves
  // that the list was shown afresh later.
  int allRowsShownAtBoxes = 0;
  bool draining = false;

  void SetButtonCaption(std::string_view c) override { log.push_back("caption " + std::string(c)); }
  void SetWaitCursor(bool) override {}
  void SetStatusText(std::string_view t) override { status = t; }
  void ShowNotice(std::string_view t) override { notice = t; }
  void ShowSummary(std::string_view t, std::string_view) override { summary = t; }
  // Counts its calls, so tests can prove that a start reads the controls once and works from that
  // one reading.
  WindowInputs Inputs() override {
    ++inputsRead;
    WindowInputs in = inputs;
    in.modPath = mod;
    return in;
  }
  // Scans look for skinned meshes unless a test changes the kinds, which is why most trees hold
  // .skinnedmesh files.
  WindowInputs inputs = [] {
    WindowInputs in;
    in.kinds = MeshKindSet(MeshKind::Skinned);
    return in;
  }();
  int inputsRead = 0;
  // Takes the values over as real controls would: the next Inputs() returns them, and they outlast
  // the run that set them.
  void ShowInputs(const WindowInputs& in) override {
    log.push_back("inputs shown");
    inputs = in;
    mod = in.modPath;
  }
  void ShowBox(std::string_view text, BoxIcon) override { boxes.emplace_back(text); }
  bool ShowBoxWithCheckBox(std::string_view text, std::string_view checkBox) override {
    boxes.emplace_back(text);
    checkBoxes.emplace_back(checkBox);
    summariesAtBoxes.push_back(summary);
    allRowsShownAtBoxes = allRowsShown;
    return tickCheckBox;
  }
  void ShowNewRows() override {}
  void ShowAllRows() override { ++allRowsShown; }
  std::vector<size_t> SelectedPositions() const override { return selected; }
  void ShowDetails(const RowDetails& d) override { log.push_back("details " + d.title); }
  void UpdateDetails(const RowDetails& d) override { updated.push_back(d); }
  // One entry for each finished read of a row's details; the first showing goes to the log by its
  // title instead.
  std::vector<RowDetails> updated;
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
  // The path is recorded before the answer is chosen, so a refused open is in the list too. The
  // later flag wins over opens.
  OpenAnswer OpenPath(std::string_view path) override {
    opened.emplace_back(path);
    if (later) return OpenAnswer::Later;
    return opens ? OpenAnswer::Opened : OpenAnswer::Failed;
  }
  // Later: the answers the test puts in lateAnswers come at the next drain.
  std::vector<LateAnswer> TakeLateAnswers() override {
    ++answersAsked;
    std::vector<LateAnswer> answers;
    // Swapping empties the test's list, so an answer is delivered once and a second drain gets
    // nothing.
    answers.swap(lateAnswers);
    return answers;
  }
  void CopyText(std::string_view) override {}
  std::vector<std::string> opened;
  bool opens = true;
  bool later = false;
  std::vector<LateAnswer> lateAnswers;
  int answersAsked = 0;
};

// The presenter is declared last because it is built from the other three; being destroyed first,
// it never outlives the view, file system or desktop it was given.
class PresenterTest : public ::testing::Test {
 protected:
  // Leaves two rows in the list: position 0 is r1 without an error, position 1 is r2 with one.
  // Tests rely on this to tell a clean row from one with a problem.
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
  view.inputs.gameRoot = tree.Path("game");
  EXPECT_EQ(presenter.ScanJobs(), 0) << "one thread per core";
  presenter.StartClicked();
  // The exact order matters: settings are saved before the run begins, and no row or end of run
  // appears because nothing has been drained yet.
  EXPECT_EQ(view.log, (std::vector<std::string>{"settings saved", "caption Stop", "draining"}));
  EXPECT_TRUE(presenter.Run().Running());
  // The run's request is the inputs, read once.
  EXPECT_EQ(view.inputsRead, 1);
  // The request is compared field by field with the controls' values; jobs stays 0, the same value
  // ScanJobs() gave before the start.
  const ScanRequest& request = presenter.Run().Request();
  EXPECT_EQ(request.modRoot, tree.Root());
  EXPECT_EQ(request.kinds, MeshKindSet(MeshKind::Skinned));
  EXPECT_EQ(request.gameRoot, tree.Path("game"));
  EXPECT_EQ(request.jobs, 0);
  // A second Start while the walk is active saves nothing and starts nothing.
  presenter.StartIfIdle();
  // Still the three entries of the first start: neither a second save nor a second caption was
  // added.
  EXPECT_EQ(view.log.size(), 3u);
  EXPECT_EQ(view.inputsRead, 1);
  while (presenter.Run().WalkActive()) presenter.Drain({.wait = std::chrono::milliseconds(10)});
  // Once the walk is over the presenter ends the draining itself, and the button's caption goes
  // back to Start.
  EXPECT_FALSE(view.draining);
  EXPECT_EQ(view.log.back(), "caption Start");
  ASSERT_EQ(presenter.List().Size(), 1u);
  // The expected name joins root and file with two backslashes before the conversion, so the
  // comparison holds on platforms with either separator.
  EXPECT_EQ(presenter.List().RowAt(0).filename, ToNativePath(tree.Root() + "\\\\a.skinnedmesh"));
  EXPECT_EQ(view.status, "Finished...");
}

TEST_F(PresenterTest, AStartTakesWhatTheModPathsSettingsFileSets) {
  TempTree tree;
  tree.File("a.staticmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), testing::MeshKind::Static));
  tree.File("b.skinnedmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), testing::MeshKind::Skinned));
  // The stream is a temporary, closed at the end of the statement, so the settings file is
  // complete on disk before the start reads it.
  std::ofstream(tree.Path("vellmark.toml"))
      << "kinds = [\"staticmesh\"]\nfast = true\ngame-root = \"game\"\ntemplates = true\n";
  view.mod = tree.Root();
  view.inputs.subPath = "";
  presenter.StartClicked();
  // The controls show the file's values before they are saved.
  EXPECT_EQ(view.log, (std::vector<std::string>{"inputs shown", "settings saved", "caption Stop", "draining"}));
  EXPECT_EQ(view.inputsRead, 1);
  const ScanRequest& request = presenter.Run().Request();
  EXPECT_EQ(request.kinds, MeshKindSet(MeshKind::Static));
  EXPECT_TRUE(request.fastMode);
  EXPECT_FALSE(request.archives);  // the file leaves it as the box has it
  // A relative game root in the file is taken from the mod root, not from the working directory:
  // "game" becomes the root followed by "/game".
  EXPECT_EQ(request.gameRoot, tree.Root() + "/game");
  EXPECT_TRUE(request.templates);
  // The file's values were written back into the controls, including the kinds, which had been
  // Skinned before the start.
  EXPECT_EQ(view.inputs.kinds, MeshKindSet(MeshKind::Static));
  EXPECT_TRUE(view.inputs.checkTemplates);
  while (presenter.Run().WalkActive()) presenter.Drain({.wait = std::chrono::milliseconds(10)});
  ASSERT_EQ(presenter.List().Size(), 1u);
  // Of the two files only the static mesh is listed, so the file's kinds decided the walk and not
  // those the controls held at first.
  EXPECT_TRUE(presenter.List().RowAt(0).filename.ends_with("a.staticmesh"));
  EXPECT_TRUE(view.status.ends_with(" (settings from vellmark.toml)")) << view.status;
  EXPECT_EQ(presenter.StatusText(), view.status);

  // A file with an error is said in a box; nothing is saved or started.
  std::ofstream(tree.Path("vellmark.toml")) << "kinds = [\"staticmesh\"]\nfsat = true\n";
  // An empty log lets the check below prove that the refused start neither saved settings nor
  // changed the button.
  view.log.clear();
  presenter.StartClicked();
  ASSERT_EQ(view.boxes.size(), 1u);
  // The message gives the file, the line and the key: "fsat" is on the second line, hence ":2:".
  EXPECT_EQ(view.boxes[0],
            tree.Path("vellmark.toml") +
                ":2: fsat: unknown key (kinds, archives, game-root, fast, templates, ignore, fail-on, baseline or "
                "[checks.NAME])");
  EXPECT_TRUE(view.log.empty());
  EXPECT_FALSE(presenter.Run().WalkActive());

  // Without the file the inputs are the controls' own, and the note goes.
  std::filesystem::remove(tree.Path("vellmark.toml"));
  // The first start left Static in the controls, so the kinds have to be set back for
  // b.skinnedmesh to be found.
  view.inputs.kinds = MeshKindSet(MeshKind::Skinned);
  presenter.StartClicked();
  EXPECT_EQ(view.log, (std::vector<std::string>{"settings saved", "caption Stop", "draining"}));
  while (presenter.Run().WalkActive()) presenter.Drain({.wait = std::chrono::milliseconds(10)});
  ASSERT_EQ(presenter.List().Size(), 1u);
  EXPECT_TRUE(presenter.List().RowAt(0).filename.ends_with("b.skinnedmesh"));
  EXPECT_EQ(view.status.find("settings from"), std::string::npos) << view.status;
}

// Drains as the window's loop does until the details are read.
void DrainDetails(WindowPresenter& presenter);

TEST_F(PresenterTest, TheSettingsFilesThresholdsAreTheRunsAndItsDetails) {
  TempTree tree;
  // 150 polygons with 3 materials break the draw call rule as designed
  // (2 below 300), not with few-polygons = 100; 50 polygons break both.
  tree.File("a.skinnedmesh", WriteMesh(MakeMesh(11, {{LodOf(150, 3)}}), testing::MeshKind::Skinned));
  tree.File("b.skinnedmesh", WriteMesh(MakeMesh(11, {{LodOf(50, 3)}}), testing::MeshKind::Skinned));
  std::ofstream(tree.Path("vellmark.toml")) << "[checks.drawcalls]\nfew-polygons = 100\n";
  view.mod = tree.Root();
  // An ASSERT in a lambda leaves only the lambda, so a wrong row count is reported here but does
  // not end the test itself.
  const auto scan = [&] {
    presenter.StartClicked();
    while (presenter.Run().WalkActive()) presenter.Drain({.wait = std::chrono::milliseconds(10)});
    ASSERT_EQ(presenter.List().Size(), 2u);
  };
  // With the limit at 100, a's 150 polygons fall outside the strictest band and its 3 materials
  // pass; b's 50 polygons fall inside it and break the limit of 2.
  scan();
  // No control shows a threshold: the inputs are not shown again.
  EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "inputs shown"), 0);
  EXPECT_EQ(presenter.Run().Request().thresholds.fewPolygons, 100);
  EXPECT_EQ(presenter.List().RowAt(0).error, "");
  EXPECT_EQ(presenter.List().RowAt(1).error, "drawcalls: GEOM0 LOD0");
  EXPECT_TRUE(view.status.ends_with(" (settings from vellmark.toml)")) << view.status;
  presenter.RowPressed(1);
  presenter.ShowDetails();
  DrainDetails(presenter);
  ASSERT_EQ(view.updated.size(), 1u);
  // What to change, its wrapped lines joined again.
  const auto joined = [](const RowDetails& d) {
    std::string text = d.Text();
    // Each match is a newline and four spaces, five characters, replaced by one space. The search
    // begins again from the start and ends because every replacement removes a newline.
    for (size_t at; (at = text.find("\n    ")) != std::string::npos;) text.replace(at, 5, " ");
    return text;
  };
  const std::string details = joined(view.updated[0]);
  // The details must quote the threshold the run used, 100, and not the rule's own 300; otherwise
  // they would contradict the row's error.
  EXPECT_NE(details.find("at most 2 are allowed below 100 polygons."), std::string::npos) << details;
  EXPECT_NE(details.find("Rule: at most 2 materials below 100 polygons, 4 below 1000 polygons"), std::string::npos)
      << details;

  // Without the file the rules' own numbers are back.
  std::filesystem::remove(tree.Path("vellmark.toml"));
  scan();
  // Comparing the whole struct shows that nothing of the earlier file's thresholds is carried into
  // the new run.
  EXPECT_EQ(presenter.Run().Request().thresholds, CheckThresholds{});
  EXPECT_EQ(presenter.List().RowAt(0).error, "drawcalls: GEOM0 LOD0");
  presenter.RowPressed(0);
  presenter.ShowDetails();
  DrainDetails(presenter);
  // Two, because the view keeps the update of the first scan's details as well.
  ASSERT_EQ(view.updated.size(), 2u);
  EXPECT_NE(joined(view.updated[1]).find("Rule: at most 2 materials below 300 polygons"), std::string::npos)
      << view.updated[1].Text();
}

// The fixture adds names with backslashes; the list must hold them as ToNativePath spells them,
// the same form that tests compare with opened paths and boxes.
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
  // ClickStart and ChooseModPath are only handed back for the window to carry out: the log checked
  // below has no saved settings, so the presenter started nothing for them. For the list it shows
  // the details itself.
  for (const Case& c : {Case{EnterTarget::List, EnterAction::ShowDetails},
                        Case{EnterTarget::StartButton, EnterAction::ClickStart},
                        Case{EnterTarget::BrowseButton, EnterAction::ChooseModPath},
                        Case{EnterTarget::Other, EnterAction::None}}) {
    EXPECT_EQ(presenter.Enter(c.target), c.action);
  }
  // The details show at once; the loop drains while the file is read again.
  EXPECT_EQ(view.log, (std::vector<std::string>{"details r2.skinnedmesh", "draining"}));
  presenter.Escape();  // no run: nothing
  EXPECT_EQ(view.log.size(), 2u);
  // Enter in Mod Path starts (the settings first); an empty Mod Path is
  // reported at once. Enter in Game Root starts as well.
  EXPECT_EQ(presenter.Enter(EnterTarget::ModPath), EnterAction::Start);
  EXPECT_EQ(view.log[2], "settings saved");
  EXPECT_EQ(view.boxes, std::vector<std::string>{"Mod Path is empty"});
  EXPECT_FALSE(presenter.Run().WalkActive());
  EXPECT_EQ(presenter.Enter(EnterTarget::GameRoot), EnterAction::Start);
  EXPECT_EQ(view.boxes.size(), 2u);
  // One reading for each of the two refused starts; the calls for the other focus targets read no
  // controls.
  EXPECT_EQ(view.inputsRead, 2);
}

TEST_F(PresenterTest, ADoubleClickShowsAnErrorCellsDetailsAndOpensTheFileElsewhere) {
  AddRows();
  // Row 1 has an error, so its Error cell leads to the details and no program is asked to open
  // anything.
  presenter.DoubleClicked(1, static_cast<int>(Column::Error));
  EXPECT_EQ(view.log, (std::vector<std::string>{"details r2.skinnedmesh", "draining"}));
  EXPECT_TRUE(desktop.opened.empty());
  presenter.DoubleClicked(0, static_cast<int>(Column::Size));
  EXPECT_EQ(desktop.opened, std::vector<std::string>{ToNativePath("\\m\\r1.skinnedmesh")});
  // Below the rows: the row pressed last.
  presenter.DoubleClicked(std::nullopt, static_cast<int>(Column::Error));
  EXPECT_EQ(desktop.opened.size(), 2u);
  desktop.opens = false;
  // The desktop now refuses, and the box names the folder with its trailing separator, just as it
  // was passed to OpenPath.
  presenter.OpenFolder();
  EXPECT_EQ(view.boxes, std::vector<std::string>{"No program could open the folder:\n" + ToNativePath("\\m\\")});
}

// A desktop that runs an opener answers later: the window's loop waits for
// the answer, and a failure is the same box as one said at once.
TEST_F(PresenterTest, AnOpenAnsweredLaterShowsItsFailureBoxOnceTheAnswerCame) {
  AddRows();
  presenter.RowPressed(0);
  // From here OpenPath gives no result of its own, so each open stays pending and keeps the loop
  // draining until its answer is taken.
  desktop.later = true;
  const std::string folder = ToNativePath("\\m\\");
  const std::string file = ToNativePath("\\m\\r1.skinnedmesh");
  presenter.OpenFolder();
  presenter.OpenFile();
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{folder, file}));
  EXPECT_TRUE(view.draining);
  presenter.Drain();
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_TRUE(view.draining) << "both still wait";

  // Each answer goes to its own open, in whatever order they come.
  desktop.lateAnswers = {{file, true, {}}, {folder, false, "The opener ended with exit status 3."}};
  presenter.Drain();
  EXPECT_EQ(view.boxes, std::vector<std::string>{"No program could open the folder:\n" + folder +
                                                 "\nThe opener ended with exit status 3."});
  EXPECT_FALSE(view.draining);
  // Compared after one more drain, the counter shows that the desktop is polled only while an open
  // is pending.
  const int asked = desktop.answersAsked;
  presenter.Drain();
  EXPECT_EQ(desktop.answersAsked, asked) << "nothing waits: the desktop is not asked";

  // The same path opened twice: the answers go oldest first.
  view.boxes.clear();
  presenter.OpenFile();
  presenter.OpenFile();
  // One answer for two equal paths settles the older open and leaves the other pending, so
  // draining has to go on. The second answer, a success, adds no box.
  desktop.lateAnswers = {{file, false, {}}};
  presenter.Drain();
  EXPECT_EQ(view.boxes, std::vector<std::string>{"No program could open the file:\n" + file});
  EXPECT_TRUE(view.draining);
  desktop.lateAnswers = {{file, true, {}}};
  presenter.Drain();
  EXPECT_EQ(view.boxes.size(), 1u);
  EXPECT_FALSE(view.draining);
}

// An unreadable row's Error cell stays empty; pressing the row says why it
// could not be read in the status bar, once.
TEST_F(PresenterTest, PressingAnUnreadableRowSaysWhyInTheStatusBar) {
  AddRows();
  ResultRow broken;
  broken.id = 3;
  broken.filename = "\\m\\broken.staticmesh";
  broken.readFailed = true;
  // The text ends in a terminal escape sequence; the status bar must show its control byte as
  // "\x1b" instead of passing it on raw.
  broken.loadError = "string length 38 does not fit\x1b[1m";
  presenter.AddResultRow(broken);
  presenter.ShowPendingRows();
  presenter.RowPressed(0);
  EXPECT_EQ(view.notice, "");
  presenter.RowPressed(2);
  EXPECT_EQ(view.notice, "Could not be read: string length 38 does not fit\\x1b[1m");
  // Cleared so that a repeated message could be seen; pressing the row already pressed must leave
  // it empty.
  view.notice.clear();
  presenter.RowPressed(2);  // the same row again: said already
  EXPECT_EQ(view.notice, "");
  EXPECT_NE(presenter.List().ToolTipAt(2, Column::Error).find("Could not be read: "), std::string::npos);
}

// Opening the menu depends on a row having been pressed, while the row commands also need that row
// to be visible. Hiding it greys them but the menu still opens, so the filter can be switched off
// again.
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
  // The proposed name carries the mesh kind chosen in the controls, which the view sets to
  // Skinned.
  EXPECT_EQ(presenter.DefaultSaveName(), "vellmark-skinnedmesh.csv");
  AddRows();
  view.selected = {1};  // one row selected: every row is saved
  // The extension wins over the format passed in: ".jsonl" gives JSON Lines although Csv is asked
  // for. The selection has no say, so both rows are written.
  const WindowPresenter::SaveText all = presenter.TextToSave("/out/x.jsonl", ReportFormat::Csv);
  EXPECT_EQ(all.rows, 2u);
  EXPECT_EQ(all.text.front(), '{');  // the name asks for JSON Lines
  EXPECT_TRUE(presenter.SaveEnded("/out/x.jsonl", all.rows, std::nullopt));
  EXPECT_EQ(view.notice, "Saved 2 rows to /out/x.jsonl");
  EXPECT_EQ(presenter.SaveFolder(), "/out");
  // The notice uses the singular for one row. A failure, below, goes to a box with the system's
  // reason, and the call returns false.
  presenter.SaveEnded("/out/y.csv", 1, std::nullopt);
  EXPECT_EQ(view.notice, "Saved 1 row to /out/y.csv");
  EXPECT_FALSE(presenter.SaveEnded("/ro/z.csv", 2, "Permission denied"));
  EXPECT_EQ(view.boxes, std::vector<std::string>{"Could not save the list to:\n/ro/z.csv\nPermission denied"});
}

TEST_F(PresenterTest, SettingsThatCannotBeWrittenAreSaidOnceInTheStatusBar) {
  // No error means no message, and it does not use up the one notice a session may show.
  presenter.SettingsWritten(std::nullopt);
  EXPECT_EQ(view.notice, "");
  presenter.SettingsWritten("/home/me/.config/Vellmark/Vellmark.conf: Is a directory");
  EXPECT_EQ(view.notice, "The settings could not be saved, so the inputs will not be remembered: "
                         "/home/me/.config/Vellmark/Vellmark.conf: Is a directory");
  view.notice.clear();
  presenter.SettingsWritten("again");
  EXPECT_EQ(view.notice, "") << "once a session";
}

// No run is active, so a click on a real column sorts the list. kColumnCount is one past the last
// column index and must be refused.
TEST_F(PresenterTest, HeaderClicksAreIgnoredOnlyWhileARunIsGoing) {
  AddRows();
  EXPECT_TRUE(presenter.HeaderClicked(static_cast<int>(Column::Size)));
  EXPECT_FALSE(presenter.HeaderClicked(kColumnCount));
  EXPECT_TRUE(presenter.List().Sorted());
}

TEST_F(PresenterTest, TheSummaryCountsTheRowsReadSoFarAndTheRunEndsInTheRememberedOrder) {
  TempTree tree;
  // The three files differ in size on purpose, c with two meshes' worth of data, then a, then the
  // tiny b, so sorting by size has one possible result.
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
  // Written by the start itself, before the first drain, so the counts are all zero.
  EXPECT_EQ(view.summary, "0 files so far, 0 with findings, 0 unreadable; problems only: 0 of 0 rows shown (Ctrl+P)");
  while (presenter.Run().WalkActive()) presenter.Drain({.wait = std::chrono::milliseconds(10)});
  // The failure box waits over the clean row read before it, which
  // "Problems Only" hides.
  ASSERT_EQ(view.summariesAtBoxes.size(), 1u);
  // The box for b opens before b is counted: one file has been read, a, and the filter hides it
  // because it is clean, hence 0 of 1.
  EXPECT_EQ(view.summariesAtBoxes[0],
            "1 file so far, 0 with findings, 0 unreadable; problems only: 0 of 1 rows shown (Ctrl+P)");
  EXPECT_TRUE(view.summary.starts_with("3 files, 0 with findings, 1 unreadable; TexMem summed over rows")) << view.summary;

  // The run ends sorted by the remembered column and order, shown afresh.
  const ResultList& list = presenter.List();
  EXPECT_TRUE(list.Sorted());
  // The rows were shown again after the failure box, which is how the sorted order reaches a
  // window that had been adding rows as they came.
  EXPECT_GT(view.allRowsShown, view.allRowsShownAtBoxes);
  presenter.SetProblemsOnly(false);
  ASSERT_EQ(list.Size(), 3u);
  // With the filter off, descending size puts c first, a second and b last. This also shows that
  // hidden rows took part in the sort.
  EXPECT_GT(list.RowAt(0).size, list.RowAt(1).size);
  EXPECT_GT(list.RowAt(1).size, list.RowAt(2).size);
  // The sorted column flips on the first click.
  EXPECT_TRUE(presenter.HeaderClicked(static_cast<int>(Column::Size)));
  EXPECT_EQ(list.Order(), SortOrder::Ascending);
}

TEST_F(PresenterTest, TheFailureBoxOffersToMuteTheRestOfTheScan) {
  TempTree tree;
  std::vector<uint8_t> cut = WriteMesh(MakeMesh(11, {{LodOf(100)}}), testing::MeshKind::Skinned);
  // Half of a valid mesh begins correctly and then ends too soon, so each of the three files fails
  // inside the loader at a known offset.
  cut.resize(cut.size() / 2);
  for (const char* name : {"a.skinnedmesh", "b.skinnedmesh", "c.skinnedmesh"}) tree.File(name, cut);
  view.mod = tree.Root();
  const auto scan = [&] {
    presenter.StartClicked();
    while (presenter.Run().WalkActive()) presenter.Drain({.wait = std::chrono::milliseconds(10)});
  };
  view.tickCheckBox = true;
  scan();
  // Three files fail but one box appears: the tick at the first one silences the other two. Their
  // rows still carry the reason, as the third row's tooltip shows.
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_TRUE(view.boxes[0].starts_with("LoadMesh\n")) << view.boxes[0];
  EXPECT_EQ(view.checkBoxes[0], "Do not show this again during this scan");
  // Each row keeps why its file could not be read, for its tooltip.
  ASSERT_EQ(presenter.List().Size(), 3u);
  const std::string tip = presenter.List().ToolTipAt(2, Column::Filename);
  EXPECT_NE(tip.find("\nCould not be read: "), std::string::npos) << tip;
  EXPECT_NE(tip.find(" at offset "), std::string::npos) << tip;

  view.tickCheckBox = false;
  scan();  // a new scan shows the boxes again
  // The one box of the first scan and three of the second, whose box is left unticked; muting does
  // not outlast its scan.
  EXPECT_EQ(view.boxes.size(), 4u);
}

// Drains as the window's loop does until the details are read.
void DrainDetails(WindowPresenter& presenter) {
  // Gives up after 2000 rounds of 5 ms, about ten seconds, so a read that hangs makes the test's
  // later checks fail instead of blocking the whole run.
  for (int i = 0; i < 2000 && presenter.DetailsLoading(); ++i) {
    presenter.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(PresenterTest, DetailsShowAtOnceAndTheTraceFollowsFromAThreadOfItsOwn) {
  TempTree tree;
  tree.File("a.skinnedmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), testing::MeshKind::Skinned));
  view.mod = tree.Root();
  presenter.StartClicked();
  while (presenter.Run().WalkActive()) presenter.Drain({.wait = std::chrono::milliseconds(10)});
  ASSERT_EQ(presenter.List().Size(), 1u);
  // The loop stopped with the scan, so the draining seen after ShowDetails is started by the
  // details alone.
  EXPECT_FALSE(view.draining);
  presenter.RowPressed(0);
  presenter.ShowDetails();
  EXPECT_TRUE(view.draining);
  // Although the read may already be done on its thread, the view gets the update only from a
  // drain, which has not happened yet.
  ASSERT_TRUE(view.updated.empty());
  DrainDetails(presenter);
  EXPECT_FALSE(view.draining) << "nothing left to drain";
  ASSERT_EQ(view.updated.size(), 1u);
  const RowDetails& d = view.updated[0];
  EXPECT_FALSE(d.loading);
  // traceBegin is the index of the trace's first line within the details, so the view can tell the
  // trace from the lines above it.
  EXPECT_EQ(d.lines[d.traceBegin], "  head start at 0") << d.Text();

  // A second request while one is read drops the first: one update, the second's.
  presenter.ShowDetails();
  presenter.ShowDetails();
  DrainDetails(presenter);
  // One update from the first part and one from the two requests here; three would mean that the
  // dropped request was still delivered.
  EXPECT_EQ(view.updated.size(), 2u);
}

// Drains as the window's timer does until the copy for Open File has ended.
void DrainCopy(WindowPresenter& presenter) {
  // Waits up to 4000 rounds of 5 ms, about twenty seconds, and returns either way; the checks
  // after it decide whether the copy came out right.
  for (int i = 0; i < 4000 && presenter.EntryCopyActive(); ++i) {
    presenter.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The names in a folder.
std::vector<std::string> Listed(const std::string& folder) {
  // Goes one level deep and in no fixed order. Each copy lies in a folder of its own, so the
  // number of names is the number of copies left.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder))) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<uint8_t> ZipFixture(const std::string& name) {
  // Binary mode keeps the archive's bytes as they are on platforms that translate line ends. A
  // fixture that cannot be opened gives an empty vector and not an error here.
  std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/tests/fixtures/zip/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(PresenterTest, AnArchivesEntryOpensFromACopyItsFolderIsTheArchivesAndItsDetailsRead) {
  TempTree tree;
  tree.File("mod/objects_client.zip", ZipFixture("demo_objects.zip"));
  ResultRow row;
  row.id = 1;
  // The entry's path runs through the archive as if it were a folder; the presenter has to find
  // out where the real file ends and the entry begins.
  row.filename = tree.Root() + "\\mod\\objects_client.zip\\props\\barrel.staticmesh";
  row.size = 1733;
  presenter.AddResultRow(row);
  presenter.ShowPendingRows();
  presenter.RowPressed(0);
  tree.Folder("copies");
  // Copies go to a folder of the test's own, so it can list what is left behind after each step.
  presenter.SetEntryCopyLimits({kMaxEntryCopy, tree.Path("copies")});

  // Its folder is the archive's, found without opening the archive.
  presenter.OpenFolder();
  EXPECT_EQ(desktop.opened, std::vector<std::string>{ToNativePath(tree.Root() + "\\mod\\")});
  // The recorded calls show that the archive was not read just to learn its folder; the name alone
  // was enough.
  EXPECT_FALSE(fs.Called(testing::FsCall::OpenRead, tree.Path("mod/objects_client.zip")));
  desktop.opened.clear();

  presenter.OpenFile();
  DrainCopy(presenter);
  ASSERT_EQ(desktop.opened.size(), 1u);
  const std::string copy = desktop.opened[0];
  EXPECT_TRUE(copy.ends_with("barrel.staticmesh")) << copy;
  // The path handed to the program must lie outside the archive, since another program could not
  // open a path that runs through a zip file.
  EXPECT_EQ(copy.find("objects_client.zip"), std::string::npos) << "a copy, not the entry: " << copy;
  EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(copy)), 1733u);
  EXPECT_EQ(view.notice, "Opened a copy of the archive's entry: " + copy);
  EXPECT_TRUE(view.boxes.empty());
  // A copy that was opened stays on disk, so the test removes it with the folder made for it; the
  // check for an empty folder at the end needs this.
  std::filesystem::remove_all(std::filesystem::path(copy).parent_path());

  presenter.OpenFolder();
  EXPECT_EQ(desktop.opened.back(), ToNativePath(tree.Root() + "\\mod\\")) << "the archive's folder";

  // No program for the copy: the box names it, and the copy is gone again.
  desktop.opens = false;
  presenter.OpenFile();
  DrainCopy(presenter);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_TRUE(view.boxes[0].starts_with("No program could open the file:\n")) << view.boxes[0];
  // Not just the file but the folder made for it has to go when no program takes the copy.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(desktop.opened.back()).parent_path()));
  desktop.opens = true;
  view.boxes.clear();

  // Answered later, the copy stays until the answer; then the same box.
  desktop.later = true;
  // Emptied because the notice about an opened copy must wait for the desktop's answer; text left
  // from the first open would hide a notice given too early.
  view.notice.clear();
  presenter.OpenFile();
  DrainCopy(presenter);
  const std::string lateCopy = desktop.opened.back();
  // The program may still be reading while the answer is pending, so the copy must not be removed
  // yet.
  EXPECT_TRUE(std::filesystem::exists(lateCopy));
  EXPECT_TRUE(view.notice.empty()) << view.notice;
  desktop.lateAnswers = {{lateCopy, false, "exit status 4"}};
  presenter.Drain();
  EXPECT_EQ(view.boxes, std::vector<std::string>{"No program could open the file:\n" + lateCopy + "\nexit status 4"});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(lateCopy).parent_path()));
  // Taken by its program, it is said in the status bar once it was.
  presenter.OpenFile();
  DrainCopy(presenter);
  EXPECT_TRUE(view.notice.empty()) << view.notice;
  desktop.lateAnswers = {{desktop.opened.back(), true, {}}};
  presenter.Drain();
  EXPECT_EQ(view.notice, "Opened a copy of the archive's entry: " + desktop.opened.back());
  // Success keeps the copy, since the program now has it open; only a failed open removes it.
  EXPECT_TRUE(std::filesystem::exists(desktop.opened.back()));
  std::filesystem::remove_all(std::filesystem::path(desktop.opened.back()).parent_path());
  desktop.later = false;
  view.boxes.clear();

  presenter.ShowDetails();
  DrainDetails(presenter);
  ASSERT_EQ(view.updated.size(), 1u);
  // The trace begins at offset 0 of the mesh, so the entry was read as a file of its own and not
  // at its place within the archive.
  EXPECT_EQ(view.updated[0].lines[view.updated[0].traceBegin], "  head start at 0") << view.updated[0].Text();

  // A damaged entry: the box says why, and nothing is opened.
  tree.File("mod/damaged.zip", ZipFixture("crc.zip"));
  ResultRow damaged = row;
  damaged.filename = tree.Root() + "\\mod\\damaged.zip\\deflated.txt";
  presenter.ClearRows();
  presenter.AddResultRow(damaged);
  presenter.ShowPendingRows();
  presenter.RowPressed(0);
  // Earlier opens are still in the list, so the check compares the count before and after instead
  // of expecting an empty list.
  const size_t opened = desktop.opened.size();
  presenter.OpenFile();
  DrainCopy(presenter);
  EXPECT_EQ(desktop.opened.size(), opened);
  ASSERT_EQ(view.boxes.size(), 1u);
  // The checksum is tested before the copy is passed on: the data could be written out, yet no
  // program gets it.
  EXPECT_NE(view.boxes[0].find("could not be copied out of its archive: CRC-32 mismatch"), std::string::npos)
      << view.boxes[0];
  EXPECT_TRUE(Listed(tree.Path("copies")).empty()) << "the copy that failed its check is gone";
}

TEST_F(PresenterTest, ARowWhoseNameHoldsABackslashIsNeverOpenedByAnotherPath) {
  ResultRow row;
  row.id = 1;
  row.filename = "\\m\\sub\\back\\slash.staticmesh";
  // Says that the last 21 bytes are one file name. Without it the backslash in
  // "back\slash.staticmesh" would count as a separator and the row would point into a folder
  // "back".
  row.literalNameLength = static_cast<uint32_t>(std::string_view("back\\slash.staticmesh").size());
  row.readFailed = true;
  row.loadError = "the name holds a \"\\\"";
  presenter.AddResultRow(row);
  presenter.ShowPendingRows();
  presenter.RowPressed(0);
  // Only the folder part goes through the conversion; the name is added unchanged, as the list has
  // to show it.
  const std::string real = ToNativePath("\\m\\sub\\") + "back\\slash.staticmesh";
  EXPECT_EQ(presenter.List().RowAt(0).filename, real);

  presenter.OpenFile();
  EXPECT_TRUE(desktop.opened.empty());
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_TRUE(view.boxes[0].starts_with("Cannot open the file:\n" + real + "\n")) << view.boxes[0];
  // Its folder is the real one, not cut inside the name.
  presenter.OpenFolder();
  EXPECT_EQ(desktop.opened, std::vector<std::string>{ToNativePath("\\m\\sub\\")});
  presenter.ShowDetails();
  DrainDetails(presenter);
  ASSERT_EQ(view.updated.size(), 1u);
  // The details explain that the file was not read, because a path built from this name could
  // reach a different file.
  EXPECT_NE(view.updated[0].Text().find("not read again"), std::string::npos) << view.updated[0].Text();
}

// The native file system, whose reads at offsets in [from, to) of any file
// wait while they are held (at most 20 s): a copy held part-way.
class HeldReads final : public FileSystem {
 public:
  // The range may be set while another thread reads, so all three fields change under one lock and
  // a reader never sees half of the change.
  void Hold(int64_t from, int64_t to) {
    std::lock_guard lock(mutex_);
    from_ = from;
    to_ = to;
    held_ = true;
  }
  void Release() {
    {
      // The inner block ends the lock before the waiting threads are woken, so they need not wait
      // for it again at once.
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  void Wait(int64_t offset) const {
    std::unique_lock lock(mutex_);
    // The range is half open: a read at from_ waits, one at to_ does not. After twenty seconds it
    // goes on by itself, so a forgotten Release slows the test but cannot hang it.
    released_.wait_for(lock, std::chrono::seconds(20), [&] { return !held_ || offset < from_ || offset >= to_; });
  }

  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override {
    return NativeFileSystem().ListFolder(folder);
  }
  std::optional<FileInfo> Stat(std::string_view path) const override { return NativeFileSystem().Stat(path); }
  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override {
    std::unique_ptr<InputFile> inner = NativeFileSystem().OpenRead(path, error);
    if (!inner) return nullptr;
    // The wrapper owns the native file and refers back to this object, so a HeldReads has to
    // outlive the files opened through it.
    return std::make_unique<File>(*this, std::move(inner));
  }
  bool IgnoresCase() const override { return NativeFileSystem().IgnoresCase(); }
  std::optional<std::string> RealPath(std::string_view path) const override {
    return NativeFileSystem().RealPath(path);
  }

 private:
  class File final : public InputFile {
   public:
    File(const HeldReads& fs, std::unique_ptr<InputFile> inner) : fs_(fs), inner_(std::move(inner)) {}
    int64_t Length() const override { return inner_->Length(); }
    int64_t ReadAt(int64_t offset, void* dst, int64_t n) override {
      // Only the offset where a read begins is tested; one that begins before the range and runs
      // into it is not held.
      fs_.Wait(offset);
      return inner_->ReadAt(offset, dst, n);
    }
    std::optional<FileId> Identity() const override { return inner_->Identity(); }

   private:
    const HeldReads& fs_;
    std::unique_ptr<InputFile> inner_;
  };
  // Mutable, like the condition below, because files wait through a const reference to the file
  // system.
  mutable std::mutex mutex_;
  mutable std::condition_variable released_;
  bool held_ = false;
  int64_t from_ = 0;
  int64_t to_ = 0;
};

TEST(EntryCopyTest, RunsOffTheWindowsThreadShowsItsProgressAndStopsLeavingNothing) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  TempTree tree;
  // Entries are stored without compression, so a's 4 MiB take the same room in the archive and an
  // offset there tells how far the copy is.
  tree.File("mod/objects.zip", testing::StoredZip({{"objects/a.staticmesh", std::vector<uint8_t>(4 * kMiB, 7), {}},
                                                   {"objects/b.staticmesh", std::vector<uint8_t>(100, 8), {}}}));
  tree.Folder("copies");
  const std::string copies = tree.Path("copies");
  enum class Act { Escape, Close, OpenAnother };
  // Each way of stopping gets its own view, desktop, file system and presenter, so nothing from
  // one case can affect the next; only the archive and the folder of copies are shared.
  for (const Act act : {Act::Escape, Act::Close, Act::OpenAnother}) {
    SCOPED_TRACE(static_cast<int>(act));
    LogView view;
    RecordingDesktop desktop;
    HeldReads fs;
    // Held by pointer so that the test can destroy it at a chosen moment, while the view, file
    // system and desktop it uses still exist.
    auto presenter = std::make_unique<WindowPresenter>(view, fs, desktop);
    presenter->SetEntryCopyLimits({kMaxEntryCopy, copies});
    for (const char* name : {"a", "b"}) {
      ResultRow row;
      row.id = name[0] == 'a' ? 1 : 2;
      row.filename = tree.Root() + "\\mod\\objects.zip\\objects\\" + name + ".staticmesh";
      presenter->AddResultRow(row);
    }
    presenter->ShowPendingRows();
    presenter->RowPressed(0);

    // The entry's data past its first piece is held: Open File returns all
    // the same, and the window's loop shows how far the copy is.
    fs.Hold(kMiB, 2 * kMiB);
    presenter->OpenFile();
    EXPECT_TRUE(view.draining);
    const std::string quarter = "Copying a.staticmesh out of its archive: 25% (Escape stops it)";
    // The percentage shows up in a drain once the copying thread has got that far, so the text is
    // polled, for about ten seconds at most.
    for (int i = 0; i < 2000 && view.status != quarter; ++i) {
      presenter->Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(view.status, quarter);
    // Makes sure there is something to clean up; otherwise the empty folder at the end would prove
    // nothing.
    ASSERT_EQ(Listed(copies).size(), 1u) << "a partial copy";
    EXPECT_TRUE(desktop.opened.empty());

    switch (act) {
      case Act::Escape:
        presenter->Escape();
        // The stop is announced while the read is still held: the request does not wait for the
        // thread, which ends only after the release.
        EXPECT_EQ(view.status, "Stopping the copy of a.staticmesh...");
        fs.Release();
        DrainCopy(*presenter);
        EXPECT_EQ(view.notice, "Stopped copying a.staticmesh; nothing of it is left.");
        EXPECT_EQ(view.status, "") << "the run's own text again";
        EXPECT_FALSE(view.draining);
        break;
      case Act::Close:
        // Closing is allowed at once although the copy is still running; destroying the presenter
        // then has to end the copy and remove what it wrote.
        EXPECT_TRUE(presenter->CloseRequested());
        fs.Release();
        presenter.reset();  // the window goes
        break;
      case Act::OpenAnother:
        presenter->RowPressed(1);
        // Opening b takes the place of a's unfinished copy. One opened path, of b's 100 bytes,
        // shows that a was dropped and not merely delayed.
        presenter->OpenFile();
        fs.Release();
        DrainCopy(*presenter);
        ASSERT_EQ(desktop.opened.size(), 1u);
        EXPECT_TRUE(desktop.opened[0].ends_with("b.staticmesh")) << desktop.opened[0];
        EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(desktop.opened[0])), 100u);
        // The opened copy of b is kept on purpose, so the test deletes it and clears the list; the
        // shared checks below can then expect nothing in any of the three cases.
        std::filesystem::remove_all(std::filesystem::path(desktop.opened[0]).parent_path());
        desktop.opened.clear();
        break;
    }
    // Must come before the folder is listed, so that no copy is still being cleaned up. After
    // Close the pointer is already empty and this does nothing.
    presenter.reset();
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(Listed(copies).empty()) << "nothing is left of the copy stopped";
  }
}

TEST_F(PresenterTest, AnEntryAboveTheLimitIsRefusedAndACopyThatCannotFinishLeavesNothing) {
  TempTree tree;
  tree.File("mod/objects.zip", testing::StoredZip({{"a.staticmesh", std::vector<uint8_t>(1001, 7), {}}}));
  tree.File("mod/big.zip", testing::StoredZip({{"a.staticmesh", std::vector<uint8_t>(3 << 20, 7), {}}}));
  tree.File("mod/folder.zip/a.staticmesh", 10);  // a folder named like an archive
  tree.Folder("copies");
  const std::string copies = tree.Path("copies");
  // The entry is 3 MiB and reads fail from 2 MiB on, so the copy breaks off after part of it has
  // been written and has something to take back.
  fs.FailReadsFrom(tree.Path("mod/big.zip"), int64_t{2} << 20);
  // One row of the table: the entry below "mod", the largest size allowed, and how the box goes on
  // after the file's name. The two 1001-byte cases lie on either side of the limit.
  struct Case {
    std::string entry;
    int64_t limit;
    std::string box;  // empty: opened
  };
  const std::string cannot = "Cannot open the file:\n";
  for (const Case& c : {
           Case{"objects.zip/a.staticmesh", 1000,
                "Open File copies at most 1000 bytes out of an archive, and this entry is 1001 bytes."},
           Case{"objects.zip/a.staticmesh", 1001, ""},
           Case{"big.zip/a.staticmesh", kMaxEntryCopy, "It could not be copied out of its archive: "},
           Case{"folder.zip/a.staticmesh", 0, ""},
       }) {
    SCOPED_TRACE(c.entry + " " + std::to_string(c.limit));
    view.boxes.clear();
    desktop.opened.clear();
    ResultRow row;
    row.id = 1;
    row.filename = tree.Path("mod/" + c.entry);
    // The presenter is shared by all cases, so the former row has to go for position 0 to be the
    // new one.
    presenter.ClearRows();
    presenter.AddResultRow(row);
    presenter.ShowPendingRows();
    presenter.RowPressed(0);
    presenter.SetEntryCopyLimits({c.limit, copies});
    presenter.OpenFile();
    DrainCopy(presenter);
    if (c.box.empty()) {
      // The streamed text is evaluated only when the check fails, that is when a box exists, so
      // indexing the list here is fine.
      EXPECT_TRUE(view.boxes.empty()) << view.boxes[0];
      ASSERT_EQ(desktop.opened.size(), 1u);
      const std::filesystem::path opened(desktop.opened[0]);
      if (c.limit == 0) {
        // "folder.zip" is a real folder, so the file opens from its own path. No copy is made and
        // the limit of 0 does not apply.
        EXPECT_EQ(desktop.opened[0], row.filename) << "opened as it is";
      } else {
        // The copy lies two levels down, in a folder of its own inside the one for copies, which
        // is why cleaning up removes the parent.
        EXPECT_EQ(opened.parent_path().parent_path(), std::filesystem::path(copies));
        EXPECT_EQ(std::filesystem::file_size(opened), 1001u) << "an entry as large as the limit is copied";
        std::filesystem::remove_all(opened.parent_path());
      }
    } else {
      EXPECT_TRUE(desktop.opened.empty());
      ASSERT_EQ(view.boxes.size(), 1u);
      EXPECT_TRUE(view.boxes[0].starts_with(cannot + row.filename + "\n" + c.box)) << view.boxes[0];
    }
    // Holds after success as well, because the test removed the opened copy above; for a refused
    // or broken copy the presenter must have left nothing.
    EXPECT_TRUE(Listed(copies).empty());
  }
}

}  // namespace
}  // namespace vellmark
