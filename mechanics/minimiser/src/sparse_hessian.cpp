// Pair list, per-atom block storage and the solver's compressed pattern of the sparse Hessian.
#include "qv/minimiser/sparse_hessian.h"

#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/read_keys.h"
#include "qv/text/text_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::MmCalcData;
using qv::mm::MmGridState;
using qv::mm::PairList;
using qv::mm::RUN_NOSYMMETRY;
using qv::mm::RUN_USEFROZEN;
using qv::mm::farMultipole;
using qv::mm::isConnc;
using qv::mm::printSparse;

namespace qv::minimiser {

namespace {

// The keys of the pattern's pairs as they are gathered: appended in any order, sorted and made
// unique once, and the sorted lists merged in one pass each. (Put into the sorted list one by one,
// each pair moved the keys after it: a box of 18,000 atoms took minutes before its first step.)
struct PairKeys {
  std::int32_t stride;
  std::vector<std::int64_t> keys;
  void add(std::int32_t a, std::int32_t b) {
    keys.push_back(a < b ? static_cast<std::int64_t>(a) * stride + b : static_cast<std::int64_t>(b) * stride + a);
  }
  void settle() {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  }
  // A list's pairs (key order, so the keys stay ascending), joined with those gathered so far.
  void merge(const PairList& from) {
    mm::stopSetupIfAsked();
    settle();
    std::vector<std::int64_t> theirs;
    theirs.reserve(static_cast<std::size_t>(std::max<std::int64_t>(from.count, 0)));
    forEachPair(from, [&](std::int32_t a, std::int32_t b) {
      if (a != b) theirs.push_back(static_cast<std::int64_t>(a) * stride + b);
    });
    std::vector<std::int64_t> joined;
    joined.reserve(keys.size() + theirs.size());
    std::set_union(keys.begin(), keys.end(), theirs.begin(), theirs.end(), std::back_inserter(joined));
    keys.swap(joined);
  }
};

// The gathered pairs as the list's keys, with room for three more.
void storeKeys(PairList& l, PairKeys& gathered) {
  gathered.settle();
  const auto count = static_cast<std::int64_t>(gathered.keys.size());
  gathered.keys.resize(gathered.keys.size() + 3, 0);
  l.keys.swap(gathered.keys);
  l.count = count;
  l.capacity = count;
}

// A negative atom in an angle record is ligand point -p: its point atom.
std::int32_t angleAtom(const MmCalcData& d, std::int32_t a) {
  if (a >= 0) return a;
  const std::size_t at = static_cast<std::size_t>(-a - 1) * 32;
  return at < d.ligandMembers.size() ? d.ligandMembers[at] : -1;
}

// Atoms a centroid row couples: its point atom and its members.
void addCentroidRow(PairKeys& l, const MmCalcData& d, std::int32_t row, std::vector<std::int32_t>& atoms) {
  const std::size_t at = static_cast<std::size_t>(row) * 32;
  if (at + 32 > d.ligandMembers.size()) return;
  atoms.clear();
  atoms.push_back(d.ligandMembers[at]);
  for (std::int32_t k = 0; k < d.ligandMembers[at + 1] && k < 30; ++k) atoms.push_back(d.ligandMembers[at + 2 + k]);
  for (std::size_t u = 0; u < atoms.size(); ++u)
    for (std::size_t v = u + 1; v < atoms.size(); ++v) {
      const std::int32_t a = atoms[u], b = atoms[v];
      if (a >= 0 && b >= 0 && a < d.nAtoms && b < d.nAtoms && a != b) l.add(a, b);
    }
}

void addTriangle(PairKeys& l, const MmCalcData& d, const std::int32_t* rec) {
  const std::int32_t a = angleAtom(d, rec[2]), b = angleAtom(d, rec[3]), c = angleAtom(d, rec[4]);
  const std::int32_t n = d.nAtoms;
  auto ok = [n](std::int32_t v) { return v >= 0 && v < n; };
  if (ok(a) && ok(b) && a != b) l.add(a, b);
  if (ok(a) && ok(c) && a != c) l.add(a, c);
  if (ok(b) && ok(c) && b != c) l.add(b, c);
  if (rec[2] >= 0 && rec[4] >= 0) return;
  // A centroid end moves with every member: all atoms of the angle couple.
  std::int32_t atoms[96];
  int m = 0;
  for (int end = 2; end <= 4; ++end) {
    atoms[m++] = angleAtom(d, rec[end]);
    if (rec[end] >= 0) continue;
    const std::size_t at = static_cast<std::size_t>(-rec[end] - 1) * 32;
    if (at + 32 > d.ligandMembers.size()) continue;
    for (std::int32_t k = 0; k < d.ligandMembers[at + 1] && k < 30; ++k) atoms[m++] = d.ligandMembers[at + 2 + k];
  }
  for (int u = 0; u < m; ++u)
    for (int v = u + 1; v < m; ++v)
      if (ok(atoms[u]) && ok(atoms[v]) && atoms[u] != atoms[v]) l.add(atoms[u], atoms[v]);
}

void addRecords(PairKeys& l, const MmCalcData& d, const std::vector<std::int32_t>& recs, std::int32_t first,
                std::int32_t count) {
  for (std::int32_t t = first; t < first + count; ++t) {
    const std::size_t at = static_cast<std::size_t>(t) * 5;
    if (at + 5 <= recs.size()) addTriangle(l, d, recs.data() + at);
  }
}

void addTorsionRecords(PairKeys& l, const MmCalcData& d, const std::vector<std::int32_t>& recs, std::int32_t count) {
  for (std::int32_t t = 0; t < count; ++t) {
    const std::size_t at = static_cast<std::size_t>(t) * 8;
    if (at + 4 > recs.size()) break;
    const std::int32_t* r = recs.data() + at;
    for (int u = 0; u < 4; ++u)
      for (int v = u + 1; v < 4; ++v)
        if (r[u] >= 0 && r[v] >= 0 && r[u] < d.nAtoms && r[v] < d.nAtoms && r[u] != r[v]) l.add(r[u], r[v]);
  }
}

bool harmonicBendFamily(const MmCalcData& d) {
  return d.mol && mm::traitsOf(d.mol->opts.forceField).harmonicBends;
}

void buildPairList(MmCalcData& d) {
  PairList& list = d.pcgList;
  pairListReset(list, d.nAtoms);
  PairKeys l{list.stride, {}};
  // Out of memory, the pattern keeps what was gathered so far, as it did.
  try {
    const std::int32_t level = d.hessLevel;
    const bool harm = harmonicBendFamily(d);
    const std::int32_t nStretchAll = d.nStretch + d.nStretch2 + d.nConsStretch;
    auto addStretches = [&](std::int32_t count) {
      for (std::int32_t t = 0; t < count; ++t) {
        const std::size_t at = static_cast<std::size_t>(t) * 2;
        if (at + 2 > d.stretchAtoms.size()) break;
        const std::int32_t a = d.stretchAtoms[at], b = d.stretchAtoms[at + 1];
        if (a >= 0 && b >= 0 && a < d.nAtoms && b < d.nAtoms && a != b) l.add(a, b);
      }
    };
    auto addAllAngles = [&]() {
      addRecords(l, d, d.bendAtoms, 0, d.nBend);
      addRecords(l, d, d.bendAtoms, std::max(0, d.bendSlots - d.nLinear), d.nLinear);
      addRecords(l, d, d.harmBendAtoms, 0, d.nHarmBend + d.nAngleCons);
      addRecords(l, d, d.cosAngleAtoms, 0, d.nCosAngle);
      addRecords(l, d, d.cosAngleAtoms, d.cosAngleConsStart, d.nAngleCons);
    };
    if (level >= 5) {
      if (harm) addRecords(l, d, d.harmBendAtoms, d.nHarmBend, d.nAngleCons);
      else addRecords(l, d, d.cosAngleAtoms, d.cosAngleConsStart, d.nAngleCons);
      addTorsionRecords(l, d, d.torsionConsAtoms, d.nTorsionCons);
      l.merge(d.shortRangePairs);
      std::vector<std::int32_t> members;
      for (std::int32_t r = 0; r < d.nLigandPoints + d.nCentroidRestr; ++r) addCentroidRow(l, d, r, members);
      // Every pair a bonded term couples has a block, whatever the exclusion lists hold.
      addStretches(nStretchAll);
      addAllAngles();
      addTorsionRecords(l, d, d.torsionAtoms, d.nTorsion);
      addTorsionRecords(l, d, d.oopAtoms, d.nOop);
      l.merge(d.nbLists[0]);
      l.merge(d.nbLists[1]);
      if (d.pairs15x.count > 0) l.merge(d.pairs15x);
      if (level >= 6) l.merge(d.nbLists[2]);
      if (level >= 7) l.merge(d.nbLists[3]);
    } else {
      jobPrintf("WARNING: Mtype not gaurenteed to work unless >= 5, is %d\n", level);
      if (level >= 1) addStretches(d.nStretch);
      if (level >= 2)
        for (int k = 0; k < 3; ++k) l.merge(d.nbLists[k]);
      if (level >= 3) addAllAngles();
    }
    storeKeys(list, l);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to expand list of atoms pairs\n");
    try {
      storeKeys(list, l);
    } catch (const std::bad_alloc&) {
    }
  }
  if ((d.runFlags & RUN_USEFROZEN) && d.nAtoms > 1 && d.movable) {
    PairList kept;
    pairListReset(kept, d.nAtoms);
    forEachPair(list, [&](std::int32_t a, std::int32_t b) {
      const std::int32_t va = d.movable[a], vb = d.movable[b];
      if (!(va == vb && va != 1 && va >= 0)) pairListAdd(kept, a, b);
    });
    list = std::move(kept);
  }
  d.nHessBlocks = static_cast<std::int32_t>(list.count);
}

bool inList(const PairList& l, std::int32_t a, std::int32_t b) { return pairListHas(l, a, b); }

std::int32_t pairClass(const MmCalcData& d, std::int32_t i, std::int32_t j) {
  if (d.bondTable && isConnc(d.bondTable, i, j) >= 1) return HESS_BONDED;
  if (inList(d.nbLists[0], i, j)) return HESS_PAIR14;
  if (inList(d.nbLists[1], i, j)) return HESS_TOUCH;
  if (inList(d.nbLists[2], i, j)) return HESS_NEAR;
  if (inList(d.nbLists[3], i, j)) return HESS_MID;
  return HESS_OTHER;
}

// Partner entry of j among i's entries (i < j), or -1.
std::int32_t partnerIndex(const MmCalcData& d, std::int32_t i, std::int32_t j) {
  const std::int32_t* first = d.hessPartner.data() + d.hessRowStart[i] + 1;
  const std::int32_t* last = d.hessPartner.data() + d.hessRowStart[i + 1];
  // Partners are ascending (pcgList order); a row without gaps holds j at j - first partner.
  const std::int64_t guess = last > first ? static_cast<std::int64_t>(j) - *first : -1;
  if (guess >= 0 && guess < last - first && first[guess] == j) return static_cast<std::int32_t>(guess);
  const std::int32_t* it = std::lower_bound(first, last, j);
  return (it != last && *it == j) ? static_cast<std::int32_t>(it - first) : -1;
}

double extraDiag(const MmCalcData& d, std::int32_t atom, std::int32_t slot) {
  double v = 0;
  const std::size_t at = static_cast<std::size_t>(atom) * 6 + slot;
  if (at < d.hessMidDiag.size()) v += d.hessMidDiag[at];
  if (at < d.hessFarDiag.size()) v += d.hessFarDiag[at];
  if (farMultipole(d.modelFlags) != 0)
    for (std::size_t L = 1; L < 5; ++L) {
      const std::size_t p = at + L * 6 * static_cast<std::size_t>(d.nAtoms);
      if (p < d.hessFarDiag.size()) v += d.hessFarDiag[p];
    }
  return v;
}

std::int32_t diagSlot(std::int32_t r, std::int32_t c) {  // xx xy xz yy yz zz
  if (r > c) std::swap(r, c);
  static const std::int32_t s[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  return s[r][c];
}

// Element (r of i, c of j) of the full Hessian from the stored blocks, 0 when not stored.
double element(const MmCalcData& d, std::int32_t i, std::int32_t r, std::int32_t j, std::int32_t c) {
  const std::int64_t at = hessSlot(d, i, r, j, c);
  double v = at >= 0 ? d.hessValues[static_cast<std::size_t>(at)] : 0.0;
  if (i == j) v += extraDiag(d, i, diagSlot(r, c));
  else v += groupBlockElement(d, i, r, j, c);
  return v;
}

}  // namespace

double groupBlockElement(const MmCalcData& d, std::int32_t i, std::int32_t r, std::int32_t j, std::int32_t c) {
  if (d.hessGroupBlocks.empty() || i == j) return 0;
  const MmGridState& s = d.gridState;
  const std::size_t gi = static_cast<std::size_t>(i), gj = static_cast<std::size_t>(j);
  if (gi >= s.atomGroup.size() || gj >= s.atomGroup.size()) return 0;
  const std::int32_t g = s.atomGroup[gi];
  if (g < 0 || g != s.atomGroup[gj] || static_cast<std::size_t>(g) >= s.groupBlockStart.size() ||
      s.groupBlockStart[g] < 0)
    return 0;
  if (i > j) {
    std::swap(i, j);
    std::swap(r, c);
  }
  const std::int32_t f = s.groupFirst[g], m = s.groupLast[g] - f + 1;
  const std::int32_t a = i - f, b = j - f;
  const std::int64_t block = static_cast<std::int64_t>(s.groupBlockStart[g]) + a * m - a * (a + 1) / 2 + (b - a - 1);
  const std::size_t at = 9 * static_cast<std::size_t>(block) + 3 * r + c;
  return at < d.hessGroupBlocks.size() ? d.hessGroupBlocks[at] : 0.0;
}

void denseStoredHessian(const MmCalcData& d, double* h) {
  const std::int32_t n = d.nAtoms;
  const std::size_t N = 3 * static_cast<std::size_t>(n);
  std::fill(h, h + N * N, 0.0);
  if (d.hessRowStart.size() < static_cast<std::size_t>(n) + 1) return;
  auto put = [&](std::int32_t i, std::int32_t r, std::int32_t j, std::int32_t c) {
    const double v = element(d, i, r, j, c);
    h[(3 * i + r) * N + 3 * j + c] = v;
    h[(3 * j + c) * N + 3 * i + r] = v;
  };
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t r = 0; r < 3; ++r)
      for (std::int32_t c = r; c < 3; ++c) put(i, r, i, c);
    for (std::int32_t e = d.hessRowStart[i] + 1; e < d.hessRowStart[i + 1]; ++e)
      for (std::int32_t r = 0; r < 3; ++r)
        for (std::int32_t c = 0; c < 3; ++c) put(i, r, d.hessPartner[e], c);
  }
  // Atoms of one charge group couple through the group switch even without a stored pair block.
  const MmGridState& s = d.gridState;
  if (d.hessGroupBlocks.empty()) return;
  for (std::int32_t g = 0; g < s.nGroups && static_cast<std::size_t>(g) < s.groupBlockStart.size(); ++g) {
    if (s.groupBlockStart[g] < 0) continue;
    for (std::int32_t a = s.groupFirst[g]; a <= s.groupLast[g]; ++a)
      for (std::int32_t b = a + 1; b <= s.groupLast[g]; ++b) {
        if (partnerIndex(d, a, b) >= 0) continue;  // already there with its stored block
        for (std::int32_t r = 0; r < 3; ++r)
          for (std::int32_t c = 0; c < 3; ++c) put(a, r, b, c);
      }
  }
}

