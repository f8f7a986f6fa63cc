// Our converged SCF densities of a gradient test molecule, for
// tests/reference/gradient/psi4_one_electron.py: "n", then P and W (n x n, row by row), total
// over both spins, from the core guess at RMS density 1e-11.
//   qv_gradient_density_export <molecule> <basis> <charge> <multiplicity>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gradient_test_support.h"

using qv::chem::MoleculeView;
using qv::gradient::GradientOccupation;
using qv::scf::ScfRun;

using namespace qv;
using namespace qv::grad_test;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s molecule basis charge multiplicity\n", argv[0]);
    return 2;
  }
  const TestMolecule m = gradMolecule(argv[1]);
  const std::int32_t charge = std::atoi(argv[3]), mult = std::atoi(argv[4]);
  const scf_test::Basis b = scf_test::basisFor(m, argv[2]);
  const ScfRun r = scfAt(m, b, charge, mult, 1e-11);
  if (r.status != 0) return 1;
  const MoleculeView gm{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
  const GradientOccupation occ = qv::gradient::gradientOccupation(gm, charge, mult, false);
  const std::int32_t n = b.get().nbf;
  std::printf("%d\n", n);
  for (int which = 0; which < 2; ++which)
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t j = 0; j < n; ++j) {
        double v = 0.0;
        auto add = [&](const std::vector<double>& C, const std::vector<double>& eps, std::int32_t nocc,
                       double f) {
          for (std::int32_t k = 0; k < nocc; ++k)
            v += f * (which == 0 ? 1.0 : eps[k]) * C[i + k * n] * C[j + k * n];
        };
        if (occ.uhfFlag != 0) {
          add(r.calpha, r.ealpha, occ.nalpha, 1.0);
          add(r.cbeta, r.ebeta, occ.nbeta, 1.0);
        } else {
          add(r.calpha, r.ealpha, occ.nalpha, 2.0);
        }
        std::printf("%.17e\n", v);
      }
  return 0;
}
