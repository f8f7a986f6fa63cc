#include "qv/plot/band_plots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plot_fixture.h"
#include "qv/documents/properties.h"
#include "qv/molecule/molecule.h"
#include "qv/plot/plot_draw.h"

using namespace qv::plot;

namespace {

// A list of one molecule with stored property arrays (as a finished job leaves them).
struct SpectrumList {
  qv::molecule::MoleculeRecord m{};
  qv::molecule::MoleculeRecord* ms[1] = {&m};
  qvtest::PlotList list;
  SpectrumList() {
    qv::documents::InstallPropertyReleaseHooks();
    EXPECT_EQ(qv::molecule::initMolecule(&m, 1), 0);
    list->molecules = ms;
    list->moleculeCount = 1;
    list->currentIndex = 0;
  }
  ~SpectrumList() {
    PlotDisposeListPlots(list.get());
    list->molecules = nullptr;
    list->moleculeCount = 0;
    qv::molecule::freeMoleculeData(&m);
  }
  void property(const char* name, const std::vector<double>& values) {
    auto* v = static_cast<double*>(std::malloc(values.size() * sizeof(double)));
    std::memcpy(v, values.data(), values.size() * sizeof(double));
    ASSERT_EQ(qv::documents::propDeclareValue(qv::documents::molProps(&m), name, static_cast<int>(values.size()), 1, v), 0);
  }
};

// The vertical segments drawn under the curve-line names, as (x, bottom, top) in plot units.
struct Sticks : qv::gl::RecordingGl {
  std::vector<std::vector<double>> strips;
  bool open = false;
  void Begin(GLenum m) override {
    open = !nameStack.empty() && nameStack[0] == kPlotPickCurveLine;
    if (open) strips.emplace_back();
    RecordingGl::Begin(m);
  }
  void Vertex3d(double x, double y, double z) override {
    if (open) strips.back().insert(strips.back().end(), {x, y});
    RecordingGl::Vertex3d(x, y, z);
  }
};

}  // namespace

TEST(SpectrumPlots, CarbonSticksCountNucleiWithinTheMergeDistance) {
  SpectrumList s;
  s.property("NMR_SHIFTS_6", {20.00, 20.01, 20.015, 130.0});
  NPlot* p = AddNMRPlot(s.list.get(), "NMR_SHIFTS_6");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->curveCount, 1);
  PlotAxis* y = p->curves[0]->axis;
  EXPECT_DOUBLE_EQ(GetPlotAxisFrom(y), 0);
  EXPECT_DOUBLE_EQ(GetPlotAxisTo(y), 3.2);
  EXPECT_TRUE(s.list->flags & kListPlotsChanged);
  Sticks gl;
  PlotDrawContext c;
  c.gl = &gl;
  PlotDraw(c, p);
  ASSERT_EQ(gl.strips.size(), 2u);
  EXPECT_NEAR(gl.strips[0][0], PlotAxisMapValue(p->xAxis, 20.0), 1e-12);
  EXPECT_NEAR(gl.strips[0][3], PlotAxisMapValue(y, 3.0), 1e-12);
  EXPECT_NEAR(gl.strips[1][0], PlotAxisMapValue(p->xAxis, 130.0), 1e-12);
  EXPECT_NEAR(gl.strips[1][3], PlotAxisMapValue(y, 1.0), 1e-12);
  // High shifts on the left, peaks up.
  EXPECT_EQ(p->placement[0], -2.5);
  EXPECT_EQ(p->placement[5], 2.5);

  const double chain[] = {20.00, 20.015, 20.03};
  EXPECT_DOUBLE_EQ(NMRIntensityTop(chain, 3), 2.2);  // 20.03 is compared with 20.00
  EXPECT_DOUBLE_EQ(NMRIntensityTop(nullptr, 0), 0.2);
}

