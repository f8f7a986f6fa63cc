/*
 * Runs the qv_arch helper from the shared support folder and turns the lines it prints into the
 * architecture names for the monitor and the back end. The output is read to its end before it is
 * parsed, and the choice changes only after the helper has started. The folder list and the time
 * text stand apart and share no state with the probe.
 */
#include "qv/calc/archprobe.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace qv::calc {
namespace {

// Empty lines keep their place because ParseArchProbe reads by position; a final line feed adds no
// extra line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    out.push_back(text.substr(at, eol - at));
    at = eol + 1;
  }
  return out;
}

}  // namespace

void ParseArchProbe(const std::string& output, ArchChoice& choice) {
  const std::vector<std::string> l = lines(output);
  const std::string first = l.empty() ? "" : l[0];
  if (first.find("Mac OSX") != std::string::npos) {
    choice.backEnd = choice.monitor = "G3";
  } else if (first.find("Intel") != std::string::npos) {
    // The fourth line names the monitor's architecture and the fifth the back end's, cut to 19 and
    // 8 characters; a line that did not come leaves its name empty.
    choice.monitor = l.size() > 3 ? l[3].substr(0, 19) : "";
    choice.backEnd = l.size() > 4 ? l[4].substr(0, 8) : "";
  } else {
    // Output with neither mark, even none at all, gets this pair.
    choice.monitor = "Intel";
    choice.backEnd = "P4";
  }
}

int RunArchProbe(const std::string& sharedSupport, ArchChoice& choice) {
  const std::string path = sharedSupport + "/qv_arch";
  if (::access(path.c_str(), X_OK) != 0) return errno;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("-v"), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return 0;
  }
  std::string out;
  char buf[1024];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Reading goes on past the limit and drops the rest, so the child cannot block on a full pipe
    // while waitpid waits for it.
    if (out.size() < 64 * 1024) out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ParseArchProbe(out, choice);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ListArchitectureFolders(const std::string& sharedSupport) {
  std::vector<std::string> out;
  const int dfd = ::open(sharedSupport.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return out;
  // From here the stream owns dfd and closedir closes it; the explicit close serves only a failed
  // fdopendir.
  DIR* d = ::fdopendir(dfd);
  if (d == nullptr) {
    ::close(dfd);
    return out;
  }
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    // Links are not followed, so a link to a folder is left out.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        std::strcmp(e->d_name, "params") != 0)
      out.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Arguments are microseconds; wallEnd 0 means not ended, and now is used. The longer half sets the
// shape of both: 75.5 s of wall time with 2.25 s of CPU time gives "01:15.50/00:02.25".
std::string TimeToString(double wallStart, double wallEnd, double now, double baseCpu, double accumulatedCpu) {
  struct Split {
    long h, m, s, c;
  };
  auto split = [](double us) {
    Split t;
    t.h = static_cast<long>(us * 2.777777777e-10);
    const double r1 = us - static_cast<double>(t.h) * 3.6e9;
    t.m = static_cast<long>(r1 * 1.66666666e-8);
    const double r2 = r1 - static_cast<double>(t.m) * 6e7;
    t.s = static_cast<long>(r2 * 1e-6);
    t.c = static_cast<long>((r2 - static_cast<double>(t.s) * 1e6) * 1e-4);
    return t;
  };
  const Split w = split((wallEnd != 0 ? wallEnd : now) - wallStart);
  const Split c = split(baseCpu + accumulatedCpu);
  char text[96];
  if (w.h || c.h)
    std::snprintf(text, sizeof text, "%03ld:%02ld:%02ld.%02ld/%03ld:%02ld:%02ld.%02ld", w.h, w.m, w.s, w.c, c.h, c.m,
                  c.s, c.c);
  else if (w.m || c.m)
    std::snprintf(text, sizeof text, "%02ld:%02ld.%02ld/%02ld:%02ld.%02ld", w.m, w.s, w.c, c.m, c.s, c.c);
  else
    std::snprintf(text, sizeof text, "%02ld.%02ld/%02ld.%02ld", w.s, w.c, c.s, c.c);
  return text;
}

}  // namespace qv::calc
