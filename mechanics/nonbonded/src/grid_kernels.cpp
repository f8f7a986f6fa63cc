/*
 * Sums nonbonded energies, gradients and second derivatives over pairs of atom groups. The
 * exported functions differ in which pairs they walk (touching grid cells, one cell against a
 * list, the stored touch lists or a key list) and in the Form and output flags they pass on. The
 * shared drivers build a read-only Ctx, then hand group pairs to evalPair, which adds into the Out
 * accumulator. Energies and counts are assigned at the end of a walk, while gradients, Hessian
 * parts and per-atom energies are added to the caller's arrays. EGnb6_12s_e_GridNear_sort builds
 * the touch lists in the shared grid state, so it must run before the GridPairList functions.
 */
#include "qv/nonbonded/grid_kernels.h"

#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/hess_map.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/nb_pairs.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

using qv::mm::getField;
using qv::mm::MmCalcData;
using qv::mm::MmGridState;
using qv::mm::MmMolecule;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::OctGrid;
using qv::mm::PairList;
using qv::mm::RUN_USEFROZEN;

namespace qv::nonbonded {

namespace {

// Scales the product of two charges to an energy. The pair term and the group offset both use it,
// so that the two are in the same unit when subtracted.
constexpr double kCoulomb = 332.0716;

// Full evaluates the closed form at whatever distance the pair has. Tapered uses it up to rt, a
// polynomial from there to rv and nothing beyond. None never reads the type tables, so those may
// be null.
enum class Vdw { None, Full, Tapered };

// Chooses the physics of a kernel, while Out chooses the results it collects. The switch and the
// offset act on the Coulomb part only; the van der Waals part is not multiplied by the switch.
struct Form {
  Vdw vdw;
  bool switched;    // group cut-off and switch
  bool offset;      // group-charge offset
  bool chargeSkip;  // electrostatics only: an own atom without charge is passed over
};

// The output pointers are borrowed from the caller and added to, not cleared, so several kernels
// can sum into the same arrays. The scalar sums start at zero in each call.
struct Out {
  // With home set, only the atoms of the first group receive gradient and per-atom energy, and
  // energies are halved. Evaluating the pair once from each side then gives the full sum.
  bool grad = false, hess = false, sparse = false, switchHess = false, home = false;
  double* g = nullptr;
  double* hv = nullptr;
  // Six numbers per atom, the upper triangle of its symmetric 3x3 block.
  double* hd = nullptr;
  // Nine numbers per atom pair inside a group, found through gbs, which gives the group's first
  // block. A negative gbs entry means the group has no such blocks.
  double* hg = nullptr;
  const std::int32_t* gbs = nullptr;
  double* atomE = nullptr;
  bool atomEBoth = true;  // 2N entries (Coulomb, van der Waals) or N
  double* store = nullptr;  // the pair's first stored block
  // Atom pairs visited, including those passed over for a zero charge or lying outside the van der
  // Waals range. Group pairs dropped by the cut-off are not counted.
  std::int64_t count = 0;
  double eEl = 0, eVdw = 0;
};

// What every kernel reads of the record, gathered once per call.
struct Ctx {
  const double* x;
  const double* q;
  const std::int32_t* types;
  const double* rStar;
  const double* eps;
  const double* taper;
  // Row length of the type-pair tables.
  std::int64_t S;
  // rt and rv are where the van der Waals taper begins and ends, compared with atom distances. rs
  // and rc are the same for the Coulomb switch, but compared with the distance of the group
  // centroids.
  double rt, rv, rs, rc;
  bool periodic;
  bool buffered;  // MMFF94's forms: 14-7 and Coulomb over r + 0.05
  double box[3];
  bool frozenOn;
  const std::int32_t* movable;
  const MmGridState* gs;
  const PairList* ignored;
  MmCalcData* cd;
  std::int32_t n;
};

// Collects borrowed pointers and copies the cut-offs, so a Ctx is meant to live for one call only.
// The charge, type and parameter tables may be null when the chosen Form does not read them.
Ctx context(const double* x, const double* q, const std::int32_t* types, const double* rStar, const double* eps,
            const double* taper, MmCalcData* cd) {
  Ctx c{};
  c.x = x;
  c.q = q;
  c.types = types;
  c.rStar = rStar;
  c.eps = eps;
  c.taper = taper;
  c.S = cd->vdwTypeCount;
  c.rt = cd->cutoffs.cutVdwOn;
  c.rv = cd->cutoffs.cutVdwOff;
  c.rs = cd->cutoffs.cutElecOn;
  c.rc = cd->cutoffs.cutElecOff;
  const MmMolecule* mol = cd->mol;
  c.periodic = mol && getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
  // Without a molecule the force field counts as none, the system as not periodic and no atom as
  // frozen.
  c.buffered = isBufferedPairs(mol ? mol->opts.forceField : mm::ForceField::none);
  for (int k = 0; k < 3; ++k) c.box[k] = c.periodic ? mol->boxSize[k] : 0;
  c.frozenOn = mol && (mol->runFlags & RUN_USEFROZEN) && !mol->movable.empty();
  c.movable = c.frozenOn ? mol->movable.data() : nullptr;
  // Points at the state object and not at its arrays, so arrays that grow during a walk are still
  // reached correctly through it.
  c.gs = &cd->gridState;
  c.ignored = &cd->groupPairs;
  c.cd = cd;
  c.n = cd->nAtoms;
  return c;
}

// Keeps entries xx, xy, xz, yy, yz and zz of a row-major 3x3 block. The lower triangle is dropped,
// so b must be symmetric.
void addDiag6(double* hd, std::int32_t a, const double b[9]) {
  static constexpr int kUpper[6] = {0, 1, 2, 4, 5, 8};
  for (int k = 0; k < 6; ++k) hd[6 * a + k] += b[kUpper[k]];
}

// The first atom stands for its whole group, so the result is right only when all atoms of a group
// share the same movable flag. One movable group is enough to keep the pair.
bool frozenBoth(const Ctx& c, std::int32_t g, std::int32_t h) {
  return c.frozenOn && c.movable[c.gs->groupFirst[g]] == 0 && c.movable[c.gs->groupFirst[h]] == 0;
}

// Filter of the grid walks: one group with itself, group pairs the pair lists evaluate, and pairs
// whose first atoms are both frozen.
bool skipPair(const Ctx& c, std::int32_t g, std::int32_t h) {
  const MmGridState& s = *c.gs;
  // The key list is searched only for groups of the same fragment, which spares the lookup for the
  // others. Those listed pairs belong to groupPairList, and evaluating them here too would count
  // them twice.
  if (s.groupFragment[g] == s.groupFragment[h] && (g == h || (c.ignored->count > 0 && isPair(c.ignored, g, h))))
    return true;
  return frozenBoth(c, g, h);
}

// Minimum image of two groups, taken once for all their atom pairs from the centroids. The
// atoms of a group that left a periodic box are not moved back, so the shift is a whole number
// of box lengths.
void imageShift(const Ctx& c, std::int32_t g, std::int32_t h, double* shift) {
  const double* cg = &c.gs->groupCentroid[3 * static_cast<std::size_t>(g)];
  const double* ch = &c.gs->groupCentroid[3 * static_cast<std::size_t>(h)];
  for (int k = 0; k < 3; ++k) {
    shift[k] = 0;
    if (c.periodic && c.box[k] > 0) {
      const double D = cg[k] - ch[k];
      // For a box length of 10 and D = 8, round(0.8) is 1 and the shift is -10, leaving a
      // separation of -2. Up to half a box the shift stays zero.
      if (D > 0.5 * c.box[k] || D < -0.5 * c.box[k]) shift[k] = -c.box[k] * std::round(D / c.box[k]);
    }
  }
}

// Intra-group block (a1 < a2) of group g.
double* groupBlock(const Out& o, const MmGridState& s, std::int32_t g, std::int32_t a1, std::int32_t a2) {
  // For m = 4 atoms and the pair i = 1, j = 3, before is 4 - 1 + 1 = 4, after the pairs 01, 02, 03
  // and 12. Callers must pass a1 < a2.
  const std::int32_t f = s.groupFirst[g], m = s.groupLast[g] - f + 1;
  const std::int32_t i = a1 - f, j = a2 - f;
  // Pairs (i, j), i < j, i ascending then j ascending.
  const std::int32_t before = i * m - i * (i + 1) / 2 + (j - i - 1);
  return o.hg + 9 * (static_cast<std::int64_t>(o.gbs[g]) + before);
}

// Second derivatives of the switch for one side (group gg, atom aa) of a switched atom pair.
// Ec1 and Ec2: first and second derivative of the pair's Coulomb energy in r.
void switchSide(const Ctx& c, Out& o, std::int32_t gg, std::int32_t aa, double w, double R, const double D[3],
                const double d[3], double S, double S1, double S2, double Ec1, double Ec2, double Z, double r) {
  const MmGridState& s = *c.gs;
  // w is how far the centroid moves when one atom of the group moves by one unit, so each
  // derivative of the switch with respect to an atom carries one factor w.
  const double u = w / R;
  const double radial = (Ec2 - Ec1 / r) / (r * r);
  double B[9];
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 3; ++k)
      B[3 * p + k] = S * (radial * d[p] * d[k] + (p == k ? Ec1 / r : 0)) +
                     u * S1 * (Ec1 / r) * (D[p] * d[k] + d[p] * D[k]);
  // The moving atom aa changes both r and the centroid distance R. Its block therefore has the
  // Coulomb curvature scaled by S, plus cross terms between the slope of the switch and the slope
  // of the energy, made symmetric for addDiag6.
  addDiag6(o.hd, aa, B);
  // T is the second derivative of the switch alone with respect to two atoms of the group. It is
  // the same for any two of them, since each moves the centroid by the same weight.
  double T[9];
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 3; ++k)
      T[3 * p + k] = w * w * ((S2 - S1 / R) * D[p] * D[k] / (R * R) + (p == k ? S1 / R : 0));
  const std::int32_t f = s.groupFirst[gg], l = s.groupLast[gg];
  double ZT[9];
  for (int k = 0; k < 9; ++k) ZT[k] = Z * T[k];
  // The centroid depends on all atoms of the group, so this one atom pair adds curvature to each
  // of them and not just to aa.
  for (std::int32_t a = f; a <= l; ++a) addDiag6(o.hd, a, ZT);
  if (!o.hg || !o.gbs || o.gbs[gg] < 0) return;
  const double cc = u * S1 * (Ec1 / r);
  for (std::int32_t a1 = f; a1 <= l; ++a1)
    for (std::int32_t a2 = a1 + 1; a2 <= l; ++a2) {
      // Rows of the block belong to a1 and columns to a2. The cross term is not symmetric, so the
      // two cases below swap D and d depending on whether aa is the column or the row atom.
      double* blk = groupBlock(o, s, gg, a1, a2);
      for (int k = 0; k < 9; ++k) blk[k] += ZT[k];
      if (a2 == aa)
        for (int p = 0; p < 3; ++p)
          for (int k = 0; k < 3; ++k) blk[3 * p + k] += cc * D[p] * d[k];
      if (a1 == aa)
        for (int p = 0; p < 3; ++p)
          for (int k = 0; k < 3; ++k) blk[3 * p + k] += cc * d[p] * D[k];
    }
}

