/*
 * Computes a solvation energy as the sum over atoms of surface tension times exposed area, with
 * derivatives along the atom pairs. Each evaluation sorts the atoms into cells, then lists the
 * overlapping neighbours of one atom at a time; every neighbour supplies a factor, and the product
 * of the factors scales the full sphere. EGsolvFG uses a fixed tension per atom, while EGsolvCT
 * builds it from nearby elements and can take the exact area from areal1. In that second mode Born
 * radii are stored in the parameter rows during the atom loop, and the charge sum reads them once
 * the loop is over.
 */
#include "qv/energy/solvation.h"

#include "qv/energy/sphere_area.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/hess_map.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

using qv::mm::BondTable;
using qv::mm::connectedAtoms;
using qv::mm::isConnc;
using qv::mm::kMaxConnected;
using qv::mm::MmCalcData;
using qv::nonbonded::addHessBlock;
using qv::nonbonded::addHessDiag;

namespace qv::energy {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Doubles per atom in params: 0 radius, 1 area scale, 2 base tension, 3 and 4 amplitude and
// distance used by hydrogen neighbours, 5 divisor in the halogen terms, 6 radius for the Born
// integration, 7 pair constant, 8 charge, 9 Born radius, which EGsolvCT writes.
constexpr int kRow = 10;

// One neighbour m of the current atom i. The vector d runs from m to i, so a positive slope along
// r adds +d to the gradient of i and -d to that of m.
struct Entry {
  std::int32_t m;
  double d[3], r, f, f1, f2;
  double s1 = 0, s2 = 0;  // tension derivatives along r
  bool bonded;            // bonded or 1-3 partner: its block is in the Hessian map
};

// b of the pair and its derivatives in r; false when the spheres do not overlap.
bool hasselB(double Ri, double Rj, double rs, double r, double& b, double& b1, double& b2) {
  if (!(r < Ri + Rj + 2 * rs)) return false;
  // The area is a * u * w, with u the overlap depth and w a correction for unequal radii. For Ri =
  // Rj = 1.6, rs = 1.4 and r = 4, u = 2 and w = 1, so b = 6 pi.
  const double a = kPi * (Ri + rs), u = Ri + Rj + 2 * rs - r, w = 1 + (Rj - Ri) / r;
  b = a * u * w;
  b1 = a * (-w - u * (Rj - Ri) / (r * r));
  b2 = a * (2 * (Rj - Ri) / (r * r) + 2 * u * (Rj - Ri) / (r * r * r));
  // A small neighbour deep inside makes w negative: Ri = 2, Rj = 1, r = 0.8 gives w = -0.25. Such
  // a pair is refused, and b, b1 and b2 must then be ignored.
  return b > 0;
}

// Cells of edge at least the largest reach, so the 27 cells around an atom hold every overlap.
struct Cells {
  double origin[3], edge;
  int dim[3];
  std::unordered_map<long long, std::vector<std::int32_t>> cell;
  // The cast makes the products 64-bit, since a sparse grid over a wide structure can have more
  // cells than an int can number.
  long long key(int a, int b, int c) const { return (static_cast<long long>(a) * dim[1] + b) * dim[2] + c; }
  int index(double q, int ax) const { return std::clamp(static_cast<int>((q - origin[ax]) / edge), 0, dim[ax] - 1); }
};

Cells buildCells(std::int32_t n, const double* x, const double* params, double rs) {
  Cells g;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300}, rmax = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    rmax = std::max(rmax, params[kRow * i]);
    for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], x[3 * i + c]), hi[c] = std::max(hi[c], x[3 * i + c]);
  }
  // No pair reaches further than 2 rmax + 2 rs, which is what lets the search stop at adjacent
  // cells. With rmax = 2 and rs = 1.4 the edge is 6.8, and an extent of 20 gives 3 cells. The
  // floor of 1 keeps the division below defined when all radii are 0.
  g.edge = std::max(2 * rmax + 2 * rs, 1.0);
  for (int c = 0; c < 3; ++c) {
    g.origin[c] = lo[c];
    g.dim[c] = std::max(1, static_cast<int>((hi[c] - lo[c]) / g.edge) + 1);
  }
  // Atoms without a positive radius widen the box but enter no cell, so the cell walk cannot
  // return them as neighbours.
  for (std::int32_t i = 0; i < n; ++i)
    if (params[kRow * i] > 0) g.cell[g.key(g.index(x[3 * i], 0), g.index(x[3 * i + 1], 1), g.index(x[3 * i + 2], 2))].push_back(i);
  return g;
}

