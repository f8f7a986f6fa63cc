// The viewer on a real context (Mesa llvmpipe on a private X server): pictures of the stored
// molecules against stored images, the picture against our own projection of the atoms, picking
// under the mouse, captures, and a view without a context.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "qv/testing/screen_match.h"
#include "qv/qtgui/alerts.h"
#include "qv/testing/gui_fonts.h"
#include "qv/testing/gui_server.h"
#include "qv/viewer/widget.h"
#include "viewer_fixture.h"

using qv::gl::injectContextFailure;
using qv::gl::RecordingGl;
using qv::molecule::CenterRecord;
using qv::molecule::GroupRecord;
using qv::molecule::kCenterShowLabel;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::kConstraintNoe;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PeptideRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;
using qv::molecule::TransitionRecord;
using qv::qtgui::AlertRequest;
using qv::qtgui::setAlertScript;

using namespace qv;
using namespace qv::viewer;

namespace {

constexpr int kWidth = 512, kHeight = 384;

void processEvents(int ms = 30) {
  QElapsedTimer t;
  t.start();
  do QApplication::processEvents(QEventLoop::AllEvents, 10);
  while (t.elapsed() < ms);
}

struct Options {
  int style = kStyleBallSpoke;
  int ortho = 0;
  int flags = 0;
  int stereo = 0;
  float turnY = 0;  // degrees about the screen's vertical axis
  bool blackBackground = false;
};


// One window showing one stored molecule.
struct Scene {
  viewertest::Loaded mol;
  std::unique_ptr<ViewerWidget> w;
  ViewedMolecule* mv = nullptr;
  ViewerGLX* v() const { return w->view(); }

