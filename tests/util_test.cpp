#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "util/path.h"
#include "util/text_encoding.h"

namespace vellmark {
namespace {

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

TEST(GetFolder, KeepsTheTrailingSeparatorFurthestRight) {
  const PathCase cases[] = {
      {"C:\\m\\a.staticmesh", "C:\\m\\"},
      {"D:\\mods\\objects\\a.staticmesh", "D:\\mods\\objects\\"},
      {"a/b\\c/d.x", "a/b\\c/"},
      {"no-separator", ""},
  };
  for (const PathCase& c : cases) EXPECT_EQ(GetFolder(c.input), c.expected) << c.input;
}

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

TEST(AnsiToStr, StopsAtTheFirstZeroAndKeepsTheLength) {
  const uint8_t withZero[] = {'a', 'b', 0, 'c', 'd'};
  EXPECT_EQ(AnsiToStr(withZero, 5), std::string("ab\0  ", 5));
  const uint8_t plain[] = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(AnsiToStr(plain, 5), "hello");
  const uint8_t leadingZero[] = {0, 'x', 'y'};
  EXPECT_EQ(AnsiToStr(leadingZero, 3), std::string("\0  ", 3));
}

TEST(AnsiToStr, ConvertsWindows1252ToUtf8) {
  const uint8_t bytes[] = {0x80, 0xE9, 0x9F, 0x81, 0xFF};
  EXPECT_EQ(AnsiToStr(bytes, 5), "\xE2\x82\xAC\xC3\xA9\xC5\xB8\xC2\x81\xC3\xBF");
}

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

}  // namespace
}  // namespace vellmark
