/*
 * Checks the text and path helpers against tables of inputs and expected results, one TEST per
 * helper or closely related group. The tests share no state; each loops over its own table and
 * streams the failing input or expected text, so a broken case can be told from its neighbours.
 * Path cases mix both separators and include the empty, root-only and trailing-separator forms,
 * where cutting and splitting rules differ most. Text cases are spelled as raw bytes, so the
 * results do not depend on the source file's encoding.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/path.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {
namespace {

// Both sides are C strings, so a case cannot hold a zero byte; tests that need one pass a pointer
// or view with an explicit length instead.
struct PathCase {
  const char* input;
  const char* expected;
};

TEST(GetExtension, TakesTheTextAfterTheLastDotAnywhereInThePath) {
  const PathCase cases[] = {
      {"D:\\mod\\a.staticmesh", "staticmesh"},
      {"a.b.StaticMesh", "StaticMesh"},         // case kept
      {"D:\\mod\\noext", ""},                   // no dot at all
      {"D:\\mod\\name.", ""},                   // ends in a dot
      {"D:\\my.mod\\readme", "mod\\readme"},    // the dot of a folder counts
      {"", ""},
  };
  for (const PathCase& c : cases) EXPECT_EQ(GetExtension(c.input), c.expected) << c.input;
}

// Whichever of the two separators comes last decides: "a/b\c/d.x" is cut after the "/" before
// "d.x", and the separators further left stay as written.
TEST(GetFolder, KeepsTheTrailingSeparatorFurthestRight) {
  const PathCase cases[] = {
      {"C:\\m\\a.staticmesh", "C:\\m\\"},
      {"D:\\mods\\objects\\a.staticmesh", "D:\\mods\\objects\\"},
      {"a/b\\c/d.x", "a/b\\c/"},
      {"no-separator", ""},
  };
  for (const PathCase& c : cases) EXPECT_EQ(GetFolder(c.input), c.expected) << c.input;
}

// With a count of 2, "D:\mods\mymod\tools\checker" loses "\checker" and then "\tools". A level
// that finds no backslash changes nothing, so "relative" comes back whole.
TEST(StripPathLevels, CutsAtTheLastBackslashCountTimes) {
  const PathCase cases[] = {
      {"D:\\mods\\mymod\\tools\\checker", "D:\\mods\\mymod"},
      {"C:\\tools", "C:"},   // second level finds no "\" and stops
      {"C:\\", "C:"},
      {"D:\\a\\b", "D:"},
      {"relative", "relative"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(StripPathLevels(c.input, 2), c.expected) << c.input;
}

// The zero itself stays and what follows it turns into spaces, so five bytes in give five
// characters out. The expected strings carry a length because a plain literal would end at its
// zero.
TEST(AnsiToStr, StopsAtTheFirstZeroAndKeepsTheLength) {
  const uint8_t withZero[] = {'a', 'b', 0, 'c', 'd'};
  EXPECT_EQ(AnsiToStr(withZero, 5), std::string("ab\0  ", 5));
  const uint8_t plain[] = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(AnsiToStr(plain, 5), "hello");
  const uint8_t leadingZero[] = {0, 'x', 'y'};
  EXPECT_EQ(AnsiToStr(leadingZero, 3), std::string("\0  ", 3));
}

// Byte 0x80 is the euro sign in Windows-1252 and takes three UTF-8 bytes; 0x81 has no character
// there and becomes the control U+0081. The five bytes thus grow to eleven.
TEST(AnsiToStr, ConvertsWindows1252ToUtf8) {
  const uint8_t bytes[] = {0x80, 0xE9, 0x9F, 0x81, 0xFF};
  EXPECT_EQ(AnsiToStr(bytes, 5), "\xE2\x82\xAC\xC3\xA9\xC5\xB8\xC2\x81\xC3\xBF");
}

// Each pair becomes one backslash and the result is not scanned again: three are a pair and a
// single, so two remain. The leading pair of a network path is exempt.
TEST(FoldBackslashes, OnePassOverPairsKeepingANetworkPrefix) {
  const PathCase cases[] = {
      {"D:\\mod\\\\\\", "D:\\mod\\\\"},        // three become two
      {"D:\\mod\\\\sub\\", "D:\\mod\\sub\\"},
      {"D:\\mod\\\\\\\\x", "D:\\mod\\\\x"},    // four become two
      {"\\\\server\\share\\\\a\\", "\\\\server\\share\\a\\"},
      {"/home/m\\\\\\", "/home/m\\\\"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(FoldBackslashes(c.input), c.expected) << c.input;
}

TEST(PathParts, SplitsAtEitherSeparatorLeavingOutEmptyAndDotParts) {
  const struct {
    const char* path;
    std::vector<std::string_view> parts;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\\.\\b/", {"a", "b"}},
      {"\\.\\//x/./y", {"x", "y"}},
      {"a\\..\\b", {"a", "..", "b"}},  // ".." is kept for the caller to judge
      {"..a/.b", {"..a", ".b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(PathParts(c.path), c.parts) << c.path;
  // Unlike PathParts, the plain split keeps the "." parts; both leave out the empty ones.
  EXPECT_EQ(SplitAtSeparators("\\.\\//x/./y/.."), (std::vector<std::string_view>{".", "x", ".", "y", ".."}));
}

// An empty path is accepted with no parts, which differs from nullopt, the refusal. The length 5
// puts the zero byte inside the last path; without it the view would end at "a/b" and be accepted.
TEST(PartsBelow, RefusesWhatCouldNameSomethingOutsideTheFolder) {
  const struct {
    std::string_view path;
    std::optional<std::vector<std::string_view>> parts;
  } cases[] = {
      {"a/./b\\c", std::vector<std::string_view>{"a", "b", "c"}},
      {"", std::vector<std::string_view>{}},
      {"a/../b", std::nullopt},
      {"..", std::nullopt},
      {"a/..b", std::vector<std::string_view>{"a", "..b"}},
      {std::string_view("a/b\0c", 5), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PartsBelow(c.path), c.parts) << c.path;
  EXPECT_EQ(JoinParts(PathParts("\\a\\./b/")), "a/b");
}

TEST(GamePaths, CompareWithoutCaseWithEitherSeparator) {
  EXPECT_TRUE(SameNameToGame("Objects_Client.ZIP", "objects_client.zip"));
  EXPECT_FALSE(SameNameToGame("objects", "objects_"));
  // The two names differ only in the case of a non-ASCII letter, whose bytes are compared as they
  // are.
  EXPECT_FALSE(SameNameToGame("\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9"));  // ASCII case only, as the game
  EXPECT_EQ(GamePathKey("Textures\\Tank/./Hull.DDS"), "textures/tank/hull.dds");
  EXPECT_EQ(GamePathKey("textures/tank/hull.dds"), GamePathKey("TEXTURES\\TANK\\HULL.DDS"));
}

TEST(PathUnderRoot, KeepsThePartBelowTheRootAsWritten) {
  const struct {
    const char* root;
    const char* path;
    const char* below;  // null: not below the root
  } cases[] = {
      {"m", "m\\a/b.staticmesh", "a/b.staticmesh"},
      {"/home/me/m/", "/home/me/m\\x\\y", "x\\y"},
      {"\\home\\me\\m", "/home/me//m/x", "x"},  // either separator, any number
      {"m", "mx\\a", nullptr},
      {"m\\a", "m\\ab\\c", nullptr},
      {"m", "m\\", nullptr},  // nothing below it
      {"m", "m", nullptr},
      {"./m", "./m/./a", "./a"},
      {"", "a\\b", "a\\b"},
      {"/", "/a", "a"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> below = PathUnderRoot(c.root, c.path);
    // The text "(none)" stands for a missing result on both sides, so one comparison covers the
    // cases with and without a part below the root.
    EXPECT_EQ(below.value_or("(none)"), c.below == nullptr ? "(none)" : c.below) << c.root << " " << c.path;
  }
}

// The result ends in a slash whether or not the folder did. Escaping goes byte by byte, so a
// two-byte letter becomes two escapes, and a network server takes the host's place in the URI.
TEST(FolderFileUri, SpellsPosixDriveAndNetworkFolders) {
  const struct {
    const char* folder;
    const char* uri;
  } cases[] = {
      {"/home/me/my mod", "file:///home/me/my%20mod/"},
      {"/home/me/mod/", "file:///home/me/mod/"},
      {"/", "file:///"},
      {"/m/\xc3\xa9#%", "file:///m/%C3%A9%23%25/"},
      {"C:\\Games\\mod", "file:///C:/Games/mod/"},
      {"\\\\?\\C:\\Games\\mod", "file:///C:/Games/mod/"},
      {"\\\\server\\share\\mod", "file://server/share/mod/"},
      {"\\\\?\\UNC\\server\\share", "file://server/share/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderFileUri(c.folder), c.uri) << c.folder;
}

}  // namespace
}  // namespace vellmark

namespace vellmark {
namespace {

TEST(VisibleText, ShowsEveryControlAndStrayByteAsAnEscape) {
  // Every C0 control and DEL, one by one.
  for (int c = 0; c < 0x20; ++c) {
    const std::string shown = VisibleText(std::string(1, static_cast<char>(c)));
    // The last branch builds the two hex digits by hand: 0x1b is not below 16, so "1" comes first,
    // then digit 11 of the table, giving "\x1b".
    if (c == '\n') EXPECT_EQ(shown, "\\n");
    else if (c == '\r') EXPECT_EQ(shown, "\\r");
    else if (c == '\t') EXPECT_EQ(shown, "\\t");
    else EXPECT_EQ(shown, "\\x" + std::string(c < 16 ? "0" : "1") + "0123456789abcdef"[c & 15]) << c;
  }
  // The literal is split before the "a" because a hex escape would otherwise take that letter as
  // another digit. The malformed row joins a stray continuation byte, an overlong form, a
  // surrogate and a value above U+10FFFF.
  const PathCase cases[] = {
      {"\x7f", "\\x7f"},
      {"\xC2\x80" "a\xC2\x9F", "\\u0080a\\u009f"},       // C1 controls
      {"\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // kept
      {"\x80\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", "\\x80\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},  // not UTF-8
      {"cut \xE2\x82", "cut \\xe2\\x82"},
      {"D:\\mod\\a b.staticmesh", "D:\\mod\\a b.staticmesh"},  // backslashes stay
  };
  for (const PathCase& c : cases) EXPECT_EQ(VisibleText(c.input), c.expected) << c.expected;
  EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9"));
  EXPECT_FALSE(IsValidUtf8("caf\xC3"));
}

// Input lengths of 0 to 4 cover the three padding forms; the last case gives "//79", which pins
// the standard alphabet's "/" for value 63.
TEST(Base64, EncodesWithPadding) {
  const PathCase cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                            {"\xFF\xFE\xFD", "//79"}};
  for (const PathCase& c : cases) EXPECT_EQ(Base64(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace vellmark
