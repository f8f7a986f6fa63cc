// The runner programs as functions: each programs/<program>/main.cpp only calls its entry point.
#pragma once

namespace qv::runners {

// Batchwell <list>/listoutput [-i] [-m port] [-g pid] [-r arch]: runs the molecules of a list.
int batchwellMain(int argc, char** argv);
// Stepwell: runs the command list of one molecule.
int stepwellMain(int argc, char** argv);
// qv_subjob run <directory> <runner> [arguments...] | updfld <port> <payload>.
int subjobMain(int argc, char** argv);

}  // namespace qv::runners
