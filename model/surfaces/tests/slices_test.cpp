/*
 * Tests the slice functions at three levels: single functions against recorded reference numbers,
 * the grid pipeline, and switching an entity's slice on and off. In the pipeline buildSliceGrid
 * makes the points, sampleSlice looks each one up in a volume through the placement matrix, and
 * colour indexes follow from the values and the range. One small analytic volume, made by
 * referenceGrid, supplies the data, and trilinearValue, itself checked against the recorded
 * numbers, then serves as the expected answer for sampled and picked values.
 */
#include "qv/surfaces/slices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "qv/surfaces/isobuild.h"
#include "qv/surfaces/meshfile.h"

namespace qv::surfaces {
namespace {

// The lines of tests/reference/surfaces/app_iso_slices.txt (app_iso_slices.py), by first word.
std::multimap<std::string, std::vector<double>> reference() {
  // A multimap, because the word "trilinear" heads many lines; the other words are looked up with
  // find, which gives the first line of that word.
  std::multimap<std::string, std::vector<double>> lines;
  std::ifstream in(std::string(QV_SURFACE_REFERENCE) + "/app_iso_slices.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::vector<double> v;
    // Reading stops at the end of the line or at the first word that is not a number.
    for (double x; words >> x;) v.push_back(x);
    lines.emplace(key, v);
  }
  EXPECT_FALSE(lines.empty());
  return lines;
}

// A grid of 7 by 6 by 5 points, 210 values, with i running fastest: point (i, j, k) is value i + 7
// * (j + 6 * k). The extremes are not worked out here, so a test that needs them calls
// volumeExtremes.
Volume referenceGrid() {
  Volume g;
  g.divisions[0] = 7, g.divisions[1] = 6, g.divisions[2] = 5;
  g.origin[0] = -1, g.origin[1] = -0.5f, g.origin[2] = 0.25f;
  g.step = 0.4f;
  // Seven points span six steps, so the far x is -1 + 6 * 0.4 = 1.4.
  for (int a = 0; a < 3; ++a) g.farCorner[a] = g.origin[a] + float(g.divisions[a] - 1) * g.step;
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 7; ++i) g.values.push_back(float(std::sin(0.7 * i) + std::cos(0.3 * j) * k * 0.5 + 0.1 * i * j));
  return g;
}

TEST(Slices, TrilinearValuesMatchTheReferenceInterpolator) {
  const Volume g = referenceGrid();
  int checked = 0;
  const auto ref = reference();
  for (auto [it, end] = ref.equal_range("trilinear"); it != end; ++it, ++checked) {
    const auto& v = it->second;
    const float p[3] = {float(v[0]), float(v[1]), float(v[2])};
    // The relative part of the tolerance covers large values, the fixed part values near zero.
    EXPECT_NEAR(trilinearValue(g, p), v[3], 1e-6 * std::fabs(v[3]) + 2e-6) << v[0] << " " << v[1] << " " << v[2];
  }
  // Without this count the test would pass when the reference holds no "trilinear" lines.
  EXPECT_GT(checked, 20);
  // Just outside the far face: missing.
  const float outside[3] = {g.farCorner[0] * 1.001f, 0, 1};
  // Only x is out of range, at about 1.4014 against 1.4; y = 0 and z = 1 lie within the box.
  EXPECT_TRUE(std::isnan(trilinearValue(g, outside)));
}

// The size is asserted before any element is read; a wrong size ends this function but not the
// calling test.
void expectMatrix(const float* got, const std::vector<double>& want, double tol = 1e-5) {
  ASSERT_EQ(want.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
}

TEST(Slices, TurningMovingAndScalingFollowTheView) {
  auto ref = reference();
  // The "view" line holds 23 numbers: translation at 0 to 2, scale at 3, rotation at 4 to 19 and
  // centre at 20 to 22.
  const auto& viewLine = ref.find("view")->second;
  SliceView view;
  for (int a = 0; a < 3; ++a) view.translation[a] = float(viewLine[a]);
  view.scale = float(viewLine[3]);
  for (int i = 0; i < 16; ++i) view.rotation[i] = float(viewLine[4 + i]);
  for (int a = 0; a < 3; ++a) view.centre[a] = viewLine[20 + a];
  float start[16], turn[16];
  for (int i = 0; i < 16; ++i) start[i] = float(ref.find("placement")->second[i]), turn[i] = float(ref.find("turn")->second[i]);

  float p[16];
  // The slice functions change the matrix in place and each reference result begins from the same
  // placement, so p is reset before each call.
  std::copy(start, start + 16, p);
  sliceRotate(turn, p, view);
  expectMatrix(p, ref.find("rotated")->second);
  std::copy(start, start + 16, p);
  sliceTrans('x', 0.3f, p, view);
  expectMatrix(p, ref.find("moved_x")->second);
  std::copy(start, start + 16, p);
  sliceTrans('y', -0.6f, p, view);
  expectMatrix(p, ref.find("moved_y")->second);
  std::copy(start, start + 16, p);
  // For 'z' the amount is a scale factor, not a distance: 1.5 enlarges and 1 leaves the matrix
  // alone.
  sliceTrans('z', 1.5f, p, view);
  expectMatrix(p, ref.find("scaled")->second);
  // Scaling by 1 changes nothing.
  std::copy(start, start + 16, p);
  sliceTrans('z', 1.0f, p, view);
  std::vector<double> same(start, start + 16);
  expectMatrix(p, same);
}

TEST(Slices, PlaneGridPlacementAndFrame) {
  SliceGrid s;
  buildSliceGrid(s);
  ASSERT_TRUE(s.complete());
  // Slice point (1, 1, 0) lands at (0, 2, -2); the normal (0, 0, 1) at +x.
  const float* last = &s.points[3 * (60 * 60 - 1)];
  EXPECT_FLOAT_EQ(last[0], 1);
  EXPECT_FLOAT_EQ(last[1], 1);
  EXPECT_FLOAT_EQ(last[2], 0);
  const float* m = s.placement->matrix;
  // The matrix is stored by columns, so x of the mapped point (1, 1, 0) is m[0] + m[4] + m[12];
  // the third column, from m[8], is the image of the normal.
  EXPECT_FLOAT_EQ(m[0] + m[4] + m[12], 0);
  EXPECT_FLOAT_EQ(m[1] + m[5] + m[13], 2);
  EXPECT_FLOAT_EQ(m[2] + m[6] + m[14], -2);
  EXPECT_FLOAT_EQ(m[8], 2);
  // Index 256 marks a point without a value, which is the state of a grid that has been built but
  // not sampled.
  for (int32_t c : s.colourIndex) ASSERT_EQ(c, 256);
  // The lengths of the frame's line strips, ended by 0. They add up to 2 * (10 + 4 * 4) = 52
  // vertices of three floats.
  EXPECT_EQ(s.frameStrips, (std::vector<int32_t>{10, 4, 4, 4, 4, 10, 4, 4, 4, 4, 0}));
  EXPECT_EQ(s.frameVertices.size(), 3u * 52);

  SliceGrid layered;
  layered.layers = 3;
  buildSliceGrid(layered);
  // Ten strips for each of three layers and a single closing 0.
  EXPECT_EQ(layered.frameStrips.size(), 31u);
  EXPECT_EQ(layered.frameStrips.back(), 0);
  // Layers follow one another in blocks of 3600 points, here at z = -1, 0 and 1.
  for (int l = 0; l < 3; ++l) EXPECT_FLOAT_EQ(layered.points[3 * size_t(l) * 3600 + 2], float(l - 1));

  SliceGrid sphere, cylinder;
  sphere.shape = kSliceSphere, cylinder.shape = kSliceCylinder;
  buildSliceGrid(sphere);
  buildSliceGrid(cylinder);
  ASSERT_TRUE(sphere.complete() && cylinder.complete());
  EXPECT_EQ(sphere.frameStrips.size(), 13u);
  EXPECT_EQ(cylinder.frameStrips.size(), 9u);
  for (size_t i = 0; i < 3600; i += 97) {
    const float* p = &sphere.points[3 * i];
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f);
    const float* q = &cylinder.points[3 * i];
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1], 1.0f, 1e-5f);
    EXPECT_LE(std::fabs(q[2]), 1.0f + 1e-6f);
  }
}

