// The direct Fock build: unique shell quartets screened by their Schwarz bounds and the density
// change, grouped by class into lists, computed a buffer load at a time (erilist) and contracted
// into the Coulomb and exchange increment (jkrhf / jkuhf). Also the Schwarz bounds (pairlist).
// Matrices over functions are packed lower triangles over the Cartesian functions.
// The build runs its quartets on the run's threads (FockBuildBuffers::threads; per-thread lists,
// buffers and kernel work lists; the increments are reduced in a fixed order, so the result does
// not depend on the thread count). The quartet count of a build is left in its buffers record.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/eri/norm_tables.h"

namespace qv::scf {

// One listed quartet: shells a, b, c, d in canonical order, symmetry multiplicity m (>= 1) and
// the coincidence code of qdegen.
struct QuartetRecord {
  std::int32_t a, b, c, d, m, code;
};
static_assert(sizeof(QuartetRecord) == 6 * sizeof(std::int32_t), "QuartetRecord is six int32");

// What the build reads of the basis and its tables; built once per SCF run. Arrays are pointers
// to element 1; matrices column-major.
struct FockBuildBasis {
  std::int32_t nshell = 0;
  std::int32_t ncart = 0;             // Cartesian functions
  std::int32_t nclasses = 6;          // 6 without D shells, else 21
  std::int32_t maxBatch = 256;        // 256 or 1296
  std::int32_t nsym = 1;              // operations (1 without symmetry)
  std::int32_t nprimTotal = 0;
  const chem::ShellRecord* shells = nullptr;
  const std::int64_t* packIndex = nullptr;  // ncart x ncart packed positions
  const std::int32_t* firstCart = nullptr;  // first Cartesian function of each shell
  const std::int32_t* shellImage = nullptr; // 48 x nshell
  const double* coords = nullptr;           // 3 per atom
  const double* primExp = nullptr;          // pairPrimitives's exponents in shell order
  const chem::PrimCoefRecord* coefs = nullptr;  // pairPrimitives's finished records
  const double* primPairFactor = nullptr;   // nprimTotal x nprimTotal
  const std::int32_t* shellPrimOffset = nullptr;
  const double* normprod = nullptr;         // D classes only
  const eri::NormRange* normrange = nullptr;
  const std::int32_t* shellPairIndex = nullptr;
  const std::int32_t* maskOffset = nullptr;
  const std::int32_t* degenMasks = nullptr;
  const double* wCoul = nullptr;
  const double* wExch = nullptr;
  const double* schwarzQ = nullptr;         // nshell x nshell
};

// The caller's list area (nclasses * maxq records) and integral buffer (capacity B values,
// B > maxBatch).
struct FockBuildBuffers {
  std::int32_t maxq = 0;
  QuartetRecord* lists = nullptr;
  std::int64_t capacity = 0;
  double* buffer = nullptr;
  // Words the build's threads beyond the first may take for their own lists and buffers (as
  // large as these) and their increments in flight; fewer threads run when they would take more
  // (the result does not depend on the count). Negative: no bound.
  std::int64_t teamWords = -1;
  // Threads the build may run on: the run's (BackendRun::threads).
  int threads = 1;
  // Out: quartets that passed the screening in the last build over these buffers.
  std::int64_t quartets = 0;
};

// Coincidence code 0..6 of the canonical quartet (a b | c d) of class cls.
void qdegen(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t cls,
            std::int32_t& code);

// values(i) *= factors(i).
void vmult(std::int32_t count, const double* factors, double* values);

// Integrals of every listed quartet into the buffer, class after class, weighted nsym/m when
// bit 0 of option is set. counts: 21 list lengths.
void erilist(std::int32_t option, const FockBuildBasis& fb, const FockBuildBuffers& buf,
             const std::int32_t* counts, const double* dblockNorm);

// Contraction of one buffer load into the increment. theta: the integral threshold tau / W,
// against each integral before its symmetry weight (bit 0 of option, as for erilist).
void jkrhf(std::int32_t option, const FockBuildBasis& fb, const FockBuildBuffers& buf,
           const std::int32_t* counts, const double* dP, double theta, double* dF);
void jkuhf(std::int32_t option, const FockBuildBasis& fb, const FockBuildBuffers& buf,
           const std::int32_t* counts, const double* dPa, const double* dPb, const double* dPt,
           double theta, double* dFa, double* dFb);

// dF = G(dP) for RHF: quartets that pass Q(i,j) > 1e-16 and the density-weighted bound against
// tau (the caller's 1e-8 sqrt(W)); bit 0 of option builds the symmetry skeleton (the caller then
// symmetrises dF). W = 0 gives dF = 0 without any integral. dblockNorm (out): dblockMax / sqrt(W).
void dfockrhf(const FockBuildBasis& fb, FockBuildBuffers& buf, std::int32_t option,
              const double* dblockMax, double* dblockNorm, const double* dP, double W, double tau,
              double* dF);
// The same for UHF; dPt (out) receives dPa + dPb.
void dfockuhf(const FockBuildBasis& fb, FockBuildBuffers& buf, std::int32_t option,
              const double* dblockMax, double* dblockNorm, const double* dPa, const double* dPb,
              double* dPt, double W, double tau, double* dFa, double* dFb);

// Schwarz bounds Q(a,b) = sqrt(max |(ab|ab)|) of every shell pair into fb's schwarzQ storage
// (passed separately because the build reads it as const).
void pairlist(const FockBuildBasis& fb, FockBuildBuffers& buf, double* schwarzQ);

// Threads of a build over buf with nclasses quartet classes and nout matrices of K words:
// buf.threads, fewer where the further threads' lists, buffers and increments would pass
// buf.teamWords.
int fockTeam(const FockBuildBuffers& buf, std::int32_t nclasses, int nout, std::int64_t K);

}  // namespace qv::scf
