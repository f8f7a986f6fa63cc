// dump2: unrestricted direct MP2. The beta orbitals drive the batching; each beta batch serves the
// alpha-alpha, beta-beta and alpha-beta pairs from one integral pass, and the alpha orbitals above
// nbeta run in extra batches of their own.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "mp2_frame.h"
#include "qv/common/named_memory.h"
#include "qv/fortio/fortio.h"

using qv::common::memfree;

namespace qv::mp2 {

namespace {

// Energy-pass scratch: V and B of every slot, one slot's M and B, then u, w and p.
struct UScratch {
  double *V, *Ball, *M, *B, *u, *w, *p;
};

// One spin's orbitals and occupied count.
struct Spin {
  const double* C;
  const double* e;
  std::int32_t nocc;
};

class Ump2Energy {
 public:
  Ump2Energy(std::int32_t ncart, std::int32_t npair, std::int32_t nmo, const std::int64_t* pairMap)
      : nc_(ncart), np_(npair), nmo_(nmo), pairMap_(pairMap) {}

  // Same-spin pairs i < j and a < b of the batch's i (cases 1 and 2 of dump2en).
  void sameSpin(const Spin& sp, std::int32_t f, std::int32_t n, const double* X, const UScratch& s, double& sum) {
    if (!(sp.nocc < nmo_ - 1)) return;
    for (std::int32_t a = sp.nocc + 1; a <= nmo_ - 1; ++a) {
      const double* Ca = col(sp.C, a);
      virtualContractions(X, n, static_cast<std::int32_t>(nc_), static_cast<std::int32_t>(np_), pairMap_, Ca, s.V,
                          s.Ball);
      for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t i = f + k;
        if (i >= sp.nocc) continue;
        slotMatrices(n, k, static_cast<std::int32_t>(nc_), pairMap_, s.V, s.Ball, s.M, s.B);
        for (std::int32_t j = i + 1; j <= sp.nocc; ++j) {
          const double* Cj = col(sp.C, j);
          times(s.M, Cj, s.u);
          times(s.B, Cj, s.w);
          for (std::int64_t m = 0; m < nc_; ++m) s.p[m] = s.u[m] - s.w[m];
          for (std::int32_t b = a + 1; b <= nmo_; ++b) {
            const double d = 1.0 / (sp.e[a - 1] + sp.e[b - 1] - sp.e[i - 1] - sp.e[j - 1]);
            const double p = dot(col(sp.C, b), s.p);
            sum -= d * p * p;
          }
        }
      }
    }
  }

  // Alpha i and a with beta j and b (case 3 of dump2en); j runs over the correlated beta orbitals.
  void oppositeSpin(const Spin& al, const Spin& be, std::int32_t nfrz, std::int32_t f, std::int32_t n,
                    const double* Xa, const UScratch& s, double& sum) {
    if (!(al.nocc < nmo_) || !(be.nocc < nmo_)) return;
    for (std::int32_t a = al.nocc + 1; a <= nmo_; ++a) {
      const double* Ca = col(al.C, a);
      virtualContractions(Xa, n, static_cast<std::int32_t>(nc_), static_cast<std::int32_t>(np_), pairMap_, Ca, s.V,
                          nullptr);
      for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t i = f + k;
        slotMatrices(n, k, static_cast<std::int32_t>(nc_), pairMap_, s.V, nullptr, s.M, nullptr);
        for (std::int32_t j = nfrz + 1; j <= be.nocc; ++j) {
          times(s.M, col(be.C, j), s.u);
          for (std::int32_t b = be.nocc + 1; b <= nmo_; ++b) {
            const double d = 1.0 / (al.e[a - 1] + be.e[b - 1] - al.e[i - 1] - be.e[j - 1]);
            const double p = dot(col(be.C, b), s.u);
            sum -= d * p * p;
          }
        }
      }
    }
  }

 private:
  const double* col(const double* C, std::int32_t orb) const { return C + nc_ * (orb - 1); }
  double dot(const double* x, const double* y) const { return dotOf(nc_, x, y); }
  void times(const double* A, const double* x, double* y) const { matrixTimes(nc_, A, x, y); }

  std::int64_t nc_, np_;
  std::int32_t nmo_;
  const std::int64_t* pairMap_;
};

}  // namespace

