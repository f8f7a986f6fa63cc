// dump2: unrestricted direct MP2. The beta orbitals drive the batching; each beta batch serves the
// alpha-alpha, beta-beta and alpha-beta pairs from one integral pass, and the alpha orbitals above
// nbeta run in extra batches of their own.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "mp2_frame.h"
#include "qv/common/named_memory.h"
#include "qv/fortio/fortio.h"

using qv::common::memalloc;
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
  // The two arrays under the byte limit; when that holds no orbital's pair, from the end of the
  // work if allowed, which the frame then leaves alone.
  const std::int64_t slice = Mp2Frame::sliceWords(basis.ncart);
  std::int32_t nbat = norb > 0 ? Mp2Frame::batchSize(norb, 16 * slice, control.byteLimit) : 0;
  const std::int32_t inWork =
      norb > 0 && nbat == 0 && control.arraysInWork ? Mp2Frame::workBatch(basis, norb, 2, 3, avail) : 0;
  const std::int64_t carved = 2 * inWork * slice;
  Mp2Frame frame(basis, avail - carved, work);
  if (ncorr + nextra == 0) {
    E2 = 0.0;
    return;
  }
  double *Xa = nullptr, *Xb = nullptr;
  if (inWork > 0) {
    nbat = inWork;
    Xa = work + (avail - carved);
    Xb = Xa + inWork * slice;
  } else {
    if (nbat == 0) {
      status = kMp2StatusShortage;
      return;
    }
    double* probe = frame.allocateHalf(nbat, 2, " DUMP2  ");
    if (probe == nullptr) {
      status = kMp2StatusShortage;
      return;
    }
    memfree(&probe);
    const std::int32_t words = static_cast<std::int32_t>(nbat * frame.slice()), failFlag = 1;
    Xa = memalloc(&words, " DUMP2  ", &failFlag);
    Xb = memalloc(&words, " DUMP2  ", &failFlag);
  }
  if (level >= 2) batchLine(nbat);
  frame.schwarzBounds();
  const std::int64_t nc = basis.ncart, np = frame.npair();
  Ump2Energy energy(basis.ncart, frame.npair(), nmo, basis.pairMap);
  const Spin sa{alpha.C, alpha.e, nalpha}, sb{beta.C, beta.e, nbeta};
  double sum = 0.0;
  auto scratch = [&](std::int32_t n) {
    double* s = frame.energyScratch(frame.energyWords(n, 3));
    const std::int64_t all = n * (np + nc * nc), sq = all + 2 * nc * nc;
    return UScratch{s, s + n * np, s + all, s + all + nc * nc, s + sq, s + sq + nc, s + sq + 2 * nc};
  };
  auto betaBatch = [&](std::int32_t f, std::int32_t n, std::int32_t last) {
    const HalfTransformed h[2] = {{Xa, alpha.C, f}, {Xb, beta.C, f}};
    frame.integralPass(n, h, 2);
    const UScratch s = scratch(n);
    energy.sameSpin(sa, f, n, Xa, s, sum);
    energy.sameSpin(sb, f, n, Xb, s, sum);
    energy.oppositeSpin(sa, sb, nfrz, f, n, Xa, s, sum);
    if (level >= 3) orbitalsLine(true, f, last, sum);
  };
  auto extraBatch = [&](std::int32_t f, std::int32_t n, std::int32_t last) {
    const HalfTransformed h{Xa, alpha.C, f};
    frame.integralPass(n, &h, 1);
    const UScratch s = scratch(n);
    energy.sameSpin(sa, f, n, Xa, s, sum);
    energy.oppositeSpin(sa, sb, nfrz, f, n, Xa, s, sum);
    if (level >= 3) orbitalsLine(true, f, last, sum);
  };
  const std::int32_t nfull = ncorr / nbat, rem = ncorr - nfull * nbat;
  for (std::int32_t b = 1; b <= nfull; ++b) {
    const std::int32_t f = nfrz + 1 + (b - 1) * nbat;
    betaBatch(f, nbat, f + nbat - 1);
  }
  if (rem > 0) betaBatch(nfrz + nfull * nbat + 1, rem, nbeta);
  const std::int32_t nfull2 = nextra / nbat, rem2 = nextra - nfull2 * nbat;
  for (std::int32_t b = 1; b <= nfull2; ++b) {
    const std::int32_t f = extraFirst + (b - 1) * nbat;
    extraBatch(f, nbat, f + nbat - 1);
  }
  if (rem2 > 0) extraBatch(extraFirst + nfull2 * nbat, rem2, nalpha);
  if (inWork == 0) {
    memfree(&Xa);
    memfree(&Xb);
  }
  E2 = sum;
}

}  // namespace qv::mp2
