// The RunController, the window's side of a run: the button's captions and
// the cursor, the status bar's pace, the boxes and their order, Stop and
// Close while a walk runs, the list it fills, its notes and its summary.
// What the scan itself lists and why is the engine's, tested on the scan
// recorder (scan_engine_test.cpp, tests/robustness).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/scan_cli.h"
#include "support/fault_file_system.h"
#include "support/mesh_writer.h"
#include "support/recording_host.h"
#include "support/temp_tree.h"
#include "support/template_mod.h"
#include "window/app_info.h"
#include "window/row_commands.h"
#include "window/run_controller.h"

namespace vellmark {
namespace {

using testing::FaultFileSystem;
using testing::FsCall;
using testing::LodOf;
using testing::MakeMesh;
using testing::MeshKind;
using testing::RecordedRun;
using testing::RecordingHost;
using testing::TempTree;
using testing::WriteMesh;

std::vector<uint8_t> CleanMesh(int32_t version = 11) {
  return WriteMesh(MakeMesh(version, {{LodOf(100)}}), MeshKind::Static);
}

class ScanRunTest : public ::testing::Test {
 protected:
  void SetUp() override { host.mod = tree.Root(); }
  void Scan() { host.Start(); }
  TempTree tree;
  RecordingHost host;
  FaultFileSystem fs;
  RecordedRun recorded{host, fs};
  RunController& run = recorded.run;
  ResultList& list = recorded.list;
};

TEST_F(ScanRunTest, TheButtonAndTheCursorShowTheRunUntilItFinishes) {
  tree.File("a.staticmesh", CleanMesh());
  tree.File("sub/b.staticmesh", CleanMesh());
  Scan();
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"a.staticmesh", "b.staticmesh"}));
  EXPECT_EQ(host.statuses.back(), "Finished...");
  EXPECT_EQ(host.captions, (std::vector<std::string>{"Stop", "Start"}));
  EXPECT_EQ(host.cursors, (std::vector<bool>{true, false}));
  EXPECT_FALSE(run.Running());
}

std::vector<uint8_t> ZipFixture(const std::string& name) {
  std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/tests/fixtures/zip/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(ScanRunTest, ReadArchivesEntersTheArchivesAndNotesTheMountsNotFound) {
  const std::string mounts = "rem the demo's objects\nfileManager.mountArchive objects_client.zip Objects\n"
                           "fileManager.mountArchive gone_client.zip Common\n";
  tree.File("ClientArchives.con", std::vector<uint8_t>(mounts.begin(), mounts.end()));
  tree.File("objects_client.zip", ZipFixture("demo_objects.zip"));
  host.kinds = MeshKindSet::All();
  Scan();
  EXPECT_TRUE(host.rows.empty()) << "the box unticked: an archive is a file";

  // Ticked, the run enters the archive. That its rows are the unpacked
  // mod's is tested once, in archive_scan_test.cpp.
  host.archives = true;
  Scan();
  EXPECT_TRUE(run.ReadsArchives());
  ASSERT_FALSE(host.rows.empty());
  for (const ResultRow& r : host.rows) {
    EXPECT_NE(r.filename.find(ToNativePath("\\objects_client.zip\\")), std::string::npos) << r.filename;
  }
  // The archive the list names and that is not there is a note of the run.
  const std::vector<RunNote>& notes = list.Notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].text.find("gone_client.zip"), std::string::npos) << notes[0].text;
  EXPECT_EQ(notes[0].level, RunNote::Level::Warning);
  // The summary counts it, and says why a texture found nowhere is no finding.
  EXPECT_NE(list.Summary().Text().find("1 listed archive not found"), std::string::npos) << list.Summary().Text();
  EXPECT_FALSE(list.Summary().TexturesNotCheckedText().empty());
}

