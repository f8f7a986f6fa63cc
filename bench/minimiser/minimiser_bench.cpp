// Minimiser cost on spring networks of 50 to 2000 atoms (a perturbed cubic lattice with edge and
// face-diagonal springs): time to an RMS gradient of 1e-4, with iterations and evaluations as
// counters. A baseline for the force-field comparison once the MMFF94 terms are in.
#include "objectives.h"
#include "qv/mm/minimiser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

struct Network {
  int n = 0;
  mintest::Springs springs;
  std::vector<double> start;
};

Network lattice(int side) {
  Network net;
  auto id = [side](int i, int j, int k) { return (i * side + j) * side + k; };
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> jitter(-0.15, 0.15);
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      for (int k = 0; k < side; ++k) {
        net.start.insert(net.start.end(), {i + jitter(rng), j + jitter(rng), k + jitter(rng)});
        const int a = id(i, j, k);
        const int steps[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
        for (const auto& s : steps) {
          const int p = i + s[0], q = j + s[1], r = k + s[2];
          if (p >= side || q >= side || r >= side) continue;
          const bool diagonal = s[0] + s[1] + s[2] == 2;
          net.springs.springs.push_back({a, id(p, q, r), diagonal ? 60.0 : 300.0, diagonal ? std::sqrt(2.0) : 1.0});
        }
      }
  net.n = side * side * side;
  return net;
}

void BM_SpringNetwork(benchmark::State& state) {
  Network net = lattice(static_cast<int>(state.range(0)));
  std::vector<std::pair<int, int>> pairs;
  for (const auto& s : net.springs.springs) pairs.push_back({s.a, s.b});
  std::int32_t iterations = 0;
  for (auto _ : state) {
    auto d = mintest::makeCalc(net.n, pairs);
    std::vector<double> x = net.start, g(x.size());
    double e = 0;
    std::int32_t status = 0;
    iterations = 0;
    net.springs.evaluations = 0;
    qv::outer2_(3 * net.n, x.data(), &e, g.data(), &status, 20 * net.n, 3, 1, 10, &iterations, 0, 1e-10, 1e-4,
                0.0005, 1000, nullptr, d.get(), mintest::seam(net.springs));
    benchmark::DoNotOptimize(e);
  }
  state.counters["atoms"] = net.n;
  state.counters["iterations"] = iterations;
  state.counters["evaluations"] = net.springs.evaluations;
}

}  // namespace

BENCHMARK(BM_SpringNetwork)->Arg(4)->Arg(6)->Arg(9)->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
