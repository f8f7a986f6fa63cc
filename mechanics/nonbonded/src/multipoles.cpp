/*
 * Evaluates electrostatics through an octree of degree-7 multipole expansions, plus a direct
 * charge and van der Waals sum over given cells. generateMultipoles fills the leaves from atom
 * charges and passes moments upward with M2M; multipoleToLocal turns a multipole into a local
 * expansion about another centre, which L2P reads at the atoms. An expansion is 72 doubles, real
 * and imaginary parts for m >= 0, the pair for (l, m) starting at twice l(l + 1)/2 + m. L2P and
 * P2P book half of a pair's energy per side, so both directions must be visited.
 */
#include "qv/nonbonded/multipoles.h"

#include "qv/common/messages.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using qv::common::jobPrintf;
using qv::mm::MmCalcData;
using qv::mm::OctGrid;
using qv::mm::OctLevel;
using qv::mm::OctNode;
using qv::mm::PairList;

namespace qv::nonbonded {

namespace {

// Alm is (-1)^(l+m) / sqrt((l-m)! (l+m)!) and YlmNorm is sqrt((l-m)! / (l+m)!). For l = 2, m = 1
// the factorials are 1 and 6, giving -0.408 and 0.408. AlIndx holds the first slot of each degree,
// then the table's end.
struct Tables {
  double Alm[kMultipoleTerms], iAlm[kMultipoleTerms], YlmNorm[kMultipoleTerms];
  std::int32_t AlIndx[9];
  Tables() {
    int k = 0;
    for (int l = 0; l <= kMultipoleOrder; ++l) {
      AlIndx[l] = k;
      for (int m = 0; m <= l; ++m, ++k) {
        double e = 1, f = 1;
        for (int t = 2; t <= l + m; ++t) e *= t;
        for (int t = 2; t <= l - m; ++t) f *= t;
        const double s = (l + m) % 2 ? -1.0 : 1.0;
        Alm[k] = s / std::sqrt(e * f);
        iAlm[k] = 1 / Alm[k];
        YlmNorm[k] = std::sqrt(f / e);
      }
    }
    AlIndx[8] = kMultipoleTerms;
  }
};

const Tables& tables() {
  static const Tables t;  // constants, built once
  return t;
}

int idx(int l, int m) { return l * (l + 1) / 2 + m; }

// X(l, m) for any m, from the stored m >= 0.
void coef(const double* x, int l, int m, double& re, double& im) {
  if (m >= 0) {
    re = x[2 * idx(l, m)];
    im = m == 0 ? 0.0 : x[2 * idx(l, m) + 1];
    return;
  }
  // X(l, -m) = (-1)^m conj X(l, m): a stored (a, b) at m = 1 reads as (-a, b) at m = -1.
  const double s = (-m) % 2 ? -1.0 : 1.0;
  re = s * x[2 * idx(l, -m)];
  im = -s * x[2 * idx(l, -m) + 1];
}

// Every X(l, m), m = -l..l, at l(l + 1) + m: the operators' inner sums then read plain arrays.
void expand(const double* x, double* re, double* im) {
  for (int l = 0; l <= 7; ++l)
    for (int m = -l; m <= l; ++m) coef(x, l, m, re[l * (l + 1) + m], im[l * (l + 1) + m]);
}

}  // namespace

void setupFMA() { tables(); }

// Overwrites out with r^l YlmNorm P(l, m) e^(-i m phi). The minus sign in the diagonal recurrence
// carries the (-1)^m phase, so the (1, 1) term is -(x - i y) / sqrt(2); evalLocal has to keep the
// same sign and norm.
void fillM(double x, double y, double z, double* out) {
  const Tables& t = tables();
  const double rho2 = x * x + y * y;
  // Close to the z axis phi is ill-defined; angle zero serves, as the m > 0 terms are negligible
  // there.
  double cp = 1, sp = 0;
  if (rho2 >= 2e-16) {
    const double rho = std::sqrt(rho2);
    cp = x / rho;
    sp = y / rho;
  }
  double cm[8], sm[8];
  cm[0] = 1, sm[0] = 0, cm[1] = cp, sm[1] = sp;
  for (int m = 1; m < 7; ++m) {
    cm[m + 1] = 2 * cp * cm[m] - cm[m - 1];
    sm[m + 1] = 2 * cp * sm[m] - sm[m - 1];
  }
  const double r2 = rho2 + z * z;
  double r = 0, ct = 1, st = 0;
  if (r2 >= 2e-16) {
    r = std::sqrt(r2);
    ct = z / r;
    st = std::sqrt(std::max(0.0, 1 - ct * ct));
  }
  double P[8][8] = {};
  P[0][0] = 1;
  for (int l = 1; l <= 7; ++l) {
    P[l][l] = -(2 * l - 1) * st * P[l - 1][l - 1];
    P[l][l - 1] = (2 * l - 1) * ct * P[l - 1][l - 1];
    for (int m = 0; m <= l - 2; ++m) P[l][m] = ((2 * l - 1) * ct * P[l - 1][m] - (l + m - 1) * P[l - 2][m]) / (l - m);
  }
  double rl = 1;
  for (int l = 0; l <= 7; ++l) {
    for (int m = 0; m <= l; ++m) {
      const double v = rl * t.YlmNorm[idx(l, m)] * P[l][m];
      out[2 * idx(l, m)] = v * cm[m];
      out[2 * idx(l, m) + 1] = m == 0 ? 0.0 : -v * sm[m];
    }
    rl *= r;
  }
  if (r == 0) {
    std::memset(out, 0, 72 * sizeof(double));
    out[0] = 1;
  }
}

// Adds to out, so the caller clears it first; coords and charges are indexed by atom number.
void p2m(std::int32_t count, const std::int32_t* atoms, const double* coords, const double* charges,
         const double* centre, double* out) {
  double R[72];
  for (std::int32_t k = 0; k < count; ++k) {
    const double* p = coords + 3 * atoms[k];
    fillM(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2], R);
    const double q = charges[atoms[k]];
    for (int c = 0; c < 72; ++c) out[c] += q * R[c];
  }
}

