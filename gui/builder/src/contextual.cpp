// The model side of the contextual menus.
#include "qv/builder/contextual.h"

#include <cstdio>
#include <cstring>

using qv::molecule::CenterRecord;
using qv::molecule::editsOf;
using qv::molecule::gAtomIsotopes;
using qv::molecule::kCenterFrozen;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::ResidueRecord;

namespace qv::builder {

// Writes the masses of the element's isotopes into dst, each followed by "~", and sets current to
// the 1-based position of the atom's own mass, or 0 if the row doesn't hold it. A row of
// gAtomIsotopes ends at its first 0 or after nine entries, so dst must have room for nine numbers
// and their separators.
void BuildIsotopeMenuString(char* dst, const CenterRecord* atom, int* current) {
  dst[0] = '\0';
  *current = 0;
  const int z = atom->atomicNumber;
  if (z < 0 || z >= 104) return;
  char* p = dst;
  for (int k = 0; k < 9 && gAtomIsotopes[z][k] != 0; ++k) {
    p += std::sprintf(p, "%d~", gAtomIsotopes[z][k]);
    if (gAtomIsotopes[z][k] == atom->massNumber) *current = k + 1;
  }
}

// Falls back step by step as data is absent: chain "A", name "ALA" and number 12 give "A:ALA12" in
// the quotes, no chain gives "ALA12", and no name gives the plain entry.
std::string residueEntryText(const ResidueRecord* r) {
  char text[96];
  if (r && r->name && r->chain)
    std::snprintf(text, sizeof text, "Select \"%s:%s%d\"", r->chain->label, r->name, r->seqNo);
  else if (r && r->name)
    std::snprintf(text, sizeof text, "Select \"%s%d\"", r->name, r->seqNo);
  else
    std::snprintf(text, sizeof text, "Select Residue");
  return text;
}

const char* freezeItemText(const CenterRecord* atom) {
  return (atom->flags & kCenterFrozen) ? "Unfreeze Atom" : "Freeze Atom";
}

int contextChangeElement(MoleculeRecord* m, CenterRecord* atom, int z) {
  if (z <= 0 || z >= 104 || z == atom->atomicNumber) return 0;
  // The undo copy is taken after the rejections and before the first write, so a refused choice
  // leaves no undo step.
  editsOf(m).saveUndoGeometry(m);
  ClearAtomLabel(m, atom);
  atom->atomicNumber = z;
  // As the double-click change: the new element's default isotope and radius, so a nitrogen
  // never keeps carbon's mass.
  atom->massNumber = gAtomIsotopes[z][0];
  SetCenterUniqueLabel(m, atom);
  loadVDWRadius(m->mainStructure);
  m->changeFlags |= 0x1;
  editsOf(m).geometryChange(m, "Undo Change Element");
  editsOf(m).redraw(m);
  return 1;
}

int contextToggleFreeze(MoleculeRecord* m, CenterRecord* atom) {
  editsOf(m).saveUndoGeometry(m);
  const bool was = (atom->flags & kCenterFrozen) != 0;
  atom->flags ^= kCenterFrozen;
  m->changeFlags |= 0x4;
  // The undo text names what undoing will do, so it is the opposite of the toggle just made.
  editsOf(m).geometryChange(m, was ? "Re-freeze Atom" : "Unfreeze Atom");
  editsOf(m).redraw(m);
  return 1;
}

// Takes the 1-based item of BuildIsotopeMenuString's list: item 2 reads column 1. A zero mass
// means the item lies past the end of the element's row.
int contextSetIsotope(MoleculeRecord* m, CenterRecord* atom, int item) {
  const int z = atom->atomicNumber;
  if (z <= 0 || z >= 104 || item < 1 || item > 9) return 0;
  const int mass = gAtomIsotopes[z][item - 1];
  if (mass == 0 || mass == atom->massNumber) return 0;
  editsOf(m).saveUndoGeometry(m);
  atom->massNumber = mass;
  m->changeFlags |= 0x10;
  editsOf(m).geometryChange(m, "Undo Isotope Change");
  editsOf(m).redraw(m);
  return 1;
}

int contextBondType(MoleculeRecord* m, LinkRecord* bond, int item) {
  if (item < 1 || item > 6 || kCMMBondTypes[item - 1] == bond->type) return 0;
  editsOf(m).saveUndoGeometry(m);
  bond->type = kCMMBondTypes[item - 1];
  // Must follow the assignment above, as the bond is all it is given to learn the new type from.
  orientLink(bond);
  m->changeFlags |= 0x8;
  editsOf(m).geometryChange(m, "Undo Change Bond");
  editsOf(m).redraw(m);
  return 1;
}

}  // namespace qv::builder
