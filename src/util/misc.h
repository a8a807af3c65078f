#pragma once
// Small path and text helpers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellmark {

// The text after the last "." anywhere in the path (not only its last
// component), case kept; empty when there is no "." or the path ends in one.
std::string GetExtension(std::string_view path);

// The path up to and including its last "\" or "/", whichever stands
// further right; empty when it holds neither.
std::string GetFolder(std::string_view path);

// Cuts the path at its last "\" count times, stopping early when none is left.
std::string StripPathLevels(std::string_view path, int count);

// Turns length bytes of Windows-1252 text into UTF-8 of exactly length
// characters: the bytes before the first zero byte are converted, that
// position becomes one NUL character and every later one a blank.
std::string AnsiToStr(const uint8_t* bytes, size_t length);
// The same into out, reusing the storage it already has.
void AnsiToStr(const uint8_t* bytes, size_t length, std::string& out);

// True exactly for the bit pattern 0xFFC00000 (the processor's default NaN).
bool IsNaN(float value);

// ASCII-only lower case.
std::string LowerAscii(std::string_view text);

// Decimal text of a number: no leading zeros, no grouping, "-" for negatives.
std::string Decimal(int64_t value);

}  // namespace vellmark

namespace vellmark {

class FileSystem;

// True when path names a plain file (links followed) that is not hidden or
// system. An empty path and every failure of the lookup give false.
bool FileExists(const FileSystem& fs, std::string_view path);

}  // namespace vellmark
