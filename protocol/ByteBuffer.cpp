#include "protocol/ByteBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/FileStore.h"
#include "platform/LargeMemory.h"
#include "platform/Prefault.h"

namespace vantrel {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kMiB = std::size_t{1} << 20;
// The file is reserved in chunks that double from 1 MiB up to 64 MiB; the mapping doubles too,
// from 1 GiB, so it seldom moves: a move waits for the pages being faulted in ahead, which
// takes milliseconds where fresh memory is slow to come by. Address space costs nothing until
// it is touched; where it is short (ulimit -v), the first mapping is kSmallFirstMapping.
constexpr std::size_t kFirstChunk = kMiB;
constexpr std::size_t kMaxChunk = 64 * kMiB;
constexpr std::size_t kFirstMapping = 1024 * kMiB;
constexpr std::size_t kSmallFirstMapping = 64 * kMiB;
// The pages up to kAhead ahead of the writer are faulted in in the background, asked for
// again each time the writer has gone kAskEvery further; a file reserves its next chunk, and a
// memory block holding at least kAhead doubles, when less than that is left, so the pages past
// the present end are asked for before the writer gets there. A thread filling a file's pages
// now and then stalls for milliseconds (on a page another one holds), and 32 MiB is some 10 ms
// of a writer's lines. A shorter memory block looks kShortAhead ahead. A buffer smaller than
// kAskFrom asks for nothing.
constexpr std::size_t kAhead = 32 * kMiB;
constexpr std::size_t kShortAhead = 4 * kMiB;
constexpr std::size_t kAskEvery = kMiB;
constexpr std::size_t kAskFrom = 256 * 1024;

// How far behind the writer a file's bytes go to the disk: 256 MiB, or a 32nd of the machine's
// memory where that is less, far below the system's dirty-page limits.
std::size_t WriteBackBehind() {
  static const std::size_t behind = [] {
    std::size_t b = 256 * kMiB;
    if (const std::optional<platform::PhysicalMemory> m = platform::MachineMemory()) {
      const std::size_t share = m->pages / 32 * m->pageSize;
      if (share < b) b = share;
    }
    return b;
  }();
  return behind;
}

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// The rest of the process grows too while a store fills (the session's index of steps, its
// checkpoints: some hundredths of the protocol's bytes), and one of its vectors asks for twice
// its size at once. So a store grows to n bytes only where a 16th of n, and at least 4 MiB, is
// left over besides: when the memory or the address space runs out, the store is the one that
// meets the end, with its own message and every line complete, and the rest of the run (the
// step's end, the message, the output) still finds room.
constexpr std::size_t kLeastHeadroom = 4 * kMiB;
std::size_t Headroom(std::size_t n) { return n / 16 > kLeastHeadroom ? n / 16 : kLeastHeadroom; }

// realloc, taken only with the headroom over; null, changing nothing, otherwise.
char* GrowBlock(char* data, std::size_t n) {
  const platform::MemoryHold spare(Headroom(n));
  return spare ? static_cast<char*>(std::realloc(data, n)) : nullptr;
}

}  // namespace

ByteBuffer::~ByteBuffer() {
  Unmap();
  if (fd_ >= 0) {
    platform::CloseFile(fd_);
  } else {
    platform::StopPrefault(data_);
    std::free(data_);
  }
}

void ByteBuffer::Unmap() {
  if (fd_ >= 0 && data_) {
    platform::StopPrefault(data_);
    platform::UnmapFile(data_, mapped_);
  }
  if (fd_ >= 0) {
    data_ = nullptr;
    mapped_ = 0;
  }
}

bool ByteBuffer::UseFile(const std::string& folder, std::uint64_t keepFree, std::string* error) {
  const int fd = platform::OpenUnnamedFile(folder, error);
  if (fd < 0) return false;
  return TakeFile(fd, folder, keepFree, false, error);
}

bool ByteBuffer::UseOpenFile(int fd, const std::string& folder, std::uint64_t keepFree,
                             std::string* error) {
  return TakeFile(fd, folder, keepFree, true, error);
}

