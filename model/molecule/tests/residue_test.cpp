// Chains, atom groups, residues and peptide records on a hand-built tripeptide.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "qv/molecule/molecule.h"

using qv::molecule::CenterGroup;
using qv::molecule::CenterRecord;
using qv::molecule::ChainRecord;
using qv::molecule::freePeptideTemplates;
using qv::molecule::kPeptideTemplateSlots;
using qv::molecule::kResidueNucleotide;
using qv::molecule::kResidueOther;
using qv::molecule::kResiduePeptide;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::NucLetterToCode;
using qv::molecule::PepNameToCode;
using qv::molecule::PeptideRecord;
using qv::molecule::peptideTemplates;
using qv::molecule::ResidueRecord;

using namespace qv;

namespace {

// A test molecule with a short way to add ordinary atoms. The fifth insertAtom argument is fixed
// at 0; open valences pass 1 there and are inserted with insertAtom directly. Note that the label
// comes third here but second in insertAtom.
struct Mol : EmptyMolecule {
  CenterRecord* atom(int z, int hybrid, const char* label, double x, double y, double zc) {
    return insertAtom(&m, label, z, hybrid, 0, x, y, zc);
  }
};

// One residue with backbone N, CA, C, O and an amide H, 3.8 A along x per residue.
struct Residue {
  // These pointers belong to the molecule. The struct owns nothing, so copies of it in a vector
  // refer to the same records.
  ResidueRecord* res;
  PeptideRecord* pep;
  CenterRecord *n, *ca, *c, *o, *h;
};

// Builds the residue in dependent steps: atoms, bonds, residue record, peptide record, atom list,
// backbone pointers. It leaves out the bond to the next residue, which the caller adds.
Residue addResidue(Mol& mol, const char* name, int index, ChainRecord* chain) {
  const double x = 3.8 * index;
  Residue r{};
  r.n = mol.atom(7, 3, "N", x, 0, 0);
  r.ca = mol.atom(6, 4, "CA", x + 1.45, 0.3, 0);
  r.c = mol.atom(6, 3, "C", x + 2.5, -0.6, 0.2);
  r.o = mol.atom(8, 3, "O", x + 2.4, -1.8, 0.3);
  r.h = mol.atom(1, 1, "H", x - 0.4, 0.9, -0.2);
  insertLink(&mol.m, r.n, r.ca, 1);
  insertLink(&mol.m, r.ca, r.c, 1);
  insertLink(&mol.m, r.c, r.o, 2);
  insertLink(&mol.m, r.n, r.h, 1);
  r.res = insertResidue(&mol.m, name);
  r.res->chain = chain;
  // Sequence numbers start at 1 while index starts at 0, so the third residue stands at x = 7.6
  // and has number 3.
  r.res->seqNo = index + 1;
  r.pep = insertPeptide(&mol.m, PepNameToCode(name), r.res);
  CenterRecord* atoms[5] = {r.n, r.ca, r.c, r.o, r.h};
  EXPECT_EQ(addResidueCenters(r.res, atoms, 5), 0);
  // insertPeptide was given a code and a residue but no atoms, so the backbone pointers are filled
  // in by hand before the peptide functions use the record.
  r.pep->atomN = r.n, r.pep->atomCA = r.ca, r.pep->atomC = r.c, r.pep->atomO = r.o;
  return r;
}

// ALA-GLY-ALA in one chain, with an open valence on the first nitrogen and none on the last
// carbon. Tests that need a C-terminal valence add it themselves.
struct Tripeptide {
  Mol mol;
  ChainRecord* chain;
  std::vector<Residue> r;
  CenterRecord* nTermValence;
  Tripeptide() {
    chain = insertChain(&mol.m, 1, nullptr);
    for (int i = 0; i < 3; ++i) r.push_back(addResidue(mol, i == 1 ? "GLY" : "ALA", i, chain));
    // Peptide bonds run from the carbon of one residue to the nitrogen of the next; without them
    // the three would be separate pieces with no neighbours.
    insertLink(&mol.m, r[0].c, r[1].n, 1);
    insertLink(&mol.m, r[1].c, r[2].n, 1);
    // The head is set by hand to the N-terminal residue, where numbering along the chain begins.
    chain->head = r[0].res;
    nTermValence = insertAtom(&mol.m, nullptr, 1, 1, 1, -1.0, -0.5, 0);
    insertLink(&mol.m, r[0].n, nTermValence, 1);
    addSingleResidueCenter(r[0].res, nTermValence);
  }
};

TEST(Chains, LabelsNumbersAndTheNextFreeChain) {
  Mol mol;
  struct Case {
    int number;
    // Numbers 1 to 26 are single letters. Above that the number is written in base 26 with A as 0:
    // 27 = 1 * 26 + 1 is BB, 52 = 2 * 26 + 0 is CA, and 675 = 25 * 26 + 25 is ZZ.
    const char* label;
  } cases[] = {{1, "A"}, {26, "Z"}, {27, "BB"}, {52, "CA"}, {675, "ZZ"}};
  for (const Case& c : cases) EXPECT_STREQ(insertChain(&mol.m, c.number, nullptr)->label, c.label);
  Mol other;
  insertChain(&other.m, 1, nullptr);
  insertChain(&other.m, 3, nullptr);
  // With 1 and 3 taken the gap at 2 is used, not the number after the highest.
  EXPECT_EQ(GetNextUnusedChain(&other.m)->number, 2);
  EXPECT_STREQ(insertChain(&other.m, 9, "ABCDEFGHIJKL")->label, "ABCDEFGHI");  // cut to nine
  // An unknown label makes FindChainByLabel add a chain, while the NoCreate form answers with
  // null.
  EXPECT_EQ(FindChainByLabel(&other.m, "Q")->number, other.m.chainCount);
  EXPECT_EQ(FindChainByLabelNoCreate(&other.m, "nope"), nullptr);
}

TEST(Residues, WalksAlongTheChainAndRenumbers) {
  Tripeptide t;
  EXPECT_EQ(GetNextResidue(t.r[0].res), t.r[1].res);
  EXPECT_EQ(GetPrevResidue(t.r[2].res), t.r[1].res);
  EXPECT_EQ(GetNextResidue(t.r[2].res), nullptr);
  EXPECT_EQ(FindChainHead(t.r[2].res), t.r[0].res);
  // Renumbering keeps the head's number and counts on from it: 10 gives 11 and 12, and 13 becomes
  // the next free number.
  t.r[0].res->seqNo = 10;
  RenumberResidues(t.chain);
  EXPECT_EQ(t.r[1].res->seqNo, 11);
  EXPECT_EQ(t.r[2].res->seqNo, 12);
  EXPECT_EQ(t.chain->nextSeqNo, 13);
  // A residue of another chain ends the numbering.
  t.r[2].res->chain = insertChain(&t.mol.m, 2, nullptr);
  t.r[0].res->seqNo = 1;
  // With the last residue in another chain the walk stops after two, numbered 1 and 2. The next
  // free number is 3, and the foreign residue keeps its 12.
  RenumberResidues(t.chain);
  EXPECT_EQ(t.r[2].res->seqNo, 12);
  EXPECT_EQ(t.chain->nextSeqNo, 3);
  EXPECT_EQ(GetPepLabel(t.r[1].pep), std::string("GLY"));
  // The neighbour across the carbon is the following residue, the one across the nitrogen the
  // preceding residue.
  EXPECT_EQ(GetCarbonNeighbor(t.r[0].pep), t.r[1].pep);
  EXPECT_EQ(GetNitrogenNeighbor(t.r[1].pep), t.r[0].pep);
}

TEST(Residues, OpenValencesAreListedWithoutPointingBack) {
  Tripeptide t;
  // The five atoms from addResidue plus the open valence on the nitrogen.
  EXPECT_EQ(t.r[0].res->atomCount, 6);
  EXPECT_EQ(t.nTermValence->residue, nullptr);
  EXPECT_EQ(GetNitrogenValence(t.r[0].pep), t.nTermValence);
  EXPECT_EQ(GetNitrogenValence(t.r[1].pep), nullptr);  // N between CA and the previous C
  // An empty list is refused with an error code and not accepted as a call that does nothing.
  EXPECT_EQ(addResidueCenters(t.r[0].res, nullptr, 0), -50);
}

TEST(Residues, LosingABackboneAtomOrBondDropsThePeptideRecord) {
  Tripeptide t;
  CenterRecord* cb = t.mol.atom(6, 4, "CB", 5.2, 1.4, 0.5);
  insertLink(&t.mol.m, t.r[1].ca, cb, 1);
  addSingleResidueCenter(t.r[1].res, cb);
  // A side-chain atom can leave without harm to the peptide record; it merely loses its residue
  // pointer. Taking CA out afterwards removes part of the backbone and turns the residue into kind
  // other.
  removeCenterFromResidue(t.r[1].res, cb);
  EXPECT_EQ(t.r[1].res->kind, kResiduePeptide);
  EXPECT_EQ(cb->residue, nullptr);
  removeCenterFromResidue(t.r[1].res, t.r[1].ca);
  EXPECT_EQ(t.r[1].res->kind, kResidueOther);
  EXPECT_EQ(t.r[1].res->record, nullptr);
  // The residue itself remains; it is the peptide record that disappears, leaving two of three.
  EXPECT_EQ(t.mol.m.peptideCount, 2);
  // Breaking the C=O bond with the bond editor leaves the residue untyped as well.
  EXPECT_EQ(IsValidPeptide(t.r[2].pep), 1);
  ASSERT_EQ(breakBond(&t.mol.m, GetLink(t.r[2].c, t.r[2].o)), 0);
  EXPECT_EQ(t.r[2].res->kind, kResidueOther);
  // Names are looked up without regard to case, and an unknown name gives -1, so 0 cannot be read
  // as not found.
  EXPECT_EQ(PepNameToCode("gly"), 1);
  EXPECT_EQ(PepNameToCode("UNK"), -1);
}

// removeResidue takes away the record and keeps the atoms, in contrast to deleteResidue. The chain
// lasts as long as one residue is left in it.
TEST(Residues, RemovingTheLastResidueOfAChainRemovesTheChain) {
  Tripeptide t;
  removeResidue(&t.mol.m, t.r[2].res);
  EXPECT_EQ(t.mol.m.chainCount, 1);
  EXPECT_EQ(t.r[2].n->residue, nullptr);  // the atoms it listed no longer point at it
  removeResidue(&t.mol.m, t.r[1].res);
  removeResidue(&t.mol.m, t.r[0].res);
  EXPECT_EQ(t.mol.m.chainCount, 0);
  EXPECT_EQ(t.mol.m.residueCount, 0);
}

TEST(Residues, DeletingAResidueDeletesItsAtomsAndLeavesOpenValencesOnItsNeighbours) {
  Tripeptide t;
  // Taken before the deletion, because the expected count is relative: five atoms less and two
  // open valences more.
  const int before = t.mol.m.mainStructure->centerCount;
  ASSERT_EQ(deleteResidue(t.r[1].res), 0);
  EXPECT_EQ(t.mol.m.residueCount, 2);
  // Five atoms of the middle residue go; its former neighbours C and N each get an open valence.
  EXPECT_EQ(t.mol.m.mainStructure->centerCount, before - 5 + 2);
  EXPECT_NE(GetCarbonValence(t.r[0].pep), nullptr);
  // The first residue's carbon now ends in an open valence, so the walk finds no following residue
  // although another one is still in the molecule.
  EXPECT_EQ(GetNextResidue(t.r[0].res), nullptr);
}

TEST(Residues, RibbonDisplayHalvesFallBackToTheMolecule) {
  Tripeptide t;
  t.mol.m.mainStructure->display.modelOptions = 0x40000;
  // The residue sets just the low half of its display word. The high half is empty and comes from
  // the molecule's options, so 0x1 and 0x40000 combine to 0x40001.
  t.r[0].res->ribbonDisplay = 0x1;
  EXPECT_EQ(GetResDisplayModel(t.r[0].res), 0x40001u);
}

TEST(Peptides, PsiAndPhiAreSetOnTheOpenValences) {
  Tripeptide t;
  // The C-terminal residue's carbon gets an open valence in place of the next residue.
  CenterRecord* xc = insertAtom(&t.mol.m, nullptr, 1, 1, 1, 10.6, -0.2, 0.9);
  insertLink(&t.mol.m, t.r[2].c, xc, 1);
  Residue& end = t.r[0];
  CenterRecord* xcEnd = insertAtom(&t.mol.m, nullptr, 1, 1, 1, 3.0, 0.4, -0.9);
  // Residue 0 as a template copy: it needs open valences at both ends.
  removeLink(&t.mol.m, GetLink(end.c, t.r[1].n));
  // The open valence takes the place of the next residue's nitrogen, so psi can be measured as N,
  // CA, C and this valence.
  insertLink(&t.mol.m, end.c, xcEnd, 1);
  // Signed dihedral angle in degrees about the bond from b to c, computed here independently of
  // the library so that the test does not rely on the code it checks.
  auto dihedral = [](const CenterRecord* a, const CenterRecord* b, const CenterRecord* c,
                     const CenterRecord* d) {
    const double b1[3] = {b->x - a->x, b->y - a->y, b->z - a->z},
                 b2[3] = {c->x - b->x, c->y - b->y, c->z - b->z},
                 b3[3] = {d->x - c->x, d->y - c->y, d->z - c->z};
    // n1 and n2 are the normals of the planes a-b-c and b-c-d; the dihedral is the angle between
    // them.
    const double n1[3] = {b1[1] * b2[2] - b1[2] * b2[1], b1[2] * b2[0] - b1[0] * b2[2],
                          b1[0] * b2[1] - b1[1] * b2[0]};
    const double n2[3] = {b2[1] * b3[2] - b2[2] * b3[1], b2[2] * b3[0] - b2[0] * b3[2],
                          b2[0] * b3[1] - b2[1] * b3[0]};
    const double m[3] = {n1[1] * n2[2] - n1[2] * n2[1], n1[2] * n2[0] - n1[0] * n2[2],
                         n1[0] * n2[1] - n1[1] * n2[0]};
    const double nb = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
    // The first argument is proportional to the sine and carries the sign, the second to the
    // cosine. The lengths of both normals are common factors and cancel, so just the axis length
    // has to be divided out.
    return std::atan2((m[0] * b2[0] + m[1] * b2[1] + m[2] * b2[2]) / nb,
                      n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]) *
           180 / M_PI;
  };
  // Psi comes first and phi second, against the usual spoken order: 120 is checked about CA-C and
  // -60 about N-CA.
  PeptideSetPsiPhi(end.pep, 120.0, -60.0);
  EXPECT_NEAR(dihedral(end.n, end.ca, end.c, xcEnd), 120.0, 1e-9);
  EXPECT_NEAR(dihedral(t.nTermValence, end.n, end.ca, end.c), -60.0, 1e-9);
  // A proline keeps its phi.
  end.pep->code = 20;
  // Recorded before the call, so the comparison shows that the requested 75 is ignored while psi
  // still moves to -40.
  const double phi = dihedral(t.nTermValence, end.n, end.ca, end.c);
  PeptideSetPsiPhi(end.pep, -40.0, 75.0);
  EXPECT_NEAR(dihedral(end.n, end.ca, end.c, xcEnd), -40.0, 1e-9);
  EXPECT_NEAR(dihedral(t.nTermValence, end.n, end.ca, end.c), phi, 1e-9);
}

