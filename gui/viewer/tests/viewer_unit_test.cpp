// The viewer without a display: view state, tables of the drawing code, tiles, motion and the
// pick framing, with every GL call going to a recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/formats/molset.h"

#include "qv/viewer/GLXTile.h"
#include "qv/viewer/glx.h"
#include "viewer_fixture.h"

using qv::formats::SetMoleculeName;
using qv::gl::RecordingGl;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterSearch;
using qv::molecule::kCenterShowLabel;

using namespace qv;
using namespace qv::viewer;

namespace {

// A viewer state holding one stored molecule in ball-and-spoke, sized when width > 0; the pools
// are freed with it.
struct OneMolecule {
  viewertest::Loaded f;
  ViewerGLX v;
  ViewedMolecule* mv = nullptr;
  explicit OneMolecule(const char* name, int width = 0, int height = 0)
      : f(viewertest::loadFixture(name, kStyleBallSpoke)) {
    clearGLX(&v);
    v.molecules = initMolEntityPools();
    if (width > 0) setGLXSize(&v, width, height);
    mv = addMoleculeView(&v, f.molecule);
  }
  ~OneMolecule() { freeMolEntityPools(&v.molecules); }
};

struct RecordedView {
  RecordingGl gl;
  ViewerGLX* v = nullptr;
  RecordedView(int w = 400, int h = 300) {
    v = newGLX();
    clearGLX(v);
    v->molecules = initMolEntityPools();
    v->drawProc = OGLDrawModel;
    v->renderProcsProc = OpenGLStandardRenderProcs;
    SetupOpenGL(v, &gl);
    setGLXSize(v, w, h);
    gl.viewport[2] = w, gl.viewport[3] = h;
    gl.clear();
  }
  ~RecordedView() {
    TeardownOpenGL(v);
    FreeGLX(&v);
  }
};

TEST(ViewState, SizeFieldsFollowTheShorterSide) {
  struct Case {
    int w, h;
    float left, right, bottom, top;
  };
  const Case cases[] = {{400, 300, -9.333333f, 9.333333f, -7, 7}, {300, 400, -7, 7, -9.333333f, 9.333333f}, {200, 200, -7, 7, -7, 7}};
  for (const auto& c : cases) {
    ViewerGLX v;
    clearGLX(&v);
    setGLXSize(&v, c.w, c.h);
    EXPECT_NEAR(v.orthoLeft, c.left, 1e-4) << c.w;
    EXPECT_NEAR(v.orthoRight, c.right, 1e-4) << c.w;
    EXPECT_NEAR(v.orthoBottom, c.bottom, 1e-4) << c.w;
    EXPECT_NEAR(v.orthoTop, c.top, 1e-4) << c.w;
    EXPECT_NEAR(v.pixelSize, 0.38513929464638713 / c.h, 1e-9);
  }
}

}  // namespace

namespace {

TEST(ViewState, NewViewingStateLooksDownTheAxesAndCopiesKeepTheShareCount) {
  GLXView a, b;
  initGLXView(&a);
  // Rz(-90) . Rx(-90): x goes to -y... check against the two turns applied in turn.
  const float x[3] = {1, 0, 0};
  float out[3];
  for (int r = 0; r < 3; ++r) out[r] = a.rotation[r] * x[0] + a.rotation[4 + r] * x[1] + a.rotation[8 + r] * x[2];
  // Rx(-90) keeps x; Rz(-90) takes x to -y.
  EXPECT_NEAR(out[0], 0, 1e-6);
  EXPECT_NEAR(out[1], -1, 1e-6);
  EXPECT_NEAR(out[2], 0, 1e-6);
  b.shareCount = 4;
  a.radius = 3, a.scale = 2, a.trans[1] = 5;
  copyGLXView(&a, &b);
  EXPECT_EQ(b.shareCount, 4);
  EXPECT_EQ(b.scale, 2);
  EXPECT_EQ(b.trans[1], 5);
  EXPECT_EQ(b.rotation[4], a.rotation[4]);
}

// A molecule added to a view starts in the start rotation, not in the file's own axes: the
// file's z axis is seen along the screen's x axis, its x axis along the screen's -y.
TEST(ViewState, AMoleculeAddedToAViewStartsInTheStartRotation) {
  OneMolecule one("protein", 400, 300);
  GLXView start;
  initGLXView(&start);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(one.mv->state.rotation[i], start.rotation[i], 1e-6) << i;
  const float* R = one.mv->state.rotation;
  struct Case {
    float file[3], screen[3];
  } cases[] = {{{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, -1}}};
  for (const Case& c : cases)
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(R[r] * c.file[0] + R[4 + r] * c.file[1] + R[8 + r] * c.file[2], c.screen[r], 1e-6);
}

// Planar molecules that RDKit writes in the xy plane (which the start rotation shows edge-on)
// are first seen face-on: every atom at one depth, no hydrogen hidden behind another.
TEST(ViewState, APlanarMoleculeIsFirstSeenFaceOn) {
  for (const char* name : {"water", "formaldehyde", "benzene"}) {
    SCOPED_TRACE(name);
    OneMolecule one(name, 400, 300);
    const float* R = one.mv->state.rotation;
    const StructureRecord* s = one.f.molecule->mainStructure;
    std::vector<std::array<double, 3>> screen;
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* a = s->centers[i];
      std::array<double, 3> e{};
      for (int r = 0; r < 3; ++r) e[size_t(r)] = R[r] * a->x + R[4 + r] * a->y + R[8 + r] * a->z;
      screen.push_back(e);
    }
    for (const auto& e : screen) EXPECT_NEAR(e[2], screen[0][2], 0.1) << "depth";
    for (size_t i = 0; i < screen.size(); ++i)
      for (size_t j = i + 1; j < screen.size(); ++j)
        EXPECT_GT(std::hypot(screen[i][0] - screen[j][0], screen[i][1] - screen[j][1]), 0.9) << i << " hides " << j;
    // Still a rotation.
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(R[4 * c] * R[4 * c] + R[4 * c + 1] * R[4 * c + 1] + R[4 * c + 2] * R[4 * c + 2], 1, 1e-5);
  }
}

