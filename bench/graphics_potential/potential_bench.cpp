// The potential of an RHF/6-31G* wave function on a 20 x 20 x 20 grid over the molecule widened by
// 4 bohr, as one volume request evaluates it (the whole point set through gridPotential), timed on
// the OpenMP threads OMP_NUM_THREADS gives. The SCF before it is not timed.
// Usage: qv_graphics_potential_bench <molecule.xyz> <grid file>
// Writes the points (bohr) to the grid file and prints POINTS, SECONDS and the first potentials
// (atomic units).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/graphics/potential/grid_potential.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_driver.h"
#include "scf_bench_setup.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <molecule.xyz> <grid file>\n", argv[0]);
    return 2;
  }
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  if (!qv::bench::readXyz(argv[1], 1.889726878, z, xyz)) return 2;
  const int n = static_cast<int>(z.size());
  qv::chem::BasisSetBuffer buffer(400, 4000);
  const qv::chem::BasisSet& b = qv::bench::library631gStar(n, z.data(), buffer);
  qv::scf::ScfSettings settings;
  settings.guess = qv::scf::ScfGuess::core;
  const qv::scf::ScfRun run = runScf(qv::common::activeRun(), b, {n, z.data(), xyz.data()}, 0, 1, settings, 1, 40000000);
  std::int32_t electrons = 0;
  for (auto q : z) electrons += q;
  std::vector<double> p(static_cast<std::size_t>(b.nbf) * (b.nbf + 1) / 2);
  qv::scf::occupiedDensity(electrons / 2, b.nbf, 2.0, p.data(), run.calpha.data());

  std::vector<qv::chem::ShellRecord> shells;
  for (std::int32_t s = 1; s <= b.nshell; ++s) shells.push_back(b.shells(s));
  std::vector<float> exps, coefs, coords(xyz.begin(), xyz.end()), density(p.begin(), p.end());
  for (std::int32_t k = 1; k <= b.nprim; ++k) {
    exps.push_back(static_cast<float>(b.exponents(k)));
    const qv::chem::PrimCoefRecord& c = b.coefficients(k);
    for (double v : {c.s, c.p, c.d, c.fourth}) coefs.push_back(static_cast<float>(v));
  }
  qv::graphics::potential::PotentialSource src;
  src.wave.atoms = {n, z.data(), coords.data(), z.data(), nullptr};
  src.wave.basisCount = b.nbf;
  src.wave.shellCount = b.nshell;
  src.wave.shells = shells.data();
  src.wave.exponents = exps.data();
  src.wave.contractions = coefs.data();
  src.density = density.data();

  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int a = 0; a < n; ++a)
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], coords[3 * a + c] - 4.0f);
      hi[c] = std::max(hi[c], coords[3 * a + c] + 4.0f);
    }
  const int side = 20;
  std::vector<float> x, y, zz;
  for (int k = 0; k < side; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        x.push_back(lo[0] + (hi[0] - lo[0]) * i / (side - 1));
        y.push_back(lo[1] + (hi[1] - lo[1]) * j / (side - 1));
        zz.push_back(lo[2] + (hi[2] - lo[2]) * k / (side - 1));
      }
  const auto npts = static_cast<std::int32_t>(x.size());
  std::vector<float> v(npts);
  const auto start = std::chrono::steady_clock::now();
  const int status =
      qv::graphics::potential::gridPotential(src, 3, 0, npts, x.data(), y.data(), zz.data(), v.data());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) return 1;
  std::FILE* f = std::fopen(argv[2], "w");
  if (f == nullptr) return 2;
  for (std::int32_t k = 0; k < npts; ++k) std::fprintf(f, "%.9e %.9e %.9e\n", x[k], y[k], zz[k]);
  std::fclose(f);
  std::printf("POINTS %d\nSECONDS %.3f\n", npts, seconds);
  for (std::int32_t k = 0; k < npts; k += npts / 7) std::printf("V %.10f\n", v[k] / 627.51);
  return 0;
}
