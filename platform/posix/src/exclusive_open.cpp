// Exclusive, non-blocking open of documents (molecule and list files) shared by every program.
#include "qv/posix/posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::posix {

ExclusiveOpen openExclusive(const std::string& path, int flags, mode_t mode) {
  ExclusiveOpen r;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    r.error = errno;
    return r;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // errno is copied before close, which may overwrite it.
    r.error = errno;
    r.status = (errno == EWOULDBLOCK) ? OpenStatus::locked : OpenStatus::failed;
    ::close(fd);
    return r;
  }
  r.fd = fd;
  r.status = OpenStatus::ok;
  return r;
}

FILE* fopenExclusive(const std::string& path, const char* mode, OpenStatus* status, int extraFlags) {
  // Set first so that the early EINVAL returns report a failure too.
  if (status) *status = OpenStatus::failed;
  if (!mode || !mode[0]) {
    errno = EINVAL;
    return nullptr;
  }
  // The plus counts wherever it stands, so "r+b" and "rb+" both open for reading and writing.
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    // "w" must not truncate before the lock is ours: truncate after locking.
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  ExclusiveOpen x = openExclusive(path, flags | extraFlags);
  if (status) *status = x.status;
  if (x.status != OpenStatus::ok) {
    errno = x.error;
    return nullptr;
  }
  // The lock is held by now, so a file in use elsewhere keeps its contents: that case has already
  // returned as locked. fdopen does not truncate for "w", so this call has to.
  if (mode[0] == 'w' && ::ftruncate(x.fd, 0) != 0) {
    int e = errno;
    ::close(x.fd);
    if (status) *status = OpenStatus::failed;
    errno = e;
    return nullptr;
  }
  FILE* f = ::fdopen(x.fd, mode);
  // The descriptor still belongs to this function when fdopen fails; closing it also gives up the
  // lock. On success, the caller's fclose does both.
  if (!f) {
    int e = errno;
    ::close(x.fd);
    if (status) *status = OpenStatus::failed;
    errno = e;
  }
  return f;
}

}  // namespace qv::posix
