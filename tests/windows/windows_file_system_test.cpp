// The Windows file system adapter against the real system: attribute bits,
// UTF-16 names, drive roots, long paths and the path forms at the boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "analysis/texture_memory.h"
#include "platform/file_system.h"
#include "platform/windows_file_system.h"
#include "support/file_exists.h"
#include "util/text.h"
#include "windows/wide_tree.h"

namespace vellmark {
namespace {

using testing::FileExists;
using testing::WideTree;

const FileSystem& Fs() { return NativeFileSystem(); }

// The listing's order is kept, so comparing the result with a literal list checks the sort order
// as well as which entries are there.
std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

// The match is byte for byte, unlike the system's own lookup, and a name that isn't listed gives
// null. The pointer refers into the caller's vector, so it lasts only as long as that vector stays
// unchanged.
const DirEntry* Find(const std::vector<DirEntry>& entries, const std::string& name) {
  for (const DirEntry& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Failures come back as text in angle brackets instead of as a separate result. A test can then
// compare with the expected contents directly, and a mismatch prints the reason the open failed.
std::string ReadAll(const std::string& path) {
  std::string error;
  std::unique_ptr<InputFile> file = Fs().OpenRead(path, error);
  if (!file) return "<" + error + ">";
  std::string bytes(static_cast<size_t>(file->Length()), '\0');
  // The whole file is asked for in one call, so any count other than the full length means a
  // failed or cut read.
  if (file->ReadAt(0, bytes.data(), file->Length()) != file->Length()) return "<short read>";
  return bytes;
}

// --- Hidden and system entries -------------------------------------------

class MarkedEntries : public ::testing::TestWithParam<DWORD> {};

// Either attribute sets the hidden flag. A listing and Stat still report such an entry, with the
// flag set, while FileExists and the texture lookup treat it as absent.
TEST_P(MarkedEntries, AreListedAsHiddenAndNeverFound) {
  WideTree tree;
  tree.File("plain.dds", 10);
  tree.File("marked.dds", 20);
  tree.Mark("marked.dds", GetParam());
  tree.File("folder/inside.dds", 30);
  tree.Mark("folder", GetParam());

  const auto entries = Fs().ListFolder(tree.Root() + "\\");
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries), (std::vector<std::string>{"folder", "marked.dds", "plain.dds"}));
  EXPECT_TRUE(Find(*entries, "marked.dds")->hidden);
  EXPECT_TRUE(Find(*entries, "folder")->hidden);
  EXPECT_EQ(Find(*entries, "folder")->kind, EntryKind::Folder);
  EXPECT_FALSE(Find(*entries, "plain.dds")->hidden);

  EXPECT_TRUE(Fs().Stat(tree.Path("marked.dds"))->hidden);
  EXPECT_FALSE(Fs().Stat(tree.Path("plain.dds"))->hidden);
  EXPECT_TRUE(FileExists(Fs(), tree.Path("plain.dds")));
  EXPECT_FALSE(FileExists(Fs(), tree.Path("marked.dds")));
  // Inside a marked folder only the folder is marked: the file itself is plain.
  EXPECT_TRUE(FileExists(Fs(), tree.Path("folder/inside.dds")));

  // The lookup answers with the file's length, so 10 is the size plain.dds was created with. The
  // marked file has 20 bytes on disk but gives no value.
  TextureLookup lookup(Fs(), tree.Root() + "\\");
  EXPECT_EQ(lookup.Find("plain.dds"), 10);
  EXPECT_EQ(lookup.Find("marked.dds"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Attributes, MarkedEntries,
                         ::testing::Values(FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
                         [](const ::testing::TestParamInfo<DWORD>& p) {
                           // Each value needs its own test name: the two parts are joined, so the
                           // last value, with both bits set, becomes "HiddenSystem".
                           return std::string(p.param & FILE_ATTRIBUTE_HIDDEN ? "Hidden" : "") +
                                  (p.param & FILE_ATTRIBUTE_SYSTEM ? "System" : "");
                         });

TEST(WindowsFileSystem, OtherAttributeBitsDoNotHide) {
  WideTree tree;
  tree.File("ro.dds", 5);
  // Both bits are common on ordinary files. A check for any attribute at all, instead of the
  // hidden and system bits, would lose them from listings and lookups.
  tree.Mark("ro.dds", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  const auto entries = Fs().ListFolder(tree.Root());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_FALSE((*entries)[0].hidden);
  EXPECT_TRUE(FileExists(Fs(), tree.Path("ro.dds")));
  EXPECT_EQ(ReadAll(tree.Path("ro.dds")), "xxxxx");
}

// --- Names, case and kinds -----------------------------------------------

TEST(WindowsFileSystem, NamesTravelAsUtf8) {
  WideTree tree;
  // Latin, Greek, CJK, and a character outside the basic plane (a surrogate pair).
  const std::string name = "M\xC3\xBC" "ll \xCE\xBB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.staticmesh";
  tree.File(name, std::vector<uint8_t>{'a', 'b', 'c'});
  const auto entries = Fs().ListFolder(tree.Root() + "\\");
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries), std::vector<std::string>{name});
  // The length counts bytes of content, here a, b and c, and has nothing to do with the length of
  // the name.
  EXPECT_EQ(Fs().Stat(tree.Path(name))->length, 3);
  EXPECT_EQ(ReadAll(tree.Path(name)), "abc");
}

TEST(WindowsFileSystem, CaseIsIgnoredAsTheSystemDoes) {
  WideTree tree;
  tree.File("Textures/Wall_C.dds", 7);
  EXPECT_TRUE(Fs().IgnoresCase());
  // Both the folder and the file name differ in case from what was created, so each component of
  // the path has to match without regard to case.
  const std::optional<FileInfo> info = Fs().Stat(tree.Root() + "\\TEXTURES\\wall_c.DDS");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, EntryKind::File);
  EXPECT_EQ(info->length, 7);
  // The listing keeps the names as stored.
  EXPECT_EQ(Names(*Fs().ListFolder(tree.Root() + "\\textures\\")), std::vector<std::string>{"Wall_C.dds"});
}

// Names compare by their UTF-8 bytes: "A" is 0x41, "a" is 0x61, "b" is 0x62 and the accented
// letter starts with 0xC3. An order that ignored case would put "a-folder" before "A.staticmesh",
// because "-" (0x2D) comes before "." (0x2E).
TEST(WindowsFileSystem, ListingIsInByteOrderAndKnowsFilesFromFolders) {
  WideTree tree;
  tree.File("b.staticmesh", 1);
  tree.File("A.staticmesh", 1);
  tree.Folder("a-folder");
  tree.File("\xC3\xA9.dds", 1);  // é sorts after every ASCII name in UTF-8
  const auto entries = Fs().ListFolder(tree.Root() + "\\");
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries),
            (std::vector<std::string>{"A.staticmesh", "a-folder", "b.staticmesh", "\xC3\xA9.dds"}));
  EXPECT_EQ(Find(*entries, "a-folder")->kind, EntryKind::Folder);
  EXPECT_EQ(Find(*entries, "b.staticmesh")->kind, EntryKind::File);
}

// An empty folder gives a list with no entries, while a missing path, a file, an empty path or a
// path that isn't valid UTF-8 gives no list at all. Callers can therefore tell "nothing inside"
// from "could not be listed".
TEST(WindowsFileSystem, ListingFailsOnlyForWhatIsNoFolder) {
  WideTree tree;
  tree.File("file.dds", 1);
  tree.Folder("empty");
  EXPECT_EQ(Fs().ListFolder(tree.Path("empty") + "\\")->size(), 0u);
  EXPECT_EQ(Fs().ListFolder(tree.Path("missing") + "\\"), std::nullopt);
  EXPECT_EQ(Fs().ListFolder(tree.Path("file.dds") + "\\"), std::nullopt);
  EXPECT_EQ(Fs().ListFolder(""), std::nullopt);
  EXPECT_EQ(Fs().ListFolder(tree.Root() + "\\bad\xFF"), std::nullopt);
}

// --- Folder identity and drive roots -------------------------------------

TEST(WindowsFileSystem, AFolderHasOneIdentityWhateverItsSpelling) {
  // The three spellings of Sub differ in case, in the kind of slash, in a trailing separator and
  // in a detour through Inner. The sibling and the child are there to show that the id really
  // tells folders apart and isn't one value shared by all.
  WideTree tree;
  tree.Folder("Sub/Inner");
  tree.Folder("Other");
  const std::optional<FileInfo> a = Fs().Stat(tree.Path("Sub"));
  const std::optional<FileInfo> b = Fs().Stat(tree.Root() + "/sub/");
  const std::optional<FileInfo> c = Fs().Stat(tree.Root() + "\\Sub\\Inner\\..");
  const std::optional<FileInfo> other = Fs().Stat(tree.Path("Other"));
  const std::optional<FileInfo> inner = Fs().Stat(tree.Path("Sub/Inner"));
  ASSERT_TRUE(a && b && c && other && inner);
  EXPECT_EQ(a->kind, EntryKind::Folder);
  EXPECT_EQ(a->id, b->id);
  EXPECT_EQ(a->id, c->id);
  EXPECT_NE(a->id, other->id);
  EXPECT_NE(a->id, inner->id);
}

TEST(WindowsFileSystem, DriveRootsAreVisibleFolders) {
  char system[MAX_PATH + 1];
  ASSERT_NE(GetSystemDirectoryA(system, sizeof system), 0u);
  // The system folder is a path such as "C:\Windows\system32", so its first two characters name a
  // drive that is sure to exist.
  const std::string drive(system, 2);  // "C:"
  for (const std::string& root : {drive + "\\", drive + "/", drive + "\\\\"}) {
    const std::optional<FileInfo> info = Fs().Stat(root);
    ASSERT_TRUE(info) << root;
    EXPECT_EQ(info->kind, EntryKind::Folder) << root;
    // Windows usually reports the hidden and system bits for a drive root. Under the rule for
    // marked entries the whole drive would then count as hidden, so roots have to be an exception.
    EXPECT_FALSE(info->hidden) << root;
    const auto entries = Fs().ListFolder(root);
    ASSERT_TRUE(entries) << root;
    EXPECT_FALSE(entries->empty()) << root;
    // The entries for the folder itself and its parent must be left out, or a walk down the tree
    // would come back to folders it has already visited.
    for (const DirEntry& e : *entries) EXPECT_TRUE(e.name != "." && e.name != "..") << root;
  }
}

// --- Reading --------------------------------------------------------------

TEST(WindowsFileSystem, ReadsAtOffsetsAndStopsAtTheEnd) {
  WideTree tree;
  std::vector<uint8_t> bytes(100000);
  // The pattern repeats only after 256 bytes, since 7 is odd, so a read that lands a few bytes off
  // gives different contents. Offset 20, for example, holds 140 and offset 21 holds 147.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  tree.File("big.staticmesh", bytes);
  std::string error;
  std::unique_ptr<InputFile> file = Fs().OpenRead(tree.Path("big.staticmesh"), error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Length(), 100000);
  uint8_t buf[16];
  ASSERT_EQ(file->ReadAt(70000, buf, 16), 16);
  EXPECT_TRUE(std::equal(buf, buf + 16, bytes.begin() + 70000));
  ASSERT_EQ(file->ReadAt(20, buf, 4), 4);  // backwards: no shared position
  EXPECT_TRUE(std::equal(buf, buf + 4, bytes.begin() + 20));
  // From 99990 only 10 bytes remain, so the count is short but not an error. At the exact end the
  // count is 0, and -1 is kept for a failed call such as one with a negative offset.
  EXPECT_EQ(file->ReadAt(99990, buf, 16), 10);
  EXPECT_EQ(file->ReadAt(100000, buf, 16), 0);
  EXPECT_EQ(file->ReadAt(-1, buf, 1), -1);
}

TEST(WindowsFileSystem, AFileOpenElsewhereForWritingCanStillBeRead) {
  WideTree tree;
  tree.File("open.staticmesh", std::vector<uint8_t>{1, 2, 3});
  const std::wstring path = *WideFromNarrow(tree.Path("open.staticmesh"));
  // Sharing is checked both ways on Windows. This handle allows other readers, but the adapter's
  // own open must also allow writers, or it would fail with a sharing violation while this handle
  // is open.
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(tree.Path("open.staticmesh")), std::string("\x01\x02\x03"));
  CloseHandle(writer);
}

