#pragma once
// Storage for the large blocks a mesh holds: its vertex and index data, tens
// of megabytes that one read fills and one pass reads back.
//
// Where the system offers transparent huge pages (Linux), a block of
// kHugeBlockBytes or more is placed on a huge-page boundary and marked for
// them: filling 25 MB of fresh 4 KiB pages costs a page fault each, and
// reading it back misses the TLB on every page; with 2 MiB pages both
// nearly vanish. Elsewhere the blocks come from operator new.

#include <cstddef>

namespace vellmark {

inline constexpr size_t kHugeBlockBytes = size_t{2} << 20;

// Throws std::bad_alloc when the memory cannot be had, like operator new.
void* AllocateBlock(size_t bytes);
// Frees a block from AllocateBlock; bytes is the size it was asked for.
void FreeBlock(void* block, size_t bytes) noexcept;

}  // namespace vellmark
