// Open valences and hydrogens: the valency rule, putting a bond end at its standard length,
// growing hydrogens at ideal directions, and the builder's bond editing with open valences.
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::molecule {

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double k, V3 a) { return {k * a.x, k * a.y, k * a.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// A zero vector stays zero instead of becoming NaN; frameOf relies on this for neighbours that do
// not exist.
V3 unit(V3 a) {
  const double n = norm(a);
  return n > 0 ? (1.0 / n) * a : V3{};
}
V3 pos(const CenterRecord* c) { return {c->x, c->y, c->z}; }

// Atoms bonded to this one, in bond order. Those with hybrid 7 are left out, so the size can be
// below linkCount.
std::vector<CenterRecord*> neighbours(const CenterRecord* atom) {
  std::vector<CenterRecord*> out;
  for (int i = 0; i < atom->linkCount; ++i) {
    CenterRecord* o = otherEnd(atom->links[i], atom);
    if (o && o->hybrid != 7) out.push_back(o);
  }
  return out;
}

// Adds one hydrogen per direction. The lengths of the directions do not matter, since
// adjustUnfilledValence then sets the standard bond length, but a zero direction would leave the
// hydrogen on top of its atom.
void grow(MoleculeRecord* m, CenterRecord* atom, const std::vector<V3>& directions) {
  for (const V3& w : directions) {
    const V3 p = pos(atom) + w;
    CenterRecord* h = insertAtom(m, nullptr, 1, 1, 1, p.x, p.y, p.z);
    if (!h) return;
    if (LinkRecord* l = insertLink(m, atom, h, 1)) adjustUnfilledValence(l, h, 0);
  }
}

void alertNote(const MoleculeRecord* m, const char* text) { alertsOf(m).alert(text, 0, 9); }

// Bonds of the given order that lead to an open valence, at most 20 of them. The far atom must
// carry the flag and have this bond as its only one.
std::vector<LinkRecord*> openValenceBonds(const CenterRecord* atom, int order) {
  std::vector<LinkRecord*> out;
  for (int i = 0; i < atom->linkCount && out.size() < 20; ++i) {
    LinkRecord* l = atom->links[i];
    CenterRecord* o = otherEnd(l, atom);
    if (o && (o->flags & kCenterOpenValence) && o->linkCount == 1 && l->type == order) out.push_back(l);
  }
  return out;
}

CenterRecord* parentOf(CenterRecord* ov) { return ov->linkCount > 0 ? otherEnd(ov->links[0], ov) : nullptr; }

// Callers have by now removed the bond or given it to another atom, so the count is cleared first
// and removeAtom sees an atom without bonds.
void dropOpenValence(MoleculeRecord* m, CenterRecord* ov) {
  ov->linkCount = 0;
  removeAtom(m, ov);
}

// The open-valence bond of atom that points most towards target.
LinkRecord* pickTowards(const CenterRecord* target, const CenterRecord* atom,
                        const std::vector<LinkRecord*>& bonds) {
  if (bonds.size() == 1) return bonds[0];
  std::vector<CenterRecord*> ends;
  for (LinkRecord* l : bonds) ends.push_back(otherEnd(l, atom));
  CenterRecord* best = findNearestCenter(target, atom, ends.data(), static_cast<int>(ends.size()));
  for (LinkRecord* l : bonds)
    if (otherEnd(l, atom) == best) return l;
  return nullptr;
}

}  // namespace

// Moves one end along the present bond direction until the bond has the given length; 0 asks for
// the standard length of the two atom types. If move is neither end, the function chooses one
// itself.
void adjustUnfilledValence(LinkRecord* link, CenterRecord* move, double length) {
  CenterRecord* a = link->center1;
  CenterRecord* b = link->center2;
  if (!a || !b) return;
  if (length == 0)
    findBondLength(a->atomicNumber, a->hybrid, b->atomicNumber, b->hybrid, link->type, &length);
  const float vx = static_cast<float>(a->x - b->x), vy = static_cast<float>(a->y - b->y),
              vz = static_cast<float>(a->z - b->z);
  const float n = std::sqrt(vx * vx + vy * vy + vz * vz);
  // Coincident atoms give no direction to move along, so they stay where they are.
  if (n == 0) return;
  // With a at x = 2, b at x = 0 and length 1, s is 0.5 and either end moves to x = 1.
  const double s = length / n;
  if (move != a && move != b) {
    auto dummy = [](const CenterRecord* c) { return c->atomicNumber == 0 && c->hybrid == 1; };
    auto open = [](const CenterRecord* c) { return (c->flags & kCenterOpenValence) != 0; };
    // Preference runs from placeholder to open valence to an end with hybrid 1, and a wins a tie.
    // If neither end qualifies, nothing moves, so two inner atoms of a molecule are not pulled
    // about.
    move = dummy(a)         ? a
           : dummy(b)       ? b
           : open(a)        ? a
           : open(b)        ? b
           : a->hybrid == 1 ? a
           : b->hybrid == 1 ? b
                            : nullptr;
    if (!move) return;
  }
  if (move == a) {
    a->x = b->x + s * vx, a->y = b->y + s * vy, a->z = b->z + s * vz;
  } else {
    b->x = a->x - s * vx, b->y = a->y - s * vy, b->z = a->z - s * vz;
  }
  orientLink(link);
}

// Turns open valences and atoms without an element into hydrogens, provided their hybrid is 1.
// With mark set, scratchIndex is overwritten on every atom: 1 for those converted, 0 for the rest.
void addHydrogens(StructureRecord* s, int mark) {
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    const bool becomes = a->hybrid == 1 && ((a->flags & kCenterOpenValence) || a->atomicNumber == 0);
    if (becomes) {
      a->atomicNumber = 1;
      if (a->massNumber == 0) a->massNumber = 1;
    }
    if (mark) a->scratchIndex = becomes ? 1 : 0;
  }
  // Radii and labels are refreshed after the loop because elements may have changed in it.
  loadVDWRadius(s);
  fillLabels(s);
}