// One group pair: minimum image of the centroids, the group switch, every atom pair.
// The van der Waals energy and derivatives of atoms a and b at r into v; false when the pair has
// none. A well depth that is not a positive number (the 0/0 of a dummy site's type pair) gives no
// van der Waals term.
bool pairVdw(const Ctx& c, const Form& f, std::int32_t a, std::int32_t b, double r, double v[3]) {
  // Only one order of the two types is looked up, the larger one plus S times the smaller. With S
  // = 10, types 2 and 5 give 5 + 20 = 25 whichever atom comes first.
  const std::int64_t tp =
      std::max(c.types[a], c.types[b]) + c.S * static_cast<std::int64_t>(std::min(c.types[a], c.types[b]));
  const double ep = c.eps[tp];
  // Written as a positive test because a comparison with NaN is false, so a NaN depth is rejected
  // together with zero and negative ones.
  const bool well = ep > 0;
  if (!well) return false;
  if (f.vdw == Vdw::Full || r <= c.rt) {
    // A tapered pair is still cut at rv here, which matters if rt is not below rv.
    if (f.vdw == Vdw::Full || r < c.rv) {
      (c.buffered ? vdw14_7 : vdw6_12)(r, c.rStar[tp], ep, v);
      return true;
    }
    return false;
  }
  if (r < c.rv) {
    const double* t = c.taper + 3 * tp;
    // w is the distance left to the cut-off. Energy, slope and curvature all hold a factor w, so
    // they go to zero at rv without a step. With t = {2, 0, 0} and w = 0.5 they are -0.25, 1.5 and
    // -6. The signs alternate because w falls as r grows.
    const double w = c.rv - r;
    v[0] = -t[0] * w * w * w * (1 + t[1] * w * (1 + t[2] * w));
    v[1] = t[0] * w * w * (3 + 4 * t[1] * w + 5 * t[1] * t[2] * w * w);
    v[2] = -t[0] * w * (6 + 12 * t[1] * w + 20 * t[1] * t[2] * w * w);
    // w is positive here, so false means that the leading coefficient is zero and with it all
    // three values.
    return t[0] * w != 0;
  }
  return false;
}

