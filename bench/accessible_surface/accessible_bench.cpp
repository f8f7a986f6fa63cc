// One accessible-surface request ("surface=vdw value=1.4", default box and cell) on Leu-enkephalin
// (77 atoms), grid, marching cubes and the surface put onto its spheres; Arg 0 leaves the marched
// surface as it is, for the cost of the step.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/graphics/evaluate/grid_engines.h"
#include "qv/graphics/evaluate/shape_surfaces.h"
#include "qv/graphics/isosurface/driver.h"
#include "qv/graphics/program.h"
#include "qv/graphics/run.h"

namespace {

namespace gr = qv::graphics;

struct Atoms {
  std::vector<std::int32_t> z;
  std::vector<float> bohr;
};

// Takes element lines only while the last molecule line named leu_enkephalin, and converts their
// coordinates from angstrom to bohr, three per atom. A file that cannot be opened gives no atoms,
// which the count check in the benchmark catches.
Atoms peptide() {
  std::ifstream in(std::string(QV_ACCESSIBLE_DRUGS));
  const std::map<std::string, int> number = {{"H", 1}, {"C", 6}, {"N", 7}, {"O", 8}};
  Atoms a;
  std::string line, word, name;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    if (!(s >> word)) continue;
    if (word == "molecule") s >> name;
    if (name != "leu_enkephalin" || !number.count(word)) continue;
    a.z.push_back(number.at(word));
    for (int k = 0; k < 3; ++k) {
      double v = 0;
      s >> v;
      a.bohr.push_back(float(v * gr::evaluate::kBohrPerAngstrom));
    }
  }
  return a;
}

// Swallows the run's messages so that printing them does not enter the timing.
void quiet(const char*) {}

void BM_AccessibleSurface(benchmark::State& state) {
  setenv("QUORVEL_PREFS_DIR", "/nonexistent", 1);  // the built-in radii
  const Atoms atoms = peptide();
  // Comes before the sink is replaced, so the early return leaves nothing to restore.
  if (atoms.z.size() != 77) {
    state.SkipWithError("no Leu-enkephalin in the reference file");
    return;
  }
  qv::common::activeRun().output.sink = &quiet;
  std::size_t vertices = 0;
  for (auto _ : state) {
    // A fresh run for each pass, because molecules and request lines are appended to it; building
    // it is therefore part of the measured time.
    gr::GraphicsRun run;
    gr::evaluate::registerEvaluators(run.engines);
    gr::isosurface::installIsosurfaces(run.engines);
    // Must follow the two registrations above, which could otherwise put the step back.
    if (state.range(0) == 0) run.engines.vdwSurfaceRefine = nullptr;
    run.jobDirectory = "/tmp";
    auto m = std::make_unique<gr::GraphMolecule>();
    m->kind = gr::kNoWaveFunction;
    m->atoms.natoms = std::int32_t(atoms.z.size());
    m->atoms.z = m->atoms.coreCharges = atoms.z;
    m->atoms.coords = atoms.bohr;
    run.molecules.push_back(std::move(m));
    run.lines.push_back(gr::RequestLine{"surface=vdw value=1.4 pending", "gr_request.1", 0});
    std::vector<std::unique_ptr<gr::GraphRequest>> requests;
    if (gr::runRequests(run, requests) != 0) state.SkipWithError("request failed");
    // The last object is taken for the surface. Each pass overwrites the count, so the counter
    // reports the final pass, or 0 if no object came out.
    vertices = run.objects.size() ? run.objects.at(run.objects.size() - 1)->x.size() : 0;
  }
  qv::common::activeRun().output.sink = &qv::common::printToStdout;
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_AccessibleSurface)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
