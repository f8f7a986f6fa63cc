// Geometry, rings, substituent ranking and R/S labels of the toolkit.
#include "qv/toolkit/stereo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/molecule/molecule.h"

using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

namespace qv::toolkit {

namespace {

// Works out stereo labels from bonds and coordinates: a ranking orders the four substituents of an
// atom, and the sign of a triple product over the ordered atoms gives R or S. The ranking and the
// ring search both walk the bond links of C_mol, which ensureLinks builds on first use. Perceived
// rings are kept in the molecule, where a null m->rings means that no search has been done. The
// functions on MoleculeRecord form the outer layer: they label through a temporary C_mol, or
// rotate branches of the record itself and then label it again.
struct V {
  double x, y, z;
};
V at(const C_atom* a) { return {a->x, a->y, a->z}; }
V sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V a) { return std::sqrt(dot(a, a)); }

// Twice the bond order, so that type 5, counted as one and a half, stays an integer: types 1, 5, 2
// and 3 give 2, 3, 4 and 6. Zero and negative types weigh nothing.
int bondWeight(int type) { return type == 5 ? 3 : type > 0 ? 2 * type : 0; }

bool ensureLinks(C_mol* m) { return m->bondlinks || createBondlink(m); }

// Neighbours of an atom through non-empty bonds, in bond-link order, with their bonds.
std::vector<std::pair<int, const C_bond*>> neighbours(const C_mol* m, int atom) {
  std::vector<std::pair<int, const C_bond*>> out;
  for (const C_bondlink* l = m->bondlinks[atom]; l; l = l->next)
    if (!emptySlot(l->bond)) out.emplace_back(otherAtom(l->bond, atom), l->bond);
  return out;
}

// Depth-first search for a ring through start, where depth is the number of atoms already in path.
// Marks in visited stay set on backtracking, so an atom is entered at most once per search, and
// the result is the first ring met, not necessarily the smallest. Returning true ends the whole
// recursion.
bool buildRing(C_mol* m, int start, int previous, int current, std::vector<int>& path, int depth,
               std::vector<char>& visited, C_ring** found) {
  for (const C_bondlink* l = m->bondlinks[current]; l; l = l->next) {
    if (emptySlot(l->bond)) continue;
    const int other = otherAtom(l->bond, current);
    // Closing needs at least three atoms in the path. In a triangle 0-1-2 the step from 1 back to
    // 0 is refused at depth 2, and atom 2 closes the ring at depth 3.
    if (other == start && other != previous && depth > 2) {
      auto* r = static_cast<C_ring*>(std::calloc(1, sizeof(C_ring)));
      if (!r) return true;
      r->atoms = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(depth)));
      if (!r->atoms) {
        std::free(r);
        return true;
      }
      // Only the first depth entries form the current path; later ones may be left over from
      // abandoned branches.
      std::memcpy(r->atoms, path.data(), sizeof(int) * static_cast<std::size_t>(depth));
      r->size = depth;
      *found = r;
      return true;
    }
    if (other == start || visited[static_cast<std::size_t>(other)]) continue;
    visited[static_cast<std::size_t>(other)] = 1;
    path[static_cast<std::size_t>(depth)] = other;
    if (buildRing(m, start, current, other, path, depth + 1, visited, found)) return true;
  }
  return false;
}

}  // namespace

// The argument count sets only the capacity; the field of that name stays 0 until the caller fills
// the list. One slot is the minimum, because a zero-sized calloc may return null and would pass
// for a failure.
AtomList* createAtomList(int count, int rank) {
  auto* l = static_cast<AtomList*>(std::calloc(1, sizeof(AtomList)));
  if (!l) return nullptr;
  l->atoms = static_cast<int*>(std::calloc(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(int)));
  if (!l->atoms) {
    std::free(l);
    return nullptr;
  }
  l->rank = rank;
  return l;
}

void freeAtomList(AtomList* l) {
  if (!l) return;
  std::free(l->atoms);
  std::free(l);
}

// ---- geometry -----------------------------------------------------------------------------------

