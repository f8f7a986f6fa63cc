// What both job runners share: their debug log, the runner directory, the date text, waiting
// for a child while signals arrive through a signalfd, and sending monitor transactions.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace qv::runners {

// Opens the debug log named by a preference value: empty none, "console" standard output, else
// the file (standard output when it cannot be opened).
std::FILE* OpenRunnerLog(const std::string& value);
// "[<tag> <pid>]<date>: <message>"; flushed unless standard output. Returns the message length.
int RunnerLogMsg(std::FILE* log, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int RunnerLogMsgV(std::FILE* log, const char* tag, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// One monitor transaction to the local monitor on port: 1 when there is no port (monitor use
// off), else the client's result. Without wait the reply is not read.
int SendRunnerXaction(const std::string& port, const char* verb, const std::string& payload,
                      std::string* reply, bool wait);
// The same for a runner that must outlive its monitor: when the monitor cannot be reached, it is
// looked up again (or started from folder) and the transaction sent once more. port follows the
// monitor found, and QV_MONITOR_PORT_STR with it, so the programs started later reach it too.
// After a failed look-up the next ones wait kMonitorRetryPauseMs, so a run without any monitor
// is not slowed at every transaction.
inline constexpr int kMonitorRetryPauseMs = 30000;
int SendRunnerXactionRecovering(std::string& port, const std::string& folder, const char* verb,
                                const std::string& payload, std::string* reply, bool wait);

// The directory of the running program (from /proc/self/exe), so a runner started through a
// link or a relative path still finds the back ends installed beside it.
std::string RunnerDirectory(const char* argv0);
// The date text of the runners' lines.
std::string RunnerDate();
// Seconds and microseconds of the wall clock.
void WallClock(long& seconds, long& micros);
// A monitor time field of the wall clock now: NAME="seconds~microseconds".
std::string RunnerTimeField(const char* name);

// The status a back end wrote at the start of its return-code file (" %4d %d %3d %s"): true with
// it, false when there is no regular file there or its first field is no number. Links are not
// followed.
bool ReadReturnFileStatus(const std::string& path, int& status);

// After a step of a molecule that succeeded: a warning in its return-code file is kept in note;
// a later step's plain success gets the note as its reason again, so the molecule ends with it.
// The file is rewritten beside itself; links are not followed.
void CarryResultWarning(const std::string& path, std::string& note);

// Opens a file a back end left for reading: only a regular file, never through a link (nullptr
// otherwise), so a link or a pipe in a working directory cannot bring in what lies elsewhere.
std::FILE* OpenWorkFileForReading(const std::string& path);

// How long a back end asked to stop with SIGTERM has before SIGKILL: 10 s, or
// $QV_STEP_TERM_GRACE_MS when it is positive. The application's Stop Molecule keeps the same.
int TerminationGraceMs();

// The list runner gives each molecule runner the write end of a pipe, on the descriptor this
// variable names, for the reason of a failure the molecule file cannot hold (its results could not
// be packed): one line, read once the molecule runner has ended.
inline constexpr const char* kRunnerReasonFdVariable = "QV_RUNNER_REASON_FD";
inline constexpr int kRunnerReasonFd = 3;

// Blocks SIGTERM and SIGCHLD and returns a signalfd that reports them (-1 on failure).
int OpenRunnerSignals();
// Reads the pending signals without waiting: sets term when a SIGTERM came.
void DrainRunnerSignals(int signalFd, bool& term, bool* child = nullptr);

}  // namespace qv::runners
