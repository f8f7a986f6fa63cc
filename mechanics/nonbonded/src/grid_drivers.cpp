#include "qv/nonbonded/grid_drivers.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/cell_ranges.h"
#include "qv/nonbonded/grid_kernels.h"
#include "qv/nonbonded/multipoles.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/nb_pairs.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MOD_FARMPM_MASK;
using qv::mm::MmCalcData;
using qv::mm::MmGridState;
using qv::mm::OctGrid;
using qv::mm::OctLevel;
using qv::mm::OctNode;
using qv::mm::PairList;
using qv::mm::getField;

namespace qv::nonbonded {

namespace {

double* segment(MmCalcData* cd, int s) {
  const std::size_t len = 3 * static_cast<std::size_t>(cd->nAtoms);
  if (cd->gradByKind.size() < 9 * len) cd->gradByKind.resize(9 * len, 0.0);
  return cd->gradByKind.data() + s * len;
}

void clearSegment(MmCalcData* cd, int s) {
  double* g = segment(cd, s);
  std::fill(g, g + 3 * static_cast<std::size_t>(cd->nAtoms), 0.0);
}

const std::int32_t* vdwTypes(const MmCalcData* cd) {
  return cd->vdwIndex.empty() ? cd->atomTypes.data() : cd->vdwIndex.data();
}

bool bufferedPairs(const MmCalcData* cd) {
  return isBufferedPairs(cd->mol ? cd->mol->opts.forceField : mm::ForceField::none);
}

// The 1-4 pairs, and the listed pairs of groups the grid passes over, in the force field's own
// forms (as the pair-list method evaluates them).
void pairs14(const double* x, std::int32_t wantGrad, std::int32_t wantHess, std::int32_t sparse, double* eE,
             double* eV, double* g, double* hv, double* hd, MmCalcData* cd) {
  const double* q = cd->partialCharges.data();
  const double *rStar = cd->vdwParamA.data(), *eps = cd->vdwParamB.data(), *taper = cd->vdwParamC.data();
  if (bufferedPairs(cd))
    EGnb2(&cd->nbLists[0], x, 0.75, {q, vdwTypes(cd), rStar, eps, taper}, {wantGrad, wantHess, sparse}, {},
          {eE, eV, g, hv, hd}, cd);
  else
    EGnb6_12_es(&cd->nbLists[0], x, cd->elec14FactorUsed, cd->vdw14FactorUsed, {q, vdwTypes(cd), rStar, eps},
                {wantGrad, wantHess, sparse}, {eE, eV, g, hv, hd}, cd);
}

void pairs15x(const double* x, std::int32_t wantGrad, std::int32_t wantHess, std::int32_t sparse, double* eE,
              double* eV, double* g, double* hv, double* hd, MmCalcData* cd) {
  const double* q = cd->partialCharges.data();
  const double *rStar = cd->vdwParamA.data(), *eps = cd->vdwParamB.data(), *taper = cd->vdwParamC.data();
  if (bufferedPairs(cd))
    EGnb2(&cd->pairs15x, x, 1.0, {q, vdwTypes(cd), rStar, eps, taper}, {wantGrad, wantHess, sparse}, {},
          {eE, eV, g, hv, hd}, cd);
  else
    EGnbs6_12_se(&cd->pairs15x, x, {q, vdwTypes(cd), rStar, eps, taper}, {wantGrad, wantHess, sparse}, {},
                 {eE, eV, g, hv, hd}, cd);
}

bool periodicCell(const MmCalcData* cd) {
  return cd->mol && getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
}

void computeCentroids(MmCalcData* cd, const double* x) {
  MmGridState& s = cd->gridState;
  for (std::int32_t g = 0; g < s.nGroups; ++g) {
    double c3[3] = {0, 0, 0};
    for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a)
      for (int c = 0; c < 3; ++c) c3[c] += x[3 * a + c];
    for (int c = 0; c < 3; ++c) s.groupCentroid[3 * g + c] = c3[c] * s.groupWeight[g];
  }
}

// The position a group is filed by: its centroid, in a periodic cell brought into the box. The
// atoms themselves are never moved (the coordinates belong to the caller); distances take the
// minimum image of the centroids.
void filingPosition(const MmCalcData* cd, const double* centroid, double* p, bool* wrapped) {
  const OctGrid& gr = cd->octGrid;
  *wrapped = false;
  for (int c = 0; c < 3; ++c) {
    p[c] = centroid[c];
    const double L = gr.extent[c];
    if (periodicCell(cd) && L > 0) {
      const double k = std::floor((p[c] - gr.origin[c]) / L);
      if (k != 0) {
        p[c] -= k * L;
        *wrapped = true;
      }
    }
  }
}

std::int32_t axisCell(const OctGrid& gr, int c, double v, std::int32_t n) {
  auto i = static_cast<std::int64_t>((v - gr.origin[c]) * gr.invEdge[c]);
  if (i < 0) i = 0;
  if (i >= n) i = n - 1;
  return static_cast<std::int32_t>(i);
}

void unlinkGroup(OctGrid& gr, std::int32_t g) {
  const std::int32_t prev = gr.prevInCell[g], next = gr.nextInCell[g];
  if (prev >= 0) gr.nextInCell[prev] = next;
  else gr.cellHead[gr.groupCell[g]] = next;
  if (next >= 0) gr.prevInCell[next] = prev;
}

void pushGroup(OctGrid& gr, std::int32_t g, std::int32_t cell) {
  gr.groupCell[g] = cell;
  gr.prevInCell[g] = -1;
  gr.nextInCell[g] = gr.cellHead[cell];
  if (gr.cellHead[cell] >= 0) gr.prevInCell[gr.cellHead[cell]] = g;
  gr.cellHead[cell] = g;
}

// Files every group by its current centroid; with hysteresis a group must cross a face by 1 % of
// an edge before it leaves its cell. Returns the number moved.
std::int32_t regroupCells(MmCalcData* cd, const double* x, bool hysteresis) {
  computeCentroids(cd, x);
  OctGrid& gr = cd->octGrid;
  MmGridState& s = cd->gridState;
  const std::int32_t n[3] = {gr.nx, gr.ny, gr.nz};
  std::int32_t moved = 0;
  for (std::int32_t g = 0; g < s.nGroups; ++g) {
    double p[3];
    bool wrapped = false;
    filingPosition(cd, &s.groupCentroid[3 * g], p, &wrapped);
    const std::int32_t cur = gr.groupCell[g];
    const std::int32_t ci[3] = {cur % gr.nx, (cur % gr.nxy) / gr.nx, cur / gr.nxy};
    std::int32_t ni[3];
    for (int c = 0; c < 3; ++c) {
      ni[c] = axisCell(gr, c, p[c], n[c]);
      if (hysteresis && !wrapped) {
        if (ni[c] < ci[c] && !(p[c] <= gr.origin[c] + (ci[c] - 0.01) * gr.edge[c])) ni[c] = ci[c];
        if (ni[c] > ci[c] && !(p[c] >= gr.origin[c] + (ci[c] + 1.01) * gr.edge[c])) ni[c] = ci[c];
      }
    }
    const std::int32_t cell = ni[0] + gr.nx * ni[1] + gr.nxy * ni[2];
    if (cell == cur) continue;
    unlinkGroup(gr, g);
    pushGroup(gr, g, cell);
    ++moved;
  }
  return moved;
}

// True when a cell with index t along an axis touches the index range lo..hi of n cells.
bool rangeTouches(std::int32_t t, std::int32_t lo, std::int32_t hi, std::int32_t n, bool periodic) {
  hi = std::min(hi, n - 1);
  if (t >= lo - 1 && t <= hi + 1) return true;
  return periodic && ((lo == 0 && t == n - 1) || (hi >= n - 1 && t == 0));
}

// Cells apart along an axis between t and the range lo..hi (0 when they touch or overlap).
std::int32_t rangeGap(std::int32_t t, std::int32_t lo, std::int32_t hi) {
  if (t < lo) return lo - t - 1;
  if (t > hi) return t - hi - 1;
  return 0;
}

double groupReach(const MmCalcData* cd, const double* x) {
  const MmGridState& s = cd->gridState;
  double r2 = 0;
  for (std::int32_t g = 0; g < s.nGroups; ++g)
    for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a) {
      double d2 = 0;
      for (int c = 0; c < 3; ++c) {
        const double d = x[3 * a + c] - s.groupCentroid[3 * g + c];
        d2 += d * d;
      }
      r2 = std::max(r2, d2);
    }
  return std::sqrt(r2);
}

