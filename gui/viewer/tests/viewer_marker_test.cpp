// Constraint arcs and fins, reaction arrows and the dipole arrow, read back as primitives in
// model coordinates from a recorder that applies the model-view matrix to every vertex.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "qv/viewer/glx.h"

using qv::gl::RecordingGl;
using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PlaneRecord;
using qv::molecule::PointRecord;
using qv::molecule::TransitionRecord;
using qv::molecule::kCenterFrozen;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::kConstraintNoe;

using namespace qv;
using namespace qv::viewer;

namespace {

using P3 = std::array<double, 3>;

struct Primitive {
  GLenum mode;
  std::array<int, 3> colour;
  std::vector<P3> points;
};

// Keeps every Begin/End block with the last colour and its vertices through the model-view.
class ShapeRecorder : public RecordingGl {
 public:
  std::vector<Primitive> shapes;
  std::array<int, 3> colour{-1, -1, -1};
  void Begin(GLenum m) override {
    RecordingGl::Begin(m);
    shapes.push_back({m, colour, {}});
  }
  void Color3ub(unsigned char r, unsigned char g, unsigned char b) override {
    RecordingGl::Color3ub(r, g, b);
    colour = {r, g, b};
  }
  void Vertex3f(float x, float y, float z) override {
    RecordingGl::Vertex3f(x, y, z);
    add(x, y, z);
  }
  void Vertex3d(double x, double y, double z) override {
    RecordingGl::Vertex3d(x, y, z);
    add(x, y, z);
  }
  std::vector<std::array<float, 16>> listMatrices;  // the model-view at each display list call
  void CallList(unsigned l) override {
    RecordingGl::CallList(l);
    listMatrices.push_back(modelview());
  }
  std::vector<Primitive> of(GLenum mode) const {
    std::vector<Primitive> out;
    for (const auto& s : shapes)
      if (s.mode == mode) out.push_back(s);
    return out;
  }

