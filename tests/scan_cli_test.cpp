// vellmark-scan end to end, in process and as a program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/scan_cli.h"
#include "report/json_reader.h"
#include "report/rule_help.h"
#include "report/sarif_writer.h"
#include "support/cli_run.h"
#include "support/demo_mod.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "util/path.h"
#include "util/text.h"
#include "window/result_list.h"
#include "window/row_commands.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

using testing::Cli;
using testing::CliResult;

// A final "\n" adds no empty last line, so "a\nb\n" gives two entries, where Screen would give
// three. Empty text gives an empty vector, so a caller that takes back() or [0] relies on the run
// having printed something.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A std::string rather than the bare literal, so that tests can join it to other literals with +
// and compare it with program output.
const std::string kDemo = VELLMARK_DEMO_MOD;

// What a terminal shows for text written to it: "\r" goes to the line's
// start, ESC [ K clears to its end.
std::vector<std::string> Screen(const std::string& text) {
  // The model starts with one empty line and a cursor column. A text that ends in "\n" therefore
  // ends in an empty entry, which lets a test tell "one line and its newline" from a line left
  // unfinished.
  std::vector<std::string> lines(1);
  size_t col = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string& line = lines.back();
    if (text[i] == '\n') {
      lines.emplace_back();
      col = 0;
    } else if (text[i] == '\r') {
      // Only the column moves; the characters stay until they are overwritten or cleared. "abc\rx"
      // shows "xbc", so a progress line that is not cleared would still be seen under what follows
      // it.
      col = 0;
    } else if (text.compare(i, 3, "\x1b[K") == 0) {
      // Here col is at most the line's length, since each character written moves it by one and
      // "\r" sets it to 0; resize thus cuts and does not pad. The sequence has three bytes: two
      // are skipped below, the loop's own step takes the third.
      line.resize(col);
      i += 2;
    } else {
      // Within the line a character replaces the one shown there; at its end it is appended. This
      // is what makes a short text written over a longer one leave the longer one's tail visible.
      if (col < line.size()) line[col] = text[i];
      else line += text[i];
      ++col;
    }
  }
  return lines;
}


// Binary mode and the raw buffer iterators keep the bytes as they are, white space included. A
// file that cannot be opened comes back as an empty string rather than as an error, so callers
// compare against text that is expected to be there.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search goes on behind the inserted text, so a replacement that itself holds the searched
// text is not replaced again. The searched text must not be empty: find would match at every step
// and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// One command line, the golden file its output must equal and the exit status. The mod root is
// appended by the test, so options holds everything but the folder.
struct GoldenCase {
  std::vector<std::string> options;
  const char* golden;
  int status;
};

// The golden files hold the placeholder MODROOT, so they do not depend on where the demo mod lies.
// An intended change of the output needs the golden files changed with it.
TEST(ScanCli, DemoModMatchesTheGoldenRows) {
  // Several cases share one golden file on purpose: the number of jobs, "--jobs=8" against "--jobs
  // 1" and "--format=json" against "--format json" must not change a byte. Status 1 goes with the
  // static meshes, which have findings and an unreadable file; the other two kinds give 0.
  const GoldenCase cases[] = {
      {{}, "demo-staticmesh.tsv", 1},
      {{"--format", "csv"}, "demo-staticmesh.csv", 1},
      {{"--jobs", "1"}, "demo-staticmesh.tsv", 1},
      {{"--jobs=8", "--format", "json"}, "demo-staticmesh.json", 1},
      {{"--format=json"}, "demo-staticmesh.json", 1},
      {{"--format", "json", "--fast"}, "demo-staticmesh-fast.json", 1},
      {{"--format", "JSON", "--type", "bundledmesh"}, "demo-bundledmesh.json", 0},
      {{"--type=SKINNEDMESH", "--format", "json", "--quiet"}, "demo-skinnedmesh.json", 0},
      {{"--format", "sarif"}, "demo-staticmesh.sarif", 1},
      {{"--textures"}, "demo-textures.tsv", 1},
      {{"--textures", "--format", "json", "--jobs", "3"}, "demo-textures.json", 1},
  };
  // The mod root typed with a separator at its end gives the same paths.
  for (const std::string& root : {kDemo, kDemo + "/", kDemo + "//"}) {
    for (const GoldenCase& c : cases) {
      std::vector<std::string> args = c.options;
      args.push_back(root);
      const CliResult r = Cli(args);
      EXPECT_EQ(r.status, c.status) << c.golden;
      // The folder's file URI is replaced first, as a whole: a URI may spell the folder
      // differently from the typed path, with escapes or resolved parts. What is left of the plain
      // path is replaced after that, for all three spellings of the root by kDemo without a
      // separator.
      const std::string out = Replace(Replace(r.out, FolderFileUri(kDemo), "file://MODROOT/"), kDemo, "MODROOT");
      EXPECT_EQ(out, ReadText(std::string(VELLMARK_SOURCE_DIR) + "/tests/golden/" + c.golden)) << c.golden << " " << root;
    }
  }
}

// True when the walk takes path a before path b: folder by folder in byte
// order of the names, a folder's files before its sub folders.
bool WalkOrder(const std::string& a, const std::string& b) {
  // Splits at each "/", so an absolute path starts with an empty part and "//" gives one in the
  // middle. Both paths compared here share the same root, so those parts are equal and get
  // skipped.
  const auto parts = [](const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');) out.push_back(part);
    return out;
  };
  const std::vector<std::string> pa = parts(a), pb = parts(b);
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (pa[i] == pb[i]) continue;
    // At the first part that differs, a part that is its path's last is a file, any other a
    // folder. "a/one.skinnedmesh" against "a/b/four.skinnedmesh" differs at "one.skinnedmesh" and
    // "b": the first is a file, so it comes first although "b" sorts before "o".
    const bool fileA = i + 1 == pa.size(), fileB = i + 1 == pb.size();
    if (fileA != fileB) return fileA;
    return pa[i] < pb[i];
  }
  // Reached when one path is the start of the other or both are equal. Equal paths give false, as
  // the strict ordering that std::stable_sort needs demands.
  return pa.size() < pb.size();
}

// The JSON rows of a run without their IDs, keyed by filename; and the IDs.
struct KindRows {
  // The ID is kept apart because it depends on the run: a run of one kind counts from 1 by itself,
  // so the same mesh has another ID in a run of several kinds, while the rest of its row must be
  // equal.
  std::vector<std::pair<std::string, std::string>> rows;  // filename, the row without "id"
  std::vector<int> ids;
};

KindRows JsonRows(const std::vector<std::string>& args) {
  KindRows got;
  for (const std::string& line : Lines(Cli(args).out)) {
    const size_t comma = line.find(',');
    // The prefix {"id": has six characters, so in {"id":12,... the comma is at 8 and the two
    // characters from 6 on are "12". This relies on "id" being the first member of each row.
    got.ids.push_back(std::stoi(line.substr(6, comma - 6)));  // {"id":N,
    // The key with its colon and opening quote is 12 characters long; the name then runs to the
    // next quote. A name holding an escaped quote would be cut short there, so the trees used with
    // this helper have none.
    const size_t name = line.find("\"filename\":\"") + 12;
    got.rows.emplace_back(line.substr(name, line.find('"', name) - name), line.substr(comma + 1));
  }
  return got;
}

// The expected rows come from the program itself: each kind is scanned alone, the rows are merged
// and put in walk order, and the run of several kinds must give exactly these, numbered in one
// sequence.
TEST(ScanCli, SeveralKindsComeInOneWalkWithOneSequenceOfIds) {
  TempTree tree;
  // Kinds side by side in one folder, and below it, so that the walk order
  // mixes them.
  const auto mesh = [](MeshKind kind) { return testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(10)}}), kind); };
  // The folder "a" holds files of two kinds and a sub folder with the third. Rows grouped by kind,
  // or a sub folder taken before its parent's files, would give another order than the expected
  // one.
  tree.File("a/one.skinnedmesh", mesh(MeshKind::Skinned));
  tree.File("a/two.staticmesh", mesh(MeshKind::Static));
  tree.File("a/b/three.bundledmesh", mesh(MeshKind::Bundled));
  tree.File("a/b/four.skinnedmesh", 3);  // unreadable
  tree.File("a/b/five.txt", 3);
  for (const std::string& root : {kDemo, tree.Root()}) {
    const struct {
      std::string type;
      std::vector<std::string> kinds;
    } cases[] = {
        {"all", {"staticmesh", "bundledmesh", "skinnedmesh"}},
        {"ALL", {"staticmesh", "bundledmesh", "skinnedmesh"}},
        {"StaticMesh, skinnedmesh", {"staticmesh", "skinnedmesh"}},
        {"bundledmesh,bundledmesh", {"bundledmesh"}},
    };
    // The type lists also test the parsing: any case of letters, a space after the comma, and a
    // kind named twice. For "bundledmesh,bundledmesh" one set of rows is expected, so a second
    // pass over the files would show as doubled rows.
    for (const auto& c : cases) {
      std::vector<std::pair<std::string, std::string>> merged;
      for (const std::string& kind : c.kinds) {
        const KindRows one = JsonRows({"--format", "json", "--type", kind, root});
        merged.insert(merged.end(), one.rows.begin(), one.rows.end());
      }
      // The merged rows are grouped by kind at first, since they were appended run by run; this
      // sort brings them into the order of a single walk. The filenames kept beside the rows serve
      // as its key.
      std::stable_sort(merged.begin(), merged.end(), [](const auto& x, const auto& y) { return WalkOrder(x.first, y.first); });
      // One thread and four must agree: rows finished out of order by several loaders still have
      // to come out in walk order.
      for (const char* jobs : {"1", "4"}) {
        const KindRows all = JsonRows({"--format", "json", "--jobs", jobs, "--type", c.type, root});
        EXPECT_EQ(all.rows, merged) << c.type << " " << root;
        // The IDs must be 1, 2, 3 and so on to the number of rows, without a gap or a restart
        // where the kind changes.
        std::vector<int> ids(all.ids.size());
        std::iota(ids.begin(), ids.end(), 1);
        EXPECT_EQ(all.ids, ids) << c.type;
      }
    }
  }
  // Five files were written and four are listed: the unreadable mesh has a row as the others do,
  // the .txt file has none. This also keeps the comparisons above from passing on empty lists for
  // this tree.
  EXPECT_EQ(JsonRows({"--format", "json", "--type", "all", tree.Root()}).rows.size(), 4u);
  // With several kinds asked for, the message names them all, joined by "or", along with the sub
  // folder as it was typed.
  const CliResult none = Cli({"--type", "bundledmesh,skinnedmesh", "--sub", "objects/props", kDemo});
  EXPECT_EQ(none.err, "vellmark-scan: no .bundledmesh or .skinnedmesh file below " + kDemo + " (--sub objects/props)\n");
}

TEST(ScanCli, ReportsEachUnreadableFileOnStderr) {
  // The message's numbers fit together: offset 7735 plus the 31 bytes left is the file size, 7766,
  // and a string of 38 bytes goes past that end. Eight jobs must leave the same text on stderr.
  const CliResult r = Cli({VELLMARK_DEMO_MOD});
  EXPECT_EQ(Cli({"--jobs", "8", VELLMARK_DEMO_MOD}).err, r.err);
  EXPECT_EQ(r.err, std::string("LoadMesh: string length 38 does not fit in the 31 bytes left at offset 7735 "
                               "(file size 7766): ") +
                       VELLMARK_DEMO_MOD + "/objects/buildings/house_broken.staticmesh\n");
}

