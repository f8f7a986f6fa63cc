// Radii in use and their preference domain, energy records, groups, constraints, hydrogen bonds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "qv/chem/elements.h"
#include "model_fixture.h"
#include "qv/molecule/molecule.h"
#include "qv/prefs/prefs.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::EnergyRecord;
using qv::molecule::FoldRecord;
using qv::molecule::GetVDW;
using qv::molecule::GetVDWDefault;
using qv::molecule::GroupMember;
using qv::molecule::GroupRecord;
using qv::molecule::initVDW;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::kConstraintDynamic;
using qv::molecule::LinkRecord;
using qv::molecule::PlaneRecord;
using qv::molecule::PointRecord;
using qv::molecule::SetVDW;
using qv::molecule::theConstraint;
using qv::molecule::tmpConstraint;
using qv::molecule::TransitionRecord;
using qv::molecule::WriteVDWPrefs;

using namespace qv;
using qv::chem::getVdwRadius;

namespace {

struct Mol : EmptyMolecule {
  CenterRecord* atom(int z, double x, double y, double zc) {
    return insertAtom(&m, nullptr, z, 0, 0, x, y, zc);
  }
};

// Plays the user. The fields set by a test decide what is answered, and the questions are kept so
// that their wording can be checked.
class ScriptedHost final : public qvtest::FakeServices {
 public:
  int answer = 1;
  std::string entry;
  bool editable = false;
  std::vector<std::string> questions;
  void alert(const char*, int, int) override {}
  int question(const char* text, const char* info, const char*, const char*) override {
    questions.push_back(std::string(text) + "|" + info);
    return answer;
  }
  // The text is written even when editable is false. A caller that ignored the return value would
  // then read the scripted entry, which is empty by default, in place of its own number.
  bool numericEntry(char* text, int size) override {
    std::snprintf(text, static_cast<size_t>(size), "%s", entry.c_str());
    return editable;
  }
};

TEST(VdwRadii, InUseBuiltInAndTheSharedDomain) {
  // The radii in use are shared by the whole process, so they are reset before the test and again
  // at its end. Otherwise later tests would see carbon at 1.7.
  initVDW();
  EXPECT_EQ(GetVDW(0), 0.0);
  EXPECT_EQ(GetVDW(103), 0.0);
  EXPECT_EQ(GetVDWDefault(-1), 0.0);
  Mol mol;
  // The table has 0 for atomic number 0, yet the atom gets 0.5, so a dummy does not take its
  // radius straight from the table.
  EXPECT_FLOAT_EQ(mol.atom(0, 0, 0, 0)->vdwRadius, 0.5f);  // a dummy
  SetVDW(6, 1.7);
  EXPECT_FLOAT_EQ(mol.atom(6, 1, 0, 0)->vdwRadius, 1.7f);
  // Setting a radius changes the one in use and leaves the built-in one as it was.
  EXPECT_EQ(GetVDWDefault(6), 1.92);
  // The back ends read what the application writes.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-vdw-" + std::to_string(::getpid()));
  // The process id in the directory name keeps test runs at the same time apart. The cache is
  // dropped after the change so that preferences read earlier from another place are not used.
  setenv("QUORVEL_PREFS_DIR", dir.c_str(), 1);
  prefs::resetCache();
  WriteVDWPrefs();
  // Dropped again after writing, so that getVdwRadius has to read what was stored and not what is
  // still in memory.
  prefs::resetCache();
  double r = 0;
  EXPECT_EQ(getVdwRadius(6, &r), 0);
  EXPECT_DOUBLE_EQ(r, 1.7);
  // Oxygen was never set, so it shows that a radius the user left alone comes through as well.
  EXPECT_EQ(getVdwRadius(8, &r), 0);
  EXPECT_DOUBLE_EQ(r, 1.52);
  unsetenv("QUORVEL_PREFS_DIR");
  prefs::resetCache();
  std::filesystem::remove_all(dir);
  initVDW();
}

TEST(Energies, UnitsByFamilyAndSelection) {
  Mol mol;
  struct Case {
    const char* family;
    double energy;
    // The energies are in hartrees. 0.001 times about 2625.5 is shown as 2.63 kJ/mol, and 0.1
    // times 627.51 as 62.751 kcal/mol. A missing family name falls back to hartrees. The space at
    // the end is part of the text.
    const char* shown;
  } cases[] = {{"Molecular Mechanics", 0.001, "2.63 kJ/mol "},
               {"Semi-Empirical", 0.1, "62.751000 kcal/mol "},
               {"Hartree-Fock", -76.0104816, "-76.010482 hartrees "},
               {nullptr, 1.0, "1.000000 hartrees "}};
  for (const Case& c : cases) {
    EnergyRecord* e = NewEnergy(&mol.m);
    e->energy = c.energy;
    EXPECT_STREQ(SetupEnergyUnits(c.family, "HF", "3-21G", e), c.shown);
  }
  // Records are counted from 1 in the order they were made.
  EXPECT_EQ(GetMolEnergy(&mol.m, 1), 0.001);
  EXPECT_EQ(GetMolEnergy(&mol.m, 2), 0.1);
  freeEnergy(&mol.m);
  // Infinity stands for no energy, since 0 and negative numbers are real results. It is returned
  // for an empty molecule and for a number past the last record, while 0 with one record gives
  // that record.
  EXPECT_EQ(GetMolEnergy(&mol.m, 0), std::numeric_limits<double>::infinity());
  NewEnergy(&mol.m)->energy = -1;
  EXPECT_EQ(GetMolEnergy(&mol.m, 2), std::numeric_limits<double>::infinity());
  EXPECT_EQ(GetMolEnergy(&mol.m, 0), -1);
}

TEST(Groups, MemberArraysAreReplacedAndReachPastSixteenBits) {
  Mol mol;
  GroupRecord* g = AddGroup(&mol.m);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->molecule, &mol.m);
  ASSERT_EQ(AddGroupArray(g, 3), 0);
  // 70000 is more than 16 bits can hold. The next call makes a fresh array and carries nothing
  // over, so the same member reads 0 afterwards.
  g->members[2] = GroupMember{0, 70000};
  ASSERT_EQ(AddGroupArray(g, 5), 0);
  EXPECT_EQ(g->memberCount, 5);
  EXPECT_EQ(g->members[2].index, 0);
  EXPECT_EQ(mol.m.groupCount, 1);
}

