// Scene pieces read back from a recorder: surfaces in their display modes, slices and their
// frames, the evaluation pointer, volume boxes, groups, plots, list animation and centring.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qv/molecule/lists.h"
#include "qv/viewer/glx.h"

using qv::gl::RecordingGl;
using qv::molecule::CenterRecord;
using qv::molecule::GroupRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::PeptideRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;

using namespace qv;
using namespace qv::viewer;

namespace {

// The viewer's records, not the model's of the same names.
using qv::viewer::freeMolEntityPools;
using qv::viewer::GLXView;
using qv::viewer::initMolEntityPools;
using qv::viewer::MolEntityPools;
using qv::viewer::ViewedMolecule;
using qv::viewer::ViewerGLX;

using P3 = std::array<double, 3>;

// One block as sent between Begin and End: its mode and its points in drawing order. The points
// are already transformed, so tests compare where things land after the view's matrices, not the
// raw coordinates handed to the recorder.
struct Primitive {
  GLenum mode;
  std::vector<P3> points;
};

// Keeps every Begin/End block with its vertices through the model-view matrix.
class Shapes : public RecordingGl {
 public:
  std::vector<Primitive> shapes;
  // The base call comes first because tests also read the plain call log through count and calls.
  // A block is stored as soon as it begins, so one without vertices still counts in of.
  void Begin(GLenum m) override {
    RecordingGl::Begin(m);
    shapes.push_back({m, {}});
  }
  // The float and double forms both end in add, so a shape reads the same whichever form the
  // drawing code uses.
  void Vertex3f(float x, float y, float z) override {
    RecordingGl::Vertex3f(x, y, z);
    add(x, y, z);
  }
  void Vertex3d(double x, double y, double z) override {
    RecordingGl::Vertex3d(x, y, z);
    add(x, y, z);
  }
  std::vector<std::pair<unsigned, std::array<float, 16>>> lists;  // each list call with its model-view
  // The matrix is copied at the moment of the call, since it changes as drawing goes on. Tests
  // read a circle's radius from the length of the first column and its place from the entries 12
  // to 14.
  void CallList(unsigned l) override {
    RecordingGl::CallList(l);
    lists.emplace_back(l, modelview());
  }
  // Returns copies in drawing order, so a result stays valid after reset and can be compared with
  // a later frame.
  std::vector<Primitive> of(GLenum mode) const {
    std::vector<Primitive> out;
    for (const auto& s : shapes)
      if (s.mode == mode) out.push_back(s);
    return out;
  }
  // The base's record and the vectors kept here are cleared together; otherwise count and of would
  // speak of different frames. Called between setup and the draw under test so that setup calls do
  // not enter the counts.
  void reset() {
    clear();
    shapes.clear();
    lists.clear();
  }

 private:
  void add(double x, double y, double z) {
    // There is no block to attach the point to before the first Begin, and back() on an empty
    // vector is undefined.
    if (shapes.empty()) return;
    const auto m = modelview();
    // The matrix is column-major: entries 0 to 2 are the image of x, and 12 to 14 the translation.
    // The bottom row is left out, which holds for model-view matrices made of rotations, scales
    // and shifts but not for a projection.
    shapes.back().points.push_back({m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                                    m[2] * x + m[6] * y + m[10] * z + m[14]});
  }
};

// A viewer wired to a recorder. It owns both: the recorder is a member, so it outlives the
// destructor's body and can still take the calls made during teardown.
struct View {
  Shapes gl;
  ViewerGLX* v = nullptr;
  explicit View(int w = 400, int h = 300) {
    v = newGLX();
    clearGLX(v);
    // The pools must exist before a test calls addMoleculeView or sets hooks such as drawPlots on
    // them.
    v->molecules = initMolEntityPools();
    v->drawProc = OGLDrawModel;
    v->renderProcsProc = OpenGLStandardRenderProcs;
    // From here on the viewer's drawing goes to the recorder, so the calls can be read back
    // without a real window.
    SetupOpenGL(v, &gl);
    setGLXSize(v, w, h);
    // The recorder's viewport is given the same width and height as the viewer, so that code which
    // reads the viewport and code which reads the viewer's size agree.
    gl.viewport[2] = w, gl.viewport[3] = h;
    // Drops what setup recorded. A test that draws straight away therefore counts its own calls
    // only.
    gl.reset();
  }
  // Pools go first, while the GL side is still set up, then the GL side, and the viewer last
  // because both earlier steps reach through it.
  ~View() {
    freeMolEntityPools(&v->molecules);
    TeardownOpenGL(v);
    FreeGLX(&v);
  }
};

// A molecule of carbons at the given points, owned for the length of a test. Atom i of the list is
// centers[i] of the main structure, on which the tests rely. No links are inserted; a test that
// needs a bond adds it itself.
struct Mol {
  MoleculeRecord m{};
  explicit Mol(std::initializer_list<P3> atoms) {
    initMolecule(&m, 1);
    for (const P3& p : atoms) insertAtom(&m, "C", 6, 0, 0, p[0], p[1], p[2]);
  }
  ~Mol() { freeMoleculeData(&m); }
};

// Six floats go in for each point: the position, then the constant (0, 0, 1). The strip lengths
// count points and not floats, so four calls go with a length of 4 although 24 floats are stored.
void vertex(ViewerStrips& s, P3 p) { s.vertices.insert(s.vertices.end(), {float(p[0]), float(p[1]), float(p[2]), 0, 0, 1}); }
P3 sub3(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot3(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
P3 pos(const CenterRecord* a) { return {a->x, a->y, a->z}; }
// Compares the sum of the three differences with a small tolerance, because recorded points have
// passed through float matrices and need not match the doubles exactly.
bool samePoint(const P3& a, const P3& b) { return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 1e-6; }

// ---- surfaces ------------------------------------------------------------------------------------------
TEST(Surfaces, MeshShowsOnlyTheCutsWithTheGridPlanes) {
  View w;
  // A strip over the tilted plane z = x on a unit grid: the edges b-c of its triangles are
  // diagonals (no shared coordinate); the corner triangle lies in three grid planes.
  const P3 a{0, 0, 0}, b{0, 1, 0}, c{1, 0, 1}, d{1, 1, 1};
  ViewerSurface s;
  for (const P3& p : {a, b, c, d}) vertex(s.first, p);
  s.first.lengths = {4};
  for (const P3& p : {P3{1, 0, 0}, P3{0, 1, 0}, P3{0, 0, 1}}) vertex(s.first, p);
  // Both strips share one vertex array, and the lengths {4, 3} say where one ends and the next
  // begins. The first gives the triangles a-b-c and b-c-d, which share the edge b-c; the corner
  // triangle uses the last three points.
  s.first.lengths.push_back(3);
  OGLdrmcsurface(w.v, &s, 0, kSurfaceMesh, 0);
  std::vector<std::pair<P3, P3>> edges;
  // A strip of n points holds n - 1 edges, so the result does not depend on how the drawing code
  // joins its segments into strips.
  for (const auto& p : w.gl.of(GL_LINE_STRIP))
    for (size_t i = 0; i + 1 < p.points.size(); ++i) edges.emplace_back(p.points[i], p.points[i + 1]);
  // An edge counts in either direction, since the order of its end points is not part of what is
  // expected.
  auto has = [&](const P3& x, const P3& y) {
    for (const auto& e : edges)
      if ((samePoint(e.first, x) && samePoint(e.second, y)) || (samePoint(e.first, y) && samePoint(e.second, x))) return true;
    return false;
  };
  EXPECT_TRUE(has(a, b));
  EXPECT_TRUE(has(a, c));
  EXPECT_TRUE(has(c, d));
  EXPECT_TRUE(has(b, d));
  EXPECT_FALSE(has(b, c));
  // The exact count also catches an edge drawn twice. The corner triangle adds nothing here
  // because it arrives as a closed loop: each pair of its corners shares one coordinate, as (1, 0,
  // 0) and (0, 1, 0) share z = 0.
  EXPECT_EQ(edges.size(), 4u);
  const auto loops = w.gl.of(GL_LINE_LOOP);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].points.size(), 3u);
  // The mesh's own line width, then back to the wire width.
  EXPECT_EQ(w.gl.count("glLineWidth " + std::to_string(w.v->meshWidth * w.v->lineScale)), 1);
  EXPECT_EQ(w.gl.calls.back(), "glLineWidth " + std::to_string(w.v->wireWidth * w.v->lineScale));
}

TEST(Surfaces, OpaqueFirstSeeThroughLastAndNoStipplingWhilePicking) {
  for (int picking : {0, 1}) {
    View w;
    Mol mol({{0, 0, 0}});
    ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
    // Told apart by their x: 0 see-through, 1 opaque, 2 see-through orbital (lobes 2 and 3).
    auto add = [&](float x, int mode, bool orbital) {
      auto s = std::make_unique<ViewerSurface>();
      // The three vertices of a strip share one x, so the first point alone tells later which
      // surface or lobe was drawn.
      for (float y : {0.0f, 1.0f, 0.5f}) vertex(s->first, {x, y, 0});
      s->first.lengths = {3};
      if (orbital) {
        for (float y : {0.0f, 1.0f, 0.5f}) vertex(s->second, {x + 1, y, 0});
        s->second.lengths = {3};
        s->hasSecond = true;
      }
      s->displayMode = mode;
      mv->surfaces.push_back(std::move(s));
    };
    add(0, kSurfaceSolid | kSeeThrough, false);
    add(1, kSurfaceSolid, false);
    add(2, kSurfaceSolid | kSeeThrough, true);
    w.v->picking = picking;
    w.gl.reset();
    OGLdrsurface(w.v, mv);
    std::vector<double> order;
    for (const auto& p : w.gl.of(GL_TRIANGLE_STRIP)) order.push_back(p.points[0][0]);
    // The opaque surface comes first although it was added second. The see-through ones follow,
    // the orbital's two lobes (2, 3) before the plain surface (0), and this order is the same in a
    // selection pass.
    EXPECT_EQ(order, (std::vector<double>{1, 2, 3, 0})) << picking;
    // Three see-through strips but two pattern calls, so the pattern is not set once per strip. In
    // a selection pass see-through surfaces are drawn without any pattern.
    EXPECT_EQ(w.gl.count("glPolygonStipple"), picking ? 0 : 2) << picking;
  }
}

TEST(Surfaces, DotsAndPropertyColours) {
  for (int picking : {0, 1}) {
    View w;
    ViewerSurface s;
    for (const P3& p : {P3{0, 0, 0}, P3{1, 0, 0}, P3{0, 1, 0}}) vertex(s.first, p);
    s.first.lengths = {3};
    // One index for each vertex, taken from both ends and the middle of a byte's range; the array
    // must keep step with the vertices.
    s.colourIndex = {0, 128, 255};
    w.v->picking = picking;
    OGLdrmcsurface(w.v, &s, 0, kSurfaceDots, 1);
    const auto dots = w.gl.of(GL_POINTS);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].points.size(), 3u);
    EXPECT_EQ(w.gl.count("glPointSize 2"), 1);
    // Each vertex takes its table colour, except in a selection pass.
    EXPECT_EQ(w.gl.count("glColor4f"), picking ? 0 : 3);
    // With lighting on, OpenGL ignores glColor unless colour material is enabled, so the vertex
    // colours need this call. Without colours, as in the selection pass, it is not made.
    EXPECT_EQ(w.gl.count("glEnable " + std::to_string(GL_COLOR_MATERIAL)), picking ? 0 : 1);
  }
}