bool ByteBuffer::TakeFile(int fd, const std::string& folder, std::uint64_t keepFree, bool mapNow,
                          std::string* error) {
  ByteBuffer file;
  file.fd_ = fd;
  file.folder_ = folder;
  file.keepFree_ = keepFree;
  file.append(View());
  if (file.size() == size_ && (!mapNow || file.reserved_ > 0 || file.GrowFile(1))) {
    swap(file);
    return true;
  }
  if (error)
    *error = file.full_ && file.errno_ != 0
                 ? std::string(std::strerror(file.errno_))
                 : "no room for the protocol's " + std::to_string(size_) + " bytes";
  file.Unmap();
  platform::ResizeFile(fd, 0);  // what was reserved goes; the file closes with `file`
  return false;
}

void ByteBuffer::swap(ByteBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(kept_, other.kept_);
  std::swap(reserved_, other.reserved_);
  std::swap(mapped_, other.mapped_);
  std::swap(flushed_, other.flushed_);
  std::swap(memoryLimit_, other.memoryLimit_);
  std::swap(keepFree_, other.keepFree_);
  std::swap(fileSizeLimit_, other.fileSizeLimit_);
  std::swap(fd_, other.fd_);
  std::swap(errno_, other.errno_);
  std::swap(cause_, other.cause_);
  std::swap(full_, other.full_);
  std::swap(folder_, other.folder_);
}

bool ByteBuffer::set_size(std::size_t n) {
  if (n > reserved_ && n > capacity_) return false;
  if (full_ && n < size_) {
    full_ = false;
    cause_ = FullCause::kNone;
    errno_ = 0;
    capacity_ = reserved_;
  }
  if (size_ > kept_) kept_ = size_;
  size_ = n;
  if (full_) {
    capacity_ = size_;
  } else if (size_ <= reserved_) {
    // Nothing moves here (a view may hold the bytes): the next growth asks for pages ahead.
    capacity_ = reserved_ - size_ > kAskEvery ? size_ + kAskEvery : reserved_;
  }
  return true;
}

void ByteBuffer::UseStoreOf(const ByteBuffer& model) {
  memoryLimit_ = model.memoryLimit_;
  if (model.fd_ >= 0 && fd_ < 0) {
    std::string ignored;  // without a file of its own the buffer stays in memory
    UseFile(model.folder_, model.keepFree_, &ignored);
  }
}

void ByteBuffer::clear() {
  size_ = 0;
  kept_ = 0;
  flushed_ = 0;
  full_ = false;
  cause_ = FullCause::kNone;
  errno_ = 0;
  if (fd_ >= 0 && reserved_ > 0) {
    // The space goes back to the file system; the mapping stays for the next bytes, which are
    // reserved again before they are written.
    platform::StopPrefault(data_);
    if (platform::ResizeFile(fd_, 0)) reserved_ = 0;
  }
  OpenRoom();
}

void ByteBuffer::release() {
  flushed_ = 0;
  kept_ = 0;
  if (!data_ && reserved_ == 0) {  // nothing held: no system calls (a view releases often)
    size_ = capacity_ = 0;
    full_ = false;
    cause_ = FullCause::kNone;
    return;
  }
  if (fd_ >= 0) {
    Unmap();
    // Nothing is mapped now, whether or not the file could be shortened: the next growth
    // reserves and maps again rather than write where no mapping is.
    platform::ResizeFile(fd_, 0);
    reserved_ = 0;
  } else {
    platform::StopPrefault(data_);
    std::free(data_);
    data_ = nullptr;
    reserved_ = 0;
  }
  size_ = capacity_ = 0;
  full_ = false;
  cause_ = FullCause::kNone;
  errno_ = 0;
}

void ByteBuffer::reserve(std::size_t n) {
  if (n <= reserved_) return;
  if (full_ || !(fd_ >= 0 ? GrowFile(n) : GrowMemory(n))) throw std::bad_alloc();
  OpenRoom();
}

