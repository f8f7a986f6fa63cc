// The application's reaction command with a recording minimiser: exact, near and no match, the
// atoms held in the last minimisation, no arrows left, undo saved first.
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "qv/model/lists.h"
#include "qv/model/molecule.h"
#include "qv/zovtransition/app_reaction.h"
#include "reaction_fixture.h"

using namespace qv;

namespace {

// Runs reactionSearch on molecules built by hand, then checks what it did to them and what it
// asked of the host. Minimiser registers itself as both hosts for its lifetime and records the
// calls; its startMinimize moves no atom, so any new geometry comes from the search itself. The
// first three tests work on a seeded database, the others on the one at QV_TS_DB. Those insert
// atoms, bond them, draw arrows, search, and compare the status text and key distances. Atoms are
// addressed by their place in a local vector, so the order of the coordinate tables matters.
struct Minimiser : AppHost, ModelHost {
  // What the molecule looked like when a minimisation was asked for: the indices of its frozen
  // atoms, in rising order, and its number of constraints.
  struct Run {
    std::vector<int> frozen;
    int constraints;
  };
  std::vector<Run> runs;
  std::vector<std::string> alerts, undo, status;
  std::string task;
  std::vector<double> undoX;  // the geometry saved for undo
  // The state is copied at once because the search takes its freezes and constraints away again
  // before it returns.
  int startMinimize(_Molecule* m) override {
    Run r{{}, m->constraintCount};
    for (int i = 0; i < m->mainStructure->centerCount; ++i)
      if (m->mainStructure->centers[i]->flags & kCenterFrozen) r.frozen.push_back(i);
    runs.push_back(r);
    return 0;
  }
  void statusBarText(const char* text) override { status.emplace_back(text); }
  void setCalculationTask(_Molecule*, const char* t) override { task = t; }
  void alert(const char* text, int, int) override { alerts.emplace_back(text); }
  // Appends the x coordinates without clearing, so a second save would show as a vector longer
  // than the molecule.
  void saveUndoGeometry(_Molecule* m) override {
    for (int i = 0; i < m->mainStructure->centerCount; ++i) undoX.push_back(m->mainStructure->centers[i]->x);
  }
  void geometryChange(_Molecule*, const char* text) override { undo.emplace_back(text); }
  // Registration goes through global setters, so one Minimiser should be alive at a time; the
  // destructor sets both hosts back to null.
  Minimiser() {
    setAppHost(this);
    setModelHost(this);
  }
  ~Minimiser() override {
    setAppHost(nullptr);
    setModelHost(nullptr);
  }
};

// The hydrogen transfer as a model molecule with its drawn arrow.
struct ModelTransfer {
  _Molecule m{};
  std::vector<_Center*> a;
  ModelTransfer() {
    // EXPECT rather than ASSERT, which gtest does not support in a constructor.
    EXPECT_EQ(initMolecule(&m, 1), 0);
    // Atoms are inserted in the fixture's order, so its bond indices can be used directly on a.
    // The fixture is freed once its data is copied.
    C_mol* t = hydrogenTransfer();
    for (int i = 0; i < t->atomCount; ++i)
      a.push_back(insertAtom(&m, nullptr, t->atoms[i].atomicNumber, 4, 0, t->atoms[i].x, t->atoms[i].y, t->atoms[i].z));
    for (int i = 0; i < t->bondCount; ++i) insertLink(&m, a[static_cast<std::size_t>(t->bonds[i]->a)], a[static_cast<std::size_t>(t->bonds[i]->b)], t->bonds[i]->type);
    _Transition* arrow = NewTransition(&m);
    // The arrow takes the a[0]-a[1] bond to the gap between a[1] and a[2]. In these tests kind 8
    // goes with a pair that is bonded and kind 1 with a pair that is not yet.
    arrow->source1 = a[0], arrow->source2 = a[1], arrow->sourceKind = 8;
    arrow->dest1 = a[1], arrow->dest2 = a[2], arrow->destKind = 1, arrow->complete = 1;
    C_freeMolecule(t);
  }
  ~ModelTransfer() { freeMoleculeData(&m); }
};

// An exact match takes its geometry straight from the template, so the host sees a status text and
// an undo save but no minimisation.
TEST(ReactionCommand, ExactTemplate) {
  SeededDB db(false);
  Minimiser host;
  ModelTransfer r;
  const double before = r.a[0]->x;
  ASSERT_EQ(reactionSearch(&r.m, db.path.c_str()), 1);
  EXPECT_TRUE(host.runs.empty()) << "no minimisation after an exact match";
  ASSERT_EQ(host.status.size(), 1u);
  EXPECT_EQ(host.status[0], "methane H abstraction (Exact)");
  // The template's geometry, shifted back to the molecule's centre.
  EXPECT_NEAR(GetCenterDistance(r.a[0], r.a[1]), std::hypot(1.35, 0.1), 1e-5);
  // The drawn arrow is used up by a search that succeeds.
  EXPECT_EQ(NumberOfTransitions(&r.m), 0);
  // Equal sizes mean that the geometry was saved exactly once.
  ASSERT_EQ(host.undoX.size(), r.a.size());
  EXPECT_EQ(host.undoX[0], before) << "the undo state is the geometry before the search";
  EXPECT_EQ(host.undo.back(), "Undo Reaction");
  EXPECT_EQ(host.task, "Transition State Geometry");
  ASSERT_NE(GetLink(r.a[1], r.a[2]), nullptr) << "the forming bond is added";
  // The bond just added and the one that is breaking both end up with type 0.
  EXPECT_EQ(GetLink(r.a[1], r.a[2])->type, 0);
  EXPECT_EQ(GetLink(r.a[0], r.a[1])->type, 0);
}

// A near match minimises twice: first with the template's distances as constraints, then with the
// matched atoms frozen so that the rest can settle round them.
TEST(ReactionCommand, NearTemplateHoldsOnlyTheMatchedAtomsLast) {
  SeededDB db(true);
  Minimiser host;
  ModelTransfer r;
  r.a[5]->flags |= kCenterFrozen;  // frozen by the user: kept in the first run, restored after
  ASSERT_EQ(reactionSearch(&r.m, db.path.c_str()), 1);
  ASSERT_EQ(host.runs.size(), 2u);
  EXPECT_EQ(host.runs[0].frozen, (std::vector<int>{5}));
  // Two constraints come from the bond changes alone, as the search without a match shows, so a
  // larger number proves that template distances were added.
  EXPECT_GT(host.runs[0].constraints, 2) << "template distances besides the bond changes";
  EXPECT_EQ(host.runs[1].frozen, (std::vector<int>{0, 1, 2, 5})) << "the atoms matched to the template, and the user's";
  EXPECT_EQ(r.m.constraintCount, 0) << "the search's constraints are removed";
  // The user's freeze on atom 5 survives, while the one the search put on atom 0 for the second
  // run is gone.
  EXPECT_NE(r.a[5]->flags & kCenterFrozen, 0u);
  EXPECT_EQ(r.a[0]->flags & kCenterFrozen, 0u);
  EXPECT_EQ(host.status.back(), "ethane H abstraction");
  EXPECT_EQ(NumberOfTransitions(&r.m), 0);
}

// Finding no template is not a failure: the search still returns 1 after one minimisation on the
// bond changes. A database that cannot be found returns 0.
TEST(ReactionCommand, NoMatchAndNoDatabase) {
  SeededDB db(false, {6, 6, 0});
  Minimiser host;
  ModelTransfer r;
  ASSERT_EQ(reactionSearch(&r.m, db.path.c_str()), 1);
  ASSERT_EQ(host.runs.size(), 1u);
  EXPECT_EQ(host.runs[0].constraints, 2) << "the bond changes only";
  EXPECT_EQ(host.status.back(), "No Match");
  // A fresh molecule, since the search above has already changed r and used up its arrow.
  ModelTransfer other;
  const double x = other.a[1]->x;
  EXPECT_EQ(reactionSearch(&other.m, "/nonexistent/Resources/ts.db"), 0);
  EXPECT_EQ(host.alerts.back(), "The reactions database (ts.db) could not be found.");
  // After the failure neither the geometry nor the arrow may have changed.
  EXPECT_EQ(other.a[1]->x, x);
  EXPECT_EQ(NumberOfTransitions(&other.m), 1) << "untouched";
  const std::string path = tsDatabasePath();
  // The tail compared is 19 characters long; what comes before it is left unchecked.
  EXPECT_EQ(path.substr(path.size() - 19), "/../Resources/ts.db");
}

TEST(ReactionCommand, ShippedDatabaseHoldsTheSN2TransitionState) {
  // F- approaching CH3Cl from behind, the arrow moving the C-Cl pair onto F-C.
  Minimiser host;
  _Molecule m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  // Carbon sits at the origin with fluorine and chlorine on opposite sides along x, which is the
  // line of a backside attack.
  _Center* c = insertAtom(&m, nullptr, 6, 4, 0, 0, 0, 0);
  _Center* f = insertAtom(&m, nullptr, 9, 1, 0, -3.0, 0, 0);
  _Center* cl = insertAtom(&m, nullptr, 17, 1, 0, 1.78, 0, 0);
  insertLink(&m, c, cl, 1);
  // The three hydrogens stand about 120 degrees apart round the x axis, at y, z of (1, 0), (-0.5,
  // 0.87) and (-0.5, -0.87), leaning away from the chlorine.
  for (double y : {1.0, -0.5}) insertLink(&m, c, insertAtom(&m, nullptr, 1, 1, 0, -0.36, y, y < 0 ? 0.87 : 0), 1);
  insertLink(&m, c, insertAtom(&m, nullptr, 1, 1, 0, -0.36, -0.5, -0.87), 1);
  _Transition* arrow = NewTransition(&m);
  // Fluorine has no bond to carbon yet, so the arrow's target is a gap and gets kind 1.
  arrow->source1 = c, arrow->source2 = cl, arrow->sourceKind = 8;
  arrow->dest1 = f, arrow->dest2 = c, arrow->destKind = 1, arrow->complete = 1;
  ASSERT_EQ(reactionSearch(&m, QV_TS_DB), 1);
  ASSERT_FALSE(host.status.empty());
  EXPECT_EQ(host.status.back(), "SN2 F- + CH3Cl (Exact)");
  EXPECT_TRUE(host.runs.empty());
  // data/ts/sn2.xyz: C-F 2.193 and C-Cl 1.905 A at mopac's AM1 transition state.
  EXPECT_NEAR(GetCenterDistance(c, f), 2.192640, 1e-4);
  EXPECT_NEAR(GetCenterDistance(c, cl), 1.905471, 1e-4);
  freeMoleculeData(&m);
}


TEST(ReactionCommand, ShippedDatabaseHoldsTheDielsAlderTransitionState) {
  // s-cis butadiene (C1=C2-C3=C4) over ethylene (C5=C6), three arrows round the ring.
  Minimiser host;
  _Molecule m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  // The diene lies in the plane z = 0 with ethylene 3.2 below it, the two ends of each facing one
  // another.
  const double heavy[6][3] = {{-1.414, 0.040, 0.0}, {-0.699, 1.200, 0.0}, {0.699, 1.200, 0.0},
                              {1.414, 0.040, 0.0},  {-0.667, -0.440, -3.2}, {0.667, -0.440, -3.2}};
  std::vector<_Center*> c;
  for (const auto& p : heavy) c.push_back(insertAtom(&m, nullptr, 6, 3, 0, p[0], p[1], p[2]));
  // Each entry holds two indices into c and the bond type.
  for (auto [a, b, type] : {std::tuple{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {4, 5, 2}}) insertLink(&m, c[a], c[b], type);
  // The first number of a row is the index in c of the carbon that carries the hydrogen. It is
  // stored as a double with the coordinates, hence the cast.
  const double hydrogens[10][4] = {{0, -2.498, 0.088, 0.0}, {0, -1.048, -0.935, 0.0}, {1, -1.223, 2.169, 0.0},
                                   {2, 1.223, 2.169, 0.0},  {3, 2.498, 0.087, 0.0},   {3, 1.047, -0.936, 0.0},
                                   {4, -1.242, 0.41, -3.6}, {4, -1.241, -1.39, -3.2}, {5, 1.241, 0.41, -3.6},
                                   {5, 1.242, -1.39, -3.2}};
  for (const auto& h : hydrogens)
    insertLink(&m, c[static_cast<size_t>(h[0])], insertAtom(&m, nullptr, 1, 1, 0, h[1], h[2], h[3]), 1);
  // gap says that the target pair has no bond yet, which selects kind 1 instead of 8.
  auto arrow = [&](int s1, int s2, int d1, int d2, bool gap) {
    _Transition* t = NewTransition(&m);
    t->source1 = c[static_cast<size_t>(s1)], t->source2 = c[static_cast<size_t>(s2)], t->sourceKind = 8;
    t->dest1 = c[static_cast<size_t>(d1)], t->dest2 = c[static_cast<size_t>(d2)], t->destKind = gap ? 1 : 8;
    t->complete = 1;
  };
  // Round the ring: C5=C6 goes to the gap C6-C4, C3=C4 to the bond C2-C3, and C1=C2 to the gap
  // C1-C5.
  arrow(4, 5, 5, 3, true);
  arrow(2, 3, 1, 2, false);
  arrow(0, 1, 0, 4, true);
  ASSERT_EQ(reactionSearch(&m, QV_TS_DB), 1);
  ASSERT_FALSE(host.status.empty());
  EXPECT_EQ(host.status.back(), "Diels-Alder butadiene + ethylene (Exact)");
  EXPECT_TRUE(host.runs.empty());
  // data/ts/diels_alder.xyz: forming bonds 2.119 A at mopac's AM1 transition state (one
  // imaginary frequency, -944 cm-1).
  EXPECT_NEAR(GetCenterDistance(c[0], c[4]), 2.118822, 1e-3);
  EXPECT_NEAR(GetCenterDistance(c[3], c[5]), 2.118822, 1e-3);
  ASSERT_NE(GetLink(c[0], c[4]), nullptr);
  // C2-C3 went in as type 1 and gains electrons from an arrow, which turns it into type 5 and not
  // the 0 of a bond that forms or breaks.
  EXPECT_EQ(GetLink(c[1], c[2])->type, 5);
  freeMoleculeData(&m);
}


TEST(ReactionCommand, ShippedDatabaseHoldsTheHydrogenShiftTransitionState) {
  // (Z)-1,3-pentadiene, C1=C2-C3=C4-C5: H6 moves from C5 to C1.
  Minimiser host;
  _Molecule m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  const double heavy[5][3] = {{-1.30, -0.90, 0.0}, {-1.20, 0.50, 0.0}, {0.0, 1.25, 0.0}, {1.20, 0.50, 0.0}, {1.45, -1.0, 0.0}};
  std::vector<_Center*> c;
  for (const auto& p : heavy) c.push_back(insertAtom(&m, nullptr, 6, 3, 0, p[0], p[1], p[2]));
  // The loop gives all five carbons hybrid 3; C5, which still carries the moving hydrogen, needs
  // 4.
  c[4]->hybrid = 4;
  for (auto [a, b, type] : {std::tuple{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}}) insertLink(&m, c[a], c[b], type);
  // The first row must stay the moving hydrogen on C5, because h[0] is taken for it below.
  const double hydrogens[8][4] = {{4, 0.6, -1.6, 0.4},  {0, -2.2, -1.4, 0.3}, {0, -0.9, -1.5, -0.8}, {1, -2.1, 1.05, 0.3},
                                  {2, 0.0, 2.35, 0.0}, {3, 2.1, 1.05, 0.3},  {4, 2.4, -1.3, 0.4},   {4, 1.4, -1.4, -1.0}};
  std::vector<_Center*> h;
  for (const auto& x : hydrogens) {
    h.push_back(insertAtom(&m, nullptr, 1, 1, 0, x[1], x[2], x[3]));
    insertLink(&m, c[static_cast<size_t>(x[0])], h.back(), 1);
  }
  _Center* moving = h[0];
  // Takes atoms instead of indices, since the moving hydrogen is not in c.
  auto arrow = [&](_Center* s1, _Center* s2, _Center* d1, _Center* d2, bool gap) {
    _Transition* t = NewTransition(&m);
    t->source1 = s1, t->source2 = s2, t->sourceKind = 8;
    t->dest1 = d1, t->dest2 = d2, t->destKind = gap ? 1 : 8;
    t->complete = 1;
  };
  // C5-H6 goes to the bond C4-C5, C3=C4 to C2-C3, and C1=C2 to the gap between C1 and H6.
  arrow(c[4], moving, c[3], c[4], false);
  arrow(c[2], c[3], c[1], c[2], false);
  arrow(c[0], c[1], c[0], moving, true);
  ASSERT_EQ(reactionSearch(&m, QV_TS_DB), 1);
  ASSERT_FALSE(host.status.empty());
  EXPECT_EQ(host.status.back(), "[1,5]-H shift in (Z)-1,3-pentadiene (Exact)");
  // data/ts/h15_shift.xyz: the hydrogen halfway, 1.416 A from both carbons, at mopac's AM1
  // transition state (one imaginary frequency, -1894 cm-1).
  EXPECT_NEAR(GetCenterDistance(c[0], moving), 1.4160, 1e-3);
  EXPECT_NEAR(GetCenterDistance(c[4], moving), 1.4160, 1e-3);
  freeMoleculeData(&m);
}


TEST(ReactionCommand, ShippedDatabaseHoldsTheCyclobuteneOpeningTransitionState) {
  // Cyclobutene C1-C2, C1-C3, C2-C4, C3=C4: the C1-C2 bond opens into butadiene.
  Minimiser host;
  _Molecule m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  const double heavy[4][3] = {{-0.78, -0.78, 0.0}, {0.78, -0.78, 0.0}, {-0.67, 0.72, 0.0}, {0.67, 0.72, 0.0}};
  std::vector<_Center*> c;
  for (const auto& p : heavy) c.push_back(insertAtom(&m, nullptr, 6, 4, 0, p[0], p[1], p[2]));
  // The two carbons of the double bond are switched from hybrid 4 to 3.
  c[2]->hybrid = c[3]->hybrid = 3;
  for (auto [a, b, type] : {std::tuple{0, 1, 1}, {0, 2, 1}, {1, 3, 1}, {2, 3, 2}}) insertLink(&m, c[a], c[b], type);
  const double hydrogens[6][4] = {{0, -1.3, -1.2, 0.9}, {0, -1.3, -1.2, -0.9}, {1, 1.3, -1.2, -0.9},
                                  {1, 1.3, -1.2, 0.9},  {2, -1.45, 1.5, 0.0},  {3, 1.45, 1.5, 0.0}};
  for (const auto& x : hydrogens) insertLink(&m, c[static_cast<size_t>(x[0])], insertAtom(&m, nullptr, 1, 1, 0, x[1], x[2], x[3]), 1);
  // No gap flag here: nothing new is bonded when the ring opens, so both targets are existing
  // bonds of kind 8.
  auto arrow = [&](int s1, int s2, int d1, int d2) {
    _Transition* t = NewTransition(&m);
    t->source1 = c[static_cast<size_t>(s1)], t->source2 = c[static_cast<size_t>(s2)], t->sourceKind = 8;
    t->dest1 = c[static_cast<size_t>(d1)], t->dest2 = c[static_cast<size_t>(d2)], t->destKind = 8;
    t->complete = 1;
  };
  // C1-C2 goes to C2-C4, and C3=C4 goes to C1-C3.
  arrow(0, 1, 1, 3);
  arrow(2, 3, 0, 2);
  ASSERT_EQ(reactionSearch(&m, QV_TS_DB), 1);
  ASSERT_FALSE(host.status.empty());
  EXPECT_EQ(host.status.back(), "cyclobutene ring opening (Exact)");
  // data/ts/cyclobutene_opening.xyz: the breaking bond at 2.120 A, both ends turned the same way,
  // at mopac's AM1 transition state (one imaginary frequency, -840 cm-1).
  EXPECT_NEAR(GetCenterDistance(c[0], c[1]), 2.1197, 1e-3);
  freeMoleculeData(&m);
}


TEST(ReactionCommand, ShippedDatabaseHoldsTheEneTransitionState) {
  // Propene C1=C2-C3(H6) over ethylene C4=C5: C1-C4 forms, H6 moves from C3 to C5.
  Minimiser host;
  _Molecule m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  const double heavy[5][3] = {{-1.2, 0.6, 0.0}, {0.0, 1.3, 0.0}, {1.25, 0.5, 0.0}, {-0.7, -0.8, -3.0}, {0.6, -1.2, -2.9}};
  std::vector<_Center*> c;
  for (const auto& p : heavy) c.push_back(insertAtom(&m, nullptr, 6, 3, 0, p[0], p[1], p[2]));
  // C3 gives up the hydrogen and is the one carbon here with hybrid 4.
  c[2]->hybrid = 4;
  for (auto [a, b, type] : {std::tuple{0, 1, 2}, {1, 2, 1}, {3, 4, 2}}) insertLink(&m, c[a], c[b], type);
  // The hydrogen that moves, on C3, has to be the first row, as the arrows refer to it as h[0].
  const double hydrogens[10][4] = {{2, 1.2, -0.1, -0.9}, {0, -2.15, 1.1, 0.0},  {0, -1.25, -0.5, 0.0}, {1, 0.0, 2.4, 0.0},
                                   {2, 2.15, 1.1, 0.0},  {2, 1.3, -0.1, 0.9},   {3, -1.6, -1.4, -3.0}, {3, -0.8, 0.3, -3.1},
                                   {4, 0.7, -2.3, -2.8}, {4, 1.5, -0.6, -2.9}};
  std::vector<_Center*> h;
  for (const auto& x : hydrogens) {
    h.push_back(insertAtom(&m, nullptr, 1, 1, 0, x[1], x[2], x[3]));
    insertLink(&m, c[static_cast<size_t>(x[0])], h.back(), 1);
  }
  auto arrow = [&](_Center* s1, _Center* s2, _Center* d1, _Center* d2, bool gap) {
    _Transition* t = NewTransition(&m);
    t->source1 = s1, t->source2 = s2, t->sourceKind = 8;
    t->dest1 = d1, t->dest2 = d2, t->destKind = gap ? 1 : 8;
    t->complete = 1;
  };
  // C1=C2 goes to the gap C1-C4, C4=C5 to the gap between C5 and H6, and C3-H6 to the bond C2-C3.
  arrow(c[0], c[1], c[0], c[3], true);
  arrow(c[3], c[4], c[4], h[0], true);
  arrow(c[2], h[0], c[1], c[2], false);
  ASSERT_EQ(reactionSearch(&m, QV_TS_DB), 1);
  ASSERT_FALSE(host.status.empty());
  EXPECT_EQ(host.status.back(), "ene propene + ethylene (Exact)");
  // data/ts/ene.xyz at mopac's AM1 transition state (one imaginary frequency, -1688 cm-1).
  EXPECT_NEAR(GetCenterDistance(c[0], c[3]), 2.0249, 1e-3);
  EXPECT_NEAR(GetCenterDistance(c[2], h[0]), 1.3300, 1e-3);
  EXPECT_NEAR(GetCenterDistance(c[4], h[0]), 1.4375, 1e-3);
  freeMoleculeData(&m);
}


TEST(ReactionCommand, ShippedDatabaseHoldsTheClaisenTransitionState) {
  // Allyl vinyl ether C1=C2-O3-C4-C5=C6: O3-C4 breaks, C1-C6 forms.
  Minimiser host;
  _Molecule m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  // z is the atomic number, so the z coordinate is called zc. The oxygen at index 2 makes the
  // element part of the table.
  const struct {
    int z, hybrid;
    double x, y, zc;
  } heavy[6] = {{6, 3, 1.3, 0.0, 1.5}, {6, 3, 0.0, 0.55, 1.6}, {8, 4, -1.2, 0.0, 1.2},
                {6, 4, -1.3, 0.0, -0.2}, {6, 3, 0.0, -0.55, -0.9}, {6, 3, 1.3, 0.0, -1.4}};
  std::vector<_Center*> c;
  for (const auto& a : heavy) c.push_back(insertAtom(&m, nullptr, a.z, a.hybrid, 0, a.x, a.y, a.zc));
  for (auto [a, b, type] : {std::tuple{0, 1, 2}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 2}}) insertLink(&m, c[a], c[b], type);
  const double hydrogens[8][4] = {{0, 2.2, 0.55, 1.8},   {0, 1.4, -1.05, 1.3}, {1, 0.0, 1.6, 1.9},   {3, -2.2, -0.55, -0.5},
                                  {3, -1.4, 1.05, -0.5}, {4, 0.0, -1.6, -1.2}, {5, 2.2, -0.55, -1.7}, {5, 1.4, 1.05, -1.2}};
  for (const auto& x : hydrogens) insertLink(&m, c[static_cast<size_t>(x[0])], insertAtom(&m, nullptr, 1, 1, 0, x[1], x[2], x[3]), 1);
  auto arrow = [&](int s1, int s2, int d1, int d2, bool gap) {
    _Transition* t = NewTransition(&m);
    t->source1 = c[static_cast<size_t>(s1)], t->source2 = c[static_cast<size_t>(s2)], t->sourceKind = 8;
    t->dest1 = c[static_cast<size_t>(d1)], t->dest2 = c[static_cast<size_t>(d2)], t->destKind = gap ? 1 : 8;
    t->complete = 1;
  };
  // O3-C4 goes to the bond C4-C5, C5=C6 to the gap C1-C6, and C1=C2 to the bond C2-O3.
  arrow(2, 3, 3, 4, false);
  arrow(4, 5, 0, 5, true);
  arrow(0, 1, 1, 2, false);
  ASSERT_EQ(reactionSearch(&m, QV_TS_DB), 1);
  ASSERT_FALSE(host.status.empty());
  EXPECT_EQ(host.status.back(), "Claisen allyl vinyl ether (Exact)");
  // data/ts/claisen.xyz at mopac's AM1 transition state (one imaginary frequency, -806 cm-1).
  EXPECT_NEAR(GetCenterDistance(c[0], c[5]), 1.8450, 1e-3);
  EXPECT_NEAR(GetCenterDistance(c[2], c[3]), 1.5796, 1e-3);
  freeMoleculeData(&m);
}


TEST(ReactionCommand, ShippedDatabaseHoldsTheCopeTransitionState) {
  // 1,5-Hexadiene C1=C2-C3-C4-C5=C6: C3-C4 breaks, C1-C6 forms.
  Minimiser host;
  _Molecule m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  // All six are carbon, so the first column holds the hybrid: 4 for C3 and C4, 3 for the
  // double-bond carbons.
  const double heavy[6][4] = {{3, 1.3, 0.0, 1.5}, {3, 0.0, 0.55, 1.6}, {4, -1.3, 0.0, 0.8},
                              {4, -1.3, 0.0, -0.8}, {3, 0.0, -0.55, -1.6}, {3, 1.3, 0.0, -1.5}};
  std::vector<_Center*> c;
  for (const auto& a : heavy) c.push_back(insertAtom(&m, nullptr, 6, static_cast<int>(a[0]), 0, a[1], a[2], a[3]));
  for (auto [a, b, type] : {std::tuple{0, 1, 2}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 2}}) insertLink(&m, c[a], c[b], type);
  const double hydrogens[10][4] = {{0, 2.2, 0.55, 1.8},   {0, 1.4, -1.05, 1.3},  {1, 0.0, 1.6, 1.9},   {2, -2.2, 0.55, 1.1},
                                   {2, -1.4, -1.05, 1.1}, {3, -2.2, -0.55, -1.1}, {3, -1.4, 1.05, -1.1}, {4, 0.0, -1.6, -1.9},
                                   {5, 2.2, -0.55, -1.8}, {5, 1.4, 1.05, -1.3}};
  for (const auto& x : hydrogens) insertLink(&m, c[static_cast<size_t>(x[0])], insertAtom(&m, nullptr, 1, 1, 0, x[1], x[2], x[3]), 1);
  auto arrow = [&](int s1, int s2, int d1, int d2, bool gap) {
    _Transition* t = NewTransition(&m);
    t->source1 = c[static_cast<size_t>(s1)], t->source2 = c[static_cast<size_t>(s2)], t->sourceKind = 8;
    t->dest1 = c[static_cast<size_t>(d1)], t->dest2 = c[static_cast<size_t>(d2)], t->destKind = gap ? 1 : 8;
    t->complete = 1;
  };
  // C3-C4 goes to C2-C3, C1=C2 to the gap C1-C6, and C5=C6 to C4-C5.
  arrow(2, 3, 1, 2, false);
  arrow(0, 1, 0, 5, true);
  arrow(4, 5, 3, 4, false);
  ASSERT_EQ(reactionSearch(&m, QV_TS_DB), 1);
  ASSERT_FALSE(host.status.empty());
  EXPECT_EQ(host.status.back(), "Cope 1,5-hexadiene (chair) (Exact)");
  // data/ts/cope.xyz at mopac's PM3 transition state (one imaginary frequency, -547 cm-1).
  EXPECT_NEAR(GetCenterDistance(c[0], c[5]), 1.6927, 1e-3);
  EXPECT_NEAR(GetCenterDistance(c[2], c[3]), 1.6928, 1e-3);
  freeMoleculeData(&m);
}


