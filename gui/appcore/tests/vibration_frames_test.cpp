// The frames of a normal-mode animation: how far each frame is displaced, their list's name, the
// requests that are refused, and the frames as a list of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app_fixture.h"
#include "qv/appcore/workspace.h"
#include "qv/molecule/vibration.h"

using qv::appcore::Workspace;
using qv::molecule::CenterRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::MoleculeViewRecord;
using qv::molecule::kLinkZero;

using namespace qv;

namespace {

struct FrequencyHost : RecordingServices {
  std::vector<double> values;
  bool frequencies(const MoleculeRecord*, std::vector<double>& v, std::vector<std::string>& labels) override {
    if (values.empty()) return false;
    v = values;
    labels.assign(values.size(), "A1");
    return true;
  }
};

// Water in a list named Untitled with three modes; mode m moves atom i by (m + 1, i + 1, -(i + 1)) / 4.
struct Vibrating {
  FrequencyHost host;
  AppWorld w;
  Workspace ws;
  MoleculeRecord* m = nullptr;
  Vibrating() {
    host.structureText = true;
    w.answerWith(host);
    m = w.newList("Untitled", 1)->molecules[0];
    addAtom(m, 8, 0, 0, 0.125);
    addAtom(m, 1, 0, 0.75, -0.5);
    addAtom(m, 1, 0, -0.75, -0.5);
    std::vector<double> modes;
    for (int mode = 0; mode < 3; ++mode)
      for (int i = 0; i < 3; ++i)
        for (double d : {mode + 1.0, i + 1.0, -(i + 1.0)}) modes.push_back(d / 4);
    EXPECT_EQ(VibrationSetModes(m, 3, modes.data()), 0);
    host.values = {1711.6, 3700.2, 3800.9};
  }
  CenterRecord* frameAtom(int frame, int i) const {
    return m->frameList->molecules[frame]->mainStructure->centers[i];
  }
  CenterRecord* atom(int i) const { return m->mainStructure->centers[i]; }
};

TEST(VibrationFrames, FramesRunFromPlusToMinusHalfTheAmplitudeAlongTheMode) {
  struct Case {
    int frames;
    float amplitude;
    int mode;
    double first, last;  // multiples of the mode's vector in the first and the last frame
  } cases[] = {{11, 0.5f, 0, 0.25, -0.25}, {10, 0.5f, 1, 0.25, -0.2}, {3, 1.0f, 2, 0.5, -0.5}};
  for (const Case& c : cases) {
    Vibrating t;
    t.m->vibrationFrames = c.frames;
    t.m->vibrationAmplitude = c.amplitude;
    ASSERT_EQ(t.ws.startVibrationFrames(t.m, c.mode), 0);
    ASSERT_NE(t.m->frameList, nullptr);
    ASSERT_EQ(t.m->frameList->moleculeCount, c.frames);
    EXPECT_EQ(t.m->vibrationMode, c.mode);
    EXPECT_EQ(t.m->vibrationShown, 1);
    EXPECT_EQ(t.m->frameList->vibrationMolecule, t.m);
    for (int i = 0; i < 3; ++i) {
      // Mode m's vectors start at entry m x (number of centres).
      const double v[3] = {(c.mode + 1) / 4.0, (i + 1) / 4.0, -(i + 1) / 4.0};
      const CenterRecord* a = t.atom(i);
      for (auto [frame, k] : {std::pair{0, c.first}, std::pair{c.frames - 1, c.last}}) {
        const CenterRecord* f = t.frameAtom(frame, i);
        EXPECT_NEAR(f->x - a->x, k * v[0], 1e-6) << c.frames << " frame " << frame << " atom " << i;
        EXPECT_NEAR(f->y - a->y, k * v[1], 1e-6) << c.frames << " frame " << frame << " atom " << i;
        EXPECT_NEAR(f->z - a->z, k * v[2], 1e-6) << c.frames << " frame " << frame << " atom " << i;
      }
      if (c.frames >= 10) {  // the middle frame is the molecule up to single-precision sums
        EXPECT_NEAR(t.frameAtom(5, i)->y, a->y, 1e-6);
        EXPECT_NEAR(t.frameAtom(5, i)->z, a->z, 1e-6);
      }
    }
  }
}

TEST(VibrationFrames, TheListIsNamedByTheModeAndTheMoleculeNeverMoves) {
  Vibrating t;
  const double y = t.atom(1)->y;
  ASSERT_EQ(t.ws.startVibrationFrames(t.m, 0), 0);
  EXPECT_STREQ(t.m->frameList->name, "Untitled[1712]");
  EXPECT_EQ(t.atom(1)->y, y);
  EXPECT_EQ(t.m->frameList->molecules[0]->computedInvalid, 1);
  // Another mode replaces the frames; the same mode again is the table's to turn off.
  ASSERT_EQ(t.ws.startVibrationFrames(t.m, 2), 0);
  EXPECT_STREQ(t.m->frameList->name, "Untitled[3801]");
  EXPECT_NEAR(t.frameAtom(0, 0)->x - t.atom(0)->x, 0.25 * 0.75, 1e-6);
  t.ws.stopVibrationFrames(t.m);
  EXPECT_EQ(t.m->frameList, nullptr);
  EXPECT_EQ(t.m->frameDocument, nullptr);
  EXPECT_EQ(t.m->vibrationMode, -1);
  EXPECT_EQ(t.m->vibrationShown, 0);
  // Without frequencies the name says so.
  t.host.values.clear();
  ASSERT_EQ(t.ws.startVibrationFrames(t.m, 1), 0);
  EXPECT_STREQ(t.m->frameList->name, "Untitled[freq]");
}

TEST(VibrationFrames, RequestsWithoutUsableModesAreRefusedQuietly) {
  Vibrating t;
  for (int mode : {-1, 3}) {
    EXPECT_EQ(t.ws.startVibrationFrames(t.m, mode), 0);
    EXPECT_EQ(t.m->frameList, nullptr) << mode;
  }
  // An atom added since the modes were read: its vectors would be read past their end.
  addAtom(t.m, 1, 1, 1, 1);
  EXPECT_EQ(t.ws.startVibrationFrames(t.m, 0), 0);
  EXPECT_EQ(t.m->frameList, nullptr);
  EXPECT_EQ(t.m->vibrationShown, 0);
  freeVibration(t.m);
  EXPECT_EQ(t.m->vibrationModeCount, 0);
  EXPECT_EQ(t.m->modeVectors, nullptr);
  EXPECT_EQ(t.ws.startVibrationFrames(t.m, 0), 0);
  EXPECT_EQ(t.m->frameList, nullptr);
}

TEST(VibrationFrames, ALigandPointFollowsItsAtomsNotItsOwnVector) {
  Vibrating t;
  // A ligand point on the two hydrogens, and modes over four centres: its own vector is large.
  CenterRecord* lig = insertAtom(t.m, nullptr, 0, 7, 0, 0, 0, -0.5);
  insertLink(t.m, lig, t.atom(1), kLinkZero);
  insertLink(t.m, lig, t.atom(2), kLinkZero);
  std::vector<double> modes;
  for (int mode = 0; mode < 2; ++mode)
    for (int i = 0; i < 4; ++i)
      for (double d : {i == 3 ? 4.0 : 0.0, mode == 1 && i == 1 ? 1.0 : 0.0, i == 3 ? -4.0 : 0.0})
        modes.push_back(d);
  ASSERT_EQ(VibrationSetModes(t.m, 2, modes.data()), 0);
  // Mode 1 reads its vectors from entry K = 4: only hydrogen 1 moves, by +0.25 in y in frame 0.
  ASSERT_EQ(t.ws.startVibrationFrames(t.m, 1), 0);
  for (int frame : {0, 10}) {
    const CenterRecord* h1 = t.frameAtom(frame, 1);
    const CenterRecord* h2 = t.frameAtom(frame, 2);
    const CenterRecord* point = t.frameAtom(frame, 3);
    ASSERT_EQ(point->hybrid, 7);
    EXPECT_NEAR(h1->y - t.atom(1)->y, frame == 0 ? 0.25 : -0.25, 1e-6);
    EXPECT_NEAR(point->x, (h1->x + h2->x) / 2, 1e-12) << frame;
    EXPECT_NEAR(point->y, (h1->y + h2->y) / 2, 1e-12) << frame;
    EXPECT_NEAR(point->z, (h1->z + h2->z) / 2, 1e-12) << frame;
  }
  EXPECT_NEAR(t.atom(3)->z, -0.5, 1e-12);  // the molecule's own point stays
}

TEST(VibrationFrames, FramesOfTheirOwnTurnApartFromEachOtherAndTheMolecule) {
  Vibrating t;
  ASSERT_EQ(t.ws.startVibrationFrames(t.m, 1), 0);
  MoleculeViewRecord* source = moleculeView(t.m);
  ASSERT_NE(source, nullptr);
  // While animating, a frame is seen exactly as the molecule is.
  EXPECT_EQ(moleculeView(t.m->frameList->molecules[3])->glxView, source->glxView);
  MoleculeList* own = t.ws.makeStandaloneFrameList(t.m);
  ASSERT_NE(own, nullptr);
  t.w.lists.push_back(own->document);
  EXPECT_EQ(t.m->frameList, nullptr);
  EXPECT_EQ(t.m->frameDocument, nullptr);
  EXPECT_EQ(t.m->vibrationShown, 0);
  EXPECT_EQ(t.m->vibrationModeCount, 3);  // the molecule keeps its modes
  EXPECT_EQ(own->vibrationMolecule, nullptr);
  EXPECT_EQ(own->currentIndex, 0);
  EXPECT_TRUE(own->document->dirty);
  const float before = source->glxView->rotation[1];
  EXPECT_EQ(moleculeView(own->molecules[1])->glxView->rotation[1], before);  // copied when let go
  moleculeView(own->molecules[0])->glxView->rotation[1] = before + 0.5f;
  EXPECT_EQ(moleculeView(own->molecules[1])->glxView->rotation[1], before);
  EXPECT_EQ(source->glxView->rotation[1], before);
}

}  // namespace
