#include "protocol/Protocol.h"

#include <charconv>
#include <cstdlib>
#include <new>

namespace vantrel {

std::string MakeIndent(int n) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

void ByteBuffer::swap(ByteBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

void ByteBuffer::release() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void ByteBuffer::reserve(std::size_t n) {
  if (n <= capacity_) return;
  char* p = static_cast<char*>(std::realloc(data_, n));
  if (!p) throw std::bad_alloc();
  data_ = p;
  capacity_ = n;
}

void ByteBuffer::Grow(std::size_t extra) {
  std::size_t want = capacity_ < 4096 ? 4096 : capacity_ * 2;
  while (want - size_ < extra) want *= 2;
  reserve(want);
}

void Protocol::Clear() {
  ++generation_;
  if (retainCleared_ && !holding_) {
    retained_.swap(bytes_);
    bytes_.clear();  // the previously retained buffer is reused
    holding_ = true;
  } else {
    bytes_.clear();
  }
}

void Protocol::ExchangeText(ByteBuffer& other) {
  ++generation_;
  bytes_.swap(other);
}

// Lengthening only shows more of the same text; shortening leaves the text before the new end
// as it was, so a view keeps that much of what it shows.
bool Protocol::SetLength(std::size_t n) {
  if (n == bytes_.size()) return true;
  if (!bytes_.set_size(n)) return false;
  if (n < unchangedPrefix_) unchangedPrefix_ = n;
  return true;
}

void Protocol::SetRetainCleared(bool on) {
  retainCleared_ = on;
  if (!on) ReleaseRetained();
}

void Protocol::AppendLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args) {
  if (indent > 0) bytes_.append(static_cast<std::size_t>(indent), ' ');
  std::size_t from = 0;
  const FmtArg* arg = args.begin();
  for (std::size_t i = 0; i < fmt.argCount; ++i) {
    bytes_.append(fmt.bytes + from, fmt.segEnd[i] - from);
    from = fmt.segEnd[i];
    if (arg == args.end()) continue;  // a missing value prints as nothing
    if (arg->kind == FmtArg::kText) {
      bytes_.append(arg->text);
    } else {
      char digits[24];
      auto res = std::to_chars(digits, digits + sizeof digits, arg->number);
      bytes_.append(digits, static_cast<std::size_t>(res.ptr - digits));
    }
    ++arg;
  }
  bytes_.append(fmt.bytes + from, fmt.length - from);
  bytes_.append("\r\n", 2);
}

void Protocol::AppendRawLine(std::string_view text) {
  bytes_.append(text);
  bytes_.append("\r\n", 2);
}

}  // namespace vantrel