struct ListContext {
  std::int32_t n;
  const double* x;
  const double* params;
  double rs;
  bool skipRingRepeat;  // methods 2 and 3
  const BondTable* bonds;
  const Cells* cells;
};

// Works with 0-based atoms, while connectedAtoms takes and returns 1-based ones, hence the shifts.
// Without a table the result is empty, and every overlap is later treated as non-bonded.
void bondedPartners(const BondTable* t, std::int32_t atom, std::vector<std::int32_t>& out) {
  out.clear();
  if (!t) return;
  std::int32_t a1 = atom + 1, count = 0, list[kMaxConnected];
  connectedAtoms(t, &a1, &count, list);
  for (std::int32_t k = 0; k < count; ++k)
    if (isConnc(t, atom, list[k] - 1) != 0) out.push_back(list[k] - 1);
}

// The neighbour entries of atom i and their factors (bonded 0.8875, 1-3 0.3516, others 1).
void buildList(const ListContext& c, std::int32_t i, std::vector<Entry>& list, std::size_t cap) {
  list.clear();
  const double Ri = c.params[kRow * i], Q = c.params[kRow * i + 1] / (4 * kPi * (Ri + c.rs) * (Ri + c.rs));
  std::vector<char> seen(c.n, 0);
  auto enter = [&](std::int32_t m, double factor, bool bonded) {
    double d[3], r2 = 0;
    for (int q = 0; q < 3; ++q) d[q] = c.x[3 * i + q] - c.x[3 * m + q], r2 += d[q] * d[q];
    const double r = std::sqrt(r2);
    double b, b1, b2;
    if (r == 0 || !hasselB(Ri, c.params[kRow * m], c.rs, r, b, b1, b2)) return;
    Entry e{m, {d[0], d[1], d[2]}, r, 1 - factor * Q * b, -factor * Q * b1, -factor * Q * b2, 0, 0, bonded};
    if (list.size() < cap) list.push_back(e);
    else list.back() = e;  // a full list keeps the factor in the area through its last slot
    seen[m] = 1;
  };
  std::vector<std::int32_t> partners, second;
  bondedPartners(c.bonds, i, partners);
  for (std::int32_t m : partners) {
    if (!(c.params[kRow * m] > 0)) continue;
    // In a three-membered ring i-a-b, b is first entered as a 1-3 partner through a, then met
    // again as a direct partner. With the flag set it keeps the single factor 0.3516; otherwise it
    // gets a second entry with 0.8875 and both multiply the area.
    if (c.skipRingRepeat && seen[m]) continue;
    enter(m, 0.8875, true);
    seen[m] = 1;
    bondedPartners(c.bonds, m, second);
    for (std::int32_t nn : second)
      if (nn != i && !seen[nn] && c.params[kRow * nn] > 0) {
        enter(nn, 0.3516, true);
        seen[nn] = 1;
      }
  }
  // Bonded and 1-3 partners were marked above, so the cell walk adds just the remaining overlaps
  // with factor 1. Marking i keeps the atom out of its own list.
  seen[i] = 1;
  const Cells& g = *c.cells;
  const int ci[3] = {g.index(c.x[3 * i], 0), g.index(c.x[3 * i + 1], 1), g.index(c.x[3 * i + 2], 2)};
  for (int a = ci[0] - 1; a <= ci[0] + 1; ++a)
    for (int b = ci[1] - 1; b <= ci[1] + 1; ++b)
      for (int d = ci[2] - 1; d <= ci[2] + 1; ++d) {
        // Indices outside the grid must be skipped before key is formed, because they would alias
        // another cell: with dim 3 on each axis, (0, 1, -1) has the same key 2 as (0, 0, 2).
        if (a < 0 || b < 0 || d < 0 || a >= g.dim[0] || b >= g.dim[1] || d >= g.dim[2]) continue;
        const auto it = g.cell.find(g.key(a, b, d));
        if (it == g.cell.end()) continue;
        for (std::int32_t m : it->second)
          if (!seen[m]) enter(m, 1.0, false);
      }
}

