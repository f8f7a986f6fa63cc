// QM/MM jobs: the set-up that turns a whole-system input file into the quantum region's deck and
// two mechanics molecules, and the energy loop that polarises the quantum region by its
// mechanics surroundings (fitted charges out, the surroundings' point charges in).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "qv/common/backend_run.h"
#include "qv/qmmm/qmmm_mechanics.h"
#include "qv/scf/scf_driver.h"

namespace qv::qmmm {

inline constexpr std::int32_t kMmTokenLimit = 1023;     // characters of the MM: keyword tokens
inline constexpr double kHartreeToKcal = 627.5095602;
inline constexpr double kKcalToHartree = 0.0015936012188902426;
inline constexpr double kBohrToAngstrom = 0.5291769937761905;

// What the set-up leaves for the energy loop.
struct QmmmState {
  std::int32_t preEqSteps = 500;
  std::int32_t eqSteps = 500;
  bool uncertainty = false;
  std::int32_t saveCount = 0;
  std::string savePrefix;  // relative to the job directory; empty: nothing is saved
  std::int32_t quantumAtoms = 0;
  MmHandle whole = nullptr;    // the whole system, quantum atoms frozen
  MmHandle quantum = nullptr;  // the quantum region alone
  QmmmState() = default;
  QmmmState(const QmmmState&) = delete;
  QmmmState& operator=(const QmmmState&) = delete;
  ~QmmmState();  // frees both molecules through the installed mechanics
};

enum class QmmmSetupError : std::int32_t {
  none = 0,
  unreadable,  // the input file cannot be opened
  limit,       // the deck or the MM: tokens would not fit; message printed, status 1
  mechanics,   // a mechanics step failed: code holds its error
  region,      // no quantum region (QMATOMS= missing or not positive); message printed, status 1
};

struct QmmmSetupResult {
  std::int32_t lineCount = 0;
  QmmmSetupError error = QmmmSetupError::none;
  std::int32_t code = 0;  // the mechanics error code, or 1
  std::string reason;     // unreadable and limit: the reason the job ends with
};

// Appends text to the deck as 80-column lines from line count + 1 on (a word "C" marks the text
// as continued). false, with nothing counted past the capacity, when it needs more lines than
// the deck holds or a word longer than a deck line.
bool packDeckLine(const std::string& text, std::span<std::string> deck, std::int32_t& lineCount);

// Reads the whole-system input file, fills the deck (upper-cased like an ordinary deck) and state.
QmmmSetupResult qmmmSetup(const std::string& fileName, std::span<std::string> deck, QmmmState& state);

// A save prefix the loop may use: a relative name of the job directory without "..", empty
// components or a trailing "/".
bool qmmmPrefixAllowed(const std::string& prefix);

// The QM/MM job of QMMM=: its mode (the loop keeps its own charge-fit settings).
struct QmmmRecord {
  std::int32_t mode = 0;  // 0: no QM/MM
};

// What the loop works on after the quantum region's own SCF.
struct QmmmCall {
  std::int32_t memoryModel, gradRequest, qmmm, printLevel, pointModel;
  chem::MoleculeView molecule;  // the quantum region (bohr) with its point group
  double* energy;
  double* gradient;
  std::int32_t unrestricted, nalpha, nbeta;
  std::int64_t packedSize;
  // What the loop's own SCFs in the field run on: the job's request (its options), the basis, the
  // work space and the result holding the current orbitals.
  scf::HfRequest* request;
  const chem::BasisSet* basis;
  double* work;
  std::int32_t workLength;
  scf::ScfResult* result;
};

// The call of a QM/MM job of mode qmmm after the SCF of request (point model 3: fourteen charge
// sites around every heavy atom); energy: two doubles, the first the region's E(HF).
QmmmCall qmmmCall(std::int32_t qmmm, scf::HfRequest& request, const chem::MoleculeView& molecule,
                  const chem::BasisSet& basis, double* work, std::int32_t workLength, scf::ScfResult& result,
                  double* energy);
// The loop of run on the job's QM/MM state: the region's SCFs in the surroundings' field pass the
// field to the SCF as its embedding; saved configurations go below the run's job directory.
// status: in, the region's own SCF status.
void qmmmEnergy(common::BackendRun& run, QmmmState& state, const QmmmCall& call, std::int32_t& status);
// The loop after the region's SCF of request, whose result it updates (energy and status).
void runQmmmLoop(common::BackendRun& run, QmmmState& state, std::int32_t qmmm, scf::HfRequest& request,
                 const chem::MoleculeView& molecule, const chem::BasisSet& basis, double* work,
                 std::int32_t workLength, scf::ScfResult& result);

// Writes one molecule directory (the MOLTAG marker and the mechanics input of the kept atoms at
// coords, 3 per slot); 0, or 1 when the input file cannot be written.
std::int32_t qmmmWriteMol(MmHandle mol, const std::string& directory, const char* keys, const double* coords,
                          const std::int32_t* map);

// The switching factor of a charge group at squared distance d2 between the radii ri < ro.
double qmmmSwitch(double d2, double ri, double ro);

}  // namespace qv::qmmm
