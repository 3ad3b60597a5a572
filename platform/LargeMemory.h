// Large blocks of zeroed memory for tables that fill in no order (the verifier's sets): taken
// from the system directly, in huge pages where it offers them, so that filling one takes few
// page faults.
#pragma once

#include <cstddef>

namespace vantrel::platform {

// A block of `bytes` zero bytes, or null when the system refuses it.
void* AllocateZeroed(std::size_t bytes);
// Gives back a block from AllocateZeroed, with the size it was asked with.
void FreeZeroed(void* block, std::size_t bytes);

}  // namespace vantrel::platform
