#include "qv/appcore/debug_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

namespace qv::appcore {

namespace {
// process-wide: the open log, shared by every thread that writes a line.
std::mutex gLogMutex;
int gLogFd = -1;
}  // namespace

// "Effective UID is <login> "<full name>"(<uid>)", or the error line when the account is unknown.
static std::string effectiveUserLine() {
  const uid_t uid = ::geteuid();
  struct passwd pw, *found = nullptr;
  char buf[4096];
  if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) != 0 || found == nullptr) return "ERROR getting user information\n";
  std::string full = pw.pw_gecos ? pw.pw_gecos : "";
  full = full.substr(0, full.find(','));  // the full name is the first field of the comment
  return "Effective UID is " + std::string(pw.pw_name ? pw.pw_name : "") + " \"" + full + "\"(" +
         std::to_string(static_cast<unsigned>(uid)) + ")\n";
}

int openDebugLog(const std::string& path) {
  {
    std::lock_guard lock(gLogMutex);
    if (gLogFd >= 0) ::close(gLogFd);
    gLogFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (gLogFd < 0) return errno;
  }
  log_msg("---QuorvelFE started---\n");
  log_msg(effectiveUserLine());
  return 0;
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
  // The local time in the asctime form (fixed English names, whatever the locale), without its
  // line end.
  char when[64] = {};
  const std::time_t now = std::time(nullptr);
  struct tm tmv;
  ::localtime_r(&now, &tmv);
  if (!::asctime_r(&tmv, when)) when[0] = '\0';
  std::string stamp = when;
  while (!stamp.empty() && (stamp.back() == '\n' || stamp.back() == '\r')) stamp.pop_back();
  std::string line = "[FE " + std::to_string(::getpid()) + "]" + stamp + ": " + text;
  if (line.empty() || line.back() != '\n') line += '\n';
  // One write per line, so lines of several threads never interleave.
  const ssize_t n = ::write(gLogFd, line.data(), line.size());
  (void)n;
}

}  // namespace qv::appcore
