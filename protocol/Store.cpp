#include "protocol/Store.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace vantrel {

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

bool ParseSize(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  std::uint64_t v = 0;
  std::size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const std::uint64_t d = static_cast<std::uint64_t>(s[i] - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  if (i == 0) return false;
  std::string suffix;
  for (char c : s.substr(i)) suffix.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  unsigned shift = 0;
  if (!suffix.empty()) {
    static const char kLetters[] = "kmgt";
    const char* at = std::strchr(kLetters, suffix[0]);
    if (!at || *at == '\0') return false;
    shift = 10 * static_cast<unsigned>(at - kLetters + 1);
    const std::string_view unit = std::string_view(suffix).substr(1);
    if (!unit.empty() && unit != "b" && unit != "ib") return false;
  }
  if (shift && v > (UINT64_MAX >> shift)) return false;
  out = v << shift;
  return true;
}

}  // namespace

bool ParseKeepFree(const std::string& text, StoreSettings& settings) {
  std::string_view s = text;
  if (!s.empty() && s.back() == '%') {
    s.remove_suffix(1);
    std::uint64_t percent = 0;
    if (!ParseSize(s, percent) || s.find_first_not_of("0123456789") != std::string_view::npos ||
        percent > 100)
      return false;
    settings.keepShare = static_cast<double>(percent) / 100.0;
    settings.keepBytes.reset();
    return true;
  }
  std::uint64_t bytes = 0;
  if (!ParseSize(s, bytes)) return false;
  settings.keepBytes = bytes;
  settings.keepShare.reset();
  return true;
}

StoreSettings StoreSettingsFromEnvironment(std::string* error) {
  StoreSettings s;
  const char* dir = std::getenv("VANTREL_STORE_DIR");
  if (dir && std::string_view(dir) == "memory") {
    s.inMemory = true;
  } else if (dir && *dir) {
    s.folder = dir;
  } else {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') {
      s.folder = std::string(cache) + "/vantrel";
    } else {
      const char* home = std::getenv("HOME");
      if (home && *home) {
        s.folder = std::string(home) + "/.cache/vantrel";
      } else {
        s.folder.clear();
        s.inMemory = true;
        if (error) *error = "neither XDG_CACHE_HOME nor HOME is set, so there is no cache folder";
      }
    }
  }
  const char* keep = std::getenv("VANTREL_STORE_KEEP");
  if (keep && *keep && !ParseKeepFree(keep, s)) {
    if (error)
      *error = "VANTREL_STORE_KEEP=\"" + std::string(keep) +
               "\" is not a size (such as 2G) or a percentage (such as 5%)";
  }
  return s;
}

std::uint64_t KeepFreeBytes(const StoreSettings& settings, std::uint64_t total) {
  if (settings.keepBytes) return *settings.keepBytes;
  if (settings.keepShare)
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(total) * *settings.keepShare));
  const std::uint64_t fivePercent = total / 20;
  return fivePercent < kGiB ? fivePercent : kGiB;
}

std::optional<std::string> PrepareStoreFolder(const std::string& folder) {
  if (folder.empty()) return std::string("no folder given");
  // Make each missing component, as mkdir -p does; only the user may enter the new ones.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return std::string(strerror(errno));
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::string(strerror(errno));
  if (!S_ISDIR(st.st_mode)) return std::string(strerror(ENOTDIR));
  return std::nullopt;
}

int OpenUnnamedFile(const std::string& folder, std::string* error) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  const int tmpErr = errno;
  if (tmpErr != EOPNOTSUPP && tmpErr != EISDIR && tmpErr != EINVAL) {
    if (error) *error = strerror(tmpErr);
    return -1;
  }
  // The file system has no unnamed files: a short name of its own, removed at once.
  std::string name = folder + "/.vantrel-XXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = strerror(errno);
    return -1;
  }
  ::unlink(buf.data());
  return fd;
}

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
          if (errno == EINTR) continue;
          return std::string(strerror(errno));
        }
        done += static_cast<std::size_t>(w);
      }
      n = r;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string(strerror(errno));
    }
    from += static_cast<std::uint64_t>(n);
    len -= static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

std::string HumanSize(std::uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double v = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  while (v >= 1024.0 && unit < 4) {
    v /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, v < 10 ? "%.1f %s" : "%.0f %s", v, kUnits[unit]);
  return text;
}

}  // namespace vantrel