  Scene(const std::string& name, const Options& o) {
    mol = viewertest::loadFixture(name, o.style);
    w = std::make_unique<ViewerWidget>();
    w->resize(kWidth, kHeight);
    w->show();
    processEvents();
    ViewerGLX* view = v();
    view->orthographic = o.ortho;
    view->eyeDistance = o.ortho ? 0 : view->focalDistance;
    view->displayFlags = o.flags;
    view->stereo = o.stereo;
    if (o.blackBackground) {
      appcore::QVRGBColor black{};
      black.color = 0xFF000000u;
      SetGLXBackgroundColor(view, &black);
    }
    mv = addMoleculeView(view, mol.molecule);
    if (const float turn = o.turnY; turn != 0) {
      const float a = float(turn * M_PI / 180);
      const float d[16] = {std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, 0, 0, 0, 1};
      gl::multMatrix(d, mv->state.rotation, mv->state.rotation);
    }
    // Zoomed so the molecule fills nine tenths of the shorter side.
    view->globalScale = 0.9f * initScale / (2 * mv->state.radius);
    setNearAndFar(nullptr, view);
  }
  QImage grab() {
    w->update();
    processEvents();
    return w->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
};

// Within 8 in every channel on at least 99.5 % of the pixels of the stored image.
::testing::AssertionResult matchesShot(const QImage& shot, const std::string& name) {
  return qvtest::matchesStoredPicture(shot, {std::string(QV_VIEWER_SHOTS), "QV_UPDATE_VIEWER_SHOTS", qvtest::MissingScreen::fail, "tests/reference/viewer/update_shots"}, name);
}

// ---- our own projection of an atom ---------------------------------------------------------------
struct Projected {
  double x, y;  // pixels from the top left
  double depth;  // distance in front of the eye
  double pxPerUnit;
};

Projected project(const ViewerGLX* v, const ViewedMolecule* mv, double px, double py, double pz) {
  // translate(0,0,-E) . scale(G) . translate(global) . translate(t) . scale(S) . R . translate(-c)
  const StructureRecord* s = mv->molecule->mainStructure;
  const double p[3] = {px - s->sphereCenter[0], py - s->sphereCenter[1], pz - s->sphereCenter[2]};
  double e[3];
  for (int r = 0; r < 3; ++r)
    e[r] = mv->state.scale * (mv->state.rotation[r] * p[0] + mv->state.rotation[4 + r] * p[1] + mv->state.rotation[8 + r] * p[2]);
  const double g[3] = {v->globalTransX, v->globalTransY, v->globalTransZ};
  for (int r = 0; r < 3; ++r) e[r] = v->globalScale * (e[r] + mv->state.trans[r] + g[r]);
  e[2] -= v->eyeDistance;
  Projected out{};
  out.depth = -e[2];
  if (v->orthographic) {
    const double sx = v->width / double(v->orthoRight - v->orthoLeft), sy = v->height / double(v->orthoTop - v->orthoBottom);
    out.x = (e[0] - v->orthoLeft) * sx;
    out.y = (v->orthoTop - e[1]) * sy;
    out.pxPerUnit = sy;
  } else {
    const double f = 1 / std::tan(v->fieldOfViewY * M_PI / 360), aspect = double(v->width) / v->height;
    out.x = (1 + f / aspect * e[0] / out.depth) * v->width / 2;
    out.y = (1 - f * e[1] / out.depth) * v->height / 2;
    out.pxPerUnit = f / out.depth * v->height / 2;
  }
  return out;
}

Projected projectAtom(const ViewerGLX* v, const ViewedMolecule* mv, const CenterRecord* a) {
  return project(v, mv, a->x, a->y, a->z);
}

// Atoms in front at their own projected centre: no nearer atom's disc and no nearer bond
// covers that point (with a few pixels to spare).
std::vector<int> clearAtoms(const ViewerGLX* v, const ViewedMolecule* mv, int style) {
  const StructureRecord* s = mv->molecule->mainStructure;
  std::vector<Projected> p;
  std::vector<double> r, rm;
  const double k = v->globalScale * mv->state.scale;
  for (int i = 0; i < s->centerCount; ++i) {
    p.push_back(projectAtom(v, mv, s->centers[i]));
    rm.push_back(style == kStyleWire ? 0.125 : OGLGetCenterDrawnRadius(v, s->centers[i], style, 0));
    r.push_back(rm.back() * p.back().pxPerUnit * k);
  }
  const double tube = (style == kStyleWire ? 0.05 : v->tubeRadius) * k;
  std::vector<int> out;
  for (int i = 0; i < s->centerCount; ++i) {
    const Projected& pi = p[size_t(i)];
    if (pi.x < 8 || pi.y < 8 || pi.x > v->width - 8 || pi.y > v->height - 8) continue;
    const double front = pi.depth - rm[size_t(i)] * k;
    bool clear = true;
    for (int j = 0; j < s->centerCount && clear; ++j) {
      if (j == i) continue;
      const double d = std::hypot(pi.x - p[size_t(j)].x, pi.y - p[size_t(j)].y);
      if (d < r[size_t(j)] + 6 && p[size_t(j)].depth - rm[size_t(j)] * k < front + 0.3 * k) clear = false;
    }
    // Each half of a bond is named by an atom (wire: its own end; cylinders: the first atom);
    // a half named by this atom gives way to it, any other half in front wins.
    for (int b = 0; b < s->linkCount && clear; ++b) {
      const LinkRecord* l = s->links[b];
      const int i1 = int(std::find(s->centers, s->centers + s->centerCount, l->center1) - s->centers);
      const int i2 = int(std::find(s->centers, s->centers + s->centerCount, l->center2) - s->centers);
      const Projected mid = project(v, mv, (l->center1->x + l->center2->x) / 2, (l->center1->y + l->center2->y) / 2,
                                    (l->center1->z + l->center2->z) / 2);
      for (int half = 0; half < 2 && clear; ++half) {
        const int namer = style == kStyleWire && half == 1 ? i2 : i1;
        if (namer == i) continue;
        const Projected& a1 = p[size_t(half == 0 ? i1 : i2)];
        if (std::min(a1.depth, mid.depth) > front + 0.3 * k) continue;
        const double dx = mid.x - a1.x, dy = mid.y - a1.y, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((pi.x - a1.x) * dx + (pi.y - a1.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        if (std::hypot(pi.x - a1.x - t * dx, pi.y - a1.y - t * dy) < tube * pi.pxPerUnit + 5) clear = false;
      }
    }
    if (clear) out.push_back(i);
  }
  return out;
}

// ---- pictures ----------------------------------------------------------------------------------------
TEST(ViewerPictures, StoredMoleculesInEveryStyle) {
  struct Case {
    const char* molecule;
    const char* name;
    Options o;
  };
  const Case cases[] = {
      {"benzene", "benzene_wire", {kStyleWire}},
      {"benzene", "benzene_ballspoke", {kStyleBallSpoke}},
      {"benzene", "benzene_spacefill", {kStyleSpaceFill}},
      {"benzene", "benzene_build_orders", {kStyleBallSpoke, 0, kDisplayBuild | kDisplayBondOrders}},
      {"benzene", "benzene_tube", {kStyleTube, 0, kDisplayBondOrders}},
      {"protein", "protein_wire", {kStyleWire}},
      {"protein", "protein_ballspoke", {kStyleBallSpoke}},
      {"protein", "protein_spacefill", {kStyleSpaceFill}},
      {"protein", "protein_tube_ortho", {kStyleTube, 1}},
      {"protein", "protein_stereo", {kStyleBallSpoke, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    Scene s(c.molecule, c.o);
    const QImage img = s.grab();
    ASSERT_EQ(img.width(), kWidth);
    EXPECT_TRUE(matchesShot(img, c.name));
  }
}

TEST(ViewerPictures, MarkersOnBenzene) {
  // An angle and a dihedral constraint, a reaction arrow across the ring and a dipole.
  Options o;
  o.flags = kDisplayConstraints | kDisplayDipole;
  o.turnY = 40;
  Scene s("benzene", o);
  MoleculeRecord* sm = s.mol.molecule;
  CenterRecord* const* sc = sm->mainStructure->centers;
  insertConstraint(sm, 0, kConstraintAngle, sc[0], sc[1], sc[2], nullptr, 120, 120, 0, 0);
  insertConstraint(sm, 0, kConstraintDihedral, sc[6], sc[0], sc[1], sc[7], 0, 0, 0, 0);
  insertConstraint(sm, 0, kConstraintDistance, sc[3], sc[4], nullptr, nullptr, 1.4, 1.4, 0, 0);
  TransitionRecord* st = NewTransition(sm);
  st->source1 = sc[2], st->sourceKind = 1, st->dest1 = sc[5], st->destKind = 1, st->complete = 1;
  const double mu[3] = {0, 2.5, 0};
  setViewerDipole(&s.mv->dipole, mu);
  s.mv->dipole.on = 1;
  s.mv->needsProcedures = 1;
  const QImage img = s.grab();
  EXPECT_TRUE(matchesShot(img, "benzene_markers"));
  freeTransitionList(sm);
}

// Molecules with most of their atoms hidden and their dipole shown: RDKit's water without its
// hydrogens (psi4's HF/3-21G 2.44 debye along the two-fold axis, and the same arrow turned to the
// eye) and RDKit's caffeine with only two atoms left (psi4's HF/3-21G dipole,
// tests/reference/viewer/caffeine_dipole.py). The view fitted to what is shown keeps the whole
// arrow inside the window and between the clipping planes, instead of a cone the size of the
// window in front of the eye.
TEST(ViewerPictures, ADipoleArrowStaysInTheViewWhenAtomsAreHidden) {
  struct Case {
    const char *name, *fixture;
    int shownAtoms;  // the first ones; the others are hidden
    double mu[3];
    const char* shot;
  } cases[] = {{"water across the screen", "water", 1, {0, 2.44, 0}, "water_hidden_hydrogens_dipole"},
               {"water towards the eye", "water", 1, {0, 0.3, 2.42}, nullptr},
               {"caffeine", "caffeine", 2, {3.8087, 0.6250, 0.3930}, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.flags = kDisplayDipole;
    Scene s(c.fixture, o);
    StructureRecord* st = s.mol.molecule->mainStructure;
    for (int i = c.shownAtoms; i < st->centerCount; ++i) st->centers[i]->model = kStyleHidden;
    setViewerDipole(&s.mv->dipole, c.mu);
    s.mv->dipole.on = 1;
    s.mv->needsProcedures = 1;
    // What a display change does: the bounds of what is shown, then the view fitted to them.
    RecalcBoundingSphere(s.mv);
    encompassingSphere(s.mv);
    ViewerGLX* v = s.v();
    v->globalScale = 0.9f * initScale / (2 * std::max(s.mv->state.radius, 1.0f));
    setNearAndFar(nullptr, v);
    double centre[3];
    ASSERT_TRUE(chargeWeightedCenter(s.mol.molecule, centre));
    for (const double end : {-0.5, 0.5}) {
      const Projected p = project(v, s.mv, centre[0] + end * c.mu[0], centre[1] + end * c.mu[1], centre[2] + end * c.mu[2]);
      EXPECT_GE(p.x, 0);
      EXPECT_LE(p.x, kWidth);
      EXPECT_GE(p.y, 0);
      EXPECT_LE(p.y, kHeight);
      EXPECT_GT(p.depth, v->zNear) << end;
      EXPECT_LT(p.depth, v->zFar) << end;
    }
    // Drawn: the arrow's yellow is there and touches no edge of the window.
    const QImage img = s.grab();
    long yellow = 0, onEdge = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb px = img.pixel(x, y);
        if (qRed(px) > 120 && qGreen(px) > 120 && qBlue(px) < 60) {
          ++yellow;
          if (x < 2 || y < 2 || x >= img.width() - 2 || y >= img.height() - 2) ++onEdge;
        }
      }
    EXPECT_GT(yellow, std::fabs(c.mu[2]) > 2 ? 30 : 200);  // seen end on: the head's disc
    EXPECT_EQ(onEdge, 0);
    if (c.shot) {
      EXPECT_TRUE(matchesShot(img, c.shot));
    }
  }
}

TEST(ViewerPictures, SpringBoxSliceAndPointerOnBenzene) {
  // A stretched NOE spring across the ring, the molecule's box, a selected slice of f = x y in
  // contour lines with its legend, and the evaluation pointer on the slice.
  Options o;
  o.flags = kDisplayConstraints | kDisplaySlices;
  o.turnY = 25;
  Scene s("benzene", o);
  loadPropertyLUT(s.v());
  MoleculeRecord* sm = s.mol.molecule;
  CenterRecord* const* sc = sm->mainStructure->centers;
  insertConstraint(sm, 0, kConstraintDistance | kConstraintNoe, sc[0], sc[3], nullptr, nullptr, 2.0, 2.0, 0, 0);
  MakeBoundaryBox(s.mv);
  s.mv->volumes[0].enabled = 1;
  auto sl = std::make_unique<ViewerSlice>();
  sl->nx = sl->ny = 21;
  for (int r = 0; r < sl->ny; ++r)
    for (int c = 0; c < sl->nx; ++c) {
      const float x = -1 + 0.1f * float(c), y = -1 + 0.1f * float(r);
      sl->grid.insert(sl->grid.end(), {x, y, 0});
      sl->values.push_back(x * y);
    }
  sl->low = -1, sl->high = 1, sl->contours = 6;
  sl->displayMode = kSliceContourLines;
  sl->legend.on = 1;
  const double* c = sm->mainStructure->sphereCenter;
  for (int k = 0; k < 3; ++k) sl->state.rotation[k * 5] = 2.5f;
  for (int k = 0; k < 3; ++k) sl->state.rotation[12 + k] = float(c[k]);
  s.mv->paneKind = kPickSlice, s.mv->paneObject = handleObject(sl->handle);
  s.mv->slices.push_back(std::move(sl));
  ViewerEvalPoint& e = s.v()->evalPoint;
  e.have = e.paletteVisible = 1;
  e.point[0] = 0.4f, e.point[1] = 0.3f;
  e.normalPoint[0] = 0.4f, e.normalPoint[1] = 0.3f, e.normalPoint[2] = 0.5f;
  s.mv->state.radius *= 1.3f;  // room for the box's corners
  s.v()->globalScale = 0.9f * initScale / (2 * s.mv->state.radius);
  setNearAndFar(nullptr, s.v());
  s.mv->needsProcedures = 1;
  const QImage img = s.grab();
  EXPECT_TRUE(matchesShot(img, "benzene_spring_box_slice"));
}

TEST(ViewerPictures, AtomsSitWhereOurProjectionPutsThemInTheirElementsHue) {
  for (const char* name : {"benzene", "protein"})
    for (int ortho : {0, 1}) {
      Options o;
      o.ortho = ortho;
      o.turnY = 37;
      Scene s(name, o);
      const QImage img = s.grab();
      const auto ids = clearAtoms(s.v(), s.mv, kStyleBallSpoke);
      ASSERT_GE(ids.size(), 4u) << name;
      for (int i : ids) {
        const CenterRecord* a = s.mol.molecule->mainStructure->centers[i];
        const Projected p = projectAtom(s.v(), s.mv, a);
        const QRgb px = img.pixel(int(p.x), int(p.y));
        const int r = qRed(px), g = qGreen(px), b = qBlue(px);
        switch (a->atomicNumber) {
          case 8: EXPECT_GT(r, g + 40) << name << " O " << i; EXPECT_GT(r, b + 40); break;
          case 7: EXPECT_GT(b, r + 30) << name << " N " << i; break;
          case 1:
          case 6:
            EXPECT_LT(std::abs(r - g), 20) << name << " " << a->atomicNumber << " " << i;
            EXPECT_LT(std::abs(g - b), 20);
            EXPECT_GT(r + g + b, 60);  // not the background
            break;
          default: break;
        }
      }
    }
}

TEST(ViewerPictures, SphereRadiiMatchTheProjection) {
  for (int ortho : {0, 1}) {
    // One oxygen atom, space filling, with a black background.
    Options o;
    o.style = kStyleSpaceFill;
    o.ortho = ortho;
    o.blackBackground = true;
    Scene s("benzene", o);
    MoleculeRecord* m = s.mol.molecule;
    StructureRecord* st = m->mainStructure;
    while (st->linkCount) removeLink(m, st->links[st->linkCount - 1]);
    while (st->centerCount) removeAtom(m, st->centers[st->centerCount - 1]);
    CenterRecord* a = insertAtom(m, "O1", 8, 0, 0, 0.3, -0.2, 0.1);
    loadVDWRadius(st);
    s.mv->needsProcedures = 1;
    RecalcBoundingSphere(s.mv);
    s.mv->state.trans[0] = s.mv->state.trans[1] = s.mv->state.trans[2] = 0;
    encompassingSphere(s.mv);
    s.v()->globalScale = 2.5f;
    setNearAndFar(nullptr, s.v());
    const QImage img = s.grab();
    const Projected p = projectAtom(s.v(), s.mv, a);
    const double expected = a->vdwRadius * p.pxPerUnit * s.v()->globalScale;
    const int row = int(std::lround(p.y));
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
      if (qRed(img.pixel(x, row)) + qGreen(img.pixel(x, row)) > 20) {
        if (first < 0) first = x;
        last = x;
      }
    ASSERT_GE(first, 0);
    EXPECT_NEAR((last - first + 1) / 2.0, expected, 1.0) << "ortho " << ortho;
    EXPECT_NEAR((last + first + 1) / 2.0, p.x, 1.0);
  }
}

TEST(ViewerPictures, AnaglyphSplitsTheChannels) {
  Options o;
  o.stereo = 1;
  o.blackBackground = true;
  Scene s("benzene", o);
  const QImage img = s.grab();
  int leftOnly = 0, rightOnly = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (qRed(p) == 0 && qGreen(p) > 60 && qBlue(p) > 60) ++leftOnly;
      if (qRed(p) > 60 && qGreen(p) == 0 && qBlue(p) == 0) ++rightOnly;
    }
  EXPECT_GT(leftOnly, 50);
  EXPECT_GT(rightOnly, 50);
  EXPECT_EQ(s.v()->stereo, 1);
  EXPECT_EQ(s.v()->eye, 2);
}

// ---- picking -----------------------------------------------------------------------------------------
TEST(ViewerPicking, EveryClearAtomPicksItself) {
  for (const char* name : {"benzene", "protein"})
    for (int style : {kStyleWire, kStyleBallSpoke, kStyleSpaceFill})
      for (int ortho : {0, 1}) {
        Options o;
        o.style = style;
        o.ortho = ortho;
        o.turnY = 37;
        Scene s(name, o);
        s.grab();
        const auto ids = clearAtoms(s.v(), s.mv, style);
        if (style != kStyleSpaceFill) {
          ASSERT_GE(ids.size(), 3u) << name << style;
        }
        for (int i : ids) {
          const CenterRecord* a = s.mol.molecule->mainStructure->centers[i];
          const Projected p = projectAtom(s.v(), s.mv, a);
          const PickResult r = s.w->pickAt(int(std::lround(p.x)), int(std::lround(p.y)));
          EXPECT_EQ(r.status, 5) << name << " style " << style << " ortho " << ortho << " atom " << i;
          EXPECT_EQ(r.kind, kPickAtom) << name << " style " << style << " atom " << i;
          EXPECT_EQ(r.object, a) << name << " style " << style << " ortho " << ortho << " atom " << i;
        }
        // The background is a miss.
        const PickResult miss = s.w->pickAt(2, 2);
        EXPECT_EQ(miss.status, -1);
        EXPECT_EQ(miss.object, nullptr);
      }
}

TEST(ViewerPicking, AClickOffTheBallsCentrePicksItToo) {
  // The outer hydrogens of benzene, clicked six tenths of their radius out from the ring (in
  // ball and spoke, where nothing else lies there).
  for (int style : {kStyleBallSpoke})
    for (int ortho : {0, 1}) {
      Options o;
      o.style = style;
      o.ortho = ortho;
      o.turnY = 37;
      Scene s("benzene", o);
      s.grab();
      const StructureRecord* st = s.mol.molecule->mainStructure;
      const Projected mid = project(s.v(), s.mv, st->sphereCenter[0], st->sphereCenter[1], st->sphereCenter[2]);
      int tested = 0;
      for (int i = 0; i < st->centerCount; ++i) {
        const CenterRecord* a = st->centers[i];
        if (a->atomicNumber != 1) continue;
        const Projected p = projectAtom(s.v(), s.mv, a);
        const double r = OGLGetCenterDrawnRadius(s.v(), a, style, 0) * p.pxPerUnit * s.v()->globalScale;
        const double dx = p.x - mid.x, dy = p.y - mid.y, len = std::hypot(dx, dy);
        const int x = int(std::lround(p.x + 0.6 * r * dx / len)), y = int(std::lround(p.y + 0.6 * r * dy / len));
        if (x < 4 || y < 4 || x > kWidth - 4 || y > kHeight - 4) continue;
        const PickResult hit = s.w->pickAt(x, y);
        EXPECT_EQ(hit.kind, kPickAtom) << "style " << style << " ortho " << ortho << " atom " << i;
        EXPECT_EQ(hit.object, a) << "style " << style << " ortho " << ortho << " atom " << i;
        ++tested;
      }
      EXPECT_GE(tested, 4);
    }
}

TEST(ViewerPicking, BondMidpointPicksTheBondWithItsFirstAtom) {
  for (int style : {kStyleWire, kStyleBallSpoke})
    for (int ortho : {0, 1}) {
      Options o;
      o.style = style;
      o.ortho = ortho;
      o.turnY = 37;
      Scene s("benzene", o);
      s.grab();
      int tested = 0;
      const StructureRecord* st = s.mol.molecule->mainStructure;
      for (int i = 0; i < st->linkCount; ++i) {
        const LinkRecord* l = st->links[i];
        const Projected a = projectAtom(s.v(), s.mv, l->center1), b = projectAtom(s.v(), s.mv, l->center2);
        if (std::hypot(a.x - b.x, a.y - b.y) < 40) continue;  // foreshortened: the balls cover the middle
        if (style != kStyleWire) {
          // The middle must lie clear of every ball.
          const Projected m = project(s.v(), s.mv, (l->center1->x + l->center2->x) / 2, (l->center1->y + l->center2->y) / 2,
                                      (l->center1->z + l->center2->z) / 2);
          bool covered = false;
          for (int j = 0; j < st->centerCount; ++j) {
            const Projected pj = projectAtom(s.v(), s.mv, st->centers[j]);
            const double rj = OGLGetCenterDrawnRadius(s.v(), st->centers[j], style, 0) * pj.pxPerUnit * s.v()->globalScale;
            if (std::hypot(m.x - pj.x, m.y - pj.y) < rj + 6) covered = true;
          }
          if (covered) continue;
        }
        // Cylinders name both halves by the first atom; wire lines name each half by its own atom.
        struct At {
          double t;
          const CenterRecord* detail;
        };
        std::vector<At> points = {{0.5, l->center1}};
        if (style == kStyleWire) points = {{0.35, l->center1}, {0.65, l->center2}};
        for (const At& at : points) {
          const Projected m = project(s.v(), s.mv, l->center1->x + at.t * (l->center2->x - l->center1->x),
                                      l->center1->y + at.t * (l->center2->y - l->center1->y),
                                      l->center1->z + at.t * (l->center2->z - l->center1->z));
          const PickResult r = s.w->pickAt(int(std::lround(m.x)), int(std::lround(m.y)));
          EXPECT_EQ(r.kind, kPickBond) << "bond " << i << " style " << style;
          EXPECT_EQ(r.object, l) << "bond " << i;
          EXPECT_EQ(r.detail, reinterpret_cast<std::intptr_t>(at.detail)) << "bond " << i << " at " << at.t;
        }
        ++tested;
      }
      EXPECT_GE(tested, 4);
    }
}

TEST(ViewerPicking, RectangleSelectsExactlyTheAtomsInside) {
  Options o;
  o.style = kStyleBallSpoke;
  o.turnY = 37;
  Scene s("protein", o);
  s.grab();
  ViewerGLX* v = s.v();
  v->antsRect = Rect{100, 150, 260, 330};
  v->antsShown = 1;
  s.w->makeCurrentGl();
  v->gl = s.w->api();
  pickFromAntBox(v);
  s.w->doneCurrent();
  const StructureRecord* st = s.mol.molecule->mainStructure;
  int inside = 0;
  for (int i = 0; i < st->centerCount; ++i) {
    const CenterRecord* a = st->centers[i];
    const Projected p = projectAtom(v, s.mv, a);
    const double rpx = OGLGetCenterDrawnRadius(v, a, kStyleBallSpoke, 0) * p.pxPerUnit * v->globalScale + 2;
    const element e{kPickAtom, const_cast<CenterRecord*>(a), 0, nullptr};
    const bool in = p.x > 150 && p.x < 330 && p.y > 100 && p.y < 260;
    const bool out = p.x < 150 - rpx || p.x > 330 + rpx || p.y < 100 - rpx || p.y > 260 + rpx;
    if (in) {
      ++inside;
      EXPECT_GT(findOnStack(v, &e), 0) << "atom " << i << " inside";
      EXPECT_EQ(a->pickMark, a);
    } else if (out) {
      EXPECT_EQ(findOnStack(v, &e), 0) << "atom " << i << " outside";
    }
  }
  EXPECT_GT(inside, 10);
  // A rectangle of no width selects nothing but empties the stack.
  v->antsRect = Rect{100, 150, 260, 150};
  pickFromAntBox(v);
  EXPECT_EQ(sizePickStack(v), 0);
}

TEST(ViewerPicking, DenseSurfaceOverTheViewPicksTheRightTriangle) {
  // 20,000 triangles: 19,999 small ones packed under the cursor far back, and one large one in
  // front. Every one of them is in the pick box, so a buffer sized by the 12 atoms overflows.
  Options o;
  o.ortho = 1;
  o.flags = kDisplaySurfaces;
  Scene s("benzene", o);
  auto surf = std::make_unique<ViewerSurface>();
  const StructureRecord* st = s.mol.molecule->mainStructure;
  const double* c = st->sphereCenter;
  const int frontStrip = 12345;
  for (int k = 0; k < 20000; ++k) {
    const bool front = k == frontStrip;
    const float z = float(c[2]) + (front ? 5.0f : -1.0f - 1e-4f * float(k % 100));
    const float h = front ? 6.0f : 0.05f;
    const float ox = front ? 0 : 0.004f * float(k % 50) - 0.1f, oy = front ? 0 : 0.004f * float((k / 50) % 50) - 0.1f;
    const float pts[3][2] = {{-h + ox, -h + oy}, {h + ox, -h + oy}, {ox, h + oy}};
    for (const auto& q : pts)
      surf->first.vertices.insert(surf->first.vertices.end(), {float(c[0]) + q[0], float(c[1]) + q[1], z, 0, 0, 1});
    surf->first.lengths.push_back(3);
  }
  s.mv->surfaces.push_back(std::move(surf));
  s.mv->state.rotation[0] = s.mv->state.rotation[5] = s.mv->state.rotation[10] = 1;
  for (int i : {1, 2, 4, 6, 8, 9}) s.mv->state.rotation[i] = 0;
  s.mv->state.radius = 8;
  setNearAndFar(nullptr, s.v());
  s.grab();
  const Projected mid = project(s.v(), s.mv, c[0], c[1], c[2]);
  const PickResult r = s.w->pickAt(int(mid.x), int(mid.y));
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.kind, kPickSurface);
  EXPECT_EQ(r.object, handleObject(s.mv->surfaces[0]->handle));  // named by handle
  EXPECT_EQ(r.detail, 3 * frontStrip);  // the triangle's first vertex
}

// A group that draws (and names) a small square facing the viewer at the ring's centre.
double gGroupCentre[3];
void squareAt(ViewerGLX* v, const double c[3], float h) {
  v->gl->Begin(GL_TRIANGLE_STRIP);
  v->gl->Vertex3f(float(c[0]) - h, float(c[1]) - h, float(c[2]) + 1.5f);
  v->gl->Vertex3f(float(c[0]) + h, float(c[1]) - h, float(c[2]) + 1.5f);
  v->gl->Vertex3f(float(c[0]) - h, float(c[1]) + h, float(c[2]) + 1.5f);
  v->gl->Vertex3f(float(c[0]) + h, float(c[1]) + h, float(c[2]) + 1.5f);
  v->gl->End();
}
void pickGroupSquare(ViewerGLX* v, GroupRecord* g) {
  v->glProcs.PushName(v, pickName(v, kPickGroup, g));
  v->glProcs.PushName(v, 7);
  squareAt(v, gGroupCentre, 0.3f);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}
int gPlotRecord;
void drawPlotSquare(ViewerGLX* v, MolEntityPools*) {
  v->glProcs.PushName(v, kPickPlot);
  v->glProcs.PushName(v, pickName(v, kPickPlot, &gPlotRecord));
  v->glProcs.PushName(v, 0);
  squareAt(v, gGroupCentre, 0.3f);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}

// The model point halfway along a reaction arrow's curve, read from a recorded drawing.
std::array<double, 3> arrowMidpoint(ViewedMolecule* mv) {
  RecordingGl gl;
  ViewerGLX* rv = newGLX();
  clearGLX(rv);
  SetupOpenGL(rv, &gl);
  gl.clear();
  OGLDrawTransitions(rv, mv);
  std::vector<std::array<double, 3>> pts;
  bool inCurve = false;
  for (const auto& c : gl.calls) {
    if (c == "glBegin 3") inCurve = pts.empty();
    else if (c.rfind("glEnd", 0) == 0) inCurve = false;
    else if (inCurve && c.rfind("glVertex", 0) == 0) {
      std::array<double, 3> q{};
      std::sscanf(c.c_str(), "glVertex %lf %lf %lf", &q[0], &q[1], &q[2]);
      pts.push_back(q);
    }
  }
  TeardownOpenGL(rv);
  FreeGLX(&rv);
  return pts.size() == 21 ? pts[10] : std::array<double, 3>{0, 0, 0};
}

TEST(ViewerPicking, MarkersBoxGroupsPlotsAndTheLegendPickAsTheirKind) {
  for (int ortho : {1, 0}) {
    for (const char* what : {"point", "plane", "transition", "corner", "legend", "group", "plot"}) {
      Options o;
      o.ortho = ortho;
      o.flags = kDisplayPoints | kDisplayPlanes | kDisplaySlices | kDisplayPlots;
      Scene s("benzene", o);
      MoleculeRecord* m = s.mol.molecule;
      StructureRecord* st = m->mainStructure;
      CenterRecord* ring[6];
      for (int i = 0; i < 6; ++i) ring[i] = st->centers[i];
      double c[3] = {0, 0, 0};
      for (CenterRecord* a : ring) c[0] += a->x / 6, c[1] += a->y / 6, c[2] += a->z / 6;
      std::copy(c, c + 3, gGroupCentre);
      const std::string w = what;
      void* expected = nullptr;
      int kind = 0;
      std::intptr_t detail = 0;
      Projected at = project(s.v(), s.mv, c[0], c[1], c[2]);
      if (w == "point") {
        expected = insertPoint(m, ring, 6), kind = kPickPoint;
      } else if (w == "plane") {
        expected = insertPlane(m, ring, 6), kind = kPickPlane;
      } else if (w == "transition") {
        TransitionRecord* t = NewTransition(m);
        t->complete = 1, t->source1 = ring[0], t->sourceKind = 1, t->dest1 = ring[3], t->destKind = 1;
        const auto mid = arrowMidpoint(s.mv);
        at = project(s.v(), s.mv, mid[0], mid[1], mid[2]);
        expected = t, kind = kPickTransition;
      } else if (w == "corner") {
        // Turned a little more, so that no two corners of the box fall on one point of the screen.
        const float a = float(20 * M_PI / 180);
        const float d[16] = {std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, 0, 0, 0, 1};
        gl::multMatrix(d, s.mv->state.rotation, s.mv->state.rotation);
        MakeBoundaryBox(s.mv);
        s.mv->volumes[0].enabled = 1;
        setNearAndFar(nullptr, s.v());
        const VolumeBound& b = s.mv->volumes[0];
        // Inside corner 6's glyph (x high, y low, z high), which points into the box.
        at = project(s.v(), s.mv, b.x1 - 0.07, b.y0 + 0.07, b.z1 - 0.07);
        expected = reinterpret_cast<void*>(std::intptr_t(6)), kind = kPickCorner;
      } else if (w == "legend") {
        auto sl = std::make_unique<ViewerSlice>();
        sl->legend.on = 1;
        sl->contours = 5;
        expected = handleObject(sl->handle), kind = kPickLegend;
        s.mv->slices.push_back(std::move(sl));
        // The middle of the colour bar, at the near plane (x from -0.15 to -0.03 of its size).
        const ViewerGLX* v = s.v();
        const double W = v->orthographic ? v->orthoRight - v->orthoLeft : 0, H = v->orthographic ? v->orthoTop - v->orthoBottom : 0;
        if (v->orthographic) {
          const double ex = W * 0.45 - 0.09 * H * 0.5;
          at.x = (ex - v->orthoLeft) * v->width / W, at.y = v->height / 2.0;
        } else {
          const double top = v->zNear * std::tan(v->fieldOfViewY * M_PI / 360), right = top / v->aspect;
          const double ex = 2 * right * 0.45 - 0.09 * 2 * top * 0.5;  // at depth 1.01 zNear
          at.x = v->width / 2.0 + ex / (1.01 * right) * v->width / 2, at.y = v->height / 2.0;
        }
      } else if (w == "group") {
        GroupRecord* g = AddGroup(m);
        s.mv->groupProcs.resize(size_t(m->groupCount));
        s.mv->groupProcs.back().pick = pickGroupSquare;
        expected = g, kind = kPickGroup, detail = 7;
      } else if (w == "plot") {
        s.v()->molecules->drawPlots = drawPlotSquare;
        expected = &gPlotRecord, kind = kPickPlot;
      }
      s.grab();
      const PickResult r = s.w->pickAt(int(std::lround(at.x)), int(std::lround(at.y)));
      EXPECT_EQ(r.status, 5) << what << " ortho " << ortho;
      EXPECT_EQ(r.kind, kind) << what << " ortho " << ortho;
      EXPECT_EQ(r.object, expected) << what << " ortho " << ortho;
      EXPECT_EQ(r.detail, detail) << what << " ortho " << ortho;
    }
  }
}

// A second benzene shown to the right of the scene's (same size), the scene's the current one.
ViewedMolecule* showBeside(Scene& s, const viewertest::Loaded& other) {
  ViewedMolecule* second = addMoleculeView(s.v(), other.molecule);
  copyGLXView(&s.mv->state, &second->state);
  second->state.trans[0] += 4;
  s.mv->state.trans[0] -= 4;
  s.v()->curView = s.mv;
  s.v()->globalScale *= 0.5f;
  setNearAndFar(nullptr, s.v());
  s.grab();
  return second;
}
// An added molecule's view goes before the molecule would be freed under it.
void dropView(Scene& s, ViewedMolecule* added) {
  auto& views = s.v()->molecules->views;
  views.erase(std::remove_if(views.begin(), views.end(), [&](const auto& p) { return p.get() == added; }), views.end());
  s.v()->curView = s.mv;
}

TEST(ViewerPicking, MouseDownOnAnotherMoleculeMakesItCurrent) {
  Options o;
  Scene s("benzene", o);
  viewertest::Loaded other = viewertest::loadFixture("benzene", kStyleBallSpoke);
  ViewedMolecule* second = showBeside(s, other);
  const int detail = s.v()->detail;
  const Projected there = projectAtom(s.v(), second, other.molecule->mainStructure->centers[0]);
  const Projected here = projectAtom(s.v(), s.mv, s.mol.molecule->mainStructure->centers[0]);
  struct Case {
    double x, y;
    ViewedMolecule* current;
    int changed;
  };
  const Case cases[] = {{here.x, here.y, s.mv, 0}, {there.x, there.y, second, 1}, {there.x, there.y, second, 0},
                        {2, 2, second, 0}};
  for (const Case& k : cases) {
    gl::GlApi* api = s.w->makeCurrentGl();
    ASSERT_NE(api, nullptr);
    s.v()->gl = api;
    const int changed = PickMolFocus(s.v(), Point{short(std::lround(k.y)), short(std::lround(k.x))});
    s.w->doneCurrent();
    EXPECT_EQ(changed, k.changed);
    EXPECT_EQ(s.v()->curView, k.current);
    EXPECT_EQ(s.v()->detail, detail);
  }
  dropView(s, second);
}

// Residues N-CA-C(=O) in a row along x (the alpha carbons on a gentle wave in z), bonded C to the
// next N, with the secondary structures given.
std::vector<PeptideRecord*> buildChain(MoleculeRecord* chain, const std::vector<int>& structures) {
  initMolecule(chain, 1);
  std::vector<PeptideRecord*> peptides;
  CenterRecord* lastC = nullptr;
  for (size_t k = 0; k < structures.size(); ++k) {
    const double x = 3.8 * double(k), z = 0.8 * std::sin(0.9 * double(k));
    CenterRecord* n = insertAtom(chain, "N", 7, 0, 0, x - 1.2, -0.5, z);
    CenterRecord* ca = insertAtom(chain, "CA", 6, 0, 0, x, 0, z);
    CenterRecord* c = insertAtom(chain, "C", 6, 0, 0, x + 1.3, -0.4, z);
    CenterRecord* ox = insertAtom(chain, "O", 8, 0, 0, x + 1.6, -1.5, z + 0.3);
    insertLink(chain, n, ca, 1), insertLink(chain, ca, c, 1), insertLink(chain, c, ox, 2);
    if (lastC) insertLink(chain, lastC, n, 1);
    lastC = c;
    ResidueRecord* r = insertResidue(chain, "ALA");
    CenterRecord* atoms[4] = {n, ca, c, ox};
    addResidueCenters(r, atoms, 4);
    r->secondaryStructure = structures[k];
    PeptideRecord* p = insertPeptide(chain, 1, r);
    p->atomN = n, p->atomCA = ca, p->atomC = c, p->atomO = ox;
    peptides.push_back(p);
  }
  loadVDWRadius(chain->mainStructure);
  orientLinks(chain->mainStructure);
  return peptides;
}

// Shows the chain alone in the scene's window, ribbons on and the atoms in the style; the
// benzene's view is hidden. Undo with dropChain before the chain goes.
ViewedMolecule* showChain(Scene& s, MoleculeRecord* chain, int style) {
  viewertest::setStyle(chain, style);
  s.mv->shown = 0;
  ViewedMolecule* mv = addMoleculeView(s.v(), chain);
  s.v()->curView = mv;
  // The made chain runs along x with its ribbon's bands in the xy plane: seen in its own axes,
  // the bands face the viewer.
  for (int i = 0; i < 16; ++i) mv->state.rotation[i] = i % 5 == 0 ? 1.0f : 0.0f;
  mv->ribbons = 1;
  RecalcBoundingSphere(mv);
  encompassingSphere(mv);
  s.v()->globalScale = 0.9f * initScale / (2 * mv->state.radius);
  setNearAndFar(nullptr, s.v());
  return mv;
}
void dropChain(Scene& s, ViewedMolecule* mv) { dropView(s, mv); }

TEST(ViewerPictures, RibbonOfAShortChain) {
  Options o;
  Scene s("benzene", o);
  MoleculeRecord chain{};
  auto peptides = buildChain(&chain, {0, 1, 1, 1, 0, 2, 2, 0});
  peptides[3]->residue->picked = 1;  // one residue selected: the highlight
  ViewedMolecule* mv = showChain(s, &chain, kStyleWire);
  const QImage img = s.grab();
  EXPECT_TRUE(matchesShot(img, "chain_ribbon"));
  dropChain(s, mv);
  freeMoleculeData(&chain);
}

TEST(ViewerPicking, RibbonsPickTheirResidue) {
  // Eight residues, the atoms hidden: a pick at each alpha carbon finds the ribbon's residue.
  Options o;
  Scene s("benzene", o);
  MoleculeRecord chain{};
  auto peptides = buildChain(&chain, {0, 1, 1, 0, 1, 1, 0, 1});
  ViewedMolecule* mv = showChain(s, &chain, kStyleHidden);
  ASSERT_GT(mv->state.radius, 10);  // the hidden atoms under the ribbon count
  s.grab();
  for (size_t i = 0; i < peptides.size(); ++i) {
    const Projected at = projectAtom(s.v(), mv, peptides[i]->atomCA);
    const PickResult r = s.w->pickAt(int(std::lround(at.x)), int(std::lround(at.y)));
    EXPECT_EQ(r.status, 5) << i;
    EXPECT_EQ(r.kind, kPickResidue) << i;
    EXPECT_EQ(r.object, peptides[i]->residue) << i;
    EXPECT_EQ(r.detail, 0) << i;
  }
  dropChain(s, mv);
  freeMoleculeData(&chain);
}

TEST(ViewerPictures, TheStructuresRibbonWordShowsRibbonsInItsStyle) {
  // The atoms hidden: what is drawn is the ribbon the structure's word asks for, or nothing.
  Options o;
  Scene s("benzene", o);
  MoleculeRecord chain{};
  buildChain(&chain, {0, 1, 1, 1, 0, 2, 2, 0});
  ViewedMolecule* mv = showChain(s, &chain, kStyleHidden);
  mv->ribbons = 0;
  auto drawn = [](const QImage& img) {
    const QRgb back = img.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != back;
    return n;
  };
  chain.mainStructure->display.modelOptions = 1 << 16;  // a style, but not shown
  const QImage none = s.grab();
  chain.mainStructure->display.modelOptions = (1 << 16) | 1;  // monochrome
  const QImage mono = s.grab();
  chain.mainStructure->display.modelOptions = (2 << 16) | 1;  // by secondary structure
  const QImage bySecondary = s.grab();
  EXPECT_EQ(drawn(none), 0);
  EXPECT_GT(drawn(mono), mono.width() * mono.height() / 50);
  EXPECT_NE(mono, bySecondary);
  // A residue's own colouring wins over the structure's style.
  for (int i = 0; i < chain.residueCount; ++i) chain.residues[i]->ribbonDisplay = 0x10000u;
  EXPECT_EQ(s.grab(), mono);
  dropChain(s, mv);
  freeMoleculeData(&chain);
}

// ---- captures ----------------------------------------------------------------------------------------
TEST(ViewerCapture, TiledCaptureWithLabelsEqualsOneLargeFrame) {
  Options o;
  o.style = kStyleBallSpoke;
  Scene s("benzene", o);
  StructureRecord* st = s.mol.molecule->mainStructure;
  for (int i = 0; i < st->centerCount; ++i) st->centers[i]->flags |= kCenterShowLabel;
  s.mol.molecule->labelKind = 1;
  s.mv->needsProcedures = 1;
  s.grab();
  const QImage tiled = captureView(s.v(), 3, true);
  const QImage whole = captureView(s.v(), 3, false);
  ASSERT_EQ(tiled.size(), QSize(3 * kWidth, 3 * kHeight));
  ASSERT_EQ(whole.size(), tiled.size());
  long bad = 0, labelPixels = 0;
  for (int y = 0; y < whole.height(); ++y)
    for (int x = 0; x < whole.width(); ++x) {
      const QRgb a = whole.pixel(x, y), b = tiled.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8) ++bad;
      if (qRed(a) > 200 && qGreen(a) > 200 && qBlue(a) > 200) ++labelPixels;
    }
  EXPECT_LE(double(bad) / (whole.width() * whole.height()), 0.005);
  EXPECT_GT(labelPixels, 100);
  // Without labels the picture is another one: the labels were drawn in both.
  for (int i = 0; i < st->centerCount; ++i) st->centers[i]->flags &= ~kCenterShowLabel;
  s.mv->needsProcedures = 1;
  const QImage bare = captureView(s.v(), 3, true);
  long differ = 0;
  for (int y = 0; y < bare.height(); ++y)
    for (int x = 0; x < bare.width(); ++x) differ += bare.pixel(x, y) != tiled.pixel(x, y);
  EXPECT_GT(differ, 100);
}

TEST(ViewerCapture, CropBoxIsTheContentWithTwoPixels) {
  Options o;
  Scene s("benzene", o);
  s.grab();
  const QImage img = captureView(s.v(), 2, true);
  const Rect box = cropBox(img);
  ASSERT_GT(box.right, box.left);
  const QRgb bg = img.pixel(0, 0);
  auto rowHas = [&](int y) {
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != bg) return true;
    return false;
  };
  auto colHas = [&](int x) {
    for (int y = 0; y < img.height(); ++y)
      if (img.pixel(x, y) != bg) return true;
    return false;
  };
  EXPECT_TRUE(rowHas(box.top + 2));
  EXPECT_FALSE(rowHas(box.top + 1));
  EXPECT_TRUE(rowHas(box.bottom - 3));
  EXPECT_FALSE(rowHas(box.bottom - 2));
  EXPECT_TRUE(colHas(box.left + 2));
  EXPECT_FALSE(colHas(box.left + 1));
  EXPECT_TRUE(colHas(box.right - 3));
  EXPECT_FALSE(colHas(box.right - 2));
}

TEST(ViewerCapture, ACaptureDrawsOtherMoleculesOnlyWhenTheViewDoes) {
  Options o;
  Scene s("benzene", o);
  viewertest::Loaded other = viewertest::loadFixture("benzene", kStyleBallSpoke);
  ViewedMolecule* second = showBeside(s, other);
  auto drawnRight = [&](const QImage& img) {
    const QRgb bg = img.pixel(0, 0);
    long n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = img.width() / 2 + 4; x < img.width(); ++x) n += img.pixel(x, y) != bg;
    return n;
  };
  s.v()->currentListOnly = 0;
  const QImage both = captureView(s.v(), 1, false);
  s.v()->currentListOnly = 1;
  const QImage alone = captureView(s.v(), 1, false);
  EXPECT_GT(drawnRight(both), 100);
  EXPECT_EQ(drawnRight(alone), 0);
  dropView(s, second);
}

// Aromatic bonds drawn with their orders are dashed through a texture of each view's own. Every
// capture for printing or export makes a context of its own, with its own texture, and closes it:
// the capture shows the view's dashes, and the views drawn between captures, and a new view after
// its window closed, draw as before.
TEST(ViewerCapture, ViewsDrawAsBeforeBetweenCapturesOfDashedAromaticBonds) {
  Options o;
  o.flags = kDisplayBondOrders;
  QImage first;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Scene s("benzene", o);
    const QImage shown = s.grab();
    if (round == 0) first = shown;
    EXPECT_EQ(shown, first);
    for (int k = 0; k < 3; ++k) {
      const QImage c = captureView(s.v(), 1, k == 1);
      ASSERT_EQ(c.size(), shown.size());
      long off = 0;
      for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
          const QRgb a = c.pixel(x, y), b = shown.pixel(x, y);
          off += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                 std::abs(qBlue(a) - qBlue(b)) > 8;
        }
      EXPECT_LE(double(off) / (c.width() * c.height()), 0.005) << k;
      EXPECT_EQ(s.grab(), shown) << k;
    }
  }
  // The dashes are drawn: without bond orders the picture is another one.
  Options plain;
  Scene s("benzene", plain);
  EXPECT_NE(s.grab(), first);
}

