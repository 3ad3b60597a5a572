#include "session/ScenarioInput.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::session {

InputText::~InputText() {
  if (data_) ::munmap(data_, capacity_);
}

// Anonymous pages only count once touched, so the capacity can double; mremap moves the pages
// instead of copying them.
std::optional<int> InputText::Grow(std::size_t atLeast) {
  constexpr std::size_t kFirst = std::size_t{1} << 20;
  std::size_t want = capacity_ == 0 ? kFirst : capacity_ * 2;
  while (want < atLeast) want *= 2;
  void* p = data_
                ? ::mremap(data_, capacity_, want, MREMAP_MAYMOVE)
                : ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED && data_) {
    // Under an address space limit, grow by just what the next read needs.
    want = capacity_ + kFirst;
    p = ::mremap(data_, capacity_, want, MREMAP_MAYMOVE);
  }
  if (p == MAP_FAILED) return errno;
  data_ = static_cast<char*>(p);
  capacity_ = want;
  return std::nullopt;
}

std::optional<int> InputText::ReadAll(int fd) {
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  for (;;) {
    if (capacity_ - size_ < kChunk)
      if (auto err = Grow(size_ + kChunk)) return err;
    ssize_t n = ::read(
        fd, data_ + size_,
        capacity_ - size_ < (std::size_t{1} << 24) ? capacity_ - size_ : std::size_t{1} << 24);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return std::nullopt;
    const char* fresh = data_ + size_;
    size_ += static_cast<std::size_t>(n);
    if (std::memchr(fresh, '\0', static_cast<std::size_t>(n)) != nullptr) return std::nullopt;
  }
}

}  // namespace vantrel::session