// The cells of each row, as vellmark-scan's TSV has them.
std::vector<std::string> CellLines(const std::vector<ResultRow>& rows) {
  std::vector<std::string> lines;
  for (const ResultRow& row : rows) {
    std::string line;
    for (int c = 0; c < kColumnCount; ++c) line += (c == 0 ? "" : "\t") + CellText(row, static_cast<Column>(c));
    lines.push_back(line);
  }
  return lines;
}

// The same cells of vellmark-scan's TSV rows, and how many texture-missing
// findings its JSON rows hold.
struct CliRows {
  std::vector<std::string> lines;
  size_t texturesMissing = 0;
};
CliRows CliScan(std::vector<std::string> args) {
  CliRows rows;
  std::ostringstream tsv, err;
  RunScanCli(args, {tsv, err, false});
  std::istringstream in(tsv.str());
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    size_t cut = 0;
    for (int c = 0; c < kColumnCount && cut != std::string::npos; ++c) cut = line.find('\t', cut + (c == 0 ? 0 : 1));
    rows.lines.push_back(line.substr(0, cut));
  }
  std::ostringstream json;
  args.insert(args.begin(), {"--format", "json"});
  RunScanCli(args, {json, err, false});
  const std::string text = json.str();
  for (size_t at = text.find("\"check\":\"texture-missing\""); at != std::string::npos;
       at = text.find("\"check\":\"texture-missing\"", at + 1)) {
    ++rows.texturesMissing;
  }
  return rows;
}

TEST_F(ScanRunTest, AGameRootSeesAModCheckedOutElsewhereAsTheCommandLineDoes) {
  // The mod's meshes in an archive of its own, in a checkout that is not
  // GAME/mods/NAME; their textures in the game's archive, which the mod's
  // list mounts.
  tree.File("checkout/mymod/meshes.zip", ZipFixture("demo_objects.zip"));
  const std::string mounts = "fileManager.mountArchive mods/base/objects_client.zip Objects\n";
  tree.File("checkout/mymod/ClientArchives.con", std::vector<uint8_t>(mounts.begin(), mounts.end()));
  tree.File("game/mods/base/objects_client.zip", ZipFixture("demo_objects.zip"));
  const std::string mod = tree.Path("checkout/mymod");
  const std::string game = tree.Path("game");
  host.mod = mod;
  host.archives = true;
  host.kinds = MeshKindSet::All();

  // The default, two levels above the mod root, is not the game's folder:
  // texture references go unchecked, and the summary says where to look.
  Scan();
  const CliRows unseen = CliScan({"--archives", "--type", "all", mod});
  EXPECT_EQ(CellLines(host.rows), unseen.lines);
  EXPECT_EQ(unseen.texturesMissing, 0u);
  EXPECT_NE(list.Summary().TexturesNotCheckedText().find("(Game Root names the game's folder"), std::string::npos)
      << list.Summary().TexturesNotCheckedText();

  host.gameRoot = game;
  Scan();
  const CliRows seen = CliScan({"--archives", "--game-root", game, "--type", "all", mod});
  ASSERT_FALSE(seen.lines.empty());
  EXPECT_EQ(CellLines(host.rows), seen.lines);
  size_t texturesMissing = 0;
  for (const ResultRow& row : host.rows) {
    texturesMissing += std::count_if(row.findings.begin(), row.findings.end(),
                                     [](const Finding& f) { return f.check == Check::TextureMissing; });
  }
  EXPECT_GT(seen.texturesMissing, 0u);
  EXPECT_EQ(texturesMissing, seen.texturesMissing);
  EXPECT_EQ(list.Summary().TexturesNotCheckedText(), "");
}

