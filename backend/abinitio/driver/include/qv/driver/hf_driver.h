// The ab initio back end's own frame: the main program, the deck it reads, the molecule arrays
// every later stage shares, job set-up and the exit status of a finished job.
#pragma once

#include "qv/common/backend_run.h"

#include <cstdint>
#include <span>
#include <string>

#include "qv/io/deck_words.h"

namespace qv::qmmm {
struct QmmmState;
}

namespace qv::driver {

using io::kAtomLimit;                                     // real atoms of a job: what the deck holds
using io::kDeckCapacity;                                  // deck lines held in memory
inline constexpr std::int32_t kBasisFunctionLimit = 950;  // basis functions of a job

// The molecule arrays of the main program: named blocks of 8-byte words that live for the job.
// Integer arrays sit in blocks sized with intsPerWord. natmax = deck line count + 1.
struct MoleculeBlocks {
  std::int32_t natmax = 0;
  std::int32_t intSlots = 0;     // 4-byte integers each integer array holds
  std::int32_t* IANZ = nullptr;  // atomic numbers as read
  std::int32_t* elementNumbers = nullptr;   // atomic numbers of the real atoms
  std::int32_t* FRZA = nullptr;  // free flags, 0 = frozen
  std::int32_t* MAPA = nullptr;  // molecule line -> real atom, -1 for a dummy
  double* CZ1 = nullptr;         // coordinates as read
  double* CZ2 = nullptr;         // real atoms
  double* CZ3 = nullptr;         // real atoms, input orientation
  double* workingXyz = nullptr;         // real atoms in the symmetry frame: the working geometry
  double* CZ5 = nullptr;         // input atoms in the symmetry frame
  std::int32_t* NEQA = nullptr;  // image of each atom under each of up to 48 operations
  double* PTRN = nullptr;        // the operations, 48 of 3 x 3
  std::int32_t* uniq = nullptr;  // symmetry-unique atoms
  std::int32_t* uniq2 = nullptr; // natmax x natmax work table of the symmetry routines
};

// Basis dimensions set by job set-up for the integral code: shell dimension N, primitive
// dimension, basis-function dimension, N^2, N^3 and (N + 1) / 2.
extern std::int32_t basisDimensions[6];

// Allocates the molecule arrays in their order (a failed allocation ends the job).
void allocMoleculeBlocks(std::int32_t natmax, MoleculeBlocks& mol);

// Program entry of qv_abinitio; ends the process.
[[noreturn]] void runAbinitioJob(qv::common::BackendRun& run, int argc, char** argv);
// Program identification line (width 72, no build date) into line; length = characters used.
void abinitioBanner(char* line, std::int32_t& length, std::int32_t capacity);

// Reads the deck from channel 5 into deck (at most kDeckCapacity lines, upper-cased), up to and
// including its ENDJOB or ENDCART line. Returns the line count (one more than the lines read at end
// of file). qmmm: QMATOMS= or QMMM= on line 1 or 2 (the reading stops there). A deck too long
// for the store ends the job with status 1, naming the atom limit.
std::int32_t readInputDeck(std::span<std::string> deck, bool& qmmm);

// Exit status of a finished job: the optimisers' 99 and -99 become 0 and 2, other negative
// statuses their absolute value, and a pending termination request 14.
std::int32_t abinitioExitStatus(std::int32_t jobStatus, bool terminationRequested);

// Turns the deck into a ready job and runs it (job dispatcher); returns when the job has run.
// qmmm: a QM/MM job's state from its set-up, which the energy steps run the loop on.
void setUpJob(common::BackendRun& run, std::int32_t natmax, const std::string& idLine, std::int32_t atomLimit, std::int32_t basisLimit,
              std::span<std::string> deck, std::int32_t lineCount, std::int32_t capacity, MoleculeBlocks& mol,
              std::int32_t& jobStatus, qmmm::QmmmState* qmmm = nullptr);

}  // namespace qv::driver