// Flat molecules whose hydrogens stand out of the ring plane (caffeine's methyls) or whose amide
// MMFF turns 0.45 A out of it (pyrazinamide.sdf: RDKit ETKDG seed 1, then MMFF94) are seen face-on
// too: the view looks along the normal of the heavy atoms' plane.
TEST(ViewState, ANearlyFlatMoleculeIsFirstSeenFaceOn) {
  for (const char* name : {"caffeine", "pyrazinamide"}) {
    SCOPED_TRACE(name);
    OneMolecule one(name, 400, 300);
    const float* R = one.mv->state.rotation;
    const StructureRecord* s = one.f.molecule->mainStructure;
    double lo = 1e9, hi = -1e9, spread = 0;
    std::vector<std::array<double, 3>> heavy;
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* a = s->centers[i];
      if (a->atomicNumber <= 1) continue;
      heavy.push_back({R[0] * a->x + R[4] * a->y + R[8] * a->z, R[1] * a->x + R[5] * a->y + R[9] * a->z,
                       R[2] * a->x + R[6] * a->y + R[10] * a->z});
    }
    for (const auto& e : heavy) {
      lo = std::min(lo, e[2]), hi = std::max(hi, e[2]);
      spread = std::max(spread, std::hypot(e[0] - heavy[0][0], e[1] - heavy[0][1]));
    }
    // Depths of the heavy atoms stay within the molecule's own unevenness; edge-on they would
    // span the ring's width (over 2 A).
    EXPECT_LT(hi - lo, 1.0) << "depth range";
    EXPECT_GT(spread, 2.5) << "the ring spread across the screen";
  }
}

TEST(ViewState, OrientGlobalTurnsAboutTheCentre) {
  GLXView s;
  s.trans[0] = 2;  // molecule two units right of the centre
  s.scale = 1.5f;
  const float c[3] = {0, 0, 0};
  // Half a turn about z: the molecule goes to the left, its scale is kept.
  const float d[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  orientGlobal(c, &s, d);
  EXPECT_NEAR(s.trans[0], -2, 1e-6);
  EXPECT_NEAR(s.scale, 1.5, 1e-6);
  EXPECT_NEAR(s.rotation[0], -1, 1e-6);
  EXPECT_NEAR(s.rotation[5], -1, 1e-6);
}

TEST(Colours, NearColourStaysReadable) {
  struct Case {
    std::uint32_t colour, background;
    int r, g, b;
  };
  const Case cases[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, 31, 31, 31},                  // white on white: lightened with wrap
      {packColor(130, 120, 113, 255), packColor(100, 100, 100, 255), 132, 132, 132},  // sum 63
      {packColor(130, 120, 114, 255), packColor(100, 100, 100, 255), 130, 120, 114},  // sum 64
      {packColor(0, 0, 255, 255), packColor(0, 0, 0, 255), 0, 0, 255},
  };
  for (const auto& c : cases) {
    int r, g, b, a;
    unpackNearColor(c.colour, c.background, &r, &g, &b, &a);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(a, 255);
  }
}

TEST(Colours, PropertyTablesRunFromRedToBlue) {
  const PropertyLUT lut = makePropertyLUT();
  EXPECT_FLOAT_EQ(lut.normal[0].rgba[0], 1.0f);
  EXPECT_FLOAT_EQ(lut.normal[0].rgba[1], 0.0f);
  EXPECT_FLOAT_EQ(lut.normal[255].rgba[2], 1.0f);
  EXPECT_NEAR(lut.normal[255].rgba[0], 0.0f, 1e-6);
  EXPECT_EQ(lut.selected[255].packed[3], 28);  // red byte: 0.11 * 255 truncated
  EXPECT_EQ(lut.selected[255].packed[2], 28);
  for (int i = 0; i < 257; ++i) {
    EXPECT_FLOAT_EQ(lut.normal[i].rgba[3], 0.5f) << i;
    EXPECT_EQ(lut.normal[i].packed[0], 127) << i;
  }
  // Green at 120 degrees (i = 127.5), cyan between: hue grows monotonically through the ramp.
  float r, g, b;
  hsv2rgb(120, 1, 1, &r, &g, &b);
  EXPECT_FLOAT_EQ(g, 1);
  EXPECT_FLOAT_EQ(r, 0);
  hsv2rgb(-5, 2, 0.5f, &r, &g, &b);  // clamped: red at half value
  EXPECT_FLOAT_EQ(r, 0.5f);
}

// Triangles of the strips a recorder saw between glBegin and glEnd.
int stripTriangles(const RecordingGl& gl) {
  int tris = 0, verts = -1;
  for (const auto& c : gl.calls) {
    if (c.rfind("glBegin", 0) == 0) verts = 0;
    else if (c.rfind("glVertex", 0) == 0 && verts >= 0) ++verts;
    else if (c == "glEnd") tris += verts > 2 ? verts - 2 : 0, verts = -1;
  }
  return tris;
}

TEST(Primitives, HemispheresHaveFourNSquaredTriangles) {
  RecordedView rv;
  for (int n : {2, 3, 6, 9, 12}) {
    rv.gl.clear();
    emitHemisphere(rv.v, n, true);
    EXPECT_EQ(stripTriangles(rv.gl), 4 * n * n) << n;
    // Every point lies on the upper unit hemisphere.
    for (const auto& c : rv.gl.calls)
      if (c.rfind("glVertex", 0) == 0) {
        double x, y, z;
        ASSERT_EQ(std::sscanf(c.c_str(), "glVertex %lf %lf %lf", &x, &y, &z), 3);
        EXPECT_NEAR(x * x + y * y + z * z, 1, 1e-4);
        EXPECT_GE(z, -1e-6);
      }
  }
}

TEST(Primitives, BoundingSphereOfRadiusZeroDrawsNothing) {
  RecordedView rv;
  drawBoundingSphere(rv.v, 1, 2, 3, 0);
  EXPECT_TRUE(rv.gl.calls.empty());
  drawBoundingSphere(rv.v, 1, 2, 3, 2);
  EXPECT_EQ(rv.gl.count("glCallList"), 11);  // six great circles, one more and four parallels
  EXPECT_EQ(rv.gl.count("glBegin 1"), 3);    // the star's three lines
}

