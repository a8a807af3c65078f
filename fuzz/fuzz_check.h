#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant of a fuzz target: on failure, one line on stderr and an
// abort, which the fuzzer and the replay test both report.
#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);      \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
