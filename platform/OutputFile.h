// A long stream of text lines written to an output: a pipe or device as it comes; a regular
// file through the page cache at first, and past a threshold around it (O_DIRECT). A stream of
// tens of gigabytes then costs the kernel no page to zero, fill and reclaim for every 4 KiB it
// writes, and pushes nothing else out of the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

class OutputFile {
 public:
  // A file of more bytes than this stops going through the page cache.
  static constexpr std::uint64_t kDirectAfter = std::uint64_t{1} << 30;

  // fd: the output, left open; lineEnd: what ends each line written. A regular file goes around
  // the page cache once `directAfter` bytes are written, when it is not opened to append, no
  // other standard stream writes to it, and its file system allows it.
  OutputFile(int fd, std::string_view lineEnd, std::uint64_t directAfter = kDirectAfter);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes bytes, whole lines. Returns nothing, or the system's message for the failure; a file
  // then ends at the last complete line that reached it, and later writes are refused.
  std::optional<std::string> Write(std::string_view bytes);
  // Writes the bytes held back for want of a whole block and leaves the descriptor's position
  // at the end of the file; the failure, as for Write. The destructor finishes what was not.
  std::optional<std::string> Finish();

  // True once the writes go around the page cache.
  bool direct() const { return direct_ >= 0; }

 private:
  // The direct writes' unit: file offsets, lengths and the buffer's address are multiples.
  static constexpr std::size_t kBlock = 4096;
  // Bytes are copied into an aligned buffer of this size and written from it.
  static constexpr std::size_t kChunk = std::size_t{2} << 20;

  std::optional<std::string> WriteThrough(std::string_view bytes);
  std::optional<std::string> WriteDirect(std::string_view bytes);
  bool StartDirect();
  // Writes the held bytes' whole blocks around the page cache, and with `all` the rest through
  // it; the part not written moves to the buffer's start.
  std::optional<std::string> Flush(bool all);
  // Writes n bytes at the file offset at_ with fd, and moves at_ past them; 0 or the errno.
  int WriteAt(int fd, const char* p, std::size_t n);
  std::optional<std::string> Fail(int error);

  const int fd_;
  const std::string lineEnd_;
  const std::uint64_t directAfter_;
  bool file_ = false;       // a regular file whose position is known
  bool mayDirect_ = false;  // the file may go around the page cache
  bool finished_ = false;
  std::optional<std::string> failure_;  // the first failure; every write after it is refused
  int direct_ = -1;                     // a second descriptor of the file, opened with O_DIRECT
  std::uint64_t start_ = 0;             // where the stream began in the file
  std::uint64_t at_ = 0;         // the file offset of the next byte written (held bytes first)
  std::uint64_t lineEndAt_ = 0;  // just past the last line end known to be in the file
  char* buffer_ = nullptr;       // kChunk bytes, block-aligned
  std::size_t held_ = 0;         // bytes in buffer_, to go at at_
};

}  // namespace vantrel::platform
