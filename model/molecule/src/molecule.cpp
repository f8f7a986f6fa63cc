// Life cycle of a molecule, atoms and their queries, removal, atom labels.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/chem/elements.h"
#include "geometry.h"
#include "qv/molecule/codes.h"
#include "qv/molecule/molecule.h"

using qv::chem::getAtomLabel;

namespace qv::molecule {

namespace {

MoleculeReleaseHooks gHooks;

// The table has 104 rows, 0 to 103, so a number outside that range yields 0 instead of reading
// past the end.
int massNumberOf(int z) { return z >= 0 && z < 104 ? gAtomIsotopes[z][0] : 0; }

// The pointer is taken by reference so the field itself becomes null; a second call on the same
// field then does nothing.
void freeText(char*& t) {
  std::free(t);
  t = nullptr;
}

}  // namespace

// A null molecule, or one without services, still yields a wrapper, built around a null pointer.
// The three functions below follow the same pattern.
AlertsRef alertsOf(const MoleculeRecord* m) {
  return AlertsRef(m && m->services ? m->services->alerts : nullptr);
}
StatusEntryRef statusOf(const MoleculeRecord* m) {
  return StatusEntryRef(m && m->services ? m->services->status : nullptr);
}
EditLogRef editsOf(const MoleculeRecord* m) {
  return EditLogRef(m && m->services ? m->services->edits : nullptr);
}
PickLogRef picksOf(const MoleculeRecord* m) {
  return PickLogRef(m && m->services ? m->services->picks : nullptr);
}

const short gAtomIsotopes[104][9] = {
#include "isotopes.inc"
};
MoleculeReleaseHooks& moleculeReleaseHooks() { return gHooks; }
// The reader is built on the first call, and every later call hands out the same object.
PropertyListReader& propertyListReader() {
  static PropertyListReader reader;
  return reader;
}

int defaultMassNumber(int atomicNumber) { return massNumberOf(atomicNumber); }

// Both atomic number 0 and a number without a label read "?", which CenterElementToAtomicNumber
// turns back into 0.
const char* elementSymbol(int atomicNumber) {
  if (atomicNumber == 0) return "?";
  const char* s = getAtomLabel(atomicNumber, nullptr);
  return s ? s : "?";
}

// The values are positional, so they depend on the order in which DisplaySettings declares its
// fields.
DisplaySettings defaultDisplaySettings() { return DisplaySettings{3, 0, 1, 0x80000, 0}; }

// ---- life cycle --------------------------------------------------------------------------

LabelFontDefault& defaultLabelFont() {
  // One shared object: initMolecule copies from it, so a change reaches only molecules initialised
  // afterwards.
  static LabelFontDefault font;
  return font;
}

// With link 0 the structure is left out of the fragment list, which is how initMolecule makes the
// main structure; otherwise it is appended. Null means memory ran out before anything was linked,
// so the molecule is as it was.
StructureRecord* newFragment(MoleculeRecord* molecule, const DisplaySettings& settings, int link) {
  auto* f = static_cast<StructureRecord*>(std::calloc(1, sizeof(StructureRecord)));
  if (!f) return nullptr;
  // Arrays are sized for the main structure's current counts, so a fragment can refer to each of
  // its atoms and bonds. The extra slot keeps the request above zero bytes, for which calloc may
  // return null and look like a failure. The main structure itself starts without arrays;
  // insertAtom grows its atom list.
  if (StructureRecord* main = molecule->mainStructure) {
    f->centers = static_cast<CenterRecord**>(
        std::calloc(static_cast<size_t>(main->centerCount) + 1, sizeof(CenterRecord*)));
    f->links =
        static_cast<LinkRecord**>(std::calloc(static_cast<size_t>(main->linkCount) + 1, sizeof(LinkRecord*)));
    if (!f->centers || !f->links) {
      std::free(f->centers);
      std::free(f->links);
      std::free(f);
      return nullptr;
    }
  }
  // The walk to the tail keeps fragments in the order they were made.
  if (link) {
    StructureRecord* last = molecule->fragments;
    while (last && last->nextFragment) last = last->nextFragment;
    f->prevFragment = last;
    if (last) last->nextFragment = f;
    else molecule->fragments = f;
    ++molecule->fragmentCount;
  }
  f->display = settings;
  f->molecule = molecule;
  // There is room for every fragment plus the main structure: with capacity 10, the tenth linked
  // fragment needs 11 slots and raises it to 20. The new array starts zeroed and the old entries
  // are not carried over. If the allocation fails, capacity drops to 0 along with the null
  // pointer, so the next call tries again.
  if (molecule->movingFragmentsCapacity < molecule->fragmentCount + 1) {
    std::free(molecule->movingFragments);
    const int capacity = molecule->movingFragmentsCapacity + 10;
    molecule->movingFragments =
        static_cast<StructureRecord**>(std::calloc(static_cast<size_t>(capacity), sizeof(StructureRecord*)));
    molecule->movingFragmentsCapacity = molecule->movingFragments ? capacity : 0;
  }
  return f;
}

// Returns 0 or an error code, and an early return leaves whatever was built so far in the record.
// A nonzero second argument wipes the record without freeing what its pointers own, so use it only
// on a record that owns nothing yet.
int initMolecule(MoleculeRecord* molecule, int zero) {
  const DisplaySettings defaults = defaultDisplaySettings();
  if (zero) {
    std::memset(molecule, 0, sizeof *molecule);
    std::memcpy(molecule->kind, "Qmol", 4);
    // Indexes 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so the orientation starts as
    // the identity.
    for (int i = 0; i < 16; ++i) molecule->orientation[i] = i % 5 == 0 ? 1.0f : 0.0f;
  }
  molecule->labelKind = 0;
  const LabelFontDefault& font = defaultLabelFont();
  static_assert(sizeof molecule->labelFontName == sizeof font.name);
  std::memcpy(molecule->labelFontName, font.name, sizeof font.name);
  molecule->labelFontName[sizeof font.name - 1] = '\0';
  molecule->labelFontNumber = font.number;
  molecule->labelSize = font.size;
  if (!addFreeLabelList(&molecule->labels, kMoleculeElementSlots)) return kErrMemory;
  // The pools' block tables are made with their first records.
  if (int st = AllocateCyclePools(molecule)) return st;
  // The main structure must come first, because newFragment sizes a fragment's arrays from it. It
  // is passed link 0 and so never appears in the fragment list; the second call makes the first
  // listed fragment.
  molecule->mainStructure = newFragment(molecule, defaults, 0);
  if (!molecule->mainStructure) return kErrMemory;
  if (!newFragment(molecule, defaults, 1)) return kErrMemory;
  // The whole molecule moves with the mouse until a fragment is chosen.
  if (molecule->movingFragments) molecule->movingFragments[0] = molecule->mainStructure;
  for (StructureRecord* f = molecule->fragments; f; f = f->nextFragment) f->moveState = 0;
  molecule->changeFlags = 0;
  molecule->vibrationFrames = 11;
  molecule->vibrationAmplitude = 0.5f;
  molecule->vibrationMode = molecule->vibrationSecond = -1;
  molecule->vibrationShown = 0;
  return 0;
}

// Empties the molecule but leaves the record itself and its name fields alone. Memory hanging from
// pooled records goes before the pools, since the loops still read those records. Pointers and
// counts are reset along the way, so later code sees empty lists rather than stale ones.
void freeMoleculeData(MoleculeRecord* molecule) {
  // Modes belong to the geometry they were computed for.
  std::free(molecule->modeVectors);
  molecule->modeVectors = nullptr;
  molecule->modeVectorCentres = 0;
  std::free(molecule->rotatableAtoms);
  std::free(molecule->rotatableLinks);
  molecule->rotatableAtoms = nullptr;
  molecule->rotatableLinks = nullptr;
  molecule->rotationBond = nullptr;
  molecule->anchorCenter = nullptr;
  // A fragment frees its arrays but not the atoms and bonds in them, which the main structure also
  // lists.
  for (StructureRecord* f = molecule->fragments; f;) {
    StructureRecord* n = f->nextFragment;
    std::free(f->centers);
    std::free(f->links);
    std::free(f);
    f = n;
  }
  molecule->fragments = nullptr;
  molecule->fragmentCount = 0;
  DisposeAllCycles(molecule);
  if (StructureRecord* main = molecule->mainStructure) {
    // Atom records live in atomPool, so only their separate blocks are freed here; the records go
    // with killPool below. The properties hook is optional and runs while the atom can still be
    // read.
    for (int i = 0; i < main->centerCount; ++i) {
      CenterRecord* a = main->centers[i];
      std::free(a->links);
      std::free(a->hLinks);
      freeText(a->label);
      freeText(a->displayText);
      freeText(a->shortLabel);
      if (a->atomProperties && gHooks.releaseAtomProperties) gHooks.releaseAtomProperties(a);
    }
    for (int i = 0; i < main->linkCount; ++i) DisposeCycleArray(&main->links[i]->cycles);
    std::free(main->centers);
    std::free(main->links);
    std::free(main);
    molecule->mainStructure = nullptr;
  }
  std::free(molecule->movingFragments);
  molecule->movingFragments = nullptr;
  molecule->movingFragmentsCapacity = 0;
  for (int i = 0; i < molecule->hbondCount; ++i) DisposeCycleArray(&molecule->hbonds[i]->cycles);
  std::free(molecule->hbonds);
  molecule->hbonds = nullptr;
  molecule->hbondCount = molecule->hbondCapacity = 0;
  molecule->atomCapacity = molecule->bondCapacity = 0;
  for (int i = 0; i < molecule->constraintCount; ++i) std::free(molecule->constraints[i]->constraintLabel);
  std::free(molecule->constraints);
  molecule->constraints = nullptr;
  molecule->constraintCount = molecule->constraintCapacity = 0;
  for (int i = 0; i < molecule->groupCount; ++i) {
    std::free(molecule->groups[i]->members);
    std::free(molecule->groups[i]->label);
  }
  std::free(molecule->groups);
  molecule->groups = nullptr;
  molecule->groupCount = molecule->groupCapacity = 0;
  for (int i = 0; i < molecule->pointCount; ++i) std::free(molecule->points[i]->anchors);
  for (int i = 0; i < molecule->planeCount; ++i) std::free(molecule->planes[i]->anchors);
  std::free(molecule->points);
  std::free(molecule->planes);
  molecule->points = nullptr;
  molecule->planes = nullptr;
  molecule->pointCount = molecule->planeCount = molecule->pointCapacity = molecule->planeCapacity = 0;
  // The pools can go only now, because the loops above reach their records through the pointer
  // arrays.
  for (RecordPool* p : {&molecule->atomPool, &molecule->bondPool, &molecule->hbondPool,
                        &molecule->constraintPool, &molecule->groupPool, &molecule->pointPool,
                        &molecule->planePool})
    killPool(*p);
  freeFoldList(molecule);
  freeTransitionList(molecule);
  freeEnergy(molecule);
  // Names and atom lists are separate blocks and must be freed before residuePool takes the
  // records away.
  for (int i = 0; i < molecule->residueCount; ++i) {
    std::free(molecule->residues[i]->name);
    std::free(molecule->residues[i]->atoms);
  }
  std::free(molecule->residues);
  std::free(molecule->peptides);
  std::free(molecule->nucleotides);
  molecule->residues = nullptr;
  molecule->peptides = nullptr;
  molecule->nucleotides = nullptr;
  molecule->residueCount = molecule->peptideCount = molecule->nucleotideCount = 0;
  molecule->residueCapacity = molecule->peptideCapacity = molecule->nucleotideCapacity = 0;
  for (RecordPool* p : {&molecule->residuePool, &molecule->peptidePool, &molecule->nucleotidePool})
    killPool(*p);
  // Chains are individual heap blocks rather than pool records, so each one is freed by itself.
  for (int i = 0; i < molecule->chainCount; ++i) std::free(molecule->chains[i]);
  std::free(molecule->chains);
  molecule->chains = nullptr;
  molecule->chainCount = molecule->chainCapacity = 0;
  // By now the arrays above are gone and their counts are zero, so the hook must not expect atoms
  // or residues. The label list still exists while it runs.
  if (gHooks.releaseMoleculeData) gHooks.releaseMoleculeData(molecule);
  freeFreeLabelList(&molecule->labels);
}

// ---- atoms -------------------------------------------------------------------------------

CenterRecord* insertAtom(MoleculeRecord* molecule, const char* shortLabel, int atomicNumber, int type,
                    int openValence, double x, double y, double z) {
  // New atoms join the main structure only; fragment arrays are not touched. Without a main
  // structure the call returns null, so initMolecule has to come first.
  StructureRecord* main = molecule->mainStructure;
  if (!main) return nullptr;
  auto* a = takeRecord<CenterRecord>(molecule->atomPool, kAtomStep);
  if (!a) return nullptr;
  a->links = static_cast<LinkRecord**>(std::calloc(kCenterLinkStep, sizeof(LinkRecord*)));
  a->hLinks = static_cast<LinkRecord**>(std::calloc(kCenterLinkStep, sizeof(LinkRecord*)));
  // Appending is the last of the three tests, so on any failure the atom is not yet in the main
  // list and undoing needs only the two arrays and the record.
  if (!a->links || !a->hLinks ||
      !appendPointer(&main->centers, &main->centerCount, &molecule->atomCapacity, kAtomStep, a)) {
    // A failed insertion is undone whole: the record goes back to the free stack.
    std::free(a->links);
    std::free(a->hLinks);
    returnRecord(molecule->atomPool, a);
    return nullptr;
  }
  a->linkCapacity = a->hLinkCapacity = kCenterLinkStep;
  a->x = x, a->y = y, a->z = z;
  a->atomicNumber = atomicNumber;
  a->hybrid = type;
  if (openValence) a->flags |= kCenterOpenValence;
  a->massNumber = massNumberOf(atomicNumber);
  // Atomic number 0 gets a fixed radius of 0.5 and skips the lookup.
  a->vdwRadius = static_cast<float>(atomicNumber == 0 ? 0.5 : GetVDW(atomicNumber));
  a->molecule = molecule;
  SetCenterShortLabel(a, shortLabel);
  // The value -1 means no model of its own: GetCenterModel then falls back to the main structure's
  // setting.
  a->model = -1;
  // This pair marks a charge that was never set; CenterHasFormalCharge tests for exactly this
  // numerator and denominator.
  a->formalCharge = CFraction{kUnsetCharge, 1};
  a->aromaticMark = -1;
  a->flags = (a->flags & ~kCenterFrozen) | kCenterVisible;
  if (main->display.showLabels) a->flags |= kCenterShowLabel;
  else a->flags &= ~kCenterShowLabel;
  return a;
}

// Copies the element, type, position, short label, open-valence flag and frozen flag. Bonds, the
// unique label, charge and mass number are not taken over; the last two come out as insertAtom's
// defaults, so an isotope or charge has to be copied separately.
CenterRecord* cloneAtom(MoleculeRecord* molecule, const CenterRecord* atom) {
  if (!atom) return nullptr;
  CenterRecord* c = insertAtom(molecule, atom->shortLabel, atom->atomicNumber, atom->hybrid,
                          (atom->flags & kCenterOpenValence) != 0, atom->x, atom->y, atom->z);
  // insertAtom clears the frozen flag, so it can only be copied after the insertion.
  if (c) c->flags = (c->flags & ~kCenterFrozen) | (atom->flags & kCenterFrozen);
  return c;
}

// Keeps the bond and replaces one of its ends with a new open-valence atom, placed at first where
// the old atom stands. The old atom's own link list still holds the bond afterwards; settleDelete
// resets that count before removing the atom.
int convertToOpenValence(MoleculeRecord* molecule, LinkRecord* bond, CenterRecord* atom) {
  CenterRecord* v = insertAtom(molecule, nullptr, 1, 1, 1, atom->x, atom->y, atom->z);
  if (!v) return kErrMemory;
  v->model = -1;
  if (bond->center1 == atom) bond->center1 = v;
  else bond->center2 = v;
  // The slot exists because insertAtom allocates kCenterLinkStep link pointers for each new atom.
  v->links[0] = bond;
  v->linkCount = 1;
  adjustUnfilledValence(bond, nullptr, 0);
  orientLink(bond);
  return 0;
}

// The atom must be one of the two ends. For a link from A to B, A gives B and B gives A, but an
// unrelated atom also gives A, with no sign of the mistake.
CenterRecord* otherEnd(const LinkRecord* link, const CenterRecord* atom) {
  if (!link) return nullptr;
  return link->center1 == atom ? link->center2 : link->center1;
}

// The returned pointer leads into the record, so writing through it moves the atom, while out
// receives a copy. Reading y and z through it relies on the three coordinates lying next to each
// other.
double* GetCenterXYZ(CenterRecord* atom, double* out) {
  if (out) out[0] = atom->x, out[1] = atom->y, out[2] = atom->z;
  return &atom->x;
}

double GetCenterDistance(const CenterRecord* a, const CenterRecord* b) {
  const double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Packs the bond counts into one number, a hex digit per bond type, with type 0 lowest. Three type
// 1 bonds give 0x30; two of type 1 and one of type 2 give 0x120. Type 0 bonds that are ligand
// bonds are left out. A digit holds up to 15, and a sixteenth bond of one type would carry into
// the next digit.
unsigned GetCenterBondProfile(const CenterRecord* atom) {
  unsigned p = 0;
  for (int i = 0; i < atom->linkCount; ++i) {
    const LinkRecord* l = atom->links[i];
    if (l->type == 0) {
      if (!IsLigandBond(l)) p += 1;
    } else if (l->type >= 1 && l->type <= 7) {
      p += 1u << (4 * l->type);
    }
  }
  return p;
}

// The mask uses the same digit layout as GetCenterBondProfile, and any bit set in a digit selects
// that type: 0xF00F00 counts types 2 and 5. Types 6 and 7 are not counted.
int GetCenterBondTypeCount(const CenterRecord* atom, unsigned mask) {
  int n = 0;
  for (int i = 0; i < atom->linkCount; ++i) {
    const int t = atom->links[i]->type;
    if (t >= 0 && t <= 5 && (mask & (0xFu << (4 * t)))) ++n;
  }
  return n;
}

// The test below 2 also takes in atomic number 0, as well as open valences, which are stored with
// atomic number 1.
int CountNeighborHydrogens(const CenterRecord* atom) {
  int n = 0;
  for (int i = 0; i < atom->linkCount; ++i) {
    const CenterRecord* o = otherEnd(atom->links[i], atom);
    if (o && o->atomicNumber < 2) ++n;
  }
  return n;
}

// A ring through the atom uses two of its bonds and is therefore counted twice. For an atom shared
// by two fused rings, bonds in 1, 2 and 1 rings add up to 4, giving 2.
int GetCenterNumCycles(const CenterRecord* atom) {
  int n = 0;
  for (int i = 0; i < atom->linkCount; ++i)
    if (atom->links[i]->cycles) n += atom->links[i]->cycles->count;
  return n / 2;
}

// Returns the first ring of the first bond that has one, so the answer depends on bond order and
// need not be the smallest ring.
CycleRecord* CenterIsInCycle(const CenterRecord* atom) {
  for (int i = 0; i < atom->linkCount; ++i)
    if (const CyclePtrArray* c = atom->links[i]->cycles; c && c->count > 0) return c->items[0];
  return nullptr;
}

int GetCenterModel(const CenterRecord* atom) {
  if (atom->model != -1) return atom->model;
  const StructureRecord* main = atom->molecule ? atom->molecule->mainStructure : nullptr;
  return main ? main->display.model : 3;
}

// Goes by element and bonding, not by the open-valence flag, so an ordinary hydrogen with one bond
// counts as well. deleteAtom relies on this to take terminal hydrogens away together with their
// atom.
int CenterIsEmptyValence(const CenterRecord* atom) {
  return atom->atomicNumber <= 1 && (atom->hybrid == 1 || atom->linkCount == 1) ? 1 : 0;
}

// The caller provides room for linkCount pointers; the result is the number actually written.
int GetCenterNeighborListVector(const CenterRecord* atom, CenterRecord** out) {
  int n = 0;
  for (int i = 0; i < atom->linkCount; ++i)
    if (CenterRecord* o = otherEnd(atom->links[i], atom)) out[n++] = o;
  return n;
}

int IsCenterNeighbor(const CenterRecord* a, const CenterRecord* b) { return GetLink(a, b) ? 1 : 0; }
LinkRecord* GetCenterNeighborLink(const CenterRecord* a, const CenterRecord* b) { return GetLink(a, b); }

// Type 5 counts as 1.5, so two type 5 bonds and one of type 1 give 4. Type 0 and types above 5 add
// nothing.
double CenterValence(const CenterRecord* atom) {
  double v = 0;
  for (int i = 0; i < atom->linkCount; ++i) {
    const int t = atom->links[i]->type;
    v += t == 5 ? 1.5 : (t >= 1 && t <= 4 ? t : 0);
  }
  return v;
}

// These two return the stored parts as they are, including the marker for an unset charge, so ask
// CenterHasFormalCharge first. GetCenterFormalCharge replaces the marker with 0/1.
int GetCenterFormalChargeNumerator(const CenterRecord* atom) { return atom->formalCharge.numerator; }
int GetCenterFormalChargeDenominator(const CenterRecord* atom) { return atom->formalCharge.denominator; }
int CenterHasFormalCharge(const CenterRecord* atom) {
  return atom->formalCharge.numerator == kUnsetCharge && atom->formalCharge.denominator == 1 ? 0 : 1;
}
CFraction GetCenterFormalCharge(const CenterRecord* atom) {
  return CenterHasFormalCharge(atom) ? atom->formalCharge : CFraction{0, 1};
}
double GetCenterFormalChargeDouble(const CenterRecord* atom) {
  if (!CenterHasFormalCharge(atom) || atom->formalCharge.denominator == 0) return 0.0;
  return static_cast<double>(atom->formalCharge.numerator) / atom->formalCharge.denominator;
}

// Returns 0 only for a plain hydrogen: one type 1 bond (profile 0x10) to a heavier atom, mass
// number at most 1 and no charge. A neighbour with atomic number below 2, a heavier isotope, a
// charge or any other bonding makes it explicit.
int CenterIsExplicitHydrogen(const CenterRecord* atom) {
  if (atom->atomicNumber != 1) return 0;
  for (int i = 0; i < atom->linkCount; ++i) {
    const CenterRecord* o = otherEnd(atom->links[i], atom);
    if (o && o->atomicNumber < 2) return 1;
  }
  if (atom->massNumber > 1 || GetCenterBondProfile(atom) != 0x10 || GetCenterFormalChargeDouble(atom) != 0.0)
    return 1;
  return 0;
}


// The normal is the cross product of the first two bond directions; a third bond only lets the
// atom qualify. Directions along x and y give (0, 0, 1). Check the result before using the vector:
// on 0 it is (1, 0, 0) for an unsuitable bond count, or all zeros when the bonds are in line.
int GetCenterPerpendicular(const CenterRecord* atom, double out[3]) {
  if (atom->linkCount != 2 && atom->linkCount != 3) {
    out[0] = 1, out[1] = 0, out[2] = 0;
    return 0;
  }
  double a[3], b[3];
  GetLinkInLine(atom->links[0], a);
  GetLinkInLine(atom->links[1], b);
  double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double n = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (n < 1e-12) {
    out[0] = out[1] = out[2] = 0;
    return 0;
  }
  for (int i = 0; i < 3; ++i) out[i] = c[i] / n;
  return 1;
}

// Bond types decide first, and geometry is consulted only when they settle nothing. The result is
// 2, 3 or 4, or 5 or 6 for that many bonds.
int CenterDeduceType(const CenterRecord* atom) {
  const unsigned p = GetCenterBondProfile(atom);
  CenterRecord* nb[64];
  int j = 0;
  bool zero = false;
  for (int i = 0; i < atom->linkCount; ++i) {
    const LinkRecord* l = atom->links[i];
    if (l->type == 0) {
      zero = true;
      continue;
    }
    // The count runs on past 64 while storing stops, which is enough because the tests below read
    // at most the first three neighbours.
    if (j < 64) nb[j] = otherEnd(l, atom);
    ++j;
  }
  // Digits 3 and 4 of the profile: with any bond of type 3 or 4, one or two bonds in all give 2,
  // more give 4.
  if (p & 0xFF000u) return j == 1 || j == 2 ? 2 : 4;
  // Digits 2 and 5: the mask 0xE00 is nonzero once there are two or more type 2 bonds, which gives
  // 2. A single type 2 bond, or type 5 bonds alone, gives 3.
  if (p & 0xF00F00u) return (p & 0xE00u) ? 2 : 3;
  if (zero) return 3;
  switch (j) {
    case 2: {
      // Nearly straight gives 2; otherwise length decides. At 120 degrees, bonds of 1.40 and 1.45
      // give 3, while 1.40 and 1.53 give 4.
      if (angleDeg(nb[0], atom, nb[1]) > 170.0) return 2;
      if (GetCenterDistance(atom, nb[0]) > 1.47 || GetCenterDistance(atom, nb[1]) > 1.47) return 4;
      return 3;
    }
    case 3: {
      const double a = angleDeg(nb[0], atom, nb[1]), b = angleDeg(nb[0], atom, nb[2]),
                   c = angleDeg(nb[1], atom, nb[2]);
      // Three bonds in a plane have angles summing to 360, which gives 3. Tetrahedral angles of
      // about 109.5 sum to 328.5 and none exceeds 124, which gives 4.
      const double sum = a + b + c;
      if (sum > 345.0 && sum < 365.0) return 3;
      return a > 124.0 || b > 124.0 || c > 124.0 ? 3 : 4;
    }
    case 4:
    case 5:
    case 6:
      return j;
    default:
      return 4;
  }
}

int CenterIsSp2(const CenterRecord* atom) {
  const unsigned p = GetCenterBondProfile(atom);
  // Looks at bits 16 to 23 of each bond's cycle profile; one bond with a nonzero value there is
  // enough.
  auto inFiveRing = [&] {
    for (int i = 0; i < atom->linkCount; ++i)
      if (((LinkCycleProfile(atom->links[i]) >> 16) & 0xFF) != 0) return true;
    return false;
  };
  switch (atom->atomicNumber) {
    case 6:
      return CenterDeduceType(atom) == 3 ? 1 : 0;
    case 7:
      // With exactly three type 1 bonds only the ring test counts, and the stored hybrid is
      // ignored. Any other nitrogen qualifies by hybrid 3 or by a bond of type 2 or 5.
      if (p == 0x30) return inFiveRing() ? 1 : 0;
      return atom->hybrid == 3 || (p & 0xF00F00u) ? 1 : 0;
    case 8:
      return p == 0x200000 && inFiveRing() ? 1 : 0;
    default:
      return 0;
  }
}

// The ranges reach beyond strict metals: 32, 51 and 85 are included, while 14 to 18, 33 to 36, 52
// to 54 and 86 are not. From 87 up there is no upper limit.
int isBuilderMetal(int z) {
  return z == 3 || z == 4 || (z >= 11 && z <= 13) || (z >= 19 && z <= 32) || (z >= 37 && z <= 51) ||
                 (z >= 55 && z <= 85) || z >= 87
             ? 1
             : 0;
}

// Compares without regard to case. The result 0 covers a null pointer, "?" and an unknown symbol
// alike, so callers cannot tell these apart.
int CenterElementToAtomicNumber(const char* symbol) {
  if (!symbol) return 0;
  if (std::strcmp(symbol, "?") == 0) return 0;
  for (int z = 1; z <= 103; ++z) {
    const char* s = getAtomLabel(z, nullptr);
    if (s && strcasecmp(s, symbol) == 0) return z;
  }
  return 0;
}

// Every atom weighs the same, whatever its mass. An empty list gives the origin.
void calcCentroid(CenterRecord* const* atoms, int n, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) out[0] += atoms[i]->x, out[1] += atoms[i]->y, out[2] += atoms[i]->z;
  for (int k = 0; k < 3; ++k) out[k] /= n;
}

// ---- removal -----------------------------------------------------------------------------

CenterRecord* removeAtom(MoleculeRecord* molecule, CenterRecord* atom) {
  // Always returns null, so the result says nothing about success. The caller has to clear the
  // atom's bonds first: with links left, everything that refers to the atom is removed but the
  // atom itself stays in the molecule.
  StructureRecord* main = molecule->mainStructure;
  // What refers to the atom goes first: its hydrogen-bond links and constraints.
  while (atom->hLinkCount > 0) removeHLink(molecule, atom->hLinks[0]);
  for (TransitionRecord* t = molecule->transitions; t;) {
    TransitionRecord* n = t->next;
    if (t->source1 == atom || t->source2 == atom || t->dest1 == atom || t->dest2 == atom) {
      freeTransition(t, molecule);
      n = molecule->transitions;  // the scan starts again at the head after each removal
    }
    t = n;
  }
  if (atom->residue) removeCenterFromResidue(atom->residue, atom);
  // Removals rebuild the point and plane arrays, so each scan starts again after one.
  auto anchoredOn = [atom](CenterRecord* const* anchors, int n) {
    for (int k = 0; k < n; ++k)
      if (anchors[k] == atom) return true;
    return false;
  };
  for (bool again = true; again;) {
    again = false;
    for (int i = 0; i < molecule->pointCount && !again; ++i)
      if (anchoredOn(molecule->points[i]->anchors, molecule->points[i]->anchorCount))
        removePoint(molecule, molecule->points[i]), again = true;
    for (int i = 0; i < molecule->planeCount && !again; ++i)
      if (anchoredOn(molecule->planes[i]->anchors, molecule->planes[i]->anchorCount))
        removePlane(molecule, molecule->planes[i]), again = true;
  }
  for (FoldRecord* f = molecule->folds; f;) {
    FoldRecord* n = f->next;
    if (f->center1 == atom || f->center2 == atom) freeFold(f, molecule);
    f = n;
  }
  // Counting down keeps the indexes still to be visited valid when an entry is taken out. The
  // break matters too, since the constraint must not be read once it has been removed.
  for (int i = molecule->constraintCount - 1; i >= 0; --i) {
    ConstraintRecord* k = molecule->constraints[i];
    for (CenterRecord* c : k->constraintAtoms)
      if (c == atom) {
        removeConstraint(molecule, k);
        break;
      }
  }
  if (atom->atomProperties && gHooks.releaseAtomProperties) gHooks.releaseAtomProperties(atom);
  // Centres with hybrid 7 may still list a link to this atom. The last link fills the gap, so the
  // order of such a centre's links can change.
  for (int i = 0; i < main->centerCount; ++i) {
    CenterRecord* p = main->centers[i];
    if (p == atom || p->hybrid != 7) continue;
    for (int k = 0; k < p->linkCount; ++k)
      if (otherEnd(p->links[k], p) == atom) {
        p->links[k] = p->links[p->linkCount - 1];
        p->links[--p->linkCount] = nullptr;
        break;
      }
  }
  // A bonded atom stops here. deleteAtom and deleteLigandPoint avoid this by going through
  // settleDelete, which sets linkCount to 0.
  if (atom->linkCount > 0 || atom->hLinkCount > 0) return nullptr;
  // The name is given back while its text still exists; freeing the label first would leave
  // nothing to look up.
  if (atom->label) releaseLabel(&molecule->labels, atom->label);
  freeText(atom->label);
  freeText(atom->displayText);
  freeText(atom->shortLabel);
  std::free(atom->links);
  std::free(atom->hLinks);
  returnRecord(molecule->atomPool, atom);
  removePointer(main->centers, &main->centerCount, atom);
  return nullptr;
}

namespace {

// Removes the bonds and atoms gathered by a delete, converting the rest to open valences.
int settleDelete(MoleculeRecord* molecule, CenterRecord* atom, LinkRecord** convert, int nConvert,
                 LinkRecord** drop, int nDrop, CenterRecord** dropAtoms, int nDropAtoms) {
  // Conversions come first because they are the only step that can fail, so an error returns
  // before any bond or atom has been removed. Conversions already done stay in place.
  for (int i = 0; i < nConvert; ++i)
    if (int st = convertToOpenValence(molecule, convert[i], atom)) return st;
  for (int i = 0; i < nDrop; ++i) removeLink(molecule, drop[i]);
  for (int i = 0; i < nDropAtoms; ++i) {
    dropAtoms[i]->linkCount = 0;
    removeAtom(molecule, dropAtoms[i]);
  }
  // The converted bonds now belong to the new valence atoms, yet this atom still lists them.
  // Setting the count to 0 drops that claim and lets removeAtom go through.
  atom->linkCount = 0;
  removeAtom(molecule, atom);
  return 0;
}

}  // namespace

// Bonds are sorted into arrays before anything is removed, so the loop never walks a link list
// that is changing. Any of the lists may need all n entries, and the extra slot avoids a
// zero-sized request.
int deleteLigandPoint(MoleculeRecord* molecule, CenterRecord* point) {
  const int n = point->linkCount;
  auto** convert = static_cast<LinkRecord**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(LinkRecord*)));
  auto** drop = static_cast<LinkRecord**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(LinkRecord*)));
  auto** atoms = static_cast<CenterRecord**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(CenterRecord*)));
  int nc = 0, nd = 0, na = 0, st = kErrMemory;
  if (convert && drop && atoms) {
    for (int i = 0; i < n; ++i) {
      LinkRecord* b = point->links[i];
      CenterRecord* o = otherEnd(b, point);
      // Type 0 bonds simply go, and flagged open valences go with their bond. Every other
      // neighbour keeps its bond, now ending in a new open valence. The test is the flag, so
      // unlike in deleteAtom a real hydrogen is kept.
      if (b->type == 0) drop[nd++] = b;
      else if (o && (o->flags & kCenterOpenValence)) drop[nd++] = b, atoms[na++] = o;
      else convert[nc++] = b;
    }
    st = settleDelete(molecule, point, convert, nc, drop, nd, atoms, na);
  }
  std::free(convert);
  std::free(drop);
  std::free(atoms);
  return st;
}

