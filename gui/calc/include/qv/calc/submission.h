// Submitting a saved list: the link with the job monitor, the start of the list runner and the
// job record that follows it. Failures stay failures: no record, documents writable again, and
// the alert's text. Qt-free.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "qv/calc/jobrec.h"

namespace qv::calc {

// Sends "GUIPID" with this process's id and the application's server port to the monitor.
int RegisterFEWithMonitor(int monitorPort, int serverPort);
// Finds or starts this user's monitor (runners' discovery, no process listing by name), learns
// its port and registers; 0 with *monitorPort, else the discovery's or the registration's error.
int EstablishFEMonitorConnection(const std::string& sharedSupport, int serverPort, int* monitorPort);

struct SubmitOutcome {
  int error = 0;        // 0: the runner started and detached
  std::string alert;    // the alert to show when something failed (empty: none)
  JobRec* record = nullptr;
  pid_t child = 0;      // the runner's first process, waited for until it detached (0: none)
  int rawStatus = 0;    // its wait status as the system reported it
};
// The debug-log line of that wait.
std::string SubmitWaitLogLine(const SubmitOutcome& outcome);

// Starts <sharedSupport>/Batchwell for the saved list. markSubmitted(true) hands the documents to
// the job before the start; markSubmitted(false) gives them back when it fails.
SubmitOutcome ExecBGJob(JobRecList& jobs, const std::string& sharedSupport, const std::string& listPath,
                        const std::string& listName, void* listDoc, const std::string& architecture, int monitorPort,
                        const std::function<void(bool submitted)>& markSubmitted);

// The whole submission after the list was saved: refuses an unknown architecture, connects to the
// monitor, then starts the runner.
SubmitOutcome SubmitSavedList(JobRecList& jobs, const std::string& sharedSupport, const std::string& listPath,
                              const std::string& listName, void* listDoc, const std::string& architecture,
                              int serverPort, const std::function<void(bool submitted)>& markSubmitted);

}  // namespace qv::calc
