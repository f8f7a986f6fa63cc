// Rings: the smallest ring through each bond (3 to 9 members), the envelope of bridged systems,
// ring order of atoms, ring profiles of bonds, and aromaticity by counting pi electrons.
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "qv/chem/rings.h"
#include "qv/molecule/codes.h"
#include "qv/molecule/molecule.h"

namespace qv::molecule {

namespace {

using Ring = std::vector<LinkRecord*>;

// The main structure's bond graph: atoms and bonds in the structure's order, each atom's steps
// in the order of its own links (the ring search breaks ties by it).
struct StructureGraph {
  chem::RingGraph graph;
  std::unordered_map<const CenterRecord*, int> atom;
  std::unordered_map<const LinkRecord*, int> bond;

  explicit StructureGraph(const StructureRecord* s) : graph(s->centerCount) {
    for (int i = 0; i < s->centerCount; ++i) atom.emplace(s->centers[i], i);
    for (int i = 0; i < s->linkCount; ++i) {
      // Bond numbers from the graph serve later as positions in s->links, so a link lacking an end
      // is added too and keeps the two numberings in step; index() gives 0 for the missing atom.
      const LinkRecord* l = s->links[i];
      bond.emplace(l, graph.addBond(index(l->center1), index(l->center2), false));
    }
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* x = s->centers[i];
      for (int k = 0; k < x->linkCount; ++k) {
        const auto it = bond.find(x->links[k]);
        if (it != bond.end() && x->links[k]->center1 && x->links[k]->center2) graph.listStep(i, it->second);
      }
    }
  }
  int index(const CenterRecord* c) const {
    const auto it = atom.find(c);
    return it == atom.end() ? 0 : it->second;
  }
};

// The smallest ring (at most nine bonds) along the path of links from `first`'s far end through
// `first`, `at` and (when given) `second`, over bonds of nonzero order that end in no terminal atom.
Ring smallestRing(const StructureRecord* s, const StructureGraph& g, chem::RingWalker& walker,
                  LinkRecord* first, CenterRecord* at, LinkRecord* second) {
  // The path is handed over as atoms in walking order with the bonds between them: two atoms and
  // one bond, or three atoms and two bonds when `second` forces the ring through a given angle at
  // `at`.
  std::vector<int> atoms{g.index(otherEnd(first, at)), g.index(at)}, bonds{g.bond.at(first)};
  if (second) {
    atoms.push_back(g.index(otherEnd(second, at)));
    bonds.push_back(g.bond.at(second));
  }
  // Reads the terminal flags that GrowCycles sets just before its searches, so they must be
  // current before this is called.
  const auto walkable = [s](int b) { return s->links[b]->type != 0 && !s->links[b]->terminal; };
  Ring ring;
  for (int b : walker.smallestRingAlong(atoms, bonds, 9, walkable))
    if (s->links[b]->type != 0) ring.push_back(s->links[b]);
  return ring;
}

// Links ring and bonds in both directions. GrowCycles relies on the bond side to see which bonds
// are already covered, and ringSize on the ring side.
bool recordRing(MoleculeRecord* m, const Ring& ring) {
  CycleRecord* c = insertCycle(m);
  if (!c) return false;
  for (LinkRecord* l : ring) {
    addLinkToCycle(l, c);
    addCycleToLink(c, l);
  }
  return true;
}

// A ring that has not yet been given a bond has no list and counts as size 0.
int ringSize(const CycleRecord* c) { return c->links ? c->links->count : 0; }

// Depth-first walk over simple paths: `l` is the bond just crossed, `x` the atom it reached and
// `d` the number of bonds so far, the start bond being 1. Both marks must be zero on entry and are
// cleared again on the way out, so other branches can use the same atoms and bonds.
void profileWalk(LinkRecord* l, CenterRecord* x, int d, std::uint64_t& profile) {
  if (x->profileMark) return;
  l->profileDepth = d;
  x->profileMark = 1;
  for (int i = 0; i < x->linkCount; ++i) {
    const LinkRecord* b = x->links[i];
    // Only the start bond has depth 1, so meeting it here closes a ring of d bonds. The test d > 2
    // keeps the start atom, and a second bond between the same two atoms, from counting as a ring.
    if (b->type != 0 && b->profileDepth == 1 && d > 2) {
      // One byte per ring size, starting at three members: a six-membered ring closes at d = 6 and
      // adds 1 << 24, and the largest, d = 10, adds 1 << 56.
      profile += std::uint64_t{1} << (8 * (d - 3));
      l->profileDepth = 0;
      x->profileMark = 0;
      return;
    }
  }
  // Stops the search at ten bonds and does not go on through atoms with more than four links. As
  // the closing test comes first, such an atom can still complete a ring.
  if (d <= 9 && x->linkCount <= 4)
    for (int i = 0; i < x->linkCount; ++i) {
      LinkRecord* b = x->links[i];
      if (b->type == 0 || b->profileDepth != 0) continue;
      profileWalk(b, otherEnd(b, x), d + 1, profile);
    }
  l->profileDepth = 0;
  x->profileMark = 0;
}

// Exact electron counts: charges may be fractions shared by several atoms.
struct Frac {
  // Kept in lowest terms after each add, which lets huckel test for a whole number by d == 1.
  // Adding 1/2 twice gives 1/2, then 4/4, reduced to 1/1.
  long long n = 0, d = 1;
  void add(long long num, long long den) {
    if (den == 0) return;
    n = n * den + num * d;
    d *= den;
    const long long g = std::gcd(n < 0 ? -n : n, d);
    if (g > 1) n /= g, d /= g;
  }
};

// True when one atom has both a bond of type 2 to 5 and a bond out of the group that is neither
// type 1 nor 5. A single double bond pointing out of the ring meets both conditions by itself, and
// a zero-order bond leaving the group counts as outward.
bool highlyConnected(const std::vector<CenterRecord*>& group) {
  auto inGroup = [&](const CenterRecord* a) {
    for (const CenterRecord* g : group)
      if (g == a) return true;
    return false;
  };
  for (const CenterRecord* a : group) {
    bool multiple = false, outward = false;
    for (int i = 0; i < a->linkCount; ++i) {
      const LinkRecord* l = a->links[i];
      if (l->type >= 2 && l->type <= 5) multiple = true;
      if (l->type != 1 && l->type != 5 && !inGroup(otherEnd(l, a))) outward = true;
    }
    if (multiple && outward) return true;
  }
  return false;
}

// False when the group cannot be aromatic; the count goes to out.
bool countElectrons(const std::vector<CenterRecord*>& group, bool singleRing, Frac& out) {
  // Starts afresh on each call, so a caller's earlier count does not leak in; after a false result
  // the value is only a partial sum.
  out = Frac{};
  bool allZeroOrderCarbons = true;
  for (CenterRecord* a : group) {
    const unsigned p = GetCenterBondProfile(a);
    if (a->hybrid != 3) {
      // Pyrrole-like nitrogens and furan- or thiophene-like oxygens and sulfurs.
      const bool lone = (a->atomicNumber == 7 && p == 0x30) ||
                        ((a->atomicNumber == 8 || a->atomicNumber == 16) && p == 0x20);
      if (!lone) return false;
      // This change stays on the atom even if a later atom makes the group fail, so later calls
      // take the atom as already having hybrid 3.
      a->hybrid = 3;
    }
    if (a->atomicNumber == 5) return false;
    const CFraction q = GetCenterFormalCharge(a);
    switch (a->atomicNumber) {
      case 6:
        // The charge added here is taken off again after the switch, so such a carbon gives
        // exactly one electron whatever its charge. Elsewhere a carbon gives 1 - q: none at +1,
        // two at -1.
        if (singleRing && p == 0x110)
          out.add(static_cast<long long>(q.numerator) + q.denominator, q.denominator);
        else out.add(1, 1);
        break;
      case 7:
        // The condition covers both tests before the `?`: a nitrogen with three links and no 0xF00
        // bits gives its lone pair, 2; any other gives 1.
        out.add(a->linkCount != 3 || (p & 0xF00) ? 1 : 2, 1);
        break;
      case 8:
      case 16:
        out.add(2, 1);
        break;
      default:
        break;
    }
    // Applies to each element that gets this far, including those the switch gives no electrons.
    out.add(-static_cast<long long>(q.numerator), q.denominator);
    bool zero = false;
    for (int i = 0; i < a->linkCount; ++i) zero = zero || a->links[i]->type == 0;
    if (a->atomicNumber != 6 || !zero) allZeroOrderCarbons = false;
  }
  // Rings made wholly of carbons that each have a zero-order bond are topped up to six: five
  // neutral carbons give 5 + 1, four give 4 + 2.
  if (singleRing && allZeroOrderCarbons) {
    if (group.size() == 5) out.add(1, 1);
    if (group.size() == 4) out.add(2, 1);
  }
  return true;
}

// Accepts 2, 6, 10 and so on. The lower bound is needed because -2 would also pass the remainder
// test, and a count left with a fraction fails at once.
bool huckel(const Frac& f) { return f.d == 1 && f.n >= 2 && (f.n - 2) % 4 == 0; }

// Drops the slots that the ordering could not fill, so callers can follow each pointer, though the
// result may be shorter than the ring.
std::vector<CenterRecord*> ringAtoms(const CycleRecord* c) {
  std::vector<CenterRecord*> atoms(static_cast<size_t>(ringSize(c)), nullptr);
  if (!atoms.empty()) GetCycleCentersVector(c, atoms.data());
  std::vector<CenterRecord*> out;
  for (CenterRecord* a : atoms)
    if (a) out.push_back(a);
  return out;
}

}  // namespace

