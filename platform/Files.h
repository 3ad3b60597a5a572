// Writing to an open file: a whole byte string, or a range of another file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// Writes all of bytes to fd, going on after short writes and interruptions, and waiting while a
// non-blocking descriptor is full; returns nothing, or the system's message for the failure.
std::optional<std::string> WriteAll(int fd, std::string_view bytes);

// Copies len bytes from offset `from` of file `in` to `out` at out's current position: in the
// kernel (copy_file_range, then sendfile), or with read and write where neither applies.
// Returns nothing, or the system's message for the failure.
std::optional<std::string> CopyFileRange(int in, std::uint64_t from, std::uint64_t len, int out);

// Where a write to fd lands: its position, or its end when it appends; nothing when fd is no
// regular file.
std::optional<std::uint64_t> FilePosition(int fd);
// After a write of `bytes` that began at `at` failed part way: the file ends at the last
// complete line (ending in lineEnd) that reached it, and its position is set there.
void TruncateToLastLine(int fd, std::uint64_t at, std::string_view bytes, std::string_view lineEnd);

// True when another of the standard streams (0 to 2) is the same file as fd: its writes go at
// positions of their own.
bool SharedWithAnotherStream(int fd);

// True when a and b are open on the same file.
bool SameFile(int a, int b);

// A new open file description of the file fd is open on (through /proc/self/fd), opened with
// flags and closed on exec: its own position and flags, the other's left alone. -1 where it
// cannot be had.
int Reopen(int fd, int flags);

// A second descriptor, for reading and writing, of the regular file fd writes to, where that
// file is empty, fd is open for writing, stands at its start and does not append, and no other
// standard stream writes to it: a run's output that may hold its protocol as it is made. -1
// otherwise.
int ReopenEmptyOutput(int fd);

// How many more bytes a write at fd's position may add before the process's file-size limit
// (ulimit -f); nothing when fd is no regular file or there is no limit.
std::optional<std::uint64_t> RoomBeforeFileSizeLimit(int fd);

}  // namespace vantrel::platform
