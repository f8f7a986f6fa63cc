// Molecules of the MP2 tests (bohr) and a runner: a direct SCF from the core guess, then the MP2
// step on its orbitals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/mp2/mp2_stage.h"
#include "scf_test_support.h"

namespace qv::mp2_test {

using scf_test::Basis;
using scf_test::TestMolecule;

inline TestMolecule molecule(const std::string& name) {
  if (name == "ammonia")
    return {{7, 1, 1, 1}, {0, 0, 0, 1.77, 0, -0.7, -0.885, 1.5329, -0.7, -0.885, -1.5329, -0.7}};
  if (name == "methane")
    return {{6, 1, 1, 1, 1},
            {0, 0, 0, 1.1836, 1.1836, 1.1836, 1.1836, -1.1836, -1.1836, -1.1836, 1.1836, -1.1836, -1.1836,
             -1.1836, 1.1836}};
  if (name == "hydrogen fluoride") return {{9, 1}, {0, 0, 0, 0, 0, 1.7325}};
  if (name == "hydrogen sulfide") return {{16, 1, 1}, {0, 0, 0, 0, 1.8127, -1.7505, 0, -1.8127, -1.7505}};
  if (name == "methyl")
    return {{6, 1, 1, 1}, {0, 0, 0, 2.039, 0, 0, -1.0195, 1.7658, 0, -1.0195, -1.7658, 0}};
  if (name == "beryllium") return {{4}, {0, 0, 0}};
  if (name == "nitrogen") return {{7, 7}, {0, 0, 1.0372, 0, 0, -1.0372}};
  if (name == "lithium") return {{3}, {0, 0, 0}};
  if (name == "helium") return {{2}, {0, 0, 0}};
  if (name == "hydrogen") return {{1}, {0, 0, 0}};
  // The acceptance's RDKit ETKDG + MMFF94 geometry (19 atoms, 185 Cartesian functions in 6-31G*).
  if (name == "sulfanilamide")
    return {{7, 6, 6, 6, 6, 6, 6, 16, 7, 8, 8, 1, 1, 1, 1, 1, 1, 1, 1},
            {6.5282,  0.2532,  0.7684,  3.9520,  0.0074,  0.2268,  2.6299,  2.0127,  -0.8770, 0.0147,
             1.8808,  -1.2221, -1.3013, -0.2385, -0.3653, -0.0232, -2.2191, 0.8186,  2.5919,  -2.0621,
             1.1514,  -4.6007, -0.4441, -0.8398, -5.7323, 0.8848,  1.8087,  -5.3224, 1.2185,  -2.8809,
             -5.3623, -3.0636, -0.7493, 7.4391,  -1.4198, 0.9989,  7.4657,  1.4318,  -0.4205, 3.6328,
             3.6986,  -1.4874, -0.9717, 3.4376,  -2.1307, -1.0395, -3.8675, 1.5057,  3.5652,  -3.5801,
             2.1360,  -6.7197, 2.4814,  1.3706,  -6.7467, -0.4121, 2.8112}};
  return scf_test::molecule(name);
}

struct Mp2Case {
  std::string molecule, basis;
  std::int32_t charge = 0, mult = 1;
  bool frozenCore = true;
  std::int64_t byteLimit = mp2::kMp2DefaultByteLimit;
  std::int32_t printLevel = 1;
  std::int64_t words = 2000000;
  std::int32_t scfKind = -1;  // -1: by multiplicity
  bool arraysInWork = false;
  std::int64_t jobMemoryWords = 0;
};

struct Mp2Run {
  scf::ScfRun scf;
  mp2::Mp2Outcome mp2;
};

// The SCF to 1e-9 and the MP2 step. The orbitals of a restricted SCF serve both spins when the
// step is asked to treat them as unrestricted.
inline Mp2Run runMp2(const Mp2Case& c) {
  const TestMolecule m = molecule(c.molecule);
  const Basis b = scf_test::basisFor(m, c.basis);
  scf_test::Options o(c.mult, 1e-9);
  Mp2Run r;
  r.scf = scf_test::run(m, b, c.charge, c.mult, o);
  if (o.scfKind == 0) {
    r.scf.cbeta = r.scf.calpha;
    r.scf.ebeta = r.scf.ealpha;
  }
  std::vector<double> grad(3 * m.z.size());
  const scf::ScfResult result{r.scf.energy, r.scf.ealpha.data(), r.scf.calpha.data(), r.scf.ebeta.data(),
                         r.scf.cbeta.data(), grad.data(), r.scf.status, r.scf.convergence};
  const chem::MoleculeView mol{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
  mp2::Mp2Request req;
  req.level = 1;
  req.allElectrons = !c.frozenCore;
  req.printLevel = c.printLevel;
  req.byteLimit = c.byteLimit;
  req.arraysInWork = c.arraysInWork;
  req.jobMemoryWords = c.jobMemoryWords;
  req.threads = qv::common::activeRun().threads();  // as the SCF before it
  std::vector<double> work(c.words);
  r.mp2 = mp2Stage(req, mol, b.get(), c.charge, c.mult, c.scfKind >= 0 ? c.scfKind : o.scfKind, result, work.data(),
                   c.words);
  return r;
}

}  // namespace qv::mp2_test
