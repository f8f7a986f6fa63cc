// Whole-file and range record locks through fcntl, as the readers of shared job files take them.
#pragma once

#include <sys/types.h>

namespace qv::posix {

// fcntl(fd, cmd, lock) for a lock of the given type (F_RDLCK, F_WRLCK, F_UNLCK) over length bytes
// from offset relative to whence; length 0 reaches to the end of the file however it grows. cmd is
// F_SETLK, F_SETLKW or F_GETLK (or their F_OFD_ forms). The fcntl result; waits repeat after a signal.
int lock_reg(int fd, int cmd, int type, off_t offset, int whence, off_t length);

}  // namespace qv::posix
