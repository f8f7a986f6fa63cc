// Local frames, density-block rotation and the density-weighted quartet lists of d quartets.
#include "d_quartet_lists.h"

#include <algorithm>
#include <cmath>

#include "d_quartet_kernels.h"
#include "gradient_shells.h"
#include "qv/chem/basis_set.h"

using qv::chem::kShellCount;
using qv::chem::kShellD;

namespace qv::gradient {

// A list never holds more entries than the function quartets of four d shells.
static_assert(kDgListCapacity ==
              kShellCount[kShellD] * kShellCount[kShellD] * kShellCount[kShellD] * kShellCount[kShellD]);
// Every factor and derivative table of the d classes fits the dispatcher's.
static_assert(kDgMaxTable == 3 * kDgMaxRoots * kDgMaxBlock && kDgMaxBlock == 81);

namespace {

// The normalisation of xy, xz and yz relative to xx (the integral code's value) and its inverse.
constexpr double kInvRoot3 = 0.5773502691896248;

void identity(double M[9]) {
  for (int k = 0; k < 9; ++k) M[k] = (k % 4 == 0) ? 1.0 : 0.0;
}

// Rotation by the angle between unit u and unit t about their normalised cross product (u to t).
void rotationOnto(const double u[3], const double t[3], double M[9]) {
  // The axis u x t has length sin and the dot product is cos, so no angle is computed. The
  // resulting M takes u to t, provided both are unit vectors.
  double ax[3] = {u[1] * t[2] - u[2] * t[1], u[2] * t[0] - u[0] * t[2], u[0] * t[1] - u[1] * t[0]};
  const double s = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
  const double c = u[0] * t[0] + u[1] * t[1] + u[2] * t[2];
  // Equal directions come here too: then c = 1, oc = 0 and sn = 0, and M is the identity whatever
  // the axis. For u = (0, 0, -1) and t = (0, 0, 1) the axis becomes (0, -1, 0) and M is diag(-1,
  // 1, -1). The picked axis is never parallel to u, so n is not zero.
  if (s == 0.0) {
    // Opposite directions: a half turn about an axis normal to u.
    const double pick[3] = {std::abs(u[0]) < 0.9 ? 1.0 : 0.0, std::abs(u[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    ax[0] = u[1] * pick[2] - u[2] * pick[1];
    ax[1] = u[2] * pick[0] - u[0] * pick[2];
    ax[2] = u[0] * pick[1] - u[1] * pick[0];
    const double n = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    for (double& a : ax) a /= n;
  } else {
    for (double& a : ax) a /= s;
  }
  const double sn = s, oc = 1.0 - c;
  // Rodrigues, column-major: M(r, col) at r + 3 col.
  for (int r = 0; r < 3; ++r)
    for (int q = 0; q < 3; ++q) {
      double v = oc * ax[r] * ax[q] + (r == q ? c : 0.0);
      const int e = 3 - r - q;  // the third axis when r != q
      if (r != q) {
        // The sign pattern of the cross-product matrix: element (0, 1) gets -sin times the z
        // component of the axis, element (1, 0) the same with plus.
        const double sign = ((r + 1) % 3 == q) ? -1.0 : 1.0;
        v += sign * sn * ax[e];
      }
      M[r + 3 * q] = v;
    }
}

// The vector runs from a to b, so the frames below measure everything from their first atom.
void diff(const double* a, const double* b, double d[3]) {
  for (int k = 0; k < 3; ++k) d[k] = b[k] - a[k];
}

double norm(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Leading N_p x N_q part of out = Rp in Rq^T (Rp, Rq leading dimension 10; null for the number 1).
void rotateBlock(const double* Rp, int np, const double* Rq, int nq, const double* in, double* out) {
  // The whole first product goes into T before out is written, so in and out may be the same
  // block.
  double T[100];
  for (int j = 0; j < nq; ++j)
    for (int i = 0; i < np; ++i) {
      double s = 0.0;
      if (Rp == nullptr)
        s = in[i + 10 * j];
      else
        for (int k = 0; k < np; ++k) s += Rp[i + 10 * k] * in[k + 10 * j];
      T[i + 10 * j] = s;
    }
  for (int j = 0; j < nq; ++j)
    for (int i = 0; i < np; ++i) {
      double s = 0.0;
      if (Rq == nullptr)
        s = T[i + 10 * j];
      else
        for (int k = 0; k < nq; ++k) s += T[i + 10 * k] * Rq[j + 10 * k];
      out[i + 10 * j] = s;
    }
}

// Components (kPow numbering) of a canonical position.
int comp0Of(const DgListShell& s) { return s.type == 2 ? 4 : s.pOnly ? 1 : 0; }
// Components are numbered s = 0, p = 1 to 3, d = 4 to 9. A type 1 shell normally holds s and p
// together, 4 functions from component 0; with pOnly it has 3 from component 1.
int ncompOf(const DgListShell& s) { return s.type == 2 ? 6 : s.type == 1 ? (s.pOnly ? 3 : 4) : 1; }
double normOf(int comp) { return comp >= 7 ? kRoot3 : 1.0; }
int pflagOf(int comp) { return comp >= 1 && comp <= 3 ? 1 : 0; }

// The rotation of a position's functions: null for S, matrix 2 for L, 4 for p alone, 3 for D.
const double* rotationOf(const DgListShell& s, const double* rot) {
  if (s.type == 2) return rot + 200;
  // A p-only shell needs a matrix of its own because its function 0 is x; the one at 100 has s in
  // that place. The offsets are those dgrotset fills.
  if (s.type == 1) return s.pOnly ? rot + 300 : rot + 100;
  return nullptr;
}

// The six density blocks (1,2), (1,3), (2,3), (1,4), (2,4), (3,4) of one density.
struct Blocks {
  double b[6][100];
};
// The order of the blocks is fixed by density(), which addresses them by number: 0 and 5 for the
// Coulomb product, 1 with 4 and 3 with 2 for exchange.
constexpr int kPairOf[6][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}};

void gather(const double* D, std::int32_t n, const DgListShell s[4], bool rotate, const double* rot,
            Blocks& out) {
  for (int q = 0; q < 6; ++q) {
    const DgListShell &P = s[kPairOf[q][0]], &Q = s[kPairOf[q][1]];
    const int np = ncompOf(P), nq = ncompOf(Q);
    double raw[100];
    double* dst = rotate ? raw : out.b[q];
    for (int j = 0; j < nq; ++j)
      for (int i = 0; i < np; ++i)
        dst[i + 10 * j] =
            D[static_cast<std::int64_t>(P.first + i) + static_cast<std::int64_t>(Q.first + j) * n];
    if (rotate) rotateBlock(rotationOf(P, rot), np, rotationOf(Q, rot), nq, raw, out.b[q]);
  }
}

// The function quartets of step 4 in order, with their entry value before the screen.
struct Walker {
  // The walker keeps the shell pointer and a reference to the densities, so both must outlive it.
  // The blocks are copied, and rotated if asked, once at construction; b is filled for uhf alone
  // and read for uhf alone.
  const DgListShell* s;
  const DgDensities& dens;
  Blocks a, b;
  int N[4], c0[4];
  bool s12, s34, sP;
  Walker(const DgListShell sh[4], const DgDensities& d, bool rotate, const double* rot) : s(sh), dens(d) {
    for (int p = 0; p < 4; ++p) {
      N[p] = ncompOf(sh[p]);
      c0[p] = comp0Of(sh[p]);
    }
    // True means distinct: s12 and s34 compare the shells within a pair, sP the two pairs position
    // by position. A false flag makes the matching loop triangular in walk().
    s12 = sh[0].index != sh[1].index;
    s34 = sh[2].index != sh[3].index;
    sP = sh[0].index != sh[2].index || sh[1].index != sh[3].index;
    gather(d.d1, d.n, sh, rotate, rot, a);
    if (d.uhf) gather(d.d2, d.n, sh, rotate, rot, b);
  }
  // The three flags as bits, the index under which dgltab stores its start offsets; 7 means that
  // all three are true.
  int pattern() const { return (s12 ? 1 : 0) + 2 * (s34 ? 1 : 0) + 4 * (sP ? 1 : 0); }
  // The weight is half the number of index permutations that give distinct quartets. Four
  // different functions have 8, so 1 * 2 * 2 = 4; (ii|ii) has 1, so 0.5; (ij|ij) has 4, so 2. The
  // test is on functions, because equal functions can occur only in some quartets of a repeated
  // shell.
  double weight(int i, int j, int k, int l, double base) const {
    const std::int64_t n = dens.n;
    const std::int64_t fi = s[0].first + i, fj = s[1].first + j, fk = s[2].first + k, fl = s[3].first + l;
    double w = base;
    if (fi == fj) w *= 0.5;
    if (fk != fl) w += w;
    if (dens.pairNumber[fi + fj * n] != dens.pairNumber[fk + fl * n]) w += w;
    return w;
  }
  // The two forms agree for equal spins: with alpha = beta = D/2 the uhf exchange is X/2 * 2 * 1/4
  // = X/4 of the same products. The factor X scales exchange alone, so 0 leaves the Coulomb
  // product.
  double density(int i, int j, int k, int l) const {
    auto at = [](const Blocks& B, int q, int r, int c) { return B.b[q][r + 10 * c]; };
    const double X = dens.exchange;
    if (!dens.uhf)
      return at(a, 0, i, j) * at(a, 5, k, l) -
             (X * 0.25) * (at(a, 1, i, k) * at(a, 4, j, l) + at(a, 3, i, l) * at(a, 2, j, k));
    return (at(a, 0, i, j) + at(b, 0, i, j)) * (at(a, 5, k, l) + at(b, 5, k, l)) -
           (X * 0.5) * (at(a, 1, i, k) * at(a, 4, j, l) + at(a, 3, i, l) * at(a, 2, j, k) +
                        at(b, 1, i, k) * at(b, 4, j, l) + at(b, 3, i, l) * at(b, 2, j, k));
  }
  // f(i, j, k, l) for every visited quartet.
  template <class Fn>
  void walk(Fn f) const {
    for (int i = 0; i < N[0]; ++i)
      for (int j = 0; j < (s12 ? N[1] : i + 1); ++j)
        for (int k = 0; k < (sP ? N[2] : i + 1); ++k) {
          // Keeps one of each set of equivalent quartets. With equal pairs, k stops at i, and at k
          // = i, l stops at j, so (kl) never passes (ij). One d shell in all four places has 21
          // function pairs and 21 * 22/2 = 231 quartets instead of 1296.
          int lmax = s34 ? N[3] : k + 1;
          if (!sP && k == i) lmax = j + 1;
          for (int l = 0; l < lmax; ++l) f(i, j, k, l);
        }
  }
};

// Power sums and entry fields of a function quartet of components c[4] in class shape k.
struct Entry {
  // Power sums decide the parity tests of the list builders, the positions address the factor
  // tables of the class, and the norm starts the entry's weight.
  int sum[3];
  std::int32_t pos[3];
  std::int32_t comb;
  double norm;
};
Entry entryOf(const int c[4], const DgClass& k) {
  Entry e{};
  // K is the length of one axis section, n blocks of bs entries, so the positions refer to the
  // first root of x, y and z. For class 7, bs = 3 and n = 2 give K = 6, and an xy function on
  // position 4 has positions 1, 7 and 12.
  const std::int32_t K = k.bs * k.n;
  for (int d = 0; d < 3; ++d) {
    int m = 0;
    for (int p = 0; p < 4; ++p) {
      m += kPow[c[p]][d] * k.stride[p];
      e.sum[d] += kPow[c[p]][d];
    }
    e.pos[d] = d * K + m;
  }
  // One bit for each position that holds a p component, the first position highest: (s p | s p)
  // gives 4 + 1 = 5.
  e.comb = 8 * pflagOf(c[0]) + 4 * pflagOf(c[1]) + 2 * pflagOf(c[2]) + pflagOf(c[3]);
  e.norm = normOf(c[0]) * normOf(c[1]) * normOf(c[2]) * normOf(c[3]);
  return e;
}

// An empty list gives 0, so a bound of 0 tells the caller that nothing passed the screen.
double largest(const DgQuartetList& l) {
  double m = 0.0;
  for (std::int32_t e = 0; e < l.count; ++e) m = std::max(m, std::abs(l.value[static_cast<std::size_t>(e)]));
  return m;
}

}  // namespace

void dgframe2(const double* a1, const double* a2, double M[9], std::int32_t& flag, std::int32_t& code) {
  code = 3;
  double v[3];
  diff(a1, a2, v);
  // Atoms already on a line along z, in either direction, keep the molecular frame. The limit is a
  // length, not an angle, and coinciding atoms also end here, before the division by the distance.
  if (std::abs(v[0]) < 1e-8 && std::abs(v[1]) < 1e-8) {
    identity(M);
    flag = 0;
    return;
  }
  const double n = norm(v), u[3] = {v[0] / n, v[1] / n, v[2] / n}, z[3] = {0.0, 0.0, 1.0};
  rotationOnto(u, z, M);
  // -1 has its lowest bit set, which is what dgprim and dgprim2 test with flag & 1 before they
  // rotate the density; 0 leaves it alone.
  flag = -1;
}

// Brings the plane of three atoms into the xz plane. The first atom must differ from both others,
// because the cosine divides by both distances.
void dgframe3(const double* a1, const double* a2, const double* a3, double M[9], std::int32_t& flag,
              std::int32_t& code) {
  double e1[3], e2[3];
  diff(a1, a2, e1);
  diff(a1, a3, e2);
  const double n1 = norm(e1), n2 = norm(e2);
  const double cosine = (e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2]) / (n1 * n2);
  // Collinear atoms span no plane, so the line is turned onto z instead, which also lies in the xz
  // plane. The code becomes 2 rather than dgframe2's 3, and the flag is -1 even when M is the
  // identity.
  if (1.0 - std::abs(cosine) < 1e-8) {
    dgframe2(a1, a2, M, flag, code);
    flag = -1;
    code = 2;
    return;
  }
  code = 2;
  double nv[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
  const double nn = norm(nv);
  for (double& x : nv) x /= nn;
  // The normal may point along +y or -y: either way the atoms share one y value and no turn is
  // needed.
  if (1.0 - std::abs(nv[1]) < 1e-8) {
    identity(M);
    flag = 0;
    return;
  }
  const double y[3] = {0.0, 1.0, 0.0};
  // With the normal on y all three atoms have equal y, the condition under which splitting the
  // list by y parity in dgprim makes sense.
  rotationOnto(nv, y, M);
  flag = -1;
}

void dgframe4(const double* a1, const double* a2, const double* a3, const double* a4, double M[9],
              std::int32_t& flag, std::int32_t& code) {
  double e1[3], e2[3], e3[3];
  diff(a1, a2, e1);
  diff(a1, a3, e2);
  diff(a1, a4, e3);
  const double cosine = (e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2]) / (norm(e1) * norm(e2));
  // When the first three atoms lie on a line, any fourth atom is in a common plane with them, so
  // a4 takes the place of a3 to fix that plane.
  if (1.0 - std::abs(cosine) < 1e-8) {
    dgframe3(a1, a2, a4, M, flag, code);
    return;
  }
  double nv[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
  const double nn = norm(nv);
  // The triple product over the normal's length is the height of a4 above the plane of the others.
  // Below the limit the quartet counts as planar; otherwise no frame gives a vanishing factor, and
  // the molecular one is kept with code 1.
  if (std::abs((nv[0] * e3[0] + nv[1] * e3[1] + nv[2] * e3[2]) / nn) < 1e-8) {
    dgframe3(a1, a2, a3, M, flag, code);
    return;
  }
  identity(M);
  flag = 0;
  code = 1;
}

void dgrotset(const double M[9], double rot[500]) {
  std::fill(rot, rot + 500, 0.0);
  // All five 10 x 10 matrices start as the identity. The first and last stay so, and the s
  // function of the second keeps its 1 at (0, 0).
  for (int m = 0; m < 5; ++m)
    for (int i = 0; i < 10; ++i) rot[100 * m + i * 11] = 1.0;
  double* L = rot + 100;
  double* Dm = rot + 200;
  double* R = rot + 300;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      L[(a + 1) + 10 * (b + 1)] = M[a + 3 * b];
      R[a + 10 * b] = M[a + 3 * b];
    }
  // d function mu = (a, b) of the new frame from nu = (c, d) of the old: x_c x_d = sum M_ac M_bd
  // x'_a x'_b, with the normalisation ratio N_nu / N_mu.
  const int pa[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  auto m = [&](int r, int c) { return M[r + 3 * c]; };
  for (int mu = 0; mu < 6; ++mu)
    for (int nu = 0; nu < 6; ++nu) {
      const int a = pa[mu][0], b = pa[mu][1], c = pa[nu][0], d = pa[nu][1];
      // A mixed product x'_a x'_b arises in two ways, a square in one. From xx to xy the element
      // is 2 M_00 M_10 / sqrt 3, the divisor undoing the larger norm of xy.
      double v = a == b ? m(a, c) * m(a, d) : m(a, c) * m(b, d) + m(b, c) * m(a, d);
      if (mu < 3 && nu >= 3) v *= kRoot3;
      if (mu >= 3 && nu < 3) v *= kInvRoot3;
      Dm[mu + 10 * nu] = v;
    }
}

// These codes are one above the shell type: 2 for the s and p functions together, 3 for d. Other
// values mean a single s function, which no rotation changes. There is no code for a p-only shell.
void dgrotden(std::int32_t codeP, std::int32_t codeQ, const double* in, double* out, const double* rot) {
  auto pick = [rot](std::int32_t code, int& count) -> const double* {
    if (code == 2) {
      count = 4;
      return rot + 100;
    }
    if (code == 3) {
      count = 6;
      return rot + 200;
    }
    count = 1;
    return nullptr;
  };
  int np = 1, nq = 1;
  const double* Rp = pick(codeP, np);
  const double* Rq = pick(codeQ, nq);
  rotateBlock(Rp, np, Rq, nq, in, out);
}

// Built on the first call and shared afterwards; the language guarantees that concurrent first
// calls build it once. The tables depend on class and pattern alone, not on geometry or density.
const DgListTables& dgltab() {
  static const DgListTables tables = [] {
    DgListTables t;
    for (int cls = 7; cls <= 21; ++cls) {
      const DgClass k = dgshape(cls);
      DgListShell s[4];
      for (int p = 0; p < 4; ++p) s[p].type = k.l[p];
      for (int pattern = 0; pattern < 8; ++pattern) {
        const bool s12 = pattern & 1, s34 = pattern & 2, sP = pattern & 4;
        // A shell can be the same only where the types agree.
        if ((!s12 && k.l[0] != k.l[1]) || (!s34 && k.l[2] != k.l[3]) ||
            (!sP && (k.l[0] != k.l[2] || k.l[1] != k.l[3])))
          continue;
        // The selector has one item for each function quartet, the coefficients and positions one
        // for each quartet of their own list, hence three starts. Class 7 in pattern 7 adds 6
        // selector items, 2 entries to the first list (xy and yz) and 4 to the second.
        t.start[0][pattern][cls] = static_cast<std::int32_t>(t.selector.size());
        t.start[1][pattern][cls] = static_cast<std::int32_t>(t.coef[0].size());
        t.start[2][pattern][cls] = static_cast<std::int32_t>(t.coef[1].size());
        const int N[4] = {ncompOf(s[0]), ncompOf(s[1]), ncompOf(s[2]), ncompOf(s[3])};
        for (int i = 0; i < N[0]; ++i)
          for (int j = 0; j < (s12 ? N[1] : i + 1); ++j)
            for (int kk = 0; kk < (sP ? N[2] : i + 1); ++kk) {
              // These bounds must stay the same as in Walker::walk. dgprim steps through the
              // tables by counting its visits, so a different order would pair densities with
              // foreign positions.
              int lmax = s34 ? N[3] : kk + 1;
              if (!sP && kk == i) lmax = j + 1;
              for (int l = 0; l < lmax; ++l) {
                const int c[4] = {comp0Of(s[0]) + i, comp0Of(s[1]) + j, comp0Of(s[2]) + kk,
                                  comp0Of(s[3]) + l};
                const Entry e = entryOf(c, k);
                const int list = (e.sum[1] % 2 == 1) ? 0 : 1;
                t.selector.push_back(list == 0 ? 1 : 0);
                t.src[list][0].push_back(e.pos[0]);
                t.src[list][1].push_back(e.pos[1]);
                t.src[list][2].push_back(e.pos[2]);
                t.src[list][3].push_back(e.comb);
                t.coef[list].push_back(e.norm);
              }
            }
      }
    }
    return t;
  }();
  return tables;
}

void dgprim2(std::int32_t cls, std::int32_t flag, const double* rot, const DgListShell s[4],
             const DgDensities& dens, DgQuartetList& l1, DgQuartetList& l2, DgQuartetList& l3, double& bound,
             double screen) {
  l1.count = l2.count = l3.count = 0;
  const DgClass k = dgshape(cls);
  const Walker w(s, dens, (flag & 1) != 0, rot);
  DgQuartetList* lists[3] = {&l1, &l2, &l3};
  w.walk([&](int i, int j, int kk, int l) {
    const int c[4] = {w.c0[0] + i, w.c0[1] + j, w.c0[2] + kk, w.c0[3] + l};
    const Entry e = entryOf(c, k);
    const bool xo = e.sum[0] % 2 == 1, yo = e.sum[1] % 2 == 1;
    // With all atoms on z, an integral with an odd x or y power sum is zero. A derivative changes
    // the parity of one axis only, so a quartet odd in both still has a vanishing factor.
    if (xo && yo) return;  // vanishes on the z axis
    const double v = w.weight(i, j, kk, l, e.norm) * w.density(i, j, kk, l);
    if (!(std::abs(v) > screen)) return;
    // Odd in x leaves only the x derivative, odd in y only the y derivative, and even in both only
    // the z derivative, so each list serves one direction.
    lists[xo ? 0 : yo ? 1 : 2]->add(v, e.pos[0], e.pos[1], e.pos[2], e.comb);
  });
  bound = std::max({largest(l1), largest(l2), largest(l3)});
}

void dgprim(std::int32_t cls, std::int32_t flag, const double* rot, const DgListShell s[4],
            const DgDensities& dens, DgQuartetList& l1, DgQuartetList& l2, double& bound,
            const DgListTables& tables, double screen) {
  l1.count = l2.count = 0;
  const Walker w(s, dens, (flag & 1) != 0, rot);
  DgQuartetList* lists[2] = {&l1, &l2};
  const bool pOnly = s[0].pOnly || s[1].pOnly || s[2].pOnly || s[3].pOnly;
  // The tables cover classes 7 to 21 only, so any other number reads class 7, the same fallback as
  // in dgshape.
  const int c7 = (cls >= 7 && cls <= 21) ? cls : 7;
  if (pOnly) {
    // p shells without their s function have no tables: the same entries, computed.
    const DgClass k = dgshape(c7);
    w.walk([&](int i, int j, int kk, int l) {
      const int c[4] = {w.c0[0] + i, w.c0[1] + j, w.c0[2] + kk, w.c0[3] + l};
      const Entry e = entryOf(c, k);
      const double v = w.weight(i, j, kk, l, e.norm) * w.density(i, j, kk, l);
      if (!(std::abs(v) > screen)) return;
      // In the xz plane a quartet odd in y contributes to the y derivative alone and one even in y
      // to x and z, hence the two lists.
      lists[e.sum[1] % 2 == 1 ? 0 : 1]->add(v, e.pos[0], e.pos[1], e.pos[2], e.comb);
    });
    bound = std::max(largest(l1), largest(l2));
    return;
  }
  const int pattern = w.pattern();
  std::size_t sel = static_cast<std::size_t>(tables.start[0][pattern][c7]);
  std::size_t cur[2] = {static_cast<std::size_t>(tables.start[1][pattern][c7]),
                        static_cast<std::size_t>(tables.start[2][pattern][c7])};
  auto store = [&](int list, double v) {
    // The cursor moves on even when the value is screened out; otherwise the next quartet would
    // take this one's positions.
    const std::size_t q = cur[list]++;
    if (!(std::abs(v) > screen)) return;
    lists[list]->add(v, tables.src[list][0][q], tables.src[list][1][q], tables.src[list][2][q],
                     tables.src[list][3][q]);
  };
  // One density and no shell repeated: full loops and the weight 4 of distinct pairs. The two
  // pairs of shells must differ as sets, or a function pair would meet itself undoubled.
  const bool pairsDiffer = !((s[0].index == s[2].index && s[1].index == s[3].index) ||
                             (s[0].index == s[3].index && s[1].index == s[2].index));
  // Shells numbered 3, 5, 5, 3 show why the flags are not enough: all three are true, yet the
  // function pair (i, j) meets itself as (j, i) and then weighs 2, not 4. Such quartets go through
  // weight() below.
  if (!dens.uhf && w.s12 && w.s34 && w.sP && pairsDiffer) {
    for (int i = 0; i < w.N[0]; ++i)
      for (int j = 0; j < w.N[1]; ++j)
        for (int kk = 0; kk < w.N[2]; ++kk)
          for (int l = 0; l < w.N[3]; ++l) {
            const int list = tables.selector[sel++] == 1 ? 0 : 1;
            // The coefficient has to be read before store(), which advances the cursor of this
            // list.
            const double base = tables.coef[list][cur[list]];
            store(list, base * 4.0 * w.density(i, j, kk, l));
          }
  } else {
    w.walk([&](int i, int j, int kk, int l) {
      const int list = tables.selector[sel++] == 1 ? 0 : 1;
      const double base = tables.coef[list][cur[list]];
      store(list, w.weight(i, j, kk, l, base) * w.density(i, j, kk, l));
    });
  }
  bound = std::max(largest(l1), largest(l2));
}

// Entries of a quartet in general position go into a single list without a parity split, as no
// power sum makes them vanish. The density stays in the molecular frame, so the null rotation is
// never read.
void dgprim4(std::int32_t cls, const DgListShell s[4], const DgDensities& dens, DgQuartetList& l1,
             double& bound, double screen) {
  l1.count = 0;
  const DgClass k = dgshape(cls);
  const Walker w(s, dens, false, nullptr);
  w.walk([&](int i, int j, int kk, int l) {
    const int c[4] = {w.c0[0] + i, w.c0[1] + j, w.c0[2] + kk, w.c0[3] + l};
    const Entry e = entryOf(c, k);
    const double v = w.weight(i, j, kk, l, e.norm) * w.density(i, j, kk, l);
    if (std::abs(v) > screen) l1.add(v, e.pos[0], e.pos[1], e.pos[2], e.comb);
  });
  bound = largest(l1);
}

}  // namespace qv::gradient