std::int32_t formHessMap(MmCalcData* d) {
  const std::int32_t n = d->nAtoms;
  try {
    if (d->nHessBlocks > d->hessCapacity || d->hessPartner.empty()) {
      const std::int32_t cap = std::max(d->nHessBlocks, d->hessCapacity);
      d->hessPartner.resize(static_cast<std::size_t>(n) + cap + 3);
      d->hessPairClass.resize(static_cast<std::size_t>(n) + cap + 3);
      d->hessValues.resize(6 * static_cast<std::size_t>(n) + 9 * static_cast<std::size_t>(cap) + 11);
      if (d->mol && mm::traitsOf(d->mol->opts.forceField).polarisable)
        d->amberPairBlocks.resize(2 * d->hessValues.size());
      d->hessCapacity = cap;
    }
    d->hessRowStart.resize(static_cast<std::size_t>(n) + 1);
    d->hessValueStart.resize(static_cast<std::size_t>(n) + 1);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to realloc more space for the sparse (PCG) hessian\n");
    return 12;
  }
  const PairList& l = d->pcgList;
  std::int32_t e = 0, value = 0, kept = 0;
  // Partners of each atom, ascending.
  std::vector<std::vector<std::int32_t>> partnersOf(static_cast<std::size_t>(n));
  forEachPair(l, [&](std::int32_t a, std::int32_t b) {
    if (a < n && b < n && a < b) partnersOf[a].push_back(b);
  });
  for (std::int32_t i = 0; i < n; ++i) {
    if ((i & 255) == 0) mm::stopSetupIfAsked();
    d->hessRowStart[i] = e;
    d->hessPartner[e] = i;
    d->hessPairClass[e] = HESS_DIAGONAL;
    d->hessValueStart[i] = value;
    ++e;
    std::int32_t partners = 0;
    for (std::int32_t j : partnersOf[i]) {
      d->hessPartner[e] = j;
      const std::int32_t cls = pairClass(*d, i, j);
      d->hessPairClass[e] = cls;
      if (cls <= d->hessLevelB) ++kept;
      ++e;
      ++partners;
    }
    value += 6 + 9 * partners;
  }
  d->hessRowStart[n] = e;
  d->hessValueStart[n] = value;
  d->hessEntryCount = 3 * n + 9 * kept;
  d->hessBlockCount = e - n;
  if (d->verbosity >= 6) {
    jobPrintf("\n");
    DumpPCGatomPairs(d);
    jobPrintf("Dumping sparsity pattern for the sparse hessian\nia:");
    for (std::int32_t i = 0; i <= n; ++i) jobPrintf("%3d ", d->hessRowStart[i]);
    jobPrintf("\n w:");
    for (std::int32_t i = 0; i < n; ++i) jobPrintf("%3d ", d->hessRowStart[i + 1] - d->hessRowStart[i] - 1);
    jobPrintf("\nja:");
    for (std::int32_t i = 0; i < e; ++i) jobPrintf("%3d ", d->hessPartner[i]);
    jobPrintf("\naA:");
    for (std::int32_t i = 0; i < n; ++i) jobPrintf("%3d ", d->hessValueStart[i]);
    for (std::int32_t i = 0; i < n; ++i) {
      jobPrintf("\nja(%3d): ", i + 1);
      for (std::int32_t k = d->hessRowStart[i]; k < d->hessRowStart[i + 1]; ++k) jobPrintf("%3d ", d->hessPartner[k] + 1);
    }
    jobPrintf("\n");
  }
  return 0;
}