// The Acquire functions also leave their outcome in state shared by all molecules: theConstraint
// holds the match and tmpConstraint the pick.
TEST(Constraints, PicksInAnyEquivalentOrderFindTheConstraint) {
  Mol mol;
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 1.5, 0, 0);
  CenterRecord* c = mol.atom(6, 2, 1.4, 0);
  CenterRecord* d = mol.atom(6, 3.5, 1.4, 0.8);
  ConstraintRecord* dist =
      insertConstraint(&mol.m, 0, kConstraintDistance, a, b, nullptr, nullptr, 1.5, 0, 0, 0);
  ConstraintRecord* ang = insertConstraint(&mol.m, 0, kConstraintAngle, a, b, c, nullptr, 110, 0, 0, 0);
  ConstraintRecord* dih = insertConstraint(&mol.m, 0, kConstraintDihedral, a, b, c, d, 60, 0, 0, 0);
  EXPECT_STREQ(dist->constraintLabel, "Constraint1");
  EXPECT_EQ(AcquireDistanceConstraint(&mol.m, b, a), dist);
  EXPECT_EQ(tmpConstraint().picked, 1);
  EXPECT_EQ(AcquireAngleConstraint(&mol.m, c, b, a), ang);
  // The same three atoms, but with a in the middle it is a different angle.
  EXPECT_EQ(AcquireAngleConstraint(&mol.m, b, a, c), nullptr);
  // The outer two atoms and the inner two are each matched as a pair in either order. The last two
  // orders swap just one of the pairs.
  for (auto order : std::vector<std::vector<CenterRecord*>>{{d, c, b, a}, {a, c, b, d}, {d, b, c, a}}) {
    EXPECT_EQ(AcquireDihedralConstraint(&mol.m, order[0], order[1], order[2], order[3]), dih);
  }
  EXPECT_EQ(theConstraint(), dih);
  // Removing a constraint frees its label for the next one.
  removeConstraint(&mol.m, dist);
  // Constraint2 and Constraint3 are still taken, so the new one gets the lowest free number and
  // not the next higher one.
  EXPECT_STREQ(insertConstraint(&mol.m, 0, 1, a, c, nullptr, nullptr, 2, 0, 0, 0)->constraintLabel,
               "Constraint1");
}

