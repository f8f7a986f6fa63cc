/*
 * Turns numeric codes into other forms: a packed four-character code into text, and a system errno
 * into the library's own status.
 */
#include "qv/molecule/codes.h"

#include <cerrno>

namespace qv::molecule {

std::string fourCCText(OSType code) {
  std::string s(4, ' ');
  // The lowest byte is the last character, so 0x54455854 reads "TEXT".
  for (int i = 0; i < 4; ++i) s[3 - i] = static_cast<char>((code >> (8 * i)) & 0xFF);
  return s;
}

int statusFromErrno(int err) {
  struct Row {
    int err, status;
  };
  static constexpr Row table[] = {
      {0, kNoErr},
      {ENOENT, kErrFileNotFound},
      {ENOTDIR, kErrFileNotFound},
      {EACCES, kErrPermission},
      {EPERM, kErrPermission},
      {EROFS, kErrWriteProtected},
      {EWOULDBLOCK, kErrFileBusy},
      {EBUSY, kErrFileBusy},
      {ETXTBSY, kErrFileBusy},
      {EEXIST, kErrDuplicate},
      {ENOTEMPTY, kErrDuplicate},
      {ENOSPC, kErrDiskFull},
      {EDQUOT, kErrDiskFull},
      {EFBIG, kErrDiskFull},
      {ENAMETOOLONG, kErrBadName},
      {EINVAL, kErrParam},
      {ENOMEM, kErrMemory},
      {EMFILE, kErrTooManyOpen},
      {ENFILE, kErrTooManyOpen},
      {EIO, kErrIo},
      {ELOOP, kErrPermission},
      {EISDIR, kErrNotOpen},
  };
  for (const Row& r : table)
    if (r.err == err) return r.status;
  // An errno outside the table keeps its number: 200 becomes -20200.
  return -20000 - err;
}

}  // namespace qv::molecule
