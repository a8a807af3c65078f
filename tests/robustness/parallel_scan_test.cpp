// The scan on several worker threads: every event (rows, messages, folders
// entered, checkpoints) the same and in the same order as with one, on the
// demo mod, the hostile mod and a tree with faults in many places; and a stop
// at any checkpoint keeps exactly the events before it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hostile_mod.h"
#include "scan/scan_engine.h"
#include "support/fault_file_system.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "util/text.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::LodOf;
using testing::MakeMesh;
using testing::MatDesc;
using testing::ModFile;
using testing::TempTree;
using testing::WriteMesh;

// Every event of a run as one line each, rows with all their fields.
class EventLog final : public ScanEvents {
 public:
  // Two runs count as equal when these lists match line by line, so content and order are both
  // compared. Nothing here locks: events must arrive one at a time, whatever the number of jobs.
  std::vector<std::string> lines;
  // Raised before onCheckpoint runs, so the first checkpoint is number 1 and a stopAt of 0 matches
  // none.
  int checkpoints = 0;
  std::function<void(int checkpoint)> onCheckpoint;

  void FolderEntered(std::string_view folder) override { lines.push_back("enter " + std::string(folder)); }
  void Checkpoint() override {
    lines.emplace_back("checkpoint");
    ++checkpoints;
    if (onCheckpoint) onCheckpoint(checkpoints);
  }
  // A failed row gives two lines, the message first. An absent ver shows as "-" so that it differs
  // from 0, and the last field is "ok" or "failed" with the reason; the tests below search for
  // these exact forms.
  void Row(const ResultRow& r) override {
    if (r.readFailed) lines.push_back("load failed " + r.loadError);
    lines.push_back("row " + Decimal(r.id) + "|" + r.filename + "|" + Decimal(r.size) + "|" + Decimal(r.texMem) +
                    "|" + r.error + "|" + (r.ver ? Decimal(*r.ver) : "-") + "|" + r.u2 + "|" +
                    (r.readFailed ? "failed " + r.loadError : "ok"));
  }
  void WalkFailed(const WalkFailure& f) override { lines.push_back("walk failed " + Text(f)); }
  void FolderSkipped(const SkippedFolder& s) override { lines.push_back("skipped " + Text(s)); }
  void Finished() override { lines.emplace_back("finished"); }
  void Stopped() override { lines.emplace_back("stopped"); }
};

ScanRequest Request(const std::string& root, int jobs, MeshKind kind = MeshKind::Static, bool fast = false) {
  ScanRequest request;
  request.modRoot = root;
  request.kinds = MeshKindSet(kind);
  request.fastMode = fast;
  request.jobs = jobs;
  return request;
}

// Runs a scan, stopping inside checkpoint stopAt (0: never).
EventLog Scan(const FileSystem& fs, const ScanRequest& request, int stopAt = 0) {
  EventLog log;
  StopFlag stop;
  // The stop is requested inside the Checkpoint call, before it returns to the engine, so it falls
  // at a known place in the order of events.
  log.onCheckpoint = [&](int n) {
    if (n == stopAt) stop.Request();
  };
  ScanEngine(fs).Run(request, log, stop);
  return log;
}

size_t CountPrefixed(const std::vector<std::string>& lines, std::string_view prefix) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.starts_with(prefix) ? 1 : 0;
  return n;
}

std::vector<uint8_t> Mesh(int32_t polycount, std::vector<std::string> maps = {}) {
  // The second LOD gets half the polycount, rounded down: 7 gives 3. Only the first LOD is given
  // maps.
  MeshState mesh = MakeMesh(11, {{LodOf(polycount), LodOf(polycount / 2)}});
  mesh.geoms[0].lods[0].mats[0].maps = std::move(maps);
  // Read from the mesh, because maps was moved from in the line above and its own size would be 0
  // here.
  mesh.geoms[0].lods[0].mats[0].mapnum = static_cast<int32_t>(mesh.geoms[0].lods[0].mats[0].maps.size());
  return WriteMesh(mesh, MeshKind::Static);
}