void dump2(const Mp2Basis& basis, std::int32_t nfrz, std::int32_t nalpha, std::int32_t nbeta, std::int32_t nmo,
           std::int64_t avail, double* work, const Mp2Control& control, Mp2Orbitals alpha, Mp2Orbitals beta,
           double& E2, std::int32_t& status) {
  const std::int32_t level = control.printLevel;
  if (level >= 2) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  UHF Direct MP2 procedure requested");
    fortio::writeRecord(6, "");
  }
  // Beta batches over the correlated beta orbitals, extra batches over the alpha orbitals above
  // them; with no correlated beta orbital the alpha-alpha pairs still count.
  const std::int32_t ncorr = std::max(nbeta - nfrz, 0);
  const std::int32_t extraFirst = std::max(nbeta, nfrz) + 1;
  const std::int32_t nextra = std::max(nalpha - extraFirst + 1, 0);
  const std::int32_t norb = ncorr > 0 ? ncorr : nextra;
  // The orbitals of a pass, both spins' arrays for each: a block under the byte limit; with
  // arraysInWork instead a block from the job memory the work leaves, and the rest of the pass at
  // the end of the work, which the frame then leaves alone. One integral pass fills all four
  // arrays, as the closed-shell driver does with its two.
  const std::int64_t slice = Mp2Frame::sliceWords(basis.ncart);
  std::int32_t outside =
      norb > 0 && !control.arraysInWork ? Mp2Frame::batchSize(norb, 16 * slice, control.byteLimit) : 0;
  std::int32_t inWork = 0;
  if (norb > 0 && control.arraysInWork) {
    outside = Mp2Frame::spareBatch(basis, norb, 2, 3, avail, control.spareWords);
    if (outside < norb) inWork = Mp2Frame::workBatch(basis, norb - outside, 2, 3, avail, outside);
  }
  const std::int64_t carved = 2 * inWork * slice;
  Mp2Frame frame(basis, avail - carved, work);
  if (ncorr + nextra == 0) {
    E2 = 0.0;
    return;
  }
  double* block = outside > 0 ? frame.allocateHalf(outside, 2, " DUMP2  ") : nullptr;
  if (block == nullptr) outside = 0;
  const std::int32_t nbat = outside + inWork;
  if (nbat == 0) {
    status = kMp2StatusShortage;
    return;
  }
  // Alpha then beta array of each block.
  double* const Xout[2] = {block, block == nullptr ? nullptr : block + outside * slice};
  double* const inStart = work + (avail - carved);
  double* const Xin[2] = {inStart, inStart + inWork * slice};
  if (level >= 2) batchLine(nbat);
  frame.schwarzBounds();
  frame.planPasses((ncorr + nbat - 1) / nbat + (nextra + nbat - 1) / nbat);
  const std::int64_t nc = basis.ncart, np = frame.npair();
  Ump2Energy energy(basis.ncart, frame.npair(), nmo, basis.pairMap);
  const Spin sa{alpha.C, alpha.e, nalpha}, sb{beta.C, beta.e, nbeta};
  double sum = 0.0;
  auto scratch = [&](std::int32_t n) {
    double* s = frame.energyScratch(frame.energyWords(n, 3));
    const std::int64_t all = n * (np + nc * nc), sq = all + 2 * nc * nc;
    return UScratch{s, s + n * np, s + all, s + all + nc * nc, s + sq, s + sq + nc, s + sq + 2 * nc};
  };
  // Orbitals f .. f+n-1 of a pass: the first min(n, outside) in the block of their own, the rest
  // in the work; a beta pass fills both spins' arrays, an extra pass the alpha ones alone.
  auto pass = [&](bool withBeta, std::int32_t f, std::int32_t n, std::int32_t last) {
    const std::int32_t nOut = std::min(n, outside), nIn = n - nOut;
    const std::int32_t parts = (nOut > 0) + (nIn > 0);
    double* const* Xs[2] = {nOut > 0 ? Xout : Xin, Xin};
    const std::int32_t firsts[2] = {f, f + nOut}, counts[2] = {nOut > 0 ? nOut : nIn, nIn};
    HalfTransformed h[kMaxHalfArrays];
    int narrays = 0;
    for (std::int32_t p = 0; p < parts; ++p) {
      h[narrays++] = {Xs[p][0], alpha.C, firsts[p], counts[p]};
      if (withBeta) h[narrays++] = {Xs[p][1], beta.C, firsts[p], counts[p]};
    }
    frame.integralPass(n, h, narrays);
    for (std::int32_t p = 0; p < parts; ++p) {
      const UScratch s = scratch(counts[p]);
      energy.sameSpin(sa, firsts[p], counts[p], Xs[p][0], s, sum);
      if (withBeta) energy.sameSpin(sb, firsts[p], counts[p], Xs[p][1], s, sum);
      energy.oppositeSpin(sa, sb, nfrz, firsts[p], counts[p], Xs[p][0], s, sum);
    }
    if (level >= 3) orbitalsLine(true, f, last, sum);
  };
  const std::int32_t nfull = ncorr / nbat, rem = ncorr - nfull * nbat;
  for (std::int32_t b = 1; b <= nfull; ++b) {
    const std::int32_t f = nfrz + 1 + (b - 1) * nbat;
    pass(true, f, nbat, f + nbat - 1);
  }
  if (rem > 0) pass(true, nfrz + nfull * nbat + 1, rem, nbeta);
  const std::int32_t nfull2 = nextra / nbat, rem2 = nextra - nfull2 * nbat;
  for (std::int32_t b = 1; b <= nfull2; ++b) {
    const std::int32_t f = extraFirst + (b - 1) * nbat;
    pass(false, f, nbat, f + nbat - 1);
  }
  if (rem2 > 0) pass(false, extraFirst + nfull2 * nbat, rem2, nalpha);
  if (block != nullptr) memfree(&block);
  E2 = sum;
}

}  // namespace qv::mp2