std::int32_t setUpHessianStorage(MmCalcData* d) {
  buildPairList(*d);
  d->hessCapacity = d->nHessBlocks;
  const std::size_t n = static_cast<std::size_t>(d->nAtoms);
  try {
    d->hessPartner.assign(n + d->hessCapacity + 3, 0);
    d->hessPairClass.assign(n + d->hessCapacity + 3, 0);
    d->hessValues.assign(6 * n + 9 * static_cast<std::size_t>(d->hessCapacity) + 11, 0.0);
    d->hessScratch.assign(3 * n, 0.0);
    d->hessMidDiag.assign(6 * n + 9, 0.0);
    d->hessFarDiag.assign(farMultipole(d->modelFlags) != 0 ? 30 * n + 45 : 6 * n + 9, 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for sparse (preconditioned) hessian\n");
    return 12;
  }
  const std::int32_t status = formHessMap(d);
  if (status != 0) return status;
  d->nHessPairs = d->hessEntryCount;
  return 0;
}

std::int64_t hessSlot(const MmCalcData& d, std::int32_t i, std::int32_t r, std::int32_t j, std::int32_t c) {
  if (i < 0 || j < 0 || i >= d.nAtoms || j >= d.nAtoms || d.hessRowStart.size() <= static_cast<std::size_t>(d.nAtoms))
    return -1;
  if (i > j || (i == j && r > c)) {
    std::swap(i, j);
    std::swap(r, c);
  }
  const std::int64_t base = d.hessValueStart[i];
  const std::int32_t p = d.hessRowStart[i + 1] - d.hessRowStart[i] - 1;
  const std::int64_t rowStart = r == 0 ? 0 : r == 1 ? 3 + 3 * p : 3 + 3 * p + 2 + 3 * p;
  if (i == j) return base + rowStart + (c - r);
  const std::int32_t q = partnerIndex(d, i, j);
  if (q < 0) return -1;
  const std::int64_t diagLen = 3 - r;
  return base + rowStart + diagLen + 3 * q + c;
}

bool addHessBlock(MmCalcData& d, std::int32_t i, std::int32_t j, const double h[9]) {
  if (i == j) {
    for (int r = 0; r < 3; ++r)
      for (int c = r; c < 3; ++c) {
        const std::int64_t at = hessSlot(d, i, r, i, c);
        if (at < 0) return false;
        d.hessValues[static_cast<std::size_t>(at)] += h[3 * r + c];
      }
    return true;
  }
  if (hessSlot(d, i, 0, j, 0) < 0) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) d.hessValues[static_cast<std::size_t>(hessSlot(d, i, r, j, c))] += h[3 * r + c];
  return true;
}