// A tree with faults all over it: unreadable and truncated meshes, folders
// that cannot be listed, files that vanish or fail while read, a device in a
// mesh's place, names holding "\", a link back up the tree, other kinds and
// texts between the meshes, textures named in varied case.
class FaultyTree {
 public:
  FaultyTree() {
    tree.File("textures/wall.dds", 4096);
    tree.File("textures/Roof.DDS", 1024);
    const std::vector<uint8_t> good = Mesh(100, {"textures/wall.dds", "Textures/ROOF.dds", "textures/none.dds"});
    std::vector<uint8_t> truncated = good;
    truncated.resize(good.size() / 2);
    for (int d = 0; d < 12; ++d) {
      const std::string dir = "d" + Decimal(d) + "/";
      for (int f = 0; f < 9; ++f) {
        const std::string name = dir + "m" + Decimal(f);
        // The case shifts by 2 from one folder to the next, as 9 % 7 = 2, and nine files per
        // folder meet all seven cases. The faults set further down rely on this: d10/m3 gives (90
        // + 3) % 7 = 2, a text file, and d7/m0 gives 63 % 7 = 0, a good mesh. Another formula or
        // order of cases can leave a fault on a path that does not exist.
        switch ((d * 9 + f) % 7) {
          case 0: tree.File(name + ".staticmesh", good); break;
          case 1: tree.File(name + ".staticmesh", truncated); break;
          case 2: tree.File(name + ".txt", 10); break;
          case 3: tree.File(name + ".StaticMesh", Mesh(50 + f)); break;
          case 4: tree.File(name + ".bundledmesh", good); break;
          case 5: tree.File(name + ".staticmesh", std::vector<uint8_t>{}); break;
          default: tree.File(name + ".staticmesh", Mesh(7, {"textures/wall.dds"})); break;
        }
      }
      if (d % 3 == 0) tree.File(dir + "inner/deeper/x.staticmesh", good);
      if (d % 4 == 1) tree.Folder(dir + "empty");
    }
    tree.File("d1/.hidden.staticmesh", good);
    tree.File("d2/back\\slash.staticmesh", good);
    tree.File("d3/back\\slash/y.staticmesh", good);
    // The loop has made d4 by now, which creating the link needs. A walk that followed the link
    // would reach the root again and find d4/up once more below itself.
    fs::create_directory_symlink(tree.Root(), tree.Path("d4/up"));
    faults.RefuseListing(tree.Path("d5"));
    faults.RefuseListing(tree.Path("d6/inner"));
    faults.Vanish(tree.Path("d7/m0.staticmesh"));
    faults.FailReadsFrom(tree.Path("d8/m6.staticmesh"), 40);
    faults.ShowAs(tree.Path("d9/m1.staticmesh"), EntryKind::Other);
    // On disk this is a text file; shown as a folder, it leads the walk into a listing that fails.
    faults.ShowAs(tree.Path("d10/m3.txt"), EntryKind::Folder);
  }

  TempTree tree;
  // Scans must go through this file system to meet the faults set above; a native scan of the same
  // root would list d5 as usual.
  FaultFileSystem faults;
};

