/*
 * Fills in a struct flock and passes it to fcntl, retrying after a signal only for the two
 * commands that wait for the lock.
 */
#include "qv/posix/record_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace qv::posix {

int lock_reg(int fd, int cmd, int type, off_t offset, int whence, off_t length) {
  struct flock lock = {};
  lock.l_type = static_cast<short>(type);
  lock.l_start = offset;
  lock.l_whence = static_cast<short>(whence);
  lock.l_len = length;
  int r;
  do {
    r = ::fcntl(fd, cmd, &lock);
  } while (r < 0 && errno == EINTR && (cmd == F_SETLKW || cmd == F_OFD_SETLKW));
  return r;
}

}  // namespace qv::posix
