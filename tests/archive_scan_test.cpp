// vellmark-scan --archives on an archived copy of the demo mod: the rows of
// the unpacked mod (paths aside), textures found through the mount lists,
// and each damaged archive reported while the scan goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/scan_cli.h"
#include "support/cli_run.h"
#include "support/demo_mod.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"

namespace vellmark {
namespace {

using testing::TempTree;

using testing::Cli;
using testing::CliResult;

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/tests/fixtures/zip/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

const std::string kDemo = VELLMARK_DEMO_MOD;
constexpr std::string_view kClientList = "rem the demo's objects\nfileManager.mountArchive objects_client.zip Objects\n";

class ArchivedDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("mod/ClientArchives.con", Bytes(kClientList));
    tree.File("mod/objects_client.zip", Fixture("demo_objects.zip"));
    mod = tree.Path("mod");
    // The demo unpacked, with a list that mounts nothing: with --archives
    // both mods are seen whole, so the lamp's missing texture is a finding
    // in both.
    testing::WriteDemoMod(tree.Path("unpacked"));
    tree.File("unpacked/ClientArchives.con", Bytes("rem nothing to mount\n"));
    unpackedMod = tree.Path("unpacked");
  }
  // The rows with the paths of files below each mod's objects made alike.
  // The rows, "--", and what went to stderr.
  std::string Unpacked(std::vector<std::string> args) {
    args.insert(args.begin(), "--archives");
    args.push_back(unpackedMod);
    const CliResult r = Cli(args);
    // JSON rows also give the path below the mod root.
    return Replace(Replace(r.out + "--\n" + r.err, unpackedMod + "/objects/", "OBJECTS/"), "\"path\":\"objects/",
                   "\"path\":\"OBJECTS/");
  }
  std::string Archived(std::vector<std::string> args) {
    args.insert(args.begin(), "--archives");
    args.push_back(mod);
    const CliResult r = Cli(args);
    return Replace(Replace(r.out + "--\n" + r.err, mod + "/objects_client.zip/", "OBJECTS/"),
                   "\"path\":\"objects_client.zip/", "\"path\":\"OBJECTS/");
  }
  TempTree tree;
  std::string mod;
  std::string unpackedMod;
};

TEST_F(ArchivedDemo, ListsTheRowsOfTheUnpackedModForEveryKindAndMode) {
  for (const char* kind : {"staticmesh", "bundledmesh", "skinnedmesh"}) {
    for (const char* format : {"tsv", "json"}) {
      const std::vector<std::string> args = {"--type", kind, "--format", format, "--jobs", "2"};
      const std::string unpacked = Unpacked(args);
      EXPECT_NE(unpacked.find("OBJECTS/"), std::string::npos);
      EXPECT_EQ(Archived(args), unpacked) << kind << " " << format;
      std::vector<std::string> fast = args;
      fast.push_back("--fast");
      EXPECT_EQ(Archived(fast), Unpacked(fast)) << kind << " " << format << " fast";
    }
  }
  // Stored entries, read in place.
  tree.File("mod/objects_client.zip", Fixture("demo_objects_stored.zip"));
  for (bool fast : {false, true}) {
    std::vector<std::string> args = {"--format", "json"};
    if (fast) args.push_back("--fast");
    EXPECT_EQ(Archived(args), Unpacked(args)) << "stored, fast " << fast;
  }
}

TEST_F(ArchivedDemo, TexturesResolveOnlyThroughTheMountLists) {
  const std::string withLists = Archived({"--format", "json"});
  EXPECT_NE(withLists.find("\"texmem\":12288"), std::string::npos) << withLists;
  // Without the list nothing mounts the archive: its meshes are still
  // scanned, and find no texture.
  tree.File("mod/ClientArchives.con", Bytes("rem nothing\n"));
  const std::string noLists = Archived({"--format", "json"});
  EXPECT_EQ(noLists.find("\"texmem\":12288"), std::string::npos);
  EXPECT_NE(noLists.find("\"textures_found\":0"), std::string::npos);
  // Without --archives the archive is a file like any other.
  const CliResult plain = Cli({mod});
  EXPECT_EQ(plain.out.find("objects_client.zip"), std::string::npos);
  EXPECT_NE(plain.err.find("no .staticmesh file below"), std::string::npos);
}

