#include "mopac_run.h"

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

namespace qv::semiemp {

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

std::string readNoFollow(const std::string& path) {
  std::string text;
  const int fd = qv::posix::openNoFollow(path, O_RDONLY);
  if (fd < 0) return text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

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

MopacRun runMopac(const std::string& program, const std::string& folder, bool (*stopRequested)()) {
  MopacRun r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // MOPAC's console chatter is not ours: its output file and aux file carry what counts.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string arg0 = program, arg1 = "job.mop";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = -1;
  const int e = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) {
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
  return r;
}

std::vector<std::string> mopacErrorLines(const std::string& output) {
  std::vector<std::string> out;
  bool inBox = false;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t nl = output.find('\n', at);
    if (nl == std::string::npos) nl = output.size();
    std::string line = output.substr(at, nl - at);
    at = nl + 1;
    // Box lines are "* text *": keep the text.
    std::string text = line;
    const std::size_t a = text.find_first_not_of(" *");
    const std::size_t b = text.find_last_not_of(" *\r");
    text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
    if (line.find("Error and normal termination messages") != std::string::npos) {
      inBox = true;
      continue;
    }
    if (inBox) {
      if (line.find_first_not_of(" *\r") == std::string::npos) {
        if (line.find("****") != std::string::npos && !out.empty()) inBox = false;
        continue;
      }
      if (text != "JOB ENDED NORMALLY") out.push_back(text);
      continue;
    }
    if (text.find("ERROR") != std::string::npos && text.find("ERROR=") == std::string::npos) out.push_back(text);
  }
  // The box repeats what was said above it.
  std::vector<std::string> unique;
  for (const std::string& s : out)
    if (std::find(unique.begin(), unique.end(), s) == unique.end()) unique.push_back(s);
  return unique;
}

}  // namespace qv::semiemp
