// Cells per second of both marching cubes on a 96^3 grid of two overlapping Gaussians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "qv/graphics/isosurface/marching.h"

namespace gi = qv::graphics::isosurface;

namespace {

// Samples two Gaussians, centred at x = -0.6 and x = 0.6, on one cubic lattice and times three
// ways of extracting the 0.3 level from it. Each pass fills fresh StripSurface objects, so no
// earlier output is reused. The view holds raw pointers into the vectors of the single static
// Grid, so they must not grow once it is set.
struct Grid {
  std::int64_t n = 96;
  std::vector<float> x, y, z, v;
  gi::GridView view;
  Grid() {
    // 96 points span 95 intervals, so the step is 4 / 95 and the samples run from -2 to +2.
    const float step = 4.f / float(n - 1);
    // i runs fastest: sample (i, j, k) lands at index i + n * (j + n * k).
    for (std::int64_t k = 0; k < n; ++k)
      for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i) {
          const float px = -2 + i * step, py = -2 + j * step, pz = -2 + k * step;
          x.push_back(px), y.push_back(py), z.push_back(pz);
          v.push_back(std::exp(-((px - 0.6f) * (px - 0.6f) + py * py + pz * pz)) +
                      std::exp(-((px + 0.6f) * (px + 0.6f) + py * py + pz * pz)));
        }
    view.nx = view.ny = view.nz = n;
    view.origin[0] = view.origin[1] = view.origin[2] = -2;
    view.step[0] = view.step[1] = view.step[2] = step;
    view.x = x.data(), view.y = y.data(), view.z = z.data(), view.values = v.data();
  }
};
// Returned by reference, as a copied Grid's view would still point into the original's vectors.
const Grid& grid() {
  static Grid g;
  return g;
}

void BM_GridWalk(benchmark::State& state) {
  std::string msg;
  for (auto _ : state) {
    gi::StripSurface s;
    benchmark::DoNotOptimize(gi::marchCubes(grid().view, 0.3f, s, {}, msg));
  }
  // Items are cells: 96 points a side enclose 95.
  state.SetItemsProcessed(state.iterations() * 95 * 95 * 95);
}

void BM_SlabCut(benchmark::State& state) {
  std::string msg;
  for (auto _ : state) {
    gi::StripSurface s;
    benchmark::DoNotOptimize(gi::slabSurface(grid().view, 0.3f, s, {}, msg));
  }
  state.SetItemsProcessed(state.iterations() * 95 * 95 * 95);
}

void BM_SlabPair(benchmark::State& state) {
  std::string msg;
  for (auto _ : state) {
    gi::StripSurface p, m;
    benchmark::DoNotOptimize(gi::slabSurfacePair(grid().view, 0.3f, p, m, {}, msg));
  }
  state.SetItemsProcessed(state.iterations() * 95 * 95 * 95);
}

}  // namespace

BENCHMARK(BM_GridWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlabCut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlabPair)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