// Moves the centre by shift (new minus old) and overwrites out. The buffers must not overlap,
// since a zero shift is a memcpy. For a charge q at z = 1 and a shift of 1 along z, the (1, 0) sum
// is -q + q = 0, right for a charge now at the centre. Degree l draws only on degrees up to l, so
// truncation costs nothing here.
void M2M(const double* in, double* out, const double* shift) {
  if (shift[0] * shift[0] + shift[1] * shift[1] + shift[2] * shift[2] == 0) {
    std::memcpy(out, in, 72 * sizeof(double));
    return;
  }
  const Tables& t = tables();
  // Scaled by Alm the harmonics obey the plain addition theorem; the signs undo the scaling's
  // (-1)^(l+m) and the direction of the shift.
  double F[72], Fs[72], Os[72];
  fillM(shift[0], shift[1], shift[2], F);
  for (int l = 0; l <= 7; ++l)
    for (int m = 0; m <= l; ++m) {
      const int k = idx(l, m);
      const double sn = l % 2 ? -1.0 : 1.0;
      for (int c = 0; c < 2; ++c) {
        Fs[2 * k + c] = t.Alm[k] * F[2 * k + c];
        Os[2 * k + c] = sn * t.Alm[k] * in[2 * k + c];
      }
    }
  double Or[64], Oi[64], Fr[64], Fi[64];
  expand(Os, Or, Oi);
  expand(Fs, Fr, Fi);
  for (int l = 0; l <= 7; ++l)
    for (int m = 0; m <= l; ++m) {
      double re = 0, im = 0;
      for (int n = 0; n <= l; ++n)
        for (int k = -n; k <= n; ++k) {
          // The shift harmonics have no order above their degree l - n; without this skip b would
          // hit another degree's slot or leave the array.
          if (std::abs(m - k) > l - n) continue;
          const int a = n * (n + 1) + k, b = (l - n) * (l - n + 1) + m - k;
          re += Or[a] * Fr[b] - Oi[a] * Fi[b];
          im += Or[a] * Fi[b] + Oi[a] * Fr[b];
        }
      const double s = (l % 2 ? -1.0 : 1.0) * t.iAlm[idx(l, m)];
      out[2 * idx(l, m)] = s * re;
      out[2 * idx(l, m) + 1] = m == 0 ? 0.0 : s * im;
    }
}

