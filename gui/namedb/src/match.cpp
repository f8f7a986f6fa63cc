// Atom-by-atom matching of query fragments along a depth-first walk, and the screening profile.
// Both sides are first copied into compact graphs: a database scan matches each candidate's graph,
// parsed once, against every later query, and matching touches no molecule record.
#include "qv/namedb/match.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::namedb {

using molecule::CenterRecord;
using molecule::LinkRecord;
using molecule::MoleculeRecord;
using molecule::StructureRecord;

// Atoms and bonds refer to each other by index, and the bonds of all atoms share one flat array.
// Atom a owns the slice that begins at firstBond and holds bondCount entries, so a link between
// two atoms appears once in each atom's slice.
struct MatchGraph {
  struct Atom {
    int atomicNumber;
    unsigned profile;
    bool open;
    // Only compared for identity during a walk over the query side, never followed through the
    // graph.
    const StructureRecord* fragment;
    int firstBond, bondCount;
  };
  struct Bond {
    int other;  // -1: a bond without a far end
    int type;
  };
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  int listed = 0;                      // atoms[0, listed) are the ones asked for, in their order
  std::vector<CenterRecord*> records;  // where partners are written back; empty once cached

  const Bond* bondsOf(int a) const { return bonds.data() + atoms[static_cast<size_t>(a)].firstBond; }
  int bondCount(int a) const { return atoms[static_cast<size_t>(a)].bondCount; }
  bool open(int a) const { return atoms[static_cast<size_t>(a)].open; }
  // The first bond between a and b, as the molecule's own look-up finds it.
  const Bond* bondBetween(int a, int b) const {
    // b must be a real index: -1 would find a bond without a far end. checkMatch skips unpaired
    // atoms before it asks.
    const Bond* first = bondsOf(a);
    for (int k = 0; k < bondCount(a); ++k)
      if (first[k].other == b) return first + k;
    return nullptr;
  }
};

