// One rebuild of an adjustable surface from a stored grid (bench/isosurface_app):
//   qv_isosurface_app_bench GRID.f32 nx ny nz x0 y0 z0 step iso
// prints "seconds S vertices V strips N".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "qv/surfaces/isobuild.h"

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr, "usage: %s GRID.f32 nx ny nz x0 y0 z0 step iso\n", argv[0]);
    return 2;
  }
  qv::surfaces::Volume grid;
  for (int a = 0; a < 3; ++a) grid.divisions[a] = std::atoi(argv[2 + a]);
  for (int a = 0; a < 3; ++a) grid.origin[a] = std::strtof(argv[5 + a], nullptr);
  grid.step = std::strtof(argv[8], nullptr);
  const float iso = std::strtof(argv[9], nullptr);
  for (int a = 0; a < 3; ++a) grid.farCorner[a] = grid.origin[a] + float(grid.divisions[a] - 1) * grid.step;
  grid.values.resize(size_t(grid.divisions[0]) * grid.divisions[1] * grid.divisions[2]);
  std::ifstream in(argv[1], std::ios::binary);
  in.read(reinterpret_cast<char*>(grid.values.data()), std::streamsize(grid.values.size() * sizeof(float)));
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  qv::surfaces::Surface surface;
  const auto start = std::chrono::steady_clock::now();
  qv::surfaces::buildLobe(surface, 0, &grid, iso);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds %.6f vertices %zu strips %zu\n", seconds, surface.mesh[0].vertices.size(),
              surface.mesh[0].stripLengths.size());
  return 0;
}