void ByteBuffer::Prepare(std::size_t n) {
  if (full_ || n <= reserved_) return;
  if (fd_ >= 0) {
    if (!GrowFile(n, true)) return;
  } else {
    if (n > memoryLimit_) return;
    platform::StopPrefault(data_);  // the block may move
    char* p = GrowBlock(data_, n);
    if (!p) return;
    data_ = p;
    reserved_ = n;
  }
  OpenRoom();
}

void ByteBuffer::OpenRoom() {
  if (full_) return;
  // A file looks as far ahead as it holds, from kShortAhead up to kAhead (the pages it fills
  // ahead go to the disk in the end, written or not), its reserve grown to cover that at once.
  // A memory block holding less than kAhead looks only kShortAhead ahead and grows only as it
  // fills, so a block that holds a slice of an output at a time keeps few pages.
  // A text that went back, whose bytes a history's replay writes again, looks kShortAhead
  // ahead too: its pages may have to be read from the disk, in parallel by the threads that
  // fault them in, and the replay reaches at most one gap between checkpoints.
  const std::size_t lead = size_ < kept_     ? kShortAhead
                           : fd_ >= 0        ? std::clamp(size_, kShortAhead, kAhead)
                           : size_ >= kAhead ? kAhead
                                             : kShortAhead;
  if (reserved_ - size_ < lead && reserved_ >= kAskFrom) {
    if (fd_ >= 0) {
      GrowFile(size_ + lead, true);
    } else if (lead == kAhead) {
      GrowMemoryAhead();
    }
  }
  const std::size_t ahead = reserved_ - size_ < lead ? reserved_ : size_ + lead;
  if (reserved_ >= kAskFrom) platform::PrefaultAhead(data_, size_, ahead, size_ < kept_);
  capacity_ = reserved_ - size_ > kAskEvery ? size_ + kAskEvery : reserved_;
}

bool ByteBuffer::SetFull(FullCause cause, int err) {
  full_ = true;
  cause_ = cause;
  errno_ = err;
  capacity_ = size_;  // nothing more fits, however small
  return false;
}

bool ByteBuffer::Grow(std::size_t extra) {
  if (full_) return false;
  if (extra > SIZE_MAX - size_) return SetFull(FullCause::kMemory);
  const std::size_t need = size_ + extra;
  // Room that is there, past the point of asking for the pages ahead: ask, and go on.
  if (need > reserved_ && !(fd_ >= 0 ? GrowFile(need) : GrowMemory(need))) return false;
  OpenRoom();
  if (capacity_ < need) capacity_ = reserved_;
  return true;
}

bool ByteBuffer::GrowMemory(std::size_t need) {
  if (need > memoryLimit_) return SetFull(FullCause::kMemory);
  std::size_t want = reserved_ < 4096 ? 4096 : reserved_;
  while (want < need && want <= SIZE_MAX / 2) want *= 2;
  if (want < need) want = need;
  if (want > memoryLimit_) want = memoryLimit_;
  platform::StopPrefault(data_);  // the block may move
  char* p = GrowBlock(data_, want);
  // Refused: smaller and smaller growths, down to what this append needs, so the last of the
  // memory (short of the headroom) is not taken one line at a time.
  for (std::size_t step = want - reserved_; !p && want > need;) {
    if (step <= 65536) {
      want = need;
    } else {
      step /= 2;
      want = reserved_ + step > need ? reserved_ + step : need;
    }
    p = GrowBlock(data_, want);
  }
  if (!p) return SetFull(FullCause::kMemory);
  data_ = p;
  reserved_ = capacity_ = want;
  return true;
}

void ByteBuffer::GrowMemoryAhead() {
  const std::size_t want = reserved_ <= memoryLimit_ / 2 ? reserved_ * 2 : memoryLimit_;
  if (want <= reserved_) return;
  platform::StopPrefault(data_);  // the block may move
  // Refused: the growth the writer needs, when it gets there, takes less.
  if (char* p = GrowBlock(data_, want)) {
    data_ = p;
    reserved_ = want;
  }
}

