#pragma once
// Plain text helpers: ASCII case and decimal numbers.

#include <cstdint>
#include <string>
#include <string_view>

namespace vellmark {

// ASCII-only lower case.
std::string LowerAscii(std::string_view text);

// Decimal text of a number: no leading zeros, no grouping, "-" for negatives.
std::string Decimal(int64_t value);

}  // namespace vellmark
