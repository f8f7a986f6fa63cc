// Running MOPAC: found on PATH, started without a shell in a scratch folder of the job directory,
// waited for; a termination request reaches it through the process group (and is passed on when
// it reached only us).
#pragma once

#include <string>
#include <vector>

namespace qv::semiemp {

// The first executable "mopac" in the folders of path (a PATH value); empty when there is none.
std::string findOnPath(const std::string& program, const char* path);

struct MopacRun {
  bool started = false;
  int exitStatus = -1;  // when it ended normally
  int signal = 0;       // when a signal ended it
  bool terminated = false;  // a termination request arrived while it ran
  std::string startError;
};

// Runs program on "job.mop" in folder (the current directory of the child). The environment is
// ours. stopRequested is polled while waiting; when it turns true the child gets SIGTERM.
MopacRun runMopac(const std::string& program, const std::string& folder, bool (*stopRequested)());

// MOPAC's own error lines from its output text: the lines of its box of termination messages
// other than the normal-end line, and lines that say ERROR.
std::vector<std::string> mopacErrorLines(const std::string& output);

// The whole file, opened without following a link; empty when it cannot be read.
std::string readNoFollow(const std::string& path);

// A fresh scratch folder (an earlier one of the same name is removed, links not followed);
// 0 or an errno value.
int makeScratch(const std::string& folder);

}  // namespace qv::semiemp
