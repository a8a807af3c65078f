// A scan on Windows: hidden and system entries, case-insensitive texture
// lookups, the forms a mod root can be typed in, and the program itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/texture_memory.h"
#include "platform/file_system.h"
#include "platform/windows_file_system.h"
#include "support/recording_host.h"
#include "support/mesh_writer.h"
#include "windows/wide_tree.h"

namespace vellmark {
namespace {

using testing::LodOf;
using testing::MakeMesh;
using testing::MeshKind;
using testing::WideTree;
using testing::WriteMesh;

// A mesh naming the given texture paths in its first material.
std::vector<uint8_t> MeshNaming(const std::vector<std::string>& maps) {
  // Version 11 comes out again in the Ver column of the program's TSV line, which the last part of
  // this file checks. Changing it here means changing the expected text there.
  MeshState mesh = MakeMesh(11, {{LodOf(100)}});
  // The assignment replaces whatever maps the material had, so an empty list gives a mesh that
  // names no texture in this material, and the tests that pass {} expect a TexMem of 0 or none at
  // all.
  mesh.geoms[0].lods[0].mats[0].maps = maps;
  return WriteMesh(mesh, MeshKind::Static);
}

// The native file system, counting the listings asked of it.
class CountingFileSystem : public FileSystem {
 public:
  // Mutable because ListFolder is const in the interface and still has to count.
  mutable int listings = 0;
  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override {
    // Counted before the call is forwarded, so a listing that fails counts as well.
    ++listings;
    return NativeFileSystem().ListFolder(folder);
  }
  // Stat is forwarded uncounted: a lookup may ask for single paths as often as it likes, and only
  // listing whole folders shows up in the count.
  std::optional<FileInfo> Stat(std::string_view path) const override { return NativeFileSystem().Stat(path); }
  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override {
    return NativeFileSystem().OpenRead(path, error);
  }
  // The lookup must get the same answer here as from the native system, or the test would follow
  // another course than a real scan does.
  bool IgnoresCase() const override { return NativeFileSystem().IgnoresCase(); }
  // Textures are looked up only below a mod root the system resolves.
  std::optional<std::string> RealPath(std::string_view path) const override {
    return NativeFileSystem().RealPath(path);
  }
};

// Runs one scan from start to finish and returns its rows in the order the host received them. A
// caller that passes loadErrors has its vector overwritten, not appended to, so one vector can
// serve several scans.
std::vector<ResultRow> Scan(const std::string& mod, const std::string& sub = "",
                            std::vector<std::string>* loadErrors = nullptr) {
  testing::RecordingHost host;
  host.mod = mod;
  host.sub = sub;
  // The run is set up on the host before Start and has to stay alive until the results have been
  // read, so it is a named local and not a temporary.
  testing::RecordedRun recorded(host, NativeFileSystem());
  host.Start();
  // EXPECT and not ASSERT: gtest's fatal assertions return without a value and so do not compile
  // in a function that returns one. After a failure here the rows gathered so far still go back to
  // the caller.
  EXPECT_EQ(host.FinalStatus(), "Finished...");
  if (loadErrors) *loadErrors = host.loadErrors;
  return host.rows;
}

TEST(WindowsScan, HiddenAndSystemEntriesAreNeverVisited) {
  // The texture sizes are powers of ten, so a wrong sum tells which file slipped in: 1100 would
  // mean the hidden one was counted, 10100 the system one, 11100 both.
  WideTree tree;
  tree.File("tex/shown.dds", 100);
  tree.File("tex/hidden.dds", 1000);
  tree.Mark("tex/hidden.dds", FILE_ATTRIBUTE_HIDDEN);
  tree.File("tex/system.dds", 10000);
  tree.Mark("tex/system.dds", FILE_ATTRIBUTE_SYSTEM);
  const std::vector<uint8_t> mesh = MeshNaming({"tex/shown.dds", "tex/hidden.dds", "tex/system.dds"});
  tree.File("a.staticmesh", mesh);
  tree.File("hidden.staticmesh", mesh);
  tree.Mark("hidden.staticmesh", FILE_ATTRIBUTE_HIDDEN);
  tree.File("system.staticmesh", mesh);
  tree.Mark("system.staticmesh", FILE_ATTRIBUTE_SYSTEM);
  // The mesh itself carries no mark here, only its folder does. It stays out of the rows only if a
  // marked folder is not entered at all.
  tree.File("HiddenFolder/b.staticmesh", mesh);
  tree.Mark("HiddenFolder", FILE_ATTRIBUTE_HIDDEN);
  tree.File("SystemFolder/c.staticmesh", mesh);
  tree.Mark("SystemFolder", FILE_ATTRIBUTE_SYSTEM);
  tree.File("Shown/d.staticmesh", mesh);

  testing::RecordingHost host;
  host.mod = tree.Root();
  testing::RecordedRun recorded(host, NativeFileSystem());
  host.Start();
  // Six meshes were written and two may appear: the one in the start folder and the one in Shown.
  // The check is fatal because the lines below index the rows.
  ASSERT_EQ(host.rows.size(), 2u);
  // Files in the start folder keep the doubled separator of the joined path.
  EXPECT_EQ(host.rows[0].filename, tree.Root() + "\\\\a.staticmesh");
  // Files of the start folder come before those of its subfolders, and below a subfolder the
  // separator is single.
  EXPECT_EQ(host.rows[1].filename, tree.Root() + "\\Shown\\d.staticmesh");
  EXPECT_EQ(host.rows[0].texMem, 100);  // the marked textures add nothing
  EXPECT_EQ(host.rows[1].texMem, 100);
  EXPECT_TRUE(host.loadErrors.empty());
}

TEST(WindowsScan, MixedCaseTexturePathsAreFoundWithoutListingFolders) {
  WideTree tree;
  tree.File("Objects/Textures/Wall_C.dds", 2000);
  // The folder is spelled differently from the line above. Where case is ignored both files land
  // in one folder, whose name on disk keeps the first spelling.
  tree.File("objects/textures/wall_n.dds", 300);
  CountingFileSystem fs;
  TextureLookup lookup(fs, tree.Root() + "\\");
  // The two sizes differ, so the value returned also shows which file was found and not merely
  // that one was.
  EXPECT_EQ(lookup.Find("objects/textures/WALL_c.DDS"), 2000);
  EXPECT_EQ(lookup.Find("OBJECTS\\Textures\\Wall_N.dds"), 300);
  EXPECT_EQ(lookup.Find("objects/textures/missing.dds"), std::nullopt);
  EXPECT_EQ(lookup.Find("objects/textures"), std::nullopt);  // a folder is no texture
  // Checked after the misses too: neither a missing file nor a folder's name may make the lookup
  // fall back on listing folders to search for another spelling.
  EXPECT_EQ(fs.listings, 0);

  // In a scan, two spellings of one file are two distinct paths: counted twice.
  tree.File("m.staticmesh", MeshNaming({"objects/textures/wall_c.dds", "OBJECTS/TEXTURES/WALL_C.DDS",
                                        "objects/textures/wall_c.dds"}));
  const std::vector<ResultRow> rows = Scan(tree.Root());
  ASSERT_EQ(rows.size(), 1u);
  // Three names are given, two of them identical. The identical pair counts once and the
  // upper-case spelling once more, so 2 x 2000 = 4000. Counting each name would give 6000,
  // counting each file 2000.
  EXPECT_EQ(rows[0].texMem, 4000);
}

// Threads that look up the same texts at once all find them: the lookup's
// cache is read under a shared lock, which must keep readers out while one
// thread fills it (MinGW-w64's std::shared_mutex did not, now and then).
TEST(WindowsScan, TexturesLookedUpAtOnceByManyThreadsAreAllFound) {
  WideTree tree;
  constexpr int kTextures = 12;
  for (int t = 0; t < kTextures; ++t) tree.File("tex/t" + std::to_string(t) + ".dds", 100 + t);
  constexpr int kThreads = 8;
  int lost = 0;
  for (int round = 0; round < 300; ++round) {
    // A new lookup in each round starts with an empty cache, so the threads contend to fill it
    // every time. One lookup kept for all rounds would be filled in the first and only read
    // afterwards.
    TextureLookup lookup(NativeFileSystem(), tree.Root() + "\\");
    // One slot for each thread. Different elements of the vector may be written at once without a
    // lock, and they are read only after the joins.
    std::vector<int> found(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
      // k is captured by value because the loop changes it while earlier threads are running. The
      // other names can be captured by reference because every thread is joined before the round
      // ends.
      threads.emplace_back([&, k] {
        // Each thread asks in its own order, a few texts at a time, as meshes do.
        for (int n = 0; n < kTextures; ++n) {
          // 5 and 12 have no common factor, so n * 5 + k reaches each texture exactly once, from a
          // different start for each thread: k = 0 gives 0, 5, 10, 3, 8, 1, 6, 11, 4, 9, 2, 7. A
          // kTextures divisible by 5 would leave textures out.
          const int t = (n * 5 + k) % kTextures;
          // The second text names the following texture in upper case and with a backslash,
          // wrapping at the end: for t = 11 it is TEX\T0.DDS. So one file is asked for under two
          // texts, often by different threads.
          const std::string names[] = {"tex/t" + std::to_string(t) + ".dds",
                                       "TEX\\T" + std::to_string((t + 1) % kTextures) + ".DDS"};
          std::vector<NamedTexture> texts(2);
          texts[0].map = names[0];
          texts[1].map = names[1];
          lookup.FindTextures(texts);
          for (const NamedTexture& text : texts) found[static_cast<size_t>(k)] += text.file ? 1 : 0;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    // Each thread asks for 2 x 12 = 24 texts, and what is short of 24 was not found. Over 300
    // rounds of 8 threads that makes 57600 lookups, none of which may fail.
    for (const int n : found) lost += 2 * kTextures - n;
  }
  EXPECT_EQ(lost, 0);
}

// The path with separators folded, lower-cased, and without a "\\?\" prefix.
std::string Folded(std::string_view path) {
  // Without its four characters, a verbatim root compares equal to the plain one.
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  std::string out;
  for (char c : path) {
    // A run of backslashes is kept as one, so "C:\mod\\a" and "C:\mod\a" fold to the same text. A
    // "/" is left as it is and would make a comparison fail.
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    // Only A to Z are lowered. The bytes of UTF-8 letters pass through unchanged, so this suits
    // only names whose case differs in ASCII letters.
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
}

// The mod root as a user may type it; rows come out with "\" throughout.
struct RootForm {
  // Becomes the last part of the test's name, where gtest takes letters and digits but no spaces
  // or dashes. It must also be unique among the forms.
  const char* name;
  std::function<std::string(const std::string&)> mod;  // from the root in "\" form
  // The folder below the root at which the scan starts; empty to scan the whole root.
  const char* sub;
};

class ModRootForms : public ::testing::TestWithParam<RootForm> {};

TEST_P(ModRootForms, ScanTheSameFiles) {
  WideTree tree;
  tree.File("objects/tex/t.dds", 64);
  tree.File("objects/a.staticmesh", MeshNaming({"objects/tex/t.dds"}));
  // Names the same texture as a.staticmesh does, in another case and with backslashes, but with
  // the same number of characters. Both meshes therefore have the same size, and one expected size
  // serves both rows below.
  tree.File("objects/deeper/b.staticmesh", MeshNaming({"Objects\\TEX\\T.dds"}));
  const RootForm& form = GetParam();
  std::vector<std::string> errors;
  const std::vector<ResultRow> rows = Scan(form.mod(tree.Root()), form.sub, &errors);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
  ASSERT_EQ(rows.size(), 2u);
  for (const ResultRow& row : rows) {
    EXPECT_EQ(row.filename.find('/'), std::string::npos) << row.filename;
    EXPECT_FALSE(row.readFailed) << row.filename;
    EXPECT_EQ(row.size, static_cast<int64_t>(MeshNaming({"objects/tex/t.dds"}).size())) << row.filename;
    // Holds for the forms with a subfolder too: texture paths are resolved from the mod root and
    // not from the folder where the scan starts, or "objects/tex/t.dds" would be sought below
    // objects.
    EXPECT_EQ(row.texMem, 64) << row.filename;
  }
  // The path as typed, "/" turned into "\\": compare with separators folded, ignoring case.
  EXPECT_EQ(Folded(rows[0].filename), Folded(tree.Path("objects/a.staticmesh"))) << rows[0].filename;
  EXPECT_EQ(Folded(rows[1].filename), Folded(tree.Path("objects/deeper/b.staticmesh"))) << rows[1].filename;
}

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Each form must yield the same two rows. That works for a subfolder of "objects" as well because
// both meshes lie below it. In LowerCaseDrive, setting bit 0x20 turns 'C' (0x43) into 'c' (0x63)
// and leaves a lower-case letter alone. The last argument turns a form's name into the test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Forms, ModRootForms,
    ::testing::Values(
        RootForm{"DrivePath", [](const std::string& r) { return r; }, ""},
        RootForm{"TrailingBackslash", [](const std::string& r) { return r + "\\"; }, ""},
        RootForm{"ForwardSlashes", [](const std::string& r) { return Slashed(r); }, ""},
        RootForm{"ForwardSlashesTrailing", [](const std::string& r) { return Slashed(r) + "/"; }, ""},
        RootForm{"LowerCaseDrive",
                 [](const std::string& r) { return std::string(1, static_cast<char>(r[0] | 0x20)) + r.substr(1); },
                 ""},
        RootForm{"Verbatim", [](const std::string& r) { return "\\\\?\\" + r; }, ""},
        RootForm{"VerbatimTrailingBackslash", [](const std::string& r) { return "\\\\?\\" + r + "\\"; }, ""},
        RootForm{"VerbatimWithSubFolder", [](const std::string& r) { return "\\\\?\\" + r + "\\"; }, "objects"},
        RootForm{"SubFolderWithSlash", [](const std::string& r) { return r; }, "objects/"},
        RootForm{"SubFolderOtherCase", [](const std::string& r) { return Slashed(r); }, "OBJECTS"}),
    [](const ::testing::TestParamInfo<RootForm>& p) { return std::string(p.param.name); });

// A drive letter of its own for the tree, as "subst" makes one.
class SubstDrive {
 public:
  // Tries the letters from Z down to M and keeps the first that can be defined. If none can,
  // drive_ stays empty and Drive() returns an empty string, which the caller has to check.
  explicit SubstDrive(const std::string& target) {
    const DWORD used = GetLogicalDrives();
    for (wchar_t letter = L'Z'; letter >= L'M'; --letter) {
      // Bit 0 of the mask is A:, so Z: is bit 25 and M: bit 12. A letter in use is passed over, as
      // defining it again would hide the drive behind it.
      if (used & (1u << (letter - L'A'))) continue;
      const std::wstring name{letter, L':'};
      if (DefineDosDeviceW(0, name.c_str(), WideFromNarrow(target)->c_str())) {
        // Set only after the definition succeeded, so the destructor never removes a letter that
        // this object did not define.
        drive_ = name;
        return;
      }
    }
  }
  ~SubstDrive() {
    if (!drive_.empty()) DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive_.c_str(), nullptr);
  }
  // A copy would remove the same definition a second time, so there are none.
  SubstDrive(const SubstDrive&) = delete;
  SubstDrive& operator=(const SubstDrive&) = delete;
  std::string Drive() const { return NarrowFromWide(drive_); }  // "X:", or empty when none could be made

 private:
  std::wstring drive_;
};

TEST(WindowsScan, AModRootAtADriveRoot) {
  WideTree tree;
  tree.File("tex/t.dds", 64);
  tree.File("top.staticmesh", MeshNaming({"tex/t.dds"}));
  tree.File("objects/a.staticmesh", MeshNaming({"TEX/T.DDS"}));
  // Declared after the tree and therefore destroyed before it: the letter is gone by the time the
  // folder it points to goes.
  const SubstDrive subst(tree.Root());
  const std::string drive = subst.Drive();
  ASSERT_FALSE(drive.empty()) << "no free drive letter could be defined";
  if (!NativeFileSystem().Stat(drive + "\\top.staticmesh")) {
    // Wine keeps drive letters in its own folder, not in the object namespace.
    GTEST_SKIP() << "the system does not resolve drive letters defined at run time";
  }

  // A bare "X:" means the current folder of that drive to Windows, not its root. The scan has to
  // take all three spellings as the root and name the files alike.
  for (const std::string& mod : {drive, drive + "\\", drive + "/"}) {
    std::vector<std::string> errors;
    const std::vector<ResultRow> rows = Scan(mod, "", &errors);
    EXPECT_TRUE(errors.empty()) << mod;
    ASSERT_EQ(rows.size(), 2u) << mod;
    EXPECT_EQ(rows[1].filename, drive + "\\objects\\a.staticmesh") << mod;
    for (const ResultRow& row : rows) EXPECT_EQ(row.texMem, 64) << mod << " " << row.filename;
  }
  const std::optional<FileInfo> root = NativeFileSystem().Stat(drive + "\\");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, EntryKind::Folder);
  EXPECT_FALSE(root->hidden);
}

TEST(WindowsScan, LinksAreFollowedButNeverInACircle) {
  WideTree tree;
  tree.File("a.staticmesh", MeshNaming({}));
  tree.File("sub/b.staticmesh", MeshNaming({}));
  // Makes a link at a path inside the tree. The target is used as given, so callers pass a full
  // path.
  auto link = [&](const std::string& at, const std::string& target, DWORD flags) {
    // 2: SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (developer mode)
    return CreateSymbolicLinkW(WideFromNarrow(tree.Path(at))->c_str(), WideFromNarrow(target)->c_str(),
                               flags | 2) != 0;
  };
  // The chain stops at the first link that cannot be made, and the test is then skipped as a
  // whole.
  const bool made = link("sub/loop", tree.Root(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
                    link("sub-link", tree.Path("sub"), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
                    link("gone", tree.Path("nothing-here"), SYMBOLIC_LINK_FLAG_DIRECTORY);
  // A link can be reported as made and still not be usable as one, so the folder is listed as
  // well: it must hold exactly b.staticmesh and loop.
  const auto listed = NativeFileSystem().ListFolder(tree.Path("sub"));
  if (!made || !listed || listed->size() != 2) {
    GTEST_SKIP() << "symbolic links cannot be made here (Windows: developer mode or the right to make them)";
  }
  const auto top = NativeFileSystem().ListFolder(tree.Root());
  ASSERT_TRUE(top);
  for (const DirEntry& e : *top) {
    if (e.name == "gone") {
      EXPECT_EQ(e.kind, EntryKind::Other);  // its target is missing
    } else if (e.name == "sub-link") {
      EXPECT_EQ(e.kind, EntryKind::Folder);
    }
  }
  const std::vector<ResultRow> rows = Scan(tree.Root());
  // sub\loop leads back to the root, and sub-link to sub, walked already:
  // each folder is walked once.
  ASSERT_EQ(rows.size(), 2u);
  // The row carries the path through the real folder, not the one through sub-link.
  EXPECT_TRUE(rows[1].filename.ends_with("\\sub\\b.staticmesh")) << rows[1].filename;
}

// Names ending in a dot or a space are names of their own, not spellings of
// the name without it.
TEST(WindowsScan, NamesEndingInADotOrASpaceAreReadAsThemselves) {
  // Windows drops a final dot or space from a path component in its usual path handling, so
  // "dotdir." would become "dotdir". The tree holds both spellings side by side to show which one
  // was really opened.
  WideTree tree;
  tree.File("dotdir/in_dotdir.staticmesh", MeshNaming({}));
  tree.File("dotdir./X.staticmesh", MeshNaming({"tex./t.dds", "tex/t.dds"}));
  tree.File("space /Y.staticmesh", MeshNaming({"tex /t.dds"}));
  // Any mix of 10, 20 and 40 has its own sum. X names "tex." and "tex" and must give 10 + 40 = 50;
  // with the dot dropped it would be 40 + 40 = 80, or 40 if counted once. Y must give 20, not 40.
  tree.File("tex./t.dds", 10);
  tree.File("tex /t.dds", 20);
  tree.File("tex/t.dds", 40);
  // Both the plain and the verbatim root have to work, though only the verbatim form switches off
  // the system's trimming by itself.
  for (const std::string& mod : {tree.Root(), "\\\\?\\" + tree.Root()}) {
    std::vector<std::string> errors;
    const std::vector<ResultRow> rows = Scan(mod, "", &errors);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(rows.size(), 3u) << mod;
    EXPECT_TRUE(rows[0].filename.ends_with("\\dotdir\\in_dotdir.staticmesh")) << rows[0].filename;
    EXPECT_TRUE(rows[1].filename.ends_with("\\dotdir.\\X.staticmesh")) << rows[1].filename;
    EXPECT_TRUE(rows[2].filename.ends_with("\\space \\Y.staticmesh")) << rows[2].filename;
    for (const ResultRow& row : rows) EXPECT_FALSE(row.readFailed) << row.filename;
    EXPECT_EQ(rows[1].texMem, 50);
    EXPECT_EQ(rows[2].texMem, 20);
  }
  const std::optional<FileInfo> x = NativeFileSystem().Stat(tree.Path("dotdir./X.staticmesh"));
  ASSERT_TRUE(x);
  EXPECT_EQ(x->length, static_cast<int64_t>(MeshNaming({"tex./t.dds", "tex/t.dds"}).size()));
  // X was written only to "dotdir.". Finding it in "dotdir" would mean that the dot was lost,
  // either when the tree was made or in this call.
  EXPECT_FALSE(NativeFileSystem().Stat(tree.Path("dotdir/X.staticmesh")));
}

TEST(WindowsScan, UnicodeNamesAppearInRows) {
  WideTree tree;
  const std::string folder = "\xD0\x9C\xD0\xBE\xD0\xB4";               // Мод
  const std::string name = "ch\xC3\xA2teau \xE5\x9F\x8E.staticmesh";  // château 城
  tree.File(folder + "/tex/\xC3\xA9.dds", 32);                         // é.dds
  // Mesh texts are Windows-1252: 0xC9 is É, which the system takes for é.
  tree.File(folder + "/" + name, MeshNaming({"TEX/\xC9.dds"}));
  // The folder with the Cyrillic name is itself the mod root, so the texture is resolved below a
  // root that is not ASCII.
  const std::vector<ResultRow> rows = Scan(tree.Root() + "\\" + folder);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].filename.ends_with(folder + "\\\\" + name)) << rows[0].filename;
  EXPECT_FALSE(rows[0].readFailed);
  // Takes both steps: the byte C9 must become the letter É, C3 89 in UTF-8, and that must match
  // the file named é, C3 A9, without regard to case.
  EXPECT_EQ(rows[0].texMem, 32);
}

// --- The program ------------------------------------------------------------

struct ProgramRun {
  DWORD status = 0;
  std::string out;
};

// Starts vellmark-scan.exe with a command line given in UTF-8; collects
// stdout, with stderr going to NUL.
ProgramRun RunProgram(const std::string& arguments) {
  ProgramRun run;
  // TRUE makes the handles created with it inheritable, which the child needs in order to write to
  // them.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {~0u, "<no pipe>"};
  // The read end is this process's alone, so the child must not inherit it.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nul;
  start.hStdOutput = writeEnd;
  start.hStdError = nul;
  std::wstring exe = *WideFromNarrow(VELLMARK_SCAN_EXE);
  std::replace(exe.begin(), exe.end(), L'/', L'\\');
  // The program's path is quoted as the first argument, since a space in it would otherwise shift
  // all the others.
  std::wstring command = L"\"" + exe + L"\" " + *WideFromNarrow(arguments);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line it is given, so it gets the string's own buffer
  // and not a constant.
  const bool started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &start, &process);
  // Must come before the reading loop. While this process holds a write end of its own, the pipe
  // never reports its end, and ReadFile would wait forever after the child has exited.
  CloseHandle(writeEnd);
  CloseHandle(nul);
  if (!started) {
    CloseHandle(readEnd);
    return {~0u, "<not started>"};
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) run.out.append(buffer, got);
  CloseHandle(readEnd);
  // Waited for only after the pipe was read to its end. In the other order a child that writes
  // more than the pipe holds would block, and both sides would wait for each other. The exit code
  // is final only from here on.
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &run.status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return run;
}

TEST(WindowsProgram, TakesUnicodeArgumentsAndWritesUtf8Lines) {
  WideTree tree;
  // The literal is split because a hex escape takes all the hex digits that follow: in one piece,
  // "\xB6d" would be read as a single, too large escape.
  const std::string folder = "M\xC3\xB6" "d \xE6\x97\xA5\xE6\x9C\xAC";  // Möd 日本
  tree.File(folder + "/\xC3\xA9t\xC3\xA9.staticmesh", MeshNaming({}));  // été
  const ProgramRun run = RunProgram("--format tsv \"" + tree.Path(folder) + "\"");
  EXPECT_EQ(run.status, 0u) << run.out;
  // The whole output is compared, so a line ended with CR LF would fail too. After the size come
  // TexMem 0, an empty Error, Ver 11, u2 [0,0], ReadFailed 0 and an empty LoadError, which leaves
  // a tab just before the line's end.
  const std::string expected = "ID\tFilename\tSize\tTexMem\tError\tVer\tu2\tReadFailed\tLoadError\n1\t" +
                               tree.Path(folder) + "\\\\\xC3\xA9t\xC3\xA9.staticmesh\t" +
                               std::to_string(MeshNaming({}).size()) + "\t0\t\t11\t[0,0]\t0\t\n";
  EXPECT_EQ(run.out, expected);
}

TEST(WindowsProgram, ExitStatusOfAMissingRootAndOfHelp) {
  EXPECT_EQ(RunProgram("--help").status, 0u);
  // Only stdout is collected, so this also shows that the help text does not go to stderr.
  EXPECT_NE(RunProgram("--help").out.find("Usage:"), std::string::npos);
  WideTree tree;
  // A root that does not exist has a status of its own, 2, apart from the 0 of a completed scan.
  EXPECT_EQ(RunProgram("\"" + tree.Path("missing") + "\"").status, 2u);
}

}  // namespace
}  // namespace vellmark