// The atom pair's second-derivative block outside the switching region (E2 the second
// derivative along r): kept in the pair's stored block, or into the sparse map, or as diagonal
// blocks.
void addPairBlock(const Ctx& c, Out& o, std::int32_t a, std::int32_t b, const double d[3], double r,
                  double fr, double E2, double* blk) {
  // fr is the slope divided by r, and the block is the usual second derivative of a radial
  // function: (E2 - fr) along the pair direction plus fr on the diagonal. The same atom with
  // itself gets +B, the two atoms with each other -B.
  const double hh = (E2 - fr) / (r * r);
  double B[9];
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 3; ++k) B[3 * p + k] = hh * d[p] * d[k] + (p == k ? fr : 0);
  if (blk) {
    // Assigned, not added, because a stored block belongs to a single atom pair. The diagonal
    // blocks collect from many pairs and must be added to.
    for (int k = 0; k < 9; ++k) blk[k] = -B[k];
    addDiag6(o.hd, a, B);
    addDiag6(o.hd, b, B);
  } else if (o.sparse) {
    addHessDiag(o.hv, *c.cd, a, B);
    addHessDiag(o.hv, *c.cd, b, B);
    double m[9];
    for (int k = 0; k < 9; ++k) m[k] = -B[k];
    addHessBlock(o.hv, *c.cd, a, b, m);
  } else {
    // Without a stored block or sparse map the coupling between the two atoms is dropped and only
    // the diagonal is kept. outFor guarantees that hd is present in this case.
    addDiag6(o.hd, a, B);
    addDiag6(o.hd, b, B);
  }
}

