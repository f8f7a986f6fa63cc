// Surfaces in the viewer on a real context (Mesa llvmpipe on a private X server): the stored water
// package's density surface plain and with the potential mapped, and the HOMO lobes, against
// stored pictures; and, independently, the colour under the vertices of lowest and highest
// potential.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>

#include "qv/testing/screen_match.h"
#include "qv/appcore/app_prefs.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/molecule/molecule.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/slices.h"
#include "qv/viewer/surface_view.h"
#include "qv/viewer/widget.h"

using namespace qv;
using namespace qv::viewer;

namespace {

constexpr int kWidth = 512, kHeight = 384;
const std::string kPackage = std::string(QV_SURFACE_REFERENCE) + "/water_package";

void processEvents(int ms = 30) {
  QElapsedTimer t;
  t.start();
  do QApplication::processEvents(QEventLoop::AllEvents, 10);
  while (t.elapsed() < ms);
}

// The water package in a window with some of its surfaces shown.
struct Scene {
  documents::MolDoc doc;
  std::unique_ptr<ViewerWidget> w;
  ViewedMolecule* mv = nullptr;
  ViewerGLX* v() const { return w->view(); }

  // shown: entity index to switch on; map: whether the property map stays on.
  Scene(int shown, bool map, const float* rotation = nullptr, const std::string& package = kPackage) {
    EXPECT_EQ(documents::OpenMolDoc(doc, package), 0);
    molecule::MoleculeRecord* m = doc.molecule();
    loadVDWRadius(m->mainStructure);
    orientLinks(m->mainStructure);
    surfaces::Entity& e = *doc.surfaces.entities[size_t(shown)];
    EXPECT_EQ(documents::ToggleSurfaceEntity(doc, e), 0);
    if (!map) e.mapState = 0;
    w = std::make_unique<ViewerWidget>();
    w->resize(kWidth, kHeight);
    w->show();
    processEvents();
    ViewerGLX* view = v();
    view->eyeDistance = view->focalDistance;
    view->displayFlags = kDisplaySurfaces;
    mv = addMoleculeView(view, m);
    if (rotation) std::copy(rotation, rotation + 16, mv->state.rotation);
    else {
      // A quarter turn about the vertical: the molecule's plane faces the viewer edge on.
      const float r[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
      std::copy(r, r + 16, mv->state.rotation);
    }
    showSurfaces(mv, doc.surfaces);
    view->globalScale = 0.9f * initScale / (2 * mv->state.radius);
    setNearAndFar(nullptr, view);
  }
  QImage grab() {
    w->update();
    processEvents();
    return w->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
};

::testing::AssertionResult matchesShot(const QImage& shot, const std::string& name) {
  return qvtest::matchesStoredPicture(shot, {std::string(QV_SURFACE_SHOTS), "QV_UPDATE_SURFACE_SHOTS", qvtest::MissingScreen::fail, nullptr}, name);
}

TEST(SurfacePictures, DensityPlainMappedAndHomoLobes) {
  {
    Scene s(0, false);
    EXPECT_TRUE(matchesShot(s.grab(), "water_density_solid"));
  }
  {
    Scene s(0, true);
    EXPECT_TRUE(matchesShot(s.grab(), "water_density_potential"));
  }
  {
    // Face on: the two lobes left and right of the molecule's plane.
    const float faceOn[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Scene s(1, false, faceOn);
    EXPECT_TRUE(matchesShot(s.grab(), "water_homo"));
  }
}

// Surfaces our own back ends computed (tests/reference/surfaces/make_backend_packages.sh: water
// and formaldehyde RHF/6-31G*, qv_graphics at Medium): the density with the potential mapped, the
// HOMO lobes, and a plane slice of the potential grid (-40 to 40 kcal/mol) drawn as contour lines
// with its legend, in the molecule's plane.
TEST(SurfacePictures, SurfacesOfTheBackEndsWaterAndFormaldehyde) {
  const float faceOn[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const char* molecule : {"water", "formaldehyde"}) {
    SCOPED_TRACE(molecule);
    const std::string package = std::string(QV_SURFACE_REFERENCE) + "/backend_" + molecule;
    {
      Scene s(0, true, nullptr, package);
      ASSERT_EQ(s.mv->surfaces.size(), 1u);
      EXPECT_TRUE(s.mv->surfaces[0]->coloured);
      EXPECT_TRUE(matchesShot(s.grab(), std::string("backend_") + molecule + "_density_potential"));
    }
    {
      // Water's HOMO stands out of the molecule's plane: seen along the two-fold axis; the
      // formaldehyde HOMO lies in it: seen face on to the plane.
      const bool water = std::string(molecule) == "water";
      Scene s(1, false, water ? faceOn : nullptr, package);
      ASSERT_EQ(s.mv->surfaces.size(), 1u);
      EXPECT_TRUE(s.mv->surfaces[0]->hasSecond);
      EXPECT_TRUE(matchesShot(s.grab(), std::string("backend_") + molecule + "_homo"));
    }
  }
  // The potential's slice in the molecule's plane (x = 0, the default placement), seen face on.
  Scene s(0, false, nullptr, std::string(QV_SURFACE_REFERENCE) + "/backend_water");
  documents::MolDoc& doc = s.doc;
  surfaces::Entity* slice =
      surfaces::addEntity(doc.surfaces, "TYPE=slice~PROP=potential~DMODE=1073741826~PVAL=-40.0000@40.0000~",
                          {"slice=potential", "volume=potential resolution=medium completed"});
  ASSERT_TRUE(slice && slice->kind == surfaces::kSlice);
  ASSERT_EQ(documents::ToggleSurfaceEntity(doc, *doc.surfaces.entities[0]), 0);  // the density off
  ASSERT_EQ(documents::ToggleSurfaceEntity(doc, *slice), 0);
  surfaces::SliceGrid& g = slice->hosts[0].slice->grid;
  ASSERT_TRUE(g.complete());
  EXPECT_FLOAT_EQ(g.rangeLow, -40.0f);
  EXPECT_FLOAT_EQ(g.rangeHigh, 40.0f);
  s.v()->displayFlags = kDisplaySlices;
  // The legend as the slice record holds it, to the right of the slice.
  g.legend = surfaces::SliceLegend{1, 0.36f, 0, 0.5f};
  showSurfaces(s.mv, doc.surfaces);
  ASSERT_EQ(s.mv->slices.size(), 1u);
  EXPECT_EQ(s.mv->slices[0]->legend.on, 1);
  EXPECT_EQ(s.mv->slices[0]->legend.title, "kcal/mol");
  // Smaller, so the legend has room beside it.
  s.v()->globalScale *= 0.72f;
  setNearAndFar(nullptr, s.v());
  EXPECT_TRUE(matchesShot(s.grab(), "backend_water_potential_slice"));
}

// Where a point lands in the window (the viewer's own transform, perspective).
void project(const ViewerGLX* v, const ViewedMolecule* mv, const float p0[3], double& x, double& y) {
  const molecule::StructureRecord* s = mv->molecule->mainStructure;
  const double p[3] = {p0[0] - s->sphereCenter[0], p0[1] - s->sphereCenter[1], p0[2] - s->sphereCenter[2]};
  double e[3];
  for (int r = 0; r < 3; ++r)
    e[r] = mv->state.scale * (mv->state.rotation[r] * p[0] + mv->state.rotation[4 + r] * p[1] + mv->state.rotation[8 + r] * p[2]);
  const double g[3] = {v->globalTransX, v->globalTransY, v->globalTransZ};
  for (int r = 0; r < 3; ++r) e[r] = v->globalScale * (e[r] + mv->state.trans[r] + g[r]);
  e[2] -= v->eyeDistance;
  const double depth = -e[2];
  const double f = 1 / std::tan(v->fieldOfViewY * M_PI / 360), aspect = double(v->width) / v->height;
  x = (1 + f / aspect * e[0] / depth) * v->width / 2;
  y = (1 - f * e[1] / depth) * v->height / 2;
}

// The colour-table entry whose colour direction is nearest the pixel's (lighting scales it).
int nearestEntry(QRgb c) {
  const PropertyLUT lut = makePropertyLUT();
  const double px[3] = {double(qRed(c)), double(qGreen(c)), double(qBlue(c))};
  const double pn = std::sqrt(px[0] * px[0] + px[1] * px[1] + px[2] * px[2]);
  int best = -1;
  double bestCos = -2;
  for (int i = 0; i < 256; ++i) {
    const float* t = lut.normal[i].rgba;
    const double tn = std::sqrt(double(t[0]) * t[0] + double(t[1]) * t[1] + double(t[2]) * t[2]);
    const double cosine = (px[0] * t[0] + px[1] * t[1] + px[2] * t[2]) / (pn * tn + 1e-12);
    if (cosine > bestCos) bestCos = cosine, best = i;
  }
  return best;
}

// The density with the potential mapped carries its colour legend at the right of the view: the
// ramp runs from the table's first colour at the bottom to its last at the top; hidden from the
// surface pane, the view has none. The legend sits where the viewer's legend drawing puts it
// (x 0.36 of the frustum's width right of the centre, half its height tall), its unit written
// above the ramp.
TEST(SurfacePictures, APotentialMapShowsItsColourLegend) {
  Scene s(0, true);
  ASSERT_EQ(s.mv->surfaces.size(), 1u);
  ASSERT_TRUE(s.mv->surfaces[0]->coloured);
  EXPECT_EQ(s.mv->surfaces[0]->legend.on, 1);
  EXPECT_EQ(s.mv->surfaces[0]->legend.title, "kcal/mol");
  const double barX = (0.5 + kSurfaceLegendX) * kWidth - 0.09 * kSurfaceLegendSize * kHeight;
  const int x = int(std::lround(barX)), bottom = int(std::lround(kHeight * (0.5 + 0.45 * kSurfaceLegendSize))),
            top = int(std::lround(kHeight * (0.5 - 0.45 * kSurfaceLegendSize)));
  // The band above the ramp where the title stands: from the ramp's left edge, a line high.
  const int rampTop = int(std::lround(kHeight * (0.5 - 0.5 * kSurfaceLegendSize)));
  const int titleLeft = int(std::lround((0.5 + kSurfaceLegendX) * kWidth - 0.15 * kSurfaceLegendSize * kHeight));
  auto titlePixels = [&](const QImage& img) {
    int n = 0;
    for (int py = rampTop - 30; py < rampTop - 2; ++py)
      for (int px = titleLeft; px < titleLeft + 80; ++px) n += img.pixel(px, py) != img.pixel(2, 2);
    return n;
  };
  const QImage shown = s.grab();
  EXPECT_LT(nearestEntry(shown.pixel(x, bottom)), 40);
  EXPECT_GT(nearestEntry(shown.pixel(x, top)), 215);
  EXPECT_GT(titlePixels(shown), 20);
  EXPECT_TRUE(matchesShot(shown, "water_density_potential_legend"));
  // Hidden: the same place shows the background.
  s.doc.surfaces.entities[0]->firstSurface()->legendShown = false;
  showSurfaces(s.mv, s.doc.surfaces);
  EXPECT_EQ(s.mv->surfaces[0]->legend.on, 0);
  const QImage hidden = s.grab();
  EXPECT_EQ(hidden.pixel(x, bottom), hidden.pixel(2, 2));
  EXPECT_EQ(hidden.pixel(x, top), hidden.pixel(2, 2));
  EXPECT_EQ(titlePixels(hidden), 0);
}

TEST(SurfacePictures, LowestAndHighestPotentialTakeTheEndsOfTheTable) {
  // Find the two vertices on the data, then turn each toward the viewer.
  documents::MolDoc probe;
  ASSERT_EQ(documents::OpenMolDoc(probe, kPackage), 0);
  ASSERT_EQ(documents::ToggleSurfaceEntity(probe, *probe.surfaces.entities[0]), 0);
  const surfaces::Surface& s = *probe.surfaces.entities[0]->firstSurface();
  const size_t lowest = size_t(std::min_element(s.values.begin(), s.values.end()) - s.values.begin());
  const size_t highest = size_t(std::max_element(s.values.begin(), s.values.end()) - s.values.begin());
  EXPECT_EQ(s.colourIndex[lowest], 0);
  EXPECT_EQ(s.colourIndex[highest], 255);
  for (auto [vertex, want] : {std::pair{lowest, 0}, std::pair{highest, 255}}) {
    const surfaces::Point& p = s.mesh[0].vertices[vertex];
    // Rows of the rotation: the vertex's normal becomes the direction to the eye (+z).
    double z[3] = {p.nx, p.ny, p.nz};
    const double zn = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    for (double& c : z) c /= zn;
    const double a[3] = {std::fabs(z[0]) < 0.9 ? 1.0 : 0.0, std::fabs(z[0]) < 0.9 ? 0.0 : 1.0, 0};
    double x[3] = {a[1] * z[2] - a[2] * z[1], a[2] * z[0] - a[0] * z[2], a[0] * z[1] - a[1] * z[0]};
    const double xn = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (double& c : x) c /= xn;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    float r[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int c = 0; c < 3; ++c) r[c * 4 + 0] = float(x[c]), r[c * 4 + 1] = float(y[c]), r[c * 4 + 2] = float(z[c]);
    Scene scene(0, true, r);
    const QImage img = scene.grab();
    double px = 0, py = 0;
    const float at[3] = {p.x, p.y, p.z};
    project(scene.v(), scene.mv, at, px, py);
    ASSERT_TRUE(px >= 1 && py >= 1 && px < kWidth - 1 && py < kHeight - 1);
    const int entry = nearestEntry(img.pixel(int(std::lround(px)), int(std::lround(py))));
    EXPECT_NEAR(entry, want, 8) << "vertex " << vertex;
  }
}


// The camera and click of the slice test, as the test stored them (QV_UPDATE_SLICE_CAMERA=1), and
// the value slice_click.py computed from them with its own grid reader and scipy.
struct SliceCamera {
  double modelView[16] = {}, projection[16] = {};
  double click[2] = {0, 0};
  double point[3] = {0, 0, 0};
  double trilinear = 0;
  int element = -1;
};
const std::string kCameraFile = std::string(QV_SURFACE_REFERENCE) + "/slice_click_camera.txt";
const std::string kClickFile = std::string(QV_SURFACE_REFERENCE) + "/slice_click.txt";

bool readNumbers(const std::string& path, const std::string& key, double* out, int n) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string k;
    words >> k;
    if (k != key) continue;
    for (int i = 0; i < n; ++i)
      if (!(words >> out[i])) return false;
    return true;
  }
  return false;
}

// A plane slice of the stored density grid through water's atoms, facing the viewer; a click on
// it reads "%.4f" of the grid's trilinear value where the click's ray meets the slice.
TEST(SurfacePictures, AClickOnASliceReadsTheGridValueUnderIt) {
  documents::MolDoc doc;
  ASSERT_EQ(documents::OpenMolDoc(doc, kPackage), 0);
  molecule::MoleculeRecord* m = doc.molecule();
  loadVDWRadius(m->mainStructure);
  orientLinks(m->mainStructure);
  surfaces::Entity* e = surfaces::addEntity(doc.surfaces, "TYPE=slice~PROP=density~DMODE=3~",
                                            {"slice=density", "volume=density completed"});
  ASSERT_TRUE(e && e->kind == surfaces::kSlice);
  surfaces::Volume& grid = *e->hosts[1].volume;
  FILE* f = std::fopen((std::string(QV_SURFACE_REFERENCE) + "/water_density.vol").c_str(), "rb");
  ASSERT_TRUE(f);
  ASSERT_EQ(surfaces::loadVolumeFile(grid, f, {}), 0);
  std::fclose(f);
  surfaces::volumeExtremes(grid);
  grid.useCount = 1;
  surfaces::Slice& slice = *e->hosts[0].slice;
  slice.volume = &grid;
  // The default placement's plane x = 0 holds the molecule's atoms.
  ASSERT_TRUE(surfaces::showSlice(*e));

  ViewerWidget w;
  w.resize(kWidth, kHeight);
  w.show();
  processEvents();
  ViewerGLX* v = w.view();
  v->eyeDistance = v->focalDistance;
  v->displayFlags = kDisplaySlices;
  ViewedMolecule* mv = addMoleculeView(v, m);
  // A quarter turn about the vertical: the slice's plane faces the viewer.
  const float r[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  std::copy(r, r + 16, mv->state.rotation);
  showSurfaces(mv, doc.surfaces);
  ASSERT_EQ(mv->slices.size(), 1u);
  v->globalScale = 0.9f * initScale / (2 * mv->state.radius);
  setNearAndFar(nullptr, v);
  w.update();
  processEvents();
  (void)w.grabFramebuffer();

  SliceCamera cam;
  float mvf[16];
  sliceTransform(v, mv->slices[0].get(), mv, mvf);
  double projection[16];
  perspectiveMatrix(v->fieldOfViewY, 1.0 / v->aspect, v->zNear, v->zFar, projection);
  if (std::getenv("QV_UPDATE_SLICE_CAMERA")) {
    // The click lands on slice point (-0.67, 0.58), off the atoms.
    double model[16], win[3];
    for (int i = 0; i < 16; ++i) model[i] = mvf[i];
    const int vp[4] = {0, 0, v->width, v->height};
    const double at[3] = {-0.67, 0.58, 0};
    ASSERT_TRUE(projectPoint(at, model, projection, vp, win));
    std::ofstream out(kCameraFile);
    out.precision(9);
    out << "# the slice-click test's camera (QV_UPDATE_SLICE_CAMERA=1): slice to eye, projection, click\n";
    out << "modelview";
    for (double x : model) out << ' ' << x;
    out << "\nprojection";
    for (double x : projection) out << ' ' << x;
    out << "\nviewport " << v->width << ' ' << v->height;
    out << "\nplacement";
    for (float x : slice.grid.placement->matrix) out << ' ' << x;
    out << "\nclick " << std::lround(win[0]) << ' ' << std::lround(double(v->height) - 1 - win[1]) << '\n';
  }
  ASSERT_TRUE(readNumbers(kCameraFile, "modelview", cam.modelView, 16));
  ASSERT_TRUE(readNumbers(kCameraFile, "projection", cam.projection, 16));
  ASSERT_TRUE(readNumbers(kCameraFile, "click", cam.click, 2));
  // The viewer's camera is the stored one.
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(mvf[i], cam.modelView[i], 1e-5 * (1 + std::fabs(cam.modelView[i]))) << i;
    EXPECT_NEAR(projection[i], cam.projection[i], 1e-6 * (1 + std::fabs(cam.projection[i]))) << i;
  }
  double element = -1;
  ASSERT_TRUE(readNumbers(kClickFile, "element", &element, 1));
  ASSERT_TRUE(readNumbers(kClickFile, "point", cam.point, 3));
  ASSERT_TRUE(readNumbers(kClickFile, "trilinear", &cam.trilinear, 1));

  const int x = int(cam.click[0]), y = int(cam.click[1]);
  const PickResult pick = w.pickAt(x, y, 0);
  ASSERT_EQ(pick.kind, kPickSlice);
  EXPECT_EQ(pick.object, handleObject(slice.handle));  // the record's handle
  // The pick box spans a few pixels: either triangle of the cell under the click.
  EXPECT_EQ(pick.detail / 2, std::intptr_t(element) / 2);
  SliceEvaluation ev;
  ASSERT_TRUE(evaluateSliceClick(v, pick, x, y, doc.surfaces, ev));
  EXPECT_EQ(ev.entity, e);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ev.point[k], cam.point[k], 1e-4) << k;
  const std::string shown = surfaces::evaluationText(ev.value);
  EXPECT_NEAR(std::stod(shown), cam.trilinear, 1e-4) << shown;
  EXPECT_EQ(v->evalPoint.have, 1);
  // The point one unit along the normal lies toward the viewer: the side where the eye's z grows.
  EXPECT_NEAR(ev.normalPoint[2] - ev.point[2], cam.modelView[10] < 0 ? -1.0 : 1.0, 1e-5);