// ---- slices ------------------------------------------------------------------------------------------
ViewerSlice linearSlice(int layers) {
  // Builds a flat grid in which the column runs fastest, then the row, then the layer: point (c,
  // r, l) sits at index l * 20 + r * 5 + c. Values and grid points must be appended in the same
  // order.
  ViewerSlice s;
  s.nx = 5, s.ny = 4, s.nz = layers;
  for (int l = 0; l < layers; ++l)
    for (int r = 0; r < s.ny; ++r)
      for (int c = 0; c < s.nx; ++c) {
        s.grid.insert(s.grid.end(), {float(c), float(r), float(l)});
        s.values.push_back(float(c));  // f = x
      }
  // The range 0 to 4 in four contours gives bands one unit wide. As the value equals x, a
  // contour's level is also the x at which its line must lie, which makes the result easy to
  // check.
  s.low = 0, s.high = 4, s.contours = 4;
  return s;
}

TEST(Slices, ContourLinesAtTheMiddleOfEachLevelInItsColour) {
  View w;
  // The table has to be loaded before the draw, and the expected colours below are read from the
  // same table rather than written out.
  loadPropertyLUT(w.v);
  ViewerSlice s = linearSlice(2);
  s.displayMode = kSliceContourLines;
  OGLDrawSlice(w.v, &s, 0);
  const auto lines = w.gl.of(GL_LINES);
  ASSERT_EQ(lines.size(), 4u);
  std::vector<std::string> colours;
  for (const auto& c : w.gl.calls)
    if (c.rfind("glColor3ub", 0) == 0) colours.push_back(c);
  ASSERT_EQ(colours.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // Levels 0.5, 1.5, 2.5, 3.5: vertical lines through both layers, one segment a cell row.
    ASSERT_EQ(lines[size_t(i)].points.size(), size_t(2 * 3 * 2));
    for (const auto& p : lines[size_t(i)].points) EXPECT_NEAR(p[0], 0.5 + i, 1e-6);
    // Each level takes the middle entry of a band 63 entries wide: 31, 94, 157 and 220 for the
    // four levels.
    const PropertyLUTEntry& e = w.v->propertyLUT.normal[31 + 63 * i];
    char want[64];
    // The packed bytes are read from index 3 down to 1 because glColor3ub takes red, green and
    // blue in that order.
    std::snprintf(want, sizeof want, "glColor3ub %d %d %d", e.packed[3], e.packed[2], e.packed[1]);
    EXPECT_EQ(colours[size_t(i)], want);
  }
  EXPECT_EQ(w.gl.of(GL_TRIANGLE_STRIP).size(), 0u);  // contour slices are not filled
}

TEST(Slices, SheetRowsBreakAtUndefinedValues) {
  View w;
  ViewerSlice s = linearSlice(1);
  s.displayMode = 1;
  // With five columns this is index 7. NaN marks the point as having no value, and no strip may
  // use it.
  s.values[size_t(s.nx) + 2] = std::nanf("");  // row 1, column 2
  OGLDrawSlice(w.v, &s, 0);
  std::vector<size_t> lengths;
  for (const auto& p : w.gl.of(GL_TRIANGLE_STRIP)) lengths.push_back(p.points.size());
  // Rows 0 and 1 of cells touch the undefined point: each splits into columns 0-1 and 3-4.
  EXPECT_EQ(lengths, (std::vector<size_t>{4, 4, 4, 4, 10}));
  // One colour for each strip vertex: 16 in the four short pieces and 10 in the whole row, 26
  // together.
  EXPECT_EQ(w.gl.count("glColor4f"), 4 * 4 + 10);
}

TEST(Slices, FrameOfTheShapeWhenSelected) {
  struct Case {
    int shape, layers;
    float spacing;
    int selected;
    std::vector<double> squareZ;  // plane outlines
    size_t circles;               // line loops of circles (sphere, cylinder)
  };
  // Plane outlines lie symmetrically about z = 0: three layers at a spacing of 0.5 give -0.5, 0
  // and 0.5. The third case repeats the first unselected and must show nothing. Shapes 2 and 3
  // have no square outlines, only circles from the display list.
  const Case cases[] = {{1, 1, 0.5f, 1, {0}, 0},  {1, 3, 0.5f, 1, {-0.5, 0, 0.5}, 0}, {1, 1, 0.5f, 0, {}, 0},
                        {2, 1, 0.0f, 1, {}, 3},   {3, 1, 0.4f, 1, {}, 2}};
  for (const Case& k : cases) {
    View w;
    // The circles are found below by comparing list numbers with circleList, so the list has to be
    // made before anything is drawn.
    initCircles(w.v);
    ViewerSlice s;
    s.shape = k.shape, s.nz = k.layers, s.spacing = k.spacing, s.displayMode = 0;
    w.gl.reset();
    OGLDrawSlice(w.v, &s, k.selected);
    std::vector<double> z;
    for (const auto& p : w.gl.of(GL_LINE_LOOP)) {
      // Every direct line loop here must be a square outline. Its corners lie 1.04 from the
      // middle, slightly outside the plane itself, and the first corner's z gives the plane's
      // height.
      ASSERT_EQ(p.points.size(), 4u);
      EXPECT_NEAR(std::fabs(p.points[0][0]), 1.04, 1e-6);
      z.push_back(p.points[0][2]);
    }
    ASSERT_EQ(z.size(), k.squareZ.size()) << k.shape << " " << k.layers;
    for (size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(z[i], k.squareZ[i], 1e-6);
    // Sphere: three circles of radius 1.02; cylinder: radius 1, above and below by the spacing
    // and a little more.
    std::vector<std::array<float, 16>> circles;
    for (const auto& l : w.gl.lists)
      if (l.first == w.v->circleList) circles.push_back(l.second);
    ASSERT_EQ(circles.size(), k.circles) << k.shape;
    for (size_t i = 0; i < circles.size(); ++i) {
      const auto& m = circles[i];
      // The length of the matrix's first column is the scale applied to the circle, and so its
      // drawn radius.
      EXPECT_NEAR(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), k.shape == 2 ? 1.02 : 1.0, 1e-5);
      if (k.shape == 3) {
        // The first circle is the upper one. With a spacing of 0.4 the two lie at z = 0.42 and
        // -0.42.
        EXPECT_NEAR(m[14], (i == 0 ? 1 : -1) * (k.spacing + 0.02), 1e-5);
      }
    }
    if (k.shape == 2) {
      // In three orthogonal planes: the circles' normals (their z columns) are the three axes.
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = i + 1; j < 3; ++j)
          EXPECT_NEAR(circles[i][8] * circles[j][8] + circles[i][9] * circles[j][9] + circles[i][10] * circles[j][10], 0, 1e-5);
    }
  }
  // A slice with its frame mesh draws it lit, in the highlight when selected.
  View w;
  ViewerSlice s;
  s.displayMode = 0;
  // One triangle with a normal for each corner. With displayMode 0 the contents stay undrawn, so
  // the single strip counted below can only be the frame.
  s.frameVertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  s.frameNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  s.frameStrips = {3, 0};
  OGLDrawSlice(w.v, &s, 1);
  EXPECT_EQ(w.gl.of(GL_TRIANGLE_STRIP).size(), 1u);
  EXPECT_EQ(w.gl.count("glCallList " + std::to_string(w.v->highlightMaterial)), 1);
  w.gl.reset();
  OGLDrawSlice(w.v, &s, 0);
  EXPECT_EQ(w.gl.count("glCallList " + std::to_string(w.v->surfaceMaterial)), 1);
}