// Gives F / (Alm r^(2n+1)), which decays as r^-(n+1): for n = 2, r^2 times r^-5 is r^-3. d must be
// nonzero; multipoleToLocal checks this, direct callers must do so themselves. The result depends
// on d alone, so it can serve several multipoles at the same offset.
void irregularHarmonics(const double* d, double* out) {
  const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const Tables& t = tables();
  const double r = std::sqrt(r2);
  double F[72];
  fillM(d[0], d[1], d[2], F);
  double rp = 1 / r;  // r^-(2n+1)
  for (int n = 0; n <= 7; ++n) {
    for (int m = 0; m <= n; ++m) {
      const int k = idx(n, m);
      out[2 * k] = t.iAlm[k] * rp * F[2 * k];
      out[2 * k + 1] = t.iAlm[k] * rp * F[2 * k + 1];
    }
    rp /= r2;
  }
}

// Overwrites local. The irregular terms must come from d pointing from the multipole centre to the
// local centre: a lone charge q then gives L(0, 0) = q/r and L(1, 0) = -q z/r^3, the leading
// Taylor terms of its potential.
void localFromIrregular(const double* multipole, const double* irregular, double* local) {
  const Tables& t = tables();
  double Os[72];
  for (int n = 0; n <= 7; ++n)
    for (int m = 0; m <= n; ++m) {
      const int k = idx(n, m);
      const double s = m % 2 ? -1.0 : 1.0;
      Os[2 * k] = s * t.Alm[k] * multipole[2 * k];
      Os[2 * k + 1] = s * t.Alm[k] * multipole[2 * k + 1];
    }
  double Or[64], Oi[64], Ir[64], Ii[64];
  expand(Os, Or, Oi);
  expand(irregular, Ir, Ii);
  for (int l = 0; l <= 7; ++l)
    for (int m = 0; m <= l; ++m) {
      // Irregular terms end at degree 7, so j stops at 7 - l: the l = 7 terms see only the net
      // charge.
      double re = 0, im = 0;
      // |m - k| <= l + j always holds here: every term of the sum is present.
      for (int j = 0; j <= 7 - l; ++j)
        for (int k = -j; k <= j; ++k) {
          const int a = j * (j + 1) + k, b = (l + j) * (l + j + 1) + m - k;
          re += Or[a] * Ir[b] - Oi[a] * Ii[b];
          im += Or[a] * Ii[b] + Oi[a] * Ir[b];
        }
      const double s = (l % 2 ? -1.0 : 1.0) * t.Alm[idx(l, m)];
      local[2 * idx(l, m)] = s * re;
      local[2 * idx(l, m) + 1] = m == 0 ? 0.0 : s * im;
    }
}

void multipoleToLocal(const double* multipole, double* local, const double* d) {
  // Written as a negation so that a NaN distance also ends here, with a zero local expansion.
  if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 0)) {
    jobPrintf("DEBUG: WARNING!! R=0 in M2L\n");
    std::memset(local, 0, 72 * sizeof(double));
    return;
  }
  double I[72];
  irregularHarmonics(d, I);
  localFromIrregular(multipole, I, local);
}

namespace {

// A complex value with its gradient in x, y, z.
struct CJ {
  double re = 0, im = 0, gre[3] = {}, gim[3] = {};
};

CJ cmul(const CJ& a, const CJ& b) {
  CJ r;
  r.re = a.re * b.re - a.im * b.im;
  r.im = a.re * b.im + a.im * b.re;
  for (int c = 0; c < 3; ++c) {
    r.gre[c] = a.gre[c] * b.re + a.re * b.gre[c] - a.gim[c] * b.im - a.im * b.gim[c];
    r.gim[c] = a.gre[c] * b.im + a.re * b.gim[c] + a.gim[c] * b.re + a.im * b.gre[c];
  }
  return r;
}

CJ cscale(double s, const CJ& a) {
  CJ r;
  r.re = s * a.re;
  r.im = s * a.im;
  for (int c = 0; c < 3; ++c) r.gre[c] = s * a.gre[c], r.gim[c] = s * a.gim[c];
  return r;
}

CJ csub(const CJ& a, const CJ& b) {
  CJ r;
  r.re = a.re - b.re;
  r.im = a.im - b.im;
  for (int c = 0; c < 3; ++c) r.gre[c] = a.gre[c] - b.gre[c], r.gim[c] = a.gim[c] - b.gim[c];
  return r;
}

}  // namespace

