// The pick modes' collection: bonds standing for their atoms, take-backs, filters and kinds.
#include <gtest/gtest.h>

#include <cstdio>

#include "qv/builder/measure.h"
#include "qv/builder/pick_modes.h"

using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PlaneRecord;
using qv::molecule::kCenterFrozen;
using qv::molecule::kConstraintDistance;

using namespace qv::builder;

namespace {

// Five carbons in a zigzag, where b[i] joins c[i] and c[i+1], plus an open valence fv bonded to
// c[0]. The tests rely on this numbering to know which atoms a bond stands for. Picks hold raw
// pointers into m, so each test declares its Chain before its stacks, and the stacks are destroyed
// before the atoms are freed.
struct Chain {
  MoleculeRecord m{};
  CenterRecord* c[5];
  LinkRecord* b[4];
  CenterRecord* fv;
  Chain() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and cannot
    // be used in a constructor.
    EXPECT_EQ(initMolecule(&m, 1), 0);
    for (int i = 0; i < 5; ++i) c[i] = insertAtom(&m, nullptr, 6, 4, 0, 1.5 * i, (i % 2) * 0.9, 0);
    for (int i = 0; i < 4; ++i) b[i] = insertLink(&m, c[i], c[i + 1], 1);
    fv = insertAtom(&m, nullptr, 1, 1, 1, -1, 0, 0);
    insertLink(&m, c[0], fv, 1);
  }
  ~Chain() { freeMoleculeData(&m); }
  BuildPick bond(int i) { return {kObjectBond, b[i], 0}; }
  BuildPick atom(CenterRecord* a) { return {kObjectAtom, a, 0}; }
};

// Reduces a stack to its object pointers in pick order, so one comparison checks both the members
// and their sequence.
std::vector<void*> objects(const PickStack& s) {
  std::vector<void*> out;
  for (const BuildPick& p : s.items) out.push_back(p.object);
  return out;
}

TEST(PickModes, BondsPickChainsOfAtoms) {
  Chain w;
  PickStack s;
  ASSERT_EQ(handlePickMode(s, w.bond(1), kModeAngle, 0), 1);
  EXPECT_EQ(objects(s), (std::vector<void*>{w.c[1], w.c[2]}));
  ASSERT_EQ(handlePickMode(s, w.bond(0), kModeAngle, 0), 1);  // shares c1: the shared atom goes in the middle
  // The stack held c1, c2 and bond 0 joins c0 and c1, so the pair is turned round before c0 is
  // added. That leaves c1, the vertex of the angle, between its two ends.
  EXPECT_EQ(objects(s), (std::vector<void*>{w.c[2], w.c[1], w.c[0]}));
  EXPECT_TRUE(pickComplete(s, kModeAngle));
  EXPECT_EQ(handlePickMode(s, w.bond(3), kModeAngle, 0), 0);  // touches nothing picked
  EXPECT_EQ(handlePickMode(s, w.bond(0), kModeAngle, 0), 1);  // the last bond again: taken back
  // Only c0 goes, since c1 also belongs to the bond picked earlier. The turned order stays, with
  // c2 before c1.
  EXPECT_EQ(objects(s), (std::vector<void*>{w.c[2], w.c[1]}));
  EXPECT_EQ(handlePickMode(s, w.bond(1), kModeAngle, 0), 1);  // with two atoms both go
  EXPECT_TRUE(s.items.empty());
  // Taking an atom back must clear the mark on the atom itself as well as its stack entry.
  EXPECT_EQ(w.c[1]->pickMark, nullptr);

  PickStack d;
  // In chain order each new bond shares the last stacked atom, so nothing is turned: c0 c1, then
  // c2, then c3.
  for (int i : {0, 1, 2}) ASSERT_EQ(handlePickMode(d, w.bond(i), kModeDihedral, 0), 1);
  EXPECT_EQ(objects(d), (std::vector<void*>{w.c[0], w.c[1], w.c[2], w.c[3]}));
  EXPECT_TRUE(pickComplete(d, kModeDihedral));
}