TEST(Slices, PlacedByTheirOwnRotationWithoutTheMoleculesPlacement) {
  View w;
  Mol mol({{1, 2, 3}, {2, 2, 3}});
  ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
  RecalcBoundingSphere(mv);
  // A quarter turn about z in column-major order: x goes to y, and y goes to -x.
  const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // In a 4 by 4 matrix the indices divisible by 5 are the diagonal, so this writes the identity.
  for (int i = 0; i < 16; ++i) mv->placement[i] = i % 5 == 0 ? 1 : 0;
  mv->placement[12] = 5;  // the molecule's own placement: not the slice's
  ViewerSlice s;
  std::copy(turn, turn + 16, s.state.rotation);
  GLXTransformSlice(w.v, &s, mv);
  float bare[16], want[16];
  // The shift is taken out only after the slice was transformed. The expected matrix is built from
  // a molecule without placement, so a shift of 5 that had leaked into the slice's matrix would
  // show in the entries 12 to 14.
  for (int i = 0; i < 16; ++i) mv->placement[i] = i % 5 == 0 ? 1 : 0;
  moleculeTransform(w.v, mv, bare);
  gl::multMatrix(bare, turn, want);
  const auto got = w.gl.modelview();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[size_t(i)], want[i], 1e-5) << i;
}

// ---- pointer ----------------------------------------------------------------------------------------------
TEST(Pointer, ShownOnlyWhereTheSurfaceFacesTheViewer) {
  struct Case {
    int ortho;
    float normalZ;  // the normal's point, along z from the point (the eye looks down -z)
    int bitmaps;
  };
  const Case cases[] = {{0, 0.5f, 2}, {0, -0.5f, 0}, {1, 0.5f, 2}, {1, -0.5f, 0}};
  for (const Case& k : cases) {
    View w;
    w.v->orthographic = k.ortho;
    w.v->zNear = 1, w.v->zFar = 30;
    // The clip distances are set before this call because the projection is built from them.
    resetProjection(w.v);
    w.gl.LoadIdentity();
    // Puts the point at (0.4, -0.2, -10), off the axis and between the clip distances 1 and 30.
    // The sign of the normal is then the only thing that decides whether the pointer shows.
    w.gl.Translatef(0.3f, -0.2f, -10);
    ViewerEvalPoint e;
    e.have = e.paletteVisible = 1;
    e.point[0] = 0.1f;
    e.normalPoint[0] = 0.1f, e.normalPoint[2] = k.normalZ;
    w.gl.reset();
    OGLDrawPointer(w.v, e);
    // Two bitmaps of 32 by 32 pixels make up one pointer; 15 and 16 are the origin within the
    // bitmap that falls on the projected point.
    EXPECT_EQ(w.gl.count("glBitmap 32 32 15 16 32 32"), k.bitmaps) << k.ortho << " " << k.normalZ;
    if (k.bitmaps) {
      // Drawn over everything: depth test off for the pointer, on again after.
      EXPECT_EQ(w.gl.count("glDisable " + std::to_string(GL_DEPTH_TEST)), 1);
      EXPECT_EQ(w.gl.calls.back(), "glEnable " + std::to_string(GL_DEPTH_TEST));
    }
  }
}

TEST(Pointer, SceneDrawsItForTheSurfacePaneOfTheCurrentMoleculeWhileThePaletteShows) {
  struct Case {
    int paneKind, have, palette, bitmaps;
  };
  // Only the first case meets all conditions; each of the others breaks exactly one: the palette
  // is closed, there is no point, no pane is chosen, or another kind of pane is.
  const Case cases[] = {{0x1000, 1, 1, 2}, {0x1000, 1, 0, 0}, {0x1000, 0, 1, 0}, {0, 1, 1, 0}, {0x8000, 1, 1, 0}};
  for (const Case& k : cases) {
    View w;
    Mol mol({{0, 0, 0}, {1, 0, 0}});
    ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
    for (int i = 0; i < 16; ++i) mv->state.rotation[i] = i % 5 == 0 ? 1.0f : 0.0f;  // in its own axes, the pointer in front
    RecalcBoundingSphere(mv);
    encompassingSphere(mv);
    // Near and far are worked out from the spheres computed in the two lines before, so the three
    // calls must keep this order.
    setNearAndFar(nullptr, w.v);
    w.v->displayFlags = kDisplaySurfaces;
    mv->paneKind = k.paneKind;
    auto s = std::make_unique<ViewerSurface>();
    for (const P3& p : {P3{0, 0, 0}, P3{1, 0, 0}, P3{0, 1, 0}}) vertex(s->first, p);
    s->first.lengths = {3};
    mv->surfaces.push_back(std::move(s));
    ViewerEvalPoint& e = w.v->evalPoint;
    e.have = k.have, e.paletteVisible = k.palette;
    e.point[0] = float(mol.m.mainStructure->sphereCenter[0]);
    for (int i = 0; i < 3; ++i) e.normalPoint[i] = e.point[i];
    // The normal points at the viewer because the rotation was set to the identity above. A
    // missing pointer in the later cases is thus due to the condition under test and not to the
    // facing.
    e.normalPoint[2] += 0.5f;
    w.gl.reset();
    OGLDrawModel(w.v);
    EXPECT_EQ(w.gl.count("glBitmap 32 32 15 16 32 32"), k.bitmaps) << k.paneKind << k.have << k.palette;
  }
}

// ---- volume boxes ----------------------------------------------------------------------------------------
TEST(VolumeBoxes, BoundaryBoxHoldsTheMoleculeAndWidensNearAndFar) {
  View w;
  Mol mol({{0, 0, 0}, {1.5, 0, 0}, {0, 1.5, 0}});
  ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
  RecalcBoundingSphere(mv);
  encompassingSphere(mv);
  const StructureRecord* st = mol.m.mainStructure;
  MakeBoundaryBox(mv);
  const VolumeBound& b = mv->volumes[0];
  // The box is a cube about the bounding sphere: its side is the diameter and its middle the
  // sphere's centre.
  EXPECT_NEAR(b.x1 - b.x0, 2 * st->sphereRadius, 1e-5);
  EXPECT_NEAR((b.y0 + b.y1) / 2, st->sphereCenter[1], 1e-5);
  setNearAndFar(nullptr, w.v);
  // The distances before the second box is shown, kept to prove below that showing it moves far
  // outwards and never moves near away from the eye.
  const float n0 = w.v->zNear, f0 = w.v->zFar;
  // A shown box 10 wide, off the centre by 2 along x: o = (diagonal + 2) x scale.
  const float cy = float(st->sphereCenter[1]), cz = float(st->sphereCenter[2]);
  // Reaches from 3 below the centre to 7 above it along x, so its middle is off by 2; along y and
  // z it is centred.
  mv->volumes[1] = VolumeBound{float(st->sphereCenter[0]) - 3, cy - 5, cz - 5, float(st->sphereCenter[0]) + 7, cy + 5, cz + 5, 1};
  setNearAndFar(nullptr, w.v);
  // The diagonal of a cube of side 10 is the root of 300, about 17.32. With the offset the box is
  // taken to reach 19.32 from the centre before scaling, whichever way it is turned.
  const double o = (std::sqrt(300.0) + 2) * mv->state.scale, z = mv->state.trans[2] + w.v->globalTransZ;
  const double E = w.v->eyeDistance, G = w.v->globalScale;
  EXPECT_NEAR(w.v->zFar, E - G * (z - o), 1e-4);
  // The near distance is held at 0.1 or more, since a perspective projection needs it to be
  // positive.
  EXPECT_NEAR(w.v->zNear, std::max(0.1, E - G * (z + o)), 1e-4);
  EXPECT_GT(w.v->zFar, f0);
  EXPECT_LE(w.v->zNear, n0);
  EXPECT_NEAR(AdjustGLXForBoxBounds(&mv->volumes[1], w.v, mv), 2, 1e-5);
  // Drawn only while enabled: twelve edges and eight corner glyphs of three strips each.
  w.gl.reset();
  OGLDrawModel(w.v);
  const size_t lines = w.gl.of(GL_LINES).size(), strips = w.gl.of(GL_TRIANGLE_STRIP).size();
  mv->volumes[1].enabled = 0;
  w.gl.reset();
  OGLDrawModel(w.v);
  // The difference of two frames that differ only in the enabled flag leaves the box's own lines
  // and glyphs, whatever else the scene draws.
  EXPECT_EQ(lines - w.gl.of(GL_LINES).size(), 12u);
  EXPECT_EQ(strips - w.gl.of(GL_TRIANGLE_STRIP).size(), 24u);
}