void clearHessValues(MmCalcData& d) {
  std::fill(d.hessValues.begin(), d.hessValues.end(), 0.0);
  clearExtraDiagonals(d);
}

void clearExtraDiagonals(MmCalcData& d) {
  std::fill(d.hessMidDiag.begin(), d.hessMidDiag.end(), 0.0);
  std::fill(d.hessFarDiag.begin(), d.hessFarDiag.end(), 0.0);
}

namespace {

// Rows of the pattern: (atom, variable triple) per row triple.
struct RowAtom {
  std::int32_t atom;
  std::int32_t triple;
};

bool usesTriples(const MmCalcData& d, std::int32_t nVar) { return nVar > 0 && !d.coordDefA.empty(); }

std::vector<RowAtom> patternRows(const MmCalcData& d, std::int32_t nVar) {
  std::vector<RowAtom> rows;
  if (!usesTriples(d, nVar)) {
    for (std::int32_t a = 0; a < d.nAtoms; ++a) rows.push_back({a, a});
    return rows;
  }
  for (std::int32_t t = 0; t < nVar / 3; ++t) {
    const std::int32_t atom = d.coordDefA[3 * t + 1];
    if (atom < 0 || atom >= d.nAtoms) continue;
    rows.push_back({atom, t});
  }
  return rows;
}

// Column triple of a partner atom, or -1 when it has no variables here.
std::int32_t columnTriple(const MmCalcData& d, std::int32_t nVar, std::int32_t atom) {
  if (!usesTriples(d, nVar)) return atom;
  if (d.coordDefB.size() < 3 * static_cast<std::size_t>(atom) + 3) return -1;
  const std::int32_t kind = d.coordDefB[3 * atom];
  if (kind == 6 || kind == 8 || kind == 0) return -1;
  if ((d.runFlags & RUN_USEFROZEN) && d.movable && d.movable[atom] == 0) return -1;
  const std::int32_t t = d.coordDefB[3 * atom + 2];
  return (t >= 0 && 3 * t < nVar) ? t : -1;
}

bool rowKept(const MmCalcData& d, std::int32_t nVar, std::int32_t atom) {
  if (!usesTriples(d, nVar)) return true;
  return columnTriple(d, nVar, atom) >= 0;
}

}  // namespace

