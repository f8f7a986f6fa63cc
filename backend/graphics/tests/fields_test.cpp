/*
 * Checks normal estimation, interpolation and grid comparison on linear fields, where the right
 * answers can be worked out by hand. linearGrid builds a field with a constant gradient, and
 * points builds the places to sample it. estimateNormals, gridFromObject and localCorrelation
 * return a status and write their results into an object the caller passes, so the tests look at
 * both. Several objects are changed between calls, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qv/graphics/fields.h"

using namespace qv::graphics;

namespace {

GraphObject linearGrid(int nx, int ny, int nz, float a, float b, float c) {
  GraphObject g;
  g.form = kRegularGrid;
  g.valueType = kFloatValues;
  g.nx = nx;
  g.ny = ny;
  g.nz = nz;
  g.xMin = -1.0f;
  g.yMin = -0.5f;
  g.zMin = 0.25f;
  g.xStep = 0.5f;
  g.yStep = 0.25f;
  g.zStep = 0.5f;
  g.xMax = g.xMin + g.xStep * float(nx - 1);
  g.yMax = g.yMin + g.yStep * float(ny - 1);
  g.zMax = g.zMin + g.zStep * float(nz - 1);
  // Must come before the values: nothing else here sets pointCount, x, y or z, and the two lines
  // below read them.
  makeGridPoints(g, false);
  g.values.resize(size_t(g.pointCount));
  for (size_t i = 0; i < g.values.size(); ++i) g.values[i] = a * g.x[i] + b * g.y[i] + c * g.z[i];
  return g;
}

// Takes flat x, y, z triples, so the length must be a multiple of three. The values start at 0,
// which lets a test see whether a refused call wrote to them.
GraphObject points(std::vector<float> xyz) {
  GraphObject p;
  p.form = kPointSet;
  p.valueType = kFloatValues;
  p.pointCount = int(xyz.size() / 3);
  for (size_t i = 0; i < xyz.size(); i += 3) {
    p.x.push_back(xyz[i]);
    p.y.push_back(xyz[i + 1]);
    p.z.push_back(xyz[i + 2]);
  }
  p.values.assign(size_t(p.pointCount), 0.0f);
  return p;
}

}  // namespace

TEST(EstimatedNormals, LinearFieldIsExactAndSignFollowsTheValue) {
  // The gradient (1, -2, 2) has length 3, so the unit normal is (1/3, -2/3, 2/3) everywhere. The
  // first and third sample points are the grid's lowest and highest corners, where a neighbour is
  // missing on one side of each axis.
  GraphObject g = linearGrid(5, 6, 4, 1.0f, -2.0f, 2.0f);
  GraphRequest r;
  r.result = &g;
  r.value = 0.5f;
  GraphObject s = points({-1.0f, -0.5f, 0.25f, 0.1f, 0.2f, 0.9f, 1.0f, 0.75f, 1.75f, 0.3f, 0.0f, 1.0f});
  ASSERT_EQ(estimateNormals(r, s), 0);
  for (int i = 0; i < s.pointCount; ++i) {
    EXPECT_NEAR(s.normalX[size_t(i)], 1.0f / 3, 1e-6) << i;
    EXPECT_NEAR(s.normalY[size_t(i)], -2.0f / 3, 1e-6) << i;
    EXPECT_NEAR(s.normalZ[size_t(i)], 2.0f / 3, 1e-6) << i;
  }
  r.value = -0.5f;
  ASSERT_EQ(estimateNormals(r, s), 0);
  EXPECT_NEAR(s.normalX[1], -1.0f / 3, 1e-6);

  // A missing value gives one-sided differences beside it; a vertex with no valid corner gets none.
  g.values[size_t(2 + 5 * (2 + 6 * 1))] = std::numeric_limits<float>::quiet_NaN();
  r.value = 0.5f;
  GraphObject t = points({g.x[size_t(3 + 5 * (2 + 6 * 1))], g.y[size_t(3 + 5 * (2 + 6 * 1))],
                          g.z[size_t(3 + 5 * (2 + 6 * 1))]});
  ASSERT_EQ(estimateNormals(r, t), 0);
  EXPECT_NEAR(t.normalX[0], 1.0f / 3, 1e-5);
  GraphObject lone;
  lone = linearGrid(2, 2, 2, 1, 1, 1);
  for (float& v : lone.values) v = std::numeric_limits<float>::quiet_NaN();
  r.result = &lone;
  GraphObject u = points({-0.75f, -0.4f, 0.5f});
  ASSERT_EQ(estimateNormals(r, u), 0);
  EXPECT_TRUE(std::isnan(u.normalX[0]));
}

TEST(ValuesFromObject, InterpolationAndRefusals) {
  GraphicsRun run;
  GraphObject* src = run.objects.create();
  *src = linearGrid(4, 4, 4, 1.0f, 1.0f, 1.0f);
  src->label = "A";
  GraphRequest r;
  RequestTerm t;
  // Differs in case from the label "A": the lookup must still find the object.
  t.objectLabel = "a";
  r.terms.push_back(t);
  GraphObject on = points({src->x[5], src->y[5], src->z[5], src->x[21], src->y[21], src->z[21]});
  ASSERT_EQ(gridFromObject(run, r, 0, on), 0);
  EXPECT_NEAR(on.values[0], src->values[5], 1e-5);
  EXPECT_NEAR(on.values[1], src->values[21], 1e-5);
  GraphObject out = points({src->xMax + 1e-3f, 0.0f, 0.5f});
  EXPECT_EQ(gridFromObject(run, r, 0, out), 6);
  EXPECT_EQ(out.values[0], 0.0f);
  r.terms[0].objectLabel = "nosuch";
  EXPECT_EQ(gridFromObject(run, r, 0, on), 17);
  src->form = kPointSet;
  r.terms[0].objectLabel = "A";
  EXPECT_EQ(gridFromObject(run, r, 0, on), 3);
}

TEST(GridComparisons, LocalCorrelationAndPetke) {
  GraphObject a = linearGrid(3, 3, 3, 1.0f, 2.0f, 3.0f);
  GraphObject same = a;
  ASSERT_EQ(localCorrelation(&a, &same), 0);
  for (float v : a.values) EXPECT_NEAR(v, 1.0f, 1e-5);
  // The first call replaced a's values with correlations, so the negated case needs a new grid.
  GraphObject b = linearGrid(3, 3, 3, 1.0f, 2.0f, 3.0f);
  GraphObject neg = b;
  for (float& v : neg.values) v = -v;
  ASSERT_EQ(localCorrelation(&b, &neg), 0);
  for (float v : b.values) EXPECT_NEAR(v, -1.0f, 1e-5);
  GraphObject flat = linearGrid(3, 3, 3, 0, 0, 0);
  GraphObject c = linearGrid(3, 3, 3, 1, 1, 1);
  ASSERT_EQ(localCorrelation(&c, &flat), 0);
  for (float v : c.values) EXPECT_EQ(v, -1.0f);
  GraphObject moved = linearGrid(3, 3, 3, 1, 1, 1);
  // xMax is exactly 0 here (-1 + 0.5 * 2), so the tiny shift is not rounded away and the grids no
  // longer match.
  moved.xMax += 1e-6f;
  EXPECT_EQ(localCorrelation(&c, &moved), 3);

  const float x[] = {2.0f, 2.0f, 3.0f, 0.0f};
  const float y[] = {2.0f, -1.0f, 6.0f, 0.0f};
  float p[4];
  // The expected results fit x * y over the larger square: 3 * 6 / 36 is 0.5, 2 * -1 / 4 is
  // negative, and 0 / 0 is NaN.
  petkeKernel(4, x, y, p);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_LT(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.5f);
  EXPECT_TRUE(std::isnan(p[3]));
}