namespace {

bool isOpen(const CenterRecord* a) { return (a->flags & molecule::kCenterOpenValence) != 0; }

// The listed atoms and every atom their bonds reach, so a walk may leave the list as the records'
// own links would.
MatchGraph buildGraph(CenterRecord* const* listed, int count) {
  MatchGraph g;
  std::unordered_map<const CenterRecord*, int> index;
  // An alias for g.records, so the order in which atoms are discovered is also the order of the
  // records and, below, of g.atoms.
  std::vector<CenterRecord*>& order = g.records;
  order.reserve(static_cast<size_t>(count));
  // Gives a record its index, appending it on first sight; a record listed twice keeps its first
  // index and is counted once.
  auto add = [&](CenterRecord* a) {
    auto [it, fresh] = index.emplace(a, static_cast<int>(order.size()));
    if (fresh) order.push_back(a);
    return it->second;
  };
  for (int i = 0; i < count; ++i) add(listed[i]);
  // Has to be taken here, before the next loop appends atoms that were merely reached. Listing
  // only the first carbon of C-C-O gives listed = 1 and three atoms in the end.
  g.listed = static_cast<int>(order.size());
  // order grows while this runs, hence the index and the fresh size() each round; iterators would
  // be invalidated. The loop ends once every reachable atom has been expanded.
  for (size_t i = 0; i < order.size(); ++i) {
    CenterRecord* a = order[i];
    // firstBond is the size of g.bonds before this atom's own bonds are pushed, so the atom must
    // be built ahead of the inner loop.
    MatchGraph::Atom atom{a->atomicNumber, molecule::GetCenterBondProfile(a), isOpen(a),
                          a->fragment,     static_cast<int>(g.bonds.size()),  a->linkCount};
    for (int k = 0; k < a->linkCount; ++k) {
      const LinkRecord* l = a->links[k];
      CenterRecord* o = molecule::otherEnd(l, a);
      // A link without a far end still takes an entry, which keeps the slice as long as linkCount.
      g.bonds.push_back({o ? add(o) : -1, l->type});
    }
    g.atoms.push_back(atom);
  }
  return g;
}

// Two arrays that mirror each other: query[q] == t exactly when target[t] == q. The search needs
// both directions, one to find partners and one to see whether a target atom is taken.
struct Pairing {
  std::vector<int> query, target;  // partner index or -1
  Pairing(const MatchGraph& q, const MatchGraph& t) : query(q.atoms.size(), -1), target(t.atoms.size(), -1) {}
  // Does not release earlier partners, so both atoms must be free or the two arrays stop agreeing.
  void pair(int q, int t) { query[static_cast<size_t>(q)] = t, target[static_cast<size_t>(t)] = q; }
  void unpair(int q) {
    // A reference into query: the target side has to be cleared through it before it is
    // overwritten with -1. Unpairing a free atom does nothing.
    int& t = query[static_cast<size_t>(q)];
    if (t >= 0) target[static_cast<size_t>(t)] = -1;
    t = -1;
  }
  void clear() {
    std::fill(query.begin(), query.end(), -1);
    std::fill(target.begin(), target.end(), -1);
  }
};

bool sameKind(const MatchGraph::Atom& a, const MatchGraph::Atom& b) {
  return a.atomicNumber == b.atomicNumber && a.profile == b.profile;
}

// Every matched neighbour of a (open valences aside) has its partner bonded to b by the same type.
bool checkMatch(const MatchGraph& ga, const std::vector<int>& partnerOfA, int a, const MatchGraph& gb,
                int b) {
  const MatchGraph::Bond* bonds = ga.bondsOf(a);
  for (int k = 0; k < ga.bondCount(a); ++k) {
    const int o = bonds[k].other;
    if (o < 0 || ga.open(o)) continue;
    const int p = partnerOfA[static_cast<size_t>(o)];
    // An unpaired neighbour proves nothing yet; this bond is checked when that neighbour is itself
    // about to be paired.
    if (p < 0) continue;
    const MatchGraph::Bond* m = gb.bondBetween(b, p);
    if (!m || m->type != bonds[k].type) return false;
  }
  return true;
}

struct Walk {
  std::vector<int> atoms;
  const StructureRecord* fragment;
  int members;  // > 0: only the graph's first `members` atoms may be walked
  bool allowed(const MatchGraph& g, int a) const {
    return (!fragment || g.atoms[static_cast<size_t>(a)].fragment == fragment) &&
           (members <= 0 || a < members);
  }
};

// A depth-first tour: every entry after the first is bonded to the one before it.
void walkFragment(const MatchGraph& g, int atom, Walk& walk, std::vector<char>& seen) {
  // Marked before the recursion, so a ring ends the tour instead of looping. The closing bond is
  // no step of the walk; checkMatch tests it.
  seen[static_cast<size_t>(atom)] = 1;
  walk.atoms.push_back(atom);
  const MatchGraph::Bond* bonds = g.bondsOf(atom);
  for (int k = 0; k < g.bondCount(atom); ++k) {
    const int o = bonds[k].other;
    if (o < 0 || g.open(o) || seen[static_cast<size_t>(o)] || !walk.allowed(g, o)) continue;
    walkFragment(g, o, walk, seen);
    // Stepping back onto this atom keeps the next branch adjacent to the entry before it. A centre
    // A with neighbours B and C gives A B A C A; n atoms give 2n-1 entries.
    walk.atoms.push_back(atom);
  }
}

// Backtracking search that lays the walk over the target one atom at a time. remaining counts down
// complete matches and persists between calls to extend, so a search can pass over earlier matches
// and stop at the wanted one.
struct Matcher {
  const MatchGraph& query;
  const MatchGraph& target;
  const Walk& walk;
  Pairing& pairs;
  int remaining;

  int partner(int queryAtom) const { return pairs.query[static_cast<size_t>(queryAtom)]; }

