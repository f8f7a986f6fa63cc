// Atom-by-atom matching of query fragments along a depth-first walk, and the screening profile.
#include "qv/namedb/match.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::namedb {

using molecule::CenterRecord;
using molecule::LinkRecord;
using molecule::MoleculeRecord;
using molecule::StructureRecord;

namespace {

CenterRecord* partner(const CenterRecord* a) { return reinterpret_cast<CenterRecord*>(a->scratchIndex); }
void pair(CenterRecord* q, CenterRecord* t) {
  q->scratchIndex = reinterpret_cast<std::intptr_t>(t);
  t->scratchIndex = reinterpret_cast<std::intptr_t>(q);
}
void unpair(CenterRecord* q) {
  if (CenterRecord* t = partner(q)) t->scratchIndex = 0;
  q->scratchIndex = 0;
}
bool isOpen(const CenterRecord* a) { return (a->flags & molecule::kCenterOpenValence) != 0; }

bool sameKind(const CenterRecord* a, const CenterRecord* b) {
  return a->atomicNumber == b->atomicNumber && molecule::GetCenterBondProfile(a) == molecule::GetCenterBondProfile(b);
}

// Every matched neighbour of a (open valences aside) has its partner bonded to b by the same type.
bool checkMatch(const CenterRecord* a, const CenterRecord* b) {
  for (int k = 0; k < a->linkCount; ++k) {
    const LinkRecord* l = a->links[k];
    const CenterRecord* o = molecule::otherEnd(l, a);
    if (!o || isOpen(o)) continue;
    const CenterRecord* p = partner(o);
    if (!p) continue;
    const LinkRecord* m = molecule::GetCenterNeighborLink(b, p);
    if (!m || m->type != l->type) return false;
  }
  return true;
}

struct Walk {
  std::vector<CenterRecord*> atoms;
  StructureRecord* fragment;
  bool inFragment(const CenterRecord* a) const { return !fragment || a->fragment == fragment; }
};

// A depth-first tour: every entry after the first is bonded to the one before it.
void walkFragment(CenterRecord* atom, Walk& walk, const std::vector<CenterRecord*>* members) {
  atom->visitMark = 1;
  walk.atoms.push_back(atom);
  for (int k = 0; k < atom->linkCount; ++k) {
    CenterRecord* o = molecule::otherEnd(atom->links[k], atom);
    if (!o || isOpen(o) || o->visitMark || !walk.inFragment(o)) continue;
    if (members && std::find(members->begin(), members->end(), o) == members->end()) continue;
    walkFragment(o, walk, members);
    walk.atoms.push_back(atom);
  }
}

int walkMatch(int index, const Walk& walk, CenterRecord* target, int& remaining) {
  const int length = static_cast<int>(walk.atoms.size());
  pair(walk.atoms[static_cast<size_t>(index)], target);
  int i = index;
  while (i < length && partner(walk.atoms[static_cast<size_t>(i)])) ++i;
  if (i == length) {
    if (--remaining == 0) return length;
    unpair(walk.atoms[static_cast<size_t>(index)]);
    return index;
  }
  CenterRecord* want = walk.atoms[static_cast<size_t>(i)];
  CenterRecord* from = partner(walk.atoms[static_cast<size_t>(i - 1)]);
  for (int k = 0; from && k < from->linkCount; ++k) {
    CenterRecord* n = molecule::otherEnd(from->links[k], from);
    if (!n || partner(n) || !sameKind(n, want) || !checkMatch(n, want) || !checkMatch(want, n)) continue;
    if (walkMatch(i, walk, n, remaining) == length) return length;
  }
  unpair(walk.atoms[static_cast<size_t>(index)]);
  return index;
}

int ranged(StructureRecord* target, CenterRecord* const* query, int queryCount, StructureRecord* fragment,
           MatchState in, bool wrap, MatchState* out, const std::vector<CenterRecord*>* members) {
  *out = MatchState{};
  if (in.ordinal <= 0 || in.start < 0 || in.start >= target->centerCount) return 0;
  auto clearPartners = [&] {
    for (int i = 0; i < target->centerCount; ++i) target->centers[i]->scratchIndex = 0;
    for (int i = 0; i < queryCount; ++i) query[i]->scratchIndex = 0;
  };
  clearPartners();
  for (int i = 0; i < queryCount; ++i) query[i]->visitMark = 0;
  Walk walk{{}, fragment};
  for (int i = 0; i < queryCount; ++i)
    if (walk.inFragment(query[i]) && !isOpen(query[i])) {
      walkFragment(query[i], walk, members);
      break;
    }
  for (int i = 0; i < queryCount; ++i) query[i]->visitMark = 0;
  if (walk.atoms.empty()) return 0;
  const int length = static_cast<int>(walk.atoms.size());
  int remaining = in.ordinal;
  auto tryRange = [&](int from, int to) {
    for (int c = from; c < to; ++c) {
      CenterRecord* atom = target->centers[c];
      if (!sameKind(atom, walk.atoms[0])) continue;
      const int r = remaining;
      if (walkMatch(0, walk, atom, remaining) == length) {
        *out = MatchState{c, r};
        return true;
      }
      clearPartners();
    }
    return false;
  };
  if (tryRange(in.start, target->centerCount)) return 1;
  if (wrap && tryRange(0, in.start)) return 1;
  return 0;
}

int matchMulti(StructureRecord* target, StructureRecord* query, StructureRecord* fragment,
               std::vector<CenterRecord*>& used) {
  if (!fragment) return 1;
  MatchState at{0, 1};
  for (;;) {
    MatchState found;
    if (!ranged(target, query->centers, query->centerCount, fragment, at, false, &found, nullptr)) return 0;
    at = MatchState{found.start, found.ordinal + 1};
    std::vector<CenterRecord*> mine, partners;
    for (int i = 0; i < query->centerCount; ++i)
      if (CenterRecord* p = partner(query->centers[i])) mine.push_back(query->centers[i]), partners.push_back(p);
    bool overlap = false;
    for (CenterRecord* p : partners) overlap = overlap || std::find(used.begin(), used.end(), p) != used.end();
    if (overlap) continue;
    const size_t before = used.size();
    used.insert(used.end(), partners.begin(), partners.end());
    const int deeper = matchMulti(target, query, fragment->nextFragment, used);
    used.resize(before);
    if (!deeper) continue;
    for (size_t k = 0; k < mine.size(); ++k) pair(mine[k], partners[k]);
    return 1;
  }
}

struct ProfileLibrary {
  MoleculeRecord molecule{};
  std::vector<std::vector<CenterRecord*>> fragments;
  std::mutex mutex;
  ProfileLibrary() {
    if (molecule::initMolecule(&molecule, 1) != 0) return;
    molecule::LoadDBProfileFragments(&molecule);
    const molecule::ProfileFragment* f = molecule::profileFragments();
    for (int k = 0; k < 40; ++k) fragments.emplace_back(f[k].atoms, f[k].atoms + f[k].atomCount);
  }
};

ProfileLibrary& library() {
  static ProfileLibrary* lib = new ProfileLibrary;  // lives as long as the process
  return *lib;
}

}  // namespace

