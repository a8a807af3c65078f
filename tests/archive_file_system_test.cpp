// Archives entered like folders on top of the machine's file system.

#include "platform/archive_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "support/temp_tree.h"

namespace vellmark {
namespace {

using testing::TempTree;

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/tests/fixtures/zip/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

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
  EXPECT_EQ(file->ReadAt(588, text.data(), 12), 12);
  EXPECT_EQ(text, "backslashes\n");
  EXPECT_FALSE(fs.OpenRead(mod + "broken.zip\\x.txt", error));
  EXPECT_EQ(error, "not a zip archive: no end of central directory record");
  EXPECT_FALSE(fs.OpenRead(mod + "objects_client.zip", error));
  EXPECT_EQ(error, "not a plain file");
  EXPECT_TRUE(fs.OpenRead(mod + "folder.zip/b.txt", error)) << error;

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
  EXPECT_EQ(fs.Archive(walked, error), typed);
  EXPECT_EQ(fs.SplitPath(walked + "\\objects\\big.txt").archive, typed);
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
  ArchiveFileSystem fs(NativeFileSystem());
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

}  // namespace
}  // namespace vellmark
