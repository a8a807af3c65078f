// "Show Details": what a row knows, and the loader's trace of its file read
// again on demand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/check_table.h"
#include "platform/archive_file_system.h"
#include "scan/scan_engine.h"
#include "support/mesh_writer.h"
#include "support/scan_recorder.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"
#include "window/row_details.h"

namespace vellmark {
namespace {

using testing::LodOf;
using testing::MakeMesh;
using testing::MeshKind;
using testing::ScanRecorder;
using testing::TempTree;
using testing::WriteMesh;

// The tests write meshes, textures or archives into a temporary tree, scan it with the real
// ScanEngine, then pass a recorded row to DetailsOf and compare the lines it returns. A row holds
// what the scan found, while the trace comes from reading the file again, so a test can change the
// file between the two steps to make them disagree. In the result, traceBegin and traceEnd bound
// the trace as a half-open range of indexes into lines, and failedLine is the index of the marked
// line, or -1 when no line is marked.
class RowDetailsTest : public ::testing::Test {
 protected:
  // The rows of a scan of the tree, paths in native form as the windows list them.
  std::vector<ResultRow> Scan(bool fast = false, bool archives = false) {
    // The recorder and the stop flag are new on each call, so a test that scans twice gets only
    // the second scan's rows. The switches must be set before host.Request() is called below. The
    // returned vector is a copy that outlives the recorder.
    ScanRecorder host;
    host.mod = tree.Root();
    host.fast = fast;
    host.archives = archives;
    StopFlag stop;
    ScanEngine(NativeFileSystem()).Run(host.Request(), host, stop);
    for (ResultRow& row : host.rows) row.filename = ToNativePath(row.filename);
    return host.rows;
  }
  // Matches a whole line, indentation included: a piece of a line, or the same text indented
  // differently, does not count.
  static bool Has(const RowDetails& d, const std::string& line) {
    return std::find(d.lines.begin(), d.lines.end(), line) != d.lines.end();
  }
  TempTree tree;
};

TEST_F(RowDetailsTest, FindingsWithSentencesTexturesAndTheWholeTrace) {
  MeshState mesh = MakeMesh(11, {{LodOf(400, 5), LodOf(400)}});
  // Only here.dds is written to the tree, which gives the 2 named, 1 found, 1 not found expected
  // below. The names use a backslash while the file is created with a slash, so the lookup has to
  // treat both as separators; the report keeps the name as the mesh spells it.
  mesh.geoms[0].lods[0].mats[0].maps = {"tex\\here.dds", "tex\\gone.dds"};
  tree.File("a.staticmesh", WriteMesh(mesh, MeshKind::Static));
  tree.File("tex/here.dds", testing::DdsFile({}, 200));
  const std::vector<ResultRow> rows = Scan();
  ASSERT_EQ(rows.size(), 1u);

  const RowDetails d = DetailsOf(rows[0], NativeFileSystem(), false, {});
  EXPECT_EQ(d.title, "a.staticmesh");
  EXPECT_EQ(d.lines[0], tree.Root() + "//a.staticmesh");  // the row's path as listed
  EXPECT_TRUE(Has(d, "Findings (3):")) << d.Text();
  // LOD 1's 400 polygons are not fewer than LOD 0's 400, and LOD 0's 5 materials exceed the 4
  // allowed below 1000 polygons. The third finding is counted in the heading but not spelled out
  // here.
  EXPECT_TRUE(Has(d, "  duplicate: GEOM0 LOD1: LOD 1 has 400 polygons, as many as LOD 0; each LOD must have "
                     "fewer polygons than the one before."))
      << d.Text();
  EXPECT_TRUE(Has(d, "  drawcalls: GEOM0 LOD0: LOD 0 has 5 materials for 400 polygons; at most 4 are allowed "
                     "below 1000 polygons."))
      << d.Text();
  EXPECT_TRUE(Has(d, "Textures: 2 named, 1 found, 1 not found:")) << d.Text();
  EXPECT_TRUE(Has(d, "  tex\\gone.dds")) << d.Text();

  // The trace is the loader's, line by line, to its last line; nothing marked.
  EXPECT_EQ(d.failedLine, -1);
  // Stops the test on an empty trace, since the next line indexes its first entry.
  ASSERT_LT(d.traceBegin, d.traceEnd);
  EXPECT_EQ(d.lines[d.traceBegin], "  head start at 0");
  EXPECT_TRUE(Has(d, "  file size is " + std::to_string(rows[0].size))) << d.Text();
  // On failure the trace closes with a line that starts with "LoadMesh: ", so a trace that ran to
  // the end must not contain that word.
  EXPECT_EQ(d.Text().find("LoadMesh"), std::string::npos);
}

TEST_F(RowDetailsTest, WhatToChangeComesOncePerCheckWithItsThresholdsFilledIn) {
  // Two LODs with as many polygons each, five materials on the first: the
  // duplicate, polycount and draw call checks.
  tree.File("a.staticmesh", WriteMesh(MakeMesh(11, {{LodOf(400, 5), LodOf(400)}, {LodOf(300, 5)}}), MeshKind::Static));
  const std::vector<ResultRow> rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  const RowDetails d = DetailsOf(rows[0], NativeFileSystem(), false, {});
  const auto heading = std::find(d.lines.begin(), d.lines.end(), "What to change:");
  ASSERT_NE(heading, d.lines.end()) << d.Text();
  // Each check's text, its lines joined again.
  std::vector<std::string> entries;
  // Undoes the word wrap. The block ends at the first empty line; two spaces start an entry and
  // four continue the one before. The four-space test must come first, because such a line also
  // starts with two spaces.
  for (auto line = heading + 1; line != d.lines.end() && !line->empty(); ++line) {
    EXPECT_LE(line->size(), kDetailsWidth) << *line;
    if (line->starts_with("    ")) {
      // A continuation with no entry before it would make back() undefined on the empty vector, so
      // the test stops here.
      ASSERT_FALSE(entries.empty());
      entries.back() += " " + line->substr(4);
    } else {
      EXPECT_TRUE(line->starts_with("  ")) << *line;
      entries.push_back(line->substr(2));
    }
  }
  std::vector<std::string> expected;
  for (const Check check : {Check::Duplicate, Check::DrawCalls, Check::Polycount}) {
    const CheckRow& rule = RowOf(check);
    expected.push_back(std::string(rule.name) + ": " + ExpandThresholds(rule.help, rule.thresholds));
  }
  // Both lists are sorted because the order of the checks in the details is not part of what is
  // tested.
  std::sort(entries.begin(), entries.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected) << "once per check, though two LODs break the draw call rule";
  // The expected texts come from ExpandThresholds too, so a placeholder it failed to fill would be
  // equal on both sides; only this search for a brace would show it.
  for (const std::string& entry : entries) EXPECT_EQ(entry.find('{'), std::string::npos) << entry;

  // A clean file has nothing to change.
  tree.File("a.staticmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), MeshKind::Static));
  const RowDetails clean = DetailsOf(Scan()[0], NativeFileSystem(), false, {});
  EXPECT_EQ(std::find(clean.lines.begin(), clean.lines.end(), "What to change:"), clean.lines.end());
}

TEST_F(RowDetailsTest, AnUnreadableFileGivesItsReasonAndTheLineWhereReadingStopped) {
  std::vector<uint8_t> bytes = WriteMesh(MakeMesh(11, {{LodOf(100)}}), MeshKind::Static);
  bytes.resize(40);  // inside the geom table
  tree.File("cut.staticmesh", bytes);
  const std::vector<ResultRow> rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].readFailed);

