/*
 * Finds the port of the running monitor and starts a monitor if none is found. The monitor is
 * recognised as a holder of the lock file, and its process id then names the file that contains
 * its port. EstablishMonitorConnection ties the steps together: look up, launch if needed, then
 * repeat both look-ups until they succeed or time runs out.
 */
#include "qv/jobs/monitor_discovery.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "qv/jobs/list_package.h"
#include "qv/posix/poll_loop.h"
#include "qv/posix/posix.h"
#include "qv/posix/process.h"
extern char** environ;

namespace qv::jobs {

int MonitorLockFilePath(std::string& path) {
  std::string dir;
  if (const int rc = GetHostParamsPath(dir)) return rc;
  path = dir + "/" + kMonitorProgramName + ".lock";
  return 0;
}

int MonitorPortFilePath(pid_t monitorPid, std::string& path) {
  std::string dir;
  if (const int rc = GetHostParamsPath(dir)) return rc;
  path = dir + "/" + kMonitorProgramName + "_" + std::to_string(monitorPid);
  return 0;
}

int ReadMonitorPortFile(pid_t monitorPid, int& port) {
  port = 0;
  std::string path;
  if (const int rc = MonitorPortFilePath(monitorPid, path)) return rc;
  const int fd = qv::posix::openNoFollow(path, O_RDONLY);
  if (fd < 0) return errno;
  char buf[32];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return EINVAL;
  buf[n] = '\0';
  char* end = nullptr;
  const long v = std::strtol(buf, &end, 10);
  // The number must be followed by a line feed, so a file caught half written is refused: "8080"
  // with its line feed gives 8080, "80" alone gives EINVAL.
  if (end == buf || *end != '\n' || v < 1 || v > 65535) return EINVAL;
  port = static_cast<int>(v);
  return 0;
}

// Leaves 0 when no holder of the lock passes the program check; holding the lock is not enough.
void findMonitorPID(pid_t& processId) {
  processId = 0;
  std::string lock;
  if (MonitorLockFilePath(lock) != 0) return;
  for (const pid_t pid : qv::posix::flockHolders(lock))
    if (qv::posix::isUsersProgram(pid, kMonitorProgramName)) {
      processId = pid;
      return;
    }
}

// Returns 0 for a monitor already running and 1 after a launch attempt; with 1, a processId of 0
// means the launch failed.
int findOrLaunchMonitor(const std::string& folder, pid_t& processId) {
  findMonitorPID(processId);
  if (processId > 0) return 0;
  const std::string program = folder + "/" + kMonitorProgramName;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    processId = 0;
    return 1;
  }
  processId = child;
  return 1;
}

int EstablishMonitorConnection(const std::string& folder, int& port) {
  port = 0;
  pid_t pid = 0;
  if (findOrLaunchMonitor(folder, pid) == 1) {
    if (pid <= 0) return -43;
    // The started program returns once its detached copy listens (or has failed); another
    // starter's monitor may win the lock instead, so look the monitor up again.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const int64_t until = qv::posix::PollLoop::nowMs() + kMonitorStartWaitMs;
    // The look-up comes before the deadline test, so at least one is made. A holder whose port
    // file can't be read yet is tried again after 20 ms.
    for (;;) {
      findMonitorPID(pid);
      if (pid > 0 && ReadMonitorPortFile(pid, port) == 0) return 0;
      if (qv::posix::PollLoop::nowMs() >= until) break;
      ::poll(nullptr, 0, 20);
    }
    port = 0;
    return -43;
  }
  if (ReadMonitorPortFile(pid, port) == 0) return 0;
  port = 0;
  return -43;
}

}  // namespace qv::jobs
