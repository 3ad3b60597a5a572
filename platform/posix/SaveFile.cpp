#include "platform/SaveFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Files.h"

namespace vantrel::platform {

namespace {

std::string Reason(const std::string& path, const std::string& why) {
  return "cannot save \"" + path + "\": " + why;
}
std::string Reason(const std::string& path, int err) { return Reason(path, std::strerror(err)); }

// ---- Signals during a save ----------------------------------------------------------------------
// The handler only reads these: lock-free atomics and a name written before it is armed.
// Every signal that can arrive from outside and ends the process by default.
constexpr std::array<int, 13> kSignals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                          SIGUSR2,   SIGALRM, SIGPIPE, SIGPOLL, SIGPROF,
                                          SIGVTALRM, SIGXCPU, SIGTRAP};
std::atomic<int> gDirFd{-1};
char gTempName[32];
std::atomic<bool> gTempArmed{false};
std::atomic<bool> gDeferring{false};
std::atomic<int> gPendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void OnSignalDuringSave(int sig) {
  const int savedErrno = errno;
  if (gDeferring.load()) {
    // A file is being rewritten in place: the save finishes first, then the signal takes effect.
    gPendingSignal.store(sig);
    errno = savedErrno;
    return;
  }
  if (gTempArmed.load()) ::unlinkat(gDirFd.load(), gTempName, 0);
  // The default action is taken as soon as this handler returns: the signal is blocked here.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = savedErrno;
}

// Takes over those signals whose action is the default for the time of one save, and gives
// them back; a signal that arrived while the save could not be interrupted is raised at the end.
class SignalGuard {
 public:
  SignalGuard() {
    struct sigaction act {};
    act.sa_handler = OnSignalDuringSave;
    act.sa_flags = SA_RESTART;
    sigemptyset(&act.sa_mask);
    for (int sig : kSignals) sigaddset(&act.sa_mask, sig);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      taken_[i] = ::sigaction(kSignals[i], &act, &old_[i]) == 0;
      // A signal that is ignored or has its own handler keeps it.
      if (taken_[i] && ((old_[i].sa_flags & SA_SIGINFO) != 0 || old_[i].sa_handler != SIG_DFL)) {
        ::sigaction(kSignals[i], &old_[i], nullptr);
        taken_[i] = false;
      }
    }
  }
  ~SignalGuard() {
    gDeferring.store(false);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      if (taken_[i]) ::sigaction(kSignals[i], &old_[i], nullptr);
    if (int sig = gPendingSignal.exchange(0)) ::raise(sig);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  std::array<struct sigaction, kSignals.size()> old_{};
  std::array<bool, kSignals.size()> taken_{};
};

// Blocks those signals in this thread while a name is created and recorded, so the handler
// never sees a file it made without knowing its name.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

// A short name of the save's own in the target's folder: ".vantrel-" and 8 letters or digits.
void MakeTempName(char (&name)[32], unsigned attempt) {
  static std::atomic<unsigned long> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long x = static_cast<unsigned long long>(now.tv_nsec) ^
                         (static_cast<unsigned long long>(::getpid()) << 20) ^
                         (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ attempt;
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  char suffix[9];
  for (int i = 0; i < 8; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    suffix[i] = kAlphabet[(x >> 33) % 36];
  }
  suffix[8] = '\0';
  std::snprintf(name, sizeof name, ".vantrel-%s", suffix);
}

// Gives name a new file (or, with linkFrom >= 0, a new link to that unnamed file) in dirFd, and
// arms the signal handler to remove it. Returns the descriptor (or 0 for a link), or -errno.
int CreateNamed(int dirFd, int linkFrom) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    SignalBlock block;
    char name[32];
    MakeTempName(name, attempt);
    int result;
    if (linkFrom >= 0) {
      char proc[64];
      std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", linkFrom);
      result = ::linkat(AT_FDCWD, proc, dirFd, name, AT_SYMLINK_FOLLOW);
      if (result != 0 && errno == ENOENT)
        result = ::linkat(linkFrom, "", dirFd, name, AT_EMPTY_PATH);
    } else {
      result = ::openat(dirFd, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (result < 0) {
      if (errno == EEXIST) continue;
      return -errno;
    }
    std::memcpy(gTempName, name, sizeof name);
    gDirFd.store(dirFd);
    gTempArmed.store(true);
    return result;
  }
  return -EEXIST;
}

void DisarmTemp() { gTempArmed.store(false); }

void RemoveTemp(int dirFd) {
  if (gTempArmed.load()) {
    ::unlinkat(dirFd, gTempName, 0);
    gTempArmed.store(false);
  }
}

// Copies size bytes of from (offset 0) into to (offset 0), in the kernel where it can.
std::optional<int> CopyFile(int from, int to, off_t size) {
  off_t in = 0, out = 0;
  while (in < size) {
    ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(size - in), 0);
    if (n > 0) continue;
    if (n == 0) return EIO;  // the temporary is shorter than it was a moment ago
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    std::vector<char> buffer(1 << 18);
    while (in < size) {
      ssize_t r = ::pread(from, buffer.data(), buffer.size(), in);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return r < 0 ? errno : EIO;
      for (ssize_t done = 0; done < r;) {
        ssize_t w =
            ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(r - done), in + done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        done += w;
      }
      in += r;
    }
  }
  return std::nullopt;
}

// Puts the synced temporary's bytes into the file itself, so its other hard links see them. Space
// is reserved first (beyond the old end, which stays), so a full disk is found before a byte of the
// file changes; signals wait.
std::optional<int> RewriteInPlace(int dirFd, const std::string& base, const struct stat& target,
                                  int temp) {
  struct stat t {};
  if (::fstat(temp, &t) != 0) return errno;
  int fd = ::openat(dirFd, base.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_ino != target.st_ino || now.st_dev != target.st_dev) {
    ::close(fd);
    return EBUSY;  // replaced by another file while the temporary was written
  }
  if (t.st_size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, t.st_size) != 0 &&
      errno != EOPNOTSUPP) {
    int err = errno;
    ::close(fd);
    return err;
  }
  gDeferring.store(true);
  std::optional<int> err = CopyFile(temp, fd, t.st_size);
  if (!err && ::ftruncate(fd, t.st_size) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  gDeferring.store(false);
  return err;
}

// Where path leads when it names no existing file: through dangling links to the missing name.
std::optional<int> FollowDanglingLinks(std::string& path) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
      return errno == ENOENT ? std::nullopt : std::optional(errno);
    if (!S_ISLNK(st.st_mode)) return std::nullopt;
    if (hops == 40) return ELOOP;
    std::vector<char> to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= to.size()) return ENAMETOOLONG;
    std::string next(to.data(), static_cast<std::size_t>(n));
    if (next.empty() || next[0] != '/') {
      std::size_t slash = path.rfind('/');
      next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
    path = std::move(next);
  }
}