// Computes the centroid distance and the switch once for the group pair, then runs over all atom
// pairs. Each pair's Coulomb energy is S * Z, with S depending on the centroids and Z on the
// atoms, so its gradient has a part along d and, in the switching region, a part along D.
void evalPair(const Ctx& c, const Form& f, Out& o, std::int32_t g, std::int32_t h) {
  const MmGridState& s = *c.gs;
  const double* cg = &s.groupCentroid[3 * static_cast<std::size_t>(g)];
  const double* ch = &s.groupCentroid[3 * static_cast<std::size_t>(h)];
  double D[3], shift[3];
  imageShift(c, g, h, shift);
  for (int k = 0; k < 3; ++k) D[k] = cg[k] - ch[k] + shift[k];
  const double R2 = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
  double S = 1, S1 = 0, S2 = 0, R = 0;
  bool region = false;  // in the switching region
  if (f.switched && R2 > c.rc * c.rc) {
    // Beyond the Coulomb cut-off the pair's atoms may still be inside the van der Waals one.
    if (f.vdw != Vdw::Tapered) return;
    // With S at zero the Coulomb energy and force vanish, while the atom loop still runs for the
    // tapered van der Waals term.
    S = 0;
  } else if (f.switched && R2 > c.rs * c.rs) {
    R = std::sqrt(R2);
    const double nu = 1 / (c.rc - c.rs);
    // Maps rs to -1 and rc to +1, where S is 1 and 0 and both its derivatives are zero. With rs =
    // 8, rc = 10 and R = 9, lam is 0, S is 0.5 and S1 is -0.9375.
    const double lam = 2 * nu * (R - (c.rs + 0.5 * (c.rc - c.rs)));
    const double l2 = lam * lam, l3 = l2 * lam;
    S = 0.5 + (10 * l3 - 3 * l3 * l2 - 15 * lam) / 16;
    S1 = nu * (-15 + 30 * l2 - 15 * l2 * l2) / 8;
    S2 = o.hess ? 15 * nu * nu * (lam - l3) : 0;
    region = true;
  }
  const double wg = s.groupWeight[g], wh = s.groupWeight[h];
  // The product of the group charges over rc is spread over the atom pairs by the weights. With
  // weights 1/3 and 1/2 each of the six pairs subtracts a sixth. Being constant in r it changes Z
  // but not Ec1 or Ec2.
  const double delta = f.offset ? kCoulomb * s.groupCharge[g] * s.groupCharge[h] * wg * wh / c.rc : 0;
  const bool hessOn = o.grad && o.hess;
  const std::int32_t N = c.n;
  const double half = o.home ? 0.5 : 1.0;
  double* blocks = o.store;
  for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a)
    for (std::int32_t b = s.groupFirst[h]; b <= s.groupLast[h]; ++b) {
      // Taken and advanced before the first continue, so blocks stay in step with the atom pairs
      // even when a pair is passed over.
      double* blk = blocks;
      if (blocks) blocks += 9;
      const double d[3] = {c.x[3 * a] - c.x[3 * b] + shift[0], c.x[3 * a + 1] - c.x[3 * b + 1] + shift[1],
                           c.x[3 * a + 2] - c.x[3 * b + 2] + shift[2]};
      ++o.count;
      // Tests the first atom only. If just the second has no charge, Z is zero under this form and
      // the pair ends at the gradient test below.
      if (f.chargeSkip && c.q[a] == 0) continue;
      // The tiny addend keeps r above zero for coincident atoms, as the code below divides by it.
      const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-16;
      const double Y = kCoulomb * c.q[a] * c.q[b];
      const double rb = c.buffered ? r + 0.05 : r;
      const double Z = Y / rb - delta;
      const double Ec1 = -Y / (rb * rb), Ec2 = 2 * Y / (rb * rb * rb);
      double v[3] = {0, 0, 0};
      const bool vdwOn = f.vdw != Vdw::None && pairVdw(c, f, a, b, r, v);
      // half scales the totals only. The gradient of a home pair is not halved, because the first
      // group feels the full force of the pair.
      o.eEl += half * S * Z;
      o.eVdw += half * v[0];
      if (o.atomE) {
        if (o.home) {
          // Each atom gets half of the pair energy in both modes. A home walk leaves the other
          // half to the walk in which atom b is on the own side.
          o.atomE[a] += 0.5 * S * Z;
          if (o.atomEBoth) o.atomE[N + a] += 0.5 * v[0];
        } else {
          o.atomE[a] += 0.5 * S * Z;
          o.atomE[b] += 0.5 * S * Z;
          if (o.atomEBoth) {
            o.atomE[N + a] += 0.5 * v[0];
            o.atomE[N + b] += 0.5 * v[0];
          }
        }
      }
      if (!o.grad || (S * Z == 0 && !vdwOn)) continue;
      // S scales the Coulomb slope, while v[1] enters unscaled since the van der Waals part has
      // its own taper. fr turns the slope into a factor for the vector d.
      const double F = S * Ec1 + v[1];
      const double fr = F / r;
      for (int k = 0; k < 3; ++k) {
        o.g[3 * a + k] += fr * d[k];
        if (!o.home) o.g[3 * b + k] -= fr * d[k];
      }
      if (region) {
        // The switch follows the centroids, so its force goes to all atoms of both groups by
        // weight, not only to a and b. Leaving it out would make the gradient disagree with the
        // energy between rs and rc.
        const double kz = S1 * Z / R;
        for (std::int32_t m = s.groupFirst[g]; m <= s.groupLast[g]; ++m)
          for (int k = 0; k < 3; ++k) o.g[3 * m + k] += kz * wg * D[k];
        if (!o.home)
          for (std::int32_t m = s.groupFirst[h]; m <= s.groupLast[h]; ++m)
            for (int k = 0; k < 3; ++k) o.g[3 * m + k] -= kz * wh * D[k];
      }
      if (!hessOn) continue;
      if (!region) {
        addPairBlock(c, o, a, b, d, r, fr, S * Ec2 + v[2], blk);
      } else if (o.switchHess) {
        // Negating both vectors lets the same routine serve the second group, for which the
        // separation runs the other way.
        const double mD[3] = {-D[0], -D[1], -D[2]}, md[3] = {-d[0], -d[1], -d[2]};
        switchSide(c, o, g, a, wg, R, D, d, S, S1, S2, Ec1, Ec2, Z, r);
        switchSide(c, o, h, b, wh, R, mD, md, S, S1, S2, Ec1, Ec2, Z, r);
      }
    }
}

// The 14 cells of the half shell: the own cell, four more of its plane, nine of the next.
constexpr int kShell[14][3] = {{0, 0, 0},  {1, 0, 0},   {1, 1, 0},  {0, 1, 0},  {-1, 1, 0}, {0, 0, 1},  {1, 0, 1},
                               {1, 1, 1},  {0, 1, 1},   {-1, 1, 1}, {-1, 0, 1}, {-1, -1, 1}, {0, -1, 1}, {1, -1, 1}};