 private:
  void add(double x, double y, double z) {
    const auto m = modelview();
    shapes.back().points.push_back({m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                                    m[2] * x + m[6] * y + m[10] * z + m[14]});
  }
};

P3 sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double len(const P3& a) { return std::sqrt(dot(a, a)); }
P3 cross(const P3& a, const P3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double angleDeg(const P3& a, const P3& b) { return std::acos(std::clamp(dot(a, b) / (len(a) * len(b)), -1.0, 1.0)) * 180 / M_PI; }
P3 pos(const CenterRecord* a) { return {a->x, a->y, a->z}; }
P3 add3(const P3& a, const P3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
P3 mul3(const P3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }

struct MarkerView {
  ShapeRecorder gl;
  ViewerGLX* v = nullptr;
  MoleculeRecord m{};
  MarkerView() {
    v = newGLX();
    clearGLX(v);
    v->molecules = initMolEntityPools();
    v->drawProc = OGLDrawModel;
    v->renderProcsProc = OpenGLStandardRenderProcs;
    SetupOpenGL(v, &gl);
    setGLXSize(v, 400, 300);
    initMolecule(&m, 1);
    m.mainStructure->display.model = kStyleBallSpoke;
  }
  CenterRecord* atom(int z, P3 p) {
    CenterRecord* a = insertAtom(&m, z == 8 ? "O" : z == 1 ? "H" : "C", z, 0, 0, p[0], p[1], p[2]);
    a->model = -1;
    return a;
  }
  // The marker alone, drawn in model coordinates.
  template <class F>
  void draw(F f) {
    gl.LoadIdentity();
    gl.shapes.clear();
    gl.listMatrices.clear();
    f();
  }
  ~MarkerView() {
    freeMolEntityPools(&v->molecules);
    TeardownOpenGL(v);
    FreeGLX(&v);
    freeMoleculeData(&m);
  }
};

const unsigned char kColour[3] = {237, 95, 237};

TEST(MarkerNoe, SpringIsAHelixAtTheMidpointTurnedFortyFiveDegreesOnceStretched) {
  struct Case {
    P3 a, b;
    double target, turn;  // degrees between the spring's axis and the line of the atoms
  };
  const Case cases[] = {{{0, 0, 0}, {3, 1, 0.5}, 5.0, 0},  {{0, 0, 0}, {3, 1, 0.5}, 3.0, 44.977},
                        {{1, 1, 4}, {1, 1, 0}, 4.5, 0},    {{1, 1, 4}, {1, 1, 0}, 3.9, 44.977}};
  for (const auto& k : cases) {
    MarkerView mv;
    CenterRecord* a = mv.atom(1, k.a);
    CenterRecord* b = mv.atom(1, k.b);
    ConstraintRecord* c = insertConstraint(&mv.m, 0, kConstraintDistance | kConstraintNoe, a, b, nullptr, nullptr, k.target,
                                      k.target, 0, 0);
    mv.draw([&] { OGLDrawNOE1Constraint(mv.v, c, kColour); });
    const auto springs = mv.gl.of(GL_TRIANGLE_STRIP);
    ASSERT_EQ(springs.size(), 1u);
    const auto& pts = springs[0].points;
    ASSERT_EQ(pts.size(), 200u);
    P3 axis = sub(pts[1], pts[0]);
    EXPECT_NEAR(len(axis), 0.1, 1e-5);
    axis = mul3(axis, 10);
    const P3 d = sub(k.a, k.b), mid = mul3(add3(k.a, k.b), 0.5);
    EXPECT_NEAR(angleDeg(axis, d), k.turn, 1e-3) << k.target;
    // Every vertex at the coil radius from the axis through the midpoint, from -0.4 to +0.4.
    const double radius = mv.v->tubeRadius + 0.08;
    for (size_t i = 0; i < pts.size(); ++i) {
      const P3 r = sub(pts[i], mid);
      const double along = dot(r, axis);
      EXPECT_NEAR(len(sub(r, mul3(axis, along))), radius, 1e-5);
      EXPECT_GE(along, -0.4 - 1e-5);
      EXPECT_LE(along, 0.4 + 1e-5);
    }
    EXPECT_NEAR(dot(sub(pts.front(), mid), axis), -0.4, 1e-5);
    EXPECT_NEAR(dot(sub(pts.back(), mid), axis), -0.4 + 99 * 0.007 + 0.1, 1e-4);
    // The atoms are joined by a plain line in the constraint's colour.
    const auto lines = mv.gl.of(GL_LINE_STRIP);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, (std::array<int, 3>{237, 95, 237}));
  }
}

TEST(MarkerArcs, AngleArcsSpanTheAngleInItsPlane) {
  // Vertex at (1, 2, 3); the arms are turned out of the axes' planes so the frame is tested.
  for (double deg : {30.0, 104.5, 120.0, 179.0}) {
    MarkerView mv;
    const P3 c{1, 2, 3};
    const double a = deg * M_PI / 180;
    const P3 u{0.6, 0.8, 0}, w{0, 0, 1};  // two orthogonal unit axes of the plane
    const P3 d1{c[0] + 1.2 * u[0], c[1] + 1.2 * u[1], c[2] + 1.2 * u[2]};
    const P3 d3{c[0] + 1.5 * (std::cos(a) * u[0] + std::sin(a) * w[0]), c[1] + 1.5 * (std::cos(a) * u[1] + std::sin(a) * w[1]),
                c[2] + 1.5 * (std::cos(a) * u[2] + std::sin(a) * w[2])};
    CenterRecord* p1 = mv.atom(1, d1);
    CenterRecord* p2 = mv.atom(8, c);
    CenterRecord* p3 = mv.atom(1, d3);
    ConstraintRecord* k = insertConstraint(&mv.m, 0, kConstraintAngle, p1, p2, p3, nullptr, deg, deg, 0, 0);
    const float r = OGLGetCenterDrawnRadius(mv.v, p2, kStyleBallSpoke, 0) + 0.1f;
    mv.draw([&] { OGLDrawAngleConstraint(mv.v, k, kColour); });
    const auto strips = mv.gl.of(GL_LINE_STRIP);
    ASSERT_EQ(strips.size(), 6u) << deg;  // two arms, the normal, three arcs
    EXPECT_NEAR(len(sub(strips[0].points[1], c)), r + 0.17, 1e-5);
    EXPECT_NEAR(angleDeg(sub(strips[0].points[1], c), sub(d1, c)), 0, 1e-3);
    EXPECT_NEAR(angleDeg(sub(strips[1].points[1], c), sub(d3, c)), 0, 1e-3);
    EXPECT_NEAR(angleDeg(sub(strips[2].points[0], c), cross(sub(d1, c), sub(d3, c))), 0, 1e-3);
    const float radii[3] = {r + 0.12f, r + 0.14f, r + 0.16f};
    for (int i = 0; i < 3; ++i) {
      const auto& arc = strips[size_t(3 + i)];
      ASSERT_EQ(arc.points.size(), size_t(kArcSlices + 1));
      EXPECT_EQ(arc.colour, (std::array<int, 3>{237, 95, 237}));
      // Every point at the arc's radius about the vertex, in the plane, between the arms.
      for (const auto& p : arc.points) {
        const P3 q = sub(p, c);
        EXPECT_NEAR(len(q), radii[i], 1e-5);
        EXPECT_NEAR(dot(q, cross(u, w)), 0, 1e-5);
        EXPECT_LE(angleDeg(q, sub(d1, c)) + angleDeg(q, sub(d3, c)), deg + 1e-3);
      }
      EXPECT_NEAR(angleDeg(sub(arc.points.front(), c), sub(d1, c)), 0, 1e-3);
      EXPECT_NEAR(angleDeg(sub(arc.points.back(), c), sub(d3, c)), 0, 1e-3);
    }
    const auto disks = mv.gl.of(GL_TRIANGLE_FAN);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].colour, (std::array<int, 3>{158, 63, 158}));  // two thirds
    EXPECT_NEAR(len(sub(disks[0].points[1], c)), r, 1e-5);
  }
}

