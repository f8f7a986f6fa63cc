// Bond orders of SMILES bonds written without a symbol, by the pattern rules of the atoms at
// either end after whole aromatic rings and ring systems are marked by their pi electrons, and
// the hydrogens the organic subset implies.
#include <algorithm>
#include <vector>

#include "qv/formats/macromodel.h"
#include "qv/formats/smiles.h"

#include <cmath>
#include <string>

using qv::molecule::CenterRecord;
using qv::molecule::CycleRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

namespace qv::formats {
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

// No atom carries more than 16 charges; a file's larger number would overflow the valence sums.
int chargeOf(const CenterRecord* a) {
  return CenterHasFormalCharge(a) && a->formalCharge.denominator == 1 ? std::clamp(a->formalCharge.numerator, -16, 16)
                                                                      : 0;
}

// Valence with the charge: N+ and O+ take one more bond, C+ and C- one fewer.
int effectiveValence(const CenterRecord* a, int v) {
  const int q = chargeOf(a);
  if (a->atomicNumber == 6 || a->atomicNumber == 5) return v - std::abs(q);
  return v + q;
}

// An atom of aromatic bonds and no double bond that, its aromatic bonds counted single and its
// hydrogens given, still has room for one double bond.
bool roomForDouble(const CenterRecord* a, int hydrogens) {
  int used = 0, arom = 0, dbl = 0;
  for (int k = 0; k < a->linkCount; ++k) {
    const int t = a->links[k]->type;
    arom += t == 5, dbl += t == 2;
    used += t == 5 ? 1 : std::max(t, 0);
  }
  return arom > 0 && dbl == 0 && effectiveValence(a, baseValence(a->atomicNumber)) - used - hydrogens >= 1;
}

// A maximum matching over the candidate bonds by augmenting paths (breadth first, no recursion);
// per atom (by scratchIndex) the matched bond or null.
template <class Candidate>
std::vector<LinkRecord*> maximumMatching(const StructureRecord* s, Candidate candidate) {
  const int n = s->centerCount;
  std::vector<char> needs(static_cast<size_t>(n), 0);
  for (int i = 0; i < s->linkCount; ++i)
    if (candidate(s->links[i])) {
      needs[static_cast<size_t>(s->links[i]->center1->scratchIndex)] = 1;
      needs[static_cast<size_t>(s->links[i]->center2->scratchIndex)] = 1;
    }
  std::vector<LinkRecord*> mate(static_cast<size_t>(n), nullptr);
  auto other = [](const LinkRecord* l, int i) {
    return static_cast<int>(
        otherEnd(l, l->center1->scratchIndex == i ? l->center1 : l->center2)->scratchIndex);
  };
  // The search marks are made once and only the atoms a search reached are cleared after it: a
  // mark array per root made the matching grow with the square of the atoms.
  std::vector<int> parentAtom(static_cast<size_t>(n), -2);
  std::vector<LinkRecord*> parentLink(static_cast<size_t>(n), nullptr);
  std::vector<int> reached;
  for (int root = 0; root < n; ++root) {
    if (!needs[static_cast<size_t>(root)] || mate[static_cast<size_t>(root)]) continue;
    for (const int r : reached) {
      parentAtom[static_cast<size_t>(r)] = -2;
      parentLink[static_cast<size_t>(r)] = nullptr;
    }
    reached.assign(1, root);
    std::vector<int> queue{root};
    parentAtom[static_cast<size_t>(root)] = -1;
    int found = -1;
    for (size_t qi = 0; qi < queue.size() && found < 0; ++qi) {
      const int u = queue[qi];
      const CenterRecord* a = s->centers[u];
      for (int k = 0; k < a->linkCount && found < 0; ++k) {
        LinkRecord* l = a->links[k];
        if (!candidate(l) || l == mate[static_cast<size_t>(u)]) continue;
        const int v = other(l, u);
        if (parentAtom[static_cast<size_t>(v)] != -2) continue;
        parentAtom[static_cast<size_t>(v)] = u;
        parentLink[static_cast<size_t>(v)] = l;
        reached.push_back(v);
        if (!mate[static_cast<size_t>(v)]) {
          found = v;
        } else {
          const int w = other(mate[static_cast<size_t>(v)], v);
          if (parentAtom[static_cast<size_t>(w)] == -2) {
            parentAtom[static_cast<size_t>(w)] = v;
            parentLink[static_cast<size_t>(w)] = mate[static_cast<size_t>(v)];
            reached.push_back(w);
            queue.push_back(w);
          }
        }
      }
    }
    // Flip the path: every second bond on it becomes matched.
    for (int v = found; v >= 0 && v != root;) {
      const int u = parentAtom[static_cast<size_t>(v)];
      LinkRecord* l = parentLink[static_cast<size_t>(v)];
      mate[static_cast<size_t>(v)] = l;
      mate[static_cast<size_t>(u)] = l;
      const int up = parentAtom[static_cast<size_t>(u)];
      v = up;
    }
  }
  return mate;
}

}  // namespace

