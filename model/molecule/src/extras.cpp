// Van der Waals radii in use, energy records, object groups, constraints and hydrogen bonds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "qv/chem/elements.h"
#include "geometry.h"
#include "qv/molecule/codes.h"
#include "qv/molecule/molecule.h"
#include "qv/prefs/prefs.h"

using qv::chem::builtinVdwRadius;
using qv::chem::elementNames;

namespace qv::molecule {

namespace {

constexpr int kConstraintStep = 25, kGroupStep = 10;
// Indexed directly by atomic number; slot 0 is filled but never handed out.
double gCustomVdw[103];
bool gVdwReady = false;

// Each reader and writer of the table goes through here, so the built-in radii are in place before
// the first use.
void ensureVdw() {
  if (!gVdwReady) initVDW();
}

double distance(const CenterRecord* a, const CenterRecord* b) { return GetCenterDistance(a, b); }



// A derived value as it is shown: printed with its format and read back.
double shown(double v, const char* format) {
  // With "%.3f", 1.23456 becomes 1.235, so the stored number is the one the user reads.
  char t[64];
  std::snprintf(t, sizeof t, format, v);
  return std::strtod(t, nullptr);
}

// The constraint last matched, added or picked, or null. It is shared by all molecules, so its
// owner has to be checked before it is used on one of them.
ConstraintRecord* gTheConstraint = nullptr;
// The draft that acquire fills and AddConstraint turns into a real record. It owns no label.
ConstraintRecord gTmpConstraint{};

bool inHydrogenBondSet(int z) {
  // Groups 15 to 17 of the periodic table, from nitrogen to astatine. The same set serves for
  // donors and acceptors.
  switch (z) {
    case 7: case 8: case 9: case 15: case 16: case 17: case 33: case 34: case 35:
    case 51: case 52: case 53: case 83: case 84: case 85:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- radii -------------------------------------------------------------------------------------

void initVDW() {
  // Calling this again discards every radius set through SetVDW.
  for (int z = 0; z < 103; ++z) gCustomVdw[z] = builtinVdwRadius(z);
  gVdwReady = true;
}

double GetVDW(int z) {
  ensureVdw();
  // Atomic numbers outside 1 to 102 have radius 0.
  return z >= 1 && z <= 102 ? gCustomVdw[z] : 0.0;
}

double SetVDW(int z, double radius) {
  ensureVdw();
  if (z >= 1 && z <= 102) gCustomVdw[z] = radius;
  // The radius comes back as given even when z is out of range and nothing was stored.
  return radius;
}

double GetVDWDefault(int z) { return z >= 1 && z <= 102 ? builtinVdwRadius(z) : 0.0; }

void WriteVDWPrefs() {
  ensureVdw();
  // All 102 radii are written, including those still at their default, and synchronised once at
  // the end.
  for (int z = 1; z <= 102; ++z)
    prefs::setValue(prefs::kVdwRadiiDomain, elementNames[z], prefs::Value(gCustomVdw[z]));
  prefs::synchronize(prefs::kVdwRadiiDomain);
}

// Each atom keeps its own copy of the radius, so a change made with SetVDW reaches the atoms only
// when this runs again.
void loadVDWRadius(StructureRecord* s) {
  for (int i = 0; i < s->centerCount; ++i)
    s->centers[i]->vdwRadius = static_cast<float>(GetVDW(s->centers[i]->atomicNumber));
}

// ---- energies ------------------------------------------------------------------------------------

EnergyRecord* NewEnergy(MoleculeRecord* m) {
  // Zeroed memory gives a null next and a null display, which the list walk and the later
  // std::free rely on.
  auto* e = static_cast<EnergyRecord*>(std::calloc(1, sizeof(EnergyRecord)));
  if (!e) return nullptr;
  // New records go to the end because GetMolEnergy selects by position. Following the address of
  // the link makes the empty list an ordinary case.
  EnergyRecord** tail = &m->energies;
  while (*tail) tail = &(*tail)->next;
  *tail = e;
  return e;
}

void freeEnergy(MoleculeRecord* m) {
  for (EnergyRecord* e = m->energies; e;) {
    EnergyRecord* n = e->next;
    std::free(e->display);
    std::free(e);
    e = n;
  }
  m->energies = nullptr;
}

// Fills the labels and the display text. The stored energy is in hartrees and stays so; only the
// text is converted. An energy of 0.01 with a "Molecular Mechanics" family gives 26.255, shown as
// "26.3 kJ/mol ". Null names become empty ones, and long ones are cut to fit their fields.
const char* SetupEnergyUnits(const char* family, const char* method, const char* basis, EnergyRecord* r) {
  std::snprintf(r->family, sizeof r->family, "%s", family ? family : "");
  std::snprintf(r->method, sizeof r->method, "%s", method ? method : "");
  std::snprintf(r->basis, sizeof r->basis, "%s", basis ? basis : "");
  double value = r->energy;
  const char* format = "%.6f %s ";
  if (family && std::strstr(family, "Molecular Mechanics")) {
    std::snprintf(r->units, sizeof r->units, "kJ/mol");
    value *= 2625.5;
    format = "%.3g %s ";
  } else if (family && std::strstr(family, "Semi-Empirical")) {
    std::snprintf(r->units, sizeof r->units, "kcal/mol");
    value *= 627.51;
  } else {
    std::snprintf(r->units, sizeof r->units, "hartrees");
  }
  char text[96];
  std::snprintf(text, sizeof text, format, value, r->units);
  // The record owns the text, so the returned pointer holds only until the next call for this
  // record or until freeEnergy.
  std::free(r->display);
  r->display = strdup(text);
  return r->display;
}

double GetMolEnergy(const MoleculeRecord* m, int selector) {
  const EnergyRecord* first = m->energies;
  const EnergyRecord* second = first ? first->next : nullptr;
  // Selector 1 takes the first record and 2 the second; any other value prefers the second and
  // falls back to the first. A missing record gives infinity, which cannot be mistaken for a
  // computed energy.
  const EnergyRecord* e = selector == 1 ? first : selector == 2 ? second : (second ? second : first);
  return e ? e->energy : std::numeric_limits<double>::infinity();
}

// ---- groups ----------------------------------------------------------------------------------------

GroupRecord* AddGroup(MoleculeRecord* m) {
  auto* g = takeRecord<GroupRecord>(m->groupPool, kGroupStep);
  if (!g) return nullptr;
  if (!appendPointer(&m->groups, &m->groupCount, &m->groupCapacity, kGroupStep, g)) {
    // If the list cannot grow, the record goes back to its pool so that it is not lost.
    returnRecord(m->groupPool, g);
    return nullptr;
  }
  g->molecule = m;
  return g;
}

int AddGroupArray(GroupRecord* g, int n) {
  // The new array is allocated before the old one is freed, so a failure leaves the group as it
  // was. Old members are dropped, not copied. At least one entry is requested, so that with n = 0
  // a null result still means lack of memory.
  auto* members =
      static_cast<GroupMember*>(std::calloc(static_cast<size_t>(std::max(n, 1)), sizeof(GroupMember)));
  if (!members) return kErrMemory;
  std::free(g->members);
  g->members = members;
  g->memberCount = n;
  return 0;
}

// ---- constraints -------------------------------------------------------------------------------------

ConstraintRecord*& theConstraint() { return gTheConstraint; }
ConstraintRecord& tmpConstraint() { return gTmpConstraint; }

// Takes a record from the pool, appends it to the molecule and fills it in. Returns null, with the
// molecule's list unchanged, when either of the first two steps fails.
ConstraintRecord* insertNamedConstraint(MoleculeRecord* m, int dynamicGroup, int kind, CenterRecord* a,
                                        CenterRecord* b, CenterRecord* c, CenterRecord* d, double value,
                                        double endValue, int steps, double forceConstant, const char* label) {
  auto* k = takeRecord<ConstraintRecord>(m->constraintPool, kConstraintStep);
  if (!k) return nullptr;
  if (!appendPointer(&m->constraints, &m->constraintCount, &m->constraintCapacity, kConstraintStep, k)) {
    returnRecord(m->constraintPool, k);
    return nullptr;
  }
  k->constraintKind = kind;
  k->dynamicGroup = dynamicGroup;
  k->inserted = 1;
  k->constraintAtoms[0] = a, k->constraintAtoms[1] = b, k->constraintAtoms[2] = c, k->constraintAtoms[3] = d;
  k->value = value;
  k->endValue = endValue;
  k->forceConstant = forceConstant;
  k->steps = steps;
  m->mainStructure->needsRebuild = 1;
  // The given label is used only if it has at most 127 characters and can be reserved; otherwise
  // one is generated from "Constraint". Either way the string belongs to the record and is freed
  // by removeConstraint.
  if (label && std::strlen(label) <= 127 && reserveLabel(&m->labels, label))
    k->constraintLabel = strdup(label);
  else k->constraintLabel = LabelGetNextFreeString(&m->labels, "Constraint");
  return k;
}

ConstraintRecord* insertConstraint(MoleculeRecord* m, int dynamicGroup, int kind, CenterRecord* a,
                                   CenterRecord* b, CenterRecord* c, CenterRecord* d, double value,
                                   double endValue, int steps, double forceConstant) {
  return insertNamedConstraint(m, dynamicGroup, kind, a, b, c, d, value, endValue, steps, forceConstant,
                               nullptr);
}

int removeConstraint(MoleculeRecord* m, ConstraintRecord* k) {
  if (!m || !k) return 0;
  // The name is given back to the label table while the string still exists, and only then is the
  // string freed.
  if (k->constraintLabel) releaseLabel(&m->labels, k->constraintLabel);
  std::free(k->constraintLabel);
  returnRecord(m->constraintPool, k);
  removePointer(m->constraints, &m->constraintCount, k);
  return 0;
}

namespace {

// Looks for a constraint of this kind on the same atoms and sets both globals. On a match it
// returns the record and leaves a copy in the draft; otherwise it returns null and the draft holds
// the atoms with their measured value, ready for AddConstraint.
ConstraintRecord* acquire(MoleculeRecord* m, int kind, CenterRecord* const* atoms,
                          bool (*same)(const ConstraintRecord*, CenterRecord* const*)) {
  for (int i = 0; i < m->constraintCount; ++i) {
    ConstraintRecord* k = m->constraints[i];
    // Only the low byte of constraintKind names the kind, so higher bits do not prevent a match.
    if ((k->constraintKind & 0xFF) != kind || !same(k, atoms)) continue;
    gTheConstraint = k;
    gTmpConstraint = *k;
    // The copy must not share the list link or the label, which still belong to the record in the
    // molecule.
    gTmpConstraint.next = nullptr;
    gTmpConstraint.constraintLabel = nullptr;
    gTmpConstraint.picked = 1;
    return k;
  }
  gTheConstraint = nullptr;
  gTmpConstraint = ConstraintRecord{};
  gTmpConstraint.constraintKind = kind;
  // Two atoms for a distance, three for an angle, four for a dihedral; the other slots stay null
  // from the reset above.
  const int n = kind == kConstraintDistance ? 2 : kind == kConstraintAngle ? 3 : 4;
  for (int i = 0; i < n; ++i) gTmpConstraint.constraintAtoms[i] = atoms[i];
  if (kind == kConstraintDistance) gTmpConstraint.value = shown(distance(atoms[0], atoms[1]), "%.3f");
  else if (kind == kConstraintAngle)
    gTmpConstraint.value = shown(angleDeg(atoms[0], atoms[1], atoms[2]), "%.1f");
  else gTmpConstraint.value = shown(dihedralDeg(atoms[0], atoms[1], atoms[2], atoms[3]), "%.1f");
  return nullptr;
}

}  // namespace

ConstraintRecord* AcquireDistanceConstraint(MoleculeRecord* m, CenterRecord* a, CenterRecord* b) {
  CenterRecord* atoms[2] = {a, b};
  return acquire(m, kConstraintDistance, atoms, [](const ConstraintRecord* k, CenterRecord* const* p) {
    CenterRecord* const* c = k->constraintAtoms;
    // A distance is the same read from either end, so both orders match.
    return (c[0] == p[0] && c[1] == p[1]) || (c[0] == p[1] && c[1] == p[0]);
  });
}

ConstraintRecord* AcquireAngleConstraint(MoleculeRecord* m, CenterRecord* a, CenterRecord* b,
                                         CenterRecord* c) {
  CenterRecord* atoms[3] = {a, b, c};
  return acquire(m, kConstraintAngle, atoms, [](const ConstraintRecord* k, CenterRecord* const* p) {
    CenterRecord* const* q = k->constraintAtoms;
    // The vertex must agree, while the two arms may be swapped.
    return q[1] == p[1] && ((q[0] == p[0] && q[2] == p[2]) || (q[0] == p[2] && q[2] == p[0]));
  });
}

ConstraintRecord* AcquireDihedralConstraint(MoleculeRecord* m, CenterRecord* a, CenterRecord* b,
                                            CenterRecord* c, CenterRecord* d) {
  CenterRecord* atoms[4] = {a, b, c, d};
  return acquire(m, kConstraintDihedral, atoms, [](const ConstraintRecord* k, CenterRecord* const* p) {
    CenterRecord* const* q = k->constraintAtoms;
    // The outer and the inner atoms are compared as two separate unordered pairs.
    const bool ends = (q[0] == p[0] && q[3] == p[3]) || (q[0] == p[3] && q[3] == p[0]);
    const bool middle = (q[1] == p[1] && q[2] == p[2]) || (q[1] == p[2] && q[2] == p[1]);
    return ends && middle;
  });
}

void SetPickedConstraint(MoleculeRecord* m, ConstraintRecord* k) {
  if (!k) return;
  k->picked = 1;
  gTheConstraint = k;
  picksOf(m).pickConstraint(m, k);
}

// Makes a constraint from the draft, so one of the Acquire functions must have prepared it for
// this molecule first. Returns null if the record cannot be inserted.
ConstraintRecord* AddConstraint(MoleculeRecord* m) {
  ConstraintRecord& t = gTmpConstraint;
  char text[256];
  // Without an editable entry the measured value stays the target.
  if (statusOf(m).numericEntry(text, sizeof text)) {
    // A typed value is rounded like a measured one: "109.47" for an angle becomes 109.5.
    const double v = std::strtod(text, nullptr);
    t.value = shown(v, (t.constraintKind & 0xFF) == kConstraintDistance ? "%.3f" : "%.1f");
  }
  ConstraintRecord* k = insertConstraint(m, 0, t.constraintKind, t.constraintAtoms[0], t.constraintAtoms[1],
                                    t.constraintAtoms[2], t.constraintAtoms[3], t.value, t.endValue, t.steps,
                                    t.forceConstant);
  if (!k) return nullptr;
  for (CenterRecord* a : k->constraintAtoms)
    if (a) a->pickMark = nullptr;
  gTheConstraint = k;
  statusOf(m).setConstrainedState(1);
  // The stack is cleared before the new constraint is picked; the other order would drop that pick
  // again.
  picksOf(m).clearPickStack(m);
  SetPickedConstraint(m, k);
  m->changeFlags |= 0x2;
  m->mainStructure->needsRebuild = 1;
  editsOf(m).redraw(m);
  return k;
}

void DeleteConstraint(MoleculeRecord* m) {
  ConstraintRecord* k = gTheConstraint;
  bool ours = false;
  // Only addresses are compared here, so a null pointer or a constraint of another molecule ends
  // the call without being read.
  for (int i = 0; i < m->constraintCount; ++i) ours = ours || m->constraints[i] == k;
  if (!ours) return;
  picksOf(m).clearPickStack(m);
  // The undo state is saved while the constraint is still in place.
  editsOf(m).saveUndoGeometry(m);
  // The constraint's atoms become the selection. This has to happen before removal, since k goes
  // back to the pool there.
  for (CenterRecord* a : k->constraintAtoms)
    if (a) {
      a->pickMark = a;
      picksOf(m).pushPickedAtom(m, a);
    }
  removeConstraint(m, k);
  // The record may now be reused, so the shared pointer must not keep referring to it.
  gTheConstraint = nullptr;
  m->changeFlags |= 0x2;
  statusOf(m).setConstrainedState(0);
  editsOf(m).geometryChange(m, "Undo Delete Constraint");
  editsOf(m).redraw(m);
}

// Measures the constraint again from the current coordinates, with the same rounding as acquire,
// and drops any range by setting endValue to 0 and steps to 1.
void ConstraintResetValue(ConstraintRecord* k) {
  CenterRecord* const* a = k->constraintAtoms;
  switch (k->constraintKind & 0xFF) {
    case kConstraintDistance: k->value = shown(distance(a[0], a[1]), "%.3f"); break;
    case kConstraintAngle: k->value = shown(angleDeg(a[0], a[1], a[2]), "%.1f"); break;
    case kConstraintDihedral: k->value = shown(dihedralDeg(a[0], a[1], a[2], a[3]), "%.1f"); break;
    default: k->value = 0; break;
  }
  k->endValue = 0;
  k->steps = 1;
}

// Offers to constrain a quantity that cannot be set directly. An accepted offer goes through
// AddConstraint and so uses the current draft. Returns 3 once the constraint exists, otherwise -1.
int HelpfulDependentMessage(MoleculeRecord* m, const char* name) {
  char text[128], info[512];
  std::snprintf(text, sizeof text, "Unable to set dependent %s.", name);
  // strchr also finds the terminating zero, so the test of name[0] keeps an empty name from
  // getting "an". "angle" gives "an angle", "distance" gives "a distance".
  const char* article = std::strchr("aeiou", name[0]) && name[0] ? "an" : "a";
  std::snprintf(
      info, sizeof info,
      "This %s cannot be set directly, but it can be modified by creating %s %s constraint and "
      "selecting Minimize from the Build menu.  Would you like Quorvel KN to create the constraint now?",
      name, article, name);
  if (alertsOf(m).question(text, info, "Cancel", "Make Constraint") != 3) return -1;
  return AddConstraint(m) ? 3 : -1;
}

// ---- hydrogen bonds ----------------------------------------------------------------------------------

void AddHydrogenBonds(MoleculeRecord* m) {
  if (!m) return;
  // The old hydrogen bonds go first, so the result depends on the present geometry alone and
  // repeated calls do not pile up links.
  removeAllHLinks(m);
  StructureRecord* s = m->mainStructure;
  const int n = s->centerCount;
  // Donor hydrogens: the first bond leads to an atom of the set. Both paths use this rule, so
  // the grid only changes the speed.
  auto donorOf = [](const CenterRecord* h) -> CenterRecord* {
    if (h->atomicNumber != 1 || h->linkCount < 1) return nullptr;
    CenterRecord* d = otherEnd(h->links[0], h);
    return d && inHydrogenBondSet(d->atomicNumber) ? d : nullptr;
  };
  auto qualifies = [&](CenterRecord* h, CenterRecord* acceptor) {
    CenterRecord* donor = donorOf(h);
    // A pair that is already linked is refused, which also rules out the hydrogen's own donor.
    if (!donor || GetLink(h, acceptor)) return false;
    const double r = distance(h, acceptor);
    // The hydrogen to acceptor distance must be 1.6 to 2.1 and the angle at the hydrogen at least
    // 120 degrees, limits included. A contact of 1.9 at 150 degrees passes; one of 2.2 fails at
    // any angle.
    return r >= 1.6 && r <= 2.1 && angleDeg(acceptor, h, donor) >= 120.0;
  };
  std::vector<std::pair<int, int>> found;  // (acceptor index, hydrogen index)
  // Small structures test each acceptor against each donor hydrogen, which already yields pairs
  // ordered by acceptor and then hydrogen.
  if (n < 5000) {
    std::vector<int> donors;
    for (int i = 0; i < n; ++i)
      if (donorOf(s->centers[i])) donors.push_back(i);
    for (int a = 0; a < n; ++a) {
      if (!inHydrogenBondSet(s->centers[a]->atomicNumber)) continue;
      for (int h : donors)
        if (qualifies(s->centers[h], s->centers[a])) found.emplace_back(a, h);
    }
  } else {
    // The cell edge must not fall below the 2.1 limit, or a partner could lie outside the 27 cells
    // searched. With 4.0, a hydrogen at x = 3.9 is in cell 0 and an acceptor at 5.9 in cell 1, its
    // neighbour.
    constexpr double kCell = 4.0;
    double lo[3] = {1e300, 1e300, 1e300};
    for (int i = 0; i < n; ++i)
      lo[0] = std::min(lo[0], s->centers[i]->x), lo[1] = std::min(lo[1], s->centers[i]->y),
      lo[2] = std::min(lo[2], s->centers[i]->z);
    auto cellOf = [&](const CenterRecord* c) {
      return std::array<long, 3>{static_cast<long>(std::floor((c->x - lo[0]) / kCell)),
                                 static_cast<long>(std::floor((c->y - lo[1]) / kCell)),
                                 static_cast<long>(std::floor((c->z - lo[2]) / kCell))};
    };
    std::vector<std::pair<std::array<long, 3>, int>> cells;
    for (int i = 0; i < n; ++i) cells.push_back({cellOf(s->centers[i]), i});
    // Sorting brings the atoms of one cell together, so a cell is found by binary search and empty
    // cells take no storage.
    std::sort(cells.begin(), cells.end());
    for (int i = 0; i < n; ++i) {
      if (!donorOf(s->centers[i])) continue;
      const auto c = cellOf(s->centers[i]);
      for (long dx = -1; dx <= 1; ++dx)
        for (long dy = -1; dy <= 1; ++dy)
          for (long dz = -1; dz <= 1; ++dz) {
            const std::array<long, 3> key = {c[0] + dx, c[1] + dy, c[2] + dz};
            // Atom indices start at 0, so pairing the key with -1 lands on the first atom of that
            // cell.
            for (auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, -1));
                 it != cells.end() && it->first == key; ++it)
              if (inHydrogenBondSet(s->centers[it->second]->atomicNumber) &&
                  qualifies(s->centers[i], s->centers[it->second]))
                found.emplace_back(it->second, i);
          }
    }
    // The grid finds pairs hydrogen by hydrogen; sorting restores the order of the direct search,
    // so links are inserted alike on both paths.
    std::sort(found.begin(), found.end());
  }
  // Links are added only after the search, because the tests above read the link lists.
  for (const auto& [a, h] : found) insertHLink(m, s->centers[h], s->centers[a]);
  s->needsRebuild = 1;
}

}  // namespace qv::molecule