TEST(MarkerArcs, CollinearArmsDrawNoArc) {
  MarkerView mv;
  CenterRecord* p1 = mv.atom(1, {-1, 0, 0});
  CenterRecord* p2 = mv.atom(6, {0, 0, 0});
  CenterRecord* p3 = mv.atom(1, {1, 0, 0});
  ConstraintRecord* k = insertConstraint(&mv.m, 0, kConstraintAngle, p1, p2, p3, nullptr, 180, 180, 0, 0);
  mv.draw([&] { OGLDrawAngleConstraint(mv.v, k, kColour); });
  EXPECT_EQ(mv.gl.of(GL_LINE_STRIP).size(), 2u);
  EXPECT_TRUE(mv.gl.of(GL_TRIANGLE_FAN).empty());
  for (const auto& s : mv.gl.shapes)
    for (const auto& p : s.points)
      for (double x : p) EXPECT_TRUE(std::isfinite(x));
}

// The dihedral of four points by the usual convention (positive clockwise looking from 2 to 3).
double dihedral(const P3& a, const P3& b, const P3& c, const P3& d) {
  const P3 b1 = sub(b, a), b2 = sub(c, b), b3 = sub(d, c);
  const P3 n1 = cross(b1, b2), n2 = cross(b2, b3);
  const P3 m = cross(n1, b2);
  return std::atan2(dot(m, n2) / len(b2), dot(n1, n2)) * 180 / M_PI;
}