// ---- groups and plots --------------------------------------------------------------------------------------
int gViewerDraws, gModelDraws, gPlotDraws;
void viewerGroupDraw(ViewerGLX*, GroupRecord*) { ++gViewerDraws; }
void modelGroupDraw(GroupRecord*) { ++gModelDraws; }
void plotDraw(ViewerGLX*, MolEntityPools*) { ++gPlotDraws; }

TEST(Scene, GroupsDrawWhenShownAndPlotsGoWithTheCurrentMolecule) {
  View w;
  Mol a({{0, 0, 0}}), b({{3, 0, 0}});
  ViewedMolecule* mva = addMoleculeView(w.v, &a.m);
  addMoleculeView(w.v, &b.m);
  w.v->curView = mva;
  for (int i = 0; i < 3; ++i) AddGroup(&a.m);
  a.m.groups[2]->draw = modelGroupDraw;  // beyond the viewer's table: shown, the model's procedure
  // The table covers two of the three groups. Group 0 is drawn by the viewer's procedure, group 1
  // is hidden, and group 2 falls back on the model's, which gives one call of each kind in the
  // first frame.
  mva->groupProcs.resize(2);
  mva->groupProcs[0].draw = viewerGroupDraw;
  mva->groupProcs[1].draw = viewerGroupDraw;
  mva->groupProcs[1].shown = 0;
  w.v->molecules->drawPlots = plotDraw;
  gViewerDraws = gModelDraws = gPlotDraws = 0;
  OGLDrawModel(w.v);
  EXPECT_EQ(gViewerDraws, 1);
  EXPECT_EQ(gModelDraws, 1);
  EXPECT_EQ(gPlotDraws, 0);  // plots are off
  w.v->displayFlags = kDisplayPlots;
  OGLDrawModel(w.v);
  EXPECT_EQ(gPlotDraws, 1);  // once a frame, with the current molecule only
}

// A molecule with a frame list shows the list's current frame through its own view; tiles draw
// the molecule itself, and the view keeps its molecule.
TEST(Scene, AFrameListShowsItsCurrentFrame) {
  View w;
  // The three molecules have one, two and three atoms, so the number of spheres drawn tells which
  // of them was shown.
  Mol a({{0, 0, 0}}), f0({{0, 0, 0}, {1.5, 0, 0}}), f1({{0, 0, 0}, {1.5, 0, 0}, {0, 1.5, 0}});
  ViewedMolecule* mva = addMoleculeView(w.v, &a.m);
  w.v->curView = mva;
  // The list only points at records owned by f0 and f1, which must live as long as frames can be
  // drawn.
  MoleculeRecord* ms[2] = {&f0.m, &f1.m};
  MoleculeList frames{};
  frames.molecules = ms;
  frames.moleculeCount = 2;
  frames.currentIndex = 1;
  a.m.frameList = &frames;
  const std::string sphere = "glCallList " + std::to_string(w.v->sphereLists[2]);
  struct Step {
    void (*draw)(ViewerGLX*);
    int index, spheres;
  } steps[] = {{OGLDrawModel, 1, 3}, {OGLDrawModelTiled, 1, 1}, {OGLDrawModel, 0, 2},
               {OGLDrawModel, 1, 3}, {OGLDrawModel, 7, 1}};  // out of range: the molecule itself
  for (const Step& st : steps) {
    frames.currentIndex = st.index;
    w.gl.reset();
    st.draw(w.v);
    EXPECT_EQ(w.gl.count(sphere), st.spheres) << st.index;
    // The view must hold its own molecule again after each draw, even when a frame was shown
    // through it, since picking and editing go by this pointer.
    EXPECT_EQ(mva->molecule, &a.m);
  }
  // Frames step back and forth.
  frames.currentIndex = 1;
  EXPECT_EQ(GetNextVibFrame(a.m.frameList), 0);
  EXPECT_EQ(GetNextVibFrame(a.m.frameList), 1);
  // Picking after a frame was drawn works on the view's own molecule again.
  frames.currentIndex = 0;
  OGLDrawModel(w.v);
  EXPECT_EQ(mva->needsProcedures, 1);
  // Without a frame list the one sphere of the molecule itself is back, so drawing frames left
  // nothing behind in the view.
  a.m.frameList = nullptr;
  w.gl.reset();
  OGLDrawModel(w.v);
  EXPECT_EQ(w.gl.count(sphere), 1);
}

TEST(Scene, KitPreviewDrawsItsOneMoleculeOnly) {
  View w;
  Mol a({{0, 0, 0}}), b({{3, 0, 0}});
  ViewedMolecule* mva = addMoleculeView(w.v, &a.m);
  addMoleculeView(w.v, &b.m);
  w.v->curView = mva;
  // Switches the selection rectangle on, so that its absence in the preview comes from the preview
  // and not from there being nothing to draw.
  w.v->antsShown = 1;
  w.gl.reset();
  OGLDrawModelKitModel(w.v);
  EXPECT_EQ(w.gl.count("glCallList " + std::to_string(w.v->sphereLists[2])), 1);
  EXPECT_EQ(w.gl.of(GL_LINE_STRIP).size(), 0u);  // no selection rectangle
  w.gl.reset();
  OGLDrawModel(w.v);
  // The ordinary scene draws both molecules from the same state, which shows that the single
  // sphere above was a choice of the preview.
  EXPECT_EQ(w.gl.count("glCallList " + std::to_string(w.v->sphereLists[2])), 2);
  // Without a molecule view: a cleared window.
  w.v->curView = nullptr;
  w.gl.reset();
  OGLDrawModelKitModel(w.v);
  EXPECT_EQ(w.gl.count("glClear "), 1);
  EXPECT_EQ(w.gl.count("glCallList"), 0);
}

