// The model kit's library and its slot rotation.
#include "qv/builder/library.h"

#include <cstdlib>
#include <cstring>

#include "qv/builder/units.h"
#include "qv/formats/structure_text.h"
#include "qv/textbuf/stringbuf.h"

using qv::molecule::CenterRecord;
using qv::molecule::editsOf;
using qv::molecule::kCenterOpenValence;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::ViewerGLX;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::GetQVStringLen;
using qv::textbuf::QVStringBuf;

namespace qv::builder {

namespace {

MoleculeRecord* named(MoleculeList* list, ViewerGLX* glx, const char* stem) {
  MoleculeRecord* m = NewPlainListMolecule(list, glx, stem);
  // Copies four characters with no terminator, so kind must not be read as a C string on the
  // strength of this write.
  if (m) std::memcpy(m->kind, "Qmol", 4);
  return m;
}

// Moves the molecule in slot from to slot to (from > to), shifting the slots between up by one.
void rotate(MoleculeList* list, int from, int to) {
  // With from 3 and to 0, the order A B C D becomes D A B C. The loop runs downwards so that each
  // pointer is moved before its slot is overwritten.
  MoleculeRecord* taken = list->molecules[from];
  for (int i = from; i > to; --i) list->molecules[i] = list->molecules[i - 1];
  list->molecules[to] = taken;
}

}  // namespace

// The order of creation fixes the slot layout that the index functions below compute: clipboards
// first, then the fragment molecule, the profile molecule and the Smiles slots. With three
// clipboards these are slots 0 to 2, 3, 4, and 5 onwards. A change here must be matched there.
int MakeLibraryList(KitLibrary& lib, qv::molecule::ViewerGLX* kitView) {
  if (int st = NewListDocument(&lib.document, kitView->pools)) return st;
  lib.list = static_cast<MoleculeList*>(lib.document->content);
  MoleculeListCopyName(lib.list, "Model Kit Library");
  lib.list->coupled = 0;
  for (int i = 0; i < lib.clipboards; ++i) named(lib.list, kitView, "Clipboard ");
  if (MoleculeRecord* mom = named(lib.list, kitView, nullptr)) {
    MoleculeCopyName(mom, "Fragment Mom");
    LoadNucleotides(mom);
    LoadPeptides(mom);
  }
  if (MoleculeRecord* profile = named(lib.list, kitView, nullptr)) {
    MoleculeCopyName(profile, "DB Profile Mom");
    LoadDBProfileFragments(profile);
    loadVDWRadius(profile->mainStructure);
    fillLabels(profile->mainStructure);
    verifyFragments(profile);
  }
  for (int i = 0; i < lib.smiles; ++i)
    if (MoleculeRecord* s = named(lib.list, kitView, nullptr)) MoleculeCopyName(s, "Smiles");
  lib.list->currentIndex = 0;
  return 0;
}

// Recycles the clipboard in the last clipboard slot: it moves to slot 0, its content is freed and
// the others shift up by one, so slot 0 holds the latest copy. Out stays null on failure.
int GetAvailableClipboardMol(KitLibrary& lib, MoleculeRecord** out) {
  *out = nullptr;
  if (!lib.list || lib.list->moleculeCount < lib.clipboards) return -50;
  rotate(lib.list, lib.clipboards - 1, 0);
  MoleculeRecord* m = lib.list->molecules[0];
  freeMoleculeData(m);
  if (int st = initMolecule(m, 0)) return st;
  lib.list->currentIndex = 0;
  *out = m;
  return 0;
}

int GetAvailableCustomSmilesMol(KitLibrary& lib, MoleculeRecord** out, std::string* previousStructure,
                                std::string* previousSmiles) {
  *out = nullptr;
  // The two slots skipped are the fragment and profile molecules, which the rotation must not
  // move.
  const int first = lib.clipboards + 2;
  if (!lib.list || lib.list->moleculeCount < first + lib.smiles) return -50;
  rotate(lib.list, lib.list->moleculeCount - 1, first);
  MoleculeRecord* m = lib.list->molecules[first];
  editsOf(m).saveUndoGeometry(m);
  // Both old texts have to be read before freeMoleculeData below. If the structure can't be saved,
  // its string is left empty.
  if (previousStructure) {
    QVStringBuf* buf = nullptr;
    previousStructure->clear();
    if (qv::formats::SaveStructure(&buf, m->mainStructure, 1) == 0 && buf)
      previousStructure->assign(GetQVStringBuffer(buf), static_cast<size_t>(GetQVStringLen(buf)));
    DisposeQVString(&buf);
  }
  if (previousSmiles) previousSmiles->assign(m->smiles ? m->smiles : "");
  freeMoleculeData(m);
  if (int st = initMolecule(m, 0)) return st;
  lib.list->currentIndex = first;
  *out = m;
  return 0;
}

// Makes the slot current and returns its first atom with an open valence, in centre order, or null
// if it has none. A slot out of range rings the bell and selects slot 0 instead.
CenterRecord* SetCurrentLibMolecule(KitLibrary& lib, int slot) {
  if (!lib.list) return nullptr;
  if (slot < 0 || slot >= lib.list->moleculeCount) {
    QVringbell();
    slot = 0;
  }
  lib.list->currentIndex = slot;
  StructureRecord* s = lib.list->molecules[slot]->mainStructure;
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->flags & kCenterOpenValence) return s->centers[i];
  return nullptr;
}

