#include "platform/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/posix/Background.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace vantrel::platform {

namespace {

// One thread populates about 2 GB/s of fresh pages on the machines measured; a writer of the
// protocol fills 4 GB/s or more.
constexpr int kThreads = 3;
// A piece is what one thread populates at a time, and so the longest a StopPrefault waits. The
// pieces lie between 2 MiB boundaries, so no two threads fill the same page table (whose lock
// they would otherwise take turns at, page by page): an ask's first piece runs to the next
// boundary, so the pages nearest the writer come first.
constexpr std::size_t kPiece = std::size_t{2} << 20;
// Pages that may have to be read from the disk go in smaller pieces, so that more reads are
// under way at once and the pages nearest the writer come soonest.
constexpr std::size_t kReadPiece = std::size_t{256} << 10;

struct Pool {
  std::mutex m;
  std::condition_variable work;
  std::condition_variable idle;
  // The one ask: page-aligned addresses.
  const char* owner = nullptr;
  std::uintptr_t next = 0;
  std::uintptr_t end = 0;
  std::size_t piece = kPiece;
  const char* busy[kThreads] = {};  // the owner of each thread's piece in flight
  // How far the pages of one range are known to be there, so that asking again for pages
  // already faulted in (a buffer refilled after a clear) walks none of them again.
  const char* doneOwner = nullptr;
  std::uintptr_t doneEnd = 0;
  int slots = 0;
  bool started = false;
  bool works = false;  // a thread runs, and the system populates pages (until it says otherwise)
  std::size_t page = 4096;

  static void* Main(void* self) {
    static_cast<Pool*>(self)->Run();
    return nullptr;
  }

  void Run() {
    std::unique_lock lock(m);
    const int slot = slots++;
    for (;;) {
      work.wait(lock, [&] { return works && owner && next < end; });
      const std::uintptr_t from = next;
      const std::uintptr_t boundary = (from / piece + 1) * piece;
      const std::uintptr_t to = boundary < end ? boundary : end;
      next = to;
      const char* mine = owner;
      busy[slot] = mine;
      lock.unlock();
      const int r = ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
      const int err = r == 0 ? 0 : errno;
      lock.lock();
      busy[slot] = nullptr;
      // EINVAL: the system has no MADV_POPULATE_WRITE; anything else (memory short) only ends
      // this ask.
      if (err == EINVAL) works = false;
      if (err != 0 && owner == mine) owner = nullptr;
      if (err == 0 && owner == mine) {
        if (doneOwner != mine) {
          doneOwner = mine;
          doneEnd = 0;
        }
        if (to > doneEnd) doneEnd = to;
      }
      idle.notify_all();
    }
  }

  // Under m. Starts the threads on first use.
  bool Start() {
    if (started) return works;
    started = true;
    const long p = ::sysconf(_SC_PAGESIZE);
    if (p > 0) page = static_cast<std::size_t>(p);
    works = StartDetachedThreads(&Pool::Main, this, kThreads);
    return works;
  }
};

Pool& ThePool() { return OnePerProcess<Pool>::Get(); }

}  // namespace

void PrefaultAhead(char* base, std::size_t from, std::size_t to, bool mayRead) {
  Pool& p = ThePool();
  std::lock_guard lock(p.m);
  if (!p.Start() || to <= from) return;
  // Whole pages inside the range only: the page the writer is on is already there.
  const auto a = reinterpret_cast<std::uintptr_t>(base);
  std::uintptr_t first = (a + from + p.page - 1) / p.page * p.page;
  const std::uintptr_t last = (a + to) / p.page * p.page;
  if (p.doneOwner == base && p.doneEnd > first) first = p.doneEnd;
  if (first >= last) return;
  if (p.owner == base && p.next >= first && p.next <= last) {
    p.end = last;  // the same ask carried further: what is done stays done
  } else {
    p.owner = base;
    p.next = first;
    p.end = last;
  }
  p.piece = mayRead ? kReadPiece : kPiece;
  p.work.notify_all();
}

void StopPrefault(const char* base) {
  if (!base) return;
  Pool& p = ThePool();
  std::unique_lock lock(p.m);
  if (!p.started) return;
  if (p.owner == base) p.owner = nullptr;
  if (p.doneOwner == base) p.doneOwner = nullptr;  // its pages may go
  p.idle.wait(lock, [&] {
    for (const char* b : p.busy)
      if (b == base) return false;
    return true;
  });
}

bool PrefaultWorks() {
  Pool& p = ThePool();
  std::lock_guard lock(p.m);
  return p.Start();
}

}  // namespace vantrel::platform
