// With the point group, the skeleton Fock build over symmetry-unique quartets and the
// symmetrisation of its increment give the energy of the full build. The C2v and D2h runs also
// diagonalise over symmetry-adapted functions (groups with representation tables).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "scf_test_support.h"

using qv::scf::ScfRun;
using qv::scf::ScfSymmetry;

using namespace qv;
using namespace qv::scf_test;

namespace {

struct Case {
  const char* name;
  const char* basis;
  int mult;
  int nops;
};

TEST(DirectScfSymmetry, SkeletonBuildGivesTheFullEnergy) {
  for (const Case& c : {Case{"water", "6-31G*", 1, 4}, Case{"methylene", "6-31G**", 3, 4},
                        Case{"ethylene", "6-31G*", 1, 8}, Case{"benzene", "STO-3G", 1, 24}}) {
    ScfSymmetry sym;
    const TestMolecule m = symmetric(c.name, sym);
    ASSERT_EQ(sym.nops, c.nops) << c.name;
    const Basis b = basisFor(m, c.basis);
    Options plain(c.mult, 1e-9), symmetric(c.mult, 1e-9);
    const ScfRun full = run(m, b, 0, c.mult, plain);
    const ScfRun skel = run(m, b, 0, c.mult, symmetric, &sym);
    ASSERT_EQ(full.status, 0) << c.name;
    ASSERT_EQ(skel.status, 0) << c.name;
    // Both builds drop the same integrals; the screened remainders still move the converged
    // density a little differently (with tau = 0 the two agree to 1e-9).
    EXPECT_NEAR(skel.energy, full.energy, c.nops > 8 ? 2e-8 : 1e-8) << c.name << " " << c.basis;
  }
}

// The converged energy is that of the converged density, whatever the road: a damped start from
// the core guess (many cycles of large density changes, each screened against its own threshold)
// and DIIS from the second cycle without damping, with and without the point group. Errors of
// the incremental builds must not pile up in the carried Fock matrix.
TEST(DirectScfSymmetry, EveryConvergencePathGivesOneEnergy) {
  for (const Case& c : {Case{"water", "6-31G*", 1, 4}, Case{"ethylene", "6-31G*", 1, 8},
                        Case{"benzene", "STO-3G", 1, 24}}) {
    ScfSymmetry sym;
    const TestMolecule m = symmetric(c.name, sym);
    const Basis b = basisFor(m, c.basis);
    double energies[4];
    for (int path = 0; path < 4; ++path) {
      Options o(c.mult, 1e-9);
      if (path % 2 == 1) {  // NODAMP DIIS=ALL
        o.damping = false;
        o.diisStart = 1.0e6;
      }
      const ScfRun r = run(m, b, 0, c.mult, o, path < 2 ? &sym : nullptr);
      ASSERT_EQ(r.status, 0) << c.name << " path " << path;
      energies[path] = r.energy;
    }
    // Screening moves a converged energy by up to about 1e-8 (the quartets near the threshold
    // differ from road to road); piled-up increments gave 1e-7 here, and the symmetry weight in
    // the integral threshold of the skeleton build 8e-8 between the two builds.
    EXPECT_NEAR(energies[3], energies[2], 1e-8) << c.name << ": damped and DIIS without symmetry";
    for (int path = 0; path < 3; ++path)
      EXPECT_NEAR(energies[path], energies[3], 2e-8) << c.name << " path " << path;
  }
}

}  // namespace

namespace {

// The cycle count of the "RMS Density converged to ... in N cycles" line, -1 when none.
int cyclesOf(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    const auto at = l.find(" in ");
    if (l.find("RMS Density converged to") == std::string::npos || at == std::string::npos) continue;
    return std::atoi(l.c_str() + at + 4);
  }
  return -1;
}

struct Pair {
  const char* name;
  const char* basis;
  int mult;
};

// The point group changes only the work, never the answer: at RMS 1e-10 a symmetric run (over
// symmetry-adapted functions where the group has its representations) converges to the energy of
// the same molecule without symmetry, in about as many cycles, with the skeleton build and with
// the full build that ABEL (and MP2) asks for. Metric eigenvectors that were only accurate to the
// solver's deflation left the symmetric runs 1e-8 hartree off and stalled their DIIS; primitive
// screens that weighed in the symmetry weight moved the D3h runs by 1e-9; screening a Td orbit by
// its representative's noisy density blocks moved methane by 1e-10; and the asymmetric part of a
// full build's screening, out of reach of the adapted orbitals, held PF3's DIIS error near 1e-6.
void expectTheUnsymmetricRun(const Pair& c) {
  ScfSymmetry sym;
  TestMolecule m = symmetric(c.name, sym);
  ASSERT_GT(sym.nops, 1) << c.name;
  exactImages(m, sym);
  const Basis b = basisFor(m, c.basis);
  // Without the group, with it, with it and ABEL.
  ScfRun runs[3];
  int cycles[3];
  for (int s = 0; s < 3; ++s) {
    Options o(c.mult, 1e-10, 2);
    o.abelian = s == 2;
    const Printed p = printedBy([&] { runs[s] = run(m, b, 0, c.mult, o, s == 0 ? nullptr : &sym); });
    cycles[s] = cyclesOf(p.lines);
    ASSERT_EQ(runs[s].status, 0) << c.name << " " << c.basis << " run " << s;
  }
  EXPECT_GT(cycles[0], 0) << c.name;
  for (int s = 1; s < 3; ++s) {
    const char* road = s == 2 ? " ABEL" : "";
    EXPECT_NEAR(runs[s].energy, runs[0].energy, 1e-10) << c.name << " " << c.basis << " in " << sym.group << road;
    EXPECT_LE(cycles[s], cycles[0] + 2) << c.name << " " << c.basis << " in " << sym.group << road;
  }
}

// Groups with representation tables: the orbitals are symmetry-adapted.
TEST(DirectScfSymmetry, SymmetricRunsGiveTheUnsymmetricEnergy) {
  for (const Pair& c : {Pair{"water", "STO-3G", 1}, Pair{"hydrogen_sulfide", "3-21G", 1},
                        Pair{"ammonia", "3-21G", 1}, Pair{"phosphine", "6-31G*", 1},
                        Pair{"phosphorus_trifluoride", "3-21G", 1}, Pair{"methylene", "6-31G**", 3},
                        Pair{"amidogen", "3-21G", 2}, Pair{"ethylene", "6-31G*", 1},
                        Pair{"boron_trifluoride", "STO-3G", 1}, Pair{"boron_trifluoride", "3-21G", 1},
                        Pair{"hydrogen_cyanide", "6-31G*", 1}, Pair{"carbon_dioxide", "3-21G", 1}})
    expectTheUnsymmetricRun(c);
}

// D6h has no representation table here, and the core guess of benzene fills one orbital of a
// degenerate pair: a skeleton build over that density was 10 hartree off in the first cycle, and
// the run took 27 cycles to an energy 1.6e-8 off.
TEST(DirectScfSymmetry, DegenerateStartGivesTheUnsymmetricEnergy) {
  expectTheUnsymmetricRun({"benzene", "3-21G", 1});
}

// Td has no table here: the skeleton build alone, on orbitals that are not adapted.
TEST(DirectScfSymmetry, TetrahedralRunsGiveTheUnsymmetricEnergy) {
  for (const Pair& c : {Pair{"methane", "6-31G*", 1}, Pair{"methane", "6-311G**", 1}}) expectTheUnsymmetricRun(c);
}

}  // namespace
