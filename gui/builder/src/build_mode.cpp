// Build-mode clicks and bond drags on the molecule model.
#include "qv/builder/build_mode.h"

#include <cstdlib>

#include "qv/builder/measure.h"
#include "qv/builder/nucleotides.h"
#include "qv/builder/peptides.h"
#include "qv/builder/units.h"
#include "qv/toolkit/stereo.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::editsOf;
using qv::molecule::gAtomIsotopes;
using qv::molecule::kCenterOpenValence;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PlaneRecord;
using qv::molecule::PointRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::TransitionRecord;
using qv::toolkit::checkChirality;
using qv::toolkit::ToggleChirality;

namespace qv::builder {

namespace {

// Shared tail of an edit: sets the change flag first, then reports the geometry change under its
// undo name, then redraws. It takes no snapshot itself, so a caller must have called
// saveUndoGeometry before touching the model.
void change(MoleculeRecord* m, unsigned flag, const char* undo) {
  m->changeFlags |= flag;
  editsOf(m).geometryChange(m, undo);
  editsOf(m).redraw(m);
}

}  // namespace

// Turns a click into either a site (an open valence) or a free position, lets the builder for the
// current kit level attach there, then refreshes radii, labels and moving fragments. Returns 1
// when the click was used, including when it only set an anchor or a rotation bond, and 0 when
// nothing was built and no rotation was ended.
int BuilderAdd(BuildContext& builder, MoleculeRecord* m, const BuildPick& pick, const double* point,
               unsigned modifiers) {
  // Must be read before noBondRotate, which is handed the address of rotationBond; the answer
  // decides the return value when nothing gets built.
  const bool ended = m->rotationBond != nullptr;
  noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
  m->anchorCenter = nullptr;
  CenterRecord* site = nullptr;
  double target[3];
  const double* at = nullptr;
  int kind = pick.kind;
  void* object = pick.object;
  if (kind == kObjectResidue) {
    // For a residue pick, detail carries the address of the atom under the pointer as an integer,
    // so the click goes on as an atom click. Without one it counts as a click on empty space.
    if (pick.detail) kind = kObjectAtom, object = reinterpret_cast<void*>(pick.detail);
    else kind = 0;
  }
  switch (kind) {
    case kObjectAtom: {
      auto* a = static_cast<CenterRecord*>(object);
      m->anchorCenter = a;
      if (a && !(a->flags & kCenterOpenValence)) return 1;  // a plain atom only anchors
      site = a;
      break;
    }
    case kObjectBond: {
      auto* l = static_cast<LinkRecord*>(object);
      // The snapshot for the whole drag is taken here, because rotateAboutBond and
      // translateAboutBond run once per step and save nothing themselves.
      editsOf(m).saveUndoGeometry(m);
      m->rotationBond = l;
      l->rotation = 1;
      // Fills the two lists that the drag functions later move; without rotatableAtoms they refuse
      // to act.
      createRotatableList(l, m->mainStructure, &m->rotatableAtoms, &m->rotatableLinks);
      return 1;
    }
    case kObjectPoint: {
      auto* p = static_cast<PointRecord*>(object);
      // The coordinates are copied out first because the point is removed just below and p must
      // not be read after that.
      target[0] = p->x, target[1] = p->y, target[2] = p->z;
      at = target;
      removePoint(m, p);
      break;
    }
    default:
      // Empty space: with the 0x800 bit the fragment goes to the given point. Without it a model
      // that already has atoms is left alone, while an empty one is built with no position given.
      if (modifiers & 0x800) {
        if (point) target[0] = point[0], target[1] = point[1], target[2] = point[2], at = target;
      } else if (m->mainStructure->centerCount > 0) {
        return 1;
      }
      break;
  }
  editsOf(m).saveUndoGeometry(m);
  // Counted before building, so that only the first fragment of an empty model triggers the
  // recentring further down.
  const int hadAtoms = m->mainStructure->centerCount;
  KitChoice* kit = builder.kit;
  if (kit) kit->readTypedFields();
  const BuildModeRecord& bm = builder.mode;
  PeptideSettings& ps = builder.peptides;
  // The peptide builders read PeptideSettings rather than the mode record, so the current choices
  // are copied across on each build.
  ps.aminoAcid = bm.aminoAcid, ps.isomer = bm.isomer, ps.psi = bm.psi, ps.phi = bm.phi, ps.omega = bm.omega;
  ps.chainID = bm.chainID;
  const bool library = kit && kit->libraryShown();
  CenterRecord* added = nullptr;
  switch (bm.kitLevel) {
    case 1:
      if (library)
        added = kit->addLibraryFragment(m, site, at);
      else added = addSybylAtom(m, site, at, bm.sybylUnit, bm.groupUnit, bm.ringUnit, &m->rotatableAtoms,
                                &m->rotatableLinks, &m->rotationBond);
      break;
    case 2: {
      // A chosen group, ring or ligand overrides the hybrid: with hybridUnit 2 and ringUnit 3,
      // addHybridAtom receives 0 for the hybrid and 3 for the ring.
      const bool family = bm.groupUnit || bm.ringUnit || bm.ligandUnit;
      if (library)
        added = kit->addLibraryFragment(m, site, at);
      else added = addHybridAtom(m, site, at, family ? 0 : bm.hybridUnit, bm.elementNumber, bm.groupUnit, bm.ringUnit,
                                 bm.ligandUnit, 0, &m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
      break;
    }
    case 3:
      if (ps.sequenceBox)
        added = addPeptideSequence(ps, kit, m, site, at, ps.sequenceText, &m->rotatableAtoms,
                                   &m->rotatableLinks, &m->rotationBond);
      else
        added = AddPeptide(ps, kit, m, site, at, bm.aminoAcid, bm.isomer, &m->rotatableAtoms,
                           &m->rotatableLinks, &m->rotationBond, 0);
      break;
    case 4: {
      const NucleotideSettings& ns = builder.nucleotides;
      added = addNucleotide(m, site, at, ns.sequenceBox, ns.sequenceText, bm.nucleotideBase, bm.nucleicForm,
                            ns.strandForm, bm.rise, bm.twist);
      break;
    }
    default:
      break;
  }
  // A click that built nothing still counts as handled if it ended a bond rotation.
  if (!added) return ended ? 1 : 0;
  m->changeFlags |= 0x1;
  loadVDWRadius(m->mainStructure);
  fillLabels(m->mainStructure);
  editsOf(m).geometryChange(m, "Undo Add Fragment");
  if (hadAtoms == 0) editsOf(m).recentre(m, 0);
  // With several fragments present, the one just added becomes the only moving fragment. The list
  // ends with a null entry, so it needs room for two pointers.
  if (m->fragmentCount > 1 && m->movingFragments && added->fragment) {
    m->movingFragments[0] = added->fragment;
    m->movingFragments[1] = nullptr;
  }
  return 1;
}

// Acts only on the atom that is already the anchor or the bond that is already the rotation bond,
// so an earlier single click through BuilderAdd must have selected it. Returns 0 when the double
// click has no effect.
int BuilderDoubleClick(const BuildModeRecord& bm, MoleculeRecord* m, const BuildPick& pick,
                       bool controlHeld) {
  if (pick.kind == kObjectAtom) {
    auto* a = static_cast<CenterRecord*>(pick.object);
    if (!a || a != m->anchorCenter) return 0;
    if (controlHeld) {
      editsOf(m).saveUndoGeometry(m);
      // The builder does not keep the R/S labels current: they are read from the atoms as they are.
      checkChirality(m);
      const int r = ToggleChirality(m, a);
      // Only a result of 1 is recorded as an edit; other results go back to the caller unchanged.
      if (r == 1) change(m, 0x1, "Undo Toggle Chirality");
      return r;
    }
    if (bm.kitLevel == 2) {
      if (bm.elementNumber <= 0 || bm.elementNumber == a->atomicNumber) return 0;
      editsOf(m).saveUndoGeometry(m);
      // The old label is dropped before the element changes, and the unique label is requested
      // only after atomicNumber holds the new element.
      ClearAtomLabel(m, a);
      a->atomicNumber = bm.elementNumber;
      // An open valence that is given an element becomes a real atom: later clicks on it only
      // anchor instead of building there.
      a->flags &= ~kCenterOpenValence;
      a->massNumber = gAtomIsotopes[bm.elementNumber][0];
      SetCenterUniqueLabel(m, a);
      loadVDWRadius(m->mainStructure);
      change(m, 0x1, "Undo Change Element");
      return 1;
    }
    if (bm.kitLevel == 1) {
      if (bm.sybylUnit == 0) return 0;
      // A refusal changes nothing and records no step.
      editsOf(m).saveUndoGeometry(m);
      const int r = replaceSybylAtom(m, a, bm.sybylUnit, &m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
      if (r != 1) return r;
      loadVDWRadius(m->mainStructure);
      fillLabels(m->mainStructure);
      change(m, 0x1, "Undo Replace Fragment");
      return 1;
    }
    return 0;
  }
  if (pick.kind == kObjectBond) {
    auto* l = static_cast<LinkRecord*>(pick.object);
    if (!l || l != m->rotationBond || bm.kitLevel != 2) return 0;
    const auto* detail = reinterpret_cast<const CenterRecord*>(pick.detail);
    // For a bond pick, detail is the address of an atom. If that atom's hybrid is above 6 the bond
    // type stays as it is and the bell rings.
    if (detail && detail->hybrid > 6) {
      QVringbell();
      return 0;
    }
    if (l->type == bm.bondType) return 0;
    editsOf(m).saveUndoGeometry(m);
    l->type = bm.bondType;
    // Has to follow the type change, since the link is oriented for the type it now holds.
    orientLink(l);
    change(m, 0x8, "Undo Change Bond");
    return 1;
  }
  return 0;
}

// Bonds two picked atoms. Returns 0 if either is null or makeLink reports a nonzero status; the
// pick marks of both atoms are cleared before the attempt, so they are gone even when it fails.
int handleMakeBond(MoleculeRecord* m, CenterRecord* later, CenterRecord* earlier) {
  editsOf(m).saveUndoGeometry(m);
  if (!later || !earlier) return 0;
  later->pickMark = earlier->pickMark = nullptr;
  if (makeLink(m, later, earlier) != 0) return 0;
  // The new bond can join two separate fragments, so membership is worked out again before
  // recentring and labelling.
  verifyFragments(m);
  editsOf(m).recentre(m, 1);
  fillLabels(m->mainStructure);
  loadVDWRadius(m->mainStructure);
  change(m, 0x1, "Undo Make Bond");
  return 1;
}

// Breaks a picked bond through breakBond, whose nonzero status means refusal and gives 0 here.
// Other kinds of pick are turned down as well.
int handleBreakBond(MoleculeRecord* m, const BuildPick& pick) {
  editsOf(m).saveUndoGeometry(m);
  if (pick.kind != kObjectBond || !pick.object) return 0;
  if (breakBond(m, static_cast<LinkRecord*>(pick.object)) != 0) return 0;
  m->changeFlags |= 0x1;
  editsOf(m).recentre(m, 1);
  fillLabels(m->mainStructure);
  loadVDWRadius(m->mainStructure);
  return 1;
}

int handlePickDelete(MoleculeRecord* m, const BuildPick& pick) {
  if (!pick.object) return 0;
  // Any active rotation ends first, because its lists may hold the very atom or bond about to be
  // deleted.
  noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
  switch (pick.kind) {
    case kObjectAtom:
      editsOf(m).saveUndoGeometry(m);
      if (deleteAtom(m, static_cast<CenterRecord*>(pick.object)) != 0) return 0;
      // Only the pointer value is compared, as the atom itself is already gone; a kept anchor
      // would dangle.
      if (m->anchorCenter == pick.object) m->anchorCenter = nullptr;
      verifyFragments(m);
      editsOf(m).recentre(m, 1);
      fillLabels(m->mainStructure);
      loadVDWRadius(m->mainStructure);
      change(m, 0x1, "Undo Delete Atom");
      return 1;
    case kObjectPoint:
      editsOf(m).saveUndoGeometry(m);
      // The change is recorded only if the removal succeeded, yet the pick counts as handled
      // either way. Constraints, planes and residues follow the same pattern.
      if (removePoint(m, static_cast<PointRecord*>(pick.object)) == 0) change(m, 0x8000000, "Undo Delete Point");
      return 1;
    case kObjectBond:
      editsOf(m).saveUndoGeometry(m);
      removeLink(m, static_cast<LinkRecord*>(pick.object));
      change(m, 0x8, "Undo Delete Bond");
      return 1;
    case kObjectDistanceConstraint:
    case kObjectAngleConstraint:
    case kObjectDihedralConstraint:
      editsOf(m).saveUndoGeometry(m);
      if (removeConstraint(m, static_cast<ConstraintRecord*>(pick.object)) == 0) change(m, 0x2, "Undo Delete Constraint");
      return 1;
    case kObjectPlane:
      editsOf(m).saveUndoGeometry(m);
      if (removePlane(m, static_cast<PlaneRecord*>(pick.object)) == 0) change(m, 0x4000000, "Undo Delete Plane");
      return 1;
    case kObjectTransition:
      editsOf(m).saveUndoGeometry(m);
      freeTransition(static_cast<TransitionRecord*>(pick.object), m);
      change(m, 0x200, "Undo Delete Reaction");
      return 1;
    case kObjectResidue:
      editsOf(m).saveUndoGeometry(m);
      // A residue deletion is recorded under its own name.
      if (deleteResidue(static_cast<ResidueRecord*>(pick.object)) == 0)
        change(m, 0x200, "Undo Delete Residue");
      return 1;
    default:
      return 0;
  }
}

// One step of a rotation drag. The first two entries of rotatableAtoms are passed as the axis.
// Returns 0 without an active rotation bond, and 1 for a zero step, which leaves the change flags
// untouched.
int rotateAboutBond(MoleculeRecord* m, int dv) {
  if (!m->rotationBond || !m->rotatableAtoms) return 0;
  if (dv == 0) return 1;
  m->changeFlags |= 0x1;
  rotateBond(m->rotatableAtoms[0], m->rotatableAtoms[1], m->rotatableAtoms, m->rotatableLinks, dv);
  return 1;
}

int translateAboutBond(MoleculeRecord* m, int dv) {
  if (!m->rotationBond || !m->rotatableAtoms) return 0;
  if (dv == 0) return 1;
  m->changeFlags |= 0x1;
  // Dividing by 10.0 keeps the fraction: a dv of 25 passes 2.5, where integer division would pass
  // 2.
  translateBond(m->rotatableAtoms[0], m->rotatableAtoms[1], m->rotatableAtoms, m->rotatableLinks, dv / 10.0);
  editsOf(m).recentre(m, 1);
  return 1;
}

}  // namespace qv::builder
