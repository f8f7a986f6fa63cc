// Conformer fold selection and the default folds of a molecule.
#include "qv/toolkit/folds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/toolkit/stereo.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;

namespace qv::toolkit {

namespace {

// Slots emptied by a deleted bond can still hang in the link list, so they are skipped and the
// result is the number of live bonds. The bond links must already exist, which is why the entry
// points call ready() first.
int bondCountOf(const C_mol* m, int atom) {
  int n = 0;
  for (const C_bondlink* l = m->bondlinks[atom]; l; l = l->next) n += !emptySlot(l->bond);
  return n;
}

std::vector<int> neighboursOf(const C_mol* m, int atom) {
  std::vector<int> out;
  for (const C_bondlink* l = m->bondlinks[atom]; l; l = l->next)
    if (!emptySlot(l->bond)) out.push_back(otherAtom(l->bond, atom));
  return out;
}

// Bond links and rings are built on first use and kept on the molecule. The links come first, and
// a failure in either step makes the callers give up before they touch m->bondlinks or m->rings.
bool ready(C_mol* m) {
  if (!m->bondlinks && !createBondlink(m)) return false;
  return m->rings || createRings(m) == 1;
}

bool startsRing(const C_mol* m, int atom) { return getRing(m, atom) != nullptr; }

// Multiplies with a ceiling. Dividing the ceiling by b before multiplying means a * b is computed
// only when it fits, so long chains of factors cannot overflow. A zero b is divided as 1 to avoid
// a division by zero.
long capMul(long a, long b) { return a > kMaxConformers / (b ? b : 1) ? kMaxConformers : a * b; }

}  // namespace

int isRingSmall(const C_mol*, const C_ring* r) { return r->size < 6; }
int isRingLigand(const C_mol* m, const C_ring* r) { return m->atoms[r->atoms[0]].atomicNumber == 0; }

// Looks at the neighbours of the ring's first atom that are not its two ring neighbours, atoms[1]
// and atoms[size - 1]. If one of them starts a ring of its own, the first atom is joined to a
// second ring system and the ring is not flipped there.
int isRingMulti(const C_mol* m, const C_ring* r) {
  const int f = r->atoms[0];
  for (int g : neighboursOf(m, f))
    if (g != r->atoms[1] && g != r->atoms[r->size - 1] && startsRing(m, g)) return 1;
  return 0;
}

// Tests only the four consecutive bonds centred on atoms[0]. In a six-membered ring these are 4-5,
// 5-0, 0-1 and 1-2. A missing bond counts as rigid, just like a double one.
int isRingRigid(const C_mol* m, const C_ring* r) {
  const int n = r->size;
  const int* k = r->atoms;
  for (auto [a, b] : {std::pair{k[n - 2], k[n - 1]}, {k[0], k[n - 1]}, {k[0], k[1]}}) {
    const C_bond* x = getBond(m, a, b);
    if (!x || x->type > 1) return 1;
  }
  const C_bond* x = getBond(m, k[1], k[2]);
  return x && x->type < 2 ? 0 : 1;
}

int isBondLigand(const C_mol* m, const C_bond* b) {
  return m->atoms[b->a].atomicNumber == 0 || m->atoms[b->b].atomicNumber == 0;
}
int isBondTerminal(const C_mol* m, const C_bond* b) {
  return bondCountOf(m, b->a) == 1 || bondCountOf(m, b->b) == 1;
}
int isBondRigid(const C_mol*, const C_bond* b) { return b->type != 1; }

int isBondAmide(const C_mol* m, const C_bond* b) {
  int c = b->a, n = b->b;
  // The bond may be stored either way round, so the ends are swapped until c is the carbon. If
  // neither order gives carbon and nitrogen, the next line rejects the bond.
  if (m->atoms[c].atomicNumber != 6) std::swap(c, n);
  if (m->atoms[c].atomicNumber != 6 || m->atoms[n].atomicNumber != 7) return 0;
  auto others = [&](int atom, int skip) {
    std::vector<const C_bond*> out;
    for (const C_bondlink* l = m->bondlinks[atom]; l; l = l->next)
      if (!emptySlot(l->bond) && otherAtom(l->bond, atom) != skip) out.push_back(l->bond);
    return out;
  };
  const auto cb = others(c, n), nb = others(n, c);
  // Both ends must have exactly two further bonds. A nitrogen with two carbon substituents passes
  // this count but fails the hydrogen test below, so such an amide bond stays rotatable.
  if (cb.size() != 2 || nb.size() != 2) return 0;
  auto carbonylOxygen = [&](const C_bond* x) {
    const int o = otherAtom(x, c);
    return x->type == 2 && m->atoms[o].atomicNumber == 8 && bondCountOf(m, o) == 1;
  };
  const bool cOk = (carbonylOxygen(cb[0]) && cb[1]->type == 1) || (carbonylOxygen(cb[1]) && cb[0]->type == 1);
  auto lonelyHydrogen = [&](const C_bond* x) {
    const int h = otherAtom(x, n);
    return x->type == 1 && m->atoms[h].atomicNumber == 1 && bondCountOf(m, h) == 1;
  };
  const bool nOk = (lonelyHydrogen(nb[0]) && nb[1]->type == 1) || (lonelyHydrogen(nb[1]) && nb[0]->type == 1);
  return cOk && nOk;
}

// Turning about a bond in line with its neighbour moves nothing new. In C-C#N the middle carbon
// has two neighbours at about 180 degrees, so the C-C bond is reported as linear. The tolerance of
// 0.05 radians is just under 3 degrees.
int isBondLinear(const C_mol* m, const C_bond* b) {
  for (auto [atom, partner] : {std::pair{b->a, b->b}, {b->b, b->a}}) {
    const auto nb = neighboursOf(m, atom);
    if (nb.size() != 2) continue;
    const int other = nb[0] == partner ? nb[1] : nb[0];
    if (std::fabs(calcAngle(&m->atoms[other], &m->atoms[atom], &m->atoms[partner]) - M_PI) < 0.05) return 1;
  }
  return 0;
}

// Each end proposes a number of rotation steps and the larger one wins. A four-bonded end proposes
// 3, a planar three-bonded end 2, and an end with one or two neighbours 3. Two planar ends
// therefore give 2, and a planar end next to a tetrahedral one gives 3.
int bondFold(const C_mol* m, const C_bond* b) {
  int best = 0;
  for (int atom : {b->a, b->b}) {
    const auto nb = neighboursOf(m, atom);
    const int k = static_cast<int>(nb.size());
    int count = 3;
    if (k == 3) {
      const C_atom* A = m->atoms;
      // The central atom lies between its three neighbours, so in a planar centre this dihedral is
      // near 0 and not near pi. A pyramidal centre exceeds the tolerance and gets 3.
      count = std::fabs(calcDihedral(&A[nb[0]], &A[nb[1]], &A[nb[2]], &A[atom])) < 0.05 ? 2 : 3;
    } else if (k >= 4) {
      count = k - 1;
    }
    best = std::max(best, count);
  }
  return best;
}

// Walks depth first through the branch beyond atom, never back through from, and stops at the
// first bond with a nonzero fold. The visited array, one char per atom, ends the recursion when
// the branch contains a ring.
int isBondSelected(const C_mol* m, int atom, int from, const int* folds, char* visited) {
  visited[atom] = 1;
  for (int o : neighboursOf(m, atom)) {
    if (o == from || visited[o]) continue;
    const int k = getBondNumber(m, atom, o);
    if (k >= 0 && folds[k]) return 1;
    if (isBondSelected(m, o, atom, folds, visited)) return 1;
  }
  return 0;
}

// Rotation by one fold changes nothing if the n other substituents at this end are equivalent. A
// count other than n rules that out at once, and so does a rotatable bond further out, because it
// could make the substituents differ.
int isBondSymmetric(C_mol* m, int atom, int from, int n, const int* folds) {
  std::vector<int> others;
  for (int o : neighboursOf(m, atom))
    if (o != from) others.push_back(o);
  if (static_cast<int>(others.size()) != n) return 0;
  std::vector<char> visited(static_cast<std::size_t>(m->atomCount), 0);
  // Marking from as visited keeps the walk on this side of the bond even where a ring leads back
  // to it.
  visited[static_cast<std::size_t>(from)] = 1;
  if (isBondSelected(m, atom, from, folds, visited.data())) return 0;
  return cmpAtoms(m, others.data(), n, atom) == 1;
}

// Fills bondFolds with one entry per bond and ringFolds with one entry per atom, where a ring is
// filed under its first atom. The caller provides arrays of at least those sizes. The result has
// to go through BRToMol before getCycles can count it.
int molToBR(C_mol* m, int* bondFolds, int* ringFolds) {
  if (!ready(m)) return kToolkitFailure;
  std::memset(bondFolds, 0, sizeof(int) * static_cast<std::size_t>(m->bondCount));
  std::memset(ringFolds, 0, sizeof(int) * static_cast<std::size_t>(m->atomCount));
  for (int i = 0; i < m->ringCount; ++i) {
    const C_ring* r = m->rings[i];
    const bool flexible =
        !isRingSmall(m, r) && !isRingLigand(m, r) && !isRingRigid(m, r) && !isRingMulti(m, r);
    // A rejected ring gets -1 and not 0, because the bond loop below must still recognise its
    // first atom as a ring atom. The mark is removed before returning.
    ringFolds[r->atoms[0]] = flexible ? 3 : -1;
  }
  for (int i = 0; i < m->ringCount; ++i) {
    const C_ring* r = m->rings[i];
    // A flexible six-membered ring needs just one opposite pair of atoms. If ring atoms 10 to 15
    // all hold 3, the record starting at 10 keeps 10 and 13 and sets 11, 12, 14 and 15 to -1.
    // Records starting at those four then fail this test.
    if (r->size == 6 && ringFolds[r->atoms[0]] == 3 && ringFolds[r->atoms[3]] == 3)
      for (int p : {1, 2, 4, 5}) ringFolds[r->atoms[p]] = -1;
  }
  for (int i = 0; i < m->bondCount; ++i) {
    const C_bond* b = m->bonds[i];
    if (emptySlot(b)) continue;
    if (ringFolds[b->a] && ringFolds[b->b] && bondInRing(m, b)) continue;
    if (m->atoms[b->a].atomicNumber != 0 && m->atoms[b->b].atomicNumber != 0 && bondCountOf(m, b->a) > 1 &&
        bondCountOf(m, b->b) > 1 && b->type == 1 && !isBondAmide(m, b) && !isBondLinear(m, b))
      bondFolds[i] = bondFold(m, b);
  }
  // Clearing one bond can make another symmetric, so passes repeat until nothing changes. In a
  // tert-butyl group the three methyl bonds must lose their folds before the bond to the central
  // carbon can be dropped. Folds are only ever cleared here, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < m->bondCount; ++i) {
      const int n = bondFolds[i];
      if (!n) continue;
      const C_bond* b = m->bonds[i];
      if (isBondSymmetric(m, b->a, b->b, n, bondFolds) || isBondSymmetric(m, b->b, b->a, n, bondFolds)) {
        bondFolds[i] = 0;
        changed = true;
      }
    }
  }
  // BRToMol reads a negative entry as a ring already paired, so a leftover -1 would come back as a
  // fold of 1.
  for (int i = 0; i < m->atomCount; ++i)
    if (ringFolds[i] == -1) ringFolds[i] = 0;
  return 1;
}

