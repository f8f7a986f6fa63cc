/*
 * Recognises, locks, writes and replaces list packages, which are directories on disk.
 * examinePackage decides whether a directory is a list and which file inside holds it. lockPackage
 * opens the package's regular files exclusively and keeps the descriptors in a PackageLocks until
 * that object goes. exchangePackage puts a finished temporary directory in the target's place, by
 * a single swap where the file system can do it.
 */
#include "qv/appcore/list_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qv/posix/posix.h"
#include "qv/appcore/codes.h"
#include "qv/appcore/file_access.h"

using qv::molecule::kErrFileBusy;
using qv::molecule::statusFromErrno;

namespace qv::appcore {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Only s is lowered, so tail must be given in lower case.
bool endsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

// Sorted because readdir promises no order. A directory that can't be opened looks the same as an
// empty one.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// lstat, so a symbolic link doesn't count, even one to a regular file.
bool isRegular(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool firstLineIsSheet(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char line[1024] = {};
  const bool ok = std::fgets(line, sizeof line, f) && lower(std::string(line).substr(0, 9)) == "multiple=";
  std::fclose(f);
  return ok;
}


int writeAll(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from off.
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no error would otherwise loop for ever.
    if (n == 0) return EIO;
    off += static_cast<size_t>(n);
  }
  return 0;
}

int writeNewFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno;
  int err = writeAll(fd, bytes);
  // Some write errors show up only at fsync or close, so both are checked; the first error is the
  // one reported.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  return err;
}

}  // namespace

// "/a/Set.QLST" gives "Set".
std::string packageStem(const std::string& dir) {
  std::string b = pathLastComponent(dir);
  if (endsWithNoCase(b, ".qlst")) b.resize(b.size() - 5);
  return b;
}

PackageKind examinePackage(const std::string& dir, std::string& listFile) {
  listFile.clear();
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PackageKind::notList;
  const std::string stem = packageStem(dir);
  bool molecules = false;
  for (const std::string& e : entries(dir)) {
    const std::string p = dir + "/" + e;
    if (endsWithNoCase(e, ".qmol") && isRegular(p)) molecules = true;
  }
  // A file named after the package wins over "listoutput", and both win over "sheet", which also
  // has to start with the right words.
  for (const std::string& name : {stem, std::string("listoutput")})
    if (isRegular(dir + "/" + name)) {
      listFile = dir + "/" + name;
      return PackageKind::list;
    }
  if (isRegular(dir + "/sheet") && firstLineIsSheet(dir + "/sheet")) {
    listFile = dir + "/sheet";
    return PackageKind::list;
  }
  // The directory has the package ending and molecules but no list file, so it is reported as
  // damaged rather than as no list.
  if (endsWithNoCase(pathLastComponent(dir), ".qlst") && molecules) return PackageKind::damaged;
  return PackageKind::notList;
}

PackageLocks::~PackageLocks() {
  for (int fd : fds) ::close(fd);
}

// On kErrFileBusy the files opened so far stay in locks and are closed with it. A file that fails
// to open for another reason is skipped and not held.
int lockPackage(const std::string& dir, PackageLocks& locks) {
  for (const std::string& e : entries(dir)) {
    const std::string p = dir + "/" + e;
    if (!isRegular(p)) continue;
    const posix::ExclusiveOpen eo = posix::openExclusive(p, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (eo.status == posix::OpenStatus::locked) return kErrFileBusy;
    if (eo.status == posix::OpenStatus::ok) locks.fds.push_back(eo.fd);
  }
  return 0;
}

int writeNewPackageFile(const std::string& path, const std::string& bytes) {
  const int err = writeNewFile(path, bytes);
  return err ? statusFromErrno(err) : 0;
}

int exchangePackage(const std::string& temp, const std::string& target) {
  const std::string parent = pathParent(target), name = pathLastComponent(target);
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) {
    // The swap needs both names to exist, hence the lstat above. It is atomic: target names either
    // the old package or the new one at every moment.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      posix::removeTree(temp);  // it holds the old package now
      return 0;
    }
    // These two mean the swap isn't supported; other errors are real failures.
    if (errno != EINVAL && errno != ENOSYS) return statusFromErrno(errno);
    // A file system without the exchange: move the old package aside, then the new one in.
    std::string aside = parent + "/." + name + ".old.XXXXXX";
    // The name is in the same parent, so the renames stay on one file system. mkdtemp leaves an
    // empty directory, which rename may replace with the old package.
    if (!::mkdtemp(aside.data())) return statusFromErrno(errno);
    if (::rename(target.c_str(), aside.c_str()) != 0) {
      const int e = errno;
      ::rmdir(aside.c_str());
      return statusFromErrno(e);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      // Saved before the old package is moved back, since that rename can change errno.
      const int e = errno;
      ::rename(aside.c_str(), target.c_str());
      return statusFromErrno(e);
    }
    posix::removeTree(aside);
    return 0;
  }
  return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : statusFromErrno(errno);
}

}  // namespace qv::appcore
