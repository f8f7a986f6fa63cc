// mp2drv and its energy-only passes: for each active occupied orbital one sweep over the integral
// store (first quarter), then the virtual, occupied and virtual indices one at a time into the
// occupied-virtual store of the spin case, and the energy sums over that store.
#include "qv/mp2/incore_mp2.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/fortio/fortio.h"

namespace qv::inline mp2 {

namespace {

// Coefficients at most this large are left out of the first two quarters.
constexpr double kCoefficientCut = 1e-8;

// Columns of the integral store added into the first-quarter array.
class StoreColumns {
 public:
  explicit StoreColumns(const IntegralStore& s) : s_(s) {}
  // t(P) += u S(P, Q) for P = 1 .. o.
  void add(std::int64_t Q, double u, double* t) const {
    const std::int64_t o = s_.o;
    if (!s_.packed) {
      const double* c = s_.S + (Q - 1) * o;
      for (std::int64_t P = 0; P < o; ++P) t[P] += u * c[P];
      return;
    }
    for (std::int64_t P = 1; P < Q; ++P) t[P - 1] += u * s_.S[off(P) + Q - 1];
    const double* row = s_.S + off(Q) - 1;  // (Q, P) at off(Q) + P
    for (std::int64_t P = Q; P <= o; ++P) t[P - 1] += u * row[P];
  }

 private:
  std::int64_t off(std::int64_t P) const { return (P - 1) * (2 * s_.o - P) / 2; }
  const IntegralStore& s_;
};

// The arrays of one transformation (T, V, X, Y) and the counts of the basis.
struct Transform {
  std::int64_t n, o;
  const std::int64_t* packIndex;
  double *T, *V, *X, *Y;
  bool cut;  // leave out coefficients of magnitude at most 1e-8 in the first two quarters

  std::int64_t pos(std::int64_t p, std::int64_t q) const { return packIndex[(p - 1) + (q - 1) * n]; }
  const double* col(const double* U, std::int64_t orb) const { return U + n * (orb - 1); }

