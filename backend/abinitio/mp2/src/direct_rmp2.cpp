// drmp2: closed-shell direct MP2, batches of correlated orbitals and the energy pass of a batch.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mp2_frame.h"
#include "qv/common/messages.h"
#include "qv/common/named_memory.h"
#include "qv/fortio/fortio.h"

using qv::common::flushunit;
using qv::common::memfree;

namespace qv::mp2 {

namespace {

// Energy-pass scratch of a closed shell: V and B of every slot, then one slot's M and B, then
// u and w (p, c and the denominators are per virtual pair and live in registers and `den`).
struct RScratch {
  double *V, *Ball, *M, *B, *u, *w;
};

// Virtuals of one sweep over the half-transformed array at most: their V and B stay near the
// cache while the array streams past once for all of them.
constexpr std::int32_t kVirtualGroup = 8;

// The batch's share of the energy for orbitals f .. f+n-1 into sum (drmp2en): pairs i <= j of
// the batch's i with every correlated j from i on, all virtual pairs a <= b. The virtuals are
// contracted `group` at a time (s.V and s.Ball hold that many), the sums taken in the same order.
void drmp2en(std::int32_t f, std::int32_t n, std::int32_t nocc, std::int32_t nmo, std::int32_t ncart,
             const double* e, const double* C, std::int32_t npair, const std::int64_t* pairMap,
             const double* X, const RScratch& s, std::int32_t group, std::vector<double>& den, double& sum) {
  if (nocc >= nmo) return;
  const std::int64_t nc = ncart;
  auto col = [&](std::int32_t orb) { return C + nc * (orb - 1); };
  auto dot = [&](const double* x, const double* y) { return dotOf(nc, x, y); };
  den.resize(static_cast<std::size_t>(nmo) + 1);
  for (std::int32_t a0 = nocc + 1; a0 <= nmo; a0 += group) {
    const std::int32_t nv = std::min(group, nmo - a0 + 1);
    // V(k, P) = (ai|P) and B(k, mu, l) = (mu i|a l) for every slot and virtual of the group at once.
    virtualContractions(X, n, ncart, npair, pairMap, col(a0), s.V, s.Ball, nv);
    for (std::int32_t a = a0; a < a0 + nv; ++a) {
      const double* Ca = col(a);
      const double* Va = s.V + static_cast<std::int64_t>(a - a0) * n * npair;
      const double* Ba = s.Ball + static_cast<std::int64_t>(a - a0) * n * nc * nc;
      for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t i = f + k;
        slotMatrices(n, k, ncart, pairMap, Va, Ba, s.M, s.B);
        for (std::int32_t j = i; j <= nocc; ++j) {
          const double* Cj = col(j);
          matrixTimes(nc, s.M, Cj, s.u);              // (ai|l j)
          if (j != i) matrixTimes(nc, s.B, Cj, s.w);  // (mu i|a j)
          for (std::int32_t b = a; b <= nmo; ++b) den[b] = 1.0 / (e[a - 1] + e[b - 1] - e[i - 1] - e[j - 1]);
          const double t = dot(Ca, s.u);
          if (j == i) {
            sum -= 0.5 * t * t * den[a];
            for (std::int32_t b = a + 1; b <= nmo; ++b) {
              const double p = dot(col(b), s.u);
              sum -= den[b] * p * p;
            }
          } else {
            sum -= t * t * den[a];
            for (std::int32_t b = a + 1; b <= nmo; ++b) {
              const double* Cb = col(b);
              const double p = dot(Cb, s.u), c = dot(Cb, s.w);
              sum -= 2.0 * den[b] * (p * (p - c) + c * c);
            }
          }
        }
      }
    }
  }
}

void orbitalLine(const char* text, std::int32_t first, std::int32_t last, double value) {
  fortio::write(6, std::string("('  Orbitals: ',I3,' -',I3,' ") + text + " MP2 energy contribution: ',F17.9)",
                {first, last, value});
  const std::int32_t six = 6;
  flushunit(&six);
}

}  // namespace

void batchLine(std::int32_t nbat) {
  fortio::write(6, "('  Up to ',I3,' orbitals will be correlated simultaneously')", {nbat});
}