// Finds a unit vector at right angles to v. The x axis is tried first and fails for a v along x,
// where the y axis then works: (2,0,0) gives (0,0,-1). Only a zero v fails both, returning 0 and a
// zero vector.
int findPerp(const double v[3], double out[3]) {
  const V3 w{v[0], v[1], v[2]};
  V3 p = cross({1, 0, 0}, w);
  if (norm(p) == 0) p = cross({0, 1, 0}, w);
  if (norm(p) == 0) {
    out[0] = out[1] = out[2] = 0;
    return 0;
  }
  p = unit(p);
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
  return 1;
}

namespace {

// Local directions around an atom, built by frameOf. The r vectors are unit vectors pointing away
// from the first three neighbours, p and q are perpendicular to r, s lies between r1 and r2, and n
// is normal to the plane of r1 and r2.
struct Frame {
  int k;
  V3 r, r1, r2, r3, p, q, s, n;
};

// Vectors for absent neighbours stay zero. With one neighbour s equals r1 and n is zero, so users
// must look at k before choosing a vector.
Frame frameOf(const CenterRecord* atom) {
  Frame f;
  const std::vector<CenterRecord*> nb = neighbours(atom);
  f.k = static_cast<int>(nb.size());
  if (f.k >= 1) f.r = f.r1 = unit(pos(atom) - pos(nb[0]));
  if (f.k >= 2) f.r2 = unit(pos(atom) - pos(nb[1]));
  if (f.k >= 3) f.r3 = unit(pos(atom) - pos(nb[2]));
  double r[3] = {f.r.x, f.r.y, f.r.z}, p[3];
  findPerp(r, p);
  f.p = {p[0], p[1], p[2]};
  f.q = unit(cross(f.r, f.p));
  f.s = unit(f.r1 + f.r2);
  f.n = unit(cross(f.r1, f.s));
  return f;
}

}  // namespace

// One hydrogen goes straight opposite the first neighbour, or along x when there is none. Two go
// along the x axis in both directions.
void growsp(MoleculeRecord* m, int count, CenterRecord* atom) {
  const Frame f = frameOf(atom);
  if (count == 1) grow(m, atom, {f.k == 0 ? V3{1, 0, 0} : f.r});
  else if (count == 2) grow(m, atom, {{1, 0, 0}, {-1, 0, 0}});
}

