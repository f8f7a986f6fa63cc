// The run of one back-end program: who it is, where its job lives, where its messages go, its
// clocks, how it ends. The program's main makes one and hands it to start-up, which fills it and
// makes it the active run; a sub-job that works in another folder runs under its own copy
// (ActiveRun) and leaves the program's alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::common {

using BackendExitCallback = void (*)(int status, const char* message);
// Receives one NUL-terminated text of the messages (no newline added).
using OutputCB = void (*)(const char* text);
// A back end's own fatal stop: reason == nullptr lets its status table pick the reason. Must not
// return.
using JobStopHandler = void (*)(int status, const char* reason);
// Called with a fatal status by QV_GLB_EXIT.
using GlobalExitCB = void (*)(int status);

void printToStdout(const char* text);
void fortOutputCB(const char* text);

// Where the job's files are and how logical names become paths.
struct JobPaths {
  char jobDirectory[2048] = "./";       // first part of every job-file path
  char inputName[2048] = "input";       // input deck name or absolute path
  char outputName[2048] = "output";     // output name, absolute path, or "-" for stdout
  char moleculeName[2048] = "tempMol";  // from the working-directory name
  char moleculePrefix[2048] = "";       // between job directory and file name
  std::int32_t fileNameMode = 2;        // 0 local names, 1 prefix and suffix, 2 alternate names
  char workingDirSuffix[8] = "_Fld";    // marks a working directory
};

// The program itself, as start-up found it.
struct ProgramIdentity {
  char processName[128] = "Quorvel Back-end";  // of the exit routine and the timing lines
  std::int32_t argc = -1;                      // -1 until start-up
  char** argv = nullptr;
  std::vector<char*> unusedArguments;          // what start-up did not consume
  char executableName[512] = "";
  char executableDir[2048] = "";
  char installRoot[2048] = "";                 // executable directory without processor subdirectory
  char cpuSubdirectory[32] = "";               // processor subdirectory (1 to 4 characters)
  char monitorHeader[1024] = "";               // monitor record key of the running step
  std::int32_t returnCode = 0;                 // program code of the return-code file
  std::int32_t abortOnExec = 0;                // -1 after option -A
};

// The lock start-up takes on the job directory (an open descriptor of it, flock): the run's copies
// share it, and it is let go when the last of them ends or the run is started again.
struct JobDirectoryLock {
  explicit JobDirectoryLock(int descriptor) : fd(descriptor) {}
  ~JobDirectoryLock();
  JobDirectoryLock(const JobDirectoryLock&) = delete;
  JobDirectoryLock& operator=(const JobDirectoryLock&) = delete;
  int fd;
};

// What the run may use, resolved once: the job memory (the preference and the engine rc files,
// else the default) is read at its first use by a started run and kept for the rest of it.
struct RunResources {
  bool started = false;        // start-up filled the run
  std::int32_t jobMemoryWords = 0;  // 0 until resolved
  std::int32_t threads = 0;         // 0 until resolved (or given)
  std::shared_ptr<JobDirectoryLock> directoryLock;  // none until start-up locked the job directory
};

// The line of the step's progress for the runner that watches it (step_progress.h).
struct ProgressLine;
struct RunProgress {
  RunProgress();  // reads QUORVEL_STEP_PROGRESS
  bool wanted = false;
  // The run's copies (its sub-jobs) report on the same line; a forked child starts its own.
  std::shared_ptr<ProgressLine> line;
};

// What one SCF of the run leaves for the next.
struct ScfRunState {
  // The symmetry-adapted orthogonaliser failed numerically: later SCFs use the whole basis.
  bool adaptationOff = false;
  // How the job prints orbital columns (columns, rows, matrix with leading dimension rows); the
  // SCF prints its starting orbitals with it at print level 4; none: not printed.
  void (*orbitalPrinter)(std::int32_t columns, std::int32_t rows, const double* matrix) = nullptr;
};

// Where the messages go and what of them is still pending.
struct RunOutput {
  OutputCB sink = &printToStdout;  // nullptr drops messages
  // The output file of unit 6 once the ab initio back end opened it; "-" is standard output.
  char unit6File[2048] = "-";
  // The line the channel-6 sink is assembling (a copy of the run starts with none: a sub-job
  // must not print its parent's half line).
  struct PendingLine {
    PendingLine() = default;
    PendingLine(const PendingLine&) {}
    PendingLine& operator=(const PendingLine&) {
      count = 0;
      return *this;
    }
    char chars[1024];
    int count = 0;
  } unit6Line;
  // The block of message lines printed last, the line being assembled, and whether a blank line
  // has closed the block (the next text starts a new one).
  std::string lastBlock, partial;
  bool blockClosed = false;
};

struct ExitPolicy {
  std::int32_t finishOnExit = 1;  // 0: the exit routine returns to its caller
  BackendExitCallback callback = nullptr;
  JobStopHandler stop = nullptr;   // the back end's own fatal stop; nullptr: the exit routine
  GlobalExitCB fatal = nullptr;    // of QV_GLB_EXIT
  char reason[256] = "No Message Returned";  // of the exit, once decided
  std::int32_t keepFiles = 0;  // SAVEFILES: the finished job directory is not cleaned
};

// The answer to a stop request (SIGTERM), resolved before the handler is installed: nothing in
// the handler may allocate.
struct StopRequest {
  char returnPath[2048] = "";  // the return-code file; empty: none to write
};

// The wall clock's origin: the first reading of the run (or of the run before it, when that
// started first).
struct RunClocks {
  bool wallStarted = false;
  std::int64_t wallOrigin = 0;  // in hundredths of a second, monotonic
};

class BackendRun {
 public:
  BackendRun() = default;
  // A copy is a run of its own, not active until made so.
  BackendRun(const BackendRun&) = default;
  BackendRun& operator=(const BackendRun&) = default;
  // A run that ends while active leaves the initial values active.
  ~BackendRun();

  // The job memory in 8-byte words (readJobMemoryLimit without a default of the caller's).
  std::int32_t jobMemoryWords();
  // The threads the run may use: resources.threads when set, else OMP_NUM_THREADS when it is a
  // count (1 to 4096), else every core; resolved once by a started run, as the job memory is.
  std::int32_t threads();

  JobPaths paths;
  ProgramIdentity program;
  RunResources resources;
  RunOutput output;
  ExitPolicy exit;
  ScfRunState scf;
  StopRequest stop;
  RunClocks clocks;
  RunProgress progress;
};

// The run start-up last filled (or made active), else one with the initial values.
BackendRun& activeRun();
void makeActive(BackendRun& run);

// The given run is the active one for a scope; the one before it again after.
class ActiveRun {
 public:
  explicit ActiveRun(BackendRun& run);
  ~ActiveRun();
  ActiveRun(const ActiveRun&) = delete;
  ActiveRun& operator=(const ActiveRun&) = delete;

 private:
  BackendRun* previous_;
};

}  // namespace qv::common
