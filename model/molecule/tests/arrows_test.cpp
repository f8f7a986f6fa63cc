// Reaction arrow geometry: connection directions that avoid bonds, bend lengths, the drawn set.
#include <cmath>

#include "model_fixture.h"
#include "qv/molecule/arrows.h"

using qv::molecule::CenterRecord;
using qv::molecule::TransitionArrowGeometry;
using qv::molecule::TransitionRecord;
using qv::molecule::Vec3;
using qv::molecule::arrowHeadRim;

using namespace qv;

namespace {

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double len(const Vec3& a) { return std::sqrt(dot(a, a)); }

// a sits at the origin with its one bond along +x, so out[0] is the part of the result along that
// bond. lone has no bonds at all.
TEST(ArrowGeometry, ConnectionsAvoidBonds) {
  EmptyMolecule w;
  CenterRecord* a = insertAtom(&w.m, nullptr, 6, 4, 0, 0, 0, 0);
  CenterRecord* b = insertAtom(&w.m, nullptr, 8, 4, 0, 1.2, 0, 0);
  CenterRecord* lone = insertAtom(&w.m, nullptr, 7, 4, 0, 0, 5, 0);
  insertLink(&w.m, a, b, 1);
  Vec3 out;
  // The return value separates two ways of getting a direction. 0 means the wanted direction, or
  // what is left of it, was used; 1 means nothing usable was left and a sideways one was chosen.
  // In the second case (0.707, 0.707, 0) loses its x part and is scaled back to length 1, which
  // gives out[0] = 0.
  const struct {
    Vec3 direction;
    int result;
    double alongBond;  // out . bond axis
  } atomCases[] = {
      {{1, 0, 0}, 1, 0.0},                                     // straight along the bond: sideways
      {{std::sqrt(0.5), std::sqrt(0.5), 0}, 0, 0.0},           // off the bond: its perpendicular part
      {{-1, 0, 0}, 0, -1.0},                                   // away from the bond: straight back
  };
  for (const auto& c : atomCases) {
    EXPECT_EQ(GetCenterConnection(a, c.direction, out), c.result);
    EXPECT_NEAR(out[0], c.alongBond, 1e-12);
    EXPECT_NEAR(len(out), 1, 1e-12);
  }
  EXPECT_EQ(GetCenterConnection(lone, Vec3{0, 0, 1}, out), 0);
  EXPECT_EQ(out, (Vec3{0, 0, 1})) << "no bonds: the direction itself";
  // A bond across the arrow's line: half a sideways step is added.
  EXPECT_EQ(GetLinkConnection(a, b, Vec3{0, 1, 0}, out), 1);
  // The wanted unit vector plus half a unit vector at right angles has length sqrt(1 + 0.25).
  // After scaling to length 1 its part along the wanted direction is 1 / 1.118 = 0.894.
  EXPECT_NEAR(dot(out, Vec3{0, 1, 0}), 1 / std::sqrt(1.25), 1e-12);
  EXPECT_EQ(GetLinkConnection(a, b, Vec3{1, 0, 0}, out), 1);
  EXPECT_NEAR(out[0], 0, 1e-12);
  // Taking the bond's x part out of (0.6, 0.8, 0) leaves (0, 0.8, 0), which becomes (0, 1, 0).
  EXPECT_EQ(GetLinkConnection(a, b, Vec3{0.6, 0.8, 0}, out), 0);
  EXPECT_NEAR(out[1], 1, 1e-12);
  EXPECT_EQ(GetGapConnection(a, b, Vec3{0.6, 0.8, 0}, out), 0);
  EXPECT_EQ(GetGapConnection(a, b, Vec3{-1, 0, 0}, out), 1);
}

TEST(ArrowGeometry, BendLengthAndWhatIsDrawn) {
  const struct {
    // The three pairs fit a bend equal to the distance but held between 0.5 and 3, with one case
    // above, one inside and one below that range.
    double distance, bend;
  } cases[] = {{5, 3}, {2, 2}, {0.3, 0.5}};
  for (const auto& c : cases) {
    EmptyMolecule w;
    CenterRecord* s = insertAtom(&w.m, nullptr, 6, 4, 0, 0, 0, 0);
    CenterRecord* d = insertAtom(&w.m, nullptr, 6, 4, 0, c.distance, 0, 0);
    TransitionRecord* t = NewTransition(&w.m);
    t->source1 = s, t->sourceKind = 1, t->dest1 = d, t->destKind = 1, t->complete = 1, t->marked = 1;
    // This arrow has a source but no destination, and complete stays unset, so it must not add a
    // second entry to the drawn set.
    TransitionRecord* half = NewTransition(&w.m);
    half->source1 = s, half->sourceKind = 1;
    const auto arrows = transitionArrows(&w.m);
    ASSERT_EQ(arrows.size(), 1u) << "incomplete arrows are not drawn";
    const TransitionArrowGeometry& g = arrows[0];
    EXPECT_EQ(g.colour[0], 160);
    EXPECT_EQ(g.colour[2], 0);
    ASSERT_EQ(g.curve.size(), 21u);
    EXPECT_EQ(g.curve[0], (Vec3{0, 0, 0}));
    // The start tangent has the bend length: P'(0) = o, from three points of the curve.
    Vec3 tangent;
    // Twenty-one points make steps of 0.05 in the curve's parameter, so the one-sided difference
    // (4 P1 - P2 - 3 P0) is divided by twice the step, 0.1. It is exact only up to a quadratic,
    // hence the wide tolerance below.
    for (int k = 0; k < 3; ++k) tangent[k] = (4 * g.curve[1][k] - g.curve[2][k] - 3 * g.curve[0][k]) / 0.1;
    EXPECT_NEAR(len(tangent), c.bend, 0.05) << c.distance;
    // The gap of 0.325 is not shortened for close atoms. At distance 0.3 the curve ends at x =
    // -0.025, just behind its own source.
    EXPECT_NEAR(g.curve[20][0], c.distance - 0.325, 1e-9) << "ends short of the atom";
    t->marked = 0;
    EXPECT_EQ(transitionArrows(&w.m)[0].colour[2], 200);
  }
  const auto rim = arrowHeadRim();
  ASSERT_EQ(rim.size(), 13u);
  // The ring is closed by repeating its first point, so 13 points are 12 steps. The comparison is
  // exact: a last point worked out from a full turn could differ by rounding.
  EXPECT_EQ(rim.front(), rim.back());
  EXPECT_DOUBLE_EQ(std::hypot(rim[3][0], rim[3][1]), 0.09375);
}

}  // namespace