TEST(Constraints, PendingValuesAreStoredAsShown) {
  Mol mol;
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 1.23456, 0, 0);
  // Seen from b, a lies along -x and c at (-cos t, sin t), so the angle a-b-c is exactly t and the
  // b-c distance is 1.
  const double t = 109.47 * M_PI / 180;
  CenterRecord* c = mol.atom(6, 1.23456 - std::cos(t), std::sin(t), 0);
  EXPECT_EQ(AcquireDistanceConstraint(&mol.m, a, b), nullptr);
  // With no match there is no picked constraint. The pick waits in tmpConstraint until
  // AddConstraint takes it.
  EXPECT_EQ(theConstraint(), nullptr);
  // Distances are rounded to three decimals, 1.23456 to 1.235, and angles to one, 109.47 to 109.5.
  EXPECT_DOUBLE_EQ(tmpConstraint().value, 1.235);
  AcquireAngleConstraint(&mol.m, a, b, c);
  EXPECT_DOUBLE_EQ(tmpConstraint().value, 109.5);
  // Without an editable entry the measured value becomes the target.
  ScriptedHost host;
  mol.m.services = host.services();
  // Picked again because the angle pick above replaced the pending distance, and AddConstraint
  // uses whatever was picked last.
  AcquireDistanceConstraint(&mol.m, a, b);
  ConstraintRecord* k = AddConstraint(&mol.m);
  ASSERT_NE(k, nullptr);
  EXPECT_DOUBLE_EQ(k->value, 1.235);
  EXPECT_EQ(mol.m.changeFlags & 0x2, 0x2u);
  host.editable = true;
  // A typed value is rounded like a measured one, 2.34567 to 2.346.
  host.entry = "2.34567";
  AcquireDistanceConstraint(&mol.m, b, c);
  EXPECT_DOUBLE_EQ(AddConstraint(&mol.m)->value, 2.346);
  // Resetting a dynamic constraint keeps its dynamic bit.
  k->constraintKind |= kConstraintDynamic;
  // Set away from the reset values so that the check can see them change. steps goes back to 1,
  // not 0.
  k->endValue = 3;
  k->steps = 10;
  ConstraintResetValue(k);
  EXPECT_EQ(k->constraintKind, kConstraintDistance | kConstraintDynamic);
  EXPECT_EQ(k->endValue, 0);
  EXPECT_EQ(k->steps, 1);
  // Deleting the picked constraint.
  theConstraint() = k;
  DeleteConstraint(&mol.m);
  EXPECT_EQ(mol.m.constraintCount, 1);
}

TEST(Constraints, TheDependentQuestionNamesTheQuantityWithItsArticle) {
  Mol mol;
  ScriptedHost host;
  mol.m.services = host.services();
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 1.5, 0, 0);
  // Leaves a pending pick, which is what a constraint made through the question is built from.
  AcquireDistanceConstraint(&mol.m, a, b);
  EXPECT_EQ(HelpfulDependentMessage(&mol.m, "angle"), -1);
  host.answer = 3;
  EXPECT_EQ(HelpfulDependentMessage(&mol.m, "distance"), 3);
  ASSERT_EQ(host.questions.size(), 2u);
  EXPECT_NE(
      host.questions[0].find("Unable to set dependent angle.|This angle cannot be set directly, but it can "
                             "be modified by creating an angle constraint"),
      std::string::npos);
  EXPECT_NE(host.questions[1].find("creating a distance constraint"), std::string::npos);
  // Picking alone adds nothing, so one of the two calls has turned the pending pick into a
  // constraint and the other has not.
  EXPECT_EQ(mol.m.constraintCount, 1);
}

// A donor O-H with the acceptor oxygen at distance r from H and angle O...H-O of degrees.
struct HBondSite {
  Mol mol;
  CenterRecord *donor, *h, *acceptor;
  // The hydrogen is at the origin and the donor on its -x side. An angle of 180 puts the acceptor
  // straight ahead on +x; 120 turns it 60 degrees off that line, to (0.8, 1.386) for r = 1.6.
  HBondSite(double r, double degrees) {
    donor = mol.atom(8, -0.96, 0, 0);
    h = mol.atom(1, 0, 0, 0);
    insertLink(&mol.m, donor, h, 1);
    const double t = (180 - degrees) * M_PI / 180;
    acceptor = mol.atom(8, r * std::cos(t), r * std::sin(t), 0);
  }
};

