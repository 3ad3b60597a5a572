/*
 * Hands out zeroed blocks, from calloc below 2 MiB and from aligned anonymous mappings above, and
 * holds address space through MemoryHold. A block carries no record of its origin: FreeZeroed
 * works it out from the size, so both calls must be given the same one.
 */
#include "platform/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace vantrel::platform {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

// A mapping of its own, placed on a huge-page boundary: mapped a huge page longer, then the
// ends cut off. Smaller blocks come from calloc.
void* AllocateZeroed(std::size_t bytes) {
  // calloc may answer null for 0 bytes, which would look like a refusal.
  if (bytes == 0) bytes = 1;
  if (bytes < kHugePage) return std::calloc(bytes, 1);
  const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  // For 3 MiB, length is 4 MiB and 6 MiB are mapped. If they start at 5 MiB, the block is 6 to 10,
  // and 5 to 6 and 10 to 11 are unmapped.
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = aligned + length;
  const std::uintptr_t rawEnd = start + length + kHugePage;
  if (rawEnd > end) ::munmap(reinterpret_cast<void*>(end), rawEnd - end);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void FreeZeroed(void* block, std::size_t bytes) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (bytes < kHugePage) {
    std::free(block);
    return;
  }
  ::munmap(block, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

MemoryHold::MemoryHold(std::size_t bytes) {
  if (bytes == 0) {
    // mmap refuses a length of 0, so an empty hold succeeds with no block to unmap.
    held_ = true;
    return;
  }
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  block_ = p;
  bytes_ = bytes;
  held_ = true;
}

MemoryHold::~MemoryHold() {
  if (block_) ::munmap(block_, bytes_);
}

}  // namespace vantrel::platform
