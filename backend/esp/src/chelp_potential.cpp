// Electrostatic potential of a density at the fitting points. Each primitive pair is expanded in
// Hermite Gaussians about its centre P (McMurchie-Davidson): the density block and the expansion
// coefficients are contracted once per pair into coefficients D_tuv, and every point then needs
// the Boys values F_n(p |X - P|^2) and the Hermite Coulomb integrals R_tuv(P - X).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/esp/chelp_potential.h"

using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;

namespace qv::esp {

namespace {

constexpr double kTwoPi = 6.283185307;
constexpr double kSqrt3 = 1.7320508076;  // mixed d components

// Cartesian exponents of components 1..10: s; px py pz; xx yy zz xy xz yz.
constexpr int kPow[11][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                             {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
// Index 0 is unused because components count from 1. The factor is applied once per function, so
// an xx,xy density element is scaled by sqrt(3) and an xy,xz element by 3.
constexpr double kFactor[11] = {0, 1, 1, 1, 1, 1, 1, 1, kSqrt3, kSqrt3, kSqrt3};

// Type 1 is a combined s and p shell: it starts at component 1 and has four components. Type 0 is
// a single s, and any other type is taken as the six Cartesian d components from 5 on.
int firstComponent(int type) { return type == 0 ? 1 : type == 1 ? 1 : 5; }
int componentCount(int type) { return type == 0 ? 1 : type == 1 ? 4 : 6; }
// Selects the row or column of the 2 x 2 prefactor table: p components use index 1, s and d
// components share index 0.
bool isP(int c) { return c >= 2 && c <= 4; }

// Index of (t, u, v), t + u + v <= 4, in a 5 x 5 x 5 table.
inline int hIndex(int t, int u, int v) { return t + 5 * (u + 5 * v); }

// E^{ij}_t of one direction, i, j <= 2, t <= 4: E[i][j][t].
struct Hermite1D {
  double e[3][3][5];
};

// Raises i with j = 0 first, then j for that i; each step combines E_(t-1), E_t and E_(t+1) of the
// next lower exponent. With pa = 0.5 and oneOver2p = 0.25, e[1][0] becomes {0.5, 0.25} and e[2][0]
// becomes {0.5, 0.25, 0.0625}.
void hermite(double pa, double pb, double oneOver2p, Hermite1D& h) {
  // The recurrence reads prev[t] and prev[t + 1] above the highest order of the previous row, so
  // those entries must be zero.
  std::memset(&h, 0, sizeof h);
  h.e[0][0][0] = 1.0;
  for (int i = 0; i <= 2; ++i) {
    if (i > 0)
      for (int t = 0; t <= i; ++t) {
        const double* prev = h.e[i - 1][0];
        h.e[i][0][t] = (t > 0 ? oneOver2p * prev[t - 1] : 0.0) + pa * prev[t] + (t + 1 <= 4 ? (t + 1) * prev[t + 1] : 0.0);
      }
    for (int j = 1; j <= 2; ++j)
      for (int t = 0; t <= i + j; ++t) {
        const double* prev = h.e[i][j - 1];
        h.e[i][j][t] = (t > 0 ? oneOver2p * prev[t - 1] : 0.0) + pb * prev[t] + (t + 1 <= 4 ? (t + 1) * prev[t + 1] : 0.0);
      }
  }
}

// The coefficient set of one primitive pair: D_tuv over t + u + v <= lmax.
struct PairCoefficients {
  int lmax = 0;
  std::array<double, 125> d{};
  std::vector<std::array<int, 4>> terms;  // t, u, v, index with a non-zero coefficient
};

// Density block (10 x 10 by components) contracted with the prefactor products and the Hermite
// expansion of every component pair.
void chelppair(const double pi[2][2], double oneOver2p, const double* PA, const double* PB, int typeK, int typeL,
               const double (&block)[11][11], PairCoefficients& out) {
  Hermite1D h[3];
  for (int d = 0; d < 3; ++d) hermite(PA[d], PB[d], oneOver2p, h[d]);
  // The caller reuses one PairCoefficients for all pairs, so the previous pair's sums have to go
  // first.
  out.d.fill(0.0);
  const int c0 = firstComponent(typeK), c1 = firstComponent(typeL);
  int lmax = 0;
  for (int a = c0; a < c0 + componentCount(typeK); ++a)
    for (int b = c1; b < c1 + componentCount(typeL); ++b) {
      const double w = block[a][b] * pi[isP(a)][isP(b)];
      // Skipping before lmax is raised keeps the order low: if the p-p weights of an sp-sp pair
      // all vanish, lmax ends at 1 or less instead of 2 and fewer Boys orders are needed.
      if (w == 0.0) continue;
      const int lx = kPow[a][0] + kPow[b][0], ly = kPow[a][1] + kPow[b][1], lz = kPow[a][2] + kPow[b][2];
      lmax = std::max(lmax, lx + ly + lz);
      const double* ex = h[0].e[kPow[a][0]][kPow[b][0]];
      const double* ey = h[1].e[kPow[a][1]][kPow[b][1]];
      const double* ez = h[2].e[kPow[a][2]][kPow[b][2]];
      for (int t = 0; t <= lx; ++t)
        for (int u = 0; u <= ly; ++u)
          for (int v = 0; v <= lz; ++v) out.d[hIndex(t, u, v)] += w * ex[t] * ey[u] * ez[v];
    }
  out.lmax = lmax;
  out.terms.clear();
  for (int v = 0; v <= lmax; ++v)
    for (int u = 0; u + v <= lmax; ++u)
      for (int t = 0; t + u + v <= lmax; ++t)
        if (out.d[hIndex(t, u, v)] != 0.0) out.terms.push_back({t, u, v, hIndex(t, u, v)});
}

// Adds sum_tuv D_tuv R_tuv(P - X_k) to every point, from the Boys values F_n(T_k).
void chelpaccum(std::int64_t npts, const double* x, const double* y, const double* z, double* pot, const double* F,
                const double* P, double p, const PairCoefficients& c) {
  const int L = c.lmax;
  double pw[5];
  pw[0] = 1.0;
  for (int n = 1; n <= L; ++n) pw[n] = pw[n - 1] * (-2.0 * p);
  // R^n_tuv for n + t + u + v <= L, built downward in n.
  double R[5][125];
  for (std::int64_t k = 0; k < npts; ++k) {
    // This is P - X, the opposite of the difference behind T in chelpelpot. T is a square and does
    // not change, but R_tuv of odd order flips its sign.
    const double X = P[0] - x[k], Y = P[1] - y[k], Z = P[2] - z[k];
    if (L == 0) {
      pot[k] += c.d[0] * F[k];
      continue;
    }
    // Level n holds orders up to L - n and is built from level n + 1, hence the descending loop.
    // For L = 2, R[2] gets order 0, R[1] orders 0 and 1, R[0] orders 0 to 2. R needs no clearing
    // between points, because the entries read were written for the current point.
    for (int n = L; n >= 0; --n) {
      double* r = R[n];
      r[0] = pw[n] * F[n * npts + k];
      const int top = L - n;
      // At n = L the base value is enough. Leaving here also keeps R[n + 1] from being used at n =
      // 4, where the array ends.
      if (top == 0) continue;
      const double* r1 = R[n + 1];
      for (int v = 0; v <= top; ++v)
        for (int u = 0; u + v <= top; ++u)
          for (int t = 0; t + u + v <= top; ++t) {
            if (t + u + v == 0) continue;
            double val;
            // Lowers the first non-zero index, t before u before v. For L = 2 this gives R_200 =
            // R^1_000 + X R^1_100 = -2p F_1 + 4 p^2 X^2 F_2.
            if (t > 0)
              val = (t > 1 ? (t - 1) * r1[hIndex(t - 2, u, v)] : 0.0) + X * r1[hIndex(t - 1, u, v)];
            else if (u > 0)
              val = (u > 1 ? (u - 1) * r1[hIndex(t, u - 2, v)] : 0.0) + Y * r1[hIndex(t, u - 1, v)];
            else
              val = (v > 1 ? (v - 1) * r1[hIndex(t, u, v - 2)] : 0.0) + Z * r1[hIndex(t, u, v - 1)];
            r[hIndex(t, u, v)] = val;
          }
    }
    double sum = 0.0;
    for (const auto& term : c.terms) sum += c.d[term[3]] * R[0][term[3]];
    pot[k] += sum;
  }
}

// Both mu and nu and the entries of packIndex count from 1, hence the shifts. Callers pass mu and
// nu in either order, so the table must serve both.
inline double densityAt(const EspBasis& b, const double* P, std::int32_t mu, std::int32_t nu) {
  return P[b.packIndex[(mu - 1) + static_cast<std::int64_t>(b.nbf) * (nu - 1)] - 1];
}

}  // namespace

void wcopy(std::int64_t n, const double* source, double* destination) { std::copy(source, source + n, destination); }

void chelpelpot(const double* coords, const EspBasis& basis, const double* density, double factor,
                std::int64_t npts, const double* x, const double* y, const double* z, double* pot,
                std::int32_t pairSelection) {
  // The potential is overwritten here, whereas chelpnucpot adds to pot, so this function has to
  // run first when both parts are wanted.
  std::fill(pot, pot + npts, 0.0);
  std::vector<double> T(static_cast<std::size_t>(npts)), F(static_cast<std::size_t>(5 * npts));
  PairCoefficients coef;
  double block[11][11];
  for (std::int32_t I = 1; I <= basis.nshell; ++I)
    for (std::int32_t J = 1; J <= I; ++J) {
      const ShellRecord& si = basis.shells[I - 1];
      const ShellRecord& sj = basis.shells[J - 1];
      // A non-negative pairSelection restricts the sum to shell pairs on one atom; a negative
      // value takes all pairs.
      if (pairSelection >= 0 && si.atom != sj.atom) continue;
      const bool iFirst = si.type <= sj.type;
      const std::int32_t K = iFirst ? I : J, Lsh = iFirst ? J : I;
      const ShellRecord& sk = basis.shells[K - 1];
      const ShellRecord& sl = basis.shells[Lsh - 1];
      const int ck = firstComponent(sk.type), cl = firstComponent(sl.type);
      std::memset(block, 0, sizeof block);
      for (int a = 0; a < componentCount(sk.type); ++a)
        for (int b = 0; b < componentCount(sl.type); ++b) {
          const std::int32_t mu = basis.first[K - 1] + a, nu = basis.first[Lsh - 1] + b;
          const double w = kFactor[ck + a] * kFactor[cl + b] * densityAt(basis, density, mu, nu);
          // Each unordered shell pair is visited once, so a pair of different shells is doubled
          // for its mirrored half. When K == Lsh the a, b loops already cover both (a, b) and (b,
          // a).
          block[ck + a][cl + b] = K == Lsh ? w : 2.0 * w;
        }
      const double* A = coords + 3 * (sk.atom - 1);
      const double* B = coords + 3 * (sl.atom - 1);
      const double ab2 = (A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]);
      for (std::int32_t q = 0; q < sk.nprim; ++q)
        for (std::int32_t r = 0; r < sl.nprim; ++r) {
          const std::int32_t iq = sk.firstPrim + q - 1, ir = sl.firstPrim + r - 1;
          const double a = basis.exps[iq], b = basis.exps[ir], p = a + b;
          const double kappa = -factor * kTwoPi / p * std::exp(-a * b * ab2 / p);
          const PrimCoefRecord& cq = basis.coefs[iq];
          const PrimCoefRecord& cr = basis.coefs[ir];
          const double pi[2][2] = {{(cq.s + cq.d) * (cr.s + cr.d) * kappa, (cq.s + cq.d) * cr.p * kappa},
                                   {cq.p * (cr.s + cr.d) * kappa, cq.p * cr.p * kappa}};
          const double big = std::max({std::fabs(pi[0][0]), std::fabs(pi[0][1]), std::fabs(pi[1][0]), std::fabs(pi[1][1])});
          // The screen looks at the prefactors before the density enters. Since kappa contains
          // factor, changing factor also changes which primitive pairs pass this absolute cut-off.
          if (big <= 1e-6) continue;
          double P[3], PA[3], PB[3];
          for (int d = 0; d < 3; ++d) {
            // The centre is weighted by the exponents: with a = 3 at 0 and b = 1 at 4, P = 1, PA =
            // 1 and PB = -3.
            P[d] = (a * A[d] + b * B[d]) / p;
            PA[d] = P[d] - A[d];
            PB[d] = P[d] - B[d];
          }
          chelppair(pi, 1.0 / (2.0 * p), PA, PB, sk.type, sl.type, block, coef);
          if (coef.terms.empty()) continue;
          for (std::int64_t k = 0; k < npts; ++k) {
            const double X = x[k] - P[0], Y = y[k] - P[1], Z = z[k] - P[2];
            T[k] = p * (X * X + Y * Y + Z * Z);
          }
          // Indexed by lmax, which reaches 4 for two d shells. The class chosen must make chelpfm
          // fill every order up to lmax, as chelpaccum reads F_0 to F_lmax.
          static constexpr std::int32_t kClassOfOrder[5] = {1, 2, 3, 5, 6};
          chelpfm(T.data(), F.data(), kClassOfOrder[coef.lmax], npts);
          chelpaccum(npts, x, y, z, pot, F.data(), P, p, coef);
        }
    }
}

void chelpnucpot(const chem::MoleculeView& molecule, double factor, std::int64_t npts, const double* x,
                 const double* y, const double* z, double* pot) {
  for (std::int32_t a = 0; a < molecule.natoms; ++a) {
    const double q = factor * molecule.coreCharge(a);
    const double* c = molecule.atom(a);
    for (std::int64_t k = 0; k < npts; ++k) {
      const double dx = x[k] - c[0], dy = y[k] - c[1], dz = z[k] - c[2];
      // Points must stay off the nuclei, since r = 0 divides by zero.
      pot[k] += q / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
}

// Forms T^T B T for each shell pair. Both bases must list the same shells in the same order,
// because shell i of one is written through first[i - 1] of the other.
void chelpcart(const EspBasis& given, const double* density, const EspBasis& expanded, double* expandedDensity) {
  // T(q, c): function q of a shell in the given basis onto component c of the expanded shell.
  auto transform = [](const ShellRecord& s, double (&t)[6][6], int& nq, int& nc) {
    std::memset(t, 0, sizeof t);
    nc = componentCount(s.type);
    if (s.type == 1 && s.reduced != 0) {
      nq = 3;
      // A reduced type 1 shell has p functions alone. The s column stays zero, so its s elements
      // in the expanded density come out as zero.
      for (int q = 0; q < 3; ++q) t[q][q + 1] = 1.0;
    } else if (s.type == 2 && s.reduced != 0) {
      nq = 5;
      // Function 0 is zz - (xx + yy) / 2. A density of 1 on it alone expands to 0.25 for xx,xx,
      // -0.5 for xx,zz and 1 for zz,zz.
      t[0][0] = -0.5, t[0][1] = -0.5, t[0][2] = 1.0;
      t[1][0] = 0.86602540378444, t[1][1] = -0.86602540378444;
      t[2][3] = 1.0, t[3][4] = 1.0, t[4][5] = 1.0;
    } else {
      nq = nc;
      for (int q = 0; q < nc; ++q) t[q][q] = 1.0;
    }
  };
  for (std::int32_t i = 1; i <= given.nshell; ++i)
    for (std::int32_t j = 1; j <= i; ++j) {
      const ShellRecord& si = given.shells[i - 1];
      const ShellRecord& sj = given.shells[j - 1];
      double ti[6][6], tj[6][6];
      int nqi, nci, nqj, ncj;
      transform(si, ti, nqi, nci);
      transform(sj, tj, nqj, ncj);
      double B[6][6];
      for (int q = 0; q < nqi; ++q)
        for (int r = 0; r < nqj; ++r) B[q][r] = densityAt(given, density, given.first[i - 1] + q, given.first[j - 1] + r);
      for (int c = 0; c < nci; ++c)
        for (int d = 0; d < ncj; ++d) {
          double e = 0.0;
          for (int q = 0; q < nqi; ++q)
            for (int r = 0; r < nqj; ++r) e += ti[q][c] * B[q][r] * tj[r][d];
          const std::int32_t mu = expanded.first[i - 1] + c, nu = expanded.first[j - 1] + d;
          expandedDensity[expanded.packIndex[(mu - 1) + static_cast<std::int64_t>(expanded.nbf) * (nu - 1)] - 1] = e;
        }
    }
}

}  // namespace qv::esp
