// Replacing an atom by a Sybyl type: retyped in place with new free valences when its bonds fit
// the type, rebuilt from the type's unit when it has at most one real neighbour, else refused.
// Every direction is worked out before anything changes, so a refusal leaves the molecule as it was.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qv/builder/units.h"
#include "vec3.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::FragmentAtom;
using qv::molecule::GetVDW;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterShowLabel;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;

namespace qv::builder {

namespace {

using namespace vec3;  // the builder's 3-vector

// u1 x e, e the axis of u1's smallest absolute component (ties prefer x, then y).
V fallback(V u1) {
  // The axis least aligned with u1 keeps the cross product well away from zero. For u1 = (0, 0, 1)
  // x and y tie, x wins, and the result is (0, 1, 0).
  const double ax = std::fabs(u1.x), ay = std::fabs(u1.y), az = std::fabs(u1.z);
  V e{0, 0, 1};
  if (ax <= ay && ax <= az) e = {1, 0, 0};
  else if (ay <= az) e = {0, 1, 0};
  return normalised(cross(u1, e));
}
// The sum halves the angle only for vectors of equal length. Nearly opposite ones cancel, so below
// 1e-4 a perpendicular to u1 is used instead of normalising noise.
V bisector(V u1, V u2) {
  const V s = u1 + u2;
  return len(s) < 1e-4 ? fallback(u1) : normalised(s);
}
// Parallel or opposite vectors span no plane; any perpendicular to u1 then serves as the normal.
V planeNormal(V u1, V u2) {
  const V c = cross(u1, u2);
  return len(c) < 1e-4 ? fallback(u1) : normalised(c);
}

// In radians, about 54.74 degrees: half the tetrahedral angle of 109.47.
constexpr double kHalfTetrahedral = 0.9553146927253563;

// How a new free valence is placed from the directions of the real links. The pair and the
// bisector use the first two directions, kTetBesideThree uses three.
enum Dir { kBisector, kTetPairPlus, kTetPairMinus, kTetBesideThree };
struct NewValence {
  Dir dir;
  int type;
};
// One accepted set of real link types for a unit. The types must be listed in ascending order,
// because they are compared for equality with a sorted list. With rebuild set, add is not used.
struct Rule {
  std::vector<int> types;  // sorted
  bool rebuild;
  std::vector<NewValence> add;
};

// The retype and rebuild rules by Sybyl unit, for one to four real links.
std::vector<Rule> rulesFor(int unit, int j) {
  const Rule rb1{{1}, true, {}};
  switch (unit) {
    case 1:
    case 27:  // C.3, Si
      if (j == 1) return {rb1};
      // Each rule tops the atom up to the unit's full set of links: two real links gain two
      // valences here, three gain one, four gain none.
      if (j == 2) return {{{1, 1}, false, {{kTetPairPlus, 1}, {kTetPairMinus, 1}}}};
      if (j == 3) return {{{1, 1, 1}, false, {{kTetBesideThree, 1}}}};
      if (j == 4) return {{{1, 1, 1, 1}, false, {}}};
      return {};
    case 2:  // C.2
      if (j == 1) return {rb1, {{2}, true, {}}};
      if (j == 2) return {{{1, 1}, false, {{kBisector, 2}}}, {{1, 2}, false, {{kBisector, 1}}}};
      if (j == 3) return {{{1, 1, 2}, false, {}}};
      return {};
    case 3:  // C.ar
      if (j == 1) return {rb1, {{5}, true, {}}};
      // The added type is the one still lacking from {1, 5, 5}: links 5 and 5 get a 1, links 1 and
      // 5 get a 5.
      if (j == 2) return {{{5, 5}, false, {{kBisector, 1}}}, {{1, 5}, false, {{kBisector, 5}}}};
      if (j == 3) return {{{1, 5, 5}, false, {}}};
      return {};
    case 19:  // N.pl3
      if (j == 1) return {rb1};
      if (j == 2) return {{{1, 1}, false, {{kBisector, 1}}}};
      if (j == 3) return {{{1, 1, 1}, false, {}}};
      return {};
    case 4:  // C.1
      if (j == 1) return {rb1, {{3}, true, {}}};
      if (j == 2) return {{{1, 3}, false, {}}};
      return {};
    case 5:
    case 12:  // N.3, P.3
      if (j == 1) return {rb1};
      if (j == 2) return {{{1, 1}, false, {{kTetPairPlus, 1}}}};
      if (j == 3) return {{{1, 1, 1}, false, {}}};
      return {};
    case 6:  // N.2
      if (j == 1) return {rb1, {{2}, true, {}}};
      if (j == 2) return {{{1, 2}, false, {}}};
      return {};
    case 11:  // N.ar
      if (j == 1) return {{{5}, true, {}}};
      if (j == 2) return {{{5, 5}, false, {}}};
      return {};
    case 7:  // N.1
      if (j == 1) return {{{3}, true, {}}};
      // Two or more real links match no rule for this unit, so the replacement is refused.
      return {};
    case 8:
    case 10:  // O.3, S.3
      if (j == 1) return {rb1};
      if (j == 2) return {{{1, 1}, false, {}}};
      return {};
    case 9:
    case 18:  // O.2, S.2
      if (j == 1) return {{{2}, true, {}}};
      return {};
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:  // H, Br, Cl, F, I
      if (j == 1) return {rb1};
      return {};
    default:
      return {};
  }
}

// A type 0 link with a hybrid 7 atom at either end. Such links are sorted out before the real ones
// are counted, so they neither affect the choice of rule nor get removed.
bool isLigandLink(const LinkRecord* l, const CenterRecord* atom) {
  const CenterRecord* o = otherEnd(l, atom);
  return l->type == 0 && (atom->hybrid == 7 || (o && o->hybrid == 7));
}

}  // namespace

// Turns the atom into an open valence in place; its position and links stay, so a unit can be
// built onto it.
void setCenterOpen(CenterRecord* atom) {
  atom->atomicNumber = 1;
  atom->hybrid = 1;
  atom->flags |= kCenterOpenValence;
  atom->massNumber = defaultMassNumber(1);
  atom->model = -1;
  if (atom->molecule && atom->molecule->mainStructure && atom->molecule->mainStructure->display.showLabels)
    atom->flags |= kCenterShowLabel;
  else atom->flags &= ~kCenterShowLabel;
  if (atom->molecule) ClearAtomLabel(atom->molecule, atom);
}

// Takes element and hybrid from the unit's partner atom. An unknown unit, or one without atoms,
// returns false before anything is changed.
bool setCenterSybylType(CenterRecord* atom, int unit) {
  if (unit <= 0 || unit > kSybylUnits || !sybylInfo[unit].atoms) return false;
  const FragmentAtom& centre = sybylInfo[unit].atoms[sybylInfo[unit].partner];
  atom->atomicNumber = centre.atomicNumber;
  atom->hybrid = centre.hybrid;
  atom->flags &= ~kCenterOpenValence;
  atom->massNumber = defaultMassNumber(centre.atomicNumber);
  atom->model = -1;
  if (atom->molecule && atom->molecule->mainStructure && atom->molecule->mainStructure->display.showLabels)
    atom->flags |= kCenterShowLabel;
  else atom->flags &= ~kCenterShowLabel;
  if (atom->molecule) ClearAtomLabel(atom->molecule, atom);
  atom->vdwRadius = static_cast<float>(GetVDW(atom->atomicNumber));
  return true;
}

void removeOpenLinks(MoleculeRecord* m, LinkRecord* const* links, int count, CenterRecord* atom) {
  for (int i = 0; i < count; ++i) {
    // The far atom is looked up while the link still exists, then removed after it.
    CenterRecord* o = otherEnd(links[i], atom);
    removeLink(m, links[i]);
    if (o) removeAtom(m, o);
  }
}

int replaceSybylAtom(MoleculeRecord* m, CenterRecord* atom, int unit, CenterRecord*** rotAtoms, LinkRecord*** rotLinks,
                     LinkRecord** rotationBond) {
  // Runs before the first return, so refusals and in-place retyping also leave the rotation
  // outputs as this call sets them.
  noBondRotate(rotAtoms, rotLinks, rotationBond);
  std::vector<LinkRecord*> real, open, ligand;
  for (int i = 0; i < atom->linkCount; ++i) {
    LinkRecord* l = atom->links[i];
    CenterRecord* o = otherEnd(l, atom);
    // Order matters: a ligand link counts as ligand even if its far atom is an open valence. A
    // link without a far atom ends up as real unless it is a ligand link.
    std::vector<LinkRecord*>& cls = isLigandLink(l, atom) ? ligand : (o && (o->flags & kCenterOpenValence)) ? open : real;
    cls.push_back(l);
    // Tested after adding, so each class may hold nine links and the tenth refuses.
    if (cls.size() >= 10) {
      alertsOf(m).alert("Warning- can't replace center (too many links to center)", 1, 0);
      return 0;
    }
  }
  const int j = static_cast<int>(real.size());
  const Rule* rule = nullptr;
  std::vector<Rule> rules;
  if (j == 0) {
    // Without real links there are no types to match, so only the unit's range is checked.
    if (unit <= 0 || unit > kSybylUnits) {
      QVringbell();
      return 0;
    }
  } else {
    std::vector<int> types;
    for (const LinkRecord* l : real) types.push_back(l->type);
    // Sorting makes the match independent of link order: types 5, 1 become 1, 5 and find the
    // aromatic carbon rule.
    std::sort(types.begin(), types.end());
    rules = rulesFor(unit, j);
    for (const Rule& r : rules)
      if (r.types == types) rule = &r;
    if (!rule) {
      QVringbell();
      return 0;
    }
  }
  // With j at 0 the rule is null, so that test must come first. The atom becomes an open valence,
  // loses its old open neighbours, and the unit is then attached to it.
  if (j == 0 || rule->rebuild) {
    setCenterOpen(atom);
    removeOpenLinks(m, open.data(), static_cast<int>(open.size()), atom);
    addSybylAtom(m, atom, nullptr, unit, 0, 0, rotAtoms, rotLinks, rotationBond);
    return 1;
  }
  // Directions first: a neighbour on top of the atom refuses before anything changes.
  std::vector<V> u;
  for (LinkRecord* l : real) {
    double d[3];
    if (!GetPeerCoords(atom, l, d)) return 0;
    u.push_back({d[0], d[1], d[2]});
  }
  std::vector<V> dirs;
  for (const NewValence& nv : rule->add) {
    switch (nv.dir) {
      case kBisector:
        dirs.push_back(bisector(u[0], u[1]));
        break;
      case kTetPairPlus:
      case kTetPairMinus: {
        // The axis lies in the plane of the two links, at right angles to their bisector. Turning
        // the bisector about it by plus and minus 54.74 degrees tips the two new directions to
        // opposite sides of the plane, 109.47 degrees apart.
        const V b = bisector(u[0], u[1]);
        const V axis = normalised(cross(b, planeNormal(u[0], u[1])));
        dirs.push_back(turn(b, axis, nv.dir == kTetPairPlus ? kHalfTetrahedral : -kHalfTetrahedral));
        break;
      }
      case kTetBesideThree:
        dirs.push_back(normalised(normalised(u[0] + u[1]) + u[2]));
        break;
    }
  }
  setCenterSybylType(atom, unit);
  for (size_t k = 0; k < dirs.size(); ++k) {
    // Index k pairs each direction with its entry in rule->add. The new atom starts one direction
    // vector away from the centre; adjustUnfilledValence is called once the link exists.
    CenterRecord* h = insertAtom(m, nullptr, 1, 1, 1, atom->x + dirs[k].x, atom->y + dirs[k].y, atom->z + dirs[k].z);
    if (!h) break;
    h->massNumber = 1;
    if (LinkRecord* l = insertLink(m, atom, h, rule->add[k].type)) adjustUnfilledValence(l, h, 0);
  }
  // The list was gathered before the new valences were inserted, so only the old ones go.
  removeOpenLinks(m, open.data(), static_cast<int>(open.size()), atom);
  verifyFragments(m);
  return 1;
}

}  // namespace qv::builder
