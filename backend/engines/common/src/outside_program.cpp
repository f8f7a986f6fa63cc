/*
 * Runs a child program under the job's control and supplies the path, scratch folder and file
 * helpers around it. runProgram prepares environment, arguments and descriptors, forks, learns
 * through a pipe whether the program really started, then polls until it ends. Failures come back
 * as values (an empty string, an errno or startError), so the caller decides what they mean for
 * the job.
 */
#include "qv/engines/common/outside_program.h"
#include "qv/common/logical_files.h"

#include "qv/common/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "qv/posix/posix.h"

extern char** environ;

namespace qv::engines::common {

// With "bin:/usr/bin", "bin" is skipped as relative and the search goes on at index 4 with
// "/usr/bin". At the last entry colon is set to the size, so the next start lies past the end and
// stops the loop.
std::string findOnPath(const std::string& program, const char* path) {
  if (path == nullptr) return {};
  const std::string all(path);
  std::size_t at = 0;
  while (at <= all.size()) {
    std::size_t colon = all.find(':', at);
    if (colon == std::string::npos) colon = all.size();
    std::string dir = all.substr(at, colon - at);
    at = colon + 1;
    if (dir.empty() || dir[0] != '/') continue;  // relative entries would depend on the job folder
    const std::string candidate = dir + "/" + program;
    struct stat st{};
    // The regular-file test is needed because a folder with search permission also passes the X_OK
    // check.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

std::string readAndClose(int fd) {
  std::string text;
  if (fd < 0) return text;
  char buffer[65536];
  struct stat st{};
  // Decides how often termination is checked below: after each read for pipes and devices, but for
  // regular files only once more than 64 MiB have been read.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
    // A pipe that never ends or a huge file must not hold the job past a termination request.
    if (!regular || text.size() > (std::size_t(64) << 20)) qv::common::stopReadingOnTermination();
  }
  ::close(fd);
  return text;
}

std::string readNoFollow(const std::string& path) { return readAndClose(qv::common::openJobFileForReading(path)); }

int makeScratch(const std::string& folder) {
  struct stat st{};
  // lstat looks at the entry itself, so a symbolic link is unlinked and its target left alone. If
  // lstat fails, mkdir reports whatever is wrong.
  if (::lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (const int e = qv::posix::removeTree(folder)) return e;
    } else if (::unlink(folder.c_str()) != 0) {
      return errno;
    }
  }
  return ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno;
}

ProgramRun runProgram(const ProgramCall& call, bool (*stopRequested)()) {
  ProgramRun r;
  // The child's environment: ours, less the unset names and those set anew.
  std::vector<std::string> env;
  // Names to be set anew are dropped here too, otherwise the child would get two entries for one
  // name and could pick the old value.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = std::find(call.unset.begin(), call.unset.end(), name) != call.unset.end();
    for (const auto& [n, v] : call.environment) drop = drop || n == name;
    if (!drop) env.push_back(entry);
  }
  for (const auto& [n, v] : call.environment) env.push_back(n + "=" + v);
  std::vector<char*> envp;
  // These pointers refer into the strings of env, so env must not change from here until the fork.
  // The same holds for args and argv.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{call.program};
  args.insert(args.end(), call.arguments.begin(), call.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Both ends close on exec, so the program keeps only the read end duplicated to descriptor 0. It
  // sees end of file once this process is gone.
  int lifeline[2] = {-1, -1};
  if (call.lifeline && ::pipe2(lifeline, O_CLOEXEC) != 0) {
    r.startError = std::strerror(errno);
    return r;
  }
  // Everything the child needs is opened here: after the fork it only moves descriptors and
  // starts the program.
  const int input = call.lifeline ? lifeline[0] : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Both streams: a program's console chatter (MOPAC's "Job: ... started") would otherwise reach
  // the runner's terminal.
  const int output = call.outputPath.empty()
                         ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                         : ::open(call.outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  int report[2] = {-1, -1};  // the child's errno when it cannot start the program; closed by exec
  const bool ready = input >= 0 && output >= 0 && ::pipe2(report, O_CLOEXEC) == 0;
  const int openError = ready ? 0 : errno;
  const pid_t parent = ::getpid();
  const pid_t pid = ready ? ::fork() : -1;
  if (pid == 0) {
    // A program whose caller was killed (SIGKILL cannot be caught) would run on with nobody to
    // take its results: it ends with its caller.
    int e = ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 ? 0 : errno;
    // The parent may have died before prctl took effect, and then no death signal would come; a
    // changed parent pid reveals that. 137 is 128 + 9, the shell's code for SIGKILL.
    if (e == 0 && ::getppid() != parent) _exit(137);
    if (e == 0 && ::chdir(call.folder.c_str()) != 0) e = errno;
    if (e == 0 && (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0)) e = errno;
    if (e == 0) {
      ::execve(call.program.c_str(), argv.data(), envp.data());
      e = errno;
    }
    (void)!::write(report[1], &e, sizeof e);
    // _exit skips exit handlers and stdio flushing, which would write the parent's buffered output
    // a second time.
    _exit(127);
  }
  // Taken before the close calls, which could overwrite errno.
  const int forkError = pid < 0 ? (ready ? errno : openError) : 0;
  if (input >= 0) ::close(input);
  if (output >= 0) ::close(output);
  if (lifeline[0] >= 0 && input != lifeline[0]) ::close(lifeline[0]);
  int e = forkError;
  // Our copy of the write end must go first, or the read below would not see end of file after a
  // successful exec and would block.
  if (report[1] >= 0) ::close(report[1]);
  if (pid > 0) {
    int childError = 0;
    ssize_t n;
    while ((n = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    // A whole int means that the program did not start, so the child is reaped here and leaves no
    // zombie. A successful exec closes the pipe and the read gives 0.
    if (n == static_cast<ssize_t>(sizeof childError)) {
      e = childError;
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (report[0] >= 0) ::close(report[0]);
  if (e != 0) {
    if (lifeline[1] >= 0) ::close(lifeline[1]);
    r.startError = std::strerror(e);
    return r;
  }
  r.started = true;
  bool passedOn = false;
  // Polls every 20 ms instead of blocking in waitpid, so that a stop request is noticed; 25 rounds
  // make the half second between whileRunning calls.
  for (int round = 1;; ++round) {
    int status = 0;
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
      break;
    }
    if (w < 0 && errno != EINTR) break;
    // SIGTERM is sent once, and the loop then goes on waiting for as long as the child takes to
    // end.
    if (!passedOn && stopRequested != nullptr && stopRequested()) {
      r.terminated = true;
      passedOn = true;
      ::kill(pid, SIGTERM);
    }
    if (call.whileRunning && round % 25 == 0) call.whileRunning();
    const timespec pause{0, 20'000'000};
    ::nanosleep(&pause, nullptr);
  }
  if (lifeline[1] >= 0) ::close(lifeline[1]);
  return r;
}

// With /work as current directory and the name "s", an empty job directory gives /work/s and
// "run/" gives /work/run/s.
std::string scratchFolder(const std::string& jobDirectory, const std::string& name) {
  std::string directory = jobDirectory;
  // Absolute, so that the path means the same to a program started inside the folder.
  if (directory.empty() || directory[0] != '/') {
    char here[4096];
    const std::string cwd = ::getcwd(here, sizeof here) != nullptr ? here : ".";
    directory = directory.empty() ? cwd : cwd + "/" + directory;
  }
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory + "/" + name;
}

int writeText(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const ssize_t n = ::write(fd, text.data(), text.size());
  // A short write sets no errno, so it is reported as ENOSPC. An error from close counts only if
  // the write itself succeeded.
  int e = n == static_cast<ssize_t>(text.size()) ? 0 : n < 0 ? errno : ENOSPC;
  if (::close(fd) != 0 && e == 0) e = errno;
  return e;
}

}  // namespace qv::engines::common
