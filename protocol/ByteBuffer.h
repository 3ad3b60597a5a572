// The store engine: the growable byte buffer that holds the protocol's text, in memory or in an
// unnamed file (its settings are in protocol/Store.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vantrel {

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
  enum class FullCause : std::uint8_t {
    kNone,
    kKeepFree,
    kSystem,
    kAddressSpace,
    kMemory,
    kFileSizeLimit,  // the process may write no larger file (ulimit -f)
    kRecorded,       // a session recorded that its store was full here
  };

  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  // Moves the bytes into an unnamed file in `folder` that leaves `keepFree` bytes free on its
  // file system; false with the reason when the file cannot be made. Bytes already held are
  // copied over.
  bool UseFile(const std::string& folder, std::uint64_t keepFree, std::string* error);
  // The same with an open, empty file (read and write) of the caller's, which the buffer then
  // owns and closes; its first chunk is reserved and mapped at once, and on a refusal the file
  // is empty again. Buffers made like this one go to unnamed files in `folder`.
  bool UseOpenFile(int fd, const std::string& folder, std::uint64_t keepFree, std::string* error);
  // An in-memory buffer grows at most to this many bytes.
  void LimitMemory(std::size_t limit) { memoryLimit_ = limit; }

  std::string_view View() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  bool full() const { return full_; }
  FullCause fullCause() const { return cause_; }
  int fullErrno() const { return errno_; }
  std::uint64_t keepFree() const { return keepFree_; }
  // The file-size limit the store met (kFileSizeLimit).
  std::uint64_t fileSizeLimit() const { return fileSizeLimit_; }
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
  // Refuses every append from now on, as if a growth had been refused, until cleared.
  void MarkFull() { SetFull(FullCause::kRecorded); }
  // Readies an empty buffer to keep its bytes the way `model` does: in a file of the same
  // folder, or in memory with the same limit.
  void UseStoreOf(const ByteBuffer& model);
  void swap(ByteBuffer& other) noexcept;
  void release();  // frees the storage (a file keeps its descriptor, at length 0)
  // Makes room for n bytes in all where that can be had now, and asks for its pages to be
  // faulted in in the background; where it cannot, changes nothing (the buffer is not full).
  void Prepare(std::size_t n);
  // Makes room for n bytes in all; throws std::bad_alloc when it cannot.
  void reserve(std::size_t n);
  void append(const char* p, std::size_t n) {
    if (n == 0) return;  // p may be null then
    if (capacity_ - size_ < n && !Grow(n)) return;
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  // For a writer that formats in place and may write a little past its end: the end of the
  // bytes when n more fit without a growth and nothing past the end is still to be brought
  // back by set_size, else null. Commit(end) then takes the bytes written up to end; bytes
  // written past it are not part of the buffer.
  char* Room(std::size_t n) {
    return capacity_ - size_ >= n && size_ >= kept_ ? data_ + size_ : nullptr;
  }
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_); }
  void append(std::size_t count, char c) {
    if (count == 0) return;
    if (capacity_ - size_ < count && !Grow(count)) return;
    std::memset(data_ + size_, c, count);
    size_ += count;
  }

 private:
  // Moves the bytes into fd; mapNow: the first chunk is reserved and mapped at once.
  bool TakeFile(int fd, const std::string& folder, std::uint64_t keepFree, bool mapNow,
                std::string* error);
  bool Grow(std::size_t extra);
  bool GrowMemory(std::size_t need);
  // `early`: a chunk reserved before it is needed, so that its pages can be faulted in ahead;
  // a refusal then changes nothing and leaves the growth to when a line needs it.
  bool GrowFile(std::size_t need, bool early = false);
  bool Refuse(bool early, FullCause cause, int err = 0) {
    return early ? false : SetFull(cause, err);
  }
  // Opens the room up to the next point where the writer asks again for the pages ahead of it
  // to be faulted in (in the background), and asks now.
  void OpenRoom();
  // Doubles a memory block before the writer reaches its end, where that fits.
  void GrowMemoryAhead();
  bool SetFull(FullCause cause, int err = 0);
  void Unmap();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  // Room for appends: up to the reserve or the next ask for pages ahead, whichever is nearer;
  // size_ once full.
  std::size_t capacity_ = 0;
  std::size_t reserved_ = 0;  // bytes allocated: the file's length, or the memory block's
  std::size_t kept_ = 0;      // the end of the bytes set_size may bring back
  std::size_t mapped_ = 0;    // length of the file's mapping (may pass the file's end)
  std::size_t flushed_ = 0;   // bytes of the file already sent to the disk
  std::size_t memoryLimit_ = SIZE_MAX;
  std::uint64_t keepFree_ = 0;
  std::uint64_t fileSizeLimit_ = 0;
  int fd_ = -1;
  int errno_ = 0;
  FullCause cause_ = FullCause::kNone;
  bool full_ = false;
  std::string folder_;
};

}  // namespace vantrel
