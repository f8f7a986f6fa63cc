// R/S labels per second of our labeler (C_getRS) on molecules that bench/rs_vs_rdkit wrote with
// RDKit's time for its two labelers; prints both and the ratio of ours to the faster of RDKit's.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "qv/toolkit/stereo.h"

using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qv_rs_bench DATAFILE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string name;
  std::printf("%-22s %6s %12s %12s %12s %8s\n", "molecule", "atoms", "ours (us)", "legacy (us)", "CIP (us)", "ratio");
  double worst = 0;
  while (in >> name) {
    int atoms = 0, bonds = 0;
    double legacy = 0, cip = 0;
    in >> atoms >> bonds >> legacy >> cip;
    C_mol* m = C_createMolecule(0, 0, 0, 0);
    for (int i = 0; i < atoms; ++i) {
      int z;
      double x, y, c;
      in >> z >> x >> y >> c;
      C_setAtom(m, i, z, 0, nullptr, x, y, c);
    }
    for (int i = 0; i < bonds; ++i) {
      int a, b, t;
      in >> a >> b >> t;
      addBond(m, a, b, t);
    }
    std::vector<int> labels(static_cast<std::size_t>(atoms));
    int repeats = 0;
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    do {
      freeBondlink(m);  // each labelling starts from the bare molecule, as RDKit's does
      C_getRS(m, labels.data());
      ++repeats;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.5);
    const double ours = 1e6 * seconds / repeats;
    const double faster = std::min(legacy, cip);
    worst = std::max(worst, ours / faster);
    std::printf("%-22s %6d %12.1f %12.1f %12.1f %8.2f\n", name.c_str(), atoms, ours, legacy, cip, ours / faster);
    C_freeMolecule(m);
  }
  std::printf("largest ratio to the faster RDKit labeler: %.2f (goal <= 2)\n", worst);
  return 0;
}