int AllocateCyclePools(MoleculeRecord* molecule) {
  return reservePoolTable(molecule->cyclePool, 10) ? 0 : kErrMemory;
}

// The record comes from the molecule's pool and the cycles array only points to it; if the array
// cannot grow, the record goes back, so a null result leaves no half-registered ring.
CycleRecord* insertCycle(MoleculeRecord* molecule) {
  auto* c = takeRecord<CycleRecord>(molecule->cyclePool, kCycleStep);
  if (!c) return nullptr;
  if (!appendPointer(&molecule->cycles, &molecule->cycleCount, &molecule->cycleCapacity, kCycleStep, c)) {
    returnRecord(molecule->cyclePool, c);
    return nullptr;
  }
  c->molecule = molecule;
  return c;
}

// The list is created on first use, zero-filled so that appending starts from an empty array. It
// holds pointers only, does not check for duplicates, and a failed allocation leaves the ring out
// without a report.
void CyclePtrArrayAdd(CyclePtrArray** array, CycleRecord* ring) {
  if (!array || !ring) return;
  if (!*array) {
    *array = static_cast<CyclePtrArray*>(std::calloc(1, sizeof(CyclePtrArray)));
    if (!*array) return;
  }
  appendPointer(&(*array)->items, &(*array)->count, &(*array)->capacity, 10, ring);
}