TEST(ScanCli, ASubFolderStartsTheWalkThere) {
  const CliResult sub = Cli({"--sub", "objects/props", "--format", "json", kDemo});
  // The row is compared up to its load_error member, which leaves the findings that follow out of
  // the test. "path" starts at the mod root and not at the sub folder, so a file keeps its path
  // whichever part of the mod is scanned.
  EXPECT_EQ(sub.out.substr(0, sub.out.find(",\"load_error\"")),
            "{\"id\":1,\"filename\":\"" + kDemo +
                "/objects/props/barrel.staticmesh\",\"path\":\"objects/props/"
                "barrel.staticmesh\",\"kind\":\"staticmesh\",\"size\":1733,\"texmem\":0,\"error\":\"mixup: GEOM0 "
                "LOD1/drawcalls: GEOM0 LOD1\",\"ver\":10,\"u2\":\"[0,1][0,1][1,1][2,1]\",\"read_failed\":false");
  // JSON output has no title line, so four lines are four meshes.
  EXPECT_EQ(Lines(sub.out).size(), 4u);
}

// A sub folder not there as typed is found as the game finds it, without
// case; the rows then give the folder's own name.
TEST(ScanCli, ASubFolderIsFoundWithoutCase) {
  const CliResult exact = Cli({"--sub", "objects/props", kDemo});
  const CliResult other = Cli({"--sub", "Objects/PROPS", kDemo});
  EXPECT_EQ(other.status, exact.status);
  // Equal output means that the rows spell the folder as it is on disk, not as "Objects/PROPS" was
  // typed.
  EXPECT_EQ(other.out, exact.out);
  // The title line and the four meshes of the folder. Without this count, two runs that both
  // listed nothing would pass as equal.
  EXPECT_EQ(Lines(other.out).size(), 5u);
  const CliResult missing = Cli({"--sub", "Objects/nope", kDemo});
  EXPECT_EQ(missing.status, 2);
  // When no folder matches in any case, the message keeps the typed spelling, once as the full
  // path and once as the --sub value.
  EXPECT_EQ(missing.err, "vellmark-scan: not an existing folder: " + kDemo +
                             "/Objects/nope/ (--sub Objects/nope below " + kDemo + ")\n");
}

// Every case must end with status 2, nothing on stdout and a single line on stderr. A script can
// then tell a wrong call from status 1, which stands for what a scan found.
TEST(ScanCli, AStartThatCannotBeRightFailsLoudly) {
  TempTree tree;
  tree.File("objects/readme.txt", 3);
  const struct {
    std::vector<std::string> args;
    std::string err;  // the one line on stderr
  } cases[] = {
      {{"--sub", "nope", kDemo},
       "vellmark-scan: not an existing folder: " + kDemo + "/nope/ (--sub nope below " + kDemo + ")"},
      {{"--sub", "objects/readme.txt", tree.Root()},
       "vellmark-scan: not an existing folder: " + tree.Root() +
           "/objects/readme.txt/ (--sub objects/readme.txt below " + tree.Root() + ")"},
      {{tree.Path("missing")}, "vellmark-scan: not an existing folder: " + tree.Path("missing")},
      {{"--format", "sarif", tree.Path("objects/readme.txt")},
       "vellmark-scan: " + tree.Path("objects/readme.txt") + " is a file, not a folder"},
      // A game root given is checked as the mod root is.
      {{"--archives", "--game-root", tree.Path("gaem"), tree.Root()},
       "vellmark-scan: --game-root: not an existing folder: " + tree.Path("gaem")},
      {{"--archives", "--game-root", tree.Path("objects/readme.txt"), tree.Root()},
       "vellmark-scan: --game-root: " + tree.Path("objects/readme.txt") + " is a file, not a folder"},
      // --trace reads one kind: the one --type names, else the extension's.
      {{"--trace", tree.Path("objects/readme.txt")},
       "vellmark-scan: " + tree.Path("objects/readme.txt") +
           ": its extension names no mesh kind (staticmesh, bundledmesh or skinnedmesh); --type says which kind to "
           "read it as"},
      {{"--trace", "--type", "all", tree.Path("objects/readme.txt")},
       "vellmark-scan: --trace reads the file as one kind; --type names several (try --help)"},
  };
  for (const auto& c : cases) {
    const CliResult r = Cli(c.args, true);  // on a terminal: the progress line is gone
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;  // not even the title line
    // Comparing the screen and not the raw bytes allows a progress line to be drawn as long as it
    // has been cleared. The empty second entry is the line after the message's newline, so nothing
    // may follow it.
    EXPECT_EQ(Screen(r.err), (std::vector<std::string>{c.err, ""}));
  }
}

TEST(ScanCli, SaysWhenNoFileOfTheKindIsThere) {
  TempTree tree;
  tree.File("objects/readme.txt", 3);
  // A wrong path must not pass a CI job: nothing scanned fails unless nothing may.
  const struct {
    std::vector<std::string> failOn;
    int status;
  } cases[] = {{{}, 1}, {{"--fail-on", "findings"}, 1}, {{"--fail-on", "unreadable"}, 1}, {{"--fail-on", "never"}, 0}};
  // The failing statuses come from the empty scan alone, as the folder has no mesh that could be
  // broken; "--fail-on never" is the one choice that lets it pass.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.failOn;
    for (const char* a : {"--type", "skinnedmesh", "--sub", "objects"}) args.push_back(a);
    args.push_back(tree.Root());
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.failOn);
    // The title line is printed even without rows, so a reader of the table still finds its
    // columns.
    EXPECT_EQ(r.out, "ID\tFilename\tSize\tTexMem\tError\tVer\tu2\tReadFailed\tLoadError\n");
    EXPECT_EQ(r.err, "vellmark-scan: no .skinnedmesh file below " + tree.Root() + " (--sub objects)\n");
  }
  // Against a baseline too, which has nothing new to find in an empty run.
  const std::string baseline = tree.Path("baseline.sarif");
  // The temporary stream is closed at the end of this statement, so the runs below find the whole
  // file on disk. The baseline lies in the scanned folder, but its extension is no mesh's, so the
  // scan stays empty.
  std::ofstream(baseline) << Cli({"--format", "sarif", "--fail-on", "never", tree.Root()}).out;
  EXPECT_EQ(Cli({"--baseline", baseline, tree.Root()}).status, 1);
  EXPECT_EQ(Cli({"--baseline", baseline, "--fail-on", "never", tree.Root()}).status, 0);
  // SARIF keeps it as a notification beside an empty list of results.
  const CliResult sarif = Cli({"--format", "sarif", "--type", "skinnedmesh", tree.Root()});
  EXPECT_EQ(sarif.status, 1);
  // executionSuccessful stays true although the exit status is 1: the program ran as asked, and
  // the empty scan is told as a warning.
  EXPECT_NE(sarif.out.find("\"results\":[\n],\"invocations\":[{\"executionSuccessful\":true,"
                           "\"toolExecutionNotifications\":[\n{\"level\":\"warning\",\"message\":{\"text\":"
                           "\"no .skinnedmesh file below " + tree.Root() + ".\"}}"),
            std::string::npos)
      << sarif.out;
}

TEST(ScanCli, SaysWhenNoTextureWasFoundBelowTheModRoot) {
  // One level too deep: the meshes name their textures from the mod's top.
  const CliResult r = Cli({"--format", "json", kDemo + "/objects"});
  // The hint is looked for as the last line because the message about the unreadable mesh, which
  // also lies below this folder, comes before it.
  EXPECT_EQ(Lines(r.err).back(),
            "vellmark-scan: not one of the textures the meshes name was found below the mod root " + kDemo +
                "/objects: it is probably not the folder the texture paths start from, so TexMem is 0");
  const CliResult right = Cli({"--format", "json", kDemo});
  EXPECT_EQ(right.err.find("not one of the textures"), std::string::npos);
}

