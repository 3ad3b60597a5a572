#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/FileStore.h"

namespace vantrel::platform {

namespace {

constexpr std::size_t kStack = std::size_t{64} << 10;

// One thread that starts disk writes asked for by a store's writer: the kernel may make the
// caller of sync_file_range wait for the disk's queue (tens of milliseconds for 64 MiB), which
// would otherwise be the writer's time. Each ask holds a duplicate of its file's descriptor,
// so it stays valid whatever the store does with its own.
struct WriteBacks {
  struct Ask {
    int fd;    // the store's descriptor, naming the ask
    int copy;  // the thread's own
    std::uint64_t from;
    std::uint64_t to;
  };
  std::mutex m;
  std::condition_variable work;
  std::vector<Ask> asks;
  bool started = false;
  bool works = false;

  static void* Main(void* self) {
    static_cast<WriteBacks*>(self)->Run();
    return nullptr;
  }

  void Run() {
    std::unique_lock lock(m);
    for (;;) {
      work.wait(lock, [&] { return !asks.empty(); });
      const Ask a = asks.front();
      asks.erase(asks.begin());
      lock.unlock();
      StartWriteBack(a.copy, a.from, a.to - a.from);
      ::close(a.copy);
      lock.lock();
    }
  }

  // Under m. Starts the thread on first use.
  bool Start() {
    if (started) return works;
    started = true;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, kStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    works = pthread_create(&t, &attr, &WriteBacks::Main, this) == 0;
    pthread_attr_destroy(&attr);
    return works;
  }
};

// Never destroyed: its detached thread waits on it until the process ends. A child of fork
// has no thread: it gets one of its own on first use, the fork waiting for the lock so that no
// thread holds it in the child's copy.
WriteBacks* theWriteBacks = nullptr;
WriteBacks* leftByFork = nullptr;  // kept reachable: its lock is held, and nothing uses it again
void BeforeFork() { theWriteBacks->m.lock(); }
void AfterForkInParent() { theWriteBacks->m.unlock(); }
void AfterForkInChild() {
  leftByFork = theWriteBacks;
  theWriteBacks = new WriteBacks;
}

WriteBacks& TheWriteBacks() {
  static const bool made = [] {
    theWriteBacks = new WriteBacks;
    pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
    return true;
  }();
  (void)made;
  return *theWriteBacks;
}

}  // namespace

void StartWriteBackAside(int fd, std::uint64_t from, std::uint64_t length) {
  if (length == 0) return;
  WriteBacks& w = TheWriteBacks();
  {
    std::lock_guard lock(w.m);
    if (w.Start()) {
      for (WriteBacks::Ask& a : w.asks) {
        if (a.fd != fd) continue;
        a.from = std::min(a.from, from);
        a.to = std::max(a.to, from + length);
        return;
      }
      const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (copy >= 0) {
        w.asks.push_back({fd, copy, from, from + length});
        w.work.notify_one();
        return;
      }
    }
  }
  StartWriteBack(fd, from, length);  // no thread, or no descriptor to give it: here
}

void DropWriteBackAside(int fd) {
  WriteBacks& w = TheWriteBacks();
  std::lock_guard lock(w.m);
  std::erase_if(w.asks, [&](const WriteBacks::Ask& a) {
    if (a.fd != fd) return false;
    ::close(a.copy);
    return true;
  });
}

}  // namespace vantrel::platform
