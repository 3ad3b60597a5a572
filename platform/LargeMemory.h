// Large blocks of zeroed memory for tables that fill in no order (the verifier's sets): taken
// from the system directly, in huge pages where it offers them, so that filling one takes few
// page faults. And memory held back, untouched, while a store grows.
#pragma once

#include <cstddef>

namespace vantrel::platform {

// A block of `bytes` zero bytes, or null when the system refuses it.
void* AllocateZeroed(std::size_t bytes);
// Gives back a block from AllocateZeroed, with the size it was asked with.
void FreeZeroed(void* block, std::size_t bytes);

// Keeps `bytes` of the process's memory taken while it lives, none of it touched: a private
// writable mapping, which the limits on the address space (ulimit -v) and on data and the
// system's commit charge all count. A store that grows while holding one grows only where
// that much is still left over for the rest of the process. False when the system refuses it.
class MemoryHold {
 public:
  explicit MemoryHold(std::size_t bytes);
  ~MemoryHold();
  MemoryHold(const MemoryHold&) = delete;
  MemoryHold& operator=(const MemoryHold&) = delete;
  explicit operator bool() const { return held_; }

 private:
  void* block_ = nullptr;
  std::size_t bytes_ = 0;
  bool held_ = false;
};

}  // namespace vantrel::platform