TEST(PickModes, KindsFiltersAndRepeatedAtoms) {
  Chain w;
  PickStack s;
  ASSERT_EQ(handlePickMode(s, w.atom(w.c[0]), kModeDistance, 0), 1);
  // After an atom, bonds, planes and constraints are no longer taken.
  EXPECT_EQ(handlePickMode(s, w.bond(2), kModeDistance, 0), 0);
  PlaneRecord plane{};
  EXPECT_EQ(handlePickMode(s, BuildPick{kObjectPlane, &plane, 0}, kModeDistance, 0), 0);
  // Picked atoms need not be neighbours; c0 and c3 are three bonds apart.
  EXPECT_EQ(handlePickMode(s, w.atom(w.c[3]), kModeDistance, 0), 1);
  EXPECT_TRUE(pickComplete(s, kModeDistance));

  PickStack p;  // Define Point: repeating the last atom ends the pick with all stacked
  for (int i : {0, 1, 2}) handlePickMode(p, w.atom(w.c[i]), kModeDefinePoint, 0);
  EXPECT_FALSE(pickComplete(p, kModeDefinePoint));
  handlePickMode(p, w.atom(w.c[2]), kModeDefinePoint, 0);
  EXPECT_TRUE(pickComplete(p, kModeDefinePoint));
  // The repeated c2 only ends the pick and is not stacked a fourth time. In the angle mode above,
  // a repeated bond is taken back instead.
  EXPECT_EQ(p.items.size(), 3u);

  PickStack b;  // Break Bond takes only bonds without open valences; Search Database only open valences
  EXPECT_EQ(handlePickMode(b, BuildPick{kObjectBond, w.fv->links[0], 0}, kModeBreakBond, 0), 0);
  EXPECT_EQ(handlePickMode(b, w.bond(1), kModeBreakBond, 0), 1);
  EXPECT_TRUE(pickComplete(b, kModeBreakBond));
  PickStack q;
  // A return of 1 means the click was accepted, not that the stack grew, so a caller has to look
  // at the items as well.
  EXPECT_EQ(handlePickMode(q, w.atom(w.c[1]), kModeSearchDatabase, 0), 1);
  EXPECT_TRUE(q.items.empty());  // taken, not stacked
  EXPECT_EQ(handlePickMode(q, w.atom(w.fv), kModeSearchDatabase, 0), 1);
  EXPECT_EQ(q.items.size(), 1u);
}

// Each round fills the stack with handlePickMode and hands it to HandlePickResult, which writes
// the display and empties the stack. The same s and d therefore serve one mode after another, and
// the order of the rounds matters because the constraint and the flags stay on the molecule.
TEST(PickModes, ResultsShowTheMeasurementAndToggleMarks) {
  Chain w;
  PickStack s;
  handlePickMode(s, w.atom(w.c[0]), kModeDistance, 0);
  handlePickMode(s, w.atom(w.c[1]), kModeDistance, 0);
  PickResultDisplay d;
  ASSERT_EQ(HandlePickResult(s, &w.m, kModeDistance, false, &d), 1);
  char text[32];
  // The atoms differ by 1.5 in x and 0.9 in y, so the distance is the root of 3.06 and the text is
  // 1.749.
  std::snprintf(text, sizeof text, "%.3f", GetCenterDistance(w.c[0], w.c[1]));
  EXPECT_EQ(d.answer, text);
  EXPECT_EQ(d.unit, "Angstroms");
  EXPECT_EQ(d.editState, 2);
  EXPECT_TRUE(d.constrainButton);
  EXPECT_EQ(d.constrained, 0);
  // The measured atoms are kept in s.measured although the stack itself has been emptied.
  EXPECT_EQ(s.measured.e[1].object, w.c[1]);
  EXPECT_TRUE(s.items.empty());
  insertConstraint(&w.m, 0, kConstraintDistance, w.c[0], w.c[1], nullptr, nullptr, 1.7, 1.7, 0, 1);
  handlePickMode(s, w.atom(w.c[0]), kModeDistance, 0);
  handlePickMode(s, w.atom(w.c[1]), kModeDistance, 0);
  // Two things differ from the first result: the pair now has a constraint, which sets
  // constrained, and the document is read-only, which lowers editState from 2 to 1.
  HandlePickResult(s, &w.m, kModeDistance, true, &d);  // a read-only document
  EXPECT_EQ(d.constrained, 1);
  EXPECT_EQ(d.editState, 1);
  EXPECT_FALSE(d.constrainButton);

  for (int i : {0, 1}) handlePickMode(s, w.bond(i), kModeAngle, 0);
  HandlePickResult(s, &w.m, kModeAngle, false, &d);
  EXPECT_EQ(d.unit, "degrees");
  // The point must be the last character but one. These coordinates give about 118.07 degrees, so
  // "118.1" has size 5 and its point at index 3.
  EXPECT_EQ(d.answer.find('.'), d.answer.size() - 2);  // printed with one decimal

  handlePickMode(s, w.atom(w.c[2]), kModeFreeze, 0);
  HandlePickResult(s, &w.m, kModeFreeze, false, &d);
  // The same pick and result sets the flag the first time and clears it the second.
  EXPECT_TRUE(w.c[2]->flags & kCenterFrozen);
  handlePickMode(s, w.atom(w.c[2]), kModeFreeze, 0);
  HandlePickResult(s, &w.m, kModeFreeze, false, &d);
  EXPECT_FALSE(w.c[2]->flags & kCenterFrozen);
}