// ---- list centring ------------------------------------------------------------------------------------------
TEST(ListCentring, CommonFrameKeepsTheCurrentPicture) {
  View w;
  Mol a({{1, 2, 3}, {3, 2, 3}}), b({{1, 2, 3}, {1, 8, 3}, {1, 2, 9}});
  ViewedMolecule* mva = addMoleculeView(w.v, &a.m);
  ViewedMolecule* mvb = addMoleculeView(w.v, &b.m);
  for (ViewedMolecule* mv : {mva, mvb}) RecalcBoundingSphere(mv);
  // One shared viewing state, as a coupled list has.
  mva->state.scale = 1.3f, mva->state.trans[0] = 0.4f;
  const float a35 = float(35 * M_PI / 180);
  const float rot[16] = {std::cos(a35), std::sin(a35), 0, 0, -std::sin(a35), std::cos(a35), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(rot, rot + 16, mva->state.rotation);
  // Both views need the same scale, rotation and shift. With differing states, equal coordinates
  // could not coincide even about a common centre.
  copyGLXView(&mva->state, &mvb->state);
  w.v->curView = mva;
  // Works out the transform anew at each call, so the same expression can be used before and after
  // centring to follow an atom on the screen.
  auto eye = [&](ViewedMolecule* mv, const CenterRecord* c) {
    float m[16];
    moleculeTransform(w.v, mv, m);
    return P3{m[0] * c->x + m[4] * c->y + m[8] * c->z + m[12], m[1] * c->x + m[5] * c->y + m[9] * c->z + m[13],
              m[2] * c->x + m[6] * c->y + m[10] * c->z + m[14]};
  };
  const P3 before[2] = {eye(mva, a.m.mainStructure->centers[0]), eye(mva, a.m.mainStructure->centers[1])};
  double c[3];
  findMoleculeListCenter(w.v, c);
  // The centre is the mean over all five atoms and not the mean of two molecule centres: x adds up
  // to 1 + 3 + 1 + 1 + 1 = 7.
  EXPECT_NEAR(c[0], 7.0 / 5, 1e-9);
  EXPECT_NEAR(c[1], 16.0 / 5, 1e-9);
  EXPECT_NEAR(c[2], 21.0 / 5, 1e-9);
  centerListMolecule(w.v);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(eye(mva, a.m.mainStructure->centers[i])[size_t(k)], before[i][size_t(k)], 1e-4);
  // Equal coordinates in the two molecules now coincide on the screen.
  const P3 pa = eye(mva, a.m.mainStructure->centers[0]), pb = eye(mvb, b.m.mainStructure->centers[0]);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(pa[size_t(k)], pb[size_t(k)], 1e-4);
}

// Runs three ways of changing a molecule's centre. In each the view has to take up the change, so
// that the atoms keep their places on the screen to within 1e-4.
TEST(Recentring, ThePictureStaysWhereItWas) {
  for (const char* what : {"update", "undo", "adjust"}) {
    View w;
    Mol mol({{1, 2, 3}, {3, 2, 3}, {2, 5, 1}});
    ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
    RecalcBoundingSphere(mv);
    mv->state.scale = 1.7f, mv->state.trans[1] = -0.6f;
    const float a = 0.6f;
    const float rot[16] = {std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, 0, 0, 0, 1};
    std::copy(rot, rot + 16, mv->state.rotation);
    auto eye = [&](const CenterRecord* c) {
      float m[16];
      moleculeTransform(w.v, mv, m);
      return P3{m[0] * c->x + m[4] * c->y + m[8] * c->z + m[12], m[1] * c->x + m[5] * c->y + m[9] * c->z + m[13],
                m[2] * c->x + m[6] * c->y + m[10] * c->z + m[14]};
    };
    const std::string k = what;
    // A pointer to the live centre, so later reads see the new value. The undo branch copies it
    // first for that reason.
    const double* centre = mol.m.mainStructure->sphereCenter;
    // The atom goes in before the positions are noted, while the view still turns about the old
    // centre. It is then checked along with the other three.
    if (k == "update") insertAtom(&mol.m, "C", 6, 0, 0, 7, -1, 2);  // a new atom moves the centre
    const StructureRecord* st = mol.m.mainStructure;
    std::vector<P3> before;
    for (int i = 0; i < st->centerCount; ++i) before.push_back(eye(st->centers[i]));
    const double given[3] = {-4, 0.5, 9};
    if (k == "update") {
      updateCenterMolecule(mv);
      // The centre is the mean of the atoms: 13 / 4 = 3.25 along x.
      EXPECT_NEAR(centre[0], (1 + 3 + 2 + 7) / 4.0, 1e-9);
    } else if (k == "undo") {
      // The stored centre moves first (as an undone edit leaves it); the old one is handed back.
      const double old[3] = {centre[0], centre[1], centre[2]};
      mol.m.mainStructure->sphereCenter[0] += 2;
      CenterUndoMolecule(mv, old);
    } else {
      adjustMoleculeCenter(mv, given);
      for (int q = 0; q < 3; ++q) EXPECT_NEAR(centre[q], given[q], 1e-12);
      EXPECT_NEAR(mv->state.scale, 1.7, 1e-5);
    }
    for (int i = 0; i < st->centerCount; ++i)
      for (int q = 0; q < 3; ++q) EXPECT_NEAR(eye(st->centers[i])[size_t(q)], before[size_t(i)][size_t(q)], 1e-4) << what << i;
  }
}

TEST(ListCentring, OneMoleculeChangesNothingVisible) {
  View w;
  Mol a({{1, 2, 3}, {3, 2, 3}});
  ViewedMolecule* mv = addMoleculeView(w.v, &a.m);
  RecalcBoundingSphere(mv);
  w.v->curView = mv;
  float before[16], after[16];
  moleculeTransform(w.v, mv, before);
  centerListMolecule(w.v);
  // A single molecule's own centre is already the list's centre, so the whole matrix, and not just
  // some atoms, must stay as it was.
  moleculeTransform(w.v, mv, after);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(after[i], before[i], 1e-5);
}

// ---- ribbons ------------------------------------------------------------------------------------------------
// Residues N-CA-C(=O) along x, 3.8 apart, bonded C to the next N; secondary structures given.
struct Chain {
  MoleculeRecord m{};
  std::vector<PeptideRecord*> peptides;
  // Makes one residue for each entry, which becomes its secondary structure. The alpha carbons sit
  // at x = 0, 3.8, 7.6 and so on with y and z zero, which lets tests state ribbon positions in
  // plain numbers.
  explicit Chain(const std::vector<int>& structures) {
    initMolecule(&m, 1);
    CenterRecord* lastC = nullptr;
    for (size_t k = 0; k < structures.size(); ++k) {
      const double x = 3.8 * double(k);
      CenterRecord* n = insertAtom(&m, "N", 7, 0, 0, x - 1.2, -0.5, 0);
      CenterRecord* ca = insertAtom(&m, "CA", 6, 0, 0, x, 0, 0);
      CenterRecord* c = insertAtom(&m, "C", 6, 0, 0, x + 1.3, -0.4, 0);
      CenterRecord* o = insertAtom(&m, "O", 8, 0, 0, x + 1.6, -1.5, 0.3);
      insertLink(&m, n, ca, 1), insertLink(&m, ca, c, 1), insertLink(&m, c, o, 2);
      // The first residue has no predecessor, so its nitrogen stays open; the ribbon code can tell
      // the chain's ends by these bonds.
      if (lastC) insertLink(&m, lastC, n, 1);
      lastC = c;
      ResidueRecord* r = insertResidue(&m, "ALA");
      CenterRecord* atoms[4] = {n, ca, c, o};
      addResidueCenters(r, atoms, 4);
      r->secondaryStructure = structures[k];
      PeptideRecord* p = insertPeptide(&m, 1, r);
      // The ribbon drawing goes by these backbone pointers, which are filled in here directly from
      // the atoms just inserted.
      p->atomN = n, p->atomCA = ca, p->atomC = c, p->atomO = o;
      peptides.push_back(p);
    }
  }
  ~Chain() { freeMoleculeData(&m); }
};

double dist(const P3& a, const P3& b) { return std::sqrt(dot3(sub3(a, b), sub3(a, b))); }

TEST(Markers, RibbonWidthsFollowTheSecondaryStructure) {
  // A lone residue: 0.8 wide at both ends; two helix residues: 3.0 where they meet, the edge
  // shifted outwards by one unit, both patches sharing it.
  {
    View w;
    Chain one({0});
    ViewedMolecule* mv = addMoleculeView(w.v, &one.m);
    w.gl.reset();
    OGLDrawPeptideRibbons(w.v, mv);
    const auto patches = w.gl.of(GL_QUAD_STRIP);
    ASSERT_EQ(patches.size(), 1u);
    const auto& q = patches[0].points;
    ASSERT_EQ(q.size(), 32u);  // 16 steps across, two edges
    // Points come in pairs, one on each edge of the ribbon, so 0 and 1 span the first step and 30
    // and 31 the last. Their distance is the ribbon's width there.
    EXPECT_NEAR(dist(q[0], q[1]), 0.8, 1e-5);
    EXPECT_NEAR(dist(q[30], q[31]), 0.8, 1e-5);
  }
  View w;
  Chain two({1, 1});
  ViewedMolecule* mv = addMoleculeView(w.v, &two.m);
  w.gl.reset();
  OGLDrawPeptideRibbons(w.v, mv);
  const auto patches = w.gl.of(GL_QUAD_STRIP);
  ASSERT_EQ(patches.size(), 2u);
  const auto& a = patches[0].points;
  const auto& b = patches[1].points;
  EXPECT_NEAR(dist(a[0], a[1]), 0.8, 1e-5);     // the chain's start
  EXPECT_NEAR(dist(a[30], a[31]), 3.0, 1e-5);   // the shared edge
  EXPECT_NEAR(dist(b[0], b[1]), 3.0, 1e-5);
  EXPECT_NEAR(dist(b[30], b[31]), 0.8, 1e-5);   // the chain's end
  // The neighbouring patch may list the two edge points in the other order, so either pairing
  // counts as shared.
  const bool same = (dist(a[30], b[0]) < 1e-5 && dist(a[31], b[1]) < 1e-5) || (dist(a[30], b[1]) < 1e-5 && dist(a[31], b[0]) < 1e-5);
  EXPECT_TRUE(same);
  const P3 mid = {(a[30][0] + a[31][0]) / 2, (a[30][1] + a[31][1]) / 2, (a[30][2] + a[31][2]) / 2};
  // The alpha carbons lie at x = 0 and 3.8, so their middle is 1.9. The shared edge's middle lies
  // one unit away from it, which is the outward shift for a helix.
  const P3 caMid = {1.9, 0, 0};
  EXPECT_NEAR(dist(mid, caMid), 1.0, 1e-5);
}

TEST(Ribbons, HiddenAtomsUnderARibbonCountForTheBounds) {
  Mol mol({{0, 0, 0}, {10, 0, 0}});
  CenterRecord* far = mol.m.mainStructure->centers[1];
  far->model = kStyleHidden;
  far->vdwRadius = 1.5f;
  mol.m.mainStructure->centers[0]->vdwRadius = 1.0f;
  View w;
  ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
  RecalcBoundingSphere(mv);
  const double without = mol.m.mainStructure->sphereRadius;
  mv->ribbons = 1;
  RecalcBoundingSphere(mv);
  // From the mean (5, 0, 0): the hidden atom's distance and its van der Waals radius.
  EXPECT_NEAR(without, 1.02 * (5 + 0.25 * 1.0), 1e-5);  // the shown ball and spoke atom alone
  EXPECT_NEAR(mol.m.mainStructure->sphereRadius, 1.02 * 6.5, 1e-5);
}

TEST(Ribbons, AnOpenNTerminusShowsItsValenceOverTheFirstThreeSteps) {
  View w;
  Chain one({0});
  PeptideRecord* p = one.peptides[0];
  CenterRecord* valence = insertAtom(&one.m, "H", 1, 0, 1, p->atomN->x - 1, p->atomN->y, 0);
  insertLink(&one.m, p->atomN, valence, 1);
  ASSERT_EQ(GetNitrogenValence(p), valence);
  ViewedMolecule* mv = addMoleculeView(w.v, &one.m);
  w.gl.reset();
  OGLDrawPeptideRibbons(w.v, mv);
  const auto patches = w.gl.of(GL_QUAD_STRIP);
  ASSERT_EQ(patches.size(), 2u);
  // The pieces have 13 and 4 steps, 17 in all for a patch of 16, because step 3 belongs to both.
  // Without the shared step a gap would open between the two colours.
  EXPECT_EQ(patches[0].points.size(), size_t(2 * 13));  // steps 3 to 15
  EXPECT_EQ(patches[1].points.size(), size_t(2 * 4));   // steps 0 to 3, in the valence's colour
  // The valence material comes between the two pieces.
  const std::string valenceList = "glCallList " + std::to_string(w.v->valenceMaterial);
  int begins = 0;
  bool valenceBetween = false;
  for (const auto& c : w.gl.calls) {
    if (c == "glBegin " + std::to_string(GL_QUAD_STRIP)) ++begins;
    // One Begin seen so far means the material was set after the first piece started and before
    // the second, so it colours the second only.
    if (c == valenceList && begins == 1) valenceBetween = true;
  }
  EXPECT_TRUE(valenceBetween);
  // A selected residue is drawn whole in the highlight.
  p->residue->picked = 1;
  w.gl.reset();
  OGLDrawPeptideRibbons(w.v, mv);
  ASSERT_EQ(w.gl.of(GL_QUAD_STRIP).size(), 1u);
  EXPECT_EQ(w.gl.count("glCallList " + std::to_string(w.v->highlightMaterial)), 1);
}

TEST(Ribbons, MaterialsFollowTheResiduesColouring) {
  struct Case {
    unsigned colouring;
    int code, structure;
    const char* table;
    int index;
  };
  // Codes 7 and 40 under the same colouring show the fallback: the first has its own material, the
  // second takes the ribbon's. In the third the structure is the index and not the code, and in
  // the fourth neither matters.
  const Case cases[] = {{0x80000, 7, 0, "peptide", 7}, {0x80000, 40, 0, "ribbon", 0}, {0x20000, 1, 2, "secondary", 2},
                        {0x10000, 7, 1, "ribbon", 0}};
  for (const Case& k : cases) {
    View w;
    Chain one({k.structure});
    one.peptides[0]->code = k.code;
    one.peptides[0]->residue->ribbonDisplay = k.colouring;
    ViewedMolecule* mv = addMoleculeView(w.v, &one.m);
    w.gl.reset();
    OGLDrawPeptideRibbons(w.v, mv);
    const std::string t = k.table;
    const unsigned list = t == "peptide" ? w.v->peptideMaterials[k.index] : t == "secondary" ? w.v->secStructMaterials[k.index] : w.v->ribbonMaterial;
    EXPECT_EQ(w.gl.count("glCallList " + std::to_string(list)), 1) << k.colouring << " " << k.code;
  }
}

// Nucleotides along x, 6 apart: a phosphorus, the linking oxygen (bonded to the next one's
// phosphorus) and a six-carbon base ring below.
struct Strand {
  MoleculeRecord m{};
  std::vector<NucleotideRecord*> nucleotides;
  std::vector<CenterRecord*> phosphorus, linking;
  // Adds n nucleotides, each bonded to the one before. Without phosphorus the strand has no bonds
  // between its nucleotides, and atomP stays null.
  explicit Strand(int n, bool withPhosphorus = true) {
    initMolecule(&m, 1);
    for (int k = 0; k < n; ++k) {
      const double x = 6.0 * k;
      std::vector<CenterRecord*> atoms;
      CenterRecord* p = withPhosphorus ? insertAtom(&m, "P", 15, 0, 0, x, 0, 0) : nullptr;
      CenterRecord* o3 = insertAtom(&m, "O3'", 8, 0, 0, x + 4.5, 0.5, 0);
      if (p) atoms.push_back(p);
      atoms.push_back(o3);
      CenterRecord* ring[6];
      for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3;
        // Six points 60 degrees apart on a circle of radius 1.4 about (x + 2, -4). In a regular
        // hexagon the side equals the radius, so neighbouring atoms are 1.4 apart too.
        ring[i] = insertAtom(&m, "C", 6, 0, 0, x + 2 + 1.4 * std::cos(a), -4 + 1.4 * std::sin(a), 0);
        atoms.push_back(ring[i]);
      }
      for (int i = 0; i < 6; ++i) insertLink(&m, ring[i], ring[(i + 1) % 6], 5);
      if (p) insertLink(&m, p, o3, 1);
      // At this point linking still ends with the previous nucleotide's oxygen, as the current one
      // is added at the end of the loop. Moving that push up would bond the phosphorus to its own
      // oxygen.
      if (!linking.empty() && p) insertLink(&m, linking.back(), p, 1);
      ResidueRecord* r = insertResidue(&m, "X");
      addResidueCenters(r, atoms.data(), int(atoms.size()));
      NucleotideRecord* q = insertNucleotide(&m, "X", r);
      q->atomP = p, q->atomO3 = o3;
      nucleotides.push_back(q);
      // Stored even when null, so that the same index means the same nucleotide in all three
      // vectors.
      phosphorus.push_back(p);
      linking.push_back(o3);
    }
  }
  ~Strand() { freeMoleculeData(&m); }
};