// Returns the bare potential at offset p from the local centre; L2P applies the energy factor.
// grad may be null. Nothing divides by a distance, so p = 0 still yields a proper gradient.
double evalLocal(const double* local, const double* p, double* grad) {
  const Tables& t = tables();
  // r^l P(l, m) e^(-i m phi) by the Cartesian recurrences, polynomial in x, y, z: exact
  // derivatives everywhere. Q(m, m) = (-1)^m (2m - 1)!! (x - i y)^m, Q(m + 1, m) = (2m + 1) z Q(m, m),
  // (l - m) Q(l, m) = (2l - 1) z Q(l - 1, m) - (l + m - 1) r^2 Q(l - 2, m).
  CJ Z, R2, W;
  Z.re = p[2];
  Z.gre[2] = 1;
  R2.re = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
  for (int c = 0; c < 3; ++c) R2.gre[c] = 2 * p[c];
  W.re = p[0];
  W.im = -p[1];
  W.gre[0] = 1;
  W.gim[1] = -1;
  CJ Q[8][8];
  CJ diag;
  diag.re = 1;
  for (int m = 0; m <= 7; ++m) {
    if (m > 0) diag = cscale(-(2.0 * m - 1), cmul(diag, W));
    Q[m][m] = diag;
    if (m + 1 <= 7) Q[m + 1][m] = cscale(2.0 * m + 1, cmul(Z, Q[m][m]));
    for (int l = m + 2; l <= 7; ++l)
      Q[l][m] = cscale(1.0 / (l - m),
                       csub(cscale(2.0 * l - 1, cmul(Z, Q[l - 1][m])), cscale(l + m - 1.0, cmul(R2, Q[l - 2][m]))));
  }
  // phi = sum over l, m of L(l, m) conj R(l, m); the m < 0 terms fold into 2 Re for m > 0.
  double phi = 0, g[3] = {0, 0, 0};
  for (int l = 0; l <= 7; ++l)
    for (int m = 0; m <= l; ++m) {
      const int k = idx(l, m);
      const double w = (m == 0 ? 1.0 : 2.0) * t.YlmNorm[k];
      const double lr = local[2 * k], li = m == 0 ? 0.0 : local[2 * k + 1];
      const CJ& q = Q[l][m];
      // Re(L conj(R)) = Lr Rr + Li Ri.
      phi += w * (lr * q.re + li * q.im);
      for (int c = 0; c < 3; ++c) g[c] += w * (lr * q.gre[c] + li * q.gim[c]);
    }
  if (grad)
    for (int c = 0; c < 3; ++c) grad[c] = g[c];
  return phi;
}

namespace {

// Chain entries are group indices when groups are given, atom indices otherwise, so groups must
// match what the grid was filed with. A head of -1 makes no call.
template <class F>
void forAtoms(const OctGrid* grid, std::int32_t head, const GroupRanges& groups, F f) {
  for (std::int32_t e = head; e != -1; e = grid->nextInCell[e]) {
    if (groups.count > 0)
      for (std::int32_t a = groups.first[e]; a <= groups.last[e]; ++a) f(a);
    else
      f(e);
  }
}

}  // namespace