TEST(SpectrumPlots, IrAndUvPlotSettings) {
  SpectrumList s;
  s.property("FREQ_VAL", {1180.2, 1341.5, 1653.0, 2030.9, 3162.4, 3241.7});
  s.property("IR_INTENS", {2.1, 11.3, 14.7, 150.2, 70.4, 90.8});
  s.property("UVVIS_WAVELENGTH", {180.5, 240.2, 310.0});
  s.property("UVVIS_INTENSITY", {0.5, 0.02, 0.1});
  EXPECT_FALSE(HasIRPlot(s.list.get()));
  NPlot* ir = AddIRPlot(s.list.get());
  ASSERT_NE(ir, nullptr);
  EXPECT_TRUE(HasIRPlot(s.list.get()));
  EXPECT_EQ(ir->quadrant, 1);
  EXPECT_EQ(ir->xAxis->tickCount, 8);
  EXPECT_DOUBLE_EQ(GetPlotAxisFrom(ir->xAxis), 500);
  EXPECT_DOUBLE_EQ(GetPlotAxisTo(ir->xAxis), 4000);
  const PlotCurve* irc = ir->curves[0];
  EXPECT_EQ(irc->fitKind, kFitLorentzian);
  EXPECT_EQ(irc->markerType, 0);
  EXPECT_EQ(irc->labelOrientation, 4);

  NPlot* uv = AddUVPlot(s.list.get());
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->quadrant, 0);
  Sticks gl;
  PlotDrawContext c;
  c.gl = &gl;
  PlotDrawAll(c, s.list.get());
  // Both broadened lines drawn; on the logarithmic axis every vertex is placed.
  ASSERT_EQ(gl.strips.size(), 2u);
  EXPECT_EQ(gl.strips[0].size(), 2u * kSpectrumSamples);
  ASSERT_EQ(gl.strips[1].size(), 2u * kSpectrumSamples);
  for (double v : gl.strips[1]) ASSERT_TRUE(std::isfinite(v));
  // The IR line's maximum sits at the strongest band (2030.9) within one sample.
  size_t best = 1;
  for (size_t i = 1; i < gl.strips[0].size(); i += 2)
    if (gl.strips[0][i] > gl.strips[0][best]) best = i;
  EXPECT_NEAR(gl.strips[0][best - 1], PlotAxisMapValue(ir->xAxis, 2030.9), 7.45 / (kSpectrumSamples - 1));

  // The sphere marks the animated mode only.
  for (int mode : {-1, 3}) {
    s.m.vibrationMode = mode;
    EXPECT_EQ(PlotCurrentItem(ir), mode);
    Sticks marked;
    PlotDrawContext withSphere;
    withSphere.gl = &marked;
    withSphere.sphereList = 9;
    PlotDraw(withSphere, ir);
    EXPECT_EQ(marked.count("glCallList 9"), mode < 0 ? 0 : 1);
  }
}

// A spectrum's axes read as quantities with units, and the plot stands under the molecule
// (below the view's centre) with labels large enough to read.
TEST(SpectrumPlots, AxesAreTitledByQuantityAndUnitAndStandBelowTheMolecule) {
  SpectrumList s;
  s.property("FREQ_VAL", {1180.2, 1653.0, 3162.4});
  s.property("IR_INTENS", {2.1, 150.2, 70.4});
  s.property("UVVIS_WAVELENGTH", {180.5, 240.2});
  s.property("UVVIS_INTENSITY", {0.5, 0.02});
  s.property("NMR_SHIFTS_6", {20.0, 130.0});
  struct Case {
    NPlot* plot;
    const char *x, *y;
  };
  const Case cases[] = {
      {AddIRPlot(s.list.get()), "Wavenumber / cm⁻¹", "Intensity / km mol⁻¹"},
      {AddUVPlot(s.list.get()), "Wavelength / nm", "Intensity"},
      {AddNMRPlot(s.list.get(), "NMR_SHIFTS_6"), "¹³C shift / ppm", "Intensity"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.plot, nullptr);
    ASSERT_EQ(c.plot->curveCount, 1);
    SCOPED_TRACE(c.x);
    EXPECT_EQ(PlotAxisLabelTextsFor(c.plot->xAxis, s.list.get()).title, c.x);
    EXPECT_EQ(PlotAxisLabelTextsFor(c.plot->curves[0]->axis, s.list.get()).title, c.y);
    // The stored quantity stays the property's name.
    EXPECT_EQ(std::string(PlotVectorName(&c.plot->xAxis->data)).find('/'), std::string::npos);
    // The plot's top edge (labels included) below the centre, its bottom on screen.
    const double scale = std::fabs(c.plot->placement[5]), H = c.plot->curves[0]->axis->length;
    EXPECT_LT(c.plot->placement[13] + scale * H / 2, 1.0);
    EXPECT_GT(c.plot->placement[13] - scale * H / 2, -6.5);
    EXPECT_GE(c.plot->xAxis->labelScale * scale, 0.3);
  }
  // A sheet column keeps its own title.
  EXPECT_EQ(PlotQuantityTitle("E (kcal/mol)"), "E (kcal/mol)");
  EXPECT_EQ(PlotQuantityTitle("freq_val"), "Wavenumber / cm⁻¹");
}