// Every group pair of touching cells once; visit(g, h) for each pair that passes the filter.
template <class Visit>
void walkTouching(const OctGrid* grid, const Ctx& c, Visit&& visit) {
  // Without a usable grid no pair is visited, so the callers report zero energy and a zero count.
  if (!grid || grid->nz < 1 || grid->cellHead.empty()) return;
  const std::int32_t nx = grid->nx, ny = grid->ny, nz = grid->nz;
  for (std::int32_t iz = 0; iz < nz; ++iz)
    for (std::int32_t iy = 0; iy < ny; ++iy)
      for (std::int32_t ix = 0; ix < nx; ++ix) {
        const std::int32_t cell = ix + nx * iy + grid->nxy * iz;
        for (std::int32_t g = grid->cellHead[cell]; g >= 0; g = grid->nextInCell[g]) {
          // A negative partner announces the next group, even if no pair follows. Visitors must
          // handle it before using h as an index.
          visit(g, -1);  // a new row
          for (int k = 0; k < 14; ++k) {
            std::int32_t jx = ix + kShell[k][0], jy = iy + kShell[k][1], jz = iz + kShell[k][2];
            if (c.periodic) {
              // Offsets in x and y can be -1, so the length is added before the remainder: (-1 +
              // 5) % 5 is 4. Offsets in z are 0 or 1 and need no such step. Each pair comes once
              // only if a periodic axis has at least three cells; with two, +1 and -1 reach the
              // same neighbour.
              jx = (jx + nx) % nx;
              jy = (jy + ny) % ny;
              jz = jz % nz;
            } else if (jx < 0 || jx >= nx || jy < 0 || jy >= ny || jz >= nz) {
              continue;
            }
            const std::int32_t other = jx + nx * jy + grid->nxy * jz;
            for (std::int32_t h = grid->cellHead[other]; h >= 0; h = grid->nextInCell[h]) {
              // Both loops run over the same list for the own cell, so one order of each pair is
              // dropped. The case h == g is left to skipPair.
              if (k == 0 && h < g) continue;
              if (skipPair(c, g, h)) continue;
              visit(g, h);
            }
          }
        }
      }
}

// Turns requests into flags that the kernels can rely on without testing pointers again: a result
// is switched off when its buffer is missing, and second derivatives also need the gradient.
Out outFor(std::int32_t wantGrad, std::int32_t wantHess, std::int32_t sparse, std::int32_t switchHess, double* grad,
           double* hess, double* hessDiag, double* hessGroup, const std::int32_t* gbs, double* atomE, bool both) {
  Out o;
  o.grad = wantGrad != 0 && grad;
  o.hess = o.grad && wantHess != 0;
  o.sparse = sparse != 0 && hess;
  // Switch terms are written to the diagonal blocks even when the rest goes to the sparse map, so
  // hessDiag is required here as well.
  o.switchHess = switchHess != 0 && hessDiag && gbs;
  if (o.hess && !o.sparse && !hessDiag) o.hess = false;
  o.g = grad;
  o.hv = hess;
  o.hd = hessDiag;
  o.hg = hessGroup;
  o.gbs = gbs;
  o.atomE = atomE;
  o.atomEBoth = both;
  return o;
}

void gridNear(const Form& f, const OctGrid* grid, std::int32_t* count, const double* x, const double* charges,
              const std::int32_t* types, const double* rStar, const double* eps, const double* taper, Out& o,
              double* eElec, double* eVdw, MmCalcData* cd) {
  const Ctx c = context(x, charges, types, rStar, eps, taper, cd);
  walkTouching(grid, c, [&](std::int32_t g, std::int32_t h) {
    // The grid kernels need no rows, so the row marker is ignored.
    if (h >= 0) evalPair(c, f, o, g, h);
  });
  *count = static_cast<std::int32_t>(o.count);
  *eElec = o.eEl;
  if (eVdw) *eVdw = o.eVdw;
}

void gridPair(const Form& f, const OctGrid* grid, std::int32_t head, const std::int32_t* heads, std::int32_t nHeads,
              std::int32_t* count, const double* x, const double* charges, const std::int32_t* types,
              const double* rStar, const double* eps, const double* taper, Out& o, double* eElec, double* eVdw,
              MmCalcData* cd) {
  // An empty own cell sets the count only and returns with the energy outputs as the caller left
  // them.
  if (head < 0) {
    *count = 0;
    return;
  }
  const Ctx c = context(x, charges, types, rStar, eps, taper, cd);
  // There is no order test between g and h. If the own cell is among the heads, its pairs come up
  // in both orders, which fits the halved home mode.
  for (std::int32_t p = 0; p < nHeads; ++p)
    for (std::int32_t g = head; g >= 0; g = grid->nextInCell[g])
      for (std::int32_t h = heads[p]; h >= 0; h = grid->nextInCell[h])
        if (!skipPair(c, g, h)) evalPair(c, f, o, g, h);
  *count = static_cast<std::int32_t>(o.count);
  *eElec = o.eEl;
  if (eVdw) *eVdw = o.eVdw;
}