TEST(ParallelScan, EventsAreTheSameForEveryNumberOfJobs) {
  FaultyTree faulty;
  TempTree hostile;
  for (const auto& files : {testing::Textures(), testing::GoodMeshes(150), testing::HostileMeshes(150)}) {
    for (const ModFile& f : files) hostile.File(f.relative, f.bytes);
  }
  const struct {
    const char* name;
    const FileSystem& fs;
    std::string root;
    MeshKind kind;
    bool fast;
  } cases[] = {
      {"demo mod", NativeFileSystem(), VELLMARK_DEMO_MOD, MeshKind::Static, false},
      {"demo mod, fast", NativeFileSystem(), VELLMARK_DEMO_MOD, MeshKind::Static, true},
      {"hostile mod", NativeFileSystem(), hostile.Root(), MeshKind::Static, false},
      {"hostile mod, bundled, fast", NativeFileSystem(), hostile.Root(), MeshKind::Bundled, true},
      {"faulty tree", faulty.faults, faulty.tree.Root(), MeshKind::Static, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EventLog one = Scan(c.fs, Request(c.root, 1, c.kind, c.fast));
    // Two logs without rows could compare equal and prove little, so the run with one job must
    // first show that it found some.
    ASSERT_GT(CountPrefixed(one.lines, "row "), 3u);
    EXPECT_EQ(one.lines.back(), "finished");
    for (int jobs : {2, 8}) {
      SCOPED_TRACE(jobs);
      EXPECT_EQ(Scan(c.fs, Request(c.root, jobs, c.kind, c.fast)).lines, one.lines);
    }
  }
}

TEST(ParallelScan, TheFaultyTreeShowsEveryFault) {
  FaultyTree faulty;
  const std::vector<std::string> lines = Scan(faulty.faults, Request(faulty.tree.Root(), 8)).lines;
  size_t okRows = 0, failedRows = 0;
  for (const std::string& line : lines) {
    if (line.starts_with("row ")) (line.ends_with("|ok") ? okRows : failedRows) += 1;
  }
  EXPECT_GT(okRows, 30u);
  EXPECT_GT(failedRows, 20u);
  EXPECT_EQ(CountPrefixed(lines, "load failed "), failedRows);
  EXPECT_EQ(CountPrefixed(lines, "walk failed cannot list folder"), 3u);  // d5, d6/inner, d10/m3.txt
  EXPECT_EQ(CountPrefixed(lines, "walk failed cannot enter folder"), 1u);
  // Only d2/back\slash.staticmesh holds the backslash in its own name; in d3 it is the folder that
  // does.
  EXPECT_EQ(CountPrefixed(lines, "load failed cannot open file (its name holds"), 1u);
  // Textures found in any case, each counted once: 4096 + 1024.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("|5120|") != std::string::npos; }),
            lines.end());
}

TEST(ParallelScan, AStopAtAnyCheckpointKeepsExactlyTheEventsBeforeIt) {
  FaultyTree faulty;
  const EventLog full = Scan(faulty.faults, Request(faulty.tree.Root(), 1));
  // This count bounds the loop below; with no checkpoints the test would pass without trying a
  // single stop.
  ASSERT_GT(full.checkpoints, 100);
  for (int jobs : {1, 2, 8}) {
    // One job tries checkpoints 1, 8, 15 and so on; 2 and 8 jobs try every one.
    for (int stopAt = 1; stopAt <= full.checkpoints; stopAt += jobs == 1 ? 7 : 1) {
      SCOPED_TRACE("jobs " + Decimal(jobs) + ", stop at checkpoint " + Decimal(stopAt));
      const EventLog stopped = Scan(faulty.faults, Request(faulty.tree.Root(), jobs), stopAt);
      // Everything up to that checkpoint, then the end.
      std::vector<std::string> expected;
      int seen = 0;
      for (const std::string& line : full.lines) {
        expected.push_back(line);
        // The checkpoint's own line is kept, since it is logged before the stop is requested: with
        // stopAt 2 the list ends in the second "checkpoint", then "stopped".
        if (line == "checkpoint" && ++seen == stopAt) break;
      }
      expected.emplace_back("stopped");
      ASSERT_EQ(stopped.lines, expected);
    }
  }
}

