#include "qv/builder/edit_commands.h"

#include <cstdlib>

namespace qv::builder {

void markAll(_Molecule* m) {
  if (!m || !m->mainStructure) return;
  _Structure* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->pickMark = s->centers[i];
}

void clearAllMarks(_Molecule* m) {
  if (!m || !m->mainStructure) return;
  _Structure* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->pickMark = nullptr;
}

std::vector<_Center*> markedAtoms(const _Molecule* m) {
  std::vector<_Center*> out;
  if (!m || !m->mainStructure) return out;
  const _Structure* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->pickMark) out.push_back(s->centers[i]);
  return out;
}

std::vector<_Center*> SelectSegment(_Structure* fragment) {
  std::vector<_Center*> out;
  if (!fragment) return out;
  for (int i = 0; i < fragment->centerCount; ++i) {
    _Center* a = fragment->centers[i];
    a->pickMark = a;
    out.push_back(a);
  }
  return out;
}

std::vector<_Center*> SelectResidueCenters(_resRec* residue) {
  std::vector<_Center*> out;
  if (!residue) return out;
  for (int i = 0; i < residue->atomCount; ++i) {
    _Center* a = residue->atoms[i];
    a->pickMark = a;
    out.push_back(a);
  }
  return out;
}

int BuilderCopyStructure(KitLibrary* library, _Molecule* m, unsigned modifiers, bool cut, bool nothingPicked,
                         _resRec* const* pickedResidues, int residueCount) {
  if (!m || !m->mainStructure) return 0;
  if (nothingPicked) markAll(m);
  _Molecule scratch{};
  _Molecule* clip = nullptr;
  if (library && library->list) {
    if (int st = GetAvailableClipboardMol(*library, &clip)) return st;
  } else {
    if (int st = initMolecule(&scratch, 1)) return st;
    clip = &scratch;
  }
  _Center** copied = nullptr;
  int st = CopySelectedFragment(m, clip, &copied, modifiers, pickedResidues, residueCount);
  if (st == 0 && cut && copied) st = CutSelectedFragment(m, &copied);
  std::free(copied);
  if (clip == &scratch) freeMoleculeData(&scratch);
  else SetCurrentLibMolecule(*library, 0);
  return st;
}

}  // namespace qv::builder
