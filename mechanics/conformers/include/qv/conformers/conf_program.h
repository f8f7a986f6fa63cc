// The conformer-search back end as one call: start-up on the job directory, the search, the
// reports, and the end through the back-end exit with the job's status.
#pragma once

namespace qv::conformers {

// Runs qv_conf on its command line (the job path is the first argument that is not an option).
int runConfProgram(int argc, char** argv);

}  // namespace qv::conformers
