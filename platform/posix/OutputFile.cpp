#include "platform/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/FileStore.h"
#include "platform/Files.h"

namespace vantrel::platform {

OutputFile::OutputFile(int fd, std::string_view lineEnd, std::uint64_t directAfter)
    : fd_(fd), lineEnd_(lineEnd), directAfter_(directAfter) {
  const std::optional<std::uint64_t> at = FilePosition(fd);
  if (!at) return;
  file_ = true;
  start_ = at_ = lineEndAt_ = *at;
  const int flags = ::fcntl(fd, F_GETFL);
  mayDirect_ = flags >= 0 && !(flags & O_APPEND) && !SharedWithAnotherStream(fd);
}

OutputFile::~OutputFile() {
  if (!finished_) Finish();
  if (direct_ >= 0) ::close(direct_);
  std::free(buffer_);
}

std::optional<std::string> OutputFile::Write(std::string_view bytes) {
  if (failure_) return failure_;
  if (finished_) return failure_ = std::string("the output was already finished");
  if (direct_ < 0 && mayDirect_ && at_ - start_ >= directAfter_ && !StartDirect())
    mayDirect_ = false;
  return direct_ >= 0 ? WriteDirect(bytes) : WriteThrough(bytes);
}

std::optional<std::string> OutputFile::Finish() {
  if (finished_) return failure_;
  finished_ = true;
  if (failure_ || direct_ < 0) return failure_;
  if (auto failure = Flush(true)) return failure;
  ::lseek(fd_, static_cast<off_t>(at_), SEEK_SET);
  ::close(direct_);
  direct_ = -1;
  return std::nullopt;
}

std::optional<std::string> OutputFile::WriteThrough(std::string_view bytes) {
  // Where another stream shares the file, its writes have moved the position too.
  if (file_)
    if (const std::optional<std::uint64_t> at = FilePosition(fd_)) at_ = *at;
  std::optional<std::string> failure = WriteAll(fd_, bytes);
  if (!file_) return failure_ = failure;
  if (failure) {
    TruncateToLastLine(fd_, at_, bytes, lineEnd_);
    return failure_ = failure;
  }
  // The bytes go to the disk now, in the background, rather than all at once when the system's
  // dirty-page limit stops the writer.
  StartWriteBack(fd_, at_, bytes.size());
  at_ += bytes.size();
  lineEndAt_ = at_;
  return std::nullopt;
}

bool OutputFile::StartDirect() {
  // A second open file description of the same file: O_DIRECT on the first would also change
  // how others that share it write.
  const int direct = Reopen(fd_, O_WRONLY | O_DIRECT);
  if (direct < 0) return false;
  buffer_ = static_cast<char*>(std::aligned_alloc(kBlock, kChunk));
  if (!buffer_) {
    ::close(direct);
    return false;
  }
  direct_ = direct;
  held_ = 0;
  return true;
}

std::optional<std::string> OutputFile::WriteDirect(std::string_view bytes) {
  // The part of the block the stream began in goes through the page cache: direct writes
  // begin on a block's first byte.
  if (held_ == 0 && at_ % kBlock != 0 && !bytes.empty()) {
    const std::size_t head =
        std::min<std::size_t>(bytes.size(), kBlock - static_cast<std::size_t>(at_ % kBlock));
    if (const int error = WriteAt(fd_, bytes.data(), head)) return Fail(error);
    bytes.remove_prefix(head);
  }
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kChunk - held_);
    std::memcpy(buffer_ + held_, bytes.data(), n);
    held_ += n;
    bytes.remove_prefix(n);
    if (held_ == kChunk)
      if (auto failure = Flush(false)) return failure;
  }
  return std::nullopt;
}

std::optional<std::string> OutputFile::Flush(bool all) {
  std::size_t done = 0;
  if (const std::size_t blocks = held_ / kBlock * kBlock; blocks > 0 && direct_ >= 0) {
    const std::uint64_t from = at_;
    const int error = WriteAt(direct_, buffer_, blocks);
    done = static_cast<std::size_t>(at_ - from);
    if (error == EINVAL) {
      // The file system wants other alignments than these: the rest goes through the cache.
      ::close(direct_);
      direct_ = -1;
      mayDirect_ = false;
    } else if (error) {
      return Fail(error);
    }
  }
  if (all || direct_ < 0) {
    // The last part of a block, or everything when direct writes stopped.
    if (const int error = WriteAt(fd_, buffer_ + done, held_ - done)) return Fail(error);
    done = held_;
    if (direct_ < 0) ::lseek(fd_, static_cast<off_t>(at_), SEEK_SET);
  }
  std::memmove(buffer_, buffer_ + done, held_ - done);
  held_ -= done;
  return std::nullopt;
}

int OutputFile::WriteAt(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at_));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    const std::string_view wrote(p, static_cast<std::size_t>(w));
    const std::size_t end = wrote.rfind(lineEnd_);
    if (end != std::string_view::npos) lineEndAt_ = at_ + end + lineEnd_.size();
    at_ += static_cast<std::uint64_t>(w);
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

std::optional<std::string> OutputFile::Fail(int error) {
  // The file ends at its last complete line, and its position is there.
  if (::ftruncate(fd_, static_cast<off_t>(lineEndAt_)) == 0)
    ::lseek(fd_, static_cast<off_t>(lineEndAt_), SEEK_SET);
  return failure_ = std::string(std::strerror(error));
}

}  // namespace vantrel::platform