void growsp2(MoleculeRecord* m, int count, CenterRecord* atom) {
  const Frame f = frameOf(atom);
  // Three directions in the xy plane, all of length 2 and 120 degrees apart.
  const std::vector<V3> none = {{1, -1.732, 0}, {1, 1.732, 0}, {-2, 0, 0}};
  if (count == 1) {
    if (f.k == 0) return grow(m, atom, {{1, 0, 0}});
    // The factor 1.732 is tan 60, so the hydrogen stands 60 degrees off r and 120 degrees from the
    // existing bond.
    if (f.k == 1) return grow(m, atom, {f.r + 1.732 * f.p});
    const std::vector<CenterRecord*> nb = neighbours(atom);
    // Points away from the midpoint of the first two neighbours.
    return grow(m, atom, {pos(atom) - 0.5 * (pos(nb[0]) + pos(nb[1]))});
  }
  if (count == 2) {
    if (f.k == 0) return grow(m, atom, {none[0], none[1]});
    return grow(m, atom, {f.r - 1.732 * f.p, f.r + 1.732 * f.p});
  }
  if (count == 3) grow(m, atom, none);
}

void growsp3(MoleculeRecord* m, int count, CenterRecord* atom) {
  const Frame f = frameOf(atom);
  // Four tetrahedral directions of equal length: the first and last have dot product -1.5 and
  // squared length 4.5, a cosine of -1/3 or 109.5 degrees.
  const std::vector<V3> none = {{0.707, -1.732, 1}, {0.707, 1.732, 1}, {0.707, 0, -2}, {-2.121, 0, 0}};
  // The first three directions of the same tetrahedron, with r in place of the x axis, so each
  // also makes 109.5 degrees with the bond to the neighbour.
  const std::vector<V3> one3 = {0.707 * f.r + f.q + 1.732 * f.p, 0.707 * f.r + f.q - 1.732 * f.p,
                                0.707 * f.r - 2 * f.q};
  // Neighbours exactly opposite each other make s and n zero. No direction can be derived then, so
  // nothing is grown.
  const bool opposite = norm(f.r1 + f.r2) == 0;
  switch (count) {
    case 1:
      if (f.k == 0) return grow(m, atom, {{1, 0, 0}});
      if (f.k == 1) return grow(m, atom, {f.r + 2.828 * f.p});
      // The factor 1.414 tilts the hydrogen 54.7 degrees out of the neighbours' plane; the pair in
      // the two-hydrogen case, one on each side, is thus 109.5 degrees apart.
      if (f.k == 2) return opposite ? void() : grow(m, atom, {f.s + 1.414 * f.n});
      return grow(m, atom, {f.r1 + f.r2 + f.r3});
    case 2:
      if (f.k == 0) return grow(m, atom, {{1, 1.414, 0}, {1, -1.414, 0}});
      if (f.k == 1) return grow(m, atom, {0.707 * f.r + 1.732 * f.p + f.q, 0.707 * f.r - 1.732 * f.p + f.q});
      return opposite ? void() : grow(m, atom, {f.s + 1.414 * f.n, f.s - 1.414 * f.n});
    case 3:
      if (f.k == 0) return grow(m, atom, {none[0], none[1], none[2]});
      return grow(m, atom, one3);
    case 4:
      return grow(m, atom, none);
    default:
      return;
  }
}

// An amide nitrogen's bond to its carbonyl carbon is drawn like the carbon's own bonds: the frame
// keeps the bond axis as its third row and takes the carbon's plane normal, made perpendicular to
// the axis, as its second, so its first lies in the amide plane. A carbon without a plane leaves
// the frame as it is.
static void turnToPerpendicular(LinkRecord* link, const CenterRecord* carbon) {
  double normal[3];
  if (!GetCenterPerpendicular(carbon, normal)) return;
  double axis[3];
  if (!GetLinkInLine(link, axis)) return;
  // Removes the part of the normal that lies along the axis. An axis (0,0,1) and normal
  // (0,0.6,0.8) leave (0,0.6,0), scaled to (0,1,0), and the first row becomes (1,0,0).
  const double along = normal[0] * axis[0] + normal[1] * axis[1] + normal[2] * axis[2];
  double y[3] = {normal[0] - along * axis[0], normal[1] - along * axis[1], normal[2] - along * axis[2]};
  const double n = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  // A normal parallel to the axis leaves nothing to build a second row from.
  if (n < 1e-12) return;
  for (double& v : y) v /= n;
  const double frame[16] = {y[1] * axis[2] - y[2] * axis[1],
                            y[2] * axis[0] - y[0] * axis[2],
                            y[0] * axis[1] - y[1] * axis[0],
                            0,
                            y[0],
                            y[1],
                            y[2],
                            0,
                            axis[0],
                            axis[1],
                            axis[2],
                            0,
                            0,
                            0,
                            0,
                            1};
  SetLinkOrientd(link, frame);
}

