// A converged SCF of a test molecule in the form the grid kernels read: float basis tables
// grouped by atom, orbitals one after another, packed densities.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/graphics/evaluate/gaussian_points.h"
#include "qv/scf/scf_dense.h"
#include "scf_test_support.h"

namespace qv::graphics::evaluate::test {

// Owns all the arrays the kernels read. Shells take five integers each, primitives four
// contraction coefficients each, and atomShells two integers for each atom.
struct Wavefunction {
  std::vector<std::int32_t> z;
  std::vector<float> coords;
  std::vector<std::int32_t> shells, atomShells;
  std::vector<float> exponents, contractions;
  std::int32_t nbf = 0, nalpha = 0, nbeta = 0;
  bool unrestricted = false;
  double energy = 0.0;
  std::vector<float> alpha, beta, alphaEnergies, betaEnergies;  // orbitals: nbf coefficients each
  std::vector<float> total, spin;                               // packed lower triangles
  GaussianBasis basis() const {
    // The result holds pointers into this object's vectors, so it may be used only while the
    // object lives and its vectors are not resized.
    return {{static_cast<std::int32_t>(z.size()), z.data(), coords.data()},
            nbf,
            shells.data(),
            atomShells.data(),
            exponents.data(),
            contractions.data()};
  }
};

// Adds w times the occupied orbitals' products to out, which must already have nbf * (nbf + 1) / 2
// entries, zeroed for a fresh density. Element (mu, nu) lands at mu * (mu + 1) / 2 + nu, so (2, 1)
// is entry 4. Elements off the diagonal are stored once and not doubled.
inline void packDensity(const std::vector<double>& c, std::int32_t nbf, std::int32_t occ, double w,
                        std::vector<double>& out) {
  std::size_t pos = 0;
  for (std::int32_t mu = 0; mu < nbf; ++mu)
    for (std::int32_t nu = 0; nu <= mu; ++nu, ++pos)
      for (std::int32_t i = 0; i < occ; ++i)
        out[pos] += w * c[static_cast<std::size_t>(i) * nbf + mu] * c[static_cast<std::size_t>(i) * nbf + nu];
}

// Molecule in bohr; pured 1 for five pure d functions.
inline Wavefunction converged(const std::vector<std::int32_t>& z, const std::vector<double>& xyz, std::int32_t charge,
                              std::int32_t multiplicity, const std::string& basisName, std::int32_t pured = 0) {
  Wavefunction w;
  w.z = z;
  for (double v : xyz) w.coords.push_back(static_cast<float>(v));
  scf_test::Basis b{std::make_unique<chem::BasisSetBuffer>(400, 4000)};
  const std::int32_t opts[2] = {pured, 0};
  std::string padded = basisName;
  // The name is brought to 15 characters with blanks; a longer one would be cut.
  padded.resize(15, ' ');
  basis::buildStandardBasis(padded, opts, static_cast<std::int32_t>(z.size()), z.data(), b.buf->get());
  const chem::BasisSet& bs = b.get();
  w.nbf = bs.nbf;
  w.atomShells.assign(2 * z.size(), 0);
  for (std::int32_t s = 1; s <= bs.nshell; ++s) {
    const chem::ShellRecord& r = bs.shells(s);
    w.shells.insert(w.shells.end(), {r.type, r.nprim, r.firstPrim, r.atom, r.reduced});
    std::int32_t* as = &w.atomShells[2 * (r.atom - 1)];
    // Shell numbers start at 1, so 0 marks an atom not met yet. The second number is the distance
    // from the atom's first shell to its last, not the count: shells 1 to 4 give {1, 3}, a single
    // shell {1, 0}. This needs each atom's shells to follow one another.
    if (as[0] == 0) as[0] = s; else as[1] = s - as[0];
  }
  for (std::int32_t p = 1; p <= bs.nprim; ++p) {
    w.exponents.push_back(static_cast<float>(bs.exponents(p)));
    const chem::PrimCoefRecord& c = bs.coefficients(p);
    w.contractions.insert(w.contractions.end(), {static_cast<float>(c.s), static_cast<float>(c.p),
                                                 static_cast<float>(c.d), static_cast<float>(c.fourth)});
  }
  scf_test::TestMolecule tm{z, xyz};
  scf_test::Options o(multiplicity, 1e-10, 0);
  const scf::ScfRun run = scf_test::run(tm, b, charge, multiplicity, o);
  w.energy = run.energy;
  std::int32_t electrons = -charge;
  for (auto v : z) electrons += v;
  // Hydroxyl has 9 electrons and multiplicity 2, which gives (9 - 1) / 2 = 4 beta and 5 alpha
  // electrons. Charge and multiplicity must fit together, as the division drops a remainder.
  w.nbeta = (electrons - (multiplicity - 1)) / 2;
  w.nalpha = electrons - w.nbeta;
  w.unrestricted = multiplicity > 1;
  const std::size_t ntri = static_cast<std::size_t>(w.nbf) * (w.nbf + 1) / 2;
  std::vector<double> pa(ntri, 0.0), pb(ntri, 0.0);
  if (!w.unrestricted) {
    // With weight 2 the alpha orbitals alone give the full closed-shell density, and pb stays zero
    // so that the sum below still holds.
    packDensity(run.calpha, w.nbf, w.nalpha, 2.0, pa);
    pb = std::vector<double>(ntri, 0.0);
  } else {
    packDensity(run.calpha, w.nbf, w.nalpha, 1.0, pa);
    packDensity(run.cbeta, w.nbf, w.nbeta, 1.0, pb);
  }
  for (std::size_t k = 0; k < ntri; ++k) {
    w.total.push_back(static_cast<float>(pa[k] + pb[k]));
    // In the restricted case pa is the total density, so pa - pb would not be a spin density and
    // zero is stored instead.
    w.spin.push_back(w.unrestricted ? static_cast<float>(pa[k] - pb[k]) : 0.0f);
  }
  for (double v : run.calpha) w.alpha.push_back(static_cast<float>(v));
  for (double v : run.ealpha) w.alphaEnergies.push_back(static_cast<float>(v));
  // A restricted run uses its alpha orbitals and energies for beta too, so beta readers need no
  // special case.
  const auto& cb = w.unrestricted ? run.cbeta : run.calpha;
  const auto& eb = w.unrestricted ? run.ebeta : run.ealpha;
  for (double v : cb) w.beta.push_back(static_cast<float>(v));
  for (double v : eb) w.betaEnergies.push_back(static_cast<float>(v));
  return w;
}

// These molecules have the geometries, in bohr, of the decks in the job tests.
inline Wavefunction water631gs() {
  return converged({8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}, 0, 1, "6-31G*");
}
inline Wavefunction formaldehydePure() {
  return converged({6, 8, 1, 1}, {0, 0, -1.0, 0, 0, 1.2765, 0, 1.7716, -2.0977, 0, -1.7716, -2.0977}, 0, 1, "6-31G*",
                   1);
}
inline Wavefunction hydroxyl() { return converged({8, 1}, {0, 0, 0, 0, 0, 1.8324}, 0, 2, "6-31G*"); }

}  // namespace qv::graphics::evaluate::test