// "Check Templates" on a mod packed as it ships: the rows the command line
// lists, template files' rows included, and the summary's unused meshes.
TEST_F(ScanRunTest, CheckTemplatesListsWhatTheCommandLineListsWithTemplates) {
  const std::string mod = tree.Path("game/mods/tm");
  testing::WriteTemplateMod(mod, {.objects = 50, .packed = true});
  host.mod = mod;
  host.archives = true;
  host.templates = true;
  host.kinds = MeshKindSet::All();
  Scan();
  const CliRows cli = CliScan({"--archives", "--templates", "--type", "all", mod});
  ASSERT_FALSE(cli.lines.empty());
  EXPECT_EQ(CellLines(host.rows), cli.lines);
  EXPECT_TRUE(host.rows.back().isTemplate);
  EXPECT_NE(list.Summary().Text().find("; unused meshes: 2 files, "), std::string::npos) << list.Summary().Text();

  // Without the whole view the summary says why, as the command line does.
  host.archives = false;
  Scan();
  EXPECT_NE(list.Summary().Text().find("; template references not checked: only the mod root was searched"),
            std::string::npos)
      << list.Summary().Text();
}

TEST_F(ScanRunTest, ASubPathThatLeavesTheModRootIsRefusedInABoxBeforeAnyWalk) {
  tree.File("a/x.staticmesh", CleanMesh());
  for (const char* sub : {"../..", "a/../..", "/etc", "\\abs"}) {
    host.sub = sub;
    host.startErrors.clear();
    Scan();
    EXPECT_TRUE(host.rows.empty()) << sub;
    ASSERT_EQ(host.startErrors.size(), 1u) << sub;
    EXPECT_TRUE(host.startErrors[0].starts_with("Sub Path must name a folder below the Mod Path, and " +
                                                std::string(sub) + " does not: "))
        << host.startErrors[0];
    EXPECT_EQ(host.FinalStatus(), host.startErrors[0]);
    EXPECT_FALSE(run.WalkActive());
  }
  host.sub = "a/../a";  // stays below
  host.startErrors.clear();
  Scan();
  EXPECT_TRUE(host.startErrors.empty());
  EXPECT_EQ(host.Names(), std::vector<std::string>{"x.staticmesh"});
}

TEST_F(ScanRunTest, FoldersTheWalkSkippedAreCountedInTheSummaryAndKeptAsNotes) {
  tree.File("a/x.staticmesh", CleanMesh());
  std::filesystem::create_directory_symlink("/", tree.Path("root"));
  std::filesystem::create_directory_symlink(tree.Path("a"), tree.Path("b"));
  Scan();
  EXPECT_EQ(host.Names(), std::vector<std::string>{"x.staticmesh"});
  EXPECT_EQ(host.FinalStatus(), "Finished...");
  EXPECT_EQ(SummaryText(list, RunPhase::Finished, MeshKindSet(MeshKind::Static)),
            "1 file, 0 with findings, 0 unreadable, 2 folders skipped (links); TexMem summed over rows: 0 bytes; "
            "distinct textures: 0 files, 0 bytes");
  ASSERT_EQ(list.Notes().size(), 2u);
  EXPECT_NE(list.Notes()[0].text.find("walked already"), std::string::npos) << list.Notes()[0].text;
  EXPECT_NE(list.Notes()[1].text.find("leads out of the mod root"), std::string::npos) << list.Notes()[1].text;
  const std::vector<size_t> all = {0};
  const std::string sarif = SaveListText(list, all, ReportFormat::Sarif);
  EXPECT_NE(sarif.find("leads out of the mod root"), std::string::npos);
  // A run without one says "Finished..." alone.
  std::filesystem::remove(tree.Path("root"));
  std::filesystem::remove(tree.Path("b"));
  Scan();
  EXPECT_EQ(list.FoldersSkipped(), 0);
  EXPECT_TRUE(list.Notes().empty());
}

