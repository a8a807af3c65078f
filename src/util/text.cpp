/*
 * Handles text byte by byte, without regard to the locale: case, numbers, UTF-8, visible controls,
 * command words and base64. Utf8SequenceAt is the one judge of UTF-8: IsValidUtf8 steps through a
 * text by its answers, and AppendVisible uses it to choose between copying and escaping. The
 * functions given an out text add to its end and keep what it holds.
 */
#include "util/text.h"

#include <algorithm>
#include <charconv>

namespace vellmark {

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Decimal(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room. It writes no closing zero; res.ptr marks the end.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

void AppendDecimal(std::string& out, int64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// i must be below s.size(), as the first byte is read unchecked.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and bytes from 0xF5 would pass U+10FFFF, so
  // they get 0 like a continuation byte.
  const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (len == 0 || len > s.size() - i) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  // Some lead bytes narrow the range of the second: E0 80 80 would be overlong, ED A0 80 is the
  // surrogate U+D800, F0 80 80 80 is overlong and F4 90 80 80 would be U+110000.
  const auto c1 = static_cast<unsigned char>(s[i + 1]);
  if (len == 3 && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))) return 0;
  if (len == 4 && ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))) return 0;
  return len;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = Utf8SequenceAt(s, i);
    // Must leave here: a step of 0 would loop forever.
    if (len == 0) return false;
    i += len;
  }
  return true;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, const char* prefix, unsigned value) {
  out += prefix;
  out += kHex[(value >> 4) & 15];
  out += kHex[value & 15];
}

}  // namespace

void AppendVisible(std::string& out, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // Most text needs nothing: copy each run of plain printable ASCII at once.
    size_t run = i;
    while (run < s.size()) {
      const auto c = static_cast<unsigned char>(s[run]);
      if (c < 0x20 || c >= 0x7F) break;
      ++run;
    }
    out.append(s.data() + i, run - i);
    i = run;
    // The run may have reached the end, where there is no s[i] to read.
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: AppendHexEscape(out, "\\x", c);
      }
      ++i;
      continue;
    }
    const size_t len = Utf8SequenceAt(s, i);
    if (len == 0) {
      // Just one byte is escaped before looking again, so a cut-off E2 82 becomes \xe2\x82 and
      // valid text right after a broken byte is still kept.
      AppendHexEscape(out, "\\x", c);
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      AppendHexEscape(out, "\\u00", static_cast<unsigned char>(s[i + 1]));
      i += 2;
    } else {
      out.append(s.data() + i, len);
      i += len;
    }
  }
}

std::string VisibleText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendVisible(out, s);
  return out;
}

std::vector<std::string> CommandWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    // A quote counts only at the start of a word: a"b c" gives a"b and c". Two quotes side by side
    // give an empty word, and text right after a closing quote starts a new one.
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? line.size() : close;
      words.emplace_back(line.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      const size_t end = std::min(line.find_first_of(" \t", i), line.size());
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

std::string Base64(std::string_view s) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes takes four characters.
  out.reserve((s.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= s.size(); i += 3) {
    // Three bytes form 24 bits, read out as four 6-bit digits: "Man" gives "TWFu".
    const uint32_t v = uint32_t{static_cast<unsigned char>(s[i])} << 16 |
                       uint32_t{static_cast<unsigned char>(s[i + 1])} << 8 | static_cast<unsigned char>(s[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (const size_t rest = s.size() - i; rest > 0) {
    // Missing bytes count as zero bits and "=" fills the group: "M" gives "TQ==", "Ma" gives
    // "TWE=".
    uint32_t v = uint32_t{static_cast<unsigned char>(s[i])} << 16;
    if (rest == 2) v |= uint32_t{static_cast<unsigned char>(s[i + 1])} << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace vellmark