  // T(P, nu) = (P|i nu).
  void firstQuarter(const StoreColumns& S, const double* Ui) const {
    std::fill(T, T + n * o, 0.0);
    for (std::int64_t mu = 1; mu <= n; ++mu) {
      const double u = Ui[mu - 1];
      if (cut && std::fabs(u) <= kCoefficientCut) continue;
      for (std::int64_t nu = 1; nu <= n; ++nu) S.add(pos(mu, nu), u, T + o * (nu - 1));
    }
  }
  // V(P) = (P|ia), then X, its square form.
  void secondQuarter(const double* Ua) const {
    std::fill(V, V + o, 0.0);
    for (std::int64_t nu = 1; nu <= n; ++nu) {
      const double u = Ua[nu - 1];
      if (cut && std::fabs(u) <= kCoefficientCut) continue;
      const double* t = T + o * (nu - 1);
      for (std::int64_t P = 0; P < o; ++P) V[P] += u * t[P];
    }
    for (std::int64_t s = 1; s <= n; ++s)
      for (std::int64_t l = 1; l <= n; ++l) X[(l - 1) + n * (s - 1)] = V[pos(l, s) - 1];
  }
  // Y(l) = (l k|ia).
  void thirdQuarter(const double* Uk) const {
    std::fill(Y, Y + n, 0.0);
    for (std::int64_t s = 0; s < n; ++s) {
      const double u = Uk[s];
      const double* x = X + n * s;
      for (std::int64_t l = 0; l < n; ++l) Y[l] += u * x[l];
    }
  }
  double fourthQuarter(const double* Ub) const {
    double t = 0.0;
    for (std::int64_t l = 0; l < n; ++l) t += Ub[l] * Y[l];
    return t;
  }
};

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

// rovsum: 2 E over the closed-shell store.
double rovsum(std::int32_t nfc, std::int32_t nocc, std::int32_t n, const double* e, const double* G) {
  if (nocc <= nfc || nocc >= n) return 0.0;
  const Pairs np{nfc, nocc, n - nocc};
  const std::int64_t P = np.count();
  auto g = [&](std::int64_t x, std::int64_t y) { return G[triangle(P, std::min(x, y), std::max(x, y))]; };
  double E = 0.0;
  for (std::int64_t j = nfc + 1; j <= nocc; ++j)
    for (std::int64_t a = nocc + 1; a <= n; ++a)
      for (std::int64_t k = j; k <= nocc; ++k) {
        const double dja = e[a - 1] - e[j - 1] - e[k - 1];
        if (k == j) {
          const double t = g(np(j, a), np(j, a));
          E -= 0.5 * t * t / (dja + e[a - 1]);
          for (std::int64_t b = a + 1; b <= n; ++b) {
            const double x = g(np(j, a), np(j, b));
            E -= x * x / (dja + e[b - 1]);
          }
        } else {
          const double t = g(np(j, a), np(k, a));
          E -= t * t / (dja + e[a - 1]);
          for (std::int64_t b = a + 1; b <= n; ++b) {
            const double x = g(np(j, a), np(k, b)), y = g(np(j, b), np(k, a));
            E -= 2.0 * (x * x - x * y + y * y) / (dja + e[b - 1]);
          }
        }
      }
  return 2.0 * E;
}

// uovsum of cases 1 and 2: same-spin pairs i < j, a < b.
double sameSpinSum(std::int32_t nfc, std::int32_t nocc, std::int32_t n, const double* e, const double* G) {
  if (nocc - nfc < 2 || n - nocc < 2) return 0.0;
  const Pairs np{nfc, nocc, n - nocc};
  const std::int64_t P = np.count();
  double E = 0.0;
  for (std::int64_t i = nfc + 1; i <= nocc - 1; ++i)
    for (std::int64_t a = nocc + 1; a <= n - 1; ++a)
      for (std::int64_t j = i + 1; j <= nocc; ++j)
        for (std::int64_t b = a + 1; b <= n; ++b) {
          const double x = G[triangle(P, np(i, a), np(j, b))] - G[triangle(P, np(i, b), np(j, a))];
          E -= x * x / (e[a - 1] + e[b - 1] - e[i - 1] - e[j - 1]);
        }
  return E;
}

// uovsum of case 3.
double mixedSpinSum(const IncoreMp2Input& in, const double* G) {
  if (in.nbeta - in.nfc < 1) return 0.0;
  const std::int64_t n = in.n;
  const Pairs pa{in.nfc, in.nalpha, n - in.nalpha}, pb{in.nfc, in.nbeta, n - in.nbeta};
  const std::int64_t Pb = pb.count();
  const double *ea = in.alpha.e, *eb = in.beta.e;
  double E = 0.0;
  for (std::int64_t J = in.nfc + 1; J <= in.nbeta; ++J)
    for (std::int64_t B = in.nbeta + 1; B <= n; ++B)
      for (std::int64_t i = in.nfc + 1; i <= in.nalpha; ++i)
        for (std::int64_t a = in.nalpha + 1; a <= n; ++a) {
          const double x = G[(pa(i, a) - 1) * Pb + pb(J, B) - 1];
          E -= x * x / (ea[a - 1] + eb[B - 1] - ea[i - 1] - eb[J - 1]);
        }
  return E;
}

// First word (1-based) of the occupied-virtual store in the energy-only layout.
std::int64_t storeWord(std::int64_t n, std::int64_t o) {
  const std::int64_t H = n * o + o + 3, I = H + n * n + 1, J = I + n + 1;
  return J + o / intsperword() + 1;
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
  if (in.mode == 2) return 2 * n + o * (n + o + 3);
  const std::int64_t nact = std::max(in.nalpha, in.nbeta) - in.nfc, L = nact * (n - nact);
  const std::int64_t R = L * (L + 1) / 2 + 2 * n + n * o + 3 * o;
  // The stated requirement does not always cover the store of a case: never write beyond t.
  return std::max(R, storeWord(n, o) - 1 + storeWords(in));
}

void mp2drv(const IncoreMp2Input& in, double* work, std::int64_t t, double& E2, std::int32_t& status) {
  if (in.mode == 2) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  MP2 densities are not available in this installation");
    fortio::writeRecord(6, "");
    jobStop(1);
  }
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
  const std::int64_t n = in.n, o = in.store.o;
  const StoreColumns S(in.store);
  Transform w{n, o, in.packIndex, work, work + n * o + 1, work + n * o + o + 2, nullptr, in.store.packed || !in.openShell};
  w.Y = w.X + n * n + 1;
  double* G = work + storeWord(n, o) - 1;
  double e2 = 0.0;
  if (in.openShell) {
    sameSpinStore(w, S, in.alpha.C, in.nfc, in.nalpha, G);
    e2 += sameSpinSum(in.nfc, in.nalpha, in.n, in.alpha.e, G);
    sameSpinStore(w, S, in.beta.C, in.nfc, in.nbeta, G);
    e2 += sameSpinSum(in.nfc, in.nbeta, in.n, in.beta.e, G);
    mixedSpinStore(w, S, in, G);
    e2 += mixedSpinSum(in, G);
  } else {
    sameSpinStore(w, S, in.alpha.C, in.nfc, in.nalpha, G);
    e2 = rovsum(in.nfc, in.nalpha, in.n, in.alpha.e, G);
  }
  E2 = e2;
  status = static_cast<std::int32_t>(std::min<std::int64_t>(storeWord(n, o) - 1 + storeWords(in), INT32_MAX));
  if (in.printLevel >= 1)
    fortio::writeRecord(6, std::string("  ") + (in.nfc > 0 ? "Frozen-core" : "Full") + " MP2 energy correction computed");
}

}  // namespace qv::inline mp2
