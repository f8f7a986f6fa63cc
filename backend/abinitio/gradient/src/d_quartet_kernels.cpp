// Factor tables, derivative tables and their contraction for quartets with a d shell.
#include "d_quartet_kernels.h"

#include <cmath>
#include <numbers>

#include "qv/rys/rys_roots.h"

using qv::rys::rysRootsWeights;

namespace qv::gradient {

namespace {

// 2 pi^(5/2), the prefactor of every electron-repulsion integral.
const double kTwoPi52 = 2.0 * std::pow(std::numbers::pi, 2.5);

// Calls f(e, position) for every index combination of the class in table order.
template <class Fn>
void forEachEntry(const DgClass& k, Fn f) {
  // The last index runs fastest, so positions come out as 0, 1, 2, ... without gaps, and every
  // entry with one index lowered has been visited before. dgfact fills its tables in place on the
  // strength of that order.
  int e[4];
  for (e[0] = 0; e[0] <= k.l[0]; ++e[0])
    for (e[1] = 0; e[1] <= k.l[1]; ++e[1])
      for (e[2] = 0; e[2] <= k.l[2]; ++e[2])
        for (e[3] = 0; e[3] <= k.l[3]; ++e[3])
          f(e, e[0] * k.stride[0] + e[1] * k.stride[1] + e[2] * k.stride[2] + e[3]);
}

// T(e) = c F(e) + sum_Y e_Y v[Y](root) F(e - 1_Y) over every row. With unitXY the origins of the
// x and y blocks count as 1 and are never read.
void dgrysMapped(const double* F, double* T, const double* c, const double* const v[4], const DgClass& k,
                 bool unitXY) {
  for (int row = 0; row < 3 * k.n; ++row) {
    // c has a value for each axis and root, while the v vectors depend on the root alone, so all
    // three axes share one v entry through r.
    const int r = row % k.n;
    const double* f = F + row * k.bs;
    double* t = T + row * k.bs;
    const double cr = c[row];
    const bool unit = unitXY && row < 2 * k.n;
    auto at = [&](int q) { return unit && q == 0 ? 1.0 : f[q]; };
    forEachEntry(k, [&](const int* e, int p) {
      double s = cr * at(p);
      // A zero index contributes nothing and is skipped, which also keeps p - stride from leaving
      // the block. At the origin only c F(0) remains.
      for (int y = 0; y < 4; ++y)
        if (e[y] > 0) s += e[y] * v[y][r] * at(p - k.stride[y]);
      t[p] = s;
    });
  }
}

// Index ranges of classes 7-21.
constexpr int kClassL[15][4] = {{0, 0, 0, 2}, {0, 0, 1, 2}, {0, 1, 0, 2}, {0, 1, 1, 2}, {1, 1, 0, 2},
                                {1, 1, 1, 2}, {0, 0, 2, 2}, {0, 1, 2, 2}, {0, 2, 0, 2}, {0, 2, 1, 2},
                                {1, 1, 2, 2}, {1, 2, 1, 2}, {0, 2, 2, 2}, {1, 2, 2, 2}, {2, 2, 2, 2}};

}  // namespace

// Strides follow from the ranges with the last index fastest. For (1, 1, 1, 2) the strides are 12,
// 6, 3, 1, the block holds 24 entries and n = (5 + 1)/2 + 1 = 4; four d shells give strides 27, 9,
// 3, 1, a block of 81 and n = 5.
DgClass dgdesc(int la, int lb, int lc, int ld) {
  DgClass k{{la, lb, lc, ld}, (la + lb + lc + ld + 1) / 2 + 1, 0, {0, 0, 0, 1}};
  k.stride[2] = ld + 1;
  k.stride[1] = (lc + 1) * k.stride[2];
  k.stride[0] = (lb + 1) * k.stride[1];
  k.bs = (la + 1) * k.stride[0];
  return k;
}

DgClass dgshape(int cls) {
  // The unsigned difference lets one comparison catch both sides of the range: class 6 wraps to a
  // huge number and class 22 gives 15, and both fall back to the first row.
  const unsigned q = static_cast<unsigned>(cls - 7);
  const int* l = kClassL[q > 14 ? 0 : q];
  return dgdesc(l[0], l[1], l[2], l[3]);
}

// The order of the ranges matters: (0, 0, 0, 2) gives 7, but (2, 0, 0, 0) gives 0. The 0 has to be
// tested by the caller, since dgshape would turn it into class 7 without notice.
int dgClassOf(int la, int lb, int lc, int ld) {
  for (int q = 0; q < 15; ++q)
    if (kClassL[q][0] == la && kClassL[q][1] == lb && kClassL[q][2] == lc && kClassL[q][3] == ld) return q + 7;
  return 0;
}

// Fills each row by the Rys recurrence in all four indices. The argument order puts PB before PA
// and QD before QC, while the tables inside run A, B, C, D. Only c.bs sets the distance between
// rows; positions within a row come from the strides.
void dgfact(double* F, const double* PQ, const double* PB, const double* PA, const double* QD,
            const double* QC, const double* b, double m, double h, int rows, const DgClass& c) {
  const double he = -m;
  for (int row = 0; row < rows; ++row) {
    double* f = F + row * c.bs;
    const double bb = b[row], pq = PQ[row];
    // The one-step shift of each centre: the bra centres take b h PQ, the ket centres b m PQ, and
    // the negative m supplies the opposite sign for the ket.
    const double C[4] = {PA[row] + bb * h * pq, PB[row] + bb * h * pq, QC[row] + bb * m * pq,
                         QD[row] + bb * m * pq};
    const double B10 = h * (1.0 - bb * h), B01 = he * (1.0 - bb * he), B00 = bb * h * he;
    // B(X, Y): bra-bra, ket-ket or bra-ket coupling.
    auto B = [&](int x, int y) { return (x < 2) == (y < 2) ? (x < 2 ? B10 : B01) : B00; };
    forEachEntry(c, [&](const int* e, int p) {
      if (p == 0) return;  // the origin is the caller's
      // Raise the fastest non-zero index from the entry below it, formed before in table order.
      int x = 3;
      while (e[x] == 0) --x;
      // F(e) = C_x F(e - 1_x) + sum_y (e_y - delta_xy) B(x, y) F(e - 1_x - 1_y). With only
      // position 4 raised, f[1] = C[3] f[0] and f[2] = C[3] f[1] + B01 f[0].
      const int q = p - c.stride[x];
      double s = C[x] * f[q];
      for (int y = 0; y < 4; ++y) {
        const int ey = e[y] - (y == x ? 1 : 0);
        if (ey > 0) s += ey * B(x, y) * f[q - c.stride[y]];
      }
      f[p] = s;
    });
  }
}

void dgfact(double* F, const double* PQ, const double* PB, const double* PA, const double* QD,
            const double* QC, const double* b, double m, double h, int rows, int bs, int cls) {
  DgClass k = dgshape(cls);
  // The caller's row spacing replaces the block size of the class, so rows may lie further apart
  // than the entries need; the strides stay those of the class.
  k.bs = bs;
  dgfact(F, PQ, PB, PA, QD, QC, b, m, h, rows, k);
}

void dgrys1(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            const DgClass& k) {
  const double* const v[4] = {v1, v2, v3, v3};
  dgrysMapped(F, T, c, v, k, true);
}

void dgrys2(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            const DgClass& k) {
  const double* const v[4] = {v1, v1, v2, v3};
  dgrysMapped(F, T, c, v, k, true);
}

// Unlike dgrys1 and dgrys2 this one reads the x and y origins from F, so they have to be stored
// there.
void dgrys3(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            const double* v4, const DgClass& k) {
  const double* const v[4] = {v1, v2, v3, v4};
  dgrysMapped(F, T, c, v, k, false);
}

void dgrys1(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            int cls) {
  dgrys1(F, T, c, v1, v2, v3, dgshape(cls));
}

void dgrys2(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            int cls) {
  dgrys2(F, T, c, v1, v2, v3, dgshape(cls));
}

void dgrys3(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            const double* v4, int cls) {
  dgrys3(F, T, c, v1, v2, v3, v4, dgshape(cls));
}

void dglist(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D, const DgClass& k,
            DgList& list) {
  // The list is emptied before it is filled, so one DgList can serve many quartets. Its order is
  // the order gamma must have in dgquartet.
  list.count = 0;
  list.comp.clear();
  list.pos.clear();
  for (int a = A.comp0; a < A.comp0 + A.ncomp; ++a)
    for (int b = B.comp0; b < B.comp0 + B.ncomp; ++b)
      for (int e = C.comp0; e < C.comp0 + C.ncomp; ++e)
        for (int f = D.comp0; f < D.comp0 + D.ncomp; ++f) {
          // The same component has a separate position in each axis block. An xy function on D
          // with s functions elsewhere gives (1, 1, 0).
          std::array<int, 3> p{};
          for (int d = 0; d < 3; ++d)
            p[d] = kPow[a][d] * k.stride[0] + kPow[b][d] * k.stride[1] + kPow[e][d] * k.stride[2] + kPow[f][d];
          list.comp.push_back({a, b, e, f});
          list.pos.push_back(p);
          ++list.count;
        }
}

void dgquartet(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D,
               const std::vector<PrimPair>& braPairs, const std::vector<PrimPair>& ketPairs, const DgList& list,
               const double* gamma, double dA[3], double dB[3], double dC[3]) {
  const DgClass k = dgdesc(A.l, B.l, C.l, D.l);
  const GradShell* sh[4] = {&A, &B, &C, &D};
  double* out[3] = {dA, dB, dC};
  // Derivative sets: positions 1-3 grouped by atom, none on the atom of D.
  int nset = 0, member[3][3], nmember[3] = {0, 0, 0};
  // With A and C on one atom and B on another the sets are {0, 2} and {1}. Members are entered in
  // rising order, which the slot choice and the test for position 3 below both use. If all shells
  // share D's atom, nset stays 0 and nothing is added.
  for (int p = 0; p < 3; ++p) {
    if (sh[p]->atom == D.atom) continue;
    int s = 0;
    while (s < nset && sh[member[s][0]]->atom != sh[p]->atom) ++s;
    if (s == nset) ++nset;
    member[s][nmember[s]++] = p;
  }
  const int n = k.n, rows = 3 * n;
  double F[kDgMaxTable], T[3][kDgMaxTable];
  double PQ[3 * kDgMaxRoots], PA[3 * kDgMaxRoots], PB[3 * kDgMaxRoots], QC[3 * kDgMaxRoots],
      QD[3 * kDgMaxRoots], bq[3 * kDgMaxRoots], roots[2 * kDgMaxRoots];
  std::vector<double> gp(static_cast<std::size_t>(list.count));
  for (const PrimPair& bra : braPairs)
    for (const PrimPair& ket : ketPairs) {
      const double p = bra.p, q = ket.p, rho = p * q / (p + q);
      double pq2 = 0.0;
      for (int d = 0; d < 3; ++d) pq2 += (ket.P[d] - bra.P[d]) * (ket.P[d] - bra.P[d]);
      // The call leaves the squared roots in the first n places and the weights in the next n; bq
      // and the z origin below read them in that layout.
      rysRootsWeights(rho * pq2, roots, n);
      const double pref = kTwoPi52 / (p * q * std::sqrt(p + q)) * bra.K * ket.K;
      for (int d = 0; d < 3; ++d)
        for (int r = 0; r < n; ++r) {
          const int row = d * n + r;
          PQ[row] = ket.P[d] - bra.P[d];
          PA[row] = bra.P[d] - A.centre[d];
          PB[row] = bra.P[d] - B.centre[d];
          QC[row] = ket.P[d] - C.centre[d];
          QD[row] = ket.P[d] - D.centre[d];
          bq[row] = 2.0 * rho * roots[r];
          // An integral is the product of one x, one y and one z factor, so weight and prefactor
          // may enter only one of them, here z.
          F[row * k.bs] = d < 2 ? 1.0 : roots[n + r] * pref;
        }
      const double m = -0.5 / q, h = 0.5 / p;
      dgfact(F, PQ, PB, PA, QD, QC, bq, m, h, rows, k);
      // Derivative factors and coefficients of each set: d/dR_p F(e) = 2 a_p F(e + 1_p) - e_p F(e - 1_p)
      // with the raised factor expanded by the recurrence.
      const double expo[3] = {bra.a, bra.b, ket.a};
      const double* disp[3] = {PA, PB, QC};
      for (int s = 0; s < nset; ++s) {
        double c[3 * kDgMaxRoots] = {}, v[4][kDgMaxRoots] = {};
        for (int t = 0; t < nmember[s]; ++t) {
          const int pos = member[s][t];
          const double a2 = 2.0 * expo[pos], bterm = pos < 2 ? h : m;
          // c collects 2 a_p times the shift C_p of dgfact, summed over the set's members.
          // Expanding the raised factor this way means F never has to hold a power above l.
          for (int row = 0; row < rows; ++row) c[row] += a2 * (disp[pos][row] + bq[row] * bterm * PQ[row]);
          for (int r = 0; r < n; ++r) {
            const double bb = bq[r], he = -m;
            const double B10 = h * (1.0 - bb * h), B01 = he * (1.0 - bb * he), B00 = bb * h * he;
            // The coupling terms of the same expansion, 2 a_p B(p, y). The -1 below adds the -e_p
            // F(e - 1_p) part, and only for the member itself.
            for (int y = 0; y < 4; ++y) v[y][r] += a2 * ((pos < 2) == (y < 2) ? (pos < 2 ? B10 : B01) : B00);
            v[pos][r] -= 1.0;
          }
        }
        // The set's members decide which vectors coincide. Without position 3, v[2] and v[3] are
        // both sums of 2 a B00. For {2} or {0, 1, 2}, v[0] equals v[1], but v[2] carries a -1 that
        // v[3] lacks. For {0, 2} or {1, 2} only one bra position has the -1, so all four differ.
        const bool has3 = member[s][nmember[s] - 1] == 2;
        if (!has3)
          dgrys1(F, T[s], c, v[0], v[1], v[2], k);
        else if (nmember[s] == 1 || nmember[s] == 3)
          dgrys2(F, T[s], c, v[0], v[2], v[3], k);
        else
          dgrys3(F, T[s], c, v[0], v[1], v[2], v[3], k);
      }
      for (int f = 0; f < list.count; ++f) {
        const std::array<int, 4>& cc = list.comp[static_cast<std::size_t>(f)];
        // Contraction coefficients are looked up by component as well as primitive, so gamma must
        // not contain them already.
        gp[static_cast<std::size_t>(f)] = gamma[f] * A.coef(cc[0], bra.ia) * B.coef(cc[1], bra.ib) *
                                          C.coef(cc[2], ket.ia) * D.coef(cc[3], ket.ib);
      }
      // Per root and axis the sum over the list of the other two axes' factors, then one short
      // sum against each derivative table.
      for (int r = 0; r < n; ++r) {
        const double* fx = F + r * k.bs;
        const double* fy = F + (n + r) * k.bs;
        const double* fz = F + (2 * n + r) * k.bs;
        double S[3][kDgMaxBlock] = {};
        for (int f = 0; f < list.count; ++f) {
          const std::array<int, 3>& ps = list.pos[static_cast<std::size_t>(f)];
          const double g = gp[static_cast<std::size_t>(f)];
          const double x = fx[ps[0]], y = fy[ps[1]], z = fz[ps[2]];
          // The x derivative of a product is T_x fy fz, so S[0] gathers g fy fz under the x
          // position, and likewise for y and z. Four d shells have 1296 components, yet each set
          // then needs just 81 products per axis and root.
          S[0][ps[0]] += g * y * z;
          S[1][ps[1]] += g * x * z;
          S[2][ps[2]] += g * x * y;
        }
        for (int s = 0; s < nset; ++s) {
          double* slot = out[member[s][0]];
          for (int d = 0; d < 3; ++d) {
            const double* t = T[s] + (d * n + r) * k.bs;
            double sum = 0.0;
            // Positions that no component uses hold zero in S, so the sum can run over the whole
            // block.
            for (int e = 0; e < k.bs; ++e) sum += S[d][e] * t[e];
            slot[d] += sum;
          }
        }
      }
    }
}

}  // namespace qv::gradient
