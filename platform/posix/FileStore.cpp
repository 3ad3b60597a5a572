#include "platform/FileStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/posix/Background.h"

namespace vantrel::platform {

std::optional<std::string> PrepareFolder(const std::string& folder) {
  if (folder.empty()) return std::string("no folder given");
  // Make each missing component, as mkdir -p does; only the user may enter the new ones.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    // A prefix is made at each slash and at the end: "/a/b" gives "/a" at 2 and "/a/b" at 4.
    // Starting at 1 keeps a leading slash from giving an empty name.
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return std::string(strerror(errno));
  }
  // mkdir also answers EEXIST for a plain file of that name, so the result is checked to be a
  // folder.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::string(strerror(errno));
  if (!S_ISDIR(st.st_mode)) return std::string(strerror(ENOTDIR));
  return std::nullopt;
}

int OpenUnnamedFile(const std::string& folder, std::string* error) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  const int tmpErr = errno;
  // A kernel that does not know O_TMPFILE sees a folder opened for writing and answers EISDIR.
  // Errors outside these three, such as a missing folder or no permission, would meet the named
  // file too, so they are reported.
  if (tmpErr != EOPNOTSUPP && tmpErr != EISDIR && tmpErr != EINVAL) {
    if (error) *error = strerror(tmpErr);
    return -1;
  }
  // The file system has no unnamed files: a short name of its own, removed at once.
  std::string name = folder + "/.vantrel-XXXXXX";
  // mkostemp writes the chosen letters over the X's, so it needs a modifiable, null-terminated
  // copy.
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = strerror(errno);
    return -1;
  }
  ::unlink(buf.data());
  // Without a name the file lasts until its last descriptor and mapping are gone, so it leaves
  // nothing behind even when the process is killed.
  return fd;
}

void CloseFile(int fd) { ::close(fd); }

bool ResizeFile(int fd, std::uint64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

int ReserveFile(int fd, std::uint64_t from, std::uint64_t length) {
  // posix_fallocate returns its error number and does not set errno. A length of 0 gives EINVAL.
  return ::posix_fallocate(fd, static_cast<off_t>(from), static_cast<off_t>(length));
}

void StartWriteBack(int fd, std::uint64_t from, std::uint64_t length) {
  ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

namespace {

// Starting a write-back submits its pages to the disk there and then, and waits wherever the
// disk's queue is full: tens of milliseconds for a few tens of MiB. One thread of its own does
// that, so the writer does not wait for it while the disk keeps up. Each range waiting holds a
// descriptor of its own (a duplicate), so the file stays open for it whatever its store does
// meanwhile; a range that follows on from the last one waiting, in the same file, joins it.
// Where the disk falls behind, the writer waits until no more than kMostWaitingBytes wait, so a
// long run leaves the disk little to write after it (gotos just after it read from that disk);
// and where kMostWaiting ranges of other files wait, it starts its own write-back and waits.
constexpr std::uint64_t kMostWaitingBytes = std::uint64_t{128} << 20;
constexpr std::size_t kMostWaiting = 8;

struct WriteBackThread {
  struct Range {
    int fd;
    dev_t device;
    ino_t inode;
    std::uint64_t from;
    std::uint64_t length;
  };
  std::mutex m;
  std::condition_variable work;
  std::condition_variable taken;
  std::deque<Range> ranges;
  std::uint64_t waitingBytes = 0;
  bool started = false;
  bool works = false;

  static void* Main(void* self) {
    static_cast<WriteBackThread*>(self)->Run();
    return nullptr;
  }

  void Run() {
    std::unique_lock lock(m);
    for (;;) {
      work.wait(lock, [&] { return !ranges.empty(); });
      const Range r = ranges.front();
      ranges.pop_front();
      waitingBytes -= r.length;
      taken.notify_all();
      lock.unlock();
      StartWriteBack(r.fd, r.from, r.length);
      ::close(r.fd);
      lock.lock();
    }
  }

  // In a child of fork: the descriptors of the ranges its parent's thread was to write back.
  void LeftInChild() {
    for (const Range& r : ranges) ::close(r.fd);
  }

  // Under m. Starts the thread on first use.
  bool Start() {
    if (started) return works;
    started = true;
    works = StartDetachedThreads(&WriteBackThread::Main, this, 1);
    return works;
  }
};

}  // namespace

void QueueWriteBack(int fd, std::uint64_t from, std::uint64_t length) {
  WriteBackThread& w = OnePerProcess<WriteBackThread>::Get();
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    std::unique_lock lock(w.m);
    if (w.Start()) {
      w.taken.wait(
          lock, [&] { return w.ranges.empty() || w.waitingBytes + length <= kMostWaitingBytes; });
      if (!w.ranges.empty()) {
        WriteBackThread::Range& last = w.ranges.back();
        if (last.device == st.st_dev && last.inode == st.st_ino &&
            last.from + last.length == from) {
          last.length += length;
          w.waitingBytes += length;
          return;
        }
      }
      if (w.ranges.size() < kMostWaiting) {
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own >= 0) {
          w.ranges.push_back({own, st.st_dev, st.st_ino, from, length});
          w.waitingBytes += length;
          w.work.notify_one();
          return;
        }
      }
    }
  }
  StartWriteBack(fd, from, length);  // no thread, no descriptor to give it, or too many waiting
}

std::optional<std::uint64_t> FreeBytes(int fd) {
  struct statvfs fs {};
  if (::fstatvfs(fd, &fs) != 0) return std::nullopt;
  // f_bavail leaves out the blocks kept for root, and counts in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4096000.
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::optional<std::uint64_t> FileSystemBytes(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize;
}

char* MapFile(int fd, std::size_t length, int* error) {
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p != MAP_FAILED) return static_cast<char*>(p);
  *error = errno;
  return nullptr;
}

char* RemapFile(char* data, std::size_t oldLength, std::size_t length, int* error) {
  // After a success the old address must not be used again, even when the length shrank; pointers
  // into the mapping have to be worked out anew.
  void* p = ::mremap(data, oldLength, length, MREMAP_MAYMOVE);
  if (p != MAP_FAILED) return static_cast<char*>(p);
  *error = errno;
  return nullptr;
}

void UnmapFile(char* data, std::size_t length) { ::munmap(data, length); }

void UnmapPages(char* at, std::size_t length) { ::madvise(at, length, MADV_DONTNEED); }

std::optional<std::uint64_t> FileSizeLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// This holds for the whole process, and an ignored signal stays ignored across exec.
void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

std::optional<PhysicalMemory> MachineMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::nullopt;
  return PhysicalMemory{static_cast<std::size_t>(pages), static_cast<std::size_t>(pageSize)};
}

}  // namespace vantrel::platform
