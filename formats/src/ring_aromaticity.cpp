/*
 * Finds which bonds are aromatic by counting pi electrons in small rings. Atoms that could take
 * part are picked first, then the shortest ring through each bond between them is collected.
 * Electrons are counted again once the ring bonds are known, and single rings, then fused pairs,
 * are tested against the 4n+2 rule. The atoms' scratchIndex ties them to the index arrays
 * throughout, so nothing else may change it during a run.
 */
#include "ring_aromaticity.h"

#include <algorithm>
#include <set>

using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::StructureRecord;

namespace qv::formats {
namespace {

// Rings past eight atoms are not looked for: the aromatic rings of drug-like molecules and
// residues are five- and six-membered, and the search stays local on proteins.
constexpr int kMaxRing = 8;

// A charge that is not a whole number counts as 0.
int chargeOf(const CenterRecord* a) {
  return CenterHasFormalCharge(a) && a->formalCharge.denominator == 1 ? a->formalCharge.numerator : 0;
}

// Holds the structure and the orders by pointer and reference, so both must outlive it. Building
// it overwrites scratchIndex on each atom, though the structure is passed as const.
struct Graph {
  const StructureRecord* s;
  const std::vector<int>& orders;
  std::vector<std::vector<std::pair<int, int>>> next;  // per atom: (neighbour, bond)

  Graph(const StructureRecord* st, const std::vector<int>& o) : s(st), orders(o), next(static_cast<size_t>(st->centerCount)) {
    for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      // Bonds with a missing end or an order of 0 or less stay out of the graph and so do not add
      // to an atom's degree.
      if (!l->center1 || !l->center2 || orders[static_cast<size_t>(i)] <= 0) continue;
      const int a = static_cast<int>(l->center1->scratchIndex), b = static_cast<int>(l->center2->scratchIndex);
      next[static_cast<size_t>(a)].emplace_back(b, i);
      next[static_cast<size_t>(b)].emplace_back(a, i);
    }
  }

  // The pi electrons atom i gives a ring: 1 for a double bond (ringDouble: that bond lies in a
  // ring), 0 for a carbon with an exocyclic double bond to O, N or S and for a carbocation, 2
  // for a lone pair (pyrrole N, furan O, thiophene S, carbanion); -1 when it cannot take part.
  int electrons(int i, const std::vector<char>& ringBond) const {
    const CenterRecord* a = s->centers[i];
    const auto& nb = next[static_cast<size_t>(i)];
    const int degree = static_cast<int>(nb.size());
    int doubles = 0, multiple = 0, doubleBond = -1, partner = -1;
    for (const auto& [b, l] : nb) {
      const int o = orders[static_cast<size_t>(l)];
      if (o == 2) ++doubles, doubleBond = l, partner = b;
      if (o >= 3) ++multiple;
    }
    // Triple bonds, two double bonds at one atom, and four neighbours each rule the atom out.
    if (multiple || doubles > 1 || degree > 3) return -1;
    const int z = a->atomicNumber, q = chargeOf(a);
    if (doubles == 1) {
      if (z != 6 && z != 7 && z != 8 && z != 16 && z != 34) return -1;
      if (ringBond[static_cast<size_t>(doubleBond)]) return 1;
      const int pz = s->centers[partner]->atomicNumber;
      // A ring carbon bearing C=O gives 0 and keeps its ring in play; one with C=C pointing out of
      // the ring gives -1.
      return z == 6 && (pz == 7 || pz == 8 || pz == 16) ? 0 : -1;
    }
    switch (z) {
      // Degree includes hydrogens only where they are atoms of the structure, so a pyrrole
      // nitrogen needs its hydrogen present to count as a lone-pair donor.
      case 6: return degree == 3 && q == 1 ? 0 : q == -1 && degree <= 3 ? 2 : -1;
      case 7: return (degree == 3 && q == 0) || (degree == 2 && q == -1) ? 2 : -1;
      case 8: case 16: case 34: return degree == 2 && q == 0 ? 2 : -1;
      default: return -1;
    }
  }