// The energy report's touch, near, mid and far counts of a grid method: levels 1 to 4.
void reportCounts(MmCalcData* cd) {
  for (int k = 0; k < 4; ++k) cd->mpClassCounts[k] = cd->gridState.levelPairCount[k + 1];
}

// A cell met at one image of the periodic lattice (in box lengths per axis).
struct CellImage {
  std::int32_t cell;
  std::int32_t image[3];
};

struct TreeWalk {
  const OctGrid* grid;
  MmCalcData* cd;
  bool multipole, periodic;
  // Periodic multipoles: the walk is repeated at every image of the box out to imageReach box
  // lengths (image[] the current one); cells are then placed by plain index, without wrap.
  bool images;
  std::int32_t image[3];
  std::int32_t depth;
  std::vector<double> radius;
  std::vector<std::int32_t> ancestor;
  double alpha;
  double vdwReach;  // box distance within which a node is never far
  std::int32_t t, tx, ty, tz;
  const OctNode* leaf;
  double local[72];
  double tmp[72];
  std::int32_t translations;
  std::vector<std::int32_t> nearCells, farCells, leaves;
  std::vector<CellImage> nearImages;

  void visit(std::int32_t level, std::int32_t node) {
    const OctNode& nd = grid->treeLevels[level].nodes[node];
    const std::int32_t childLevel = level + 1;
    const OctLevel& cl = grid->treeLevels[childLevel];
    const std::int32_t shift = depth - 1 - childLevel;
    const std::int32_t nn[3] = {grid->nx, grid->ny, grid->nz};
    const bool home = !images || (image[0] == 0 && image[1] == 0 && image[2] == 0);
    for (std::int32_t slot = 0; slot < 8; ++slot) {
      const std::int32_t y = nd.child[slot];
      if (y < 0) continue;
      const bool isLeaf = childLevel == depth - 1;
      if (home && y == ancestor[childLevel]) {
        if (!isLeaf) visit(childLevel, y);
        continue;
      }
      const std::int32_t yc[3] = {y % cl.nx, (y / cl.nx) % cl.ny, y / (cl.nx * cl.ny)};
      const std::int32_t tc[3] = {tx, ty, tz};
      const OctNode& yn = cl.nodes[y];
      bool touching = true;
      double gap2 = 0, d2 = 0, offset[3];
      for (int c = 0; c < 3; ++c) {
        const std::int32_t o = images ? image[c] * nn[c] : 0;
        const std::int32_t lo = (yc[c] << shift) + o, hi = std::min(((yc[c] + 1) << shift) - 1, nn[c] - 1) + o;
        touching = touching && (images ? tc[c] >= lo - 1 && tc[c] <= hi + 1
                                       : rangeTouches(tc[c], lo, hi, nn[c], periodic));
        const double gp = rangeGap(tc[c], lo, hi) * grid->edge[c];
        gap2 += gp * gp;
        offset[c] = images ? image[c] * grid->extent[c] : 0.0;
        const double dd = leaf->centre[c] - yn.centre[c] - offset[c];
        d2 += dd * dd;
      }
      const double ry = radius[childLevel];
      // A node holding a touching cell is never far (the whole-grid kernel has those pairs), nor
      // one within the van der Waals reach: the far field carries no van der Waals term.
      const bool separated = !touching && std::sqrt(gap2) > vdwReach &&
                             std::sqrt(d2) - radius[depth - 1] - ry >= alpha * ry;
      if (!separated) {
        if (!isLeaf) visit(childLevel, y);
        else if (images && grid->cellHead[y] >= 0) nearImages.push_back({y, {image[0], image[1], image[2]}});
        else if (!touching && grid->cellHead[y] >= 0) nearCells.push_back(y);
        continue;
      }
      if (multipole) {
        const double dv[3] = {leaf->expCentre[0] - yn.expCentre[0] - offset[0],
                              leaf->expCentre[1] - yn.expCentre[1] - offset[1],
                              leaf->expCentre[2] - yn.expCentre[2] - offset[2]};
        multipoleToLocal(yn.coef, tmp, dv);
        for (int k = 0; k < 72; ++k) local[k] += tmp[k];
        ++translations;
      } else if (isLeaf) {
        if (grid->cellHead[y] >= 0 && y > t) farCells.push_back(y);
      } else {
        leaves.clear();
        allLeafs(grid, childLevel, y, &leaves);
        for (std::int32_t c : leaves)
          if (c > t) farCells.push_back(c);
      }
    }
  }
};

