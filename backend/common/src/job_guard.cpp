// Start-up guards of a job directory. They run before the run time writes anything there.
#include "job_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qv/common/backend_run.h"
#include "qv/common/logical_files.h"
#include "qv/posix/posix.h"

namespace qv::common {

// Checks a job directory before the job starts writing there. jobFiles resolves the table's
// job-file names into one list, and jobPathTooLong and unsafeJobFile both judge that list.
// lockJobDirectory keeps its descriptor in a shared object in the run's resources, and the
// destructor here closes it when the last owner goes. deckNulLine and removeStaleTemporaries take
// no list and resolve their own names through fullPath.
JobDirectoryLock::~JobDirectoryLock() {
  if (fd >= 0) ::close(fd);
}

namespace {

// The whole path, uncut, as long as it is not absurd.
std::string fullPath(const char* logicalName) {
  // One buffer for the start-up's forty names (zeroing a fresh one each time was most of the cost).
  thread_local std::vector<char> buf(4 * (kMaxJobPath + 1), '\0');
  // For an unknown name logicalFilePath keeps the text already in the buffer, so the previous
  // call's path would come back without this reset.
  buf[0] = '\0';
  std::int32_t length = 0;
  // The buffer holds 8192 bytes, so a path of 3000 characters arrives whole and can be measured
  // against 2047. A path beyond 8191 is cut there, hence "or more" in the message below.
  logicalFilePath(logicalName, buf.data(), &length, -1, static_cast<std::int32_t>(buf.size()));
  return std::string(buf.data(), static_cast<std::size_t>(length));
}

bool isJobFile(const LogicalFileEntry& e) { return e.kind == 0 && std::strcmp(e.logicalName, "BASE") != 0; }

}  // namespace

std::vector<JobFile> jobFiles() {
  std::vector<JobFile> files;
  for (const LogicalFileEntry* e = fileNames; e->logicalName[0] != '\0'; ++e)
    if (isJobFile(*e)) files.push_back({e->logicalName, fullPath(e->logicalName)});
  return files;
}

std::string jobPathTooLong(const std::vector<JobFile>& files) {
  for (const JobFile& f : files) {
    // Exactly 2047 characters still pass, because the ending NUL takes byte 2048.
    if (f.path.size() > kMaxJobPath)
      return "the path of job file " + std::string(f.logicalName) + " has " + std::to_string(f.path.size()) +
             " or more characters, more than the " + std::to_string(kMaxJobPath) + " this program can hold";
  }
  return {};
}

JobLock lockJobDirectory(BackendRun& run, std::string& message) {
  // flock belongs to the open descriptor, so a second open of the same directory would collide
  // with this run's own earlier lock.
  run.resources.directoryLock.reset();
  const char* jobDirectory = run.paths.jobDirectory;
  // An empty name stands for the current directory; opening "" would fail with ENOENT and look
  // like a missing directory.
  const std::string dir = jobDirectory[0] != '\0' ? jobDirectory : ".";
  const qv::posix::ExclusiveOpen x = qv::posix::openExclusive(dir, O_RDONLY | O_DIRECTORY);
  switch (x.status) {
    case qv::posix::OpenStatus::ok:
      run.resources.directoryLock = std::make_shared<JobDirectoryLock>(x.fd);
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

UnsafeJobFile unsafeJobFile(const std::vector<JobFile>& files) {
  UnsafeJobFile special;
  for (const JobFile& f : files) {
    if (f.path.empty() || f.path == "-") continue;
    struct stat st {};
    if (::lstat(f.path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) continue;
    // A link returns at once and so outranks a FIFO or device found earlier in the list.
    if (S_ISLNK(st.st_mode)) return {true, f.path, f.logicalName};
    if (special.path.empty()) special = {false, f.path, f.logicalName};
  }
  return special;
}

long deckNulLine() {
  const std::string path = fullPath("INPUT");
  if (path.empty() || path == "-") return 0;
  const int fd = openJobFileForReading(path);
  if (fd < 0) return 0;
  // Lines count from 1, which leaves 0 free for "none": in "a\nb\n" followed by a NUL the answer
  // is 3.
  long line = 1, found = 0;
  char buf[65536];
  while (found == 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\0') {
        found = line;
        break;
      }
      line += buf[i] == '\n';
    }
  }
  ::close(fd);
  return found;
}

void removeStaleTemporaries() {
  for (const char* name : {"ARCHIVE", "PROPARC", "RETURN"}) {
    const std::string path = fullPath(name);
    if (path.empty() || path == "-") continue;
    const std::size_t slash = path.rfind('/');
    // The slash stays in dir, so "/ret" splits into "/" and "ret", not into an empty directory.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    qv::posix::removeReplaceTemporaries(dir, {base});
  }
}

}  // namespace qv::common