// Replays the touch lists made by EGnb6_12s_e_GridNear_sort, without searching the grid. The pair
// filter was applied when the list was built, so only the frozen test is repeated.
void pairList(const Form& f, std::int32_t mode, std::int32_t* count, const double* x, const double* charges,
              const std::int32_t* types, const double* rStar, const double* eps, const double* taper, Out& o,
              bool store, double* eElec, double* eVdw, MmCalcData* cd) {
  const Ctx c = context(x, charges, types, rStar, eps, taper, cd);
  MmGridState& s = cd->gridState;
  for (std::int32_t row = 0; row < s.touchRowCount; ++row) {
    const std::int32_t g = s.touchRowGroup[row];
    for (std::int32_t p = s.touchRowStart[row]; p < s.touchRowStart[row + 1]; ++p) {
      // Mode 1 evaluates the pairs not marked close, mode 2 those marked close, and other values
      // take both. Skipped pairs keep their stored blocks, so one class can be refreshed without
      // touching the other.
      if ((mode == 1 && s.touchClose[p] != 0) || (mode == 2 && s.touchClose[p] == 0)) continue;
      const std::int32_t h = s.touchPartner[p];
      o.store = nullptr;
      if (store) {
        const std::int64_t nb = static_cast<std::int64_t>(s.groupLast[g] - s.groupFirst[g] + 1) *
                                (s.groupLast[h] - s.groupFirst[h] + 1);
        // touchPairBlock counts blocks of nine numbers, hence the factor 9. A block index of 4
        // starts at element 36.
        o.store = s.touchBlocks.data() + 9 * static_cast<std::int64_t>(s.touchPairBlock[p]);
        // Cleared before the frozen test and the evaluation because both can leave blocks
        // unwritten, and values of an earlier call would otherwise remain.
        std::fill(o.store, o.store + 9 * nb, 0.0);
      }
      if (frozenBoth(c, g, h)) continue;
      evalPair(c, f, o, g, h);
    }
  }
  *count = static_cast<std::int32_t>(o.count);
  *eElec = o.eEl;
  *eVdw = o.eVdw;
}

void groupPairList(const PairList* pairs, std::int32_t* count, const double* x, const double* charges,
                   const std::int32_t* types, const double* rStar, const double* eps, Out& o, double* eElec,
                   double* eVdw, MmCalcData* cd) {
  // Neither switched nor cut off, so these pairs count at any distance, though the offset still
  // uses rc. Full returns before the taper table is read, which is why null is passed for it.
  static constexpr Form f{Vdw::Full, false, true, false};
  const Ctx c = context(x, charges, types, rStar, eps, nullptr, cd);
  const std::int64_t stride = pairs->stride;
  for (std::int64_t k = 0; k < pairs->count && stride > 0; ++k) {
    // A key packs both groups as g * stride + h. With a stride of 100, key 307 gives groups 3 and
    // 7. The loop condition keeps a stride of zero from reaching the division.
    const auto g = static_cast<std::int32_t>(pairs->keys[k] / stride);
    const auto h = static_cast<std::int32_t>(pairs->keys[k] % stride);
    if (frozenBoth(c, g, h)) continue;
    evalPair(c, f, o, g, h);
  }
  *count = static_cast<std::int32_t>(o.count);
  *eElec = o.eEl;
  *eVdw = o.eVdw;
}

// Both forms with van der Waals terms switch the Coulomb part by centroid distance. They differ
// beyond rc: kTapered goes on with the van der Waals part, whereas kFull drops the group pair.
constexpr Form kTapered{Vdw::Tapered, true, true, false};
constexpr Form kFull{Vdw::Full, true, true, false};
constexpr Form kElec{Vdw::None, true, true, true};

}  // namespace

void EGnb6_12s_e_GridNear(const OctGrid* grid, std::int32_t* count, const double* x, const PairTables& tables,
                          const PairWants& wants, const PairOutput& out, MmCalcData* cd) {
  Out o = outFor(wants.grad, wants.hess, wants.sparse, wants.switchHess, out.grad, out.hess, out.hessDiag,
                 out.hessGroup, out.groupBlockStart, nullptr, true);
  gridNear(kTapered, grid, count, x, tables.charges, tables.types, tables.rStar, tables.eps, tables.taper, o,
           out.eElec, out.eVdw, cd);
}

void EGnb6_12_e_GridNear(const OctGrid* grid, std::int32_t* count, const double* x, const PairTables& tables,
                         const PairWants& wants, const PairOutput& out, MmCalcData* cd) {
  Out o = outFor(wants.grad, wants.hess, wants.sparse, wants.switchHess, out.grad, out.hess, out.hessDiag,
                 out.hessGroup, out.groupBlockStart, nullptr, true);
  gridNear(kFull, grid, count, x, tables.charges, tables.types, tables.rStar, tables.eps, nullptr, o,
           out.eElec, out.eVdw, cd);
}