namespace {

// Bond profiles as the model writes them: one hexadecimal digit per bond type (1 single, 2 double,
// 3 triple, 5 aromatic, 7 undecided), the count of the atom's bonds of that type.
constexpr unsigned P(int u, int sg, int d = 0, int t = 0, int a = 0) {
  return static_cast<unsigned>(u) << 28 | static_cast<unsigned>(sg) << 4 | static_cast<unsigned>(d) << 8 |
         static_cast<unsigned>(t) << 12 | static_cast<unsigned>(a) << 20;
}
constexpr unsigned carbonDoubleForced[] = {P(1, 0), P(1, 1), P(1, 2)};
constexpr unsigned carbonDoubleOK[] = {P(1, 0), P(2, 0), P(3, 0), P(1, 1), P(2, 1), P(1, 2)};
constexpr unsigned carbonAromaticForced[] = {P(1, 0, 0, 0, 1), P(1, 1, 0, 0, 1)};
constexpr unsigned carbonAromaticOK[] = {P(2, 0), P(3, 0), P(2, 1), P(1, 0, 0, 0, 1), P(2, 0, 0, 0, 1), P(1, 1, 0, 0, 1)};
constexpr unsigned carbonSingleForced[] = {P(1, 0, 1), P(1, 0, 0, 1), P(2, 0, 1), P(1, 1, 1), P(1, 0, 0, 0, 2)};
constexpr unsigned carbonSingleOK[] = {P(2, 0), P(3, 0), P(2, 1), P(1, 0, 1), P(2, 0, 1), P(1, 1, 1), P(2, 0, 0, 0, 1),
                                       P(1, 0, 0, 0, 2)};
constexpr unsigned nitrogenDoubleForced[] = {P(1, 1)};
constexpr unsigned nitrogenDoubleOK[] = {P(2, 0), P(1, 1), P(1, 0)};
constexpr unsigned nitrogenSingleForced[] = {P(3, 0), P(2, 1), P(1, 2)};

template <size_t N>
bool in(const unsigned (&table)[N], unsigned profile) {
  for (unsigned e : table)
    if (e == profile) return true;
  return false;
}

// The bond typing of a SMILES read: per atom its bracket hydrogen count (-1 for the organic
// subset), the kinds set from the text and the elements.
struct Typing {
  MoleculeRecord* m;
  const std::vector<int>& hcount;

  int h(const CenterRecord* a) const {
    const size_t i = static_cast<size_t>(a->scratchIndex);
    return i < hcount.size() ? hcount[i] : -1;
  }
  static unsigned profile(const CenterRecord* a) { return GetCenterBondProfile(a); }
  unsigned key(const CenterRecord* a) const {
    return profile(a) + (h(a) > 0 ? 16u * static_cast<unsigned>(h(a)) : 0u);
  }
  static bool uncharged(const CenterRecord* a) { return GetCenterFormalChargeDouble(a) == 0; }

  bool CarbonDoubleForced(const CenterRecord* a) const {
    return uncharged(a) && in(carbonDoubleForced, key(a));
  }
  bool CarbonSingleForced(const CenterRecord* a) const {
    return uncharged(a) && in(carbonSingleForced, key(a));
  }
  bool CarbonAromaticForced(const CenterRecord* a) const { return in(carbonAromaticForced, key(a)); }
  bool NitrogenSingleForced(const CenterRecord* a) const { return in(nitrogenSingleForced, key(a)); }
  bool NitrogenDoubleForced(const CenterRecord* a) const { return in(nitrogenDoubleForced, key(a)); }

  static std::string labelA(const CenterRecord* a) {
    switch (a->atomicNumber) {
      case 6: return "c";
      case 7: return "n";
      case 8: return "o";
      case 16: return "s";
      default: return "";
    }
  }
  static std::string labelB(const CenterRecord* b) {
    const int z = b->atomicNumber;
    switch (b->hybrid) {
      case 3: return labelA(b);
      case 4: return "x4";
      case 2: return z == 6 ? "c2" : z == 7 ? "n2" : "";
      case 1: return z == 9 || z == 17 || z == 35 || z == 53 ? "x" : "";
      default: return "";
    }
  }