// Turns the two arrays into the selection lists on the molecule. The lists only point at bonds and
// rings the molecule owns, so freeing them leaves those intact. A null array selects nothing of
// its kind.
int BRToMol(C_mol* m, int* bondFolds, int* ringFolds) {
  std::free(m->selectedBonds);
  std::free(m->selectedRings);
  m->selectedBonds = nullptr, m->selectedRings = nullptr;
  m->selectedBondCount = m->selectedRingCount = 0;
  if (!ready(m)) return kToolkitFailure;
  // The extra element keeps the request above zero bytes, where calloc may return null and look
  // like a failure.
  m->selectedBonds =
      static_cast<C_bond**>(std::calloc(static_cast<std::size_t>(m->bondCount) + 1, sizeof(C_bond*)));
  m->selectedRings =
      static_cast<C_ring**>(std::calloc(static_cast<std::size_t>(m->atomCount) + 1, sizeof(C_ring*)));
  if (!m->selectedBonds || !m->selectedRings) return kToolkitFailure;
  for (int i = 0; bondFolds && i < m->bondCount; ++i)
    if (bondFolds[i] && !emptySlot(m->bonds[i])) {
      m->bonds[i]->folds = bondFolds[i];
      m->selectedBonds[m->selectedBondCount++] = m->bonds[i];
    }
  for (int i = 0; ringFolds && i < m->atomCount; ++i) {
    if (!ringFolds[i]) continue;
    C_ring* r = getRing(m, i);
    if (!r) {
      printQVWarning("Selected atom %d is not part of a rotatable ring", i + 1);
      return kToolkitFailure;
    }
    // An earlier atom has already taken this ring as its partner. The sign is restored so that the
    // caller gets the array back as given, and the ring is not listed twice.
    if (ringFolds[i] < 0) {
      ringFolds[i] = -ringFolds[i];
      continue;
    }
    r->folds = ringFolds[i];
    // The ring record outlives a selection, so a partner from the previous one has to be cleared
    // first.
    r->partner = nullptr;
    m->selectedRings[m->selectedRingCount++] = r;
    // Two opposite atoms of a six-membered ring with nothing selected between them form one unit.
    // With 3 at atoms 10 and 13, atom 10 lists the ring with its partner, and 13 becomes -3 until
    // the loop reaches it.
    if (r->size == 6 && ringFolds[r->atoms[3]] && !ringFolds[r->atoms[1]] && !ringFolds[r->atoms[2]] &&
        !ringFolds[r->atoms[4]] && !ringFolds[r->atoms[5]]) {
      r->partner = getRing(m, r->atoms[3]);
      ringFolds[r->atoms[3]] = -ringFolds[r->atoms[3]];
    }
  }
  return 1;
}

