// Running one program: posix_spawn with an argument vector, pipes for its output, and a poll
// loop that also drives the time-out and the scheduled signal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "qv/testing/child_process.h"

extern char** environ;

namespace qvtest {

namespace {

using Clock = std::chrono::steady_clock;

// How often a file watch, or a kernel without pidfd, is checked.
constexpr std::chrono::milliseconds kPollStep{5};

// Whether the file holds the text (any file holds the empty text).
bool holds(const fs::path& path, const std::string& text) {
  if (text.empty()) return true;
  std::ifstream in(path, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return content.find(text) != std::string::npos;
}

struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Spawn {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  Spawn() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~Spawn() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = std::any_of(extra.begin(), extra.end(),
                                [&](const auto& kv) { return kv.first == name; });
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Reads what is there; false at end of file or on error.
bool readSome(int fd, std::string& into) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, std::size_t(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return int(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

int millisUntil(Clock::time_point now, Clock::time_point then) {
  if (then <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(then - now).count();
  return int(std::min<long long>(ms, 60000));
}

}  // namespace

RunResult run(const fs::path& program, const RunOptions& options) {
  RunResult result;
  Fd outRead, outWrite, errRead, errWrite;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    result.spawnError = errno;
    return result;
  }
  outRead.fd = p[0];
  outWrite.fd = p[1];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    result.spawnError = errno;
    return result;
  }
  errRead.fd = p[0];
  errWrite.fd = p[1];

  Spawn sp;
  posix_spawn_file_actions_addopen(&sp.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&sp.actions, outWrite.fd, 1);
  posix_spawn_file_actions_adddup2(&sp.actions, errWrite.fd, 2);
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&sp.actions, options.workingDirectory.c_str());
  // A group of its own, so a time-out also ends what it started; default signal handling and
  // an empty mask whatever this test process set up.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setflags(&sp.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&sp.attr, 0);
  posix_spawnattr_setsigmask(&sp.attr, &none);
  posix_spawnattr_setsigdefault(&sp.attr, &all);

  // Relative to this process, not to the working directory the program gets.
  const fs::path path = fs::absolute(program);
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = environmentWith(options.env);
  std::vector<char*> argv = pointers(args), envp = pointers(env);

  pid_t pid = -1;
  const Clock::time_point start = Clock::now();
  int rc = ::posix_spawn(&pid, path.c_str(), &sp.actions, &sp.attr, argv.data(), envp.data());
  if (rc != 0) {
    result.spawnError = rc;
    return result;
  }
  result.started = true;
  outWrite.reset();
  errWrite.reset();
  Fd pidfd;
  pidfd.fd = openPidfd(pid);

  const bool limited = options.timeout.count() > 0;
  const Clock::time_point killAt = start + options.timeout;
  bool signalPending = options.signal != 0 &&
                       (options.signalAfter.count() > 0 || !options.signalWhenExists.empty());
  const Clock::time_point signalAt =
      options.signalAfter.count() > 0 ? start + options.signalAfter : Clock::time_point::max();

  int status = 0;
  bool reaped = false;
  bool haveStatus = false;
  while (!reaped) {
    Clock::time_point now = Clock::now();
    if (limited && !result.timedOut && now >= killAt) {
      ::kill(-pid, SIGKILL);
      result.timedOut = true;
    }
    if (signalPending && !result.timedOut) {
      std::error_code ec;
      if (now >= signalAt ||
          (!options.signalWhenExists.empty() && fs::exists(options.signalWhenExists, ec) &&
           holds(options.signalWhenExists, options.signalWhenHolds))) {
        ::kill(pid, options.signal);
        result.signalSent = true;
        signalPending = false;
      }
    }

    int wait = pidfd.fd >= 0 ? 60000 : int(kPollStep.count());
    if (limited && !result.timedOut) wait = std::min(wait, millisUntil(now, killAt));
    if (signalPending) {
      wait = std::min(wait, millisUntil(now, signalAt));
      if (!options.signalWhenExists.empty()) wait = std::min(wait, int(kPollStep.count()));
    }
    pollfd fds[3];
    nfds_t n = 0;
    for (int fd : {outRead.fd, errRead.fd, pidfd.fd})
      if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
    ::poll(fds, n, wait);  // on failure no revents are set and the loop comes round again
    for (nfds_t i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (fds[i].fd == outRead.fd && !readSome(outRead.fd, result.out)) outRead.reset();
      if (fds[i].fd == errRead.fd && !readSome(errRead.fd, result.err)) errRead.reset();
    }
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    haveStatus = w == pid;
    // ECHILD: someone else reaped it (SIGCHLD ignored); its status is then unknown.
    reaped = haveStatus || (w < 0 && errno != EINTR);
  }
  // Everything the program wrote is in the pipes now; what it left running may hold them open,
  // so take only what is there.
  for (Fd* fd : {&outRead, &errRead}) {
    if (fd->fd < 0) continue;
    ::fcntl(fd->fd, F_SETFL, O_NONBLOCK);
    std::string& into = fd == &outRead ? result.out : result.err;
    for (;;) {
      std::size_t before = into.size();
      if (!readSome(fd->fd, into) || into.size() == before) break;
    }
  }
  // Without a collected status the result says neither exited nor signalled.
  if (haveStatus && WIFEXITED(status)) {
    result.exited = true;
    result.exitStatus = WEXITSTATUS(status);
  } else if (haveStatus && WIFSIGNALED(status)) {
    result.termSignal = WTERMSIG(status);
  }
  return result;
}

}  // namespace qvtest