// Images of the box walked cell by cell around every target (box lengths per axis); beyond them
// the lattice acts through one expansion about the box's centre.
constexpr std::int32_t kImageReach = 2;
// The lattice summed out to this many box lengths (cube by cube).
constexpr std::int32_t kLatticeReach = 32;

// The irregular harmonics summed over the images of a cubic lattice of side L outside the walked
// images, without the constant term (whose sum diverges and exerts no force). Cube by cube the
// terms of orders 1 to 3 cancel shell by shell and the rest falls off as 1 / reach^2: the sums to
// half and to the full reach are extrapolated to the whole lattice. Kept per thread for the last
// L: the box does not change during a run.
const double* latticeHarmonics(double L) {
  thread_local double cachedL = -1;
  thread_local double sum[72];
  if (cachedL == L) return sum;
  double half[72] = {}, full[72] = {}, I[72];
  for (std::int32_t i = -kLatticeReach; i <= kLatticeReach; ++i)
    for (std::int32_t j = -kLatticeReach; j <= kLatticeReach; ++j)
      for (std::int32_t k = -kLatticeReach; k <= kLatticeReach; ++k) {
        const std::int32_t shell = std::max({std::abs(i), std::abs(j), std::abs(k)});
        if (shell <= kImageReach) continue;
        const double d[3] = {-i * L, -j * L, -k * L};
        irregularHarmonics(d, I);
        for (int c = 0; c < 72; ++c) full[c] += I[c];
        if (shell <= kLatticeReach / 2)
          for (int c = 0; c < 72; ++c) half[c] += I[c];
      }
  for (int c = 0; c < 72; ++c) sum[c] = (4 * full[c] - half[c]) / 3;
  sum[0] = sum[1] = 0;
  cachedL = L;
  return sum;
}

// True when cells a and b touch across the periodic faces too (index steps of at most one).
bool touchesWrapped(const OctGrid& gr, std::int32_t a, std::int32_t b) {
  const std::int32_t n[3] = {gr.nx, gr.ny, gr.nz};
  const std::int32_t ac[3] = {a % gr.nx, (a % gr.nxy) / gr.nx, a / gr.nxy};
  const std::int32_t bc[3] = {b % gr.nx, (b % gr.nxy) / gr.nx, b / gr.nxy};
  for (int c = 0; c < 3; ++c) {
    const std::int32_t d = ((ac[c] - bc[c]) % n[c] + n[c]) % n[c];
    if (d > 1 && d < n[c] - 1) return false;
  }
  return true;
}

// Coulomb between the groups of cell T and those of a close cell at one image of the lattice:
// half of each pair's energy and the forces of T's atoms, as the far field is gathered per target.
// With skipKernelImage the group pairs the whole-grid kernel takes at this image (the minimum
// image of their centroids) are left to it. x holds the coordinates with every group filed in
// the box.
std::int32_t imageCoulomb(const OctGrid& gr, std::int32_t headT, const CellImage& s, bool skipKernelImage,
                          const double* x, const double* centroids, const double* q, std::int32_t wantGrad,
                          double* energy, double* grad, const MmGridState& gs) {
  double shift[3];
  for (int c = 0; c < 3; ++c) shift[c] = s.image[c] * gr.extent[c];
  double e = 0;
  std::int32_t pairs = 0;
  for (std::int32_t g = headT; g >= 0; g = gr.nextInCell[g])
    for (std::int32_t h = gr.cellHead[s.cell]; h >= 0; h = gr.nextInCell[h]) {
      bool kernelImage = skipKernelImage;
      for (int c = 0; c < 3 && kernelImage; ++c) {
        const double L = gr.extent[c];
        const double D = centroids[3 * g + c] - centroids[3 * h + c];
        const double m = (D > 0.5 * L || D < -0.5 * L) ? std::round(D / L) : 0.0;
        kernelImage = kernelImage && m == s.image[c];
      }
      if (kernelImage) continue;
      for (std::int32_t a = gs.groupFirst[g]; a <= gs.groupLast[g]; ++a) {
        if (q[a] == 0) continue;
        for (std::int32_t b = gs.groupFirst[h]; b <= gs.groupLast[h]; ++b) {
          const double d[3] = {x[3 * a] - x[3 * b] - shift[0], x[3 * a + 1] - x[3 * b + 1] - shift[1],
                               x[3 * a + 2] - x[3 * b + 2] - shift[2]};
          const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
          const double r = std::sqrt(r2);
          const double Y = 332.0716 * q[a] * q[b];
          e += 0.5 * Y / r;
          ++pairs;
          if (wantGrad)
            for (int c = 0; c < 3; ++c) grad[3 * a + c] -= Y / (r2 * r) * d[c];
        }
      }
    }
  *energy += e;
  return pairs;
}

void heads(const OctGrid* grid, const std::vector<std::int32_t>& cells, std::vector<std::int32_t>* out) {
  out->clear();
  for (std::int32_t c : cells) out->push_back(grid->cellHead[c]);
}

}  // namespace