TEST(ArchiveTextures, AnArchiveNoListMountsHoldsNoTextureEvenWhenAPathLeadsIntoIt) {
  // The game finds a texture below the mod root or in a mounted archive,
  // never inside a zip that no list mounts, whatever the path spells.
  TempTree tree;
  MeshState mesh = testing::MakeMesh(11, {{testing::LodOf(100)}});
  mesh.geoms[0].lods[0].mats[0].maps = {"pack.zip/t.dds"};
  tree.File("mod/a.staticmesh", testing::WriteMesh(mesh, testing::MeshKind::Static));
  tree.File("mod/pack.zip", testing::StoredZip({{"t.dds", testing::DdsFile({}, 4096), {}}}));
  tree.File("mod/ClientArchives.con", Bytes("rem nothing mounted\n"));
  const CliResult r = Cli({"--archives", "--format", "json", tree.Path("mod")});
  EXPECT_NE(r.out.find("\"texmem\":0,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"textures_found\":0"), std::string::npos) << r.out;
}

TEST(ManyArchives, EveryEntryOfEveryArchiveHasItsRowForAnyNumberOfJobs) {
  // More archives than the archive file system keeps open: an archive
  // closed and another opened in its memory must not pass for a folder the
  // walk has been through already.
  TempTree tree;
  const std::vector<uint8_t> mesh =
      testing::WriteMesh(testing::MakeMesh(11, {{testing::LodOf(100)}}), testing::MeshKind::Static);
  constexpr int kArchives = 100;
  for (int i = 0; i < kArchives; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "mod/a%03d.zip", i);
    tree.File(name, testing::StoredZip({{"objects/x.staticmesh", mesh, {}},
                                        {"objects/y.staticmesh", mesh, {}},
                                        {"objects/sub/z.staticmesh", mesh, {}}}));
  }
  std::string expected;
  for (const char* jobs : {"1", "2", "16", "64"}) {
    const CliResult r = Cli({"--archives", "--jobs", jobs, tree.Path("mod")});
    EXPECT_EQ(r.status, 0) << jobs << "\n" << r.err;
    EXPECT_EQ(r.err.find("walked already"), std::string::npos) << jobs << "\n" << r.err;
    const size_t rows = static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')) - 1;  // less the header
    EXPECT_EQ(rows, 3u * kArchives) << jobs;
    if (expected.empty()) expected = r.out;
    EXPECT_EQ(r.out, expected) << jobs;
  }
}

TEST(DuplicateEntries, EachRepeatIsAWalkFailureAndTheFirstEntryIsRead) {
  TempTree tree;
  tree.File("mod/pack.zip", Fixture("duplicate_names.zip"));
  const CliResult r = Cli({"--archives", "--format", "json", tree.Path("mod")});
  EXPECT_EQ(r.status, 1) << r.err;  // the repeats fail the run
  // One row per name, each the first entry of that name (7 bytes, the
  // repeats have 8).
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  EXPECT_EQ(r.out.find("\"size\":8"), std::string::npos) << r.out;
  for (const char* repeat : {"\"objects/x.staticmesh\"", "\"objects\\y.staticmesh\"", "\"./objects//z.staticmesh\""}) {
    EXPECT_NE(r.err.find(std::string("archive ") + tree.Path("mod") + "/pack.zip: entry name " + repeat),
              std::string::npos)
        << repeat << "\n"
        << r.err;
  }
  // The summary counts them (and the file with a folder's path) as entries
  // left out, not as folders; they fail --fail-on unreadable as a folder
  // not listed does.
  const CliResult summary = Cli({"--archives", "--summary", "--fail-on", "unreadable", tree.Path("mod")});
  EXPECT_EQ(summary.status, 1);
  EXPECT_NE(summary.err.find(", 4 archive entries left out;"), std::string::npos) << summary.err;
  EXPECT_EQ(summary.err.find("not listed"), std::string::npos) << summary.err;
}

TEST_F(ArchivedDemo, SubPathsAndTracesLeadIntoArchives) {
  const CliResult sub = Cli({"--archives", "--sub", "objects_client.zip/props", mod});
  EXPECT_EQ(sub.status, 1);  // the props have findings
  EXPECT_NE(sub.out.find(mod + "/objects_client.zip/props/barrel.staticmesh\t1733\t"), std::string::npos) << sub.out;
  EXPECT_EQ(sub.out.find("buildings"), std::string::npos);

  const CliResult trace = Cli({"--trace", mod + "/objects_client.zip/props/lamp.staticmesh"});
  EXPECT_EQ(trace.status, 0) << trace.err;
  EXPECT_FALSE(trace.out.empty());
  const CliResult unpacked = Cli({"--trace", kDemo + "/objects/props/lamp.staticmesh"});
  EXPECT_EQ(trace.out, unpacked.out);
}

