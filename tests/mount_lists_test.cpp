// The mount lists: their lines, and the archives they name found below the
// mod root or the game's root.

#include "analysis/mount_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "support/fault_file_system.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"

namespace vellmark {
namespace {

using testing::TempTree;

// Each case gives a whole list's text, the mounts expected from it and the lines that name the
// command without both of its words. Lines inside comments and blocks yield neither.
TEST(MountLists, ParsesCommandsAndSkipsCommentsAndBlocks) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<MountLine> mounts;
    // Line numbers of commands that lack an archive or a folder. An empty quoted archive counts as
    // lacking, so all three lines of that case are listed.
    std::vector<int> incomplete;
  };
  const Case cases[] = {
      {"a comment, then a mount",
       "rem === archives ===\nfileManager.mountArchive objects_client.zip Objects\n",
       {{2, "objects_client.zip", "Objects"}},
       {}},
      {"the command in any case",
       "FILEMANAGER.MOUNTARCHIVE a.zip Common\nfilemanager.mountarchive b.zip Menu",
       {{1, "a.zip", "Common"}, {2, "b.zip", "Menu"}},
       {}},
      {"rem in any case, with a command after it",
       "REM fileManager.mountArchive x.zip Objects\nRem\nrem\tfileManager.mountArchive y.zip Objects\n",
       {},
       {}},
      {"a block, its words in any case",
       "beginrem\nfileManager.mountArchive hidden.zip Objects\nendrem\n"
       "BeginRem notes\n  fileManager.mountArchive hidden2.zip Objects\nEndRem\n"
       "fileManager.mountArchive shown.zip Objects\n",
       {{7, "shown.zip", "Objects"}},
       {}},
      {"a block never closed",
       "fileManager.mountArchive before.zip Objects\nbeginrem\nfileManager.mountArchive in.zip Objects\n",
       {{1, "before.zip", "Objects"}},
       {}},
      {"other lines, and words that only start like the command",
       "run init.con\nfileManager.mountArchiveX a.zip Objects\nremark b.zip\nendrem\n"
       "fileManager.setBasePath x\nfileManager.mountArchive c.zip Fonts extra words\n",
       {{6, "c.zip", "Fonts"}},
       {}},
      {"blanks, tabs, quotes, CRLF and CR endings",
       "\xEF\xBB\xBF  \tfileManager.mountArchive   \"with space/a.zip\"  Objects  \r\n\r\n"
       "fileManager.mountArchive Extra_res\\b.zip Common\rfileManager.mountArchive c.zip Shaders",
       {{1, "with space/a.zip", "Objects"}, {3, "Extra_res\\b.zip", "Common"}, {4, "c.zip", "Shaders"}},
       {}},
      {"a command without its words",
       "fileManager.mountArchive\nfileManager.mountArchive only.zip\nfileManager.mountArchive \"\" Objects\n",
       {},
       {1, 2, 3}},
      {"Windows-1252 text", "fileManager.mountArchive caf\xE9.zip Objects\n", {{1, "caf\xC3\xA9.zip", "Objects"}}, {}},
      {"UTF-8 text", "fileManager.mountArchive caf\xC3\xA9.zip Objects\n", {{1, "caf\xC3\xA9.zip", "Objects"}}, {}},
      {"empty", "", {}, {}},
  };
  for (const Case& c : cases) {
    const ParsedMountList parsed = ParseMountList(c.text);
    EXPECT_EQ(parsed.mounts, c.mounts) << c.name;
    EXPECT_EQ(parsed.incomplete, c.incomplete) << c.name;
  }
}

TEST(MountLists, GameRootIsTwoLevelsAboveTheModRoot) {
  EXPECT_EQ(GameRootOf("/games/bf/mods/mymod"), "/games/bf");
  // A separator at the end is not a level of its own, so the result is the same as without it.
  EXPECT_EQ(GameRootOf("/games/bf/mods/mymod/"), "/games/bf");
  EXPECT_EQ(GameRootOf("C:\\Games\\BF\\mods\\mymod\\"), "C:\\Games\\BF");
  // The root keeps its backslash, because "C:" alone means the current folder of that drive on
  // Windows.
  EXPECT_EQ(GameRootOf("C:\\mods\\mymod"), "C:\\");
  EXPECT_EQ(GameRootOf("/mods/mymod"), "\\");
  // With only one name there are not two levels to cut off, so two steps up are added instead.
  EXPECT_EQ(GameRootOf("mymod"), "mymod\\..\\..");
  // Cutting ".." off as if it were a folder's name would lead down into "mods" rather than up, so
  // the steps are added here as well. The result may mix both separators, which is why tests on
  // real folders compare through ToNativePath.
  EXPECT_EQ(GameRootOf("mods/.."), "mods/..\\..\\..");
}