TEST(Projection, PickFramingAndPerspectiveAspect) {
  RecordedView rv(400, 300);
  rv.v->viewTop = 30, rv.v->viewLeft = 20;
  struct Case {
    int size;
    Rect rect;
  };
  const Case cases[] = {{10, {95, 195, 105, 205}}, {3, {99, 199, 101, 201}}};
  for (const auto& c : cases) {
    picksize(rv.v, c.size, c.size);
    startPick(rv.v, Point{130, 220});
    EXPECT_EQ(rv.v->pickV, 100);
    EXPECT_EQ(rv.v->pickH, 200);
    EXPECT_EQ(rv.v->pickRect.top, c.rect.top);
    EXPECT_EQ(rv.v->pickRect.left, c.rect.left);
    EXPECT_EQ(rv.v->pickRect.bottom, c.rect.bottom);
    EXPECT_EQ(rv.v->pickRect.right, c.rect.right);
  }
  picksize(rv.v, 3, 3);
  rv.v->orthographic = 0;
  rv.v->zNear = 1, rv.v->zFar = 50;
  resetProjection(rv.v);
  const auto p = rv.gl.projection();
  EXPECT_NEAR(p[5] / p[0], 400.0 / 300.0, 1e-5);  // aspect 0.75 gives the ratio 1.333
  EXPECT_EQ(rv.gl.calls.back(), "glMatrixMode modelview");
}

TEST(Projection, LightsSwitchOnlyOnChange) {
  RecordedView rv;
  EXPECT_EQ(GLXLights(rv.v, 1), 1);
  EXPECT_EQ(GLXLights(rv.v, 1), 0);
  EXPECT_EQ(rv.gl.count("glEnable"), 1);
  EXPECT_EQ(GLXLights(rv.v, 0), 1);
}

PickHit hit(unsigned depth, unsigned kind, unsigned object, unsigned detail) {
  return PickHit{4, depth, depth, 1, kind, object, detail};
}

TEST(Projection, EndPickSortsNearestFirstAndDemotesBondsBehindTheirAtoms) {
  RecordedView rv;
  // Bond 7 (detail atom 3) is nearest, but atom 3 is hit too: the bond goes last.
  PickHit hits[4] = {hit(100, 8, 7, 3), hit(300, 1, 3, 0), hit(200, 1, 5, 0), hit(200, 1, 6, 0)};
  rv.v->hitCount = 4;
  ASSERT_EQ(OGLEndpick(rv.v, hits), 4);
  EXPECT_EQ(hits[0].object, 5u);  // equal depths keep buffer order
  EXPECT_EQ(hits[1].object, 6u);
  EXPECT_EQ(hits[2].object, 3u);
  EXPECT_EQ(hits[3].object, 7u);
  EXPECT_EQ(hits[3].minDepth, 0xFFFFFFFFu);
  // A bond whose detail atom was not hit keeps its depth.
  PickHit alone[2] = {hit(100, 8, 7, 9), hit(300, 1, 3, 0)};
  rv.v->hitCount = 2;
  ASSERT_EQ(OGLEndpick(rv.v, alone), 2);
  EXPECT_EQ(alone[0].object, 7u);
  EXPECT_EQ(alone[0].minDepth, 100u);
  // No hits, and an overflowing buffer's -1, are misses that clear picking.
  for (int count : {0, -1}) {
    rv.v->picking = 1;
    rv.v->hitCount = count;
    EXPECT_EQ(OGLEndpick(rv.v, alone), 0);
    EXPECT_EQ(rv.v->picking, 0);
  }
}

TEST(Tiles, SixTilesOfAWideImage) {
  RecordingGl gl;
  TiledImage* t = GLXTileNew();
  GLXTileSize(t, 256, 256);
  GLXTileImageSize(t, 600, 500);
  EXPECT_EQ(t->columns, 3);
  EXPECT_EQ(t->rows, 2);
  GLXTileRowOrder(t, 3);
  EXPECT_EQ(t->rowOrder, 2);
  GLXTileOrtho(t, -6, 6, -5, 5, 0, 10);
  struct Seen {
    int w, h;
    Rect where;
  };
  std::vector<Seen> seen;
  for (int order : {2, 1}) {
    GLXTileRowOrder(t, order);
    seen.clear();
    int ones = 0, r = 1;
    while (r) {
      GLXTileBegin(t, &gl);
      Rect where;
      const int w = t->currentTileWidth, h = t->currentTileHeight;
      r = GLXTileEnd(t, &gl, &where);
      ones += r;
      seen.push_back({w, h, where});
    }
    EXPECT_EQ(ones, 5);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(t->currentTile, -1);
    const Rect first = seen[0].where;
    if (order == 2) {
      EXPECT_EQ(first.top, 244);
      EXPECT_EQ(first.bottom, 500);
    } else {
      EXPECT_EQ(first.top, 0);
      EXPECT_EQ(first.bottom, 244);
      EXPECT_EQ(seen[0].h, 244);  // the top row is what remains
    }
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.right, 256);
    EXPECT_EQ(seen[2].w, 88);  // the last column takes what remains
  }
  // A tile as large as the image is one tile with the whole projection.
  GLXTileSize(t, 600, 500);
  gl.clear();
  GLXTileBegin(t, &gl);
  EXPECT_EQ(gl.count("glOrtho -6 6 -5 5 0 10"), 1);
  GLXTileFree(&t);
  EXPECT_EQ(t, nullptr);
}

TEST(Tiles, RasterPositionsLandWhereTheWholeImageHasThem) {
  // A point of the whole 600 x 500 image; in every tile the raster position must sit at the
  // point minus the tile's offset, also when that lies outside the tile.
  RecordingGl gl;
  TiledImage* t = GLXTileNew();
  GLXTileSize(t, 256, 256);
  GLXTileImageSize(t, 600, 500);
  GLXTileOrtho(t, 0, 600, 0, 500, -1, 1);
  int r = 1;
  while (r) {
    GLXTileBegin(t, &gl);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Viewport(0, 0, t->currentTileWidth, t->currentTileHeight);
    GLXTileRasterPos3f(t, &gl, 410, 300, 0);
    EXPECT_NEAR(gl.rasterWindow[0], 410 - t->currentColumn * 256, 1e-3);
    EXPECT_NEAR(gl.rasterWindow[1], 300 - t->currentRow * 256, 1e-3);
    r = GLXTileEnd(t, &gl, nullptr);
  }
  GLXTileFree(&t);
}

