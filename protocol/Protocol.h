// The protocol: one growing code page 1251 byte string, CR LF after every line.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "protocol/Cp1251.h"

namespace vantrel {

// One placeholder value: a signed or unsigned number or a byte string.
struct FmtArg {
  enum Kind : std::uint8_t { kSigned, kUnsigned, kText };
  Kind kind;
  std::int64_t number = 0;
  std::string_view text;
  FmtArg(std::int32_t v) : kind(kSigned), number(v) {}
  FmtArg(std::uint32_t v) : kind(kUnsigned), number(v) {}
  FmtArg(std::string_view v) : kind(kText), text(v) {}
  FmtArg(const std::string& v) : kind(kText), text(v) {}
};

// MakeIndent(n): n spaces, nothing for n <= 0.
std::string MakeIndent(int n);

// A growable byte buffer on malloc/realloc. The buffer itself only asks realloc for more room;
// glibc's realloc grows a large block (one it has mapped on its own) by remapping its pages
// instead of copying them, so there a protocol of hundreds of megabytes never needs twice its
// size in memory.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  std::string_view View() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  void swap(ByteBuffer& other) noexcept;
  void release();  // frees the storage
  void reserve(std::size_t n);
  void append(const char* p, std::size_t n) {
    if (n == 0) return;  // p may be null then
    if (capacity_ - size_ < n) Grow(n);
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(std::size_t count, char c) {
    if (count == 0) return;
    if (capacity_ - size_ < count) Grow(count);
    std::memset(data_ + size_, c, count);
    size_ += count;
  }

 private:
  void Grow(std::size_t extra);
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class Protocol {
 public:
  std::string_view Bytes() const { return bytes_.View(); }
  std::size_t Size() const { return bytes_.size(); }
  // Empties the protocol. While cleared text is retained (a view still shows it), the old
  // bytes are moved aside instead of freed, so the view can keep showing them until its next
  // refresh without ever holding a copy.
  void Clear();
  void Reserve(std::size_t n) { bytes_.reserve(n); }

  // Counts the clears: a view that sees a new generation knows its text was replaced.
  std::uint64_t Generation() const { return generation_; }
  void SetRetainCleared(bool on);
  // The text as it stood at the first clear since the last release (what a view still shows),
  // empty when nothing is retained. Later clears before the release keep it.
  std::string_view Retained() const { return retained_.View(); }
  void ReleaseRetained() {
    retained_.release();
    holding_ = false;
  }

  // Appends indent spaces, the message with its placeholders filled, and CR LF. Formats
  // straight into the buffer: no allocation beyond the buffer's own growth.
  void AppendLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args = {});
  // Appends raw bytes as one line (no placeholders).
  void AppendRawLine(std::string_view text);

 private:
  ByteBuffer bytes_;
  ByteBuffer retained_;
  std::uint64_t generation_ = 0;
  bool retainCleared_ = false;
  bool holding_ = false;  // retained_ holds text a view has not let go of
};

}  // namespace vantrel
