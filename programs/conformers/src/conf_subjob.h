// Back-end sub-jobs of the conformer program: the molecule runner started with an argument
// vector (no shell), its exit mapped to the program's results, and the monitor's progress text.
#pragma once

#include <string>
#include <vector>

namespace qv::inline conf {

// The runner's command line for a packed molecule: runner, tempMol path, "-h" and the monitor
// key when there is one and a monitor port, "-d" and the progress text, "-r" and the architecture
// when given.
std::vector<std::string> subJobArguments(const std::string& programDir, const std::string& tempMol,
                                         const std::string& monitorKey, bool monitorPort,
                                         const std::string& progress, const std::string& arch);
// Starts argv[0] with posix_spawn and waits (again after an interruption). 0 for exit 0, -33 for
// exit 2 or 13 (the run did not converge), -10 for any other exit, a signal, or a program that
// cannot be started.
int runSubJobProcess(const std::vector<std::string>& argv);
// The UPDFLD payload that replaces the step's DESC2 text: the key padded with ":0000" groups to
// exactly 62 characters (a longer key stays whole), then DESC2="text" and a newline.
std::string progressPayload(const std::string& monitorKey, const std::string& text);

}  // namespace qv::inline conf