TEST(HydrogenBonds, DistanceAndAngleLimits) {
  struct Case {
    double r, angle;
    bool bond;
  } cases[] = {{1.6, 120, true}, {2.1, 120, true}, {1.59, 150, false}, {2.11, 150, false}, {1.9, 119, false},
               {1.9, 180, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + " A, " + std::to_string(c.angle) + " degrees");
    HBondSite s(c.r, c.angle);
    AddHydrogenBonds(&s.mol.m);
    AddHydrogenBonds(&s.mol.m);  // rebuilt, not doubled
    ASSERT_EQ(s.mol.m.hbondCount, c.bond ? 1 : 0);
    if (c.bond) {
      // The hydrogen comes first and the acceptor second; the donor is not stored in these two
      // fields.
      EXPECT_EQ(s.mol.m.hbonds[0]->center1, s.h);
      EXPECT_EQ(s.mol.m.hbonds[0]->center2, s.acceptor);
    }
  }
  // Distance and angle are well inside the limits here and in the next site, so only the donor's
  // element, or the direct bond, can be the reason for the refusal.
  HBondSite onCarbon(1.9, 180);
  onCarbon.donor->atomicNumber = 6;
  AddHydrogenBonds(&onCarbon.mol.m);
  EXPECT_EQ(onCarbon.mol.m.hbondCount, 0);
  HBondSite bonded(1.9, 180);
  insertLink(&bonded.mol.m, bonded.h, bonded.acceptor, 1);
  AddHydrogenBonds(&bonded.mol.m);
  EXPECT_EQ(bonded.mol.m.hbondCount, 0);
}

TEST(HydrogenBonds, TheGridPathFindsWhatTheSmallPathFinds) {
  // Water chains: each water's hydrogen points at the next water's oxygen. 1,700 waters are
  // 5,100 atoms and take the grid; the first 1,600 waters alone take the double loop.
  auto build = [](Mol& mol, int waters) {
    for (int i = 0; i < waters; ++i) {
      // 40 waters make a row, 40 rows a layer. Along a row the gap from a hydrogen to the next
      // oxygen is 2.8 - 0.96 = 1.84 at 180 degrees, inside the limits. Rows and layers are 6
      // apart, too far for a bond between them.
      const double x = (i % 40) * 2.8, y = (i / 40 % 40) * 6.0, z = (i / 1600) * 6.0;
      CenterRecord* o = mol.atom(8, x, y, z);
      CenterRecord* h1 = mol.atom(1, x + 0.96, y, z);
      CenterRecord* h2 = mol.atom(1, x - 0.24, y + 0.93, z);
      insertLink(&mol.m, o, h1, 1);
      insertLink(&mol.m, o, h2, 1);
    }
  };
  Mol big, small;
  build(big, 1700);
  build(small, 1600);
  // These two checks make sure the molecules really fall on different sides of the 5,000 atom
  // limit; without them both could take the same path unnoticed.
  ASSERT_GE(big.m.mainStructure->centerCount, 5000);
  ASSERT_LT(small.m.mainStructure->centerCount, 5000);
  AddHydrogenBonds(&big.m);
  AddHydrogenBonds(&small.m);
  EXPECT_EQ(small.m.hbondCount, 1600 - 40);  // the last water of each row of 40 has no partner
  // The 100 waters beyond the first layer fill rows of 40, 40 and 20, so there are 43 rows, each
  // with one water that has no partner.
  EXPECT_EQ(big.m.hbondCount, 1700 - 43);
}

}  // namespace