TEST(Tiles, ContentBoxSearchesTheAreaEdgesToo) {
  const int W = 20, H = 10;
  struct Case {
    std::vector<std::pair<int, int>> marks;  // (x, y)
    Rect box;
  };
  const Case cases[] = {
      {{}, {0, 0, 0, 0}},
      {{{5, 3}, {7, 6}}, {3, 5, 7, 8}},
      {{{19, 0}}, {0, 19, 1, 20}},           // top row and right column of the area
      {{{1, 9}, {19, 9}}, {9, 1, 10, 20}},   // bottom row
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> px(size_t(W * H), 0x00424200u);
    for (auto [x, y] : c.marks) px[size_t(y * W + x)] = 0xFFFFFFFFu;
    Rect box;
    FindBitmapEdges(px.data(), W, Rect{0, 0, H, W}, &box);
    EXPECT_EQ(box.top, c.box.top);
    EXPECT_EQ(box.left, c.box.left);
    EXPECT_EQ(box.bottom, c.box.bottom);
    EXPECT_EQ(box.right, c.box.right);
  }
}

TEST(Procedures, SlotsMakeTheirCalls) {
  RecordedView rv;
  rv.v->glProcs.Translated(rv.v, 1.0000000001, 2, 3);
  EXPECT_EQ(rv.gl.calls.back(), "glTranslate 1 2 3");  // single precision
  rv.v->glProcs.PushName(rv.v, 7);
  EXPECT_EQ(rv.gl.calls.back(), "glPushName 7");
  rv.v->glProcs.RasterPos3f(rv.v, 1, 2, 3);
  EXPECT_EQ(rv.gl.calls.back(), "glRasterPos 1 2 3");  // no tiling: the plain call
}

}  // namespace