TEST(MarkerArcs, DihedralArcRunsFromTheFirstArmToTheLast) {
  for (double deg : {60.0, -60.0, 150.0, -179.0, 5.0}) {
    MarkerView mv;
    const double a = deg * M_PI / 180;
    // Axis along (1, 1, 0)/sqrt 2 through (0.5, 0, 2); arms perpendicular to it.
    const P3 ax{M_SQRT1_2, M_SQRT1_2, 0}, e1{0, 0, 1}, e2 = cross(ax, e1);
    const P3 b{0.5, 0, 2}, c{b[0] + 1.5 * ax[0], b[1] + 1.5 * ax[1], b[2]};
    const P3 pa{b[0] + 1.0 * e1[0] - 0.4 * ax[0], b[1] + 1.0 * e1[1] - 0.4 * ax[1], b[2] + 1.0 * e1[2]};
    const P3 dir{std::cos(a) * e1[0] + std::sin(a) * e2[0], std::cos(a) * e1[1] + std::sin(a) * e2[1],
                 std::cos(a) * e1[2] + std::sin(a) * e2[2]};
    const P3 pd{c[0] + 1.1 * dir[0] + 0.3 * ax[0], c[1] + 1.1 * dir[1] + 0.3 * ax[1], c[2] + 1.1 * dir[2]};
    CenterRecord* q[4] = {mv.atom(1, pa), mv.atom(6, b), mv.atom(6, c), mv.atom(1, pd)};
    const double expected = dihedral(pa, b, c, pd);
    ASSERT_NEAR(std::fabs(expected), std::fabs(deg), 1e-6);
    ConstraintRecord* k = insertConstraint(&mv.m, 0, kConstraintDihedral, q[0], q[1], q[2], q[3], expected, expected, 0, 0);
    mv.draw([&] { OGLDrawDihedralConstraint(mv.v, k, kColour); });
    const auto strips = mv.gl.of(GL_LINE_STRIP);
    ASSERT_EQ(strips.size(), 8u) << deg;  // axis, two arms to the far atom, two short arms, three arcs
    const P3 mid{(b[0] + c[0]) / 2, (b[1] + c[1]) / 2, (b[2] + c[2]) / 2};
    const P3 s = sub(strips[3].points[1], mid), t = sub(strips[4].points[1], mid);
    EXPECT_NEAR(len(s), 0.4, 1e-5);
    EXPECT_NEAR(dot(s, ax), 0, 1e-5);
    EXPECT_NEAR(angleDeg(s, e1), 0, 1e-3);
    EXPECT_NEAR(angleDeg(t, dir), 0, 1e-3);
    const float radii[3] = {0.3f, 0.32f, 0.34f};
    for (int i = 0; i < 3; ++i) {
      const auto& arc = strips[size_t(5 + i)];
      ASSERT_EQ(arc.points.size(), size_t(kArcSlices + 1));
      EXPECT_NEAR(angleDeg(sub(arc.points.front(), mid), s), 0, 1e-3);
      EXPECT_NEAR(angleDeg(sub(arc.points.back(), mid), t), 0, 1e-3);
      // The arc takes the short way: its middle splits the dihedral in two.
      const P3 half = sub(arc.points[size_t(kArcSlices / 2)], mid);
      EXPECT_NEAR(len(half), radii[i], 1e-5);
      EXPECT_NEAR(angleDeg(half, s), std::fabs(deg) / 2, 1e-3);
      EXPECT_NEAR(dot(half, ax), 0, 1e-5);
    }
    const auto disks = mv.gl.of(GL_TRIANGLE_FAN);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_NEAR(len(sub(disks[0].points[1], mid)), 0.08, 1e-5);
  }
}

TEST(MarkerArcs, DihedralWithAnEndAtomOnTheAxisDrawsItsLinesOnly) {
  MarkerView mv;
  CenterRecord* q[4] = {mv.atom(1, {-1, 0, 0}), mv.atom(6, {0, 0, 0}), mv.atom(6, {1.5, 0, 0}), mv.atom(1, {2, 1, 0})};
  ConstraintRecord* k = insertConstraint(&mv.m, 0, kConstraintDihedral, q[0], q[1], q[2], q[3], 0, 0, 0, 0);
  mv.draw([&] { OGLDrawDihedralConstraint(mv.v, k, kColour); });
  EXPECT_EQ(mv.gl.of(GL_LINE_STRIP).size(), 3u);
  EXPECT_TRUE(mv.gl.of(GL_TRIANGLE_FAN).empty());
}

TEST(MarkerArcs, DistanceFinsSitAtTheMidpointAroundTheAxis) {
  MarkerView mv;
  const P3 a{0, 0, 0}, b{2, 2, 1};  // length 3
  CenterRecord* p = mv.atom(6, a);
  CenterRecord* q = mv.atom(6, b);
  ConstraintRecord* k = insertConstraint(&mv.m, 0, kConstraintDistance, p, q, nullptr, nullptr, 3, 3, 0, 0);
  mv.draw([&] { OGLDrawDistanceConstraint(mv.v, k, kColour); });
  const auto fins = mv.gl.of(GL_TRIANGLE_STRIP);
  ASSERT_EQ(fins.size(), 3u);
  const P3 axis{2.0 / 3, 2.0 / 3, 1.0 / 3}, mid{1, 1, 0.5};
  std::vector<P3> outward;
  for (const auto& f : fins) {
    ASSERT_EQ(f.points.size(), 4u);
    for (const auto& pt : f.points) {
      const P3 r = sub(pt, mid);
      const double along = dot(r, axis);
      const double radial = len(sub(r, {along * axis[0], along * axis[1], along * axis[2]}));
      EXPECT_NEAR(std::fabs(along), 0.105, 1e-5);
      EXPECT_TRUE(std::fabs(radial - 0.03) < 1e-5 || std::fabs(radial - 0.2) < 1e-5) << radial;
    }
    const P3 r = sub(f.points[2], mid);
    outward.push_back(sub(r, {dot(r, axis) * axis[0], dot(r, axis) * axis[1], dot(r, axis) * axis[2]}));
  }
  EXPECT_NEAR(angleDeg(outward[0], outward[1]), 120, 1e-3);
  EXPECT_NEAR(angleDeg(outward[1], outward[2]), 120, 1e-3);
}