// fd 1 or 2 when the file at st is this process's standard output or error, or -1.
int OwnOutput(const struct stat& st) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat out {};
    if (::fstat(fd, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino) return fd;
  }
  return -1;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::mutex gSaveMutex;
std::atomic<bool> gNamedTemporary{false};

}  // namespace

void SetNamedTemporaryForTesting(bool named) { gNamedTemporary.store(named); }

std::optional<std::string> SaveFileAtomically(const std::string& path, std::string_view bytes) {
  return SaveFileAtomically(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

std::optional<std::string> SaveFileAtomically(const std::string& path,
                                              const SaveBodyWriter& writeBody) {
  if (path.empty()) return std::string("cannot save: no file name given");
  std::lock_guard<std::mutex> lock(gSaveMutex);

  // Where the bytes go: an existing file found through any links, or the name to create.
  std::string real = path;
  struct stat target {};
  bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists) {
    if (int own = OwnOutput(target); own >= 0) {
      std::fflush(own == STDOUT_FILENO ? stdout : stderr);
      if (auto why = writeBody(own)) return Reason(path, *why);
      return std::nullopt;
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return Reason(path, errno);
    real = resolved.get();
  } else if (errno != ENOENT) {
    return Reason(path, errno);  // among them a loop of links
  } else if (auto err = FollowDanglingLinks(real)) {
    return Reason(path, *err);
  }

  // Only a regular file is ever replaced: never a folder or a device.
  if (exists && S_ISDIR(target.st_mode)) return Reason(path, EISDIR);
  if (exists && !S_ISREG(target.st_mode)) return Reason(path, "not a regular file");
  // A read-only file stays as it is, even for a user whom the system would let write it.
  if (exists &&
      (::access(real.c_str(), W_OK) != 0 || (target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
    return Reason(path, "the file is read-only");

  const std::size_t slash = real.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : real.substr(0, slash));
  const std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
  if (base.empty()) return Reason(path, EISDIR);

  // A folder that may be written but not read is still reached, though not synced.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0 && errno == EACCES)
    dirFd = Fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0) return Reason(path, errno);

  SignalGuard signals;
  struct Cleanup {
    int dirFd;
    ~Cleanup() {
      RemoveTemp(dirFd);
      gDirFd.store(-1);
    }
  } cleanup{dirFd.get()};

  // The temporary: unnamed where the file system can, else a short name of its own.
  bool unnamed = true;
  Fd temp(gNamedTemporary.load()
              ? -1
              : ::openat(dirFd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (temp.get() < 0) {
    if (!gNamedTemporary.load() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return Reason(path, errno);
    unnamed = false;
    int fd = CreateNamed(dirFd.get(), -1);
    if (fd < 0) return Reason(path, -fd);
    temp = Fd(fd);
  }

  // An existing file keeps its owner (as root) and its mode, less set-user-ID and set-group-ID.
  if (exists) {
    if (::geteuid() == 0) {
      if (::fchown(temp.get(), target.st_uid, target.st_gid) != 0) return Reason(path, errno);
    } else if (target.st_gid != ::getegid()) {
      // The group is kept where the user may give it; where not, the file takes his own.
      if (::fchown(temp.get(), static_cast<uid_t>(-1), target.st_gid) != 0) {
      }
    }
    if (::fchmod(temp.get(), target.st_mode & 01777) != 0) return Reason(path, errno);
  }

  if (auto why = writeBody(temp.get())) return Reason(path, *why);
  if (::fsync(temp.get()) != 0) return Reason(path, errno);

  if (exists && target.st_nlink > 1) {
    if (auto err = RewriteInPlace(dirFd.get(), base, target, temp.get())) return Reason(path, *err);
    return std::nullopt;
  }

  if (unnamed) {
    // A new file gets its name in one step; otherwise a short name first, then the rename.
    if (!exists) {
      char proc[64];
      std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", temp.get());
      int linked = ::linkat(AT_FDCWD, proc, dirFd.get(), base.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT)
        linked = ::linkat(temp.get(), "", dirFd.get(), base.c_str(), AT_EMPTY_PATH);
      if (linked != 0 && errno != EEXIST) return Reason(path, errno);
      if (linked == 0) {
        if (::fsync(dirFd.get()) != 0 && errno != EINVAL && errno != EBADF)
          return Reason(path, errno);
        return std::nullopt;
      }
    }
    if (int err = CreateNamed(dirFd.get(), temp.get()); err < 0) return Reason(path, -err);
  }
  if (::close(temp.release()) != 0) return Reason(path, errno);
  if (::renameat(dirFd.get(), gTempName, dirFd.get(), base.c_str()) != 0)
    return Reason(path, errno);
  DisarmTemp();
  if (::fsync(dirFd.get()) != 0 && errno != EINVAL && errno != EBADF) return Reason(path, errno);
  return std::nullopt;
}

}  // namespace vantrel::platform
