// The protocol: one growing code page 1251 byte string, CR LF after every line.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ByteBuffer.h"
#include "protocol/Cp1251.h"
#include "protocol/Store.h"

namespace vantrel {

class ProtocolWatch;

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

class Protocol {
 public:
  Protocol() = default;
  Protocol(const Protocol&) = delete;
  Protocol& operator=(const Protocol&) = delete;
  ~Protocol();

  // Keeps the text, and what its watch keeps aside, in unnamed files in the settings' folder.
  // When that folder cannot be used (or the settings say so) the protocol stays in memory,
  // where it grows at most to half the machine's memory; false then, with the reason in *error
  // when the folder failed.
  bool UseStore(const StoreSettings& settings, std::string* error);
  bool InFile() const { return bytes_.fd() >= 0; }
  // The store refused a line: every complete line is kept, and nothing more is appended until
  // the protocol is cleared.
  bool Full() const { return bytes_.full(); }
  // Full because a session recorded that its store was full here (FillAt), not because this
  // store refused a line.
  bool FullAsRecorded() const {
    return bytes_.full() && bytes_.fullCause() == ByteBuffer::FullCause::kRecorded;
  }
  // Why the protocol is full and how much it holds, as one sentence for a message.
  std::string FullMessage() const;
  // Writes the bytes (the first `length` of them at most) to fd at its current position, copied
  // in the kernel from the store's file where it can. Returns nothing, or the system's message
  // for the failure.
  std::optional<std::string> WriteTo(int fd, std::size_t length = SIZE_MAX) const;
  // The file that holds the text, or -1 in memory.
  int StoreFile() const { return bytes_.fd(); }

  std::string_view Bytes() const { return bytes_.View(); }
  std::size_t Size() const { return bytes_.size(); }
  // Empties the protocol. Its watch (protocol/ProtocolWatch.h) may take the old bytes whole
  // first, for a view that still shows them.
  void Clear();
  void Reserve(std::size_t n) { bytes_.reserve(n); }

  // For moving through a history of the text. Exchanges the whole text with other (no copy), as
  // a Clear that keeps the old text, or to bring back text kept so.
  void ExchangeText(ByteBuffer& other);
  // A clear that keeps the text: it goes into `keep` (an empty buffer) whole.
  void ClearInto(ByteBuffer& keep);
  // Shortens or lengthens the text to n bytes without rewriting them: the bytes up to n must
  // have been written into this text before (a history goes back, then forward again). Returns
  // false, changing nothing, when n is beyond anything the text ever held room for.
  bool SetLength(std::size_t n);
  // The protocol as its store left it when it refused a line: cut back to n bytes (when it
  // holds more) and full, taking no more lines until it is cleared.
  void FillAt(std::size_t n);

  // Appends indent spaces, the message with its placeholders filled, and CR LF. Formats
  // straight into the buffer: no allocation beyond the buffer's own growth.
  inline void AppendLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args = {});
  // Appends raw bytes as one line (no placeholders).
  void AppendRawLine(std::string_view text);

 private:
  friend class ProtocolWatch;
  void SetWatch(ProtocolWatch* watch);
  void AppendLineGrowing(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args);

  ByteBuffer bytes_;
  ProtocolWatch* watch_ = nullptr;  // told of clears, exchanges and changes of length
};

namespace detail {

// Copies n bytes in whole 32-byte blocks: it may read up to 31 bytes past src + n and write as
// many past dst + n (a message's padding, the line's slack). Returns dst + n.
inline char* CopyBlocks(char* dst, const char* src, std::size_t n) {
  std::memcpy(dst, src, 32);
  for (std::size_t i = 32; i < n; i += 32) std::memcpy(dst + i, src + i, 32);
  return dst + n;
}

// Copies exactly n bytes of outside text (which has no padding to read past).
inline char* CopyText(char* dst, const char* src, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n > 16) {
    std::memcpy(dst, src, n);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
  return dst + n;
}

inline char* WriteNumber(char* dst, std::int64_t v) {
  if (v >= 0 && v < 10) {
    *dst = static_cast<char>('0' + v);
    return dst + 1;
  }
  return std::to_chars(dst, dst + 20, v).ptr;
}

// The widest value: 20 characters ("-9223372036854775808").
inline constexpr std::size_t kNumberWidth = 20;
// The most a line's block copies write past its end.
inline constexpr std::size_t kSlack = 32;
inline constexpr char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

}  // namespace detail

inline void Protocol::AppendLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args) {
  using namespace detail;
  // One check of the room for the longest the line can be; the line is then written in place,
  // the indent and each literal segment as whole blocks (the last with the line end).
  std::size_t most = fmt.length + 2 + kSlack + (indent > 0 ? static_cast<std::size_t>(indent) : 0);
  for (const FmtArg& a : args) most += a.kind == FmtArg::kText ? a.text.size() : kNumberWidth;
  char* p = bytes_.Room(most);
  if (!p) [[unlikely]] {
    AppendLineGrowing(indent, fmt, args);
    return;
  }
  if (indent > 0) {
    if (indent <= 16) {
      std::memcpy(p, kSpaces, 16);
    } else {
      std::memset(p, ' ', static_cast<std::size_t>(indent));
    }
    p += indent;
  }
  std::size_t from = 0;
  const FmtArg* arg = args.begin();
  for (std::size_t i = 0; i < fmt.argCount; ++i) {
    p = CopyBlocks(p, fmt.bytes + from, fmt.segEnd[i] - from);
    from = fmt.segEnd[i];
    if (arg == args.end()) continue;  // a missing value prints as nothing
    if (arg->kind == FmtArg::kText) {
      p = CopyText(p, arg->text.data(), arg->text.size());
    } else {
      p = WriteNumber(p, arg->number);
    }
    ++arg;
  }
  p = CopyBlocks(p, fmt.bytes + from, fmt.length + 2u - from);  // with its CR LF
  bytes_.Commit(p);
}

}  // namespace vantrel
