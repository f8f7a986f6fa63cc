// Bond orders of SMILES bonds written without a symbol, and the hydrogens the organic subset
// implies. Trigonal (lower-case) atoms that still lack a double bond are paired along their
// undecided bonds by a maximum matching, so "c1ccccc1" comes out in Kekule form.
#include <algorithm>
#include <vector>

#include "qv/formats/macromodel.h"
#include "qv/formats/smiles.h"

namespace qv::inline formats {
namespace {

int baseValence(int z) {
  switch (z) {
    case 5: return 3;
    case 6: return 4;
    case 7: case 15: case 33: return 3;
    case 8: case 16: case 34: return 2;
    default: return 0;
  }
}

int chargeOf(const _Center* a) {
  return CenterHasFormalCharge(a) && a->formalCharge.denominator == 1 ? a->formalCharge.numerator : 0;
}

// Valence with the charge: N+ and O+ take one more bond, C+ and C- one fewer.
int effectiveValence(const _Center* a, int v) {
  const int q = chargeOf(a);
  if (a->atomicNumber == 6 || a->atomicNumber == 5) return v - std::abs(q);
  return v + q;
}

bool undecided(const _Link* l) { return l->type == 7 || l->type == 5; }

// A maximum matching over the candidate bonds by augmenting paths (breadth first, no recursion);
// per atom (by scratchIndex) the matched bond or null.
template <class Candidate>
std::vector<_Link*> maximumMatching(const _Structure* s, Candidate candidate) {
  const int n = s->centerCount;
  std::vector<char> needs(static_cast<size_t>(n), 0);
  for (int i = 0; i < s->linkCount; ++i)
    if (candidate(s->links[i])) {
      needs[static_cast<size_t>(s->links[i]->center1->scratchIndex)] = 1;
      needs[static_cast<size_t>(s->links[i]->center2->scratchIndex)] = 1;
    }
  std::vector<_Link*> mate(static_cast<size_t>(n), nullptr);
  auto other = [](const _Link* l, int i) { return static_cast<int>(otherEnd(l, l->center1->scratchIndex == i ? l->center1 : l->center2)->scratchIndex); };
  for (int root = 0; root < n; ++root) {
    if (!needs[static_cast<size_t>(root)] || mate[static_cast<size_t>(root)]) continue;
    std::vector<int> parentAtom(static_cast<size_t>(n), -2);
    std::vector<_Link*> parentLink(static_cast<size_t>(n), nullptr);
    std::vector<int> queue{root};
    parentAtom[static_cast<size_t>(root)] = -1;
    int found = -1;
    for (size_t qi = 0; qi < queue.size() && found < 0; ++qi) {
      const int u = queue[qi];
      const _Center* a = s->centers[u];
      for (int k = 0; k < a->linkCount && found < 0; ++k) {
        _Link* l = a->links[k];
        if (!candidate(l) || l == mate[static_cast<size_t>(u)]) continue;
        const int v = other(l, u);
        if (parentAtom[static_cast<size_t>(v)] != -2) continue;
        parentAtom[static_cast<size_t>(v)] = u;
        parentLink[static_cast<size_t>(v)] = l;
        if (!mate[static_cast<size_t>(v)]) {
          found = v;
        } else {
          const int w = other(mate[static_cast<size_t>(v)], v);
          if (parentAtom[static_cast<size_t>(w)] == -2) {
            parentAtom[static_cast<size_t>(w)] = v;
            parentLink[static_cast<size_t>(w)] = mate[static_cast<size_t>(v)];
            queue.push_back(w);
          }
        }
      }
    }
    // Flip the path: every second bond on it becomes matched.
    for (int v = found; v >= 0 && v != root;) {
      const int u = parentAtom[static_cast<size_t>(v)];
      _Link* l = parentLink[static_cast<size_t>(v)];
      mate[static_cast<size_t>(v)] = l;
      mate[static_cast<size_t>(u)] = l;
      const int up = parentAtom[static_cast<size_t>(u)];
      v = up;
    }
  }
  return mate;
}

}  // namespace

void SetSmilesBondTypes(_Molecule* m, const std::vector<int>& hcount) {
  _Structure* s = m->mainStructure;
  const int n = s->centerCount;
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i;
  // Which trigonal atoms still need a double bond.
  std::vector<char> needs(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const _Center* a = s->centers[i];
    if (a->hybrid != 3) continue;
    int used = 0;
    for (int k = 0; k < a->linkCount; ++k) used += undecided(a->links[k]) ? 1 : std::max(a->links[k]->type, 0);
    const int h = i < static_cast<int>(hcount.size()) && hcount[static_cast<size_t>(i)] > 0 ? hcount[static_cast<size_t>(i)] : 0;
    needs[static_cast<size_t>(i)] = effectiveValence(a, baseValence(a->atomicNumber)) - used - h >= 1;
  }
  auto candidate = [&](const _Link* l) {
    return undecided(l) && l->center1->hybrid == 3 && l->center2->hybrid == 3 &&
           needs[static_cast<size_t>(l->center1->scratchIndex)] && needs[static_cast<size_t>(l->center2->scratchIndex)];
  };
  const std::vector<_Link*> mate = maximumMatching(s, candidate);
  for (int i = 0; i < s->linkCount; ++i) {
    _Link* l = s->links[i];
    if (!undecided(l)) continue;
    const bool matched = mate[static_cast<size_t>(l->center1->scratchIndex)] == l;
    l->type = matched ? 2 : 1;
  }
  // Hydrogens of the organic subset by the lowest valence that holds the bonds; bracket atoms
  // carry their own count.
  static const std::vector<int> kValences[] = {{}, {3}, {4}, {3, 5}, {2}, {3, 5}, {2, 4, 6}, {1}};
  auto valenceRow = [](int z) {
    switch (z) {
      case 5: return 1;
      case 6: return 2;
      case 7: return 3;
      case 8: return 4;
      case 15: return 5;
      case 16: return 6;
      case 9: case 17: case 35: case 53: return 7;
      default: return 0;
    }
  };
  for (int i = 0; i < n; ++i) {
    _Center* a = s->centers[i];
    int h = i < static_cast<int>(hcount.size()) ? hcount[static_cast<size_t>(i)] : 0;
    if (h < 0) {
      int used = 0;
      for (int k = 0; k < a->linkCount; ++k) used += std::max(a->links[k]->type, 0);
      h = 0;
      for (int v : kValences[valenceRow(a->atomicNumber)]) {
        const int ev = effectiveValence(a, v);
        if (ev >= used) {
          h = ev - used;
          break;
        }
      }
    }
    for (int k = 0; k < h; ++k) {
      _Center* hy = insertAtom(m, nullptr, 1, 1, 0, 0, 0, 0);
      if (!hy || !insertLink(m, a, hy, 1)) return;
    }
  }
  // Kinds from the bond orders (there is no geometry yet).
  for (int i = 0; i < s->centerCount; ++i) {
    _Center* a = s->centers[i];
    if (a->hybrid == 7) continue;
    int doubles = 0, triples = 0;
    for (int k = 0; k < a->linkCount; ++k) doubles += a->links[k]->type == 2, triples += a->links[k]->type == 3;
    a->hybrid = a->linkCount <= 1 ? (triples ? 2 : a->linkCount == 1 && a->atomicNumber == 1 ? 1 : doubles ? 3 : a->linkCount ? 4 : 0)
              : triples || doubles > 1 ? 2 : doubles ? 3 : 4;
  }
}

}  // namespace qv::inline formats