  // The bond between trigonal A and B by the pattern tables; false when nothing applies.
  bool Sp2(LinkRecord* bond, CenterRecord* a, CenterRecord* b) const {
    const std::string la = labelA(a), lb = labelB(b);
    const unsigned pa = profile(a), pb = profile(b);
    const int ha = h(a), hb = h(b);
    int type = 0;
    if (la == "c" && lb == "c") {
      if (CarbonDoubleForced(a) && in(carbonDoubleOK, pb)) type = 2;
      else if (CarbonAromaticForced(a) && in(carbonAromaticOK, pb)) type = 5;
      else if (CarbonSingleForced(a) && in(carbonSingleOK, pb)) type = 1;
    } else if (la == "n" && lb == "c") {
      if (in(nitrogenDoubleOK, pa) && CarbonDoubleForced(b)) type = 2;  // NOLINT(bugprone-branch-clone): the rules apply in order
      else if (NitrogenSingleForced(a) && in(carbonSingleOK, pb)) type = 1;
      else if (NitrogenDoubleForced(a) && in(carbonDoubleOK, pb)) type = 2;
    } else if (la == "c" && lb == "n") {
      if (CarbonDoubleForced(a) && in(nitrogenDoubleOK, pb)) type = 2;  // NOLINT(bugprone-branch-clone): the rules apply in order
      else if (in(carbonSingleOK, pa) && NitrogenSingleForced(b)) type = 1;
      else if (in(carbonDoubleOK, pa) && NitrogenDoubleForced(b)) type = 2;
    } else if (la == "n" && lb == "n") {
      if (NitrogenSingleForced(a) || NitrogenSingleForced(b)) type = 1;
      else if (NitrogenDoubleForced(a) && in(nitrogenDoubleOK, pb)) type = 2;
      else if (ha == 0 && hb == 0 && pa == P(1, 0) && pb == P(2, 0)) type = 2, a->hybrid = 1, b->hybrid = 2;
      else if (ha == 0 && hb == 0 && pa == P(2, 0) && pb == P(1, 0)) type = 2, a->hybrid = 2, b->hybrid = 1;
    } else if (la == "n" && lb == "n2") {
      if (hb == 0 && pb == P(1, 0, 1) && pa == P(2, 0)) type = 2;
    } else if (la == "c" && lb == "c2") {
      if (in(carbonSingleOK, pa) && pb == P(1, 0, 0, 1)) type = 1;
    }
    if (!type && (la == "o" || la == "s" || lb == "o" || lb == "s" || lb == "x4" || (lb == "x" && pb == P(1, 0))))
      type = 1;
    if (!type) return false;
    bond->type = type;
    return true;
  }

  void Sp2BondTypes() const {
    StructureRecord* s = m->mainStructure;
    for (bool decided = true; decided;) {
      decided = false;
      for (int i = 0; i < s->linkCount; ++i) {
        LinkRecord* l = s->links[i];
        if (l->type != 7) continue;
        CenterRecord* a = l->center1;
        CenterRecord* b = l->center2;
        const bool aTrigonal = a->hybrid == 3, bTrigonal = b->hybrid == 3;
        bool done = aTrigonal && Sp2(l, a, b);
        if (!done && bTrigonal) done = Sp2(l, b, a);
        decided = decided || done;
      }
    }
  }

  // Pi electrons of the atoms by the ring pass's rules; false when an atom does not qualify.
  bool piCount(const std::vector<CenterRecord*>& atoms, double* count, bool* boron, bool* oxygen) const {
    *count = 0, *boron = *oxygen = false;
    for (const CenterRecord* a : atoms) {
      if (a->hybrid != 3) return false;
      int typed = 0, doubles = 0;
      for (int k = 0; k < a->linkCount; ++k) {
        const int t = a->links[k]->type;
        if (t != 1 && t != 7) return false;
        // Undecided ring bonds are bonds too: an N-alkyl azolium's or quinolinium's N+ has three,
        // and counted as one it gave the ring too few pi electrons to be aromatic.
        typed += (t >= 1 && t <= 5) || t == 7;
        doubles += t == 2;
      }
      switch (a->atomicNumber) {
        case 5: *boron = true; break;
        case 6: *count += 1; break;
        case 7: *count += typed + (h(a) > 0 ? h(a) : 0) == 3 && doubles == 0 ? 2 : 1; break;
        case 8: *count += 2, *oxygen = true; break;
        case 16: *count += 2; break;
        default: break;
      }
      *count -= GetCenterFormalChargeDouble(a);
    }
    return true;
  }
  static bool huckel(double count) {
    const double r = count - 2;
    return count >= 2 && std::fabs(r - 4 * std::round(r / 4)) < 1e-9;
  }
  static std::vector<CenterRecord*> ringAtoms(const CycleRecord* ring) {
    std::vector<CenterRecord*> atoms(static_cast<size_t>(ring->links->count));
    if (!GetCycleCentersVector(ring, atoms.data())) atoms.clear();
    return atoms;
  }
  static bool allOpenOrAromatic(const CycleRecord* ring) {
    for (int k = 0; k < ring->links->count; ++k)
      if (ring->links->items[k]->type != 7 && ring->links->items[k]->type != 5) return false;
    return true;
  }

