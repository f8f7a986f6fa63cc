// The contextual menus' texts and choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder_hosts.h"
#include "qv/builder/contextual.h"

using qv::molecule::CenterRecord;
using qv::molecule::gAtomIsotopes;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::ResidueRecord;

using namespace qv::builder;

namespace {

using Host = buildertest::UndoHost;

// One empty molecule whose host keeps undo texts, so a test can check both the changed model and
// the step recorded for it. The molecule is freed in the destructor body, before the host goes
// away.
struct World {
  MoleculeRecord m{};
  Host host;
  World() {
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
  }
  ~World() { freeMoleculeData(&m); }
};

TEST(ContextualMenu, IsotopeListsAndResidueEntries) {
  World w;
  char text[128];
  int current = -1;
  CenterRecord* c = insertAtom(&w.m, nullptr, 6, 4, 0, 0, 0, 0);
  BuildIsotopeMenuString(text, c, &current);
  // A tilde ends every item, the last one included, so counting tildes counts items.
  EXPECT_STREQ(text, "12~13~14~");
  // The current item is counted from 1: mass 12 is the first of 12, 13, 14.
  EXPECT_EQ(current, 1);
  CenterRecord* h = insertAtom(&w.m, nullptr, 1, 1, 0, 1, 0, 0);
  BuildIsotopeMenuString(text, h, &current);
  EXPECT_STREQ(text, "1~2~3~");
  EXPECT_EQ(current, 1);
  // The longest rows give nine items.
  int longest = 0;
  for (int z = 1; z < 104; ++z) {
    // The bound is tested before the table is read, so a full row of nine stops at n = 9 without
    // reading a tenth entry.
    int n = 0;
    while (n < 9 && gAtomIsotopes[z][n]) ++n;
    if (n == 9) longest = z;
  }
  // The check runs only if some element has a full row; the last such element is used.
  if (longest) {
    CenterRecord* x = insertAtom(&w.m, nullptr, longest, 1, 0, 2, 0, 0);
    BuildIsotopeMenuString(text, x, &current);
    int tildes = 0;
    for (const char* p = text; *p; ++p) tildes += *p == '~';
    EXPECT_EQ(tildes, 9);
  }
  ResidueRecord* r = insertResidue(&w.m, "ALA");
  ASSERT_TRUE(r);
  r->seqNo = 12;
  EXPECT_EQ(residueEntryText(r), "Select \"ALA12\"");
  r->chain = insertChain(&w.m, 1, "A");
  // The chain name and a colon come before the residue name and number once the residue has a
  // chain.
  EXPECT_EQ(residueEntryText(r), "Select \"A:ALA12\"");
  EXPECT_EQ(residueEntryText(nullptr), "Select Residue");
}

TEST(ContextualMenu, ChoicesChangeTheModelOnce) {
  World w;
  CenterRecord* c = insertAtom(&w.m, nullptr, 6, 4, 0, 0, 0, 0);
  CenterRecord* o = insertAtom(&w.m, nullptr, 8, 3, 0, 1.2, 0, 0);
  LinkRecord* l = insertLink(&w.m, c, o, 1);
  EXPECT_STREQ(freezeItemText(c), "Freeze Atom");
  EXPECT_EQ(contextToggleFreeze(&w.m, c), 1);
  EXPECT_STREQ(freezeItemText(c), "Unfreeze Atom");
  EXPECT_EQ(w.host.undo.back(), "Unfreeze Atom");
  // Choices count from 1 as in the menu text, so 2 picks 13 from "12~13~14~".
  EXPECT_EQ(contextSetIsotope(&w.m, c, 2), 1);
  EXPECT_EQ(c->massNumber, 13);
  EXPECT_EQ(w.host.undo.back(), "Undo Isotope Change");
  // Picking the isotope already set returns 0, which tells the caller that nothing changed.
  EXPECT_EQ(contextSetIsotope(&w.m, c, 2), 0);
  EXPECT_EQ(contextChangeElement(&w.m, c, 7), 1);
  EXPECT_EQ(c->atomicNumber, 7);
  // A new element brings its own mass number; the 13 chosen for carbon does not stay.
  EXPECT_EQ(c->massNumber, 14);
  // Menu values are not bond types: value 2 stands for type 1, which the bond already has, and
  // value 4 sets type 2.
  EXPECT_EQ(contextBondType(&w.m, l, 2), 0);  // already single
  EXPECT_EQ(contextBondType(&w.m, l, 4), 1);
  EXPECT_EQ(l->type, 2);
  EXPECT_EQ(w.host.undo.back(), "Undo Change Bond");
}

}  // namespace
