// The conformer-search back end as one call: start-up on the job directory, the search, the
// reports, and the end through the back-end exit with the job's status.
#pragma once

#include "qv/common/backend_run.h"

#include <string>

namespace qv::conformers {

// The molecule runner's check of a keyword line before a molecule's first step: why it would refuse
// the line ("" when it would run it), given the atoms by atomic number (104 entries) and the
// multiplicity. The program gives it (the runner's library sits above this one); without it the
// sub-jobs' words are checked by the runner only.
using SubJobKeywordCheck = std::string (*)(const std::string& keywords, const int* atomCounts, int multiplicity);
void setSubJobKeywordCheck(SubJobKeywordCheck check);

// Runs qv_conf on its command line (the job path is the first argument that is not an option).
int runConfProgram(qv::common::BackendRun& run, int argc, char** argv);

}  // namespace qv::conformers