// Builds a game folder with a mod, a base game beside it and a second game root elsewhere.
// GoogleTest makes a new fixture for each test, so every test gets its own tree and may change it
// freely.
class MountListsOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("GAME/mods/mymod/ClientArchives.con",
              Bytes("rem client\n"
                    "fileManager.mountArchive objects_client.zip Objects\n"
                    "fileManager.mountArchive extra_res/objects_client.zip Objects\n"
                    "beginrem\nfileManager.mountArchive commented.zip Objects\nendrem\n"
                    "fileManager.mountArchive mods/basegame/Common_client.zip Common\n"
                    "fileManager.mountArchive nothere.zip Menu\n"
                    "fileManager.mountArchive ../../outside.zip Objects\n"
                    "fileManager.mountArchive only.zip\n"));
    // The list's name is in lower case on purpose: on a file system that minds case it is found
    // only if the reader compares names without case.
    tree.File("GAME/mods/mymod/serverarchives.con",
              Bytes("fileManager.mountArchive objects_server.zip Objects\n"
                    "fileManager.mountArchive mods/basegame/Objects_server.zip Objects\n"));
    tree.File("GAME/mods/mymod/objects_client.zip", 22);
    // Both the folder and the file differ in case from the line that names them, so each part of
    // the path has to be matched without case.
    tree.File("GAME/mods/mymod/Extra_Res/Objects_Client.zip", 22);
    tree.File("GAME/mods/mymod/objects_server.zip", 22);
    tree.File("GAME/mods/basegame/Common_client.zip", 22);
    tree.File("GAME/mods/basegame/objects_server.zip", 22);
    // This is exactly where "../../outside.zip" leads from the mod root. The file exists and must
    // still be reported as missing, because a path may not climb out of the root it is looked up
    // in.
    tree.File("GAME/outside.zip", 22);
    tree.File("elsewhere/mods/basegame/Common_client.zip", 22);
    tree.Folder("GAME/mods/mymod/commented.zip");
  }
  static std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
  // Cuts the temporary folder off the path, so that expected rows hold only what lies below it.
  // The path is made native first because the cut relies on it starting with the tree's root, and
  // one more character drops the separator.
  std::string Found(const Mount& m) const {
    if (m.path.empty()) return "(missing)";
    std::string path = ToNativePath(m.path);
    return path.substr(tree.Root().size() + 1);
  }
  TempTree tree;
};

TEST_F(MountListsOnDisk, FindsArchivesBelowTheModRootThenTheGameRoot) {
  const std::string modRoot = tree.Path("GAME/mods/mymod");
  // With no game root given, it is taken as two levels above the mod root, here GAME.
  const MountLists lists = ReadMountLists(NativeFileSystem(), modRoot);
  EXPECT_TRUE(lists.found);
  std::vector<std::string> rows;
  for (const Mount& m : lists.mounts) {
    // One string per mount shows the list, line, archive, folder and place found together, so a
    // wrong order or a wrong match is visible in a single failed comparison. Client mounts come
    // before server mounts, each in line order.
    rows.push_back(m.list + ":" + std::to_string(m.line) + " " + m.archive + " " + m.folder + " -> " + Found(m));
  }
  // Where the file system ignores case, the list opens under the name asked for and is reported
  // so. Elsewhere it is reported as it is spelled on disk.
  const bool foldsCase = NativeFileSystem().IgnoresCase();
  const std::string server = foldsCase ? "ServerArchives.con" : "serverarchives.con";
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "ClientArchives.con:2 objects_client.zip Objects -> GAME/mods/mymod/objects_client.zip",
                      "ClientArchives.con:3 extra_res/objects_client.zip Objects -> GAME/mods/mymod/Extra_Res/Objects_Client.zip",
                      "ClientArchives.con:7 mods/basegame/Common_client.zip Common -> GAME/mods/basegame/Common_client.zip",
                      "ClientArchives.con:8 nothere.zip Menu -> (missing)",
                      "ClientArchives.con:9 ../../outside.zip Objects -> (missing)",
                      server + ":1 objects_server.zip Objects -> GAME/mods/mymod/objects_server.zip",
                      server + ":2 mods/basegame/Objects_server.zip Objects -> GAME/mods/basegame/objects_server.zip",
                  }));
  // An incomplete command is a failure with its line and makes no mount, while an archive that is
  // not found stays in the mounts with an empty path.
  EXPECT_EQ(lists.failures,
            (std::vector<std::string>{"ClientArchives.con line 10: fileManager.mountArchive needs an archive and a folder"}));
  const std::vector<std::string> missing = lists.MissingMessages();
  // Stops the test if the count is wrong, since the next check reads the first element.
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0], "ClientArchives.con line 8: archive \"nothere.zip\" not found below the mod root or the game root " +
                            ToNativePath(lists.gameRoot));
  EXPECT_EQ(ToNativePath(lists.gameRoot), tree.Path("GAME"));
  EXPECT_FALSE(lists.AllFound());
}

