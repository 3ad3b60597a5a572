// The protocol: one growing code page 1251 byte string, CR LF after every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Cp1251.h"
#include "protocol/Store.h"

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

// A growable byte buffer, seen as one contiguous range. In memory (malloc/realloc: glibc grows
// a large block by remapping its pages instead of copying them), or in an unnamed file mapped
// shared into the address space: the file is reserved ahead in large chunks with fallocate, so a
// full disk shows as a refused growth here and never as a fault on a mapped page.
//
// A growth that cannot be had (the disk, or the free space the store must leave, or memory, or
// address space) makes the buffer full: it refuses every later append until it is cleared or
// released. The data pointer may move when the buffer grows.
class ByteBuffer {
 public:
  enum class FullCause : std::uint8_t { kNone, kKeepFree, kSystem, kAddressSpace, kMemory };

  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  // Moves the bytes into an unnamed file in `folder` that leaves `keepFree` bytes free on its
  // file system; false with the reason when the file cannot be made. Bytes already held are
  // copied over.
  bool UseFile(const std::string& folder, std::uint64_t keepFree, std::string* error);
  // An in-memory buffer grows at most to this many bytes.
  void LimitMemory(std::size_t limit) { memoryLimit_ = limit; }

  std::string_view View() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  bool full() const { return full_; }
  FullCause fullCause() const { return cause_; }
  int fullErrno() const { return errno_; }
  std::uint64_t keepFree() const { return keepFree_; }
  const std::string& folder() const { return folder_; }
  // The file that holds the bytes, or -1 in memory.
  int fd() const { return fd_; }

  // Empties the buffer; a file gives its space back.
  void clear();
  // Drops bytes after n (n <= size()).
  void truncate(std::size_t n) {
    size_ = n;
    if (full_) capacity_ = size_;
  }
  // Sets the size to n without touching the bytes: a buffer shortened this way gets its old
  // bytes back when lengthened again, as long as nothing was appended. False, changing nothing,
  // beyond the room the buffer holds. A full buffer that goes back takes appends again.
  bool set_size(std::size_t n);
  // Readies an empty buffer to keep its bytes the way `model` does: in a file of the same
  // folder, or in memory with the same limit.
  void UseStoreOf(const ByteBuffer& model);
  void swap(ByteBuffer& other) noexcept;
  void release();  // frees the storage (a file keeps its descriptor, at length 0)
  // Makes room for n bytes in all; throws std::bad_alloc when it cannot.
  void reserve(std::size_t n);
  void append(const char* p, std::size_t n) {
    if (n == 0) return;  // p may be null then
    if (capacity_ - size_ < n && !Grow(n)) return;
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(std::size_t count, char c) {
    if (count == 0) return;
    if (capacity_ - size_ < count && !Grow(count)) return;
    std::memset(data_ + size_, c, count);
    size_ += count;
  }

 private:
  bool Grow(std::size_t extra);
  bool GrowMemory(std::size_t need);
  bool GrowFile(std::size_t need);
  bool SetFull(FullCause cause, int err = 0);
  void Unmap();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // room for appends: 0 past the reserve, size_ once full
  std::size_t reserved_ = 0;  // bytes allocated: the file's length, or the memory block's
  std::size_t mapped_ = 0;    // length of the file's mapping (may pass the file's end)
  std::size_t flushed_ = 0;   // bytes of the file already sent to the disk
  std::size_t memoryLimit_ = SIZE_MAX;
  std::uint64_t keepFree_ = 0;
  int fd_ = -1;
  int errno_ = 0;
  FullCause cause_ = FullCause::kNone;
  bool full_ = false;
  std::string folder_;
};

class Protocol {
 public:
  // Keeps the text, and what a clear moves aside, in unnamed files in the settings' folder.
  // When that folder cannot be used (or the settings say so) the protocol stays in memory,
  // where it grows at most to half the machine's memory; false then, with the reason in *error
  // when the folder failed.
  bool UseStore(const StoreSettings& settings, std::string* error);
  bool InFile() const { return bytes_.fd() >= 0; }
  // The store refused a line: every complete line is kept, and nothing more is appended until
  // the protocol is cleared.
  bool Full() const { return bytes_.full(); }
  // Why the protocol is full and how much it holds, as one sentence for a message.
  std::string FullMessage() const;
  // Writes the bytes to fd at its current position, copied in the kernel from the store's file
  // where it can. Returns nothing, or the system's message for the failure.
  std::optional<std::string> WriteTo(int fd) const;
  // The file that holds the text, or -1 in memory.
  int StoreFile() const { return bytes_.fd(); }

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

  // For moving through a history of the text. Exchanges the whole text with other (no copy), as
  // a Clear that keeps the old text, or to bring back text kept so.
  void ExchangeText(ByteBuffer& other);
  // A clear that keeps the text: it goes into `keep` (an empty buffer) whole.
  void ClearInto(ByteBuffer& keep);
  // Shortens or lengthens the text to n bytes without rewriting them: the bytes up to n must
  // have been written into this text before (a history goes back, then forward again). Returns
  // false, changing nothing, when n is beyond anything the text ever held room for.
  bool SetLength(std::size_t n);
  // The length up to which the text is as it was at the last MarkSeen(): a shortening lowers it
  // (what follows may be written anew). A view keeps its index of that much.
  std::size_t UnchangedPrefix() const { return unchangedPrefix_; }
  void MarkSeen() { unchangedPrefix_ = SIZE_MAX; }
  // Counts the shortenings, for a view that cannot mark what it has seen.
  std::uint64_t Shortenings() const { return shortenings_; }

  // Appends indent spaces, the message with its placeholders filled, and CR LF. Formats
  // straight into the buffer: no allocation beyond the buffer's own growth.
  void AppendLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args = {});
  // Appends raw bytes as one line (no placeholders).
  void AppendRawLine(std::string_view text);

 private:
  ByteBuffer bytes_;
  ByteBuffer retained_;
  std::uint64_t generation_ = 0;
  std::size_t unchangedPrefix_ = SIZE_MAX;
  std::uint64_t shortenings_ = 0;
  bool retainCleared_ = false;
  bool holding_ = false;  // retained_ holds text a view has not let go of
};

}  // namespace vantrel