TEST(ScanCli, TexturesOfFoldersTheModLacksGiveNoHint) {
  // A mod whose meshes name only the base game's textures: its root is right.
  const struct {
    std::vector<std::string> maps;
    // Whether the hint is expected. It depends on a top folder named by a texture path being
    // there: the tree has "objects", so "Objects\Props\..." should have been found, while
    // "Common\..." may belong to another mod and a bare "detail.dds" names no folder.
    bool hint;
  } cases[] = {
      {{"Common\\Textures\\detail.dds", "common/textures/rock_c.dds"}, false},
      {{"Common\\Textures\\detail.dds", "Objects\\Props\\Textures\\own_c.dds"}, true},
      {{"detail.dds"}, false},
  };
  for (const auto& c : cases) {
    TempTree tree;
    MeshState mesh = testing::MakeMesh(11, {{testing::LodOf(10)}});
    // The texture names are put into the mesh before it is written. No texture file is created, so
    // in each case not one of them is found, and the cases differ only in the names.
    mesh.geoms[0].lods[0].mats[0].maps = c.maps;
    tree.File("objects/props/rock.staticmesh", testing::WriteMesh(mesh, testing::MeshKind::Static));
    const CliResult r = Cli({tree.Root()});
    // The index picks the second name where there are two and the first where there is one (1 % 1
    // is 0), so the failure text tells the cases apart.
    EXPECT_EQ(r.err.find("not one of the textures") != std::string::npos, c.hint) << c.maps[1 % c.maps.size()];
    // The hint is advice on stderr and does not change the exit status.
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ScanCli, GatesOnWhatFailOnAndIgnoreSay) {
  // The checks that have findings among the demo mod's static meshes. With all of them ignored,
  // only a file that cannot be read is left to fail the run.
  const std::string all = "nan,duplicate,mixup,drawcalls,polycount,nonfinite";
  // The cases with two --ignore options show that their lists add up. If the second replaced the
  // first, mixup and drawcalls would count again in the last such case and its status would be 1
  // instead of 0.
  const struct {
    std::vector<std::string> args;  // the demo mod is added
    int status;
  } cases[] = {
      {{}, 1},  // findings and an unreadable file
      {{"--fail-on", "never"}, 0},
      {{"--fail-on", "unreadable"}, 1},
      {{"--fail-on=findings", "--ignore", all}, 1},  // the unreadable file still counts
      {{"--sub", "objects/props"}, 1},               // findings, every file read
      {{"--sub", "objects/props", "--fail-on", "unreadable"}, 0},
      {{"--sub", "objects/props", "--ignore", all}, 0},
      {{"--sub", "objects/props", "--ignore", "mixup,drawcalls", "--ignore", "nan"}, 1},  // polycount is left
      {{"--sub", "objects/props", "--ignore", "mixup,drawcalls", "--ignore", "nan,polycount,nonfinite"}, 0},
      {{"--sub", "objects/vehicles", "--type", "bundledmesh"}, 0},
      {{"--sub", "objects/vehicles"}, 1},  // no static mesh there
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(kDemo);
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
  }
  // Ignored checks keep their text in the rows.
  const CliResult ignored = Cli({"--sub", "objects/props", "--ignore", all, kDemo});
  // --ignore takes a check out of the decision about the exit status, not out of the table, so the
  // reader still sees the finding.
  EXPECT_NE(ignored.out.find("\tpolycount: GEOM0 LOD1\t"), std::string::npos);
}

TEST(ScanCli, OnlyProblemsPrintsRowsWithAFindingOrAFailure) {
  const struct {
    std::vector<std::string> args;
    // The IDs are those of the full list, with gaps where rows are left out. Plain --only-problems
    // gives five rows, four with findings and one unreadable; with polycount and duplicate
    // ignored, rows 3 and 7 have nothing left that counts.
    std::vector<std::string> ids;
  } cases[] = {
      {{"--only-problems"}, {"2", "3", "4", "5", "7"}},
      {{"--only-problems", "--ignore", "polycount,duplicate"}, {"2", "4", "5"}},
      {{}, {"1", "2", "3", "4", "5", "6", "7"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(kDemo);
    const std::vector<std::string> lines = Lines(Cli(args).out);
    std::vector<std::string> ids;
    // Starts at 1 to skip the title line; the ID is the text before the first tab.
    for (size_t i = 1; i < lines.size(); ++i) ids.push_back(lines[i].substr(0, lines[i].find('\t')));
    EXPECT_EQ(ids, c.ids) << ::testing::PrintToString(c.args);
  }
}

TEST(ScanCli, EndsWithASummaryOnATerminalOrWhenAsked) {
  // The house and the tower name the same texture: the rows' TexMem counts
  // it twice, the distinct total once.
  const std::string totals =
      "1 unreadable; TexMem summed over rows: 22.0 KiB (22528 bytes); distinct textures: 3 files, "
      "14.0 KiB (14336 bytes)";
  // The two totals differ by 22528 - 14336 = 8192 bytes, the size of the one texture that two
  // meshes share. In KiB they are 22 and 14.
  const std::string summary =
      "vellmark-scan: 7 files, 4 with findings (nan 1, duplicate 1, mixup 1, drawcalls 1, polycount 1, nonfinite 1), " +
      totals;
  const struct {
    std::vector<std::string> args;
    bool terminal;
    // Compared as a prefix, up to its own length: "LoadMesh: " is enough to show that a run
    // without a summary ends with the unreadable file's message.
    std::string last;  // last line on stderr
  } cases[] = {
      {{"--summary"}, false, summary},
      {{}, true, summary},
      {{"--quiet", "--summary"}, true, summary},
      {{"--ignore", "duplicate,polycount", "--summary"},
       false,
       "vellmark-scan: 7 files, 2 with findings (nan 1, mixup 1, drawcalls 1, nonfinite 1), " + totals},
      {{}, false, "LoadMesh: "},
      {{"--quiet"}, true, "LoadMesh: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(kDemo);
    // Reads stderr as lines. A progress line is drawn without a newline, so on a terminal the last
    // entry can hold several cleared texts before the summary.
    const std::string last = Lines(Cli(args, c.terminal).err).back();
    // Progress lines are cleared with "\r\x1b[K"; the summary follows the last of them.
    EXPECT_EQ(last.substr(last.rfind("\x1b[K") == std::string::npos ? 0 : last.rfind("\x1b[K") + 3, c.last.size()), c.last)
        << ::testing::PrintToString(c.args);
  }
}

TEST(ScanCli, TheProgressLineNeverMixesIntoRowsOnATerminal) {
  std::ostringstream terminal, plain;
  const std::vector<std::string> args = {"--summary", kDemo};
  // Rows and messages go into one stream, as they meet on a real terminal; with two streams their
  // order relative to each other would be lost.
  EXPECT_EQ(RunScanCli(args, {terminal, terminal, true, true}), 1);
  EXPECT_EQ(RunScanCli(args, {plain, plain, false, false}), 1);
  // Without this check the comparison below would also pass if no progress line had been drawn at
  // all.
  EXPECT_NE(terminal.str().find("\r\x1b[K0 files: "), std::string::npos);  // progress was drawn
  // After the cursor moves and clearings are played out, the terminal must show the same lines as
  // a run without progress. A row written before the progress line was cleared would keep some of
  // its characters.
  EXPECT_EQ(Screen(terminal.str()), Screen(plain.str()));
}

TEST(ScanCli, ControlCharactersInNamesReachNoTerminal) {
  TempTree tree;
  const auto good = testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(10)}}), testing::MeshKind::Static);
  // Clears the screen, sets the window title, forges a line: each one as a
  // good mesh, an unreadable one and a folder the progress line names.
  tree.File("\x1b[2J\x1b[H/a\x1b]0;pwned\x07.staticmesh", good);
  // The newline in this name is followed by the very words that start a real message, so a name
  // printed raw would look like a second unreadable file.
  tree.File("\x1b[2J\x1b[H/b\nLoadMesh: forged.staticmesh", std::vector<uint8_t>{1, 2, 3});
  for (const std::string format : {"tsv", "csv", "json", "sarif"}) {
    std::ostringstream out, err;
    RunScanCli({"--format", format, "--summary", tree.Root()}, {out, err, true, true});
    // The only escape sequence left is the progress line's own "\r\x1b[K".
    const std::string out2 = out.str();
    // The progress line's own control sequence becomes a newline, so that each progress text
    // stands as a line of its own and whatever escape character is still there came from a name.
    const std::string err2 = Replace(err.str(), "\r\x1b[K", "\n");
    for (const std::string* text : {&out2, &err2}) {
      // The set is built with its length, 3: escape, bell and carriage return. A newline is not in
      // it, because lines end with one; a newline taken from a name is caught by the count of
      // messages below.
      EXPECT_EQ(text->find_first_of(std::string("\x1b\x07\r", 3)), std::string::npos) << format << ": " << *text;
    }
    if (format == "tsv") {
      // Only this format's spelling is pinned here: the characters come out as visible \x1b and
      // \x07. The formats with escapes of their own may write them differently.
      EXPECT_NE(out2.find("/\\x1b[2J\\x1b[H/a\\x1b]0;pwned\\x07.staticmesh\t"), std::string::npos) << out2;
    }
    const std::vector<std::string> errLines = Lines(err2);
    // One file is unreadable, so one line may start with "LoadMesh: ". A raw newline from the
    // file's name would make it two.
    EXPECT_EQ(std::count_if(errLines.begin(), errLines.end(),
                            [](const std::string& l) { return l.rfind("LoadMesh: ", 0) == 0; }),
              1)
        << err2;
    EXPECT_NE(err2.find("/\\x1b[2J\\x1b[H/b\\nLoadMesh: forged.staticmesh"), std::string::npos) << err2;
    // The progress line names the folder being read, so its text has to be escaped as well, not
    // just the names of files.
    EXPECT_NE(err2.find(" files: " + tree.Root() + "/\\x1b[2J\\x1b[H"), std::string::npos) << err2;
  }
}

TEST(ScanCli, TheTraceShowsTheFilesTextsEscaped) {
  TempTree tree;
  MeshState mesh = testing::MakeMesh(11, {{testing::LodOf(10)}});
  // The texture name comes from inside the mesh file, so here the file's content, not its name,
  // carries the control characters.
  mesh.geoms[0].lods[0].mats[0].maps = {"tex\x1b[2J\nforged"};
  tree.File("m.staticmesh", testing::WriteMesh(mesh, testing::MeshKind::Static));
  const CliResult r = Cli({"--trace", tree.Path("m.staticmesh")});
  EXPECT_EQ(r.status, 0);
  // The escaped newline keeps the name on one line of the trace; "forged" does not start a line of
  // its own.
  EXPECT_NE(r.out.find("\n    tex\\x1b[2J\\nforged\n"), std::string::npos) << r.out;
}

