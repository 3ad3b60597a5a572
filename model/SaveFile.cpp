#include "model/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantrel {

namespace {
std::string Reason(const std::string& path, const std::string& why) {
  return "cannot save \"" + path + "\": " + why;
}
std::string Reason(const std::string& path, int err) { return Reason(path, std::strerror(err)); }
}  // namespace

std::optional<std::string> WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::optional<std::string> SaveFileAtomically(const std::string& path, std::string_view bytes) {
  return SaveFileAtomically(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

std::optional<std::string> SaveFileAtomically(const std::string& path,
                                              const SaveBodyWriter& writeBody) {
  if (path.empty()) return std::string("cannot save: no file name given");
  // A link is followed, so the file it names is replaced and the link stays.
  std::string real = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved) {
      real = resolved;
      std::free(resolved);
    }
  }
  struct stat target {};
  const bool exists = ::stat(real.c_str(), &target) == 0;
  // Only a regular file is ever replaced: never a folder or a device.
  if (exists && S_ISDIR(target.st_mode)) return Reason(path, EISDIR);
  if (exists && !S_ISREG(target.st_mode)) return Reason(path, "not a regular file");
  // A read-only file stays as it is, even for a user whom the system would let write it.
  if (exists &&
      (::access(real.c_str(), W_OK) != 0 || (target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
    return Reason(path, "the file is read-only");

  std::string tmpl = real + ".XXXXXX";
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

  if (auto failed = writeBody(fd)) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Reason(path, *failed);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Reason(path, err);
  }
  if (::rename(tmp.c_str(), real.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Reason(path, err);
  }
  return std::nullopt;
}

}  // namespace vantrel