// ---- the line of sight, against GLU ---------------------------------------------------------------
TEST(ViewerGeometry, LineOfSightMatchesGluUnProject) {
  for (int ortho : {0, 1}) {
    Options o;
    o.ortho = ortho;
    o.turnY = 37;
    Scene s("protein", o);
    s.grab();
    gl::GlApi* api = s.w->makeCurrentGl();
    ASSERT_NE(api, nullptr);
    ViewerGLX* v = s.v();
    v->gl = api;
    resetProjection(v);
    GLXApplyTransforms(v, s.mv);
    double mv[16], pr[16];
    int vp[4] = {0, 0, v->width, v->height};
    api->GetDoublev(GL_MODELVIEW_MATRIX, mv);
    api->GetDoublev(GL_PROJECTION_MATRIX, pr);
    for (auto [x, y] : {std::pair{10.0f, 20.0f}, {255.5f, 191.5f}, {500.0f, 370.0f}}) {
      float farPt[3], nearPt[3];
      ASSERT_TRUE(QVmap(v, x, y, v->width, v->height, farPt, nearPt));
      // Our mapping uses 2x/(w-1) - 1, that is the window point x (w/(w-1)).
      const double wx = double(x) * v->width / (v->width - 1), wy = double(y) * v->height / (v->height - 1);
      double gf[3], gn[3];
      ASSERT_TRUE(gluUnProject(wx, wy, 1.0, mv, pr, vp, &gf[0], &gf[1], &gf[2]));
      ASSERT_TRUE(gluUnProject(wx, wy, 0.0, mv, pr, vp, &gn[0], &gn[1], &gn[2]));
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(farPt[k], gf[k], 1e-4 * std::max(1.0, std::fabs(gf[k]))) << ortho << " far " << k;
        EXPECT_NEAR(nearPt[k], gn[k], 1e-4 * std::max(1.0, std::fabs(gn[k]))) << ortho << " near " << k;
      }
    }
    if (ortho) {
      // Set2Dto3DPoint: the same line at the depth of the rotation centre.
      double ours[3], theirs[3];
      ASSERT_TRUE(Set2Dto3DPoint(v, s.mv, 100, 80, ours));
      const double* c = s.mol.molecule->mainStructure->sphereCenter;
      double win[3];
      gluProject(c[0], c[1], c[2], mv, pr, vp, &win[0], &win[1], &win[2]);
      ASSERT_TRUE(gluUnProject(100, v->height - 80, win[2], mv, pr, vp, &theirs[0], &theirs[1], &theirs[2]));
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], theirs[k], 1e-4 * std::max(1.0, std::fabs(theirs[k]))) << k;
    }
    s.w->doneCurrent();
  }
}

