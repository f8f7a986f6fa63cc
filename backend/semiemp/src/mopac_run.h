// Running MOPAC in a scratch folder of the job directory (the shared outside-program routines),
// and its own error lines.
#pragma once

#include <string>
#include <vector>

#include "qv/engines/common/outside_program.h"

namespace qv::semiemp {

using engines::common::findOnPath;
using engines::common::makeScratch;
using engines::common::readNoFollow;
using engines::common::writeText;
using MopacRun = engines::common::ProgramRun;

// Runs program on "job.mop" in folder (the current directory of the child). The environment is
// ours. stopRequested is polled while waiting; when it turns true the child gets SIGTERM.
MopacRun runMopac(const std::string& program, const std::string& folder, bool (*stopRequested)());

// MOPAC's own error lines from its output text: the lines of its box of termination messages
// other than the normal-end line, and lines that say ERROR.
std::vector<std::string> mopacErrorLines(const std::string& output);

}  // namespace qv::semiemp