std::int32_t calcEGnbGrid(std::int32_t nAtoms, std::int32_t regroup, std::int32_t wantGrad, std::int32_t wantHess,
                          const double* x, double* gradient, std::int32_t request, std::int32_t levels,
                          MmCalcData* cd) {
  (void)gradient;
  (void)levels;
  MmGridState& s = cd->gridState;
  OctGrid* grid = &cd->octGrid;
  if (!s.ready || grid->levelCount < 1 || nAtoms != cd->nAtoms) {
    jobPrintf(" ERROR: the nonbonded grid was not set up\n");
    return 12;
  }
  if (wantHess && cd->hessLevel >= 2) jobPrintf("DEBUG: Hessian Calc. not implemented correctly???\n");
  const std::uint32_t fm = getField(cd->modelFlags, MOD_FARMPM_MASK);
  const bool periodic = periodicCell(cd);
  // In a periodic cell the direct methods take every pair at its minimum image; the multipoles
  // sum the whole lattice of images.
  const bool multipole = fm == 3 || fm == 4;
  const bool images = multipole && periodic;
  const std::int32_t moved = regroup ? regroupCells(cd, x, false) : (computeCentroids(cd, x), 0);
  if (regroup && cd->verbosity > 3 && moved > 0) jobPrintf("  Moved %d groups among cells\n", moved);
  double* e = cd->energy;
  std::fill(e + 6, e + 16, 0.0);
  const std::int32_t* types = vdwTypes(cd);
  const double* q = cd->partialCharges.data();
  const double *rStar = cd->vdwParamA.data(), *eps = cd->vdwParamB.data(), *taper = cd->vdwParamC.data();
  const PairTables tables{q, types, rStar, eps, taper};
  if (!(request & NB_SKIP_14)) pairs14(x, wantGrad, 0, 0, &e[6], &e[7], segment(cd, 1), nullptr, nullptr, cd);
  if (wantGrad) clearSegment(cd, 2), clearSegment(cd, 3);
  double ee = 0, ev = 0;
  std::int32_t count = 0;
  pairs15x(x, wantGrad, 0, 0, &e[10], &e[11], segment(cd, 3), nullptr, nullptr, cd);
  EGnb6_12s_e_GridNear(grid, &count, x, tables, {wantGrad}, {&ee, &ev, segment(cd, 3)}, cd);
  e[10] += ee;
  e[11] += ev;
  s.levelPairCount[1] = 0;  // the oct-tree driver keeps no touching level of its own
  s.levelPairCount[2] = count + static_cast<std::int32_t>(cd->pairs15x.count);
  const GroupRanges groups{s.nGroups, s.groupFirst.data(), s.groupLast.data()};
  // The expansions need every group inside its cell: in a periodic cell they work on a copy of
  // the coordinates with each group moved by whole box lengths to where it is filed.
  std::vector<double> boxed, boxedCentroids;
  const double* xm = x;
  if (images) {
    boxed.assign(x, x + 3 * static_cast<std::size_t>(nAtoms));
    boxedCentroids.resize(3 * static_cast<std::size_t>(s.nGroups));
    for (std::int32_t g = 0; g < s.nGroups; ++g) {
      double p[3];
      bool wrapped = false;
      filingPosition(cd, &s.groupCentroid[3 * g], p, &wrapped);
      for (int c = 0; c < 3; ++c) {
        boxedCentroids[3 * g + c] = p[c];
        const double move = p[c] - s.groupCentroid[3 * g + c];
        for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a) boxed[3 * a + c] += move;
      }
    }
    xm = boxed.data();
  }
  if (multipole) generateMultipoles(grid, xm, q, groups);
  if (wantGrad) clearSegment(cd, 4), clearSegment(cd, 5);
  s.levelPairCount[3] = s.levelPairCount[4] = 0;
  const std::int32_t D = grid->levelCount;
  if (D < 2) return 0;  // one cell: every pair touches
  TreeWalk w{};
  w.grid = grid;
  w.cd = cd;
  w.multipole = multipole;
  w.periodic = periodic;
  w.images = images;
  w.depth = D;
  const double meanEdge = (grid->edge[0] + grid->edge[1] + grid->edge[2]) / 3;
  w.radius.resize(static_cast<std::size_t>(D));
  for (std::int32_t L = 0; L < D; ++L) w.radius[L] = 1.73 * meanEdge / 2 * std::ldexp(1.0, D - 1 - L);
  w.ancestor.resize(static_cast<std::size_t>(D));
  w.alpha = cd->cutoffs.cutGridAlpha;
  w.vdwReach = cd->cutoffs.cutVdwOff + 2 * groupReach(cd, x);
  std::vector<std::int32_t> nearHeads, farHeads;
  // With images the Coulomb of near cells is summed image by image; the kernel adds their van der
  // Waals terms alone.
  std::vector<double> noCharges(images ? static_cast<std::size_t>(nAtoms) : 0, 0.0);
  const PairTables vdwOnly{noCharges.data(), types, rStar, eps, taper};
  // The lattice beyond the walked images acts on every atom through one expansion about the
  // box's centre (the grid of a periodic cell is a cube).
  const OctNode& root = grid->treeLevels[0].nodes[0];
  double lattice[72];
  if (images) localFromIrregular(root.coef, latticeHarmonics(grid->extent[0]), lattice);

  double* g4 = segment(cd, 4);
  double* g5 = segment(cd, 5);
  for (std::int32_t t = 0; t < grid->nCells; ++t) {
    const std::int32_t head = grid->cellHead[t];
    if (head < 0) continue;
    w.t = t;
    w.tx = t % grid->nx;
    w.ty = (t % grid->nxy) / grid->nx;
    w.tz = t / grid->nxy;
    std::int32_t node = t;
    for (std::int32_t L = D - 1; L >= 0; --L) {
      w.ancestor[L] = node;
      node = grid->treeLevels[L].nodes[node].parent;
    }
    w.leaf = &grid->treeLevels[D - 1].nodes[t];
    std::fill(std::begin(w.local), std::end(w.local), 0.0);
    w.translations = 0;
    w.nearCells.clear();
    w.farCells.clear();
    w.nearImages.clear();
    const std::int32_t reach = images ? kImageReach : 0;
    for (w.image[0] = -reach; w.image[0] <= reach; ++w.image[0])
      for (w.image[1] = -reach; w.image[1] <= reach; ++w.image[1])
        for (w.image[2] = -reach; w.image[2] <= reach; ++w.image[2]) w.visit(0, 0);
    if (images) {
      // Close cells at every image the walk did not expand: their Coulomb here. A cell that
      // touches the target across the faces is the whole-grid kernel's at the minimum image; the
      // others go to the near list once, for their van der Waals terms at the minimum image
      // (which the walk always meets as close, within the van der Waals reach).
      double ei = 0;
      for (const CellImage& ci : w.nearImages) {
        const bool touches = touchesWrapped(*grid, t, ci.cell);
        s.levelPairCount[4] +=
            imageCoulomb(*grid, head, ci, touches, xm, boxedCentroids.data(), q, wantGrad, &ei, g5, s);
        if (!touches && std::find(w.nearCells.begin(), w.nearCells.end(), ci.cell) == w.nearCells.end())
          w.nearCells.push_back(ci.cell);
      }
      e[14] += ei;
      double ef = 0;
      L2P(grid, head, root.expCentre, lattice, xm, q, wantGrad, &ef, g5, groups);
      e[14] += ef;
    }
    s.levelPairCount[4] += w.translations;
    if (!multipole) {
      // Each cell pair once: from the cell with the lower index.
      std::erase_if(w.nearCells, [&](std::int32_t c) { return c < t; });
      if (!w.farCells.empty()) {
        heads(grid, w.farCells, &farHeads);
        EGnb6_12s_e_GridPair(grid, head, farHeads.data(), static_cast<std::int32_t>(farHeads.size()), &count,
                             x, tables, {wantGrad}, {&ee, &ev, g5}, cd);
        e[14] += ee;
        e[15] += ev;
        s.levelPairCount[4] += count;
      }
    }
    if (!w.nearCells.empty()) {
      heads(grid, w.nearCells, &nearHeads);
      const auto nh = static_cast<std::int32_t>(nearHeads.size());
      // With multipoles the far field is gathered per target, so near cells are too: half of each
      // pair and the own atoms' forces, from both sides.
      if (multipole)
        EGnb6_12s_e_GridPair_home(grid, head, nearHeads.data(), nh, &count, x, images ? vdwOnly : tables,
                                  wantGrad, {&ee, &ev, g4}, cd);
      else
        EGnb6_12s_e_GridPair(grid, head, nearHeads.data(), nh, &count, x, tables, {wantGrad}, {&ee, &ev, g4},
                             cd);
      e[12] += ee;
      e[13] += ev;
      s.levelPairCount[3] += count;
    }
    if (multipole && w.translations > 0) {
      double ef = 0;
      L2P(grid, head, w.leaf->expCentre, w.local, xm, q, wantGrad, &ef, g5, groups);
      e[14] += ef;
    }
  }
  reportCounts(cd);
  return 0;
}

