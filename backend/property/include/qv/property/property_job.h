#pragma once

#include "qv/common/backend_run.h"

#include <string>

namespace qv::property {

// Runs the properties step of the job directory named by the logical files (deck, archive,
// property archive) and ends the process through the back-end exit with its status.
[[noreturn]] void runPropertyJob(qv::common::BackendRun& run, int argc, char** argv);
// The same step inside the caller's process, over its run, nothing ended: the analyses' output
// goes to unit 6 (opened on OUT when it names a file, left open) through the messages' sink, which
// stays set to it; the property archive is written. Returns the status the program would end with
// and sets its reason.
int runPropertySteps(qv::common::BackendRun& run, std::string& reason);

}  // namespace qv::property