TEST_F(ScanRunTest, TheStatusBarFollowsTheWalkWithoutShowingEveryFolder) {
  // 300 folders take far less than 50 ms each: the first shows at once,
  // the rest at most every 50 ms, and the run ends on "Finished...".
  for (int i = 0; i < 300; ++i) tree.Folder("f" + std::to_string(i));
  tree.File("f299/last.staticmesh", CleanMesh());
  int slowFolder = 0;
  host.onYield = [&](int) {
    // One pause long enough that the folder entered before it must show.
    if (host.rows.empty() && ++slowFolder == 150) std::this_thread::sleep_for(RunController::kStatusEvery * 2);
  };
  Scan();
  ASSERT_GE(host.statuses.size(), 3u);
  EXPECT_EQ(host.statuses[0], tree.Root() + "\\\\");
  EXPECT_LT(host.statuses.size(), 100u);
  EXPECT_EQ(host.statuses.back(), "Finished...");
  for (size_t i = 1; i + 1 < host.statuses.size(); ++i) {
    EXPECT_TRUE(host.statuses[i].starts_with(tree.Root() + "\\f")) << host.statuses[i];
  }
  EXPECT_EQ(host.rows.size(), 1u);
}

TEST_F(ScanRunTest, ABoxComesWithTheFolderMostRecentlyEnteredInTheStatusBar) {
  std::vector<uint8_t> cut = CleanMesh();
  cut.resize(30);
  for (int i = 0; i < 9; ++i) tree.Folder("f" + std::to_string(i));
  tree.File("f9/broken.staticmesh", cut);
  tree.File("g/locked/x.staticmesh", CleanMesh());
  fs.RefuseListing(tree.Root() + "\\g\\locked\\");
  std::vector<std::string> statusAtBoxes;
  host.onLoadErrorBox = [&] { statusAtBoxes.push_back(host.statuses.back()); };
  host.drainEvery = RunController::kDrainEvery;
  Scan();
  ASSERT_EQ(host.walkErrors.size(), 1u);
  EXPECT_EQ(statusAtBoxes, std::vector<std::string>{tree.Root() + "\\f9\\"});
  EXPECT_EQ(host.statuses.back(), "Finished...");
}

TEST_F(ScanRunTest, AMissingStartFolderIsReportedNotFinished) {
  tree.File("sub/a.staticmesh", CleanMesh());
  tree.File("plain.txt", 3);
  struct Case {
    std::string mod;
    std::string sub;
    std::string why;
  };
  const std::string root = tree.Root();
  for (const Case& c : {Case{root, "nope", "Sub Path not found below the Mod Path: " + root + "/nope/"},
                        Case{root, "SUB/nope", "Sub Path not found below the Mod Path: " + root + "/SUB/nope/"},
                        Case{root + "/gone", "", "Mod Path is not an existing folder: " + root + "/gone"},
                        Case{root + "/gone", "sub", "Mod Path is not an existing folder: " + root + "/gone"},
                        Case{root + "/plain.txt", "", "Mod Path is not an existing folder: " + root + "/plain.txt"},
                        Case{"", "", "Mod Path is empty"}, Case{" ", "x", "Mod Path is empty"}}) {
    RecordingHost h;
    h.mod = c.mod;
    h.sub = c.sub;
    RecordedRun other(h, fs);
    RunController& r = other.run;
    const ResultList& l = other.list;
    h.Start();
    EXPECT_TRUE(h.rows.empty());
    EXPECT_EQ(h.statuses.back(), c.why) << c.mod << " " << c.sub;
    EXPECT_EQ(r.StartProblem(), c.why);
    // The box comes once the controls are idle again.
    EXPECT_EQ(h.startErrors, std::vector<std::string>{c.why});
    EXPECT_EQ(h.captions.back(), "Start");
    EXPECT_EQ(h.runsEnded, 1);
    ASSERT_EQ(l.Notes().size(), 1u);
    EXPECT_EQ(l.Notes()[0].text, c.why);
  }
  // A start folder that is there clears it.
  host.sub = "sub";
  Scan();
  EXPECT_EQ(run.StartProblem(), "");
  EXPECT_EQ(host.FinalStatus(), "Finished...");
  EXPECT_TRUE(host.startErrors.empty());
  // Typed in another case, it is found as the game finds it.
  host.sub = "SUB";
  Scan();
  EXPECT_EQ(run.StartProblem(), "");
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0].filename, ToNativePath(root + "\\sub\\a.staticmesh"));
}

