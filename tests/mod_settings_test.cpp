// The settings file's reader: each key, its types and ranges, and the
// line every error names.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/file_system.h"
#include "settings/mod_settings.h"
#include "support/temp_tree.h"

namespace vellmark {
namespace {

using testing::TempTree;

// Default name puts the file in the folder "mod", which is why relative paths in the tests below
// come back with "mod/" in front. The failed expectation prints the parser's message and does not
// end the test, so the fallback to default settings keeps the empty optional from being read.
ModSettings Parsed(const std::string& text, const std::string& file = "mod/vellmark.toml") {
  std::string error;
  const std::optional<ModSettings> s = ParseModSettings(text, file, error);
  EXPECT_TRUE(s) << error;
  return s.value_or(ModSettings{});
}

TEST(ModSettings, ReadsEachKeyWithItsLine) {
  const ModSettings s = Parsed(
      "# the mod's settings\n"
      "kinds = [\"StaticMesh\", \"bundledmesh\"]\n"
      "archives = true\n"
      "game-root = \"../..\"\n"
      "fast = true\n"
      "ignore = [\"nan\", \"Texture-Missing\"]\n"
      "fail-on = \"unreadable\"\n"
      "baseline = \"ci/base.sarif\"\n"
      "templates = true\n"
      "[checks.polycount]\n"
      "level = \"note\"\n"
      "[checks.drawcalls]\n"
      "level = \"error\"\n"
      "[checks.mixup]\n"
      "level = \"off\"\n");
  EXPECT_EQ(s.file, "mod/vellmark.toml");
  // The text spells one kind in mixed case and one in lower case, and both must land in the same
  // set.
  MeshKindSet kinds(MeshKind::Static);
  kinds.Add(MeshKind::Bundled);
  EXPECT_EQ(s.kinds, (Setting<MeshKindSet>{kinds, 2}));
  EXPECT_EQ(s.archives, (Setting<bool>{true, 3}));
  // Paths are taken from the file's folder.
  EXPECT_EQ(s.gameRoot, (Setting<std::string>{"mod/../..", 4}));
  EXPECT_EQ(s.fastMode, (Setting<bool>{true, 5}));
  CheckSet ignored;
  ignored.Add(Check::NaN);
  ignored.Add(Check::TextureMissing);
  EXPECT_EQ(s.ignored, (Setting<CheckSet>{ignored, 6}));
  EXPECT_EQ(s.failOn, (Setting<FailOn>{FailOn::Unreadable, 7}));
  EXPECT_EQ(s.baseline, (Setting<std::string>{"mod/ci/base.sarif", 8}));
  EXPECT_EQ(s.templates, (Setting<bool>{true, 9}));
  // The levels are indexed by the check's enum value. The line kept is that of the level key, not
  // that of the table's header one line above.
  EXPECT_EQ(s.levels[static_cast<size_t>(Check::Polycount)], (Setting<LevelSetting>{LevelSetting::Note, 11}));
  // Off is kept in the raw setting, with its line, because Levels() below has no value that could
  // carry it.
  EXPECT_EQ(s.levels[static_cast<size_t>(Check::Mixup)], (Setting<LevelSetting>{LevelSetting::Off, 15}));
  // NaN stands in the ignore list but has no table of its own, so ignoring a check must leave its
  // level unset.
  EXPECT_FALSE(s.levels[static_cast<size_t>(Check::NaN)].value);
  // The same "file:line" form opens the parse errors, so a message about a setting can point to
  // where it was written.
  EXPECT_EQ(s.Origin(11), "mod/vellmark.toml:11");

  // The result levels: the file's, warning elsewhere, and off is no level.
  const CheckLevels levels = s.Levels();
  EXPECT_EQ(levels.Of(Check::Polycount), CheckLevel::Note);
  EXPECT_EQ(levels.Of(Check::DrawCalls), CheckLevel::Error);
  // Mixup is off in the file, yet it reads the same here as NaN, which the file gives no level.
  // Code that must know whether a check is off has to look at the raw levels, since the result of
  // Levels() cannot tell the two apart.
  EXPECT_EQ(levels.Of(Check::Mixup), CheckLevel::Warning);
  EXPECT_EQ(levels.Of(Check::NaN), CheckLevel::Warning);
}

TEST(ModSettings, ReadsEachThresholdWithItsLineAndKeepsTheDefaultsElsewhere) {
  const ModSettings s = Parsed(
      "[checks.drawcalls]\n"
      "level = \"error\"\n"
      "few-polygons = 150\n"
      "few-polygons-materials = 1\n"
      "some-polygons = 600\n"
      "some-polygons-materials = 3\n"
      "most-materials = 8\n"
      "[checks.polycount]\n"
      "reduction-from = 0\n");
  const std::pair<std::string_view, Setting<int64_t>> expected[] = {
      {"few-polygons", {150, 3}},          {"few-polygons-materials", {1, 4}}, {"some-polygons", {600, 5}},
      {"some-polygons-materials", {3, 6}}, {"most-materials", {8, 7}},         {"reduction-from", {0, 9}},
  };
  // This has to stop the test on a mismatch: the loop below runs to the constant and would read
  // past the end of a shorter table. A new threshold therefore needs a row here too.
  ASSERT_EQ(std::size(expected), kThresholdSettingCount);
  for (size_t i = 0; i < kThresholdSettingCount; ++i) {
    // The same index must mean the same threshold in the key table, in the parsed settings and in
    // the rows above.
    EXPECT_EQ(kThresholdSettings[i].key, expected[i].first);
    EXPECT_EQ(s.thresholds[i], expected[i].second) << expected[i].first;
  }
  const CheckThresholds t = s.Thresholds();
  EXPECT_EQ(t.fewPolygons, 150);
  EXPECT_EQ(t.mostMaterials, 8);
  // Zero is a value the file can set, not a sign of "unset". This key's range starts at 0, while
  // the polygon and material thresholds start at 1.
  EXPECT_EQ(t.reductionFrom, 0);

  // What the file does not set stays the rules' own.
  CheckThresholds expectedSome;
  // Changing one field of the defaults and comparing the whole struct also proves that no other
  // threshold moved. The value must stay above the few-polygons in force, 300 by default, or the
  // text would be refused.
  expectedSome.somePolygons = 2000;
  EXPECT_EQ(Parsed("[checks.drawcalls]\nsome-polygons = 2000\n").Thresholds(), expectedSome);
  EXPECT_EQ(Parsed("").Thresholds(), CheckThresholds{});
}

TEST(ModSettings, AbsolutePathsAndAnEmptyFileAreTakenAsTheyAre) {
  // The text is escaped twice, once for C++ and once for TOML: four backslashes here are two in
  // the file and one in the value read.
  const ModSettings s = Parsed("game-root = \"/games/g\"\nbaseline = \"C:\\\\ci\\\\b.sarif\"\n");
  // A leading slash and a drive letter both count as absolute, whatever system the test runs on,
  // so neither path gets "mod/" in front.
  EXPECT_EQ(s.gameRoot.value, "/games/g");
  EXPECT_EQ(s.baseline.value, "C:\\ci\\b.sarif");
  // A file beside the program takes relative paths as they are.
  EXPECT_EQ(Parsed("game-root = \"g\"\n", "vellmark.toml").gameRoot.value, "g");
  // Only the file name is set: a file that is there but says nothing still records where it was
  // read from, unlike a mod root with no file at all.
  ModSettings empty;
  empty.file = "x/vellmark.toml";
  EXPECT_EQ(Parsed("", "x/vellmark.toml"), empty);
  // Names of checks and levels in any case.
  EXPECT_EQ(Parsed("[checks.PolyCount]\nlevel = \"Note\"\n").levels[static_cast<size_t>(Check::Polycount)].value,
            LevelSetting::Note);
  // "all" in kinds is every kind.
  EXPECT_EQ(Parsed("kinds = [\"all\"]\n").kinds.value, MeshKindSet::All());
}

// Messages are compared whole, so the wording, the names offered and their order are all fixed
// here. A new key, check, mesh kind or level that joins one of those lists has to be added to the
// expected strings as well.
TEST(ModSettings, EveryWrongKeyOrValueIsAnErrorNamingItsLine) {
  const struct {
    const char* text;
    const char* error;  // after "f.toml:"
  } cases[] = {
      // unknown keys, at the top and in a check's table
      {"kinds = [\"staticmesh\"]\nkind = [\"staticmesh\"]\n",
       "2: kind: unknown key (kinds, archives, game-root, fast, templates, ignore, fail-on, baseline or "
       "[checks.NAME])"},
      {"[checks.polycount]\nlevel = \"note\"\nmax = 3\n",
       "3: checks.polycount.max: unknown key (level or reduction-from)"},
      {"[checks.nan]\nreduction-from = 3\n", "2: checks.nan.reduction-from: unknown key (level)"},
      {"[checks.drawcalls]\nfew-polygon = 3\n",
       "2: checks.drawcalls.few-polygon: unknown key (level, few-polygons, few-polygons-materials, some-polygons, "
       "some-polygons-materials or most-materials)"},
      {"\n[checks.polycont]\nlevel = \"note\"\n",
       "2: checks.polycont: unknown check \"polycont\" (nan, duplicate, "
       "mixup, drawcalls, polycount, range, triangles, index, texture-file, "
       "texture-size, texture-missing, nonfinite, template-mesh, template-collision, template-geometry, "
       "template-collision-name, template-include, lod-distance or unused-mesh)"},
      // wrong types
      {"archives = \"yes\"\n", "1: archives: must be true or false, not a string"},
      {"\nfast = 1\n", "2: fast: must be true or false, not an integer"},
      {"kinds = \"staticmesh\"\n", "1: kinds: must be an array of kinds, not a string"},
      {"kinds = [\n  \"staticmesh\",\n  3,\n]\n", "3: kinds: must be an array of kinds, not an integer"},
      {"ignore = \"nan\"\n", "1: ignore: must be an array of check names, not a string"},
      {"game-root = 3.5\n", "1: game-root: must be a string (a path), not a number"},
      {"baseline = false\n", "1: baseline: must be a string (a path), not true or false"},
      {"fail-on = 1\n", "1: fail-on: must be a string, not an integer"},
      {"checks = 3\n", "1: checks: must be a table ([checks.NAME]), not an integer"},
      {"checks.nan = \"off\"\n", "1: checks.nan: must be a table ([checks.nan]), not a string"},
      {"[checks.nan]\nlevel = 2\n", "2: checks.nan.level: must be a string, not an integer"},
      {"[checks.drawcalls]\nfew-polygons = \"300\"\n",
       "2: checks.drawcalls.few-polygons: must be a whole number, not a string"},
      {"[checks.drawcalls]\nmost-materials = 6.5\n",
       "2: checks.drawcalls.most-materials: must be a whole number, not a number"},
      // values out of range
      {"kinds = []\n", "1: kinds: names no kind; it needs one at least"},
      {"kinds = [\"staticmesh\", \"mesh\"]\n",
       "1: kinds: unknown mesh kind \"mesh\" (staticmesh, bundledmesh, skinnedmesh or all)"},
      {"kinds = [\"staticmesh,bundledmesh\"]\n",
       "1: kinds: unknown mesh kind \"staticmesh,bundledmesh\" (staticmesh, bundledmesh, skinnedmesh or all)"},
      {"ignore = [\"nan\", \"nab\"]\n",
       "1: ignore: unknown check \"nab\" (nan, duplicate, mixup, drawcalls, "
       "polycount, range, triangles, index, texture-file, texture-size, texture-missing, nonfinite, "
       "template-mesh, template-collision, template-geometry, template-collision-name, template-include, "
       "lod-distance or unused-mesh)"},
      {"fail-on = \"always\"\n", "1: fail-on: unknown value \"always\" (never, unreadable or findings)"},
      {"\n\n[checks.nan]\nlevel = \"loud\"\n",
       "4: checks.nan.level: unknown level \"loud\" (error, warning, note or off)"},
      {"game-root = \"\"\n", "1: game-root: must name a path, not \"\""},
      // thresholds out of range, alone or against the others in force
      {"[checks.drawcalls]\nfew-polygons-materials = 0\n",
       "2: checks.drawcalls.few-polygons-materials: 0 is out of range: it must be 1 to 2147483647"},
      {"[checks.polycount]\nreduction-from = -1\n",
       "2: checks.polycount.reduction-from: -1 is out of range: it must be 0 to 2147483647"},
      {"[checks.drawcalls]\nsome-polygons = 2147483648\n",
       "2: checks.drawcalls.some-polygons: 2147483648 is out of range: it must be 1 to 2147483647"},
      {"[checks.drawcalls]\nsome-polygons = 300\n",
       "2: checks.drawcalls.some-polygons: 300 must be greater than few-polygons (300)"},
      {"[checks.drawcalls]\nfew-polygons = 1500\n",
       "2: checks.drawcalls.few-polygons: 1500 must be less than some-polygons (1000)"},
      {"[checks.drawcalls]\nmost-materials = 3\n",
       "2: checks.drawcalls.most-materials: 3 must be at least some-polygons-materials (4)"},
      {"[checks.drawcalls]\nsome-polygons-materials = 8\nmost-materials = 7\n",
       "3: checks.drawcalls.most-materials: 7 must be at least some-polygons-materials (8)"},
      {"[checks.drawcalls]\nmost-materials = 7\nsome-polygons-materials = 8\n",
       "3: checks.drawcalls.some-polygons-materials: 8 must be at most most-materials (7)"},
      // text that is no TOML
      {"kinds = [\"staticmesh\"\n", "1: Error while parsing array: encountered end-of-file"},
      // the first wrong key of the file, not the first by name
      {"kinds = [\"x\"]\narchives = 1\n",
       "1: kinds: unknown mesh kind \"x\" (staticmesh, bundledmesh, skinnedmesh or all)"},
      {"fast = true\nfast = false\n", "2: Error while parsing key-value pair: cannot redefine existing boolean 'fast'"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that a message left by one case cannot satisfy the next.
    std::string error;
    EXPECT_FALSE(ParseModSettings(c.text, "f.toml", error)) << c.text;
    EXPECT_EQ(error, std::string("f.toml:") + c.error) << c.text;
  }
}

TEST(ModSettings, AModRootWithoutTheFileHasNoSettings) {
  TempTree tree;
  std::string error;
  // A missing file is a success here: the optional holds settings, and their empty file name is
  // what tells a caller that nothing was read.
  const std::optional<ModSettings> none = ReadModRootSettings(NativeFileSystem(), tree.Root(), error);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->file.empty());

  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is read below.
  std::ofstream(tree.Path("vellmark.toml")) << "fast = true\n";
  const std::optional<ModSettings> some = ReadModRootSettings(NativeFileSystem(), tree.Root(), error);
  ASSERT_TRUE(some) << error;
  EXPECT_EQ(some->file, tree.Root() + "/vellmark.toml");
  EXPECT_EQ(some->fastMode.value, true);

  // The separator follows the path given: a backslash after a Windows path, a slash otherwise, and
  // none added where the path already ends in one.
  EXPECT_EQ(SettingsFileOf("C:\\mods\\m"), "C:\\mods\\m\\vellmark.toml");
  EXPECT_EQ(SettingsFileOf("mods/m/"), "mods/m/vellmark.toml");
  EXPECT_EQ(SettingsFileOf("m"), "m/vellmark.toml");

  // A file that is not there where one is named is an error.
  EXPECT_FALSE(ReadModSettings(NativeFileSystem(), tree.Path("other.toml"), error));
  // Only a part of the message is looked for, so text around it may differ between systems.
  EXPECT_NE(error.find("cannot read the settings file " + tree.Path("other.toml")), std::string::npos) << error;
  // So is a folder where the file belongs.
  TempTree folder;
  folder.Folder("vellmark.toml");
  // Only an absent name counts as "no settings". Something of that name that cannot be read as a
  // file must fail, or a mod's settings would be dropped without a word.
  EXPECT_FALSE(ReadModRootSettings(NativeFileSystem(), folder.Root(), error));
  EXPECT_EQ(error, folder.Path("vellmark.toml") + " is not a file");
}

}  // namespace
}  // namespace vellmark
