// Deleting a directory tree without following links and without changing directory.
#include "qv/posix/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::posix {

namespace {

// Deep enough for any working directory; bounds the descriptors held open at once.
constexpr int kMaxDepth = 256;

struct Failure {
  std::string* path;
  const char** op;
  int fail(int err, const std::string& where, const char* what) const {
    if (path) *path = where;
    if (op) *op = what;
    return err;
  }
};

// Empties the directory open on dirfd (which this call takes over and closes).
int emptyDirectory(int dirfd, const std::string& dirPath, int depth, const Failure& f) {
  if (depth > kMaxDepth) {
    ::close(dirfd);
    return f.fail(ELOOP, dirPath, "open");
  }
  DIR* d = ::fdopendir(dirfd);
  if (!d) {
    int e = errno;
    ::close(dirfd);
    return f.fail(e, dirPath, "open");
  }
  int rc = 0;
  for (;;) {
    errno = 0;
    struct dirent* ent = ::readdir(d);
    if (!ent) {
      if (errno != 0) rc = f.fail(errno, dirPath, "open");
      break;
    }
    const char* name = ent->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const std::string entPath = dirPath + "/" + name;
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      rc = f.fail(errno, entPath, "stat");
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW: a directory swapped for a link after the stat is refused, not followed.
      int sub = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        rc = f.fail(errno, entPath, "open");
        break;
      }
      rc = emptyDirectory(sub, entPath, depth + 1, f);
      if (rc != 0) break;
      if (::unlinkat(dirfd, name, AT_REMOVEDIR) != 0) {
        rc = f.fail(errno, entPath, "delete");
        break;
      }
    } else if (::unlinkat(dirfd, name, 0) != 0) {
      rc = f.fail(errno, entPath, "delete");
      break;
    }
  }
  ::closedir(d);
  return rc;
}

}  // namespace

int removeTree(const std::string& path, std::string* failedPath, const char** failedOp) {
  const Failure f{failedPath, failedOp};
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOTDIR) {
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) e = ELOOP;
    }
    return f.fail(e, path, "open");
  }
  int rc = emptyDirectory(fd, path, 0, f);
  if (rc != 0) return rc;
  if (::rmdir(path.c_str()) != 0) return f.fail(errno, path, "delete");
  return 0;
}

}  // namespace qv::posix