// Works out how many hydrogens an atom still takes, how far it exceeds its valence, and its shape:
// 1 linear, 2 trigonal, 3 tetrahedral. Returns 0 when more hydrogens are missing than positions
// are free. Atoms without an element and metals return early with outHybrid untouched, so callers
// should initialise it.
int CenterDeduceNewValency(CenterRecord* atom, int* outAdd, int* outExcess, int* outHybrid, int typeHint) {
  *outAdd = *outExcess = 0;
  if (atom->atomicNumber == 0 || isBuilderMetal(atom->atomicNumber)) return 1;
  const double b = CenterValence(atom);
  const double q = GetCenterFormalChargeDouble(atom);
  if (typeHint == 0) {
    const int t = CenterDeduceType(atom);
    *outHybrid = t == 2 ? 1 : t == 3 ? 2 : 3;
  } else {
    *outHybrid = typeHint == 2 ? 1 : typeHint == 3 ? 2 : 3;
  }
  int d = prefVal(atom->atomicNumber);
  double g = d;
  const unsigned e = GetCenterBondProfile(atom);
  if (atom->atomicNumber == 7) {
    // Beside a carbon that has two bonds under mask 0xF00, this nitrogen's target valence drops to
    // 2.
    if (e == 0x100) {
      for (int i = 0; i < atom->linkCount; ++i) {
        const CenterRecord* o = otherEnd(atom->links[i], atom);
        if (o && o->atomicNumber == 6 && GetCenterBondTypeCount(o, 0xF00) == 2) d = 2, g = 2;
      }
    } else if (e == 0x10) {
      for (int i = 0; i < atom->linkCount; ++i) {
        const CenterRecord* o = otherEnd(atom->links[i], atom);
        if (o && o->atomicNumber == 6) {
          const unsigned pe = GetCenterBondProfile(o);
          // Such a nitrogen is made trigonal whatever typeHint says, so its hydrogens fall in the
          // plane. This step also rewrites the bond's orientation, so the call does more than
          // compute numbers.
          if (pe == 0x200010 || pe == 0x120) {
            *outHybrid = 2;
            turnToPerpendicular(atom->links[i], o);
          }
        }
      }
    }
  } else if (atom->atomicNumber == 16) {
    // Sulphur in these bond patterns is kept tetrahedral and its target valence is raised to 4 or
    // 6.
    if (e == 0x110) *outHybrid = 3, d = 4, g = 4;
    else if (e == 0x200 || e == 0x210) *outHybrid = 3, d = 6, g = 6;
  }
  // Subtracting the charge gives a cation more room: nitrogen with target 3, bond sum 3 and charge
  // +1 has 3 - 1 = 2 and takes one more hydrogen.
  if (b - q < g) {
    // A shape offers one position more than its number: 2, 3 or 4.
    const int free = *outHybrid + 1 - atom->linkCount;
    // Adding 0.51 before the cast rounds halves up, so a bond sum of 1.5 counts as 2. With d = 4,
    // a sum of 1, no charge and one bond on a tetrahedral atom, missing and free are both 3.
    const int missing = d - static_cast<int>(b - q + 0.51);
    *outAdd = free < missing ? free : missing;
    return missing <= free ? 1 : 0;
  }
  *outExcess = static_cast<int>(b - q - g);
  return 1;
}

