// The potential of an RHF/6-31G* density at the fitting points of the QM/MM charge options
// (shells out to 20 bohr, widening 0.025, level rule 3, resolution 1), timed on one thread.
// Usage: qv_esp_potential_bench <molecule.xyz> <grid file>
// Writes the points (bohr) to the grid file and prints POINTS, SECONDS and the first potentials.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/esp/chelp.h"
#include "qv/esp/chelp_points.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_driver.h"
#include "scf_bench_setup.h"

using qv::esp::ChelpBox;
using qv::esp::chelpbox;
using qv::esp::ChelpJob;
using qv::esp::chelpshell;
using qv::scf::occupiedDensity;
using qv::scf::ScfGuess;
using qv::scf::ScfRun;
using qv::scf::ScfSettings;

using qv::chem::getVdwRadii;
using qv::chem::BasisSet;
using qv::chem::BasisSetBuffer;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <molecule.xyz> <grid file>\n", argv[0]);
    return 2;
  }
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  // The ESP code's own factor, which bench/esp_vs_psi4 gives psi4 too.
  if (!qv::bench::readXyz(argv[1], 1.889726878, z, xyz)) return 2;
  const int n = static_cast<int>(z.size());
  BasisSetBuffer buffer(400, 4000);
  const BasisSet& b = qv::bench::library631gStar(n, z.data(), buffer);
  ScfSettings settings;
  settings.guess = ScfGuess::core;
  const ScfRun run = runScf(qv::common::activeRun(), b, {n, z.data(), xyz.data()}, 0, 1, settings, 1, 40000000);
  std::int32_t electrons = 0;
  for (auto q : z) electrons += q;
  std::vector<double> p(static_cast<std::size_t>(b.nbf) * (b.nbf + 1) / 2);
  occupiedDensity(electrons / 2, b.nbf, 2.0, p.data(), run.calpha.data());

  double table[87] = {};
  const std::int32_t asked = 86;
  getVdwRadii(table, &asked);
  std::vector<double> radii;
  for (auto q : z) radii.push_back(table[q] * 1.889726878);
  const ChelpBox box = chelpbox(n, xyz.data(), radii.data(), 1, 20.0);
  std::vector<double> px(box.npmax()), py(box.npmax()), pz(box.npmax());
  const std::int64_t npts = chelpshell(n, xyz.data(), radii.data(), 0.025, 20.0, box.dz, box.npmax(), px.data(), py.data(),
                                       pz.data(), nullptr, 0, 3);
  ChelpJob job;
  job.molecule = {n, z.data(), xyz.data(), nullptr, nullptr};
  job.nbf = b.nbf;
  job.nshell = b.nshell;
  job.shells = b.shells.data();
  job.exps = b.exponents.data();
  job.coefs = b.coefficients.data();
  job.density = p.data();
  std::vector<double> pot(npts);
  const auto start = std::chrono::steady_clock::now();
  chelppotential(job, npts, px.data(), py.data(), pz.data(), pot.data());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::FILE* f = std::fopen(argv[2], "w");
  if (f == nullptr) return 2;
  for (std::int64_t k = 0; k < npts; ++k) std::fprintf(f, "%.17e %.17e %.17e\n", px[k], py[k], pz[k]);
  std::fclose(f);
  std::printf("POINTS %lld\nSECONDS %.3f\n", static_cast<long long>(npts), seconds);
  for (std::int64_t k = 0; k < npts && k < 5; ++k) std::printf("V %.10f\n", pot[k]);
  return 0;
}
