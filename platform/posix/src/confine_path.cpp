// Keeping names read from documents inside their package or working directory.
#include "qv/posix/posix.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qv::posix {

namespace {

bool realPath(const std::string& p, std::string& out) {
  char* r = ::realpath(p.c_str(), nullptr);
  if (!r) return false;
  out = r;
  std::free(r);
  return true;
}

bool isInside(const std::string& realBase, const std::string& real) {
  if (real == realBase) return true;
  const std::string prefix = realBase == "/" ? realBase : realBase + "/";
  return real.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

int confinePath(const std::string& base, const std::string& name, std::string& resolved) {
  resolved.clear();
  if (name.empty() || name[0] == '/') return EACCES;
  // Lexical check: no ".." component anywhere.
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return EACCES;
    start = end + 1;
  }
  std::string realBase;
  if (!realPath(base, realBase)) return errno;
  const std::string candidate = realBase + "/" + name;
  struct stat st;
  if (::lstat(candidate.c_str(), &st) == 0) {
    std::string real;
    if (!realPath(candidate, real)) return errno == ENOENT ? EACCES : errno;  // dangling link
    if (!isInside(realBase, real)) return EACCES;
    resolved = real;
    return 0;
  }
  if (errno != ENOENT) return errno;
  // Not there yet: its directory must exist inside base; the last component will be created.
  size_t slash = candidate.rfind('/');
  std::string parent = candidate.substr(0, slash), last = candidate.substr(slash + 1);
  if (last.empty() || last == ".") return EACCES;
  std::string realParent;
  if (!realPath(parent, realParent)) return errno;
  if (!isInside(realBase, realParent)) return EACCES;
  resolved = realParent + "/" + last;
  return 0;
}

}  // namespace qv::posix