// ---- no context ----------------------------------------------------------------------------------------
TEST(ViewerFailure, NoContextGivesOneMessageAndABlankView) {
  std::vector<std::string> shown;
  setAlertScript([&](const AlertRequest& r) {
    shown.push_back(r.message);
    return 1;
  });
  injectContextFailure(true);
  const int before = noContextMessagesShown();
  {
    ViewerWidget a, b;
    a.resize(200, 150), b.resize(200, 150);
    a.show(), b.show();
    processEvents();
    EXPECT_EQ(a.view()->gl, nullptr);
    EXPECT_EQ(a.pickAt(10, 10).status, -1);  // a pick without context is a miss, not a crash
    auto f = viewertest::loadFixture("benzene", kStyleBallSpoke);
    EXPECT_TRUE(captureView(a.view(), 2, true).isNull());
  }
  injectContextFailure(false);
  setAlertScript(nullptr);
  EXPECT_GE(noContextMessagesShown(), before + 1);
  // Once a run, however many views fail.
  int ours = 0;
  for (const auto& m : shown) ours += m == noContextMessage();
  EXPECT_LE(ours, 1);
  // The application goes on: a new view draws.
  Options o;
  Scene s("benzene", o);
  const QImage img = s.grab();
  long drawn = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) drawn += img.pixel(x, y) != img.pixel(0, 0);
  EXPECT_GT(drawn, 1000);
}

}  // namespace

extern "C" int dlclose(void*) { return 0; }

int main(int argc, char** argv) {
  if (!qvtest::ensureGuiServer(argc, argv, QV_GUI_RUN)) return 1;
  const bool listing = qvtest::listingTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  gl::prepareGlApplication();
  QApplication app(argc, argv);
  if (!qvtest::useTestFont()) return 1;
  return RUN_ALL_TESTS();
}
