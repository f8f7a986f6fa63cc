// The model kit's nucleotide templates: DNA and RNA residues of the five bases in two helix forms,
// each form in one frame with its phosphate linker.
#include <vector>

#include "qv/molecule/molecule.h"
#include "template_records.h"

namespace qv::molecule {

namespace {

using templates::TemplateAtom;
using templates::TemplateBond;
struct NucleotideTemplate {
  int form, rna;
  const char* letter;
  std::initializer_list<TemplateAtom> atoms;
  std::initializer_list<TemplateBond> bonds;
};

constexpr NucleotideTemplate kNucleotideTemplates[] = {
#include "nucleotide_templates.inc"
};

// The linker of each form: P, O1P, O2P and the open valences xO1 (to the previous residue's O3*)
// and xO2 (on the next residue's O5*).
struct LinkerAtom {
  const char* name;
  int z, hybrid, open;
};
constexpr LinkerAtom kLinkerAtoms[5] = {
    {"P", 15, 4, 0}, {"O1P", 8, 3, 0}, {"O2P", 8, 3, 0}, {"xO1", 1, 1, 1}, {"xO2", 1, 1, 1}};
constexpr double kLinkerXyz[2][5][3] = {{{3.062, 8.026, -4.135},
                                         {3.224, 8.856, -5.35},
                                         {1.891, 7.121, -4.118},
                                         {3.033, 8.968, -2.842},
                                         {4.397, 7.181, -3.881}},
                                        {{0.3561, -9.2178, 1.8483},
                                         {1.3345, -9.1563, 0.7396},
                                         {0.3105, -10.489, 2.6048},
                                         {0.6105, -8.0019, 2.8567},
                                         {-1.1044, -8.8697, 1.2953}}};
constexpr TemplateBond kLinkerBonds[4] = {{0, 1, 5}, {0, 2, 5}, {0, 3, 1}, {0, 4, 1}};

CenterGroup* gNucleotides[kNucleotideTemplateSlots];

// The table entry of a nucleotide: letter code + 6 for the second form + 12 for RNA.
int slotOf(const NucleotideTemplate& t) {
  return NucLetterToCode(t.letter) + (t.form == 2 ? 6 : 0) + (t.rna ? 12 : 0);
}

CenterGroup* newGroup(MoleculeRecord* m, int slot, int capacity) {
  CenterGroup* g = NewCenterGroup(capacity);
  if (!g) return nullptr;
  g->molecule = m;
  gNucleotides[slot] = g;
  return g;
}

bool addAtom(CenterGroup* g, const char* name, int z, int hybrid, int open, double x, double y, double zc) {
  CenterRecord* c = insertAtom(g->molecule, name, z, hybrid, open, x, y, zc);
  if (!c) return false;
  g->atoms[g->count++] = c;
  return true;
}

bool loadLinker(MoleculeRecord* m, int slot, int form) {
  CenterGroup* g = newGroup(m, slot, 5);
  if (!g) return false;
  for (int i = 0; i < 5; ++i) {
    const LinkerAtom& a = kLinkerAtoms[i];
    const int hybrid = slot == 24 && i == 4 ? 3 : a.hybrid;
    const double* p = kLinkerXyz[form - 1][i];
    if (!addAtom(g, a.name, a.z, hybrid, a.open, p[0], p[1], p[2])) return false;
  }
  for (const TemplateBond& b : kLinkerBonds) insertLink(m, g->atoms[b.a], g->atoms[b.b], b.type);
  return true;
}

bool loadNucleotide(MoleculeRecord* m, const NucleotideTemplate& t) {
  CenterGroup* g = newGroup(m, slotOf(t), static_cast<int>(t.atoms.size()));
  if (!g) return false;
  if (!templates::addTemplateAtoms(g, t.atoms, t.bonds)) return false;
  // O5* is atom 2 and O3* atom 16 (DNA) or 17 (RNA), counting from 1.
  return MakeNucRecord(g, t.letter, g->count, t.rna ? 16 : 15, 1) == 0;
}

}  // namespace

CenterGroup* const* nucleotideTemplates() { return gNucleotides; }

void LoadNucleotides(MoleculeRecord* m) {
  freeNucleotideTemplates();
  // Entries in table order: the form's DNA nucleotides, its linker, then the same for RNA.
  std::vector<const NucleotideTemplate*> bySlot(kNucleotideTemplateSlots, nullptr);
  for (const NucleotideTemplate& t : kNucleotideTemplates) bySlot[static_cast<size_t>(slotOf(t))] = &t;
  for (int slot = 1; slot < kNucleotideTemplateSlots; ++slot) {
    const bool ok = slot % 6 == 0 ? loadLinker(m, slot, slot == 6 || slot == 18 ? 1 : 2)
                                  : bySlot[static_cast<size_t>(slot)] &&
                                        loadNucleotide(m, *bySlot[static_cast<size_t>(slot)]);
    if (!ok) return;
  }
}

void freeNucleotideTemplates() {
  for (CenterGroup*& g : gNucleotides) DisposeCenterGroup(&g);
}

}  // namespace qv::molecule
