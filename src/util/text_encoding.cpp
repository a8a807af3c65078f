#include "util/text_encoding.h"

#include <cstring>

namespace vellmark {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Code points of the bytes 0x80 to 0x9F in Windows-1252. The five bytes the
// code page leaves undefined map to the C1 control of the same value, as the
// system's own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the run of bytes at the start that are neither 0 nor above 0x7F,
// looked at eight at a time.
size_t AsciiRun(const uint8_t* bytes, size_t length) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t v;
    std::memcpy(&v, bytes + i, 8);
    // Nonzero when some byte is 0 or has its high bit set.
    if ((((v - kOnes) & ~v) | v) & kHighs) break;
  }
  while (i < length && bytes[i] != 0 && bytes[i] < 0x80) ++i;
  return i;
}

}  // namespace

std::string AnsiToStr(const uint8_t* bytes, size_t length) {
  std::string out;
  AnsiToStr(bytes, length, out);
  return out;
}

void AnsiToStr(const uint8_t* bytes, size_t length, std::string& out) {
  out.clear();
  out.reserve(length);
  size_t i = 0;
  while (i < length && bytes[i] != 0) {
    // Texts are mostly plain ASCII: copy each run of it in one go.
    const size_t run = AsciiRun(bytes + i, length - i);
    out.append(reinterpret_cast<const char*>(bytes + i), run);
    i += run;
    if (i == length || bytes[i] == 0) break;
    const uint8_t b = bytes[i++];
    AppendUtf8(out, b < 0xA0 ? kCp1252High[b - 0x80] : b);
  }
  if (i < length) {
    out.push_back('\0');
    out.append(length - i - 1, ' ');
  }
}

}  // namespace vellmark