// Rebuilds moments from the leaves up, since parents read finished children. sums[0] is a weight
// above zero exactly when a charged atom lies below, sums[2] the net charge, and sums[3] to
// sums[5] the dipole about expCentre.
void generateMultipoles(OctGrid* grid, const double* coords, const double* charges, const GroupRanges& groups) {
  if (grid->levelCount == 0) return;
  OctLevel& leaves = grid->treeLevels[grid->levelCount - 1];
  for (std::int32_t cell = 0; cell < leaves.nNodes; ++cell) {
    OctNode& node = leaves.nodes[cell];
    std::fill(std::begin(node.sums), std::end(node.sums), 0.0);
    std::fill(std::begin(node.coef), std::end(node.coef), 0.0);
    for (int c = 0; c < 3; ++c) node.expCentre[c] = node.centre[c];
    if (!charges || grid->cellHead[cell] < 0) continue;
    double wd[3] = {0, 0, 0}, weight = 0, net = 0, dip[3] = {0, 0, 0}, R[72];
    forAtoms(grid, grid->cellHead[cell], groups, [&](std::int32_t a) {
      const double q = charges[a];
      if (q == 0) return;
      // Squared charges cannot cancel, so the weighted centre stays among the charged atoms.
      const double w = q * q + 2e-8;
      double dlt[3];
      for (int c = 0; c < 3; ++c) dlt[c] = coords[3 * a + c] - node.centre[c];
      net += q;
      weight += w;
      for (int c = 0; c < 3; ++c) wd[c] += w * dlt[c], dip[c] += q * dlt[c];
      fillM(dlt[0], dlt[1], dlt[2], R);
      for (int k = 0; k < 72; ++k) node.coef[k] += q * R[k];
    });
    if (weight > 0) {
      double shift[3], moved[72];
      for (int c = 0; c < 3; ++c) {
        shift[c] = wd[c] / weight;
        node.expCentre[c] = node.centre[c] + shift[c];
        // Moving the centre lowers the dipole by net charge times shift: unit charges at x = 0 and
        // 2 give 2 - 2 * 1 = 0.
        dip[c] -= net * shift[c];
      }
      M2M(node.coef, moved, shift);
      std::copy(moved, moved + 72, node.coef);
    }
    node.sums[0] = weight;
    node.sums[2] = net;
    for (int c = 0; c < 3; ++c) node.sums[3 + c] = dip[c];
  }
  for (std::int32_t L = grid->levelCount - 2; L >= 0; --L) {
    OctLevel& lv = grid->treeLevels[L];
    const OctLevel& down = grid->treeLevels[L + 1];
    for (OctNode& node : lv.nodes) {
      double S = 0, cw[3] = {0, 0, 0};
      for (std::int32_t ch : node.child) {
        if (ch < 0 || !(down.nodes[ch].sums[0] > 0)) continue;
        // Weighted by net charge, not by sums[0]: children of charge 1 and 0 put the centre almost
        // on the first. One occupied child already lifts S above 2e-9, so the geometric centre is
        // used only when there is none.
        const double u = down.nodes[ch].sums[2] * down.nodes[ch].sums[2] + 2e-8;
        S += u;
        for (int c = 0; c < 3; ++c) cw[c] += u * down.nodes[ch].expCentre[c];
      }
      for (int c = 0; c < 3; ++c) node.expCentre[c] = S >= 2e-9 ? cw[c] / S : node.centre[c];
      std::fill(std::begin(node.sums), std::end(node.sums), 0.0);
      std::fill(std::begin(node.coef), std::end(node.coef), 0.0);
      for (std::int32_t ch : node.child) {
        if (ch < 0 || !(down.nodes[ch].sums[0] > 0)) continue;
        const OctNode& c = down.nodes[ch];
        double t[3], moved[72];
        for (int q = 0; q < 3; ++q) t[q] = node.expCentre[q] - c.expCentre[q];
        node.sums[0] += c.sums[0];
        node.sums[2] += c.sums[2];
        for (int q = 0; q < 3; ++q) node.sums[3 + q] += c.sums[3 + q] - c.sums[2] * t[q];
        M2M(c.coef, moved, t);
        for (int k = 0; k < 72; ++k) node.coef[k] += moved[k];
      }
    }
  }
}

void L2P(const OctGrid* grid, std::int32_t head, const double* centre, const double* local, const double* coords,
         const double* charges, std::int32_t wantGrad, double* energy, double* grad, const GroupRanges& groups) {
  if (head < 0 || !charges) return;
  double sum = 0;
  forAtoms(grid, head, groups, [&](std::int32_t a) {
    const double q = charges[a];
    if (q == 0) return;
    const double off[3] = {coords[3 * a] - centre[0], coords[3 * a + 1] - centre[1], coords[3 * a + 2] - centre[2]};
    double g[3];
    const double phi = evalLocal(local, off, wantGrad ? g : nullptr);
    // The partner's side books the other half of the energy; the gradient is whole, because moving
    // one atom changes the full pair energy.
    sum += 0.5 * 332.0716 * q * phi;
    if (wantGrad)
      for (int c = 0; c < 3; ++c) grad[3 * a + c] += 332.0716 * q * g[c];
  });
  *energy += sum;
}

