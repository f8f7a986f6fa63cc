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

// Energy-pass scratch: V and B of every slot for a group of virtuals, then each thread's M and B
// of one slot, u, w and p (`ownWords` apart).
struct UScratch {
  double *V, *Ball, *own;
  std::int64_t ownWords;
};

// One spin's orbitals and occupied count.
struct Spin {
  const double* C;
  const double* e;
  std::int32_t nocc;
};

// The cases of dump2en over virtuals taken `group` at a time on `threads` threads. Each takes one
// partial sum per (slot, virtual) in a fixed order and adds them slot by slot: the energy has the
// same bits on any thread count.
class Ump2Energy {
 public:
  Ump2Energy(std::int32_t ncart, std::int32_t npair, std::int32_t nmo, const std::int64_t* pairMap)
      : nc_(ncart), np_(npair), nmo_(nmo), pairMap_(pairMap) {}

  // Same-spin pairs i < j and a < b of the batch's i (cases 1 and 2 of dump2en).
  void sameSpin(const Spin& sp, std::int32_t f, std::int32_t n, const double* X, const UScratch& s,
                std::int32_t group, int threads, double& sum) {
    if (!(sp.nocc < nmo_ - 1)) return;
    sweep(sp, sp.nocc + 1, nmo_ - 1, f, n, sp.nocc - 1, X, s, group, threads, true, sum,
          [&](std::int32_t a, std::int32_t k, double* M, double* B) {
            const std::int32_t i = f + k;
            double *u = B + nc_ * nc_, *w = u + nc_, *pv = w + nc_;
            double part = 0.0;
            for (std::int32_t j = i + 1; j <= sp.nocc; ++j) {
              const double* Cj = col(sp.C, j);
              times(M, Cj, u);
              times(B, Cj, w);
              for (std::int64_t m = 0; m < nc_; ++m) pv[m] = u[m] - w[m];
              for (std::int32_t b = a + 1; b <= nmo_; ++b) {
                const double d = 1.0 / (sp.e[a - 1] + sp.e[b - 1] - sp.e[i - 1] - sp.e[j - 1]);
                const double p = dot(col(sp.C, b), pv);
                part -= d * p * p;
              }
            }
            return part;
          });
  }

  // Alpha i and a with beta j and b (case 3 of dump2en); j runs over the correlated beta orbitals.
  void oppositeSpin(const Spin& al, const Spin& be, std::int32_t nfrz, std::int32_t f, std::int32_t n,
                    const double* Xa, const UScratch& s, std::int32_t group, int threads, double& sum) {
    if (!(al.nocc < nmo_) || !(be.nocc < nmo_)) return;
    sweep(al, al.nocc + 1, nmo_, f, n, al.nocc, Xa, s, group, threads, false, sum,
          [&](std::int32_t a, std::int32_t k, double* M, double* B) {
            const std::int32_t i = f + k;
            double* u = B + nc_ * nc_;
            double part = 0.0;
            for (std::int32_t j = nfrz + 1; j <= be.nocc; ++j) {
              times(M, col(be.C, j), u);
              for (std::int32_t b = be.nocc + 1; b <= nmo_; ++b) {
                const double d = 1.0 / (al.e[a - 1] + be.e[b - 1] - al.e[i - 1] - be.e[j - 1]);
                const double p = dot(col(be.C, b), u);
                part -= d * p * p;
              }
            }
            return part;
          });
  }

 private:
  // Virtuals first .. last of spin sp in groups: their V (and B) in one sweep over X, then
  // pair(a, k, M, B) for every virtual and every slot whose i is at most lastI.
  template <class Pair>
  void sweep(const Spin& sp, std::int32_t first, std::int32_t last, std::int32_t f, std::int32_t n,
             std::int32_t lastI, const double* X, const UScratch& s, std::int32_t group, int threads,
             bool withB, double& sum, const Pair& pair) {
    const std::int64_t nvirt = last - first + 1, ns = n;
    std::vector<double> part(static_cast<std::size_t>(ns * nvirt), 0.0);
    const std::int32_t n32 = static_cast<std::int32_t>(nc_), np32 = static_cast<std::int32_t>(np_);
    for (std::int32_t a0 = first; a0 <= last; a0 += group) {
      stopOnRequest();
      const std::int32_t nv = std::min<std::int32_t>(group, last - a0 + 1);
      virtualContractions(X, n, n32, np32, pairMap_, col(sp.C, a0), s.V, withB ? s.Ball : nullptr, nv,
                          threads);
      energyTeam(threads, nv * ns, [&](int member, std::int64_t unit) {
        const std::int32_t a = a0 + static_cast<std::int32_t>(unit / ns),
                           k = static_cast<std::int32_t>(unit % ns);
        if (f + k > lastI) return;
        double* M = s.own + member * s.ownWords;
        double* B = M + nc_ * nc_;
        slotMatrices(n, k, n32, pairMap_, s.V + (a - a0) * ns * np_,
                     withB ? s.Ball + (a - a0) * ns * nc_ * nc_ : nullptr, M, withB ? B : nullptr);
        part[static_cast<std::size_t>(k * nvirt + (a - first))] = pair(a, k, M, B);
      });
    }
    for (double p : part) sum += p;
  }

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
  Mp2Frame frame(basis, avail - carved, work, control.threads);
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
  // The threads' own scratch first, as far as the free words hold it beside one virtual's V and
  // B; the virtuals of a sweep from the rest.
  struct Team {
    UScratch s;
    std::int32_t group;
    int threads;
  };
  auto scratch = [&](std::int32_t n) {
    const std::int64_t perVirtual = n * (np + nc * nc), own = 2 * nc * nc + 3 * nc;
    const int threads = frame.energyThreads(perVirtual, own);
    const std::int32_t group = frame.virtualGroup(n, 3, kVirtualGroup * threads, threads);
    const std::int64_t all = group * perVirtual;
    double* s = frame.energyScratch(all + threads * own);
    return Team{{s, s + group * n * np, s + all, own}, group, threads};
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
      const Team t = scratch(counts[p]);
      energy.sameSpin(sa, firsts[p], counts[p], Xs[p][0], t.s, t.group, t.threads, sum);
      if (withBeta) energy.sameSpin(sb, firsts[p], counts[p], Xs[p][1], t.s, t.group, t.threads, sum);
      energy.oppositeSpin(sa, sb, nfrz, firsts[p], counts[p], Xs[p][0], t.s, t.group, t.threads, sum);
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