// Fills an atom with the hydrogens that CenterDeduceNewValency allows. Its return value is not
// needed, because add is already limited to the free positions.
int GrowHydrogensForType(MoleculeRecord* m, CenterRecord* atom, int keepCode) {
  int add = 0, excess = 0, shape = 3;
  CenterDeduceNewValency(atom, &add, &excess, &shape, 0);
  if (add <= 0) return 0;
  if (shape == 3) growsp3(m, add, atom);
  else if (shape == 2) growsp2(m, add, atom);
  else growsp(m, add, atom);
  if (keepCode == 0) {
    // Counted after growing, so the new hydrogens are included; 7 or more bonds are stored as 50.
    const int n = GetCenterBondTypeCount(atom, 0xFFFFFF);
    atom->hybrid = n < 7 ? n : 50;
  }
  return add;
}

void growHydrogens(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  const int n = s->centerCount;  // hydrogens added on the way carry no request
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    // The code holds shape and count together: 33 asks for three tetrahedral hydrogens, 22 for two
    // trigonal ones, and 1 to 20 for a single linear one.
    const int code = a->hydrogenGrowth;
    if (code > 30) growsp3(m, code - 30, a);
    else if (code >= 21) growsp2(m, code - 20, a);
    else if (code >= 1) growsp(m, 1, a);
  }
}

// Hands an open valence over to atom and puts it at a trigonal position there. It must have
// exactly one bond, which is reused.
void MoveCenterToSP2(CenterRecord* atom, CenterRecord* ov) {
  if (ov->linkCount != 1) return;
  // Taken before the bond is added to atom, so the directions come from the neighbours it had
  // before.
  const Frame f = frameOf(atom);
  V3 w{1, 0, 0};
  if (f.k == 1) w = f.r + 1.732 * f.p;
  else if (f.k >= 2) {
    const std::vector<CenterRecord*> nb = neighbours(atom);
    w = pos(atom) - 0.5 * (pos(nb[0]) + pos(nb[1]));
  }
  LinkRecord* l = ov->links[0];
  if (l->center1 == ov) l->center2 = atom;
  else l->center1 = atom;
  if (addLinkToCenter(l, atom) != 0) return;
  const V3 p = pos(atom) + w;
  ov->x = p.x, ov->y = p.y, ov->z = p.z;
  orientLink(l);
  // w gives only the direction; this call sets the distance.
  adjustUnfilledValence(l, ov, 0);
}

// ---- bond editing ----------------------------------------------------------------------------

CenterRecord* findNearestCenter(const CenterRecord* target, const CenterRecord* base,
                                CenterRecord* const* candidates, int count) {
  // Ranks candidates by how far they reach from base towards target, not by distance to target.
  // With base at the origin and target (5,0,0), candidate (1,0,0) scores 1 and (0,1,0) scores 0.
  // The later one wins a tie, and the result is null if every score is below -1.
  const V3 d = unit(pos(base) - pos(target));
  CenterRecord* best = nullptr;
  double bestScore = -1;
  for (int i = 0; i < count; ++i) {
    const V3 v = pos(base) - pos(candidates[i]);
    const double score = v.x * d.x + v.y * d.y + v.z * d.z;
    if (score >= bestScore) best = candidates[i], bestScore = score;
  }
  return best;
}

// Lowers hybrid by one when an open valence merges into an existing bond. Values of 0, 50 and
// above stay.
void adjustCenterType(CenterRecord* atom, const CenterRecord* other, const CenterRecord* ov) {
  if (atom->hybrid == 6 && ov) {
    const V3 u = pos(ov) - pos(atom), v = pos(other) - pos(atom);
    const double c = (u.x * v.x + u.y * v.y + u.z * v.z) / (norm(u) * norm(v));
    // The limit is about 174 degrees: at hybrid 6, an open valence opposite the other atom keeps
    // the 6, while one at 90 degrees makes it 5.
    if (std::acos(c > 1 ? 1 : (c < -1 ? -1 : c)) < 3.0415) --atom->hybrid;
    return;
  }
  if (atom->hybrid >= 1 && atom->hybrid <= 49) --atom->hybrid;
}

