// Alignment-centre lists: appending, freeing, refreshing positions from atoms, and the
// derivation of a molecule's centres from its atoms, rings and chains.
#include "qv/align/cfd.h"
#include "qv/align/pharmacophore.h"
#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/mmff_typer.h"

#include <algorithm>
#include <memory>

using qv::common::jobPrintf;
using qv::mm::MmBondRecord;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MmRing;
using qv::params::isring456;
using qv::typing::buildRingDS;
using qv::typing::kRingsPerAtom;

namespace qv::align {

namespace {

// Installed as the molecule's release hook: frees both centre holders and the matcher, and clears
// the pointers so that none is left dangling.
void releaseAlignment(MmMolecule* mol) {
  deleteCFD(mol);
  freePharm(mol->pharmMatcher);
  mol->pharmMatcher = nullptr;
}

CfdAtomList emptyList() {
  CfdAtomList l;
  l.mode = 0;
  l.numAtoms = 0;
  l.atoms[0] = -1;
  l.value = 0;
  return l;
}

}  // namespace

void attachAlignmentRelease(MmMolecule* mol) { mol->releaseAlignment = &releaseAlignment; }

// Both vectors are sized to capacity from the start, and count tells how many slots are in use.
// The caller owns the result and hands it back to freeCfdHolder.
CfdHolder* newCfdHolder() {
  auto h = std::make_unique<CfdHolder>();
  h->capacity = 15;
  h->centers.resize(15);
  h->atomLists.resize(15, emptyList());
  return h.release();
}

void freeCfdHolder(CfdHolder* holder) { std::unique_ptr<CfdHolder> owned(holder); }

// Appends one centre and returns 0, or returns 1 with the holder unchanged when the atom list is
// too long. A null xyz puts the centre at the origin; a negative group asks for a fresh one.
std::int32_t addCfdCentre(CfdHolder* holder, std::uint32_t code, const double* xyz, double radius,
                          double weight, std::int32_t priority, std::int32_t group, std::int32_t mode,
                          std::int32_t numAtoms, const std::int32_t* atoms, double value) {
  const bool hasList = mode >= 0 && numAtoms > 0 && atoms;
  // A fixed-size list: a longer one from a caller is refused rather than cut.
  if (hasList && numAtoms > kCfdMaxAtoms) return 1;
  if (holder->count >= holder->capacity) {
    // Capacity goes 15, 40, 90 and so on. Resizing can move the storage, so the references below
    // are taken only afterwards.
    holder->capacity = 2 * holder->capacity + 10;
    holder->centers.resize(static_cast<std::size_t>(holder->capacity));
    holder->atomLists.resize(static_cast<std::size_t>(holder->capacity), emptyList());
  }
  if (group < 0) group = holder->nextGroup++;
  CfdCentre& c = holder->centers[static_cast<std::size_t>(holder->count)];
  c.code = code;
  c.group = group;
  c.x = xyz ? xyz[0] : 0.0;
  c.y = xyz ? xyz[1] : 0.0;
  c.z = xyz ? xyz[2] : 0.0;
  c.radius = radius;
  c.weight = weight;
  c.priority = priority;
  CfdAtomList& l = holder->atomLists[static_cast<std::size_t>(holder->count)];
  l = emptyList();
  if (hasList) {
    l.mode = mode;
    l.numAtoms = numAtoms;
    std::copy(atoms, atoms + numAtoms, l.atoms);
    l.value = value;
  }
  ++holder->count;
  // Keeps nextGroup above the group just used: an explicit group 7 while it stands at 3 raises it
  // to 8.
  holder->nextGroup = std::max(holder->nextGroup, group + 1);
  return 0;
}

// Adds a centre and, when code2 is non-zero and xyz2 is given, a partner in the same group.
// Neither carries an atom list, so generateCfdXyz leaves both where they were put.
std::int32_t addCFD2(MmMolecule* mol, std::uint32_t code, const double* xyz, double radius, double weight,
                     std::int32_t priority, std::uint32_t code2, const double* xyz2, double radius2, double weight2,
                     std::int32_t priority2) {
  if (!mol->centres) {
    mol->centres = newCfdHolder();
    attachAlignmentRelease(mol);
  }
  CfdHolder* h = mol->centres;
  // Read before the first add, which raises nextGroup; the partner must get the same number.
  const std::int32_t group = h->nextGroup;
  addCfdCentre(h, code, xyz, radius, weight, priority, group, -1, 0, nullptr, 0.0);
  if (code2 != 0 && xyz2)
    addCfdCentre(h, code2, xyz2, radius2, weight2, priority2, group, -1, 0, nullptr, 0.0);
  return 0;
}

void deleteCFD(MmMolecule* mol) {
  if (!mol) return;
  freeCfdHolder(mol->centres);
  freeCfdHolder(mol->templateCentres);
  mol->centres = nullptr;
  mol->templateCentres = nullptr;
}

// Moves the centres that have an atom list to the unweighted mean of their atoms' positions. Null
// coords fall back to the molecule's own. Returns how many listed centres were skipped for a mode
// other than 0 and -1.
std::int32_t generateCfdXyz(MmMolecule* mol, CfdHolder* holder, const double* coords) {
  if (!holder) return 0;
  if (!coords && mol) coords = mol->coords.data();
  if (!coords) return 0;
  std::int32_t unknown = 0;
  for (std::int32_t k = 0; k < holder->count; ++k) {
    const CfdAtomList& l = holder->atomLists[static_cast<std::size_t>(k)];
    if (l.numAtoms <= 0 || l.mode == -1) continue;
    if (l.mode != 0) {
      jobPrintf("DEBUG: unknown mode in generate Cfd xyz\n");
      ++unknown;
      continue;
    }
    // A list naming an atom the molecule does not have keeps the old position.
    const std::int32_t n = std::min(l.numAtoms, kCfdMaxAtoms);
    bool inside = true;
    // Without a molecule only negative indices can be caught, so coords must then cover the atoms
    // named.
    for (std::int32_t a = 0; a < n; ++a)
      if (l.atoms[a] < 0 || (mol && l.atoms[a] >= mol->atomCount)) inside = false;
    if (!inside) continue;
    double s[3] = {0, 0, 0};
    for (std::int32_t a = 0; a < n; ++a)
      for (int d = 0; d < 3; ++d) s[d] += coords[3 * static_cast<std::size_t>(l.atoms[a]) + static_cast<std::size_t>(d)];
    CfdCentre& c = holder->centers[static_cast<std::size_t>(k)];
    c.x = s[0] / n;
    c.y = s[1] / n;
    c.z = s[2] / n;
  }
  return unknown;
}

// atom must be one end of the bond; for an atom that is neither end, atomA comes back.
std::int32_t getBondOppAtom(const MmBondRecord* bond, std::int32_t atom) {
  return bond->atomA == atom ? bond->atomB : bond->atomA;
}

// Fills up to 8 entries per atom with the members of one ring through it, so table needs 8 *
// atomCount entries. A shorter row ends in -1 and what follows is left as it was; a full row has
// no terminator. Returns 1 without a molecule, 3 when ring finding fails.
std::int32_t getMmSmallRings(MmMolecule* mol, std::int32_t* table) {
  if (!mol) return 1;
  // Before any calculation the rings are found for this call alone.
  MmCalcData scratch;
  MmCalcData* calc = mol->calcData ? mol->calcData.get() : &scratch;
  const std::int32_t n = mol->atomCount;
  // A table too short for the atom count has to be built. The rings go into locals and are moved
  // in only on success; with calcData present, later calls reuse them.
  if (calc->atomRings.size() < static_cast<std::size_t>(kRingsPerAtom) * static_cast<std::size_t>(n)) {
    std::vector<std::int32_t> atomRings(static_cast<std::size_t>(kRingsPerAtom) * static_cast<std::size_t>(n), -1);
    std::vector<MmRing> rings;
    std::int32_t nRings = 0, nFragments = 0;
    if (buildRingDS(n, mol->runFlags, mol->bondTable.get(), mol->elements.data(), &rings, atomRings.data(), &nRings,
                    &nFragments, calc) != 0)
      return 3;
    calc->atomRings = std::move(atomRings);
    calc->rings = std::move(rings);
    calc->nRings = nRings;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t* out = table + 8 * static_cast<std::size_t>(i);
    std::int32_t r[4];
    isring456(calc->atomRings.data(), calc->rings, i, -1, -1, -1, &r[0], &r[1], &r[2], &r[3]);
    std::int32_t ring = -1;
    // The first ring found wins, so an atom shared by fused rings reports just one of them.
    for (std::int32_t x : r)
      if (x >= 0) {
        ring = x;
        break;
      }
    if (ring < 0) {
      out[0] = -1;
      continue;
    }
    const MmRing& rr = calc->rings[static_cast<std::size_t>(ring)];
    const std::int32_t m = std::min<std::int32_t>(static_cast<std::int32_t>(rr.atoms.size()), 8);
    for (std::int32_t k = 0; k < m; ++k) out[k] = rr.atoms[static_cast<std::size_t>(k)];
    if (m < 8) out[m] = -1;
  }
  return 0;
}

namespace {

// Working states of the derivation; positive values are ranks of the cluster stage.
constexpr std::int32_t kUnassigned = -10, kHetero = -1, kIgnoredH = 0, kInRing = -2, kTerminal = 1, kInBranch = -3,
                       kSaturated = -5, kInCluster = -6;

struct Graph {
  const MmMolecule* mol;
  std::int32_t bonds(std::int32_t i) const {
    return static_cast<std::int32_t>(mol->atomBonds[static_cast<std::size_t>(i)].size());
  }
  // Calls f(neighbour, bond order) once per bond record, so a neighbour listed twice is visited
  // twice; the list builders check for duplicates.
  template <class F>
  void eachNeighbour(std::int32_t i, F f) const {
    for (std::int32_t b : mol->atomBonds[static_cast<std::size_t>(i)])
      f(getBondOppAtom(&mol->bonds[static_cast<std::size_t>(b)], i), mol->bonds[static_cast<std::size_t>(b)].order);
  }
};

// The centre starts at the origin and gets its position only when generateCfdXyz averages the
// atoms. Group -1 gives it a group of its own. The list must already fit kCfdMaxAtoms, as
// addCfdCentre adds nothing for a longer one.
void addDerived(CfdHolder* h, std::uint32_t code, double radius, const std::vector<std::int32_t>& atoms) {
  addCfdCentre(h, code, nullptr, radius, 0.0, 0, -1, 0, static_cast<std::int32_t>(atoms.size()), atoms.data(),
               0.0);
}

void printCentres(MmMolecule* mol, const CfdHolder* h) {
  jobPrintf("\n Alignment Centers used:\n\n");
  char text[kCfdTextSize];
  for (std::int32_t k = 0; k < h->count; ++k) {
    const CfdCentre& c = h->centers[static_cast<std::size_t>(k)];
    const CfdAtomList& l = h->atomLists[static_cast<std::size_t>(k)];
    jobPrintf("  %-14s  %3d", cfdCodeText(c.code, text), c.group + 1);
    if (c.radius >= 0) jobPrintf(" %6.3f %6.3f %2d", c.radius, c.weight, c.priority);
    if (l.numAtoms > 0) {
      jobPrintf(" {");
      for (std::int32_t a = 0; a < l.numAtoms; ++a) jobPrintf("%5s ", mol->label(l.atoms[a]));
      jobPrintf(" }");
      jobPrintf(" %d", l.mode);
      if (l.value != 0) jobPrintf(" %f", l.value);
    }
    jobPrintf("\n");
  }
  jobPrintf("\n");
}

// Atom centres: heteroatoms other than the halogens.
void addAtomCentres(const MmMolecule* mol, const Graph& g, std::vector<std::int32_t>& state, CfdHolder* h,
                    bool feature) {
  const std::int32_t n = mol->atomCount;
  auto st = [&](std::int32_t i) -> std::int32_t& { return state[static_cast<std::size_t>(i)]; };
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t z = mol->elements[static_cast<std::size_t>(i)];
    std::int32_t nH = 0, valence = 0;
    g.eachNeighbour(i, [&](std::int32_t j, std::int32_t order) {
      if (mol->elements[static_cast<std::size_t>(j)] == 1) ++nH;
      valence += (order >= 1 && order <= 3) ? order : order == 5 ? 2 : 4;
    });
    const std::int32_t nB = g.bonds(i);
    // Carbon and the halogens stay unassigned for the later stages. Hydrogen with at most one bond
    // is set aside so that it does not count as a neighbour there.
    if (z == 6 || z == 9 || z == 17 || z == 35 || z == 53 || z == 1) {
      if (z == 1 && nB <= 1) st(i) = kIgnoredH;
      continue;
    }
    // Closes the atom to the ring, branch and chain lists, though it still counts as a neighbour
    // when terminal atoms are sought.
    st(i) = kHetero;
    std::uint32_t code = static_cast<std::uint32_t>(z);
    if (feature && (z == 7 || z == 8 || z == 16)) {
      // A hydrogen on nitrogen or oxygen changes the code, one on sulphur does not. A nitrogen
      // with three single bonds, one of them to hydrogen, has valence 3 and ends as CFD_HB_CENTER
      // with CFD_POS.
      code = CFD_HBA_CENTER;
      if ((z == 7 || z == 8) && nH > 0) code = CFD_HB_CENTER;
      if (z == 7 && (valence == 3 || (valence > 3 && nB == 2))) code |= CFD_POS;
    }
    addDerived(h, code, 0.0, {i});
  }
}

// Chain clusters: rank the free atoms by free neighbours and cut clusters around the best
// connected ones. Every round forms at least one cluster, so the bound is never reached.
void addChainClusters(std::int32_t n, const Graph& g, std::vector<std::int32_t>& state, CfdHolder* h,
                      bool feature) {
  auto st = [&](std::int32_t i) -> std::int32_t& { return state[static_cast<std::size_t>(i)]; };
  auto open = [&](std::int32_t j) { return st(j) == kUnassigned || st(j) > 0; };
  for (std::int32_t round = 0; round <= n; ++round) {
    std::int32_t R = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      if (!open(i)) continue;
      std::int32_t r = 1;
      g.eachNeighbour(i, [&](std::int32_t j, std::int32_t) { r += open(j); });
      // Overwriting states during the pass does not disturb the counts: the new rank is positive,
      // so the atom is still open to its neighbours.
      st(i) = r;
      R = std::max(R, r);
    }
    if (R < 2) break;
    std::int32_t K = R;
    for (std::int32_t i = 0; i < n; ++i) {
      if (st(i) != R) continue;
      std::int32_t d = 1;
      // The test is >= because atoms raised earlier in this pass now hold more than R.
      g.eachNeighbour(i, [&](std::int32_t j, std::int32_t) { d += st(j) >= R; });
      if (d > 1) {
        // Breaks ties at rank R in favour of atoms with neighbours of the same rank. A chain of
        // five open atoms ranks 2, 3, 3, 3, 2; the inner three become 31, 32, 31, so K is 32 and
        // the cluster forms around the middle atom. The ends then rank 1 and the search stops.
        st(i) = d + 10 * R - 1;
        K = std::max(K, st(i));
      }
    }
    for (std::int32_t i = 0; i < n; ++i) {
      if (st(i) != K) continue;
      std::vector<std::int32_t> list{i};
      g.eachNeighbour(i, [&](std::int32_t j, std::int32_t) {
        if (st(j) > 0 && std::find(list.begin(), list.end(), j) == list.end()) list.push_back(j);
      });
      // An earlier cluster of this pass may have taken neighbours, which leaves the list shorter
      // than R. Such an atom waits for the next round's ranks.
      if (static_cast<std::int32_t>(list.size()) != R || list.size() > static_cast<std::size_t>(kCfdMaxAtoms))
        continue;
      for (std::int32_t a : list) st(a) = kInCluster;
      addDerived(h, feature ? CFD_HPHOBE : CFD_CHAIN_CENTRE, list.size() == 2 ? 2.5 : 3.0, list);
    }
  }
}

}  // namespace