  // Pairs the walk entry at index with targetAtom, then tries to place the rest. Returns the
  // walk's length on success, leaving all pairs in place, or index on failure with its own pair
  // undone. index is always below the length, so the two results cannot be confused.
  int extend(int index, int targetAtom) {
    const int length = static_cast<int>(walk.atoms.size());
    pairs.pair(walk.atoms[static_cast<size_t>(index)], targetAtom);
    // Skips entries already paired, such as the steps back to a branch point. The entry at index
    // was paired just above, so i ends at least one past it and i - 1 is valid.
    int i = index;
    while (i < length && partner(walk.atoms[static_cast<size_t>(i)]) >= 0) ++i;
    if (i == length) {
      // A complete match that is not yet the wanted one is reported as a failure, which makes the
      // callers backtrack to the next. With remaining at 3, two matches are dropped and the third
      // returns length.
      if (--remaining == 0) return length;
      pairs.unpair(walk.atoms[static_cast<size_t>(index)]);
      return index;
    }
    const int want = walk.atoms[static_cast<size_t>(i)];
    // The entry before the first unpaired one is paired and bonded to it, so only the bonds of its
    // partner can supply candidates.
    const int from = partner(walk.atoms[static_cast<size_t>(i - 1)]);
    const MatchGraph::Atom& wanted = query.atoms[static_cast<size_t>(want)];
    const MatchGraph::Bond* bonds = target.bondsOf(from);
    for (int k = 0; k < target.bondCount(from); ++k) {
      const int n = bonds[k].other;
      // Both checkMatch directions are needed: the query's bonds must exist in the target, and
      // target bonds between matched atoms must exist in the query. A three-atom chain therefore
      // does not fit onto a three-membered ring.
      if (n < 0 || pairs.target[static_cast<size_t>(n)] >= 0 ||
          !sameKind(target.atoms[static_cast<size_t>(n)], wanted) ||
          !checkMatch(target, pairs.target, n, query, want) ||
          !checkMatch(query, pairs.query, want, target, n))
        continue;
      if (extend(i, n) == length) return length;
    }
    pairs.unpair(walk.atoms[static_cast<size_t>(index)]);
    return index;
  }
};

// One fragment of the query (every atom when fragment is null) from target atom in.start on.
int ranged(const MatchGraph& target, int targetCount, const MatchGraph& query,
           const StructureRecord* fragment, MatchState in, bool wrap, MatchState* out, bool membersOnly,
           Pairing& pairs) {
  *out = MatchState{};
  pairs.clear();
  // An ordinal of zero or less would never count down to exactly 0 in extend, so it is refused
  // here. An empty target fails the range test as well.
  if (in.ordinal <= 0 || in.start < 0 || in.start >= targetCount) return 0;
  Walk walk{{}, fragment, membersOnly ? query.listed : 0};
  std::vector<char> seen(query.atoms.size(), 0);
  for (int i = 0; i < query.listed; ++i)
    if ((!fragment || query.atoms[static_cast<size_t>(i)].fragment == fragment) && !query.open(i)) {
      walkFragment(query, i, walk, seen);
      break;
    }
  // A fragment with nothing but open valences has no walk and counts as not found.
  if (walk.atoms.empty()) return 0;
  const int length = static_cast<int>(walk.atoms.size());
  // One Matcher serves both ranges below, so matches counted before the wrap still count after it.
  Matcher m{query, target, walk, pairs, in.ordinal};
  const MatchGraph::Atom& head = query.atoms[static_cast<size_t>(walk.atoms[0])];
  auto tryRange = [&](int from, int to) {
    for (int c = from; c < to; ++c) {
      if (!sameKind(target.atoms[static_cast<size_t>(c)], head)) continue;
      // What is still wanted on reaching atom c is also the match's rank among those starting at
      // c. With ordinal 5 and two matches from atom 0, a hit from atom 3 reports {3, 3}, and
      // passing that back in finds the same match.
      const int r = m.remaining;
      if (m.extend(0, c) == length) {
        *out = MatchState{c, r};
        return true;
      }
      pairs.clear();
    }
    return false;
  };
  if (tryRange(in.start, targetCount)) return 1;
  // Stops short of in.start, so no start atom is tried twice.
  if (wrap && tryRange(0, in.start)) return 1;
  return 0;
}

// Fragments from `fragment` on, each on atoms no earlier one took; the union of their pairs on success.
int matchMulti(const MatchGraph& target, int targetCount, const MatchGraph& query,
               const StructureRecord* fragment, std::vector<int>& used, Pairing& result) {
  // Past the last fragment everything has been placed, which ends the recursion with success.
  if (!fragment) return 1;
  Pairing pairs(query, target);
  MatchState at{0, 1};
  for (;;) {
    MatchState found;
    if (!ranged(target, targetCount, query, fragment, at, false, &found, false, pairs)) return 0;
    // Resumes at the same start atom with the next rank, replaying its earlier matches. After {3,
    // 2} comes {3, 3}: the third match from atom 3 or, if it has only two, the first from a later
    // atom.
    at = MatchState{found.start, found.ordinal + 1};
    std::vector<int> mine, partners;
    for (size_t i = 0; i < pairs.query.size(); ++i)
      if (pairs.query[i] >= 0) mine.push_back(static_cast<int>(i)), partners.push_back(pairs.query[i]);
    bool overlap = false;
    for (int p : partners) overlap = overlap || std::find(used.begin(), used.end(), p) != used.end();
    // at has already moved on, so continue tries this fragment's next match; the loop ends when
    // ranged finds no more.
    if (overlap) continue;
    const size_t before = used.size();
    used.insert(used.end(), partners.begin(), partners.end());
    const int deeper = matchMulti(target, targetCount, query, fragment->nextFragment, used, result);
    // Restored whether or not the deeper fragments fitted, so the caller gets used back as it
    // passed it.
    used.resize(before);
    if (!deeper) continue;
    // Reached only once all later fragments are placed, so a failed search leaves result
    // untouched. The atoms excluded through used keep the fragments' pairs from colliding.
    for (size_t k = 0; k < mine.size(); ++k) result.pair(mine[k], partners[k]);
    return 1;
  }
}

MatchGraph structureGraph(StructureRecord* s) { return buildGraph(s->centers, s->centerCount); }

// Partners written both ways into scratchIndex, every other atom of either side cleared.
void writePartners(const MatchGraph& target, const MatchGraph& query, const Pairing& pairs) {
  // Needs graphs that still hold their records, not cached ones. Clearing comes first so that
  // partners from an earlier match cannot linger.
  for (CenterRecord* a : target.records) a->scratchIndex = 0;
  for (CenterRecord* a : query.records) a->scratchIndex = 0;
  for (size_t i = 0; i < pairs.query.size(); ++i) {
    const int t = pairs.query[i];
    if (t < 0) continue;
    CenterRecord* q = query.records[i];
    CenterRecord* p = target.records[static_cast<size_t>(t)];
    q->scratchIndex = reinterpret_cast<std::intptr_t>(p);
    p->scratchIndex = reinterpret_cast<std::intptr_t>(q);
  }
}

struct ProfileLibrary {
  MoleculeRecord molecule{};
  std::vector<MatchGraph> fragments;
  ProfileLibrary() {
    // If this fails the list stays empty and FragmentProfile sets no fragment bits.
    if (molecule::initMolecule(&molecule, 1) != 0) return;
    molecule::LoadDBProfileFragments(&molecule);
    const molecule::ProfileFragment* f = molecule::profileFragments();
    // The position in this list becomes the bit number in FragmentProfile, so empty entries are
    // kept too and the order matters.
    for (int k = 0; k < 40; ++k) {
      fragments.push_back(buildGraph(f[k].atoms, f[k].atomCount));
      fragments.back().records.clear();
    }
  }
};

const ProfileLibrary& library() {
  static const ProfileLibrary* lib = new ProfileLibrary;  // lives as long as the process
  return *lib;
}

}  // namespace