// The derivative at the start of a drawn curve, by a second-order forward difference.
P3 startTangent(const std::vector<P3>& c) {
  P3 t;
  for (int k = 0; k < 3; ++k) t[size_t(k)] = (-3 * c[0][size_t(k)] + 4 * c[1][size_t(k)] - c[2][size_t(k)]) / (2 * 0.05);
  return t;
}

TEST(ReactionArrows, TangentsAreClampedAndTheHeadSitsOnTheTarget) {
  struct Case {
    double distance, tangent;
  };
  for (const Case& cs : {Case{10, 3.0}, Case{0.2, 0.5}, Case{2, 2}}) {
    MarkerView mv;
    CenterRecord* a = mv.atom(6, {0, 0, 0});
    CenterRecord* b = mv.atom(8, {cs.distance, 0, 0});
    TransitionRecord* t = NewTransition(&mv.m);
    t->source1 = a, t->sourceKind = 1;
    t->dest1 = b, t->destKind = 1;
    t->complete = 1;
    ViewedMolecule* view = addMoleculeView(mv.v, &mv.m);
    mv.draw([&] { OGLDrawTransitions(mv.v, view); });
    const auto curves = mv.gl.of(GL_LINE_STRIP);
    ASSERT_EQ(curves.size(), 1u);
    const auto& c = curves[0].points;
    ASSERT_EQ(c.size(), 21u);
    EXPECT_EQ(curves[0].colour, (std::array<int, 3>{50, 50, 200}));
    EXPECT_NEAR(len(sub(c.front(), pos(a))), 0, 1e-9);
    EXPECT_NEAR(len(startTangent(c)), cs.tangent, 0.03 * cs.tangent) << cs.distance;
    // The curve ends 0.2 beyond the target's ball; the head's tip is on the ball, its base on
    // the curve's end.
    const float r = OGLGetCenterDrawnRadius(mv.v, b, kStyleBallSpoke, 0);
    EXPECT_NEAR(len(sub(c.back(), pos(b))), r + 0.2, 1e-5);
    const auto fans = mv.gl.of(GL_TRIANGLE_FAN);
    ASSERT_EQ(fans.size(), 2u);
    EXPECT_NEAR(len(sub(fans[1].points[0], pos(b))), r, 1e-5);
    EXPECT_NEAR(len(sub(fans[0].points[0], c.back())), 0, 1e-5);
    freeTransitionList(&mv.m);
  }
}

TEST(ReactionArrows, IncompleteAndMarkedArrows) {
  MarkerView mv;
  CenterRecord* a = mv.atom(6, {0, 0, 0});
  CenterRecord* b = mv.atom(6, {1.5, 0, 0});
  CenterRecord* c = mv.atom(6, {1.5, 1.5, 0});
  TransitionRecord* open = NewTransition(&mv.m);
  open->source1 = a, open->sourceKind = 1;
  ViewedMolecule* view = addMoleculeView(mv.v, &mv.m);
  mv.draw([&] { OGLDrawTransitions(mv.v, view); });
  EXPECT_TRUE(mv.gl.shapes.empty());
  // Completed onto the gap between two atoms, and marked: the head's tip is the gap's middle.
  open->dest1 = b, open->dest2 = c, open->destKind = 1, open->complete = 1, open->marked = 1;
  mv.draw([&] { OGLDrawTransitions(mv.v, view); });
  const auto curves = mv.gl.of(GL_LINE_STRIP);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].colour, (std::array<int, 3>{160, 160, 0}));
  EXPECT_NEAR(len(sub(curves[0].points.back(), {1.5, 0.75, 0})), 0.2, 1e-5);
  const auto fans = mv.gl.of(GL_TRIANGLE_FAN);
  ASSERT_EQ(fans.size(), 2u);
  EXPECT_NEAR(len(sub(fans[1].points[0], {1.5, 0.75, 0})), 0, 1e-6);
  EXPECT_TRUE(mv.gl.nameStack.empty());
  freeTransitionList(&mv.m);
}

