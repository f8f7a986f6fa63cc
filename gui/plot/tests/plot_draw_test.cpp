#include "qv/plot/plot_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plot_fixture.h"

using namespace qv::plot;

namespace {

// Keeps each vertex in eye coordinates with the primitive it belongs to and the names above it.
struct Vertex {
  double x, y, z;
  int primitive;
  std::vector<unsigned> names;
};

class EyeRecorder : public qv::gl::RecordingGl {
 public:
  std::vector<Vertex> vertices;
  int primitives = 0;
  std::vector<float> stipples;
  void Begin(GLenum mode) override {
    ++primitives;
    RecordingGl::Begin(mode);
  }
  void Vertex3d(double x, double y, double z) override {
    const auto m = modelview();
    vertices.push_back({m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                        m[2] * x + m[6] * y + m[10] * z + m[14], primitives, nameStack});
    RecordingGl::Vertex3d(x, y, z);
  }
  std::vector<Vertex> under(unsigned kind) const {
    std::vector<Vertex> out;
    for (const auto& v : vertices)
      if (!v.names.empty() && v.names[0] == kind) out.push_back(v);
    return out;
  }
};

void fill(PlotVector* v, std::initializer_list<double> values) {
  PlotVectorDataNew(v, static_cast<int>(values.size()));
  std::copy(values.begin(), values.end(), v->values);
}

PlotDrawContext contextFor(EyeRecorder& gl) {
  PlotDrawContext c;
  c.gl = &gl;
  c.eyeDistance = 10;
  c.sphereList = 77;
  c.name = [](int kind, void* record) { return static_cast<unsigned>(kind) + (record ? 1u : 0u); };
  return c;
}

// A plot with unit placement whose numbers are set here rather than loaded.
NPlot* plainPlot(qvtest::PlotList& list) {
  NPlot* p = PlotAdd(list.get());
  for (int i = 0; i < 16; ++i) p->placement[i] = i % 5 == 0 ? 1.0 : 0.0;
  p->dirty = 0;
  return p;
}

}  // namespace

TEST(PlotDrawing, SpectrumBandsPeakAtTheirMappedPositions) {
  qvtest::PlotList list;
  NPlot* p = plainPlot(list);
  p->xAxis->length = 7.5;
  p->xAxis->userFrom = 500, p->xAxis->userTo = 4000;
  PlotCurve* c = qvtest::addCurve(p, "IR_INTENS");
  c->fitKind = kFitLorentzian;
  c->fullWidthHalfHeight = 20;
  c->markerType = 0;
  fill(&p->xAxis->data, {1210, 1750, 3020});
  fill(&c->axis->data, {40, 100, 25});
  PlotAxisSetLimits(p->xAxis);
  PlotAxisSetLimits(c->axis);
  p->dirty = 0;
  EyeRecorder gl;
  PlotDraw(contextFor(gl), p);
  const auto line = gl.under(kPlotPickCurveLine);
  ASSERT_EQ(line.size(), static_cast<size_t>(kSpectrumSamples));
  for (const auto& v : line) {
    EXPECT_EQ(v.names.size(), 3u);
    EXPECT_EQ(v.names[2], 0u);
    EXPECT_DOUBLE_EQ(v.z, -10);
  }
  // Each band's local maximum lies within one sample of its mapped wavenumber.
  const double step = 7.45 / (kSpectrumSamples - 1);
  for (double band : {1210.0, 1750.0, 3020.0}) {
    const double at = PlotAxisMapValue(p->xAxis, band);
    const auto best = std::max_element(line.begin(), line.end(), [&](const Vertex& a, const Vertex& b) {
      const double wa = std::fabs(a.x - at) < 0.05 ? a.y : -1e9, wb = std::fabs(b.x - at) < 0.05 ? b.y : -1e9;
      return wa < wb;
    });
    EXPECT_NEAR(best->x, at, step) << band;
  }
  // A second drawing of the clean plot draws the same vertices.
  EyeRecorder again;
  PlotDraw(contextFor(again), p);
  const auto line2 = again.under(kPlotPickCurveLine);
  ASSERT_EQ(line2.size(), line.size());
  for (size_t i = 0; i < line.size(); ++i) EXPECT_EQ(line2[i].y, line[i].y);
  // Changing the width is seen at once.
  c->fullWidthHalfHeight = 60;
  EyeRecorder wider;
  PlotDraw(contextFor(wider), p);
  EXPECT_NE(wider.under(kPlotPickCurveLine)[2000].y, line[2000].y);
}