MoleculeRecord* currentLibMolecule(const KitLibrary& lib) {
  if (!lib.list || lib.list->currentIndex < 0 || lib.list->currentIndex >= lib.list->moleculeCount) return nullptr;
  return lib.list->molecules[lib.list->currentIndex];
}

int ModelKitLibraryCalcSmilesIndex(const KitLibrary& lib, int k) { return lib.clipboards + 2 + k; }

MoleculeRecord* ModelKitLibraryGetDBProfileMolecule(const KitLibrary& lib) {
  return lib.list && lib.list->moleculeCount > lib.clipboards + 1 ? lib.list->molecules[lib.clipboards + 1] : nullptr;
}

MoleculeRecord* ModelKitLibraryTemplateMolecule(const KitLibrary& lib) {
  return lib.list && lib.list->moleculeCount > lib.clipboards ? lib.list->molecules[lib.clipboards] : nullptr;
}

// Menu values start at 1 and leave three unused between the clipboards and the Smiles entries.
// With three clipboards, value 2 gives slot 1, values 4 to 6 give -1, and value 7 gives slot 5.
int librarySlotOfMenuValue(const KitLibrary& lib, int value) {
  const int c = lib.clipboards;
  if (value >= 1 && value <= c) return value - 1;
  if (value >= c + 4 && value < c + 4 + lib.smiles) return c + 2 + (value - c - 4);
  return -1;
}

std::vector<bool> libraryMenuEnabled(const KitLibrary& lib) {
  // Sized by the clipboard count, so without a list the result still has one disabled entry per
  // clipboard.
  std::vector<bool> on(static_cast<size_t>(lib.clipboards), false);
  for (int i = 0; lib.list && i < lib.clipboards && i < lib.list->moleculeCount; ++i)
    on[static_cast<size_t>(i)] = lib.list->molecules[i]->mainStructure->centerCount > 0;
  return on;
}

// The first clipboard carries no number, so three clipboards give "Clipboard", "Clipboard-1" and
// "Clipboard-2".
std::vector<std::string> libraryMenuItems(const KitLibrary& lib) {
  std::vector<std::string> items = {"Clipboard"};
  for (int i = 1; i < lib.clipboards; ++i) items.push_back("Clipboard-" + std::to_string(i));
  return items;
}

}  // namespace qv::builder