namespace {

// The relative cell offsets for the current edge and limits; remade when any of them changed.
// Groups are filed by their centroids, van der Waals terms cut by atom distance: near cells reach
// the cut-off plus twice the widest group (rounded up to 0.25 A by the caller, so that the lists
// are kept while the groups only flex).
std::int32_t offsetLists(MmCalcData* cd, double reach) {
  MmGridState& s = cd->gridState;
  const OctGrid& gr = cd->octGrid;
  const double a = gr.edge[0], b = cd->cutoffs.cutVdwOff + 2 * reach;
  // Mid and far cells start beyond the near ones; the scan reaches the farther of both cut-offs.
  const double c = std::max(cd->cutoffs.cutElecOn, b), d = std::max(cd->cutoffs.cutElecOff, b);
  const double want[4] = {a, b, c, d};
  if (std::equal(want, want + 4, s.offsetLimits)) return 0;
  std::fill(s.offsetLimits, s.offsetLimits + 4, -1.0);
  std::vector<CellOffset> nearL, midL, farL;
  try {
    const std::int32_t pl = cd->verbosity < 3 ? 0 : cd->verbosity - 2;
    genNearRange(a, b, c, d, &nearL, &midL, &farL, pl);
    if (pl > 2) genNearRange(a, b, c, d, &nearL, &midL, &farL, 2);
    std::vector<std::int32_t>* out[3] = {&s.nearOffsets, &s.midOffsets, &s.farOffsets};
    const std::vector<CellOffset>* in[3] = {&nearL, &midL, &farL};
    std::int32_t widest = 0;
    for (int k = 0; k < 3; ++k) {
      out[k]->clear();
      for (const CellOffset& o : *in[k]) {
        out[k]->insert(out[k]->end(), {o.dx, o.dy, o.dz});
        widest = std::max({widest, std::abs(o.dx), std::abs(o.dy), std::abs(o.dz)});
      }
      s.heads[k].reserve(in[k]->size());
    }
    // In a periodic cell an offset of half the cells or more meets its own mirror image: the
    // same cell pair would count twice.
    if (periodicCell(cd) && (2 * widest >= gr.nx || 2 * widest >= gr.ny || 2 * widest >= gr.nz)) {
      jobPrintf(" ERROR: the Coulomb cut-off %f reaches half the periodic cell (%d cells per axis)\n", d, gr.nx);
      return 12;
    }
  } catch (const std::bad_alloc&) {
    jobPrintf(" no room for relative cell lists");
    return 12;
  }
  std::copy(want, want + 4, s.offsetLimits);
  return 0;
}

}  // namespace

