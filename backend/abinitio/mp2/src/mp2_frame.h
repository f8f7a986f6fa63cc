// The frame both direct MP2 drivers share: the work-array plan, the Schwarz bounds, the batch size
// and the allocation of the half-transformed arrays, and the integral pass of one batch with its
// first-quarter transformation.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/mp2/direct_mp2.h"
#include "qv/scf/direct_fock.h"

namespace qv::inline mp2 {

// One half-transformed array and the coefficients that fill it: X(mu, P, k) = sum over nu of
// C(nu, first + k - 1) (mu nu | P), mu fastest, then the function pair P, then the slot k.
struct HalfTransformed {
  double* X = nullptr;
  const double* C = nullptr;  // ncart x nmo
  std::int32_t first = 1;     // orbital of slot 1
};

class Mp2Frame {
 public:
  // Normalisation and mask tables, the 20000-word check (line L2 and status 9) and the split of
  // the free words between quartet lists and integral buffer.
  Mp2Frame(const Mp2Basis& basis, std::int64_t avail, double* work);

  // Largest batch of at most ncorr orbitals whose arrays (perOrbitalBytes each) fit the byte
  // limit; 0 when none does.
  static std::int32_t batchSize(std::int32_t ncorr, std::int64_t perOrbitalBytes, std::int64_t byteLimit);
  // count x nbat x slice words under the tag, the batch shrinking by one orbital while the
  // allocation fails; null when even one orbital does not fit.
  double* allocateHalf(std::int32_t& nbat, std::int32_t count, const char* tag) const;
  // Words of one orbital's slice of a half-transformed array.
  std::int64_t slice() const { return static_cast<std::int64_t>(basis_.ncart) * npair_; }

  void schwarzBounds();
  // Clears the first nbat slices of every array, then lists, computes and transforms every
  // screened quartet.
  void integralPass(std::int32_t nbat, const HalfTransformed* arrays, int narrays);
  // The energy pass's scratch (from word Wlist), after memchk for `words` of it.
  double* energyScratch(std::int64_t words) const;

  std::int32_t npair() const { return npair_; }

 private:
  void transformLoad(const std::int32_t* counts, std::int32_t nbat, const HalfTransformed* arrays,
                     int narrays) const;

  const Mp2Basis& basis_;
  std::int64_t avail_;
  double* work_;
  std::int32_t npair_;
  std::int64_t wlist_ = 0;
  FockBuildBasis fb_;
  FockBuildBuffers buf_;
  std::vector<double> wCoul_, wExch_, ones_, schwarz_;
  std::vector<std::int32_t> shellPairMap_;
};

// Line L3 (batch size) and the progress line of a batch: L4 with "total", U4 with "Total".
void batchLine(std::int32_t nbat);
void orbitalsLine(bool capital, std::int32_t first, std::int32_t last, double value);

// memchk for a word count that may not fit 32 bits.
void memchkWords(std::int64_t needed, std::int64_t available);

}  // namespace qv::inline mp2
