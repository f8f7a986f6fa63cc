// Process facts read from /proc instead of a ps pipeline, process-exit watches through pidfds,
// and who holds a flock on a file (from /proc/locks). GUI-free; never prints or exits.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::posix {

// /proc can be listed (false when it is not mounted or not readable).
bool procAvailable();
// The process exists (a zombie counts as gone).
bool processAlive(pid_t pid);
// Real uid of a live process; false when it is gone or unreadable.
bool processUid(pid_t pid, uid_t& uid);
// The base name of the program a process runs (its executable, " (deleted)" removed; the kernel's
// command name when the executable cannot be read). Empty when the process is gone.
std::string processProgramName(pid_t pid);
// A live process of the effective user running the named program.
bool isUsersProgram(pid_t pid, const std::string& programName);

// pidfd_open(2): a close-on-exec descriptor that becomes readable when the process exits; -1 with
// errno on failure. processAliveByFd says whether the process behind it still runs.
int pidfdOpen(pid_t pid);
bool processAliveByFd(int pidfd);

// Processes holding a flock (shared or exclusive) on the file at path, from /proc/locks.
std::vector<pid_t> flockHolders(const std::string& path);

}  // namespace qv::posix
