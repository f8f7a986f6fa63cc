#pragma once

#include "qv/common/backend_run.h"

namespace qv::semiemp {

// Runs one semi-empirical step on the job directory named by the logical files: deck, MOPAC in a
// scratch folder, archive and property archive. Ends the process through the back-end exit.
[[noreturn]] void runSemiempJob(qv::common::BackendRun& run, int argc, char** argv);

}  // namespace qv::semiemp