int MatchSegment(StructureRecord* target, CenterRecord* const* queryAtoms, int queryCount, StructureRecord* fragment,
                 MatchState in, bool wrap, MatchState* out) {
  return ranged(target, queryAtoms, queryCount, fragment, in, wrap, out, nullptr);
}

int MatchSegment(StructureRecord* target, StructureRecord* query) {
  if (!target || !query) return 0;
  MoleculeRecord* m = query->molecule;
  std::vector<CenterRecord*> used;
  StructureRecord* first = m ? m->fragments : nullptr;
  if (!first || query->centerCount == 0) return 1;
  if (target->centerCount == 0) return 0;
  return matchMulti(target, query, first, used);
}

std::uint64_t FragmentProfile(StructureRecord* structure) {
  std::uint64_t p = 0;
  if (!structure) return 0;
  ProfileLibrary& lib = library();
  {
    std::lock_guard<std::mutex> lock(lib.mutex);
    for (size_t k = 0; k < lib.fragments.size() && k < 64; ++k) {
      std::vector<CenterRecord*>& atoms = lib.fragments[k];
      if (atoms.empty() || structure->centerCount == 0) continue;
      MatchState found;
      if (ranged(structure, atoms.data(), static_cast<int>(atoms.size()), nullptr, MatchState{0, 1}, false, &found,
                 &atoms))
        p |= std::uint64_t{1} << k;
      for (CenterRecord* a : atoms) a->scratchIndex = 0;
    }
  }
  for (int i = 0; i < structure->centerCount; ++i) {
    const CenterRecord* a = structure->centers[i];
    structure->centers[i]->scratchIndex = 0;
    if (a->hybrid == 7) continue;
    const int z = a->atomicNumber;
    if (z == 5) p |= std::uint64_t{1} << 58;
    else if (z == 7) p |= std::uint64_t{1} << 59;
    else if (z == 8) p |= std::uint64_t{1} << 60;
    else if (z == 9) p |= std::uint64_t{1} << 61;
    else if (z >= 10 && z <= 17) p |= std::uint64_t{1} << 62;
    else if (z >= 18) p |= std::uint64_t{1} << 63;
  }
  return p;
}

double PrepareQuery(MoleculeRecord* query) {
  StructureRecord* s = query->mainStructure;
  if (!s) return 0;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    if (isOpen(a) && !(a->flags & molecule::kCenterSearch)) a->flags &= ~molecule::kCenterOpenValence;
  }
  for (int i = 0; i < s->centerCount; ++i)
    if (isOpen(s->centers[i])) s->centers[i]->atomicNumber = -1;
  // Only matched atoms bound the target's weight: a wildcard may sit on an atom another fragment
  // matches (two rings in biphenyl), so its own weight is left out.
  return molecule::MolecularWeight(query);
}

int CopyStructure(const MoleculeRecord* from, MoleculeRecord* to) {
  const StructureRecord* s = from->mainStructure;
  if (!s) return 0;
  std::vector<CenterRecord*> made(static_cast<size_t>(s->centerCount), nullptr);
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    CenterRecord* c = molecule::insertAtom(to, a->shortLabel, a->atomicNumber, a->hybrid,
                                           (a->flags & molecule::kCenterOpenValence) ? 1 : 0, a->x, a->y, a->z);
    if (!c) return -108;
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
    if (a && b && !molecule::insertLink(to, a, b, l->type)) return -108;
  }
  molecule::verifyFragments(to);
  return 0;
}

}  // namespace qv::namedb
