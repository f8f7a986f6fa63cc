// Atom and bond records of the model kit's residue templates (amino acids, nucleotides) and the
// step that turns one template into a centre group of the template molecule.
#pragma once

#include <initializer_list>

#include "qv/molecule/molecule.h"

namespace qv::molecule::templates {

struct TemplateAtom {
  const char* name;
  int z, hybrid, open;
  double x, y, zc;
};
struct TemplateBond {
  int a, b, type;
};

// Inserts the template's atoms into the group's molecule (in order, so bond indices hold) and
// then its bonds; false when the molecule runs out of records.
inline bool addTemplateAtoms(CenterGroup* g, std::initializer_list<TemplateAtom> atoms,
                             std::initializer_list<TemplateBond> bonds) {
  for (const TemplateAtom& a : atoms) {
    CenterRecord* c = insertAtom(g->molecule, a.name, a.z, a.hybrid, a.open, a.x, a.y, a.zc);
    if (!c) return false;
    g->atoms[g->count++] = c;
  }
  for (const TemplateBond& b : bonds) insertLink(g->molecule, g->atoms[b.a], g->atoms[b.b], b.type);
  return true;
}

}  // namespace qv::molecule::templates