// Frees the list but not the rings in it, and clears the caller's pointer so that a second call
// does nothing.
void DisposeCycleArray(CyclePtrArray** array) {
  if (!array || !*array) return;
  std::free((*array)->items);
  std::free(*array);
  *array = nullptr;
}

void addCycleToLink(CycleRecord* ring, LinkRecord* bond) { CyclePtrArrayAdd(&bond->cycles, ring); }
void addLinkToCycle(LinkRecord* bond, CycleRecord* ring) { LinkPtrArrayAdd(&ring->links, bond); }

void DisposeCycle(MoleculeRecord* molecule, CycleRecord* ring) {
  DisposeLinkArray(&ring->links);
  returnRecord(molecule->cyclePool, ring);
  removePointer(molecule->cycles, &molecule->cycleCount, ring);
}

void DisposeAllCycles(MoleculeRecord* molecule) {
  // The bond lists hang on the ring records, so they must be freed while the pool still holds
  // those records; the pool itself goes last.
  for (int i = 0; i < molecule->cycleCount; ++i) DisposeLinkArray(&molecule->cycles[i]->links);
  if (StructureRecord* s = molecule->mainStructure)
    for (int i = 0; i < s->linkCount; ++i) DisposeCycleArray(&s->links[i]->cycles);
  std::free(molecule->cycles);
  molecule->cycles = nullptr;
  molecule->cycleCount = molecule->cycleCapacity = 0;
  killPool(molecule->cyclePool);
}