namespace {

TEST(Planes, FitsDegenerateCasesAndOrientation) {
  Mol mol;
  // Atoms on one line fit any plane through that line, so the fit leaves the normal open and a
  // fixed rule has to choose it.
  std::vector<CenterRecord*> line = {mol.atom(6, 0, 0, 0), mol.atom(6, 1, 0, 0), mol.atom(6, 2, 0, 0)};
  PlaneRecord* p = insertPlane(&mol.m, line.data(), 3);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->equation[0], 0, 1e-12);
  EXPECT_NEAR(p->equation[1], 0, 1e-12);
  EXPECT_NEAR(p->equation[2], -1, 1e-12);  // v x y for v = (-1, 0, 0)
  EXPECT_NEAR(p->equation[3], 0, 1e-12);   // through the centroid
  EXPECT_STREQ(p->label, "Pln1");
  std::vector<CenterRecord*> square = {mol.atom(6, 0, 0, 2), mol.atom(6, 1, 0, 2), mol.atom(6, 1, 1, 2),
                                       mol.atom(6, 0, 1, 2)};
  PlaneRecord* q = insertPlane(&mol.m, square.data(), 4);
  // The plane z = 2 written with the normal (0, 0, -1): -z + 2 = 0.
  const double want[4] = {0, 0, -1, 2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q->equation[i], want[i], 1e-12);
  // A half turn about x takes +z to the normal -z. The two are opposite, so their cross product is
  // zero and the axis has to be chosen by rule.
  const float aboutX[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(q->orientation[i], aboutX[i], 1e-7);
  EXPECT_DOUBLE_EQ(q->x, 0.5);
  EXPECT_DOUBLE_EQ(q->z, 2.0);
  // A tilted plane: every anchor satisfies the equation.
  std::vector<CenterRecord*> tilted = {mol.atom(6, 0, 0, 0), mol.atom(6, 1, 0, 0.5), mol.atom(6, 0, 1, -0.25),
                                       mol.atom(6, 1, 1, 0.25)};
  PlaneRecord* t = insertPlane(&mol.m, tilted.data(), 4);
  for (const CenterRecord* a : tilted)
    EXPECT_NEAR(t->equation[0] * a->x + t->equation[1] * a->y + t->equation[2] * a->z + t->equation[3], 0,
                1e-12);
  EXPECT_EQ(insertPlane(&mol.m, tilted.data(), 1), nullptr);  // a plane needs two atoms
}

TEST(Points, RemovalKeepsStorageOrderAndDropsEmptyPoints) {
  Mol mol;
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 2, 0, 0);
  PointRecord* p1 = insertPoint(&mol.m, &a, 1);
  PointRecord* p2 = insertPoint(&mol.m, &b, 1);
  CenterRecord* both[2] = {a, b};
  PointRecord* p3 = insertPoint(&mol.m, both, 2);
  // A point without anchors can be made and sits at the origin, but it does not survive the next
  // rebuild.
  PointRecord* empty = insertPoint(&mol.m, nullptr, 0);
  EXPECT_DOUBLE_EQ(p3->x, 1.0);
  EXPECT_STREQ(p3->label, "Pnt3");
  EXPECT_EQ(empty->x, 0.0);
  EXPECT_EQ(mol.m.pointCount, 4);
  removePoint(&mol.m, p1);
  // Four points less the removed one and the empty one.
  ASSERT_EQ(mol.m.pointCount, 2);  // the anchorless point is dropped by the rebuild
  EXPECT_EQ(mol.m.points[0], p2);
  EXPECT_EQ(mol.m.points[1], p3);
  // The array stays closed by a null pointer after it shrinks.
  EXPECT_EQ(mol.m.points[2], nullptr);
  // Removing an atom removes what is anchored on it.
  removeAtom(&mol.m, b);
  EXPECT_EQ(mol.m.pointCount, 0);
  // With no labels in use, numbering starts at 1 again.
  EXPECT_STREQ(insertPoint(&mol.m, &a, 1)->label, "Pnt1");
}

TEST(Points, LigandPointsAtTheCentroidWithZeroOrderBonds) {
  Mol mol;
  std::vector<CenterRecord*> ring;
  // A regular ring of radius 1 around the origin, so its centroid is the origin.
  for (int i = 0; i < 5; ++i)
    ring.push_back(mol.atom(6, std::cos(i * 2 * M_PI / 5), std::sin(i * 2 * M_PI / 5), 0));
  CenterRecord* lig = defineStackLigand(&mol.m, ring.data(), 5);
  ASSERT_NE(lig, nullptr);
  EXPECT_EQ(lig->hybrid, 7);
  EXPECT_STREQ(lig->label, "Lig1");
  EXPECT_EQ(lig->linkCount, 5);
  EXPECT_NEAR(lig->x, 0, 1e-12);
  EXPECT_EQ(IsLigandBond(lig->links[0]), 1);
  // Two atoms are too few for a stack plane, although insertPlane accepts two.
  EXPECT_EQ(defineStackPlane(&mol.m, ring.data(), 2), nullptr);
}

