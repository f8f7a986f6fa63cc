// The frame both direct MP2 drivers share: the work-array plan, the Schwarz bounds, the batch size
// and the allocation of the half-transformed arrays, and the integral pass of one batch with its
// first-quarter transformation.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qv/mp2/direct_mp2.h"
#include "qv/scf/direct_fock.h"
#include "qv/scf/scf_driver.h"

namespace qv::mp2 {

// The Cartesian and primitive tables of the integral pass for a basis at a geometry.
struct CartesianTables {
  std::int32_t maxType = 0, ncart = 0;
  std::vector<std::int32_t> first, count, firstCart, primAtom, shellPrimOffset;
  std::vector<std::int64_t> pairMap;
  std::vector<double> primExp, primPairFactor;
  std::vector<chem::PrimCoefRecord> coefs;
  Mp2Basis basis(const chem::BasisSet& b, const double* coords) const;
};
CartesianTables cartesianTables(const chem::MoleculeView& molecule, const chem::BasisSet& basis);

// One half-transformed array and the coefficients that fill it: X(k, mu, P) = sum over nu of
// C(nu, first + k - 1) (mu nu | P). The batch's slot k runs fastest, then mu, then the function
// pair P, so that the update of one integral writes nbat consecutive words and the energy pass
// streams the array once per virtual orbital.
struct HalfTransformed {
  double* X = nullptr;
  const double* C = nullptr;  // ncart x nmo
  std::int32_t first = 1;     // orbital of slot 1
  std::int32_t slots = 0;     // orbitals it holds in this pass; 0: the pass's nbat
  // Rows mu it holds: functions muFirst .. muFirst + muCount - 1 (0: all), X(k, mu - muFirst, P).
  std::int32_t muFirst = 1;
  std::int32_t muCount = 0;
};

// Arrays one integral pass fills at most: both spins' arrays in two blocks.
constexpr int kMaxHalfArrays = 4;

// Virtuals of one sweep over the half-transformed array at most, per thread of the energy pass:
// their V and B stay near the cache while the array streams past once for all of them (a thread
// holds only its columns of B), and the threads have several (slot, virtual) units each.
constexpr std::int32_t kVirtualGroup = 8;

// One half-transformed array and its batch coefficients, slot fastest: ct(k, nu) = C(nu, i_k).
// It takes the updates of rows muFirst .. muFirst + muCount - 1, which start at X; stride is the
// rows of the whole array (a thread's view holds only some of them).
struct Slots {
  double* X;
  const double* ct;
  std::int32_t nbat;
  std::int32_t muFirst, muCount;
  std::int32_t stride;
};

class Mp2Frame {
 public:
  // Normalisation and mask tables, the 20000-word check (line L2 and status 9) and the split of
  // the free words between quartet lists and integral buffer.
  Mp2Frame(const Mp2Basis& basis, std::int64_t avail, double* work, int threads = 1);

  // Largest batch of at most ncorr orbitals whose arrays (perOrbitalBytes each) fit the byte
  // limit; 0 when none does.
  // First word of the quartet lists: the fixed tables end just before it (1077 without D shells,
  // 19179 with them).
  static std::int64_t listWord(std::int32_t maxType);
  static std::int32_t batchSize(std::int32_t ncorr, std::int64_t perOrbitalBytes, std::int64_t byteLimit);
  // Words of one orbital's half-transformed array over ncart Cartesian functions.
  static std::int64_t sliceWords(std::int64_t ncart) { return ncart * (ncart * (ncart + 1) / 2); }
  // Words of the energy pass's scratch for a batch: V and B of every slot, one slot's M and B,
  // and `vectors` vectors over the functions.
  static std::int64_t energyWords(std::int64_t ncart, std::int32_t nbat, int vectors) {
    return nbat * (ncart * (ncart + 1) / 2 + ncart * ncart) + 2 * ncart * ncart + vectors * ncart;
  }
  // Largest batch of at most norb orbitals whose arrays (`count` per orbital) fit at the end of
  // `avail` words beside the fixed tables, the free words of the integral pass and the energy
  // pass's scratch (`vectors` as energyWords); 0 when none does.
  // energySlots: the energy pass's scratch must also hold a batch of that many (the orbitals of
  // the same pass held elsewhere).
  static std::int32_t workBatch(const Mp2Basis& basis, std::int32_t norb, int count, int vectors,
                                std::int64_t avail, std::int32_t energySlots = 0);
  // Largest batch of at most norb orbitals whose arrays fit `spare` words of a block of their own
  // while the energy pass's scratch for it fits the `avail` words of work; 0 when none does.
  static std::int32_t spareBatch(const Mp2Basis& basis, std::int32_t norb, int count, int vectors,
                                 std::int64_t avail, std::int64_t spare);
  // count x nbat x slice words under the tag, the batch shrinking by one orbital while the
  // allocation fails; null when even one orbital does not fit.
  double* allocateHalf(std::int32_t& nbat, std::int32_t count, const char* tag) const;
  // Words of one orbital's slice of a half-transformed array.
  std::int64_t slice() const { return static_cast<std::int64_t>(basis_.ncart) * npair_; }