void EGnb6_12s_e_GridNear_noH(const OctGrid* grid, std::int32_t* count, const double* x,
                              const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                              MmCalcData* cd) {
  Out o = outFor(wantGrad, 0, 0, 0, out.grad, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  gridNear(kTapered, grid, count, x, tables.charges, tables.types, tables.rStar, tables.eps, tables.taper, o,
           out.eElec, out.eVdw, cd);
}

// Evaluates all touching pairs in full, without switch or offset, and records them in rows on the
// way. Returns 0, or 12 when the row array is too small or memory runs out.
std::int32_t EGnb6_12s_e_GridNear_sort(const OctGrid* grid, std::int32_t* count, const double* x,
                                       const PairTables& tables, std::int32_t wantGrad, std::int32_t build,
                                       double closeFactor, const PairOutput& out, MmCalcData* cd) {
  static constexpr Form f{Vdw::Full, false, false, false};
  const std::int32_t* types = tables.types;
  const double* rStar = tables.rStar;
  const Ctx c = context(x, tables.charges, types, rStar, tables.eps, nullptr, cd);
  MmGridState& s = cd->gridState;
  Out o = outFor(wantGrad, 0, 0, 0, out.grad, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  const std::int32_t N = cd->nAtoms;
  std::int32_t pairs = 0, rows = 0;
  std::int64_t blocks = 0;
  bool failed = false;
  const std::size_t rowRoom = s.touchRowStart.size();
  walkTouching(grid, c, [&](std::int32_t g, std::int32_t h) {
    if (failed) return;
    if (h < 0) {
      // A row that got no pair is reused.
      if (rows > 0 && s.touchRowStart[rows - 1] == pairs) --rows;
      // Leaves one entry beyond the last row for the closing start index, which pairList reads as
      // touchRowStart[row + 1]. The row arrays are not grown here, so they must be sized
      // beforehand.
      if (static_cast<std::size_t>(rows) + 1 >= rowRoom) {
        failed = true;
        return;
      }
      s.touchRowStart[rows] = pairs;
      s.touchRowGroup[rows] = g;
      ++rows;
      return;
    }
    const std::int64_t nb = static_cast<std::int64_t>(s.groupLast[g] - s.groupFirst[g] + 1) *
                            (s.groupLast[h] - s.groupFirst[h] + 1);
    try {
      if (pairs + 1 >= s.touchPairCap) {
        // Grows by half plus a margin, so that resizing stays rare. The capacity is updated after
        // all three arrays have grown, so a failed resize leaves the old, still valid limit.
        const std::int32_t cap = static_cast<std::int32_t>(1.5 * (pairs + 1)) + 10 + N;
        s.touchPartner.resize(static_cast<std::size_t>(cap));
        s.touchPairBlock.resize(static_cast<std::size_t>(cap));
        s.touchClose.resize(static_cast<std::size_t>(cap));
        s.touchPairCap = cap;
      }
      if (blocks + nb >= s.touchBlockCap) {
        const std::int64_t cap = static_cast<std::int64_t>(1.5 * static_cast<double>(blocks + nb)) + nb + 10 + N;
        // Block indices are stored in 32 bits, so a larger capacity is treated like exhausted
        // memory and takes the same exit.
        if (cap > INT32_MAX) throw std::bad_alloc();
        s.touchBlocks.resize(9 * static_cast<std::size_t>(cap));
        s.touchBlockCap = static_cast<std::int32_t>(cap);
      }
    } catch (const std::bad_alloc&) {
      // The walk cannot be stopped from inside the visitor, so the flag makes the remaining visits
      // return at once.
      failed = true;
      return;
    }
    s.touchPartner[pairs] = h;
    s.touchClose[pairs] = 0;
    s.touchPairBlock[pairs] = static_cast<std::int32_t>(blocks);
    if (build) {
      // Marked close when some atom pair lies within closeFactor x R*.
      double shift[3];
      // Uses the same image as evalPair, so the distance tested here is the one the energy is
      // computed from.
      imageShift(c, g, h, shift);
      for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g] && !s.touchClose[pairs]; ++a)
        for (std::int32_t b = s.groupFirst[h]; b <= s.groupLast[h]; ++b) {
          double r2 = 0;
          for (int k = 0; k < 3; ++k) {
            const double dk = x[3 * a + k] - x[3 * b + k] + shift[k];
            r2 += dk * dk;
          }
          const std::int64_t tp =
              std::max(types[a], types[b]) + c.S * static_cast<std::int64_t>(std::min(types[a], types[b]));
          // With a factor of 0.5 and an R* of 3.6 a pair is close below 1.8. The first such atom
          // pair settles it for the two groups.
          const double lim = closeFactor * rStar[tp];
          if (std::sqrt(r2) + 1e-16 < lim) {
            s.touchClose[pairs] = 1;
            break;
          }
        }
    }
    ++pairs;
    blocks += nb;
    evalPair(c, f, o, g, h);
  });
  // The row marker drops an empty row only when the next one starts, so the last row needs the
  // same check after the walk.
  if (rows > 0 && s.touchRowStart[rows - 1] == pairs) --rows;
  *count = static_cast<std::int32_t>(o.count);
  *out.eElec = o.eEl;
  *out.eVdw = o.eVdw;
  if (failed) {
    // A partly built list is emptied so that pairList finds no rows. The energies and the count
    // written above then cover only the pairs visited before the failure.
    s.touchPairCount = s.touchBlockCount = s.touchRowCount = 0;
    if (!s.touchRowStart.empty()) s.touchRowStart[0] = 0;
    return 12;
  }
  // The counts are published only for a build that succeeded. The closing start index is what
  // bounds the last row.
  if (build && !s.touchRowStart.empty()) {
    s.touchPairCount = pairs;
    s.touchBlockCount = static_cast<std::int32_t>(blocks);
    s.touchRowCount = rows;
    s.touchRowStart[rows] = pairs;
  }
  return 0;
}

void EGnb6_12s_e_GridPair(const OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                          std::int32_t nHeads, std::int32_t* count, const double* x, const PairTables& tables,
                          const PairWants& wants, const PairOutput& out, MmCalcData* cd) {
  Out o = outFor(wants.grad, wants.hess, wants.sparse, wants.switchHess, out.grad, out.hess, out.hessDiag,
                 out.hessGroup, out.groupBlockStart, out.atomEnergy, true);
  gridPair(kTapered, grid, head, heads, nHeads, count, x, tables.charges, tables.types, tables.rStar,
           tables.eps, tables.taper, o, out.eElec, out.eVdw, cd);
}

