// Watching a running back end: the progress line it keeps in "progress" of the working
// directory and the CPU time it has used so far go to the step's monitor record while it runs,
// so that a long step (optimisation cycles, frequency displacements, conformer trials) shows
// where it is.
#pragma once

#include <sys/types.h>

#include <string>

namespace qv::runners {

// The file a back end's progress line is kept in, inside its working directory.
inline constexpr const char* kStepProgressFile = "progress";

// The first line of the working directory's progress file; empty when there is none.
std::string ReadStepProgress(const std::string& workDir);
// Removes it: before a step starts, so that nothing of an earlier step is shown.
void ClearStepProgress(const std::string& workDir);

class StepWatch {
 public:
  // port null: no monitor. A monitor lost while the step runs is looked up again (or started
  // from runnerDir) at the next poll, and port follows it, so the record does not stay frozen
  // until the next molecule. kind: the step record's DESC2 ("Geometry Optimization"), which the
  // progress line replaces while the step runs.
  StepWatch(std::string workDir, std::string* port, std::string runnerDir, std::string stepKey, std::string kind,
            pid_t child);
  // Sends what changed since the last call: DESC2 with the progress line, and the CPU time used
  // since (ACCCPU, added to the step, its molecule and its list).
  void poll();
  // After the child was reaped with its user CPU time: the CPU time still to be accounted, and
  // the record's DESC2 set back to the kind. Removes the progress file.
  void finish(long& userSeconds, long& userMicros);

 private:
  int send(const char* verb, const std::string& payload, std::string* reply);

  std::string workDir_;
  std::string* port_;
  std::string runnerDir_, key_, kind_, shown_;
  pid_t child_;
  long long reportedMicros_ = 0;
};

}  // namespace qv::runners
