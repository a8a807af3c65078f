#pragma once
// Integer arithmetic that cannot overflow.

#include <cstdint>
#include <limits>

namespace vellmark {

inline constexpr int64_t kSaturated = std::numeric_limits<int64_t>::max();

// a + b, held at the largest or smallest 64-bit value where the true sum
// lies beyond it.
constexpr int64_t AddSaturating(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kSaturated : std::numeric_limits<int64_t>::min();
  return sum;
}

}  // namespace vellmark