namespace {

// Per-level storage of the snapshots, made at first use: coordinates and gradient (3N), per-atom
// energies (2N), diagonal blocks (6N) and intra-group blocks per level.
void snapshotStorage(MmCalcData* cd) {
  MmGridState& s = cd->gridState;
  const std::size_t N = static_cast<std::size_t>(cd->nAtoms);
  const std::size_t G = 9 * static_cast<std::size_t>(s.groupPairTotal);
  if (s.savedCoords.size() != 15 * N) s.savedCoords.assign(15 * N, 0.0);
  if (s.savedGrad.size() != 15 * N) s.savedGrad.assign(15 * N, 0.0);
  if (s.atomEnergy.size() != 10 * N) s.atomEnergy.assign(10 * N, 0.0);
  if (s.levelHessDiag.size() != 30 * N) s.levelHessDiag.assign(30 * N, 0.0);
  if (s.levelHessGroup.size() != 5 * G) s.levelHessGroup.assign(5 * G, 0.0);
  if (s.moveScratch.size() != 3 * N) s.moveScratch.assign(3 * N, 0.0);
}

// The levels not evaluated: the snapshot gradient corrected to first order in the displacements,
// and the snapshot energy with its first- and second-order change.
void extrapolate(MmCalcData* cd, const double* x, std::int32_t levels) {
  MmGridState& s = cd->gridState;
  const std::int32_t N = cd->nAtoms;
  const std::size_t n3 = 3 * static_cast<std::size_t>(N);
  const std::size_t G = 9 * static_cast<std::size_t>(s.groupPairTotal);
  double* e = cd->energy;
  for (std::int32_t k = 1; k < levels && k <= 4; ++k) s.maxForceDev[k] = s.rmsForceDev[k] = s.maxMove[k] = s.rmsMove[k] = 0;
  for (std::int32_t J = std::max(levels, 1); J <= 4; ++J) {
    e[6 + 2 * J] = e[7 + 2 * J] = 0;
    s.energyEstimate[J] = 0;
    double* slice = segment(cd, J + 1);
    std::fill(slice, slice + n3, 0.0);
    const double* saved = s.savedCoords.data() + J * n3;
    const double* savedG = s.savedGrad.data() + J * n3;
    const double* aE = s.atomEnergy.data() + J * 2 * static_cast<std::size_t>(N);
    const double* hd = s.levelHessDiag.data() + J * 6 * static_cast<std::size_t>(N);
    const double* hg = s.levelHessGroup.data() + J * G;
    if (J == 2) {
      for (std::size_t k = 0; k < n3; ++k) s.moveScratch[k] = x[k] - saved[k];
      std::int32_t coupled = 0;
      for (std::int32_t row = 0; row < s.touchRowCount; ++row) {
        const std::int32_t g = s.touchRowGroup[row];
        for (std::int32_t p = s.touchRowStart[row]; p < s.touchRowStart[row + 1]; ++p) {
          if (s.touchClose[p] != 0) continue;
          const std::int32_t h = s.touchPartner[p];
          const double* B = s.touchBlocks.data() + 9 * static_cast<std::size_t>(s.touchPairBlock[p]);
          for (std::int32_t i = s.groupFirst[g]; i <= s.groupLast[g]; ++i)
            for (std::int32_t j = s.groupFirst[h]; j <= s.groupLast[h]; ++j, B += 9, ++coupled) {
              const double* di = &s.moveScratch[3 * i];
              const double* dj = &s.moveScratch[3 * j];
              for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                  slice[3 * i + r] += B[3 * r + c] * dj[c];
                  slice[3 * j + c] += B[3 * r + c] * di[r];
                }
            }
        }
      }
      s.levelPairCount[2] = coupled;
    }
    double sumH = 0, maxH = 0, sumD = 0, maxD = 0;
    for (std::int32_t grp = 0; grp < s.nGroups; ++grp) {
      const std::int32_t f = s.groupFirst[grp], l = s.groupLast[grp];
      for (std::int32_t j = f; j <= l; ++j) {
        e[6 + 2 * J] += aE[j];
        e[7 + 2 * J] += aE[N + j];
        double d[3], h[3];
        for (int c = 0; c < 3; ++c) d[c] = x[3 * j + c] - saved[3 * j + c];
        const double* D = hd + 6 * static_cast<std::size_t>(j);
        h[0] = D[0] * d[0] + D[1] * d[1] + D[2] * d[2];
        h[1] = D[1] * d[0] + D[3] * d[1] + D[4] * d[2];
        h[2] = D[2] * d[0] + D[4] * d[1] + D[5] * d[2];
        if (s.groupBlockStart[grp] >= 0) {
          const std::int32_t m = l - f + 1;
          for (std::int32_t o = f; o <= l; ++o) {
            if (o == j) continue;
            const std::int32_t a1 = std::min(j, o) - f, a2 = std::max(j, o) - f;
            const double* B = hg + 9 * (static_cast<std::size_t>(s.groupBlockStart[grp]) +
                                        static_cast<std::size_t>(a1 * m - a1 * (a1 + 1) / 2 + (a2 - a1 - 1)));
            const double dm[3] = {x[3 * o] - saved[3 * o], x[3 * o + 1] - saved[3 * o + 1], x[3 * o + 2] - saved[3 * o + 2]};
            for (int r = 0; r < 3; ++r)
              for (int c = 0; c < 3; ++c) h[r] += (j < o ? B[3 * r + c] : B[3 * c + r]) * dm[c];
          }
        }
        double h2 = 0, d2 = 0;
        for (int c = 0; c < 3; ++c) {
          h[c] += slice[3 * j + c];
          slice[3 * j + c] = h[c] + savedG[3 * j + c];
          s.energyEstimate[J] += d[c] * savedG[3 * j + c] + d[c] * h[c];
          h2 += h[c] * h[c];
          d2 += d[c] * d[c];
        }
        sumH += h2, sumD += d2;
        maxH = std::max(maxH, h2), maxD = std::max(maxD, d2);
      }
    }
    s.maxForceDev[J] = std::sqrt(maxH);
    s.rmsForceDev[J] = std::sqrt(sumH / N);
    s.maxMove[J] = std::sqrt(maxD);
    s.rmsMove[J] = std::sqrt(sumD / N);
  }
}

// Where each level of the cut-off driver writes: a snapshot level's kernels write its per-atom
// energies and, with second derivatives, its own diagonal and intra-group blocks, which the
// extrapolation reads; the other levels write the calculation's.
struct LevelTargets {
  MmCalcData* cd;
  const bool* snap;
  bool hessOn;
  std::size_t G;  // values of the intra-group blocks
  double* atomEnergy(int k) const {
    return snap[k] ? cd->gridState.atomEnergy.data() + k * 2 * static_cast<std::size_t>(cd->nAtoms) : nullptr;
  }
  double* hessDiag(int k, double* other) const {
    return snap[k] ? cd->gridState.levelHessDiag.data() + k * 6 * static_cast<std::size_t>(cd->nAtoms)
                   : other;
  }
  double* hessGroup(int k) const {
    return snap[k] ? cd->gridState.levelHessGroup.data() + k * G
                   : (hessOn && G ? cd->hessGroupBlocks.data() : nullptr);
  }
};

void clearSnapshot(MmCalcData* cd, int k) {
  MmGridState& s = cd->gridState;
  const std::int32_t N = cd->nAtoms;
  const std::size_t n3 = 3 * static_cast<std::size_t>(N);
  const std::size_t G = 9 * static_cast<std::size_t>(s.groupPairTotal);
  std::fill_n(s.levelHessDiag.begin() + k * 6 * static_cast<std::ptrdiff_t>(N), 6 * N, 0.0);
  std::fill_n(s.savedCoords.begin() + k * static_cast<std::ptrdiff_t>(n3), n3, 0.0);
  std::fill_n(s.savedGrad.begin() + k * static_cast<std::ptrdiff_t>(n3), n3, 0.0);
  std::fill_n(s.atomEnergy.begin() + k * 2 * static_cast<std::ptrdiff_t>(N), 2 * N, 0.0);
  std::fill_n(s.levelHessGroup.begin() + k * static_cast<std::ptrdiff_t>(G), G, 0.0);
}

void keepSnapshot(MmCalcData* cd, const double* x, int k) {
  MmGridState& s = cd->gridState;
  const std::size_t n3 = 3 * static_cast<std::size_t>(cd->nAtoms);
  std::copy(x, x + n3, s.savedCoords.begin() + k * static_cast<std::ptrdiff_t>(n3));
  const double* slice = segment(cd, k + 1);
  std::copy(slice, slice + n3, s.savedGrad.begin() + k * static_cast<std::ptrdiff_t>(n3));
  s.maxForceDev[k] = s.rmsForceDev[k] = s.maxMove[k] = s.rmsMove[k] = 0;
}