TEST_F(ScanRunTest, TheFailureBoxCanBeMutedForTheRestOfTheScan) {
  std::vector<uint8_t> cut = CleanMesh();
  cut.resize(30);
  for (const char* name : {"a.staticmesh", "b.staticmesh", "c.staticmesh"}) tree.File(name, cut);
  host.muteLoadErrors = true;
  Scan();
  EXPECT_EQ(host.loadErrors.size(), 1u);  // only the first box was shown
  ASSERT_EQ(host.rows.size(), 3u);
  for (const ResultRow& r : host.rows) {
    EXPECT_TRUE(r.readFailed);
    EXPECT_FALSE(r.loadError.empty());  // every row keeps its reason
  }
  // The next scan shows the box again.
  host.muteLoadErrors = false;
  host.loadErrors.clear();
  Scan();
  EXPECT_EQ(host.loadErrors.size(), 3u);
}

TEST_F(ScanRunTest, TheListLearnsTheModRootAndTheFoldersNotListed) {
  tree.File("sub/a.staticmesh", CleanMesh());
  tree.File("locked/b.staticmesh", CleanMesh());
  fs.RefuseListing(tree.Root() + "\\locked\\");
  Scan();
  EXPECT_EQ(run.ModRoot(), tree.Root() + "\\");
  EXPECT_EQ(list.ModRoot(), tree.Root() + "/");
  // The list holds the rows in the platform's form.
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0].filename, ToNativePath(tree.Root() + "\\sub\\a.staticmesh"));
  list.SetRelativePaths(true);
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.CellAt(0, Column::Filename), "sub/a.staticmesh");
  EXPECT_EQ(list.Summary().Files(), 1);
  EXPECT_EQ(list.Summary().FoldersNotListed(), 1);
  ASSERT_EQ(list.Notes().size(), 1u);
  EXPECT_NE(list.Notes()[0].text.find("locked"), std::string::npos);
  EXPECT_EQ(host.walkErrors.size(), 1u);
  EXPECT_EQ(host.runsEnded, 1);
}

TEST_F(ScanRunTest, StopTakesEffectAtTheNextYield) {
  tree.File("f1.staticmesh", CleanMesh());
  tree.File("f2.staticmesh", CleanMesh());
  tree.File("sub/f3.staticmesh", CleanMesh());
  // Yields: 1 at Start, 2 before f1, 3 before f2, 4 before sub, 5 before f3.
  const struct {
    int stopAt;
    size_t rows;
  } cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 2}, {6, 3}};
  // The same with files loaded on other threads: the yields still come on
  // this one, in the same order, and the stop is looked at right after.
  for (int jobs : {1, 2}) {
  for (const auto& c : cases) {
    SCOPED_TRACE(jobs);
    RecordingHost h;
    h.mod = tree.Root();
    RecordedRun other(h, fs);
    RunController& r = other.run;
    h.jobs = jobs;
    h.onYield = [&](int n) {
      if (n == c.stopAt) r.Stop();
    };
    h.Start();
    EXPECT_EQ(h.rows.size(), c.rows) << c.stopAt;
    EXPECT_FALSE(r.Running());
    EXPECT_FALSE(r.WalkActive());
    EXPECT_EQ(h.captions.back(), "Start");
    EXPECT_EQ(h.cursors.back(), false);
    EXPECT_EQ(h.statuses.back(), c.stopAt <= 5 ? "Aborted by user..." : "Finished...") << c.stopAt;
    EXPECT_EQ(r.AbortRequested(), c.stopAt <= 5);
  }
  }
}

// The tests below take the scan's events as a window does: in batches,
// with the window's input run every few milliseconds.