TEST_F(MountListsOnDisk, AGivenGameRootReplacesTheOneAboveTheModRoot) {
  const MountLists lists =
      ReadMountLists(NativeFileSystem(), tree.Path("GAME/mods/mymod"), tree.Path("elsewhere"));
  ASSERT_EQ(lists.mounts.size(), 7u);
  EXPECT_EQ(Found(lists.mounts[2]), "elsewhere/mods/basegame/Common_client.zip");
  // GAME holds this archive, so finding it here would mean that the given root was added to the
  // default one instead of replacing it.
  EXPECT_EQ(Found(lists.mounts[6]), "(missing)");
}

TEST_F(MountListsOnDisk, AModRootWithoutListsHasNoMounts) {
  const MountLists none = ReadMountLists(NativeFileSystem(), tree.Path("GAME/mods/basegame"));
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.mounts.empty());
  // No mounts means none is missing, so AllFound() alone does not show that lists exist. The found
  // flag tells the two apart.
  EXPECT_TRUE(none.AllFound());
}

// A list of many lines naming archives that are not there: each folder is
// listed once in all, not once a line, and a name in other case is still
// found.
TEST(MountLists, EachFolderIsListedOncePerRead) {
  TempTree tree;
  std::string list;
  // Two lines a round make 1000 mounts, half at the mod root and half in a folder below it, and
  // the one after the loop brings them to 1001. Listing a folder for each line would show up as
  // hundreds of listings of the same path.
  for (int i = 0; i < 500; ++i) {
    list += "fileManager.mountArchive Missing_" + std::to_string(i) + ".zip Objects\n";
    list += "fileManager.mountArchive sub/missing_" + std::to_string(i) + ".zip Objects\n";
  }
  // Only this archive exists, under other case, so it can be found on a file system that minds
  // case only through the folder listings being counted.
  list += "fileManager.mountArchive SUB/Found.ZIP Objects\n";
  tree.File("GAME/mods/m/ClientArchives.con", std::vector<uint8_t>(list.begin(), list.end()));
  for (int i = 0; i < 200; ++i) tree.File("GAME/mods/m/file_" + std::to_string(i) + ".txt", 1);
  tree.File("GAME/mods/m/Sub/found.zip", 22);
  testing::FaultFileSystem fs;
  const MountLists lists = ReadMountLists(fs, tree.Path("GAME/mods/m"));
  ASSERT_EQ(lists.mounts.size(), 1001u);
  EXPECT_EQ(ToNativePath(lists.mounts.back().path), tree.Path("GAME/mods/m/Sub/found.zip"));
  std::map<std::string, int> listed;
  for (const testing::FaultFileSystem::Call& call : fs.Calls()) {
    if (call.call == testing::FsCall::ListFolder) ++listed[call.path];
  }
  // Where the file system ignores case a plain lookup may be enough, so no listing at all is
  // allowed there. Elsewhere an empty map would mean that the loop below checks nothing.
  if (!fs.IgnoresCase()) {
    EXPECT_FALSE(listed.empty());
  }
  for (const auto& [folder, count] : listed) EXPECT_EQ(count, 1) << folder;
}