TEST(Ribbons, NucleotidePatchesRunFromPhosphorusToPhosphorus) {
  View w;
  Strand two(2);
  // The ribbon's ends depend on these neighbours, so the bonds are checked first; a failure here
  // would make the widths below meaningless.
  ASSERT_EQ(GetOxygenNeighbor(two.nucleotides[0]), two.nucleotides[1]);
  ASSERT_EQ(GetPhosphorusNeighbor(two.nucleotides[1]), two.nucleotides[0]);
  for (NucleotideRecord* q : two.nucleotides)
    q->residue->ribbonDisplay = 0x80000;  // by residue: unknown base
  ViewedMolecule* mv = addMoleculeView(w.v, &two.m);
  w.gl.reset();
  OGLDrawNucleotideRibbons(w.v, mv);
  const auto patches = w.gl.of(GL_QUAD_STRIP);
  ASSERT_EQ(patches.size(), 2u);
  const auto& a = patches[0].points;
  const auto& b = patches[1].points;
  ASSERT_EQ(a.size(), 32u);
  auto mid = [](const P3& x, const P3& y) { return P3{(x[0] + y[0]) / 2, (x[1] + y[1]) / 2, (x[2] + y[2]) / 2}; };
  // The second nucleotide starts at x = 6, which puts its linking oxygen at (10.5, 0.5, 0).
  const P3 p0 = pos(two.phosphorus[0]), p1 = pos(two.phosphorus[1]), o3 = pos(two.linking[1]);
  // The first runs from the next phosphorus (1.5 each side) to its own (0.5: the strand's start).
  EXPECT_LT(dist(mid(a[0], a[1]), p1), 1e-5);
  EXPECT_NEAR(dist(a[0], a[1]), 3.0, 1e-5);
  EXPECT_LT(dist(mid(a[30], a[31]), p0), 1e-5);
  EXPECT_NEAR(dist(a[30], a[31]), 1.0, 1e-5);
  // The last from its linking oxygen (0.5: nothing follows) to its phosphorus (1.5).
  EXPECT_LT(dist(mid(b[0], b[1]), o3), 1e-5);
  EXPECT_NEAR(dist(b[0], b[1]), 1.0, 1e-5);
  EXPECT_LT(dist(mid(b[30], b[31]), p1), 1e-5);
  EXPECT_NEAR(dist(b[30], b[31]), 3.0, 1e-5);
  // An unknown base coloured by residue takes the ribbon's own material.
  EXPECT_EQ(w.gl.count("glCallList " + std::to_string(w.v->ribbonMaterial)), 2);
  // Without a phosphorus (and no other backbone atom) there is no ribbon.
  View w2;
  Strand bare(1, false);
  ViewedMolecule* mv2 = addMoleculeView(w2.v, &bare.m);
  w2.gl.reset();
  OGLDrawNucleotideRibbons(w2.v, mv2);
  EXPECT_EQ(w2.gl.of(GL_QUAD_STRIP).size(), 0u);
}