int GrowCycles(MoleculeRecord* molecule) {
  StructureRecord* s = molecule->mainStructure;
  for (int i = 0; i < s->linkCount; ++i) {
    LinkRecord* l = s->links[i];
    l->visitMark = 0;
    // A bond to an atom with a single link cannot lie in a ring, so marking it here spares the
    // search those dead ends.
    l->terminal = (l->center1 && l->center1->linkCount == 1) || (l->center2 && l->center2->linkCount == 1);
  }
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->visitMark = 0;
  const StructureGraph graph(s);
  chem::RingWalker walker(graph.graph);
  int found = 0;
  for (int i = 0; i < s->linkCount; ++i) {
    LinkRecord* l = s->links[i];
    // A bond already in a recorded ring starts no search of its own, so which rings are found can
    // depend on link order, and a second call adds nothing for bonds already covered.
    if ((l->cycles && l->cycles->count > 0) || l->terminal || l->type == 0 || !l->center1 || !l->center2)
      continue;
    const Ring best = smallestRing(s, graph, walker, l, l->center1, nullptr);
    if (!best.empty() && recordRing(molecule, best)) ++found;
  }
  // Bridged systems: the envelope around a bridgehead that two rings share.
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    if (GetCenterNumCycles(a) != 2 || GetCenterBondProfile(a) != 0x40) continue;
    std::vector<LinkRecord*> once;
    std::vector<CycleRecord*> rings;
    for (int k = 0; k < a->linkCount; ++k) {
      LinkRecord* l = a->links[k];
      if (IsLigandBond(l)) continue;
      if (l->cycles && l->cycles->count == 1) once.push_back(l);
      for (int r = 0; l->cycles && r < l->cycles->count; ++r) {
        bool known = false;
        for (CycleRecord* c : rings) known = known || c == l->cycles->items[r];
        if (!known) rings.push_back(l->cycles->items[r]);
      }
    }
    // Wanted are the two bonds that belong to one ring each; the envelope must pass through both
    // at this atom.
    if (once.size() != 2 || rings.size() < 2) continue;
    const Ring best = smallestRing(s, graph, walker, once[0], a, once[1]);
    // Two rings sharing just one bond have an outline of exactly the sum less 2, so the strict
    // test asks for a longer shared bridge. In norbornane two five-membered rings share two bonds:
    // the outline is 6, below 5 + 5 - 2 = 8, and is kept. Recording it raises the ring counts of
    // its bonds, so the other bridgehead no longer has two bonds with one ring and does not add it
    // again.
    if (!best.empty() && static_cast<int>(best.size()) < ringSize(rings[0]) + ringSize(rings[1]) - 2 &&
        recordRing(molecule, best))
      ++found;
  }
  return found;
}

// The caller provides one slot per bond. The first bond's atoms go to the two ends of the array,
// and the rest is filled inwards from both sides by bonds that touch the current front or back
// atom. Slots that cannot be filled stay null.
int GetCycleCentersVector(const CycleRecord* ring, CenterRecord** out) {
  const int n = ringSize(ring);
  if (n == 0) return 0;
  for (int i = 0; i < n; ++i) out[i] = nullptr;
  LinkRecord** b = ring->links->items;
  int front = 0, back = n - 1;
  out[front] = b[0]->center1;
  out[back] = b[0]->center2;
  std::vector<char> placed(static_cast<size_t>(n), 0);
  placed[0] = 1;
  int passes = 0;
  bool open = true;
  // Bonds may be stored in any order, so one that touches neither end yet waits for a later pass;
  // the limit of n passes stops the loop when a bond never fits.
  while (open && passes < n) {
    open = false;
    ++passes;
    for (int i = 1; i < n; ++i) {
      if (placed[static_cast<size_t>(i)]) continue;
      CenterRecord* c1 = b[i]->center1;
      CenterRecord* c2 = b[i]->center2;
      // The gap test keeps either end from overwriting an atom already placed by the other.
      if (c1 == out[front] && front + 1 < back) out[++front] = c2;
      else if (c1 == out[back] && back - 1 > front) out[--back] = c2;
      else if (c2 == out[front] && front + 1 < back) out[++front] = c1;
      else if (c2 == out[back] && back - 1 > front) out[--back] = c1;
      else if (front + 1 == back &&
               (c1 == out[front] || c2 == out[front] || c1 == out[back] || c2 == out[back])) {
        // The closing bond joins front and back: nothing left to place.
      } else {
        open = true;
        continue;
      }
      placed[static_cast<size_t>(i)] = 1;
    }
  }
  return !open && passes < n ? 1 : 0;
}

