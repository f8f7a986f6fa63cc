/*
 * Makes, empties and copies directories through POSIX calls, reporting results as return values.
 * Types are tested with lstat, so a symbolic link counts as neither a directory nor a regular
 * file. copyDirectoryFiles picks the entries and passes them one by one to copyPlainFile, which
 * writes beside the target and renames at the end.
 */
#include "conf_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qv/common/job_dir.h"

namespace qv::conformers {

int makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return 1;
  struct stat st {};
  // errno still holds mkdir's result here because it is tested before lstat runs.
  return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int removeDirectory(const std::string& path) {
  struct stat st {};
  // A path that does not exist counts as removed, so a repeated call succeeds.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 1 : 0;
  if (!S_ISDIR(st.st_mode)) return 0;
  // rmdir takes only an empty directory, so the cleaner has to run first.
  qv::common::cleanJobDirectory(path.c_str(), 0);
  return ::rmdir(path.c_str()) == 0 ? 1 : 0;
}

bool copyPlainFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  const std::string temporary = to + ".tmp";
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  char buffer[65536];
  for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
    // A write shorter than the n bytes read is treated as a failure, not resumed.
    if (n < 0 || ::write(out, buffer, static_cast<std::size_t>(n)) != n) ok = false;
  }
  ::close(in);
  // Closing can report a delayed write error, so it is checked before the rename.
  if (out >= 0 && ::close(out) != 0) ok = false;
  // The rename replaces an existing target in one step; a failed copy leaves the old target as it
  // was.
  if (ok && std::rename(temporary.c_str(), to.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

int copyDirectoryFiles(const std::string& source, const std::string& target,
                       const std::vector<std::string>& excluded) {
  DIR* d = ::opendir(source.c_str());
  if (!d) return 0;
  int failed = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || std::find(excluded.begin(), excluded.end(), name) != excluded.end())
      continue;
    struct stat st {};
    const std::string from = source + "/" + name;
    // Subdirectories, links and entries that cannot be examined are skipped without being counted
    // as failures.
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string to = !target.empty() && target.back() == '/' ? target + name : target + "/" + name;
    if (!copyPlainFile(from, to)) ++failed;
  }
  ::closedir(d);
  return failed;
}

}  // namespace qv::conformers