// The systematic count is the product of all folds, and the other method's count is the square of
// their sum. A paired ring counts as 2 in both. Both stop at kMaxConformers.
long getCycles(const C_mol* m, int method) {
  if (method == kMethodSystematic) {
    long product = 1;
    for (int i = 0; i < m->selectedRingCount; ++i) {
      const C_ring* r = m->selectedRings[i];
      if (r->partner) product = product > kMaxConformers / 2 ? kMaxConformers : product * 2;
      else product = capMul(product, r->folds);
    }
    for (int i = 0; i < m->selectedBondCount; ++i) product = capMul(product, m->selectedBonds[i]->folds);
    return product;
  }
  long sum = 0;
  for (int i = 0; i < m->selectedRingCount; ++i)
    sum = std::min(kMaxConformers, sum + (m->selectedRings[i]->partner ? 2 : m->selectedRings[i]->folds));
  for (int i = 0; i < m->selectedBondCount; ++i)
    sum = std::min(kMaxConformers, sum + m->selectedBonds[i]->folds);
  // The sum is squared only up to 1000, which bounds the product at 1,000,000. Larger sums go
  // straight to the ceiling.
  return sum <= 1000 ? sum * sum : kMaxConformers;
}

long getCyclesBR(const C_mol* m, int method) { return getCycles(m, method); }

