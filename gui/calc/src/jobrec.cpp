/*
 * Keeps the linked list of job records and turns the end of a job into the texts shown to the
 * user. ListEndRecord finds or creates the record for a finished list file and stores its status.
 * JobStatusMessage reads the record's pid as a state: negative means started but not announced,
 * positive running, zero ended. JobRecList owns its records, and a pointer to one is valid until
 * deleteJobRec removes it. The remaining functions parse the return text and build messages and
 * the runner's arguments.
 */
#include "qv/calc/jobrec.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "qv/jobs/result_warning.h"

namespace qv::calc {
namespace {

// A symbolic link is identified as itself, not as its target. On failure dev and ino are left as
// they were.
bool identity(const std::string& path, dev_t& dev, ino_t& ino) {
  struct stat st;
  if (path.empty() || ::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

std::string replaceName(std::string text, const std::string& name) {
  const size_t at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

// Device and inode decide when both paths can be examined, so two hard links to one file are
// equal; otherwise the texts must match exactly.
bool SameFile(const std::string& a, const std::string& b) {
  dev_t da = 0, db = 0;
  ino_t ia = 0, ib = 0;
  if (identity(a, da, ia) && identity(b, db, ib)) return da == db && ia == ib;
  return a == b;
}

JobRec* JobRecList::NewJobRec(int pid, const std::string& listPath, const char* name, void* listDoc) {
  JobRec* r = new (std::nothrow) JobRec;
  if (r == nullptr) return nullptr;
  r->pid = pid;
  r->listPath = listPath;
  identity(listPath, r->device, r->inode);
  r->name = name && *name ? name : "<unknown>";
  r->listDoc = listDoc;
  // Appending at the tail keeps creation order, so the searches return the oldest record that
  // matches.
  JobRec** tail = &head_;
  while (*tail) tail = &(*tail)->next;
  *tail = r;
  return r;
}

// Null deletes every record, so a lookup result must be checked before it is passed here. A
// pointer that is not in the list is ignored.
void JobRecList::deleteJobRec(JobRec* rec) {
  if (rec == nullptr) {
    while (head_) {
      JobRec* n = head_->next;
      delete head_;
      head_ = n;
    }
    return;
  }
  for (JobRec** p = &head_; *p; p = &(*p)->next)
    if (*p == rec) {
      *p = rec->next;
      delete rec;
      return;
    }
}

JobRec* JobRecList::findJobRecForFile(const std::string& path) const {
  dev_t dev = 0;
  ino_t ino = 0;
  const bool known = identity(path, dev, ino);
  for (JobRec* r = head_; r; r = r->next) {
    // Identity is compared only when both sides have one, and then the path text is not consulted:
    // a list file that was renamed is still found. A record holding 0 for both numbers falls back
    // to the path.
    if (known && (r->device != 0 || r->inode != 0)) {
      if (r->device == dev && r->inode == ino) return r;
    } else if (r->listPath == path) {
      return r;
    }
  }
  return nullptr;
}

// The sign counts: a record not yet announced holds -1234 and is not found under 1234 until
// JobStatusMessage turns it positive.
JobRec* JobRecList::findJobRecForPID(int pid) const {
  for (JobRec* r = head_; r; r = r->next)
    if (r->pid == pid) return r;
  return nullptr;
}

JobRec* JobRecList::findJobRecForListDocPtr(const void* doc) const {
  for (JobRec* r = head_; r; r = r->next)
    if (r->listDoc == doc) return r;
  return nullptr;
}

// The first line carries the code and the second the reason: "109 0" followed by "Nothing to do"
// stores 109 and that text. A first line without a leading number, or an empty second line, leaves
// the old field alone. Only null text gives 415.
int GetJobRetCode(NewSetup* s, const char* text) {
  if (text == nullptr) return 415;
  const char* nl = std::strchr(text, '\n');
  std::string first(text, nl ? static_cast<size_t>(nl - text) : std::strlen(text));
  if (first.size() > 1023) first.resize(1023);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  if (!first.empty() && s) {
    int code = 0, second = 0;
    if (std::sscanf(first.c_str(), "%d %d", &code, &second) >= 1) s->jobReturnCode = code;
  }
  if (nl && s) {
    const char* start = nl + 1;
    const char* end = std::strchr(start, '\n');
    std::string reason(start, end ? static_cast<size_t>(end - start) : std::strlen(start));
    if (!reason.empty() && reason.back() == '\r') reason.pop_back();
    if (!reason.empty()) SetSetupText(s->jobReturnReason, reason.substr(0, 131));
  }
  return 0;
}

ListEndMessage ComposeListEndMessage(const std::string& listName, int status,
                                     const std::vector<FinishedMolecule>& molecules) {
  // A job with nothing to do ran no molecule: their return codes are those of earlier jobs.
  if (status == 109) return {replaceName("There were no new tasks to perform for job \"%@\".", listName), "", 4};
  // Failed molecules are reported before the list's own status, so one failure is named even when
  // status is 0. The pointer last is read only where the count is exactly 1, so it points at that
  // one molecule.
  int failed = 0;
  const FinishedMolecule* last = nullptr;
  for (const FinishedMolecule& m : molecules)
    if (m.returnCode != 0) ++failed, last = &m;
  const std::string details = "Display the output window for details.";
  if (failed == 1) return {"Job \"" + last->name + "\" terminated with \"" + last->reason + "\".", details, 5};
  if (failed > 1)
    return {std::to_string(failed) + " molecules in list \"" + listName + "\" terminated with error conditions.",
            details, 5};
  int warned = 0;
  for (const FinishedMolecule& m : molecules)
    if (m.returnCode == 0 && qv::jobs::IsResultWarning(m.reason)) ++warned, last = &m;
  if (status == 0 && warned == 1)
    return {"Job \"" + last->name + "\" completed with \"" + last->reason + "\".", details, 4};
  if (status == 0 && warned > 1)
    return {std::to_string(warned) + " molecules in list \"" + listName + "\" completed at a saddle point.", details,
            4};
  if (status == 0) return {replaceName("Analysis for job \"%@\" has completed.", listName), "", 4};
  return {"List \"" + listName + "\" failed with error code [" + std::to_string(status) + "].", details, 5};
}

std::string ListReopenFailedMessage(const std::string& listName, int error) {
  return "List \"" + listName + "\" completed, but returned OS error code [" + std::to_string(error) +
         "] while reopening.";
}

std::string ListCompletedMessage(const std::string& listName) { return "List \"" + listName + "\" has completed"; }

std::string ListStartedMessage(const std::string& listName) { return " List \"" + listName + "\" has started."; }

// Changes the record: a start is announced once, because the sign of pid is flipped here. With pid
// 0 the caller is told through deleteRecord to drop the record, which this function does not do
// itself.
JobStatusText JobStatusMessage(JobRec& r) {
  JobStatusText t;
  if (r.pid < 0) {
    t.shown = true;
    t.text = {ListStartedMessage(r.name), "", 3};
    r.pid = -r.pid;
  } else if (r.pid == 0) {
    t.shown = true;
    t.deleteRecord = true;
    if (r.status == 0) t.text = {"Job \"" + r.name + "\" has completed.", "", 4};
    else if (r.status == 109) t.text = {"There were no new tasks to perform for job \"" + r.name + "\".", "", 4};
    else
      t.text = {"Job \"" + r.name + "\" terminated with errors.",
                "For more information, please reopen \"" + r.name + "\" and choose Output from the Display menu.", 5};
  }
  return t;
}

// The name is that of the enclosing folder without its last extension: "/jobs/water.set/data"
// gives "water". A path without a folder, or directly under the root, gives an empty name.
std::string ListNameOfListFile(const std::string& listPath) {
  const size_t slash = listPath.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return {};
  std::string folder = listPath.substr(0, slash);
  const size_t up = folder.find_last_of('/');
  folder = up == std::string::npos ? folder : folder.substr(up + 1);
  const size_t dot = folder.rfind('.');
  return dot == std::string::npos || dot == 0 ? folder : folder.substr(0, dot);
}

JobRec* ListEndRecord(JobRecList& jobs, const std::string& listPath, int status, int runnerPid,
                      void* (*openListFor)(const std::string&, std::string&, void*), void* context,
                      const JobLog& log) {
  auto note = [&](const std::string& line) {
    if (log) log(line);
  };
  if (JobRec* r = jobs.findJobRecForFile(listPath)) {
    r->status = status;
    note("BGListEnd: matched open JobRec for " + listPath + "\n");
    return r;
  }
  std::string name;
  if (void* doc = openListFor ? openListFor(listPath, name, context) : nullptr) {
    JobRec* r = jobs.NewJobRec(runnerPid, listPath, name.c_str(), doc);
    if (r) r->status = status;
    note("BGListEnd: matched [reopened] list " + listPath + "\n");
    return r;
  }
  note("BGListEnd: no matches found for " + listPath + "\n");
  name = ListNameOfListFile(listPath);
  if (name.empty()) note("BGListEnd: paths failed too\n");
  // Pid 0 makes JobStatusMessage report this record as ended and ask for its deletion; an empty
  // name becomes "<unknown>" in NewJobRec.
  JobRec* r = jobs.NewJobRec(0, listPath, name.c_str(), nullptr);
  if (r) r->status = status;
  return r;
}

bool ArchitectureUnknown(const std::string& a) { return strncasecmp(a.c_str(), "Unknown", 7) == 0; }

std::pair<std::string, std::string> UnknownArchitectureAlert() {
  return {"Quorvel KN can't determine which processor is in your computer. You can select a default type by holding "
          "down the Option key and choosing Setup->Submit.",
          "Please report this message and your computer model to the Quorvel support desk so we can detect this "
          "processor type in a future version."};
}

std::string SubmitErrorMessage(int error) {
  return "Error " + std::to_string(error) + " occurred during the submittal request.";
}

std::vector<std::string> BatchwellArgv(const std::string& runnerPath, const std::string& listPath, pid_t appPid,
                                       const std::string& architecture, int monitorPort) {
  std::vector<std::string> argv = {runnerPath, listPath, "-g", std::to_string(appPid)};
  if (!architecture.empty()) {
    argv.push_back("-r");
    argv.push_back(architecture);
  }
  argv.push_back("-m");
  argv.push_back(std::to_string(monitorPort));
  return argv;
}

}  // namespace qv::calc#include "qv/jobs/result_warning.h"

