/*
 * Answers questions about processes from /proc and pidfds: whether one lives, who owns it, what
 * program it runs and who holds a flock on a file. The liveness and owner checks by pid share
 * readStatus, and isUsersProgram adds the program name to them. Apart from pidfdOpen, which leaves
 * its reason in errno, a failed lookup shows only as false, an empty name or an empty list.
 */
#include "qv/posix/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qv::posix {

namespace {

std::string procPath(pid_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// The state letter and real uid from /proc/<pid>/status.
bool readStatus(pid_t pid, char& state, uid_t& uid) {
  if (pid <= 0) return false;
  std::ifstream in(procPath(pid, "status"));
  if (!in) return false;
  std::string line;
  bool haveState = false, haveUid = false;
  while (std::getline(in, line) && !(haveState && haveUid)) {
    if (line.rfind("State:", 0) == 0) {
      // The search starts just past the colon: "State:\tS (sleeping)" gives 'S'.
      const size_t p = line.find_first_not_of(" \t", 6);
      state = p == std::string::npos ? '?' : line[p];
      haveState = true;
    } else if (line.rfind("Uid:", 0) == 0) {
      std::istringstream s(line.substr(4));
      unsigned long u = 0;
      if (s >> u) {
        uid = static_cast<uid_t>(u);
        haveUid = true;
      }
    }
  }
  return haveState && haveUid;
}

}  // namespace

bool procAvailable() {
  DIR* d = ::opendir("/proc");
  if (!d) return false;
  ::closedir(d);
  // An unmounted /proc can still exist as an empty directory, so a real entry has to be readable
  // too.
  return ::access("/proc/self/status", R_OK) == 0;
}

bool processAlive(pid_t pid) {
  char state = 0;
  uid_t uid = 0;
  // A zombie keeps its status file until its parent reaps it, so a readable file alone does not
  // mean alive.
  return readStatus(pid, state, uid) && state != 'Z' && state != 'X';
}

bool processUid(pid_t pid, uid_t& uid) {
  char state = 0;
  return readStatus(pid, state, uid) && state != 'Z' && state != 'X';
}

std::string processProgramName(pid_t pid) {
  if (pid <= 0) return {};
  char buf[4096];
  const ssize_t n = ::readlink(procPath(pid, "exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    std::string exe(buf, static_cast<size_t>(n));
    // The kernel adds this to the link once the executable's file is unlinked: "/opt/x/run
    // (deleted)" must still give "run".
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
      exe.resize(exe.size() - deleted.size());
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? exe : exe.substr(slash + 1);
  }
  // The exe link cannot be read for some processes, such as another user's; comm can, but the
  // kernel cuts it to 15 characters.
  std::ifstream in(procPath(pid, "comm"));
  std::string comm;
  std::getline(in, comm);
  return comm;
}

bool isUsersProgram(pid_t pid, const std::string& programName) {
  uid_t uid = 0;
  if (!processUid(pid, uid) || uid != ::geteuid()) return false;
  return processProgramName(pid) == programName;
}

int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return -1;
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

bool processAliveByFd(int pidfd) {
  // A pidfd turns readable when its process exits, zombie or not.
  struct pollfd p = {pidfd, POLLIN, 0};
  // Zero timeout: this only looks and does not wait. A poll error also counts as not alive.
  return ::poll(&p, 1, 0) == 0;
}

std::vector<pid_t> flockHolders(const std::string& path) {
  std::vector<pid_t> pids;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return pids;
  std::ifstream in("/proc/locks");
  std::string line;
  // "1: FLOCK  ADVISORY  WRITE 1234 00:2a:5678 0 EOF"; blocked waiters carry "->" and hold nothing.
  while (std::getline(in, line)) {
    if (line.find("->") != std::string::npos) continue;
    std::istringstream s(line);
    std::string n, kind, mode, type, dev;
    long pid = 0;
    if (!(s >> n >> kind >> mode >> type >> pid >> dev) || kind != "FLOCK") continue;
    unsigned maj = 0, min = 0;
    unsigned long ino = 0;
    // Device numbers are hexadecimal and the inode decimal: "00:2a:5678" is major 0, minor 42,
    // inode 5678.
    if (std::sscanf(dev.c_str(), "%x:%x:%lu", &maj, &min, &ino) != 3) continue;
    if (ino == st.st_ino && maj == major(st.st_dev) && min == minor(st.st_dev) && pid > 0)
      pids.push_back(static_cast<pid_t>(pid));
  }
  // Some kernels list one holder more than once (a lock shared by forked descriptors, or sandboxes
  // that also show record locks here); callers want each holder once.
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  return pids;
}

}  // namespace qv::posix