int deleteAtom(MoleculeRecord* molecule, CenterRecord* atom) {
  if (atom->linkCount == 0) {
    removeAtom(molecule, atom);
    return 0;
  }
  // Deleting an open valence removes it and its bond without putting a new valence in its place.
  if (atom->flags & kCenterOpenValence) {
    LinkRecord* l = atom->links[0];
    if (!l) return 1;
    CenterRecord* n = otherEnd(l, atom);
    // The point goes too when all its other bonds, type 0 aside, lead to empty valences. A point
    // with a type 0 bond and two valences therefore disappears when either valence is deleted.
    bool orphanPoint = false;
    if (n && n->hybrid == 7) {
      orphanPoint = true;
      for (int i = 0; i < n->linkCount; ++i) {
        LinkRecord* b = n->links[i];
        CenterRecord* o = otherEnd(b, n);
        if (b == l || b->type == 0 || !o) continue;
        if (!CenterIsEmptyValence(o)) orphanPoint = false;
      }
    } else if (n && n->linkCount == 1) {
      // This was the neighbour's only bond, so its stored type no longer describes anything and is
      // reset.
      n->hybrid = 0;
    }
    removeLink(molecule, l);
    removeAtom(molecule, atom);
    if (orphanPoint) return deleteLigandPoint(molecule, n);
    return 0;
  }
  if (atom->hybrid == 7) return deleteLigandPoint(molecule, atom);
  const int n = atom->linkCount;
  auto** convert = static_cast<LinkRecord**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(LinkRecord*)));
  auto** drop = static_cast<LinkRecord**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(LinkRecord*)));
  auto** atoms = static_cast<CenterRecord**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(CenterRecord*)));
  auto** points = static_cast<CenterRecord**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(CenterRecord*)));
  int nc = 0, nd = 0, na = 0, np = 0, st = kErrMemory;
  if (convert && drop && atoms && points) {
    // Take a carbon with three hydrogens and one carbon neighbour: the three hydrogens and their
    // bonds are dropped, and the fourth bond is converted, leaving the neighbour with an open
    // valence. Hybrid 7 centres joined by type 0 bonds are remembered and deleted afterwards.
    for (int i = 0; i < n; ++i) {
      LinkRecord* b = atom->links[i];
      CenterRecord* o = otherEnd(b, atom);
      if (b->type == 0) {
        drop[nd++] = b;
        if (o && o->hybrid == 7) points[np++] = o;
      } else if (o && CenterIsEmptyValence(o)) {
        drop[nd++] = b, atoms[na++] = o;
      } else {
        convert[nc++] = b;
      }
    }
    st = settleDelete(molecule, atom, convert, nc, drop, nd, atoms, na);
    // The points wait until the atom is gone, and are left alone if settling failed.
    for (int i = 0; st == 0 && i < np; ++i) deleteLigandPoint(molecule, points[i]);
  }
  std::free(convert);
  std::free(drop);
  std::free(atoms);
  std::free(points);
  return st;
}

