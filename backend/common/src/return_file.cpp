// The return-code file, written whole: a temporary beside it, then renamed over it.
#include "qv/common/return_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qv/common/backend_run.h"
#include "qv/common/logical_files.h"
#include "qv/posix/posix.h"

namespace qv::common {

namespace {

std::string returnPath() {
  char path[2048] = "";
  logicalFilePath("RETURN", path, nullptr, -1, -1);
  return path;
}

std::string firstLine(int status, int programCode) {
  char line[1024];
  std::snprintf(line, sizeof line, " %4d %d %3d %s\n", status, 0, programCode, activeRun().program.executableName);
  return line;
}

// A full disk has no room for a new file, but the provisional file has its block: the message is
// written over it where it is.
bool overwriteInPlace(const std::string& path, const std::string& content) {
  const int fd = qv::posix::openNoFollow(path, O_WRONLY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size()) &&
            ::ftruncate(fd, static_cast<off_t>(content.size())) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

bool replaceWith(const std::string& content) {
  const std::string path = returnPath();
  if (path.empty() || path == "-") return false;
  if (const int e = qv::posix::replaceFile(path, content)) {
    if ((e == ENOSPC || e == EDQUOT) && overwriteInPlace(path, content)) return true;
    std::fprintf(stderr, "%s: unable to write the return-code file %s: %s\n", activeRun().program.executableName,
                 path.c_str(),
                 std::strerror(e));
    return false;
  }
  return true;
}

}  // namespace

bool writeReturnFile(int status, int programCode, const char* reason) {
  std::string content = firstLine(status, programCode);
  content += reason != nullptr ? reason : "";
  content += "\n";
  return replaceWith(content);
}

bool writeProvisionalReturnFile(int programCode) {
  char line[1024];
  std::snprintf(line, sizeof line, " 125 0 %3d %s %s\n", programCode, activeRun().program.executableName,
                "(This should be rewritten when task finishes)");
  std::string content = line;
  content += " Job terminated via a system signal, see output.\n";
  return replaceWith(content);
}

bool withdrawReturnFile(int status, int programCode, const char* reason) {
  const std::string path = returnPath();
  if (path.empty() || path == "-") return true;
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  // A directory we may not change: the old file itself is emptied and given this run's failure.
  const int fd = qv::posix::openNoFollow(path, O_WRONLY | O_TRUNC);
  if (fd < 0) return false;
  std::string content = firstLine(status, programCode) + (reason != nullptr ? reason : "") + "\n";
  const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  return ok;
}

}  // namespace qv::common
