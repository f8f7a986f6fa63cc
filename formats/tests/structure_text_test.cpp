// The structure text: a molecule with every section survives Save, Read, Save byte for byte;
// the reading rules of the sections; hostile text is refused without reading past its lines.
#include <cstring>

#include "formats_fixture.h"
#include "qv/formats/structure_text.h"

using qv::formats::kTextBadAtomLine;
using qv::formats::kTextEnded;
using qv::formats::kTextLineTooLong;
using qv::formats::MolList;
using qv::formats::ReadStructure;
using qv::formats::SaveStructure;
using qv::formats::structureTextHooks;
using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::ChainRecord;
using qv::molecule::GroupRecord;
using qv::molecule::kCenterFrozen;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterSearch;
using qv::molecule::kCenterVisible;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::kConstraintDynamic;
using qv::molecule::kConstraintNoe;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PepNameToCode;
using qv::molecule::PeptideRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;
using qv::molecule::TransitionRecord;

using namespace qv;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

namespace {

// The text is copied into a std::string before DisposeQVString releases the buffer, because the
// pointer from GetQVStringBuffer belongs to it. A failed save is reported with EXPECT because
// ASSERT macros need a function returning void.
std::string save(MoleculeRecord* m, int full = 1) {
  QVStringBuf* b = nullptr;
  EXPECT_EQ(SaveStructure(&b, m->mainStructure, full), 0);
  std::string t = GetQVStringBuffer(b);
  DisposeQVString(&b);
  return t;
}

// Reading adds to the structure the molecule already has, so a test may call this twice on one
// molecule. The local b always gives ReadStructure somewhere to write, which is why callers may
// leave bonds out. The status goes back unchecked, as some tests want a failure.
int read(const std::string& text, MoleculeRecord* m, int* bonds = nullptr) {
  int b = 0;
  const int r = ReadStructure(text.c_str(), m->mainStructure, &b);
  if (bonds) *bonds = b;
  return r;
}

// A molecule that fills every section the text has.
void everything(MoleculeRecord* m) {
  // Indices used below: 0 N, 1 C, 2 C, 3 O, 4 and 5 H, 6 Fe, 7 C. Atoms 0 to 3 form the chain
  // N-C-C=O that later serves as a peptide residue.
  CenterRecord* c[8];
  const int z[8] = {7, 6, 6, 8, 1, 1, 26, 6};
  for (int i = 0; i < 8; ++i) c[i] = insertAtom(m, nullptr, z[i], i == 6 ? 0 : 4, 0, 1.1 * i, 0.3 * i, -0.2 * i);
  // Only the third pass, i == 2, makes a double bond, between atoms 2 and 3. The others are
  // single.
  for (int i = 0; i < 3; ++i) insertLink(m, c[i], c[i + 1], i == 2 ? 2 : 1);
  insertLink(m, c[0], c[4], 1);
  insertLink(m, c[0], c[5], 1);
  insertLink(m, c[1], c[7], 1);
  c[4]->flags |= kCenterOpenValence;
  c[7]->flags |= kCenterFrozen | kCenterSearch;
  c[2]->massNumber = 13;
  c[1]->formalCharge = CFraction{1, 2};
  c[0]->formalCharge = CFraction{-1, 1};
  for (int i = 0; i < 8; ++i) c[i]->alignMark = i + 1;  // more than six pairs, the last atom too
  SetCenterShortLabel(c[1], "CA");
  // A centre with atomic number 0 and hybrid 7, linked by type 0 to the iron and the oxygen and by
  // a labelled type 1 link to atom 2. It puts a centre that is no element, and links other than
  // ordinary bonds, through the round trip.
  CenterRecord* lp = insertAtom(m, nullptr, 0, 7, 0, 5, 5, 5);
  SetCenterLabel(m, lp, "L1");
  insertLink(m, c[6], lp, 0);
  insertLink(m, c[3], lp, 0);
  if (LinkRecord* typed = insertLink(m, c[2], lp, 1)) SetLinkLabel(typed, "B9");
  GetLink(c[0], c[1])->flags |= 1u;
  // One index list serves both calls: the plane takes all three atoms, the point only the first
  // two.
  const int pa[3] = {0, 1, 2};
  insertPlaneWithAnchorIndexVector(m, pa, 3, "Pl1");
  insertPointWithAnchorIndexVector(m, pa, 2, "Pt1");
  TransitionRecord* t1 = NewTransition(m);
  // The two transitions cover both shapes: this one has two source atoms and one destination, the
  // next has one source and two destinations. Only this one has a label, and its blanks check that
  // a label is not cut at the first word.
  t1->source1 = c[0], t1->source2 = c[1], t1->sourceKind = 8, t1->dest1 = c[3], t1->destKind = 1, t1->complete = 1;
  t1->label = strdup("arrow with blanks");
  TransitionRecord* t2 = NewTransition(m);
  t2->source1 = c[2], t2->sourceKind = 1, t2->dest1 = c[0], t2->dest2 = c[3], t2->destKind = 1, t2->complete = 1;
  newFold(m, c[0], c[1], 3);
  newFold(m, c[2], nullptr, 2);
  // The kind decides how many centres count: two for a distance, three for an angle, four for a
  // dihedral. The unused places are null.
  insertConstraint(m, 0, kConstraintDistance, c[0], c[1], nullptr, nullptr, 1.5, 0, 0, 10);
  insertConstraint(m, 0, kConstraintDistance | kConstraintNoe, c[0], c[2], nullptr, nullptr, 2.5, 0, 0, 100);
  insertConstraint(m, 0, kConstraintAngle, c[0], c[1], c[2], nullptr, 109.5, 0, 0, 100);
  insertConstraint(m, 0, kConstraintDihedral, c[0], c[1], c[2], c[3], 180, 0, 0, 100);
  // Three constraints on the same pair that differ in their second argument g and in their values:
  // 2 and 4, then 3 and 5, then 4 and 6. Merging or reordering them would change the saved text.
  for (int g = 0; g < 3; ++g)
    insertConstraint(m, g, kConstraintDynamic | kConstraintDistance, c[0], c[3], nullptr, nullptr, 2 + g, 4 + g, 10, 50);
  ChainRecord* chain = FindChainByLabel(m, "A");
  ResidueRecord* ala = insertResidue(m, "ALA");
  ala->seqNo = 5, ala->chain = chain, chain->head = ala;
  // Membership is kept on both sides, in the residue's atom list and in the atom's residue
  // pointer, so both have to be set together.
  for (int i = 0; i < 4; ++i) {
    addSingleResidueCenter(ala, c[i]);
    c[i]->residue = ala;
  }
  PeptideRecord* p = insertPeptide(m, PepNameToCode("ALA"), ala);
  p->atomN = c[0], p->atomCA = c[1], p->atomO = c[3], p->atomC = c[2];
  // A second residue in the same chain, with a single atom and no peptide record. The chain's head
  // stays ALA.
  ResidueRecord* het = insertResidue(m, "FE");
  het->seqNo = 9, het->chain = chain;
  addSingleResidueCenter(het, c[6]);
  c[6]->residue = het;
  GroupRecord* g1 = AddGroup(m);
  g1->groupType = 2;
  AddGroupArray(g1, 2);
  // A member is a kind and a zero-based index: kind 0 is an atom, kind 1 a group. This group holds
  // atoms 1 and 8. The next one holds group 1, through {1, 0}, and atom 3.
  g1->members[0] = {0, 0}, g1->members[1] = {0, 7};
  GroupRecord* g2 = AddGroup(m);  // no name, one group member
  g2->groupType = 3;
  AddGroupArray(g2, 2);
  g2->members[0] = {1, 0}, g2->members[1] = {0, 2};
  m->labelKind = 2;
  // Indices 0, 5, 10 and 15 are the diagonal and get 1. The rest get k/4, for example 0.25 at
  // index 1 and 3.5 at index 14, so each off-diagonal element differs and a transposed or shifted
  // matrix would show.
  for (int k = 0; k < 16; ++k) m->orientation[k] = k % 5 == 0 ? 1.f : 0.25f * k;
  c[3]->model = 4;
  c[5]->flags &= ~kCenterVisible;
  m->dipoleShown = 1;
}

TEST(StructureText, SaveReadSaveIsByteIdenticalWithEverySection) {
  // The composer gives the same 120 characters on every save, whatever was read before. The byte
  // comparison below therefore says nothing about reading this section, and the readPropin hook
  // checks that separately.
  structureTextHooks().composePropin = [](MoleculeRecord*, std::string& out) {
    out = "PROPERTY MULLIKEN NBO CHARGES " + std::string(90, 'x');  // long: wraps with "C "
    return 0;
  };
  std::string lastPropin;
  structureTextHooks().readPropin = [&](MoleculeRecord*, const std::string& lines) { lastPropin = lines; };
  MolList list;
  everything(list.Add());
  const std::string first = save(list[0]);
  // The leading newline ties each name to the start of a line. Without it MODEL would be found
  // inside STRUCTMODEL, and ALIGN inside ATOMALIGN.
  for (const char* section : {"EMPTYVAL",
                              "PLANE",
                              "POINT",
                              "ISOTOPE",
                              "FROZEN",
                              "TRANSITION",
                              "ATOMALIGN",
                              "ATOMLABELS",
                              "LABELTYPE",
                              "SEARCHCENTER",
                              "BEGINFORMALCHARGE",
                              "BEGINRES",
                              "HESSIAN",
                              "SEARCHLINK",
                              "CONFORMER",
                              "LIGAND",
                              "BEGINCONSTRAINTS",
                              "DYNCON",
                              "STRUCTMODEL",
                              "MODEL",
                              "ALIGN",
                              "BEGINGROUPS",
                              "BEGINPROPIN"})
    EXPECT_NE(first.find(std::string("\n") + section), std::string::npos) << section;
  MoleculeRecord* back = list.Add();
  int bonds = 0;
  ASSERT_EQ(read(first, back, &bonds), 0);
  // The molecule was given at least eight links, so this value is a flag and not a bond count.
  EXPECT_EQ(bonds, 1);
  // The hook receives the lines as they stand in the text, with the "C " prefix still on them.
  EXPECT_EQ(lastPropin.rfind("C ", 0), 0u);
  EXPECT_EQ(save(back), first);
  // The hooks are shared state and readPropin holds a reference to the local lastPropin, so they
  // must be emptied before this test returns.
  structureTextHooks() = {};
}

TEST(StructureText, WhatReadingGives) {
  MolList list;
  MoleculeRecord* m = list.Add();
  ASSERT_EQ(read(" 8 0 0 0\n 1 0.96 0 0\n 1 -0.24 0.93 0\nENDCART\n", m), 0);
  const StructureRecord* s = m->mainStructure;
  ASSERT_EQ(s->centerCount, 3);
  // The text has no EMPTYVAL or ISOTOPE section, yet the hydrogen comes back with the open valence
  // flag and mass number 1. The oxygen does not get the flag.
  EXPECT_TRUE(s->centers[1]->flags & kCenterOpenValence);
  EXPECT_EQ(s->centers[1]->massNumber, 1);
  EXPECT_FALSE(s->centers[0]->flags & kCenterOpenValence);
  // Appending: atom 1 of the second text is centre 4; the structure-wide model stays.
  m->mainStructure->display.model = 3;
  ASSERT_EQ(read(" 6 5 0 0\n 6 6.5 0 0\nENDCART\nHESSIAN\n -4 -4\n 1 2 1\nENDHESS\nSTRUCTMODEL\n0 1 0 0\nENDSTRUCTMODEL\n"
                 "MODEL\nRIBBONCOLORING=SECONDARY\nENDMODEL\n",
                 m),
            0);
  ASSERT_EQ(s->centerCount, 5);
  // The bond line "1 2 1" counts atoms within its own text. With three atoms already there, its
  // atoms 1 and 2 are at indices 3 and 4.
  EXPECT_TRUE(isBonded(s->centers[3], s->centers[4]));
  EXPECT_EQ(s->display.model, 3);
  // The mask picks bits 16 to 19, which hold the ribbon colouring. SECONDARY stores 2 there, hence
  // 0x20000.
  EXPECT_EQ(static_cast<unsigned>(s->display.modelOptions) & 0xF0000u, 0x20000u);
  // A positive type is a Sybyl type; residue names lose their digits; labels are read whole.
  MolList more;
  MoleculeRecord* n = more.Add();
  // The two types on the HESSIAN line show both signs: 3 is taken as a Sybyl type, -4 is minus a
  // hybridisation. The transition label follows the last number with no blank between them.
  ASSERT_EQ(read(" 6 0 0 0\n 6 1.5 0 0\nENDCART\nHESSIAN\n 3 -4\nENDHESS\nBEGINRES\n\"ALA12\" \"B\"\n3 2 0 0 0 2\nHET ALA 0 0 0 0 0\n 1 2\nENDRES\n"
                 "TRANSITION\n    1    2    8    2    0    1    1\"three word label\"\nENDTRANSITION\n",
                 n),
            0);
  EXPECT_EQ(n->mainStructure->centers[0]->hybrid, 3);
  ASSERT_EQ(n->residueCount, 1);
  EXPECT_STREQ(n->residues[0]->name, "ALA");
  EXPECT_EQ(n->residues[0]->atomCount, 2);
  ASSERT_NE(n->transitions, nullptr);
  EXPECT_STREQ(n->transitions->label, "three word label");
}

// The dipole switch goes out as the model section's "DIPOLES" only when on, and comes back from
// that word in any case among the section's other words.
TEST(StructureText, TheDipoleSwitchComesBackFromTheText) {
  const std::string water = " 8 0 0 0\n 1 0.96 0 0\n 1 -0.24 0.93 0\nENDCART\n";
  for (const int on : {0, 1}) {
    SCOPED_TRACE(on);
    MolList list;
    MoleculeRecord* m = list.Add();
    ASSERT_EQ(read(water, m), 0);
    m->dipoleShown = on;
    const std::string text = save(m);
    EXPECT_EQ(text.find("ENDSTRUCTMODEL\nMODEL\nDIPOLES\nENDMODEL\n") != std::string::npos, on == 1);
    // With the switch off and nothing else to say, the whole MODEL section is left out, not
    // written empty. The newline in front keeps STRUCTMODEL from matching.
    EXPECT_EQ(text.find("\nMODEL\n") != std::string::npos, on == 1);
    MoleculeRecord* back = list.Add();
    ASSERT_EQ(read(text, back), 0);
    EXPECT_EQ(back->dipoleShown, on);
    EXPECT_EQ(save(back), text);
  }
  struct Case {
    const char* section;
    // A model of -1 means the section must leave the display model as it was.
    int dipole, model;
  };
  const Case cases[] = {
      {"MODEL\nBALLSPOKE\ndipoles\nENDMODEL\n", 1, 3},
      {"MODEL\nDIPOLES\nHYDROGENBONDS\nENDMODEL\n", 1, -1},
      {"MODEL\nDIPOLESX\nENDMODEL\n", 0, -1},
      {"MODEL\nENDMODEL\nDIPOLES\n", 0, -1},  // outside the section the word is no keyword
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    MolList list;
    MoleculeRecord* m = list.Add();
    // Taken from the fresh molecule, so the test does not depend on what the default model is.
    const int before = m->mainStructure->display.model;
    ASSERT_EQ(read(water + c.section, m), 0);
    EXPECT_EQ(m->dipoleShown, c.dipole);
    EXPECT_EQ(m->mainStructure->display.model, c.model < 0 ? before : c.model);
  }
}

// A UNITCELL section gives the molecule its unit-cell box about the origin from the diagonal of
// its three rows; a section of fewer rows gives none.
TEST(StructureText, UnitCellBoxes) {
  struct Case {
    const char* section;
    int has;
    // Each limit is half the diagonal value: 12.4 gives -6.2 and 6.2. In unitCell the three lows
    // come first, then the three highs.
    float low[3], high[3];
  } cases[] = {
      {"UNITCELL\n 12.4 0 0\n 0 9.8 0\n 0 0 7.0\nENDUNITCELL\n", 1, {-6.2f, -4.9f, -3.5f}, {6.2f, 4.9f, 3.5f}},
      {"UNITCELL\n 4 0 0\n 0 4 0\nENDUNITCELL\n", 0, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    MolList list;
    MoleculeRecord* m = list.Add();
    ASSERT_EQ(read(std::string(" 8 0 0 0\n 1 0.96 0 0\nENDCART\n") + c.section, m), 0);
    EXPECT_EQ(m->hasUnitCell, c.has);
    // Without a cell the limits are not compared, so the zeros in that row of the table are only
    // fillers.
    if (!c.has) continue;
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(m->unitCell[k], c.low[k]);
      EXPECT_FLOAT_EQ(m->unitCell[3 + k], c.high[k]);
    }
  }
}

TEST(StructureText, HybridisationsOutsideTheModelReadAsNone) {
  // The HESSIAN types line: a negative type is minus the hybridisation (1..7).
  MolList list;
  MoleculeRecord* m = list.Add();
  ASSERT_EQ(read(" 6 0 0 0\n 6 1 0 0\n 6 2 0 0\n 6 3 0 0\nENDCART\nHESSIAN\n -2147483648 -8 -7 -4\nENDHESS\n", m), 0);
  // -2147483648 has no positive counterpart in 32 bits, and -8 would be 8, one past the last
  // hybridisation, so both give 0. -7 and -4 lie in the range and give 7 and 4.
  const int want[] = {0, 0, 7, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m->mainStructure->centers[i]->hybrid, want[i]) << "atom " << i + 1;
}

TEST(StructureText, GroupMembersAtomsAndGroups) {
  // 16777216 + k is group k; 65536 + k is an old group number unless it names an atom.
  std::string atoms;
  for (int i = 0; i < 3; ++i) atoms += " 6 " + std::to_string(1.5 * i) + " 0 0\n";
  // Second group: 16777216 is group 0 in the present form, 65536 is group 0 in the old form
  // because the molecule has only three atoms, and 2 is the atom at index 1.
  const std::string text = atoms + "ENDCART\nBEGINGROUPS\n 1 0 0\n 2\n 1 3\n\"first\"\n 1 0 1\n 3\n 16777216 65536 2\n\"\"\nENDGROUPS\n";
  MolList list;
  MoleculeRecord* m = list.Add();
  ASSERT_EQ(read(text, m), 0);
  ASSERT_EQ(m->groupCount, 2);
  // The first group's header ends in 0 and gives marker 1. The second's ends in 1 and gives marker
  // 0.
  EXPECT_EQ(m->groups[0]->marker, 1);
  EXPECT_EQ(m->groups[1]->marker, 0);
  ASSERT_EQ(m->groups[1]->memberCount, 3);
  EXPECT_EQ(m->groups[1]->members[0].kind, 1);
  EXPECT_EQ(m->groups[1]->members[0].index, 0);
  EXPECT_EQ(m->groups[1]->members[1].kind, 1);
  EXPECT_EQ(m->groups[1]->members[2].kind, 0);
  EXPECT_EQ(m->groups[1]->members[2].index, 1);
  EXPECT_EQ(m->groups[1]->label, nullptr);
}

TEST(StructureText, HostileTextIsRefused) {
  struct Case {
    std::string text;
    int status;
  };
  // The last two texts are accepted with status 0, but their bad entries are dropped: bonds to
  // atoms 9 and 0, a bond from atom 1 to itself, frozen atoms 9 and -3, a charge with denominator
  // 0, and a charge on atom 7.
  const std::vector<Case> cases = {
      {"", kTextEnded},
      {" 6 0 0 0\n", kTextEnded},                                  // no ENDCART
      {" 6 0 0\nENDCART\n", kTextBadAtomLine},
      {" 300 0 0 0\nENDCART\n", kTextBadAtomLine},                 // no such element
      {" 6 0 0 0\nENDCART\nFROZEN\n 1\n", kTextEnded},              // ends inside a section
      {" 6 0 0 0\nENDCART\nFROZEN\n 1 ENDINPUT\n", kTextEnded},     // ENDINPUT anywhere ends the text
      {" 6 0 0 0\n" + std::string(1100, ' ') + "\nENDCART\n", kTextLineTooLong},
      {" 6 0 0 0\nENDCART\nHESSIAN\n -4\n 1 9 1\n 1 1 1\n 0 1 1\nENDHESS\nFROZEN\n 9 -3 1\nENDFROZEN\n", 0},
      {" 6 0 0 0\nENDCART\nBEGINFORMALCHARGE\n 1 +1/0\n 7 1\nENDFORMALCHARGE\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    MolList list;
    MoleculeRecord* m = list.Add();
    EXPECT_EQ(read(c.text, m), c.status);
    if (c.status == 0) {
      EXPECT_EQ(m->mainStructure->linkCount, 0);
      EXPECT_FALSE(CenterHasFormalCharge(m->mainStructure->centers[0]));
    }
  }
}

}  // namespace
