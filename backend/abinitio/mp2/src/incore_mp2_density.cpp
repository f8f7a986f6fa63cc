// The energy-and-density mode of the in-core MP2: every orbital integral with an active occupied
// smallest index in the o x o matrix M, the energies from it, the unrelaxed second-order density
// corrections in the orbital basis, and their packed atomic-orbital form (mp2dao).
#include "incore_mp2_density.h"

#include <algorithm>
#include <vector>

#include "incore_transform.h"
#include "qv/numeric/dense_matrix.h"

using qv::numeric::mxmblk;

namespace qv::mp2 {

namespace {

// M(P, Q) over orbital pairs, column-major, and (pq|rs) read from it.
struct MoIntegrals {
  // n is the orbital count and o the row length of M. M is never cleared: a pair of pairs that no
  // pass wrote holds whatever the work array held, so readers may ask only for integrals the last
  // pass covers.
  std::int64_t n, o;
  const std::int64_t* packIndex;
  double* M;
  // Gives a 1-based pair number, which at() shifts to zero-based storage.
  std::int64_t pos(std::int64_t p, std::int64_t q) const { return packIndex[(p - 1) + (q - 1) * n]; }
  double& at(std::int64_t P, std::int64_t Q) const { return M[(P - 1) + o * (Q - 1)]; }
  double operator()(std::int64_t p, std::int64_t q, std::int64_t r, std::int64_t s) const {
    return at(pos(p, q), pos(r, s));
  }
};

// mp2trp / mp2trs: every (ik|lm) with i the smallest index and active occupied, at both places.
void singleSpinPass(const Transform& w, const StoreColumns& S, const double* U, std::int32_t nfc, std::int32_t nocc,
                    double* Z, const MoIntegrals& M) {
  const std::int64_t n = w.n;
  // The arrays are nested by loop level: T depends on i, V and X on (i, k), Y on (i, k, l). Each
  // step reads what the level above left, so a quarter step cannot move outwards or be skipped
  // when its index changes. Integrals with a frozen index, or with virtual indices only, are not
  // produced.
  for (std::int64_t i = nfc + 1; i <= nocc; ++i) {
    w.firstQuarter(S, w.col(U, i));
    for (std::int64_t k = i; k <= n; ++k) {
      w.secondQuarter(w.col(U, k));
      for (std::int64_t l = i; l <= n; ++l) {
        w.thirdQuarter(w.col(U, l));
        // For l == i, m starts at k because smaller m were done when k had that value. With i = 1,
        // k = 3, l = 1 the integral (13|12) is left out: k = 2, m = 3 already gave (12|13) and
        // stored it at both places.
        for (std::int64_t m = (l == i ? k : l); m <= n; ++m) {
          Z[m - 1] = w.fourthQuarter(w.col(U, m));
          // Both places are filled because the density code reads an integral with either pair
          // first, for example (ca|jb) and (jb|ca).
          M.at(M.pos(i, k), M.pos(l, m)) = M.at(M.pos(l, m), M.pos(i, k)) = Z[m - 1];
        }
      }
    }
  }
}

// mp2trmp / mp2trms: (ik|lm) with an alpha pair (every non-core i) against a beta pair, rows only.
void mixedSpinPass(const Transform& w, const StoreColumns& S, const double* Ua, const double* Ub, std::int32_t nfc,
                   double* Z, const MoIntegrals& M) {
  const std::int64_t n = w.n;
  // i runs through the virtuals too, since mixedSpinDensity needs (ca|JB) with two virtual alpha
  // indices; l does the same for (ia|B2 B).
  for (std::int64_t i = nfc + 1; i <= n; ++i) {
    w.firstQuarter(S, w.col(Ua, i));
    for (std::int64_t k = i; k <= n; ++k) {
      w.secondQuarter(w.col(Ua, k));
      for (std::int64_t l = nfc + 1; l <= n; ++l) {
        w.thirdQuarter(w.col(Ub, l));
        for (std::int64_t m = l; m <= n; ++m) {
          Z[m - 1] = w.fourthQuarter(w.col(Ub, m));
          // The row is the alpha pair and the column the beta pair. The two orbital sets differ,
          // so M is not symmetric here and must not be mirrored; readers have to put the alpha
          // pair first.
          M.at(M.pos(i, k), M.pos(l, m)) = Z[m - 1];
        }
      }
    }
  }
}

// An N x N orbital-basis accumulator, column-major.
struct Density {
  std::int64_t n;
  double* P;
  double& operator()(std::int64_t r, std::int64_t c) const { return P[(r - 1) + n * (c - 1)]; }
  void clear() const { std::fill(P, P + n * n, 0.0); }
  void mirror() const {
    // Copies the upper triangle over the lower one, so anything accumulated below the diagonal is
    // lost. A second call changes nothing.
    for (std::int64_t c = 1; c <= n; ++c)
      for (std::int64_t r = c + 1; r <= n; ++r) (*this)(r, c) = (*this)(c, r);
  }
};

// rmp2d: the closed-shell correction (both spins) into the upper triangle of P.
void rmp2d(std::int32_t nfc, std::int32_t nocc, std::int32_t n, const double* e, const MoIntegrals& I,
           const Density& P) {
  P.clear();
  const std::int64_t o1 = nfc + 1;
  if (nocc < n) {
    // Fills the virtual-virtual block and one part of the occupied-virtual block. The next block
    // adds the other part and the occupied-occupied block.
    for (std::int64_t a = nocc + 1; a <= n; ++a)
      for (std::int64_t j = o1; j <= nocc; ++j)
        for (std::int64_t k = o1; k <= j; ++k)
          for (std::int64_t b = nocc + 1; b <= n; ++b) {
            double w = 1.0 / (e[a - 1] + e[b - 1] - e[j - 1] - e[k - 1]);
            // Only k <= j is visited, and the g and h terms stand for (j, k) and (k, j). For j ==
            // k they are equal, so each gets half the weight and their sum counts the pair once.
            if (j == k) w *= 0.5;
            const double jakb = I(j, a, k, b), jbka = I(j, b, k, a);
            const double g = w * (2.0 * jakb - jbka), h = w * (2.0 * jbka - jakb);
            for (std::int64_t c = nocc + 1; c <= a; ++c)
              P(c, a) += (I(j, c, k, b) * g + I(k, c, j, b) * h) / (e[c - 1] + e[b - 1] - e[j - 1] - e[k - 1]);
            // Divides by a virtual-occupied energy gap, so orbitals a and l must not be
            // degenerate.
            for (std::int64_t l = o1; l <= nocc; ++l)
              P(l, a) -= (I(j, l, k, b) * g + I(k, l, j, b) * h) / (e[a - 1] - e[l - 1]);
          }
  }
  if (nocc > nfc && nocc < n) {
    for (std::int64_t i = o1; i <= nocc; ++i)
      for (std::int64_t a = nocc + 1; a <= n; ++a)
        for (std::int64_t b = a; b <= n; ++b)
          for (std::int64_t j = o1; j <= nocc; ++j) {
            double w = 1.0 / (e[a - 1] + e[b - 1] - e[i - 1] - e[j - 1]);
            // Same halving as for j == k above: b starts at a, and for a == b the g and h terms
            // coincide.
            if (a == b) w *= 0.5;
            const double iajb = I(i, a, j, b), ibja = I(i, b, j, a);
            const double g = w * (2.0 * iajb - ibja), h = w * (2.0 * ibja - iajb);
            for (std::int64_t c = nocc + 1; c <= n; ++c)
              P(i, c) += (I(c, a, j, b) * g + I(c, b, j, a) * h) / (e[c - 1] - e[i - 1]);
            for (std::int64_t k = o1; k <= i; ++k)
              P(k, i) -= (I(k, a, j, b) * g + I(k, b, j, a) * h) / (e[a - 1] + e[b - 1] - e[j - 1] - e[k - 1]);
          }
  }
  // The sums so far amount to one spin's share; doubling adds the equal share of the other. The
  // untouched lower triangle stays zero.
  for (std::int64_t t = 0; t < static_cast<std::int64_t>(n) * n; ++t) P.P[t] *= 2.0;
}

// ump2d cases 1 and 2: one spin's pairs into its accumulator (cleared first).
void sameSpinDensity(std::int32_t nfc, std::int32_t nocc, std::int32_t n, const double* e, const MoIntegrals& I,
                     const Density& P) {
  // Must stay ahead of the sums: mixedSpinDensity later adds to the same accumulator without
  // clearing it.
  P.clear();
  const std::int64_t o1 = nfc + 1;
  // Antisymmetrised amplitude: it changes sign when i and j or a and b are swapped, and is zero
  // when i == j or a == b.
  auto tau = [&](std::int64_t i, std::int64_t j, std::int64_t a, std::int64_t b) {
    return (I(i, a, j, b) - I(i, b, j, a)) / (e[a - 1] + e[b - 1] - e[i - 1] - e[j - 1]);
  };
  // a < b needs at least two virtuals. Each virtual pair is taken once, while i and j both run
  // over all active occupied orbitals.
  if (nocc > nfc && n - nocc >= 2)
    for (std::int64_t i = o1; i <= nocc; ++i)
      for (std::int64_t a = nocc + 1; a <= n - 1; ++a)
        for (std::int64_t b = a + 1; b <= n; ++b)
          for (std::int64_t j = o1; j <= nocc; ++j) {
            const double t = tau(i, j, a, b);
            // Also drops j == i, where both integrals are the same stored value and cancel
            // exactly.
            if (t == 0.0) continue;
            for (std::int64_t k = j; k <= nocc; ++k) P(j, k) -= t * tau(i, k, a, b);
            for (std::int64_t c = nocc + 1; c <= n; ++c)
              P(j, c) += (I(i, a, c, b) - I(i, b, c, a)) * t / (e[c - 1] - e[j - 1]);
          }
  // The mirror case: i < j needs two active occupied orbitals, and a and b run freely, with b == a
  // dropped by the zero test.
  if (nocc - nfc >= 2 && nocc < n)
    for (std::int64_t a = nocc + 1; a <= n; ++a)
      for (std::int64_t i = o1; i <= nocc - 1; ++i)
        for (std::int64_t j = i + 1; j <= nocc; ++j)
          for (std::int64_t b = nocc + 1; b <= n; ++b) {
            const double t = tau(i, j, a, b);
            if (t == 0.0) continue;
            for (std::int64_t c = b; c <= n; ++c) P(b, c) += t * tau(i, j, a, c);
            for (std::int64_t k = o1; k <= nocc; ++k)
              P(k, b) += (I(i, k, j, a) - I(i, a, j, k)) * t / (e[b - 1] - e[k - 1]);
          }
}

// ump2d case 3: the alpha-beta pairs into both accumulators, then both mirrored.
void mixedSpinDensity(const IncoreMp2Input& in, const MoIntegrals& I, const Density& Pa, const Density& Pb) {
  const std::int64_t n = in.n, o1 = in.nfc + 1, na = in.nalpha, nb = in.nbeta;
  const double *ea = in.alpha.e, *eb = in.beta.e;
  // No exchange term, as the electrons have different spins. Capitals are beta orbitals, and the
  // alpha pair comes first to match the layout mixedSpinPass writes.
  auto tau = [&](std::int64_t i, std::int64_t J, std::int64_t a, std::int64_t B) {
    return I(i, a, J, B) / (ea[a - 1] + eb[B - 1] - ea[i - 1] - eb[J - 1]);
  };
  // Without an active occupied and a virtual orbital in both spins there are no mixed pairs to
  // add.
  if (nb >= o1 && na >= o1 && na < n && nb < n) {
    for (std::int64_t J = o1; J <= nb; ++J)
      for (std::int64_t a = na + 1; a <= n; ++a)
        for (std::int64_t B = nb + 1; B <= n; ++B)
          for (std::int64_t i = o1; i <= na; ++i) {
            const double t = tau(i, J, a, B);
            for (std::int64_t k = i; k <= na; ++k) Pa(i, k) -= t * tau(k, J, a, B);
            for (std::int64_t c = na + 1; c <= n; ++c) Pa(i, c) += I(c, a, J, B) * t / (ea[c - 1] - ea[i - 1]);
          }
    for (std::int64_t i = o1; i <= na; ++i)
      for (std::int64_t a = na + 1; a <= n; ++a)
        for (std::int64_t B = nb + 1; B <= n; ++B)
          for (std::int64_t J = o1; J <= nb; ++J) {
            const double t = tau(i, J, a, B);
            for (std::int64_t K = J; K <= nb; ++K) Pb(J, K) -= t * tau(i, K, a, B);
            for (std::int64_t B2 = nb + 1; B2 <= n; ++B2) Pb(J, B2) += I(i, a, B2, B) * t / (eb[B2 - 1] - eb[J - 1]);
          }
    for (std::int64_t B = nb + 1; B <= n; ++B)
      for (std::int64_t i = o1; i <= na; ++i)
        for (std::int64_t J = o1; J <= nb; ++J)
          for (std::int64_t a = na + 1; a <= n; ++a) {
            const double t = tau(i, J, a, B);
            for (std::int64_t c = a; c <= n; ++c) Pa(a, c) += t * tau(i, J, c, B);
            for (std::int64_t k = o1; k <= na; ++k) Pa(k, a) -= I(k, i, J, B) * t / (ea[a - 1] - ea[k - 1]);
          }
    for (std::int64_t a = na + 1; a <= n; ++a)
      for (std::int64_t i = o1; i <= na; ++i)
        for (std::int64_t J = o1; J <= nb; ++J)
          for (std::int64_t B = nb + 1; B <= n; ++B) {
            const double t = tau(i, J, a, B);
            for (std::int64_t B2 = B; B2 <= n; ++B2) Pb(B, B2) += t * tau(i, J, a, B2);
            for (std::int64_t K = o1; K <= nb; ++K) Pb(K, B) -= I(i, a, K, J) * t / (eb[B - 1] - eb[K - 1]);
          }
  }
  // Outside the condition, so the same-spin sums are mirrored even when no mixed pair exists.
  Pa.mirror();
  Pb.mirror();
}

// (ia|jb) of one spin from M.
struct FromM {
  // Held by reference, so the MoIntegrals must outlive the accessor; densityMode passes it as a
  // temporary to the energy sums.
  const MoIntegrals& I;
  double operator()(std::int64_t i, std::int64_t a, std::int64_t j, std::int64_t b) const { return I(i, a, j, b); }
};

}  // namespace

void mp2dao(std::int32_t n, const double* U, double* P, double* W, double* S, std::int64_t o, double* out) {
  const Density d{n, P};
  d.mirror();
  const std::int64_t N = n;
  // S becomes the transpose of U. The first product then leaves P U^T in W, and the second
  // overwrites P with U P U^T.
  for (std::int64_t mu = 0; mu < N; ++mu)
    for (std::int64_t p = 0; p < N; ++p) S[p + N * mu] = U[mu + N * p];
  mxmblk(n, W, P, S);
  mxmblk(n, P, U, W);
  std::int64_t k = 0;
  // Packs row by row: (1,1), (2,1), (2,2), (3,1) and so on. The test on o comes only between rows,
  // so o should end on a full row, as n(n+1)/2 does: n = 3 gives 6 words.
  for (std::int64_t p = 1; p <= N && k < o; ++p)
    for (std::int64_t q = 1; q <= p; ++q) out[k++] = d(p, q);
}

std::int64_t densityModeWords(const IncoreMp2Input& in) {
  const std::int64_t n = in.n, o = in.store.o, nn = n * n;
  const std::int64_t R = 2 * n + o * (n + o + 3);
  std::int64_t end;
  if (!in.openShell) {
    // K is the 1-based start of Z in densityMode's layout, so K + n - 1 is its last word; the
    // other bound is the end of mp2dao's scratch S. For n = 2, o = 3 these are 31 and 24, while R
    // is 28, so 31 is returned. Any change to the layout there must be repeated here.
    const std::int64_t K = n * o + o * o + 3 + o + 1 + nn + 1 + n + 1;
    end = std::max(K + n - 1, o * o + 3 * nn + 3);
  } else {
    // J is the 1-based start of T and L that of Y. Z ends at L + 2n, and the two mp2dao scratch
    // matrices laid over T end at J + 2nn.
    const std::int64_t J = 2 * nn + 3 + o * o + 1, L = J + n * o + 1 + o + 1 + nn + 1;
    end = std::max(L + 2 * n, J + 2 * nn);
  }
  return std::max(R, end);
}

double densityMode(const IncoreMp2Input& in, double* work, double* first, double* second) {
  const std::int64_t n = in.n, o = in.store.o, nn = n * n;
  const StoreColumns S(in.store);
  double e2 = 0.0;
  if (!in.openShell) {
    double* M = work;
    double* T = work + o * o + 1;
    double* V = work + n * o + o * o + 2;
    double* X = V + o + 1;
    double* Y = X + nn + 1;
    double* Z = Y + n + 1;
    const Transform w{n, o, in.packIndex, T, V, X, Y, in.store.packed};
    const MoIntegrals I{n, o, in.packIndex, M};
    singleSpinPass(w, S, in.alpha.C, in.nfc, in.nalpha, Z, I);
    e2 = closedShellSum(in.nfc, in.nalpha, in.n, in.alpha.e, FromM{I});
    // The transformation is finished, so P takes over the space of T. M lies before it and stays
    // intact, which rmp2d relies on.
    const Density P{n, T};
    rmp2d(in.nfc, in.nalpha, in.n, in.alpha.e, I, P);
    // W and S lie over the spent T, V, X, Y and Z arrays.
    mp2dao(in.n, in.alpha.C, T, work + o * o + nn + 2, work + o * o + 2 * nn + 3, o, first);
    return e2;
  }
  // Both accumulators sit ahead of M and the transformation arrays because they must survive all
  // three passes.
  double* Pa = work;
  double* Pb = work + nn + 1;
  double* M = work + 2 * nn + 2;
  double* T = M + o * o + 1;
  double* V = T + n * o + 1;
  double* X = V + o + 1;
  double* Y = X + nn + 1;
  double* Z = Y + n + 1;
  const Transform w{n, o, in.packIndex, T, V, X, Y, in.store.packed};
  const MoIntegrals I{n, o, in.packIndex, M};
  const Density da{n, Pa}, db{n, Pb};
  // All three passes write the same M, so each pass's energy and density must be taken before the
  // next one starts.
  singleSpinPass(w, S, in.alpha.C, in.nfc, in.nalpha, Z, I);
  e2 += sameSpinSum(in.nfc, in.nalpha, in.n, in.alpha.e, FromM{I});
  sameSpinDensity(in.nfc, in.nalpha, in.n, in.alpha.e, I, da);
  // With no active beta orbital this pass writes nothing and M keeps alpha integrals; the
  // orbital-count guards in sameSpinSum and sameSpinDensity keep them from being read, and db is
  // still cleared.
  singleSpinPass(w, S, in.beta.C, in.nfc, in.nbeta, Z, I);
  e2 += sameSpinSum(in.nfc, in.nbeta, in.n, in.beta.e, FromM{I});
  sameSpinDensity(in.nfc, in.nbeta, in.n, in.beta.e, I, db);
  mixedSpinPass(w, S, in.alpha.C, in.beta.C, in.nfc, Z, I);
  e2 += mixedSpinSum(in.nfc, in.nalpha, in.nbeta, in.n, in.alpha.e, in.beta.e, FromM{I});
  mixedSpinDensity(in, I, da, db);
  // Safe to use T as scratch only now, after the last pass; the second call reuses the same space.
  mp2dao(in.n, in.alpha.C, Pa, T, T + nn + 1, o, first);
  mp2dao(in.n, in.beta.C, Pb, T, T + nn + 1, o, second);
  return e2;
}

}  // namespace qv::mp2