namespace {

// Partner columns per row triple; a pair lands in the row of its earlier triple.
std::vector<std::vector<std::int32_t>> patternColumns(const MmCalcData* d, std::int32_t nVar, std::int32_t N) {
  std::vector<std::int32_t> rowOf(static_cast<std::size_t>(N) / 3, -1);
  for (const RowAtom& r : patternRows(*d, nVar))
    if (r.triple >= 0 && r.triple < N / 3 && rowKept(*d, nVar, r.atom)) rowOf[r.triple] = r.atom;
  std::vector<std::vector<std::int32_t>> cols(static_cast<std::size_t>(N) / 3);
  for (std::int32_t t = 0; t < N / 3; ++t) {
    const std::int32_t atom = rowOf[t];
    if (atom < 0) continue;
    for (std::int32_t e = d->hessRowStart[atom] + 1; e < d->hessRowStart[atom + 1]; ++e) {
      // The class the pair has now: re-sorts move pairs between the lists and the dispatcher may
      // lay the map out anew, so classes stored with an earlier map no longer match its entries.
      if (pairClass(*d, atom, d->hessPartner[e]) > d->hessLevelB) continue;
      const std::int32_t ct = columnTriple(*d, nVar, d->hessPartner[e]);
      if (ct < 0 || ct >= N / 3 || rowOf[ct] < 0 || ct == t) continue;
      cols[std::min(t, ct)].push_back(std::max(t, ct));
    }
  }
  for (auto& c : cols) {
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
  }
  return cols;
}

std::int32_t patternDimension(const MmCalcData* d, std::int32_t nVar) { return usesTriples(*d, nVar) ? nVar : 3 * d->nAtoms; }

}  // namespace