TEST_F(ScanRunTest, AStopWhileTheScanIsBusyWithAFileTakesEffectAtOnce) {
  tree.File("a.staticmesh", CleanMesh());
  tree.File("b.staticmesh", CleanMesh());
  tree.File("c.staticmesh", CleanMesh());
  host.drainEvery = RunController::kDrainEvery;
  // One loading thread: b is read once a's row is out. With workers, the
  // thread that runs the scan may itself read b while it waits for a's
  // worker, and a's row then comes only after b.
  host.jobs = 1;
  // b takes until the test lets it go (or a minute).
  std::mutex mutex;
  std::condition_variable changed;
  bool bOpened = false;
  bool bReleased = false;
  fs.After(FsCall::OpenRead, tree.Path("b.staticmesh"), [&] {
    std::unique_lock lock(mutex);
    bOpened = true;
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return bReleased; });
  });
  bool stoppedWhileBusy = false;
  host.onYield = [&](int) {
    std::lock_guard lock(mutex);
    if (!bOpened || bReleased || host.rows.size() != 1) return;
    run.Stop();
    stoppedWhileBusy = true;
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(host.captions.back(), "Start");
    EXPECT_EQ(host.statuses.back(), "Aborted by user...");
    bReleased = true;
    changed.notify_all();
  };
  Scan();
  EXPECT_TRUE(stoppedWhileBusy);
  // b's row, read after the Stop, is not shown.
  EXPECT_EQ(host.Names(), std::vector<std::string>{"a.staticmesh"});
  EXPECT_EQ(host.statuses.back(), "Aborted by user...");
  EXPECT_FALSE(run.WalkActive());
}

TEST_F(ScanRunTest, EachFailureBoxComesInOrderWithExactlyTheRowsBeforeIt) {
  std::vector<uint8_t> cut = CleanMesh();
  cut.resize(30);
  std::vector<size_t> broken;
  for (int i = 0; i < 60; ++i) {
    const bool fails = i % 13 == 4;
    if (fails) broken.push_back(static_cast<size_t>(i));
    tree.File("d" + std::to_string(i / 20) + "/m" + std::to_string(10 + i % 20) + ".staticmesh",
              fails ? cut : CleanMesh());
  }
  host.drainEvery = RunController::kDrainEvery;
  host.jobs = 4;
  std::vector<size_t> rowsAtBoxes;
  host.onLoadErrorBox = [&] { rowsAtBoxes.push_back(host.rows.size()); };
  Scan();
  EXPECT_EQ(rowsAtBoxes, broken);
  ASSERT_EQ(host.rows.size(), 60u);
  for (size_t i = 0; i < host.rows.size(); ++i) {
    EXPECT_EQ(host.rows[i].id, static_cast<int32_t>(i + 1));
    EXPECT_EQ(host.rows[i].readFailed, std::find(broken.begin(), broken.end(), i) != broken.end()) << i;
  }
  EXPECT_EQ(host.statuses.back(), "Finished...");
}

