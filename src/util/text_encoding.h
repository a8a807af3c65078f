#pragma once
// Conversions into the UTF-8 text the program keeps everywhere: from the
// single-byte code page that mesh files store their strings in, and of one
// code point (the Windows adapter turns UTF-16 names into UTF-8 with it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellmark {

// Appends one code point as UTF-8 (1 to 4 bytes).
void AppendUtf8(std::string& out, char32_t codePoint);

// Turns length bytes of Windows-1252 text into UTF-8 of exactly length
// characters: the bytes before the first zero byte are converted, that
// position becomes one NUL character and every later one a blank.
std::string AnsiToStr(const uint8_t* bytes, size_t length);
// The same into out, reusing the storage it already has.
void AnsiToStr(const uint8_t* bytes, size_t length, std::string& out);

}  // namespace vellmark
