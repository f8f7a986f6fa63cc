// Replacing a whole file through a temporary beside it, without following links.
#include "qv/posix/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::posix {

namespace {

// What a plain create would give; read without a lasting change of the umask.
mode_t createMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// ELOOP for a link; exists (and mode, its permission bits) for a regular file. A device, pipe or
// socket is never renamed over (as root a rename would turn /dev/null into a plain file): EINVAL.
// A directory is left for the rename to refuse.
int checkTarget(const std::string& path, mode_t& mode, bool& exists) {
  struct stat st;
  exists = false;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (S_ISDIR(st.st_mode)) return 0;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  exists = true;
  mode = st.st_mode & 0777;
  return 0;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int beginReplace(const std::string& path, FileReplacement& r) {
  r = FileReplacement{};
  if (path.empty()) return ENOENT;
  mode_t mode = 0;
  bool exists = false;
  if (int e = checkTarget(path, mode, exists)) return e;
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  if (::fchmod(fd, exists ? mode : createMode()) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return e;
  }
  r.target = path;
  r.temporary = std::move(tmp);
  r.fd = fd;
  return 0;
}

int commitReplace(FileReplacement& r) {
  int err = 0;
  if (r.fd >= 0) {
    if (::close(r.fd) != 0) err = errno;
    r.fd = -1;
  }
  if (r.temporary.empty()) return err != 0 ? err : EINVAL;
  mode_t mode = 0;
  bool exists = false;
  if (err == 0) err = checkTarget(r.target, mode, exists);
  if (err == 0 && ::rename(r.temporary.c_str(), r.target.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(r.temporary.c_str());
  r.temporary.clear();
  return err;
}

void abandonReplace(FileReplacement& r) {
  if (r.fd >= 0) ::close(r.fd);
  r.fd = -1;
  if (!r.temporary.empty()) ::unlink(r.temporary.c_str());
  r.temporary.clear();
}

int replaceFile(const std::string& path, std::string_view text) {
  FileReplacement r;
  if (int e = beginReplace(path, r)) return e;
  if (!writeAll(r.fd, text)) {
    const int e = errno;
    abandonReplace(r);
    return e;
  }
  return commitReplace(r);
}

int beginReplaceOpen(int fd, FileReplacement& r) {
  r = FileReplacement{};
  struct stat held;
  if (::fstat(fd, &held) != 0) return errno;
  if (!S_ISREG(held.st_mode)) return EINVAL;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string path(4096, '\0');
  const ssize_t n = ::readlink(link, path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return ENOENT;
  path.resize(static_cast<std::size_t>(n));
  struct stat named;
  if (path[0] != '/' || ::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino)
    return ENOENT;
  return beginReplace(path, r);
}

int commitReplaceOpen(int fd, FileReplacement& r) {
  const int fdFlags = ::fcntl(fd, F_GETFD);
  const int statusFlags = ::fcntl(fd, F_GETFL);
  int err = fdFlags < 0 || statusFlags < 0 ? errno : 0;
  if (err == 0 && ::fsync(r.fd) != 0) err = errno;
  if (err == 0 && ::flock(r.fd, LOCK_EX | LOCK_NB) != 0) err = errno;
  if (err == 0 && (statusFlags & O_APPEND) && ::fcntl(r.fd, F_SETFL, O_APPEND) != 0) err = errno;
  // The lock belongs to the open file, which this second descriptor keeps for fd.
  const int keep = err == 0 ? ::fcntl(r.fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (err == 0 && keep < 0) err = errno;
  if (err != 0) {
    abandonReplace(r);
    return err;
  }
  const std::string target = r.target;
  if ((err = commitReplace(r)) != 0) {
    ::close(keep);
    return err;
  }
  // The rename itself survives a crash only once its folder is synced.
  const size_t slash = target.rfind('/');
  const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  int rc;
  while ((rc = ::dup3(keep, fd, (fdFlags & FD_CLOEXEC) ? O_CLOEXEC : 0)) < 0 && (errno == EINTR || errno == EBUSY)) {
  }
  err = rc < 0 ? errno : 0;
  ::close(keep);
  return err;
}

bool isReplaceTemporary(std::string_view name, std::string_view base) {
  if (base.empty() || name.size() != base.size() + 7 || name.substr(0, base.size()) != base) return false;
  if (name[base.size()] != '.') return false;
  for (char c : name.substr(base.size() + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

int removeReplaceTemporaries(const std::string& dir, const std::vector<std::string>& bases) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return 0;
  }
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    bool ours = false;
    for (const std::string& b : bases) ours = ours || isReplaceTemporary(name, b);
    if (!ours) continue;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // Removing a name never follows it, even if a link took its place since the stat.
    if (::unlinkat(fd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace qv::posix