// Adds the area derivatives of one atom: E' and E'' per entry along its pair axis.
void addDerivatives(std::int32_t i, const std::vector<Entry>& list, const std::vector<double>& e1,
                    const std::vector<double>& e2, double* grad, double* hess, const MmCalcData& cd) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    const Entry& en = list[k];
    // Needs en.r > 0, which buildList ensures by dropping coincident atoms. The two contributions
    // cancel, so the total gradient is unchanged by a common shift of all atoms.
    const double g = e1[k] / en.r;
    for (int q = 0; q < 3; ++q) {
      grad[3 * i + q] += g * en.d[q];
      grad[3 * en.m + q] -= g * en.d[q];
    }
    if (!hess) continue;
    double b[9];
    // Second derivative of a function of r alone: e2 along the axis, g across it. Both atoms
    // receive the same diagonal block and the mixed block is its negative; derivatives mixing two
    // different neighbours are not formed.
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) b[3 * p + q] = g * (p == q) + (e2[k] - g) * en.d[p] * en.d[q] / (en.r * en.r);
    addHessDiag(hess, cd, i, b);
    addHessDiag(hess, cd, en.m, b);
    if (!en.bonded) continue;
    for (double& v : b) v = -v;
    addHessBlock(hess, cd, i, en.m, b);
  }
}

// Product of the factors without entry k, for every k (no division: a factor may be 0).
void productsWithout(const std::vector<Entry>& list, std::vector<double>& out, double& all) {
  // A forward pass stores the product of the earlier factors and a backward pass multiplies in the
  // later ones. Factors 0.5, 0, 0.8 give 0, 0.4, 0 and a total of 0; an empty list gives a total
  // of 1.
  const std::size_t n = list.size();
  out.assign(n, 1.0);
  double p = 1;
  for (std::size_t k = 0; k < n; ++k) out[k] = p, p *= list[k].f;
  all = p;
  p = 1;
  for (std::size_t k = n; k-- > 0;) out[k] *= p, p *= list[k].f;
}

}  // namespace

// Smooth switch exp(-dR / D) that falls to 0 as r approaches rbar + dR and stays 0 beyond. With dR
// = 0.3, r = rbar gives exp(-1), about 0.368. Either derivative pointer may be null.
double cramerTruhlarCutoff(double r, double dR, double rbar, double* dCot, double* d2Cot) {
  const double D = dR + rbar - r;
  double v = 0, v1 = 0, v2 = 0;
  // Just inside the outer end D is tiny and the derivatives divide by its powers. Past a ratio of
  // 200 the value is below 1e-86, so value and derivatives are all set to 0.
  if (D > 0 && dR / D <= 200) {
    v = std::exp(-dR / D);
    v1 = -dR * v / (D * D);
    v2 = -dR * v * (dR + 2 * (rbar - r)) / (D * D * D * D);
  }
  if (dCot) *dCot = v1;
  if (d2Cot) *d2Cot = v2;
  return v;
}