TEST(PickModes, DefineFoldAndReactionResultsActOnTheMolecule) {
  Chain w;
  PickStack s;
  PickResultDisplay d;
  // Define Point, Ligand, Plane: the stacked atoms, the last repeated to end.
  struct Define {
    int mode;
    // Running totals, not the effect of one row: the rows share one molecule that starts with six
    // atoms, the carbons and fv. The point stays counted in the later rows, and the ligand row
    // adds the seventh atom, so reordering the rows would break these numbers.
    int points, planes, atoms;
  } cases[] = {{kModeDefinePoint, 1, 0, 6}, {kModeDefinePlane, 1, 1, 6}, {kModeDefineLigand, 1, 1, 7}};
  for (const Define& c : cases) {
    for (int i : {0, 1, 2, 2}) handlePickMode(s, w.atom(w.c[i]), c.mode, 0);
    ASSERT_TRUE(pickComplete(s, c.mode)) << c.mode;
    EXPECT_EQ(HandlePickResult(s, &w.m, c.mode, false, &d), 1) << c.mode;
    EXPECT_TRUE(s.items.empty()) << c.mode;
    EXPECT_EQ(w.c[2]->pickMark, nullptr) << c.mode;
    EXPECT_EQ(w.m.pointCount, c.points) << c.mode;
    EXPECT_EQ(w.m.planeCount, c.planes) << c.mode;
    EXPECT_EQ(w.m.mainStructure->centerCount, c.atoms) << c.mode;
  }
  // Alter Conformations: a click shows the bond's folds, a double click turns three on and then off.
  const int mode = kModeAlterConformations;
  handlePickMode(s, w.bond(1), mode, 0);
  ASSERT_TRUE(pickComplete(s, mode));
  HandlePickResult(s, &w.m, mode, false, &d);
  EXPECT_EQ(d.answer, "0");
  EXPECT_EQ(d.unit, "folds");
  EXPECT_EQ(d.editState, 2);
  // A single click only reports; no fold record may appear until the double click, which is the
  // final true argument below.
  EXPECT_EQ(findFold(&w.m, w.c[1], w.c[2]), nullptr);
  handlePickMode(s, w.bond(1), mode, 0);
  HandlePickResult(s, &w.m, mode, false, &d, 0, true);
  EXPECT_EQ(d.answer, "3");
  EXPECT_EQ(w.b[1]->foldCount, 3);
  ASSERT_NE(findFold(&w.m, w.c[1], w.c[2]), nullptr);
  handlePickMode(s, w.bond(1), mode, 0);
  HandlePickResult(s, &w.m, mode, true, &d, 0, true);
  // Turning the folds off shows 1, not the 0 shown before any were set, and the fold record is
  // gone again.
  EXPECT_EQ(d.answer, "1");
  EXPECT_EQ(d.editState, 1);  // read-only
  EXPECT_EQ(findFold(&w.m, w.c[1], w.c[2]), nullptr);
  // Transition: the first pick starts an arrow, the second ends it.
  handlePickMode(s, w.atom(w.c[0]), kModeTransition, 0);
  ASSERT_TRUE(pickComplete(s, kModeTransition));
  EXPECT_EQ(HandlePickResult(s, &w.m, kModeTransition, false, &d), 1);
  ASSERT_NE(w.m.transitions, nullptr);
  EXPECT_EQ(w.m.transitions->source1, w.c[0]);
  // A destKind of 0 marks an arrow that has a source but no end yet.
  EXPECT_EQ(w.m.transitions->destKind, 0);
  handlePickMode(s, w.bond(3), kModeTransition, 0);
  EXPECT_EQ(HandlePickResult(s, &w.m, kModeTransition, false, &d), 1);
  EXPECT_EQ(w.m.transitions->destKind, 8);
  // The second pick completed the waiting arrow instead of starting another.
  EXPECT_EQ(NumberOfTransitions(&w.m), 1);
}

}  // namespace
