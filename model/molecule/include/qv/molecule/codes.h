// Four-character codes (document kinds, command ids, modes) and the status codes the application
// returns. GUI-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::molecule {

using OSType = std::uint32_t;

// 'View' as the 32-bit value the four characters spell, first character highest.
constexpr OSType fourCC(std::string_view s) {
  OSType v = 0;
  for (int i = 0; i < 4; ++i)
    v = (v << 8) | static_cast<unsigned char>(i < static_cast<int>(s.size()) ? s[i] : ' ');
  return v;
}
std::string fourCCText(OSType code);

// Status codes: 0 success, platform-style negative codes, the application's own from 400.
enum Status : int {
  kNoErr = 0,
  kErrNotHandled = -9874,     // an event handler passes the event on
  kErrBadFileRef = -1401,     // a null file reference
  kErrAccessDenied = -5000,
  kErrPermission = -54,       // not readable
  kErrWritePermission = -61,  // not writable / write failed
  kErrFileBusy = -49,         // held open for writing elsewhere (a lock)
  kErrDuplicate = -48,
  kErrNoSuchVolume = -53,    // the disk is not there (unmounted)
  kErrDiskLocked = -46,
  kErrFileLocked = -45,
  kErrWriteProtected = -44,
  kErrFileNotFound = -43,
  kErrTooManyOpen = -42,
  kErrEof = -39,
  kErrNotOpen = -38,
  kErrBadName = -37,
  kErrIo = -36,
  kErrDiskFull = -34,
  kErrDirFull = -33,
  kErrParam = -50,
  kErrMemory = -108,
  kErrCancelled = -128,
  kErrResource = -192,        // a control or window part is missing
  kErrUnknownKind = -1702,    // a document kind without an initialiser
  kErrSingular = -1703,       // a singular matrix
};

// errno -> status, the one mapping of the shell (unknown values keep a recognisable form: -errno
// shifted below -20000 so FriendlyError can still name them).
int statusFromErrno(int err);

}  // namespace qv::molecule
