// The Edit menu on the builder's molecule: Select All, Copy and Cut into the kit library, Paste.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builder_hosts.h"
#include "qv/builder/edit_commands.h"
#include "qv/builder/units.h"

using qv::molecule::CenterRecord;
using qv::molecule::freeNucleotideTemplates;
using qv::molecule::freePeptideTemplates;
using qv::molecule::kCenterOpenValence;
using qv::molecule::MoleculeRecord;

using namespace qv::builder;

namespace {

// Adds nothing to its base; it gives the fixture an object on which to call disposeDocument.
class Docs : public qv::molecule::DocumentStore {};
using Host = buildertest::UndoHost;

// A kit library with its document, a molecule to edit and a private clipboard string, as the Edit
// commands need them together. The viewer is opened before the library is built from it and closed
// last.
struct World {
  Docs docs;
  Host host;
  qv::molecule::ViewerGLX* glx = nullptr;
  KitLibrary lib;
  std::string scrap;  // the private clipboard
  MoleculeRecord m{};
  World() {
    glx = qv::molecule::openGLX();
    EXPECT_EQ(MakeLibraryList(lib, glx), 0);
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
  }
  ~World() {
    freeMoleculeData(&m);
    // The template tables are reached through free functions, not through the library, so
    // disposing of the document alone would leave them behind. They are released first, while the
    // document that holds their residues still exists.
    freePeptideTemplates();
    freeNucleotideTemplates();
    if (lib.document) docs.disposeDocument(lib.document);
    qv::molecule::closeGLX(glx);
  }
  // Unit 1 is fixed here, so each call adds one C.3 carbon with its free valences.
  CenterRecord* add(CenterRecord* at) {
    return addSybylAtom(&m, at, nullptr, 1, 0, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  }
  static std::vector<CenterRecord*> opens(const CenterRecord* a) {
    std::vector<CenterRecord*> out;
    for (int i = 0; i < a->linkCount; ++i)
      if (otherEnd(a->links[i], a)->flags & kCenterOpenValence) out.push_back(otherEnd(a->links[i], a));
    return out;
  }
  // Ethane: two C.3 units, each carbon with three free valences.
  std::pair<CenterRecord*, CenterRecord*> ethane() {
    CenterRecord* c1 = add(nullptr);
    // Bonding through one valence of c1 uses it up, so 2 carbons and 6 valences remain, 8 centers
    // in all.
    CenterRecord* c2 = add(opens(c1)[0]);
    noBondRotate(&m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
    return {c1, c2};
  }
  // Slot numbers are positions in the library's list. The record found at a position changes as
  // copies rotate the slots.
  MoleculeRecord* slot(int i) const { return lib.list->molecules[i]; }
  static int count(const MoleculeRecord* mol, int z) {
    int n = 0;
    for (int i = 0; i < mol->mainStructure->centerCount; ++i) n += mol->mainStructure->centers[i]->atomicNumber == z;
    return n;
  }
};

TEST(EditCommands, CopyTakesTheMarkedAtomsOrEveryAtomIntoTheNewestClipboardSlot) {
  struct Case {
    const char* what;
    bool nothingPicked, selectAll, oneCarbon;
    int atoms, carbons;
  };
  // Unmarked with nothingPicked set, or marked by Select All, the copy holds all 8 centers. One
  // marked carbon gives 5: itself, its three valences and one for the cut bond.
  for (const Case& c : {Case{"nothing picked", true, false, false, 8, 2}, Case{"select all", false, true, false, 8, 2},
                        Case{"one carbon", false, false, true, 5, 1}}) {
    World w;
    auto [c1, c2] = w.ethane();
    (void)c2;
    if (c.selectAll) {
      // The returned list holds the atoms that were marked, so its size shows that valences are
      // selected along with carbons.
      EXPECT_EQ(SelectSegment(w.m.mainStructure).size(), 8u) << c.what;
    }
    if (c.oneCarbon) {
      c1->pickMark = c1;
      for (CenterRecord* h : World::opens(c1)) h->pickMark = h;
    }
    // The fifth argument asks for a cut and the sixth says that nothing is picked, in which case
    // the whole molecule is taken.
    ASSERT_EQ(BuilderCopyStructure(&w.lib, w.scrap, &w.m, 0, false, c.nothingPicked), 0) << c.what;
    EXPECT_EQ(w.m.mainStructure->centerCount, 8) << c.what;  // a copy leaves the molecule
    const MoleculeRecord* clip = w.slot(0);
    EXPECT_EQ(clip->mainStructure->centerCount, c.atoms) << c.what;
    EXPECT_EQ(World::count(clip, 6), c.carbons) << c.what;
    EXPECT_EQ(w.lib.list->currentIndex, 0) << c.what;
    // A clipboard entry is enabled once its slot has atoms. After one copy that is slot 0 alone,
    // and slot 1 is still empty.
    EXPECT_TRUE(libraryMenuEnabled(w.lib)[0]) << c.what;
    EXPECT_FALSE(libraryMenuEnabled(w.lib)[1]) << c.what;
    EXPECT_FALSE(w.scrap.empty()) << c.what;
    if (c.oneCarbon) {
      // The cut C-C bond is a free valence of the copy, at the standard C-H length.
      const CenterRecord* carbon = nullptr;
      for (int i = 0; i < clip->mainStructure->centerCount; ++i)
        if (clip->mainStructure->centers[i]->atomicNumber == 6) carbon = clip->mainStructure->centers[i];
      ASSERT_TRUE(carbon);
      // Three valences came with the carbon and the fourth replaces the bond to c2.
      EXPECT_EQ(World::opens(carbon).size(), 4u);
      EXPECT_EQ(carbon->linkCount, 4);
    }
  }
}

TEST(EditCommands, CutLeavesAFreeValenceAndPasteBringsTheCopyBack) {
  World w;
  auto [c1, c2] = w.ethane();
  c1->pickMark = c1;
  for (CenterRecord* h : World::opens(c1)) h->pickMark = h;
  // Cut and copy share this call: the marked carbon and its three valences leave the molecule
  // after they have been copied.
  ASSERT_EQ(BuilderCopyStructure(&w.lib, w.scrap, &w.m, 0, true, false), 0);
  EXPECT_EQ(w.host.undo.back(), "Undo Cut");
  ASSERT_EQ(w.m.mainStructure->centerCount, 5);  // the other carbon with its three and a new free valence
  EXPECT_EQ(World::count(&w.m, 6), 1);
  // c2 had three valences after the C-C bond was made; the cut gives it back a fourth.
  EXPECT_EQ(World::opens(c2).size(), 4u);
  const double centre[3] = {5, 0, 0};
  ASSERT_EQ(AddPastedFragment(w.scrap, &w.m, centre), 0);
  // Five centers left by the cut plus five pasted. The paste makes no bond between them, so there
  // are two fragments.
  EXPECT_EQ(w.m.mainStructure->centerCount, 10);
  EXPECT_EQ(w.m.fragmentCount, 2);
  // A second copy takes the oldest slot and makes it the newest.
  MoleculeRecord* first = w.slot(0);
  // Marks are cleared so that the next copy really starts with nothing picked, as its last
  // argument says.
  clearAllMarks(&w.m);
  ASSERT_EQ(BuilderCopyStructure(&w.lib, w.scrap, &w.m, 0, false, true), 0);
  // Comparing pointers shows that the slots exchange records: the first copy moved to slot 1
  // without its atoms being copied again.
  EXPECT_EQ(w.slot(1), first);
  EXPECT_EQ(w.slot(0)->mainStructure->centerCount, 10);
  EXPECT_EQ(markedAtoms(&w.m).size(), 10u);  // nothing picked: every atom was marked
}

TEST(EditCommands, SelectingAFragmentOrResidueMarksOnlyItsAtoms) {
  World w;
  w.ethane();
  CenterRecord* lone = w.add(nullptr);  // methane apart: a second fragment
  // Fragments are brought up to date before the count and lone->fragment are relied on.
  verifyFragments(&w.m);
  ASSERT_EQ(w.m.fragmentCount, 2);
  const std::vector<CenterRecord*> picked = SelectSegment(lone->fragment);
  // One C.3 unit on its own: the carbon and its four valences.
  EXPECT_EQ(picked.size(), 5u);
  // The vectors are compared whole, so the marks must cover the same atoms in the same order as
  // the returned list.
  EXPECT_EQ(markedAtoms(&w.m), picked);
  clearAllMarks(&w.m);
  EXPECT_TRUE(markedAtoms(&w.m).empty());
  // A null fragment or residue selects nothing and gives an empty list.
  EXPECT_TRUE(SelectSegment(nullptr).empty());
  EXPECT_TRUE(SelectResidueCenters(nullptr).empty());
  // Without a library the copy still fills the private clipboard.
  w.scrap.clear();
  SelectSegment(lone->fragment);
  // nothingPicked is false here, so the copy relies on the marks just set on the methane.
  ASSERT_EQ(BuilderCopyStructure(nullptr, w.scrap, &w.m, 0, false, false), 0);
  EXPECT_FALSE(w.scrap.empty());
}

}  // namespace