  // The shortest ring through bond l among the allowed atoms, as its sorted atoms and bonds.
  bool shortestRing(int l, const std::vector<char>& allowed, std::vector<int>& atoms, std::vector<int>& bonds) const {
    // Searches breadth first from one end of l to the other without using l, so the first arrival
    // closes a shortest ring.
    const LinkRecord* link = s->links[l];
    const int from = static_cast<int>(link->center1->scratchIndex), to = static_cast<int>(link->center2->scratchIndex);
    // In parent, -2 marks an atom not yet reached and -1 the start, which also ends the walk back.
    std::vector<int> parent(static_cast<size_t>(s->centerCount), -2), via(static_cast<size_t>(s->centerCount), -1),
        depth(static_cast<size_t>(s->centerCount), 0);
    std::vector<int> queue{from};
    parent[static_cast<size_t>(from)] = -1;
    for (size_t head = 0; head < queue.size(); ++head) {
      const int u = queue[head];
      // A path may have at most 7 bonds; with l that makes a ring of 8.
      if (depth[static_cast<size_t>(u)] >= kMaxRing - 1) continue;
      for (const auto& [v, b] : next[static_cast<size_t>(u)]) {
        if (b == l || !allowed[static_cast<size_t>(v)] || parent[static_cast<size_t>(v)] != -2) continue;
        parent[static_cast<size_t>(v)] = u;
        via[static_cast<size_t>(v)] = b;
        depth[static_cast<size_t>(v)] = depth[static_cast<size_t>(u)] + 1;
        if (v == to) {
          atoms.clear();
          bonds = {l};
          for (int w = to; w != -1; w = parent[static_cast<size_t>(w)]) {
            atoms.push_back(w);
            if (via[static_cast<size_t>(w)] >= 0) bonds.push_back(via[static_cast<size_t>(w)]);
          }
          // Sorting gives a ring the same form whichever bond it was found from, so benzene, met
          // six times, is stored once. The set operations on fused rings also need sorted input.
          std::sort(atoms.begin(), atoms.end());
          std::sort(bonds.begin(), bonds.end());
          return true;
        }
        queue.push_back(v);
      }
    }
    return false;
  }
};

// Accepts 2, 6, 10 and so on; the -1 of a ring with an unfit atom fails the first test.
bool huckel(int electrons) { return electrons >= 2 && (electrons - 2) % 4 == 0; }

}  // namespace

// orders must hold one entry per link, in link order; the result has one flag per link in the same
// order.
std::vector<char> PerceiveAromaticBonds(const StructureRecord* s, const std::vector<int>& orders) {
  const int n = s ? s->centerCount : 0, nb = s ? s->linkCount : 0;
  std::vector<char> aromatic(static_cast<size_t>(nb), 0);
  if (n == 0) return aromatic;
  const Graph g(s, orders);
  // Atoms that could take part, were their double bonds in rings.
  std::vector<char> everyBond(static_cast<size_t>(nb), 1), allowed(static_cast<size_t>(n), 0);
  // Rings are not known yet, so each double bond is treated as a ring bond here and no atom is
  // excluded too early.
  for (int i = 0; i < n; ++i) allowed[static_cast<size_t>(i)] = g.electrons(i, everyBond) >= 0;
  std::set<std::pair<std::vector<int>, std::vector<int>>> found;
  std::vector<int> atoms, bonds;
  for (int l = 0; l < nb; ++l) {
    const LinkRecord* link = s->links[l];
    if (!link->center1 || !link->center2 || orders[static_cast<size_t>(l)] <= 0) continue;
    if (!allowed[static_cast<size_t>(link->center1->scratchIndex)] || !allowed[static_cast<size_t>(link->center2->scratchIndex)])
      continue;
    if (g.shortestRing(l, allowed, atoms, bonds)) found.emplace(atoms, bonds);
  }
  const std::vector<std::pair<std::vector<int>, std::vector<int>>> rings(found.begin(), found.end());
  std::vector<char> ringBond(static_cast<size_t>(nb), 0);
  for (const auto& r : rings)
    for (int b : r.second) ringBond[static_cast<size_t>(b)] = 1;
  // This count uses the real ring bonds, so an atom whose C=C turns out to lie outside the rings
  // drops to -1.
  std::vector<int> e(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i)
    if (allowed[static_cast<size_t>(i)]) e[static_cast<size_t>(i)] = g.electrons(i, ringBond);
  auto count = [&](const std::vector<int>& ringAtoms) {
    int sum = 0;
    for (int a : ringAtoms) {
      if (e[static_cast<size_t>(a)] < 0) return -1;
      sum += e[static_cast<size_t>(a)];
    }
    return sum;
  };
  std::vector<char> ringAromatic(rings.size(), 0);
  for (size_t r = 0; r < rings.size(); ++r)
    if (huckel(count(rings[r].first))) ringAromatic[r] = 1;
  // Two fused rings neither of which is aromatic alone may be together (azulene).
  for (size_t r = 0; r < rings.size(); ++r)
    for (size_t t = r + 1; t < rings.size(); ++t) {
      if (ringAromatic[r] && ringAromatic[t]) continue;
      std::vector<int> shared;
      // Compares bonds, not atoms: rings that meet in a single atom are not fused.
      std::set_intersection(rings[r].second.begin(), rings[r].second.end(), rings[t].second.begin(), rings[t].second.end(),
                            std::back_inserter(shared));
      if (shared.empty()) continue;
      // Shared atoms count once. Azulene's rings have 5 and 7 electrons and fail alone, but their
      // ten atoms together give 10, which passes.
      std::vector<int> both;
      std::set_union(rings[r].first.begin(), rings[r].first.end(), rings[t].first.begin(), rings[t].first.end(),
                     std::back_inserter(both));
      if (huckel(count(both))) ringAromatic[r] = ringAromatic[t] = 1;
    }
  // One aromatic ring is enough to mark a bond, even if another ring through it failed.
  for (size_t r = 0; r < rings.size(); ++r)
    if (ringAromatic[r])
      for (int b : rings[r].second) aromatic[static_cast<size_t>(b)] = 1;
  return aromatic;
}

}  // namespace qv::formats