// ---- motion of objects and panes --------------------------------------------------------------------------
// The screen image of a molecule direction: the view rotation applied to it.
P3 onScreen(const float R[16], const P3& d) {
  // Uses the rotation columns only and no translation, so it is right for directions but not for
  // positions.
  return {R[0] * d[0] + R[4] * d[1] + R[8] * d[2], R[1] * d[0] + R[5] * d[1] + R[9] * d[2], R[2] * d[0] + R[6] * d[1] + R[10] * d[2]};
}

TEST(ObjectMotion, SpinTurnsAboutTheScreenNormalByTheVerticalMotion) {
  View w;
  Mol mol({{0, 0, 0}, {1, 0, 0}});
  ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
  for (int i = 0; i < 16; ++i) mv->state.rotation[i] = i % 5 == 0 ? 1.0f : 0.0f;  // in its own axes
  w.v->curView = mv;
  // A Point holds the vertical coordinate first and the horizontal second, with the vertical
  // growing downwards.
  startMotion(w.v, Point{100, 100});
  MainSpinObject(w.v, Point{100, 140});  // to the side: no spin, tumbling ends
  EXPECT_EQ(mv->state.rotation[0], 1.0f);
  EXPECT_EQ(w.v->tumble, 0);
  // Measured from the last point (100, 140) and not from the start. The vertical change of 30
  // pixels at 0.01 rad each gives the angle, and the sideways 40 do not count.
  MainSpinObject(w.v, Point{130, 100});  // 30 pixels down: -0.3 rad about z
  const P3 x = onScreen(mv->state.rotation, {1, 0, 0});
  EXPECT_NEAR(std::atan2(x[1], x[0]), -0.3, 1e-5);
  EXPECT_NEAR(x[2], 0, 1e-6);
  // Moving fragments spin about their own centre instead; the view stays.
  Mol two({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}});
  // The link joins atoms 1 and 2 into one fragment and leaves atom 0 as another, which must not
  // move.
  insertLink(&two.m, two.m.mainStructure->centers[1], two.m.mainStructure->centers[2], 1);
  ViewedMolecule* mv2 = addMoleculeView(w.v, &two.m);
  for (int i = 0; i < 16; ++i) mv2->state.rotation[i] = i % 5 == 0 ? 1.0f : 0.0f;  // the screen normal is z
  w.v->curView = mv2;
  verifyFragments(&two.m);
  StructureRecord* f = two.m.mainStructure->centers[1]->fragment;
  ASSERT_NE(f, two.m.mainStructure->centers[0]->fragment);
  ASSERT_EQ(f, two.m.mainStructure->centers[2]->fragment);
  setMovingFragment(&two.m, f);
  const float before[16] = {mv2->state.rotation[0], mv2->state.rotation[1]};
  startMotion(w.v, Point{100, 100});
  // 1.57 rad is a quarter turn to within 0.001, hence the looser tolerance below. The second
  // atom's offset from the centre, (0, -0.5), becomes (0.5, 0).
  MainSpinObject(w.v, Point{100 - 157, 100});  // up by 157 pixels: +1.57 rad
  EXPECT_EQ(mv2->state.rotation[0], before[0]);
  const CenterRecord* b = two.m.mainStructure->centers[1];
  const CenterRecord* c = two.m.mainStructure->centers[2];
  // About the screen normal (z here) through the fragment's centre (2, 0.5): (2,0) -> (2.5,0.5).
  EXPECT_NEAR(b->x, 2.5, 1e-2);
  EXPECT_NEAR(b->y, 0.5, 1e-2);
  EXPECT_NEAR(c->x, 1.5, 1e-2);
  EXPECT_NEAR(c->y, 0.5, 1e-2);
  EXPECT_NEAR(two.m.mainStructure->centers[0]->x, 0, 1e-9);
}

int gSliceMoves;
void sliceMoved(ViewerSlice*) { ++gSliceMoves; }
float gPlotDx, gPlotDy;
double gPlotFactor;
void plotMoved(ViewedMolecule*, float dx, float dy) { gPlotDx = dx, gPlotDy = dy; }
void plotZoomed(ViewedMolecule*, double f) { gPlotFactor = f; }

TEST(ObjectMotion, SlicePaneTurnsMovesAndScalesTheSliceOnly) {
  View w;
  // An orthographic view without eye distance makes a pixel worth the same at every depth, so the
  // step of a move can be given exactly.
  w.v->orthographic = 1, w.v->eyeDistance = 0;
  Mol mol({{0, 0, 0}, {1, 0, 0}}), other({{5, 0, 0}});
  ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
  addMoleculeView(w.v, &other.m);
  w.v->curView = mv;
  // The molecule is turned 90 degrees about z, so screen and molecule axes differ.
  const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(turn, turn + 16, mv->state.rotation);
  mv->state.scale = 2;
  auto sl = std::make_unique<ViewerSlice>();
  sl->moved = sliceMoved;
  // The raw pointer is taken before the slice is moved into the view, which owns it from then on.
  ViewerSlice* slice = sl.get();
  mv->slices.push_back(std::move(sl));
  // The pane's kind together with the object's handle directs the motion to this slice. Either one
  // alone would not say which object is meant.
  mv->paneKind = kPickSlice, mv->paneObject = handleObject(slice->handle);
  gSliceMoves = 0;
  const GLXView kept = mv->state;
  const float scale = w.v->globalScale;
  // A drag to the right turns about the screen's vertical axis: the slice's normal (its z)
  // leans towards the screen's +x by 0.5 rad.
  startMotion(w.v, Point{100, 100});
  MainRotateObject(w.v, Point{100, 150});
  const P3 n = onScreen(mv->state.rotation, {slice->state.rotation[8], slice->state.rotation[9], slice->state.rotation[10]});
  EXPECT_NEAR(std::fabs(std::atan2(n[0], n[2])), 0.5, 1e-4);
  EXPECT_NEAR(n[1], 0, 1e-5);
  // A move of 30 pixels up: the slice's origin moves along the screen's y, in molecule units.
  MainTranslate(w.v, Point{70, 150});
  const P3 t = onScreen(mv->state.rotation, {slice->state.rotation[12], slice->state.rotation[13], slice->state.rotation[14]});
  // 30 pixels are 30 * 14 / 300 = 1.4 units on the screen. The molecule's scale of 2 halves this
  // to 0.7, and the global scale divides it further.
  const double step = 30 * 14.0 / 300 / scale / 2;
  EXPECT_NEAR(t[0], 0, 1e-5);
  EXPECT_NEAR(t[1], step, 1e-4);
  EXPECT_NEAR(slice->state.trans[1], slice->state.rotation[13], 1e-6);
  // The wheel with two molecules zooms the slice, not the scene.
  MainScaleMainWheel(w.v, 10);
  EXPECT_NEAR(slice->state.scale, 1.1, 1e-5);
  // The zoom is also part of the slice's matrix, so the first column grows from length 1 to 1.1
  // along with the stored scale.
  EXPECT_NEAR(std::sqrt(slice->state.rotation[0] * slice->state.rotation[0] + slice->state.rotation[1] * slice->state.rotation[1] +
                        slice->state.rotation[2] * slice->state.rotation[2]),
              1.1, 1e-4);
  EXPECT_EQ(w.v->globalScale, scale);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mv->state.rotation[i], kept.rotation[i]);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(mv->state.trans[k], kept.trans[k]);
  // One call of the hook for each of the turn, the move and the zoom.
  EXPECT_EQ(gSliceMoves, 3);
  // Without the pane the same wheel zooms the scene.
  mv->paneKind = 0;
  MainScaleMainWheel(w.v, 10);
  EXPECT_NEAR(w.v->globalScale, scale * 1.1f, 1e-5);
}

