// The per-user runtime directory: the private place for the job monitor's database, port file and
// the list-runner table. Never a world-writable shared folder.
#include "qv/posix/posix.h"
#include "qv/posix/notice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::posix {

namespace {

// The shared-folder fallback, for when neither the override nor XDG_RUNTIME_DIR names a place.
std::string tmpFallbackPath() { return "/tmp/quorvel-" + std::to_string(::geteuid()); }

std::string chosenRuntimePath(bool& isTmpFallback) {
  isTmpFallback = false;
  if (const char* o = std::getenv("QUORVEL_RUNTIME_DIR"); o && o[0]) return o;
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && x[0] == '/') {
    struct stat st;
    if (::lstat(x, &st) == 0 && S_ISDIR(st.st_mode)) return std::string(x) + "/quorvel";
  }
  isTmpFallback = true;
  return tmpFallbackPath();
}

// When the shared fallback is taken by someone else, a folder under the user's own cache
// directory, one per host (a home directory may be shared between machines).
std::string privateFallbackPath() {
  std::string cache;
  if (const char* c = std::getenv("XDG_CACHE_HOME"); c && c[0] == '/') cache = c;
  if (cache.empty()) {
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty())
      if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) h = pw->pw_dir;
    if (h.empty()) return {};
    cache = h + "/.cache";
  }
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::strcpy(host, "localhost");
  for (char* c = host; *c; ++c)
    if (*c == '/') *c = '_';
  return cache + "/quorvel-runtime-" + host;
}

// Makes (mode 0700) and checks one candidate directory. 0 or an errno value.
int prepare(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  // Check what is there through a descriptor that refuses a link, so the checks and the chmod
  // apply to the very directory we accept.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOTDIR) {
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) e = ELOOP;
    }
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
  return rc;
}

}  // namespace

int runtimeDirectory(std::string& path) {
  bool isTmpFallback = false;
  path = chosenRuntimePath(isTmpFallback);
  int rc = prepare(path);
  if (rc == 0 || !isTmpFallback) {
    if (rc != 0) path.clear();
    return rc;
  }
  // Anyone can make a name in /tmp: one taken by another user (or a link, or a file) must not keep
  // this user's job programs from running.
  const std::string taken = path;
  const int takenRc = rc;
  path = privateFallbackPath();
  if (!path.empty()) {
    const size_t slash = path.rfind('/');
    if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
      // prepare reports it
    }
    rc = prepare(path);
  }
  static std::atomic<bool> said{false};
  if (!said.exchange(true))
    notice(taken + " cannot be this user's runtime folder (" + std::strerror(takenRc) + "); " +
           (rc == 0 ? "using " + path + " instead" : std::string("nor can a private one be made")));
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
