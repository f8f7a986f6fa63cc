// The interactive minimiser: the current molecule goes to the mechanics library as a mechanics
// molecule, a worker thread minimises it with MMFF94 and publishes its progress, and a poll on
// the main thread (every 0.1 s) copies the coordinates back, shows the progress and, at the end,
// stores the energy and registers the change for undo. One run at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qv/molecule/molecule.h"

namespace qv::mm {
struct MmMolecule;
}
namespace qv::mmdriver {
class MmffServices;
}

namespace qv::builder {

inline constexpr const char* kMinimizeKeywords = "OPT UNROTATE BUILDER_PARENT PARTIAL CONSTRAIN MMFF SECOND";
inline constexpr const char* kSmilesMinimizeKeywords =
    "OPT UNROTATE BUILDER_PARENT PARTIAL CONSTRAIN OPTCYCLE=100 MMFF SECOND";
inline constexpr double kKcalToHartree = 0.0015936001;

// What a poll shows.
struct MinimizeProgress {
  int iterations = 0;
  double gradient = 0;
  bool stopped = false;
  bool failed = false;  // the run ended without minimising; message says why
  std::string message;  // "Iterations: %3d    Gradient: %.4f", "(stopped)" appended
};

// The minimiser of an application, a tool or a script: its run (one at a time) and the force
// field of all its runs, whose parameter tables are read once.
class Minimizer {
 public:
  Minimizer();
  ~Minimizer();
  Minimizer(const Minimizer&) = delete;
  Minimizer& operator=(const Minimizer&) = delete;

  // 0 started; -108 no memory; 1 no mechanics molecule; else the library's sanity or start code.
  // keywords null: the default run. debug: append the run's output to the debug file.
  int StartMinimize(molecule::MoleculeRecord* molecule, const char* keywords, bool debug = false);
  // Minimises in the caller's thread, the interactive run's way, and copies the coordinates back
  // (no undo step, no energy stored: what reading a SMILES file or the converter's --minimise
  // asks). 0, or the code of a run that could not minimise (failure, when given, says why).
  int MinimizeNow(molecule::MoleculeRecord* molecule, const char* keywords, std::string* failure = nullptr);
  // The poll: 0 nothing new, 1 new coordinates copied (progress filled), 2 the run ended and was
  // cleaned up (the energy stored unless it was stopped or failed). Drawing is the caller's, after the poll.
  int CheckForMinimizeResults(molecule::MoleculeRecord* molecule, MinimizeProgress* progress);
  // Blocking end: waits for the thread, copies the coordinates whatever the status; the end code.
  int WaitForMinimizer(molecule::MoleculeRecord* molecule);
  // Asks the running minimisation to stop; the next poll ends it.
  void cancelMinimizer();
  molecule::MoleculeRecord* isMinimizerRunning() const { return running_; }
  // The next minimisation reads the force-field parameter files again (the installation's folder
  // has changed).
  void forgetMinimizerParameters();

 private:
  struct Run;
  // A run still going is stopped and waited for.
  void stopRun();
  std::int32_t minimise(mm::MmMolecule* molecule);
  std::string failureText(int endCode) const;
  std::unique_ptr<Run> run_;
  molecule::MoleculeRecord* running_ = nullptr;
  std::unique_ptr<mmdriver::MmffServices> field_;
};
// The debug file of the runs (in the per-user runtime directory).
std::string minimizerDebugPath();

}  // namespace qv::builder