  const RowDetails d = DetailsOf(rows[0], NativeFileSystem(), false, {});
  EXPECT_TRUE(Has(d, "Load failure:"));
  EXPECT_TRUE(Has(d, "  " + rows[0].loadError)) << d.Text();
  EXPECT_FALSE(Has(d, "Findings: none"));
  // Must stop the test when nothing is marked: -1 cast to size_t below would index far outside the
  // lines.
  ASSERT_GE(d.failedLine, 0) << d.Text();
  // The marked line is the trace's last before the loader's own ">>>" lines.
  const std::string& marked = d.lines[static_cast<size_t>(d.failedLine)];
  EXPECT_TRUE(marked.starts_with(kFailMark)) << marked;
  EXPECT_EQ(d.lines[static_cast<size_t>(d.failedLine) + 1].substr(0, 14), "  >>> error at") << d.Text();
  EXPECT_EQ(std::count_if(d.lines.begin(), d.lines.end(), [](const std::string& l) { return l.starts_with(kFailMark); }), 1);
  // The file has not changed since the scan, so the second read must end with the very reason the
  // scan recorded.
  EXPECT_EQ(d.lines[d.traceEnd - 1], "LoadMesh: " + rows[0].loadError);
}

TEST_F(RowDetailsTest, AFileChangedOrGoneSinceTheScanIsToldApart) {
  std::vector<uint8_t> good = WriteMesh(MakeMesh(11, {{LodOf(100)}}), MeshKind::Static);
  std::vector<uint8_t> cut = good;
  cut.resize(30);
  tree.File("a.staticmesh", good);
  tree.File("b.staticmesh", cut);
  const std::vector<ResultRow> rows = Scan();
  ASSERT_EQ(rows.size(), 2u);
  // The rows keep the outcome of the scan, a read and b failed, while the files now give the
  // opposite. DetailsOf can only tell these cases by comparing the row with its own new read.
  tree.File("a.staticmesh", cut);   // broken since
  tree.File("b.staticmesh", good);  // mended since

  EXPECT_TRUE(Has(DetailsOf(rows[0], NativeFileSystem(), false, {}),
                  "The file could not be read now; it was read during the scan."));
  EXPECT_TRUE(Has(DetailsOf(rows[1], NativeFileSystem(), false, {}),
                  "The file reads without failure now; it could not be read during the scan."));

  std::filesystem::remove(tree.Path("a.staticmesh"));
  const RowDetails gone = DetailsOf(rows[0], NativeFileSystem(), false, {});
  // A file that cannot be opened yields no loader lines, so there is nothing to mark and the trace
  // is the single "LoadMesh:" line.
  EXPECT_EQ(gone.failedLine, -1);
  EXPECT_EQ(gone.traceEnd, gone.traceBegin + 1);
  EXPECT_TRUE(gone.lines[gone.traceBegin].starts_with("LoadMesh: cannot open file")) << gone.Text();
}

TEST_F(RowDetailsTest, ATextureNameCannotForgeALineNorAnEscapeSequenceReachTheText) {
  MeshState mesh = MakeMesh(11, {{LodOf(100)}});
  // The first name would start a line of its own reading "Findings: none" if its newline got
  // through; the second is a terminal sequence that sets the window title. The file name below
  // holds one that clears the screen.
  mesh.geoms[0].lods[0].mats[0].maps = {"tex\nFindings: none", "\x1b]0;title\x07"};
  tree.File("a\x1b[2J.staticmesh", WriteMesh(mesh, MeshKind::Static));
  const std::vector<ResultRow> rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  const RowDetails d = DetailsOf(rows[0], NativeFileSystem(), false, {});
  // The mesh has no findings, so the genuine line appears once; a second would come from the
  // texture name.
  EXPECT_EQ(std::count(d.lines.begin(), d.lines.end(), "Findings: none"), 1) << d.Text();
  EXPECT_TRUE(Has(d, "  tex\\nFindings: none")) << d.Text();
  EXPECT_TRUE(Has(d, "  \\x1b]0;title\\x07")) << d.Text();
  EXPECT_EQ(d.title, "a\\x1b[2J.staticmesh");
  for (const std::string& line : d.lines) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative there and pass for control characters.
    for (const char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << line;
  }
  // The trace names the maps too, escaped the same way.
  EXPECT_NE(d.Text().find("tex\\nFindings: none", d.lines[d.traceBegin].size()), std::string::npos);
  // What shows while the file is read again escapes alike.
  const RowDetails loading = DetailsLoading(rows[0], false, {});
  // DetailsLoading is given no file system: it builds its lines from the row alone and ends with a
  // placeholder where the trace will go.
  EXPECT_TRUE(loading.loading);
  EXPECT_EQ(loading.lines.back(), kTraceLoading);
  EXPECT_TRUE(Has(loading, "  tex\\nFindings: none")) << loading.Text();
}

TEST_F(RowDetailsTest, AReadStoppedFromAnotherThreadEndsEarly) {
  tree.File("a.staticmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), MeshKind::Static));
  const std::vector<ResultRow> rows = Scan();
  ASSERT_EQ(rows.size(), 1u);
  // Set before the read begins, so the test needs no second thread and does not depend on timing.
  // A stopped read is not a failure, hence no marked line.
  const std::atomic<bool> cancelled{true};
  const RowDetails d = DetailsOf(rows[0], NativeFileSystem(), false, {}, &cancelled);
  EXPECT_EQ(d.lines.back(), "  (the read was stopped)") << d.Text();
  EXPECT_EQ(d.failedLine, -1);
}

TEST_F(RowDetailsTest, FastModeSaysTheNaNCheckWasLeftOut) {
  tree.File("a.staticmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), MeshKind::Static));
  // The mode is given twice, to the scan here and to DetailsOf below, which reads the file again
  // itself.
  const std::vector<ResultRow> rows = Scan(true);
  ASSERT_EQ(rows.size(), 1u);
  const RowDetails d = DetailsOf(rows[0], NativeFileSystem(), true, {});
  EXPECT_TRUE(Has(d, "Findings: none"));
  EXPECT_TRUE(Has(d, "  (Fast Mode: the NaN check was left out)"));
  EXPECT_TRUE(Has(d, "Loader trace (the file read again now, in Fast Mode):"));
}

TEST_F(RowDetailsTest, AnArchiveEntryWithABadCheckSumFailsAsItDidInTheScan) {
  // The mesh reads whole, but its entry's CRC-32 is wrong: the scan fails
  // it, and reading it again for the details must fail it for the same reason.
  tree.File("objects.zip",
            testing::StoredZip({{"a.staticmesh", WriteMesh(MakeMesh(11, {{LodOf(100)}}), MeshKind::Static), 0x1234}}));
  const std::vector<ResultRow> rows = Scan(false, true);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].readFailed);
  EXPECT_NE(rows[0].loadError.find("CRC-32 mismatch"), std::string::npos) << rows[0].loadError;

  // The row's path leads into objects.zip, so the second read needs a file system that can open
  // archive entries.
  const ArchiveFileSystem archives(NativeFileSystem());
  const RowDetails d = DetailsOf(rows[0], archives, false, {});
  EXPECT_TRUE(Has(d, "LoadMesh: " + rows[0].loadError)) << d.Text();
  // A second read that skipped the checksum would load the mesh and wrongly report the file as
  // mended.
  EXPECT_EQ(d.Text().find("reads without failure now"), std::string::npos) << d.Text();
}

// A template file's row shows the lines around each finding, numbered and
// the finding's own marked, read again through the archive it is in.
TEST_F(RowDetailsTest, ATemplateFilesRowShowsTheLinesAroundEachFinding) {
  // Ten lines ending in CRLF. The last holds single 0xE9 bytes, which the details must show as the
  // two-byte UTF-8 form C3 A9.
  const std::string con =
      "rem a crate\r\nGeometryTemplate.create StaticMesh crate\r\nObjectTemplate.geometry nobody\r\n"
      "rem 4\r\nrem 5\r\nrem 6\r\nrem 7\r\nrem 8\r\nObjectTemplate.geometry nobody_either\r\nrem \xE9t\xE9\r\n";
  tree.File(
      "objects.zip",
      testing::StoredZip({{"props/crate/crate.con", std::vector<uint8_t>(con.begin(), con.end()), std::nullopt}}));
  tree.File("ServerArchives.con", std::vector<uint8_t>{});
  const std::string list = "fileManager.mountArchive objects.zip Objects\n";
  tree.File("ClientArchives.con", std::vector<uint8_t>(list.begin(), list.end()));
  // Scan() has no switch for templates, so this test sets up its own recorder. The row below is a
  // reference into it.
  ScanRecorder host;
  host.mod = tree.Root();
  host.archives = true;
  host.templates = true;
  StopFlag stop;
  ScanEngine(NativeFileSystem()).Run(host.Request(), host, stop);
  ASSERT_EQ(host.rows.size(), 1u);
  const ResultRow& row = host.rows[0];
  ASSERT_TRUE(row.isTemplate);

  const ArchiveFileSystem archives(NativeFileSystem());
  const RowDetails d = DetailsOf(row, archives, false, CheckThresholds{});
  EXPECT_TRUE(Has(d, "ID 1, Size " + std::to_string(con.size()) + " bytes, an object template file")) << d.Text();
  EXPECT_TRUE(Has(d,
                  "  template-geometry: nobody (line 3): An object template names the geometry template nobody, "
                  "which no template file creates."))
      << d.Text();
  const std::vector<std::string> lines(d.lines.begin() + static_cast<ptrdiff_t>(d.traceBegin),
                                       d.lines.begin() + static_cast<ptrdiff_t>(d.traceEnd));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "       1  rem a crate", ">      2  GeometryTemplate.create StaticMesh crate",
                       ">      3  ObjectTemplate.geometry nobody", "       4  rem 4", "       5  rem 5", "  ...",
                       "       7  rem 7", "       8  rem 8", ">      9  ObjectTemplate.geometry nobody_either",
                       "      10  rem \xC3\xA9t\xC3\xA9", "(\">\" marks the lines the findings name)"}))
      << d.Text();
  EXPECT_EQ(d.Text().find("Textures:"), std::string::npos);
}

}  // namespace
}  // namespace vellmark