TEST(Dipole, ArrowRunsAlongTheVectorThroughTheChargeWeightedCentre) {
  MarkerView mv;
  // Water: the centre weighted by atomic numbers lies 8/10 of the way to the oxygen.
  mv.atom(8, {0, 0, 0.1173});
  mv.atom(1, {0, 0.7572, -0.4692});
  mv.atom(1, {0, -0.7572, -0.4692});
  double centre[3];
  ASSERT_TRUE(chargeWeightedCenter(&mv.m, centre));
  EXPECT_NEAR(centre[1], 0, 1e-12);
  EXPECT_NEAR(centre[2], (8 * 0.1173 - 2 * 0.4692) / 10, 1e-12);
  ViewedMolecule* view = addMoleculeView(mv.v, &mv.m);
  struct Case {
    P3 vector;
    bool drawn;
  };
  for (const Case& cs : {Case{{0.005, -0.008, 0.01}, false}, Case{{0.02, 0, 0}, true}, Case{{0, 0, -1.85}, true},
                         Case{{0.3, -1.2, 0.5}, true}}) {
    setViewerDipole(&view->dipole, cs.vector.data());
    mv.draw([&] { OGLDrawDipole(mv.v, view); });
    if (!cs.drawn) {
      EXPECT_TRUE(mv.gl.shapes.empty());
      continue;
    }
    const auto shaft = mv.gl.of(GL_LINE_STRIP);
    ASSERT_EQ(shaft.size(), 1u);
    const P3 tail = shaft[0].points[0], tip = shaft[0].points[1];
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(tip[size_t(k)] - tail[size_t(k)], cs.vector[size_t(k)], 1e-6);
      EXPECT_NEAR((tip[size_t(k)] + tail[size_t(k)]) / 2, centre[k], 1e-6);
    }
    const auto fans = mv.gl.of(GL_TRIANGLE_FAN);
    ASSERT_EQ(fans.size(), 2u);
    EXPECT_EQ(fans[0].colour, (std::array<int, 3>{160, 160, 0}));
    EXPECT_NEAR(len(sub(fans[1].points[0], tip)), 0, 1e-6);
    // The head's ring is 0.3125 of the half-length back from the tip.
    EXPECT_NEAR(len(sub(fans[0].points[0], tip)), 0.3125 * len(cs.vector) / 2, 1e-6);
  }
}

TEST(Dipole, SceneDrawsItOnlyWhenSwitchedOnAndAskedFor) {
  MarkerView mv;
  mv.atom(8, {0, 0, 0});
  mv.atom(1, {0, 0.76, -0.59});
  ViewedMolecule* view = addMoleculeView(mv.v, &mv.m);
  const double mu[3] = {0, 0, 2};
  setViewerDipole(&view->dipole, mu);
  auto yellowShafts = [&] {
    int n = 0;
    for (const auto& s : mv.gl.of(GL_LINE_STRIP))
      if (s.colour == std::array<int, 3>{200, 200, 0}) ++n;
    return n;
  };
  struct Case {
    int on, flags, drawn;
  };
  for (const Case& cs : {Case{1, kDisplayDipole, 1}, Case{0, kDisplayDipole, 0}, Case{1, 0, 0}, Case{1, kDisplayDipole | kDisplaySurfaces, 1}}) {
    view->dipole.on = cs.on;
    mv.v->displayFlags = cs.flags;
    mv.draw([&] { OGLDrawModel(mv.v); });
    EXPECT_EQ(yellowShafts(), cs.drawn) << cs.on << " " << cs.flags;
  }
}

}  // namespace

