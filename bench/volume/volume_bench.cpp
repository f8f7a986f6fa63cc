// Times molecularVolume on spheres read from a file of "x y z radius" lines (driven by
// bench/volume_vs_freesasa); prints seconds per call, total area and volume, unresolved atoms.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "qv/volume/volume.h"

using qv::volume::molecularVolume;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qv_volume_bench spheres.txt [repeats]\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<double> xyz, radii;
  double x, y, z, r;
  while (in >> x >> y >> z >> r) {
    xyz.insert(xyz.end(), {x, y, z});
    radii.push_back(r);
  }
  const int n = static_cast<int>(radii.size());
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  std::vector<std::int32_t> elements(n);
  for (int i = 0; i < n; ++i) elements[i] = i + 1;
  std::vector<double> areas(n), volumes(n);
  double volume = 0, area = 0;
  int unresolved = 0, status = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < repeats; ++k)
    status = molecularVolume(n, xyz.data(), elements.data(), radii.data(), volume, area, areas.data(),
                             volumes.data(), &unresolved);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeats;
  std::printf("atoms %d status %d seconds %.6f area %.6f volume %.6f unresolved %d\n", n, status,
              secs, area, volume, unresolved);
  return status;
}
