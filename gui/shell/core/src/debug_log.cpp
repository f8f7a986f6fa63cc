#include "qv/shell/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

namespace qv::inline shell {

namespace {
// process-wide: the open log, shared by every thread that writes a line.
std::mutex gLogMutex;
int gLogFd = -1;
}  // namespace

int openDebugLog(const std::string& path) {
  std::lock_guard lock(gLogMutex);
  if (gLogFd >= 0) ::close(gLogFd);
  gLogFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  return gLogFd < 0 ? errno : 0;
}

void closeDebugLog() {
  std::lock_guard lock(gLogMutex);
  if (gLogFd >= 0) ::close(gLogFd);
  gLogFd = -1;
}

bool debugLogOpen() {
  std::lock_guard lock(gLogMutex);
  return gLogFd >= 0;
}

void log_msg(const std::string& text) {
  std::lock_guard lock(gLogMutex);
  if (gLogFd < 0) return;
  char when[32];
  const std::time_t now = std::time(nullptr);
  struct tm tmv;
  ::localtime_r(&now, &tmv);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tmv);
  std::string line = "[FE " + std::to_string(::getpid()) + "]" + when + ": " + text;
  if (line.empty() || line.back() != '\n') line += '\n';
  // One write per line, so lines of several threads never interleave.
  const ssize_t n = ::write(gLogFd, line.data(), line.size());
  (void)n;
}

}  // namespace qv::inline shell
