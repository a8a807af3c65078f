// The libFuzzer entry point; VELLMARK_FUZZ_TARGET names the target function.

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vellmark::fuzz::VELLMARK_FUZZ_TARGET(std::span<const uint8_t>(data, size));
  return 0;
}