void MatchGraphDeleter::operator()(const MatchGraph* g) const { delete g; }

MatchGraphPtr MakeMatchGraph(StructureRecord* structure) {
  if (!structure) return nullptr;
  auto* g = new MatchGraph(structureGraph(structure));
  // Without records the graph no longer points at the atoms it was built from, and its bonds and
  // kinds are plain copies. Such a graph can serve as a target but not for writing partners back.
  g->records.clear();
  g->records.shrink_to_fit();
  return MatchGraphPtr(g);
}

int MatchSegment(StructureRecord* target, CenterRecord* const* queryAtoms, int queryCount, StructureRecord* fragment,
                 MatchState in, bool wrap, MatchState* out) {
  const MatchGraph t = structureGraph(target);
  const MatchGraph q = buildGraph(queryAtoms, queryCount);
  Pairing pairs(q, t);
  const int found = ranged(t, target->centerCount, q, fragment, in, wrap, out, false, pairs);
  // Also runs when nothing was found: pairs is empty then, and the partners on both sides end up
  // zero.
  writePartners(t, q, pairs);
  return found;
}

int MatchSegment(const MatchGraph& target, StructureRecord* query) {
  MoleculeRecord* m = query ? query->molecule : nullptr;
  StructureRecord* first = m ? m->fragments : nullptr;
  // A query with no atoms or fragments restricts nothing, so it matches every target, even an
  // empty one; hence the test precedes the one on target.listed.
  if (!first || query->centerCount == 0) return 1;
  if (target.listed == 0) return 0;
  const MatchGraph q = structureGraph(query);
  // Filled by matchMulti but not read here: a cached target has no records to take partners.
  Pairing result(q, target);
  std::vector<int> used;
  return matchMulti(target, target.listed, q, first, used, result);
}

int MatchSegment(StructureRecord* target, StructureRecord* query) {
  // This and the two early returns below leave scratchIndex as it was; from the graph building on,
  // it is rewritten on success and failure alike.
  if (!target || !query) return 0;
  MoleculeRecord* m = query->molecule;
  StructureRecord* first = m ? m->fragments : nullptr;
  if (!first || query->centerCount == 0) return 1;
  if (target->centerCount == 0) return 0;
  const MatchGraph t = structureGraph(target);
  const MatchGraph q = structureGraph(query);
  Pairing result(q, t);
  std::vector<int> used;
  const int found = matchMulti(t, target->centerCount, q, first, used, result);
  writePartners(t, q, result);
  return found;
}