TEST(ScanCli, TellsTheVersion) {
  const CliResult r = Cli({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vellmark-scan 1.0.0\n");
}

// A stream whose every write fails, as on a full disk.
class FullDisk : public std::streambuf {
 protected:
  // No buffer is set up, so each character written ends up here or in xsputn. Returning
  // end-of-file tells the ostream that the character was lost, and it marks itself bad.
  int_type overflow(int_type) override { return traits_type::eof(); }
  // Zero characters taken, which the ostream treats as a failed write when it asked for more.
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(ScanCli, AFailedWriteIsReportedAndExitsWithTwo) {
  // One command line for each way to write to stdout: rows, a SARIF document, the version line and
  // a trace. Each must look at the stream's state and not report success.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kDemo}, {"--format", "sarif", kDemo}, {"--version"},
        {"--trace", kDemo + "/objects/props/rock.staticmesh"}}) {
    FullDisk disk;
    std::ostream out(&disk);
    std::ostringstream err;
    EXPECT_EQ(RunScanCli(args, {out, err, false}), 2) << args[0];
    const std::vector<std::string> lines = Lines(err.str());
    ASSERT_FALSE(lines.empty());
    // Only the start of the message is compared, because a reason from the system can follow it;
    // this stream has none to give, the tests with real descriptors check it.
    EXPECT_EQ(lines.back().rfind("vellmark-scan: cannot write to standard output", 0), 0u) << err.str();
  }
}

// How a spawned run ended: its exit status, or -1 if it could not be started or did not exit by
// itself, and what it wrote to stderr.
struct ProgramResult {
  int status;
  std::string err;
};

// Runs vellmark-scan with its stdout on the given descriptor.
ProgramResult RunProgram(const std::vector<std::string>& args, int outFd) {
  TempTree tree;
  const std::string errPath = tree.Path("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Makes outFd the child's stdout before the program starts. The parent keeps its own copy of the
  // descriptor, so the caller is the one to close it.
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all = {VELLMARK_SCAN_EXE};
  all.insert(all.end(), args.begin(), args.end());
  // posix_spawn wants pointers to writable characters, ended by a null pointer. They point into
  // the strings of "all", which must therefore not grow or change before the spawn.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The -1 stays if the spawn fails; it does not read as a normal exit, so the function then
  // returns -1 rather than a status a test might expect.
  int status = -1;
  if (posix_spawn(&pid, VELLMARK_SCAN_EXE, &actions, nullptr, argv.data(), environ) == 0) {
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The stderr file is read while the result is built, before the temporary folder that holds it
  // is removed at the end of the function.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(errPath)};
}

TEST(ScanCli, TheProgramReportsAFullDiskAndAClosedPipe) {
  // A device of Linux whose every write fails with "No space left on device". The test needs it to
  // be there, hence the check below.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const ProgramResult disk = RunProgram({"--format", "json", kDemo}, full);
  ::close(full);
  EXPECT_EQ(disk.status, 2);
  EXPECT_NE(disk.err.find("vellmark-scan: cannot write to standard output: No space left on device\n"),
            std::string::npos)
      << disk.err;

  // The reading end is closed before the program starts. If it were still open, the child would
  // inherit it, the pipe would have a reader, and small writes would succeed.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // nobody reads
  const ProgramResult pipe = RunProgram({"--format", "json", kDemo}, fds[1]);
  ::close(fds[1]);
  // Status 2 also shows that the program ended by itself: a process killed by the signal for a
  // broken pipe has no exit status, and RunProgram would give -1.
  EXPECT_EQ(pipe.status, 2);
  EXPECT_NE(pipe.err.find("vellmark-scan: cannot write to standard output: Broken pipe\n"), std::string::npos)
      << pipe.err;
}

// Runs vellmark-scan under an address-space limit of limitMiB, stdout and
// stderr to files.
CliResult RunLimited(const std::vector<std::string>& args, int limitMiB) {
  TempTree tree;
  const std::string outPath = tree.Path("stdout.txt"), errPath = tree.Path("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // prlimit sets the limit and then runs the program in its own place, so the status waited for is
  // the scan's. The limit is in bytes: 400 MiB is 400 << 20 = 419430400. The 64-bit type keeps
  // limits of 2048 MiB and more from overflowing.
  std::vector<std::string> all = {"prlimit", "--as=" + std::to_string(int64_t{limitMiB} << 20), "--",
                                  VELLMARK_SCAN_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  // The "p" form searches PATH for prlimit. As in RunProgram, a failed spawn leaves the status at
  // -1.
  if (posix_spawnp(&pid, "prlimit", &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(outPath), ReadText(errPath)};
}

// A sanitizer reserves terabytes of address space for its shadow memory,
// which an address-space limit does not leave it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// This compiler tells about sanitizers through __has_feature. The test needs its own nested #if: a
// compiler without that operator could not parse the line even if a defined() stood before it.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
// Neither way of asking is there, so the build is taken as an ordinary one and the memory test
// runs.
constexpr bool kSanitized = false;
#endif

TEST(ScanCli, SparseFilesClaimingGigabytesScanWithinAFewHundredMiB) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
  TempTree tree;
  const auto good = testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(10)}}), testing::MeshKind::Static);
  tree.File("a-good.staticmesh", good);
  // 2 GiB of vertex floats (2^29 - 64 vertices of 4 bytes) in a file that
  // holds its header alone and a hole: the block streams, and the file loads.
  testing::ByteWriter floats;
  // The block takes (2^29 - 64) * 4 = 2147483392 bytes and the fields written here 41, together
  // 2147483433. That stays below the file's 2147483648 bytes, so the claimed count is one the file
  // really can hold.
  floats.I32(0).I32(11).I32(0).I32(0).I32(0).U8(0).I32(0).I32(0).I32(4).I32(4).I32((1 << 29) - 64);
  tree.File("b-floats.staticmesh", floats.bytes);
  // Growing a file fills it with zeros, which a file system with sparse files does not store. The
  // shift is done in 64 bits since 2 << 30 does not fit an int.
  fs::resize_file(tree.Path("b-floats.staticmesh"), int64_t{2} << 30);
  // 2^28 geoms: 8 GiB of records from a 2 GiB hole. It cannot be held: a
  // ReadFailed row that says so.
  testing::ByteWriter geoms;
  // The last field is the geom count, 2^28 = 268435456, the number that comes back in the expected
  // error text.
  geoms.I32(0).I32(11).I32(0).I32(0).I32(0).U8(0).I32(1 << 28);
  tree.File("c-geoms.staticmesh", geoms.bytes);
  fs::resize_file(tree.Path("c-geoms.staticmesh"), int64_t{2} << 30);
  tree.File("d-good.staticmesh", good);

  // With one loader and with two the limit is the same, so memory use may not grow with the
  // claimed sizes for either.
  for (const char* jobs : {"1", "2"}) {
    // 400 MiB of address space is far less than either 2 GiB file, so reading or mapping one of
    // them whole would fail the run.
    const CliResult r = RunLimited({"--jobs", jobs, "--format", "csv", tree.Root()}, 400);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> rows = Lines(r.out);
    // The title line and four rows. The good mesh that sorts last shows that the scan went on
    // after the two huge files.
    ASSERT_EQ(rows.size(), 5u) << r.out << r.err;
    const char* expected[] = {
        "/a-good.staticmesh,357,0,,11,\"[0,0]\",0,\n",
        "/b-floats.staticmesh,2147483648,0,,11,,0,\n",
        "/c-geoms.staticmesh,0,0,,11,,1,geomnum 268435456 takes the mesh past the 32 MiB its records may hold ",
        "/d-good.staticmesh,357,0,,11,\"[0,0]\",0,\n",
    };
    for (size_t i = 0; i < 4; ++i) {
      // The newline that Lines removed is put back, so an expected text ending in "\n" must match
      // up to the row's end. The text for the geoms has none, since the message goes on behind it.
      EXPECT_NE((rows[i + 1] + "\n").find(expected[i]), std::string::npos) << rows[i + 1];
    }
  }
}

TEST(ScanCli, AUsageErrorIsOneLineThatPointsToHelp) {
  const struct {
    std::vector<std::string> args;
    // The whole line expected, or null where only the general form is checked: status 2, no stdout
    // and one line that ends by pointing to --help.
    const char* line;
  } cases[] = {
      {{}, "vellmark-scan: no MODROOT given (try --help)"},
      {{"--type", "mesh", kDemo},
       "vellmark-scan: unknown mesh kind: mesh (StaticMesh, BundledMesh, SkinnedMesh or all) (try --help)"},
      {{"--type", "staticmesh, skinned", kDemo},
       "vellmark-scan: unknown mesh kind: skinned (StaticMesh, BundledMesh, SkinnedMesh or all) (try --help)"},
      {{"--type", "staticmesh,", kDemo},
       "vellmark-scan: unknown mesh kind:  (StaticMesh, BundledMesh, SkinnedMesh or all) (try --help)"},
      {{"--type", "all,staticmesh", kDemo},
       "vellmark-scan: unknown mesh kind: all (StaticMesh, BundledMesh, SkinnedMesh or all) (try --help)"},
      {{"--format", "xml", kDemo}, "vellmark-scan: unknown format: xml (tsv, csv, json, sarif or html) (try --help)"},
      {{"--bogus", kDemo}, "vellmark-scan: unknown option: --bogus (try --help)"},
      {{"--type"}, "vellmark-scan: --type needs a value (try --help)"},
      {{"--fast=1", kDemo}, "vellmark-scan: --fast takes no value (try --help)"},
      {{"--summary=yes", kDemo}, "vellmark-scan: --summary takes no value (try --help)"},
      {{kDemo, kDemo}, nullptr},
      {{"--fail-on", "always", kDemo},
       "vellmark-scan: unknown --fail-on value: always (never, unreadable or findings) (try --help)"},
      {{"--ignore", "nan,drawcall", kDemo},
       "vellmark-scan: unknown check: \"drawcall\" "
       "(nan, duplicate, mixup, drawcalls, polycount, range, triangles, index, texture-file, texture-size, "
       "texture-missing, nonfinite, template-mesh, template-collision, template-geometry, template-collision-name, "
       "template-include, lod-distance or unused-mesh) "
       "(try --help)"},
      {{"--ignore=", kDemo},
       "vellmark-scan: unknown check: \"\" "
       "(nan, duplicate, mixup, drawcalls, polycount, range, triangles, index, texture-file, texture-size, "
       "texture-missing, nonfinite, template-mesh, template-collision, template-geometry, template-collision-name, "
       "template-include, lod-distance or unused-mesh) "
       "(try --help)"},
      {{"--trace"}, "vellmark-scan: no FILE given (try --help)"},
      {{"--baseline", kDemo}, "vellmark-scan: no MODROOT given (try --help)"},
      {{"--baseline=", kDemo}, "vellmark-scan: --baseline needs a file (try --help)"},
      {{"--trace", "--format", "json", kDemo + "/objects/props/rock.staticmesh"},
       "vellmark-scan: --trace prints text lines only; --format does not apply to it (try --help)"},
      {{"--trace", "--textures", kDemo + "/objects/props/rock.staticmesh"},
       "vellmark-scan: --trace prints text lines only; --textures does not apply to it (try --help)"},
      {{"--textures", "--format", "sarif", kDemo},
       "vellmark-scan: --textures prints tsv, csv or json; SARIF's results stay one per mesh (try --help)"},
      {{"--textures", "--format", "html", kDemo},
       "vellmark-scan: --textures prints tsv, csv or json; the HTML report holds the textures' table already (try "
       "--help)"},
      {{"--textures", "--only-new", "--baseline", "base.sarif", kDemo},
       "vellmark-scan: --only-new prints mesh rows; --textures does not apply to it (try --help)"},
      {{"--sub", "../..", kDemo},
       "vellmark-scan: --sub must name a folder below MODROOT, and ../.. does not: its \"..\" leads out of the mod "
       "root (try --help)"},
      {{"--sub=/etc", kDemo},
       "vellmark-scan: --sub must name a folder below MODROOT, and /etc does not: it is an absolute path (try --help)"},
  };
  // The kind lists show finer rules: an empty name after a trailing comma is an unknown kind, and
  // "all" is accepted alone but not as part of a list.
  for (const auto& c : cases) {
    const CliResult r = Cli(c.args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_TRUE(r.out.empty());
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(r.err.ends_with(" (try --help)\n")) << r.err;
    if (c.line != nullptr) {
      EXPECT_EQ(r.err, std::string(c.line) + "\n");
    }
  }
  const CliResult help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
  // A sample of the options is looked for here; that the help names the full set is compared with
  // the manual page and the README further down.
  for (const char* option : {"--format F", "sarif", "--fail-on WHAT", "--ignore CHECKS", "--only-problems", "--summary",
                             "--version", "--type KINDS", "--baseline FILE"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

TEST(ScanCli, CleanTreeExitsWithZeroAndQuotesCsvFields) {
  TempTree tree;
  tree.File("a, \"b\".staticmesh",
            testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(10)}}), testing::MeshKind::Static));
  const CliResult r = Cli({"--format", "csv", tree.Root()});
  EXPECT_EQ(r.status, 0);
  // A field with a comma or a quote is put in quotes and its own quotes are doubled. The two
  // slashes are how a file directly in the mod root is listed; one in a sub folder has a single
  // slash there.
  EXPECT_NE(r.out.find(",\"" + tree.Root() + "//a, \"\"b\"\".staticmesh\","), std::string::npos) << r.out;
}

TEST(ScanCli, JsonStaysValidForAnyFileName) {
  TempTree tree;
  const auto mesh = testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(10)}}), testing::MeshKind::Static);
  // Four characters that JSON treats differently: a quote, a tab, a control character without a
  // short escape, and the byte 0xFF, which is not valid UTF-8 anywhere.
  tree.File("q\"\t\x01\xff.staticmesh", mesh);
  const CliResult r = Cli({"--format", "json", tree.Root()});
  // The bytes EF BF BD are U+FFFD, the replacement character, in UTF-8. It stands for the invalid
  // byte, so the output can be parsed, though this name no longer leads back to the file.
  EXPECT_NE(r.out.find("//q\\\"\\t\\u0001\xEF\xBF\xBD.staticmesh\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"read_failed\":false"), std::string::npos) << r.out;
}

// Links: each skipped folder is named on stderr and counted in the
// summary; a name holding "\\" is listed under its real name in every format.
TEST(ScanCli, NamesSkippedFolderLinksAndKeepsRealNames) {
  TempTree tree;
  const auto mesh = testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(10)}}), testing::MeshKind::Static);
  // On this platform a backslash is an ordinary character of a file name. The scan must not take
  // it for a separator in what it lists, or it would name a folder "back" that does not exist.
  tree.File("mod/back\\slash.staticmesh", mesh);
  tree.Folder("outside");
  // Two links that must not be followed, for different reasons: this one leaves the mod root, the
  // next points to its own folder and would make the walk go round without end.
  std::filesystem::create_directory_symlink(tree.Path("outside"), tree.Path("mod/out"));
  std::filesystem::create_directory_symlink(".", tree.Path("mod/self"));
  const std::string mod = tree.Path("mod");
  const CliResult tsv = Cli({"--summary", mod});
  EXPECT_EQ(tsv.status, 1);
  EXPECT_NE(tsv.out.find("\t" + mod + "//back\\slash.staticmesh\t"), std::string::npos) << tsv.out;
  const std::vector<std::string> err = Lines(tsv.err);
  ASSERT_EQ(err.size(), 4u) << tsv.err;
  EXPECT_EQ(err[1], "vellmark-scan: skipped a folder link that leads out of the mod root (to " + tree.Path("outside") +
                        "): " + mod + "/out/");
  // The message gives the real folder the link leads to, so the expected text uses the canonical
  // path, which can differ from the typed one if the temporary folder is itself behind a link.
  EXPECT_EQ(err[2], "vellmark-scan: skipped a folder walked already (it is " + std::filesystem::canonical(mod).string() +
                        "): " + mod + "/self/");
  EXPECT_TRUE(err[3].ends_with(", 2 folders skipped (links)")) << err[3];

  const CliResult json = Cli({"--format", "json", mod});
  EXPECT_NE(json.out.find("\"filename\":\"" + mod + "//back\\\\slash.staticmesh\""), std::string::npos) << json.out;
  const CliResult sarif = Cli({"--format", "sarif", mod});
  // In a URI the backslash is escaped as %5C; JSON's filename doubles it instead. Both stand for
  // the same single character.
  EXPECT_NE(sarif.out.find("\"uri\":\"back%5Cslash.staticmesh\""), std::string::npos) << sarif.out;
  EXPECT_NE(sarif.out.find("skipped a folder link that leads out of the mod root"), std::string::npos);
}

