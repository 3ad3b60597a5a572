// Reading a scenario's bytes whole from a file descriptor, into memory that grows without copying
// (so its peak is the text's size, not twice it).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantrel::session {

class InputText {
 public:
  InputText() = default;
  ~InputText();
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;

  // Reads fd to its end, or up to the read that brings the first NUL byte: such a text is refused
  // at that line anyway, and /dev/zero has no end. Returns nothing, or the errno of the failure
  // (ENOMEM when memory runs out).
  std::optional<int> ReadAll(int fd);
  std::string_view text() const { return {data_, size_}; }

 private:
  std::optional<int> Grow(std::size_t atLeast);
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vantrel::session