TEST(Folds, FoundInEitherOrderAndWrittenIntoBondsAndAtoms) {
  Mol mol;
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 1.5, 0, 0);
  LinkRecord* ab = insertLink(&mol.m, a, b, 1);
  FoldRecord* f = newFold(&mol.m, a, b, 3);
  EXPECT_EQ(findFold(&mol.m, b, a), f);
  EXPECT_EQ(ab->foldCount, 3);
  // A fold without a second atom belongs to the atom itself, and its count goes into the atom.
  newFold(&mol.m, a, nullptr, 2);
  EXPECT_EQ(a->foldCount, 2);
  EXPECT_EQ(NumberOfFolds(&mol.m), 2);
  // This record was never put into the molecule's list, so freeing it must not lower the count or
  // touch the two real folds.
  FoldRecord* stray = static_cast<FoldRecord*>(std::calloc(1, sizeof(FoldRecord)));
  freeFold(stray, &mol.m);
  EXPECT_EQ(NumberOfFolds(&mol.m), 2);
  // Only the fold of a and b goes; the one on a alone stays.
  removeLink(&mol.m, ab);  // the bond's fold goes with it
  EXPECT_EQ(NumberOfFolds(&mol.m), 1);
}

}  // namespace

namespace {

// A pick is a kind with its atom or bond: 1 for an atom, 8 for a bond. Each arrow needs its source
// first and then one or two destination picks.
TEST(ReactionArrows, SourcesDestinationsGapsAndCancels) {
  Mol mol;
  CenterRecord* a = mol.atom(6, 0, 0, 0);
  CenterRecord* b = mol.atom(6, 1.5, 0, 0);
  CenterRecord* c = mol.atom(8, 3, 0, 0);
  LinkRecord* ab = insertLink(&mol.m, a, b, 2);
  // Lone pair of c to the bond a-b.
  ASSERT_EQ(AddTransitionSource(&mol.m, {1, c, nullptr}), 1);
  // The picked source atom is marked with a pointer to itself, and finishing the arrow clears the
  // mark.
  EXPECT_EQ(c->pickMark, c);
  ASSERT_EQ(AddTransitionDest(&mol.m, {8, nullptr, ab}, 0), 1);
  // New arrows go to the front of the list, so this head is always the one being drawn.
  TransitionRecord* t = mol.m.transitions;
  EXPECT_EQ(t->complete, 1);
  EXPECT_EQ(t->destKind, 8);
  EXPECT_STREQ(t->label, "Transition 1");
  EXPECT_EQ(c->pickMark, nullptr);
  // With shift a single atom waits for a second one: the arrow ends in the gap.
  AddTransitionSource(&mol.m, {8, nullptr, ab});
  AddTransitionDest(&mol.m, {1, a, nullptr}, 0x200);
  // The first arrow is complete, so reading 0 here also shows that the head is now the second
  // arrow.
  EXPECT_EQ(mol.m.transitions->complete, 0);
  AddTransitionDest(&mol.m, {1, c, nullptr}, 0x200);
  EXPECT_EQ(mol.m.transitions->complete, 1);
  EXPECT_EQ(mol.m.transitions->dest2, c);
  EXPECT_EQ(NumberOfTransitions(&mol.m), 2);
  // An arrow back to its own atom or bond is cancelled.
  AddTransitionSource(&mol.m, {1, a, nullptr});
  AddTransitionDest(&mol.m, {1, a, nullptr}, 0);
  AddTransitionSource(&mol.m, {8, nullptr, ab});
  AddTransitionDest(&mol.m, {8, nullptr, ab}, 0);
  // Both arrows just drawn ended where they began and were removed again, leaving the two from
  // before.
  EXPECT_EQ(NumberOfTransitions(&mol.m), 2);
  // An atom that goes takes its arrows with it.
  removeLink(&mol.m, ab);
  removeAtom(&mol.m, c);
  EXPECT_EQ(NumberOfTransitions(&mol.m), 0);
  // No source is waiting, so there is no arrow to finish and 0 is returned.
  EXPECT_EQ(AddTransitionDest(&mol.m, {1, a, nullptr}, 0), 0);
}

}  // namespace
