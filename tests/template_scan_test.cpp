// Scans that read the object templates: a generated mod of objects with a
// fault of every kind planted, unpacked and packed as a mod ships, through
// the engine and the command line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/scan_cli.h"
#include "platform/file_system.h"
#include "scan/scan_engine.h"
#include "support/cli_run.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "support/template_mod.h"
#include "util/path.h"

namespace vellmark {
namespace {

using testing::PlantedFault;
using testing::TemplateModShape;
using testing::TempTree;
using testing::WriteTemplateMod;

class Rows final : public ScanEvents {
 public:
  std::vector<ResultRow> rows;
  ModView view;
  void ModViewRead(const ModView& v) override { view = v; }
  void Row(const ResultRow& row) override { rows.push_back(row); }
};

// A run of every kind over the mod at root.
ScanRequest RequestOf(const std::string& root, bool archives, int jobs, bool templates) {
  ScanRequest request;
  request.modRoot = root;
  request.kinds = MeshKindSet::All();
  request.archives = archives;
  request.templates = templates;
  request.jobs = jobs;
  return request;
}

Rows Scan(const std::string& root, bool archives, int jobs = 0, bool templates = true) {
  const ScanRequest request = RequestOf(root, archives, jobs, templates);
  Rows rows;
  StopFlag stop;
  ScanEngine(NativeFileSystem()).Run(request, rows, stop);
  return rows;
}

// A row's file below the top folder objects, "/"-separated: below
// "objects" in the mod, or below an archive mounted there.
std::string BelowObjects(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  for (const std::string_view top : {"/objects/", "/objects_server.zip/", "/objects_client.zip/"}) {
    if (const size_t at = path.find(top); at != std::string::npos) return path.substr(at + top.size());
  }
  return path;
}

// The template findings of a scan, as the faults were planted.
std::vector<PlantedFault> TemplateFindings(const std::vector<ResultRow>& rows) {
  std::vector<PlantedFault> found;
  for (const ResultRow& row : rows) {
    for (const Finding& f : row.findings) {
      if (!IsTemplateCheck(f.check)) continue;
      const bool onFile = row.isTemplate;
      found.push_back({std::string(CheckName(f.check)), BelowObjects(row.filename), onFile ? f.line : 0});
    }
  }
  return found;
}

std::vector<PlantedFault> Sorted(std::vector<PlantedFault> v) {
  std::sort(v.begin(), v.end(), [](const PlantedFault& a, const PlantedFault& b) {
    return std::tie(a.file, a.line, a.check) < std::tie(b.file, b.line, b.check);
  });
  return v;
}

std::string Shown(const std::vector<PlantedFault>& faults) {
  std::string text;
  for (const PlantedFault& f : faults) text += f.check + " " + f.file + ":" + std::to_string(f.line) + "\n";
  return text;
}

TEST(TemplateScan, EachPlantedFaultIsFoundOnceUnpackedAndPacked) {
  for (const bool packed : {false, true}) {
    TempTree tree;
    const std::string root = tree.Path("game/mods/tm");
    const std::vector<PlantedFault> planted = WriteTemplateMod(root, TemplateModShape{.objects = 50, .packed = packed});
    ASSERT_EQ(planted.size(), 11u);
    const Rows scan = Scan(root, true);
    EXPECT_TRUE(scan.view.gap.empty()) << scan.view.gap;
    EXPECT_EQ(Shown(Sorted(TemplateFindings(scan.rows))), Shown(Sorted(planted))) << (packed ? "packed" : "unpacked");

    // The template files' rows come after the meshes', IDs going on, in
    // the order the files were read; nothing else in the mod is wrong.
    size_t firstTemplate = 0;
    while (firstTemplate < scan.rows.size() && !scan.rows[firstTemplate].isTemplate) ++firstTemplate;
    ASSERT_LT(firstTemplate, scan.rows.size());
    for (size_t i = 0; i < scan.rows.size(); ++i) {
      const ResultRow& row = scan.rows[i];
      EXPECT_EQ(row.id, static_cast<int32_t>(i + 1));
      EXPECT_EQ(row.isTemplate, i >= firstTemplate) << row.filename;
      EXPECT_FALSE(row.readFailed) << row.filename << ": " << row.loadError;
      for (const Finding& f : row.findings) EXPECT_TRUE(IsTemplateCheck(f.check)) << row.filename << ": " << row.error;
      if (row.isTemplate) {
        EXPECT_GT(row.size, 0);
        EXPECT_EQ(row.texMem, 0);
        EXPECT_FALSE(row.ver);
        EXPECT_TRUE(row.u2.empty());
      }
    }
    const ResultRow& con = scan.rows[firstTemplate];
    EXPECT_EQ(BelowObjects(con.filename), "props/obj_001/obj_001.con");
    EXPECT_EQ(con.error, "template-mesh: obj_001 (line 2)");
  }
}

TEST(TemplateScan, PackedAndUnpackedGiveTheSameFindingsWhateverTheJobs) {
  TempTree tree;
  const std::string unpacked = tree.Path("game/mods/a"), packed = tree.Path("game/mods/b");
  WriteTemplateMod(unpacked, {.objects = 60});
  WriteTemplateMod(packed, {.objects = 60, .packed = true});
  const auto errors = [](const Rows& scan) {
    std::vector<std::string> out;
    for (const ResultRow& row : scan.rows) {
      if (!row.error.empty()) out.push_back(BelowObjects(row.filename) + " " + row.error);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> base = errors(Scan(unpacked, true));
  EXPECT_EQ(base.size(), 21u);
  EXPECT_EQ(errors(Scan(packed, true)), base);
  EXPECT_EQ(errors(Scan(unpacked, true, 1)), base);
  EXPECT_EQ(errors(Scan(packed, true, 7)), base);
}

TEST(TemplateScan, WithoutTheWholeViewOnlyLodDistancesAndCyclesAreReported) {
  TempTree tree;
  const std::string root = tree.Path("game/mods/tm");
  WriteTemplateMod(root, {.objects = 50});
  const Rows scan = Scan(root, false);
  EXPECT_EQ(scan.view.gap, "only the mod root was searched");
  EXPECT_TRUE(scan.view.templates);
  EXPECT_EQ(Shown(Sorted(TemplateFindings(scan.rows))),
            "lod-distance props/obj_007/Meshes/obj_007.staticmesh:0\n"
            "lod-distance props/obj_008/Meshes/obj_008.staticmesh:0\n"
            "template-include props/obj_010/obj_010.tweak:3\n");
  // A run that does not read the templates has none of their findings.
  EXPECT_EQ(TemplateFindings(Scan(root, true, 0, false).rows).size(), 0u);
}

// What a receiver makes of each row on the workers (PrepareRow) is made of
// the row as it is delivered, the template checks' findings in it, however
// many jobs: a row that cannot be opened, and the template files' rows,
// come prepared too.
class Preparing final : public ScanEvents {
 public:
  std::vector<std::string> rows;  // each row as PreparedRow got it
  int unprepared = 0;             // rows that came to Row instead
  bool PreparesRows() const override { return true; }
  void PrepareRow(const ResultRow& row, std::string& prepared) const override { prepared = Made(row); }
  void PreparedRow(const ResultRow& row, std::string& prepared) override {
    EXPECT_EQ(prepared, Made(row));
    rows.push_back(std::move(prepared));
  }
  void Row(const ResultRow& /*row*/) override { ++unprepared; }
  static std::string Made(const ResultRow& row) {
    return BelowObjects(row.filename) + " " + (row.readFailed ? "unreadable" : row.error);
  }
};

TEST(TemplateScan, RowsArePreparedAsTheyAreDelivered) {
  TempTree tree;
  const std::string root = tree.Path("game/mods/tm");
  WriteTemplateMod(root, {.objects = 30});
  tree.File("game/mods/tm/objects/bad.staticmesh", 7);
  // A dangling link's row is made without opening it, where links can be made.
  std::error_code error;
  std::filesystem::create_symlink("nowhere.staticmesh", tree.Path("game/mods/tm/objects/gone.staticmesh"), error);
  for (const bool templates : {false, true}) {
    std::vector<std::string> base;
    for (const int jobs : {1, 2, 7}) {
      const ScanRequest request = RequestOf(root, true, jobs, templates);
      Preparing scan;
      StopFlag stop;
      ScanEngine(NativeFileSystem()).Run(request, scan, stop);
      EXPECT_EQ(scan.unprepared, 0);
      const auto has = [&](std::string_view row) {
        return std::find(scan.rows.begin(), scan.rows.end(), row) != scan.rows.end();
      };
      EXPECT_TRUE(has("bad.staticmesh unreadable"));
      EXPECT_TRUE(error || has("gone.staticmesh unreadable"));
      if (templates) {
        const bool lodDistance = std::any_of(scan.rows.begin(), scan.rows.end(), [](const std::string& row) {
          return row.find(".staticmesh lod-distance:") != std::string::npos;
        });
        EXPECT_TRUE(lodDistance) << jobs;
      }
      if (base.empty()) base = scan.rows;
      EXPECT_EQ(scan.rows, base) << jobs;
    }
  }
}

// A file that includes itself on every line holds a cycle on each: the
// row lists the first ones and counts the rest, and the reader keeps no
// more of them than the row lists.
TEST(TemplateScan, AFileIncludingItselfOnEveryLineIsListedThenCounted) {
  TempTree tree;
  const std::string root = tree.Path("game/mods/tm");
  std::string con = "GeometryTemplate.create StaticMesh loop\n";
  for (int i = 0; i < 500; ++i) con += "include loop.con\n";
  tree.File("game/mods/tm/objects/loop/loop.con", std::vector<uint8_t>(con.begin(), con.end()));
  tree.File("game/mods/tm/objects/loop/Meshes/loop.staticmesh",
            testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(100), testing::LodOf(50)}}), MeshKind::Static));
  tree.File("game/mods/tm/ServerArchives.con", std::vector<uint8_t>{});
  tree.File("game/mods/tm/ClientArchives.con", std::vector<uint8_t>{});
  const Rows scan = Scan(root, true);
  ASSERT_EQ(scan.rows.size(), 2u);
  const ResultRow& row = scan.rows[1];
  ASSERT_TRUE(row.isTemplate);
  EXPECT_EQ(row.findings.size(), 100u);
  EXPECT_EQ(row.findingsNotListed, 400);
  EXPECT_TRUE(row.error.ends_with("/400 more findings not listed")) << row.error;
  EXPECT_EQ(row.findings.back().line, 101);
}