std::int64_t hessianPatternSize(std::int32_t nVar, const MmCalcData* d) {
  const std::int32_t N = patternDimension(d, nVar);
  std::int64_t size = 0;
  for (const auto& c : patternColumns(d, nVar, N)) size += 6 + 9 * static_cast<std::int64_t>(c.size());
  return size;
}

std::int64_t buildHessianPattern(std::int32_t* nVarRef, const double*, double* a, std::int32_t* IA,
                                 std::int32_t* JA, MmCalcData* d) {
  const std::int32_t nVar = nVarRef ? *nVarRef : 0;
  const std::int32_t K = d->pcgWorkSize;
  std::int32_t used = 0;
  bool truncated = false;
  const std::int32_t N = patternDimension(d, nVar);
  std::vector<std::vector<std::int32_t>> cols = patternColumns(d, nVar, N);
  std::int64_t full = 0;
  for (const auto& c : cols) full += 6 + 9 * static_cast<std::int64_t>(c.size());
  std::int32_t pos = 1;
  for (std::int32_t t = 0; t < N / 3; ++t) {
    for (std::int32_t comp = 0; comp < 3; ++comp) {
      const std::int32_t row = 3 * t + comp;
      IA[row] = pos;
      JA[pos - 1] = row + 1;  // the diagonal always; room for it is kept below
      ++pos;
      ++used;
      const std::int32_t diagonalsLeft = N - row - 1;
      for (std::int32_t c = comp + 1; c < 3 && !truncated; ++c) {
        if (used + 1 + diagonalsLeft > K) {
          truncated = true;
          break;
        }
        JA[pos - 1] = 3 * t + c + 1;
        ++pos;
        ++used;
      }
      for (std::int32_t ct : cols[t]) {
        if (truncated || used + 3 + diagonalsLeft > K) {
          truncated = true;
          break;
        }
        for (std::int32_t c = 0; c < 3; ++c) JA[pos - 1 + c] = 3 * ct + c + 1;
        pos += 3;
        used += 3;
      }
    }
  }
  IA[N] = pos;
  d->pcgIA = IA;
  d->pcgJA = JA;
  d->pcgA = a;
  // A truncated pattern is the minimiser's to report: it makes a larger one at once.
  return full;
}

namespace {

bool gatherIsFor(const qv::mm::HessPatternGather& g, const std::int32_t* IA, const std::int32_t* JA,
                 std::int32_t N, const MmCalcData& d) {
  const std::size_t rows = static_cast<std::size_t>(N) + 1, nnz = static_cast<std::size_t>(IA[N] - 1);
  return g.nAtoms == d.nAtoms && g.ia.size() == rows && g.ja.size() == nnz &&
         std::equal(IA, IA + rows, g.ia.begin()) && std::equal(JA, JA + nnz, g.ja.begin()) &&
         g.rowStart == d.hessRowStart && g.partner == d.hessPartner && g.valueStart == d.hessValueStart;
}

// Cartesian rows without group blocks: each entry's stored slot (and, in an atom's own block, its
// extra diagonal) is looked up once per pattern and map instead of on every copy. The values are
// the sums element() forms, in its order.
void copyThroughGather(const std::int32_t* IA, const std::int32_t* JA, double* a, MmCalcData& d,
                       std::int32_t N) {
  qv::mm::HessPatternGather& g = d.hessGather;
  if (!gatherIsFor(g, IA, JA, N, d)) {
    const std::size_t nnz = static_cast<std::size_t>(IA[N] - 1);
    g.nAtoms = d.nAtoms;
    g.ia.assign(IA, IA + N + 1);
    g.ja.assign(JA, JA + nnz);
    g.rowStart = d.hessRowStart;
    g.partner = d.hessPartner;
    g.valueStart = d.hessValueStart;
    g.slot.resize(nnz);
    g.diag.resize(nnz);
    for (std::int32_t row = 0; row < N; ++row) {
      const std::int32_t f = row / 3, k = row % 3;
      for (std::int32_t e = IA[row]; e < IA[row + 1]; ++e) {
        const std::int32_t col = JA[e - 1] - 1;
        const std::int32_t v = col / 3, l = col % 3;
        g.slot[e - 1] = hessSlot(d, f, k, v, l);
        g.diag[e - 1] = f == v ? 6 * f + diagSlot(k, l) : -1;
      }
    }
  }
  // The extra diagonals of every atom first, so that the copy itself calls nothing.
  std::vector<double> extra(6 * static_cast<std::size_t>(d.nAtoms));
  for (std::int32_t atom = 0; atom < d.nAtoms; ++atom)
    for (std::int32_t k = 0; k < 6; ++k)
      extra[6 * static_cast<std::size_t>(atom) + k] = extraDiag(d, atom, k);
  const double* hv = d.hessValues.data();
  const std::int64_t* slot = g.slot.data();
  const std::int32_t* diag = g.diag.data();
  const double* ex = extra.data();
  const std::int32_t nnz = IA[N] - 1;
  for (std::int32_t e = 0; e < nnz; ++e) {
    const std::int64_t at = slot[e];
    const std::int32_t dg = diag[e];
    const double stored = at >= 0 ? hv[at] : 0.0;
    a[e] = stored + (dg >= 0 ? ex[dg] : 0.0);
  }
  double diagMax = 0;
  for (std::int32_t row = 0; row < N; ++row) diagMax = std::max(diagMax, a[IA[row] - 1]);
  d.hessDiagMax = diagMax;
}

}  // namespace

