// The cost of drawing an IR spectrum plot per frame: about 300 bands broadened over 4000
// points, for a clean plot (its line kept between drawings) and for a plot whose line is
// remade every frame (width changed), through a GL recorder that keeps no vertices.
#include <benchmark/benchmark.h>

#include <cmath>

#include "qv/gl/gl_api.h"
#include "qv/molecule/lists.h"
#include "qv/plot/plot_draw.h"
#include "qv/plot/band_plots.h"

namespace {

class QuietGl : public qv::gl::RecordingGl {
 public:
  long vertices = 0;
  void Begin(GLenum) override {}
  void End() override {}
  void Vertex3d(double, double, double) override { ++vertices; }
  void LineWidth(float) override {}
  void Color4f(float, float, float, float) override {}
  void PushName(unsigned) override {}
  void PopName() override {}
  void Enable(GLenum) override {}
  void Disable(GLenum) override {}
};

struct Spectrum {
  qv::molecule::MoleculeList list{};
  qv::plot::NPlot* plot = nullptr;
  Spectrum() {
    plot = qv::plot::AddIRPlot(&list);
    qv::plot::PlotAxis* x = plot->xAxis;
    qv::plot::PlotAxis* y = plot->curves[0]->axis;
    const int n = 294;  // the modes of a 100-atom molecule
    qv::plot::PlotVectorDataNew(&x->data, n);
    qv::plot::PlotVectorDataNew(&y->data, n);
    for (int i = 0; i < n; ++i) {
      x->data.values[i] = 400 + 3300.0 * i / n + 7 * std::sin(i);
      y->data.values[i] = 5 + 80 * std::fabs(std::cos(0.37 * i));
    }
    qv::plot::PlotAxisSetLimits(x);
    qv::plot::PlotAxisSetLimits(y);
    plot->dirty = 0;
  }
  ~Spectrum() { qv::plot::PlotDisposeListPlots(&list); }
};

void drawClean(benchmark::State& state) {
  Spectrum s;
  QuietGl gl;
  qv::plot::PlotDrawContext c;
  c.gl = &gl;
  for (auto _ : state) qv::plot::PlotDraw2D(c, s.plot, -1);
  benchmark::DoNotOptimize(gl.vertices);
}

void drawRemade(benchmark::State& state) {
  Spectrum s;
  QuietGl gl;
  qv::plot::PlotDrawContext c;
  c.gl = &gl;
  int frame = 0;
  for (auto _ : state) {
    s.plot->curves[0]->fullWidthHalfHeight = 4.0 + 1e-9 * (++frame);
    qv::plot::PlotDraw2D(c, s.plot, -1);
  }
  benchmark::DoNotOptimize(gl.vertices);
}

}  // namespace

BENCHMARK(drawClean)->Unit(benchmark::kMicrosecond);
BENCHMARK(drawRemade)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