  void ExtendedRingBondTypes() const {
    for (int i = 0; i < m->cycleCount; ++i) m->cycles[i]->system = 0;
    int system = 0;
    for (int i = 0; i < m->cycleCount; ++i) {
      CycleRecord* first = m->cycles[i];
      if (first->system != 0) continue;
      first->system = ++system;
      std::vector<CenterRecord*> atoms = ringAtoms(first);
      std::vector<CycleRecord*> members = {first};
      for (bool grew = true; grew;) {
        grew = false;
        for (int k = 0; k < m->cycleCount; ++k) {
          CycleRecord* o = m->cycles[k];
          if (o->system != 0) continue;
          const std::vector<CenterRecord*> more = ringAtoms(o);
          bool touches = false;
          for (const CenterRecord* a : more)
            touches = touches || std::find(atoms.begin(), atoms.end(), a) != atoms.end();
          if (!touches) continue;
          o->system = system;
          members.push_back(o);
          for (CenterRecord* a : more)
            if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
          grew = true;
        }
      }
      double count;
      bool boron, oxygen;
      if (!piCount(atoms, &count, &boron, &oxygen) || boron || !huckel(count)) continue;
      for (CycleRecord* c : members)
        if (allOpenOrAromatic(c))
          for (int k = 0; k < c->links->count; ++k) c->links->items[k]->type = 5;
    }
  }

  void RingBondTypes() const {
    for (int i = 0; i < m->cycleCount; ++i) {
      CycleRecord* ring = m->cycles[i];
      if (!CycleIsSimple(ring)) continue;
      const std::vector<CenterRecord*> atoms = ringAtoms(ring);
      if (atoms.empty()) continue;
      double count;
      bool boron, oxygen;
      if (!piCount(atoms, &count, &boron, &oxygen) || boron || count < 2) continue;
      if (huckel(count)) {
        if (allOpenOrAromatic(ring))
          for (int k = 0; k < ring->links->count; ++k) ring->links->items[k]->type = 5;
        continue;
      }
      const int n = static_cast<int>(atoms.size());
      if (n % 2 == 1 || oxygen) continue;
      // Single, double, ... in ring order from the first bond of the ring's list.
      std::vector<LinkRecord*> bonds;
      for (int k = 0; k < n; ++k) bonds.push_back(GetLink(atoms[static_cast<size_t>(k)], atoms[static_cast<size_t>((k + 1) % n)]));
      bool open = true;
      for (const LinkRecord* l : bonds) open = open && l && l->type == 7;
      if (!open) continue;
      auto at = std::find(bonds.begin(), bonds.end(), ring->links->items[0]);
      if (at != bonds.end()) std::rotate(bonds.begin(), at, bonds.end());
      for (size_t k = 0; k < bonds.size(); ++k) bonds[k]->type = k % 2 == 0 ? 1 : 2;
    }
  }

  void Pass1() const {
    ExtendedRingBondTypes();
    RingBondTypes();
    Sp2BondTypes();
  }
  void Pass2() const {
    StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->linkCount; ++i) {
      LinkRecord* l = s->links[i];
      if (l->type == 7 && (l->center1->hybrid == 4 || l->center2->hybrid == 4)) l->type = 1;
    }
    for (;;) {
      Sp2BondTypes();
      LinkRecord* open = nullptr;
      for (int i = 0; i < s->linkCount && !open; ++i)
        if (s->links[i]->type >= 6) open = s->links[i];
      if (!open) break;
      open->type = 1;
    }
  }
};

}  // namespace