TEST_F(ArchivedDemo, DamagedArchivesAreReportedAndTheScanGoesOn) {
  // A byte of house.staticmesh's compressed data changed (the first entry:
  // its data starts after the 30-byte header and its 26-byte name).
  std::vector<uint8_t> damaged = Fixture("demo_objects.zip");
  damaged[30 + 26 + 40] ^= 0x55;
  tree.File("mod/objects_client.zip", damaged);
  tree.File("mod/broken.zip", 64);
  tree.File("mod/unsafe.zip", Fixture("unsafe.zip"));
  tree.File("mod/ClientArchives.con", Bytes(std::string(kClientList) + "fileManager.mountArchive nothere.zip Menu\n"));

  const CliResult r = Cli({"--archives", mod});
  EXPECT_EQ(r.status, 1);
  const std::string zip = mod + "/objects_client.zip/";
  EXPECT_NE(r.err.find("LoadMesh: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("house.staticmesh"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vellmark-scan: cannot read archive: " + mod +
                       "/broken.zip: not a zip archive: no end of central directory record"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vellmark-scan: archive " + mod + "/unsafe.zip: entry name \"../evil.txt\" leads out of "
                       "the archive"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vellmark-scan: ClientArchives.con line 3: archive \"nothere.zip\" not found below the mod "
                       "root or the game root "),
            std::string::npos)
      << r.err;
  // The house fails with the reason; the tower after it reads as always.
  std::istringstream rows(r.out);
  std::string house, tower;
  for (std::string line; std::getline(rows, line);) {
    if (line.find("/house.staticmesh\t") != std::string::npos) house = line;
    if (line.find("/tower.staticmesh\t") != std::string::npos) tower = line;
  }
  EXPECT_NE(house.find("\t1\t"), std::string::npos) << house;
  // Which fault zlib meets first depends on the damaged bytes.
  EXPECT_NE(house.find("\tdeflate data "), std::string::npos) << house;
  EXPECT_NE(house.find(" at archive offset "), std::string::npos) << house;
  EXPECT_NE(tower.find("\t5487\t8192\tduplicate: GEOM0 LOD1\t11\t"), std::string::npos) << tower;
  EXPECT_EQ(Cli({"--archives", "--fail-on", "unreadable", mod}).status, 1);
}