TEST(ScanCli, TracePrintsTheLoadersLines) {
  const CliResult ok = Cli({"--trace", std::string(VELLMARK_DEMO_MOD) + "/objects/props/rock.staticmesh"});
  EXPECT_EQ(ok.status, 0);
  // Without --type the kind is guessed from the extension, and stderr says so; stdout keeps the
  // trace alone.
  EXPECT_EQ(ok.err, "vellmark-scan: reading it as StaticMesh, the kind its extension names\n");
  // The first 32 characters are the two lines before the version and the version's label. They
  // serve again below, where the same file is read as another kind.
  EXPECT_EQ(ok.out.substr(0, 32), "head start at 0\n u1: 0\n version:");
  EXPECT_NE(ok.out.find("\ndone reading 2829\nfile size is 2829\n\n"), std::string::npos);
  const CliResult fast = Cli({"--trace", "--fast", std::string(VELLMARK_DEMO_MOD) + "/objects/props/rock.staticmesh"});
  // Fast mode does not change a trace; all loader lines are still printed.
  EXPECT_EQ(fast.out, ok.out);

  const CliResult bad = Cli({"--trace", std::string(VELLMARK_DEMO_MOD) + "/objects/buildings/house_broken.staticmesh"});
  EXPECT_EQ(bad.status, 1);
  // The same offset and size that the scan's message gives for this file, so a trace can be used
  // to look up where a scan failed.
  EXPECT_NE(bad.out.find("\n>>> error at 7735\n>>> filesize 7766\n"), std::string::npos);
  EXPECT_NE(bad.err.find("\nLoadMesh: string length 38"), std::string::npos) << bad.err;

  // Read as the kind --type names, which need not say so: a static mesh's
  // bytes read as a skinned mesh fail where the layouts part.
  const CliResult skinned =
      Cli({"--trace", "--type", "SkinnedMesh", std::string(VELLMARK_DEMO_MOD) + "/objects/props/rock.staticmesh"});
  EXPECT_EQ(skinned.status, 1);
  EXPECT_EQ(skinned.err.rfind("LoadMesh: ", 0), 0u) << skinned.err;
  // Both readings agree on the start of the header, which shows that the loader really began and
  // failed later, not before the first field.
  EXPECT_EQ(skinned.out.substr(0, 32), ok.out.substr(0, 32));
  EXPECT_NE(skinned.out, ok.out);

  const CliResult missing = Cli({"--trace", "/nonexistent/x.staticmesh"});
  // A file that cannot be opened counts as a failed read, status 1, unlike a missing folder for a
  // scan, which is 2.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
}

TEST(ScanCli, TheProgramKeepsItsStreamsApart) {
  // The shell drops stderr, so only stdout reaches the pipe. A message that slipped into stdout
  // would break the comparison with the golden file. The paths go into the command unquoted and so
  // must hold no white space.
  const std::string command = std::string(VELLMARK_SCAN_EXE) + " --format json " + VELLMARK_DEMO_MOD + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // pclose waits for the shell and returns a wait status, not an exit code, so it has to be taken
  // apart with the macros below.
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Replace(out, VELLMARK_DEMO_MOD, "MODROOT"),
            ReadText(std::string(VELLMARK_SOURCE_DIR) + "/tests/golden/demo-staticmesh.json"));
}

// Where each problem of a run's output stands against its baseline, one
// "STATE PATH CHECK GEOM/LOD" line each, sorted; the same lines for JSON
// Lines and SARIF. SARIF's absent results come as "absent ...".
std::vector<std::string> BaselineStates(const std::string& out) {
  std::vector<std::string> states;
  // A problem without a place in the mesh, such as an unreadable file, gets -1/-1; one in the
  // first geom's second LOD gets 0/1.
  const auto place = [](const JsonValue& v) {
    return Decimal(v.IntegerAt("geom").value_or(-1)) + "/" + Decimal(v.IntegerAt("lod").value_or(-1));
  };
  // A null state, from a run without a baseline, becomes "(none)", so such output can go through
  // the same function and be counted.
  const auto line = [](const std::string* state, const std::string& path, const std::string& check, const std::string& where) {
    return (state != nullptr ? *state : std::string("(none)")) + " " + path + " " + check + " " + where;
  };
  std::string error;
  // The format is told from the first bytes: a SARIF document opens with its $schema member, any
  // other text is taken as JSON Lines.
  if (out.starts_with("{\"$schema\"")) {
    const std::optional<JsonValue> log = ParseJson(out, error);
    EXPECT_TRUE(log) << error;
    // The function returns a value, so the ASSERT macros, which need a void function, cannot be
    // used; a failed EXPECT and an early return stand in for them.
    if (!log) return states;
    for (const JsonValue& r : log->Find("runs")->items.front().Find("results")->items) {
      const JsonValue& artifact =
          *r.Find("locations")->items.front().Find("physicalLocation")->Find("artifactLocation");
      const JsonValue* properties = r.Find("properties");
      states.push_back(line(r.StringAt("baselineState"), *artifact.StringAt("uri"), *r.StringAt("ruleId"),
                            properties != nullptr ? place(*properties) : "-1/-1"));
    }
  } else {
    for (const std::string& text : Lines(out)) {
      const std::optional<JsonValue> row = ParseJson(text, error);
      EXPECT_TRUE(row) << error;
      if (!row) continue;
      const std::string path = *row->StringAt("path");
      // An unreadable file has no findings to carry a state, so the row itself carries it. It is
      // written as a line of its own under the name "unreadable", to match what SARIF gives as a
      // rule.
      if (row->Find("read_failed")->boolean) {
        states.push_back(line(row->StringAt("baseline"), path, "unreadable", "-1/-1"));
      }
      for (const JsonValue& f : row->Find("findings")->items) {
        states.push_back(line(f.StringAt("baseline"), path, *f.StringAt("check"), place(f)));
      }
    }
  }
  // Sorted, so that tests compare which problems there are and not the order a format lists them
  // in.
  std::sort(states.begin(), states.end());
  return states;
}

void CopyDemoTo(const std::string& folder) {
  // The parents are created first because fs::copy makes only the last folder of a path. Files
  // that are already there would make the copy fail, so each caller gives a folder without them.
  fs::create_directories(folder);
  fs::copy(VELLMARK_DEMO_MOD, folder, fs::copy_options::recursive);
}

void WriteText(const std::string& path, const std::string& text) {
  // The stream is closed at the end of the statement, so a run started next sees all of the text.
  // The parent folder must exist; a file of that name is overwritten.
  std::ofstream(path, std::ios::binary) << text;
}

// Each case changes a fresh copy of the demo mod and compares it with a baseline of the original.
// Both baseline formats and both output formats are used, four runs a case, and all must agree.
TEST(ScanCliBaseline, TellsNewUnchangedAndGoneProblems) {
  TempTree work;
  const std::string before = work.Path("before/mod");
  CopyDemoTo(before);
  // Baselines of every kind, in both formats; the SARIF one made by the
  // program itself, so that it is read back as a CI job reads it.
  const CliResult sarif = Cli({"--format", "sarif", "--type", "all", before});
  const CliResult json = Cli({"--format", "json", "--type", "all", before});
  ASSERT_EQ(sarif.status, 1);
  WriteText(work.Path("base.sarif"), sarif.out);
  WriteText(work.Path("base.json"), json.out);
  // Kept for its length: a run over the unchanged mod must later give exactly this many problems,
  // each marked unchanged.
  const std::vector<std::string> all = BaselineStates(json.out);  // states "(none)"

  const auto mesh = [](std::vector<testing::LodDesc> lods) {
    return testing::WriteMesh(testing::MakeMesh(11, {lods}), MeshKind::Static);
  };
  const struct {
    const char* name;
    std::function<void(const std::string& mod)> change;
    std::vector<std::string> args;
    // A problem is known by path, check and place. A renamed file, or a finding that moves to
    // another LOD, therefore shows twice: absent under the old name or place and new under the new
    // one.
    std::vector<std::string> changed;  // the states other than unchanged
    // With a baseline only new problems fail the run. Where problems are unchanged or gone the
    // status is 0, although the mod still has findings and an unreadable file.
    int status;
    // In the last case the baseline's seven problems split into three unchanged, one gone and
    // three not checked. The removed crate had a nan and a nonfinite finding: nonfinite is gone,
    // while nan was ignored and so counts as not checked.
    std::string notChecked;  // what the summary adds after the gone ones
  } cases[] = {
      {"same mod in another folder", [](const std::string&) {}, {"--type", "all"}, {}, 0, ""},
      {"renamed file",
       [](const std::string& mod) {
         fs::rename(mod + "/objects/props/rock.staticmesh", mod + "/objects/props/stone.staticmesh");
       },
       {},
       {"absent objects/props/rock.staticmesh polycount 0/1", "new objects/props/stone.staticmesh polycount 0/1"},
       1,
       ""},
      {"the finding moved to another LOD",
       [&](const std::string& mod) {
         // LODs of 300, 200 and 150 polygons: the last LOD is now number 2, and the polycount
         // finding goes to it.
         testing::WriteFile(mod + "/objects/props/rock.staticmesh",
                            mesh({testing::LodOf(300), testing::LodOf(200), testing::LodOf(150)}));
       },
       {},
       {"absent objects/props/rock.staticmesh polycount 0/1", "new objects/props/rock.staticmesh polycount 0/2"},
       1,
       ""},
      {"a mesh mended",
       [&](const std::string& mod) {
         testing::WriteFile(mod + "/objects/props/barrel.staticmesh", mesh({testing::LodOf(200), testing::LodOf(50)}));
       },
       {},
       {"absent objects/props/barrel.staticmesh drawcalls 0/1", "absent objects/props/barrel.staticmesh mixup 0/1"},
       0,
       ""},
      {"one more broken mesh",
       [](const std::string& mod) { WriteText(mod + "/objects/props/wall.staticmesh", "xyz"); },
       {"--type", "staticmesh,bundledmesh,skinnedmesh"},
       {"new objects/props/wall.staticmesh unreadable -1/-1"},
       1,
       ""},
      {"the unreadable file mended",
       [](const std::string& mod) { fs::remove(mod + "/objects/buildings/house_broken.staticmesh"); },
       {},
       {"absent objects/buildings/house_broken.staticmesh unreadable -1/-1"},
       0,
       ""},
      // What the run does not look at is not gone but not checked: other
      // folders, checks left out.
      {"a part of the mod",
       [](const std::string& mod) { fs::remove(mod + "/objects/props/crate.staticmesh"); },
       {"--sub", "objects/props", "--ignore", "nan"},
       {"absent objects/props/crate.staticmesh nonfinite -1/-1"},
       0,
       ", 3 not checked (outside the sub folder 2, checks ignored 1)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A folder of its own for each case, with a name other than the baseline's, shows that
    // problems are matched by their path below the mod root. The space checks that URIs are
    // escaped and read back alike.
    const std::string mod = work.Path("after" + Decimal(n++) + "/my mod");
    CopyDemoTo(mod);
    c.change(mod);
    std::vector<std::string> outputs;
    for (const char* base : {"base.sarif", "base.json"}) {
      for (const char* format : {"json", "sarif"}) {
        std::vector<std::string> args = {"--format", format, "--baseline", work.Path(base), "--summary"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(mod);
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, c.status) << c.name << " " << base << " " << format << "\n" << r.err;
        std::vector<std::string> states = BaselineStates(r.out), changed;
        // Counted from the output itself, then compared with the numbers the summary states, so
        // the two cannot drift apart.
        int64_t added = 0, unchanged = 0, gone = 0;
        for (const std::string& state : states) {
          if (state.starts_with("unchanged ")) ++unchanged;
          else changed.push_back(state);
          added += state.starts_with("new ");
          gone += state.starts_with("absent ");
        }
        // JSON lists no absent ones: SARIF's are compared.
        if (std::string(format) == "json") {
          // JSON output leaves the gone problems out, while the summary still counts them; the
          // expected number is taken from the case's list.
          for (const std::string& state : c.changed) {
            if (state.starts_with("absent ")) ++gone;
          }
          std::erase_if(changed, [](const std::string& x) { return x.starts_with("absent "); });
          std::vector<std::string> expected = c.changed;
          std::erase_if(expected, [](const std::string& x) { return x.starts_with("absent "); });
          EXPECT_EQ(changed, expected) << c.name << " " << base;
        } else {
          EXPECT_EQ(changed, c.changed) << c.name << " " << base;
        }
        // The newline at the end of the expected text matters: where nothing went unchecked, the
        // summary must stop after "gone".
        EXPECT_NE(r.err.find("; baseline: " + Decimal(added) + " new, " + Decimal(unchanged) + " unchanged, " +
                             Decimal(gone) + " gone" + c.notChecked + "\n"),
                  std::string::npos)
            << c.name << " " << base << " " << format << "\n"
            << r.err;
        outputs.push_back(r.out);
      }
    }
    // A SARIF and a JSON baseline give the same output.
    EXPECT_EQ(outputs[0], outputs[2]) << c.name;
    // The outer loop is over baselines and the inner over output formats, so entries 0 and 2 are
    // JSON, 1 and 3 SARIF, each pair made from the two baselines.
    EXPECT_EQ(outputs[1], outputs[3]) << c.name;
  }
  // Against its own baseline, in its own folder, nothing is new.
  const CliResult same = Cli({"--format", "json", "--type", "all", "--baseline", work.Path("base.json"), before});
  EXPECT_EQ(same.status, 0);
  // The count is compared as well as the states, for a run that lost problems would otherwise pass
  // with the rest unchanged.
  EXPECT_EQ(BaselineStates(same.out).size(), all.size());
  for (const std::string& state : BaselineStates(same.out)) EXPECT_TRUE(state.starts_with("unchanged ")) << state;
  // A baseline made from a run against a baseline: its absent results are
  // not problems of that run.
  const std::string mended = work.Path("after3/my mod");
  // The folder "after3" is the copy in which the barrel was mended, the case at index 3; a case
  // put in before it would shift the number. Of the seven problems two are gone, and this output
  // lists them as absent.
  const CliResult second = Cli({"--format", "sarif", "--baseline", work.Path("base.sarif"), mended});
  WriteText(work.Path("second.sarif"), second.out);
  const CliResult third = Cli({"--format", "sarif", "--summary", "--baseline", work.Path("second.sarif"), mended});
  EXPECT_EQ(third.status, 0);
  // Five, the problems that are still there. If the absent results of the second log were read as
  // problems, this run would report two as gone again.
  EXPECT_NE(third.err.find("baseline: 0 new, 5 unchanged, 0 gone"), std::string::npos) << third.err;
}

// A run that looks at less than its baseline's run did mends nothing: what
// it did not look for is not checked, never gone (nor absent in SARIF).
TEST(ScanCliBaseline, ARunThatLooksAtLessReportsNothingGone) {
  TempTree work;
  const std::string mod = work.Path("mod");
  CopyDemoTo(mod);
  // The full run holds seven problems. In the first three cases below, the unchanged and the not
  // checked ones add up to it: 5 + 2 twice, then 0 + 7.
  WriteText(work.Path("full.sarif"), Cli({"--format", "sarif", "--type", "all", mod}).out);
  const struct {
    std::vector<std::string> args;
    std::string tally;
  } cases[] = {
      {{"--fast", "--type", "all"}, "baseline: 0 new, 5 unchanged, 0 gone, 2 not checked (Fast Mode)\n"},
      {{"--sub", "objects/props"}, "baseline: 0 new, 5 unchanged, 0 gone, 2 not checked (outside the sub folder)\n"},
      {{"--type", "bundledmesh,skinnedmesh"},
       "baseline: 0 new, 0 unchanged, 0 gone, 7 not checked (kinds not scanned)\n"},
      // A problem of a check left out that is found again is not counted.
      {{"--ignore", "nan,polycount", "--type", "all"}, "baseline: 0 new, 5 unchanged, 0 gone\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--format", "sarif", "--summary", "--baseline", work.Path("full.sarif")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(mod);
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, 0) << c.args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find("; " + c.tally), std::string::npos) << c.args[0] << "\n" << r.err;
    // A SARIF viewer would take an absent result as mended, so a narrower run must not write one
    // for what it did not look at.
    EXPECT_EQ(r.out.find("\"absent\""), std::string::npos) << c.args[0];
  }
}

