// Archives entered like folders on top of the machine's file system.

#include "platform/archive_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "analysis/texture_memory.h"
#include "support/fault_file_system.h"
#include "support/temp_tree.h"

namespace vellmark {
namespace {

using testing::TempTree;

// A fixture that cannot be opened gives an empty vector, not an error, so a wrong name only shows
// up later as a failed expectation.
std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/tests/fixtures/zip/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Joins a folder's entries into one string, in the order ListFolder gives them, so an expected
// listing pins names, kinds and order at once. An empty folder gives "", which stays distinct from
// a folder that cannot be listed.
std::string Listing(const FileSystem& fs, const std::string& folder) {
  auto entries = fs.ListFolder(folder);
  if (!entries) return "(cannot be listed)";
  std::string out;
  for (const DirEntry& e : *entries) {
    out += (out.empty() ? "" : " ") + e.name + (e.kind == EntryKind::Folder ? "/" : "");
  }
  return out;
}

TEST(ArchiveFileSystem, EntersArchivesLikeFoldersAndPassesTheRestOn) {
  TempTree tree;
  tree.File("mod/a.txt", 3);
  const std::vector<uint8_t> deflated = Fixture("deflated.zip");
  tree.File("mod/objects_client.zip", deflated);
  tree.File("mod/broken.zip", 100);
  // A real folder whose name ends in .zip: it must still be listed and read as a folder on disk.
  tree.File("mod/folder.zip/b.txt", 2);
  tree.File("mod/sub/UPPER.ZIP", Fixture("stored.zip"));
  // An archive inside an archive is data the game never mounts: a file.
  tree.File("mod/nested.zip", Fixture("nested.zip"));
  ArchiveFileSystem fs(NativeFileSystem());
  const std::string mod = tree.Root() + "\\mod\\";

  struct Case {
    std::string folder;
    const char* listing;
  };
  // broken.zip shows as a folder in its parent although listing it fails, so an unreadable archive
  // is not hidden or turned into a file. The paths mix both separators, with and without one at
  // the end.
  const Case cases[] = {
      {mod, "a.txt broken.zip/ folder.zip/ nested.zip/ objects_client.zip/ sub/"},
      {mod + "nested.zip\\objects", "a.txt inner.zip"},
      {mod + "nested.zip\\objects\\inner.zip", "(cannot be listed)"},
      {mod + "objects_client.zip", "empty.txt objects/"},
      {mod + "objects_client.zip\\", "empty.txt objects/"},
      {mod + "objects_client.zip\\objects/sub\\", "win.txt"},
      {mod + "objects_client.zip\\nothing", "(cannot be listed)"},
      {mod + "broken.zip", "(cannot be listed)"},
      {mod + "folder.zip", "b.txt"},
      {mod + "sub\\UPPER.ZIP\\objects", "a.txt"},
      {mod + "missing.zip", "(cannot be listed)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Listing(fs, c.folder), c.listing) << c.folder;

  const auto root = fs.Stat(mod + "objects_client.zip");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, EntryKind::Folder);
  EXPECT_EQ(fs.Stat(mod + "broken.zip")->kind, EntryKind::Folder);
  EXPECT_EQ(fs.Stat(mod + "objects_client.zip\\objects\\big.txt")->length, 24000);
  EXPECT_EQ(fs.Stat(mod + "a.txt")->length, 3);
  EXPECT_FALSE(fs.Stat(mod + "objects_client.zip\\nothing.txt"));

  std::string error;
  auto file = fs.OpenRead(mod + "objects_client.zip\\objects\\sub\\win.txt", error);
  ASSERT_TRUE(file) << error;
  std::string text(12, '\0');
  // "backslashes" and its newline make 12 bytes, so the read covers offsets 588 to 599 of the
  // entry.
  EXPECT_EQ(file->ReadAt(588, text.data(), 12), 12);
  EXPECT_EQ(text, "backslashes\n");
  // A path inside an unreadable archive fails with the archive's own reason, not with a missing
  // file.
  EXPECT_FALSE(fs.OpenRead(mod + "broken.zip\\x.txt", error));
  EXPECT_EQ(error, "not a zip archive: no end of central directory record");
  EXPECT_FALSE(fs.OpenRead(mod + "objects_client.zip", error));
  EXPECT_EQ(error, "not a plain file");
  EXPECT_TRUE(fs.OpenRead(mod + "folder.zip/b.txt", error)) << error;

  // Listing and OpenRead have already met this archive; asking for it again must still give the
  // reason.
  fs.Archive(mod + "broken.zip", error);
  EXPECT_EQ(error, "not a zip archive: no end of central directory record");
}

TEST(ArchiveFileSystem, AnArchiveNamedWithEitherSeparatorIsOpenedOnce) {
  TempTree tree;
  tree.File("mod/sub/objects_client.zip", Fixture("deflated.zip"));
  ArchiveFileSystem fs(NativeFileSystem());
  std::string error;
  const std::shared_ptr<const ZipArchive> typed = fs.Archive(tree.Root() + "/mod/sub/objects_client.zip", error);
  ASSERT_TRUE(typed) << error;
  std::string walked = tree.Root() + "/mod/sub/objects_client.zip";
  std::replace(walked.begin(), walked.end(), '/', '\\');
  // Comparing shared_ptrs compares addresses, so an equal archive opened a second time would fail
  // here. Holding typed keeps the first one alive, so its address cannot be reused.
  EXPECT_EQ(fs.Archive(walked, error), typed);
  EXPECT_EQ(fs.SplitPath(walked + "\\objects\\big.txt").archive, typed);
}

// One archive file is opened once, whatever paths or links name it; the
// archives kept stay within their budget of bytes; one the cache let go
// while a caller holds it is handed out again, never opened twice, and one
// nobody holds is opened again when asked for.
TEST(ArchiveFileSystem, AnArchiveIsOpenedOnceAndTheKeptOnesStayWithinTheirBudget) {
  TempTree tree;
  const std::vector<uint8_t> deflated = Fixture("deflated.zip");
  tree.File("mod/a.zip", deflated);
  std::filesystem::create_hard_link(tree.Path("mod/a.zip"), tree.Path("mod/hard.zip"));
  std::filesystem::create_symlink(tree.Path("mod/a.zip"), tree.Path("mod/soft.zip"));
  ArchiveFileSystem fs(NativeFileSystem());
  std::string error;
  const std::shared_ptr<const ZipArchive> a = fs.Archive(tree.Path("mod/a.zip"), error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(fs.Archive(tree.Path("mod/hard.zip"), error), a);
  EXPECT_EQ(fs.Archive(tree.Path("mod/soft.zip"), error), a);
  EXPECT_EQ(fs.KeptBytes(), a->HeldBytes());
  EXPECT_GT(a->HeldBytes(), sizeof(ZipArchive));

  constexpr int kArchives = 20;
  const auto name = [&](int i) { return tree.Path("mod/n" + std::to_string(i) + ".zip"); };
  for (int i = 0; i < kArchives; ++i) tree.File("mod/n" + std::to_string(i) + ".zip", deflated);
  testing::FaultFileSystem counted;
  const size_t budget = 3 * a->HeldBytes();
  ArchiveFileSystem small(counted, {}, budget);
  const std::shared_ptr<const ZipArchive> held = small.Archive(name(0), error);
  ASSERT_TRUE(held) << error;
  for (int i = 1; i < kArchives; ++i) {
    ASSERT_TRUE(small.Archive(name(i), error)) << error;
    EXPECT_LE(small.KeptBytes(), budget) << i;
  }
  const auto opens = [&](const std::string& path) {
    return std::count_if(counted.Calls().begin(), counted.Calls().end(),
                         [&](const auto& call) { return call.call == testing::FsCall::OpenRead && call.path == path; });
  };
  EXPECT_EQ(small.Archive(name(0), error), held);
  EXPECT_EQ(opens(name(0)), 1);
  ASSERT_TRUE(small.Archive(name(1), error));
  EXPECT_EQ(opens(name(1)), 2);
  EXPECT_LE(small.KeptBytes(), budget);
}

// Folders inside archives are known by what the archive is (its file's
// identity) and their path in it: distinct across many archives, the same
// when an archive is opened again after the cache let it go, and the same
// through a hard link to the archive.
TEST(ArchiveFileSystem, AFolderInAnArchiveIsKnownByTheArchiveFileAndItsPath) {
  TempTree tree;
  const std::vector<uint8_t> deflated = Fixture("deflated.zip");  // folders objects, objects/sub
  constexpr int kArchives = 100;
  const auto name = [](int i) { return "a" + std::to_string(1000 + i) + ".zip"; };
  for (int i = 0; i < kArchives; ++i) tree.File("mod/" + name(i), deflated);
  std::filesystem::create_hard_link(tree.Path("mod/" + name(0)), tree.Path("mod/linked.zip"));
  // A budget of one byte keeps only the archive used last.
  ArchiveFileSystem fs(NativeFileSystem(), {}, 1);
  const std::string mod = tree.Root() + "\\mod\\";
  const auto idsOf = [&](const std::string& archive) {
    std::vector<FolderId> ids;
    for (const char* folder : {"", "\\objects", "\\objects\\sub\\"}) {
      const std::optional<FileInfo> info = fs.Stat(mod + archive + folder);
      EXPECT_TRUE(info && info->kind == EntryKind::Folder) << archive << folder;
      ids.push_back(info ? info->id : FolderId());
    }
    return ids;
  };
  std::vector<std::vector<FolderId>> first;
  std::unordered_set<FolderId, FolderIdHash> distinct;
  for (int i = 0; i < kArchives; ++i) {
    first.push_back(idsOf(name(i)));
    distinct.insert(first.back().begin(), first.back().end());
  }
  EXPECT_EQ(distinct.size(), 3u * kArchives);
  for (int i = kArchives; i-- > 0;) EXPECT_EQ(idsOf(name(i)), first[static_cast<size_t>(i)]) << name(i);
  EXPECT_EQ(idsOf("linked.zip"), first[0]);

  // An archive whose directory does not read keeps the identity of its file.
  tree.File("mod/broken.zip", 100);
  const std::optional<FileInfo> broken = fs.Stat(mod + "broken.zip");
  ASSERT_TRUE(broken);
  EXPECT_FALSE(distinct.contains(broken->id));
  EXPECT_EQ(fs.Stat(mod + "broken.zip\\")->id, broken->id);
}

// Links are judged the same with archives entered as without: a texture
// that is a link out of the mod root is refused, one inside is followed,
// and the walk's question (does a link stay below the root?) has the same
// answer; an archive reached through a link is judged by where it lies.
TEST(ArchiveFileSystem, LinksLeadWhereTheyLeadWithoutArchives) {
  TempTree tree;
  tree.File("mod/textures/a.dds", 100);
  tree.File("outside.dds", 7);
  tree.File("outside.zip", Fixture("deflated.zip"));
  tree.File("mod/objects.zip", Fixture("deflated.zip"));
  std::filesystem::create_directory_symlink(".", tree.Path("mod/textures/in"));
  std::filesystem::create_symlink("a.dds", tree.Path("mod/textures/infile.dds"));
  std::filesystem::create_directory_symlink(tree.Root(), tree.Path("mod/textures/out"));
  std::filesystem::create_symlink("../../outside.dds", tree.Path("mod/textures/outfile.dds"));
  std::filesystem::create_symlink("gone.dds", tree.Path("mod/textures/dangling.dds"));
  std::filesystem::create_directory_symlink("/etc", tree.Path("mod/etc"));
  std::filesystem::create_symlink("../outside.zip", tree.Path("mod/outlinked.zip"));
  std::filesystem::create_symlink("objects.zip", tree.Path("mod/inlinked.zip"));
  const std::string mod = tree.Root() + "\\mod\\";
  const ArchiveFileSystem archives(NativeFileSystem());

  const struct {
    const char* map;
    int64_t found;  // -1: not found
  } textures[] = {
      {"textures\\a.dds", 100},         {"textures\\in\\a.dds", 100},
      {"textures\\infile.dds", 100},    {"textures\\in\\in\\infile.dds", 100},
      {"textures\\out\\outside.dds", -1}, {"textures\\outfile.dds", -1},
      {"textures\\dangling.dds", -1},   {"etc\\passwd", -1},
  };
  const struct {
    const char* path;
    bool plain;    // stays below the root without archives
    bool entered;  // with archives entered
  } links[] = {
      {"textures\\in", true, true},
      {"textures\\out", false, false},
      {"etc", false, false},
      {"textures\\dangling.dds", false, false},
      {"inlinked.zip", true, true},
      {"outlinked.zip", false, false},
      {"inlinked.zip\\objects\\sub", false, true},  // a folder only with archives entered
      {"outlinked.zip\\objects\\sub", false, false},
  };
  for (const bool entered : {false, true}) {
    const FileSystem& fs = entered ? static_cast<const FileSystem&>(archives) : NativeFileSystem();
    // Where the file system tells case apart, and where it does not (every
    // path is then resolved).
    for (const bool ignoresCase : {false, true}) {
      testing::FaultFileSystem shown(fs);
      shown.SetIgnoresCase(ignoresCase);
      TextureLookup lookup(shown, mod);
      for (const auto& c : textures) {
        EXPECT_EQ(lookup.Find(c.map).value_or(-1), c.found)
            << c.map << (entered ? " with archives" : "") << (ignoresCase ? ", ignoring case" : "");
      }
    }
    RootLinkRule rule(fs, mod);
    for (const auto& c : links) {
      EXPECT_EQ(rule.StaysBelowRoot(mod + c.path), entered ? c.entered : c.plain)
          << c.path << (entered ? " with archives" : "");
    }
  }
  const std::optional<std::string> root = NativeFileSystem().RealPath(mod);
  ASSERT_TRUE(root);
  EXPECT_EQ(archives.RealPath(mod + "inlinked.zip\\objects/sub\\\\win.txt"), *root + "/objects.zip/objects/sub/win.txt");
  EXPECT_EQ(archives.RealPath(mod + "inlinked.zip\\"), *root + "/objects.zip");
  EXPECT_FALSE(archives.RealPath(mod + "inlinked.zip\\nothing"));
}

}  // namespace
}  // namespace vellmark