  void schwarzBounds();
  // Clears the first nbat slices of every array (its own `slots` and rows where given), then
  // lists, computes and transforms every screened quartet: one pass fills all the arrays (at most
  // kMaxHalfArrays). When the arrays hold only some rows mu, only the quartets with a shell among
  // those rows are computed. Runs on the frame's threads; the arrays have the same bits on any
  // number of them.
  void integralPass(std::int32_t nbat, const HalfTransformed* arrays, int narrays);
  // The passes the caller will run (shown in the step's progress, "MP2 integral pass k of n").
  void planPasses(std::int64_t n) {
    planned_ = n;
    done_ = 0;
  }
  // The energy pass's scratch (from word Wlist), after checkWorkMemory for `words` of it.
  double* energyScratch(std::int64_t words) const;
  // Words of the energy pass's scratch for a batch: V and B of every slot, one slot's M and B,
  // and `vectors` vectors over the functions.
  std::int64_t energyWords(std::int32_t nbat, int vectors) const {
    return energyWords(basis_.ncart, nbat, vectors);
  }
  // Threads of an energy pass whose scratch is `shared` words and `perThread` words for each
  // thread: as many of the frame's threads as the free words hold, at least 1 (whose shortage
  // energyScratch reports).
  int energyThreads(std::int64_t shared, std::int64_t perThread) const;
  // Virtuals of one sweep over a batch's array: as many (at most `most`) as the free words hold
  // V and B of, beside one slot's M and B and the vectors for each of `threads` threads; at least 1.
  std::int32_t virtualGroup(std::int32_t nbat, int vectors, std::int32_t most, int threads = 1) const;

  std::int32_t npair() const { return npair_; }

 private:
  // The blocks of one buffer load into the arrays; blocks without a function among rows
  // rowLo .. rowHi are passed over.
  void transformLoad(const std::int32_t* counts, const Slots* arrays, int narrays, std::int32_t rowLo,
                     std::int32_t rowHi) const;
  // erilist of one load on `threads` threads, into the buffer words the serial erilist writes.
  void teamIntegrals(const std::int32_t* counts, int threads);
  // transformLoad with the rows lo .. hi split among `threads` threads: each adds into its own
  // rows, in the serial order.
  void teamTransform(const std::int32_t* counts, const Slots* arrays, int narrays, std::int32_t lo,
                     std::int32_t hi, int threads) const;

  const Mp2Basis& basis_;
  std::int64_t avail_;
  int threads_;
  double* work_;
  std::int32_t npair_;
  std::int64_t wlist_ = 0;
  std::int64_t planned_ = 0, done_ = 0;
  scf::FockBuildBasis fb_;
  scf::FockBuildBuffers buf_;
  std::vector<double> wCoul_, wExch_, ones_, schwarz_;
  std::vector<std::int32_t> shellPairMap_;
};

// The termination request's check: "MP2 stopped by request (SIGTERM)" and status 14.
void stopOnRequest();

// unit(member, u) for every u in 0 .. units-1 on up to `threads` threads, each unit once; member
// (below threads) tells a thread's scratch. One thread runs them in order on the caller.
void energyTeam(int threads, std::int64_t units, const std::function<void(int, std::int64_t)>& unit);

// The energy pass's contractions with virtual a (coefficients Ca) for every slot of X:
// V(k, P) = (a i_k|P) and, when B is given, B(k, mu, l) = (mu i_k|a l). With nvirt > 1 the same
// for the virtuals a .. a+nvirt-1 (consecutive columns from Ca) in one sweep over X, which is far
// larger than the caches: virtual t's V and B at V + t nbat npair and B + t nbat ncart^2, each
// summed in the order one virtual alone would be. On `threads` threads each owns some columns l
// of B (and the V of their pairs): the same bits on any number of them.
void virtualContractions(const double* X, std::int32_t nbat, std::int32_t ncart, std::int32_t npair,
                         const std::int64_t* pairMap, const double* Ca, double* V, double* B,
                         std::int32_t nvirt = 1, int threads = 1);
// Slot k of them as square matrices: M(l, s) = V(k, pair(l, s)) and, when Bk is given, Bk(mu, l).
void slotMatrices(std::int32_t nbat, std::int32_t k, std::int32_t ncart, const std::int64_t* pairMap,
                  const double* V, const double* B, double* M, double* Bk);

// y = A x for a square n x n matrix by columns, and the dot product of two n-vectors.
void matrixTimes(std::int64_t n, const double* A, const double* x, double* y);
double dotOf(std::int64_t n, const double* x, const double* y);

// Every integral over the Cartesian functions of the basis, as the packed in-core store (o = npair
// pairs, (P, Q), P <= Q, at (P-1)(2o-P)/2 + Q), from the direct pass with unit coefficients, as
// many functions per pass as half the work words hold. Needs `words` well above the frame's
// fixed tables.
void integralStore(const Mp2Basis& basis, double* work, std::int64_t words, double* store, int threads = 1);
// The fewest words integralStore works in: one function's half-transformed array beside the
// frame's tables and its 20000 free words.
std::int64_t integralStoreWords(const Mp2Basis& basis);

// Line L3 (batch size) and the progress line of a batch: L4 with "total", U4 with "Total".
void batchLine(std::int32_t nbat);
void orbitalsLine(bool capital, std::int32_t first, std::int32_t last, double value);

// checkWorkMemory for a word count that may not fit 32 bits.
void memchkWords(std::int64_t needed, std::int64_t available);

}  // namespace qv::mp2