struct OpenFailure {
  const char* name;
  const char* path;  // below the tree; a leading "!" means as it stands
  const char* error; // expected reason; empty: any system text
};

class OpenFailures : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFailures, GiveAReasonAndNoFile) {
  WideTree tree;
  tree.Folder("folder.staticmesh");
  const OpenFailure& c = GetParam();
  // The "!" is cut off and the rest is used unchanged, so "!\\.\NUL" opens "\\.\NUL". Other cases
  // are placed below the temporary tree.
  const std::string path = c.path[0] == '!' ? std::string(c.path + 1) : tree.Path(c.path);
  std::string error;
  EXPECT_EQ(Fs().OpenRead(path, error), nullptr);
  if (*c.error) {
    EXPECT_EQ(error, c.error);
  } else {
    // The system's message depends on its language, so only its presence is checked, and that a
    // missing file isn't mistaken for a folder.
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error, "is a folder");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailures,
    ::testing::Values(OpenFailure{"Missing", "missing.staticmesh", ""},
                      OpenFailure{"Folder", "folder.staticmesh", "is a folder"},
                      // Every path is taken as written: "NUL" is a file of
                      // that name, the device is "\\.\NUL".
                      OpenFailure{"Device", "!\\\\.\\NUL", "not a plain file"},
                      OpenFailure{"NotUtf8", "bad\xFF.staticmesh", "invalid path"}),
    [](const ::testing::TestParamInfo<OpenFailure>& p) { return std::string(p.param.name); });

