// The user's login name from the password database (not from the controlling terminal).
#include "qv/posix/posix.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace qv::posix {

std::string userName() {
  const uid_t uid = ::geteuid();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(uid);
}

}  // namespace qv::posix