// ---- atom labels -------------------------------------------------------------------------

void SetCenterShortLabel(CenterRecord* atom, const char* text) {
  if (!text) {
    freeText(atom->shortLabel);
    return;
  }
  // The old buffer is reused when the new text is no longer than the present one. memmove allows
  // the text to be part of the label itself; such a text can never be longer, so it never reaches
  // the free below.
  if (atom->shortLabel && std::strlen(text) <= std::strlen(atom->shortLabel)) {
    std::memmove(atom->shortLabel, text, std::strlen(text) + 1);
    return;
  }
  freeText(atom->shortLabel);
  atom->shortLabel = strdup(text);
}

void SetCenterLabel(MoleculeRecord* molecule, CenterRecord* atom, const char* label) {
  // The old name is released before the search, so the atom can get the same one again. As its
  // text is freed here, the argument must not point into atom->label.
  if (atom->label) releaseLabel(&molecule->labels, atom->label);
  freeText(atom->label);
  if (!label) return;
  atom->label = QVLabelNextFreeIndexedString(&molecule->labels, label);
}

void SetCenterUniqueLabel(MoleculeRecord* molecule, CenterRecord* atom) {
  if (atom->shortLabel && *atom->shortLabel) {
    const std::string own = atom->shortLabel;
    SetCenterLabel(molecule, atom, own.c_str());
    return;
  }
  char text[64];
  // Without a short label the name is made up: "Lig" with hybrid 7, otherwise by element, with
  // atomic number 0 numbered as 1. The same text then becomes both the label and the short label.
  if (atom->hybrid == 7) nextFreeString(&molecule->labels, "Lig", text);
  else nextElementLabel(&molecule->labels, atom->atomicNumber == 0 ? 1 : atom->atomicNumber, text);
  if (atom->label) releaseLabel(&molecule->labels, atom->label);
  freeText(atom->label);
  atom->label = strdup(text);
  SetCenterShortLabel(atom, text);
}