namespace {

TEST(Legend, LabelsOfLevelsAndOfTheRamp) {
  struct Case {
    int mode, levels;
    float max, min;
    std::vector<std::pair<int, std::string>> expected;
  };
  const std::vector<Case> cases = {
      // Nine levels between -40 and 40: the contour values, at the middle of each level's colours.
      {2, 9, 40, -40,
       {{14, "-35.556"}, {42, "-26.667"}, {70, "-17.778"}, {98, "-8.889"}, {126, "0.000"}, {154, "8.889"}, {182, "17.778"},
        {210, "26.667"}, {238, "35.556"}}},
      // The continuous ramp from 0 to 1 in five labels, a quarter of the table apart.
      {1, 5, 1, 0, {{0, "0.000"}, {64, "0.250"}, {128, "0.500"}, {192, "0.750"}}},
      // One level on a ramp labels its start (n - 1 steps would be none); no levels
      // give no ticks.
      {1, 1, 2, -2, {{0, "-2.000"}}},
      {2, 0, 1, 0, {}},
  };
  for (const Case& c : cases) {
    const auto labels = legendLabels(c.mode, c.levels, c.max, c.min);
    ASSERT_EQ(labels.size(), c.expected.size()) << c.mode << " " << c.levels;
    for (size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(labels[i].entry, c.expected[i].first);
      EXPECT_EQ(labels[i].text, c.expected[i].second);
    }
  }
  // Many levels never label past the range.
  const auto many = legendLabels(2, 255, 1, 0);
  ASSERT_EQ(many.size(), 255u);
  EXPECT_EQ(many.back().text, "0.998");
}

TEST(Legend, SitsAtTheSamePlaceInBothProjections) {
  // The legend's corner, projected to the window, lands on the same pixel either way.
  auto corner = [](int ortho) {
    MarkerView mv;
    mv.v->orthographic = ortho;
    mv.atom(6, {0, 0, 0});
    addMoleculeView(mv.v, &mv.m);
    resetProjection(mv.v);
    ViewerLegend lg;
    lg.on = 1, lg.x = 0.4f, lg.y = -0.1f, lg.size = 0.6f;
    mv.draw([&] { GLXDrawLegend(mv.v, lg, 1, 5, 1, 0, 1); });
    const auto strip = mv.gl.of(GL_TRIANGLE_STRIP);
    EXPECT_EQ(strip.size(), 1u);
    EXPECT_EQ(strip[0].points.size(), 512u);
    const auto pr = mv.gl.projection();
    std::vector<P3> win;
    for (const P3& p : {strip[0].points.front(), strip[0].points.back()}) {
      double c[4] = {0, 0, 0, 0};
      for (int r = 0; r < 4; ++r) c[r] = pr[size_t(r)] * p[0] + pr[size_t(4 + r)] * p[1] + pr[size_t(8 + r)] * p[2] + pr[size_t(12 + r)];
      win.push_back({c[0] / c[3], c[1] / c[3], c[2] / c[3]});
    }
    EXPECT_EQ(mv.gl.of(GL_LINES).size(), 1u);  // the selection's edges
    return win;
  };
  // Perspective measures the frustum at the near plane and draws 1 % behind it, so it is 1 %
  // smaller there.
  const auto persp = corner(0), ortho = corner(1);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(persp[i][0], ortho[i][0], 0.012) << i;
    EXPECT_NEAR(persp[i][1], ortho[i][1], 0.012) << i;
    EXPECT_GT(persp[i][2], -1);  // beyond the near plane
  }
  // The ramp is the legend's size in units of the window's height (2 in clip units), from
  // y - size / 2 upward.
  EXPECT_NEAR(ortho[1][1] - ortho[0][1], 2 * 0.6, 1e-4);
  EXPECT_NEAR(ortho[0][1], 2 * (-0.1 - 0.6 / 2), 1e-4);
  EXPECT_NEAR(persp[1][1] - persp[0][1], 2 * 0.6 / 1.01, 1e-4);
}

}  // namespace

