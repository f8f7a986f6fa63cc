// Build-mode clicks: adding by pick kind, double-click retyping, make, break and delete, and the
// space-bar drags about the rotation bond.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builder_hosts.h"
#include "../../../model/molecule/src/geometry.h"
#include "qv/builder/build_mode.h"
#include "qv/builder/units.h"
#include "qv/molecule/lists.h"
#include "qv/toolkit/stereo.h"

using namespace qv::builder;
using namespace qv::molecule;
using qv::toolkit::checkChirality;
using qv::toolkit::kRSNone;
using qv::toolkit::kRSR;
using qv::toolkit::kRSS;

namespace {

using Host = buildertest::UndoHost;
class Beeps : public qv::molecule::StatusSink {
 public:
  int beeps = 0;
  void beep() override { ++beeps; }
};

struct World {
  MoleculeRecord m{};
  BuildContext builder;
  Host host;
  Beeps app;
  qv::molecule::ListServices services;
  qv::molecule::ViewerGLX* glx = nullptr;  // the main view: its owner hears the bell
  World() {
    services.status = &app;
    glx = qv::molecule::openGLX(&services);
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
  }
  ~World() {
    freeMoleculeData(&m);
    qv::molecule::closeGLX(glx);
  }
  int click(int kind, void* object, std::intptr_t detail = 0, const double* point = nullptr, unsigned mods = 0) {
    return BuilderAdd(builder, &m, BuildPick{kind, object, detail}, point, mods);
  }
  static CenterRecord* open(const CenterRecord* a) {
    for (int i = 0; i < a->linkCount; ++i)
      if (otherEnd(a->links[i], a)->flags & kCenterOpenValence) return otherEnd(a->links[i], a);
    return nullptr;
  }
};

TEST(BuildClicks, AddingByPickKind) {
  World w;
  EXPECT_EQ(w.click(0, nullptr), 1);  // empty space of an empty molecule: the unit as stored
  ASSERT_EQ(w.m.mainStructure->centerCount, 5);
  CenterRecord* c1 = w.m.mainStructure->centers[1];
  EXPECT_EQ(w.click(0, nullptr), 1);  // a plain click in empty space of a non-empty molecule adds nothing
  EXPECT_EQ(w.m.mainStructure->centerCount, 5);
  const double p[3] = {8, 8, 8};
  EXPECT_EQ(w.click(0, nullptr, 0, p, 0x800), 1);  // option-click: placed at the point
  EXPECT_EQ(w.m.mainStructure->centerCount, 10);
  EXPECT_EQ(w.m.fragmentCount, 2);
  // The new unit's fragment is the moving one.
  EXPECT_EQ(w.m.movingFragments[0], w.m.mainStructure->centers[9]->fragment);
  // A free valence: the kit's unit joins there and the bond becomes the rotation bond.
  CenterRecord* fv = w.open(c1);
  EXPECT_EQ(w.click(kObjectAtom, fv), 1);
  EXPECT_EQ(w.m.rotationBond, GetLink(c1, fv));
  EXPECT_EQ(w.host.undo.back(), "Undo Add Fragment");
  // Nothing chosen: the beep, and the click reports the ended rotation.
  w.builder.mode.sybylUnit = 0;
  EXPECT_EQ(w.click(kObjectAtom, w.open(fv)), 1);
  EXPECT_EQ(w.m.rotationBond, nullptr);
  EXPECT_GE(w.app.beeps, 1);
  EXPECT_EQ(w.click(kObjectAtom, w.open(fv)), 0);
}

TEST(BuildClicks, DragsTurnAndStretchTheRotationBond) {
  World w;
  w.click(0, nullptr);
  CenterRecord* c1 = w.m.mainStructure->centers[1];
  CenterRecord* c2 = w.m.mainStructure->centers[2];
  w.click(kObjectAtom, c2);  // C.3 on the free valence: c2 becomes the new carbon
  EXPECT_EQ(rotateAboutBond(&w.m, 10), 1);  // the rotation bond of the add
  LinkRecord* bond = GetLink(c1, c2);
  ASSERT_TRUE(bond);
  ASSERT_EQ(w.click(kObjectBond, bond), 1);  // a bond click selects it for rotation
  ASSERT_EQ(w.m.rotationBond, bond);
  CenterRecord* moving = w.m.rotatableAtoms[1];
  CenterRecord* fixed = w.m.rotatableAtoms[0];
  CenterRecord* a = w.open(fixed);
  CenterRecord* b = w.open(moving);
  const double d0 = dihedralDeg(a, fixed, moving, b);
  EXPECT_EQ(rotateAboutBond(&w.m, 30), 1);
  EXPECT_NEAR(std::remainder(dihedralDeg(a, fixed, moving, b) - d0 - 30, 360.0), 0.0, 1e-9);
  EXPECT_EQ(rotateAboutBond(&w.m, -30), 1);
  EXPECT_NEAR(std::remainder(dihedralDeg(a, fixed, moving, b) - d0, 360.0), 0.0, 1e-9);
  // Stretching: a 1.0 A bond by 8 pixels down stops at 0.5 A.
  translateBond(fixed, moving, w.m.rotatableAtoms, w.m.rotatableLinks, 1.0 - GetCenterDistance(fixed, moving));
  EXPECT_NEAR(GetCenterDistance(fixed, moving), 1.0, 1e-9);
  EXPECT_EQ(translateAboutBond(&w.m, -8), 1);
  EXPECT_NEAR(GetCenterDistance(fixed, moving), 0.5, 1e-9);
  noBondRotate(&w.m.rotatableAtoms, &w.m.rotatableLinks, &w.m.rotationBond);
  EXPECT_EQ(rotateAboutBond(&w.m, 5), 0);  // no bond: the scene turns instead
}

TEST(BuildClicks, DoubleClicksRetype) {
  World w;
  w.click(0, nullptr);
  CenterRecord* c = w.m.mainStructure->centers[1];
  CenterRecord* c2 = w.open(c);
  w.click(kObjectAtom, c2);
  // Entry pane: the anchor atom (the atom of the first click) becomes the kit's Sybyl type.
  w.builder.mode.sybylUnit = 8;  // O.3
  EXPECT_EQ(BuilderDoubleClick(w.builder.mode, &w.m, BuildPick{kObjectAtom, c2, 0}, false), 1);
  EXPECT_EQ(c2->atomicNumber, 8);
  EXPECT_EQ(w.host.undo.back(), "Undo Replace Fragment");
  EXPECT_EQ(BuilderDoubleClick(w.builder.mode, &w.m, BuildPick{kObjectAtom, c, 0}, false),
            0);  // not the anchor
  // Expert pane: the element changes; the rotation bond takes the kit's bond type.
  w.builder.mode.kitLevel = 2;
  w.builder.mode.elementNumber = 16;
  EXPECT_EQ(BuilderDoubleClick(w.builder.mode, &w.m, BuildPick{kObjectAtom, c2, 0}, false), 1);
  EXPECT_EQ(c2->atomicNumber, 16);
  EXPECT_EQ(w.host.undo.back(), "Undo Change Element");
  LinkRecord* bond = GetLink(c, c2);
  w.click(kObjectBond, bond);
  w.builder.mode.bondType = 2;
  EXPECT_EQ(BuilderDoubleClick(w.builder.mode, &w.m,
                               BuildPick{kObjectBond, bond, reinterpret_cast<std::intptr_t>(c2)}, false),
            1);
  EXPECT_EQ(bond->type, 2);
  EXPECT_EQ(w.host.undo.back(), "Undo Change Bond");
  w.builder.mode.kitLevel = 1;
  EXPECT_EQ(BuilderDoubleClick(w.builder.mode, &w.m, BuildPick{kObjectBond, bond, 0}, false),
            0);  // entry pane: nothing
}

TEST(BuildClicks, AControlDoubleClickInvertsAChiralAnchorAndNothingElse) {
  World w;
  w.click(0, nullptr);
  CenterRecord* c = nullptr;
  for (int i = 0; i < w.m.mainStructure->centerCount; ++i)
    if (w.m.mainStructure->centers[i]->atomicNumber == 6) c = w.m.mainStructure->centers[i];
  ASSERT_NE(c, nullptr);
  // CHFClBr: fluorine, chlorine and bromine on three of the carbon's free valences.
  for (int unit : {16, 15, 14}) {
    w.builder.mode.sybylUnit = unit;
    ASSERT_EQ(w.click(kObjectAtom, w.open(c)), 1) << unit;
  }
  ASSERT_NE(w.open(c), nullptr);
  CenterRecord* f = nullptr;
  CenterRecord* cl = nullptr;
  for (int i = 0; i < c->linkCount; ++i) {
    CenterRecord* b = otherEnd(c->links[i], c);
    if (b->atomicNumber == 9) f = b;
    if (b->atomicNumber == 17) cl = b;
  }
  ASSERT_TRUE(f && cl);
  const double cf = GetCenterDistance(c, f), ccl = GetCenterDistance(c, cl);
  ASSERT_EQ(checkChirality(&w.m), 1);
  const int label = c->chirality;
  ASSERT_NE(label, kRSNone);
  // The double click's first click makes the carbon the anchor.
  EXPECT_EQ(w.click(kObjectAtom, c), 1);
  const size_t steps = w.host.undo.size();
  c->chirality = kRSNone;  // a label left stale by the builds does not stop the toggle
  EXPECT_EQ(BuilderDoubleClick(w.builder.mode, &w.m, BuildPick{kObjectAtom, c, 0}, true), 1);
  EXPECT_EQ(c->chirality, label == kRSR ? kRSS : kRSR);
  EXPECT_EQ(w.host.undo.back(), "Undo Toggle Chirality");
  EXPECT_EQ(w.host.undo.size(), steps + 1);
  EXPECT_NEAR(GetCenterDistance(c, f), cf, 1e-9);
  EXPECT_NEAR(GetCenterDistance(c, cl), ccl, 1e-9);
  // An atom that is no stereo centre, or one that is not the anchor: nothing, no step.
  CenterRecord* h = w.open(c);
  const double at[3] = {h->x, h->y, h->z};
  w.click(kObjectAtom, f);
  EXPECT_EQ(BuilderDoubleClick(w.builder.mode, &w.m, BuildPick{kObjectAtom, f, 0}, true), 0);
  EXPECT_EQ(BuilderDoubleClick(w.builder.mode, &w.m, BuildPick{kObjectAtom, c, 0}, true), 0);
  EXPECT_EQ(w.host.undo.size(), steps + 1);
  EXPECT_EQ(h->x, at[0]);
  EXPECT_EQ(h->y, at[1]);
  EXPECT_EQ(h->z, at[2]);
}

TEST(BuildClicks, MakeBreakAndDelete) {
  World w;
  w.click(0, nullptr);
  const double p[3] = {3.0, 0, 0};
  w.click(0, nullptr, 0, p, 0x800);
  CenterRecord* a = w.m.mainStructure->centers[1];
  CenterRecord* b = w.m.mainStructure->centers[6];
  ASSERT_EQ(w.m.fragmentCount, 2);
  EXPECT_EQ(handleMakeBond(&w.m, b, a), 1);
  EXPECT_EQ(w.m.fragmentCount, 1);
  EXPECT_EQ(w.host.undo.back(), "Undo Make Bond");
  LinkRecord* l = GetLink(a, b);
  ASSERT_TRUE(l);
  EXPECT_EQ(handleBreakBond(&w.m, BuildPick{kObjectBond, l, 0}), 1);
  EXPECT_FALSE(GetLink(a, b));
  EXPECT_EQ(handlePickDelete(&w.m, BuildPick{kObjectAtom, b, 0}), 1);
  EXPECT_EQ(w.host.undo.back(), "Undo Delete Atom");
  EXPECT_EQ(w.m.fragmentCount, 1);
  EXPECT_EQ(handlePickDelete(&w.m, BuildPick{0x1000, a, 0}), 0);  // a surface is not the builder's
}

}  // namespace
