// Stepping through the frames of a list, back and forth.
#include <gtest/gtest.h>

#include <vector>

#include "qv/molecule/lists.h"
#include "qv/viewer/glx.h"

namespace {

// The step turns round at either end: three frames from 0 give 1, 2, then 1, 0. Starting on the
// last frame with a forward step, as in the second case, turns back at once.
TEST(Frames, StepsBounceBetweenTheEnds) {
  struct Case {
    int count, start, step;
    std::vector<int> visits;
  };
  const std::vector<Case> cases = {
      {3, 0, 1, {1, 2, 1, 0, 1, 2}},
      {2, 1, 1, {0, 1, 0, 1}},
      {4, 2, -1, {1, 0, 1, 2, 3, 2}},
      {1, 0, 1, {0, 0, 0}},  // nowhere to go: stays on its only frame
      {0, 0, 1, {0}},
  };
  for (const Case& c : cases) {
    qv::molecule::MoleculeList l{};
    l.moleculeCount = c.count, l.currentIndex = c.start, l.animationStep = c.step;
    std::vector<int> got;
    // Index and direction live in the list, so each call carries on from the one before.
    for (size_t k = 0; k < c.visits.size(); ++k) got.push_back(qv::viewer::GetNextVibFrame(&l));
    EXPECT_EQ(got, c.visits) << c.count;
  }
  EXPECT_EQ(qv::viewer::GetNextVibFrame(nullptr), 0);
}

// Counts the spreadsheet redraws a list animation asks for.
struct SheetHost : qv::molecule::SheetSink {
  int redraws = 0;
  void redrawSpreadsheet(qv::molecule::MoleculeList*) override { ++redraws; }
};

TEST(Frames, ListAnimationShowsOneMoleculeAtATimeAndMakesItCurrent) {
  using namespace qv::viewer;
  SheetHost host;
  qv::molecule::ListServices services;
  services.sheet = &host;
  // Two pools are in play: this one belongs to the list and leads to the counting sheet, while the
  // viewer's own holds the views.
  qv::molecule::MolEntityPools* owner = qv::molecule::initMolEntityPools(&services);
  qv::gl::RecordingGl gl;
  ViewerGLX* v = newGLX();
  clearGLX(v);
  v->molecules = initMolEntityPools();
  SetupOpenGL(v, &gl);
  setGLXSize(v, 200, 200);
  qv::molecule::MoleculeRecord ms[3]{};
  qv::molecule::MoleculeRecord* list[3];
  std::vector<ViewedMolecule*> views;
  for (int i = 0; i < 3; ++i) {
    initMolecule(&ms[i], 1);
    insertAtom(&ms[i], "C", 6, 0, 0, i, 0, 0);
    list[i] = &ms[i];
    views.push_back(addMoleculeView(v, &ms[i]));
    // Only the first view starts visible, in line with currentIndex 0 below.
    views.back()->shown = i == 0;
  }
  qv::molecule::MoleculeList l{};
  l.moleculeCount = 3, l.molecules = list, l.currentIndex = 0, l.animationStep = 1, l.pools = owner;
  std::vector<int> got;
  for (int k = 0; k < 6; ++k) {
    const int index = GetNextAnimFrame(&l, v);
    got.push_back(index);
    EXPECT_EQ(v->curView, views[size_t(index)]);
    // Checks all three views, so one left visible from the previous step fails too.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(views[size_t(i)]->shown, i == index ? 1 : 0) << k;
  }
  EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 0, 1, 2}));
  // Six steps with two rows each make 12.
  EXPECT_EQ(host.redraws, 12);  // the row left and the row reached, each step
  EXPECT_EQ(GetNextAnimFrame(nullptr, v), 0);
  qv::molecule::freeMolEntityPools(owner);
  // The views refer to the molecules in ms, so they go before the molecules' data is freed at the
  // end.
  freeMolEntityPools(&v->molecules);
  TeardownOpenGL(v);
  FreeGLX(&v);
  for (auto& m : ms) freeMoleculeData(&m);
}

}  // namespace