void EGsolvFG(std::int32_t nAtoms, const double* x, double* params, std::int32_t wantGrad, std::int32_t wantHess,
              double* energy, double* grad, double* hess, MmCalcData* cd) {
  *energy = 0;
  if (!params) return;
  const Cells cells = buildCells(nAtoms, x, params, 1.4);
  const ListContext c{nAtoms, x, params, 1.4, false, cd->bondTable, &cells};
  std::vector<Entry> list;
  std::vector<double> without, e1, e2;
  double e = 0;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    const double Ri = params[kRow * i], sigma = params[kRow * i + 2];
    // Skips only this atom's own area; with a positive radius it still covers its neighbours
    // through their lists.
    if (sigma == 0 || !(Ri > 0)) continue;
    buildList(c, i, list, 96);
    const double S = 4 * kPi * (Ri + 1.4) * (Ri + 1.4);
    double prod;
    productsWithout(list, without, prod);
    e += sigma * S * prod;
    if (!wantGrad) continue;
    e1.resize(list.size());
    e2.resize(list.size());
    // Only factor k depends on the distance to neighbour k, so the slope is the product of the
    // others times f1.
    for (std::size_t k = 0; k < list.size(); ++k) {
      e1[k] = sigma * S * without[k] * list[k].f1;
      e2[k] = sigma * S * without[k] * list[k].f2;
    }
    addDerivatives(i, list, e1, e2, grad, wantHess ? hess : nullptr, *cd);
  }
  *energy = e;
}

