// Time per energy-and-gradient evaluation of the nonbonded methods on water boxes with a few
// solutes (6-12 forms, one thread): the pair-list method, the oct-tree grid with direct far cells
// (FARMPM=1) and with multipoles (FARMPM=3), both without a Coulomb cut-off, and the grid with
// cut-offs (FARMPM=1, Coulomb switched from 8 to 12 A). Each grid method's deviation from the
// pair-list method (or, with cut-offs, nothing to compare) is printed beside its time. Then
// periodic water boxes: minimum-image direct far cells and lattice-summing multipoles, timed
// against the multipoles of the open box.
#include "grid_fixture.h"

#include "qv/nonbonded/nb_setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using qv::energy::EG_RESORT;
using qv::mm::kNoCutoff;
using qv::mm::MmCutoffs;
using qv::nonbonded::sortNonBonded;
using namespace qvtest;

namespace {

double secondsPerEvaluation(System& s, double* energy, std::vector<double>* grad) {
  *energy = s.evaluate(*grad, 1 | EG_RESORT);
  int reps = 1;
  for (;;) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) s.evaluate(*grad, 1 | EG_RESORT);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (t > 0.5 || reps >= 64) return t / reps;
    reps *= 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int maxSide = argc > 1 ? std::atoi(argv[1]) : 20;
  const MmCutoffs open = {1.2, 8.5, 12.0, 0.1, 7.0, 9.0, kNoCutoff, 2 * kNoCutoff, 4.0, 0.5};
  const MmCutoffs cut = {1.2, 8.5, 12.0, 0.1, 7.0, 9.0, 8.0, 12.0, 4.0, 0.5};
  std::printf("%7s  %-22s %12s %12s %10s\n", "atoms", "method", "ms/eval", "vs lists", "rel. dE");
  for (int side = 10; side <= maxSide; side += 5) {
    const Builder b = solvatedBox(side, 2024);
    System lists(b, 0, open);
    if (sortNonBonded(&lists.cd, lists.x.data()) != 0) return 1;
    std::vector<double> g;
    double eRef = 0;
    const double tRef = secondsPerEvaluation(lists, &eRef, &g);
    const int n = lists.cd.nAtoms;
    std::printf("%7d  %-22s %12.2f %12s %10s\n", n, "pair lists", 1e3 * tRef, "1.00", "-");
    struct Method {
      const char* name;
      std::uint32_t farmpm;
      const MmCutoffs* cutoffs;
    };
    for (const Method m : {Method{"grid, direct far", 1, &open}, Method{"grid, multipoles", 3, &open},
                           Method{"grid, cut-offs 8/12", 1, &cut}}) {
      System grid(b, m.farmpm, *m.cutoffs);
      if (sortNonBonded(&grid.cd, grid.x.data()) != 0) return 1;
      double e = 0;
      const double t = secondsPerEvaluation(grid, &e, &g);
      if (m.cutoffs == &open)
        std::printf("%7d  %-22s %12.2f %12.2f %10.1e\n", n, m.name, 1e3 * t, t / tRef, std::fabs(e - eRef) / std::fabs(eRef));
      else
        std::printf("%7d  %-22s %12.2f %12.2f %10s\n", n, m.name, 1e3 * t, t / tRef, "(cut)");
    }
  }
  // Periodic boxes of waters: the direct far cells take the minimum images only; the multipoles
  // sum the whole lattice of images. Both are timed against the multipoles of the open box.
  std::printf("\n%7s  %-22s %12s %12s %12s\n", "atoms", "periodic method", "ms/eval", "vs open mp", "vs min. image");
  for (int side = 6; side <= maxSide / 2 + 2; side += 2) {
    const double L = 3.1 * side;
    Builder b;
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j)
        for (int k = 0; k < side; ++k) b.water(3.1 * (i + 0.5) - L / 2, 3.1 * (j + 0.5) - L / 2, 3.1 * (k + 0.5) - L / 2);
    double t[3] = {0, 0, 0};
    std::vector<double> g;
    for (int m = 0; m < 3; ++m) {
      System s(b, m == 0 ? 1 : 3, open);
      if (m < 2) {
        s.cd.modelFlags |= 1u << 16;
        for (double& v : s.mol.boxSize) v = L;
      }
      if (sortNonBonded(&s.cd, s.x.data()) != 0) return 1;
      double e = 0;
      t[m] = secondsPerEvaluation(s, &e, &g);
    }
    const int n = static_cast<int>(b.atoms.size());
    std::printf("%7d  %-22s %12.2f %12.2f %12.2f\n", n, "direct, minimum image", 1e3 * t[0], t[0] / t[2], 1.0);
    std::printf("%7d  %-22s %12.2f %12.2f %12.2f\n", n, "multipoles, lattice", 1e3 * t[1], t[1] / t[2], t[1] / t[0]);
    std::printf("%7d  %-22s %12.2f %12.2f %12s\n", n, "multipoles, open box", 1e3 * t[2], 1.0, "-");
  }
  return 0;
}
