// Shared services of the job runners.
#include "qv/runners/runner_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "qv/jobs/monitor_client.h"
#include "qv/jobs/result_warning.h"
#include "qv/posix/posix.h"
#include "qv/jobs/monitor_discovery.h"

using qv::jobs::EstablishMonitorConnection;
using qv::jobs::SendXactionToSocketNoWait;
using qv::jobs::SendXactionToSocketWait;

namespace qv::runners {

// Null means logging is off, which RunnerLogMsgV accepts. A file that cannot be opened falls back
// to stdout, so whoever closes the log must first check that it is not stdout. Append mode lets
// several runners share a file, and "e" keeps it from programs they execute.
std::FILE* OpenRunnerLog(const std::string& value) {
  if (value.empty()) return nullptr;
  if (value == "console") return stdout;
  std::FILE* f = std::fopen(value.c_str(), "ae+");
  return f ? f : stdout;
}

int RunnerLogMsg(std::FILE* log, const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = RunnerLogMsgV(log, tag, format, args);
  va_end(args);
  return n;
}

int RunnerLogMsgV(std::FILE* log, const char* tag, const char* format, va_list args) {
  if (log == nullptr) return 0;
  char message[4096];
  // Text beyond 4095 bytes is cut in the log, but n is the length the whole message would have
  // had.
  const int n = std::vsnprintf(message, sizeof message, format, args);
  std::fprintf(log, "[%s %d]%s: %s", tag, static_cast<int>(getpid()), RunnerDate().c_str(), message);
  if (log != stdout) std::fflush(log);
  return n;
}

std::string RunnerDirectory(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The fallback resolves argv0 against the current directory, so it gives the right folder only
  // before any chdir.
  if (ec || self.empty()) self = std::filesystem::absolute(argv0 ? argv0 : ".", ec);
  return self.parent_path().string();
}

std::string RunnerDate() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[50];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &tm);
  return text;
}

void WallClock(long& seconds, long& micros) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  seconds = tv.tv_sec;
  micros = tv.tv_usec;
}

// Blocking keeps SIGTERM from ending the process at once and leaves both signals to be read from
// the descriptor. The mask survives fork and exec, so a child must unblock them itself.
int OpenRunnerSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGCHLD);
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
  return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Reads until the non-blocking descriptor is empty. The flags are only ever raised, so a stop
// request stays known over later calls. Pending SIGCHLDs merge, so child means at least one.
void DrainRunnerSignals(int fd, bool& term, bool* child) {
  signalfd_siginfo info{};
  while (fd >= 0 && ::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGTERM) term = true;
    if (info.ssi_signo == SIGCHLD && child) *child = true;
  }
}

std::string RunnerTimeField(const char* name) {
  long s, us;
  WallClock(s, us);
  char text[64];
  // The microseconds are a plain number without leading zeros: 12 s and 50 us give 12~50.
  std::snprintf(text, sizeof text, "%s=\"%ld~%ld\"", name, s, us);
  return text;
}

int SendRunnerXaction(const std::string& port, const char* verb, const std::string& payload,
                      std::string* reply, bool wait) {
  if (port.empty()) return 1;
  const auto size = static_cast<int64_t>(payload.size());
  if (!wait) return SendXactionToSocketNoWait("127.0.0.1", port.c_str(), verb, payload.c_str(), size);
  return SendXactionToSocketWait("127.0.0.1", port.c_str(), verb, payload.c_str(), size, reply);
}

// Only status 1 leads to a new search for the monitor and one more attempt; other results go
// straight back, as does an empty port.
int SendRunnerXactionRecovering(std::string& port, const std::string& folder, const char* verb,
                                const std::string& payload, std::string* reply, bool wait) {
  static long lastFailedLookUpMs = -1;
  const int st = SendRunnerXaction(port, verb, payload, reply, wait);
  if (st != 1 || port.empty()) return st;
  long s, us;
  WallClock(s, us);
  const long nowMs = s * 1000 + us / 1000;
  // After a failed search the next ones are skipped for a while, so a missing monitor does not
  // slow down every record.
  if (lastFailedLookUpMs >= 0 && nowMs - lastFailedLookUpMs < kMonitorRetryPauseMs) return st;
  int found = 0;
  if (EstablishMonitorConnection(folder, found) != 0) {
    lastFailedLookUpMs = nowMs;
    return st;
  }
  lastFailedLookUpMs = -1;
  // The new port goes to the caller's variable and the environment, so later calls and programs
  // started later use it too.
  port = std::to_string(found);
  ::setenv("QV_MONITOR_PORT_STR", port.c_str(), 1);
  return SendRunnerXaction(port, verb, payload, reply, wait);
}

bool ReadReturnFileStatus(const std::string& path, int& status) {
  // Not blocking keeps a FIFO of this name from hanging the open; the check below then admits
  // regular files only.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  char text[64] = {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t n = regular ? ::read(fd, text, sizeof text - 1) : -1;
  ::close(fd);
  if (n <= 0) return false;
  char* end = nullptr;
  errno = 0;
  // Conversion stops at the first character that is not part of the number, so "13 0" gives 13.
  // The buffer's last byte stays zero to end the text.
  const long v = std::strtol(text, &end, 10);
  if (end == text || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  status = static_cast<int>(v);
  return true;
}

// A warning on the file's second line replaces note. Otherwise an earlier note is written back, so
// that a later step's file does not lose it: "0 0\n" becomes the status line followed by the note.
void CarryResultWarning(const std::string& path, std::string& note) {
  std::FILE* f = OpenWorkFileForReading(path);
  if (!f) return;
  std::string text;
  char buf[1024];
  std::size_t got = 0;
  while (text.size() < 8192 && (got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  std::fclose(f);
  const std::size_t eol = text.find('\n');
  if (eol == std::string::npos) return;
  std::string reason = text.substr(eol + 1);
  reason = reason.substr(0, reason.find('\n'));
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  while (!reason.empty() && reason.front() == ' ') reason.erase(0, 1);
  if (qv::jobs::IsResultWarning(reason)) {
    note = reason;
    return;
  }
  if (note.empty()) return;
  qv::posix::replaceFile(path, text.substr(0, eol + 1) + note + "\n");
}

std::FILE* OpenWorkFileForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may change errno, because callers return errno as their status.
    errno = EINVAL;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "r");
  // A failed fdopen does not take over the descriptor; on success the caller's fclose closes both.
  if (!f) ::close(fd);
  return f;
}

int TerminationGraceMs() {
  const char* v = std::getenv("QV_STEP_TERM_GRACE_MS");
  const long ms = v ? std::strtol(v, nullptr, 10) : 0;
  // Unset, unreadable, zero and negative values all give 10 seconds.
  return ms > 0 ? static_cast<int>(ms) : 10000;
}

}  // namespace qv::runners
