/*
 * Exercises the settings, folder, screen and argument helpers of the window through plain function
 * calls, so no window has to be opened. The settings tests go through an in-memory key/value
 * store: they either plant raw text in it and read settings back, or write settings and inspect
 * the stored text. The remaining tests run tables of inputs with expected results and stream the
 * input into some of the checks, so that a failure names its row. Each test builds its own data,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "window/app_info.h"
#include "window/window_settings.h"

namespace vellmark {
namespace {

class MapStore final : public SettingsStore {
 public:
  std::optional<std::string> Read(std::string_view key) const override {
    // The map's default comparison has no lookup by string_view, so the key is copied into a
    // string first.
    const auto at = values.find(std::string(key));
    // A missing key is nullopt, not an empty string; the reader can thus tell "never stored" from
    // the stored empty text used for List/RelativePaths below.
    if (at == values.end()) return std::nullopt;
    return at->second;
  }
  void Write(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
  std::map<std::string, std::string> values;
};

TEST(WindowSettings, NothingStoredGivesTheDesignedDefaults) {
  const MapStore empty;
  const WindowSettings s = ReadWindowSettings(empty);
  // Equality with a fresh WindowSettings would still hold if a default were changed by mistake, so
  // the checks after it pin the actual values.
  EXPECT_EQ(s, WindowSettings{});
  EXPECT_FALSE(s.modPath.has_value());
  EXPECT_EQ(s.kinds, MeshKindSet(MeshKind::Static));
  EXPECT_FALSE(s.readArchives);
  EXPECT_EQ(s.columnWidths, kColumnWidths);
  EXPECT_EQ(s.sortKey, Column::Id);
  EXPECT_EQ(s.sortOrder, SortOrder::Ascending);
  EXPECT_FALSE(s.geometry.has_value());
}

TEST(WindowSettings, WhatIsWrittenReadsBack) {
  WindowSettings s;
  // Two UTF-8 bytes and a space check that the path comes back byte for byte.
  s.modPath = "/home/me/mods/\xC3\xA4 mod";
  s.subPath = "objects/props";
  s.kinds = MeshKindSet(MeshKind::Skinned);
  s.fastMode = true;
  s.readArchives = true;
  s.gameRoot = "D:\\Games\\Base Game";
  s.checkTemplates = true;
  // The negative x must keep its sign in the stored text.
  s.geometry = WindowRect{-20, 35, 1200, 800};
  s.maximized = true;
  // A width of 0 is valid and must survive, while the next test shows -5 being refused.
  s.columnWidths = {40, 900, 0, 70, 300, 30, 45};
  s.columnOrder = {0, 4, 1, 2, 3, 5, 6};
  s.sortKey = Column::TexMem;
  s.sortOrder = SortOrder::Descending;
  s.relativePaths = true;
  MapStore store;
  WriteWindowSettings(store, s);
  EXPECT_EQ(ReadWindowSettings(store), s);
  // A round trip passes with any matching pair of encodings; these literals fix the stored words,
  // which settings saved earlier depend on.
  EXPECT_EQ(store.values.at("Inputs/MeshType"), "SkinnedMesh");
  EXPECT_EQ(store.values.at("List/SortColumn"), "TexMem");
}

TEST(WindowSettings, ValuesThatCannotBeReadBackFallBackOneByOne) {
  struct Case {
    const char* key;
    const char* value;
  };
  // One bad value per store, so a failure points at a single key. The list cases cover wrong
  // counts (six widths instead of seven), a zero window width, widths out of range, and column
  // orders that are not a permutation of 0 to 6: "0,1,2,3,4,5,5" repeats 5 and lacks 6.
  for (const Case& c :
       {Case{"Inputs/MeshType", "PlasticMesh"}, Case{"Inputs/FastMode", "maybe"}, Case{"Inputs/ReadArchives", "2"},
        Case{"Inputs/CheckTemplates", "yes"}, Case{"Inputs/MeshType", "All"}, Case{"Window/Geometry", "1,2,3"},
        Case{"Window/Geometry", "10,10,0,500"}, Case{"Window/Geometry", "10,10,x,500"},
        Case{"List/ColumnWidths", "1,2,3,4,5,6"}, Case{"List/ColumnWidths", "30,600,60,60,120,30,-5"},
        Case{"List/ColumnWidths", "30,600,60,60,120,30,99999"}, Case{"List/ColumnOrder", "0,1,2,3,4,5,5"},
        Case{"List/ColumnOrder", "0,1,2,3,4,5,7"}, Case{"List/SortColumn", "Colour"},
        Case{"List/SortOrder", "sideways"}, Case{"List/RelativePaths", ""}}) {
    MapStore store;
    store.values[c.key] = c.value;
    EXPECT_EQ(ReadWindowSettings(store), WindowSettings{}) << c.key << "=" << c.value;
  }
  MapStore kind;
  kind.values["Inputs/MeshType"] = "bundledmesh";  // any case, or the extension
  EXPECT_EQ(ReadWindowSettings(kind).kinds, MeshKindSet(MeshKind::Bundled));
}

TEST(WindowSettings, TheMeshTypeListEndsInAllKindsWhichIsRemembered) {
  std::vector<std::string_view> entries;
  for (int i = 0; i < kMeshTypeCount; ++i) entries.push_back(MeshTypeEntry(i));
  EXPECT_EQ(entries, (std::vector<std::string_view>{"StaticMesh", "BundledMesh", "SkinnedMesh", "All Kinds"}));
  // Going from index to kinds and back only works if no two entries stand for the same set.
  for (int i = 0; i < kMeshTypeCount; ++i) EXPECT_EQ(MeshTypeOf(KindsOfMeshType(i)), i);
  EXPECT_EQ(KindsOfMeshType(3), MeshKindSet::All());
  EXPECT_EQ(KindsOfMeshType(-1), MeshKindSet(MeshKind::Static)) << "no entry chosen: the first";

  WindowSettings s;
  s.kinds = MeshKindSet::All();
  MapStore store;
  WriteWindowSettings(store, s);
  EXPECT_EQ(store.values.at("Inputs/MeshType"), "All Kinds");
  EXPECT_EQ(ReadWindowSettings(store).kinds, MeshKindSet::All());
  store.values["Inputs/MeshType"] = "all kinds";
  EXPECT_EQ(ReadWindowSettings(store).kinds, MeshKindSet::All());
}

TEST(WindowSettings, TheProposedModRootAvoidsRootsAndSystemFolders) {
  struct Case {
    const char* programFolder;
    const char* proposed;
  };
  const char* home = "/home/me";
  // The proposal lies two levels above the program folder, unless that is a root or system folder:
  // "/opt/vellmark/bin" leads to "/opt", so home is returned. An accepted Windows path comes back
  // with forward slashes.
  for (const Case& c : {Case{"/opt/mods/mymod/tools/checker", "/opt/mods/mymod"},
                        Case{"/home/me/mods/mymod/tools/bin", "/home/me/mods/mymod"},
                        Case{"/usr/bin", home},        // installed: "" above it
                        Case{"/usr/local/bin", home},  // "/usr"
                        Case{"/opt/vellmark/bin", home}, Case{"/home/me/bin", home}, Case{"/a/b", home},
                        Case{"C:\\Program Files\\Vellmark\\bin", home}, Case{"C:\\Windows\\a\\b", home},
                        Case{"C:\\tools", home}, Case{"D:\\a\\b", home},
                        Case{"D:\\mods\\mymod\\tools\\checker", "D:/mods/mymod"}}) {
    EXPECT_EQ(ProposedModRoot(c.programFolder, home), c.proposed) << c.programFolder;
  }
  // Letter case, slash direction and a trailing slash must not matter, and a network share counts
  // as a root.
  for (const char* system : {"", "/", "\\", "C:", "c:\\", "C:/Windows/", "c:\\program files (x86)", "/usr/",
                             "\\\\server\\share", "/Applications"}) {
    EXPECT_TRUE(IsRootOrSystemFolder(system)) << system;
  }
  // Folders below a system folder are accepted, so the match must be on the whole path, not on a
  // prefix.
  for (const char* mine : {"/usr/src/mods", "C:\\Games\\mod", "\\\\server\\share\\mods", "/home/me"}) {
    EXPECT_FALSE(IsRootOrSystemFolder(mine)) << mine;
  }
  // Without a home folder the design's default stands.
  EXPECT_EQ(ProposedModRoot("/usr/bin", ""), "");
}

TEST(WindowSettings, ARememberedPlaceMustStillBeOnAScreen) {
  // Side by side, the screens cover x from 0 to 3199; the first ends at y 1050, the second at
  // 1024.
  const std::vector<WindowRect> screens = {{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};
  struct Case {
    WindowRect place;
    bool kept;
  };
  // Overlapping a screen is not enough: at x 3160 only 40 pixels remain on the second screen, and
  // at y 1040 only 10 rows on the first, and both are refused. A top edge at -5 is tolerated, at
  // -20 not.
  for (const Case& c : {Case{{100, 100, 897, 660}, true}, Case{{2000, 200, 897, 660}, true},
                        Case{{-800, 100, 897, 660}, false},  // caption's left part off every screen
                        Case{{3160, 100, 897, 660}, false}, Case{{100, 1040, 897, 660}, false},
                        Case{{100, -5, 897, 660}, true}, Case{{100, -20, 897, 660}, false}, Case{{5000, 5000, 897, 660}, false}}) {
    const std::optional<WindowRect> placed = PlaceOnScreens(c.place, screens);
    EXPECT_EQ(placed.has_value(), c.kept) << c.place.x << "," << c.place.y;
    // EXPECT_EQ does not stop the test, so an empty result must be kept from being dereferenced. A
    // kept place is returned unmoved.
    if (placed) {
      EXPECT_EQ(*placed, c.place);
    }
  }
  EXPECT_FALSE(PlaceOnScreens({0, 0, 100, 100}, {}).has_value());
}

TEST(WindowArguments, PathHelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> modPath;
    bool help, version;
    std::string error;
  };
  // After "--" an argument is a path even with a leading dash. With two paths the first stays in
  // modPath while error names the second, so a set modPath alone does not mean success; an empty
  // error does.
  for (const Case& c : {Case{{}, std::nullopt, false, false, ""}, Case{{"/mods/a"}, "/mods/a", false, false, ""},
                        Case{{"--", "-dash"}, "-dash", false, false, ""},
                        Case{{"--help"}, std::nullopt, true, false, ""},
                        Case{{"--version"}, std::nullopt, false, true, ""},
                        Case{{"--colour"}, std::nullopt, false, false, "unknown option: --colour"},
                        Case{{"a", "b"}, "a", false, false, "more than one PATH given: b"}}) {
    const WindowArguments parsed = ParseWindowArguments(c.args);
    EXPECT_EQ(parsed.modPath, c.modPath);
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.version, c.version);
    EXPECT_EQ(parsed.error, c.error);
  }
}

}  // namespace
}  // namespace vellmark