// A mod whose object templates name its meshes, read with the whole view
// (empty mount lists): a mesh no template names, a distance for a LOD a
// mesh lacks and a mesh named but not there give findings on two mesh rows
// and on a template file's row. Opening the template file is slowed, so
// that the walk loads files ahead while the templates are read.
class TemplatedMod {
 public:
  TemplatedMod() {
    const auto text = [&](const std::string& relative, const std::string& s) {
      tree.File(relative, std::vector<uint8_t>(s.begin(), s.end()));
    };
    text("ClientArchives.con", "rem nothing mounted\n");
    text("ServerArchives.con", "rem nothing mounted\n");
    for (int d = 0; d < 4; ++d) {
      const std::string dir = "Objects/props/p" + Decimal(d) + "/";
      std::string con, tweak;
      for (int f = 0; f < 8; ++f) {
        const std::string name = "p" + Decimal(d) + "_" + Decimal(f);
        tree.File(dir + "Meshes/" + name + ".staticmesh", Mesh(100 + f));
        if (d == 1 && f == 3) continue;  // named by no template
        con += "GeometryTemplate.create StaticMesh " + name + "\n";
        tweak += "GeometryTemplate.active " + name + "\nGeometryTemplate.setSubGeometryLodDistance 0 0 20\n" +
                 "GeometryTemplate.setSubGeometryLodDistance 0 " + (d == 2 && f == 5 ? "2" : "1") + " 40\n";
      }
      if (d == 3) con += "GeometryTemplate.create StaticMesh gone\n";
      text(dir + "p" + Decimal(d) + ".con", con + "include p" + Decimal(d) + ".tweak\n");
      text(dir + "p" + Decimal(d) + ".tweak", tweak);
      tree.File(dir + "notes.txt", 10);
    }
  }

  // A scan with the templates, the reading of the first template file held
  // up a little.
  EventLog Scan(int jobs, int stopAt = 0) const {
    FaultFileSystem slow;
    slow.After(testing::FsCall::OpenRead, tree.Path("Objects/props/p0/p0.con"), [] { usleep(10'000); });
    ScanRequest request = Request(tree.Root(), jobs);
    request.archives = true;
    request.templates = true;
    return vellmark::Scan(slow, request, stopAt);
  }

  TempTree tree;
};

TEST(ParallelScan, WithTemplatesEventsAreTheSameForEveryNumberOfJobsAndAStopKeepsThoseBeforeIt) {
  const TemplatedMod mod;
  const EventLog one = mod.Scan(1);
  ASSERT_EQ(CountPrefixed(one.lines, "row "), 33u);  // 32 meshes and the template file
  EXPECT_EQ(one.lines.back(), "finished");
  const auto rowWith = [&](std::string_view text) {
    return std::count_if(one.lines.begin(), one.lines.end(), [&](const std::string& l) {
      return l.starts_with("row ") && l.find(text) != std::string::npos;
    });
  };
  EXPECT_EQ(rowWith("unused-mesh"), 1);
  EXPECT_EQ(rowWith("lod-distance"), 1);
  EXPECT_EQ(rowWith("template-mesh: gone"), 1);
  EXPECT_TRUE(one.lines[one.lines.size() - 2].find("p3.con") != std::string::npos);
  for (int jobs : {2, 8}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(mod.Scan(jobs).lines, one.lines);
  }
  for (int jobs : {1, 4}) {
    for (int stopAt = 1; stopAt <= one.checkpoints; stopAt += 5) {
      SCOPED_TRACE("jobs " + Decimal(jobs) + ", stop at checkpoint " + Decimal(stopAt));
      std::vector<std::string> expected;
      int seen = 0;
      for (const std::string& line : one.lines) {
        expected.push_back(line);
        if (line == "checkpoint" && ++seen == stopAt) break;
      }
      expected.emplace_back("stopped");
      ASSERT_EQ(mod.Scan(jobs, stopAt).lines, expected);
    }
  }
}

TEST(ParallelScan, AStopBeforeTheRunStillEntersAndListsTheStartFolder) {
  FaultyTree faulty;
  // A listing that works leaves no event of its own, so the start folder is made to refuse; the
  // message then proves that the listing was tried.
  faulty.faults.RefuseListing(faulty.tree.Root());
  for (int jobs : {1, 4}) {
    EventLog log;
    StopFlag stop;
    stop.Request();
    ScanEngine(faulty.faults).Run(Request(faulty.tree.Root(), jobs), log, stop);
    // Exactly three lines also means that no checkpoint was reported before the stop took effect.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_TRUE(log.lines[0].starts_with("enter "));
    EXPECT_TRUE(log.lines[1].starts_with("walk failed cannot list folder"));
    EXPECT_EQ(log.lines[2], "stopped");
  }
}

}  // namespace
}  // namespace vellmark