namespace {

// Elements and coordinates as the surface tensions read them.
struct SolvAtoms {
  const std::int32_t* Z;
  const double* x;
  // Without element data every atom reads as 0, which matches no branch in surfaceTension and
  // leaves the base tension alone.
  std::int32_t z(std::int32_t a) const { return Z ? Z[a] : 0; }
  double dist(std::int32_t a, std::int32_t b) const {
    double s = 0;
    for (int q = 0; q < 3; ++q) s += (x[3 * a + q] - x[3 * b + q]) * (x[3 * a + q] - x[3 * b + q]);
    return std::sqrt(s);
  }
};

// The negative default marks an element without a distance, and callers test for it and leave that
// atom out.
double rbarOf(std::int32_t el) {
  switch (el) {
    case 1: return 1.55;
    case 6:
    case 7:
    case 8:
    case 9: return 1.84;
    case 16: return 2.2;
    case 17: return 2.1;
    case 35: return 2.3;
    case 53: return 2.6;
    default: return -1.0;
  }
}

// Atom i's surface tension: its own sigma0 and the terms of its element over the neighbours,
// whose first and second derivative factors go to s1 and s2 of their entries.
double surfaceTension(const SolvAtoms& at, std::int32_t i, double sigma0, std::vector<Entry>& list,
                      const double* params) {
  // The distance limits in the branches equal rbar + dR of the cutoff they guard, for example 2.14
  // = 1.84 + 0.3 and 1.34 = 1.27 + 0.07, so they only spare evaluations that would return 0.
  double sigma = sigma0;
  const std::int32_t el = at.z(i);
  for (Entry& en : list) en.s1 = en.s2 = 0;
  auto addD = [&](Entry& en, double a, double dR, double rbar) {
    double d1, d2;
    const double v = cramerTruhlarCutoff(en.r, dR, rbar, &d1, &d2);
    sigma += a * v;
    en.s1 += a * d1;
    en.s2 += a * d2;
  };
  if (el == 1) {
    for (Entry& en : list) {
      const double* q = params + kRow * en.m;
      if (q[3] != 0 && en.r <= q[4] + 0.3) addD(en, q[3], 0.3, q[4]);
    }
  } else if (el == 6) {
    double N = 0;
    for (Entry& en : list) {
      if (at.z(en.m) == 6 && en.r <= 2.14) {
        addD(en, -0.08471, 0.3, 1.84);
        if (en.r <= 1.34) addD(en, -0.05091, 0.07, 1.27);
      }
      if (at.z(en.m) == 7 && en.r <= 2.14) N += cramerTruhlarCutoff(en.r, 0.3, 1.84, nullptr, nullptr);
    }
    sigma += 0.07899 * N * N;
  } else if (el == 7) {
    // For each carbon neighbour, T sums the cutoffs from that carbon to the other listed atoms and
    // Oc does so for oxygens alone. M weights T squared by the N-C cutoff, so a carbon fades out
    // smoothly as it leaves.
    double M = 0, O = 0;
    for (const Entry& cEn : list) {
      if (at.z(cEn.m) != 6 || !(cEn.r < 2.14)) continue;
      const double w = cramerTruhlarCutoff(cEn.r, 0.3, 1.84, nullptr, nullptr);
      double T = 0, Oc = 0;
      for (const Entry& k : list) {
        if (k.m == cEn.m) continue;
        const double rb = rbarOf(at.z(k.m));
        if (rb < 0) continue;
        const double v = cramerTruhlarCutoff(at.dist(cEn.m, k.m), 0.3, rb, nullptr, nullptr);
        T += v;
        if (at.z(k.m) == 8) Oc += v;
      }
      M += w * T * T;
      O += w * Oc;
    }
    sigma += -0.52966 * O;
    if (M > 0) sigma += -0.06891 * std::pow(M, 1.3);
  } else if (el == 8) {
    for (Entry& en : list) {
      if (at.z(en.m) == 8) {
        double d1, d2;
        // A cutoff inside an exponential: at r = 2.75, cv is about 0.368 and v about 0.0514. The
        // ratio test avoids dividing by a vanishing cv, and dv and ddv are derivatives in cv that
        // the chain rule turns into derivatives in r.
        const double cv = cramerTruhlarCutoff(en.r, 0.3, 2.75, &d1, &d2);
        if (cv != 0 && 0.4 / cv <= 200) {
          // 0.15257 exp(-0.4 / c) and its derivatives through c(r).
          const double v = 0.15257 * std::exp(-0.4 / cv);
          const double dv = v * 0.4 / (cv * cv);
          const double ddv = dv * 0.4 / (cv * cv) - 2 * v * 0.4 / (cv * cv * cv);
          sigma += v;
          en.s1 += dv * d1;
          en.s2 += ddv * d1 * d1 + dv * d2;
        }
      }
      if (at.z(en.m) == 7 && en.r <= 1.8) addD(en, 0.36349, 0.3, 1.5);
      if (at.z(en.m) == 6 && en.r <= 1.43) addD(en, 0.17164, 0.1, 1.33);
    }
  } else if (el == 16) {
    for (const Entry& en : list)
      if (at.z(en.m) == 16) sigma += 0.09804 * cramerTruhlarCutoff(en.r, 0.3, 2.75, nullptr, nullptr);
  } else if (el == 17 || el == 35) {
    const double a = el == 17 ? -0.22318 : -0.22005, rb = el == 17 ? 2.1 : 2.3;
    for (const Entry& cEn : list) {
      if (at.z(cEn.m) != 6 || !(cEn.r <= rb + 0.3)) continue;
      double H = 0;
      for (const Entry& k : list) {
        const double div = params[kRow * k.m + 5];
        const double rk = rbarOf(at.z(k.m));
        if (k.m == cEn.m || div == 0 || rk < 0) continue;
        H += cramerTruhlarCutoff(at.dist(cEn.m, k.m), 0.3, rk, nullptr, nullptr) / div;
      }
      sigma += a * cramerTruhlarCutoff(cEn.r, 0.3, rb, nullptr, nullptr) * H;
    }
  }
  return sigma;
}

// The generalized-Born sum over the charged atoms (Born radii in the tenth parameter).
double bornSum(const SolvAtoms& at, std::int32_t nAtoms, const double* params) {
  // Each atom counts once with itself and each pair twice, hence the 2. Charges 1 and -1 with
  // radii 2, distance 3 and D = 4 add -2 / sqrt(9 + 4 exp(-9 / 16)), about -0.596. The tests on
  // charge and radius match those under which EGsolvCT fills pi[9].
  double sum = 0;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    const double* pi = params + kRow * i;
    if (pi[8] == 0 || !(pi[0] > 0)) continue;
    sum += pi[8] * pi[8] / pi[9];
    for (std::int32_t j = i + 1; j < nAtoms; ++j) {
      const double* pj = params + kRow * j;
      if (pj[8] == 0 || !(pj[0] > 0)) continue;
      const double r2 = at.dist(i, j) * at.dist(i, j), aa = pi[9] * pj[9];
      const double D = (at.z(i) == at.z(j) && pi[7] > 0) ? pi[7] : 4.0;
      sum += 2 * pi[8] * pj[8] / std::sqrt(r2 + aa * std::exp(-r2 / (D * aa)));
    }
  }
  return sum;
}

}  // namespace