using testing::Cli;
using testing::CliResult;

TEST(TemplateScanCli, TheSummarySaysWhatTheTemplatesGaveOrWhyNot) {
  TempTree tree;
  const std::string root = tree.Path("game/mods/tm");
  WriteTemplateMod(root, {.objects = 50});
  const CliResult whole = Cli({"--templates", "--archives", "--type", "all", "--summary", "--quiet", root});
  EXPECT_EQ(whole.status, 1);
  EXPECT_NE(whole.err.find("; unused meshes: 2 files, "), std::string::npos) << whole.err;
  EXPECT_EQ(whole.err.find("template references not checked"), std::string::npos) << whole.err;
  const CliResult part = Cli({"--templates", "--summary", "--quiet", root});
  EXPECT_NE(part.err.find("; template references not checked: only the mod root was searched (no --archives)"),
            std::string::npos)
      << part.err;
  EXPECT_EQ(part.err.find("unused meshes"), std::string::npos) << part.err;
  // The rows' kinds in JSON.
  const CliResult json = Cli({"--templates", "--archives", "--only-problems", "--format", "json", root});
  EXPECT_NE(json.out.find("\"path\":\"objects/props/obj_001/obj_001.con\",\"kind\":\"template\","), std::string::npos);
  EXPECT_NE(json.out.find("\"kind\":\"staticmesh\""), std::string::npos);
  EXPECT_NE(
      json.out.find("\"line\":2,\"template\":\"obj_001\",\"kind\":\"StaticMesh\",\"looked_for\":"
                    "\"objects/props/obj_001/Meshes/obj_001.staticmesh\",\"other_kind\":\"\",\"in_if_block\":false"),
      std::string::npos)
      << json.out;
}

