// Running an outside program for an engine: found on PATH, started without a shell in a scratch
// folder of the job directory, waited for; a termination request that reached only us is passed
// on to it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::engines::common {

// The first executable program in the absolute folders of path (a PATH value); empty when there
// is none.
std::string findOnPath(const std::string& program, const char* path);

struct ProgramCall {
  std::string program;                // its path
  std::vector<std::string> arguments;  // after the program's own name
  std::string folder;                 // the child's current directory
  std::string outputPath;             // standard output and error go here (appended); empty: /dev/null
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child's environment
  std::vector<std::string> unset;     // removed from it
  // Standard input is a pipe we hold open until the child has ended, so that a child which
  // watches it can tell when we are gone (killed) and end too; otherwise /dev/null.
  bool lifeline = false;
  // Called about twice a second while the child runs (to follow its output as it grows).
  std::function<void()> whileRunning{};
};

struct ProgramRun {
  bool started = false;
  int exitStatus = -1;      // when it ended normally
  int signal = 0;           // when a signal ended it
  bool terminated = false;  // a termination request arrived while it ran
  std::string startError;
};

// Runs the call and waits for it. stopRequested is polled while waiting; when it turns true the
// child gets SIGTERM.
ProgramRun runProgram(const ProgramCall& call, bool (*stopRequested)());

// The whole file, opened without following a link; empty when it cannot be read.
std::string readNoFollow(const std::string& path);
// The rest of an open file, then closes it ("" for a negative descriptor).
std::string readAndClose(int fd);

// A fresh scratch folder (an earlier one of the same name is removed, links not followed);
// 0 or an errno value.
int makeScratch(const std::string& folder);

// The scratch folder inside the job directory, as an absolute path: an empty job directory (an
// input file named without a folder) is the current one, never the root.
std::string scratchFolder(const std::string& jobDirectory, const std::string& name);

// Writes text to a new file (no link followed); 0 or the errno of the failure.
int writeText(const std::string& path, const std::string& text);

}  // namespace qv::engines::common
