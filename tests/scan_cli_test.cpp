// vellmark-scan end to end, in process and as a program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/scan_cli.h"
#include "support/demo_mod.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

CliResult Cli(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunScanCli(args, {out, err, false});
  return {status, out.str(), err.str()};
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct GoldenCase {
  std::vector<std::string> options;
  const char* golden;
  int status;
};

TEST(ScanCli, DemoModMatchesTheGoldenRows) {
  const GoldenCase cases[] = {
      {{}, "demo-staticmesh.tsv", 1},
      {{"--format", "csv"}, "demo-staticmesh.csv", 1},
      {{"--jobs", "1"}, "demo-staticmesh.tsv", 1},
      {{"--jobs=8", "--format", "json"}, "demo-staticmesh.json", 1},
      {{"--format=json"}, "demo-staticmesh.json", 1},
      {{"--format", "json", "--fast"}, "demo-staticmesh-fast.json", 1},
      {{"--format", "JSON", "--type", "bundledmesh"}, "demo-bundledmesh.json", 0},
      {{"--type=SKINNEDMESH", "--format", "json", "--quiet"}, "demo-skinnedmesh.json", 0},
  };
  for (const GoldenCase& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(VELLMARK_DEMO_MOD);
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, c.status) << c.golden;
    EXPECT_EQ(Replace(r.out, VELLMARK_DEMO_MOD, "MODROOT"),
              ReadText(std::string(VELLMARK_SOURCE_DIR) + "/tests/golden/" + c.golden))
        << c.golden;
  }
}

TEST(ScanCli, ReportsEachUnreadableFileOnStderr) {
  const CliResult r = Cli({VELLMARK_DEMO_MOD});
  EXPECT_EQ(Cli({"--jobs", "8", VELLMARK_DEMO_MOD}).err, r.err);
  EXPECT_EQ(r.err, std::string("LoadMesh: string length 38 does not fit in the 31 bytes left at offset 541 "
                               "(file size 572): ") +
                       VELLMARK_DEMO_MOD + "/objects/buildings/house_broken.staticmesh\n");
}

TEST(ScanCli, SubFolderAndRootForms) {
  const CliResult sub = Cli({"--sub", "objects/props", "--format", "json", VELLMARK_DEMO_MOD});
  EXPECT_EQ(sub.out.substr(0, sub.out.find('\n')),
            std::string("{\"id\":1,\"filename\":\"") + VELLMARK_DEMO_MOD +
                "/objects/props/barrel.staticmesh\",\"size\":539,\"texmem\":0,\"error\":\"mixup: GEOM0 "
                "LOD1/drawcalls: GEOM0 LOD1\",\"ver\":10,\"u2\":\"[0,1][0,1][1,1][2,1]\",\"read_failed\":false}");
  // A start folder below the root that does not exist lists nothing and is clean.
  const CliResult none = Cli({"--sub", "nope", VELLMARK_DEMO_MOD});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "ID\tFilename\tSize\tTexMem\tError\tVer\tu2\tReadFailed\n");
}

TEST(ScanCli, UsageErrorsExitWithTwo) {
  TempTree tree;
  tree.File("file.txt", 3);
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--type", "mesh", VELLMARK_DEMO_MOD},
      {"--format", "xml", VELLMARK_DEMO_MOD},
      {"--bogus", VELLMARK_DEMO_MOD},
      {"--type"},
      {"--fast=1", VELLMARK_DEMO_MOD},
      {"--jobs", "-1", VELLMARK_DEMO_MOD},
      {"--jobs", "two", VELLMARK_DEMO_MOD},
      {"--jobs=", VELLMARK_DEMO_MOD},
      {VELLMARK_DEMO_MOD, VELLMARK_DEMO_MOD},
      {tree.Path("missing")},
      {tree.Path("file.txt")},
      {"--trace"},
  };
  for (const auto& args : bad) {
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err.rfind("vellmark-scan: ", 0), 0u) << r.err;
  }
  const CliResult help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
}

TEST(ScanCli, CleanTreeExitsWithZeroAndQuotesCsvFields) {
  TempTree tree;
  tree.File("a, \"b\".staticmesh",
            testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(10)}}), testing::MeshKind::Static));
  const CliResult r = Cli({"--format", "csv", tree.Root()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(",\"" + tree.Root() + "//a, \"\"b\"\".staticmesh\","), std::string::npos) << r.out;
}

TEST(ScanCli, JsonStaysValidForAnyFileName) {
  TempTree tree;
  const auto mesh = testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(10)}}), testing::MeshKind::Static);
  tree.File("q\"\t\x01\xff.staticmesh", mesh);
  const CliResult r = Cli({"--format", "json", tree.Root()});
  EXPECT_NE(r.out.find("//q\\\"\\t\\u0001\xEF\xBF\xBD.staticmesh\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"read_failed\":false"), std::string::npos) << r.out;
}

TEST(ScanCli, TracePrintsTheLoadersLines) {
  const CliResult ok = Cli({"--trace", std::string(VELLMARK_DEMO_MOD) + "/objects/props/rock.staticmesh"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out.substr(0, 32), "head start at 0\n u1: 0\n version:");
  EXPECT_NE(ok.out.find("\ndone reading 435\nfile size is 435\n\n"), std::string::npos);
  const CliResult fast = Cli({"--trace", "--fast", std::string(VELLMARK_DEMO_MOD) + "/objects/props/rock.staticmesh"});
  EXPECT_EQ(fast.out, ok.out);

  const CliResult bad = Cli({"--trace", std::string(VELLMARK_DEMO_MOD) + "/objects/buildings/house_broken.staticmesh"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("\n>>> error at 541\n>>> filesize 572\n"), std::string::npos);
  EXPECT_EQ(bad.err.rfind("LoadMesh: string length 38", 0), 0u);

  const CliResult missing = Cli({"--trace", "/nonexistent/x.staticmesh"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
}

TEST(ScanCli, TheProgramKeepsItsStreamsApart) {
  const std::string command = std::string(VELLMARK_SCAN_EXE) + " --format json " + VELLMARK_DEMO_MOD + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Replace(out, VELLMARK_DEMO_MOD, "MODROOT"),
            ReadText(std::string(VELLMARK_SOURCE_DIR) + "/tests/golden/demo-staticmesh.json"));
}

TEST(DemoMod, TheCommittedTreeIsWhatTheGeneratorWrites) {
  TempTree tree;
  testing::WriteDemoMod(tree.Root());
  std::vector<std::string> made, committed;
  for (const auto& e : fs::recursive_directory_iterator(tree.Root())) {
    if (e.is_regular_file()) made.push_back(fs::relative(e.path(), tree.Root()).string());
  }
  for (const auto& e : fs::recursive_directory_iterator(VELLMARK_DEMO_MOD)) {
    if (e.is_regular_file()) committed.push_back(fs::relative(e.path(), VELLMARK_DEMO_MOD).string());
  }
  std::sort(made.begin(), made.end());
  std::sort(committed.begin(), committed.end());
  ASSERT_EQ(made, committed);
  for (const std::string& f : made) {
    EXPECT_EQ(ReadText(tree.Root() + "/" + f), ReadText(std::string(VELLMARK_DEMO_MOD) + "/" + f)) << f;
  }
}

}  // namespace
}  // namespace vellmark
