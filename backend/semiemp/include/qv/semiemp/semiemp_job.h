#pragma once

namespace qv::semiemp {

// Runs one semi-empirical step on the job directory named by the logical files: deck, MOPAC in a
// scratch folder, archive and property archive. Ends the process through the back-end exit.
[[noreturn]] void runSemiempJob(int argc, char** argv);

}  // namespace qv::semiemp