// The order of the stages sets precedence, since the ring, terminal and branch stages start only
// from atoms still unassigned. The caller owns the holder put in *out and must free it with
// freeCfdHolder; its centres sit at the origin until generateCfdXyz runs. The molecule's own
// centres are not touched.
std::int32_t generateMolCFD(MmMolecule* mol, CfdHolder** out, std::int32_t print, std::int32_t codeMode) {
  std::unique_ptr<CfdHolder, void (*)(CfdHolder*)> h(newCfdHolder(), freeCfdHolder);
  const std::int32_t n = mol->atomCount;
  const Graph g{mol};
  const bool feature = codeMode != 0;
  std::vector<std::int32_t> state(static_cast<std::size_t>(n), kUnassigned);
  auto st = [&](std::int32_t i) -> std::int32_t& { return state[static_cast<std::size_t>(i)]; };

  addAtomCentres(mol, g, state, h.get(), feature);

  // Ring centres from the first small ring through each atom; without ring data no atom is in one.
  std::vector<std::int32_t> rings(8 * static_cast<std::size_t>(std::max(n, 1)), -1);
  if (getMmSmallRings(mol, rings.data()) != 0) std::fill(rings.begin(), rings.end(), -1);
  for (std::int32_t i = 0; i < n; ++i) {
    if (st(i) != kUnassigned || rings[8 * static_cast<std::size_t>(i)] < 0) continue;
    std::vector<std::int32_t> list;
    for (std::int32_t k = 0; k < 8; ++k) {
      const std::int32_t a = rings[8 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)];
      if (a < 0) break;
      // Atoms already used by a neighbouring ring are left out: two fused six-membered carbon
      // rings give lists of six and four, hence radii 2.5 and 2.0.
      if (st(a) == kHetero || st(a) == kInRing || st(a) == kIgnoredH) continue;
      // Marked even if the list ends up below three atoms and gives no centre, so the later stages
      // do not pick these atoms up.
      st(a) = kInRing;
      list.push_back(a);
    }
    if (list.size() >= 3) addDerived(h.get(), feature ? CFD_HPHOBE_RING : CFD_RING_CENTRE, list.size() > 4 ? 2.5 : 2.0, list);
  }

  // Terminal heavy atoms.
  for (std::int32_t i = 0; i < n; ++i) {
    if (st(i) != kUnassigned || g.bonds(i) < 1) continue;
    std::int32_t taken = 0;
    // Counts neighbours other than set-aside hydrogens, whatever their state. A methyl carbon on a
    // chain has one and is terminal; methane has none and is not.
    g.eachNeighbour(i, [&](std::int32_t j, std::int32_t) { taken += st(j) != kIgnoredH; });
    if (taken == 1) st(i) = kTerminal;
  }

  // Branch centres: an atom with the terminal atoms hanging on it.
  for (std::int32_t i = 0; i < n; ++i) {
    if (st(i) != kUnassigned || g.bonds(i) < 1) continue;
    std::vector<std::int32_t> list{i};
    g.eachNeighbour(i, [&](std::int32_t j, std::int32_t) {
      if (st(j) == kTerminal && std::find(list.begin(), list.end(), j) == list.end()) list.push_back(j);
    });
    if (list.size() < 2) continue;
    // Marked before the list is cut, so atoms dropped from it do not come back as left-over
    // terminal centres.
    for (std::int32_t a : list) st(a) = kInBranch;
    if (list.size() > static_cast<std::size_t>(kCfdMaxAtoms)) list.resize(kCfdMaxAtoms);
    addDerived(h.get(), feature ? CFD_HPHOBE : CFD_BRANCH_CENTRE, 2.2, list);
  }

  // Left-over terminal atoms; chain atoms whose neighbours are all taken.
  for (std::int32_t i = 0; i < n; ++i)
    if (st(i) == kTerminal)
      addDerived(h.get(), feature ? CFD_HPHOBE : static_cast<std::uint32_t>(mol->elements[static_cast<std::size_t>(i)]),
                 0.0, {i});
  for (std::int32_t i = 0; i < n; ++i) {
    if (st(i) != kUnassigned || g.bonds(i) < 1) continue;
    std::int32_t others = 0, free = 0;
    g.eachNeighbour(i, [&](std::int32_t j, std::int32_t) {
      if (st(j) == kIgnoredH) return;
      ++others;
      free += st(j) == kUnassigned;
    });
    // Keeps lone links, such as a CH2 between two rings, out of the chain stage. Such an atom has
    // no unassigned neighbour, so marking it cannot change the outcome for others in this loop.
    if (others > 0 && free == 0) st(i) = kSaturated;
  }

  addChainClusters(n, g, state, h.get(), feature);

  if (print) printCentres(mol, h.get());
  // Without out, the holder is freed on return and only the printout remains.
  if (out) *out = h.release();
  return 0;
}

}  // namespace qv::align