TEST(Peptides, ACopyOfAResidueHasItsOwnAtomsBondsAndRecord) {
  Tripeptide t;
  Mol target;
  PeptideRecord* copy = PeptideCopy(&target.m, t.r[1].pep);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->code, 1);
  // The middle residue has no open valences, so its copy has just the five atoms from addResidue.
  EXPECT_EQ(copy->residue->atomCount, 5);
  // These are N-CA, CA-C, C-O and N-H. The two peptide bonds lead to atoms outside the residue and
  // are not copied.
  EXPECT_EQ(target.m.mainStructure->linkCount, 4);  // the bonds among the residue's atoms
  EXPECT_EQ(IsValidPeptide(copy), 1);
  EXPECT_EQ(copy->atomN->molecule, &target.m);
  // The copy must leave the source's scratch field at zero, since other routines such as
  // MatchFragment use the same field.
  EXPECT_EQ(t.r[1].n->scratchIndex, 0);
}

TEST(CenterGroups, EditingAndCopying) {
  Mol mol;
  CenterRecord* a = mol.atom(6, 4, nullptr, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 4, nullptr, 1.5, 0, 0);
  CenterRecord* c = mol.atom(8, 3, nullptr, 2.2, 1, 0);
  insertLink(&mol.m, a, b, 1);
  insertLink(&mol.m, b, c, 2);
  // The group starts as null and is created by the first CenterGroupAdd, which is why the address
  // of the pointer is passed.
  CenterGroup* g = nullptr;
  CenterGroupAdd(&g, a);
  CenterGroupAdd(&g, c);
  // Inserting at 1 moves c up, giving a, b, c; the checks on the copy rely on this order.
  CenterGroupCenterInsertAtIndex(g, b, 1);
  CenterGroupCenterInsertAtIndex(g, a, 3);  // index equal to the count: nothing
  ASSERT_EQ(g->count, 3);
  EXPECT_EQ(g->atoms[1], b);
  Mol other;
  CenterGroup* copy = AppendCenterGroup(g, &other.m);
  ASSERT_EQ(copy->count, 3);
  EXPECT_EQ(other.m.mainStructure->linkCount, 2);
  // The copy keeps the order of the atoms, so its entries 1 and 2 are the partners of b and c and
  // carry their double bond.
  EXPECT_EQ(GetLink(copy->atoms[1], copy->atoms[2])->type, 2);
  CenterGroupCenterDelete(g, b);
  EXPECT_EQ(g->count, 2);
  int v = 7;
  ObjectCollectionAdd({5, &v}, &g->objects);
  ObjectCollectionAdd({4, &v}, &g->objects);
  ObjectCollectionAdd({5, &v}, &g->objects);
  // The cursor remembers where the next search continues. It passes over the entry of type 4, and
  // when nothing is left the call returns null and sets it back to 0, ready for a new pass.
  int cursor = 0;
  EXPECT_EQ(GetNextObjectByType(&g->objects, 5, &cursor), &v);
  EXPECT_EQ(GetNextObjectByType(&g->objects, 5, &cursor), &v);
  EXPECT_EQ(GetNextObjectByType(&g->objects, 5, &cursor), nullptr);
  EXPECT_EQ(cursor, 0);
  // Disposal takes the address of the pointer so that it can set it to null as well.
  DisposeCenterGroup(&g);
  DisposeCenterGroup(&copy);
  EXPECT_EQ(g, nullptr);
}

