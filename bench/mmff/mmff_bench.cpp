// Energy-and-gradient evaluations per second of energyAndGradient on MMFF94 molecules whose rows and
// parameters bench/mmff_vs_rdkit took from RDKit, one thread, no cut-offs. Reads the data file
// and RDKit's time per evaluation, prints both and the ratio.
#include "mmff_fixture.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

using namespace qvtest;

namespace {

// Reads molecule records until the names run out and times repeated energy-and-gradient
// evaluations of each. Every array follows its own element count, which readArray uses to size the
// vector, so a record's fields must come in exactly the order main reads them.
template <class T>
bool readArray(std::istream& in, std::vector<T>& v) {
  std::size_t count = 0;
  if (!(in >> count)) return false;
  v.resize(count);
  for (auto& x : v)
    if (!(in >> x)) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qv_mmff_bench DATAFILE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string name;
  double rdkitSeconds = 0;
  std::printf("%-24s %6s %14s %14s %8s\n", "molecule", "atoms", "ours (us)", "RDKit (us)", "ratio");
  while (in >> name) {
    MmffFixture f{};
    f.name = name.c_str();
    if (!(in >> f.n >> rdkitSeconds)) break;
    if (!readArray(in, f.xyz) || !readArray(in, f.z) || !readArray(in, f.charges) || !readArray(in, f.bonds) ||
        !readArray(in, f.cubic) || !readArray(in, f.linear) || !readArray(in, f.oops) || !readArray(in, f.tors) ||
        !readArray(in, f.pairs)) {
      std::fprintf(stderr, "bad record for %s\n", name.c_str());
      return 1;
    }
    auto c = mmffCalc(f);
    c->cd.nHessPairs = -1;
    std::vector<double> g;
    // Evaluated once outside the clock, so first-use costs stay out of the batches.
    evaluate(*c, c->x, &g, 1);
    int reps = 1;
    double seconds = 0;
    // Batches double and only the last one counts. At 50 us an evaluation, 2048 take 0.1024 s and
    // 4096 take 0.2048 s, which ends the loop. The cap lets no batch exceed 2^21 evaluations.
    for (;;) {
      const auto t0 = std::chrono::steady_clock::now();
      for (int r = 0; r < reps; ++r) evaluate(*c, c->x, &g, 1);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (seconds > 0.2 || reps > (1 << 20)) break;
      reps *= 2;
    }
    const double ours = seconds / reps;
    // Both times go from seconds to microseconds; a ratio below 1 means ours is faster.
    std::printf("%-24s %6d %14.2f %14.2f %8.2f\n", name.c_str(), f.n, 1e6 * ours, 1e6 * rdkitSeconds,
                ours / rdkitSeconds);
  }
  return 0;
}