TEST(Slices, ColourIndexes) {
  struct Case {
    float low, high, value;
    int index;
  };
  // The range maps onto 0 to 255 and values beyond it are clamped; the middle of -1 to 1 gives
  // 127, as 127.5 loses its fraction. A reversed range reverses the indexes. An empty range gives
  // 128 even for a missing value, so that case takes precedence over 256.
  const Case cases[] = {{-1, 1, -1, 0},  {-1, 1, 0, 127}, {-1, 1, 1, 255},   {-1, 1, 2, 255},
                        {-1, 1, -5, 0},  {1, -1, 1, 0},   {1, -1, -1, 255},  {0, 0, 3, 128},
                        {0, 0, noValue(), 128}, {-1, 1, noValue(), 256}};
  for (const Case& c : cases) {
    SliceGrid s;
    s.values = {c.value};
    s.rangeLow = c.low, s.rangeHigh = c.high;
    colourSlice(s);
    EXPECT_EQ(s.colourIndex[0], c.index) << c.low << " " << c.high << " " << c.value;
  }
}

TEST(Slices, SamplingAndPickedValues) {
  const Volume g = referenceGrid();
  SliceGrid s;
  // Place the square over the grid: (x, y, z) -> (0.6 + 0.8x, 0.5 + 0.7y, 1.0).
  const float place[16] = {0.8f, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0, 1, 0, 0.6f, 0.5f, 1.0f, 1};
  // The placement and range are set before the grid is built, and the checks below hold only if
  // buildSliceGrid leaves both alone.
  std::copy(place, place + 16, s.placement->matrix);
  s.rangeLow = -1, s.rangeHigh = 2;
  sampleSlice(s, &g);  // no arrays yet: nothing
  EXPECT_TRUE(s.values.empty());
  buildSliceGrid(s);
  sampleSlice(s, &g);
  for (size_t i = 0; i < s.values.size(); i += 131) {
    const float* p = &s.points[3 * i];
    const float at[3] = {0.6f + 0.8f * p[0], 0.5f + 0.7f * p[1], 1.0f};
    EXPECT_FLOAT_EQ(s.values[i], trilinearValue(g, at));
    EXPECT_LT(s.colourIndex[i], 256);
  }
  // A ray straight down through the cell at grid point q hits its triangle at the ray's point.
  const int64_t q = 61 * 20;
  const float* p = &s.points[3 * q];
  // The ray is given in the slice's own coordinates, before placement, and the small offsets keep
  // it off the grid point itself.
  const float nearPoint[3] = {p[0] + 0.01f, p[1] + 0.02f, 5}, farPoint[3] = {p[0] + 0.01f, p[1] + 0.02f, -5};
  float point[3], above[3], value = 0;
  ASSERT_TRUE(evaluatePickedSlice(s, 2 * q, nearPoint, farPoint, point, above, value));
  EXPECT_NEAR(point[2], 0, 1e-6);
  EXPECT_NEAR(above[2], 1, 1e-6);  // toward the viewer
  // The hit point is also in slice coordinates and must go through the placement before the volume
  // can be asked.
  const float at[3] = {0.6f + 0.8f * point[0], 0.5f + 0.7f * point[1], 1.0f};
  EXPECT_NEAR(value, trilinearValue(g, at), 2e-3);
  EXPECT_FALSE(evaluatePickedSlice(s, -1, nearPoint, farPoint, point, above, value));
  // Two triangles for each of 3600 points make 7200 the first number past the end.
  EXPECT_FALSE(evaluatePickedSlice(s, 2 * 3600, nearPoint, farPoint, point, above, value));
}