// Picks the cheaper method, with a tie going to systematic. Four bonds of fold 3 give 81 against
// 12 * 12 = 144, so systematic wins. Five give 243 against 15 * 15 = 225, so Monte Carlo does.
int getMethodBR(const C_mol* m) {
  return getCycles(m, kMethodMonteCarlo) < getCycles(m, kMethodSystematic) ? kMethodMonteCarlo
                                                                           : kMethodSystematic;
}

int C_selectBR(C_mol* m, int* bondFolds, int* ringFolds, int* method) {
  if (molToBR(m, bondFolds, ringFolds) != 1 || BRToMol(m, bondFolds, ringFolds) != 1) return 0;
  *method = getMethodBR(m);
  return 1;
}

int C_getCyclesBR(C_mol* m, int* bondFolds, int* ringFolds, int* method, long* cycles) {
  // If either array is given, method is an input and only the cycles are computed. If both are
  // null, the default folds are worked out in temporary arrays and method is an output.
  if (bondFolds || ringFolds) {
    if (BRToMol(m, bondFolds, ringFolds) != 1) return 0;
    *cycles = getCyclesBR(m, *method);
    return 1;
  }
  std::vector<int> b(static_cast<std::size_t>(m->bondCount) + 1),
      r(static_cast<std::size_t>(m->atomCount) + 1);
  if (molToBR(m, b.data(), r.data()) != 1 || BRToMol(m, b.data(), r.data()) != 1) return 0;
  *method = getMethodBR(m);
  *cycles = getCyclesBR(m, *method);
  return 1;
}

