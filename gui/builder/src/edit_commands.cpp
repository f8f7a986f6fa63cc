/*
 * Marks atoms for selection and copies or cuts the marked part of a molecule. An atom counts as
 * marked when its pickMark is not null, and marking points it at the atom itself; this state is
 * shared by the selection functions and the copy. The copy goes to a recycled clipboard slot of
 * the kit library, or to a scratch molecule if there is no library list.
 */
#include "qv/builder/edit_commands.h"

#include <cstdlib>

using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;

namespace qv::builder {

void markAll(MoleculeRecord* m) {
  if (!m || !m->mainStructure) return;
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->pickMark = s->centers[i];
}

void clearAllMarks(MoleculeRecord* m) {
  if (!m || !m->mainStructure) return;
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->pickMark = nullptr;
}

std::vector<CenterRecord*> markedAtoms(const MoleculeRecord* m) {
  std::vector<CenterRecord*> out;
  if (!m || !m->mainStructure) return out;
  const StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->pickMark) out.push_back(s->centers[i]);
  return out;
}

// Adds to the marks already set; call clearAllMarks first for a selection of this fragment alone.
std::vector<CenterRecord*> SelectSegment(StructureRecord* fragment) {
  std::vector<CenterRecord*> out;
  if (!fragment) return out;
  for (int i = 0; i < fragment->centerCount; ++i) {
    CenterRecord* a = fragment->centers[i];
    a->pickMark = a;
    out.push_back(a);
  }
  return out;
}

std::vector<CenterRecord*> SelectResidueCenters(ResidueRecord* residue) {
  std::vector<CenterRecord*> out;
  if (!residue) return out;
  for (int i = 0; i < residue->atomCount; ++i) {
    CenterRecord* a = residue->atoms[i];
    a->pickMark = a;
    out.push_back(a);
  }
  return out;
}

int BuilderCopyStructure(KitLibrary* library, std::string& scrap, MoleculeRecord* m, unsigned modifiers,
                         bool cut, bool nothingPicked, ResidueRecord* const* pickedResidues,
                         int residueCount) {
  if (!m || !m->mainStructure) return 0;
  // With nothing picked the whole molecule is copied.
  if (nothingPicked) markAll(m);
  MoleculeRecord scratch{};
  MoleculeRecord* clip = nullptr;
  if (library && library->list) {
    if (int st = GetAvailableClipboardMol(*library, &clip)) return st;
  } else {
    if (int st = initMolecule(&scratch, 1)) return st;
    clip = &scratch;
  }
  CenterRecord** copied = nullptr;
  int st = CopySelectedFragment(m, clip, scrap, &copied, modifiers, pickedResidues, residueCount);
  // A cut runs only after a successful copy, so a failed copy removes no atoms.
  if (st == 0 && cut && copied) st = CutSelectedFragment(m, &copied);
  std::free(copied);
  // Scratch data lives just for this call. Otherwise slot 0, where GetAvailableClipboardMol put
  // the copy, becomes current.
  if (clip == &scratch) freeMoleculeData(&scratch);
  else SetCurrentLibMolecule(*library, 0);
  return st;
}

}  // namespace qv::builder