// Levels 4 and 5 of the cut-off driver: each cell against the cells at the near, mid and far
// offsets.
void cellLevels(OctGrid* grid, const double* x, const PairTables& tables, const PairWants& wants,
                std::int32_t levels, const LevelTargets& lt, double* hv, double* hd, MmCalcData* cd) {
  MmGridState& s = cd->gridState;
  double* e = cd->energy;
  const bool periodic = periodicCell(cd);
  const double* q = tables.charges;
  const std::int32_t* gbs = s.groupBlockStart.data();
  auto aE = [&](int k) { return lt.atomEnergy(k); };
  auto lhd = [&](int k, double* other) { return lt.hessDiag(k, other); };
  auto lhg = [&](int k) { return lt.hessGroup(k); };
  const bool* snap = lt.snap;
  double ee = 0, ev = 0;
  std::int32_t count = 0;
  s.levelPairCount[3] = 0;
  if (levels == 5) s.levelPairCount[4] = 0;
  const std::vector<std::int32_t>* lists[3] = {&s.nearOffsets, &s.midOffsets, &s.farOffsets};
  const std::int32_t n[3] = {grid->nx, grid->ny, grid->nz};
  double* g4 = segment(cd, 4);
  double* g5 = segment(cd, 5);
  for (std::int32_t t = 0; t < grid->nCells; ++t) {
    const std::int32_t head = grid->cellHead[t];
    if (head < 0) continue;
    const std::int32_t tc[3] = {t % grid->nx, (t % grid->nxy) / grid->nx, t / grid->nxy};
    for (int k = 0; k < 3; ++k) {
      std::vector<std::int32_t>& hl = s.heads[k];
      hl.clear();
      const std::vector<std::int32_t>& off = *lists[k];
      for (std::size_t o = 0; o + 2 < off.size(); o += 3) {
        std::int32_t j[3];
        bool inside = true;
        for (int c = 0; c < 3; ++c) {
          j[c] = tc[c] + off[o + c];
          if (periodic) {
            if (j[c] >= n[c])
              j[c] -= n[c];
            else if (j[c] < 0)
              j[c] += n[c];
          }
          inside = inside && j[c] >= 0 && j[c] < n[c];
        }
        if (!inside) continue;
        const std::int32_t h = grid->cellHead[j[0] + grid->nx * j[1] + grid->nxy * j[2]];
        if (h >= 0) hl.push_back(h);
      }
    }
    if (!s.heads[0].empty()) {
      EGnb6_12s_e_GridPair(grid, head, s.heads[0].data(), static_cast<std::int32_t>(s.heads[0].size()),
                           &count, x, tables, wants, {&ee, &ev, g4, hv, lhd(3, hd), lhg(3), gbs, aE(3)}, cd);
      e[12] += ee;
      e[13] += ev;
      s.levelPairCount[3] += count;
    }
    if (levels == 5 && !(s.heads[1].empty() && s.heads[2].empty())) {
      if (!s.heads[1].empty()) {
        EGnb_e_GridPair(grid, head, s.heads[1].data(), static_cast<std::int32_t>(s.heads[1].size()), &count,
                        x, q, wants, {&ee, nullptr, g5, hv, lhd(4, hd), lhg(4), gbs, aE(4)}, cd);
        e[14] += ee;
        s.levelPairCount[4] += count;
      }
      if (!s.heads[2].empty()) {
        if (snap[4])
          EGnb_e_GridPair_noH_partE(grid, head, s.heads[2].data(),
                                    static_cast<std::int32_t>(s.heads[2].size()), &count, x, q, wants.grad,
                                    &ee, g5, aE(4), cd);
        else
          EGnb_e_GridPair_noH(grid, head, s.heads[2].data(), static_cast<std::int32_t>(s.heads[2].size()),
                              &count, x, q, wants.grad, &ee, g5, cd);
        e[14] += ee;
        s.levelPairCount[4] += count;
      }
    }
  }
}

}  // namespace