// Returns 0 when the order was raised, 1 when a and b share no bond, so the caller must make one,
// and 2 when the order would exceed 4. The open-valence arguments may be null.
int raiseExistingBondOrder(MoleculeRecord* m, CenterRecord* a, CenterRecord* b, LinkRecord* ovBondA,
                           LinkRecord* ovBondB, CenterRecord* ovA, CenterRecord* ovB) {
  LinkRecord* bond = GetLink(a, b);
  if (!bond) return 1;
  const LinkRecord* ovBond = ovBondA ? ovBondA : ovBondB;
  const bool plain = !ovBond || ovBond->type == kLinkAromatic;
  int order = 0;
  // A single bond without open valences becomes 2, a double bond with single open valences 3, and
  // an aromatic bond with double open valences also 3.
  if (bond->type == kLinkAromatic) order = plain ? 3 : ovBond->type + 1;
  else order = bond->type + (plain ? 1 : ovBond->type);
  if (order > 4) {
    alertNote(m, "Bond orders greater than 4 are not allowed.");
    return 2;
  }
  // Done while the open valences still exist, since their positions are needed for the angle.
  adjustCenterType(a, b, ovA);
  adjustCenterType(b, a, ovB);
  bond->type = order;
  orientLink(bond);
  if (ovBondA) removeLink(m, ovBondA);
  if (ovBondB) removeLink(m, ovBondB);
  if (ovA) dropOpenValence(m, ovA);
  if (ovB) dropOpenValence(m, ovB);
  return 0;
}

// Joins the parents of two open valences and uses up both. Neither parent is moved, so the new
// bond spans their present distance.
int makeOpenValenceLink(MoleculeRecord* m, CenterRecord* ov1, CenterRecord* ov2) {
  CenterRecord* p1 = parentOf(ov1);
  CenterRecord* p2 = parentOf(ov2);
  if (!p1 || !p2 || p1 == p2) {
    alertNote(m, "Atoms cannot be bonded to themselves.");
    return 1;
  }
  LinkRecord* b1 = ov1->links[0];
  LinkRecord* b2 = ov2->links[0];
  if (b1->type != b2->type) {
    alertNote(m, "You can only connect equivalent unfilled valences.");
    return 1;
  }
  const int st = raiseExistingBondOrder(m, p1, p2, b1, b2, ov1, ov2);
  // Only status 1, no bond between the parents yet, goes on to create one; 0 and 2 are final.
  if (st != 1) return st;
  // The first open valence's bond becomes the new bond, in the second bond's place at p2.
  if (b1->center1 == ov1) b1->center1 = p2;
  else b1->center2 = p2;
  // Replacing b2 in its own slot keeps p2's bond count and order.
  for (int i = 0; i < p2->linkCount; ++i)
    if (p2->links[i] == b2) p2->links[i] = b1;
  // b2 lets go of p2 before it is removed, because its slot there now belongs to b1.
  if (b2->center1 == p2) b2->center1 = nullptr;
  else b2->center2 = nullptr;
  removeLink(m, b2);
  orientLink(b1);
  dropOpenValence(m, ov1);
  dropOpenValence(m, ov2);
  return 0;
}

int linkOneOpenValence(MoleculeRecord* m, CenterRecord* ov, CenterRecord* atom) {
  CenterRecord* p = parentOf(ov);
  if (!p) return 1;
  LinkRecord* ovBond = ov->links[0];
  const std::vector<LinkRecord*> same = openValenceBonds(atom, ovBond->type);
  // If atom is the parent of ov, its own bond is found here too, and makeOpenValenceLink turns the
  // request down as a bond to itself.
  if (!same.empty()) return makeOpenValenceLink(m, ov, otherEnd(pickTowards(p, atom, same), atom));
  if (GetLink(p, atom)) return raiseExistingBondOrder(m, p, atom, ovBond, nullptr, ov, nullptr);
  if (ovBond->center1 == ov) ovBond->center1 = atom;
  else ovBond->center2 = atom;
  if (int st = addLinkToCenter(ovBond, atom)) return st;
  orientLink(ovBond);
  // The bond now belongs to atom, so only the end atom is dropped.
  dropOpenValence(m, ov);
  return 0;
}

