// mp2drv and its energy-only passes: for each active occupied orbital one sweep over the integral
// store (first quarter), then the virtual, occupied and virtual indices one at a time into the
// occupied-virtual store of the spin case, and the energy sums over that store.
#include "qv/mp2/incore_mp2.h"

#include "incore_mp2_density.h"
#include "incore_transform.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "qv/common/memest.h"
#include "qv/fortio/fortio.h"

using qv::common::intsPerWord;

namespace qv::mp2 {

namespace {

// Occupied-virtual pair numbers of one spin: n(i, a) = (i - nfc - 1) nv + (a - nocc).
struct Pairs {
  std::int64_t nfc, nocc, nv;
  std::int64_t count() const { return (nocc - nfc) * nv; }
  std::int64_t operator()(std::int64_t i, std::int64_t a) const { return (i - nfc - 1) * nv + (a - nocc); }
};

// Upper triangle by rows of the P x P same-spin store.
inline std::int64_t triangle(std::int64_t P, std::int64_t x, std::int64_t y) { return (x - 1) * (2 * P - x) / 2 + y - 1; }

// rovtrp / rovtrs, and uovtrp / uovtrs of cases 1 and 2: G(n(i,a), n(k,b)) = (ia|kb), upper triangle.
void sameSpinStore(const Transform& w, const StoreColumns& S, const double* U, std::int32_t nfc, std::int32_t nocc,
                   double* G) {
  const Pairs np{nfc, nocc, w.n - nocc};
  const std::int64_t P = np.count();
  for (std::int64_t i = nfc + 1; i <= nocc; ++i) {
    w.firstQuarter(S, w.col(U, i));
    for (std::int64_t a = nocc + 1; a <= w.n; ++a) {
      w.secondQuarter(w.col(U, a));
      for (std::int64_t k = i; k <= nocc; ++k) {
        w.thirdQuarter(w.col(U, k));
        for (std::int64_t b = (k == i ? a : nocc + 1); b <= w.n; ++b)
          G[triangle(P, np(i, a), np(k, b))] = w.fourthQuarter(w.col(U, b));
      }
    }
  }
}

// uovtrp / uovtrs of case 3: (ia|JB) at (n(i,a) - 1) Pbeta + n(J,B).
void mixedSpinStore(const Transform& w, const StoreColumns& S, const IncoreMp2Input& in, double* G) {
  const Pairs pa{in.nfc, in.nalpha, w.n - in.nalpha}, pb{in.nfc, in.nbeta, w.n - in.nbeta};
  const std::int64_t Pb = pb.count();
  for (std::int64_t i = in.nfc + 1; i <= in.nalpha; ++i) {
    w.firstQuarter(S, w.col(in.alpha.C, i));
    for (std::int64_t a = in.nalpha + 1; a <= w.n; ++a) {
      w.secondQuarter(w.col(in.alpha.C, a));
      for (std::int64_t J = in.nfc + 1; J <= in.nbeta; ++J) {
        w.thirdQuarter(w.col(in.beta.C, J));
        for (std::int64_t B = in.nbeta + 1; B <= w.n; ++B)
          G[(pa(i, a) - 1) * Pb + pb(J, B) - 1] = w.fourthQuarter(w.col(in.beta.C, B));
      }
    }
  }
}

// (ia|jb) of the same-spin store, either order of the pairs.
struct SameSpinStore {
  Pairs np;
  const double* G;
  double operator()(std::int64_t i, std::int64_t a, std::int64_t j, std::int64_t b) const {
    const std::int64_t x = np(i, a), y = np(j, b), P = np.count();
    return G[triangle(P, std::min(x, y), std::max(x, y))];
  }
};

// (ia|JB) of the alpha-beta store.
struct MixedSpinStore {
  Pairs pa, pb;
  const double* G;
  double operator()(std::int64_t i, std::int64_t a, std::int64_t J, std::int64_t B) const {
    return G[(pa(i, a) - 1) * pb.count() + pb(J, B) - 1];
  }
};

// First word (1-based) of the occupied-virtual store in the energy-only layout.
std::int64_t storeWord(std::int64_t n, std::int64_t o) {
  const std::int64_t H = n * o + o + 3, I = H + n * n + 1, J = I + n + 1;
  return J + o / intsPerWord() + 1;
}

std::int64_t sameSpinWords(std::int32_t nfc, std::int32_t nocc, std::int32_t n) {
  const std::int64_t P = std::max<std::int64_t>(nocc - nfc, 0) * (n - nocc);
  return P * (P + 1) / 2;
}

std::int64_t storeWords(const IncoreMp2Input& in) {
  const std::int64_t a = sameSpinWords(in.nfc, in.nalpha, in.n);
  if (!in.openShell) return a;
  const std::int64_t b = sameSpinWords(in.nfc, in.nbeta, in.n);
  const std::int64_t ab = std::max<std::int64_t>(in.nalpha - in.nfc, 0) * (in.n - in.nalpha) *
                          std::max<std::int64_t>(in.nbeta - in.nfc, 0) * (in.n - in.nbeta);
  return std::max({a, b, ab});
}

}  // namespace

std::int64_t mp2drvWords(const IncoreMp2Input& in) {
  const std::int64_t n = in.n, o = in.store.o;
  if (in.mode == 2) return densityModeWords(in);
  const std::int64_t nact = std::max(in.nalpha, in.nbeta) - in.nfc, L = nact * (n - nact);
  const std::int64_t R = L * (L + 1) / 2 + 2 * n + n * o + 3 * o;
  // The stated requirement does not always cover the store of a case: never write beyond t.
  return std::max(R, storeWord(n, o) - 1 + storeWords(in));
}

void mp2drv(const IncoreMp2Input& in, double* work, std::int64_t t, double& E2, double* firstDensity,
            double* secondDensity, std::int32_t& status) {
  const std::int64_t R = mp2drvWords(in);
  if (R > t) {
    const std::int64_t shortfall = R - t;
    fortio::writeRecord(6, "");
    fortio::write(6, "('  MP2 calculation requires ',I10,' additional doublewords to continue')",
                  {static_cast<long long>(shortfall + shortfall / 2)});
    fortio::writeRecord(6, "");
    status = kIncoreMp2Shortage;
    return;
  }
  const std::string computed = std::string("  ") + (in.nfc > 0 ? "Frozen-core" : "Full") + " MP2 energy";
  if (in.mode == 2) {
    E2 = densityMode(in, work, firstDensity, secondDensity);
    status = static_cast<std::int32_t>(std::min<std::int64_t>(R, INT32_MAX));
    if (in.printLevel >= 1) fortio::writeRecord(6, computed + " and density corrections computed");
    return;
  }
  const std::int64_t n = in.n, o = in.store.o;
  const StoreColumns S(in.store);
  Transform w{n, o, in.packIndex, work, work + n * o + 1, work + n * o + o + 2, nullptr, in.store.packed || !in.openShell};
  w.Y = w.X + n * n + 1;
  double* G = work + storeWord(n, o) - 1;
  double e2 = 0.0;
  if (in.openShell) {
    const Pairs pa{in.nfc, in.nalpha, n - in.nalpha}, pb{in.nfc, in.nbeta, n - in.nbeta};
    sameSpinStore(w, S, in.alpha.C, in.nfc, in.nalpha, G);
    e2 += sameSpinSum(in.nfc, in.nalpha, in.n, in.alpha.e, SameSpinStore{pa, G});
    sameSpinStore(w, S, in.beta.C, in.nfc, in.nbeta, G);
    e2 += sameSpinSum(in.nfc, in.nbeta, in.n, in.beta.e, SameSpinStore{pb, G});
    mixedSpinStore(w, S, in, G);
    e2 += mixedSpinSum(in.nfc, in.nalpha, in.nbeta, in.n, in.alpha.e, in.beta.e, MixedSpinStore{pa, pb, G});
  } else {
    sameSpinStore(w, S, in.alpha.C, in.nfc, in.nalpha, G);
    e2 = closedShellSum(in.nfc, in.nalpha, in.n, in.alpha.e, SameSpinStore{{in.nfc, in.nalpha, n - in.nalpha}, G});
  }
  E2 = e2;
  status = static_cast<std::int32_t>(std::min<std::int64_t>(storeWord(n, o) - 1 + storeWords(in), INT32_MAX));
  if (in.printLevel >= 1) fortio::writeRecord(6, computed + " correction computed");
}

}  // namespace qv::mp2