  // A move samples the slice again: the values follow the placement.
  ViewerSlice* vs = mv->slices[0].get();
  const std::vector<float> before = vs->values;
  for (int k = 0; k < 3; ++k) vs->state.rotation[12 + k] += 0.25f;
  vs->moved(vs);
  EXPECT_EQ(slice.grid.placement->matrix[12], vs->state.rotation[12]);
  EXPECT_NE(vs->values, before);
  EXPECT_EQ(vs->values, slice.grid.values);

  // The pick names the record, not the view's copy: it outlives a rebuild of the view's slices
  // (a pane edit makes one) and, once the slice is switched off, finds nothing.
  mv->paneKind = kPickSlice, mv->paneObject = pick.object;
  showSurfaces(mv, doc.surfaces);
  ASSERT_EQ(mv->slices.size(), 1u);
  EXPECT_NE(mv->slices[0].get(), vs);
  EXPECT_EQ(pickedSlice(mv, pick.object), mv->slices[0].get());
  PickResult kept = pick;
  kept.molecule = mv;
  EXPECT_TRUE(evaluateSliceClick(v, kept, x, y, doc.surfaces, ev));
  e->displayState = 0;
  surfaces::releaseSlice(slice);
  showSurfaces(mv, doc.surfaces);
  EXPECT_EQ(pickedSlice(mv, pick.object), nullptr);
  EXPECT_FALSE(evaluateSliceClick(v, kept, x, y, doc.surfaces, ev));
  clearMVPick(mv);
  EXPECT_EQ(mv->paneObject, nullptr);
}


// A window point of a molecule point, by the viewer's own transform.
bool windowPoint(const ViewerGLX* v, const ViewedMolecule* mv, const double at[3], int& x, int& y) {
  float m[16];
  moleculeTransform(v, mv, m);
  double model[16], projection[16], win[3];
  for (int i = 0; i < 16; ++i) model[i] = m[i];
  perspectiveMatrix(v->fieldOfViewY, 1.0 / v->aspect, v->zNear, v->zFar, projection);
  const int vp[4] = {0, 0, v->width, v->height};
  if (!projectPoint(at, model, projection, vp, win)) return false;
  x = int(std::lround(win[0]));
  y = int(std::lround(double(v->height) - 1 - win[1]));
  return x >= 0 && y >= 0 && x < v->width && y < v->height;
}

// Water in its unit cell, turned so no two parts of the box cover each other.
struct BoxScene {
  documents::MolDoc doc;
  ViewerWidget w;
  ViewedMolecule* mv = nullptr;
  ViewerGLX* v() { return w.view(); }
  BoxScene() {
    EXPECT_EQ(documents::OpenMolDoc(doc, kPackage), 0);
    molecule::MoleculeRecord* m = doc.molecule();
    loadVDWRadius(m->mainStructure);
    orientLinks(m->mainStructure);
    // As a document's UNITCELL section of 3.2, 2.8 and 2.4 leaves it.
    const float cell[6] = {-1.6f, -1.4f, -1.2f, 1.6f, 1.4f, 1.2f};
    std::copy(cell, cell + 6, m->unitCell);
    m->hasUnitCell = 1;
    w.resize(kWidth, kHeight);
    w.show();
    processEvents();
    v()->eyeDistance = v()->focalDistance;
    v()->displayFlags = 0;
    mv = addMoleculeView(v(), m);
    turn(25, 20);
    v()->globalScale = 0.9f * initScale / (2 * 2.4f);
    setNearAndFar(nullptr, v());
  }
  // Degrees about y, then about x.
  void turn(double aboutY, double aboutX) {
    const double a = aboutY * M_PI / 180, b = aboutX * M_PI / 180;
    const float r[16] = {float(std::cos(a)), float(std::sin(a) * std::sin(b)), float(-std::sin(a) * std::cos(b)), 0,
                         0, float(std::cos(b)), float(std::sin(b)), 0,
                         float(std::sin(a)), float(-std::cos(a) * std::sin(b)), float(std::cos(a) * std::cos(b)), 0,
                         0, 0, 0, 1};
    std::copy(r, r + 16, mv->state.rotation);
  }
  QImage grab() {
    w.update();
    processEvents();
    return w.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
};

TEST(SurfacePictures, TheUnitCellBoxFromItsSectionWithItsSides) {
  BoxScene s;
  ASSERT_EQ(s.mv->volumes[1].enabled, 1);
  EXPECT_FLOAT_EQ(s.mv->volumes[1].x1, 1.6f);
  s.v()->prefs.boxSides = 1;
  const QImage img = s.grab();
  s.v()->prefs.boxSides = 0;
  EXPECT_TRUE(matchesShot(img, "water_unit_cell_sides"));
}

// Corners, edges and sides of a shown box pick as their numbers 1 to 21.
TEST(SurfacePictures, BoxCornersEdgesAndSidesPickAsTheirNumbers) {
  BoxScene s;
  s.mv->volumes[1].enabled = 0;
  VolumeBound& b = s.mv->volumes[0];
  b = VolumeBound{-1.6f, -1.4f, -1.2f, 1.6f, 1.4f, 1.2f, 1};
  const double lo[3] = {b.x0, b.y0, b.z0}, hi[3] = {b.x1, b.y1, b.z1};
  struct Probe {
    int name;
    double at[3];
  };
  std::vector<Probe> probes;
  for (int ix = 0; ix < 2; ++ix)
    for (int iy = 0; iy < 2; ++iy)
      for (int iz = 0; iz < 2; ++iz) {
        // Inside the corner's glyph, which points into the box.
        const int i[3] = {ix, iy, iz};
        Probe p{1 + 4 * ix + 2 * iy + iz, {}};
        for (int k = 0; k < 3; ++k) p.at[k] = i[k] ? hi[k] - 0.07 : lo[k] + 0.07;
        probes.push_back(p);
      }
  int name = 9;
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        // The loops run over the lower axis first: y then z for x edges, x then z for y, x then y for z.
        const int first = std::min(u, w), second = std::max(u, w);
        Probe p{name++, {}};
        p.at[axis] = 0.6 * lo[axis] + 0.4 * hi[axis];
        p.at[first] = i ? hi[first] : lo[first];
        p.at[second] = j ? hi[second] : lo[second];
        probes.push_back(p);
      }
  // From three sides: a part that another covers in one view is in front in another. Each part
  // must answer with its own number in some view, and no probe may answer with a wrong one unless
  // a nearer part of the box covers it there.
  const float scale = s.v()->globalScale;
  const double turns[3][2] = {{25, 20}, {-35, -25}, {130, 40}};
  std::vector<int> found(probes.size(), 0);
  for (const auto& t : turns) {
    s.turn(t[0], t[1]);
    for (size_t k = 0; k < probes.size(); ++k) {
      const Probe& p = probes[k];
      // A corner's glyph is small beside the edges that meet there: it is looked at from near by.
      s.v()->globalScale = scale;
      s.v()->globalTransX = s.v()->globalTransY = 0;
      if (p.name <= kBoxCornerLast) {
        float m[16];
        moleculeTransform(s.v(), s.mv, m, false);
        const double eye[2] = {m[0] * p.at[0] + m[4] * p.at[1] + m[8] * p.at[2] + m[12],
                               m[1] * p.at[0] + m[5] * p.at[1] + m[9] * p.at[2] + m[13]};
        s.v()->globalTransX = -float(eye[0]) / scale;
        s.v()->globalTransY = -float(eye[1]) / scale;
        s.v()->globalScale = 6 * scale;
      }
      setNearAndFar(nullptr, s.v());
      (void)s.grab();
      int x = 0, y = 0;
      ASSERT_TRUE(windowPoint(s.v(), s.mv, p.at, x, y)) << p.name;
      const PickResult r = s.w.pickAt(x, y, 0);
      const std::intptr_t n = reinterpret_cast<std::intptr_t>(r.object);
      if (r.kind == kPickCorner && n == p.name) {
        found[k] = 1;
      } else if (r.kind == kPickCorner) {
        EXPECT_TRUE(n >= 1 && n <= kBoxSides) << n;
      }
    }
  }
  for (size_t k = 0; k < probes.size(); ++k) EXPECT_TRUE(found[k]) << "part " << probes[k].name << " never picked";
  s.turn(25, 20);
  s.v()->globalScale = scale;
  s.v()->globalTransX = s.v()->globalTransY = 0;
  setNearAndFar(nullptr, s.v());
  // The sides answer as 21 only while they are drawn.
  const double face[3] = {hi[0] - 0.5, lo[1] + 0.45, hi[2]};
  int x = 0, y = 0;
  ASSERT_TRUE(windowPoint(s.v(), s.mv, face, x, y));
  EXPECT_NE(reinterpret_cast<std::intptr_t>(s.w.pickAt(x, y, 0).object), kBoxSides);
  s.v()->prefs.boxSides = 1;
  const PickResult side = s.w.pickAt(x, y, 0);
  s.v()->prefs.boxSides = 0;
  EXPECT_EQ(side.kind, kPickCorner);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(side.object), kBoxSides);
}

}  // namespace
