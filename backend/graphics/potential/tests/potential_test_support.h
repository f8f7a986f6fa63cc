// A converged SCF of a small molecule, held as the graphics potential reads a wave function:
// single-precision basis, orbitals and packed total density.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/chem/basis_set.h"
#include "qv/graphics/potential/potential_integrals.h"
#include "qv/scf/scf_dense.h"
#include "scf_test_support.h"

namespace qv::graphics::potential::test {

// Coordinates lie flat, three per atom in the order of z, so atom i starts at xyz[3 * i].
struct Molecule {
  std::vector<std::int32_t> z;
  std::vector<double> xyz;  // bohr
  std::int32_t charge = 0;
  std::int32_t multiplicity = 1;
};

// An unknown name yields a molecule with no atoms rather than an error, so a misspelt name shows
// up later.
inline Molecule molecule(const std::string& name) {
  if (name == "water") return {{8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}, 0, 1};
  if (name == "hydroxide") return {{8, 1}, {0, 0, 0, 0, 0, 1.8324}, -1, 1};
  if (name == "hydroxyl") return {{8, 1}, {0, 0, 0, 0, 0, 1.8324}, 0, 2};
  if (name == "formaldehyde")
    return {{6, 8, 1, 1}, {0, 0, -1.0, 0, 0, 1.2765, 0, 1.7716, -2.0977, 0, -1.7716, -2.0977}, 0, 1};
  return {};
}

struct WaveFunction {
  Molecule mol;
  std::vector<chem::ShellRecord> shells;
  std::vector<float> coords, exponents, contractions, orbitals, energies, density;
  std::vector<std::int32_t> core;
  std::int32_t nbf = 0, nalpha = 0, nbeta = 0;
  // The view borrows pointers into this object's vectors. It holds while the object lives and its
  // vectors are not resized. It carries no density, so a caller takes that from the member itself.
  WaveFunctionView view() const {
    WaveFunctionView v;
    v.atoms = {static_cast<std::int32_t>(mol.z.size()), mol.z.data(), coords.data(), core.data(), nullptr};
    v.basisCount = nbf;
    v.shellCount = static_cast<std::int32_t>(shells.size());
    v.shells = shells.data();
    v.exponents = exponents.data();
    v.contractions = contractions.data();
    v.orbitals = orbitals.data();
    v.orbitalEnergies = energies.data();
    v.orbitalCount = nbf;
    // One occupied count can describe a singlet, where alpha and beta fill the same number of
    // orbitals. Other multiplicities report 0.
    v.occupiedCount = mol.multiplicity == 1 ? nalpha : 0;
    return v;
  }
};

inline WaveFunction build(const std::string& name, const std::string& basisName, bool pure) {
  WaveFunction w;
  w.mol = molecule(name);
  auto buf = std::make_unique<chem::BasisSetBuffer>(400, 4000);
  const std::int32_t opts[2] = {pure ? 1 : 0, 0};
  std::string padded = basisName;
  // The name is filled with blanks to exactly 15 characters; a longer one would be cut.
  padded.resize(15, ' ');
  basis::buildStandardBasis(padded, opts, static_cast<std::int32_t>(w.mol.z.size()), w.mol.z.data(),
                            buf->get());
  // Bound before buf is moved from, since the pointer is null afterwards. The move passes on
  // ownership and leaves the buffer where it is, so b keeps referring to it.
  const chem::BasisSet& b = buf->get();
  scf_test::Basis sb{std::move(buf)};
  scf_test::TestMolecule tm{w.mol.z, w.mol.xyz};
  scf_test::Options o(w.mol.multiplicity, 1e-10, 0);
  const scf::ScfRun run = scf_test::run(tm, sb, w.mol.charge, w.mol.multiplicity, o);
  std::int32_t electrons = -w.mol.charge;
  for (auto z : w.mol.z) electrons += z;
  // Hydroxyl has 8 + 1 = 9 electrons and multiplicity 2, so nbeta = (9 - 1) / 2 = 4 and nalpha =
  // 5. Hydroxide has 10 and multiplicity 1, which gives 5 and 5.
  w.nbeta = (electrons - (w.mol.multiplicity - 1)) / 2;
  w.nalpha = electrons - w.nbeta;
  w.nbf = b.nbf;
  // The basis accessors count from 1, while the vectors filled here count from 0.
  for (std::int32_t s = 1; s <= b.nshell; ++s) w.shells.push_back(b.shells(s));
  for (std::int32_t p = 1; p <= b.nprim; ++p) {
    w.exponents.push_back(static_cast<float>(b.exponents(p)));
    const chem::PrimCoefRecord& c = b.coefficients(p);
    // Four coefficients per primitive, so those of 0-based primitive p start at contractions[4 *
    // p].
    for (double v : {c.s, c.p, c.d, c.fourth}) w.contractions.push_back(static_cast<float>(v));
  }
  for (double v : w.mol.xyz) w.coords.push_back(static_cast<float>(v));
  w.core = w.mol.z;
  const std::size_t ntri = static_cast<std::size_t>(w.nbf) * (w.nbf + 1) / 2;
  std::vector<double> total(ntri, 0.0), beta(ntri, 0.0);
  if (w.mol.multiplicity == 1) {
    scf::occupiedDensity(w.nalpha, w.nbf, 2.0, total.data(), run.calpha.data());
  } else {
    scf::occupiedDensity(w.nalpha, w.nbf, 1.0, total.data(), run.calpha.data());
    scf::occupiedDensity(w.nbeta, w.nbf, 1.0, beta.data(), run.cbeta.data());
    // An open shell has separate alpha and beta orbitals, each singly occupied, so the total is
    // the sum of two matrices built with factor 1.
    for (std::size_t k = 0; k < ntri; ++k) total[k] += beta[k];
  }
  for (double v : total) w.density.push_back(static_cast<float>(v));
  for (double v : run.calpha) w.orbitals.push_back(static_cast<float>(v));
  for (double v : run.ealpha) w.energies.push_back(static_cast<float>(v));
  return w;
}

// One SCF per molecule, basis and form for the whole test program.
inline const WaveFunction& wave(const std::string& name, const std::string& basisName, bool pure = false) {
  // Each entry owns its wave function through a pointer, so a reference handed out earlier stays
  // valid when later calls add entries.
  static std::map<std::string, std::unique_ptr<WaveFunction>> cache;
  const std::string key = name + "/" + basisName + (pure ? "/pure" : "");
  auto& slot = cache[key];
  // If build throws, the slot stays empty and the next call with this key tries again.
  if (!slot) slot = std::make_unique<WaveFunction>(build(name, basisName, pure));
  return *slot;
}

// Splits x, y, z triples into three float arrays.
struct Points {
  std::vector<float> x, y, z;
  explicit Points(const std::vector<double>& xyz) {
    // Numbers left over after the last full triple are ignored: seven values give two points.
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
      x.push_back(static_cast<float>(xyz[i]));
      y.push_back(static_cast<float>(xyz[i + 1]));
      z.push_back(static_cast<float>(xyz[i + 2]));
    }
  }
  std::int32_t size() const { return static_cast<std::int32_t>(x.size()); }
};

}  // namespace qv::graphics::potential::test