// A baseline knows a template's problem by its check, file and template,
// not by its line: lines moving leave it unchanged; mending it makes it gone.
TEST(TemplateScanCli, ABaselineSurvivesLinesMoving) {
  TempTree tree;
  const std::string root = tree.Path("game/mods/tm");
  WriteTemplateMod(root, {.objects = 50});
  const std::string base = tree.Path("base.sarif");
  const CliResult first = Cli({"--templates", "--archives", "--format", "sarif", root});
  std::ofstream(base) << first.out;
  const std::string con = root + "/objects/props/obj_004/obj_004.con";
  std::stringstream text;
  text << std::ifstream(con).rdbuf();
  std::ofstream(con) << "rem moved down a line\n" << text.str();
  const CliResult moved = Cli({"--templates", "--archives", "--summary", "--quiet", "--baseline", base, root});
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_NE(moved.err.find("baseline: 0 new, 10 unchanged, 0 gone"), std::string::npos) << moved.err;
  // Without --templates its problems are not checked, not gone.
  const CliResult without = Cli({"--archives", "--summary", "--quiet", "--baseline", base, root});
  EXPECT_NE(without.err.find("baseline: 0 new, 0 unchanged, 0 gone, 10 not checked (templates not read)"),
            std::string::npos)
      << without.err;
}

}  // namespace
}  // namespace vellmark