// Clearing the short label as well means the next SetCenterUniqueLabel makes a new name instead of
// building on the old one.
void ClearAtomLabel(MoleculeRecord* molecule, CenterRecord* atom) {
  if (atom->label) releaseLabel(&molecule->labels, atom->label);
  freeText(atom->label);
  freeText(atom->shortLabel);
}

void SetCenterUniqueResLabel(MoleculeRecord* molecule, CenterRecord* atom, ResidueRecord* residue,
                             ChainRecord* chain) {
  // The label needs a short label to end with, so a missing one is made first and kept on the
  // atom.
  if (!atom->shortLabel) {
    char text[64];
    nextElementLabel(&molecule->labels, atom->atomicNumber, text);
    SetCenterShortLabel(atom, text);
  }
  char label[160];
  // Chain "A", residue "ALA" with number 12 and atom "CA" give A:ALA12\CA; without a chain the
  // label starts at the colon. Anything past 159 bytes is cut off.
  std::snprintf(label, sizeof label, "%s:%s%d\\%s", chain ? chain->label : "",
                residue->name ? residue->name : "", residue->seqNo, atom->shortLabel);
  SetCenterLabel(molecule, atom, label);
}

void fillLabels(StructureRecord* structure) {
  MoleculeRecord* m = structure->molecule;
  VerifyChainHeads(m);
  // Residue atoms come first and are relabelled even if they have a label. An atom is skipped
  // under any residue other than the one it points to. The last loop then names only atoms still
  // without a label.
  for (int r = 0; r < m->residueCount; ++r) {
    ResidueRecord* res = m->residues[r];
    for (int i = 0; i < res->atomCount; ++i)
      if (res->atoms[i]->residue == res) SetCenterUniqueResLabel(m, res->atoms[i], res, res->chain);
  }
  for (int i = 0; i < structure->centerCount; ++i)
    if (!structure->centers[i]->label) SetCenterUniqueLabel(m, structure->centers[i]);
}

}  // namespace qv::molecule
