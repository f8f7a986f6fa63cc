// The quarter steps the in-core MP2 passes share: columns of the integral store into the
// first-quarter array, then one orbital index at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qv/mp2/incore_mp2.h"

namespace qv::mp2 {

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

// The energy sums over an accessor g(i, a, j, b) = (ia|jb). closedShellSum (rovsum, rmp2e) gives
// -sum over i, j, a, b of (ia|jb)[2(ia|jb) - (ib|ja)] / D; sameSpinSum (uovsum, ump2e cases 1 and
// 2) the pairs i < j, a < b of one spin; mixedSpinSum (case 3) alpha i, a with beta J, B.
template <class G>
double closedShellSum(std::int32_t nfc, std::int32_t nocc, std::int32_t n, const double* e, G g) {
  if (nocc <= nfc || nocc >= n) return 0.0;
  double E = 0.0;
  for (std::int64_t j = nfc + 1; j <= nocc; ++j)
    for (std::int64_t a = nocc + 1; a <= n; ++a)
      for (std::int64_t k = j; k <= nocc; ++k) {
        const double dja = e[a - 1] - e[j - 1] - e[k - 1];
        if (k == j) {
          const double t = g(j, a, j, a);
          E -= 0.5 * t * t / (dja + e[a - 1]);
          for (std::int64_t b = a + 1; b <= n; ++b) {
            const double x = g(j, a, j, b);
            E -= x * x / (dja + e[b - 1]);
          }
        } else {
          const double t = g(j, a, k, a);
          E -= t * t / (dja + e[a - 1]);
          for (std::int64_t b = a + 1; b <= n; ++b) {
            const double x = g(j, a, k, b), y = g(j, b, k, a);
            E -= 2.0 * (x * x - x * y + y * y) / (dja + e[b - 1]);
          }
        }
      }
  return 2.0 * E;
}

template <class G>
double sameSpinSum(std::int32_t nfc, std::int32_t nocc, std::int32_t n, const double* e, G g) {
  if (nocc - nfc < 2 || n - nocc < 2) return 0.0;
  double E = 0.0;
  for (std::int64_t i = nfc + 1; i <= nocc - 1; ++i)
    for (std::int64_t a = nocc + 1; a <= n - 1; ++a)
      for (std::int64_t j = i + 1; j <= nocc; ++j)
        for (std::int64_t b = a + 1; b <= n; ++b) {
          const double x = g(i, a, j, b) - g(i, b, j, a);
          E -= x * x / (e[a - 1] + e[b - 1] - e[i - 1] - e[j - 1]);
        }
  return E;
}

template <class G>
double mixedSpinSum(std::int32_t nfc, std::int32_t na, std::int32_t nb, std::int32_t n, const double* ea,
                    const double* eb, G g) {
  if (nb - nfc < 1) return 0.0;
  double E = 0.0;
  for (std::int64_t J = nfc + 1; J <= nb; ++J)
    for (std::int64_t B = nb + 1; B <= n; ++B)
      for (std::int64_t i = nfc + 1; i <= na; ++i)
        for (std::int64_t a = na + 1; a <= n; ++a) {
          const double x = g(i, a, J, B);
          E -= x * x / (ea[a - 1] + eb[B - 1] - ea[i - 1] - eb[J - 1]);
        }
  return E;
}

}  // namespace qv::mp2