void copyHessianToPattern(const std::int32_t* IA, const std::int32_t* JA, double* a, MmCalcData* d) {
  if (!IA) return;
  const double h = d->hessDiagMax;
  const double shift = h < 0 ? h : (h < 1e-37 ? 0.25 * 100.0 : 0.25 * h);
  const bool triples = d->nVar > 0 && !d->coordDefA.empty();
  const std::int32_t N = triples ? d->nVar : 3 * d->nAtoms;
  if (N <= 0) {
    d->hessDiagMax = 0;
    return;
  }
  if (!triples && d->hessGroupBlocks.empty()) {
    copyThroughGather(IA, JA, a, *d, N);
    return;
  }
  const bool symMode = !(d->runFlags & RUN_NOSYMMETRY) && d->symOrder >= 2 && triples;
  auto atomOfTriple = [&](std::int32_t t) { return triples ? d->coordDefA[3 * t + 1] : t; };
  double diagMax = 0;
  for (std::int32_t row = 0; row < N; ++row) {
    const std::int32_t t = row / 3, k = row % 3;
    const std::int32_t f = atomOfTriple(t);
    // The three columns of a later partner are three neighbouring stored values: one partner
    // look-up for them.
    std::int64_t prevAt = -1;
    std::int32_t prevCol = -2;
    for (std::int32_t e = IA[row]; e < IA[row + 1]; ++e) {
      const std::int32_t col = JA[e - 1] - 1;
      const std::int32_t ct = col / 3, l = col % 3;
      const std::int32_t v = atomOfTriple(ct);
      double value;
      if (!symMode && f < v) {
        const std::int64_t at = l > 0 && col == prevCol + 1 && prevAt >= 0 ? prevAt + 1 : hessSlot(*d, f, k, v, l);
        value = (at >= 0 ? d->hessValues[static_cast<std::size_t>(at)] : 0.0) + groupBlockElement(*d, f, k, v, l);
        prevAt = at;
      } else {
        value = element(*d, f, k, v, l);
        prevAt = -1;
      }
      prevCol = col;
      if (e == IA[row]) diagMax = std::max(diagMax, value);
      if (symMode) {
        const std::uint8_t fr = t < static_cast<std::int32_t>(d->symAtomFlags.size()) ? d->symAtomFlags[t] : 0;
        const std::uint8_t fc = ct < static_cast<std::int32_t>(d->symAtomFlags.size()) ? d->symAtomFlags[ct] : 0;
        const double w = t < static_cast<std::int32_t>(d->symWeight.size()) ? d->symWeight[t] : 1.0;
        if ((fr & (1u << k)) || (fc & (1u << l))) {
          value = e == IA[row] ? value + (w - 1.0) * shift : 0.0;
        } else {
          const std::int32_t u = d->coordDefA[3 * ct + 2];  // column's unique index
          for (std::int32_t o = 1; o < d->symOrder && d->symOps; ++o) {
            const std::size_t at = static_cast<std::size_t>(u) * d->symOrder + o;
            if (u < 0 || at >= d->uniqueImages.size()) break;
            const std::int32_t wAtom = d->uniqueImages[at];
            if (wAtom < 0) continue;
            if (f != wAtom && hessSlot(*d, f, 0, wAtom, 0) < 0) continue;
            const double* R = d->symOps + 9 * o;
            double s = 0;
            for (int p = 0; p < 3; ++p)
              for (int q = 0; q < 3; ++q) s += R[3 * p + k] * element(*d, f, p, wAtom, q) * R[3 * q + l];
            value += s;
          }
          value *= w;
        }
      }
      a[e - 1] = value;
    }
  }
  d->hessDiagMax = diagMax;
}