void SetSmilesBondTypes(MoleculeRecord* m, const std::vector<int>& hcount) {
  StructureRecord* s = m->mainStructure;
  const int n = s->centerCount;
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i;
  const Typing typing{m, hcount};
  SetAtomTypes(m);
  typing.Pass1();
  SetAtomTypes(m);
  typing.Pass2();
  // Hydrogens of the organic subset by the lowest valence that holds the bonds, aromatic bonds
  // counted in a Kekule form in which bracket atoms keep room for their own hydrogens.
  std::vector<char> room(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    room[static_cast<size_t>(i)] = roomForDouble(a, typing.h(a) > 0 ? typing.h(a) : 0);
  }
  const auto mate = maximumMatching(s, [&](const LinkRecord* l) {
    return l->type == 5 && room[static_cast<size_t>(l->center1->scratchIndex)] && room[static_cast<size_t>(l->center2->scratchIndex)];
  });
  std::vector<int> used(static_cast<size_t>(n), 0);
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    const int t = l->type != 5 ? std::max(l->type, 0) : mate[static_cast<size_t>(l->center1->scratchIndex)] == l ? 2 : 1;
    used[static_cast<size_t>(l->center1->scratchIndex)] += t;
    used[static_cast<size_t>(l->center2->scratchIndex)] += t;
  }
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
    CenterRecord* a = s->centers[i];
    int h = i < static_cast<int>(hcount.size()) ? hcount[static_cast<size_t>(i)] : 0;
    if (h < 0) {
      h = 0;
      for (int v : kValences[valenceRow(a->atomicNumber)]) {
        const int ev = effectiveValence(a, v);
        if (ev >= used[static_cast<size_t>(i)]) {
          h = ev - used[static_cast<size_t>(i)];
          break;
        }
      }
    }
    for (int k = 0; k < h; ++k) {
      CenterRecord* hy = insertAtom(m, nullptr, 1, 1, 0, 0, 0, 0);
      if (!hy || !insertLink(m, a, hy, 1)) return;
    }
  }
  // The rules' kinds served the typing (an oxygen is trigonal to them); the coordinates and the
  // writers' atom types go by the bonds now settled.
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    if (a->hybrid == 7) continue;
    int doubles = 0, triples = 0, aromatic = 0;
    for (int k = 0; k < a->linkCount; ++k) {
      const int t = a->links[k]->type;
      doubles += t == 2, triples += t == 3, aromatic += t == 5;
    }
    const bool trigonal = doubles || aromatic;
    // Two double bonds make a two-bonded atom of the first row linear (allene, CO2, N=C=S). An
    // atom with four or more bonds (sulfonyl S, phosphate P) stays tetrahedral whatever its double
    // bonds, and so does a three-bonded one of a later row (a sulfoxide's pyramid); SO2 is bent.
    const bool laterRow = a->atomicNumber > 10;
    a->hybrid = a->linkCount <= 1 ? (triples ? 2 : a->linkCount == 1 && a->atomicNumber == 1 ? 1 : trigonal ? 3 : a->linkCount ? 4 : 0)
              : a->linkCount >= 4 || (laterRow && a->linkCount == 3 && !aromatic) ? 4
              : a->linkCount == 2 && (triples || doubles > 1) && !laterRow ? 2 : trigonal ? 3 : 4;
  }
}

}  // namespace qv::formats

namespace qv::formats {

std::vector<int> KekuleOrders(const StructureRecord* s) {
  std::vector<int> orders(static_cast<size_t>(s ? s->linkCount : 0));
  if (!s) return orders;
  const int n = s->centerCount;
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i;
  // Atoms of aromatic bonds that still have room for one double bond.
  std::vector<char> room(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) room[static_cast<size_t>(i)] = roomForDouble(s->centers[i], 0);
  const auto mate = maximumMatching(s, [&](const LinkRecord* l) {
    return l->type == 5 && room[static_cast<size_t>(l->center1->scratchIndex)] && room[static_cast<size_t>(l->center2->scratchIndex)];
  });
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    orders[static_cast<size_t>(i)] = l->type != 5 ? l->type : mate[static_cast<size_t>(l->center1->scratchIndex)] == l ? 2 : 1;
  }
  return orders;
}

}  // namespace qv::formats

namespace qv::formats {

void SetAtomTypes(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  if (!s) return;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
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
          const CycleRecord* ring = CenterIsInCycle(a);
          std::vector<CenterRecord*> atoms(static_cast<size_t>(ring->links->count));
          if (GetCycleCentersVector(ring, atoms.data()))
            for (const CenterRecord* r : atoms)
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

}  // namespace qv::formats
