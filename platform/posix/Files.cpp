/*
 * Positions, reopening, size limits and full writes on raw descriptors, for output that may be a
 * regular file, a pipe or a terminal. The position helpers answer only for regular files and give
 * nothing for the rest. The write and copy loops carry on after short writes and signals, and poll
 * a full non-blocking descriptor until it takes bytes. Nothing is kept between calls: the state is
 * the kernel's, in the descriptor's offset, flags and file size.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel::platform {

namespace {

// A descriptor that is non-blocking (a pipe its reader set so) refuses a write while it is
// full: wait until it takes bytes again. True when the write may be tried again.
bool WaitToWrite(int fd) {
  struct pollfd p {};
  p.fd = fd;
  p.events = POLLOUT;
  for (;;) {
    // No timeout, so this can block for as long as the reader stays away. An error or hang-up on
    // fd also gives a positive result; the caller's next write then reports it.
    const int r = ::poll(&p, 1, -1);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool Again(int e) { return e == EAGAIN || e == EWOULDBLOCK; }

}  // namespace

std::optional<std::uint64_t> FilePosition(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  const int flags = ::fcntl(fd, F_GETFL);
  // In append mode each write lands at the end whatever the offset says, so the size is the
  // position that counts.
  if (at < 0 || (flags >= 0 && (flags & O_APPEND))) at = st.st_size;
  return static_cast<std::uint64_t>(at);
}

// Needs `at` to be the position before `bytes` was written. With at = 100, "\n" as line end and 5
// bytes of "ab\ncd\nef" written, the last line end in "ab\ncd" is at 2, so the file is cut to 103.
// Without a complete line it goes back to `at`.
void TruncateToLastLine(int fd, std::uint64_t at, std::string_view bytes,
                        std::string_view lineEnd) {
  const std::optional<std::uint64_t> now = FilePosition(fd);
  if (!now || *now <= at) return;
  const std::uint64_t written = *now - at;
  // The position can have moved further than this text is long when another writer shares the
  // file.
  const std::size_t part =
      static_cast<std::size_t>(written < bytes.size() ? written : bytes.size());
  const std::size_t end = bytes.substr(0, part).rfind(lineEnd);
  const std::uint64_t keep = at + (end == std::string_view::npos ? 0 : end + lineEnd.size());
  if (::ftruncate(fd, static_cast<off_t>(keep)) == 0)
    ::lseek(fd, static_cast<off_t>(keep), SEEK_SET);
}

bool SameFile(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool SharedWithAnotherStream(int fd) {
  // A closed standard stream fails fstat and so counts as a different file.
  for (int other = 0; other <= 2; ++other)
    if (other != fd && SameFile(other, fd)) return true;
  return false;
}

// Gives a read-write descriptor that the caller must close, or -1 unless fd is a writable, empty
// regular file at offset 0, not in append mode and not shared with a standard stream.
int ReopenEmptyOutput(int fd) {
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0 || flags < 0 ||
      (flags & O_ACCMODE) == O_RDONLY || (flags & O_APPEND) || ::lseek(fd, 0, SEEK_CUR) != 0 ||
      SharedWithAnotherStream(fd))
    return -1;
  // A new open file description: fd's own may have been opened for writing only.
  return Reopen(fd, O_RDWR);
}

int Reopen(int fd, int flags) {
  // Opening through /proc makes a new open file description, with its own offset (starting at 0)
  // and flags; dup would share both with fd.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int again = ::open(self.c_str(), flags | O_CLOEXEC);
  if (again >= 0 && !SameFile(again, fd)) {
    ::close(again);
    return -1;
  }
  return again;
}

std::optional<std::uint64_t> RoomBeforeFileSizeLimit(int fd) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  const int flags = ::fcntl(fd, F_GETFL);
  if (at < 0 || (flags >= 0 && (flags & O_APPEND))) at = st.st_size;
  const auto offset = static_cast<std::uint64_t>(at);
  // With a limit of 1000 and a position of 400 this gives 600; at or past the limit it gives 0,
  // where a plain subtraction would wrap around.
  return limit.rlim_cur > offset ? limit.rlim_cur - offset : 0;
}

std::optional<std::string> WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR || (Again(errno) && WaitToWrite(fd))) continue;
      return std::string(std::strerror(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

// Reads `in` at explicit offsets, leaving its own position alone, and writes at the current
// position of `out`. The way of copying only ever moves on to the next one, never back.
std::optional<std::string> CopyFileRange(int in, std::uint64_t from, std::uint64_t len, int out) {
  enum { kCopyRange, kSendfile, kReadWrite } how = kCopyRange;
  // Errors that only say "not this way": the next way is tried from where the copy stands.
  auto notThisWay = [](int e) {
    return e == EINVAL || e == EXDEV || e == ENOSYS || e == EOPNOTSUPP || e == EBADF ||
           e == ESPIPE || e == ETXTBSY;
  };
  std::vector<char> buf;
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  while (len > 0) {
    const std::size_t want = len < kSlice ? static_cast<std::size_t>(len) : kSlice;
    ssize_t n = -1;
    if (how == kCopyRange) {
      auto off = static_cast<off_t>(from);
      n = ::copy_file_range(in, &off, out, nullptr, want, 0);
      if (n < 0 && errno != EINTR && notThisWay(errno)) {
        how = kSendfile;
        continue;
      }
      if (n == 0) {  // some file systems answer 0 where they do not copy
        how = kSendfile;
        continue;
      }
    } else if (how == kSendfile) {
      auto off = static_cast<off_t>(from);
      n = ::sendfile(out, in, &off, want);
      // A 0 may also mean that the source has ended; the read below settles which it is.
      if ((n < 0 && errno != EINTR && notThisWay(errno)) || n == 0) {
        how = kReadWrite;
        continue;
      }
    } else {
      if (buf.empty()) buf.resize(std::size_t{1} << 20);
      const std::size_t chunk = want < buf.size() ? want : buf.size();
      const ssize_t r = ::pread(in, buf.data(), chunk, static_cast<off_t>(from));
      if (r < 0) {
        if (errno == EINTR) continue;
        return std::string(strerror(errno));
      }
      if (r == 0) return std::string("the protocol's file is shorter than the protocol");
      std::size_t done = 0;
      while (done < static_cast<std::size_t>(r)) {
        const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(r) - done);
        if (w < 0) {
          if (errno == EINTR || (Again(errno) && WaitToWrite(out))) continue;
          return std::string(strerror(errno));
        }
        done += static_cast<std::size_t>(w);
      }
      // The whole chunk is out by now, so `from` and `len` move on by what was read.
      n = r;
    }
    if (n < 0) {
      if (errno == EINTR || (Again(errno) && WaitToWrite(out))) continue;
      return std::string(strerror(errno));
    }
    from += static_cast<std::uint64_t>(n);
    len -= static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

}  // namespace vantrel::platform
