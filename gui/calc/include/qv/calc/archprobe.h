// The back-end architecture the application's jobs run with, read once at start-up from the
// processor probe's verbose output, and the folders the submit options offer. Qt-free.
#pragma once

#include <string>
#include <vector>

namespace qv::calc {

struct ArchChoice {
  std::string backEnd = "G4";  // passed to the list runner with -r (at most 8 characters)
  std::string monitor = "G4";  // the processor text of the monitor window (at most 19)
};

// Reads the probe's output: a first line naming Intel gives the fourth line as the processor text
// and the fifth as the choice; "Mac OSX" gives G3 for both; anything else P4 and Intel.
void ParseArchProbe(const std::string& output, ArchChoice& choice);

// Runs <sharedSupport>/qv_arch -v by argument vector (no shell) and reads its output into choice.
// 0 or the probe's exit status; a probe that is not executable leaves choice alone and answers
// the errno of the check.
int RunArchProbe(const std::string& sharedSupport, ArchChoice& choice);

// The architecture folders under SharedSupport (folders only, links not followed), sorted.
std::vector<std::string> ListArchitectureFolders(const std::string& sharedSupport);

// The monitor window's "wall/CPU" text from microsecond times (wall end 0: still running, now
// counts). The truncations show an exact minute as "60.00" seconds.
std::string TimeToString(double wallStart, double wallEnd, double now, double baseCpu, double accumulatedCpu);

}  // namespace qv::calc
