// QuorvelJobMonitor: the per-user job monitor. Started without arguments it detaches, runs itself
// again from /proc/self/exe with "-d" appended, and returns once the detached copy serves (status
// 0) or has failed (its message, status 1). One monitor serves a runtime directory: it holds the
// flock on "QuorvelJobMonitor.lock" there for its whole life.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/monitor/monitor_server.h"
#include "qv/jobs/list_package.h"
#include "qv/jobs/monitor_discovery.h"
#include "qv/posix/posix.h"
#include "qv/posix/process.h"
#include "qv/prefs/prefs.h"

using qv::jobs::GetHostParamsPath;
using qv::jobs::MonitorLockFilePath;
using qv::jobs::findMonitorPID;

namespace qv::monitor {

namespace {

// The detached copy reports readiness (or its failure) on this descriptor.
constexpr const char* kReadyFdVariable = "QUORVEL_MONITOR_READY_FD";

struct CommandLine {
  bool foreground = false;
  MonitorServer::Options options;
  std::vector<std::string> argv;  // as received
};

int parseNumber(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && value >= low && value <= high ? 0 : EINVAL;
}

// 0, or the exit status for a bad command line (its message already written).
int parse(int argc, char** argv, CommandLine& cl) {
  for (int i = 0; i < argc; ++i) cl.argv.emplace_back(argv[i]);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.empty() || a[0] != '-') {
      std::fprintf(stderr, "unrecognized literal %s\n", a.c_str());
      return 1;
    }
    if (a == "-d") {
      cl.foreground = true;
      continue;
    }
    if (a != "-a" && a != "-p" && a != "-P" && a != "-R") {
      std::fprintf(stderr, "unrecognized switch %s\n", a.c_str());
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "found switch %s with no following value- exiting\n", a.c_str());
      return 1;
    }
    const char* v = argv[++i];
    long n = 0;
    if (a == "-a") continue;
    const bool isPid = a == "-P";
    if (parseNumber(v, isPid ? 1 : (a == "-p" ? 0 : 1), isPid ? 0x7fffffffL : 65535, n) != 0) {
      std::fprintf(stderr, "bad value %s for switch %s- exiting\n", v, a.c_str());
      return 1;
    }
    if (a == "-p") cl.options.port = static_cast<int>(n);
    else if (isPid) cl.options.frontEndPid = static_cast<pid_t>(n);
    else cl.options.frontEndPort = static_cast<int>(n);
  }
  return 0;
}

void report(int readyFd, const std::string& message) {
  std::fprintf(stderr, "QuorvelJobMonitor: %s\n", message.c_str());
  if (readyFd >= 0) {
    const std::string line = message + "\n";
    if (::write(readyFd, line.data(), line.size()) < 0) {
      // the starter has gone; nobody is left to tell
    }
    ::close(readyFd);
  }
}

int serveForeground(CommandLine& cl) {
  int readyFd = -1;
  if (const char* r = std::getenv(kReadyFdVariable)) {
    long fd = -1;
    if (parseNumber(r, 0, 1 << 20, fd) == 0) readyFd = static_cast<int>(fd);
    ::unsetenv(kReadyFdVariable);
    if (readyFd >= 0) ::fcntl(readyFd, F_SETFD, FD_CLOEXEC);
  }
  ::umask(077);
  ::signal(SIGPIPE, SIG_IGN);

  std::string dir;
  if (const int rc = GetHostParamsPath(dir)) {
    report(readyFd, std::string("no usable runtime directory: ") + std::strerror(rc));
    return 1;
  }
  std::string lockPath;
  MonitorLockFilePath(lockPath);
  const int lockFd = qv::posix::openNoFollow(lockPath, O_RDWR | O_CREAT, 0600);
  if (lockFd < 0) {
    report(readyFd, "cannot open " + lockPath + ": " + std::strerror(errno));
    return 1;
  }
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    pid_t other = 0;
    findMonitorPID(other);
    report(readyFd, "a monitor (pid " + std::to_string(other) + ") already serves " + dir);
    return 1;
  }
  const std::string pidText = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, pidText.data(), pidText.size(), 0) < 0) {
    // the pid in the lock file is only for people; the lock is what counts
  }

  if (auto path = qv::prefs::getString(qv::prefs::kSuiteDomain, "MonitorDebug"); path && !path->empty())
    cl.options.logPath = *path;
  MonitorServer server(cl.options);
  std::string why;
  if (server.start(dir, why) != 0) {
    report(readyFd, why);
    return 1;
  }
  for (size_t i = 0; i < cl.argv.size(); ++i)
    server.log("argv[%zu] is %s\n", i, cl.argv[i].c_str());
  if (readyFd >= 0) {
    if (::write(readyFd, "ok\n", 3) < 0) {
      // the starter has gone; serve anyway
    }
    ::close(readyFd);
  }
  const int status = server.serve();
  ::close(lockFd);
  return status;
}

// Detaches and runs the program again with "-d"; returns the status for the starting process.
int detach(const CommandLine& cl) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) {
    std::fprintf(stderr, "QuorvelJobMonitor: couldn't daemonize, errno = %d\n", errno);
    return errno;
  }
  ::fcntl(pipefd[0], F_SETFD, FD_CLOEXEC);
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "QuorvelJobMonitor: couldn't daemonize, errno = %d\n", errno);
    return errno;
  }
  if (child == 0) {
    ::setsid();
    if (::chdir("/") != 0) _exit(errno);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (null > 2) ::close(null);
    }
    ::setenv(kReadyFdVariable, std::to_string(pipefd[1]).c_str(), 1);
    std::vector<std::string> args;
    for (const auto& a : cl.argv)
      if (a != "-d") args.push_back(a);
    args.emplace_back("-d");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    // Could not run anew: serve from this detached process.
    CommandLine again = cl;
    again.foreground = true;
    _exit(serveForeground(again));
  }
  ::close(pipefd[1]);
  std::string said;
  char buf[512];
  pollfd p = {pipefd[0], POLLIN, 0};
  while (::poll(&p, 1, 30000) > 0) {
    const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<size_t>(n));
  }
  ::close(pipefd[0]);
  if (said == "ok\n") return 0;
  if (said.empty()) said = "the detached monitor ended without serving\n";
  std::fprintf(stderr, "QuorvelJobMonitor: %s", said.c_str());
  return 1;
}

}  // namespace

int monitorMain(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs("Usage: QuorvelJobMonitor [-d] [-p port] [-P front-end pid] [-R front-end port]\n"
                 "  The per-user job monitor. Without -d it detaches and serves in the background;\n"
                 "  with -d it serves in the foreground. The runners and the application start it.\n",
                 stdout);
      return 0;
    }
  CommandLine cl;
  if (const int bad = parse(argc, argv, cl)) return bad;
  if (!cl.foreground) return detach(cl);
  return serveForeground(cl);
}

}  // namespace qv::monitor
