/*
 * These tests check the native file system and path helpers on real files, links, FIFOs and a
 * socket in a temporary tree. They cover listing, Stat, opening for reading and link resolution,
 * then the path, URI and saving helpers, and last the held folders. Many paths are spelled with
 * backslashes on purpose, because the interface takes them as separators beside slashes. Several
 * tests compare two ways to the same fact, such as a listing's own Stat with a plain Stat, or
 * opening through a held folder with opening by path, so the two must stay in step.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/native_paths.h"
#include "support/temp_tree.h"
#include "util/path.h"

namespace vellmark {
namespace {

using testing::TempTree;

// One shared const instance serves the whole file, so what a test holds must be let go before it
// ends; the held folder test counts on free places.
const FileSystem& fs = NativeFileSystem();

TEST(PosixFileSystem, ListsEverythingSortedByteWiseWithKindsAndMarks) {
  TempTree tree;
  tree.File("b.txt", 1);
  tree.File("B.txt", 1);
  tree.File("a.txt", 1);
  tree.File(".hidden", 1);
  tree.Folder("dir");
  ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(tree.Path("a.txt"), tree.Path("link-file"));
  std::filesystem::create_directory_symlink(tree.Path("dir"), tree.Path("link-dir"));
  std::filesystem::create_symlink(tree.Path("gone"), tree.Path("link-dangling"));
  {
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = tree.Path("sock");
    // sun_path is a short fixed array. Strictly less leaves room for the ending zero, which the
    // zeroed addr already supplies; a very long temporary folder name fails here instead of
    // overrunning it.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::copy(path.begin(), path.end(), addr.sun_path);
    // bind creates the socket's entry in the folder, and closing the descriptor does not remove
    // it, so the listing below still finds it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(sock);
  }

  const auto entries = fs.ListFolder(tree.Root() + "\\");
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) names.push_back(e.name);
  // Byte order, not a language's order: "." is 0x2E, "B" 0x42 and "a" 0x61, so the hidden file
  // comes first and B.txt stands before a.txt.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B.txt", "a.txt", "b.txt", "dir", "fifo", "link-dangling",
                                            "link-dir", "link-file", "sock"}));
  auto kind = [&](const std::string& name) {
    for (const DirEntry& e : *entries) {
      if (e.name == name) return e.kind;
    }
    // A name not in the list also gives Other, so the checks for the FIFO, the socket and the
    // dangling link mean something only together with the list of names above.
    return EntryKind::Other;
  };
  // The positions rest on the sorted order: 0 is .hidden, 1 is B.txt.
  EXPECT_TRUE((*entries)[0].hidden);
  EXPECT_FALSE((*entries)[1].hidden);
  EXPECT_EQ(kind("a.txt"), EntryKind::File);
  EXPECT_EQ(kind("dir"), EntryKind::Folder);
  EXPECT_EQ(kind("fifo"), EntryKind::Other);
  EXPECT_EQ(kind("sock"), EntryKind::Other);
  EXPECT_EQ(kind("link-file"), EntryKind::File);
  EXPECT_EQ(kind("link-dir"), EntryKind::Folder);
  EXPECT_EQ(kind("link-dangling"), EntryKind::Other);
  // Links are marked, and a dangling one is told from a link to a FIFO.
  for (const DirEntry& e : *entries) {
    EXPECT_EQ(e.link, e.name.starts_with("link-")) << e.name;
    EXPECT_EQ(e.dangling, e.name == "link-dangling") << e.name;
  }

  // A listing queries no file: the lengths are left to whoever opens one.
  for (const DirEntry& e : *entries) EXPECT_EQ(e.length, -1) << e.name;

  // A missing folder and a plain file both give no list, which differs from the empty list of an
  // empty folder.
  EXPECT_FALSE(fs.ListFolder(tree.Path("missing")));
  EXPECT_FALSE(fs.ListFolder(tree.Path("a.txt")));
}

TEST(PosixFileSystem, StatAndReadWithBackslashPaths) {
  TempTree tree;
  tree.File("sub/data.bin", std::vector<uint8_t>{1, 2, 3, 4, 5});
  const std::string path = tree.Root() + "\\sub\\data.bin";
  const auto info = fs.Stat(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, EntryKind::File);
  EXPECT_EQ(info->length, 5);
  EXPECT_TRUE(fs.Stat(tree.Root() + "\\sub\\\\")->kind == EntryKind::Folder);
  EXPECT_TRUE(fs.Stat(tree.Root() + "\\sub\\.data")  == std::nullopt);
  // The explicit length 3 keeps the zero byte inside the string. A C call would stop there and
  // look up "a", so such a path must be answered as not there.
  EXPECT_EQ(fs.Stat(std::string("a\0b", 3)), std::nullopt);

  std::string error;
  auto file = fs.OpenRead(path, error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Length(), 5);
  uint8_t buf[8] = {};
  // Asking for 8 bytes from offset 3 of a 5-byte file returns the 2 that are left: a read across
  // the end is short, not an error.
  EXPECT_EQ(file->ReadAt(3, buf, 8), 2);
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(buf[1], 5);
}

// The listing's own Stat must tell what Stat of the path tells, for a folder,
// a link to one, a hidden folder, a file and a path that is not there.
TEST(PosixFileSystem, ListFolderAndStatAgreesWithStat) {
  TempTree tree;
  tree.File("sub/a.bin", 3);
  tree.File(".hid/b.bin", 3);
  std::filesystem::create_directory_symlink(tree.Path("sub"), tree.Path("link"));
  for (const char* name : {"sub", "link", ".hid", "sub\\a.bin", "missing"}) {
    SCOPED_TRACE(name);
    // Each name gets a trailing separator, the file as well, so both calls must treat that
    // spelling alike.
    const std::string path = tree.Root() + "\\" + name + "\\";
    std::optional<FileInfo> self;
    const auto entries = fs.ListFolderAndStat(path, self);
    const std::optional<FileInfo> stat = fs.Stat(path);
    // A list is expected exactly when Stat says folder: for sub, link and .hid, but not for the
    // file or the missing name.
    EXPECT_EQ(entries.has_value(), stat && stat->kind == EntryKind::Folder);
    auto names = [](const std::optional<std::vector<DirEntry>>& list) {
      std::vector<std::string> out;
      if (list) for (const DirEntry& e : *list) out.push_back(e.name + (e.kind == EntryKind::Folder ? "/" : ""));
      return out;
    };
    EXPECT_EQ(names(entries), names(fs.ListFolder(path)));
    // Stops the test on a mismatch, since the lines below read both values; when neither is there,
    // the case is done.
    ASSERT_EQ(self.has_value(), stat.has_value());
    if (!self) continue;
    EXPECT_EQ(self->kind, stat->kind);
    EXPECT_EQ(self->hidden, stat->hidden);
    // The id is compared for folders alone; this test promises nothing about a file's id from a
    // listing.
    if (self->kind == EntryKind::Folder) {
      EXPECT_EQ(self->id, stat->id);
    }
  }
}

TEST(PosixFileSystem, RefusesToOpenWhatIsNotAPlainFile) {
  TempTree tree;
  tree.Folder("dir");
  // A plain blocking open of a FIFO for reading waits until a writer comes, so a mistake here
  // would show as a hanging test.
  ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(fs.OpenRead(tree.Path("fifo"), error));  // returns at once, no writer needed
  EXPECT_EQ(error, "not a plain file");
  EXPECT_FALSE(fs.OpenRead(tree.Path("dir"), error));
  EXPECT_EQ(error, "is a folder");
  EXPECT_FALSE(fs.OpenRead(tree.Path("missing"), error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST(PosixFileSystem, RealPathsResolveLinksAndTellWhatLiesBelowARoot) {
  TempTree tree;
  tree.File("mod/a/x.dds", 1);
  tree.File("outside/y.dds", 1);
  // Link targets are relative to the link's own folder: "../outside" leaves mod, while "a" below
  // stays inside it.
  std::filesystem::create_directory_symlink("../outside", tree.Path("mod/out"));
  std::filesystem::create_directory_symlink("a", tree.Path("mod/in"));
  const std::optional<std::string> root = fs.RealPath(tree.Root() + "\\mod\\\\");
  ASSERT_TRUE(root);
  // Compared with the resolved root, not tree.Root(), because the temporary folder may itself lie
  // behind a link.
  EXPECT_EQ(fs.RealPath(tree.Path("mod/in/x.dds")), *root + "/a/x.dds");
  EXPECT_EQ(fs.RealPath(tree.Path("mod/out")), *fs.RealPath(tree.Path("outside")));
  EXPECT_FALSE(fs.RealPath(tree.Path("mod/missing")));

  const struct {
    const char* root;
    const char* path;
    bool within;
  } cases[] = {
      {"/m", "/m", true},         {"/m", "/m/a", true},  {"/m", "/mx", false}, {"/m", "/", false},
      {"/", "/etc", true},        {"/m/", "/m/a", true}, {"/m/a", "/m", false},
  };
  // Whole names count, not leading letters: /mx begins with /m but is not below it. A root is
  // within itself, and a trailing slash on it changes nothing.
  for (const auto& c : cases) EXPECT_EQ(RealPathWithin(c.root, c.path), c.within) << c.root << " " << c.path;
}

TEST(RootLinkRule, FollowsOnlyWhatResolvesBelowTheRoot) {
  TempTree tree;
  tree.File("mod/a/x.dds", 1);
  tree.File("outside/y.dds", 1);
  std::filesystem::create_directory_symlink("../outside", tree.Path("mod/out"));
  std::filesystem::create_directory_symlink("a", tree.Path("mod/in"));
  std::filesystem::create_symlink("gone", tree.Path("mod/dangling"));
  const struct {
    const char* root;
    const char* path;
    bool stays;
  } cases[] = {
      {"mod", "mod/in", true},
      {"mod", "mod/in/x.dds", true},
      {"mod", "mod", true},
      {"mod", "mod/out", false},
      {"mod", "mod/out/y.dds", false},
      {"mod", "mod/dangling", false},   // leads nowhere
      {"gone", "mod/in/x.dds", false},  // a root that cannot be resolved lets nothing through
  };
  for (const auto& c : cases) {
    RootLinkRule rule(fs, tree.Path(c.root) + "\\");
    // The preset text shows that the rule writes the target each time, even when it must be empty
    // as for the dangling link.
    std::string target = "(unset)";
    EXPECT_EQ(rule.StaysBelowRoot(tree.Path(c.path), &target), c.stays) << c.root << " " << c.path;
    // The target is the resolved path whether or not it stays below the root: mod/out is refused,
    // yet its target names the outside folder.
    EXPECT_EQ(target, fs.RealPath(tree.Path(c.path)).value_or("")) << c.path;
  }
}

TEST(NativePaths, TheModRootsUriIsItsAbsoluteFolderWhateverTheSpelling) {
  const std::string cwd = std::filesystem::current_path().string();
  // This URI ends in a slash, so the relative cases can append "mods/m/" to it directly.
  const std::string cwdUri = FolderFileUri(cwd);
  // The URI gains a closing slash where the typed path has none, and a blank becomes %20. Dot
  // parts are resolved in both results, and an empty path stays empty instead of becoming the
  // current folder.
  const struct {
    std::string typed;
    std::string absolute;
    std::string uri;
  } cases[] = {
      {"/home/me/my mod/", "/home/me/my mod/", "file:///home/me/my%20mod/"},
      {"/home/me/x/../mod/./", "/home/me/mod/", "file:///home/me/mod/"},
      {"mods/m", cwd + "/mods/m", cwdUri + "mods/m/"},
      {"./mods/../m\\", cwd + "/m\\", cwdUri + "m/"},  // "\\" is a name's character on POSIX
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AbsoluteFolder(c.typed), c.absolute) << c.typed;
    EXPECT_EQ(ModRootUri(c.typed), c.uri) << c.typed;
  }
}

TEST(NativePaths, AWholeFileReplacesTheOldOneOrLeavesItAlone) {
  TempTree tree;
  tree.File("list.tsv", 3);
  // No value means success; on failure the result holds the system's reason, as for the missing
  // folder below.
  EXPECT_EQ(SaveWholeFile(tree.Path("list.tsv"), "new text"), std::nullopt);
  std::string error = "(none)";
  std::unique_ptr<InputFile> in = fs.OpenRead(tree.Path("list.tsv"), error);
  ASSERT_TRUE(in);
  std::string text(static_cast<size_t>(in->Length()), '\0');
  EXPECT_EQ(in->ReadAt(0, text.data(), in->Length()), 8);
  EXPECT_EQ(text, "new text");
  // The temporary file beside the target must be gone once the save has succeeded.
  EXPECT_FALSE(std::filesystem::exists(tree.Path("list.tsv.vellmark-tmp")));
  const std::optional<std::string> failed = SaveWholeFile(tree.Path("no-folder/list.tsv"), "x");
  EXPECT_EQ(failed, "No such file or directory");
}

TEST(PosixFileSystem, NativePathsUseSlashes) {
  // Each backslash becomes one slash and doubled ones are not merged, so the two that lead a
  // server path survive.
  EXPECT_EQ(ToNativePath("\\\\server\\share\\a.staticmesh"), "//server/share/a.staticmesh");
  EXPECT_EQ(ToNativePath("/home/m\\\\x"), "/home/m//x");
  EXPECT_FALSE(fs.IgnoresCase());
}

TEST(PosixFileSystem, AHeldFolderOpensAndMeasuresItsFilesByName) {
  TempTree tree;
  tree.File("f/a.bin", 5);
  tree.File("f/.hidden", 2);
  tree.Folder("f/sub");
  ASSERT_EQ(::mkfifo(tree.Path("f/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(tree.Path("f/a.bin"), tree.Path("f/link"));
  tree.Folder("only-folders/x");
  const std::string f = tree.Root() + "\\f\\";

  std::optional<FileInfo> self;
  std::shared_ptr<const HeldFolder> held;
  ASSERT_TRUE(fs.ListFolderAndStatHeld(f, self, held));
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(self);
  EXPECT_EQ(self->kind, EntryKind::Folder);

  // As by path: the same file, length and marks, and the same refusals.
  std::string error;
  // The link is followed: it reports the kind and length of a.bin, 5 bytes, not its own.
  for (const char* name : {"a.bin", "link"}) {
    std::unique_ptr<InputFile> file = fs.OpenReadIn(held.get(), name, f + name, error);
    ASSERT_NE(file, nullptr) << name << ": " << error;
    EXPECT_EQ(file->Length(), 5);
    const std::optional<FileInfo> info = fs.StatIn(held.get(), name, f + name);
    ASSERT_TRUE(info) << name;
    EXPECT_EQ(info->kind, EntryKind::File);
    EXPECT_EQ(info->length, 5);
    EXPECT_FALSE(info->hidden);
  }
  EXPECT_TRUE(fs.StatIn(held.get(), ".hidden", f + ".hidden")->hidden);
  const struct {
    const char* name;
    const char* error;
  } refused[] = {{"fifo", "not a plain file"}, {"sub", "is a folder"}, {"gone", "No such file or directory"}};
  for (const auto& c : refused) {
    EXPECT_EQ(fs.OpenReadIn(held.get(), c.name, f + c.name, error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  EXPECT_FALSE(fs.StatIn(held.get(), "gone", f + "gone"));

  // A path below the held folder opens and measures the file it names (the
  // path given here names nothing: the file came through the held folder);
  // one that does not stay below it is opened by the path given.
  tree.File("f/sub/deep/.b.bin", 3);
  const std::shared_ptr<const HeldFolder> top = fs.HoldFolder(tree.Root() + "\\");
  ASSERT_NE(top, nullptr);
  const std::string gone = tree.Root() + "\\gone";
  // Only the name below the held folder can succeed here, and it mixes both separators; the last
  // argument leads nowhere.
  std::unique_ptr<InputFile> deep = fs.OpenReadIn(top.get(), "f\\sub/deep\\.b.bin", gone, error);
  ASSERT_NE(deep, nullptr) << error;
  EXPECT_EQ(deep->Length(), 3);
  const std::optional<FileInfo> deepInfo = fs.StatIn(top.get(), "f\\sub\\deep\\.b.bin", gone);
  ASSERT_TRUE(deepInfo);
  // The hidden mark comes from the last part, .b.bin, and not from the path given, whose last part
  // has no dot.
  EXPECT_TRUE(deepInfo->hidden);
  // A "..", an empty part, a "." and a trailing separator each turn the call to the given path.
  // The length tells which file was opened: 3 for .b.bin, where a.bin would give 5.
  for (const char* name : {"f\\sub\\..\\a.bin", "f\\\\a.bin", ".\\f\\a.bin", "f\\a.bin\\"}) {
    std::unique_ptr<InputFile> byPath = fs.OpenReadIn(top.get(), name, f + "sub\\deep\\.b.bin", error);
    ASSERT_NE(byPath, nullptr) << name;
    EXPECT_EQ(byPath->Length(), 3) << name;
    EXPECT_EQ(fs.StatIn(top.get(), name, f + "sub\\deep\\.b.bin")->length, 3) << name;
  }
  EXPECT_EQ(fs.HoldFolder(tree.Root() + "\\f\\a.bin"), nullptr);
  EXPECT_EQ(fs.HoldFolder(tree.Root() + "\\gone"), nullptr);

  // A folder without plain files is not held.
  std::shared_ptr<const HeldFolder> none;
  // The listing itself still succeeds; only the hold is left out, so callers must cope with a null
  // folder after a good result.
  ASSERT_TRUE(fs.ListFolderAndStatHeld(tree.Root() + "\\only-folders\\", self, none));
  EXPECT_EQ(none, nullptr);
}

TEST(PosixFileSystem, OnlySoManyFoldersAreHeldAtOnce) {
  // Each held folder takes a descriptor: however many a walk or a lookup
  // would hold, the process keeps far below its limit, and a folder let go
  // makes room. The walk's holds and the lookups' are bounded apart, so
  // neither can take all.
  TempTree tree;
  tree.File("f/a.bin", 1);
  const std::string f = tree.Root() + "\\f\\";
  const auto walkHold = [&](std::shared_ptr<const HeldFolder>& held) {
    std::optional<FileInfo> self;
    return fs.ListFolderAndStatHeld(f, self, held).has_value();
  };
  const auto lookupHold = [&](std::shared_ptr<const HeldFolder>& held) {
    return fs.ListFolderHeld(f, held).has_value();
  };
  // HoldFolder lists nothing, so there is no listing to fail: this always returns true and the
  // held pointer alone tells the outcome.
  const auto folderHold = [&](std::shared_ptr<const HeldFolder>& held) {
    held = fs.HoldFolder(f);
    return true;
  };
  const auto holdAll = [](const auto& hold, std::vector<std::shared_ptr<const HeldFolder>>& kept) {
    // Keeping every hold alive makes the limit show. Some of the 300 must be granted and some
    // refused, without fixing the limit's number here.
    for (int i = 0; i < 300; ++i) {
      std::shared_ptr<const HeldFolder> held;
      ASSERT_TRUE(hold(held));  // listed whether held or not
      if (held) kept.push_back(std::move(held));
    }
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), 300u);
  };
  std::vector<std::shared_ptr<const HeldFolder>> walks, lookups;
  holdAll(walkHold, walks);
  holdAll(lookupHold, lookups);
  // With both vectors full, all three ways must be refused. std::function gives the lambdas, each
  // of its own type, one common type for the list.
  for (const auto& hold : {std::function(walkHold), std::function(lookupHold), std::function(folderHold)}) {
    std::shared_ptr<const HeldFolder> more;
    ASSERT_TRUE(hold(more));
    EXPECT_EQ(more, nullptr);
  }
  // Dropping the last pointer to a hold frees its place, one for the walks and one for the
  // lookups, so each kind can hold once more below.
  walks.pop_back();
  lookups.pop_back();
  for (const auto& hold : {std::function(walkHold), std::function(lookupHold)}) {
    std::shared_ptr<const HeldFolder> more;
    ASSERT_TRUE(hold(more));
    EXPECT_NE(more, nullptr);
  }
}

}  // namespace
}  // namespace vellmark
