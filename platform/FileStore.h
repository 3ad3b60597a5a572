// The file operations of the protocol's store (protocol/ByteBuffer.h): its folder, the unnamed
// file that holds the bytes, reserving its blocks, mapping it into memory, and the free space left
// on its file system; and the machine's memory, which bounds a store kept in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::platform {

// Makes the folder (and its parents) when missing; nothing, or the reason it cannot be used.
std::optional<std::string> PrepareFolder(const std::string& folder);

// Opens a new unnamed file for reading and writing in the folder: O_TMPFILE, or a name that is
// removed at once where the file system lacks it. Returns the descriptor, or -1 with *error set.
int OpenUnnamedFile(const std::string& folder, std::string* error);
void CloseFile(int fd);

// Sets the file's length; false when the system refuses.
bool ResizeFile(int fd, std::uint64_t length);
// Allocates the file's blocks from `from` for `length` bytes, lengthening the file as needed, so
// that writing there cannot fail for want of space. 0, or the system's error number.
int ReserveFile(int fd, std::uint64_t from, std::uint64_t length);
// Starts writing the bytes from `from` for `length` bytes to the disk, without waiting for the
// writes; the call itself waits wherever the disk's queue is full.
void StartWriteBack(int fd, std::uint64_t from, std::uint64_t length);
// The same, handed to a thread of the process, which holds a descriptor of its own for the file
// until it has started them; the caller waits only where the disk falls far behind.
void QueueWriteBack(int fd, std::uint64_t from, std::uint64_t length);

// The bytes an unprivileged writer may still take on the file's file system; nothing when the
// system cannot tell.
std::optional<std::uint64_t> FreeBytes(int fd);
// The size of the file system that holds the folder; nothing when the system cannot tell.
std::optional<std::uint64_t> FileSystemBytes(const std::string& folder);

// Maps the file's first `length` bytes, shared, for reading and writing. Null with *error set
// when it cannot.
char* MapFile(int fd, std::size_t length, int* error);
// Grows or shrinks a mapping made by MapFile to `length` bytes; it may move. Null with *error
// set, the old mapping unchanged, when it cannot.
char* RemapFile(char* data, std::size_t oldLength, std::size_t length, int* error);
void UnmapFile(char* data, std::size_t length);
// Drops this process's page-table entries for whole pages of a mapping made by MapFile; the
// bytes stay in the file (and its cache), and a later touch maps them again.
void UnmapPages(char* at, std::size_t length);

// The largest file this process may write (ulimit -f), or nothing when it has no limit.
std::optional<std::uint64_t> FileSizeLimit();
// A write past that limit then fails with EFBIG instead of ending the process with SIGXFSZ,
// so that a store that meets it is full like any other, and a write reports it.
void IgnoreFileSizeSignal();

// The machine's memory, in pages of `pageSize` bytes.
struct PhysicalMemory {
  std::size_t pages;
  std::size_t pageSize;
};
std::optional<PhysicalMemory> MachineMemory();

}  // namespace vantrel::platform
