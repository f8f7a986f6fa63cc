// The total density of an RHF wave function on a regular grid, the kernel alone timed: the
// fallback of density.py where the graphics back end's program is not built.
// Usage: qv_graphics_density_kernel_bench <basis> <xyz file, Angstrom> nx ny nz x0 y0 z0 dx dy dz (bohr)
// Prints the point count and the seconds the density took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "graphics_wavefunction.h"

int main(int argc, char** argv) {
  if (argc != 12) {
    std::fprintf(stderr, "usage: %s <basis> <xyz> nx ny nz x0 y0 z0 dx dy dz\n", argv[0]);
    return 2;
  }
  const std::map<std::string, int> z = {{"H", 1}, {"C", 6}, {"N", 7}, {"O", 8}, {"S", 16}, {"Cl", 17}};
  std::ifstream in(argv[2]);
  int n = 0;
  std::string title;
  in >> n;
  std::getline(in, title);
  std::getline(in, title);
  std::vector<std::int32_t> atoms;
  std::vector<double> xyz;
  for (int i = 0; i < n; ++i) {
    std::string s;
    double x, y, w;
    in >> s >> x >> y >> w;
    atoms.push_back(z.at(s));
    xyz.insert(xyz.end(), {x * 1.8897259885789233, y * 1.8897259885789233, w * 1.8897259885789233});
  }
  const auto wf = qv::graphics::evaluate::test::converged(atoms, xyz, 0, 1, argv[1]);
  const int nx = std::atoi(argv[3]), ny = std::atoi(argv[4]), nz = std::atoi(argv[5]);
  const float o[3] = {std::strtof(argv[6], nullptr), std::strtof(argv[7], nullptr), std::strtof(argv[8], nullptr)};
  const float d[3] = {std::strtof(argv[9], nullptr), std::strtof(argv[10], nullptr), std::strtof(argv[11], nullptr)};
  std::vector<float> px, py, pz;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) px.push_back(o[0] + i * d[0]), py.push_back(o[1] + j * d[1]), pz.push_back(o[2] + k * d[2]);
  std::vector<float> rho(px.size(), 0.0f);
  qv::graphics::evaluate::initExpTable();
  const auto t0 = std::chrono::steady_clock::now();
  qv::graphics::evaluate::densityKernel(wf.basis(), {static_cast<std::int32_t>(px.size()), px.data(), py.data(), pz.data()},
                                        rho.data(), wf.total.data(), nullptr, false);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double sum = 0.0;
  for (float v : rho) sum += v;
  std::printf("points %zu seconds %.3f energy %.10f sum_rho_dV %.6f\n", px.size(), s, wf.energy,
              sum * d[0] * d[1] * d[2]);
  return 0;
}
