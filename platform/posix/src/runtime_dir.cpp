// The per-user runtime directory: the private place for the job monitor's database, port file and
// the list-runner table. Never a world-writable shared folder.
#include "qv/posix/posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qv::posix {

namespace {

std::string chosenRuntimePath() {
  if (const char* o = std::getenv("QUORVEL_RUNTIME_DIR"); o && o[0]) return o;
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && x[0] == '/') {
    struct stat st;
    if (::lstat(x, &st) == 0 && S_ISDIR(st.st_mode)) return std::string(x) + "/quorvel";
  }
  return "/tmp/quorvel-" + std::to_string(::geteuid());
}

}  // namespace

int runtimeDirectory(std::string& path) {
  path = chosenRuntimePath();
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    int e = errno;
    path.clear();
    return e;
  }
  // Check what is there through a descriptor that refuses a link, so the checks and the chmod
  // apply to the very directory we accept.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOTDIR) {
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) e = ELOOP;
    }
    path.clear();
    return e;
  }
  struct stat st;
  int rc = 0;
  if (::fstat(fd, &st) != 0) {
    rc = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    rc = ENOTDIR;
  } else if (st.st_uid != ::geteuid()) {
    rc = EACCES;
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    rc = errno;
  }
  ::close(fd);
  if (rc != 0) path.clear();
  return rc;
}

int openNoFollow(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace qv::posix