// --- Long paths -----------------------------------------------------------

TEST(WindowsFileSystem, PathsPastMaxPathWork) {
  WideTree tree;
  std::string deep;
  // Each component has 32 characters and a separator, so eight of them make 264 and pass MAX_PATH
  // (260) even before the root is added.
  for (int i = 0; i < 8; ++i) deep += "folder-with-a-rather-long-name-" + std::to_string(i) + "/";
  tree.File(deep + "Deep.staticmesh", std::vector<uint8_t>{'d', 'e', 'e', 'p'});
  const std::string folder = tree.Path(deep);
  ASSERT_GT(folder.size(), 300u);

  const auto entries = Fs().ListFolder(folder);
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries), std::vector<std::string>{"Deep.staticmesh"});
  EXPECT_EQ(Fs().Stat(folder + "Deep.staticmesh")->length, 4);
  EXPECT_EQ(Fs().Stat(folder)->kind, EntryKind::Folder);
  EXPECT_EQ(ReadAll(folder + "Deep.staticmesh"), "deep");
  // Doubled separators, "." and ".." and any case, as in a short path.
  std::string odd = folder + "\\.\\x\\..\\deep.STATICMESH";
  // The folder "x" doesn't exist, so "x\.." has to be removed from the text before the system sees
  // the path. The system doesn't resolve such parts itself once a path has the "\\?\" prefix.
  EXPECT_EQ(ReadAll(odd), "deep");
  // The lookup resolves each texture's final path to keep it below the mod
  // root; Wine gives no final path this long, so there it finds nothing.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) return;
  TextureLookup lookup(Fs(), tree.Root() + "\\");
  EXPECT_EQ(lookup.Find(deep + "deep.staticmesh"), 4);
}

