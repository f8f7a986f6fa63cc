// Copying a directory tree without following links and without changing directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "qv/posix/posix.h"

namespace qv::posix {

namespace {

// The source itself is depth 0, so a directory 256 levels below it is still copied and one at
// level 257 ends the copy with ELOOP. Each level holds a source and a destination descriptor until
// it returns, so this limit bounds those as well as the recursion.
constexpr int kMaxDepth = 256;
constexpr size_t kBlock = 0xFFFFF;  // file copies move at most this much at a time

// Records the place and hands err back, so a caller notes both in one expression. Only the level
// that meets the error calls fail; outer levels pass the code on, so the innermost path is the one
// reported.
struct Failure {
  std::string* path;
  int fail(int err, const std::string& where) const {
    if (path) *path = where;
    return err;
  }
};

int copyFileAt(int srcDir, const char* name, int dstDir, mode_t mode, const std::string& where, const Failure& f) {
  const int in = ::openat(srcDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return f.fail(errno, where);
  // O_EXCL turns an entry that already has this name into EEXIST instead of overwriting it. The
  // mask drops the set-user-ID, set-group-ID and sticky bits.
  const int out = ::openat(dstDir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return f.fail(e, where);
  }
  std::vector<char> buffer(kBlock);
  int rc = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      rc = f.fail(errno, where);
      break;
    }
    if (n == 0) break;
    // A write may take less than it was given: with n = 1000 and 600 bytes taken, the next turn
    // sends 400 from offset 600. The break below leaves only this inner loop, hence the test of rc
    // after it.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        rc = f.fail(errno, where);
        break;
      }
      done += w;
    }
    if (rc) break;
  }
  ::close(in);
  // Some file systems report a failed write only at close, so its result counts too, unless an
  // earlier error is already recorded.
  if (::close(out) != 0 && rc == 0) rc = f.fail(errno, where);
  return rc;
}

// Copies the entries of the directory open on srcDir into the one open on dstDir; takes over
// and closes srcDir.
int copyEntries(int srcDir, int dstDir, const std::string& srcPath, int depth, const Failure& f) {
  if (depth > kMaxDepth) {
    ::close(srcDir);
    return f.fail(ELOOP, srcPath);
  }
  // From here the stream owns srcDir: closedir closes it at the end, and the number stays usable
  // for the calls relative to it until then. Only when fdopendir fails must it be closed by hand.
  DIR* d = ::fdopendir(srcDir);
  if (!d) {
    const int e = errno;
    ::close(srcDir);
    return f.fail(e, srcPath);
  }
  int rc = 0;
  for (;;) {
    // A null from readdir means either the end or an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    struct dirent* ent = ::readdir(d);
    if (!ent) {
      if (errno != 0) rc = f.fail(errno, srcPath);
      break;
    }
    const char* name = ent->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const std::string where = srcPath + "/" + name;
    struct stat st;
    if (::fstatat(srcDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      rc = f.fail(errno, where);
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(srcDir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        rc = f.fail(errno, where);
        break;
      }
      // Made open to the owner while it fills; its own bits once it is full.
      if (::mkdirat(dstDir, name, 0700) != 0) {
        rc = f.fail(errno, where);
        ::close(sub);
        break;
      }
      const int dsub = ::openat(dstDir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dsub < 0) {
        rc = f.fail(errno, where);
        ::close(sub);
        break;
      }
      // The nested call closes sub on every path, which leaves only dsub to close here. The mode
      // comes last because a directory of mode 0555, set earlier, would refuse its own entries.
      rc = copyEntries(sub, dsub, where, depth + 1, f);
      if (rc == 0 && ::fchmod(dsub, st.st_mode & 0777) != 0) rc = f.fail(errno, where);
      ::close(dsub);
      if (rc) break;
    } else if (S_ISREG(st.st_mode)) {
      if ((rc = copyFileAt(srcDir, name, dstDir, st.st_mode, where, f))) break;
    } else if (S_ISLNK(st.st_mode)) {
      // The link itself, never what it points at.
      std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
      // readlinkat adds no terminator, so one byte is kept for it: a 7-byte target gets 8 bytes
      // and the null goes to index 7. A reported size of 0 falls back to 4095.
      const ssize_t n = ::readlinkat(srcDir, name, target.data(), target.size() - 1);
      if (n < 0) {
        rc = f.fail(errno, where);
        break;
      }
      target[static_cast<size_t>(n)] = '\0';
      if (::symlinkat(target.data(), dstDir, name) != 0) {
        rc = f.fail(errno, where);
        break;
      }
    }
    // Devices, pipes and sockets are no document data: they are left out.
  }
  ::closedir(d);
  return rc;
}

}  // namespace

int copyTree(const std::string& source, const std::string& destination, std::string* failedPath) {
  const Failure f{failedPath};
  const int src = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (src < 0) {
    int e = errno;
    struct stat st;
    // With O_DIRECTORY and O_NOFOLLOW together, Linux answers ENOTDIR for a link as well, so lstat
    // separates the two cases.
    if (e == ENOTDIR && ::lstat(source.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) e = ELOOP;
    return f.fail(e, source);
  }
  struct stat st;
  if (::fstat(src, &st) != 0 || ::mkdir(destination.c_str(), 0700) != 0) {
    const int e = errno;
    ::close(src);
    return f.fail(e, destination);
  }
  const int dst = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dst < 0) {
    const int e = errno;
    ::close(src);
    return f.fail(e, destination);
  }
  int rc = copyEntries(src, dst, source, 0, f);
  if (rc == 0 && ::fchmod(dst, st.st_mode & 0777) != 0) rc = f.fail(errno, destination);
  ::close(dst);
  return rc;
}

}  // namespace qv::posix
