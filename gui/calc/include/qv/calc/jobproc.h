// The processes of the application's jobs: starting the list runner by argument vector, the
// rule for which processes the monitor window may signal, Stop Molecule, and process facts read
// from /proc (never ps). Qt-free.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::calc {

// Starts the list runner and waits for the first process, which detaches the job and exits.
// 0 when it started and that process exited with 0; else the spawn's errno, the exit status, or
// -1 for a process ended by a signal. child (may be null) gets the first process's id, rawStatus
// (may be null) the wait status as the system reported it.
int StartListRunner(const std::vector<std::string>& argv, pid_t* child, int* rawStatus = nullptr);

// The parent pid and the CPU time (user + system, in clock ticks) of a live process.
bool ProcessStat(pid_t pid, pid_t& parent, unsigned long long& cpuTicks);
// The CPU time of a process as "M:SS.hh"; empty when it is gone.
std::string ProcessCpuText(pid_t pid);
// The CPU-time text of a tick count.
std::string CpuTicksText(unsigned long long ticks, long ticksPerSecond);
// Live children of a process, from /proc.
std::vector<pid_t> ChildProcesses(pid_t pid);

// Whether a monitor row's process may be signalled: a live process of this user that is the
// list's runner (running Batchwell) or lies inside a Stepwell tree below that runner.
bool MaySignalJobProcess(pid_t target, pid_t batchwellPid);

// Stop Molecule: SIGTERM now, SIGKILL once the runners' grace has passed if it still runs. The
// process is held by a pidfd so a reused pid is never signalled.
// The grace between the two signals: the runners' own (TerminationGraceMs).
int StopGraceMs();

// Start List: the list runner of this user, alive, gets a slot of the list quota at once (its
// record in the list-runner table becomes running). 0; ESRCH for a process that is not such a
// runner, which is left alone; or the table's errno value.
int StartListNow(pid_t batchwellPid);

class StopRequest {
 public:
  StopRequest() = default;
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;
  StopRequest(StopRequest&& o) noexcept : pidfd_(o.pidfd_) { o.pidfd_ = -1; }
  ~StopRequest();
  // 0, or -1 when the process may not be signalled (nothing is sent).
  int start(pid_t target, pid_t batchwellPid);
  // Sends SIGKILL when the process still runs; call after the grace. True when it was sent.
  bool finish();
  bool running() const;

 private:
  int pidfd_ = -1;
};

}  // namespace qv::calc