// The log of a run against a baseline names each new problem before the
// summary, the first 50 of them, whether or not the summary is shown.
TEST(ScanCliBaseline, TheLogNamesWhatIsNew) {
  TempTree work;
  const std::string mod = work.Path("mod");
  CopyDemoTo(mod);
  WriteText(work.Path("base.sarif"), Cli({"--format", "sarif", mod}).out);
  // Against its own baseline the run has nothing to name, which shows that the lines found below
  // come from the two files added next.
  EXPECT_EQ(Cli({"--baseline", work.Path("base.sarif"), mod}).err.find("vellmark-scan: new: "), std::string::npos);

  WriteText(mod + "/objects/props/wall.staticmesh", "xyz");
  // The copy has the same content as a mesh the baseline knows, but another path, so its finding
  // is new.
  fs::copy_file(mod + "/objects/props/rock.staticmesh", mod + "/objects/props/rock2.staticmesh");
  const CliResult two = Cli({"--baseline", work.Path("base.sarif"), mod});
  EXPECT_EQ(two.status, 1);
  const std::vector<std::string> lines = Lines(two.err);
  std::vector<std::string> named;
  for (const std::string& line : lines) {
    if (line.starts_with("vellmark-scan: new: ")) named.push_back(line);
  }
  ASSERT_EQ(named.size(), 2u) << two.err;
  // The limit in the text follows from the mesh: with two LODs the last may keep half of LOD 0,
  // 400 / 2 = 200, and it has 300.
  EXPECT_EQ(named[0],
            "vellmark-scan: new: objects/props/rock2.staticmesh: polycount: GEOM0 LOD1: The last LOD, LOD 1, keeps 300 "
            "of the 400 polygons of LOD 0; with 2 LODs it may keep at most 200");
  EXPECT_EQ(named[1].rfind("vellmark-scan: new: objects/props/wall.staticmesh: unreadable: ", 0), 0u) << named[1];

  // Sixty more broken files make 62 new problems with the two from before: 50 are named and the
  // remaining 12 are given as a number.
  for (int i = 0; i < 60; ++i) WriteText(mod + "/objects/props/w" + Decimal(100 + i) + ".staticmesh", "xyz");
  const CliResult many = Cli({"--summary", "--baseline", work.Path("base.sarif"), mod});
  const std::vector<std::string> all = Lines(many.err);
  const auto more = std::find(all.begin(), all.end(), "vellmark-scan: new: and 12 more");
  ASSERT_NE(more, all.end()) << many.err;
  // The range ends before the "and 12 more" line, which starts with the same words and would make
  // the count 51.
  EXPECT_EQ(
      std::count_if(all.begin(), more, [](const std::string& l) { return l.starts_with("vellmark-scan: new: "); }), 50);
  // The summary comes after them.
  ASSERT_NE(more + 1, all.end());
  EXPECT_NE((more + 1)->find("baseline: 62 new, 7 unchanged, 0 gone"), std::string::npos) << *(more + 1);
}

// --only-new leaves out what the baseline holds: rows without a new
// problem, and in SARIF the unchanged and absent results, which a
// notification counts.
TEST(ScanCliBaseline, OnlyNewGivesTheNewProblemsAlone) {
  TempTree work;
  const std::string mod = work.Path("mod");
  CopyDemoTo(mod);
  WriteText(work.Path("base.sarif"), Cli({"--format", "sarif", mod}).out);
  // One problem comes and two go: the copy brings a polycount finding, and removing the crate
  // takes its two findings away. Of the baseline's seven problems five stay unchanged.
  fs::copy_file(mod + "/objects/props/rock.staticmesh", mod + "/objects/props/rock2.staticmesh");
  fs::remove(mod + "/objects/props/crate.staticmesh");

  const CliResult tsv = Cli({"--only-new", "--baseline", work.Path("base.sarif"), mod});
  EXPECT_EQ(tsv.status, 1);
  const std::vector<std::string> rows = Lines(tsv.out);
  ASSERT_EQ(rows.size(), 2u) << tsv.out;  // the title and the new one
  EXPECT_NE(rows[1].find("/objects/props/rock2.staticmesh\t"), std::string::npos) << rows[1];

  const CliResult sarif = Cli({"--only-new", "--format", "sarif", "--baseline", work.Path("base.sarif"), mod});
  size_t added = 0;
  // Counts the occurrences in the raw text; exactly one result may carry the state "new".
  for (size_t at = sarif.out.find("\"baselineState\":\"new\""); at != std::string::npos;
       at = sarif.out.find("\"baselineState\":\"new\"", at + 1)) {
    ++added;
  }
  EXPECT_EQ(added, 1u);
  EXPECT_EQ(sarif.out.find("\"baselineState\":\"unchanged\""), std::string::npos);
  EXPECT_EQ(sarif.out.find("\"baselineState\":\"absent\""), std::string::npos);
  // The results are left out, but their numbers are kept in the notification, so a reader can see
  // that the log is not the whole picture.
  EXPECT_NE(sarif.out.find("only the new problems are given (--only-new): 5 unchanged and 2 gone are left out."),
            std::string::npos)
      << sarif.out;

  EXPECT_EQ(Cli({"--only-new", mod}).err, "vellmark-scan: --only-new needs --baseline (try --help)\n");
}

TEST(ScanCliBaseline, ABaselineThatCannotBeReadExitsWithTwo) {
  TempTree tree;
  tree.Folder("folder.sarif");
  WriteText(tree.Path("text.json"), "not json\n");
  // Cut off after 3000 characters, in the middle of the document, as an interrupted write would
  // leave it.
  WriteText(tree.Path("cut.sarif"), Cli({"--format", "sarif", kDemo}).out.substr(0, 3000));
  // A well-formed SARIF log, but with another tool's name as its driver. It must be refused, since
  // its results say nothing about meshes.
  WriteText(tree.Path("other.sarif"), "{\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"lint\"}},\"results\":[]}]}");
  WriteText(tree.Path("rows.json"), Lines(Cli({"--format", "json", kDemo}).out)[0] + "\n{\"id\":2,\n");
  WriteText(tree.Path("list.json"), "[1,2]");
  const struct {
    const char* file;
    std::string error;  // the line on stderr
  } cases[] = {
      {"missing.sarif", "cannot read the baseline " + tree.Path("missing.sarif") + " (No such file or directory)"},
      {"folder.sarif", "cannot read the baseline " + tree.Path("folder.sarif") + " (is a folder)"},
      {"text.json", "cannot use the baseline " + tree.Path("text.json") +
                        ": it is neither a SARIF log nor vellmark-scan's JSON output: expected a JSON value at offset 0"},
      {"cut.sarif", "cannot use the baseline " + tree.Path("cut.sarif") +
                        ": it is neither a SARIF log nor vellmark-scan's JSON output: unexpected end of the text"},
      {"other.sarif", "cannot use the baseline " + tree.Path("other.sarif") + ": it is a SARIF log of \"lint\", not of Vellmark"},
      {"rows.json", "cannot use the baseline " + tree.Path("rows.json") +
                        ": line 2: unexpected end of the text: expected a member name, at offset 8"},
      {"list.json", "cannot use the baseline " + tree.Path("list.json") +
                        ": it is neither a SARIF log nor vellmark-scan's JSON output\n"},
  };
  for (const auto& c : cases) {
    const CliResult r = Cli({"--baseline", tree.Path(c.file), kDemo});
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    // Compared as a prefix, since some errors go on with details; a case that ends in "\n" pins
    // the whole line.
    EXPECT_TRUE(r.err.starts_with("vellmark-scan: " + c.error)) << r.err;
  }
}