TEST_F(ArchivedDemo, AGameRootFindsTheBaseGamesArchives) {
  // The mod's meshes are in an archive of their own; their textures are in
  // the base game's, which the list mounts and which lies elsewhere.
  tree.File("mod/objects_client.zip", Fixture("empty.zip"));
  tree.File("mod/meshes.zip", Fixture("demo_objects.zip"));
  tree.File("mod/ClientArchives.con", Bytes("fileManager.mountArchive mods/base/objects_client.zip Objects\n"));
  tree.File("base-game/mods/base/objects_client.zip", Fixture("demo_objects.zip"));

  const CliResult missing = Cli({"--archives", "--summary", "--format", "json", mod});
  EXPECT_NE(missing.err.find("\"mods/base/objects_client.zip\" not found"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out.find("\"texmem\":12288"), std::string::npos);
  EXPECT_EQ(missing.out.find("texture-missing"), std::string::npos);
  EXPECT_NE(missing.err.find(", 1 listed archive not found;"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("; texture references not checked: 1 archive the mount lists name is not found "
                             "(--game-root names the game's folder"),
            std::string::npos)
      << missing.err;

  // SARIF keeps it among the run's notes.
  const CliResult sarif = Cli({"--archives", "--format", "sarif", mod});
  EXPECT_NE(sarif.out.find("{\"level\":\"warning\",\"message\":{\"text\":\"ClientArchives.con line 1: archive "
                           "\\\"mods/base/objects_client.zip\\\" not found below the mod root or the game root "),
            std::string::npos)
      << sarif.out;

  const CliResult found =
      Cli({"--archives", "--summary", "--game-root", tree.Path("base-game"), "--format", "json", mod});
  EXPECT_EQ(found.err.find("not found"), std::string::npos) << found.err;
  EXPECT_EQ(found.err.find("not checked"), std::string::npos) << found.err;
  EXPECT_NE(found.out.find("/house.staticmesh\",\"path\":\"meshes.zip/buildings/"
                           "house.staticmesh\",\"kind\":\"staticmesh\",\"size\":8339,"
                           "\"texmem\":12288,"),
            std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find("\"check\":\"texture-missing\""), std::string::npos) << found.out;
  EXPECT_EQ(Cli({"--game-root", tree.Path("base-game"), mod}).status, 2);

  // A game root typed that holds none of the archives looked for there is
  // a mistake: exit 2 and nothing listed, not a run whose textures are all
  // missing. The default game root only warns, as above.
  tree.Folder("base-gaem");
  const CliResult wrong = Cli({"--archives", "--format", "sarif", "--game-root", tree.Path("base-gaem"), mod});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  const std::string said = "vellmark-scan: --game-root " + tree.Path("base-gaem") +
                           " holds none of the 1 archives the mount lists name outside the mod root\n";
  EXPECT_TRUE(wrong.err.ends_with(said)) << wrong.err;

  // So is one the mod's settings file names (relative to the file's
  // folder), and the line that names it is said.
  tree.File("mod/vellmark.toml", Bytes("archives = true\ngame-root = \"../base-gaem\"\n"));
  const CliResult fromFile = Cli({mod});
  EXPECT_EQ(fromFile.status, 2);
  EXPECT_TRUE(fromFile.err.ends_with("vellmark-scan: " + mod + "/vellmark.toml:2: game-root " + mod +
                                     "/../base-gaem holds none of the 1 archives the mount lists name outside the "
                                     "mod root\n"))
      << fromFile.err;
  tree.File("mod/vellmark.toml", Bytes("archives = true\ngame-root = \"../base-game\"\n"));
  EXPECT_EQ(Cli({"--format", "json", mod}).out, found.out);
}

// The lines of a run's stderr.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(ArchivedDemo, TheTexturesViewListsEachTextureOnceWhereverItLies) {
  // The archived demo's textures are the unpacked one's, found in the
  // archive; the lamp's missing texture is a finding in both.
  const std::string archived = Cli({"--archives", "--textures", mod}).out;
  const std::string unpacked = Cli({"--archives", "--textures", unpackedMod}).out;
  EXPECT_EQ(Replace(Replace(archived, "objects_client.zip/", "objects/"), "\tarchive\t", "\tmod root\t"), unpacked);
  const std::vector<std::string> lines = Lines(archived);
  ASSERT_EQ(lines.size(), 5u) << archived;
  EXPECT_EQ(lines[1].substr(0, lines[1].find("\t", lines[1].find("\t") + 1)),
            "1\tobjects_client.zip/buildings/textures/house_c.dds");
  EXPECT_NE(lines[4].find("not found\t\t\t\t\t\ttexture-missing\t1\t1\ttexture-missing: "), std::string::npos)
      << lines[4];
  // Only the textures with a problem, in JSON.
  const std::vector<std::string> problems =
      Lines(Cli({"--archives", "--textures", "--only-problems", "--format", "json", mod}).out);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"path\":\"objects/props/textures/lamp_missing.dds\",\"named\""), std::string::npos)
      << problems[0];
  EXPECT_NE(problems[0].find("\"meshes\":1,\"materials\":1}"), std::string::npos) << problems[0];
}

