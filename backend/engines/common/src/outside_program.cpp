#include "qv/engines/common/outside_program.h"
#include "qv/common/logical_files.h"

#include "qv/common/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = std::find(call.unset.begin(), call.unset.end(), name) != call.unset.end();
    for (const auto& [n, v] : call.environment) drop = drop || n == name;
    if (!drop) env.push_back(entry);
  }
  for (const auto& [n, v] : call.environment) env.push_back(n + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{call.program};
  args.insert(args.end(), call.arguments.begin(), call.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int lifeline[2] = {-1, -1};
  if (call.lifeline && ::pipe2(lifeline, O_CLOEXEC) != 0) {
    r.startError = std::strerror(errno);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, call.folder.c_str());
  if (call.lifeline) posix_spawn_file_actions_adddup2(&actions, lifeline[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (call.outputPath.empty()) {
    // Both streams: a program's console chatter (MOPAC's "Job: ... started") would otherwise reach
    // the runner's terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, call.outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  const int e = ::posix_spawn(&pid, call.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (lifeline[0] >= 0) ::close(lifeline[0]);
  if (e != 0) {
    if (lifeline[1] >= 0) ::close(lifeline[1]);
    r.startError = std::strerror(e);
    return r;
  }
  r.started = true;
  bool passedOn = false;
  for (;;) {
    int status = 0;
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
      break;
    }
    if (w < 0 && errno != EINTR) break;
    if (!passedOn && stopRequested != nullptr && stopRequested()) {
      r.terminated = true;
      passedOn = true;
      ::kill(pid, SIGTERM);
    }
    const timespec pause{0, 20'000'000};
    ::nanosleep(&pause, nullptr);
  }
  if (lifeline[1] >= 0) ::close(lifeline[1]);
  return r;
}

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
  int e = n == static_cast<ssize_t>(text.size()) ? 0 : n < 0 ? errno : ENOSPC;
  if (::close(fd) != 0 && e == 0) e = errno;
  return e;
}

}  // namespace qv::engines::common