void calcVector(const C_atom* a, double out[3]) { out[0] = a->x, out[1] = a->y, out[2] = a->z; }
double calcDist(const C_atom* a, const C_atom* b) { return norm(sub(at(a), at(b))); }

// Angle at b in radians, or 0 when a or c coincides with b.
double calcAngle(const C_atom* a, const C_atom* b, const C_atom* c) {
  const V u = sub(at(a), at(b)), w = sub(at(c), at(b));
  const double n = norm(u) * norm(w);
  if (n == 0) return 0;
  // Rounding can push the cosine of collinear atoms just past 1 or -1, where acos returns NaN.
  return std::acos(std::clamp(dot(u, w) / n, -1.0, 1.0));
}

// Signed torsion about the b-c axis in radians, or 0 when b and c coincide. With a=(1,0,0), b at
// the origin, c=(0,0,1) and d=(0,1,1) the result is -pi/2.
double calcDihedral(const C_atom* a, const C_atom* b, const C_atom* c, const C_atom* d) {
  const V b1 = sub(at(b), at(a)), b2 = sub(at(c), at(b)), b3 = sub(at(d), at(c));
  const V n1 = cross(b1, b2), n2 = cross(b2, b3);
  const double nb2 = norm(b2);
  if (nb2 == 0) return 0;
  // Crossing with the unit axis turns n1 by a right angle without changing its length, so both
  // arguments of atan2 carry the same scale and the normals need no normalising.
  const V m1 = cross(n1, V{b2.x / nb2, b2.y / nb2, b2.z / nb2});
  return std::atan2(dot(m1, n2), dot(n1, n2));
}

// Moves the atoms in place so that their unweighted mean lies at the origin. The mean goes to out,
// so adding it back restores the old positions.
void calcCenter(C_atom* atoms, int n, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) out[0] += atoms[i].x, out[1] += atoms[i].y, out[2] += atoms[i].z;
  for (int k = 0; k < 3; ++k) out[k] /= n;
  for (int i = 0; i < n; ++i) atoms[i].x -= out[0], atoms[i].y -= out[1], atoms[i].z -= out[2];
}

// Tells on which side of the plane a, b, c the atom d lies as seen from the centre. With the
// centre at the origin, a=(1,0,0), b=(0,1,0), c=(-1,-1,0) and d=(0,0,1) the product is 3, hence 1.
// A flat arrangement gives 0.
int calcChirality(const C_atom* centre, const C_atom* a, const C_atom* b, const C_atom* c, const C_atom* d) {
  const double s = dot(sub(at(d), at(centre)), cross(sub(at(b), at(a)), sub(at(c), at(a))));
  return s < 0 ? -1 : s > 0 ? 1 : 0;
}

// Compares the directions b to a and c to d across the bond b-c. At 120 degree angles with unit
// lengths, substituents on the same side give a product of 0.5, hence 1, and on opposite sides -1.
// A product of exactly 0 also counts as -1.
int calcIsomerism(const C_atom* a, const C_atom* b, const C_atom* c, const C_atom* d) {
  return dot(sub(at(a), at(b)), sub(at(d), at(c))) > 0 ? 1 : -1;
}

// ---- rings ----------------------------------------------------------------------------------------

void freeRings(C_mol* m) {
  for (int i = 0; i < m->ringCount; ++i) {
    if (m->rings[i]) std::free(m->rings[i]->atoms);
    std::free(m->rings[i]);
  }
  std::free(m->rings);
  // Null makes bondInRing and atomInRing search again on their next call.
  m->rings = nullptr;
  m->ringCount = 0;
}