bool ByteBuffer::GrowFile(std::size_t need, bool early) {
  if (need > SIZE_MAX - kPage) return Refuse(early, FullCause::kAddressSpace);
  std::size_t least = RoundUp(need, kPage);
  std::size_t chunk = reserved_ < kFirstChunk ? kFirstChunk : reserved_;
  if (chunk > kMaxChunk) chunk = kMaxChunk;
  std::size_t want = reserved_ + chunk;
  if (want < least) want = least;
  // The file may not grow past the process's file-size limit: the reservation stops there, and
  // a line that would pass it is refused.
  if (const std::optional<std::uint64_t> limit = platform::FileSizeLimit()) {
    if (need > *limit) {
      if (early) return false;
      fileSizeLimit_ = *limit;
      return SetFull(FullCause::kFileSizeLimit, EFBIG);
    }
    if (want > *limit) want = static_cast<std::size_t>(*limit);
    if (least > want) least = want;
  }

  // The file system must keep its free space: a smaller growth is tried before giving up.
  if (const std::optional<std::uint64_t> space = platform::FreeBytes(fd_)) {
    const std::uint64_t avail = *space;
    auto fits = [&](std::size_t to) {
      return avail >= keepFree_ && avail - keepFree_ >= to - reserved_;
    };
    if (!fits(want)) {
      if (early) return false;
      want = least;
    }
    if (!fits(want))
      return avail >= want - reserved_ ? SetFull(FullCause::kKeepFree)
                                       : SetFull(FullCause::kSystem, ENOSPC);
  }
  int err = platform::ReserveFile(fd_, reserved_, want - reserved_);
  if (err != 0 && want > least && !early) {
    want = least;
    err = platform::ReserveFile(fd_, reserved_, want - reserved_);
  }
  if (err != 0) {
    platform::ResizeFile(fd_, reserved_);
    return Refuse(early, FullCause::kSystem, err);
  }

  if (want > mapped_) {
    std::size_t len = mapped_ == 0 ? kFirstMapping : mapped_;
    while (len < want && len <= SIZE_MAX / 2) len *= 2;
    if (len < want) len = want;
    const std::size_t smaller =
        mapped_ == 0 && want < kSmallFirstMapping ? kSmallFirstMapping : want;
    char* p = nullptr;
    int mapErr = 0;
    platform::StopPrefault(data_);  // the mapping may move
    for (std::size_t tryLen : {len, smaller, want}) {
      const platform::MemoryHold spare(Headroom(tryLen));
      if (!spare) {
        mapErr = ENOMEM;
        continue;
      }
      p = data_ ? platform::RemapFile(data_, mapped_, tryLen, &mapErr)
                : platform::MapFile(fd_, tryLen, &mapErr);
      if (p) {
        len = tryLen;
        break;
      }
    }
    if (!p) {
      platform::ResizeFile(fd_, reserved_);
      return Refuse(early, FullCause::kAddressSpace, mapErr);
    }
    data_ = p;
    mapped_ = len;
  }
  // The bytes more than WriteBackBehind() behind the writer go to the disk now, in the
  // background, rather than all at once when the system's dirty-page limit stops the writer.
  // The last of them stay in memory only: a protocol that is cleared soon after is never written
  // at all, and the dirty-page limit is far above it. Writing a mapped page back write-protects
  // it on every processor the process runs on, the writer's too, one interrupt a page (about 20
  // ns of every logged step); so this process's own page-table entries for those bytes go first,
  // all at once, and a later read or write maps them again. Starting the write-back waits
  // wherever the disk's queue is full, tens of milliseconds at a time: a thread of its own does
  // that, and the writer waits only where the disk falls behind (platform::QueueWriteBack).
  if (const std::size_t behind = WriteBackBehind(); size_ > behind) {
    const std::size_t written = (size_ - behind) / kPage * kPage;
    if (written > flushed_) {
      platform::UnmapPages(data_ + flushed_, written - flushed_);
      platform::QueueWriteBack(fd_, flushed_, written - flushed_);
      flushed_ = written;
    }
  }
  reserved_ = capacity_ = want;
  return true;
}

}  // namespace vantrel
