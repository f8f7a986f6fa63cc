#pragma once

namespace qv::property {

// Runs the properties step of the job directory named by the logical files (deck, archive,
// property archive) and ends the process through the back-end exit with its status.
[[noreturn]] void runPropertyJob(int argc, char** argv);

}  // namespace qv::property
