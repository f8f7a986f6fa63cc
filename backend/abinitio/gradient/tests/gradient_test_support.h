// SCF runs of the gradient tests: converged orbitals of a test molecule and their gradient.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "qv/gradient/hf_gradient.h"
#include "scf_test_support.h"

namespace qv::grad_test {

using scf_test::TestMolecule;

// Molecules of the gradient tests beyond the SCF tests' table (bohr).
inline TestMolecule gradMolecule(const std::string& name) {
  // Coordinates run x, y, z atom by atom in the order of the atomic numbers, so a molecule of n
  // atoms needs 3n values. Here the second hydrogen is the first turned by 120 degrees about z:
  // 1.7720 times sqrt(3)/2 gives 1.5345970155, and changing one digit alone would break the C3v
  // symmetry.
  if (name == "ammonia")  // C3v
    return {
        {7, 1, 1, 1},
        {0, 0, 0.2217, 1.7720, 0, -0.4113, -0.8860, 1.5345970155, -0.4113, -0.8860, -1.5345970155, -0.4113}};
  if (name == "hcn") return {{1, 6, 7}, {0, 0, -3.0600, 0, 0, -1.0440, 0, 0, 1.1470}};
  if (name == "nhfcl")  // C1
    return {
        {7, 1, 9, 17},
        {0.0512, 0.1034, -0.0420, 1.9012, 0.2876, 0.3150, -0.8120, 2.4210, 0.1230, -0.7020, -1.4180, 2.6710}};
  if (name == "vinyl")  // C2H3 radical, C1 after a twist
    return {{6, 6, 1, 1, 1},
            {0.0, 0.0, 0.0, 2.4700, 0.1200, 0.0300, -1.0500, 1.7400, 0.1100, -1.1200, -1.6900, -0.2200,
             3.6500, -1.5300, 0.3100}};
  if (name == "formaldehyde")  // C2v
    return {{6, 8, 1, 1}, {0, 0, -1.0060, 0, 0, 1.2730, 0, 1.7700, -2.1030, 0, -1.7700, -2.1030}};
  if (name == "h2o2")  // four atoms in general position
    return {{8, 8, 1, 1},
            {-0.0510, 1.3690, -0.1160, 0.0420, -1.3680, 0.1120, 1.6200, 1.6900, 0.7500, -1.2800, -1.6500, 1.3700}};
  if (name == "ch3cl")  // C3v
    return {{6, 17, 1, 1, 1},
            {0, 0, -2.1200, 0, 0, 1.2400, 1.9420, 0, -2.8000, -0.9710, 1.6818213, -2.8000, -0.9710, -1.6818213,
             -2.8000}};
  if (name == "nitric_oxide") return {{7, 8}, {0, 0, -1.0200, 0, 0, 1.1550}};
  // A name not matched above goes to the SCF tests' table, which is how "water" is found.
  return scf_test::molecule(name);
}

// The SCF's own status stays in scf, apart from the gradient's; gradientAt tests neither, so a
// test has to check both.
struct GradRun {
  scf::ScfRun scf;
  std::vector<double> grad;
  gradient::GradientStatus status;
};

// The tolerance is a parameter because a test may need a tighter density, as the two-electron
// comparison does with 1e-11.
inline scf::ScfRun scfAt(const TestMolecule& m, const scf_test::Basis& b, std::int32_t charge, std::int32_t mult,
                    double converge = 1e-10, const scf::ScfSymmetry* sym = nullptr) {
  scf_test::Options o(mult, converge);
  o.maxCycles = 200;
  return scf_test::run(m, b, charge, mult, o, sym);
}

inline GradRun gradientAt(const TestMolecule& m, const std::string& basisName, std::int32_t charge,
                          std::int32_t mult, const gradient::GradientOptions& options = {},
                          const scf::ScfSymmetry* sym = nullptr) {
  const scf_test::Basis b = scf_test::basisFor(m, basisName);
  GradRun r;
  r.scf = scfAt(m, b, charge, mult, 1e-10, sym);
  const chem::MoleculeView gm{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
  const gradient::GradientOccupation occ = qv::gradient::gradientOccupation(gm, charge, mult, false);
  // These are pointers into r.scf, not copies: the SCF must have filled it first, and its vectors
  // must not be resized or replaced before gradopt returns.
  gradient::GradientOrbitals orb{occ.uhfFlag,         occ.nalpha,         occ.nbeta,         r.scf.calpha.data(),
                       r.scf.ealpha.data(), r.scf.cbeta.data(), r.scf.ebeta.data()};
  // Sized before its data pointer is handed over, three values per atom: 12 for ammonia.
  r.grad.assign(3 * m.z.size(), 0.0);
  r.status = qv::gradient::gradopt(gm, b.get(), orb, options, r.grad.data());
  return r;
}

// The length is taken from a, so b must hold at least as many elements. {1, 2} against {1, 2.5}
// gives 0.5, and an empty a gives 0.
inline double maxAbsDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

}  // namespace qv::grad_test
