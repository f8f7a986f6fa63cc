// The kit library's layout and slot rotation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/builder/library.h"
#include "qv/builder/units.h"

using namespace qv::builder;

namespace {

class Docs : public qv::AppHost {};

struct World {
  Docs host;
  _glx* glx = nullptr;
  KitLibrary lib;
  World() {
    qv::setAppHost(&host);
    glx = openGLX();
    EXPECT_EQ(MakeLibraryList(lib, glx), 0);
  }
  ~World() {
    freePeptideTemplates();
    if (lib.document) host.disposeDocument(lib.document);
    closeGLX(glx);
    qv::setAppHost(nullptr);
  }
  std::string name(int slot) { return lib.list->molecules[slot]->name ? lib.list->molecules[slot]->name : ""; }
};

TEST(KitLibrary, LayoutAndRotation) {
  World w;
  ASSERT_EQ(w.lib.list->moleculeCount, 4 + 2 + 3);
  EXPECT_EQ(w.name(4), "Fragment Mom");
  EXPECT_EQ(w.name(5), "DB Profile Mom");
  EXPECT_EQ(w.name(6), "Smiles");
  EXPECT_EQ(w.name(0).rfind("Clipboard ", 0), 0u);
  EXPECT_GT(ModelKitLibraryTemplateMolecule(w.lib)->mainStructure->centerCount, 0);  // templates loaded
  EXPECT_GT(ModelKitLibraryGetDBProfileMolecule(w.lib)->mainStructure->centerCount, 0);
  EXPECT_EQ(libraryMenuEnabled(w.lib), std::vector<bool>(4, false));
  EXPECT_EQ(libraryMenuItems(w.lib), (std::vector<std::string>{"Clipboard", "Clipboard-1", "Clipboard-2", "Clipboard-3"}));

  // Five copies: slot 0 always gets the newest, the oldest slot is recycled.
  std::vector<_Molecule*> given;
  for (int k = 0; k < 5; ++k) {
    _Molecule* m = nullptr;
    ASSERT_EQ(GetAvailableClipboardMol(w.lib, &m), 0);
    EXPECT_EQ(w.lib.list->molecules[0], m);
    EXPECT_EQ(m->mainStructure->centerCount, 0);
    insertAtom(m, nullptr, 6 + k, 4, 0, 0, 0, 0);
    given.push_back(m);
  }
  EXPECT_EQ(given[4], given[0]);  // the fifth copy reused the first copy's molecule
  EXPECT_EQ(w.lib.list->molecules[0]->mainStructure->centers[0]->atomicNumber, 10);
  EXPECT_EQ(w.lib.list->molecules[3]->mainStructure->centers[0]->atomicNumber, 7);
  EXPECT_EQ(libraryMenuEnabled(w.lib), std::vector<bool>(4, true));

  _Molecule* s = nullptr;
  std::string structure, smiles;
  ASSERT_EQ(GetAvailableCustomSmilesMol(w.lib, &s, &structure, &smiles), 0);
  EXPECT_EQ(w.lib.list->molecules[ModelKitLibraryCalcSmilesIndex(w.lib, 0)], s);
  EXPECT_EQ(w.lib.list->currentIndex, 6);

  struct Case {
    int value, slot;
  };
  for (const Case& c : {Case{1, 0}, Case{4, 3}, Case{5, -1}, Case{7, -1}, Case{8, 6}, Case{10, 8}, Case{11, -1}})
    EXPECT_EQ(librarySlotOfMenuValue(w.lib, c.value), c.slot) << c.value;
}

}  // namespace
