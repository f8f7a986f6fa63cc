// The application's reaction command with a recording minimiser: exact, near and no match, the
// atoms held in the last minimisation, no arrows left, undo saved first.
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "../../molecule/tests/fake_services.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/reactions/app_reaction.h"
#include "reaction_fixture.h"

using qv::molecule::CenterRecord;
using qv::molecule::GetCenterDistance;
using qv::molecule::GetLink;
using qv::molecule::kCenterFrozen;
using qv::molecule::MoleculeRecord;
using qv::molecule::TransitionRecord;
using qv::reactions::reactionSearch;
using qv::reactions::tsDatabasePath;
using qv::toolkit::C_mol;

using namespace qv;

namespace {

struct Minimiser : qv::reactions::ReactionSink, qvtest::FakeServices {
  struct Run {
    std::vector<int> frozen;
    int constraints;
  };
  std::vector<Run> runs;
  std::vector<std::string> alerts, undo, status;
  std::string task;
  std::vector<double> undoX;  // the geometry saved for undo
  void minimise(MoleculeRecord* m) override {
    Run r{{}, m->constraintCount};
    for (int i = 0; i < m->mainStructure->centerCount; ++i)
      if (m->mainStructure->centers[i]->flags & kCenterFrozen) r.frozen.push_back(i);
    runs.push_back(r);
  }
  void statusBarText(const char* text) override { status.emplace_back(text); }
  void setCalculationTask(MoleculeRecord*, const char* t) override { task = t; }
  void alert(const char* text, int, int) override { alerts.emplace_back(text); }
  void saveUndoGeometry(MoleculeRecord* m) override {
    for (int i = 0; i < m->mainStructure->centerCount; ++i) undoX.push_back(m->mainStructure->centers[i]->x);
  }
  void geometryChange(MoleculeRecord*, const char* text) override { undo.emplace_back(text); }
};

// The hydrogen transfer as a model molecule with its drawn arrow.
struct ModelTransfer {
  MoleculeRecord m{};
  std::vector<CenterRecord*> a;
  ModelTransfer() {
    EXPECT_EQ(initMolecule(&m, 1), 0);
    C_mol* t = hydrogenTransfer();
    for (int i = 0; i < t->atomCount; ++i)
      a.push_back(insertAtom(&m, nullptr, t->atoms[i].atomicNumber, 4, 0, t->atoms[i].x, t->atoms[i].y,
                             t->atoms[i].z));
    for (int i = 0; i < t->bondCount; ++i)
      insertLink(&m, a[static_cast<std::size_t>(t->bonds[i]->a)], a[static_cast<std::size_t>(t->bonds[i]->b)],
                 t->bonds[i]->type);
    TransitionRecord* arrow = NewTransition(&m);
    arrow->source1 = a[0], arrow->source2 = a[1], arrow->sourceKind = 8;
    arrow->dest1 = a[1], arrow->dest2 = a[2], arrow->destKind = 1, arrow->complete = 1;
    C_freeMolecule(t);
  }
  ~ModelTransfer() { freeMoleculeData(&m); }
};

TEST(ReactionCommand, ExactTemplate) {
  SeededDB db(false);
  Minimiser host;
  ModelTransfer r;
  r.m.services = host.services();
  const double before = r.a[0]->x;
  ASSERT_EQ(reactionSearch(&r.m, host, db.path.c_str()), 1);
  EXPECT_TRUE(host.runs.empty()) << "no minimisation after an exact match";
  ASSERT_EQ(host.status.size(), 1u);
  EXPECT_EQ(host.status[0], "methane H abstraction (Exact)");
  // The template's geometry, shifted back to the molecule's centre.
  EXPECT_NEAR(GetCenterDistance(r.a[0], r.a[1]), std::hypot(1.35, 0.1), 1e-5);
  EXPECT_EQ(NumberOfTransitions(&r.m), 0);
  ASSERT_EQ(host.undoX.size(), r.a.size());
  EXPECT_EQ(host.undoX[0], before) << "the undo state is the geometry before the search";
  EXPECT_EQ(host.undo.back(), "Undo Reaction");
  EXPECT_EQ(host.task, "Transition State Geometry");
  ASSERT_NE(GetLink(r.a[1], r.a[2]), nullptr) << "the forming bond is added";
  EXPECT_EQ(GetLink(r.a[1], r.a[2])->type, 0);
  EXPECT_EQ(GetLink(r.a[0], r.a[1])->type, 0);
}

TEST(ReactionCommand, NearTemplateHoldsOnlyTheMatchedAtomsLast) {
  SeededDB db(true);
  Minimiser host;
  ModelTransfer r;
  r.m.services = host.services();
  r.a[5]->flags |= kCenterFrozen;  // frozen by the user: kept in the first run, restored after
  ASSERT_EQ(reactionSearch(&r.m, host, db.path.c_str()), 1);
  ASSERT_EQ(host.runs.size(), 2u);
  EXPECT_EQ(host.runs[0].frozen, (std::vector<int>{5}));
  EXPECT_GT(host.runs[0].constraints, 2) << "template distances besides the bond changes";
  EXPECT_EQ(host.runs[1].frozen, (std::vector<int>{0, 1, 2, 5}))
      << "the atoms matched to the template, and the user's";
  EXPECT_EQ(r.m.constraintCount, 0) << "the search's constraints are removed";
  EXPECT_NE(r.a[5]->flags & kCenterFrozen, 0u);
  EXPECT_EQ(r.a[0]->flags & kCenterFrozen, 0u);
  EXPECT_EQ(host.status.back(), "ethane H abstraction");
  EXPECT_EQ(NumberOfTransitions(&r.m), 0);
}

TEST(ReactionCommand, NoMatchAndNoDatabase) {
  SeededDB db(false, {6, 6, 0});
  Minimiser host;
  ModelTransfer r;
  r.m.services = host.services();
  ASSERT_EQ(reactionSearch(&r.m, host, db.path.c_str()), 1);
  ASSERT_EQ(host.runs.size(), 1u);
  EXPECT_EQ(host.runs[0].constraints, 2) << "the bond changes only";
  EXPECT_EQ(host.status.back(), "No Match");
  ModelTransfer other;
  other.m.services = host.services();
  const double x = other.a[1]->x;
  EXPECT_EQ(reactionSearch(&other.m, host, "/nonexistent/Resources/ts.db"), 0);
  EXPECT_EQ(host.alerts.back(), "The reactions database (ts.db) could not be found.");
  EXPECT_EQ(other.a[1]->x, x);
  EXPECT_EQ(NumberOfTransitions(&other.m), 1) << "untouched";
  const std::string path = tsDatabasePath();
  EXPECT_EQ(path.substr(path.size() - 19), "/../Resources/ts.db");
}

TEST(ReactionCommand, ShippedDatabaseHoldsTheSN2TransitionState) {
  // F- approaching CH3Cl from behind, the arrow moving the C-Cl pair onto F-C.
  Minimiser host;
  MoleculeRecord m{};
  ASSERT_EQ(initMolecule(&m, 1), 0);
  m.services = host.services();
  CenterRecord* c = insertAtom(&m, nullptr, 6, 4, 0, 0, 0, 0);
  CenterRecord* f = insertAtom(&m, nullptr, 9, 1, 0, -3.0, 0, 0);
  CenterRecord* cl = insertAtom(&m, nullptr, 17, 1, 0, 1.78, 0, 0);
  insertLink(&m, c, cl, 1);
  for (double y : {1.0, -0.5})
    insertLink(&m, c, insertAtom(&m, nullptr, 1, 1, 0, -0.36, y, y < 0 ? 0.87 : 0), 1);
  insertLink(&m, c, insertAtom(&m, nullptr, 1, 1, 0, -0.36, -0.5, -0.87), 1);
  TransitionRecord* arrow = NewTransition(&m);
  arrow->source1 = c, arrow->source2 = cl, arrow->sourceKind = 8;
  arrow->dest1 = f, arrow->dest2 = c, arrow->destKind = 1, arrow->complete = 1;
  ASSERT_EQ(reactionSearch(&m, host, QV_TS_DB), 1);
  ASSERT_FALSE(host.status.empty());
  EXPECT_EQ(host.status.back(), "SN2 F- + CH3Cl (Exact)");
  EXPECT_TRUE(host.runs.empty());
  // data/ts/sn2.xyz: C-F 2.193 and C-Cl 1.905 A at mopac's AM1 transition state.
  EXPECT_NEAR(GetCenterDistance(c, f), 2.192640, 1e-4);
  EXPECT_NEAR(GetCenterDistance(c, cl), 1.905471, 1e-4);
  freeMoleculeData(&m);
}


// A reactant drawn with the user's arrows: heavy atoms first, then hydrogens on their atoms; atom
// numbers below count in that order.
struct Heavy {
  int z, hybrid;
  double x, y, zc;
};
struct Arrow {
  int s1, s2, d1, d2;
  bool gap;  // the head on the gap between d1 and d2 (a new bond), else on the bond d1-d2
};
struct Distance {
  int a, b;
  double r;
};
struct ShippedTemplate {
  const char* what;
  std::vector<Heavy> heavy;
  std::vector<std::tuple<int, int, int>> bonds;
  std::vector<std::array<double, 4>> hydrogens;  // heavy atom, x, y, z
  std::vector<Arrow> arrows;
  const char* status;
  std::vector<Distance> distances;
};

// Transition states of data/ts/*.xyz, each found by data/ts/make_tsdb.py with mopac (AM1; Cope, E2 PM3)
// and checked to have one imaginary frequency; a match puts the drawn atoms at their distances.
TEST(ReactionCommand, ShippedDatabaseHoldsThePericyclicAndAdditionTransitionStates) {
  const std::vector<ShippedTemplate> cases = {
      // s-cis butadiene (C1=C2-C3=C4) over ethylene (C5=C6), three arrows round the ring; -944 cm-1.
      {"Diels-Alder",
       {{6, 3, -1.414, 0.040, 0.0},
        {6, 3, -0.699, 1.200, 0.0},
        {6, 3, 0.699, 1.200, 0.0},
        {6, 3, 1.414, 0.040, 0.0},
        {6, 3, -0.667, -0.440, -3.2},
        {6, 3, 0.667, -0.440, -3.2}},
       {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {4, 5, 2}},
       {{0, -2.498, 0.088, 0.0},
        {0, -1.048, -0.935, 0.0},
        {1, -1.223, 2.169, 0.0},
        {2, 1.223, 2.169, 0.0},
        {3, 2.498, 0.087, 0.0},
        {3, 1.047, -0.936, 0.0},
        {4, -1.242, 0.41, -3.6},
        {4, -1.241, -1.39, -3.2},
        {5, 1.241, 0.41, -3.6},
        {5, 1.242, -1.39, -3.2}},
       {{4, 5, 5, 3, true}, {2, 3, 1, 2, false}, {0, 1, 0, 4, true}},
       "Diels-Alder butadiene + ethylene (Exact)",
       {{0, 4, 2.118822}, {3, 5, 2.118822}}},
      // (Z)-1,3-pentadiene C1=C2-C3=C4-C5: H6 (atom 5) moves from C5 to C1, 1.416 A from both; -1894 cm-1.
      {"[1,5]-H shift",
       {{6, 3, -1.30, -0.90, 0.0},
        {6, 3, -1.20, 0.50, 0.0},
        {6, 3, 0.0, 1.25, 0.0},
        {6, 3, 1.20, 0.50, 0.0},
        {6, 4, 1.45, -1.0, 0.0}},
       {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}},
       {{4, 0.6, -1.6, 0.4},
        {0, -2.2, -1.4, 0.3},
        {0, -0.9, -1.5, -0.8},
        {1, -2.1, 1.05, 0.3},
        {2, 0.0, 2.35, 0.0},
        {3, 2.1, 1.05, 0.3},
        {4, 2.4, -1.3, 0.4},
        {4, 1.4, -1.4, -1.0}},
       {{4, 5, 3, 4, false}, {2, 3, 1, 2, false}, {0, 1, 0, 5, true}},
       "[1,5]-H shift in (Z)-1,3-pentadiene (Exact)",
       {{0, 5, 1.4160}, {4, 5, 1.4160}}},
      // Cyclobutene C1-C2, C1-C3, C2-C4, C3=C4: C1-C2 opens to 2.120 A, conrotatory; -840 cm-1.
      {"cyclobutene opening",
       {{6, 4, -0.78, -0.78, 0.0},
        {6, 4, 0.78, -0.78, 0.0},
        {6, 3, -0.67, 0.72, 0.0},
        {6, 3, 0.67, 0.72, 0.0}},
       {{0, 1, 1}, {0, 2, 1}, {1, 3, 1}, {2, 3, 2}},
       {{0, -1.3, -1.2, 0.9},
        {0, -1.3, -1.2, -0.9},
        {1, 1.3, -1.2, -0.9},
        {1, 1.3, -1.2, 0.9},
        {2, -1.45, 1.5, 0.0},
        {3, 1.45, 1.5, 0.0}},
       {{0, 1, 1, 3, false}, {2, 3, 0, 2, false}},
       "cyclobutene ring opening (Exact)",
       {{0, 1, 2.1197}}},
      // Propene C1=C2-C3(H6) over ethylene C4=C5: C1-C4 forms, H6 (atom 5) moves from C3 to C5; -1688 cm-1.
      {"ene",
       {{6, 3, -1.2, 0.6, 0.0},
        {6, 3, 0.0, 1.3, 0.0},
        {6, 4, 1.25, 0.5, 0.0},
        {6, 3, -0.7, -0.8, -3.0},
        {6, 3, 0.6, -1.2, -2.9}},
       {{0, 1, 2}, {1, 2, 1}, {3, 4, 2}},
       {{2, 1.2, -0.1, -0.9},
        {0, -2.15, 1.1, 0.0},
        {0, -1.25, -0.5, 0.0},
        {1, 0.0, 2.4, 0.0},
        {2, 2.15, 1.1, 0.0},
        {2, 1.3, -0.1, 0.9},
        {3, -1.6, -1.4, -3.0},
        {3, -0.8, 0.3, -3.1},
        {4, 0.7, -2.3, -2.8},
        {4, 1.5, -0.6, -2.9}},
       {{0, 1, 0, 3, true}, {3, 4, 4, 5, true}, {2, 5, 1, 2, false}},
       "ene propene + ethylene (Exact)",
       {{0, 3, 2.0249}, {2, 5, 1.3300}, {4, 5, 1.4375}}},
      // Allyl vinyl ether C1=C2-O3-C4-C5=C6: O3-C4 breaks, C1-C6 forms (chair); -806 cm-1.
      {"Claisen",
       {{6, 3, 1.3, 0.0, 1.5},
        {6, 3, 0.0, 0.55, 1.6},
        {8, 4, -1.2, 0.0, 1.2},
        {6, 4, -1.3, 0.0, -0.2},
        {6, 3, 0.0, -0.55, -0.9},
        {6, 3, 1.3, 0.0, -1.4}},
       {{0, 1, 2}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 2}},
       {{0, 2.2, 0.55, 1.8},
        {0, 1.4, -1.05, 1.3},
        {1, 0.0, 1.6, 1.9},
        {3, -2.2, -0.55, -0.5},
        {3, -1.4, 1.05, -0.5},
        {4, 0.0, -1.6, -1.2},
        {5, 2.2, -0.55, -1.7},
        {5, 1.4, 1.05, -1.2}},
       {{2, 3, 3, 4, false}, {4, 5, 0, 5, true}, {0, 1, 1, 2, false}},
       "Claisen allyl vinyl ether (Exact)",
       {{0, 5, 1.8450}, {2, 3, 1.5796}}},
      // 1,5-Hexadiene C1=C2-C3-C4-C5=C6: C3-C4 breaks, C1-C6 forms (chair, PM3); -547 cm-1.
      {"Cope",
       {{6, 3, 1.3, 0.0, 1.5},
        {6, 3, 0.0, 0.55, 1.6},
        {6, 4, -1.3, 0.0, 0.8},
        {6, 4, -1.3, 0.0, -0.8},
        {6, 3, 0.0, -0.55, -1.6},
        {6, 3, 1.3, 0.0, -1.5}},
       {{0, 1, 2}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 2}},
       {{0, 2.2, 0.55, 1.8},
        {0, 1.4, -1.05, 1.3},
        {1, 0.0, 1.6, 1.9},
        {2, -2.2, 0.55, 1.1},
        {2, -1.4, -1.05, 1.1},
        {3, -2.2, -0.55, -1.1},
        {3, -1.4, 1.05, -1.1},
        {4, 0.0, -1.6, -1.9},
        {5, 2.2, -0.55, -1.8},
        {5, 1.4, 1.05, -1.3}},
       {{2, 3, 1, 2, false}, {0, 1, 0, 5, true}, {4, 5, 3, 4, false}},
       "Cope 1,5-hexadiene (chair) (Exact)",
       {{0, 5, 1.6927}, {2, 3, 1.6928}}},
      // Ethylene C1=C2 under performic acid H7-O3-O4-C5(H8)=O6: O3 goes onto the double bond, 1.95 A
      // from both carbons, the O-O bond stretched to 1.76 A; -530 cm-1. H7 is atom 6.
      {"epoxidation",
       {{6, 3, -0.67, 0.0, 0.0},
        {6, 3, 0.67, 0.0, 0.0},
        {8, 4, 0.0, 0.0, 3.0},
        {8, 4, 0.0, -1.3, 3.7},
        {6, 3, 0.0, -1.0, 5.0},
        {8, 1, 0.0, 0.2, 5.3}},
       {{0, 1, 2}, {2, 3, 1}, {3, 4, 1}, {4, 5, 2}},
       {{2, 0.0, 0.7, 3.7},
        {4, 0.0, -1.8, 5.7},
        {0, -1.25, 0.93, 0.0},
        {0, -1.25, -0.93, 0.0},
        {1, 1.25, 0.93, 0.0},
        {1, 1.25, -0.93, 0.0}},
       {{0, 1, 1, 2, true}, {2, 3, 3, 4, false}, {4, 5, 5, 6, true}, {2, 6, 0, 2, true}},
       "epoxidation ethylene + performic acid (Exact)",
       {{0, 2, 1.9502}, {1, 2, 1.9453}, {2, 3, 1.7635}}},
      // Ethyl chloride C1-C2 with Cl3 on C1 and, anti to it, H (atom 4) on C2, under hydroxide O:
      // the C2-H pair moves onto C1-C2 and the C1-Cl pair onto O-H (PM3); -684 cm-1.
      {"E2",
       {{6, 4, 0.0, 0.0, 0.0}, {6, 4, 1.52, 0.0, 0.0}, {17, 1, -0.6, -1.7, 0.0}, {8, 4, 2.3, 2.9, 0.0}},
       {{0, 1, 1}, {0, 2, 1}},
       {{1, 1.9, 1.0, 0.0},
        {3, 3.2, 3.1, 0.3},
        {0, -0.4, 0.5, 0.9},
        {0, -0.4, 0.5, -0.9},
        {1, 1.9, -0.5, 0.9},
        {1, 1.9, -0.5, -0.9}},
       {{1, 4, 0, 1, false}, {0, 2, 3, 4, true}},
       "E2 HO- + ethyl chloride (Exact)",
       {{0, 2, 1.9237}, {1, 4, 1.2817}, {3, 4, 1.4738}}},
  };
  for (const ShippedTemplate& t : cases) {
    SCOPED_TRACE(t.what);
    Minimiser host;
    MoleculeRecord m{};
    ASSERT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
    std::vector<CenterRecord*> a;
    for (const Heavy& h : t.heavy) a.push_back(insertAtom(&m, nullptr, h.z, h.hybrid, 0, h.x, h.y, h.zc));
    for (auto [i, j, type] : t.bonds)
      insertLink(&m, a[static_cast<size_t>(i)], a[static_cast<size_t>(j)], type);
    for (const auto& x : t.hydrogens) {
      a.push_back(insertAtom(&m, nullptr, 1, 1, 0, x[1], x[2], x[3]));
      insertLink(&m, a[static_cast<size_t>(x[0])], a.back(), 1);
    }
    auto at = [&](int i) { return a[static_cast<size_t>(i)]; };
    for (const Arrow& r : t.arrows) {
      TransitionRecord* tr = NewTransition(&m);
      tr->source1 = at(r.s1), tr->source2 = at(r.s2), tr->sourceKind = 8;
      tr->dest1 = at(r.d1), tr->dest2 = at(r.d2), tr->destKind = r.gap ? 1 : 8;
      tr->complete = 1;
    }
    EXPECT_EQ(reactionSearch(&m, host, QV_TS_DB), 1);
    ASSERT_FALSE(host.status.empty());
    EXPECT_EQ(host.status.back(), t.status);
    for (const Distance& d : t.distances)
      EXPECT_NEAR(GetCenterDistance(at(d.a), at(d.b)), d.r, 1e-3) << d.a << "-" << d.b;
    if (std::string(t.what) == "Diels-Alder") {
      // An exact match places the atoms without a minimisation and draws the forming bonds.
      EXPECT_TRUE(host.runs.empty());
      ASSERT_NE(GetLink(at(0), at(4)), nullptr);
      EXPECT_EQ(GetLink(at(1), at(2))->type, 5);
    }
    freeMoleculeData(&m);
  }
}

}  // namespace
