// Minimiser variables with symmetry, and the variable <-> Cartesian conversions.
#include "qv/minimiser/min_variables.h"

#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::RUN_NOSYMMETRY;
using qv::mm::RUN_NOTERMZMAT;
using qv::mm::RUN_USEFROZEN;
using qv::mm::connectedAtoms;
using qv::mm::kMaxConnected;

namespace qv::minimiser {

namespace {

// Turns a molecule's Cartesian coordinates into the minimiser's variables and counts the real
// degrees of freedom. calcCoord first orders the symmetry-unique atoms, then gives each atom a
// role in coordDefB, and from the roles lays out triples in coordDefA, with the atoms that vary
// ahead of those that depend on them or stay put. The two tables point at each other: a triple
// names its atom, and the atom's third entry is finally the index of its triple. The group
// properties below steer siteClass, which finds how far a unique atom may move, and E is the
// number of rigid-body motions taken off the count unless L is set.
struct GroupProps {
  int H = 0, P = 0, N = 0, X = 0, F = 0, A = 0, L = 0, E = 6;
};

// Classifies the point group from the first three characters of its name, ignoring case and
// reading no further than the terminator. For C2v this gives P and A set and E = 1, since only the
// shift along the axis keeps that symmetry.
GroupProps groupProps(const char* g) {
  auto at = [g](int i) { return static_cast<char>(std::toupper(static_cast<unsigned char>(g[i]))); };
  const char c0 = at(0), c1 = g[0] ? at(1) : 0, c2 = (g[0] && g[1]) ? at(2) : 0;
  switch (c0) {
    case 'C':
      if (c1 == 'S') return {0, 1, 0, 0, 0, 0, 0, 3};
      if (c1 == 'I') return c2 == 'V' ? GroupProps{1, 1, 1, 0, 0, 1, 1, 0} : GroupProps{0, 0, 0, 1, 0, 0, 0, 3};
      if (c2 == 'V') return {0, 1, 0, 0, 0, 1, 0, 1};
      if (c2 == 'H') return {1, 1, 0, 0, 0, 1, 0, 0};
      // The third character is checked so that a name such as C10 is handled as a rotation group
      // and not as the trivial one.
      if (c1 == '1' && (c2 == 0 || c2 == ' ')) return {};
      return {0, 0, 0, 0, 0, 1, 0, 2};
    case 'D':
      if (c1 == 'I') return {0, 0, 1, 1, 1, 1, 1, 0};
      if (c2 == 'D') return {0, 1, 1, 0, 1, 1, 0, 0};
      if (c2 == 'H') return {1, 1, 1, 0, 1, 1, 0, 0};
      return {0, 0, 1, 0, 1, 1, 0, 0};
    case 'I':
      return {0, 1, 1, 0, 1, 1, 0, 0};
    case 'K':
      return {0, 0, 0, 1, 1, 0, 0, 3};
    case 'O':
      if (c1 == 'H') return {0, 1, 1, 1, 1, 1, 0, 0};
      return {0, 0, 1, 0, 1, 1, 0, 0};
    case 'S':
      return {0, 1, 0, 0, 1, 1, 0, 0};
    case 'T':
      if (c1 == 'D') return {0, 1, 4, 0, 1, 1, 0, 0};
      if (c1 == 'H') return {0, 1, 3, 1, 1, 1, 0, 0};
      return {0, 1, 1, 0, 1, 1, 0, 0};
    default:
      // With an unknown group every flag is zero, so siteClass treats all atoms as general
      // positions, and six motions are removed as for a molecule without symmetry.
      jobPrintf("Unsupported Space Group '%s'\n", g);
      return {0, 0, 0, 0, 0, 0, 0, 6};
  }
}

// The bond table counts atoms from one and this code from zero, so numbers are shifted on the way
// in and out. Without a bond table the result is empty, and assignRoles then finds no terminal
// atoms.
std::vector<std::int32_t> neighboursOf(const MmCalcData& c, std::int32_t a) {
  std::vector<std::int32_t> out;
  if (!c.bondTable) return out;
  std::int32_t atom = a + 1, count = 0, list[kMaxConnected + 1] = {};
  connectedAtoms(c.bondTable, &atom, &count, list);
  for (std::int32_t k = 0; k < count; ++k) out.push_back(list[k] - 1);
  return out;
}

// Atom made by operation o (0-based) of atom a (0-based), from the molecule's table; -1 none.
std::int32_t imageOf(const MmMolecule& m, std::int32_t a, std::int32_t o) {
  // Each atom has 48 slots, one per operation, so operation 3 of atom 2 is at index 99. The
  // entries are one-based, which makes a stored zero come out as -1, the same answer as an index
  // past the end.
  const std::size_t at = static_cast<std::size_t>(a) * 48 + o;
  if (at >= m.symAtomMap.size()) return -1;
  return m.symAtomMap[at] - 1;
}

// The unique atoms of the molecule's symmetry, heavy atoms first, each replaced by the image best
// bonded to those before it (written back to the molecule's list).
std::vector<std::int32_t> orderUniqueAtoms(MmCalcData& c) {
  MmMolecule* mol = c.mol;
  std::vector<std::int32_t> uniq;
  for (std::int32_t k = 0; k < c.nUniqueAtoms; ++k) uniq.push_back(mol->symUniqueFlags[k] - 1);
  std::vector<std::int32_t> heavy, hyd;
  // The first atom stays in front even when it is a hydrogen, since the ordering grows from it.
  for (std::size_t k = 0; k < uniq.size(); ++k)
    ((k > 0 && c.elements && c.elements[uniq[k]] == 1) ? hyd : heavy).push_back(uniq[k]);
  const bool lastWasH = !uniq.empty() && c.elements && c.elements[uniq.back()] == 1;
  // h is the number of leading places held by heavy atoms, which limits the swaps below. A lone
  // hydrogen sits in the heavy list, and the correction takes it out of the count.
  const std::int32_t h =
      static_cast<std::int32_t>(uniq.size() - hyd.size()) - (lastWasH && hyd.empty() ? 1 : 0);
  uniq = heavy;
  uniq.insert(uniq.end(), hyd.begin(), hyd.end());
  for (std::size_t i = 1; i < uniq.size(); ++i) {
    // Fills place i with whichever of the atom and its images has the most bonds to the atoms
    // already placed. If none has a bond, a later heavy atom is swapped in and tried; once the
    // heavy atoms are used up, the atom then at place i stays.
    for (std::size_t tries = i + 1;; ++tries) {
      std::int32_t best = -1, bestCount = 0;
      for (std::int32_t o = 0; o < c.symOrder; ++o) {
        const std::int32_t cand = o == 0 ? uniq[i] : imageOf(*mol, uniq[i], o);
        if (cand < 0) continue;
        std::int32_t cnt = 0;
        for (std::int32_t nb : neighboursOf(c, cand))
          cnt += std::find(uniq.begin(), uniq.begin() + static_cast<std::ptrdiff_t>(i), nb) !=
                 uniq.begin() + static_cast<std::ptrdiff_t>(i);
        // The strict comparison lets the atom itself, tried first, win a tie against its images,
        // and keeps a candidate without bonds from being chosen.
        if (cnt > bestCount) best = cand, bestCount = cnt;
      }
      if (best >= 0) {
        uniq[i] = best;
        break;
      }
      if (static_cast<std::int32_t>(tries) >= h || tries >= uniq.size()) break;
      std::swap(uniq[i], uniq[tries]);
    }
  }
  // The molecule's list must follow the new order, because a later calcCoord starts from it and
  // because the per-unique-atom arrays are indexed by position in this order.
  for (std::size_t k = 0; k < uniq.size(); ++k) mol->symUniqueFlags[k] = uniq[k] + 1;
  return uniq;
}

// Each atom's role in coordDefB: frozen, rigid group, ligand point, unique or image atom, terminal
// atom on its bond, or free.
void assignRoles(MmCalcData& c, const std::vector<std::int32_t>& uniq, bool sym) {
  const std::int32_t n = c.nAtoms;
  MmMolecule* mol = c.mol;
  // The first of an atom's three entries is its role: 0 frozen, 1 free, 2 terminal, 3 rigid group,
  // 5 unique, 6 image, 8 ligand point. The order of the tests below is their precedence, so a
  // frozen atom stays frozen even if symmetry would make it unique. The third entry set here is
  // provisional, as calcCoord replaces it with the triple's index.
  c.coordDefB.assign(3 * static_cast<std::size_t>(n), 0);
  std::vector<char> isImage(static_cast<std::size_t>(n), 0), isUnique(static_cast<std::size_t>(n), 0);
  if (sym)
    for (std::int32_t u : uniq) {
      isUnique[u] = 1;
      for (std::int32_t o = 1; o < c.symOrder; ++o) {
        const std::int32_t b = imageOf(*mol, u, o);
        // An atom on a symmetry element is mapped onto itself by some operations; it must not be
        // marked as its own image.
        if (b >= 0 && b != u) isImage[b] = 1;
      }
    }
  auto ligandPointOf = [&](std::int32_t a) {
    for (std::int32_t p = 0; p < c.nLigandPoints && 32 * static_cast<std::size_t>(p) < c.ligandMembers.size(); ++p)
      if (c.ligandMembers[32 * p] == a) return p;
    return -1;
  };
  std::vector<std::int32_t> stretchOf(static_cast<std::size_t>(n), -1);
  for (std::int32_t a = 0; a < n; ++a) {
    std::int32_t* B = c.coordDefB.data() + 3 * a;
    if ((c.runFlags & RUN_USEFROZEN) && c.movable && c.movable[a] == 0) {
      B[0] = 0, B[1] = -1, B[2] = -2;
      continue;
    }
    // Values above 1 number the rigid groups from 2, so a value of 3 means group 2.
    if ((c.runFlags & RUN_USEFROZEN) && c.movable && c.movable[a] > 1) {
      B[0] = 3, B[1] = c.movable[a] - 1, B[2] = -3;
      jobPrintf("DEBUG: groups not yet fully implemented (no na)\n");
      continue;
    }
    const std::vector<std::int32_t> nb = neighboursOf(c, a);
    const std::int32_t p = ligandPointOf(a);
    // A point of element 0 that leads a ligand row depends on other atoms only if its ligandK
    // entry is not positive; with a positive one it goes on to the ordinary roles.
    if (c.elements && c.elements[a] == 0 && p >= 0 &&
        !(static_cast<std::size_t>(p) < c.ligandK.size() && c.ligandK[p] > 0)) {
      B[0] = 8, B[1] = p, B[2] = -6;
      continue;
    }
    if (sym && isUnique[a]) {
      B[0] = 5, B[1] = -5, B[2] = a;
      continue;
    }
    if (sym && isImage[a]) {
      B[0] = 6, B[1] = -6, B[2] = a;
      continue;
    }
    // Two atoms bonded only to each other must not both be defined by the other. In a diatomic,
    // atom 0 becomes terminal on atom 1, and atom 1 then fails the last condition and becomes
    // free.
    if (nb.size() == 1 && !(c.runFlags & RUN_NOTERMZMAT) && !(nb[0] < a && c.coordDefB[3 * nb[0]] == 2)) {
      const std::int32_t lo = std::min(a, nb[0]), hi = std::max(a, nb[0]);
      std::int32_t t = -1;
      // The search expects the lower atom number first in each stretch. A missing stretch only
      // gives a warning, and the atom is still treated as terminal.
      for (std::int32_t s = 0; s < c.nStretch + c.nStretch2 && 2 * static_cast<std::size_t>(s) + 1 < c.stretchAtoms.size(); ++s)
        if (c.stretchAtoms[2 * s] == lo && c.stretchAtoms[2 * s + 1] == hi) {
          t = s;
          break;
        }
      if (t < 0) jobPrintf("Warning: Can't find bond between %d and %d\n", lo + 1, hi + 1);
      B[0] = 2, B[1] = nb[0], B[2] = t;
      stretchOf[a] = t;
      continue;
    }
    B[0] = 1, B[1] = -4, B[2] = -5;
  }
}

// The site class of unique atom a (number ui): 0 general, 1 fixed, 2 on an axis, 3 in a plane,
// with its images in uniqueImages, its weight and the axes it sits on.
std::int32_t siteClass(MmCalcData& c, const GroupProps& props, std::int32_t a, std::int32_t ui) {
  MmMolecule* mol = c.mol;
  std::int32_t s = 0;
  // s counts the operations that leave the atom in place, the identity included. Each distinct
  // image is recorded once and adds one to the weight, so in C2v an atom in a mirror plane has s =
  // 2 and weight 2, although two operations lead to its image.
  for (std::int32_t o = 0; o < c.symOrder; ++o) {
    const std::int32_t b = imageOf(*mol, a, o);
    if (b == a) {
      ++s;
    } else if (b >= 0) {
      std::int32_t* row = c.uniqueImages.data() + static_cast<std::size_t>(ui) * c.symOrder;
      if (std::find(row, row + c.symOrder, b) == row + c.symOrder) {
        row[o] = b;
        c.symWeight[ui] += 1;
      }
    }
  }
  std::int32_t cls = 0;
  // The number of operations that fix the atom tells what it sits on. In C2v all four fix an atom
  // on the axis, giving class 2, while two fix an atom in one plane, giving class 3.
  if (s > 1) {
    if (props.X && s != c.symOrder) --s;
    if (props.F && s == c.symOrder)
      cls = 1;
    else if (props.A && (props.P ? s > 2 : s == mol->symAxisOrder))
      cls = 2;
    else if (props.N != 0) {
      if ((!props.P && s == 2) || (props.N > 1 && s >= props.N))
        cls = 2;
      else if (props.P)
        cls = s > 2 ? 2 : s == 2 ? 3 : 0;
    } else if (props.P) {
      cls = s == 2 ? 3 : s > 2 ? 2 : 0;
    }
  }
  if (cls) {
    // The flags hold the class in the upper four bits and one low bit for each coordinate that is
    // practically zero. An atom in a plane with only y = 0 gets 0x32. The outer loop zeroes the
    // direction's components whose low bits are set, which keeps the atom on its element.
    const double tol = 0.001 * (mol ? mol->opts.symTol : 0.01);
    std::uint8_t bits = static_cast<std::uint8_t>(cls << 4);
    for (int r = 0; r < 3; ++r)
      if (std::fabs(c.cartScratch[3 * a + r]) < tol) bits |= static_cast<std::uint8_t>(1u << r);
    c.symAtomFlags[ui] = bits;
  }
  return cls;
}

}  // namespace

// On entry coords holds Cartesian coordinates by atom; on success it holds the variables in triple
// order. Returns 0, or 12 when memory runs out, in which case coords is unchanged and dof is not
// set.
std::int32_t calcCoord(MmCalcData* cd, double* coords, std::int32_t* dof) {
  MmCalcData& c = *cd;
  const std::int32_t n = c.nAtoms;
  MmMolecule* mol = c.mol;
  try {
    // The copy serves siteClass and is the source for the final rewrite, which overwrites coords
    // in another order and could otherwise destroy values not yet read.
    c.cartScratch.assign(coords, coords + 3 * n);
  } catch (const std::bad_alloc&) {
    jobPrintf("Error allocating memory for symetry in 'internal' coords\n");
    return 12;
  }
  const bool allowed = !(c.runFlags & RUN_NOSYMMETRY);
  const char* group = mol ? mol->pointGroup : "C1";
  const bool noGroup = !mol || std::strncmp(group, "C1", 2) == 0 || mol->symOpCount <= 1;
  GroupProps props;
  c.symActive = 0;
  if (allowed && !noGroup) {
    props = groupProps(group);
    c.nUniqueAtoms = mol->symUniqueCount;
    c.symOrder = mol->symOpCount;
    // This points into the molecule's own vector, so it holds only while that vector is neither
    // resized nor destroyed.
    c.symOps = mol->symOps.data();
    try {
      c.uniqueImages.assign(static_cast<std::size_t>(n) * c.symOrder, -1);
      c.symAtomFlags.assign(static_cast<std::size_t>(n), 0);
      c.symWeight.assign(static_cast<std::size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
      jobPrintf("Error allocating memory for symetry in 'internal' coords\n");
      return 12;
    }
    // The weight starts at 1 for the unique atom itself, and siteClass adds its images.
    std::fill(c.symWeight.begin(), c.symWeight.begin() + c.nUniqueAtoms, 1.0);
    c.symActive = 1;
  } else {
    if (noGroup && !(c.runFlags & RUN_NOSYMMETRY)) c.symOrder = 1;
    c.nUniqueAtoms = 0;
  }
  const bool sym = c.symActive != 0;
  // Unique atoms: heavy atoms first, then each replaced by the image best bonded to those before.
  const std::vector<std::int32_t> uniq = sym ? orderUniqueAtoms(c) : std::vector<std::int32_t>{};
  assignRoles(c, uniq, sym);
  // Variable triples: terminal atoms, then free and unique atoms, then the dependent atoms.
  c.coordDefA.clear();
  std::int32_t V = 0;
  // A terminal atom's triple starts with the complement of its neighbour's number, which is
  // negative even for atom 0 (stored as -1) and so cannot be confused with the other kinds.
  for (std::int32_t a = 0; a < n; ++a)
    if (c.coordDefB[3 * a] == 2) {
      c.coordDefA.insert(c.coordDefA.end(), {~c.coordDefB[3 * a + 1], a, -1});
      c.coordDefB[3 * a + 2] = static_cast<std::int32_t>(c.coordDefA.size() / 3 - 1);
      V += 3;
    }
  for (std::int32_t a = 0; a < n; ++a) {
    const std::int32_t kind = c.coordDefB[3 * a];
    if (kind == 1) {
      c.coordDefA.insert(c.coordDefA.end(), {0, a, -1});
      V += 3;
    } else if (kind == 5) {
      // The position in the ordered unique list is the index into the weights, flags and image
      // rows, so it is kept in the triple for later use.
      const std::int32_t ui = static_cast<std::int32_t>(std::find(uniq.begin(), uniq.end(), a) - uniq.begin());
      c.coordDefA.insert(c.coordDefA.end(), {5, a, ui});
      const std::int32_t cls = siteClass(c, props, a, ui);
      // A fixed site adds no freedom, an axis one, a plane two and a general position three.
      V += cls == 1 ? 0 : cls == 2 ? 1 : cls == 3 ? 2 : 3;
    } else {
      continue;
    }
    c.coordDefB[3 * a + 2] = static_cast<std::int32_t>(c.coordDefA.size() / 3 - 1);
  }
  // Must be taken before the dependent atoms are appended: the first nVar / 3 triples are then the
  // ones that vary. It counts three per triple even for sites held by symmetry, and can therefore
  // exceed V.
  c.nVar = static_cast<std::int32_t>(c.coordDefA.size());
  for (std::int32_t a = 0; a < n; ++a) {
    const std::int32_t kind = c.coordDefB[3 * a];
    if (kind == 1 || kind == 2 || kind == 5) continue;
    const std::int32_t dep = kind == 0 ? 9 : kind == 6 ? 6 : kind == 8 ? 8 : 99;
    if (kind == 3) jobPrintf("DEBUG: groups not yet fully implemented\n");
    c.coordDefA.insert(c.coordDefA.end(), {dep, a, -1});
    c.coordDefB[3 * a + 2] = static_cast<std::int32_t>(c.coordDefA.size() / 3 - 1);
  }
  // Links each terminal triple to its neighbour's triple. This has to wait until all triples
  // exist, because the neighbour may be free, terminal or frozen and its triple is often placed
  // later.
  for (std::int32_t t = 0; 3 * t < c.nVar; ++t) {
    std::int32_t* A = c.coordDefA.data() + 3 * t;
    if (A[0] >= 0) continue;
    const std::int32_t nbAtom = ~A[0];
    if (c.coordDefB[3 * nbAtom] == 3) {
      jobPrintf("DEBUG: frozen atoms & rigid groups not yet fully implemented\n");
      jobPrintf("DEBUG: ..terminal atoms may be attached to these\n");
      const char* la = c.labels ? c.labels + static_cast<std::size_t>(nbAtom) * c.labelWidth : "";
      const char* lb = c.labels ? c.labels + static_cast<std::size_t>(A[1]) * c.labelWidth : "";
      jobPrintf("ERROR: Can't find atom %s to which terminal atom %s is connected\n", la, lb);
      continue;
    }
    A[2] = c.coordDefB[3 * nbAtom + 2];
  }
  const std::int32_t E = props.L ? 0 : props.E;
  if (c.verbosity > 3 && sym) jobPrintf("Real DOFs %d - %d \n", V, E);
  *dof = E < V ? V - E : V;
  // The variable vector, written over the caller's coordinates.
  for (std::int32_t t = 0; 3 * static_cast<std::size_t>(t) + 2 < c.coordDefA.size(); ++t) {
    const std::int32_t kind = c.coordDefA[3 * t], a = c.coordDefA[3 * t + 1];
    if (kind == 6) break;
    if (kind <= 0 || kind == 5 || kind == 9) std::copy(c.cartScratch.begin() + 3 * a, c.cartScratch.begin() + 3 * a + 3, coords + 3 * t);
  }
  return 0;
}

}  // namespace qv::minimiser