int CycleIntersection(const CycleRecord* a, const CycleRecord* b) {
  int n = 0;
  for (int i = 0; i < ringSize(a); ++i)
    for (int k = 0; k < ringSize(b); ++k)
      if (a->links->items[i] == b->links->items[k]) {
        // The break that follows counts each bond of `a` at most once; two rings fused along one
        // bond give 1.
        ++n;
        break;
      }
  return n;
}

// Looks at shared bonds only, so a ring that meets another in a single atom is still simple.
int CycleIsSimple(const CycleRecord* ring) {
  for (int i = 0; i < ringSize(ring); ++i) {
    const CyclePtrArray* c = ring->links->items[i]->cycles;
    if (c && c->count > 1) return 0;
  }
  return 1;
}

// Starting at center1 means that rings close on arrival at center2. A bond of a lone six-membered
// ring gives 0x01000000; a null bond or one missing an end gives 0. The walk writes marks into the
// records, so two walks must not run on one molecule at once.
std::uint64_t LinkCycleProfile(LinkRecord* bond) {
  std::uint64_t profile = 0;
  if (bond && bond->center1 && bond->center2) profileWalk(bond, bond->center1, 1, profile);
  return profile;
}

void ForceAromatic(MoleculeRecord* m) {
  for (int i = 0; i < m->cycleCount; ++i) m->cycles[i]->system = 0;
  int system = 0;
  for (int i = 0; i < m->cycleCount; ++i) {
    CycleRecord* c = m->cycles[i];
    if (c->system != 0) continue;
    c->system = ++system;
    std::vector<CenterRecord*> group = ringAtoms(c);
    std::vector<CycleRecord*> members = {c};
    // Sweeps again until nothing joins, since a ring added late may touch one that was passed over
    // earlier. One shared atom is enough to join, and `group` holds each atom once so that its
    // electrons are not counted twice.
    for (bool grew = true; grew;) {
      grew = false;
      for (int k = 0; k < m->cycleCount; ++k) {
        CycleRecord* o = m->cycles[k];
        if (o->system != 0) continue;
        const std::vector<CenterRecord*> atoms = ringAtoms(o);
        bool touches = false;
        for (CenterRecord* a : atoms)
          for (CenterRecord* g : group) touches = touches || a == g;
        if (!touches) continue;
        o->system = system;
        members.push_back(o);
        for (CenterRecord* a : atoms) {
          bool known = false;
          for (CenterRecord* g : group) known = known || a == g;
          if (!known) group.push_back(a);
        }
        grew = true;
      }
    }
    // A system refused here, or by its count, still gets a chance ring by ring below. Twelve
    // neutral carbons fail together, as (12 - 2) % 4 is 2, while a six-membered ring among them
    // can pass alone.
    if (highlyConnected(group)) continue;
    Frac electrons;
    if (countElectrons(group, false, electrons) && huckel(electrons))
      for (CycleRecord* r : members)
        for (int k = 0; k < ringSize(r); ++k) r->links->items[k]->type = kLinkAromatic;
  }
  // Retyping a shared bond can change the outcome for a neighbouring ring, so the rings are tested
  // again until a pass changes nothing. Bonds only turn aromatic here and `changed` is set only on
  // a real change, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < m->cycleCount; ++i) {
      CycleRecord* c = m->cycles[i];
      const std::vector<CenterRecord*> atoms = ringAtoms(c);
      if (highlyConnected(atoms)) continue;
      Frac electrons;
      if (!countElectrons(atoms, true, electrons) || !huckel(electrons)) continue;
      for (int k = 0; k < ringSize(c); ++k)
        if (c->links->items[k]->type != kLinkAromatic)
          c->links->items[k]->type = kLinkAromatic, changed = true;
    }
    // Runs after each pass, and so at least once, even when there are no rings or only the system
    // step changed bonds.
    orientLinks(m->mainStructure);
  }
}

}  // namespace qv::molecule