TEST(ObjectMotion, PlotPanesHandTheirMotionToThePlot) {
  View w;
  Mol mol({{0, 0, 0}});
  ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
  w.v->curView = mv;
  w.v->molecules->plotTranslate = plotMoved;
  w.v->molecules->plotScale = plotZoomed;
  const GLXView kept = mv->state;
  const float scale = w.v->globalScale;
  for (int kind : {kPickPlot, kPickCurve, kPickCurvePoint}) {
    mv->paneKind = kind;
    gPlotDx = gPlotDy = 0, gPlotFactor = 0;
    startMotion(w.v, Point{100, 100});
    MainTranslate(w.v, Point{80, 130});
    // Ten pixels make one unit for the plot: 30 to the right give 3 and 20 upwards give 2, so
    // upward motion is positive.
    EXPECT_NEAR(gPlotDx, 3, 1e-6) << kind;
    EXPECT_NEAR(gPlotDy, 2, 1e-6) << kind;
    MainScaleMainMouse(w.v, Point{0, 130});
    // Measured from where the move ended, at 80: 80 pixels up give a factor of 1.08, a thousandth
    // for each pixel.
    EXPECT_NEAR(gPlotFactor, 1.08, 1e-9) << kind;
  }
  EXPECT_EQ(w.v->globalScale, scale);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(mv->state.trans[k], kept.trans[k]);
}

TEST(MovingFragments, ChosenFragmentsAreSolidAndTheRestSeeThrough) {
  // With no bonds and 3 units between them, each atom forms a fragment of its own.
  Mol mol({{0, 0, 0}, {3, 0, 0}, {6, 0, 0}});
  verifyFragments(&mol.m);
  StructureRecord* f[3];
  for (int i = 0; i < 3; ++i) f[i] = mol.m.mainStructure->centers[i]->fragment;
  setMovingFragment(&mol.m, f[1]);
  EXPECT_EQ(f[0]->moveState, kFragmentSeeThrough);
  EXPECT_EQ(f[1]->moveState, 0);
  EXPECT_EQ(f[2]->moveState, kFragmentSeeThrough);
  EXPECT_TRUE(isMovingFragment(&mol.m, f[1]));
  EXPECT_FALSE(isMovingFragment(&mol.m, mol.m.mainStructure));
  setMovingFragment(&mol.m, f[2]);
  // Choosing a fragment again must not add a second entry, or the null that ends the list would
  // come one place later.
  setMovingFragment(&mol.m, f[2]);  // once only
  EXPECT_EQ(mol.m.movingFragments[0], f[1]);
  EXPECT_EQ(mol.m.movingFragments[1], f[2]);
  EXPECT_EQ(mol.m.movingFragments[2], nullptr);
  EXPECT_EQ(f[0]->moveState, kFragmentSeeThrough);
  EXPECT_EQ(f[2]->moveState, 0);
  // The scene stipples the see-through fragment's atoms only.
  View w;
  ViewedMolecule* mv = addMoleculeView(w.v, &mol.m);
  w.gl.reset();
  OGLDrawModel(w.v);
  // -1 means that no stipple call has been seen yet, so a sphere drawn before any such call can be
  // told apart from one drawn with stippling switched off.
  int stippled = -1;
  std::vector<int> stippledSpheres;
  for (const auto& c : w.gl.calls) {
    if (c == "glEnable " + std::to_string(GL_POLYGON_STIPPLE)) stippled = 1;
    if (c == "glDisable " + std::to_string(GL_POLYGON_STIPPLE)) stippled = 0;
    if (c.rfind("glCallList " + std::to_string(w.v->sphereLists[2]), 0) == 0) stippledSpheres.push_back(stippled);
  }
  EXPECT_EQ(stippledSpheres, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(w.v->stippleState, 0);
  // Back to the whole molecule: all solid.
  setMovingFragment(&mol.m, nullptr);
  for (StructureRecord* g : f) EXPECT_EQ(g->moveState, 0);
  // Choosing no fragment leaves the whole main structure as the first entry, so the list is not
  // empty even then.
  EXPECT_EQ(mol.m.movingFragments[0], mol.m.mainStructure);
  (void)mv;
}

// ---- alignment and fold marks --------------------------------------------------------------------------------
TEST(Marks, AlignmentAndFoldRingsAroundTheBall) {
  struct Case {
    int flags, align, folds;
    std::vector<float> radii;  // of the circles, beyond the drawn radius
    std::string colour;
  };
  // One ring stands for each alignment mark, the second a tenth further out. A fold count of 2
  // gives one ring and a count of 1 none. With both flags on, an atom without an alignment mark
  // gets no ring, whatever its folds.
  const Case cases[] = {{kDisplayAlign, 1, 0, {0.075f}, "glColor3ub 255 0 0"},
                        {kDisplayAlign, 2, 0, {0.075f, 0.175f}, "glColor3ub 255 0 0"},
                        {kDisplayFolds, 0, 2, {0.075f}, "glColor3ub 255 255 0"},
                        {kDisplayFolds, 0, 1, {}, ""},
                        {kDisplayAlign | kDisplayFolds, 0, 2, {}, ""},  // alignment wins
                        {0, 1, 2, {}, ""}};
  for (const Case& k : cases) {
    View w;
    Mol mol({{1, 2, 3}});
    CenterRecord* a = mol.m.mainStructure->centers[0];
    a->alignMark = k.align, a->foldCount = k.folds;
    addMoleculeView(w.v, &mol.m);
    w.v->displayFlags = k.flags;
    w.gl.reset();
    OGLDrawModel(w.v);
    const float r = OGLGetCenterDrawnRadius(w.v, a, GetCenterModel(a), 0);
    std::vector<float> radii;
    for (const auto& l : w.gl.lists)
      if (l.first == w.v->circleList) {
        const auto& m = l.second;
        radii.push_back(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]));
      }
    ASSERT_EQ(radii.size(), k.radii.size()) << k.flags << " " << k.align << " " << k.folds;
    // The rings are in eye space: radius times the view's scale.
    float m[16];
    moleculeTransform(w.v, w.v->curView, m);
    // The length of the first row is used here and that of the first column above. For a rotation
    // with one common scale the two are equal.
    const float s = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
    for (size_t i = 0; i < radii.size(); ++i) EXPECT_NEAR(radii[i], (r + k.radii[i]) * s, 1e-4);
    if (!k.colour.empty()) {
      // The colour is set once even when two rings are drawn.
      EXPECT_EQ(w.gl.count(k.colour), 1);
    }
  }
}

TEST(Marks, BondFoldShellsFollowTheFirstAtomsStyle) {
  for (int style : {kStyleBallSpoke, kStyleWire}) {
    View w;
    Mol mol({{0, 0, 0}, {1.4, 0, 0}});
    LinkRecord* l = insertLink(&mol.m, mol.m.mainStructure->centers[0], mol.m.mainStructure->centers[1], 1);
    l->foldCount = 2;
    mol.m.mainStructure->display.model = style;
    addMoleculeView(w.v, &mol.m);
    w.v->displayFlags = kDisplayFolds;
    w.gl.reset();
    OGLDrawModel(w.v);
    std::vector<std::array<float, 16>> shells;
    for (const auto& c : w.gl.lists)
      if (c.first == w.v->foldCylinderList) shells.push_back(c.second);
    ASSERT_EQ(shells.size(), 1u) << style;
    float m[16];
    moleculeTransform(w.v, w.v->curView, m);
    const float s = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
    const auto& f = shells[0];
    // The cylinder's axis is its z, so the first column gives the radius and the third the length,
    // both brought back to molecule units by the view's scale.
    const float across = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) / s;
    const float along = std::sqrt(f[8] * f[8] + f[9] * f[9] + f[10] * f[10]) / s;
    // Around a ball and spoke bond the shell lies 0.05 outside the tube. A wire bond has no tube,
    // so 0.05 is the whole radius.
    EXPECT_NEAR(across, style == kStyleBallSpoke ? w.v->tubeRadius + 0.05f : 0.05f, 1e-4) << style;
    EXPECT_NEAR(along, 1.4, 1e-4);
  }
}

}  // namespace