// Stores at most one ring per atom, with that atom first, so a lone six-membered ring is stored
// six times. getRing relies on this order.
int createRings(C_mol* m) {
  if (!ensureLinks(m)) return kToolkitFailure;
  freeRings(m);
  std::vector<int> path(static_cast<std::size_t>(m->atomCount) + 1);
  std::vector<char> visited(static_cast<std::size_t>(m->atomCount));
  for (int a = 0; a < m->atomCount; ++a) {
    // buildRing leaves its marks behind, so each starting atom needs a cleared array.
    std::fill(visited.begin(), visited.end(), 0);
    visited[static_cast<std::size_t>(a)] = 1;
    path[0] = a;
    C_ring* r = nullptr;
    buildRing(m, a, a, a, path, 1, visited, &r);
    if (!r) continue;
    void* p = std::realloc(m->rings, sizeof(C_ring*) * static_cast<std::size_t>(m->ringCount + 1));
    if (!p) {
      std::free(r->atoms);
      std::free(r);
      return kToolkitFailure;
    }
    m->rings = static_cast<C_ring**>(p);
    m->rings[m->ringCount++] = r;
  }
  if (!m->rings) m->rings = static_cast<C_ring**>(std::calloc(1, sizeof(C_ring*)));  // perceived, none found
  return 1;
}

// Finds the ring that was searched from this atom, not just one that contains it. It never starts
// a search itself, so createRings must have run before.
C_ring* getRing(const C_mol* m, int atom) {
  for (int i = 0; i < m->ringCount; ++i)
    if (m->rings[i]->size && m->rings[i]->atoms[0] == atom) return m->rings[i];
  return nullptr;
}

int inRing(const C_ring* r, int atom) {
  for (int i = 0; i < r->size; ++i)
    if (r->atoms[i] == atom) return 1;
  return 0;
}

// Perceives rings on first use, then asks only that both ends belong to the same stored ring, not
// that they are adjacent in it. The ring returned may start at some other atom.
C_ring* bondInRing(C_mol* m, const C_bond* b) {
  if (!m->rings && createRings(m) != 1) return nullptr;
  for (int i = 0; i < m->ringCount; ++i)
    if (inRing(m->rings[i], b->a) && inRing(m->rings[i], b->b)) return m->rings[i];
  return nullptr;
}

C_ring* atomInRing(C_mol* m, int atom) {
  if (!m->rings && createRings(m) != 1) return nullptr;
  for (int i = 0; i < m->ringCount; ++i)
    if (inRing(m->rings[i], atom)) return m->rings[i];
  return nullptr;
}

int checkRing(const C_mol* m, const C_ring* r) {
  if (r->size < 3) return 0;
  const C_atom* A = m->atoms;
  const int* k = r->atoms;
  const int n = r->size;
  return calcAngle(&A[k[n - 2]], &A[k[n - 1]], &A[k[0]]) > 1.57 &&
         calcAngle(&A[k[2]], &A[k[1]], &A[k[0]]) > 1.57;
}

// ---- ranking --------------------------------------------------------------------------------------

int cmpAtomList(const C_mol* m, const AtomList* a, const AtomList* b) {
  // Rank decides first, then atomic numbers position by position, then length. At equal rank {8,1}
  // beats {6,6,6}, because the first entries already differ. Both lists must therefore be sorted
  // beforehand.
  if (a->rank != b->rank) return a->rank < b->rank ? -1 : 1;
  const int n = std::min(a->count, b->count);
  for (int i = 0; i < n; ++i) {
    const int za = m->atoms[a->atoms[i]].atomicNumber, zb = m->atoms[b->atoms[i]].atomicNumber;
    if (za != zb) return za < zb ? -1 : 1;
  }
  return a->count == b->count ? 0 : a->count < b->count ? -1 : 1;
}

