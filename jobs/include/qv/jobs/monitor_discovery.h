// Finding the user's job monitor and starting one. The monitor of a runtime directory holds a flock
// on "QuorvelJobMonitor.lock" there and writes its port to "QuorvelJobMonitor_<pid>" beside it;
// discovery trusts a process only when it holds that lock, is alive, is the user's and runs the
// monitor program. No process listing, no shell; another directory's monitor is never taken.
#pragma once

#include <sys/types.h>

#include <string>

namespace qv::jobs {

inline constexpr const char* kMonitorProgramName = "QuorvelJobMonitor";
// How long discovery waits for a monitor it has started to publish its port.
inline constexpr int kMonitorStartWaitMs = 10000;

// Paths in the per-user runtime directory. 0 or the runtime directory's errno value.
int MonitorLockFilePath(std::string& path);
int MonitorPortFilePath(pid_t monitorPid, std::string& path);
// Reads the port file of a monitor (a decimal port and "\n"; never follows a link). 0 with the port,
// or an errno value (EINVAL for content that is not a port).
int ReadMonitorPortFile(pid_t monitorPid, int& port);

// The process id of the running monitor of this runtime directory, or 0.
void findMonitorPID(pid_t& processId);
// 0 with the running monitor's process id; else starts "<folder>/QuorvelJobMonitor" (no arguments)
// and returns 1 with the started child's id (0 when it could not be started).
int findOrLaunchMonitor(const std::string& folder, pid_t& processId);
// 0 with the monitor's port (starting one from folder when none runs, then waiting up to
// kMonitorStartWaitMs for its port file), or -43 with port 0.
int EstablishMonitorConnection(const std::string& folder, int& port);

}  // namespace qv::jobs