namespace {

using viewertest::loadFixture;

MoleculeRecord* twoAtoms(MoleculeRecord& m, int za, int zb, int type) {
  initMolecule(&m, 1);
  CenterRecord* a = insertAtom(&m, "A1", za, 0, 0, 0, 0, 0);
  CenterRecord* b = insertAtom(&m, "B1", zb, 0, 0, 1.5, 0, 0);
  insertLink(&m, a, b, type);
  loadVDWRadius(m.mainStructure);
  orientLinks(m.mainStructure);
  return &m;
}

TEST(RenderProcedures, AtomProceduresByStyleAndMode) {
  ViewerGLX v;
  clearGLX(&v);
  CenterRecord atom{};
  atom.atomicNumber = 6;
  struct Case {
    int style, flags;
    unsigned atomFlags;
    CenterProc draw, pick;
  };
  const Case cases[] = {
      {kStyleWire, 0, 0, OGLDrawViewWireCenter, OGLPickBallWireCenter},
      {kStyleWire, kDisplayBuild, 0, OGLDrawBuildWireCenter, OGLPickBallWireCenter},
      {kStyleWire, kDisplaySearch, 0, nullptr, OGLPickBallWireCenter},
      {kStyleBallWire, kDisplaySearch, kCenterOpenValence, OGLDrawSearchBallWireCenter, OGLPickBallWireCenter},
      {kStyleTube, 0, 0, OGLDrawViewTubeCenter, OGLPickTubeCenter},
      {kStyleTube, kDisplaySearch | kDisplayBuild, 0, OGLDrawViewTubeCenter, OGLPickTubeCenter},  // search first
      {kStyleBallSpoke, kDisplayBuild, kCenterOpenValence, OGLDrawBuildTubeCenter, OGLPickTubeCenter},
      {kStyleBallSpoke, 0, 0, OGLDrawBallSpokeCenter, OGLPickBallSpokeCenter},
      {kStyleBallSpoke, kDisplaySearch, kCenterSearch, OGLDrawSearchConeCenter, OGLDrawSearchConeCenter},
      {kStyleSpaceFill, kDisplayBuild, 0, OGLDrawBuildSpaceFillCenter, OGLPickSpaceFillCenter},
      {kStyleHidden, 0, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    v.displayFlags = c.flags;
    atom.flags = c.atomFlags;
    const CenterProcs p = centerProcsFor(&v, &atom, c.style);
    EXPECT_EQ(p.draw, c.draw) << c.style << " " << c.flags;
    EXPECT_EQ(p.pick, c.pick) << c.style << " " << c.flags;
  }
}

TEST(RenderProcedures, BondStylesAndDemotionOfMixedPairs) {
  struct Case {
    int a, b, expected;
  };
  const Case cases[] = {{2, 3, 2}, {3, 2, 2}, {0, 4, 4}, {1, 3, 3}, {0, 0, 0}, {3, 5, 5}};
  for (const auto& c : cases) {
    const int s[2] = {c.a, c.b};
    EXPECT_EQ(LinkGetModelType(s), c.expected) << c.a << "," << c.b;
  }
  ViewerGLX v;
  clearGLX(&v);
  MoleculeRecord same{}, mixed{};
  twoAtoms(same, 6, 6, 1);
  twoAtoms(mixed, 6, 8, 2);
  LinkRecord* ls = same.mainStructure->links[0];
  LinkRecord* lm = mixed.mainStructure->links[0];
  struct BondCase {
    LinkRecord* link;
    int styles[2];
    int flags;
    LinkProc d0, d1, pick;
  };
  const BondCase bonds[] = {
      {ls, {0, 0}, 0, OGLDrawViewWireLink, nullptr, OGLPickWireLink},
      {lm, {0, 0}, 0, OGLDrawViewSplitWireLink, OGLDrawViewSplitWireLink, OGLPickWireLink},
      {lm, {0, 4}, 0, nullptr, nullptr, nullptr},  // wire to space filling: no bond
      {lm, {2, 3}, 0, OGLDrawViewSplitTubeLink, nullptr, OGLPickSpokeLink},
      {lm, {2, 2}, kDisplayBondOrders, OGLDrawTSSplitTubeLink, nullptr, OGLPickSpokeLink},
      {ls, {2, 2}, kDisplayBuild, OGLDrawBuildTubeLink, nullptr, OGLPickSpokeLink},
      {lm, {3, 3}, 0, OGLDrawViewSpokeLink, nullptr, OGLPickSpokeLink},
      {lm, {3, 3}, kDisplayBondOrders, OGLDrawBuildSpokeLink, nullptr, OGLPickSpokeLink},
  };
  for (const auto& c : bonds) {
    v.displayFlags = c.flags;
    const LinkProcs p = linkProcsFor(&v, c.link, c.styles);
    EXPECT_EQ(p.draw[0], c.d0) << c.styles[0] << c.styles[1] << " " << c.flags;
    EXPECT_EQ(p.draw[1], c.d1) << c.styles[0] << c.styles[1];
    EXPECT_EQ(p.pick, c.pick) << c.styles[0] << c.styles[1];
  }
  freeMoleculeData(&same);
  freeMoleculeData(&mixed);
}

TEST(RenderProcedures, HiddenHydrogensDrawNothingAndLabelsFollowTheKind) {
  OneMolecule one("benzene");
  auto& [f, v, mv] = one;
  StructureRecord* s = f.molecule->mainStructure;
  s->display.showHydrogens = 0;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->flags |= kCenterShowLabel;
  f.molecule->labelKind = 1;
  OpenGLStandardRenderProcs(&v, mv);
  int carbons = 0;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    if (a->atomicNumber == 1) {
      EXPECT_EQ(mv->centerProcs[size_t(i)].draw, nullptr);
      EXPECT_EQ(mv->centerProcs[size_t(i)].pick, nullptr);
    } else {
      ++carbons;
      ASSERT_NE(a->displayText, nullptr);
      EXPECT_STREQ(a->displayText, "C");
    }
  }
  EXPECT_EQ(carbons, 6);
  for (int i = 0; i < s->linkCount; ++i) {
    const bool ch = s->links[i]->center1->atomicNumber == 1 || s->links[i]->center2->atomicNumber == 1;
    EXPECT_EQ(mv->linkProcs[size_t(i)].draw[0] == nullptr, ch) << i;
  }
  EXPECT_EQ(mv->needsProcedures, 0);
  // Kinds without data: chirality gives an empty text, charges and shifts "Pending".
  std::string t;
  ASSERT_TRUE(labelTextFor(s->centers[0], 3, t));
  EXPECT_EQ(t, "");
  ASSERT_TRUE(labelTextFor(s->centers[0], 4, t));
  EXPECT_EQ(t, "Pending");
  ASSERT_TRUE(labelTextFor(s->centers[0], 8, t));
  EXPECT_EQ(t, "Pending");
  EXPECT_FALSE(labelTextFor(s->centers[0], 9, t));
}

// Charge labels show each kind's value from the atoms' charge records as a results archive
// puts them there; a kind the archive did not carry stays "Pending".
TEST(RenderProcedures, ChargeLabelsShowTheArchivedCharges) {
  qv::documents::InstallPropertyReleaseHooks();
  MoleculeRecord m{};
  twoAtoms(m, 6, 8, 2);
  qv::documents::MolResults r;
  ASSERT_EQ(qv::documents::readOldProparcData(&m, r, "MULLIKEN\n0.2468 -0.2468\nNPA\n0.5512 -0.5512\n"), 0);
  struct Case {
    int atom, kind;
    const char* text;
  } cases[] = {{0, 5, "0.25"}, {1, 5, "-0.25"}, {0, 6, "0.55"}, {1, 6, "-0.55"}, {0, 4, "Pending"}};
  for (const Case& c : cases) {
    std::string t;
    ASSERT_TRUE(labelTextFor(m.mainStructure->centers[c.atom], c.kind, t));
    EXPECT_EQ(t, c.text) << c.atom << " " << c.kind;
  }
  ASSERT_EQ(qv::documents::readOldProparcData(&m, r, "CHEL\n-0.731 0.731\n"), 0);
  std::string t;
  ASSERT_TRUE(labelTextFor(m.mainStructure->centers[0], 4, t));
  EXPECT_EQ(t, "-0.73");
  freeMoleculeData(&m);
}

TEST(RenderProcedures, DrawnRadii) {
  ViewerGLX v;
  clearGLX(&v);
  CenterRecord a{};
  a.vdwRadius = 1.7f;
  struct Case {
    int style, kind;
    float r;
  };
  const Case cases[] = {{0, 0, 0},     {0, 1, 0.225f},      {1, 0, 0.125f}, {2, 0, 0.1f},     {2, 1, 0.2f},
                        {2, 2, 0.4f},  {3, 0, 0.425f},      {3, 1, 0.525f}, {4, 0, 1.7f},     {4, 2, 1.8f},
                        {5, 0, 0}};
  for (const auto& c : cases) EXPECT_NEAR(OGLGetCenterDrawnRadius(&v, &a, c.style, c.kind), c.r, 1e-6) << c.style << c.kind;
  a.vdwRadius = 0.2f;  // a small atom keeps the smallest ball
  EXPECT_NEAR(OGLGetCenterDrawnRadius(&v, &a, 3, 0), 0.15f, 1e-6);
}

TEST(Motion, TrackballTurnsOneRadianPerHundredPixels) {
  float d[16], angle, axis[3];
  ASSERT_TRUE(trackballDelta(100, 0, d, &angle, axis));
  EXPECT_NEAR(angle, 1, 1e-6);
  // About the screen's vertical axis: x goes towards -z... (cos, 0, -sin) under GL's rotation.
  EXPECT_NEAR(d[0], std::cos(1.0), 1e-6);
  EXPECT_NEAR(d[2], -std::sin(1.0), 1e-6);
  EXPECT_NEAR(axis[1], -1, 1e-6);
  ASSERT_TRUE(trackballDelta(0, 100, d, &angle, axis));
  EXPECT_NEAR(axis[0], 1, 1e-6);
  EXPECT_NEAR(d[10], std::cos(1.0), 1e-6);
  EXPECT_FALSE(trackballDelta(0, 0, d, &angle, axis));
  // The delta is a rotation: columns of unit length.
  ASSERT_TRUE(trackballDelta(37, -12, d, nullptr, nullptr));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(d[c * 4] * d[c * 4] + d[c * 4 + 1] * d[c * 4 + 1] + d[c * 4 + 2] * d[c * 4 + 2], 1, 1e-5);
}

TEST(Motion, ZoomWheelAndDeltaFactors) {
  OneMolecule one("benzene", 400, 300);
  auto& [f, v, mv] = one;
  MainScaleMainWheel(&v, 10);
  EXPECT_NEAR(v.globalScale, 1.1, 1e-6);
  struct Clamp {
    double in, out;
  };
  for (const Clamp& c : {Clamp{0.1, 0.5}, Clamp{1.3, 1.3}, Clamp{7, 2}}) EXPECT_DOUBLE_EQ(clampZoomFactor(c.in), c.out);
  v.globalScale = 1;
  MainScaleMainWheel(&v, 1000);  // one call, however far the wheel went
  EXPECT_NEAR(v.globalScale, 2, 1e-6);
  // A molecule at the eye still moves 0.005 units a pixel before the global scale.
  v.globalScale = 2;
  v.orthographic = 0;
  v.eyeDistance = 36;
  float dx = 1, dy = 1;
  GetDeltaFactors(&dx, &dy, &v, 36);
  EXPECT_NEAR(dx, 0.005 / 2, 1e-7);
  v.orthographic = 1;
  dx = dy = 10;
  GetDeltaFactors(&dx, &dy, &v, 0);
  EXPECT_NEAR(dx, 10 * 14.0 / 300 / 2, 1e-6);  // aspect < 1: the height spans 14
}

TEST(Motion, RepeatedPointChangesNothingAndTranslateMovesOnce) {
  OneMolecule one("benzene", 400, 300);
  auto& [f, v, mv] = one;
  startMotion(&v, Point{100, 100});
  v.tumble = 5;
  const GLXView before = mv->state;
  MainRotate(&v, Point{100, 100});
  EXPECT_EQ(v.tumble, 0);
  EXPECT_EQ(std::memcmp(before.rotation, mv->state.rotation, sizeof before.rotation), 0);
  // Uncoupled: the current molecule moves by one converted delta.
  v.orthographic = 1;
  startMotion(&v, Point{100, 100});
  MainGlobalTranslate(&v, Point{100, 130});
  EXPECT_NEAR(mv->state.trans[0], 30 * 14.0 / 300, 1e-5);
  EXPECT_NEAR(mv->state.trans[1], 0, 1e-6);
  EXPECT_EQ(v.movingGlobally, 1);
  stopMotion(&v, 0);
  EXPECT_EQ(v.movingGlobally, 0);
}

TEST(Motion, MovingFragmentStaysUnderTheCursor) {
  auto f = loadFixture("benzene", kStyleBallSpoke);
  ViewerGLX v;
  clearGLX(&v);
  v.molecules = initMolEntityPools();
  setGLXSize(&v, 400, 300);
  v.orthographic = 1, v.eyeDistance = 0;
  ViewedMolecule* mv = addMoleculeView(&v, f.molecule);
  v.globalScale = 2;
  mv->state.scale = 1.5f;
  // The fragment made of the first atom alone moves.
  StructureRecord* frag = newFragment(f.molecule, f.molecule->mainStructure->display, 0);
  frag->centers[0] = f.molecule->mainStructure->centers[0];
  frag->centerCount = 1;
  StructureRecord* list[2] = {frag, nullptr};
  StructureRecord** own = f.molecule->movingFragments;
  f.molecule->movingFragments = list;
  double before[3];
  ASSERT_TRUE(Set2Dto3DPoint(&v, mv, 200, 150, before));
  const double start[3] = {frag->centers[0]->x, frag->centers[0]->y, frag->centers[0]->z};
  startMotion(&v, Point{150, 200});
  MainTranslate(&v, Point{150, 240});  // 40 pixels right
  double after[3];
  ASSERT_TRUE(Set2Dto3DPoint(&v, mv, 240, 150, after));
  const CenterRecord* a = frag->centers[0];
  // The atom moved by exactly the model step between the two cursor points.
  const double moved[3] = {a->x - start[0], a->y - start[1], a->z - start[2]};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(moved[k], after[k] - before[k], 1e-4) << k;
  EXPECT_NEAR(std::sqrt(moved[0] * moved[0] + moved[1] * moved[1] + moved[2] * moved[2]), 40 * 14.0 / 300 / 2 / 1.5, 1e-4);
  f.molecule->movingFragments = own;
  frag->centerCount = 0;
  freeFragmentData(frag);
  std::free(frag);
  freeMolEntityPools(&v.molecules);
}

TEST(Bounds, NearAndFarPlanes) {
  ViewerGLX v;
  clearGLX(&v);
  v.molecules = initMolEntityPools();
  struct Case {
    int ortho;
    float eye;
    float nearPlane, farPlane, eyeAfter;
  };
  const Case empty[] = {{0, 36, 32.1f, 39.9f, 36}, {0, 2, 0.1f, 5.9f, 2}, {1, 0, 0, 7.8f, 3.9f}};
  for (const auto& c : empty) {
    v.orthographic = c.ortho, v.eyeDistance = c.eye;
    setNearAndFar(nullptr, &v);
    EXPECT_NEAR(v.zNear, c.nearPlane, 1e-5);
    EXPECT_NEAR(v.zFar, c.farPlane, 1e-5);
    EXPECT_NEAR(v.eyeDistance, c.eyeAfter, 1e-5);
  }
  auto f = loadFixture("benzene", kStyleBallSpoke);
  ViewedMolecule* mv = addMoleculeView(&v, f.molecule);
  mv->state.radius = 5;
  v.orthographic = 1, v.eyeDistance = 0;
  setNearAndFar(nullptr, &v);
  EXPECT_NEAR(v.zNear, 0, 1e-6);
  EXPECT_NEAR(v.eyeDistance, 5, 1e-6);
  EXPECT_NEAR(v.zFar, 10, 1e-6);
  freeMolEntityPools(&v.molecules);
}

TEST(Bounds, FittingOnlyZoomsOut) {
  auto f = loadFixture("protein", kStyleBallSpoke);
  ViewerGLX v;
  clearGLX(&v);
  v.molecules = initMolEntityPools();
  setGLXSize(&v, 512, 384);
  ViewedMolecule* mv = addMoleculeView(&v, f.molecule);
  ASSERT_GT(mv->state.radius, 10);
  SetBoundsForScene(&v);
  // Width 2r against the wide side's 14 / 0.75 units: scaled to nine tenths of the fit.
  EXPECT_NEAR(v.globalScale, 0.9 * 14 / (2 * mv->state.radius), 1e-4);
  const float fitted = v.globalScale;
  SetBoundsForScene(&v);
  EXPECT_FLOAT_EQ(v.globalScale, fitted);
  auto small = loadFixture("benzene", kStyleBallSpoke);
  ViewerGLX w;
  clearGLX(&w);
  w.molecules = initMolEntityPools();
  setGLXSize(&w, 512, 384);
  addMoleculeView(&w, small.molecule);
  SetBoundsForScene(&w);
  EXPECT_FLOAT_EQ(w.globalScale, 1);
  // A tall view and a scene taller still: the height spans 14 x aspect units, as the
  // orthographic box has it (not 14 / aspect).
  ViewerGLX t;
  clearGLX(&t);
  t.molecules = initMolEntityPools();
  setGLXSize(&t, 300, 360);
  ViewedMolecule* tv = addMoleculeView(&t, f.molecule);
  tv->state.trans[1] = 10;
  SetBoundsForScene(&t);
  EXPECT_NEAR(t.globalScale, 0.9 * 14 * 1.2 / (2 * (10 + tv->state.radius)), 1e-4);
  EXPECT_NEAR(t.orthoTop - t.orthoBottom, 14 * 1.2, 1e-4);
  freeMolEntityPools(&v.molecules);
  freeMolEntityPools(&w.molecules);
  freeMolEntityPools(&t.molecules);
}

TEST(Bounds, HiddenAtomsDoNotWidenTheSphere) {
  OneMolecule one("benzene");
  auto& [f, v, mv] = one;
  const double all = f.molecule->mainStructure->sphereRadius;
  for (int i = 0; i < f.molecule->mainStructure->centerCount; ++i)
    if (f.molecule->mainStructure->centers[i]->atomicNumber == 1) f.molecule->mainStructure->centers[i]->model = kStyleHidden;
  RecalcBoundingSphere(mv);
  EXPECT_LT(f.molecule->mainStructure->sphereRadius, all - 0.5);
  mv->ribbons = 1;  // with ribbons every atom counts with its van der Waals radius
  for (int i = 0; i < f.molecule->mainStructure->centerCount; ++i) f.molecule->mainStructure->centers[i]->model = -1;
  RecalcBoundingSphere(mv);
  EXPECT_GT(f.molecule->mainStructure->sphereRadius, all);
}

TEST(Bounds, SingularTransformGivesNoPoint) {
  OneMolecule one("benzene", 400, 300);
  auto& [f, v, mv] = one;
  double p[3];
  EXPECT_TRUE(Set2Dto3DPoint(&v, mv, 200, 150, p));
  mv->state.scale = 0;
  EXPECT_FALSE(Set2Dto3DPoint(&v, mv, 200, 150, p));
  // The line of sight through a singular projection: no point either.
  RecordingGl gl;
  v.gl = &gl;
  gl.MatrixMode(GL_PROJECTION);
  gl.Scalef(0, 0, 0);
  float a[3], b[3];
  EXPECT_FALSE(QVmap(&v, 10, 10, 400, 300, a, b));
  v.gl = nullptr;
}

TEST(Picking, NamesAreHandlesOnePerRecord) {
  ViewerGLX v;
  clearGLX(&v);
  int a = 0, b = 0;
  EXPECT_EQ(pickName(&v, kPickAtom, &a), 0u);  // not picking: no names at all
  v.picking = 1;
  const unsigned na = pickName(&v, kPickAtom, &a);
  const unsigned nb = pickName(&v, kPickBond, &b);
  EXPECT_NE(na, nb);
  EXPECT_EQ(pickName(&v, kPickAtom, &a), na);  // a bond's detail is its atom's own name
  EXPECT_EQ(pickRecord(&v, na, kPickAtom), &a);
  EXPECT_EQ(pickRecord(&v, na, kPickBond), nullptr);  // the kind is checked
  EXPECT_EQ(pickRecord(&v, 0, kPickAtom), nullptr);
  EXPECT_EQ(pickRecord(&v, 999, kPickAtom), nullptr);
  EXPECT_EQ(pickRecord(&v, kSliceOutlineName, kPickAtom), nullptr);
}

TEST(Picking, StackTogglesAndNamesOldestFirst) {
  OneMolecule one("benzene");
  auto& [f, v, mv] = one;
  StructureRecord* s = f.molecule->mainStructure;
  SetCenterLabel(f.molecule, s->centers[0], "C1");
  SetCenterLabel(f.molecule, s->centers[1], "C2");
  SetCenterLabel(f.molecule, s->centers[2], "C3");
  element e[3];
  for (int i = 0; i < 3; ++i) e[i] = element{kPickAtom, s->centers[i], 0, nullptr};
  for (auto& x : e) doStackAction(&v, mv, &x);
  std::string text;
  getStackLabels(&v, text);
  EXPECT_EQ(text, "C1 - C2 - C3");
  EXPECT_EQ(findOnStack(&v, &e[0]), 3);
  element other = e[0];
  other.detail = 1;
  EXPECT_EQ(findOnStack(&v, &other), 0);
  EXPECT_EQ(s->centers[1]->pickMark, s->centers[1]);
  doStackAction(&v, mv, &e[1]);
  EXPECT_EQ(s->centers[1]->pickMark, nullptr);
  EXPECT_EQ(sizePickStack(&v), 2);
  EXPECT_EQ(mv->currentPick.object, e[2].object);  // the new top
  clearPickStack(&v);
  getStackLabels(&v, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(s->centers[0]->pickMark, nullptr);
  element miss;
  doStackAction(&v, mv, &miss);
  getStackLabels(&v, text);
  EXPECT_EQ(text, "");
  clearPickStack(&v);
}

TEST(Picking, ShiftClickSelectsTheWholeBondPath) {
  OneMolecule one("benzene");
  auto& [f, v, mv] = one;
  StructureRecord* s = f.molecule->mainStructure;
  // Two carbons three bonds apart around the ring (para positions).
  CenterRecord* c0 = nullptr;
  CenterRecord* para = nullptr;
  for (int i = 0; i < s->centerCount && !c0; ++i)
    if (s->centers[i]->atomicNumber == 6) c0 = s->centers[i];
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* c = s->centers[i];
    if (c->atomicNumber != 6 || c == c0) continue;
    std::vector<CenterRecord*> path(size_t(s->centerCount) + 2);
    int n = 0;
    if (FollowAndCollectShortestPath(f.molecule, c0, c, path.data(), &n) && n == 2) para = c;
  }
  ASSERT_NE(para, nullptr);
  // Nothing stacked: only the clicked atom.
  element e0{kPickAtom, c0, 0, nullptr}, ep{kPickAtom, para, 0, nullptr};
  PickGetBackbone(&v, mv, &e0);
  EXPECT_EQ(sizePickStack(&v), 1);
  PickGetBackbone(&v, mv, &ep);
  EXPECT_EQ(sizePickStack(&v), 4);  // c0, two between, para
  EXPECT_EQ(findOnStack(&v, &ep), 1);
  EXPECT_EQ(findOnStack(&v, &e0), 4);
  int carbons = 0;
  for (int i = 0; i < s->centerCount; ++i) carbons += s->centers[i]->pickMark != nullptr;
  EXPECT_EQ(carbons, 4);
  ResetGLXPickState(&v);
  EXPECT_EQ(sizePickStack(&v), 0);
  for (int i = 0; i < s->centerCount; ++i) EXPECT_EQ(s->centers[i]->pickMark, nullptr);
}

TEST(Scene, StereoIsTwoPassesWithSplitChannels) {
  auto f = loadFixture("benzene", kStyleBallSpoke);
  RecordedView rv;
  ViewedMolecule* seen = addMoleculeView(rv.v, f.molecule);
  for (int i = 0; i < 16; ++i) seen->state.rotation[i] = i % 5 == 0 ? 1.0f : 0.0f;  // in its own axes: the eyes' turns read off directly
  rv.v->stereo = 1;
  OGLDrawModel(rv.v);
  std::vector<std::string> masks;
  for (const auto& c : rv.gl.calls)
    if (c.rfind("glColorMask", 0) == 0 || c.rfind("glClear ", 0) == 0) masks.push_back(c);
  const std::vector<std::string> expected = {"glColorMask 0 1 1 1", "glClear 16640", "glColorMask 1 0 0 1", "glClear 16640",
                                             "glColorMask 1 1 1 1"};
  EXPECT_EQ(masks, expected);
  EXPECT_EQ(rv.v->stereo, 1);
  EXPECT_EQ(rv.v->eye, 2);
  EXPECT_EQ(rv.v->swapBuffers, 1);
  // The two eyes see the scene turned 3 degrees either way about the vertical axis.
  float left[16], right[16];
  rv.v->eye = 1;
  moleculeTransform(rv.v, rv.v->curView, left);
  rv.v->eye = 3;
  moleculeTransform(rv.v, rv.v->curView, right);
  rv.v->eye = 2;
  EXPECT_NEAR(std::atan2(left[8], left[0]) * 180 / M_PI, -3, 1e-3);
  EXPECT_NEAR(std::atan2(right[8], right[0]) * 180 / M_PI, 3, 1e-3);
}

TEST(Scene, SwitchingStereoTogglesAndResetsEveryMoleculesScreenArea) {
  auto a = loadFixture("benzene", kStyleBallSpoke);
  auto b = loadFixture("benzene", kStyleWire);
  RecordedView rv;
  addMoleculeView(rv.v, a.molecule);
  addMoleculeView(rv.v, b.molecule);
  for (MoleculeRecord* m : {a.molecule, b.molecule}) {
    short* r = m->mainStructure->screenRect;
    r[0] = 10, r[1] = 20, r[2] = 30, r[3] = 40;
  }
  for (int on : {1, 0}) {
    switchStereoMode(rv.v);
    EXPECT_EQ(rv.v->stereo, on);
    for (MoleculeRecord* m : {a.molecule, b.molecule}) {
      const short* r = m->mainStructure->screenRect;
      EXPECT_EQ(std::vector<short>(r, r + 4),
                (std::vector<short>{short(rv.v->height - 1), short(rv.v->width - 1), 0, 0}));
    }
  }
}

TEST(Scene, EmptyMoleculeShowsItsCaption) {
  MoleculeRecord m{};
  initMolecule(&m, 1);
  SetMoleculeName(&m, "void");
  RecordedView rv;
  addMoleculeView(rv.v, &m);
  OGLDrawModel(rv.v);
  EXPECT_EQ(rv.gl.count("glBegin 1"), 15);  // the star's three lines and the box's twelve edges
  EXPECT_EQ(rv.gl.count("glBegin 5"), 24);  // the box's eight corner glyphs, three strips each
  EXPECT_EQ(rv.gl.count("glCallList"), std::string("void(Empty)").size());
  rv.gl.clear();
  rv.v->displayFlags = kDisplayNoEmpty;
  OGLDrawModel(rv.v);
  EXPECT_EQ(rv.gl.count("glBegin 1"), 0);
  freeMolEntityPools(&rv.v->molecules);
  freeMoleculeData(&m);
  SetMoleculeName(&m, nullptr);
}

TEST(Markers, SliceContoursOfALinearField) {
  ViewerSlice s;
  s.nx = 5, s.ny = 4;
  for (int r = 0; r < s.ny; ++r)
    for (int c = 0; c < s.nx; ++c) {
      s.grid.insert(s.grid.end(), {float(c), float(r), 0});
      s.values.push_back(float(c));  // f = x
    }
  // The contour of f = 1.5 is the vertical line x = 1.5, one segment per row of cells.
  auto seg = sliceContourSegments(s, 1.5f);
  ASSERT_EQ(seg.size(), size_t(6 * (s.ny - 1)));
  for (size_t k = 0; k < seg.size(); k += 3) EXPECT_NEAR(seg[k], 1.5, 1e-6);
  // An undefined value empties the cells around it only.
  s.values[size_t(1 * s.nx + 1)] = std::nanf("");
  seg = sliceContourSegments(s, 1.5f);
  EXPECT_EQ(seg.size(), size_t(6 * (s.ny - 3)));
  seg = sliceContourSegments(s, 3.5f);
  EXPECT_EQ(seg.size(), size_t(6 * (s.ny - 1)));
}

}  // namespace
