// Bonds and hydrogen-bond links: creation, lookup, removal and the drawing frame.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qv/molecule/codes.h"
#include "qv/molecule/molecule.h"

namespace qv::molecule {

namespace {

void setIdentity(double m[16]) {
  // The diagonal of a 4 by 4 matrix sits at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

// Rotation by angle about the unit axis n, stored row after row.
void rotation(const double n[3], double angle, double m[16]) {
  // With n along z and a quarter turn the rows come out as 0 -1 0, 1 0 0 and 0 0 1. An axis that
  // is not of unit length would scale the result as well as turn it.
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const double x = n[0], y = n[1], z = n[2];
  setIdentity(m);
  m[0] = t * x * x + c, m[1] = t * x * y - s * z, m[2] = t * x * z + s * y;
  m[4] = t * x * y + s * z, m[5] = t * y * y + c, m[6] = t * y * z - s * x;
  m[8] = t * x * z - s * y, m[9] = t * y * z + s * x, m[10] = t * z * z + c;
}

double norm3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// appendPointer reports success as true while this function returns 0 for success, so the two must
// not be mixed up. On failure the user is told and kErrMemory comes back.
int growLinks(const CenterRecord* atom, LinkRecord*** array, int* count, int* capacity, LinkRecord* link,
              const char* failure) {
  if (appendPointer(array, count, capacity, kCenterLinkStep, link)) return 0;
  alertsOf(atom->molecule).alert(failure, 0, 6);
  return kErrMemory;
}

// Turns the frame about the bond axis so that its x axis lies in the plane of a neighbouring
// bond at atom; true when the search ended at a candidate.
bool rotateAromatic(const LinkRecord* link, const CenterRecord* atom, const double axis[3], double frame[16],
                    bool& used) {
  for (int i = 0; i < atom->linkCount; ++i) {
    const LinkRecord* b = atom->links[i];
    if (b == link) continue;
    // Once one neighbour has been tried, only an aromatic one can still change the frame. The flag
    // belongs to the caller, so the rule carries over from the first atom to the second.
    if (used && b->type != kLinkAromatic) continue;
    const CenterRecord* o = otherEnd(b, atom);
    if (!o) continue;
    double v[3] = {o->x - atom->x, o->y - atom->y, o->z - atom->z};
    const double along = v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
    // Taking out the part along the bond leaves the component perpendicular to it, which gives the
    // new x axis.
    for (int k = 0; k < 3; ++k) v[k] -= along * axis[k];
    const double n = norm3(v);
    used = true;
    // A neighbour in line with the bond defines no plane, and dividing by its length would spoil
    // the frame.
    if (n < 1e-12) continue;
    for (int k = 0; k < 3; ++k) v[k] /= n;
    // Rows: x toward the neighbour's bond, z the bond axis, y completing a right-handed frame.
    frame[0] = v[0], frame[1] = v[1], frame[2] = v[2];
    frame[4] = axis[1] * v[2] - axis[2] * v[1];
    frame[5] = axis[2] * v[0] - axis[0] * v[2];
    frame[6] = axis[0] * v[1] - axis[1] * v[0];
    // An aromatic bond prefers an aromatic neighbour: a later candidate may replace this turn.
    if (!(link->type == kLinkAromatic && b->type != kLinkAromatic)) return true;
  }
  return false;
}

}  // namespace

// True for a link of type 0 with at least one end whose hybrid is 7; a null link or missing ends
// give 0.
int IsLigandBond(const LinkRecord* link) {
  if (!link || link->type != 0) return 0;
  return (link->center1 && link->center1->hybrid == 7) || (link->center2 && link->center2->hybrid == 7) ? 1
                                                                                                        : 0;
}

// Returns 0 on success. It extends the atom's own list and nothing else; insertNamedLink sets the
// link's ends and registers it with the structure.
int addLinkToCenter(LinkRecord* link, CenterRecord* atom) {
  return growLinks(atom, &atom->links, &atom->linkCount, &atom->linkCapacity, link,
                   "Couldn't allocate any more links for this atom.");
}
int addHLinkToCenter(LinkRecord* link, CenterRecord* atom) {
  return growLinks(atom, &atom->hLinks, &atom->hLinkCount, &atom->hLinkCapacity, link,
                   "Couldn't allocate any more H links for this atom.");
}

// Longer text is cut to kLinkLabelSize - 1 characters and null clears the label. The label pool is
// not touched, so reserving and releasing names is up to the caller.
void SetLinkLabel(LinkRecord* bond, const char* text) {
  std::strncpy(bond->label, text ? text : "", kLinkLabelSize - 1);
  bond->label[kLinkLabelSize - 1] = '\0';
}

namespace {

// A given name that fits and is free, else the next free name of the stem; a generated name
// that does not fit is given back and the link stays unnamed.
void nameLink(MoleculeRecord* molecule, LinkRecord* link, const char* name, const char* stem) {
  // The length is tested before the name is reserved, because a name cut short later would no
  // longer match the one held in the pool.
  if (name && std::strlen(name) < kLinkLabelSize && reserveLabel(&molecule->labels, name)) {
    SetLinkLabel(link, name);
    return;
  }
  char text[64];
  if (!nextFreeString(&molecule->labels, stem, text)) return;
  if (std::strlen(text) >= kLinkLabelSize) {
    releaseLabel(&molecule->labels, text);
    return;
  }
  SetLinkLabel(link, text);
}

}  // namespace

// Makes a bond and registers it with the main structure and both atoms. Either end may be null,
// and an existing bond between the two atoms is not looked for. Returns null when memory runs out,
// with the earlier steps undone.
LinkRecord* insertNamedLink(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b, int type,
                            const char* name) {
  StructureRecord* main = molecule->mainStructure;
  auto* l = takeRecord<LinkRecord>(molecule->bondPool, kBondStep);
  if (!l) return nullptr;
  if (!appendPointer(&main->links, &main->linkCount, &molecule->bondCapacity, kBondStep, l)) {
    returnRecord(molecule->bondPool, l);
    return nullptr;
  }
  // Both ends take the bond or neither does: a failed insertion leaves no half bond.
  if (a && addLinkToCenter(l, a) != 0) {
    removePointer(main->links, &main->linkCount, l);
    returnRecord(molecule->bondPool, l);
    return nullptr;
  }
  if (b && addLinkToCenter(l, b) != 0) {
    if (a) RemoveLinkFromCenter(a, l);
    removePointer(main->links, &main->linkCount, l);
    returnRecord(molecule->bondPool, l);
    return nullptr;
  }
  l->center1 = a;
  l->center2 = b;
  l->type = type;
  l->picked = 0;
  nameLink(molecule, l, name, "Bond");
  // Orientation comes last because orientLink reads the ends and the type set above.
  if (a && b) orientLink(l);
  return l;
}

LinkRecord* insertLink(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b, int type) {
  return insertNamedLink(molecule, a, b, type, nullptr);
}

// Works like insertNamedLink but with the molecule's own hydrogen-bond list and pool and the
// atoms' hLinks. The type stays 0, so orientLink does not turn the frame toward neighbouring
// bonds.
LinkRecord* insertHLink(MoleculeRecord* molecule, CenterRecord* a, CenterRecord* b) {
  auto* l = takeRecord<LinkRecord>(molecule->hbondPool, kHBondStep);
  if (!l) return nullptr;
  if (!appendPointer(&molecule->hbonds, &molecule->hbondCount, &molecule->hbondCapacity, kHBondStep, l)) {
    returnRecord(molecule->hbondPool, l);
    return nullptr;
  }
  if ((a && addHLinkToCenter(l, a) != 0) || (b && addHLinkToCenter(l, b) != 0)) {
    // This also covers a failure at a itself, since dropping a link that the atom does not hold
    // changes nothing. If b failed, b never took the link.
    if (a) RemoveHLinkFromCenter(a, l);
    removePointer(molecule->hbonds, &molecule->hbondCount, l);
    returnRecord(molecule->hbondPool, l);
    return nullptr;
  }
  l->center1 = a;
  l->center2 = b;
  l->type = 0;
  nameLink(molecule, l, nullptr, "HBond");
  if (a && b) orientLink(l);
  return l;
}

// Searching the links of a is enough because insertion enters a bond at both of its ends. The
// first match is returned.
LinkRecord* GetLink(const CenterRecord* a, const CenterRecord* b) {
  if (!a || !b) return nullptr;
  for (int i = 0; i < a->linkCount; ++i)
    if (otherEnd(a->links[i], a) == b) return a->links[i];
  return nullptr;
}

int isBonded(const CenterRecord* a, const CenterRecord* b) { return GetLink(a, b) ? 1 : 0; }

namespace {

CenterRecord* dropFrom(CenterRecord* atom, LinkRecord** array, int* count, const LinkRecord* link) {
  if (!atom) return nullptr;
  for (int i = 0; i < *count; ++i)
    if (array[i] == link) {
      // The last entry fills the gap, so the order of the atom's links changes and a loop that
      // removes while counting up would skip one.
      array[i] = array[*count - 1];
      array[--*count] = nullptr;
      break;
    }
  return atom;
}

}  // namespace

CenterRecord* RemoveLinkFromCenter(CenterRecord* atom, LinkRecord* link) {
  return atom ? dropFrom(atom, atom->links, &atom->linkCount, link) : nullptr;
}
CenterRecord* RemoveHLinkFromCenter(CenterRecord* atom, LinkRecord* link) {
  return atom ? dropFrom(atom, atom->hLinks, &atom->hLinkCount, link) : nullptr;
}

// Takes a bond out of the molecule together with what depends on it: folds on the same pair of
// atoms, the entries at both ends, the reserved name and the cycle array.
void removeLink(MoleculeRecord* molecule, LinkRecord* link) {
  if (!link) return;
  for (FoldRecord* f = molecule->folds; f;) {
    // The successor is read first because freeFold may release f.
    FoldRecord* n = f->next;
    if (f->center2 && ((f->center1 == link->center1 && f->center2 == link->center2) ||
                       (f->center1 == link->center2 && f->center2 == link->center1)))
      freeFold(f, molecule);
    f = n;
  }
  RemoveLinkFromCenter(link->center1, link);
  RemoveLinkFromCenter(link->center2, link);
  // The name goes back to the pool while the record can still be read; after returnRecord just the
  // link's address is used.
  if (link->label[0]) releaseLabel(&molecule->labels, link->label);
  DisposeCycleArray(&link->cycles);
  returnRecord(molecule->bondPool, link);
  StructureRecord* main = molecule->mainStructure;
  removePointer(main->links, &main->linkCount, link);
}

void removeHLink(MoleculeRecord* molecule, LinkRecord* link) {
  if (!link) return;
  RemoveHLinkFromCenter(link->center1, link);
  RemoveHLinkFromCenter(link->center2, link);
  if (link->label[0]) releaseLabel(&molecule->labels, link->label);
  DisposeCycleArray(&link->cycles);
  returnRecord(molecule->hbondPool, link);
  removePointer(molecule->hbonds, &molecule->hbondCount, link);
}

// Relies on removeHLink taking the first entry out of the array, which lowers hbondCount on each
// pass.
void removeAllHLinks(MoleculeRecord* molecule) {
  while (molecule->hbondCount > 0) removeHLink(molecule, molecule->hbonds[0]);
}

// Computes the link's length and a frame whose third row is the bond direction. With an end
// missing the frame is the identity and the length stays as it was; coincident atoms give length 0
// and the identity. Call it again after either atom moves.
void orientLink(LinkRecord* link) {
  const CenterRecord* a = link->center1;
  const CenterRecord* b = link->center2;
  double frame[16];
  setIdentity(frame);
  if (a && b) {
    double axis[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
    const double len = norm3(axis);
    link->length = static_cast<float>(len);
    if (len > 0) {
      for (double& v : axis) v /= len;
      // The rotation that takes the bond axis onto z, about axis x z; its third row is the axis.
      double n[3] = {axis[1], -axis[0], 0.0};
      const double nn = norm3(n);
      // A bond along +x gives n = (0, -1, 0) and a quarter turn, so the third row becomes 1 0 0.
      if (nn > 1e-12) {
        for (double& v : n) v /= nn;
        double c = axis[2];
        // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
        c = c > 1 ? 1 : (c < -1 ? -1 : c);
        rotation(n, std::acos(c), frame);
      } else if (axis[2] < 0) {
        // A bond pointing down z has no usable cross product with z, so a half turn about x is
        // taken. One pointing up z keeps the identity.
        const double x[3] = {1, 0, 0};
        rotation(x, M_PI, frame);
      }
      if (link->type > 1) {
        bool used = false;
        // The second atom is searched when the first has no suitable neighbour, or when an
        // aromatic bond found just a non-aromatic one there.
        bool done = a->hybrid == 3 && rotateAromatic(link, a, axis, frame, used);
        if (!done && b->hybrid == 3) rotateAromatic(link, b, axis, frame, used);
      }
    }
  }
  for (int i = 0; i < 16; ++i) link->frame[i] = static_cast<float>(frame[i]);
}

// Replaces the computed frame until the next orientLink; length is left alone.
void SetLinkOrient(LinkRecord* link, const float matrix[16]) {
  for (int i = 0; i < 16; ++i) link->frame[i] = matrix[i];
}

void SetLinkOrientd(LinkRecord* link, const double matrix[16]) {
  for (int i = 0; i < 16; ++i) link->frame[i] = static_cast<float>(matrix[i]);
}

void orientLinks(StructureRecord* structure) {
  for (int i = 0; i < structure->linkCount; ++i) orientLink(structure->links[i]);
}

// Reads the bond direction from the third row of the frame and normalises it again, since the
// frame is stored in single precision and can be set from outside. Returns 0 and leaves zeros in
// out when that row is zero.
int GetLinkInLine(const LinkRecord* link, double out[3]) {
  out[0] = link->frame[8], out[1] = link->frame[9], out[2] = link->frame[10];
  const double n = norm3(out);
  if (n == 0) return 0;
  for (int k = 0; k < 3; ++k) out[k] /= n;
  return 1;
}

// A capacity of zero or less gives an array without storage, which LinkPtrArrayAdd can still grow.
// Returns null when memory runs out.
LinkPtrArray* NewLinkArray(int capacity) {
  auto* a = static_cast<LinkPtrArray*>(std::calloc(1, sizeof(LinkPtrArray)));
  if (!a) return nullptr;
  if (capacity > 0) {
    a->items = static_cast<LinkRecord**>(std::calloc(static_cast<size_t>(capacity), sizeof(LinkRecord*)));
    if (!a->items) {
      std::free(a);
      return nullptr;
    }
    a->capacity = capacity;
  }
  return a;
}

// Creates the array on first use. Null links are ignored, and a failed allocation is not reported,
// so a caller that must know compares the count.
void LinkPtrArrayAdd(LinkPtrArray** array, LinkRecord* link) {
  if (!array || !link) return;
  if (!*array && !(*array = NewLinkArray(10))) return;
  appendPointer(&(*array)->items, &(*array)->count, &(*array)->capacity, 10, link);
}

void LinkPtrArrayRemoveAt(LinkPtrArray* array, int index) {
  if (!array || index < 0 || index >= array->count) return;
  // Keeps the order of the remaining links: removing index 1 of 5 moves three pointers down.
  std::memmove(array->items + index, array->items + index + 1,
               sizeof(LinkRecord*) * (array->count - index - 1));
  array->items[--array->count] = nullptr;
}

// Frees the array and its storage but not the links, which it merely refers to.
void DisposeLinkArray(LinkPtrArray** array) {
  if (!array || !*array) return;
  std::free((*array)->items);
  std::free(*array);
  *array = nullptr;
}

double MolecularWeight(const MoleculeRecord* molecule) {
  static const double kWeights[104] = {
      0.0,    1.008,  4.003,  6.939,  9.012,  10.811, 12.011, 14.007, 15.999, 18.998, 20.183, 22.99,
      24.312, 26.982, 28.086, 30.974, 32.064, 35.453, 39.948, 39.102, 40.08,  44.956, 47.9,   50.942,
      51.996, 54.938, 55.847, 58.933, 58.71,  63.54,  65.37,  69.72,  72.59,  74.922, 78.96,  79.909,
      83.8,   85.47,  87.62,  88.905, 91.22,  92.906, 95.94,  99.0,   101.07, 102.91, 106.4,  107.87,
      112.4,  114.82, 118.69, 121.75, 127.6,  126.9,  131.3,  132.9,  137.3,  138.9,  140.1,  140.9,
      144.2,  145.0,  150.4,  152.0,  157.3,  158.9,  162.5,  164.9,  167.3,  168.9,  173.0,  175.0,
      178.5,  180.9,  183.9,  186.2,  190.2,  192.2,  195.1,  197.0,  200.6,  204.4,  207.2,  209.0,
      209.0,  210.0,  222.0,  223.0,  226.03, 227.0,  232.04, 231.04, 238.03, 237.05, 242.0,  243.0,
      247.0,  249.0,  251.0,  254.0,  253.0,  256.0,  254.0,  257.0};
  double stored = 0;
  const PropertyListReader& reader = propertyListReader();
  // A stored WEIGHT property wins over the sum, whatever atoms are present.
  if (molecule->properties && reader.number && reader.number(molecule->properties, "WEIGHT", &stored))
    return stored;
  double w = 0;
  const StructureRecord* main = molecule->mainStructure;
  for (int i = 0; main && i < main->centerCount; ++i) {
    const int z = main->centers[i]->atomicNumber;
    // The table is indexed by atomic number, so water gives 2 * 1.008 + 15.999 = 18.015. Hydrogens
    // missing from the structure are not added, and numbers outside the table count as nothing.
    if (z >= 0 && z < 104) w += kWeights[z];
  }
  return w;
}

// Sums the stored areas of the atoms of one element, on request with those of their bonded
// hydrogens. Returns 0 if there is no such atom or one of them has no stored area; *area may then
// hold a partial sum and should not be used.
int MoleculeGetPolarCPKArea(const MoleculeRecord* molecule, int atomicNumber, double* area,
                            int includeHydrogens) {
  *area = 0;
  const PropertyListReader& reader = propertyListReader();
  auto cpk = [&](const CenterRecord* atom, double* out) {
    return atom->atomProperties && reader.number &&
           reader.number(atom->atomProperties, "ATOMIC_CPK_AREA", out);
  };
  int found = 0;
  const StructureRecord* main = molecule->mainStructure;
  for (int i = 0; main && i < main->centerCount; ++i) {
    const CenterRecord* atom = main->centers[i];
    if (atom->atomicNumber != atomicNumber) continue;
    double a = 0;
    if (!cpk(atom, &a)) return 0;
    *area += a;
    found = 1;
    if (!includeHydrogens) continue;
    for (int k = 0; k < atom->linkCount; ++k) {
      const CenterRecord* h = otherEnd(atom->links[k], atom);
      // A hydrogen without a stored area is passed over, unlike an atom of the requested element.
      if (h && h->atomicNumber == 1 && cpk(h, &a)) *area += a;
    }
  }
  return found;
}

}  // namespace qv::molecule