TEST(ReactionCommand, ShippedDatabaseHoldsTheEpoxidationTransitionState) {
  // Ethylene C1=C2 under performic acid H7-O3-O4-C5(H8)=O6: O3 goes onto the double bond.
  Minimiser host;
  _Molecule m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  // Carbon and oxygen are mixed here, so each row carries its atomic number and hybrid before the
  // coordinates.
  const struct {
    int z, hybrid;
    double x, y, zc;
  } heavy[6] = {{6, 3, -0.67, 0.0, 0.0}, {6, 3, 0.67, 0.0, 0.0}, {8, 4, 0.0, 0.0, 3.0},
                {8, 4, 0.0, -1.3, 3.7},  {6, 3, 0.0, -1.0, 5.0}, {8, 1, 0.0, 0.2, 5.3}};
  std::vector<_Center*> c;
  for (const auto& a : heavy) c.push_back(insertAtom(&m, nullptr, a.z, a.hybrid, 0, a.x, a.y, a.zc));
  for (auto [a, b, type] : {std::tuple{0, 1, 2}, {2, 3, 1}, {3, 4, 1}, {4, 5, 2}}) insertLink(&m, c[a], c[b], type);
  // The acid's hydrogen H7 on O3 comes first and is used as h[0] in the arrows.
  const double hydrogens[6][4] = {{2, 0.0, 0.7, 3.7},    {4, 0.0, -1.8, 5.7},  {0, -1.25, 0.93, 0.0},
                                  {0, -1.25, -0.93, 0.0}, {1, 1.25, 0.93, 0.0}, {1, 1.25, -0.93, 0.0}};
  std::vector<_Center*> h;
  for (const auto& x : hydrogens) {
    h.push_back(insertAtom(&m, nullptr, 1, 1, 0, x[1], x[2], x[3]));
    insertLink(&m, c[static_cast<size_t>(x[0])], h.back(), 1);
  }
  auto arrow = [&](_Center* s1, _Center* s2, _Center* d1, _Center* d2, bool gap) {
    _Transition* t = NewTransition(&m);
    t->source1 = s1, t->source2 = s2, t->sourceKind = 8;
    t->dest1 = d1, t->dest2 = d2, t->destKind = gap ? 1 : 8;
    t->complete = 1;
  };
  // Four arrows: C1=C2 to the gap C2-O3, O3-O4 to the bond O4-C5, C5=O6 to the gap between O6 and
  // H7, and O3-H7 to the gap C1-O3.
  arrow(c[0], c[1], c[1], c[2], true);
  arrow(c[2], c[3], c[3], c[4], false);
  arrow(c[4], c[5], c[5], h[0], true);
  arrow(c[2], h[0], c[0], c[2], true);
  ASSERT_EQ(reactionSearch(&m, QV_TS_DB), 1);
  ASSERT_FALSE(host.status.empty());
  EXPECT_EQ(host.status.back(), "epoxidation ethylene + performic acid (Exact)");
  // data/ts/epoxidation.xyz at mopac's AM1 transition state (one imaginary frequency, -530 cm-1):
  // the oxygen 1.95 A from both carbons, the O-O bond stretched to 1.76 A.
  EXPECT_NEAR(GetCenterDistance(c[0], c[2]), 1.9502, 1e-3);
  EXPECT_NEAR(GetCenterDistance(c[1], c[2]), 1.9453, 1e-3);
  EXPECT_NEAR(GetCenterDistance(c[2], c[3]), 1.7635, 1e-3);
  freeMoleculeData(&m);
}

}  // namespace