TEST(Nucleotides, LettersAndValidity) {
  struct Case {
    const char* text;
    // Exactly one letter in either case is accepted, with an optional leading plus; longer, empty
    // or unknown text gives -1.
    int code;
  } cases[] = {{"A", 1}, {"g", 2}, {"+T", 3}, {"C", 4}, {"u", 5}, {"AT", -1}, {"", -1}, {"X", -1}};
  for (const Case& c : cases) EXPECT_EQ(NucLetterToCode(c.text), c.code) << c.text;
  Mol mol;
  ResidueRecord* r = insertResidue(&mol.m, "A");
  NucleotideRecord* n = insertNucleotide(&mol.m, "A", r);
  EXPECT_EQ(n->code, 1);
  EXPECT_EQ(r->kind, kResidueNucleotide);
  // The record has a code but no atoms yet, which is not enough for a valid nucleotide.
  EXPECT_EQ(IsValidNucleotide(n), 0);
}

}  // namespace

namespace {

// Loads the amino acid templates for the length of one test. Their atoms live in lib, while the
// table of groups is shared state outside it, so both need releasing.
struct Templates {
  MoleculeRecord lib{};
  Templates() {
    EXPECT_EQ(initMolecule(&lib, 1), 0);
    LoadPeptides(&lib);
  }
  ~Templates() {
    // The table goes first, while the atoms that its groups list still exist.
    freePeptideTemplates();
    freeMoleculeData(&lib);
  }
  // Objects of type 5 in a template group are peptide records, which makes the cast valid. Slots
  // count from 1, as slot 0 holds no template.
  const PeptideRecord* record(int slot) const {
    return static_cast<const PeptideRecord*>(GetFirstObjectByType(&peptideTemplates()[slot]->objects, 5));
  }
};

TEST(AminoTemplates, TwentyThreeTemplatesWithTheirBackboneAndSaneGeometry) {
  Templates t;
  // Entry 0 is a placeholder, so the index equals the slot. The counts include the open valences
  // at both ends: glycine in slot 1 has 7 atoms of its own and 2 valences, making 9.
  const int atoms[24] = {0,  9,  12, 18, 21, 21, 13, 16, 13, 19, 22, 23,
                         26, 15, 16, 18, 19, 25, 19, 23, 16, 14, 17, 26};
  int total = 0;
  for (int slot = 1; slot < kPeptideTemplateSlots; ++slot) {
    SCOPED_TRACE(slot);
    const CenterGroup* g = peptideTemplates()[slot];
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->count, atoms[slot]);
    total += g->count;
    const PeptideRecord* p = t.record(slot);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(IsValidPeptide(p), 1);
    EXPECT_STREQ(p->atomCA->shortLabel, "CA");
    EXPECT_EQ(p->code, PepNameToCode(GetPepLabel(p)));
    // Open valences at both ends, listed but without a residue pointer.
    EXPECT_NE(GetCarbonValence(p), nullptr);
    // Proline's N already has two heavy neighbours: its open valence does not count as the end.
    EXPECT_EQ(GetNitrogenValence(p) != nullptr, slot != 20);
    EXPECT_EQ(GetCarbonValence(p)->residue, nullptr);
    for (int i = 0; i < g->count; ++i)
      for (int k = 0; k < g->atoms[i]->linkCount; ++k) {
        const LinkRecord* l = g->atoms[i]->links[k];
        // Wide limits that admit bonds to hydrogen near 1.0 as well as carbon-sulfur bonds near
        // 1.8, but reject a misplaced atom.
        EXPECT_GT(l->length, 0.9f) << g->atoms[i]->shortLabel;
        EXPECT_LT(l->length, 1.9f) << g->atoms[i]->shortLabel;
      }
  }
  // The library holds the atoms of the templates and nothing else, so a leftover atom from
  // building them would show here.
  EXPECT_EQ(t.lib.mainStructure->centerCount, total);
  // Glycine stands at its own coordinates; the others share its backbone.
  EXPECT_NEAR(t.record(1)->atomN->x, -0.899931669, 1e-6);
  EXPECT_NEAR(t.record(12)->atomN->x, -0.899931669, 1e-6);
  EXPECT_EQ(PepNameToCode("ASP"), t.record(21)->code);
}