// --- The path form at the boundary -----------------------------------------

struct PathCase {
  const char* name;
  // A std::string, not a C string, so that a case can hold a zero byte in the middle.
  std::string in;
  // No value means that the input must be refused.
  std::optional<std::wstring> out;
};

class SystemPaths : public ::testing::TestWithParam<PathCase> {};

// The mapping works on text alone, so the paths in the cases need not exist.
TEST_P(SystemPaths, Map) { EXPECT_EQ(SystemPath(GetParam().in), GetParam().out); }

// One component of this length already fills MAX_PATH. Long and short paths must come out in the
// same form.
const std::string kLong(260, 'n');
const std::wstring kWideLong(260, L'n');

// Slashes turn into backslashes, runs of them collapse, and "." and ".." are resolved without
// climbing above the root. A trailing separator is dropped except at a root: "\\server\share\mod\"
// loses its last one, while "\\server\share" gains one. Paths under "\\.\" pass unchanged. The
// refused inputs are empty, contain a zero that would end the path early, or aren't valid UTF-8;
// 0xC0 0xAF, for instance, is an overlong form of "/".
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemPaths,
    ::testing::Values(
        PathCase{"Plain", "C:\\mod\\a.dds", L"\\\\?\\C:\\mod\\a.dds"},
        PathCase{"ForwardSlashes", "C:/mod/a.dds", L"\\\\?\\C:\\mod\\a.dds"},
        PathCase{"Utf8", "C:\\m\xC3\xBC\\\xF0\x9F\x98\x80", L"\\\\?\\C:\\m\u00FC\\\U0001F600"},
        PathCase{"ShortNetworkPath", "\\\\server\\share\\mod\\", L"\\\\?\\UNC\\server\\share\\mod"},
        PathCase{"ShareRoot", "\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
        PathCase{"DriveRoot", "C:\\\\", L"\\\\?\\C:\\"},
        PathCase{"NotAboveTheDrive", "C:\\..\\..\\x", L"\\\\?\\C:\\x"},
        PathCase{"NamesEndingInADotOrASpace", "C:\\mod\\dotdir.\\sp \\x.staticmesh",
                 L"\\\\?\\C:\\mod\\dotdir.\\sp \\x.staticmesh"},
        PathCase{"VerbatimWithDoubledSeparators", "\\\\?\\Z:\\mod\\\\\\sub\\\\", L"\\\\?\\Z:\\mod\\sub"},
        PathCase{"LongDrivePath", "C:\\" + kLong + "\\\\x\\..\\y", L"\\\\?\\C:\\" + kWideLong + L"\\y"},
        PathCase{"LongNetworkPath", "\\\\server\\share\\" + kLong,
                 L"\\\\?\\UNC\\server\\share\\" + kWideLong},
        PathCase{"LongForwardNetworkPath", "//server/share/" + kLong,
                 L"\\\\?\\UNC\\server\\share\\" + kWideLong},
        PathCase{"AlreadyVerbatim", "\\\\?\\C:\\" + kLong + "\\.", L"\\\\?\\C:\\" + kWideLong},
        PathCase{"Device", "\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
        PathCase{"Empty", "", std::nullopt},
        PathCase{"Nul", std::string("a\0b", 3), std::nullopt},
        PathCase{"StrayByte", "C:\\\xFF", std::nullopt},
        PathCase{"CutSequence", "C:\\\xE6\x97", std::nullopt},
        PathCase{"Overlong", "C:\\\xC0\xAF", std::nullopt}),
    [](const ::testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

TEST(WindowsFileSystem, RelativePathsAreJoinedToTheCurrentFolder) {
  wchar_t current[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, current);
  ASSERT_GT(n, 2u);
  // On success the count leaves out the terminating zero, so exactly n characters make up the
  // folder.
  std::wstring folder(current, n);
  // Only a drive root such as "C:\" ends in a separator. Without this, the expected text below
  // would have two in a row.
  if (folder.back() == L'\\') folder.pop_back();
  // "x." is removed together with the ".." after it, and "y " keeps its final space, which
  // ordinary Windows path handling would strip.
  EXPECT_EQ(SystemPath("mod\\x.\\..\\y "), L"\\\\?\\" + folder + L"\\mod\\y ");
  // A path that starts with a single separator takes only the drive from the current folder, its
  // first two characters, and not the folders below it.
  EXPECT_EQ(SystemPath("\\mod"), L"\\\\?\\" + folder.substr(0, 2) + L"\\mod");
}

TEST(WindowsText, UnpairedSurrogatesSurviveTheRoundTrip) {
  // Windows allows names that aren't valid UTF-16, and a listed name must still lead back to its
  // file. The cases are a lone high half in the middle, a lone low half, a high half at the end, a
  // proper pair and empty text.
  const std::wstring names[] = {L"a\xD800z", L"\xDC00", L"x\xDBFF", L"\xD83D\xDE00", L""};
  for (const std::wstring& name : names) {
    const std::optional<std::wstring> back = WideFromNarrow(NarrowFromWide(name));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, name);
  }
  // The pair must become one four-byte sequence. Encoding each half by itself would give two
  // sequences of three bytes, which isn't valid UTF-8.
  EXPECT_EQ(NarrowFromWide(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");  // a pair is one character
}

}  // namespace
}  // namespace vellmark