TEST(Slices, TriangleValues) {
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  const float mid[3] = {0.25f, 0.25f, 0}, beyond[3] = {2, 2, 0};
  // The weights of a, b and c are 0.5, 0.25 and 0.25, so the value is 0 + 1 + 2 = 3.
  EXPECT_FLOAT_EQ(triangleValue(mid, a, b, c, 0, 4, 8), 3);
  // Unclamped, the weights -3, 2 and 2 would give 24; the result is held to the largest corner
  // value.
  EXPECT_FLOAT_EQ(triangleValue(beyond, a, b, c, 0, 4, 8), 8);  // clamped
  // In a plane x = 1 the yz determinant is used.
  const float ya[3] = {1, 0, 0}, yb[3] = {1, 1, 0}, yc[3] = {1, 0, 1}, yp[3] = {1, 0.5f, 0.25f};
  EXPECT_FLOAT_EQ(triangleValue(yp, ya, yb, yc, 0, 2, 4), 2);
  // Degenerate: the mean, not clamped.
  EXPECT_FLOAT_EQ(triangleValue(mid, a, a, a, 1, 2, 6), 3);
}


// Switching a slice on takes its range from PVAL= or else from the volume, samples the grid of its
// shape and holds one use of the volume until it is switched off; a slice without its loaded
// volume stays as it was.
TEST(Slices, ShowingAndReleasingASlice) {
  struct Case {
    const char* description;
    int shape;
    float low, high;
  };
  const Volume reference = referenceGrid();
  float gridLow = reference.values[0], gridHigh = reference.values[0];
  for (float v : reference.values) gridLow = std::min(gridLow, v), gridHigh = std::max(gridHigh, v);
  const Case cases[] = {
      {"TYPE=slice~PROP=density~", kSlicePlane, gridLow, gridHigh},
      {"TYPE=slice~PROP=density~PVAL=-0.5@1.25~", kSlicePlane, -0.5f, 1.25f},
      {"TYPE=slice~PROP=density~", kSliceSphere, gridLow, gridHigh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    SurfaceSet set;
    Entity* e = addEntity(set, c.description, {"slice=density", "volume=density"});
    ASSERT_TRUE(e && e->kind == kSlice && e->hosts.size() == 2);
    Slice& slice = *e->hosts[0].slice;
    slice.grid.shape = c.shape;
    EXPECT_FALSE(showSlice(*e));  // the volume is not loaded
    EXPECT_FALSE(slice.grid.complete());
    Volume& v = *e->hosts[1].volume;
    // Assigning the reference grid replaces the whole volume, including its request, so that is
    // saved and put back.
    const std::string request = v.request;
    v = reference;
    v.request = request;
    // Must follow the assignment: a slice without PVAL= takes its range from these extremes.
    volumeExtremes(v);
    v.useCount = 2;  // the slice's use and another holder's
    slice.volume = &v;
    ASSERT_TRUE(showSlice(*e));
    EXPECT_EQ(e->displayState, 1);
    EXPECT_EQ(e->mapState, 1);
    EXPECT_TRUE(slice.grid.complete());
    EXPECT_FLOAT_EQ(slice.grid.rangeLow, c.low);
    EXPECT_FLOAT_EQ(slice.grid.rangeHigh, c.high);
    // The default placement (2z, 2y, -2x) crosses the grid's box: some points have values.
    int64_t sampled = 0;
    for (size_t i = 0; i < slice.grid.values.size(); ++i) {
      const float* p = &slice.grid.points[3 * i];
      const float at[3] = {2 * p[2], 2 * p[1], -2 * p[0]};
      const float expected = trilinearValue(v, at);
      // A missing value is a NaN, which equals nothing, so it needs its own check.
      if (isNoValue(expected)) {
        EXPECT_TRUE(isNoValue(slice.grid.values[i]));
        EXPECT_EQ(slice.grid.colourIndex[i], 256);
        continue;
      }
      ++sampled;
      EXPECT_FLOAT_EQ(slice.grid.values[i], expected);
    }
    // Ensures that the loop compared real values and did not meet missing ones alone.
    EXPECT_GT(sampled, 0);
    EXPECT_EQ(sliceOwner(set, &slice), e);
    releaseSlice(slice);
    EXPECT_FALSE(slice.grid.complete());
    EXPECT_EQ(slice.volume, nullptr);
    EXPECT_EQ(v.useCount, 1);
    EXPECT_FALSE(v.values.empty());  // the other holder keeps the grid
    // Attaching the volume again without raising the count makes this release the last one, from 1
    // to 0.
    slice.volume = &v;
    releaseSlice(slice);
    EXPECT_EQ(v.useCount, 0);
    EXPECT_TRUE(v.values.empty());  // the last holder frees it
    EXPECT_EQ(slice.grid.placement->matrix[2], -2.0f);  // the placement stays
  }
}

TEST(Slices, EvaluationTexts) {
  // Four decimals, rounded or filled with zeros; a missing value becomes a single space.
  EXPECT_EQ(evaluationText(0.0321987f), "0.0322");
  EXPECT_EQ(evaluationText(-12.5f), "-12.5000");
  EXPECT_EQ(evaluationText(noValue()), " ");
  EXPECT_EQ(evaluationText(std::nanf("")), " ");
}

}  // namespace
}  // namespace qv::surfaces
