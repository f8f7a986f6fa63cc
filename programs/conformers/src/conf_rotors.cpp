// Rotatable bonds: acyclic single bonds between two atoms that each carry another heavy atom,
// neither end on a triple bond, amide C(=O)-N bonds excluded (their rotamers are not searched).
#include "conf_job.h"

#include <vector>

namespace qv::inline conf {
namespace {

// Lists, for each atom, the indices of its bonds in job.bonds. Every bond is entered under both
// ends, so the length of an atom's list is its number of bonds.
std::vector<std::vector<int>> bondsAt(const ConfJob& job) {
  std::vector<std::vector<int>> at(job.atoms.size());
  for (int b = 0; b < static_cast<int>(job.bonds.size()); ++b) {
    at[job.bonds[b].a].push_back(b);
    at[job.bonds[b].b].push_back(b);
  }
  return at;
}

int other(const ConfBond& b, int atom) { return b.a == atom ? b.b : b.a; }

}  // namespace

bool bondInRing(const ConfJob& job, int bond) {
  // In a ring when its far end is reachable from its near end without crossing it.
  const auto at = bondsAt(job);
  const int start = job.bonds[bond].a, goal = job.bonds[bond].b;
  std::vector<char> seen(job.atoms.size(), 0);
  std::vector<int> stack{start};
  seen[start] = 1;
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    for (int b : at[x]) {
      // Crossing the bond itself would reach the goal at once and make every bond look cyclic. In
      // a triangle 0-1-2, bond 0-1 is found cyclic by way of atom 2.
      if (b == bond) continue;
      const int y = other(job.bonds[b], x);
      if (y == goal) return true;
      if (!seen[y]) {
        seen[y] = 1;
        stack.push_back(y);
      }
    }
  }
  return false;
}

// Rebuilds the rotor list and resets the folds, so it can be run again. The ring search comes last
// because it walks the molecule for each bond that is still a candidate.
int selectTorsions(ConfJob& job) {
  const auto at = bondsAt(job);
  auto heavyDegree = [&](int atom) {
    int d = 0;
    // The count includes the bond's own partner, so a value below 2 means no further heavy atom.
    // In butane the end carbons have 1, which leaves just the central bond.
    for (int b : at[atom]) d += job.atoms[other(job.bonds[b], atom)].element > 1;
    return d;
  };
  auto onTriple = [&](int atom) {
    for (int b : at[atom])
      if (job.bonds[b].type == 3) return true;
    return false;
  };
  auto carbonylCarbon = [&](int atom) {
    if (job.atoms[atom].element != 6) return false;
    for (int b : at[atom]) {
      const int y = other(job.bonds[b], atom);
      if (job.bonds[b].type == 2 && (job.atoms[y].element == 8 || job.atoms[y].element == 16)) return true;
    }
    return false;
  };
  auto hasHydrogen = [&](int atom) {
    for (int b : at[atom])
      if (job.atoms[other(job.bonds[b], atom)].element == 1) return true;
    return false;
  };
  auto amide = [&](int c, int n) {
    // The nitrogen must carry a hydrogen and have three bonds; a C(=O)-N bond to a nitrogen
    // without hydrogen stays a candidate. C=S counts like C=O.
    return carbonylCarbon(c) && job.atoms[n].element == 7 && hasHydrogen(n) && at[n].size() == 3;
  };
  auto trigonal = [&](int atom) { return at[atom].size() == 3 && job.atoms[atom].element == 6; };
  job.rotors.clear();
  for (int b = 0; b < static_cast<int>(job.bonds.size()); ++b) {
    ConfBond& bond = job.bonds[b];
    bond.folds = 0;
    if (bond.type != 1) continue;
    if (heavyDegree(bond.a) < 2 || heavyDegree(bond.b) < 2) continue;
    if (onTriple(bond.a) || onTriple(bond.b)) continue;
    if (amide(bond.a, bond.b) || amide(bond.b, bond.a)) continue;
    if (bondInRing(job, b)) continue;
    const bool ta = trigonal(bond.a), tb = trigonal(bond.b);
    // Two trigonal carbons give 2 (the bond between the rings of biphenyl), one gives 6 (ring to
    // CH2 in ethylbenzene), none gives 3 (the middle of butane).
    bond.folds = (ta && tb) ? 2 : (ta || tb) ? 6 : 3;
    job.rotors.push_back(b);
  }
  return 1;
}

}  // namespace qv::inline conf