TEST(AminoTemplates, ResiduesOfAJoinedDipeptideArePerceived) {
  Templates t;
  Mol mol;
  PeptideRecord* ala = PeptideCopy(&mol.m, t.record(2));
  PeptideRecord* gly = PeptideCopy(&mol.m, t.record(1));
  ASSERT_TRUE(ala && gly);
  // Moves glycine aside, since both templates share the same backbone coordinates and the copies
  // would otherwise lie on top of each other.
  for (int i = 0; i < gly->residue->atomCount; ++i) gly->residue->atoms[i]->x += 5.0;
  // The link is requested between the two open valences, not between C and N; the walk on the next
  // line confirms that the residues are joined.
  ASSERT_EQ(makeLink(&mol.m, GetCarbonValence(ala), GetNitrogenValence(gly)), 0);
  EXPECT_EQ(GetNextResidue(ala->residue), gly->residue);
  // Forget the residues, keep the atoms, and perceive them again.
  removeResidue(&mol.m, ala->residue);
  removeResidue(&mol.m, gly->residue);
  ASSERT_EQ(mol.m.residueCount, 0);
  FindPeptides(&mol.m);
  ASSERT_EQ(mol.m.residueCount, 2);
  ASSERT_EQ(mol.m.chainCount, 1);
  // The new records are reached through the chain, whose head must be the N-terminal residue,
  // alanine.
  const ResidueRecord* first = mol.m.chains[0]->head;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "ALA");
  EXPECT_EQ(first->seqNo, 1);
  EXPECT_EQ(GetNextResidue(first)->seqNo, 2);
  EXPECT_EQ(mol.m.chains[0]->nextSeqNo, 3);
  const PeptideRecord* p = static_cast<const PeptideRecord*>(first->record);
  // The full label is built from chain, residue name with number, and atom name. The doubled
  // backslash in the literal is a single character in the label.
  EXPECT_STREQ(p->atomCA->label, "A:ALA1\\CA");
  // Already peptides: nothing new.
  FindPeptides(&mol.m);
  EXPECT_EQ(mol.m.residueCount, 2);
}

}  // namespace

