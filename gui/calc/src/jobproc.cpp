/*
 * Runs a list's runner as a child process, reads process data from /proc, and stops job processes
 * in two stages. StartListRunner blocks until the child ends. ProcessStat is the common source for
 * the CPU text, the child search and the permission walk. StopRequest asks MaySignalJobProcess
 * before signalling, then keeps a pidfd so that running and finish act on the same process even if
 * its number is reused. The caller uses start, waits, and then uses finish to kill what remains.
 */
#include "qv/calc/jobproc.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "qv/posix/process.h"
#include "qv/runners/runner_support.h"
#include "qv/runners/list_quota.h"

using qv::runners::ListPIDTablePath;
using qv::runners::SetListPIDTable;
using qv::runners::TerminationGraceMs;

extern char** environ;

namespace qv::calc {

// Returns an errno value when the spawn or the wait fails, the exit code after a normal exit, and
// -1 when a signal ended the child. The pid is stored before the wait begins, while rawStatus is
// written only after it succeeds.
int StartListRunner(const std::vector<std::string>& argv, pid_t* child, int* rawStatus) {
  if (argv.empty()) return EINVAL;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ);
  if (rc != 0) return rc;
  if (child) *child = pid;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (rawStatus) *rawStatus = status;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

bool ProcessStat(pid_t pid, pid_t& parent, unsigned long long& cpuTicks) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s;
  if (!std::getline(in, s)) return false;
  // The command name may hold blanks and parentheses: the fields start after the last ")".
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream f(s.substr(close + 1));
  std::string state;
  long long ppid = 0;
  unsigned long long skip = 0, utime = 0, stime = 0;
  f >> state >> ppid;
  // Nine fields lie between the parent and utime; tpgid among them may be -1, which wraps in an
  // unsigned read without failing the stream.
  for (int i = 0; i < 9; ++i) f >> skip;  // pgrp .. cmajflt
  f >> utime >> stime;
  if (!f || state == "Z" || state == "X") return false;
  parent = static_cast<pid_t>(ppid);
  cpuTicks = utime + stime;
  return true;
}

// Minutes, seconds and hundredths: 12345 ticks at 100 per second give 12345 hundredths, so
// 2:03.45. Minutes are not folded into hours.
std::string CpuTicksText(unsigned long long ticks, long perSecond) {
  if (perSecond <= 0) perSecond = 100;
  const unsigned long long hundredths = ticks * 100 / static_cast<unsigned long long>(perSecond);
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  return text;
}

std::string ProcessCpuText(pid_t pid) {
  pid_t parent = 0;
  unsigned long long ticks = 0;
  if (!ProcessStat(pid, parent, ticks)) return {};
  return CpuTicksText(ticks, ::sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> ChildProcesses(pid_t pid) {
  std::vector<pid_t> out;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long p = std::strtol(e->d_name, &end, 10);
    if (p <= 0 || *end != '\0') continue;
    pid_t parent = 0;
    unsigned long long ticks = 0;
    if (ProcessStat(static_cast<pid_t>(p), parent, ticks) && parent == pid) out.push_back(static_cast<pid_t>(p));
  }
  ::closedir(d);
  return out;
}

bool MaySignalJobProcess(pid_t target, pid_t batchwellPid) {
  if (target <= 1 || batchwellPid <= 1) return false;
  uid_t uid = 0;
  if (!posix::processUid(target, uid) || uid != ::getuid()) return false;
  if (!posix::isUsersProgram(batchwellPid, "Batchwell")) return false;
  if (target == batchwellPid) return true;
  // Walk up from the target: a Stepwell whose own ancestor is the list's runner.
  bool belowStepwell = false;
  // Example: target 500 under Stepwell 400 under runner 300 passes, since 400 is seen as Stepwell
  // when its parent turns out to be 300. A chain that reaches the runner without a Stepwell, or
  // ends first, is refused.
  pid_t p = target;
  for (int depth = 0; depth < 64 && p > 1; ++depth) {
    pid_t parent = 0;
    unsigned long long ticks = 0;
    if (!ProcessStat(p, parent, ticks)) return false;
    if (parent == batchwellPid) return belowStepwell || posix::processProgramName(p) == "Stepwell";
    if (posix::processProgramName(p) == "Stepwell") belowStepwell = true;
    p = parent;
  }
  return false;
}

int StopGraceMs() { return TerminationGraceMs(); }

int StartListNow(pid_t batchwellPid) {
  if (batchwellPid <= 0 || !posix::isUsersProgram(batchwellPid, "Batchwell")) return ESRCH;
  std::string table;
  if (const int e = ListPIDTablePath(table)) return e;
  // Only this runner's own record changes; a runner without one is left to its quota.
  SetListPIDTable(table, batchwellPid, 1);
  return 0;
}

StopRequest::~StopRequest() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

int StopRequest::start(pid_t target, pid_t batchwellPid) {
  if (!MaySignalJobProcess(target, batchwellPid)) return -1;
  const int fd = posix::pidfdOpen(target);
  if (fd < 0) return -1;
  // Checked again through the pidfd: the process it holds is the one that passed the rule.
  if (!MaySignalJobProcess(target, batchwellPid) ||
      ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) != 0) {
    ::close(fd);
    return -1;
  }
  // An earlier pidfd is given up only after the new signal went out, so a failed start leaves the
  // previous request intact.
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = fd;
  return 0;
}

bool StopRequest::running() const { return pidfd_ >= 0 && posix::processAliveByFd(pidfd_); }

bool StopRequest::finish() {
  if (pidfd_ < 0) return false;
  const bool sent = posix::processAliveByFd(pidfd_) && ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0;
  ::close(pidfd_);
  pidfd_ = -1;
  return sent;
}

}  // namespace qv::calc