// Bonds two atoms, two open valences or one of each. Returns 0 on success and sets changeFlags
// only then.
int makeLink(MoleculeRecord* m, CenterRecord* a, CenterRecord* b) {
  if (a == b) {
    alertNote(m, "Atoms cannot be bonded to themselves.");
    return 1;
  }
  const bool oa = (a->flags & kCenterOpenValence) != 0, ob = (b->flags & kCenterOpenValence) != 0;
  if (oa && ob) {
    const int st = makeOpenValenceLink(m, a, b);
    if (st == 0) m->changeFlags |= 0x1;
    return st;
  }
  if (oa || ob) {
    const int st = oa ? linkOneOpenValence(m, a, b) : linkOneOpenValence(m, b, a);
    if (st == 0) m->changeFlags |= 0x8;
    return st;
  }
  int type = 1;
  // Takes the first order for which both atoms have an open valence, trying 0, then 1, 5, 2, 3, 4.
  // If a offers 1 and 2 but b only 2, the bond gets order 2; with no match it is 1.
  if (!openValenceBonds(a, 0).empty() && !openValenceBonds(b, 0).empty()) type = 0;
  else
    for (int t : {1, 5, 2, 3, 4})
      if (!openValenceBonds(a, t).empty() && !openValenceBonds(b, t).empty()) {
        type = t;
        break;
      }
  // With no match, one atom may still have an open valence of order 1, which is then used up
  // alone.
  const std::vector<LinkRecord*> ca = openValenceBonds(a, type), cb = openValenceBonds(b, type);
  LinkRecord* la = ca.empty() ? nullptr : pickTowards(b, a, ca);
  LinkRecord* lb = cb.empty() ? nullptr : pickTowards(a, b, cb);
  CenterRecord* va = la ? otherEnd(la, a) : nullptr;
  CenterRecord* vb = lb ? otherEnd(lb, b) : nullptr;
  const int st = raiseExistingBondOrder(m, a, b, la, lb, va, vb);
  if (st == 2) return 2;
  // No bond existed, so nothing has been consumed yet and the open valences are removed here
  // before the new bond goes in.
  if (st == 1) {
    if (la) removeLink(m, la);
    if (lb) removeLink(m, lb);
    if (va) dropOpenValence(m, va);
    if (vb) dropOpenValence(m, vb);
    insertLink(m, a, b, type);
    // Counts the new neighbour: 5 becomes 6 and 6 becomes 50, skipping the value 7 that neighbours
    // leaves out.
    for (CenterRecord* c : {a, b})
      c->hybrid = c->hybrid <= 5 ? c->hybrid + 1 : c->hybrid == 6 ? 50 : c->hybrid;
  }
  m->changeFlags |= 0x8;
  return 0;
}

// Replaces a bond by two of the same order, each ending in a new atom. The original atoms stay in
// place.
int breakBond(MoleculeRecord* m, LinkRecord* bond) {
  CenterRecord* a = bond->center1;
  CenterRecord* b = bond->center2;
  if (!a || !b || (a->flags & kCenterOpenValence) || (b->flags & kCenterOpenValence)) {
    alertNote(m, "Open valences cannot be broken.");
    return 1;
  }
  // Each new atom starts at the position of the lost partner, so shortening its bond keeps the old
  // direction.
  CenterRecord* va = insertAtom(m, nullptr, 1, 1, 1, b->x, b->y, b->z);
  CenterRecord* vb = va ? insertAtom(m, nullptr, 1, 1, 1, a->x, a->y, a->z) : nullptr;
  // Both ends are needed; if the second cannot be made, the first is taken back and the bond
  // stays.
  if (!va || !vb) {
    if (va) removeAtom(m, va);
    return 1;
  }
  va->model = vb->model = -1;
  if (LinkRecord* l = insertLink(m, a, va, bond->type)) adjustUnfilledValence(l, va, 0);
  if (LinkRecord* l = insertLink(m, b, vb, bond->type)) adjustUnfilledValence(l, vb, 0);
  // Removed only after both new bonds have read its order.
  removeLink(m, bond);
  ValidateCenterResidue(a);
  ValidateCenterResidue(b);
  // Cutting the bond may split a fragment, so the list is rebuilt before the change is reported.
  verifyFragments(m);
  editsOf(m).geometryChange(m, "Undo Break Bond");
  return 0;
}

}  // namespace qv::molecule