TEST_F(ScanRunTest, WhileABoxIsUpTheScanRunsAheadOnlySoFarAndAStopThereEndsIt) {
  // A broken file first, then far more files than the window's queue holds
  // (two events a file): what the window drained before the box came up,
  // which a loaded machine makes more, stays well within half of them.
  std::vector<uint8_t> cut = CleanMesh();
  cut.resize(30);
  tree.File("a.staticmesh", cut);
  constexpr int kFiles = 12000;
  const std::vector<uint8_t> clean = CleanMesh();
  for (int i = 0; i < kFiles; ++i) tree.File("m" + std::to_string(10000 + i) + ".staticmesh", clean);
  host.drainEvery = RunController::kDrainEvery;
  host.jobs = 2;
  std::atomic<int> opens{0};
  fs.OnEvery(FsCall::OpenRead, [&](int n) { opens.store(n); });
  int opensWhileBoxUp = 0;
  host.onLoadErrorBox = [&] {
    // Waits until the scan stands still, waiting for room: no file opened
    // for a fifth of a second (ten seconds at most).
    int seen = -1;
    int still = 0;
    for (int i = 0; i < 200 && still < 4; ++i) {
      still = opens.load() == seen ? still + 1 : 0;
      seen = opens.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    opensWhileBoxUp = opens.load();
    run.Stop();
  };
  Scan();
  EXPECT_GT(opensWhileBoxUp, 1);
  EXPECT_LT(opensWhileBoxUp, kFiles / 2);
  // Nothing that came after the Stop is shown, not even the broken file's row.
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(host.loadErrors.size(), 1u);
  EXPECT_EQ(host.statuses.back(), "Aborted by user...");
  EXPECT_FALSE(run.WalkActive());
}

TEST_F(ScanRunTest, AStopAtStartStillListsTheStartFolder) {
  tree.File("f1.staticmesh", CleanMesh());
  std::atomic<int> listings{0};
  fs.OnEvery(FsCall::ListFolder, [&](int n) { listings.store(n); });
  host.onYield = [&](int n) {
    if (n == 1) run.Stop();
  };
  Scan();
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(listings.load(), 1);  // the start folder, and nothing of it checked
  // Nothing the walk reported after the Stop shows, not even the start folder.
  EXPECT_EQ(host.statuses, (std::vector<std::string>{"Aborted by user...", "Aborted by user..."}));
  EXPECT_EQ(host.yields, 1);
}

TEST_F(ScanRunTest, CloseDuringARunStopsItAndIsRefused) {
  tree.File("f1.staticmesh", CleanMesh());
  tree.File("f2.staticmesh", CleanMesh());
  bool refused = false;
  host.onYield = [&](int n) {
    if (n == 3) refused = !run.RequestClose();
  };
  Scan();
  EXPECT_TRUE(refused);
  EXPECT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.statuses.back(), "Aborted by user...");
  EXPECT_FALSE(host.closed);
  EXPECT_TRUE(run.RequestClose());  // the next one closes
}

TEST_F(ScanRunTest, RequestsWhileAStoppedWalkReturnsAreHeldBack) {
  tree.File("f1.staticmesh", CleanMesh());
  tree.File("f2.staticmesh", CleanMesh());
  bool closeAllowed = true;
  host.onYield = [&](int n) {
    if (n != 2) return;
    run.Stop();
    host.Start();                       // while the walk is still on the stack: ignored
    closeAllowed = run.RequestClose();  // remembered until the walk has returned
    EXPECT_FALSE(host.closed);
  };
  Scan();
  EXPECT_FALSE(closeAllowed);
  EXPECT_EQ(host.clears, 1);
  EXPECT_TRUE(host.rows.empty());
  EXPECT_TRUE(host.closed);
  EXPECT_FALSE(run.WalkActive());
}

TEST_F(ScanRunTest, ANewStartClearsAndReadsTheInputsAgain) {
  tree.File("a.staticmesh", CleanMesh());
  tree.File("b.staticmesh", CleanMesh());
  tree.File("c.skinnedmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), MeshKind::Skinned));
  Scan();
  ASSERT_EQ(host.rows.size(), 2u);
  EXPECT_EQ(run.Kinds(), MeshKindSet(MeshKind::Static));
  EXPECT_FALSE(run.FastMode());
  host.kind = MeshKind::Skinned;
  host.fast = true;
  Scan();
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0].id, 1);
  EXPECT_EQ(run.LastRowId(), 1);
  EXPECT_EQ(host.clears, 2);
  EXPECT_EQ(run.Kinds(), MeshKindSet(MeshKind::Skinned));
  EXPECT_TRUE(run.FastMode());
  host.kinds = MeshKindSet::All();
  Scan();
  EXPECT_EQ(host.rows.size(), 3u);
  EXPECT_EQ(run.Kinds(), MeshKindSet::All());
}

}  // namespace
}  // namespace vellmark
