// Minimiser cost on spring networks of 50 to 2000 atoms (a perturbed cubic lattice with edge and
// face-diagonal springs): time to an RMS gradient of 1e-4, with iterations and evaluations as
// counters. A baseline for the force-field comparison once the MMFF94 terms are in.
#include "objectives.h"
#include "qv/minimiser/minimiser.h"

#include <benchmark/benchmark.h>


namespace {

void BM_SpringNetwork(benchmark::State& state) {
  mintest::Lattice net = mintest::springLattice(static_cast<int>(state.range(0)));
  std::int32_t iterations = 0, status = 0;
  for (auto _ : state) {
    auto d = mintest::makeCalc(net.n, net.pairs);
    std::vector<double> x = net.start, g(x.size());
    qv::minimiser::MinimiserOutcome out;
    net.springs.evaluations = 0;
    qv::minimiser::minimiseTruncatedNewton(3 * net.n, x.data(), g.data(),
                                           {20 * net.n, 3, 1, 10, 0, 1e-10, 1e-4, 0.0005, 1000}, out, nullptr,
                                           d.get(), mintest::seam(net.springs));
    status = out.status;
    iterations = out.iterations;
    benchmark::DoNotOptimize(out.energy);
  }
  state.counters["atoms"] = net.n;
  state.counters["iterations"] = iterations;
  state.counters["evaluations"] = net.springs.evaluations;
  state.counters["status"] = status;
}

}  // namespace

BENCHMARK(BM_SpringNetwork)->Arg(4)->Arg(6)->Arg(9)->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