TEST_F(ArchivedDemo, ATextureFoundNowhereIsAFindingWhenEveryArchiveIsSeen) {
  const CliResult r = Cli({"--archives", "--format", "json", mod});
  EXPECT_EQ(r.status, 1);
  std::string lamp;
  for (const std::string& line : Lines(r.out)) {
    if (line.find("/lamp.staticmesh\"") != std::string::npos) lamp = line;
  }
  EXPECT_NE(lamp.find("\"error\":\"texture-missing: GEOM0 LOD0 MAT0 (lamp_missing.dds)\""), std::string::npos) << lamp;
  EXPECT_NE(
      lamp.find(
          "{\"check\":\"texture-missing\",\"geom\":0,\"lod\":0,\"material\":0,"
          "\"texture\":\"objects/props/textures/lamp_missing.dds\",\"record_offset\":2621,"
          "\"record_length\":184,\"message\":\"texture-missing: GEOM0 LOD0 MAT0 (lamp_missing.dds)\",\"sentence\":"
          "\"\\\"objects/props/textures/lamp_missing.dds\\\" is found neither below the mod root nor in "
          "an archive the mount lists mount at its first folder\"}"),
      std::string::npos)
      << lamp;
  // Its found texture still counts, and the list of missing ones stays.
  EXPECT_NE(lamp.find("\"texmem\":2048,"), std::string::npos) << lamp;
  EXPECT_NE(lamp.find("\"textures_missing\":[\"objects/props/textures/lamp_missing.dds\"]"), std::string::npos) << lamp;
  EXPECT_EQ(r.err.find("not checked"), std::string::npos) << r.err;

  const CliResult sarif = Cli({"--archives", "--format", "sarif", mod});
  EXPECT_NE(sarif.out.find("{\"ruleId\":\"texture-missing\","), std::string::npos);
  EXPECT_NE(sarif.out.find("/lamp.staticmesh\""), std::string::npos);

  // Ignored, it leaves the summary's counts; Fast Mode checks it too.
  const std::string counted = "polycount 1, texture-missing 1, nonfinite 1), 1 unreadable";
  EXPECT_NE(Lines(Cli({"--archives", "--summary", mod}).err).back().find(counted), std::string::npos);
  EXPECT_NE(Lines(Cli({"--archives", "--summary", "--fast", mod}).err).back().find(
                "polycount 1, texture-missing 1), 1 unreadable"),
            std::string::npos);
  EXPECT_NE(Lines(Cli({"--archives", "--summary", "--ignore", "texture-missing", mod}).err)
                .back()
                .find("polycount 1, nonfinite 1), 1 unreadable"),
            std::string::npos);
}

TEST_F(ArchivedDemo, WithoutTheWholeViewTheSummarySaysWhyTexturesWereNotChecked) {
  testing::WriteDemoMod(tree.Path("bare"));
  tree.File("game/broken.zip", 64);
  const std::string list(kClientList);
  const struct {
    const char* name;
    std::string list;  // ClientArchives.con of the archived mod; empty: the unpacked mods
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {"no --archives", "", {unpackedMod}, "only the mod root was searched (no --archives)"},
      {"no mount list", "", {"--archives", tree.Path("bare")},
       "the mod root holds no ClientArchives.con or ServerArchives.con"},
      {"an archive not found", list + "fileManager.mountArchive mods/base/Common_client.zip Common\n",
       {"--archives", mod},
       "1 archive the mount lists name is not found (--game-root names the game's folder, where the base game's "
       "archives are)"},
      {"an archive that cannot be read", list + "fileManager.mountArchive broken.zip Menu\n",
       {"--archives", "--game-root", tree.Path("game"), mod}, "1 archive the mount lists name cannot be read"},
      {"a line of a list that lacks a word", list + "fileManager.mountArchive menu_client.zip\n",
       {"--archives", mod}, "the mount lists cannot all be read"},
  };
  for (const auto& c : cases) {
    if (!c.list.empty()) tree.File("mod/ClientArchives.con", Bytes(c.list));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--summary");
    const CliResult r = Cli(args);
    EXPECT_EQ(r.out.find("texture-missing"), std::string::npos) << c.name;
    const std::string summary = Lines(r.err).back();
    EXPECT_TRUE(summary.ends_with("; texture references not checked: " + c.why)) << c.name << "\n" << summary;
    // With --archives it is a warning too, on stderr when no summary is
    // shown, and in SARIF's notes.
    args.erase(args.begin());
    const bool archives = args.front() == "--archives";
    const std::string warning = "vellmark-scan: texture references not checked: " + c.why + "\n";
    EXPECT_EQ(Cli(args).err.find(warning) != std::string::npos, archives) << c.name;
    args.insert(args.begin(), {"--format", "sarif"});
    EXPECT_EQ(Cli(args).out.find("texture references not checked: " + c.why) != std::string::npos, archives)
        << c.name;
  }
  // Where every texture named is found, nothing was left unchecked.
  EXPECT_EQ(Cli({"--summary", "--sub", "objects/buildings", unpackedMod}).err.find("not checked"), std::string::npos);
}

}  // namespace
}  // namespace vellmark
