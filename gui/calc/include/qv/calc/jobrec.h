// The application's records of list jobs, the return code of a finished molecule, the texts
// that announce a job's end, and the list runner's argument vector. Qt-free.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "qv/calc/setup.h"

namespace qv::calc {

// Where job control writes its debug-log lines (the application passes its log; none: no lines).
using JobLog = std::function<void(const std::string& line)>;

// One list job. pid < 0: just started (minus the child's id); > 0: runs for a list this
// application has open; 0: finished, its list not open here.
struct JobRec {
  int pid = 0;
  std::string listPath;
  dev_t device = 0;  // identity of the list file when it was recorded (0, 0: it did not exist)
  ino_t inode = 0;
  std::string name;  // "<unknown>" when none was given
  int status = 0;    // the list runner's exit status, reported at the end
  void* listDoc = nullptr;
  JobRec* next = nullptr;
};

// The records of this application, in order of creation. Main thread only.
class JobRecList {
 public:
  JobRecList() = default;
  JobRecList(const JobRecList&) = delete;
  JobRecList& operator=(const JobRecList&) = delete;
  ~JobRecList() { deleteJobRec(nullptr); }

  // Appends a record (name null or empty: "<unknown>"); null when memory runs out.
  JobRec* NewJobRec(int pid, const std::string& listPath, const char* name, void* listDoc);
  // Unlinks and frees one record; null frees them all.
  void deleteJobRec(JobRec* rec);
  // The first record for the same file (device and inode; the path when either is gone), pid or
  // document; null when none.
  JobRec* findJobRecForFile(const std::string& path) const;
  JobRec* findJobRecForPID(int pid) const;
  JobRec* findJobRecForListDocPtr(const void* doc) const;
  JobRec* head() const { return head_; }

 private:
  JobRec* head_ = nullptr;
};

// Two paths name the same file (device and inode, links not followed); equal paths when either
// cannot be looked at.
bool SameFile(const std::string& a, const std::string& b);

// Reads a molecule file's return-code section into the set-up: the first integer of the first
// line, the second line (cut to 131 characters) as the reason. Empty lines change nothing.
// 415 for no text, else 0.
int GetJobRetCode(NewSetup* setup, const char* text);

// A molecule of a finished list as its reloaded file says.
struct FinishedMolecule {
  std::string name;
  int returnCode = 0;
  std::string reason;
};
// What the job status window says and plays at the end of a list job.
struct ListEndMessage {
  std::string message;
  std::string detail;  // empty: none
  int sound = 0;       // 4 success, 5 failure
};
// Runner status 109 means there was nothing new to do.
ListEndMessage ComposeListEndMessage(const std::string& listName, int runnerStatus,
                                     const std::vector<FinishedMolecule>& molecules);
std::string ListReopenFailedMessage(const std::string& listName, int error);
std::string ListCompletedMessage(const std::string& listName);
std::string ListStartedMessage(const std::string& listName);

// The job status window's texts for a record: a start (pid < 0: the pid turns positive), or the
// end of a list not open here (pid 0). A positive pid is the open list's end, which the list
// clean-up composes; nothing is returned for it.
struct JobStatusText {
  bool shown = false;
  ListEndMessage text;
  bool deleteRecord = false;
};
JobStatusText JobStatusMessage(JobRec& rec);

// The end of a list reported by the monitor: the record of that list file gets the status; else
// an open list document (found by openListFor, may be null) gets a new record with the runner's
// pid; else a record with pid 0 named after the list's folder. The record to announce. Which of
// the three it was is logged ("BGListEnd: ...").
JobRec* ListEndRecord(JobRecList& jobs, const std::string& listPath, int status, int runnerPid,
                      void* (*openListFor)(const std::string& listPath, std::string& name, void* context),
                      void* context, const JobLog& log = {});
// The name of a list from its list file's path: the folder that holds it, without extension.
std::string ListNameOfListFile(const std::string& listPath);

// An architecture choice beginning "Unknown" (any case) cannot be submitted.
bool ArchitectureUnknown(const std::string& architecture);
// The alert for it: message and informative text.
std::pair<std::string, std::string> UnknownArchitectureAlert();
// The alert when the runner could not be started.
std::string SubmitErrorMessage(int error);

// The list runner's argument vector: list path, -g and the application's pid, -r and the
// architecture (left out when empty: an empty -r finds no back ends), -m and the monitor's port.
std::vector<std::string> BatchwellArgv(const std::string& runnerPath, const std::string& listPath, pid_t appPid,
                                       const std::string& architecture, int monitorPort);

}  // namespace qv::calc
