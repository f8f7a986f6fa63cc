// The runner programs as functions: each programs/<program>/main.cpp only calls its entry point.
#pragma once

namespace qv::runners {

// Batchwell <list>/listoutput [-i] [-m port] [-g pid] [-r arch]: runs the molecules of a list.
int batchwellMain(int argc, char** argv);
// Stepwell: runs the command list of one molecule.
int stepwellMain(int argc, char** argv);
// Set by Batchwell for the Stepwell it starts: its own pid and its list file, so that a molecule
// runner that outlives a killed list runner can close the list output.
inline constexpr const char* kListRunnerVariable = "QUORVEL_LIST_RUNNER";
inline constexpr const char* kListFileVariable = "QUORVEL_LIST_FILE";
// qv_subjob run <directory> <runner> [arguments...] | updfld <port> <payload>.
int subjobMain(int argc, char** argv);

}  // namespace qv::runners
