// The kit library's layout and slot rotation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv/builder/build_mode.h"
#include "qv/builder/clipboard.h"
#include "qv/builder/library.h"
#include "qv/builder/units.h"

using qv::molecule::CenterRecord;
using qv::molecule::freeNucleotideTemplates;
using qv::molecule::freePeptideTemplates;
using qv::molecule::kCenterOpenValence;
using qv::molecule::MoleculeRecord;
using qv::molecule::nucleotideTemplates;
using qv::molecule::openGLX;
using qv::molecule::peptideTemplates;
using qv::molecule::ViewerGLX;

using namespace qv::builder;

namespace {

// An otherwise empty document store, needed for its disposeDocument call.
class Docs : public qv::molecule::DocumentStore {};

// A freshly built kit library for each test. Teardown runs against the order of construction:
// templates, then the document that holds their molecule, then the viewer.
struct World {
  Docs host;
  ViewerGLX* glx = nullptr;
  KitLibrary lib;
  World() {
    glx = openGLX();
    EXPECT_EQ(MakeLibraryList(lib, glx), 0);
  }
  ~World() {
    freePeptideTemplates();
    freeNucleotideTemplates();
    if (lib.document) host.disposeDocument(lib.document);
    closeGLX(glx);
  }
  // A slot's name may be null; it is read as an empty string so that the comparisons stay valid.
  std::string name(int slot) { return lib.list->molecules[slot]->name ? lib.list->molecules[slot]->name : ""; }
};

TEST(KitLibrary, LayoutAndRotation) {
  World w;
  // Four clipboard slots come first (0 to 3), then the two special molecules (4 and 5), then three
  // SMILES slots (6 to 8).
  ASSERT_EQ(w.lib.list->moleculeCount, 4 + 2 + 3);
  EXPECT_EQ(w.name(4), "Fragment Mom");
  EXPECT_EQ(w.name(5), "DB Profile Mom");
  EXPECT_EQ(w.name(6), "Smiles");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
  // the rest of the name is left open.
  EXPECT_EQ(w.name(0).rfind("Clipboard ", 0), 0u);
  EXPECT_GT(ModelKitLibraryTemplateMolecule(w.lib)->mainStructure->centerCount, 0);  // templates loaded
  // Both residue kinds live in the template molecule.
  ASSERT_NE(nucleotideTemplates()[1], nullptr);
  EXPECT_EQ(nucleotideTemplates()[1]->molecule, ModelKitLibraryTemplateMolecule(w.lib));
  ASSERT_NE(peptideTemplates()[1], nullptr);
  EXPECT_EQ(peptideTemplates()[1]->molecule, ModelKitLibraryTemplateMolecule(w.lib));
  EXPECT_GT(ModelKitLibraryGetDBProfileMolecule(w.lib)->mainStructure->centerCount, 0);
  // No clipboard slot has atoms yet, so all four menu entries start disabled.
  EXPECT_EQ(libraryMenuEnabled(w.lib), std::vector<bool>(4, false));
  EXPECT_EQ(libraryMenuItems(w.lib), (std::vector<std::string>{"Clipboard", "Clipboard-1", "Clipboard-2", "Clipboard-3"}));

  // Five copies: slot 0 always gets the newest, the oldest slot is recycled.
  std::vector<MoleculeRecord*> given;
  // One more copy than there are slots, so the last round has to recycle.
  for (int k = 0; k < 5; ++k) {
    MoleculeRecord* m = nullptr;
    ASSERT_EQ(GetAvailableClipboardMol(w.lib, &m), 0);
    EXPECT_EQ(w.lib.list->molecules[0], m);
    // The record is handed out empty, also in the fifth round, when it still held the atom of the
    // first.
    EXPECT_EQ(m->mainStructure->centerCount, 0);
    // A different element in each round, 6 to 10, identifies the copy later.
    insertAtom(m, nullptr, 6 + k, 4, 0, 0, 0, 0);
    given.push_back(m);
  }
  EXPECT_EQ(given[4], given[0]);  // the fifth copy reused the first copy's molecule
  // Newest to oldest, the slots now hold elements 10, 9, 8 and 7; element 6 went when its record
  // was reused.
  EXPECT_EQ(w.lib.list->molecules[0]->mainStructure->centers[0]->atomicNumber, 10);
  EXPECT_EQ(w.lib.list->molecules[3]->mainStructure->centers[0]->atomicNumber, 7);
  EXPECT_EQ(libraryMenuEnabled(w.lib), std::vector<bool>(4, true));

  MoleculeRecord* s = nullptr;
  std::string structure, smiles;
  ASSERT_EQ(GetAvailableCustomSmilesMol(w.lib, &s, &structure, &smiles), 0);
  EXPECT_EQ(w.lib.list->molecules[ModelKitLibraryCalcSmilesIndex(w.lib, 0)], s);
  // Taking a SMILES slot also makes it current: 4 clipboards + 2 special molecules put the first
  // one at index 6.
  EXPECT_EQ(w.lib.list->currentIndex, 6);

  struct Case {
    int value, slot;
  };
  // Menu values count from 1, so clipboard value 4 is slot 3. Beyond the clipboards the offset is
  // 2: value 8 is slot 6 and value 10 is slot 8. Values 5, 7 and 11 belong to no slot and give -1.
  for (const Case& c : {Case{1, 0}, Case{4, 3}, Case{5, -1}, Case{7, -1}, Case{8, 6}, Case{10, 8}, Case{11, -1}})
    EXPECT_EQ(librarySlotOfMenuValue(w.lib, c.value), c.slot) << c.value;
}

// A kit that shows the library: a click adds its current fragment through the chosen site.
struct LibraryKit final : KitChoice {
  // Neither pointer is owned. Both must be set before a click, because adding a fragment
  // dereferences the library and attaches through the site.
  KitLibrary* library = nullptr;
  CenterRecord* site = nullptr;
  bool libraryShown() const override { return true; }
  CenterRecord* addLibraryFragment(MoleculeRecord* m, CenterRecord* fv, const double* point) override {
    // The namespace has to be spelled out: inside this method the plain name finds the member
    // itself, which hides the free function.
    return qv::builder::addLibraryFragment(m, fv, point, &m->rotatableAtoms, &m->rotatableLinks,
                                           &m->rotationBond, currentLibMolecule(*library), site);
  }
  // This kit has no typed fields and no strands, but the interface requires both methods.
  void readTypedFields() override {}
  void strandTaken(int) override {}
};

// A copy goes into the library and is added back at a free valence through its cut bond.
TEST(KitLibrary, ACopiedFragmentIsAddedFromTheLibrary) {
  World w;
  MoleculeRecord m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  // Methanol-like: C.3 with O.3; copy the oxygen with its hydrogen.
  CenterRecord* c = addSybylAtom(&m, nullptr, nullptr, 1, 0, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  CenterRecord* fv = nullptr;
  // At this point every neighbour of the carbon is a free valence, so the first one will do
  // without a look at its flag.
  for (int i = 0; i < c->linkCount && !fv; ++i) fv = otherEnd(c->links[i], c);
  CenterRecord* o = addSybylAtom(&m, fv, nullptr, 8, 0, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  o->pickMark = o;
  // The carbon is left unmarked, so the C-O bond crosses the edge of the selection and is the one
  // that gets cut.
  for (int i = 0; i < o->linkCount; ++i)
    if (otherEnd(o->links[i], o) != c) otherEnd(o->links[i], o)->pickMark = otherEnd(o->links[i], o);
  MoleculeRecord* clip = nullptr;
  ASSERT_EQ(GetAvailableClipboardMol(w.lib, &clip), 0);
  CenterRecord** copied = nullptr;
  std::string scrap;
  ASSERT_EQ(CopySelectedFragment(&m, clip, scrap, &copied, 0), 0);
  std::free(copied);
  EXPECT_EQ(libraryMenuEnabled(w.lib)[0], true);
  LibraryKit kit;
  kit.library = &w.lib;
  // Making the slot current also returns the atom through which its fragment attaches; the kit
  // keeps it as the site.
  kit.site = SetCurrentLibMolecule(w.lib, 0);
  ASSERT_TRUE(kit.site);  // the cut C-O bond's free valence
  BuildContext builder;
  builder.kit = &kit;
  CenterRecord* target = nullptr;
  // The carbon now has an oxygen among its neighbours, so this search has to check the flag to
  // find a real free valence.
  for (int i = 0; i < c->linkCount && !target; ++i)
    if (otherEnd(c->links[i], c)->flags & kCenterOpenValence) target = otherEnd(c->links[i], c);
  const int before = m.mainStructure->centerCount;
  ASSERT_EQ(BuilderAdd(builder, &m, BuildPick{kObjectAtom, target, 0}, nullptr, 0), 1);
  // The copy brings three centers: the oxygen, its hydrogen position and the cut bond's valence.
  // That last one and the clicked valence vanish as the bond forms, so 3 - 2 = 1.
  EXPECT_EQ(m.mainStructure->centerCount, before + 1);  // O and H in, two valences out
  int oxygens = 0;
  for (int i = 0; i < c->linkCount; ++i) oxygens += otherEnd(c->links[i], c)->atomicNumber == 8;
  // The oxygen bonded at the start and the one added from the library.
  EXPECT_EQ(oxygens, 2);
  freeMoleculeData(&m);
  // An index past the end falls back to slot 0, so both calls return the same attachment atom.
  EXPECT_EQ(SetCurrentLibMolecule(w.lib, 99), SetCurrentLibMolecule(w.lib, 0));  // out of range: slot 0
}

}  // namespace