int C_getBondFold(C_mol* m, int bond, int* folds) {
  // The order matters: the index is checked before it is used, and ready() builds the rings that
  // bondInRing consults. On a 0 return folds is left unwritten.
  if (bond < 0 || bond >= m->bondCount || !ready(m) || bondInRing(m, m->bonds[bond])) return 0;
  *folds = bondFold(m, m->bonds[bond]);
  return 1;
}

// Reports 3 for any ring atom without checking whether the ring is flexible, so it can give a fold
// where molToBR would select none.
int C_getRingFold(C_mol* m, int atom, int* folds) {
  if (!ready(m) || !atomInRing(m, atom)) return 0;
  *folds = 3;
  return 1;
}

// ---- the application's default folds ----------------------------------------------------------------

const char* GetDefaultFolds(MoleculeRecord* molecule) {
  StructureRecord* s = molecule->mainStructure;
  if (!s) return nullptr;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->visitMark = 0;
  for (int i = 0; i < s->linkCount; ++i) s->links[i]->visitMark = 0;
  // Old folds go before the new ones are added below, otherwise a repeated call would pile them
  // up.
  freeFoldList(molecule);
  C_mol* m = createCMol(s);
  if (!m) return nullptr;
  m->constraintCount = 0;  // only plain distance, angle and dihedral constraints are passed
  int passed = 0;
  for (int i = 0; i < molecule->constraintCount; ++i) {
    const ConstraintRecord* k = molecule->constraints[i];
    const int atoms = k->constraintKind == kConstraintDistance ? 2 : k->constraintKind == kConstraintAngle ? 3
                      : k->constraintKind == kConstraintDihedral ? 4 : 0;
    if (!atoms) continue;
    int idx[4] = {-1, -1, -1, -1};
    for (int a = 0; a < atoms; ++a)
      idx[a] = k->constraintAtoms[a] ? static_cast<int>(k->constraintAtoms[a]->scratchIndex) : -1;
    // The slot number is passed and not i, so skipped kinds leave no gaps. A distance, an
    // unsupported kind and a dihedral end up in slots 0 and 1.
    C_setConstraint(m, passed++, idx[0], idx[1], idx[2], idx[3], k->value, 0.0);
  }
  std::vector<int> bondFolds(static_cast<std::size_t>(m->bondCount) + 1),
      ringFolds(static_cast<std::size_t>(m->atomCount) + 1);
  int method = kMethodSystematic;
  const char* chosen = nullptr;
  if (C_selectBR(m, bondFolds.data(), ringFolds.data(), &method)) {
    chosen = method == kMethodSystematic ? "SYSTEMATIC" : "MONTECARLO";
    // Bond j of the C_mol stands for link j of the structure, and atom i for centre i. The
    // transfer of folds back to the records depends on that shared order.
    for (int j = 0; j < s->linkCount && j < m->bondCount; ++j) {
      LinkRecord* l = s->links[j];
      if (bondFolds[static_cast<std::size_t>(j)] < 2) l->foldCount = 1;
      else newFold(molecule, l->center1, l->center2, bondFolds[static_cast<std::size_t>(j)]);
    }
    for (int i = 0; i < s->centerCount; ++i) {
      CenterRecord* a = s->centers[i];
      // A ring fold is stored with one centre and a null second one, which sets it apart from a
      // bond fold. Values below 2 mean no rotation and are recorded as a count of 1.
      if (ringFolds[static_cast<std::size_t>(i)] < 2) a->foldCount = 1;
      else newFold(molecule, a, nullptr, ringFolds[static_cast<std::size_t>(i)]);
    }
  }
  C_freeMolecule(m);
  return chosen;
}

}  // namespace qv::toolkit
