#pragma once
// Plain text helpers: ASCII case, decimal numbers, UTF-8 checks, and the
// one visible form of control characters that every output shares.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmark {

// Hashes std::string and std::string_view alike: a map keyed by strings
// with it (and std::equal_to<>) is looked up by a view, building no string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// ASCII-only lower case.
std::string LowerAscii(std::string_view text);

// Decimal text of a number: no leading zeros, no grouping, "-" for negatives.
std::string Decimal(int64_t value);
// The same appended to out, with no text of its own made.
void AppendDecimal(std::string& out, int64_t value);

// Length (1 to 4) of the valid UTF-8 sequence that starts at s[i]; 0 when
// the byte there starts none (a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, a sequence cut short).
size_t Utf8SequenceAt(std::string_view s, size_t i);
bool IsValidUtf8(std::string_view s);

// Appends s as it may be shown on a terminal, in a table cell or in a text
// file without any of it being obeyed: line feed, carriage return and tab
// become \n, \r and \t, the other C0 controls and DEL \xHH (ESC is \x1b),
// the C1 controls U+0080 to U+009F \u00HH, and each byte that is not part
// of valid UTF-8 \xHH (80 to ff). Everything else is kept as it is, so the
// result is valid UTF-8 free of controls. A backslash is kept too: paths
// hold it, and the form is for reading, not for reading back.
void AppendVisible(std::string& out, std::string_view s);
std::string VisibleText(std::string_view s);

// The words of a command line, as the game's script files write them: runs
// of characters other than blanks (spaces and tabs), or the text between
// two double quotes, which may hold blanks (an unclosed quote runs to the
// end of the line).
std::vector<std::string> CommandWords(std::string_view line);

// Standard base64 (RFC 4648, with padding) of the bytes of s.
std::string Base64(std::string_view s);

}  // namespace vellmark