void orbitalsLine(bool capital, std::int32_t first, std::int32_t last, double value) {
  orbitalLine(capital ? "Total" : "total", first, last, value);
}

void drmp2(const Mp2Basis& basis, std::int32_t nfrz, std::int32_t nocc, std::int32_t nmo, std::int64_t avail,
           double* work, const Mp2Control& control, Mp2Orbitals orbitals, double& E2, std::int32_t& status) {
  const std::int32_t level = control.printLevel;
  if (level >= 2) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  RHF Direct MP2 procedure requested");
    fortio::writeRecord(6, "");
  }
  const std::int32_t ncorr = nocc - nfrz;
  // The orbitals of a pass: a block under the byte limit; with arraysInWork also a block from the
  // job memory the work leaves (whichever holds more), and the rest of the pass at the end of the
  // work, which the frame then leaves alone. One integral pass fills both.
  const std::int64_t slice = Mp2Frame::sliceWords(basis.ncart);
  std::int32_t outside = ncorr > 0 ? Mp2Frame::batchSize(ncorr, 8 * slice, control.byteLimit) : 0;
  std::int32_t inWork = 0;
  if (ncorr > 0 && control.arraysInWork) {
    outside = std::max(outside, Mp2Frame::spareBatch(basis, ncorr, 1, 2, avail, control.spareWords));
    if (outside < ncorr) inWork = Mp2Frame::workBatch(basis, ncorr - outside, 1, 2, avail, outside);
  }
  const std::int64_t carved = inWork * slice;
  Mp2Frame frame(basis, avail - carved, work);
  // No correlated orbital, no pair: nothing to add, and nothing is short.
  if (ncorr <= 0) {
    E2 = 0.0;
    return;
  }
  double* Xout = outside > 0 ? frame.allocateHalf(outside, 1, " DRMP2  ") : nullptr;
  if (Xout == nullptr) outside = 0;
  double* const Xin = work + (avail - carved);
  const std::int32_t nbat = outside + inWork;
  if (nbat == 0) {
    status = kMp2StatusShortage;
    return;
  }
  if (level >= 2) batchLine(nbat);
  frame.schwarzBounds();
  const std::int64_t nc = basis.ncart, np = frame.npair();
  std::vector<double> den;
  double sum = 0.0;
  // Orbitals f .. f+n-1: the first min(n, outside) in the block of their own, the rest in the work.
  auto batch = [&](std::int32_t f, std::int32_t n, std::int32_t last) {
    const std::int32_t nOut = std::min(n, outside), nIn = n - nOut;
    HalfTransformed h[2];
    int narrays = 0;
    if (nOut > 0) h[narrays++] = {Xout, orbitals.C, f, nOut};
    if (nIn > 0) h[narrays++] = {Xin, orbitals.C, f + nOut, nIn};
    frame.integralPass(n, h, narrays);
    for (int a = 0; a < narrays; ++a) {
      const std::int32_t m = h[a].slots, group = frame.virtualGroup(m, 2, kVirtualGroup);
      const std::int64_t all = group * m * (np + nc * nc);
      double* s = frame.energyScratch(all + 2 * nc * nc + 2 * nc);
      const RScratch rs{s,
                        s + group * m * np,
                        s + all,
                        s + all + nc * nc,
                        s + all + 2 * nc * nc,
                        s + all + 2 * nc * nc + nc};
      drmp2en(h[a].first, m, nocc, nmo, basis.ncart, orbitals.e, orbitals.C, frame.npair(), basis.pairMap,
              h[a].X, rs, group, den, sum);
    }
    if (level >= 3) orbitalsLine(false, f, last, 2.0 * sum);
  };
  const std::int32_t nfull = ncorr / nbat, rem = ncorr - nfull * nbat;
  for (std::int32_t b = 1; b <= nfull; ++b) {
    const std::int32_t f = nfrz + 1 + (b - 1) * nbat;
    batch(f, nbat, f + nbat - 1);
  }
  if (rem > 0) batch(nfrz + nfull * nbat + 1, rem, nocc);
  if (Xout != nullptr) memfree(&Xout);
  E2 = 2.0 * sum;
}

}  // namespace qv::mp2
