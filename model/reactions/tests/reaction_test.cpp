// Reaction transitions: the code, the bond-order rewrite, arrows from labels, and the template
// search against a seeded database (exact, near and no match).
#include <cmath>
#include <cstring>

#include "qv/toolkit/stereo.h"
#include "qv/reactions/reaction.h"
#include "qv/reactions/tsdb.h"
#include "reaction_fixture.h"

using qv::reactions::C_finishReaction;
using qv::reactions::C_startReaction;
using qv::reactions::PendingReaction;
using qv::reactions::T_bondLengthGuess;
using qv::reactions::applyTransition;
using qv::reactions::genTransition;
using qv::reactions::getConstraint;
using qv::reactions::getTransitionCode;
using qv::reactions::kMaxTransitions;
using qv::toolkit::C_bond;
using qv::toolkit::C_constraint;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;

using namespace qv;

namespace {

// Copies the zero-terminated code with its terminator and frees the array. An empty result
// therefore means that getTransitionCode returned null, since a code of just the terminator would
// give {0}.
std::vector<int> codeOf(const C_mol* m) {
  std::vector<int> out;
  int* c = getTransitionCode(m);
  for (int i = 0; c && (i == 0 || c[i - 1] != 0); ++i) out.push_back(c[i]);
  free(c);
  return out;
}

// Each atom pair of the arrow gives its two atomic numbers, the smaller first: C-H is 1, 6 and H-O
// is 1, 8. The pairs are ordered too, so the reverse arrow, which starts from O-H, gives the same
// code and finds the same templates.
TEST(Transitions, HydrogenTransferCodeInEitherDirection) {
  C_mol* m = hydrogenTransfer();
  EXPECT_EQ(codeOf(m), (std::vector<int>{1, 6, 1, 8, 0}));
  C_setTransition(m, 0, 2, 1, 1, 0);  // the reverse arrow
  EXPECT_EQ(codeOf(m), (std::vector<int>{1, 6, 1, 8, 0}));
  C_mol* none = C_createMolecule(1, 0, 0, 0);
  EXPECT_TRUE(codeOf(none).empty());
  C_freeMolecule(m);
  C_freeMolecule(none);
}

TEST(Transitions, BondOrdersAndConstraints) {
  // Ethene C0=C1 with a carbon C2 near C1: the double bond loses one order, C1-C2 forms.
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  C_setAtom(m, 0, 6, 0, nullptr, 0, 0, 0);
  C_setAtom(m, 1, 6, 0, nullptr, 1.34, 0, 0);
  C_setAtom(m, 2, 6, 0, nullptr, 3.5, 0, 0);
  C_setAtom(m, 3, 1, 0, nullptr, -1, 0, 0);
  addBond(m, 0, 1, 2);
  addBond(m, 0, 3, 1);
  C_setTransition(m, 0, 0, 1, 1, 2);
  // With -1, -1 as its destination the arrow breaks a bond and forms none.
  C_setTransition(m, 1, 0, 3, -1, -1);  // a single bond that breaks
  ASSERT_EQ(applyTransition(m), 1);
  // Type 5 is what a double bond becomes when it gives up a pair; a single bond that breaks and a
  // bond that forms both become type 0.
  EXPECT_EQ(getBond(m, 0, 1)->type, 5);
  ASSERT_NE(getBond(m, 1, 2), nullptr);
  EXPECT_EQ(getBond(m, 1, 2)->type, 0);
  EXPECT_EQ(getBond(m, 0, 3)->type, 0);
  ASSERT_EQ(m->constraintCount, 3);
  const C_constraint* k = getConstraint(m, 1, 0, -1, -1);
  ASSERT_NE(k, nullptr);
  // The partial bond is held midway between the double length, 1.531 * 0.87 = 1.332, and the
  // single length 1.531, so at about 1.431. The pair is asked for as 1, 0 although the arrow names
  // it 0, 1.
  EXPECT_NEAR(k->value, 0.5 * (1.531 * 0.87 + 1.531), 1e-12);
  EXPECT_NEAR(getConstraint(m, 2, 1, -1, -1)->value, 1.531, 1e-12);
  EXPECT_NEAR(getConstraint(m, 0, 3, -1, -1)->value, 1.096, 1e-12);
  // Atoms 0 and 2 are the outer ends of the arrow and have no bond between them, so their distance
  // stays free.
  EXPECT_EQ(getConstraint(m, 0, 2, -1, -1), nullptr);
  C_freeMolecule(m);
}

TEST(Transitions, LengthGuessesBeyondTheTables) {
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  for (int z : {110, 6, 0, 1, 55}) addAtom(m, 0, 0, 0, z);
  // The last field is the bond type, and a triple bond scales the single length by 0.78: cesium to
  // carbon is 2.1 * 0.78 = 1.638.
  const C_bond heavy{0, 1, 0, 1}, dummy{2, 3, 0, 1}, cesium{4, 1, 0, 3};
  EXPECT_DOUBLE_EQ(T_bondLengthGuess(m, &heavy), 2.1) << "element 110 takes the last row";
  EXPECT_DOUBLE_EQ(T_bondLengthGuess(m, &dummy), 0.742) << "element 0 counts as hydrogen";
  EXPECT_DOUBLE_EQ(T_bondLengthGuess(m, &cesium), 2.1 * 0.78);
  C_freeMolecule(m);
}

TEST(Transitions, ArrowsFromLabels) {
  C_mol* m = hydrogenTransfer();
  // Labels are read in groups of four, split at spaces or tabs. The molecule already has an arrow,
  // so a count of 1 shows that the arrows are replaced, not added to.
  EXPECT_EQ(genTransition(m, "C1 H1\tH1  O1"), 1);
  ASSERT_EQ(m->transitionCount, 1);
  EXPECT_EQ(m->transitions[0].d, 2);
  EXPECT_EQ(genTransition(m, "C1 H1 H1 O1 C1"), 0);
  EXPECT_EQ(m->transitionCount, 1) << "the group completed before the end stays";
  // A label that no atom has is not an error; it becomes -1, an absent atom.
  EXPECT_EQ(genTransition(m, "C1 H1 none O1"), 1);
  EXPECT_EQ(m->transitions[0].c, -1);
  std::string many;
  for (int i = 0; i < 21; ++i) many += "C1 H1 H1 O1 ";
  // Groups past kMaxTransitions make the call fail, but those already stored remain.
  EXPECT_EQ(genTransition(m, many.c_str()), 0);
  EXPECT_EQ(m->transitionCount, kMaxTransitions);
  C_freeMolecule(m);
}

TEST(TemplateSearch, ExactTemplateGivesItsCoordinatesAndNoMinimisation) {
  PendingReaction pending;
  SeededDB db(false);
  C_mol* m = hydrogenTransfer();
  // A result of 0 tells the caller that no minimisation is needed: the hydrogen has moved from
  // 1.09 to the template's 1.35 and the oxygen from 2.6 to 2.55.
  EXPECT_EQ(C_startReaction(m, db.path.c_str(), pending), 0);
  EXPECT_STREQ(m->name, "methane H abstraction (Exact)");
  EXPECT_NEAR(m->atoms[1].x, 1.35, 1e-6);
  EXPECT_NEAR(m->atoms[2].x, 2.55, 1e-6);
  EXPECT_EQ(C_finishReaction(m, pending), 0) << "no template kept";
  C_freeMolecule(m);
}

TEST(TemplateSearch, NearTemplateConstrainsThenFreezesTheMatchedAtoms) {
  PendingReaction pending;
  // The extra carbon leaves the template's code unchanged, so the template is still found, but it
  // cannot match exactly.
  SeededDB db(true);
  C_mol* m = hydrogenTransfer();
  ASSERT_EQ(C_startReaction(m, db.path.c_str(), pending), 1);
  EXPECT_STREQ(m->name, "ethane H abstraction");
  const C_constraint* ch = getConstraint(m, 0, 1, -1, -1);
  ASSERT_NE(ch, nullptr);
  EXPECT_NEAR(ch->value, std::hypot(1.35, 0.1), 1e-5) << "the template's C...H distance";
  EXPECT_NE(getConstraint(m, 1, 2, -1, -1), nullptr);
  const double c3 = m->atoms[3].x;
  // The caller minimises under the constraints between the two calls. This one then puts the
  // matched atoms at the template's distances, H to O being hypot(2.55 - 1.35, 0.2 - 0.1) = 1.204,
  // and freezes them.
  ASSERT_EQ(C_finishReaction(m, pending), 1);
  for (int i = 0; i < m->atomCount; ++i)
    EXPECT_EQ(m->atoms[i].frozen, i <= 2 ? 1 : 0) << "frozen: the matched atoms only, " << i;
  EXPECT_NEAR(calcDist(&m->atoms[0], &m->atoms[1]), std::hypot(1.35, 0.1), 1e-4);
  EXPECT_NEAR(calcDist(&m->atoms[1], &m->atoms[2]), std::hypot(1.2, 0.1), 1e-4);
  EXPECT_EQ(m->atoms[3].x, c3) << "unmatched atoms stay for the minimiser";
  EXPECT_EQ(C_finishReaction(m, pending), 0) << "the state is consumed";
  C_freeMolecule(m);
}

TEST(TemplateSearch, NoMatchLeavesTheBondChangesOnly) {
  PendingReaction pending;
  // The template is stored under the code 6, 6, which the transfer's 1, 6, 1, 8 does not match.
  SeededDB db(false, {6, 6, 0});
  C_mol* m = hydrogenTransfer();
  ASSERT_EQ(C_startReaction(m, db.path.c_str(), pending), 1);
  EXPECT_EQ(m->name, nullptr);
  EXPECT_EQ(m->constraintCount, 2);
  EXPECT_EQ(C_finishReaction(m, pending), 0);
  C_mol* again = hydrogenTransfer();
  // At this level a database that cannot be opened gives the same result as one without a match:
  // the breaking C-H and the forming H-O are constrained, and minimisation is still asked for.
  EXPECT_EQ(C_startReaction(again, "/nonexistent/ts.db", pending), 1);
  EXPECT_EQ(again->constraintCount, 2);
  C_freeMolecule(m);
  C_freeMolecule(again);
}

}  // namespace
