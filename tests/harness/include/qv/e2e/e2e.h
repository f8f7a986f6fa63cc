// End-to-end test harness: job directories made from fixture trees, built programs run by path
// with an argument vector (no shell), and what they printed, returned and left behind.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::e2e {

namespace fs = std::filesystem;

// ---- Where things are -----------------------------------------------------------------------

// The build tree's <root> (bin/, SharedSupport/<arch>/): $QV_BUILD_ROOT, which every test gets
// from qv_add_gtest, else the tree this harness was built in.
fs::path buildRoot();
// The source tree: $QV_SOURCE_ROOT, else the tree this harness was built from.
fs::path sourceRoot();
// <root>/bin/<name>.
fs::path programPath(std::string_view name);
// The executable <root>/SharedSupport/<arch>/<name>, the build's folder first, this machine's, then the
// other folders in name order; an empty path when there is none.
fs::path backendPath(std::string_view name);

// ---- Directories and files ------------------------------------------------------------------

// A fresh directory under the system's temporary directory, removed with all it holds (links
// are removed, never followed) when the object goes.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "qv-e2e");
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A job directory: a copy of a fixture tree, keeping the fixture folder's own name (so a
// "<name>.qmol_Fld" stays one) inside a TempDir.
struct JobDir {
  TempDir root;
  fs::path path;  // root.path() / fixture folder name
};

// Copies the fixture folder (relative paths are taken from sourceRoot(), e.g.
// "tests/fixtures/water") into a new job directory. Throws std::runtime_error when the fixture
// is not a directory.
JobDir makeJobDir(const fs::path& fixture);

// The whole file; throws std::runtime_error when it cannot be read.
std::string readFile(const fs::path& file);
// Creates or replaces the file (and its missing parent folders); throws on failure.
void writeFile(const fs::path& file, std::string_view text);
// Every entry below dir that is not a directory, as paths relative to dir ("a/b.txt"), sorted.
std::vector<std::string> listFiles(const fs::path& dir);

// ---- Running a program ----------------------------------------------------------------------

struct RunOptions {
  std::vector<std::string> args;  // argv[1..]; argv[0] is the program path
  // Set in the program's environment on top of this process's (replacing a variable of the same
  // name).
  std::vector<std::pair<std::string, std::string>> env;
  fs::path workingDirectory;  // empty: this process's
  // When the program runs longer, its whole process group is killed with SIGKILL. Zero: no limit.
  std::chrono::milliseconds timeout{0};
  // Sent once to the program (not its group) when signalAfter has passed since the start, or when
  // the file signalWhenExists appears — whichever of the two is set comes first.
  int signal = 0;
  std::chrono::milliseconds signalAfter{0};
  fs::path signalWhenExists;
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

}  // namespace qv::e2e