// Runs of white space as one space: --explain wraps its lines.
std::string OneLine(std::string_view text) {
  // White space at the start is dropped, and a run within or at the end becomes one space: "a\n
  // b" gives "a b". Both sides of a comparison go through here, so a text is found wherever its
  // line was broken.
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

TEST(ScanCli, ExplainSaysWhatEachRuleMeansWhatToChangeAndItsThresholds) {
  const CliResult list = Cli({"--explain"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "");
  const std::vector<std::string> lines = Lines(list.out);
  // The expected texts come from the same table of rules the program prints from, so a rule added
  // there is covered without a change here.
  const std::vector<RuleHelp> rules = AllRuleHelp();
  ASSERT_GT(lines.size(), rules.size());
  for (size_t i = 0; i < rules.size(); ++i) {
    const RuleHelp& rule = rules[i];
    SCOPED_TRACE(std::string(rule.id));
    // One line each, after the head line: id, level, modes, brief.
    const std::string& line = lines[i + 1];
    EXPECT_TRUE(line.starts_with(std::string(rule.id) + " ")) << line;
    EXPECT_NE(line.find(" " + std::string(rule.level) + " "), std::string::npos) << line;
    // The word between two spaces keeps "full" from matching inside the brief text; a rule that
    // also runs in fast mode shows both modes.
    EXPECT_NE(line.find(rule.fastMode ? " full, fast " : " full "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("  " + std::string(rule.brief))) << line;

    const CliResult one = Cli({"--explain", std::string(rule.id)});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "");
    EXPECT_TRUE(one.out.starts_with(std::string(rule.id) + " (" + std::string(rule.name) + "): ")) << one.out;
    const std::string flat = OneLine(one.out);
    EXPECT_NE(flat.find("Level: " + std::string(rule.level)), std::string::npos) << one.out;
    EXPECT_NE(flat.find(OneLine(rule.full)), std::string::npos) << one.out;
    EXPECT_NE(flat.find(OneLine(WhatToChange(rule.help))), std::string::npos) << one.out;
    for (const Threshold& t : rule.thresholds) {
      // Searched in the text as printed, not in the flattened one, because each threshold has to
      // stand on a line of its own.
      EXPECT_NE(one.out.find("\n  " + std::string(t.key) + " = " + Decimal(t.value) + "\n"), std::string::npos) << t.key;
    }
    if (rule.thresholds.empty()) {
      EXPECT_NE(one.out.find("\nThresholds: none"), std::string::npos) << one.out;
    }
    // At most 79 characters, so the text fits a terminal of 80 columns without being wrapped
    // again.
    for (const std::string& l : Lines(one.out)) EXPECT_LE(l.size(), 79u) << l;
  }
  // The CHECK in any case, inline, or after other options, which do not apply.
  const std::string drawcalls = Cli({"--explain", "drawcalls"}).out;
  EXPECT_NE(drawcalls.find("\n  some-polygons = 1000\n"), std::string::npos) << drawcalls;
  // "drawcalls --explain" shows that the check may also come before the option, as a plain
  // argument.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--explain=DrawCalls"}, {"drawcalls", "--explain"}, {"--format", "json", "--explain", "drawcalls"}}) {
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, drawcalls) << ::testing::PrintToString(args);
  }
}

TEST(ScanCli, ExplainOfAnUnknownCheckNamesTheKnownOnes) {
  // With the check given, inline or as the next word, one more argument is the mod root. The third
  // is too many, so "x" and "mixup" are refused although "mixup" is a check's name.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--explain", "drawcall"}, "vellmark-scan: unknown check: \"drawcall\" ("},
      {{"--explain=nan", "mod", "x"}, "vellmark-scan: more than one folder or file given: x"},
      {{"--explain", "nan", "mod", "mixup"}, "vellmark-scan: more than one folder or file given: mixup"},
  };
  for (const auto& c : cases) {
    const CliResult r = Cli(c.args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
    EXPECT_TRUE(r.err.ends_with(" (try --help)\n")) << r.err;
  }
  // Every check and "unreadable", as a sentence lists them.
  std::string expected;
  const std::vector<RuleHelp> rules = AllRuleHelp();
  for (size_t i = 0; i < rules.size(); ++i) {
    // Three names a, b and c become "a, b or c": nothing before the first, "or" before the last
    // and a comma otherwise.
    expected += std::string(i == 0 ? "" : i + 1 == rules.size() ? " or " : ", ") + std::string(rules[i].id);
  }
  EXPECT_EQ(Cli({"--explain", "drawcall"}).err,
            "vellmark-scan: unknown check: \"drawcall\" (" + expected + ") (try --help)\n");
}

TEST(DemoMod, TheCommittedTreeIsWhatTheGeneratorWrites) {
  TempTree tree;
  // Writes the demo mod anew into an empty folder; a change of the generator without a new
  // committed tree, or a committed file edited by hand, shows here.
  testing::WriteDemoMod(tree.Root());
  std::vector<std::string> made, committed;
  for (const auto& e : fs::recursive_directory_iterator(tree.Root())) {
    if (e.is_regular_file()) made.push_back(fs::relative(e.path(), tree.Root()).string());
  }
  for (const auto& e : fs::recursive_directory_iterator(VELLMARK_DEMO_MOD)) {
    if (e.is_regular_file()) committed.push_back(fs::relative(e.path(), VELLMARK_DEMO_MOD).string());
  }
  // Directory iteration has no defined order, so both lists are sorted before they are compared.
  std::sort(made.begin(), made.end());
  std::sort(committed.begin(), committed.end());
  // Ends the test if the names differ; the loop over the contents then reads files that exist on
  // both sides.
  ASSERT_EQ(made, committed);
  for (const std::string& f : made) {
    EXPECT_EQ(ReadText(tree.Root() + "/" + f), ReadText(std::string(VELLMARK_DEMO_MOD) + "/" + f)) << f;
  }
}

// The SARIF base URI, as written in a document's originalUriBaseIds.
std::string BaseUri(const std::string& sarif) {
  const std::string key = "\"originalUriBaseIds\":{\"";
  const size_t at = sarif.find(key);
  if (at == std::string::npos) return "(none)";
  const size_t open = sarif.find("\"uri\":\"", at);
  // Seven is the length of "uri":" with its quotes, so begin is the first character of the
  // address, which runs to the next quote.
  const size_t begin = open + 7;
  return sarif.substr(begin, sarif.find('"', begin) - begin);
}

TEST(SarifBaseUri, TheCommandLineAndSaveListAsGiveTheSameForEveryTypedRoot) {
  TempTree tree;
  tree.File("mods/m/a.staticmesh",
            testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(100)}}), testing::MeshKind::Static));
  // The working folder belongs to the whole process. It is changed for the relative roots and set
  // back at the end, or later tests would run in a folder that has been removed.
  const fs::path before = fs::current_path();
  fs::current_path(tree.Root());
  struct Case {
    std::string typed;
  };
  const std::vector<Case> cases = {
      {"mods/m"}, {"mods/m/"}, {"./mods//m"}, {"mods/m/../m"}, {"mods/./m/."}, {tree.Root() + "/mods/m"},
  };
  // The temporary folder is resolved first, since it may lie behind a link. All typed forms, with
  // ".", ".." or doubled slashes, must lead to this one address.
  const std::string expected = "file://" + fs::weakly_canonical(tree.Root()).string() + "/mods/m/";
  for (const Case& c : cases) {
    const CliResult cli = Cli({"--format", "sarif", c.typed});
    ResultList list;
    // The window lists the mod root as its run does: typed, then a separator.
    list.SetModRoot(c.typed + "/");
    // No row is chosen and none is in the list: the base address depends on the mod root alone.
    const std::string saved = SaveListText(list, {}, ReportFormat::Sarif);
    EXPECT_EQ(BaseUri(cli.out), expected) << c.typed;
    EXPECT_EQ(BaseUri(saved), BaseUri(cli.out)) << c.typed;
  }
  fs::current_path(before);
}

// A copy of the demo mod with a settings file of the given text.
struct ModWithSettings {
  // The body runs after the members below are made, in the order of their declaration: the
  // temporary folder, then the root in it, then the file's path. Moving "root" above "tree" would
  // use a folder that does not exist yet.
  explicit ModWithSettings(const std::string& settings) {
    fs::copy(kDemo, root, fs::copy_options::recursive);
    std::ofstream(root + "/vellmark.toml") << settings;
  }
  TempTree tree;
  std::string root = tree.Path("mod");
  std::string file = root + "/vellmark.toml";
};

// The level of each result of a SARIF document, by its rule.
std::map<std::string, std::set<std::string>> SarifLevels(const std::string& sarif) {
  std::string error;
  const std::optional<JsonValue> doc = ParseJson(sarif, error);
  EXPECT_TRUE(doc) << error;
  std::map<std::string, std::set<std::string>> levels;
  if (!doc) return levels;
  // Levels are gathered in a set for each rule, so a rule whose results disagree would show two
  // levels and fail the comparison.
  for (const JsonValue& result : doc->Find("runs")->items.at(0).Find("results")->items) {
    levels[*result.StringAt("ruleId")].insert(*result.StringAt("level"));
  }
  return levels;
}

TEST(ScanCliConfig, TheModRootsFileSetsWhatTheCommandLineLeavesOpen) {
  // The props hold findings of nan, nonfinite, mixup, drawcalls and polycount.
  ModWithSettings mod(
      "fail-on = \"findings\"\n"
      "ignore = [\"duplicate\"]\n"
      "[checks.nan]\nlevel = \"off\"\n"
      "[checks.nonfinite]\nlevel = \"off\"\n"
      "[checks.mixup]\nlevel = \"note\"\n"
      "[checks.drawcalls]\nlevel = \"note\"\n"
      "[checks.polycount]\nlevel = \"error\"\n");
  const std::string sub = "objects/props";
  const CliResult sarif = Cli({"--format", "sarif", "--sub", sub, mod.root});
  EXPECT_EQ(sarif.status, 1) << sarif.err;  // polycount is an error
  const std::map<std::string, std::set<std::string>> levels = {
      {"mixup", {"note"}}, {"drawcalls", {"note"}}, {"polycount", {"error"}}};
  // The whole map is compared, so it also shows that the checks set to "off" give no result at
  // all.
  EXPECT_EQ(SarifLevels(sarif.out), levels);
  // A rule's level is the one in force.
  EXPECT_NE(sarif.out.find("\"id\":\"mixup\""), std::string::npos);
  const size_t mixupRule = sarif.out.find("\"id\":\"mixup\"");
  // The rule's own entry is read from its ID on. Forty characters are exactly the expected text,
  // its two closing braces included.
  EXPECT_EQ(sarif.out.substr(sarif.out.find("\"defaultConfiguration\"", mixupRule), 40),
            "\"defaultConfiguration\":{\"level\":\"note\"}}");

  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 1},
      // Notes fail no run; nan is off, whatever --ignore says.
      {{"--ignore", "polycount"}, 0},
      {{"--fail-on", "never"}, 0},
      // The file read is another one (mixup and drawcalls are warnings
      // there), or none (nan counts).
      {{"--config", mod.tree.Path("other.toml")}, 1},
      {{"--no-config", "--ignore", "polycount"}, 1},
      {{"--no-config", "--ignore", "polycount,nan,nonfinite,mixup,drawcalls"}, 0},
  };
  // Written before the runs below use it. It sits beside the mod and not in it, so it has an
  // effect only when --config names it.
  std::ofstream(mod.tree.Path("other.toml")) << "ignore = [\"nan\", \"nonfinite\", \"polycount\"]\n";
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (const std::string& a : {std::string("--sub"), sub, mod.root}) args.push_back(a);
    const CliResult r = Cli(args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << r.err;
  }
}

