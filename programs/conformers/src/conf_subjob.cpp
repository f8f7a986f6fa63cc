/*
 * Builds the runner's argument vector, starts it as a child process and waits for its end, and
 * formats progress text for the monitor. The caller passes the vector from subJobArguments to
 * runSubJobProcess, which turns the child's exit into 0, -33 or -10.
 */
#include "conf_subjob.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include "qv/common/messages.h"

extern char** environ;

namespace qv::inline conf {

std::vector<std::string> subJobArguments(const std::string& programDir, const std::string& tempMol,
                                         const std::string& monitorKey, bool monitorPort,
                                         const std::string& progress, const std::string& arch) {
  std::vector<std::string> argv = {programDir + "/Stepwell", tempMol};
  if (!monitorKey.empty() && monitorPort) {
    argv.push_back("-h");
    argv.push_back(monitorKey);
  }
  argv.push_back("-d");
  argv.push_back(progress);
  if (!arch.empty()) {
    argv.push_back("-r");
    argv.push_back(arch);
  }
  return argv;
}

int runSubJobProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return -10;
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which stay alive until the spawn; the array must end
  // with a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] has to be a usable path.
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -10;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -10;
  if (WIFSIGNALED(status)) {
    OV_printf("ALERT: uncaught signal #%d\n", WTERMSIG(status));
    return -10;
  }
  if (!WIFEXITED(status)) return -10;
  const int code = WEXITSTATUS(status);
  if (code == 0) return 0;
  return code == 2 || code == 13 ? -33 : -10;
}

std::string progressPayload(const std::string& monitorKey, const std::string& text) {
  std::string key = monitorKey;
  while (key.size() + 5 <= 62) key += ":0000";
  // Fills what whole groups cannot: a 10-character key reaches 60 with ten groups and then gets
  // two zeros.
  if (key.size() < 62) key.append(62 - key.size(), '0');
  return key + "DESC2=\"" + text + "\"\n";
}

}  // namespace qv::inline conf