namespace {

TEST(FrozenMarks, HangBelowTheAtomOnTheScreenAndFollowTheZoom) {
  // A turned and zoomed model-view: the mark's stem still points straight down the screen.
  struct Case {
    int style;
    float zoom;
  };
  for (const Case& c : {Case{kStyleBallSpoke, 1}, Case{kStyleTube, 2.5f}, Case{kStyleWire, 0.5f}, Case{kStyleHidden, 1}}) {
    MarkerView mv;
    mv.m.mainStructure->display.model = c.style;
    CenterRecord* a = mv.atom(8, {1, -2, 0.5});
    mv.atom(6, {0, 0, 0});
    a->flags |= kCenterFrozen;
    mv.draw([&] {
      mv.gl.Translatef(0, 0, -20);
      mv.gl.Scalef(c.zoom, c.zoom, c.zoom);
      mv.gl.Rotatef(50, 0.3f, 1, 0.2f);
      OGLDrawFrozens(mv.v, &mv.m);
    });
    const auto lines = mv.gl.of(GL_LINES);
    if (c.style == kStyleHidden) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    const auto& p = lines[0].points;
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(lines[0].colour, (std::array<int, 3>{237, 95, 237}));
    const float r = c.style == kStyleBallSpoke ? std::max(mv.v->ballSpokeRatio * a->vdwRadius, 0.15f)
                    : c.style == kStyleTube    ? mv.v->tubeRadius
                                               : 0.125f;
    // In eye space: the stem runs straight down from the atom, (0.5 + r) zoomed.
    const P3 stem = sub(p[1], p[0]);
    EXPECT_NEAR(stem[0], 0, 1e-5);
    EXPECT_NEAR(stem[2], 0, 1e-5);
    EXPECT_NEAR(stem[1], -(0.5 + r) * c.zoom, 1e-4);
    // Bars narrowing downwards, each centred on the stem.
    for (int k = 0; k < 4; ++k) {
      const P3 l = p[size_t(2 + 2 * k)], rr = p[size_t(3 + 2 * k)];
      EXPECT_NEAR((l[0] + rr[0]) / 2, p[0][0], 1e-5);
      EXPECT_NEAR(rr[0] - l[0], (0.4 - 0.1 * k) * c.zoom, 1e-4);
      EXPECT_NEAR(l[1] - p[0][1], -(0.1 * (k + 1) + r) * c.zoom, 1e-4);
    }
  }
}

}  // namespace

namespace {

TEST(PointsAndPlanes, PlaneDiscLiesInThePlaneOnTheCentroid) {
  MarkerView mv;
  // Four atoms in the plane x + y + z = 3, around (1, 1, 1).
  const P3 n{1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
  CenterRecord* atoms[4] = {mv.atom(6, {2, 1, 0}), mv.atom(6, {1, 2, 0}), mv.atom(6, {0, 1, 2}), mv.atom(6, {1, 0, 2})};
  PlaneRecord* pl = insertPlane(&mv.m, atoms, 4);
  ASSERT_NE(pl, nullptr);
  PointRecord* pt = insertPoint(&mv.m, atoms, 2);
  ASSERT_NE(pt, nullptr);
  pt->picked = 1;
  mv.draw([&] {
    GLXDrawPlanes(mv.v, &mv.m);
    GLXDrawPoints(mv.v, &mv.m);
  });
  // The filled disc and its outline: radius 0.25 in the plane, centred on the centroid.
  ASSERT_EQ(mv.gl.listMatrices.size(), 2u);
  for (const auto& m : mv.gl.listMatrices) {
    EXPECT_NEAR(m[12], 1, 1e-5);
    EXPECT_NEAR(m[13], 1, 1e-5);
    EXPECT_NEAR(m[14], 1, 1e-5);
    const P3 x{m[0], m[1], m[2]}, y{m[4], m[5], m[6]}, z{m[8], m[9], m[10]};
    EXPECT_NEAR(len(x), 0.25, 1e-5);
    EXPECT_NEAR(len(y), 0.25, 1e-5);
    EXPECT_NEAR(dot(x, n), 0, 1e-5);
    EXPECT_NEAR(dot(y, n), 0, 1e-5);
    EXPECT_NEAR(std::fabs(dot(z, n)), 0.25, 1e-5);
  }
  const auto lines = mv.gl.of(GL_LINE_STRIP);
  ASSERT_EQ(lines.size(), 4u);  // one to each anchor
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(len(sub(lines[size_t(k)].points[0], pos(atoms[k]))), 0, 1e-9);
    EXPECT_NEAR(len(sub(lines[size_t(k)].points[1], {1, 1, 1})), 0, 1e-9);
    EXPECT_EQ(lines[size_t(k)].colour, (std::array<int, 3>{237, 95, 237}));
  }
  // The point between the first two atoms, marked: a star in the marked colour.
  const auto star = mv.gl.of(GL_LINES);
  ASSERT_EQ(star.size(), 3u);
  for (const auto& s : star) {
    EXPECT_EQ(s.colour, (std::array<int, 3>{160, 160, 0}));
    EXPECT_NEAR(len(sub(mul3(add3(s.points[0], s.points[1]), 0.5), {1.5, 1.5, 0})), 0, 1e-6);
  }
}

}  // namespace