namespace {

TEST(Nucleotides, NeighboursAcrossThePhosphate) {
  Mol mol;
  CenterRecord* o3 = mol.atom(8, 4, "O3*", 0, 0, 0);
  CenterRecord* p = mol.atom(15, 4, "P", 1.6, 0, 0);
  CenterRecord* o1p = mol.atom(8, 3, "O1P", 2.2, 1.3, 0);
  CenterRecord* o2p = mol.atom(8, 3, "O2P", 2.2, -1.3, 0);
  CenterRecord* o5 = mol.atom(8, 4, "O5*", 2.4, 0, 1.4);
  insertLink(&mol.m, o3, p, 1);
  // The two outer phosphate oxygens share their double bond, so both links have type 5 instead of
  // one single and one double.
  insertLink(&mol.m, p, o1p, 5);
  insertLink(&mol.m, p, o2p, 5);
  insertLink(&mol.m, p, o5, 1);
  ResidueRecord* r1 = insertResidue(&mol.m, "A");
  ResidueRecord* r2 = insertResidue(&mol.m, "G");
  NucleotideRecord* n1 = insertNucleotide(&mol.m, "A", r1);
  NucleotideRecord* n2 = insertNucleotide(&mol.m, "G", r2);
  // The boundary between nucleotides is the O3*-P bond: O3* belongs to the first residue, the
  // phosphorus and its other oxygens to the second.
  addSingleResidueCenter(r1, o3);
  CenterRecord* second[4] = {p, o1p, o2p, o5};
  addResidueCenters(r2, second, 4);
  n1->atomO3 = o3;
  n2->atomP = p, n2->atomO1P = o1p, n2->atomO2P = o2p, n2->atomO5 = o5;
  // From the phosphorus the search leads back to the preceding nucleotide, from O3* on to the
  // following one.
  EXPECT_EQ(GetPhosphorusNeighbor(n2), n1);
  EXPECT_EQ(GetOxygenNeighbor(n1), n2);
  EXPECT_EQ(IsValidNucleotide(n2), 0);  // no O3* of its own yet
  // A copy carries its record's atoms.
  Mol other;
  NucleotideRecord* copy = NucleotideCopy(&other.m, n2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->code, 2);
  EXPECT_STREQ(copy->atomP->shortLabel, "P");
  // Three of the four bonds are copied; the one to O3* ends in the first residue and is left out.
  EXPECT_EQ(other.m.mainStructure->linkCount, 3);
}

}  // namespace
