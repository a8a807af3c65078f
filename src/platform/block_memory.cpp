#include "platform/block_memory.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vellmark {

#if defined(__linux__) && defined(MADV_HUGEPAGE)

void* AllocateBlock(size_t bytes) {
  if (bytes < kHugeBlockBytes) return ::operator new(bytes);
  // aligned_alloc wants a multiple of the alignment.
  const size_t rounded = (bytes + kHugeBlockBytes - 1) / kHugeBlockBytes * kHugeBlockBytes;
  if (rounded < bytes) throw std::bad_alloc();
  void* block = std::aligned_alloc(kHugeBlockBytes, rounded);
  if (block == nullptr) throw std::bad_alloc();
  // Only advice: where huge pages are off, the block is used as it is.
  ::madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

void FreeBlock(void* block, size_t bytes) noexcept {
  if (bytes < kHugeBlockBytes) {
    ::operator delete(block);
  } else {
    std::free(block);
  }
}

#else

void* AllocateBlock(size_t bytes) { return ::operator new(bytes); }
void FreeBlock(void* block, size_t) noexcept { ::operator delete(block); }

#endif

}  // namespace vellmark
