// A converged SCF of a test molecule for the potential and dipole tests: basis, orbitals and the
// packed densities.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "esp_molecules.h"
#include "qv/eri/shell_tables.h"
#include "qv/scf/scf_dense.h"
#include "scf_test_support.h"

namespace qv::esp_test {

// Takes a molecule name and a basis name through one SCF run and turns the orbital coefficients it
// gives into a single packed density. The electron counts come from the nuclear charges, the
// molecular charge and the multiplicity, and set how many orbitals of each spin enter that
// density.
struct Wavefunction {
  EspMolecule mol;
  scf_test::Basis basis;
  scf::ScfRun run;
  std::vector<double> total;  // packed total density
  std::int32_t nalpha = 0, nbeta = 0;
  const chem::BasisSet& b() const { return basis.get(); }
};

inline Wavefunction converged(const std::string& name, const std::string& basisName) {
  Wavefunction w;
  w.mol = espMolecule(name);
  scf_test::TestMolecule tm{w.mol.atoms.z, w.mol.atoms.coords};
  w.basis = scf_test::basisFor(tm, basisName);
  scf_test::Options o(w.mol.multiplicity, 1e-10, 0);
  w.run = scf_test::run(tm, w.basis, w.mol.charge, w.mol.multiplicity, o);
  std::int32_t electrons = -w.mol.charge;
  for (auto z : w.mol.atoms.z) electrons += z;
  // Multiplicity less one is the number of unpaired electrons, all counted as alpha: 9 electrons
  // at multiplicity 2 give nbeta = (9 - 1) / 2 = 4 and nalpha = 5.
  w.nbeta = (electrons - (w.mol.multiplicity - 1)) / 2;
  w.nalpha = electrons - w.nbeta;
  const std::int32_t nbf = w.b().nbf;
  const std::size_t ntri = static_cast<std::size_t>(nbf) * (nbf + 1) / 2;
  w.total.assign(ntri, 0.0);
  if (w.mol.multiplicity == 1) {
    // In a singlet nalpha equals nbeta, so alpha orbitals at occupation 2 cover both spins.
    scf::occupiedDensity(w.nalpha, nbf, 2.0, w.total.data(), w.run.calpha.data());
  } else {
    std::vector<double> pb(ntri);
    scf::occupiedDensity(w.nalpha, nbf, 1.0, w.total.data(), w.run.calpha.data());
    scf::occupiedDensity(w.nbeta, nbf, 1.0, pb.data(), w.run.cbeta.data());
    for (std::size_t k = 0; k < ntri; ++k) w.total[k] += pb[k];
  }
  return w;
}

}  // namespace qv::esp_test