void EGnb6_12s_e_GridPair_noH(const OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                              std::int32_t nHeads, std::int32_t* count, const double* x,
                              const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                              MmCalcData* cd) {
  Out o = outFor(wantGrad, 0, 0, 0, out.grad, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  gridPair(kTapered, grid, head, heads, nHeads, count, x, tables.charges, tables.types, tables.rStar,
           tables.eps, tables.taper, o, out.eElec, out.eVdw, cd);
}

void EGnb6_12s_e_GridPair_home(const OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                               std::int32_t nHeads, std::int32_t* count, const double* x,
                               const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                               MmCalcData* cd) {
  Out o = outFor(wantGrad, 0, 0, 0, out.grad, nullptr, nullptr, nullptr, nullptr, out.atomEnergy, true);
  // Set after outFor, which has no parameter for it. Only the own cell's atoms are written to, and
  // the energies are halved.
  o.home = true;
  gridPair(kTapered, grid, head, heads, nHeads, count, x, tables.charges, tables.types, tables.rStar,
           tables.eps, tables.taper, o, out.eElec, out.eVdw, cd);
}

void EGnb_e_GridPair(const OctGrid* grid, std::int32_t head, const std::int32_t* heads, std::int32_t nHeads,
                     std::int32_t* count, const double* x, const double* charges, const PairWants& wants,
                     const PairOutput& out, MmCalcData* cd) {
  // The per-atom array holds N entries here, because this form has no van der Waals part to put in
  // a second half.
  Out o = outFor(wants.grad, wants.hess, wants.sparse, wants.switchHess, out.grad, out.hess, out.hessDiag,
                 out.hessGroup, out.groupBlockStart, out.atomEnergy, false);
  gridPair(kElec, grid, head, heads, nHeads, count, x, charges, nullptr, nullptr, nullptr, nullptr, o,
           out.eElec, nullptr, cd);
}

void EGnb_e_GridPair_noH(const OctGrid* grid, std::int32_t head, const std::int32_t* heads, std::int32_t nHeads,
                         std::int32_t* count, const double* x, const double* charges, std::int32_t wantGrad,
                         double* eElec, double* grad, MmCalcData* cd) {
  Out o = outFor(wantGrad, 0, 0, 0, grad, nullptr, nullptr, nullptr, nullptr, nullptr, false);
  gridPair(kElec, grid, head, heads, nHeads, count, x, charges, nullptr, nullptr, nullptr, nullptr, o, eElec, nullptr,
           cd);
}

void EGnb_e_GridPair_noH_partE(const OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                               std::int32_t nHeads, std::int32_t* count, const double* x, const double* charges,
                               std::int32_t wantGrad, double* eElec, double* grad, double* atomEnergy,
                               MmCalcData* cd) {
  Out o = outFor(wantGrad, 0, 0, 0, grad, nullptr, nullptr, nullptr, nullptr, atomEnergy, false);
  gridPair(kElec, grid, head, heads, nHeads, count, x, charges, nullptr, nullptr, nullptr, nullptr, o, eElec, nullptr,
           cd);
}

void EGnb6_12s_e_GridPairList(std::int32_t mode, std::int32_t* count, const double* x,
                              const PairTables& tables, const PairWants& wants, std::int32_t store,
                              const PairOutput& out, MmCalcData* cd) {
  Out o = outFor(wants.grad, wants.hess, 0, wants.switchHess, out.grad, nullptr, out.hessDiag, out.hessGroup,
                 out.groupBlockStart, out.atomEnergy, true);
  // Storing needs hessDiag too, since addPairBlock writes the diagonal blocks together with a
  // stored block. Blocks go to the touch storage in the grid state, so no sparse map is passed.
  const bool keep = o.hess && store != 0 && out.hessDiag;
  pairList(kTapered, mode, count, x, tables.charges, tables.types, tables.rStar, tables.eps, tables.taper, o,
           keep, out.eElec, out.eVdw, cd);
}

void EGnb6_12s_e_GridPairList_noH(std::int32_t mode, std::int32_t* count, const double* x,
                                  const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                                  MmCalcData* cd) {
  Out o = outFor(wantGrad, 0, 0, 0, out.grad, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  pairList(kTapered, mode, count, x, tables.charges, tables.types, tables.rStar, tables.eps, tables.taper, o,
           false, out.eElec, out.eVdw, cd);
}

void EGnb6_12_eg_GroupPairList(const PairList* pairs, std::int32_t* count, const double* x,
                               const PairTables& tables, const PairWants& wants, const PairOutput& out,
                               MmCalcData* cd) {
  // These pairs are not switched, so the switch flag and the group blocks are left out.
  Out o = outFor(wants.grad, wants.hess, wants.sparse, 0, out.grad, out.hess, out.hessDiag, nullptr, nullptr,
                 nullptr, true);
  groupPairList(pairs, count, x, tables.charges, tables.types, tables.rStar, tables.eps, o, out.eElec,
                out.eVdw, cd);
}

void EGnb6_12_eg_GroupPairList_save(const PairList* pairs, std::int32_t* count, const double* x,
                                    const PairTables& tables, const PairWants& wants, const PairOutput& out,
                                    MmCalcData* cd) {
  Out o = outFor(wants.grad, wants.hess, wants.sparse, 0, out.grad, out.hess, out.hessDiag, nullptr, nullptr,
                 out.atomEnergy, true);
  groupPairList(pairs, count, x, tables.charges, tables.types, tables.rStar, tables.eps, o, out.eElec,
                out.eVdw, cd);
}

void EGnb6_12_eg_GroupPairList_noH(const PairList* pairs, std::int32_t* count, const double* x,
                                   const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                                   MmCalcData* cd) {
  Out o = outFor(wantGrad, 0, 0, 0, out.grad, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  groupPairList(pairs, count, x, tables.charges, tables.types, tables.rStar, tables.eps, o, out.eElec,
                out.eVdw, cd);
}

}  // namespace qv::nonbonded
