// Start-up guards of a job directory. They run before the run time writes anything there.
#include "job_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qv/common/backend_globals.h"
#include "qv/common/logical_files.h"
#include "qv/posix/posix.h"

namespace qv::common {

namespace {

int gLockFd = -1;

// The whole path, uncut, as long as it is not absurd.
std::string fullPath(const char* logicalName) {
  std::vector<char> buf(4 * (kMaxJobPath + 1), '\0');
  std::int32_t length = 0;
  logicalFilePath(logicalName, buf.data(), &length, -1, static_cast<std::int32_t>(buf.size()));
  return std::string(buf.data(), static_cast<std::size_t>(length));
}

bool isJobFile(const LogicalFileEntry& e) { return e.kind == 0 && std::strcmp(e.logicalName, "BASE") != 0; }

}  // namespace

std::string jobPathTooLong() {
  for (const LogicalFileEntry* e = fileNames; e->logicalName[0] != '\0'; ++e) {
    if (!isJobFile(*e)) continue;
    const std::string path = fullPath(e->logicalName);
    if (path.size() > kMaxJobPath)
      return "the path of job file " + std::string(e->logicalName) + " has " + std::to_string(path.size()) +
             " or more characters, more than the " + std::to_string(kMaxJobPath) + " this program can hold";
  }
  return {};
}

JobLock lockJobDirectory(std::string& message) {
  if (gLockFd >= 0) ::close(gLockFd);
  gLockFd = -1;
  const std::string dir = jobDirectory[0] != '\0' ? jobDirectory : ".";
  const qv::posix::ExclusiveOpen x = qv::posix::openExclusive(dir, O_RDONLY | O_DIRECTORY);
  switch (x.status) {
    case qv::posix::OpenStatus::ok:
      gLockFd = x.fd;
      return JobLock::held;
    case qv::posix::OpenStatus::locked:
      message = "the job directory " + dir + " is in use by another run";
      return JobLock::busy;
    case qv::posix::OpenStatus::failed:
      break;
  }
  if (x.error == ENOENT || x.error == ENOTDIR) return JobLock::noDirectory;
  message = "unable to lock the job directory " + dir + ": " + std::strerror(x.error);
  return JobLock::failed;
}

std::string linkedJobFile(std::string* logicalName) {
  for (const LogicalFileEntry* e = fileNames; e->logicalName[0] != '\0'; ++e) {
    if (!isJobFile(*e)) continue;
    const std::string path = fullPath(e->logicalName);
    if (path.empty() || path == "-") continue;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (logicalName != nullptr) *logicalName = e->logicalName;
      return path;
    }
  }
  return {};
}

std::string specialJobFile(std::string* logicalName) {
  for (const LogicalFileEntry* e = fileNames; e->logicalName[0] != '\0'; ++e) {
    if (!isJobFile(*e)) continue;
    const std::string path = fullPath(e->logicalName);
    if (path.empty() || path == "-") continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))
      continue;
    // The deck the caller names may be a pipe it writes, as standard input may be.
    if (S_ISFIFO(st.st_mode) && std::strcmp(e->logicalName, "INPUT") == 0) continue;
    if (logicalName != nullptr) *logicalName = e->logicalName;
    return path;
  }
  return {};
}

void removeStaleTemporaries() {
  for (const char* name : {"ARCHIVE", "PROPARC", "RETURN"}) {
    const std::string path = fullPath(name);
    if (path.empty() || path == "-") continue;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    qv::posix::removeReplaceTemporaries(dir, {base});
  }
}

}  // namespace qv::common
