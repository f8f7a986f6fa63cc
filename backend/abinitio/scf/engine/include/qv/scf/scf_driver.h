// The SCF engine's entry: runScf, one SCF of a job (the centre charges with the embedding's points,
// then the Fock-build variant of the memory model: direct, in-core or hybrid, each under the one
// iteration loop), and a small entry for tools and tests that runs one SCF from a basis and a
// geometry. What the job asks travels in HfRequest (with the typed ScfSettings), the geometry in a
// chem::MoleculeView (bohr, with the point group when known), the basis in BasisSet, and what the
// SCF gives in ScfResult; what one SCF leaves for the next belongs to the run.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"
#include "qv/common/backend_run.h"
#include "qv/common/electron_counts.h"
#include "qv/scf/scf_settings.h"

namespace qv::scf {

// Status of an SCF that a termination request (SIGTERM) stopped: nothing of the run is usable.
inline constexpr std::int32_t kScfStatusStopped = 14;

// Point charges around the molecule (the QM/MM surroundings): a term of the Fock build, their
// attraction in the core Hamiltonian, and of the nuclear repulsion. Positions in bohr, 3 each.
struct PointChargeField {
  std::int32_t count = 0;
  const double* positions = nullptr;
  const double* charges = nullptr;
};

// CPU and elapsed seconds of the rows ONEE, TWOE, SCF, GRAD and Total of the timing table.
struct ScfTiming {
  double cpu[5] = {};
  double wall[5] = {};
};

// The in-core SCF's integral store, left for the step that follows (the in-core MP2) instead of
// freed: the packed supermatrix over the n(n+1)/2 function pairs, every quartet present, in the
// closed-shell mixed form the SCF iterates on until a consumer undoes it and clears `mixed`. The
// block is the SCF's own and is freed with this record.
class KeptStore {
 public:
  KeptStore() = default;
  KeptStore(const KeptStore&) = delete;
  KeptStore& operator=(const KeptStore&) = delete;
  ~KeptStore() { release(); }
  bool held() const { return data_ != nullptr; }
  double* data() const { return data_; }
  std::int32_t functions() const { return n_; }
  std::int64_t pairs() const { return static_cast<std::int64_t>(n_) * (n_ + 1) / 2; }
  bool mixed = false;
  // Takes a block of the named memory; a block already held is freed first.
  void hold(double* block, std::int32_t n);
  void release();

 private:
  double* data_ = nullptr;
  std::int32_t n_ = 0;
};

// What the job asks of one SCF.
struct HfRequest {
  std::int32_t memoryModel = 1;  // 1 direct, 2 hybrid, any other value in-core
  std::int32_t gradRequest = 1;  // 1 energy, 2 energy and gradient
  std::int32_t charge = 0;
  std::int32_t multiplicity = 1;
  // Build with the molecule's point group (skeleton Fock build, symmetrised matrices); off, or a
  // molecule without one, runs in C1.
  bool useSymmetry = false;
  ScfSettings settings;  // the guess fallback of a failed read is remembered here
  // Centres of the one-electron integrals: set by runScf to the atoms and the embedding's points.
  std::int32_t ncentres = 0;
  PointChargeField embedding;
  // The job memory (8-byte words) that a stored supermatrix must fit in; 0: the job's limit
  // from the preferences and rc files.
  std::int64_t jobMemoryWords = 0;
  // The E(HF) line and the timing table at the end of a converged run; off when a caller that
  // adds a step of its own (scfmp2) prints them itself.
  bool finalReport = true;
  ScfTiming timing;  // out: the rows of the run, for a caller that prints its own table
  // When set, an in-core SCF whose store holds every quartet (no symmetry skeleton) leaves it
  // here for the caller instead of freeing it; any other run leaves it empty.
  KeptStore* keepStore = nullptr;
  // The gradient of request 2: PARTIAL, the per-atom free flags (1 active) and JKRATIO.
  std::int32_t partialFlag = 0;
  const std::int32_t* atomActive = nullptr;
  double exchRatio = 1.0;
};

// What the SCF gives, in the caller's arrays (n, n x n and 3 per atom). The orbitals hold the
// starting orbitals on entry when the settings keep them. status: 0 converged, -29 not
// converged, kScfStatusStopped after a termination request, 1 with a failure reason (also when a
// gradient was asked and could not be formed: its message printed).
struct ScfResult {
  double energy = 0.0;  // E(HF)
  double* ealpha = nullptr;
  double* calpha = nullptr;
  double* ebeta = nullptr;
  double* cbeta = nullptr;
  double* gradient = nullptr;
  std::int32_t status = 0;
  ScfConvergence convergence;  // the threshold the run used
  // Status 1: the run could not start (a store beyond the job memory); the reason the job ends
  // with, after it has recorded the failure.
  const char* failure = nullptr;
  double spinSquared = 0.0;  // <S**2> of a converged unrestricted run
};

// The job's scratch that the SCF carves its arrays from (8-byte words).
struct ScfWork {
  double* words = nullptr;
  std::int32_t length = 0;
};

// One SCF of a job. The request is updated (the guess fallback of a failed read, the centre count,
// the timing rows), the answer goes to the result's arrays.
struct ScfJob {
  HfRequest& request;
  const chem::MoleculeView& molecule;
  const chem::BasisSet& basis;
  ScfResult& result;
  ScfWork work;
};

// The variant by the request's memory model: direct Fock builds (1), a 4-byte store for a first
// convergence, then direct cycles (2, closed shell; an open shell runs direct), or a stored
// supermatrix (any other value). A store larger than the job memory fails the run with status 1.
// The run gives the job memory, the orbital printer and what an earlier SCF of it left. A QM/MM
// job's loop runs above, in the job driver, around this entry. The centre charges are the atomic
// numbers: the ab initio bases are all-electron.
void runScf(const ScfJob& job, common::BackendRun& run);

// One SCF from a basis and a molecule (bohr), with its point group when the molecule carries one
// of more than one operation; direct unless the memory model says otherwise. keepStore: as
// HfRequest::keepStore. Runs under the given run.
struct ScfRun {
  double energy = 0.0;  // E(HF)
  std::int32_t status = 0;
  ScfConvergence convergence;
  double spinSquared = 0.0;  // <S**2> of a converged unrestricted run
  std::vector<double> ealpha, calpha, ebeta, cbeta;
  std::vector<double> gradient;  // dE/dR of gradRequest 2, 3 per atom
};
// A point group with its own storage, as a tool fills it from the symmetry search; view() is
// what a molecule view points at.
struct ScfSymmetry {
  char group[4] = "C1 ";  // as the symmetry search names it
  std::int32_t norder = 1;
  std::int32_t nops = 1;
  std::vector<std::int32_t> neqa;  // 48 per atom
  std::vector<double> ops;         // 9 per operation, 48 slots
  chem::MoleculeSymmetry view() const { return {group, norder, nops, neqa.data(), ops.data()}; }
};
ScfRun runScf(common::BackendRun& run, const chem::BasisSet& basis, const chem::MoleculeView& molecule,
              std::int32_t charge, std::int32_t multiplicity, ScfSettings& settings, std::int32_t gradRequest = 1,
              std::int32_t workWords = 4000000, std::int32_t memoryModel = 1, KeptStore* keepStore = nullptr);

}  // namespace qv::scf
