#include "qv/calc/submission.h"

#include <unistd.h>

#include "qv/calc/jobproc.h"
#include "qv/jobs/monitor_client.h"
#include "qv/jobs/monitor_discovery.h"

using qv::jobs::EstablishMonitorConnection;
using qv::jobs::SendXactionToSocketNoWait;

namespace qv::calc {

int RegisterFEWithMonitor(int monitorPort, int serverPort) {
  const std::string payload = std::to_string(::getpid()) + "|" + std::to_string(serverPort) + "\n";
  const std::string port = std::to_string(monitorPort).substr(0, 9);
  return SendXactionToSocketNoWait("127.0.0.1", port.c_str(), "GUIPID", payload.c_str(),
                                   static_cast<int64_t>(payload.size()));
}

int EstablishFEMonitorConnection(const std::string& sharedSupport, int serverPort, int* monitorPort) {
  int port = 0;
  if (monitorPort) *monitorPort = 0;
  if (const int st = EstablishMonitorConnection(sharedSupport, port)) return st;
  if (const int st = RegisterFEWithMonitor(port, serverPort)) return st;
  if (monitorPort) *monitorPort = port;
  return 0;
}

SubmitOutcome ExecBGJob(JobRecList& jobs, const std::string& sharedSupport, const std::string& listPath,
                        const std::string& listName, void* listDoc, const std::string& architecture, int monitorPort,
                        const std::function<void(bool)>& markSubmitted) {
  SubmitOutcome out;
  if (markSubmitted) markSubmitted(true);
  pid_t child = 0;
  out.error = StartListRunner(BatchwellArgv(sharedSupport + "/Batchwell", listPath, ::getpid(), architecture, monitorPort),
                              &child, &out.rawStatus);
  out.child = child;
  if (out.error != 0) {
    if (markSubmitted) markSubmitted(false);
    out.alert = SubmitErrorMessage(out.error);
    return out;
  }
  out.record = jobs.NewJobRec(-child, listPath, listName.c_str(), listDoc);
  if (out.record == nullptr) out.error = -108, out.alert = SubmitErrorMessage(-108);
  return out;
}

std::string SubmitWaitLogLine(const SubmitOutcome& o) {
  return "SubmitJob: wait finished (" + std::to_string(o.child) + "), raw status int from process was " +
         std::to_string(o.rawStatus) + "\n";
}

SubmitOutcome SubmitSavedList(JobRecList& jobs, const std::string& sharedSupport, const std::string& listPath,
                              const std::string& listName, void* listDoc, const std::string& architecture,
                              int serverPort, const std::function<void(bool)>& markSubmitted) {
  SubmitOutcome out;
  if (ArchitectureUnknown(architecture)) {
    out.error = -1;
    out.alert = UnknownArchitectureAlert().first;
    return out;
  }
  int port = 0;
  if (const int st = EstablishFEMonitorConnection(sharedSupport, serverPort, &port)) {
    out.error = st;
    out.alert = "Quorvel KN was unable to make a connection to the Quorvel Job Monitor.";
    return out;
  }
  return ExecBGJob(jobs, sharedSupport, listPath, listName, listDoc, architecture, port, markSubmitted);
}

}  // namespace qv::calc