// Appends occupied leaves depth first without clearing list. Child indices refer to the next level
// down, and a leaf's node index is also its cell index.
void allLeafs(const OctGrid* grid, std::int32_t level, std::int32_t node, std::vector<std::int32_t>* list) {
  const std::int32_t leafLevel = grid->levelCount - 1;
  if (level == leafLevel) {
    if (grid->cellHead[node] >= 0) list->push_back(node);
    return;
  }
  for (std::int32_t ch : grid->treeLevels[level].nodes[node].child)
    if (ch >= 0) allLeafs(grid, level + 1, ch, list);
}

// Sums pairs from the i side only: half energies, with gradient and diagonal Hessian block for i
// alone. The j side needs a call with the cells swapped, or the head cell itself in cells. The
// returned count is of ordered pairs, so one seen both ways counts twice.
std::int32_t P2P(const OctGrid* grid, std::int32_t head, const std::int32_t* cells, std::int32_t cellCount,
                 const PairList* exclusions, const double* coords, const PairTables& tables,
                 const PairWants& wants, const PairOutput& out, const MmCalcData* cd,
                 const GroupRanges& groups) {
  if (head < 0) return 0;
  const double* charges = tables.charges;
  const std::int32_t* types = tables.types;
  const double *rStar = tables.rStar, *eps = tables.eps, *taper = tables.taper;
  const std::int32_t wantGrad = wants.grad, wantHess = wants.hess;
  double *eElec = out.eElec, *eVdw = out.eVdw, *grad = out.grad, *hessDiag = out.hessDiag;
  const std::int64_t S = cd->vdwTypeCount;
  const double rt = cd->cutoffs.cutVdwOn, rv = cd->cutoffs.cutVdwOff;
  std::int32_t pairs = 0;
  double se = 0, sv = 0;
  forAtoms(grid, head, groups, [&](std::int32_t i) {
    for (std::int32_t c = 0; c < cellCount; ++c) {
      if (cells[c] < 0) continue;
      forAtoms(grid, cells[c], groups, [&](std::int32_t j) {
        if (i == j || (exclusions && exclusions->count > 0 && isPair(exclusions, i, j))) return;
        double d[3];
        for (int q = 0; q < 3; ++q) d[q] = coords[3 * i + q] - coords[3 * j + q];
        // The tiny addition avoids dividing by zero for coincident atoms.
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-16;
        const double w = 332.0716 * charges[i] * charges[j] / r;
        double v[3] = {0, 0, 0};
        // The slot ignores atom order: types 3 and 7 with S = 100 give 7 + 300 = 307 either way.
        const std::int64_t tp = std::max(types[i], types[j]) + S * std::min(types[i], types[j]);
        if (r < rv) {
          if (r > rt) {
            // Between rt and rv a polynomial in o supplies energy, slope and curvature in r. Their
            // leading factors o^3, o^2 and o vanish at rv, so none of them jumps there; beyond rv
            // only the charge term remains.
            const double* t = taper + 3 * tp;
            const double o = rv - r;
            v[0] = -t[0] * o * o * o * (1 + t[1] * o * (1 + t[2] * o));
            v[1] = t[0] * o * o * (3 + 4 * t[1] * o + 5 * t[1] * t[2] * o * o);
            v[2] = -t[0] * o * (6 + 12 * t[1] * o + 20 * t[1] * t[2] * o * o);
          } else {
            vdw14_7(r, rStar[tp], eps[tp], v);
          }
        }
        ++pairs;
        se += 0.5 * w;
        sv += 0.5 * v[0];
        if (!wantGrad || (w == 0 && v[1] == 0)) return;
        const double G = -w / r + v[1];
        for (int q = 0; q < 3; ++q) grad[3 * i + q] += G * d[q] / r;
        // Reached only when the gradient is wanted too; wantHess alone adds nothing.
        if (!wantHess) return;
        // e2 is the pair energy's second derivative along r. The block is G/r times the identity
        // plus (e2 - G/r) d d^T / r^2, packed as xx, xy, xz, yy, yz, zz.
        const double e2 = 2 * w / (r * r) + v[2];
        static constexpr int kR[6] = {0, 0, 0, 1, 1, 2}, kC[6] = {0, 1, 2, 1, 2, 2};
        for (int k = 0; k < 6; ++k)
          hessDiag[6 * i + k] += G / r * (kR[k] == kC[k]) + (e2 - G / r) * d[kR[k]] * d[kC[k]] / (r * r);
      });
    }
  });
  *eElec += se;
  *eVdw += sv;
  return pairs;
}

}  // namespace qv::nonbonded