namespace qv::inline formats {

std::vector<int> KekuleOrders(const _Structure* s) {
  std::vector<int> orders(static_cast<size_t>(s ? s->linkCount : 0));
  if (!s) return orders;
  const int n = s->centerCount;
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i;
  // Atoms of aromatic bonds that still have room for one double bond.
  std::vector<char> room(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const _Center* a = s->centers[i];
    int used = 0, arom = 0, dbl = 0;
    for (int k = 0; k < a->linkCount; ++k) {
      const int t = a->links[k]->type;
      arom += t == 5, dbl += t == 2;
      used += t == 5 ? 1 : std::max(t, 0);
    }
    room[static_cast<size_t>(i)] = arom > 0 && dbl == 0 && effectiveValence(a, baseValence(a->atomicNumber)) - used >= 1;
  }
  const auto mate = maximumMatching(s, [&](const _Link* l) {
    return l->type == 5 && room[static_cast<size_t>(l->center1->scratchIndex)] && room[static_cast<size_t>(l->center2->scratchIndex)];
  });
  for (int i = 0; i < s->linkCount; ++i) {
    const _Link* l = s->links[i];
    orders[static_cast<size_t>(i)] = l->type != 5 ? l->type : mate[static_cast<size_t>(l->center1->scratchIndex)] == l ? 2 : 1;
  }
  return orders;
}

}  // namespace qv::inline formats

namespace qv::inline formats {

void SetAtomTypes(_Molecule* m) {
  _Structure* s = m->mainStructure;
  if (!s) return;
  for (int i = 0; i < s->centerCount; ++i) {
    _Center* a = s->centers[i];
    if (a->hybrid != 0) continue;
    int singles = 0, doubles = 0, triples = 0, aromatic = 0, undecided = 0;
    for (int k = 0; k < a->linkCount; ++k) {
      const int t = a->links[k]->type;
      singles += t == 1, doubles += t == 2, triples += t == 3, aromatic += t == 5, undecided += t == 7;
    }
    const bool onlySingles = singles == a->linkCount;
    int kind = 4;
    switch (a->atomicNumber) {
      case 1: kind = onlySingles && singles == 1 ? 1 : 4; break;
      case 5: case 8: kind = 3; break;
      case 6: kind = triples ? 2 : doubles || aromatic ? 3 : 4; break;
      case 7:
        if (doubles || aromatic) {
          kind = 3;
        } else if (undecided == 0 && onlySingles && CenterIsInCycle(a)) {
          // A ring nitrogen is trigonal unless its ring already holds an atom of another kind.
          kind = 3;
          const _Cycle* ring = CenterIsInCycle(a);
          std::vector<_Center*> atoms(static_cast<size_t>(ring->links->count));
          if (GetCycleCentersVector(ring, atoms.data()))
            for (const _Center* r : atoms)
              if (r && r->hybrid != 0 && r->hybrid != 3) kind = 4;
        }
        break;
      case 9: case 17: case 35: case 53: kind = 1; break;
      case 16: kind = onlySingles && singles == 2 ? 3 : 4; break;
      default: break;
    }
    a->hybrid = kind;
  }
}

}  // namespace qv::inline formats
