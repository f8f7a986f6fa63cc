// Joining a unit to the molecule: at a picked free valence (the valence becomes the unit's
// partner, the bond gets its standard length and is staggered), at a point, or as stored.
#include <cmath>
#include <string>
#include <vector>

#include "qv/builder/set_geometry.h"
#include "qv/builder/units.h"
#include "qv/formats/structure_text.h"
#include "qv/textbuf/stringbuf.h"

using qv::molecule::CenterRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::editsOf;
using qv::molecule::findBondLength;
using qv::molecule::FragmentAtom;
using qv::molecule::GetVDW;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterShowLabel;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::ZAlignRec;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::GetQVStringLen;
using qv::textbuf::QVStringBuf;

namespace qv::builder {

namespace {

// Adds a unit to a molecule and returns the atom by which it was joined. addSybylAtom and
// addHybridAtom choose a table entry and hand it to attachUnit, which inserts its atoms and bonds;
// addLibraryFragment copies a whole library structure through its text form and then joins or
// places it. The entry points run noBondRotate before adding, and the rotation bond is set again
// only when the unit goes onto a bonded free valence. Once atoms and bonds are in place, the
// fragments are verified, the links oriented and the molecule recentred, in that order.
void becomeOpenValence(CenterRecord* a) {
  a->atomicNumber = 1;
  a->massNumber = 1;
  a->hybrid = 1;
  a->flags |= kCenterOpenValence;
}

void showLabelAsStructure(CenterRecord* a, const StructureRecord* s) {
  if (s->display.showLabels) a->flags |= kCenterShowLabel;
  else a->flags &= ~kCenterShowLabel;
}

// The free valence becomes the unit's partner atom: its element, hybrid and mass, the structure's
// style and label display, no longer open and without a label of its own.
void takePartnersPlace(MoleculeRecord* m, const StructureRecord* main, CenterRecord* fv, const FragmentAtom& partner) {
  fv->atomicNumber = partner.atomicNumber;
  fv->hybrid = partner.hybrid;
  // Looks up the element just written, so it has to follow the atomicNumber line.
  fv->massNumber = defaultMassNumber(fv->atomicNumber);
  fv->model = -1;
  showLabelAsStructure(fv, main);
  fv->flags &= ~kCenterOpenValence;
  ClearAtomLabel(m, fv);
}

// The shared attach of the table-driven adders. Refusals beep and return null.
// partnerElement (non-zero): the element of the new unit's partner atom (a hybrid shape's).
CenterRecord* attachUnit(MoleculeRecord* m, CenterRecord* fv, const double* point, const FragmentInfo& info,
                         bool sybylSearch, CenterRecord*** rotAtoms, LinkRecord*** rotLinks,
                         LinkRecord** rotationBond, int partnerElement = 0) {
  StructureRecord* main = m->mainStructure;
  const int oldCount = main->centerCount;
  // Done before anything is inserted, so only the atoms already present are numbered.
  for (int i = 0; i < oldCount; ++i) main->centers[i]->scratchIndex = i;
  // The records are worked on in a copy, so repeated adds never wear the tables down.
  std::vector<FragmentAtom> rec(info.atoms, info.atoms + info.atomCount);
  const std::vector<FragmentLink> links(info.links, info.links + info.linkCount);
  // Row numbers in rec: attach is the place of the atom already in the molecule, partner the
  // unit's atom bonded to it.
  int attach = info.attachment, partner = info.partner;
  if (rec.empty()) {
    QVringbell();
    return nullptr;
  }
  // Changed in the copy before the bond length and the valence's new element are taken from it, so
  // both use the chosen element.
  if (partnerElement > 0) rec[partner].atomicNumber = partnerElement;
  CenterRecord* base = nullptr;
  LinkRecord* picked = nullptr;
  // False once the picked bond takes the place of the unit's own attach-partner bond; the bond
  // loop below then skips the attach row.
  bool attachInserted = true;
  std::vector<CenterRecord*> made(rec.size(), nullptr);

  if (fv && fv->linkCount > 0) {
    picked = fv->links[0];
    base = otherEnd(picked, fv);
    *rotationBond = picked;
    const int pickedType = picked->type;
    // Looks for the first link of the picked bond's type that ends in a free valence (element 0).
    // For a picked type 2, a link 0-1 of type 2 with row 1 at element 0 gives attach 1 and partner
    // 0.
    if (sybylSearch) {
      bool found = false;
      for (const FragmentLink& l : links) {
        if (l.type != pickedType) continue;
        if (rec[l.first].atomicNumber == 0) attach = l.first, partner = l.second, found = true;
        else if (rec[l.second].atomicNumber == 0) attach = l.second, partner = l.first, found = true;
        if (found) break;
      }
      // The search comes before any atom is changed, so a refusal leaves the structure as it was.
      if (!found) {
        QVringbell();
        *rotationBond = nullptr;
        return nullptr;
      }
    }
    double L = 0;
    findBondLength(base->atomicNumber, base->hybrid, rec[partner].atomicNumber, rec[partner].hybrid, pickedType, &L);
    takePartnersPlace(m, main, fv, rec[partner]);
    fv->vdwRadius = static_cast<float>(GetVDW(fv->atomicNumber));

    ZAlignRec toZ, groupZ;
    // Both sides are turned onto the z axis, the molecule by its picked bond and the unit by its
    // attach-partner line, so joining them is a shift along z. The molecule is turned back only
    // after the inserts, which takes the new atoms along into its own frame.
    move2Zaxis(base, fv, main, &toZ);
    moveGroup2Zaxis(attach, partner, rec.data(), static_cast<int>(rec.size()), &groupZ);
    fv->x = rec[partner].x, fv->y = rec[partner].y, fv->z = L;
    // Moves the unit so that its partner lies at L. With the partner at 0.5 and L 1.5, dz is 1.0
    // and an atom at 0.9 goes in at 1.9.
    const double dz = L - rec[partner].z;
    attachInserted = false;
    for (size_t i = 0; i < rec.size(); ++i) {
      if (static_cast<int>(i) == attach || static_cast<int>(i) == partner) continue;
      // When an insert fails the loop ends and the remaining entries of made stay null; the bond
      // loop skips links to them.
      made[i] = insertAtom(m, nullptr, rec[i].atomicNumber, rec[i].hybrid, 0, rec[i].x, rec[i].y, rec[i].z + dz);
      if (!made[i]) break;
    }
    made[partner] = fv;
    unmove2Zaxis(main, &toZ);
  } else if (fv) {
    // A free valence without a bond: the unit grows around it, nothing is aligned.
    const double shift[3] = {fv->x - rec[partner].x, fv->y - rec[partner].y, fv->z - rec[partner].z};
    // fv keeps its position and the unit is shifted onto it. The attach row is inserted as well,
    // as there is no picked bond to stand in for it.
    takePartnersPlace(m, main, fv, rec[partner]);
    for (size_t i = 0; i < rec.size(); ++i) {
      if (static_cast<int>(i) == partner) continue;
      made[i] = insertAtom(m, nullptr, rec[i].atomicNumber, rec[i].hybrid, 0, rec[i].x + shift[0],
                           rec[i].y + shift[1], rec[i].z + shift[2]);
      if (!made[i]) break;
    }
    made[partner] = fv;
  } else {
    // Without a valence or a point the shift stays zero and the unit goes in at its table
    // coordinates.
    double shift[3] = {0, 0, 0};
    if (point) {
      // The mean of all rows, free valences included, goes to the point: atoms at x 0 and 1 with a
      // point at x 3 shift by 2.5, to 2.5 and 3.5.
      double c[3] = {0, 0, 0};
      for (const FragmentAtom& a : rec) c[0] += a.x, c[1] += a.y, c[2] += a.z;
      const float n = static_cast<float>(rec.size());
      for (int k = 0; k < 3; ++k) shift[k] = point[k] - c[k] / n;
    }
    for (size_t i = 0; i < rec.size(); ++i) {
      made[i] = insertAtom(m, nullptr, rec[i].atomicNumber, rec[i].hybrid, 0, rec[i].x + shift[0],
                           rec[i].y + shift[1], rec[i].z + shift[2]);
      if (!made[i]) break;
    }
  }

  for (size_t i = 0; i < rec.size(); ++i) {
    CenterRecord* a = made[i];
    if (!a || a == fv) continue;
    // The tables mark a free valence by element 0 and hybrid 1; in the molecule it is element 1
    // with the open flag. This must come before the bond loop, which tests that flag.
    if (rec[i].atomicNumber == 0 && rec[i].hybrid == 1) becomeOpenValence(a);
    showLabelAsStructure(a, main);
  }
  for (const FragmentLink& l : links) {
    if (l.first == l.second) continue;
    if (!attachInserted && (l.first == attach || l.second == attach)) continue;
    CenterRecord* a = made[l.first];
    CenterRecord* b = made[l.second];
    if (!a || !b) continue;
    LinkRecord* k = insertLink(m, a, b, l.type);
    if (!k) continue;
    // Needs the bond to exist, so an open end is adjusted here and not where the atom is inserted.
    if (a->flags & kCenterOpenValence) adjustUnfilledValence(k, a, 0);
    else if (b->flags & kCenterOpenValence) adjustUnfilledValence(k, b, 0);
  }
  verifyFragments(m);
  if (*rotationBond) {
    staggerCenters(main, *rotationBond, rotAtoms, rotLinks);
    orientLink(*rotationBond);
  }
  orientLinks(main);
  editsOf(m).recentre(m, oldCount > 0);
  // On a valence this is fv itself, the same record with a new element, so pointers to it still
  // hold.
  return made[partner];
}

}  // namespace

// The three choices rank: a non-zero sybyl shuts out the others, and a ring counts only with sybyl
// and group at 0. Units number from 1, so 0, 3, 0 takes groupInfo[3]. A number beyond its table
// beeps and gives null; it does not fall through to the next kind.
CenterRecord* addSybylAtom(MoleculeRecord* m, CenterRecord* fv, const double* point, int sybyl, int group, int ring,
                      CenterRecord*** atoms, LinkRecord*** links, LinkRecord** rotationBond) {
  noBondRotate(atoms, links, rotationBond);
  const FragmentInfo* info = nullptr;
  if (sybyl > 0 && sybyl <= kSybylUnits) info = &sybylInfo[sybyl];
  else if (sybyl == 0 && group > 0 && group <= kGroupUnits) info = &groupInfo[group];
  else if (sybyl == 0 && group == 0 && ring > 0 && ring <= kRingUnits) info = &ringInfo[ring];
  if (!info || !info->atoms || info->atomCount == 0) {
    QVringbell();
    return nullptr;
  }
  // A group or ring fits a free valence only through its first link's bond type.
  if (sybyl == 0 && fv && fv->linkCount > 0 && (info->linkCount == 0 || info->links[0].type != fv->links[0]->type)) {
    QVringbell();
    return nullptr;
  }
  return attachUnit(m, fv, point, *info, sybyl != 0, atoms, links, rotationBond);
}

// Unlike addSybylAtom, the first choice in range wins: shape 0, group 2 and ring 5 gives group 2.
// A shape without an atomic number is passed over. The picked bond's type is not compared with the
// unit's; the table's own attachment is used and the picked bond keeps its type.
CenterRecord* addHybridAtom(MoleculeRecord* m, CenterRecord* fv, const double* point, int shape, int atomicNumber, int group,
                       int ring, int ligand, int chelate, CenterRecord*** atoms, LinkRecord*** links, LinkRecord** rotationBond) {
  noBondRotate(atoms, links, rotationBond);
  const FragmentInfo* info = nullptr;
  int partnerElement = 0;
  if (shape > 0 && shape <= kHybridUnits && atomicNumber > 0) {
    info = &hybridInfo[shape];
    partnerElement = atomicNumber;
  } else if (group > 0 && group <= kGroupUnits) info = &groupInfo[group];
  else if (ring > 0 && ring <= kRingUnits) info = &ringInfo[ring];
  else if (ligand > 0 && ligand <= kLigandUnits) info = &ligandInfo[ligand];
  else if (chelate > 0 && chelate <= kChelateUnits) info = &chelateInfo[chelate];
  if (!info || !info->atoms || info->atomCount == 0) {
    QVringbell();
    return nullptr;
  }
  return attachUnit(m, fv, point, *info, false, atoms, links, rotationBond, partnerElement);
}

namespace {

// A copy of the library structure as the molecule's atoms, its centre on the point when given;
// the copy's first heavy atom (its first atom when it has none), or null.
CenterRecord* placeWholeFragment(MoleculeRecord* m, StructureRecord* lib, const double* point) {
  StructureRecord* main = m->mainStructure;
  QVStringBuf* buf = nullptr;
  // Saving to text and reading it back gives the molecule records of its own, and the library is
  // left as it was.
  const int saved = qv::formats::SaveStructure(&buf, lib, 0);
  const std::string text = buf ? std::string(GetQVStringBuffer(buf), static_cast<size_t>(GetQVStringLen(buf))) : "";
  DisposeQVString(&buf);
  int bonds = 0;
  if (saved != 0 || text.empty() || qv::formats::ReadStructure(text.c_str(), main, &bonds) != 0 ||
      main->centerCount != lib->centerCount)
    return nullptr;
  if (point) {
    double c[3] = {0, 0, 0};
    for (int i = 0; i < main->centerCount; ++i) c[0] += main->centers[i]->x, c[1] += main->centers[i]->y, c[2] += main->centers[i]->z;
    // The caller comes here only with a non-empty library structure, and the count check above has
    // matched it, so the divisor is above 0.
    for (double& x : c) x /= main->centerCount;
    for (int i = 0; i < main->centerCount; ++i)
      main->centers[i]->x += point[0] - c[0], main->centers[i]->y += point[1] - c[1], main->centers[i]->z += point[2] - c[2];
  }
  verifyFragments(m);
  orientLinks(main);
  editsOf(m).recentre(m, 0);
  // Hydrogens have element 1 and are passed over: H, C, O returns the C.
  for (int i = 0; i < main->centerCount; ++i)
    if (main->centers[i]->atomicNumber > 1) return main->centers[i];
  return main->centers[0];
}

}  // namespace

// kitPick is an atom of the library structure with element 1 and at least one bond; it gives way
// to the molecule, and its neighbour becomes the joined atom. When fv is bonded it is removed from
// the molecule, so a caller has to go on with the returned atom.
CenterRecord* addLibraryFragment(MoleculeRecord* m, CenterRecord* fv, const double* point, CenterRecord*** rotAtoms, LinkRecord*** rotLinks,
                            LinkRecord** rotationBond, MoleculeRecord* library, CenterRecord* kitPick) {
  if (!library || !library->mainStructure) return nullptr;
  noBondRotate(rotAtoms, rotLinks, rotationBond);
  StructureRecord* lib = library->mainStructure;
  // The first fragment of an empty molecule needs no attachment: it is placed whole, about the
  // point clicked when there is one.
  if (!fv && m->mainStructure->centerCount == 0 && lib->centerCount > 0 &&
      (!kitPick || kitPick->atomicNumber != 1 || kitPick->linkCount == 0))
    return placeWholeFragment(m, lib, point);
  if (!kitPick || kitPick->atomicNumber != 1 || kitPick->linkCount == 0) {
    QVringbell();
    return nullptr;
  }
  // The copy consists of new records, so the two atoms are remembered by position: with 10 atoms
  // in the molecule, library atom 3 is found again at 13.
  int pickIndex = -1, partnerIndex = -1;
  CenterRecord* libPartner = otherEnd(kitPick->links[0], kitPick);
  for (int i = 0; i < lib->centerCount; ++i) {
    if (lib->centers[i] == kitPick) pickIndex = i;
    if (lib->centers[i] == libPartner) partnerIndex = i;
  }
  // A pick that does not belong to this library structure ends here, without a beep.
  if (pickIndex < 0 || partnerIndex < 0) return nullptr;
  LinkRecord* picked = nullptr;
  CenterRecord* base = nullptr;
  if (fv && fv->linkCount > 0) {
    picked = fv->links[0];
    base = otherEnd(picked, fv);
    // Tested before the copy is read in, so a refusal adds nothing to the molecule.
    if (picked->type != kitPick->links[0]->type) {
      QVringbell();
      return nullptr;
    }
  }
  StructureRecord* main = m->mainStructure;
  const int oldCount = main->centerCount;
  QVStringBuf* buf = nullptr;
  const int saved = qv::formats::SaveStructure(&buf, lib, 0);
  // The text is copied out first because the buffer is disposed of on the next line.
  const std::string text = buf ? std::string(GetQVStringBuffer(buf), static_cast<size_t>(GetQVStringLen(buf))) : "";
  DisposeQVString(&buf);
  int bonds = 0;
  if (saved != 0 || text.empty() || qv::formats::ReadStructure(text.c_str(), main, &bonds) != 0 ||
      main->centerCount != oldCount + lib->centerCount)
    return nullptr;
  const int n = main->centerCount - oldCount;
  CenterRecord* cPick = main->centers[oldCount + pickIndex];
  CenterRecord* cPartner = main->centers[oldCount + partnerIndex];
  // With a bonded valence the pick goes onto base, not onto fv: the pick stands for the molecule's
  // side of the bond, and its partner is to take fv's place.
  const CenterRecord* onto = base ? base : fv;
  double shift[3] = {0, 0, 0};
  bool move = true;
  if (onto) shift[0] = onto->x - cPick->x, shift[1] = onto->y - cPick->y, shift[2] = onto->z - cPick->z;
  else if (point) shift[0] = point[0] - cPartner->x, shift[1] = point[1] - cPartner->y, shift[2] = point[2] - cPartner->z;
  else move = false;
  if (move)
    for (int i = oldCount; i < main->centerCount; ++i)
      main->centers[i]->x += shift[0], main->centers[i]->y += shift[1], main->centers[i]->z += shift[2];
  if (base) {
    *rotationBond = picked;
    orientFragment(fv, base, cPick, cPartner, n, main);
    // The copy's own pick-partner bond goes and the picked bond is kept, with its fv end handed to
    // cPartner. So *rotationBond, already set to it, still names a bond of the molecule.
    if (LinkRecord* old = GetLink(cPartner, cPick)) removeLink(m, old);
    RemoveLinkFromCenter(fv, picked);
    if (picked->center1 == fv) picked->center1 = cPartner;
    else picked->center2 = cPartner;
    // The bond now names cPartner as its end; the atom's own list has to name the bond as well.
    addLinkToCenter(picked, cPartner);
    while (cPick->linkCount > 0) removeLink(m, cPick->links[0]);
    // By now the pick has no bonds left and fv has given up the picked one, so neither removal
    // takes the new connection with it.
    removeAtom(m, cPick);
    removeAtom(m, fv);
    verifyFragments(m);
    // The kit's bond ran to an atom of element 1, so its length says nothing about base; the
    // standard length for the two joined atoms is set instead.
    double L = 0;
    findBondLength(base->atomicNumber, base->hybrid, cPartner->atomicNumber, cPartner->hybrid, picked->type, &L);
    setAtomAtomDistance(m, base, cPartner, L, 0);
  } else {
    verifyFragments(m);
  }
  if (*rotationBond) {
    staggerCenters(main, *rotationBond, rotAtoms, rotLinks);
    orientLink(*rotationBond);
  }
  orientLinks(main);
  editsOf(m).recentre(m, oldCount > 0);
  return cPartner;
}

}  // namespace qv::builder