// The thresholds a file sets are those the checks compare against, and
// those --explain, --print-config and SARIF's rule help give.
TEST(ScanCliConfig, TheFilesThresholdsAreThoseOfTheRunAndOfItsHelp) {
  ModWithSettings mod(
      "[checks.drawcalls]\n"
      "few-polygons = 150\n"
      "some-polygons-materials = 2\n"
      "[checks.polycount]\n"
      "reduction-from = 100\n");
  // The barrel's LOD 1 has 200 polygons and 3 materials; its LOD 0 150.
  const auto barrel = [&](std::vector<std::string> args) {
    // The common options are appended and the barrel's row is picked out of the output. Without
    // such a row the result is an empty string, which fails the searches below.
    args.insert(args.end(), {"--quiet", "--format", "json", "--sub", "objects/props", mod.root});
    for (const std::string& line : Lines(Cli(args).out)) {
      if (line.find("barrel") != std::string::npos) return line;
    }
    return std::string();
  };
  // The barrel's LOD 1 has 200 polygons, not below 150, so the limit for fewer than 1000 applies:
  // 2 materials, and it has 3. Its LOD 0 has 150, at least the 100 set as reduction-from, so
  // polycount now looks at it too.
  const std::string set = barrel({});
  EXPECT_NE(set.find("\"error\":\"mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1/polycount: GEOM0 LOD1\""), std::string::npos)
      << set;
  EXPECT_NE(set.find("at most 2 are allowed below 1000 polygons"), std::string::npos) << set;
  // With the default limit of 300, the same 200 polygons fall into the lowest range. drawcalls
  // still complains, but for another reason, and that is why the text is compared and not just the
  // check's name.
  const std::string defaults = barrel({"--no-config"});
  EXPECT_NE(defaults.find("\"error\":\"mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1\""), std::string::npos) << defaults;
  EXPECT_NE(defaults.find("at most 2 are allowed below 300 polygons"), std::string::npos) << defaults;

  // --explain CHECK MODROOT, --explain=CHECK MODROOT and --config FILE give
  // the file's values and where each was set; without them the defaults.
  const CliResult explained = Cli({"--explain", "drawcalls", mod.root});
  EXPECT_EQ(explained.status, 0) << explained.err;
  const std::string flat = OneLine(explained.out);
  EXPECT_NE(flat.find("Rule: at most 2 materials below 150 polygons, 2 below 1000"), std::string::npos)
      << explained.out;
  // A value from the file is given with the file, its line there and the default it replaces; one
  // the file leaves alone is printed bare, as the next check shows.
  EXPECT_NE(flat.find("some-polygons-materials = 2 (" + mod.file + ":3; default 4)"), std::string::npos)
      << explained.out;
  EXPECT_NE(explained.out.find("\n  some-polygons = 1000\n"), std::string::npos) << explained.out;
  EXPECT_EQ(Cli({"--explain=DrawCalls", mod.root}).out, explained.out);
  EXPECT_EQ(Cli({"--explain", "drawcalls", "--config", mod.file}).out, explained.out);
  EXPECT_EQ(Cli({"--explain", "drawcalls", "--no-config", mod.root}).out, Cli({"--explain", "drawcalls"}).out);
  EXPECT_NE(OneLine(Cli({"--explain", "polycount", mod.root}).out).find("when LOD 0 has 100 polygons or more"),
            std::string::npos);
  // A wrong file or a MODROOT that is not there is exit 2, as for a scan.
  ModWithSettings wrong("[checks.drawcalls]\nmost-materials = 0\n");
  const CliResult bad = Cli({"--explain", "drawcalls", wrong.root});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "vellmark-scan: " + wrong.file +
                         ":2: checks.drawcalls.most-materials: 0 is out of range: it must be 1 to 2147483647\n");
  EXPECT_EQ(Cli({"--explain", "drawcalls", mod.tree.Path("nowhere")}).status, 2);

  // --print-config names each threshold and where it comes from.
  const std::string config = Cli({"--print-config", mod.root}).out;
  EXPECT_NE(config.find("\nchecks.drawcalls.some-polygons = 1000  # default\n"), std::string::npos) << config;
  // The number after the file's name is the line of the setting, counted from the first line of
  // the text given above, table headings included.
  EXPECT_NE(config.find("\nchecks.drawcalls.few-polygons = 150  # " + mod.file + ":2\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\nchecks.polycount.reduction-from = 100  # " + mod.file + ":5\n"), std::string::npos)
      << config;

  // SARIF's rule help says the values the run compared against.
  const std::string sarif = Cli({"--format", "sarif", "--sub", "objects/props", mod.root}).out;
  EXPECT_NE(sarif.find("Rule: at most 2 materials below 150 polygons"), std::string::npos);
  // The default value must not be there either: help that names 300 beside results found with 150
  // would mislead the reader.
  EXPECT_EQ(sarif.find("Rule: at most 2 materials below 300 polygons"), std::string::npos);
}

TEST(ScanCliConfig, NewNotesAgainstABaselineFailNoRun) {
  ModWithSettings mod("[checks.polycount]\nlevel = \"note\"\n");
  const std::string base = mod.tree.Path("base.sarif");
  // The baseline knows every problem of the props but polycount's.
  std::ofstream(base)
      << Cli({"--no-config", "--format", "sarif", "--ignore", "polycount", "--sub", "objects/props", mod.root}).out;
  // The polycount finding is missing from the baseline and so is new, and it is named in the log.
  // As the file makes it a note, it does not fail the run; without the file, below, the same
  // finding does.
  const CliResult r = Cli({"--baseline", base, "--sub", "objects/props", mod.root});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("vellmark-scan: new: "), std::string::npos) << r.err;
  EXPECT_EQ(Cli({"--no-config", "--baseline", base, "--sub", "objects/props", mod.root}).status, 1);
}

TEST(ScanCliConfig, PrintConfigSaysWhereEachSettingComesFrom) {
  ModWithSettings mod(
      "kinds = [\"bundledmesh\"]\n"
      "archives = true\n"
      "game-root = \"game\"\n"
      "fast = true\n"
      "ignore = [\"nan\"]\n"
      "baseline = \"base.sarif\"\n"
      "\n"
      "[checks.polycount]\n"
      "level = \"note\"\n"
      "[checks.mixup]\n"
      "level = \"off\"\n");
  // Two settings are given on the command line as well. They must win over the file and be marked
  // as such, while the rest keep the file's line or "default".
  const CliResult r = Cli({"--print-config", "--type", "staticmesh", "--fail-on", "never", mod.root});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string& f = mod.file;
  const std::vector<std::string> lines = Lines(r.out);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 9);
  // Relative paths in the file are resolved against the folder the file is in, so game-root and
  // baseline are printed with the mod root before them.
  EXPECT_EQ(head, (std::vector<std::string>{
                      "kinds = [\"staticmesh\"]  # command line",
                      "archives = true  # " + f + ":2",
                      "game-root = \"" + mod.root + "/game\"  # " + f + ":3",
                      "fast = true  # " + f + ":4",
                      "templates = false  # default",
                      "ignore = [\"nan\"]  # " + f + ":5",
                      "fail-on = \"never\"  # command line",
                      "baseline = \"" + mod.root + "/base.sarif\"  # " + f + ":6",
                      "checks.nan.level = \"warning\"  # default",
                  }));
  EXPECT_NE(r.out.find("\nchecks.mixup.level = \"off\"  # " + f + ":11\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nchecks.polycount.level = \"note\"  # " + f + ":9\n"), std::string::npos) << r.out;

  // Without a file everything is the default; the game root is the one a
  // run would take.
  const CliResult none = Cli({"--print-config", "--no-config", mod.root});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(Lines(none.out).at(0), "kinds = [\"staticmesh\"]  # default");
  // The mod is the folder "mod" directly in the temporary tree, so two levels above it is the
  // parent of that tree.
  EXPECT_EQ(Lines(none.out).at(2), "game-root = \"" + fs::path(mod.tree.Root()).parent_path().string() +
                                       "\"  # default (two levels above MODROOT)");
  // A baseline that is not set is printed as a comment. The output has to be readable as a
  // settings file again, and there is no value to write for it.
  EXPECT_EQ(Lines(none.out).at(7), "# baseline: none  # default");
  // The file's output is a settings file again.
  std::ofstream(mod.tree.Path("printed.toml")) << r.out;
  EXPECT_EQ(Cli({"--print-config", "--config", mod.tree.Path("printed.toml")}).status, 0);
}

TEST(ScanCliConfig, AWrongFileIsExitTwoNamingItsLine) {
  const struct {
    std::string text;
    std::string error;  // after "vellmark-scan: FILE:"
  } cases[] = {
      {"kinds = [\"staticmesh\"]\nfsat = true\n",
       "2: fsat: unknown key (kinds, archives, game-root, fast, templates, ignore, fail-on, baseline or "
       "[checks.NAME])"},
      {"\n[checks.polycount]\nlevel = \"loud\"\n",
       "3: checks.polycount.level: unknown level \"loud\" (error, warning, note or off)"},
      {"fast = yes\n", "1: Error while parsing value: could not determine value type"},
      {"[checks.drawcalls]\nsome-polygons = 200\n",
       "2: checks.drawcalls.some-polygons: 200 must be greater than few-polygons (300)"},
  };
  // Each wrong file must end the run before a row is printed, with its path, the line and the
  // reason. --no-config does not read the file, so the same mod can still be scanned.
  for (const auto& c : cases) {
    ModWithSettings mod(c.text);
    const CliResult r = Cli({mod.root});
    EXPECT_EQ(r.status, 2) << c.text;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, "vellmark-scan: " + mod.file + ":" + c.error + "\n");
    // Even --no-config is no way round a wrong --config.
    EXPECT_EQ(Cli({"--print-config", "--config", mod.file}).status, 2);
    EXPECT_EQ(Cli({"--no-config", "--fail-on", "never", mod.root}).status, 0);
  }
  // A game root in the file that is no folder, named with the line.
  ModWithSettings wrongRoot("archives = true\ngame-root = \"nowhere\"\n");
  const CliResult r = Cli({wrongRoot.root});
  EXPECT_EQ(r.status, 2);
  // The folder is looked up from the settings file's own folder, and the error points to the
  // file's line instead of to the option --game-root.
  EXPECT_EQ(r.err, "vellmark-scan: " + wrongRoot.file + ":2: game-root: not an existing folder: " + wrongRoot.root +
                       "/nowhere\n");
  // A named file that is not there.
  const CliResult missing = Cli({"--config", wrongRoot.tree.Path("no.toml"), wrongRoot.root});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the settings file " + wrongRoot.tree.Path("no.toml")), std::string::npos);
  // Usage that cannot be right.
  EXPECT_EQ(Cli({"--config", "a.toml", "--no-config", kDemo}).err,
            "vellmark-scan: --config and --no-config exclude each other (try --help)\n");
  EXPECT_EQ(Cli({"--print-config"}).err, "vellmark-scan: no MODROOT given (try --help)\n");
  // --only-new takes the file's baseline.
  ModWithSettings onlyNew("");
  // An empty settings file is a correct one. It names no baseline, so --only-new still lacks what
  // it compares with.
  EXPECT_EQ(Cli({"--only-new", onlyNew.root}).err, "vellmark-scan: --only-new needs --baseline (try --help)\n");
}

}  // namespace
}  // namespace vellmark

namespace vellmark {
namespace {

// The options --help lists, the manual page's SYNOPSIS and the README's
// list of options are one set.
TEST(ScanCliDocs, HelpManPageAndReadmeNameTheSameOptions) {
  // Collects the first group of each match into a set, so an option that is named several times
  // counts once and the order of the documents does not matter.
  const auto options = [](const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
      found.insert((*it)[1].str());
    }
    return found;
  };
  const auto read = [](const std::string& path) {
    std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // In the help an option's entry starts a line with two spaces; options mentioned inside a
  // description are not taken by this pattern.
  const std::set<std::string> help = options(Cli({"--help"}).out, std::regex(R"(\n  (--[a-z-]+))"));

  std::string page = read("packaging/vellmark-scan.1.in");
  const size_t synopsis = page.find(".SH SYNOPSIS");
  ASSERT_NE(synopsis, std::string::npos);
  // Cut down to the SYNOPSIS section, up to the next heading, so that options named in the rest of
  // the page do not hide one missing here.
  page = page.substr(synopsis, page.find("\n.SH ", synopsis + 1) - synopsis);
  // The page's source writes a hyphen as "\-"; it is turned into a plain one so that the names
  // equal those of the help.
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  const std::set<std::string> man = options(page, std::regex(R"((--[a-z][a-z-]*))"));

  std::string readme = read("README.md");
  const size_t section = readme.find("\n## The command line");
  ASSERT_NE(section, std::string::npos);
  // The search for the next heading starts one character further on, since the section's own text
  // begins with the same "\n## ".
  readme = readme.substr(section, readme.find("\n## ", section + 1) - section);
  std::set<std::string> listed = options(readme, std::regex(R"(\n- `(--[a-z-]+))"));
  // Some list items name two options side by side. The pattern before takes the first of such a
  // pair, this one the second.
  for (const std::string& more : options(readme, std::regex(R"(\n- `--[a-z-]+`, `(--[a-z-]+)`)"))) listed.insert(more);

  // Both documents are compared with the help, so an option added to the program has to be written
  // into the manual page and the README as well.
  EXPECT_EQ(man, help);
  EXPECT_EQ(listed, help);
}

}  // namespace
}  // namespace vellmark
