#include "model/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vantrel {

namespace {
std::string Reason(const std::string& path, int err) {
  return "cannot save \"" + path + "\": " + std::strerror(err);
}
}  // namespace

std::optional<std::string> SaveFileAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty()) return std::string("cannot save: no file name given");
  struct stat target{};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && !S_ISREG(target.st_mode)) return Reason(path, EISDIR);

  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return Reason(path, errno);
  const std::string tmp(name.data());

  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Reason(path, err);
  };

  // An existing file keeps its permissions; a new one gets the usual ones.
  mode_t mode;
  if (exists) {
    mode = target.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) return fail(errno);

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Reason(path, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Reason(path, err);
  }
  return std::nullopt;
}

}  // namespace vantrel