void EGsolvCT(std::int32_t nAtoms, const double* x, double* params, std::int32_t cheap, std::int32_t wantGrad,
              std::int32_t wantHess, double* energy, double* grad, double* hess, MmCalcData* cd) {
  *energy = 0;
  if (!params) return;
  const std::int32_t* Z = cd->elements;
  const Cells cells = buildCells(nAtoms, x, params, 0.0);
  const ListContext c{nAtoms, x, params, 0.0, true, cd->bondTable, &cells};
  std::vector<Entry> list;
  std::vector<double> without, e1, e2, rec;
  bool radiiDone = false, anyCharged = false;
  const SolvAtoms at{Z, x};
  auto z = [&](std::int32_t a) { return at.z(a); };
  double e = 0;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    double* p = params + kRow * i;
    const double Ri = p[0];
    if (!(Ri > 0)) continue;
    buildList(c, i, list, 49);
    const double S = 4 * kPi * Ri * Ri;
    double prod;
    productsWithout(list, without, prod);
    double area = S * prod;
    if (!cheap) {
      rec.assign(10 * list.size(), 0.0);
      std::vector<double> radii(list.size());
      for (std::size_t k = 0; k < list.size(); ++k) {
        // With a stride above 3, areal1 reads a vector from the centre followed by its length, so
        // d is negated and r stored fourth.
        for (int q = 0; q < 3; ++q) rec[10 * k + q] = -list[k].d[q];  // towards the neighbour
        rec[10 * k + 3] = list[k].r;
        radii[k] = params[kRow * list[k].m];
      }
      // A copy, since areal1 takes the radius by reference and may enlarge it slightly when
      // circles meet in one point.
      double R = Ri;
      const std::int32_t cnt = static_cast<std::int32_t>(list.size()), stride = 10;
      area = S * areal1(rec.data(), cnt, stride, radii.data(), R, x + 3 * i) / (4 * kPi);
    }
    // Surface tension from the element and the neighbours.
    const double sigma = surfaceTension(at, i, p[2], list, params);
    if (!cheap && p[8] != 0) {
      anyCharged = true;
      // The radii for the Born integration are filled once, at the first charged atom, for all
      // atoms. effbornrad negates the entry of its own atom while it works and restores it before
      // returning, so the array can be shared across the loop.
      if (!radiiDone) {
        cd->solvWork.assign(static_cast<std::size_t>(nAtoms), 0.0);
        for (std::int32_t k = 0; k < nAtoms; ++k) {
          const double* pk = params + kRow * k;
          double rho;
          if (z(k) == 1) rho = pk[8] != 0 ? 2.25 : 1.28;
          else if (pk[6] > 0) rho = pk[6];
          else if (static_cast<std::size_t>(k) < cd->typeVdwRadii.size())
            rho = cd->typeVdwRadii[k] + 0.7;
          else rho = pk[0];  // no type data: the atom's own sphere
          cd->solvWork[k] = rho;
        }
        radiiDone = true;
      }
      const std::int32_t k1 = i + 1;
      p[9] = effbornrad(nAtoms, x, cd->solvWork.data(), k1);
    }
    e += sigma * area;
    if (!wantGrad) continue;
    e1.resize(list.size());
    e2.resize(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
      // Product rule: tension times the slope of the area, plus area times the slope of the
      // tension. The area slope comes from the factor product in both modes.
      e1[k] = sigma * S * without[k] * list[k].f1 + area * list[k].s1;
      e2[k] = sigma * S * without[k] * list[k].f2 + area * list[k].s2;
    }
    addDerivatives(i, list, e1, e2, grad, wantHess ? hess : nullptr, *cd);
  }
  // Must follow the loop, as each pair needs the Born radii of both atoms.
  if (!cheap && anyCharged) e += -0.49363057324840764 * 332.0716 * bornSum(at, nAtoms, params);
  *energy = e;
}

}  // namespace qv::energy
