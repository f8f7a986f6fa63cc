// Class dispatcher and contractions of the d quartets.
#include "d_class.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "d_quartet_kernels.h"
#include "qv/rys/rys_roots.h"

using qv::rys::rysRootsWeights;

namespace qv::gradient {

namespace {

// 2 pi^(5/2), exact rather than a short literal.
const double kTwoPi52 = 2.0 * std::pow(std::numbers::pi, 2.5);

// Sum over roots of X(px) Y(py) Z(pz), each root one block further on.
inline double rootSum(const double* X, const double* Y, const double* Z, const DgQuartetList& l,
                      std::size_t e, int bs, int n) {
  // The callers pass whole tables for X, Y and Z, so the three list positions must already include
  // the offset of their direction's rows; only the step from root to root is added here.
  const std::int32_t px = l.px[e], py = l.py[e], pz = l.pz[e];
  double s = 0.0;
  for (int r = 0; r < n; ++r) s += X[px + r * bs] * Y[py + r * bs] * Z[pz + r * bs];
  return s;
}

// Coefficient product times list value, without the primitive prefactor, which sits in the z rows
// of the tables.
inline double termFactor(const double* W, const DgQuartetList& l, std::size_t e) {
  return W[l.cc[e]] * l.value[e];
}

// The derivative sets of a coincidence code (positions 0-2, slot 0-2) and their kernels.
struct PathSet {
  // Canonical positions on one atom, in ascending order: dgclass looks at the last one to choose
  // the derivative kernel.
  int members[3];
  int count;
  // Triple of g that receives the set, equal to its first member, so a caller finds an atom's
  // gradient at its first position.
  int slot;
};
struct Path {
  PathSet sets[3];
  int nset;
};
// Indexed by coincidence code. The atom of position 4 gets no set, nor does any position sharing
// it, because its gradient is minus the sum of the others. Code 5 (positions 1 and 2 on one atom,
// 3 and 4 on two more) has the sets {0, 1} in slot 0 and {2} in slot 2; slot 1 stays zero.
const Path kPaths[15] = {
    {{{{0, 1, 2}, 3, 0}}, 1},                      // 1 (and every other value)
    {{{{0, 1, 2}, 3, 0}}, 1},                      // 1
    {{{{0}, 1, 0}}, 1},                            // 2
    {{{{0, 1}, 2, 0}}, 1},                         // 3
    {{{{0, 2}, 2, 0}}, 1},                         // 4
    {{{{0, 1}, 2, 0}, {{2}, 1, 2}}, 2},            // 5
    {{{{0, 2}, 2, 0}, {{1}, 1, 1}}, 2},            // 6
    {{{{0}, 1, 0}, {{1, 2}, 2, 1}}, 2},            // 7
    {{{{0}, 1, 0}, {{2}, 1, 2}}, 2},               // 8
    {{{{0}, 1, 0}, {{1}, 1, 1}}, 2},               // 9
    {{{{0}, 1, 0}, {{1}, 1, 1}, {{2}, 1, 2}}, 3},  // 10
    {{{{2}, 1, 2}}, 1},                            // 11
    {{{{1}, 1, 1}}, 1},                            // 12
    {{{{1, 2}, 2, 1}}, 1},                         // 13
    {{{{1}, 1, 1}, {{2}, 1, 2}}, 2},               // 14
};

// Largest coefficient of the primitive over all its angular parts, so that one pair estimate
// covers every combination.
double magnitude(const GradShell& s, int k) {
  return std::max({std::abs(s.cs[k]), std::abs(s.cp[k]), std::abs(s.cd[k]), std::abs(s.cd3[k])});
}

// First (s or d) and second (p) coefficient of a primitive.
double firstCoef(const GradShell& s, int k) { return s.l == 2 ? s.cd[k] : s.cs[k]; }

// Everything about a ket primitive pair that does not depend on the bra, computed once and reused
// for each bra pair.
struct KetPair {
  double eta, kC, kD, Q[3], dQ[3], c1, c2, m, pref;
  int k, l, screen;
};

}  // namespace

void dgsum2(double g[3], const double* F, const double* T, const double* W, const DgQuartetList& l1,
            const DgQuartetList& l2, const DgQuartetList& l3, int bs, int n, double) {
  for (std::size_t e = 0; e < static_cast<std::size_t>(std::max(0, l3.count)); ++e)
    g[2] += termFactor(W, l3, e) * rootSum(F, F, T, l3, e, bs, n);
  for (std::size_t e = 0; e < static_cast<std::size_t>(std::max(0, l1.count)); ++e)
    g[0] += termFactor(W, l1, e) * rootSum(T, F, F, l1, e, bs, n);
  for (std::size_t e = 0; e < static_cast<std::size_t>(std::max(0, l2.count)); ++e)
    g[1] += termFactor(W, l2, e) * rootSum(F, T, F, l2, e, bs, n);
}

void dgsum3(double g1[3], double g2[3], const double* F, const double* T1, const double* T2, const double* W,
            const DgQuartetList& l1, const DgQuartetList& l2, int bs, int n, double thr) {
  for (std::size_t e = 0; e < static_cast<std::size_t>(std::max(0, l1.count)); ++e) {
    const double f = termFactor(W, l1, e);
    // Written as a negated comparison so that a NaN threshold also skips the term.
    if (!(std::abs(f) > thr)) continue;
    g1[1] += f * rootSum(F, T1, F, l1, e, bs, n);
    g2[1] += f * rootSum(F, T2, F, l1, e, bs, n);
  }
  for (std::size_t e = 0; e < static_cast<std::size_t>(std::max(0, l2.count)); ++e) {
    const double f = termFactor(W, l2, e);
    if (!(std::abs(f) > thr)) continue;
    g1[0] += f * rootSum(T1, F, F, l2, e, bs, n);
    g1[2] += f * rootSum(F, F, T1, l2, e, bs, n);
    g2[0] += f * rootSum(T2, F, F, l2, e, bs, n);
    g2[2] += f * rootSum(F, F, T2, l2, e, bs, n);
  }
}

// Serves the one path with three sets, whose slots run 0, 1, 2; T[s] can therefore go straight to
// triple s.
void dgsum4(double g[9], const double* F, const double* T1, const double* T2, const double* T3,
            const double* W, const DgQuartetList& l1, const DgQuartetList& l2, int bs, int n, double thr) {
  const double* T[3] = {T1, T2, T3};
  for (std::size_t e = 0; e < static_cast<std::size_t>(std::max(0, l1.count)); ++e) {
    const double f = termFactor(W, l1, e);
    if (!(std::abs(f) > thr)) continue;
    for (int s = 0; s < 3; ++s) g[3 * s + 1] += f * rootSum(F, T[s], F, l1, e, bs, n);
  }
  for (std::size_t e = 0; e < static_cast<std::size_t>(std::max(0, l2.count)); ++e) {
    const double f = termFactor(W, l2, e);
    if (!(std::abs(f) > thr)) continue;
    for (int s = 0; s < 3; ++s) {
      g[3 * s] += f * rootSum(T[s], F, F, l2, e, bs, n);
      g[3 * s + 2] += f * rootSum(F, F, T[s], l2, e, bs, n);
    }
  }
}

void dgsum4b(double g[9], const double* F, const double* T1, const double* T2, const double* T3,
             const double* W, const DgQuartetList& l1, int bs, int n, double thr) {
  const double* T[3] = {T1, T2, T3};
  for (std::size_t e = 0; e < static_cast<std::size_t>(std::max(0, l1.count)); ++e) {
    const double f = termFactor(W, l1, e);
    if (!(std::abs(f) > thr)) continue;
    for (int s = 0; s < 3; ++s) {
      g[3 * s] += f * rootSum(T[s], F, F, l1, e, bs, n);
      g[3 * s + 1] += f * rootSum(F, T[s], F, l1, e, bs, n);
      g[3 * s + 2] += f * rootSum(F, F, T[s], l1, e, bs, n);
    }
  }
}

// The order of the tests matters: three positions on one atom are recognised before two pairs, and
// two pairs before a single one. Atoms {5, 5, 7, 7} give 3, but would give 5 if the single test on
// positions 1 and 2 came first.
int dgcoincidence(const std::int32_t atom[4]) {
  const bool ab = atom[0] == atom[1], ac = atom[0] == atom[2], ad = atom[0] == atom[3],
             bc = atom[1] == atom[2], bd = atom[1] == atom[3], cd = atom[2] == atom[3];
  if (ab && ac && ad) return 0;
  if (ab && ac) return 1;
  if (bc && bd) return 2;
  if (ab && ad) return 11;
  if (ac && ad) return 12;
  if (ab && cd) return 3;
  if (ac && bd) return 4;
  if (ad && bc) return 13;
  if (ab) return 5;
  if (ac) return 6;
  if (bc) return 7;
  if (bd) return 8;
  if (cd) return 9;
  if (ad) return 14;
  return 10;
}

// Rotates the centres, tabulates the ket pairs, then for each surviving primitive quartet builds
// the factor table F, derives one table per set from it and contracts them with the lists. The
// lists must have been built in the same frame as M, for the same class and position order.
void dgclass(const DgClassInput& in, double g[9]) {
  std::fill(g, g + 9, 0.0);
  const DgClass k = dgshape(in.cls);
  const int cls = (in.cls >= 7 && in.cls <= 21) ? in.cls : 7;
  const int n = k.n, bs = k.bs, rows = 3 * n;
  // g is already cleared, so a quartet without a selected atom returns exact zeros.
  if (in.selectMode == 1) {
    bool any = false;
    for (const DgPosition& p : in.pos) any = any || in.selected[p.atom] != 0;
    if (!any) return;
  }
  // Centres in the local frame.
  double X[4][3];
  for (int p = 0; p < 4; ++p)
    for (int r = 0; r < 3; ++r)
      X[p][r] = in.M[r] * in.pos[p].centre[0] + in.M[r + 3] * in.pos[p].centre[1] +
                in.M[r + 6] * in.pos[p].centre[2];
  const GradShell &A = *in.pos[0].shell, &B = *in.pos[1].shell, &C = *in.pos[2].shell, &D = *in.pos[3].shell;
  // Gaussian product factor exp(-ab/(a+b) R^2); a = b = 1 and R^2 = 2 give exp(-1) = 0.368.
  auto pairFactor = [](const GradShell& s, int i, const double* Si, const GradShell& t, int j,
                       const double* Tj) {
    const double a = s.exps[i], b = t.exps[j];
    double r2 = 0.0;
    for (int d = 0; d < 3; ++d) r2 += (Si[d] - Tj[d]) * (Si[d] - Tj[d]);
    return std::exp(-a * b / (a + b) * r2);
  };
  // Ket pairs, once per call.
  std::vector<KetPair> kets;
  kets.reserve(static_cast<std::size_t>(C.nprim) * static_cast<std::size_t>(D.nprim));
  for (int kp = 0; kp < C.nprim; ++kp)
    for (int lp = 0; lp < D.nprim; ++lp) {
      KetPair q{};
      const double ak = C.exps[kp], al = D.exps[lp];
      q.eta = ak + al;
      const double ie = 1.0 / q.eta;
      q.kC = ak * ie;
      q.kD = al * ie;
      for (int d = 0; d < 3; ++d) {
        q.Q[d] = q.kC * X[2][d] + q.kD * X[3][d];
        q.dQ[d] = al * (ak + ak) * ie * (X[3][d] - X[2][d]);
      }
      q.c1 = firstCoef(C, kp) * firstCoef(D, lp);
      q.c2 = C.cp[kp] * firstCoef(D, lp);
      // Negative because PQ points from P to Q: the root shifts a bra centre along +PQ and a ket
      // centre along -PQ. The positive 1/(2 eta) is recovered below as he.
      q.m = -0.5 * ie;
      const double K = pairFactor(C, kp, X[2], D, lp, X[3]);
      q.pref = ie * K;
      const double est = magnitude(D, lp) * (magnitude(C, kp) * 10.0 * in.bound) * K;
      // 0 strong, 1 middling, 2 negligible. Added to the bra flag, a sum above 1 drops the
      // quartet: with the default screens, estimates of 1e-8 on both sides give 1 + 1 and are
      // dropped, while 1e-8 against 1e-3 gives 1 + 0 and is kept. With all screens zero every pair
      // is strong.
      q.screen = est >= in.screens.pairHigh ? 0 : est >= in.screens.pairLow ? 1 : 2;
      q.k = kp;
      q.l = lp;
      kets.push_back(q);
    }
  // With the same shell at positions 1 and 2 the loop runs over j <= i only and doubles K off the
  // diagonal: 3 primitives take 6 passes instead of 9.
  const bool foldBra = (cls == 7 || cls == 8 || cls == 13) && in.pos[0].index == in.pos[1].index;
  const int code = (in.code >= 1 && in.code <= 14) ? in.code : 0;
  const Path& path = kPaths[code];
  // The first list is required on every path; the other two may be null.
  const DgQuartetList& l1 = *in.lists[0];
  static const DgQuartetList empty;  // for the lists a path does not read
  const DgQuartetList& l2 = in.lists[1] ? *in.lists[1] : empty;
  const DgQuartetList& l3 = in.lists[2] ? *in.lists[2] : empty;

  double F[kDgMaxTable], T[3][kDgMaxTable];
  double PQ[3 * kDgMaxRoots], PA[3 * kDgMaxRoots], PB[3 * kDgMaxRoots], QC[3 * kDgMaxRoots],
      QD[3 * kDgMaxRoots], bq[3 * kDgMaxRoots], roots[2 * kDgMaxRoots], W[16];
  for (int i = 0; i < A.nprim; ++i)
    for (int j = 0; j < (foldBra ? i + 1 : B.nprim); ++j) {
      const double ai = A.exps[i], aj = B.exps[j];
      double K = pairFactor(A, i, X[0], B, j, X[1]);
      // Doubled before the estimate, so that the screen sees the weight of both orders.
      if (foldBra && j != i) K += K;
      const double est = magnitude(B, j) * (magnitude(A, i) * 10.0 * in.bound) * K;
      if (est < in.screens.pairLow) continue;
      const int braFlag = est < in.screens.pairHigh ? 1 : 0;
      const double zeta = ai + aj, iz = 1.0 / zeta, h = 0.5 * iz, kA = ai * iz, kB = aj * iz;
      double P[3];
      for (int d = 0; d < 3; ++d) P[d] = kA * X[0][d] + kB * X[1][d];
      const double braPref = K * in.weight * kTwoPi52 * iz;
      const double cij[4] = {firstCoef(A, i) * firstCoef(B, j), firstCoef(A, i) * B.cp[j],
                             A.cp[i] * firstCoef(B, j), A.cp[i] * B.cp[j]};
      for (const KetPair& q : kets) {
        if (q.screen + braFlag > 1) continue;
        const double rho = q.eta * zeta / (zeta + q.eta);
        // Completes 2 pi^(5/2) / (zeta eta sqrt(zeta + eta)) times both pair factors and the
        // weight. With all four exponents 1, zeta = eta = 2 and the constant part is 34.99 / 8 =
        // 4.37.
        const double pref = std::sqrt(1.0 / (zeta + q.eta)) * braPref * q.pref;
        // The contractions test a term before the tables bring in pref, so the screen is divided
        // by it here. If the screen is 0 and pref underflows to 0, thr becomes NaN and the
        // thresholded sums skip terms that would be zero anyway.
        const double thr = in.screens.contraction / pref;
        double pq2 = 0.0;
        for (int d = 0; d < 3; ++d) pq2 += (q.Q[d] - P[d]) * (q.Q[d] - P[d]);
        // Fills roots with the n roots followed by the n weights.
        rysRootsWeights(pq2 * rho, roots, n);
        std::fill(W, W + 16, 0.0);
        // Combination 8 s1 + 4 s2 + 2 s3 (position 4 is a d shell: s4 = 0).
        for (int s12 = 0; s12 < 4; ++s12) {
          // Example: s12 = 3 with c2 fills W[14], the product of the p coefficients at positions
          // 1, 2 and 3. Odd entries stay zero.
          W[4 * s12] = cij[s12] * q.c1;
          W[4 * s12 + 2] = cij[s12] * q.c2;
        }
        for (int d = 0; d < 3; ++d)
          for (int r = 0; r < n; ++r) {
            // Rows are grouped by direction, then root. Displacements are repeated for each root
            // so that the kernels can run over all 3n rows in one loop; only bq varies with the
            // root.
            const int row = d * n + r;
            PQ[row] = q.Q[d] - P[d];
            PA[row] = P[d] - X[0][d];
            PB[row] = P[d] - X[1][d];
            QC[row] = q.Q[d] - X[2][d];
            QD[row] = q.Q[d] - X[3][d];
            bq[row] = roots[r] * (rho + rho);
            // Seeds the first entry of each block. Weight and prefactor go into z alone, so that a
            // product of x, y and z entries carries them exactly once.
            F[row * bs] = d < 2 ? 1.0 : roots[n + r] * pref;
          }
        // Must precede the derivative kernels, which read the finished F.
        dgfact(F, PQ, PB, PA, QD, QC, bq, q.m, h, rows, bs, cls);
        // Position 4 needs neither exponent nor displacement, since no set contains it.
        const double expo[3] = {ai, aj, C.exps[q.k]};
        const double* disp[3] = {PA, PB, QC};
        const double he = -q.m;
        for (int s = 0; s < path.nset; ++s) {
          const PathSet& set = path.sets[s];
          // Moving a centre turns a power i into 2a (i + 1) - i (i - 1). c holds the part of the
          // raised power that shifts the centre, v[y] the part that lowers the power at position
          // y. Both are summed over the set, because all centres on an atom move together.
          double c[3 * kDgMaxRoots] = {}, v[4][kDgMaxRoots] = {};
          for (int t = 0; t < set.count; ++t) {
            const int p = set.members[t];
            const double a2 = 2.0 * expo[p], bterm = p < 2 ? h : q.m;
            for (int row = 0; row < rows; ++row) c[row] += a2 * (disp[p][row] + bq[row] * bterm * PQ[row]);
            for (int r = 0; r < n; ++r) {
              const double bb = bq[r];
              const double B10 = h * (1.0 - bb * h), B01 = he * (1.0 - bb * he), B00 = bb * h * he;
              // Positions on the same side as p couple through B10 (bra) or B01 (ket), those on
              // opposite sides through B00.
              for (int y = 0; y < 4; ++y) v[y][r] += a2 * ((p < 2) == (y < 2) ? (p < 2 ? B10 : B01) : B00);
              // The lowering term of the moved centre itself. For set {0} with ai = aj = 1 and a
              // root of 0, h = 0.25, so v[0] = 2 * 0.25 - 1 = -0.5, v[1] = 0.5 and v[2] = v[3] =
              // 0.
              v[p][r] -= 1.0;
            }
          }
          // The kernel follows from which v coincide. Without position 3 in the set, v[2] = v[3];
          // with position 3 alone or all three positions, v[0] = v[1]; position 3 with just one
          // bra position leaves all four distinct. A new set in kPaths must fit one of these
          // cases.
          const bool has3 = set.members[set.count - 1] == 2;
          if (!has3)
            dgrys1(F, T[s], c, v[0], v[1], v[2], cls);
          else if (set.count == 1 || set.count == 3)
            dgrys2(F, T[s], c, v[0], v[2], v[3], cls);
          else
            dgrys3(F, T[s], c, v[0], v[1], v[2], v[3], cls);
        }
        // The number of sets is the number of distinct atoms less one, so this branch handles two
        // atoms, the next three and the last two four.
        if (path.nset == 1) {
          dgsum2(g + 3 * path.sets[0].slot, F, T[0], W, l1, l2, l3, bs, n, thr);
        } else if (path.nset == 2) {
          dgsum3(g + 3 * path.sets[0].slot, g + 3 * path.sets[1].slot, F, T[0], T[1], W, l1, l2, bs, n, thr);
        } else if (in.frameCode == 1) {
          dgsum4b(g, F, T[0], T[1], T[2], W, l1, bs, n, thr);
        } else {
          dgsum4(g, F, T[0], T[1], T[2], W, l1, l2, bs, n, thr);
        }
      }
    }
}

}  // namespace qv::gradient