namespace {

struct Frontier {
  std::vector<int> atoms;
  int rank;
};

int compareLists(const C_mol* m, const Frontier& a, const Frontier& b) {
  // Borrows the vector's storage to avoid a copy. The cast is harmless because cmpAtomList only
  // reads, but these lists must not reach freeAtomList.
  const AtomList la{const_cast<int*>(a.atoms.data()), a.rank, static_cast<int>(a.atoms.size())};
  const AtomList lb{const_cast<int*>(b.atoms.data()), b.rank, static_cast<int>(b.atoms.size())};
  return cmpAtomList(m, &la, &lb);
}

int compareSignatures(const std::vector<int>& a, const std::vector<int>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

// Reorders roots in place from highest to lowest and returns the number of distinct classes, so a
// result equal to count means that no two tie. Each root grows a breadth-first signature of atomic
// numbers, one shell per round, for as long as it ties with another. A negative centre means there
// is none.
int cmpAtoms(C_mol* m, int* roots, int count, int centre) {
  if (count <= 1) return count;
  if (!ensureLinks(m)) return kToolkitFailure;
  struct Root {
    int atom;
    std::vector<char> visited;
    std::vector<Frontier> frontier;
    std::vector<int> signature;  // grows as needed
    bool active = true;
  };
  std::vector<Root> r(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    Root& x = r[static_cast<std::size_t>(k)];
    x.atom = roots[k];
    x.visited.assign(static_cast<std::size_t>(m->atomCount), 0);
    int multiplicity = 1;
    if (centre >= 0) {
      // Blocks expansion back through the centre into the other substituents. The centre can still
      // appear as an entry in a neighbour's list.
      x.visited[static_cast<std::size_t>(centre)] = 1;
      if (m->atoms[centre].atomicNumber != 0)
        if (const C_bond* b = getBond(m, centre, x.atom)) multiplicity = std::max(1, bondWeight(b->type));
    }
    // The root is repeated by the weight of its bond to the centre: a singly bound oxygen starts
    // as 8,8,-1 and a doubly bound one as 8,8,8,8,-1, which ranks higher at the third entry.
    x.frontier.push_back(Frontier{std::vector<int>(static_cast<std::size_t>(multiplicity), x.atom), 0});
  }
  for (bool any = true; any;) {
    for (Root& x : r) {
      if (!x.active) continue;
      std::stable_sort(x.frontier.begin(), x.frontier.end(),
                       [&](const Frontier& a, const Frontier& b) { return compareLists(m, a, b) > 0; });
      for (std::size_t i = 0; i < x.frontier.size(); ++i) {
        for (int a : x.frontier[i].atoms) x.signature.push_back(m->atoms[a].atomicNumber);
        // The separator is lower than an atomic number, so where two signatures first differ by
        // the end of a list, the shorter list loses.
        x.signature.push_back(-1);
      }
      // Ranks from the highest list down, computed on the lists as they were compared.
      std::vector<int> ranks(x.frontier.size(), 0);
      // Equal neighbours in the order share a rank: lists A, B, B, C get 0, 1, 1, 2.
      for (std::size_t i = 1; i < x.frontier.size(); ++i)
        ranks[i] = ranks[i - 1] + (compareLists(m, x.frontier[i], x.frontier[i - 1]) != 0);
      for (std::size_t i = 0; i < x.frontier.size(); ++i) x.frontier[i].rank = ranks[i];
      std::vector<Frontier> next;
      for (const Frontier& f : x.frontier)
        for (int a : f.atoms) {
          // Entries repeated for bond weight expand once. Visited atoms still count as entries in
          // the lists of their neighbours; they are only not expanded again, which also ends the
          // walk around rings.
          if (x.visited[static_cast<std::size_t>(a)]) continue;
          x.visited[static_cast<std::size_t>(a)] = 1;
          Frontier n{{}, f.rank};
          if (m->atoms[a].atomicNumber > 0)
            for (const auto& [o, b] : neighbours(m, a))
              for (int w = bondWeight(b->type); w > 0; --w) n.atoms.push_back(o);
          // Descending order is what lets cmpAtomList compare two lists entry by entry.
          std::stable_sort(n.atoms.begin(), n.atoms.end(),
                           [&](int p, int q) { return m->atoms[p].atomicNumber > m->atoms[q].atomicNumber; });
          next.push_back(std::move(n));
        }
      if (next.empty()) {
        x.signature.push_back(-2);
        x.active = false;
      }
      x.frontier = std::move(next);
    }
    // Only roots still tied with another go on.
    std::vector<bool> keep(r.size(), false);
    for (std::size_t i = 0; i < r.size(); ++i)
      for (std::size_t j = 0; j < r.size() && !keep[i]; ++j)
        if (i != j && r[i].active && r[j].active && r[i].signature == r[j].signature) keep[i] = true;
    any = false;
    for (std::size_t i = 0; i < r.size(); ++i) {
      r[i].active = r[i].active && keep[i];
      any = any || r[i].active;
    }
  }
  std::stable_sort(r.begin(), r.end(), [](const Root& a, const Root& b) {
    return compareSignatures(a.signature, b.signature) > 0;
  });
  // Sorting has put equal signatures side by side, so comparing each with the one before finds
  // every class boundary.
  int classes = 1;
  for (int k = 0; k < count; ++k) {
    roots[k] = r[static_cast<std::size_t>(k)].atom;
    if (k && compareSignatures(r[static_cast<std::size_t>(k)].signature,
                               r[static_cast<std::size_t>(k - 1)].signature))
      ++classes;
  }
  return classes;
}

// ---- R/S labels -----------------------------------------------------------------------------------

int getRS(C_mol* m, int atom, int mode) {
  if (!ensureLinks(m)) return kToolkitFailure;
  const auto nb = neighbours(m, atom);
  if (nb.size() != 4) return kRSNone;
  int s[4];
  // Without mode 2 the bond-link order is used as it stands, so the label then depends on the
  // order of the bonds instead of on the ranking.
  for (int i = 0; i < 4; ++i) s[i] = nb[static_cast<std::size_t>(i)].first;
  if (mode == 2) {
    // Two terminal hydrogens always rank equal: no centre, and no need to rank the rest.
    int terminalHydrogens = 0;
    for (const auto& [n, b] : nb)
      if (m->atoms[n].atomicNumber == 1 && neighbours(m, n).size() == 1) ++terminalHydrogens;
    if (terminalHydrogens >= 2 || cmpAtoms(m, s, 4, atom) != 4) return kRSNone;
  }
  const C_atom* A = m->atoms;
  // With ranked atoms, s[3] is the lowest. A positive sign means that the other three run
  // clockwise when seen from the side away from it, which is R.
  const int c = calcChirality(&A[atom], &A[s[0]], &A[s[1]], &A[s[2]], &A[s[3]]);
  return c < 0 ? kRSS : c > 0 ? kRSR : kRSNone;
}

// Stops at the first failure, leaving the labels already written to earlier atoms.
int createRS(C_mol* m, int mode) {
  for (int i = 0; i < m->atomCount; ++i) {
    const int rs = getRS(m, i, mode);
    if (rs == kToolkitFailure) return kToolkitFailure;
    m->atoms[i].rs = rs;
  }
  return 1;
}

// Negating one coordinate turns each centre into its mirror image. Since the ranking uses no
// coordinates, swapping R and S is enough and no new ranking is needed.
int mirrorRS(C_mol* m) {
  for (int i = 0; i < m->atomCount; ++i) {
    m->atoms[i].x = -m->atoms[i].x;
    if (m->atoms[i].rs == kRSR) m->atoms[i].rs = kRSS;
    else if (m->atoms[i].rs == kRSS) m->atoms[i].rs = kRSR;
  }
  return 1;
}

// Writes atomCount labels to the caller's array without touching the atoms' own rs fields.
int C_getRS(C_mol* m, int* labels) {
  for (int i = 0; i < m->atomCount; ++i) {
    const int rs = getRS(m, i, 2);
    if (rs == kToolkitFailure) return 0;
    labels[i] = rs;
  }
  return 1;
}

// Mirrors the molecule itself as well; xyz receives a copy and needs room for 3 * atomCount
// values.
int C_mirrorRS(C_mol* m, double* xyz) {
  mirrorRS(m);
  for (int i = 0; i < m->atomCount; ++i)
    xyz[3 * i] = m->atoms[i].x, xyz[3 * i + 1] = m->atoms[i].y, xyz[3 * i + 2] = m->atoms[i].z;
  return 1;
}

// ---- the application side -------------------------------------------------------------------------

int checkChirality(MoleculeRecord* molecule) {
  StructureRecord* s = molecule->mainStructure;
  if (!s) return 0;
  // Old labels are cleared before the size check, so a structure over the limit ends up with none
  // instead of stale ones.
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->chirality = 0;
  if (s->centerCount > kMaxChiralityAtoms) return 0;
  C_mol* m = createCMol(s);
  if (!m) return 1;
  // Starting from 0 keeps atoms unlabelled if C_getRS stops early.
  std::vector<int> labels(static_cast<std::size_t>(m->atomCount), 0);
  C_getRS(m, labels.data());
  for (int i = 0; i < s->centerCount && i < m->atomCount; ++i)
    s->centers[i]->chirality = labels[static_cast<std::size_t>(i)];
  freeMol(m);
  return 1;
}

// Inverts a labelled centre by exchanging the directions of two of its branches. Coordinates
// change only after two usable branches are found, so a return of 0 leaves the structure as it
// was.
int ToggleChirality(MoleculeRecord* molecule, CenterRecord* centre) {
  if (!centre || centre->chirality == 0) return 0;
  StructureRecord* s = molecule->mainStructure;
  std::vector<CenterRecord*> movable;
  std::vector<std::vector<CenterRecord*>> branches;
  std::vector<CenterRecord*> path(static_cast<std::size_t>(s->centerCount) + 2);
  for (int i = 0; i < centre->linkCount; ++i) {
    LinkRecord* l = centre->links[i];
    if (IsLigandBond(l)) continue;
    CenterRecord* nb = otherEnd(l, centre);
    if (!nb || nb->hybrid == 7) continue;
    path[0] = centre, path[1] = nb;
    int n = 2;
    if (followLinkPathWithCenterVector(molecule, path.data(), &n)) continue;  // the bond lies in a ring
    movable.push_back(nb);
    // Copies the branch, because path is filled again for the next link.
    branches.emplace_back(path.begin(), path.begin() + n);
    if (movable.size() == 2) break;
  }
  if (movable.size() < 2) return 0;
  const V o{centre->x, centre->y, centre->z};
  auto unit = [](V v) {
    const double n = norm(v);
    return V{v.x / n, v.y / n, v.z / n};
  };
  const V d1 = unit(sub(V{movable[0]->x, movable[0]->y, movable[0]->z}, o));
  const V d2 = unit(sub(V{movable[1]->x, movable[1]->y, movable[1]->z}, o));
  const V wc = cross(d1, d2);
  // Parallel or opposite directions define no rotation axis, and unit would divide by zero.
  if (norm(wc) == 0) return 0;
  const V w = unit(wc), e1 = unit(cross(w, d1)), e2 = unit(cross(w, d2));
  // R = d2 d1^T + e2 e1^T + w w^T maps the first branch's direction onto the second's.
  double R[3][3];
  const double a1[3] = {d1.x, d1.y, d1.z}, a2[3] = {d2.x, d2.y, d2.z}, b1[3] = {e1.x, e1.y, e1.z},
               b2[3] = {e2.x, e2.y, e2.z}, c[3] = {w.x, w.y, w.z};
  // Each direction pairs with its image. For d1=(1,0,0) and d2=(0,1,0), w is (0,0,1), e1 is
  // (0,1,0) and e2 is (-1,0,0), which makes R a quarter turn about z.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = a2[i] * a1[j] + b2[i] * b1[j] + c[i] * c[j];
  // The transpose of a rotation is its inverse, so swapping the indices of R carries the second
  // direction onto the first. Rotating about the centre keeps bond lengths and the shape of each
  // branch.
  auto move = [&](const std::vector<CenterRecord*>& branch, bool inverse) {
    for (CenterRecord* a : branch) {
      if (a == centre) continue;
      const double v[3] = {a->x - o.x, a->y - o.y, a->z - o.z};
      double r[3];
      for (int i = 0; i < 3; ++i)
        r[i] = inverse ? R[0][i] * v[0] + R[1][i] * v[1] + R[2][i] * v[2]
                       : R[i][0] * v[0] + R[i][1] * v[1] + R[i][2] * v[2];
      a->x = o.x + r[0], a->y = o.y + r[1], a->z = o.z + r[2];
    }
  };
  move(branches[0], false);
  move(branches[1], true);
  orientLinks(s);
  // Relabels the whole structure, since the new coordinates make the stored labels out of date.
  checkChirality(molecule);
  return 1;
}

}  // namespace qv::toolkit
