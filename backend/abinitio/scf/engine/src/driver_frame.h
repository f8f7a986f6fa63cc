// The steps the three Fock-build variants share: electron counts, shell and symmetry tables, primitive
// pairs, one-electron integrals, orthogonaliser, guess, the initial-orbital printout, the direct
// iterations and the timing table. The direct variant defines them; the stored-integral variants
// run the same steps around their own integral stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/common/backend_run.h"
#include "qv/common/electron_counts.h"
#include "qv/scf/scf_driver.h"
#include "fock_variants.h"
#include "work_area.h"

namespace qv::scf_frame {

// Symmetry-adapted basis functions and their blocks, when the group has representation tables
// and the D shells are Cartesian.
struct Adaptation {
  bool on = false;
  std::int32_t nblocks = 0;
  std::vector<std::int32_t> count, dims;
  std::vector<double> U;
};

// Shell offsets and packed-triangle indices of the reduced basis, and of the Cartesian one when
// some shell is reduced.
struct ShellTables {
  bool pure = false;
  std::int32_t pureD = 0;  // 1 when some D shell is reduced
  std::int32_t maxType = 0;
  std::int32_t nc = 0;     // Cartesian functions
  std::int32_t* first = nullptr;
  std::int32_t* count = nullptr;
  std::int64_t* packIndex = nullptr;
  std::int32_t* packRowCol = nullptr;  // 2 x n(n+1)/2: row, then column of each packed position
  std::int32_t* firstCart = nullptr;
  std::int64_t* packIndexCart = nullptr;
  std::int32_t* atomShellRange = nullptr;
};

// Shell images under the group's operations and the rotations of P and D functions. The
// skeleton Fock build and the symmetrisation of its increment are one switch: a skeleton matrix
// is never used unsymmetrised.
struct SymmetryTables {
  bool symmetrise = false;
  bool abelian = false;
  char group[4] = "C1 ";  // the group the SCF works in, and its order
  std::int32_t order = 1;
  std::int32_t nsym = 1;
  std::int32_t* atomImage = nullptr;  // 48 x natoms (identity images without symmetry)
  std::int32_t* shellImage = nullptr;
  std::int32_t* invOp = nullptr;
  double* ops = nullptr;
  double* dRotation = nullptr;
};

// Exponents, pair factors and kernel coefficients of the primitives.
struct PrimitivePairs {
  double* primExp = nullptr;
  double* primPairFactor = nullptr;
  std::int32_t* shellPrimOffset = nullptr;
  chem::PrimCoefRecord* coefKernel = nullptr;
  chem::PrimCoefRecord* coefOne = nullptr;
};

// Overlap and core Hamiltonian over all centres (packed), symmetrised with the group, and the
// matrices the orthogonaliser and the guesses work in.
struct OneElectron {
  double *S, *H, *Scopy, *X, *W, *W2, *eig;
};

// Everything set up before the guess.
struct Frame {
  ShellTables st;
  SymmetryTables sy;
  PrimitivePairs pp;
  OneElectron o;
  Adaptation adapt;
};

// The start every variant makes: the convergence the run aims at (into the result), the
// occupations, the work space and the frame up to the guess.
struct Start {
  common::ElectronCounts ec;
  qv::scf::WorkArea cv;
  Frame f;
};
Start start(const scf::variants::Job& job);
// E(nuc) over all centres.
double nuclearEnergy(const scf::variants::Job& job);

[[noreturn]] void stopWithError(const std::string& line);
common::ElectronCounts occupations(const scf::HfRequest& request, const chem::MoleculeView& molecule,
                                   std::int32_t n);
// Shell, symmetry and primitive tables, one-electron integrals and the orthogonaliser.
// A numerical failure of the symmetry-adapted orthogonaliser is kept in the run's state.
Frame setUp(qv::scf::WorkArea& cv, const scf::HfRequest& request, const chem::MoleculeView& molecule,
            const chem::BasisSet& basis, const double* centreCharges, double* oneElectronWork,
            common::ScfRunState& state);
// Starting orbitals (none when the settings keep the caller's). coreLine: the line printed when
// the archive guess fails.
void initialGuess(qv::scf::WorkArea& cv, qv::scf::ScfSettings& settings, const chem::MoleculeView& molecule,
                  const chem::BasisSet& basis, const Frame& f, const common::ElectronCounts& ec,
                  scf::ScfResult& r, const char* coreLine);
// The occupied starting orbitals at print level 4 and above with the run's printer (beta when
// nbeta > 0).
void printInitialOrbitals(const common::ScfRunState& state, std::int32_t printLevel, std::int32_t n,
                          const common::ElectronCounts& ec, bool uhf, const scf::ScfResult& r);
// The direct RHF or UHF iterations over the frame on the run's threads; returns their status.
std::int32_t directIterations(qv::scf::WorkArea& cv, const scf::ScfSettings& settings, int threads,
                              const chem::MoleculeView& molecule, const chem::BasisSet& basis, const Frame& f,
                              const common::ElectronCounts& ec, scf::ScfResult& r, double& Eelec);
// The analytic gradient of a converged run asked for one (request 2) into r.gradient, its time
// added to cpu and wall; false after its message (status 1) when it cannot be formed.
bool gradientStep(const scf::HfRequest& request, const chem::MoleculeView& molecule,
                  const chem::BasisSet& basis, const Frame& f, const common::ElectronCounts& ec,
                  scf::ScfResult& r, double& cpu, double& wall);
// The timing table with the given row labels; the last row is the total.
void printTiming(const char* const* labels, int rows, const double* cpu, const double* wall);

// How a driver ends after its last iterations: their status, the gradient step, the total row, the
// E(HF) line and the timing table. The rows are the driver's stages, the last one their total.
struct DriverEnd {
  std::span<double> cpu, wall;
  std::span<const char* const> labels;
  std::size_t gradientRow;
  bool energyBeforeGradient;         // the stored-integral drivers print E(HF) before the gradient
  bool report = true;                // E(HF) and the table at print level 2 (direct: the caller's choice)
  scf::ScfTiming* timing = nullptr;  // the rows for a caller that prints its own table
};
// Sets r.status from the iterations' status (stopped, -29 not converged, else 0); true when the
// run went on to its end.
bool settleIterations(std::int32_t iterStatus, scf::ScfResult& r);
bool finishDriver(const scf::HfRequest& request, const chem::MoleculeView& molecule,
                  const chem::BasisSet& basis, const Frame& f, const common::ElectronCounts& ec,
                  scf::ScfResult& r, std::int32_t iterStatus, const DriverEnd& end);

}  // namespace qv::scf_frame
