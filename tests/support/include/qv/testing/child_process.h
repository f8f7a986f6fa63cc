// Child processes for tests: a program run to its end with a time-out and a scheduled signal,
// or one held open while the test reads its output and signals it. Always posix_spawn with an
// argument vector, never a shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

namespace fs = std::filesystem;

struct RunOptions {
  std::vector<std::string> args;  // argv[1..]; argv[0] is the program path
  // Set in the program's environment on top of this process's (replacing a variable of the same
  // name).
  std::vector<std::pair<std::string, std::string>> env;
  fs::path workingDirectory;  // empty: this process's
  // When the program runs longer, its whole process group is killed with SIGKILL. Zero: no limit.
  std::chrono::milliseconds timeout{0};
  // Sent once to the program (not its group) when signalAfter has passed since the start, or when
  // the file signalWhenExists appears (holding the text signalWhenHolds, when that is set) —
  // whichever of the two is set comes first.
  int signal = 0;
  std::chrono::milliseconds signalAfter{0};
  fs::path signalWhenExists;
  std::string signalWhenHolds;
};

struct RunResult {
  bool started = false;  // false: the program could not be started (spawnError is the errno)
  int spawnError = 0;
  bool exited = false;   // ended by exit; exitStatus holds its status
  int exitStatus = -1;
  int termSignal = 0;    // the signal that ended it, when it did not exit
  bool timedOut = false; // killed because it passed RunOptions::timeout
  bool signalSent = false;
  std::string out;       // standard output
  std::string err;       // standard error
};

// Starts the program with posix_spawn (standard input /dev/null, in a process group of its own),
// collects its output while it runs, and waits for it to end.
RunResult run(const fs::path& program, const RunOptions& options = {});

// This process's environment as "name=value" entries, with the extra ones replacing or added.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& extra);

// A program started with extra environment entries (and without this process's QV_CHILD_*
// ones), its standard output read through a pipe on demand; reaped when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  // Reads until the output holds the text (or ends); true when it does.
  bool readUntil(const std::string& text);
  // Reads to the end and reaps the child; returns the wait status.
  int wait();
  const std::string& output() const { return out_; }

 private:
  bool readSome();
  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
  std::string out_;
};

}  // namespace qvtest
