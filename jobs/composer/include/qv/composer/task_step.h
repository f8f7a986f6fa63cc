// One task's engine and pre-step: which back end runs a keyword text, whether it is an
// optimisation, and the keywords of the guess, Hessian or pre-optimisation step it needs first.
#pragma once

#include <cstdint>
#include <string>

namespace qv::composer {

// Engine kinds of task lines (the engine table of the command list).
enum EngineKind : int {
  kEngineSemi = 1, kEngineMech = 2, kEngineMmx = 3, kEngineAb = 4, kEngineConh = 5,
  kEngineSconh = 51, kEngineG9x = 6, kEngineDft = 10, kEngineDftP = 28, kEngineDyncon = 14,
  kEnginePsgvb = 15, kEngineKelvo = 20, kEngineSemiG = 26, kEngineSemiP = 27, kEngineMechP = 29,
  kEngineConfP = 30, kEngineGraph = 61, kEngineProp = 60, kEngineQmmm = 80, kEngineKelrp = 21,
  kEngineAlign = 16,
};

// Engines a job may be narrowed to by an explicit engine word of its main task.
enum class EngineLevel { kAll, kOwn, kG9x, kPsgvb, kKelvo };

// Job memory in 8-byte words: the value given, or the back ends' own setting when not positive.
std::int32_t ComposerJobMemory(std::int32_t words);

struct TaskStepRequest {
  std::string keywords;          // the task's keyword text
  int allowed = 0;               // 0 all pre-steps, 1 pre-optimisation and Hessian only, 2 none
  bool hessianUsable = false;
  bool wavefunctionUsable = false;
  const int* atomGroups = nullptr;  // counts of Z 1-2, 3-10, 11-18, 19 and above; may be null
  const int* atomCounts = nullptr;  // counts by atomic number (104 entries); may be null
  bool openShell = false;
  bool mayChangeLevel = false;   // the main task's analysis
  std::int32_t memoryWords = 0;  // job memory; see ComposerJobMemory
};

struct TaskStepResult {
  int result = 0;       // 0 no pre-step, 1 pre-optimisation or Hessian step, 2 guess step
  int engineKind = 0;
  int taskType = 0;     // 1 optimisation, 2 transition-state search
  std::string preStep;  // keywords of the pre-step
};

// level and printLevel are carried along a chain.
TaskStepResult ComposeTaskStep(const TaskStepRequest& request, EngineLevel& level, int& printLevel);

// Whether our own ab initio back end runs the task, and why not. The method must be Hartree-Fock
// (energies, gradients, optimisations, frequencies) or MP2 (energies, and optimisations that are
// constrained and on gradients from energies); the basis one of the built-in library that covers
// every element, or a general basis; the molecule no larger than the back end's deck holds
// (qv::io::kAtomLimit atoms); and what the direct SCF needs must fit the job memory. text
// is the task's keyword text as ComposeTaskStep reads it (upper case, a blank at both ends).
struct OwnEngineFit {
  bool runs = false;
  std::string why;  // when it does not: the first reason
};
OwnEngineFit OwnAbinitioFit(const std::string& text, const int* atomCounts, bool openShell,
                            std::int32_t memoryWords);

// The basis word of a keyword text (upper case, blank-framed): the first word that names a basis
// family of the suite's classifier or begins like a name of the built-in library; "" when none.
std::string BasisWordOf(const std::string& text);
// Words of the built-in library's families (STO-3G, 3-21G, 6-31G, 6-311G and their suffixes).
bool IsOwnLibraryBasisWord(const std::string& word);

// Words needed by the direct SCF of a job: what the ab initio back end reserves for its run type
// (1 energy, 2 gradient or frequencies, 3 optimisation) with the built-in basis named; -1 when the
// basis cannot be built for these atoms.
std::int64_t DirectScfWords(const std::string& basis, const int* atomCounts, bool openShell, bool mp2,
                            int runType);

// Position of the word in a blank-separated text (searched with a blank before it), or npos. A
// pattern ending in "*" or "=" matches any word beginning with it; any other pattern only a whole
// word. Only the first place where the blank and the pattern occur is tested.
size_t FindKeyWord(const std::string& text, const char* pattern);

}  // namespace qv::composer