// Binary mode keeps Windows from changing bytes that look like line ends. A fixture that cannot be
// opened gives an empty vector rather than an error here, so a wrong name shows up later, as an
// archive that cannot be read.
std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/tests/fixtures/zip/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MountedTextures, ResolveThroughTheArchivesAtTheirFirstFolderInListOrder) {
  TempTree tree;
  // Two archives share the folder Objects in different case, so their order in the list decides
  // which one answers for a name they both hold.
  const std::string_view client =
      "fileManager.mountArchive override.zip Objects\n"
      "fileManager.mountArchive stored.zip objects\n"
      "fileManager.mountArchive deflated.zip Common\n"
      "fileManager.mountArchive broken.zip Menu\n";
  tree.File("mod/ClientArchives.con", std::vector<uint8_t>(client.begin(), client.end()));
  // The server list is searched after the client one, at the same folder, so its archive answers
  // only for what the two before it lack.
  const std::string_view server = "fileManager.mountArchive folders.zip Objects\n";
  tree.File("mod/ServerArchives.con", std::vector<uint8_t>(server.begin(), server.end()));
  for (const char* name : {"override.zip", "stored.zip", "deflated.zip", "folders.zip"}) {
    tree.File(std::string("mod/") + name, Fixture(name));
  }
  tree.File("mod/broken.zip", 30);
  const MountLists lists = ReadMountLists(NativeFileSystem(), tree.Path("mod"));
  // The broken archive counts as found, because reading the lists only locates files. Whether an
  // archive can be read comes out when MountedTextures opens it.
  ASSERT_TRUE(lists.AllFound());
  const MountedTextures textures(NativeFileSystem(), lists);
  // One unreadable archive is reported with its list and line, and the lookups below show that the
  // others still work.
  EXPECT_EQ(textures.Failures(),
            (std::vector<std::string>{"ClientArchives.con line 4: archive \"broken.zip\" cannot be read: not a zip "
                                      "archive: no end of central directory record"}));
  struct Case {
    const char* map;
    std::optional<int64_t> length;
  };
  // The first folder of a path picks the mounts and the rest is looked up inside their archives:
  // "objects/objects/x.txt" asks the archives at Objects for "objects/x.txt". Case, either
  // separator, a leading separator and a leading "./" make no difference. A path with "..", one
  // that ends in a separator, and one whose first folder has no readable archive all find nothing,
  // and so does a bare file name.
  const Case cases[] = {
      {"Objects/textures/t.dds", 7},
      {"objects\\objects\\a.txt", 50},  // in override.zip (as A.txt) before stored.zip
      {"OBJECTS/readme.txt", 6},          // only in the second archive at Objects
      {"objects/objects/x.txt", 10},      // only in the server list's archive
      {"common/objects/big.txt", 24000},
      {"\\Common\\Objects\\Big.TXT", 24000},
      {"./objects/readme.txt", 6},
      {"objects/big.txt", std::nullopt},  // Common's archive holds it, not Objects'
      {"objects/../objects/readme.txt", std::nullopt},
      {"objects/objects/", std::nullopt},
      {"menu/x.dds", std::nullopt},
      {"textures/t.dds", std::nullopt},
      {"readme.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textures.Find(c.map), c.length) << c.map;
}

// Identical lines, and a hard link to the same archive at the same folder,
// are one mount: the archive is opened once and looked in once per text.
TEST(MountedTextures, IdenticalMountsAreOneAndEachArchiveIsOpenedOnce) {
  TempTree tree;
  std::string client;
  for (int i = 0; i < 200; ++i) client += "fileManager.mountArchive stored.zip Objects\n";
  // The folder in other case is the same folder, so the linked archive adds nothing new. The same
  // archive at Menu is a mount of its own.
  client += "fileManager.mountArchive linked.zip OBJECTS\nfileManager.mountArchive stored.zip Menu\n";
  tree.File("mod/ClientArchives.con", std::vector<uint8_t>(client.begin(), client.end()));
  tree.File("mod/stored.zip", Fixture("stored.zip"));
  // A hard link gives one file two names, so the two can be matched only by the file's identity
  // and not by comparing paths.
  std::filesystem::create_hard_link(tree.Path("mod/stored.zip"), tree.Path("mod/linked.zip"));
  testing::FaultFileSystem fs;
  const MountLists lists = ReadMountLists(fs, tree.Path("mod"));
  // The lists keep every line, 200 and the two after them. Merging happens only in
  // MountedTextures, so messages can still name each line.
  ASSERT_EQ(lists.mounts.size(), 202u);
  const MountedTextures textures(fs, lists);
  // What is left is stored.zip at Objects and stored.zip at Menu.
  EXPECT_EQ(textures.MountCount(), 2u);
  EXPECT_TRUE(textures.SeesWhole());
  EXPECT_EQ(textures.Find("objects/readme.txt"), 6);
  EXPECT_EQ(textures.Find("Menu/readme.txt"), 6);
  EXPECT_EQ(textures.Find("objects/none.txt"), std::nullopt);
  // Counts the times an archive was opened for reading since the file system was made. It runs
  // after the lookups, so an archive opened again by Find would be counted too.
  const auto opens = [&](const std::string& name) {
    return std::count_if(fs.Calls().begin(), fs.Calls().end(), [&](const testing::FaultFileSystem::Call& call) {
      return call.call == testing::FsCall::OpenRead && call.path == tree.Path("mod/" + name);
    });
  };
  // Both mounts share this one opening, although they lie at different folders.
  EXPECT_EQ(opens("stored.zip"), 1);
  // The link may be opened once, or not at all, but not again for later lookups.
  EXPECT_LE(opens("linked.zip"), 1);
}

// An archive that both lists name, or one list twice in other spellings,
// is one archive not found.
TEST(MountedTextures, AnArchiveNotFoundIsCountedOnceHoweverOftenItIsNamed) {
  TempTree tree;
  const std::string client =
      "fileManager.mountArchive missing.zip Objects\nfileManager.mountArchive Sub\\Gone.zip Menu\n";
  // The same two archives as above, one in other case and one with the other separator as well.
  // They must count as the same on every file system, including those that mind case.
  const std::string server =
      "fileManager.mountArchive MISSING.zip Objects\nfileManager.mountArchive sub/gone.zip Menu\n";
  tree.File("mod/ClientArchives.con", std::vector<uint8_t>(client.begin(), client.end()));
  tree.File("mod/ServerArchives.con", std::vector<uint8_t>(server.begin(), server.end()));
  const MountLists lists = ReadMountLists(NativeFileSystem(), tree.Path("mod"));
  EXPECT_EQ(lists.MissingMessages().size(), 4u);  // each line is named
  const MountedTextures textures(NativeFileSystem(), lists);
  // Four lines name two archives, and the text of the gap below has to give this number rather
  // than the number of lines.
  EXPECT_EQ(textures.ArchivesNotFound(), 2);
  EXPECT_EQ(textures.Gap(), "2 archives the mount lists name are not found");
}

// Many archives mounted: those open with their lookups stay within their
// budget, and one let go is opened again when a text needs it.
TEST(MountedTextures, TheArchivesOpenStayWithinTheirBudget) {
  TempTree tree;
  constexpr int kArchives = 12;
  std::string client;
  for (int i = 0; i < kArchives; ++i) {
    const std::string name = "a" + std::to_string(i) + ".zip";
    client += "fileManager.mountArchive " + name + " Objects\n";
    std::vector<testing::ZipEntrySpec> entries;
    // These entries give each archive's lookups some size, so that the bytes held depend clearly
    // on how many archives are open. The names carry the archive's number, so no two archives
    // share one.
    for (int k = 0; k < 50; ++k)
      entries.push_back({"t" + std::to_string(i) + "_" + std::to_string(k) + ".dds", {}, {}});
    // Its size is the archive's number plus one, so the length that Find returns proves which
    // archive answered.
    entries.push_back({"only" + std::to_string(i) + ".dds", std::vector<uint8_t>(static_cast<size_t>(i + 1)), {}});
    tree.File("mod/" + name, testing::StoredZip(entries));
  }
  tree.File("mod/ClientArchives.con", std::vector<uint8_t>(client.begin(), client.end()));
  const MountLists lists = ReadMountLists(NativeFileSystem(), tree.Path("mod"));
  // Built with the default budget, only to measure what the archives take when open.
  const MountedTextures one(NativeFileSystem(), lists);
  ASSERT_EQ(one.ArchiveCount(), static_cast<size_t>(kArchives));
  // About three archives' worth, a quarter of the total: 12000 bytes for the twelve would give
  // 3000. Multiplying before dividing keeps the rounding small.
  const size_t budget = 3 * one.OpenBytes() / kArchives;
  testing::FaultFileSystem fs;
  const MountedTextures textures(fs, lists, {}, budget);
  // Archives let go for the budget are still part of the whole view, since closing one is not the
  // same as failing to read it.
  EXPECT_TRUE(textures.SeesWhole());
  EXPECT_LE(textures.OpenBytes(), budget);
  // The second round asks again for archives that were let go during the first, so it passes only
  // if they are opened again on demand.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kArchives; ++i) {
      EXPECT_EQ(textures.Find("objects/only" + std::to_string(i) + ".dds"), i + 1) << i;
      // Checked after each lookup and not just at the end, because the moment an archive is opened
      // again is when the budget could be exceeded.
      EXPECT_LE(textures.OpenBytes(), budget) << i;
    }
  }
  // A text no archive holds opens none of them again.
  const size_t calls = fs.Calls().size();
  EXPECT_EQ(textures.Find("objects/none.dds"), std::nullopt);
  // Archive 11 answered the last lookup of the loop, so it is still open, and 11 plus 1 gives the
  // 12 bytes.
  EXPECT_EQ(textures.Find("objects/ONLY11.dds"), 12);  // in the last one used, in other case
  EXPECT_EQ(fs.Calls().size(), calls);
}

}  // namespace
}  // namespace vellmark