std::int32_t calcEGnbGridCut(std::int32_t nAtoms, std::int32_t regroup, std::int32_t wantGrad,
                             std::int32_t wantHess, const double* x, double* gradient, std::int32_t request,
                             std::int32_t levels, MmCalcData* cd) {
  (void)regroup;
  (void)gradient;
  MmGridState& s = cd->gridState;
  OctGrid* grid = &cd->octGrid;
  const bool hessOn = wantHess && cd->hessLevel >= 2;
  const std::uint32_t fm = getField(cd->modelFlags, MOD_FARMPM_MASK);
  if (fm == 3 || fm == 4) {
    jobPrintf("Multipole expansion not valid with NB-cuttofs");
    return 1;
  }
  if (!s.ready || nAtoms != cd->nAtoms) {
    jobPrintf(" ERROR: the nonbonded grid was not set up\n");
    return 12;
  }
  levels = std::clamp(levels, 1, 5);
  computeCentroids(cd, x);
  double* e = cd->energy;
  std::fill(e + 6, e + 16, 0.0);
  std::fill(std::begin(s.energyEstimate), std::end(s.energyEstimate), 0.0);
  if (offsetLists(cd, std::ceil(4 * groupReach(cd, x)) / 4) != 0) return 12;
  const std::int32_t N = cd->nAtoms;
  bool snap[5] = {false, false, false, false, false};
  bool anySnap = false;
  // Only an evaluated level can be kept: a snapshot of another would pair these coordinates with
  // an older gradient.
  for (int k = 1; k < levels && k <= 4; ++k) {
    snap[k] = (request & (NB_SNAPSHOT_1 << (k - 1))) != 0;
    anySnap = anySnap || snap[k];
  }
  const bool extrap = (request & NB_EXTRAPOLATE) != 0;
  if (anySnap || extrap) snapshotStorage(cd);
  const std::size_t G = 9 * static_cast<std::size_t>(s.groupPairTotal);
  for (int k = 1; k <= 4; ++k)
    if (snap[k]) clearSnapshot(cd, k);
  // Outside the snapshot levels the group switch's intra-group blocks go to the calculation's
  // Hessian, where the minimiser's products and its preconditioner read them.
  if (hessOn) cd->hessGroupBlocks.assign(G, 0.0);
  else if (wantHess) cd->hessGroupBlocks.clear();
  const LevelTargets lt{cd, snap, hessOn, G};
  auto aE = [&](int k) { return lt.atomEnergy(k); };
  auto lhd = [&](int k, double* other) { return lt.hessDiag(k, other); };
  auto lhg = [&](int k) { return lt.hessGroup(k); };
  const std::int32_t* types = vdwTypes(cd);
  const double* q = cd->partialCharges.data();
  const double *rStar = cd->vdwParamA.data(), *eps = cd->vdwParamB.data(), *taper = cd->vdwParamC.data();
  const PairTables tables{q, types, rStar, eps, taper};
  double* hv = nullptr;
  double* hd = nullptr;
  if (hessOn) {
    cd->hessMidDiag.assign(6 * static_cast<std::size_t>(N), 0.0);
    cd->hessFarDiag.assign(6 * static_cast<std::size_t>(N), 0.0);
    hd = cd->hessMidDiag.data();
    hv = cd->hessValues.empty() ? nullptr : cd->hessValues.data();
  }
  // Level 1 goes to the sparse map when the map holds the touching pairs.
  const std::int32_t sparse1 = hessOn && hv && cd->hessLevel >= 4 && !snap[1];
  double ee = 0, ev = 0;
  std::int32_t count = 0;
  if (levels >= 1) {
    double* g1 = segment(cd, 1);
    if (!(request & NB_SKIP_14)) pairs14(x, wantGrad, hessOn && hv, 1, &e[6], &e[7], g1, hv, hd, cd);
    pairs15x(x, wantGrad, hessOn && hv, 1, &ee, &ev, g1, hv, hd, cd);
    e[6] += ee;
    e[7] += ev;
  }
  const std::int32_t* gbs = s.groupBlockStart.data();
  if (levels >= 2) {
    if (wantGrad) clearSegment(cd, 2);
    if (snap[1])
      EGnb6_12_eg_GroupPairList_save(&s.touchingGroupPairs, &count, x, tables, {wantGrad, hessOn, 0},
                                     {.eElec = &e[8],
                                      .eVdw = &e[9],
                                      .grad = segment(cd, 2),
                                      .hess = hv,
                                      .hessDiag = lhd(1, hd),
                                      .atomEnergy = aE(1)},
                                     cd);
    else
      EGnb6_12_eg_GroupPairList(&s.touchingGroupPairs, &count, x, tables, {wantGrad, hessOn, sparse1},
                                {&e[8], &e[9], segment(cd, 2), hv, hd}, cd);
    s.levelPairCount[1] = count;
  }
  if (levels >= 3) {
    if (wantGrad) clearSegment(cd, 3);
    EGnb6_12s_e_GridPairList(1, &count, x, tables, {wantGrad, hessOn, 0, 1}, 1,
                             {&e[10], &e[11], segment(cd, 3), hv, lhd(2, hd), lhg(2), gbs, aE(2)}, cd);
    s.levelPairCount[2] = count;
  }
  if (wantGrad) clearSegment(cd, 4), clearSegment(cd, 5);
  if (levels >= 4) cellLevels(grid, x, tables, {wantGrad, hessOn, 0, 1}, levels, lt, hv, hd, cd);
  for (int k = 1; k <= 4; ++k)
    if (snap[k]) keepSnapshot(cd, x, k);
  if (extrap) extrapolate(cd, x, levels);
  // The estimates enter the total through the approximate-expansion slots.
  for (int k = 0; k < 5; ++k) e[25 + k] = s.energyEstimate[k];
  reportCounts(cd);
  return 0;
}

std::int32_t resortCutGrid2(MmCalcData* cd, const double* coords) {
  if (!cd->gridState.ready) return 0;
  const std::int32_t moved = regroupCells(cd, coords, true);
  if (cd->verbosity > 3 && moved > 0) jobPrintf("  Moved %d groups among cells (2)\n", moved);
  return moved;
}

std::int32_t resortGrid2TouchNear(MmCalcData* cd, const double* coords, std::int32_t rebuildAtomPairs,
                                  std::int32_t* changed) {
  if (changed) *changed = 0;
  MmGridState& s = cd->gridState;
  if (!s.ready) return 0;
  computeCentroids(cd, coords);
  std::int32_t count = 0;
  double ee = 0, ev = 0;
  const PairTables tables{cd->partialCharges.data(), vdwTypes(cd), cd->vdwParamA.data(),
                          cd->vdwParamB.data()};
  if (EGnb6_12s_e_GridNear_sort(&cd->octGrid, &count, coords, tables, 0, 1, cd->cutoffs.cutTouch, {&ee, &ev},
                                cd) != 0) {
    jobPrintf("Unable to expand list of atoms pairs\n");
    return 12;
  }
  PairList& before = s.touchScratch;
  before.count = 0;
  if (mergePairLists(&before, &s.touchingGroupPairs) != 0) return 12;
  s.touchingGroupPairs.count = 0;
  for (std::int32_t row = 0; row < s.touchRowCount; ++row)
    for (std::int32_t p = s.touchRowStart[row]; p < s.touchRowStart[row + 1]; ++p)
      if (s.touchClose[p] == 1 && addPair(&s.touchingGroupPairs, s.touchRowGroup[row], s.touchPartner[p]) != 0)
        return 12;
  const bool differ = cmp2PairLists(&s.touchingGroupPairs, &before) != 0;
  if (rebuildAtomPairs && differ) {
    PairList& touching = cd->nbLists[1];
    if (cd->hessLevel >= 4) delPairs(&cd->pcgList, &touching);
    touching.count = 0;
    const PairList& gp = s.touchingGroupPairs;
    for (std::int64_t k = 0; k < gp.count; ++k) {
      const auto g = static_cast<std::int32_t>(gp.keys[k] / gp.stride);
      const auto h = static_cast<std::int32_t>(gp.keys[k] % gp.stride);
      for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a)
        for (std::int32_t b = s.groupFirst[h]; b <= s.groupLast[h]; ++b)
          if (addPair(&touching, a, b) != 0) return 12;
    }
    if (cd->hessLevel >= 4 && mergePairLists(&cd->pcgList, &touching) != 0) return 12;
  }
  before.count = 0;
  if (differ && changed) *changed = 1;
  return 0;
}

}  // namespace qv::nonbonded