TEST(PlotDrawing, PlotWithoutCurvesDrawsItsAxisAndGridOnly) {
  qvtest::PlotList list;
  NPlot* p = plainPlot(list);
  fill(&p->xAxis->data, {1, 2, 3});
  PlotAxisSetLimits(p->xAxis);
  EyeRecorder gl;
  PlotDraw(contextFor(gl), p);
  EXPECT_TRUE(gl.under(kPlotPickCurveLine).empty());
  const auto axes = gl.under(kPlotPickPlot);
  ASSERT_FALSE(axes.empty());
  // Axis line at y = -1; the grid from just above it to the plot's height of 2.
  EXPECT_DOUBLE_EQ(axes[0].y, -1);
  EXPECT_NEAR(axes[0].x, -1.25, 1e-12);
  double top = -1e9;
  for (const auto& v : axes) top = std::max(top, v.y);
  EXPECT_NEAR(top, 1 - 0.025, 1e-6);
  EXPECT_EQ(gl.count("glLineStipple"), 2);
  // Axis, 6 ticks and 6 grid lines (0 to 1 by 0.2): no frame line.
  EXPECT_EQ(gl.primitives, 13);
}

TEST(PlotDrawing, MarkersErrorBarsFilterAndCurveAxes) {
  qvtest::PlotList list;
  NPlot* p = plainPlot(list);
  p->grid = 0;
  PlotCurve* c = qvtest::addCurve(p, "E (kcal/mol)");
  PlotCurve* c2 = qvtest::addCurve(p, "Dipole");
  c->fitKind = kFitLinear, c->markerType = 1;
  c2->fitKind = kFitNone, c2->markerType = 0, c2->sphere = 0;
  qvtest::name(&c->axis->error.name, "Err");
  fill(&p->xAxis->data, {1, 2, 3, 4});
  fill(&c->axis->data, {3.2, 3.5, 3.9, 3.6});
  fill(&c->axis->error, {0.1, 0.2, 0.1, 0.1});
  fill(&c2->axis->data, {1, 2, 1, 2});
  fill(&p->filter, {1, 0, 1, 1});
  for (PlotAxis* a : {p->xAxis, c->axis, c2->axis}) PlotAxisSetLimits(a);
  list->currentIndex = 2;
  p->dirty = 0;
  EyeRecorder gl;
  PlotDraw(contextFor(gl), p);
  // Markers of the three kept points named by their x index; none for the filtered one.
  std::vector<unsigned> marked;
  for (const auto& v : gl.under(kPlotPickCurvePoints))
    if (v.names.size() == 3 && (marked.empty() || marked.back() != v.names[2])) marked.push_back(v.names[2]);
  EXPECT_EQ(marked, (std::vector<unsigned>{0, 2, 3}));
  // The sphere on the current item, at its mapped point.
  EXPECT_EQ(gl.count("glCallList 77"), 1);
  // Line (1 strip) and three error bars of three strips each.
  std::vector<int> prims;
  for (const auto& v : gl.under(kPlotPickCurveLine))
    if (prims.empty() || prims.back() != v.primitive) prims.push_back(v.primitive);
  EXPECT_EQ(prims.size(), 1u + 3 * 3);
  // The second curve's axis stands 3h further out than the first's.
  std::vector<double> axisX;
  for (const auto& v : gl.under(kPlotPickPlot)) axisX.push_back(v.x);
  const double h = c->axis->labelScale;
  EXPECT_NE(std::find_if(axisX.begin(), axisX.end(), [&](double x) { return std::fabs(x + 1.25 + 0.03) < 1e-6; }), axisX.end());
  EXPECT_NE(std::find_if(axisX.begin(), axisX.end(), [&](double x) { return std::fabs(x + 1.25 + 0.03 + 3 * h) < 1e-6; }),
            axisX.end());
  EXPECT_EQ(c->axis->labelOrientation, 8);
  EXPECT_EQ(p->xAxis->labelOrientation, 3);
}
