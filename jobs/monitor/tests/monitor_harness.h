// Runs the job monitor program in a private runtime directory and talks raw bytes to it. Every wait
// is bounded; a monitor still running when a harness ends is killed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qv/jobs/monitor_discovery.h"
#include "qv/jobs/monitor_record.h"
#include "qv/posix/poll_loop.h"
#include "qv/posix/posix.h"

using namespace qv;

extern char** environ;

namespace montest {

inline int64_t now() { return qv::posix::PollLoop::nowMs(); }

// Polls cond every few milliseconds until it holds or ms have passed.
inline bool waitUntil(const std::function<bool()>& cond, int64_t ms = 10000) {
  const int64_t until = now() + ms;
  while (!cond()) {
    if (now() > until) return false;
    ::poll(nullptr, 0, 5);
  }
  return true;
}

inline std::string readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

inline void setEnv(const std::string& runtime, const std::string& prefs) {
  ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
}

// Starts a program with arguments; stderr (when errFd >= 0) goes to errFd. The child's pid or -1.
inline pid_t spawn(const std::vector<std::string>& args, int errFd = -1) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&fa, errFd, 2);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Waits for a child; its exit status, or -1 when it did not end in time (it is then killed).
inline int waitExit(pid_t pid, int64_t ms = 10000) {
  int status = 0;
  const bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One transaction on its own connection: writes bytes, ends its side, reads until the monitor
// closes. *closedUnanswered (when given) tells a reset or silent close from an empty reply.
inline std::string xact(int port, const std::string& bytes, bool* refused = nullptr) {
  if (refused) *refused = false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    if (refused) *refused = true;
    return "<no connection>";
  }
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t w = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (w <= 0) break;
    off += static_cast<size_t>(w);
  }
  ::shutdown(fd, SHUT_WR);
  std::string in;
  char buf[65536];
  pollfd p = {fd, POLLIN, 0};
  while (::poll(&p, 1, 15000) > 0) {
    const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r <= 0) {
      if (r < 0 && refused) *refused = true;
      break;
    }
    in.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return in;
}

inline std::string framed(const std::string& verb, const std::string& payload) {
  return verb + "|" + std::to_string(payload.size()) + "\n" + payload;
}

// Key of the test's records: list runner field runner, molecule/step/sub-job numbers.
inline std::string key(unsigned runner, int mol, int step = 0, int sub = 0,
                       const std::string& user = "tester") {
  return jobs::MakeMonitorRecordKey(user, static_cast<pid_t>(runner), mol, step, sub);
}

// Every line a whole record that parses.
inline bool fileParses(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) return false;
    const std::string line = text.substr(start, nl - start);
    std::vector<jobs::MonitorField> fields;
    if (line.size() < jobs::kMonitorKeyLength || !jobs::IsMonitorRecordKey(line.substr(0, jobs::kMonitorKeyLength)) ||
        !jobs::ParseMonitorFields(line.substr(jobs::kMonitorKeyLength), fields))
      return false;
    start = nl + 1;
  }
  return true;
}

// A private runtime and preferences directory with a monitor in the foreground.
class Monitor {
 public:
  Monitor() {
    char t[] = "/tmp/qv_monitor_test_XXXXXX";
    dir_ = ::mkdtemp(t);
    ::mkdir((dir_ + "/run").c_str(), 0700);
    ::mkdir((dir_ + "/prefs").c_str(), 0700);
    setEnv(runtime(), dir_ + "/prefs");
  }
  ~Monitor() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    qv::posix::removeTree(dir_);
  }
  std::string runtime() const { return dir_ + "/run"; }
  std::string dir() const { return dir_; }
  std::string db() const { return runtime() + "/QUORVEL_Monitor_DB"; }
  std::string portFile() const {
    return runtime() + "/QuorvelJobMonitor_" + std::to_string(pid_);
  }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }

  // Starts "QuorvelJobMonitor -d" and waits for its port file.
  bool start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {QV_MONITOR_PROGRAM};
    for (auto& e : extra) args.push_back(e);
    args.push_back("-d");
    pid_ = spawn(args);
    if (pid_ <= 0) return false;
    return waitUntil([&] { return jobs::ReadMonitorPortFile(pid_, port_) == 0; });
  }
  std::string send(const std::string& verb, const std::string& payload) {
    return xact(port_, framed(verb, payload));
  }
  std::string raw(const std::string& bytes, bool* refused = nullptr) {
    return xact(port_, bytes, refused);
  }
  std::string contents() { return send("GETBLK", ""); }
  // Waits for the monitor to end on its own; its exit status or -1.
  int waitEnd(int64_t ms = 10000) {
    const int s = waitExit(pid_, ms);
    pid_ = -pid_;  // remembered for portFile() checks, never signalled again
    return s;
  }
  std::string endedPortFile() const {
    return runtime() + "/QuorvelJobMonitor_" + std::to_string(-pid_);
  }
  void kill9() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -pid_;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace montest