namespace {

std::string labelOf(const MmCalcData* d, std::int32_t atom) {
  if (!d->labels || d->labelWidth <= 0 || atom < 0 || atom >= d->nAtoms) return {};
  const char* p = d->labels + static_cast<std::size_t>(atom) * d->labelWidth;
  return std::string(p, strnlen(p, static_cast<std::size_t>(d->labelWidth)));
}

}  // namespace

void DumpPCGatomPairs(const MmCalcData* d) {
  jobPrintf("Dumping list of atom pairs in sparse hessian \n");
  const PairList& l = d->pcgList;
  for (std::int64_t k = 0; k < l.count; ++k) {
    const std::int32_t i = static_cast<std::int32_t>(l.keys[k] / l.stride);
    const std::int32_t j = static_cast<std::int32_t>(l.keys[k] % l.stride);
    const std::string a = labelOf(d, i), b = labelOf(d, j);
    if (!a.empty()) jobPrintf("<%5s,", a.c_str());
    else jobPrintf("<%5d,", i);
    if (!b.empty()) jobPrintf("%5s> ", b.c_str());
    else jobPrintf("%5d> ", j);
    if (k % 7 == 6) jobPrintf("\n");
  }
  jobPrintf("\n");
}

void printSparseHessian(const std::int32_t* IA, const std::int32_t* JA, const double* a, const MmCalcData* d) {
  const std::int32_t n = d->nAtoms;
  if (d->hessRowStart.size() <= static_cast<std::size_t>(n) || d->hessValues.empty()) return;
  printSparse(n, d->hessValues.data(), d->hessRowStart.data(), d->hessPartner.data());
  if (d->verbosity < 4) return;
  jobPrintf("Mid/Far Block Diagonals of Hessian\n");
  auto six = [&](const std::vector<double>& v, std::int32_t i, int k) {
    const std::size_t e = 6 * static_cast<std::size_t>(i) + k;
    return e < v.size() ? v[e] : 0.0;
  };
  const std::vector<double>&M = d->hessMidDiag, &F = d->hessFarDiag;
  for (std::int32_t i = 0; i < n; ++i) {
    jobPrintf(" %3d : %10.6f %10.6f %10.6f   %10.6f %10.6f %10.6f\n", i + 1, six(M, i, 0), six(M, i, 1), six(M, i, 2),
              six(F, i, 0), six(F, i, 1), six(F, i, 2));
    jobPrintf(" %3s : %10s %10.6f %10.6f   %10s %10.6f %10.6f\n", "", "", six(M, i, 3), six(M, i, 4), "", six(F, i, 3),
              six(F, i, 4));
    jobPrintf(" %3s : %10s %10s %10.6f   %10s %10s %10.6f\n", "", "", "", six(M, i, 5), "", "", six(F, i, 5));
  }
  jobPrintf("Group Block Diagonals of Hessian\n");
  double sq = 0;
  for (double v : d->hessGroupBlocks) sq += v * v;
  const MmGridState& gs = d->gridState;
  if (sq > 0 && gs.groupBlockStart.size() >= static_cast<std::size_t>(gs.nGroups)) {
    jobPrintf("Region # %d\n", 0);
    for (std::int32_t g = 0; g < gs.nGroups; ++g) {
      if (gs.groupBlockStart[g] < 0) continue;
      const std::int32_t f = gs.groupFirst[g], m = gs.groupLast[g] - f + 1;
      jobPrintf(" %4s (%d) ", labelOf(d, f).c_str(), f + 1);
      const std::size_t first = 9 * static_cast<std::size_t>(gs.groupBlockStart[g]);
      const std::size_t count = 9 * static_cast<std::size_t>(m) * (m - 1) / 2;
      for (std::size_t v = first; v + 2 < first + count && v + 2 < d->hessGroupBlocks.size(); v += 3)
        jobPrintf(" %9.6f %9.6f %9.6f    ", d->hessGroupBlocks[v], d->hessGroupBlocks[v + 1], d->hessGroupBlocks[v + 2]);
      jobPrintf("\n");
    }
  }
  if (!IA || !JA || !a) return;
  jobPrintf("PCG hessian map\n");
  const bool triples = d->nVar > 0 && !d->coordDefA.empty() && d->nVar != 3 * n;
  const std::int32_t N = triples ? d->nVar : 3 * n;
  auto atomOf = [&](std::int32_t t) { return triples ? d->coordDefA[3 * t + 1] : t; };
  for (std::int32_t row = 0; row < N; ++row)
    for (std::int32_t e = IA[row]; e < IA[row + 1]; ++e) {
      const std::int32_t col = JA[e - 1] - 1;
      jobPrintf("%5d > %3d(%d) : [%3d(%d)] %10g \n", e - 1, atomOf(row / 3) + 1, row % 3, atomOf(col / 3) + 1, col % 3,
                a[e - 1]);
    }
}

}  // namespace qv::minimiser