std::uint64_t FragmentProfile(StructureRecord* structure) {
  std::uint64_t p = 0;
  if (!structure) return 0;
  const ProfileLibrary& lib = library();
  if (structure->centerCount > 0) {
    const MatchGraph target = structureGraph(structure);
    // Bit k stands for library entry k, so the 40 entries take bits 0 to 39, clear of the element
    // bits from 58 up. The limit of 64 keeps the shift defined.
    for (size_t k = 0; k < lib.fragments.size() && k < 64; ++k) {
      const MatchGraph& fragment = lib.fragments[k];
      if (fragment.listed == 0) continue;
      Pairing pairs(fragment, target);
      MatchState found;
      // Asks for the first match from atom 0. membersOnly confines the walk to the atoms the
      // library entry lists, although its graph also holds neighbours reached by their bonds.
      if (ranged(target, structure->centerCount, fragment, nullptr, MatchState{0, 1}, false, &found, true,
                 pairs))
        p |= std::uint64_t{1} << k;
    }
  }
  for (int i = 0; i < structure->centerCount; ++i) {
    const CenterRecord* a = structure->centers[i];
    if (a->hybrid == 7) continue;
    const int z = a->atomicNumber;
    // One bit per element or range, however many atoms share it: z = 17 sets bit 62, z = 35 sets
    // bit 63, and carbon (6) sets none.
    if (z == 5) p |= std::uint64_t{1} << 58;
    else if (z == 7) p |= std::uint64_t{1} << 59;
    else if (z == 8) p |= std::uint64_t{1} << 60;
    else if (z == 9) p |= std::uint64_t{1} << 61;
    else if (z >= 10 && z <= 17) p |= std::uint64_t{1} << 62;
    else if (z >= 18) p |= std::uint64_t{1} << 63;
  }
  return p;
}

// Changes the query in place and returns its molecular weight, or 0 when there is no main
// structure.
double PrepareQuery(MoleculeRecord* query) {
  StructureRecord* s = query->mainStructure;
  if (!s) return 0;
  // The builder's free valences are hydrogens without an element (0), and a drawn ring is a
  // Kekule one: as the candidates are read (hydrogens, aromatic rings), so the query is too, or
  // benzene would not even find itself.
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    // Open valences flagged kCenterSearch stay open as wildcards; the others become ordinary atoms
    // that the walk must match.
    if (isOpen(a) && !(a->flags & molecule::kCenterSearch)) {
      a->flags &= ~molecule::kCenterOpenValence;
      if (a->atomicNumber == 0) a->atomicNumber = 1;
    }
  }
  molecule::GrowCycles(query);
  molecule::ForceAromatic(query);
  for (int i = 0; i < s->centerCount; ++i)
    if (isOpen(s->centers[i])) s->centers[i]->atomicNumber = -1;
  // Only matched atoms bound the target's weight: a wildcard may sit on an atom another fragment
  // matches (two rings in biphenyl), so its own weight is left out.
  return molecule::MolecularWeight(query);
}

// Adds the main structure's atoms and links to whatever `to` already holds. Returns 0, also when
// there is nothing to copy, or -108 when an insertion fails, in which case the atoms and links
// added so far remain in `to`.
int CopyStructure(const MoleculeRecord* from, MoleculeRecord* to) {
  const StructureRecord* s = from->mainStructure;
  if (!s) return 0;
  // made[i] is the copy of s->centers[i]; the link loop relies on this to translate ends.
  std::vector<CenterRecord*> made(static_cast<size_t>(s->centerCount), nullptr);
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    CenterRecord* c = molecule::insertAtom(to, a->shortLabel, a->atomicNumber, a->hybrid,
                                           (a->flags & molecule::kCenterOpenValence) ? 1 : 0, a->x, a->y, a->z);
    if (!c) return -108;
    // insertAtom is told only about the open valence, so the full set of flags is copied
    // afterwards.
    c->flags = a->flags;
    c->formalCharge = a->formalCharge;
    made[static_cast<size_t>(i)] = c;
  }
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    CenterRecord *a = nullptr, *b = nullptr;
    for (int k = 0; k < s->centerCount; ++k) {
      if (s->centers[k] == l->center1) a = made[static_cast<size_t>(k)];
      if (s->centers[k] == l->center2) b = made[static_cast<size_t>(k)];
    }
    // A link with an end outside the centre list is skipped without an error; only a failed
    // insertion stops the copy.
    if (a && b && !molecule::insertLink(to, a, b, l->type)) return -108;
  }
  // Fragment membership is not copied above, so this runs once all atoms and links are in place.
  molecule::verifyFragments(to);
  return 0;
}

}  // namespace qv::namedb
