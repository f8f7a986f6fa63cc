// Molecules of the SCF tests (bohr) and a runner that builds the basis and calls the direct SCF.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/chem/basis_set.h"
#include "qv/eri/boys_function.h"
#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"
#include "qv/rys/rys_roots.h"
#include "qv/scf/scf_driver.h"
#include "qv/symmetry/symmetry.h"
#include "qv/testing/job_capture.h"

namespace qv::scf_test {

// Supplies geometries, basis sets and a one-call SCF run for tests. A geometry comes from molecule
// or benzene, or from symmetric, which also fills the ScfSymmetry that run must then receive
// together with that same geometry; exactImages can tidy it in between. The run step joins a
// geometry with the result of basisFor and fills the process-wide integral tables on first use.
// Any of this can be wrapped in printedBy to collect the output and stop status.
struct TestMolecule {
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  // The view holds bare pointers into z and xyz, so this object must outlive it and neither vector
  // may be resized meanwhile.
  chem::MoleculeView view(const chem::MoleculeSymmetry* symmetry = nullptr) const {
    return {static_cast<std::int32_t>(z.size()), z.data(), xyz.data(), nullptr, symmetry};
  }
};

// Coordinates are x, y, z per atom in the order of z: water has oxygen at (0, 0, 0.2217) and its
// hydrogens at y = +1.4309 and -1.4309.
inline TestMolecule molecule(const std::string& name) {
  if (name == "water") return {{8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}};
  if (name == "hydroxyl") return {{8, 1}, {0, 0, 0, 0, 0, 1.8324}};
  if (name == "amidogen") return {{7, 1, 1}, {0, 0, 0.2837, 0, 1.5193, -0.9849, 0, -1.5193, -0.9849}};
  if (name == "nitrogen_dioxide") return {{7, 8, 8}, {0, 0, 0, 0, 2.07773498, 0.87980735, 0, -2.07773498, 0.87980735}};
  if (name == "methylene") return {{6, 1, 1}, {0, 0, 0.1953, 0, 1.8800, -0.5859, 0, -1.8800, -0.5859}};
  if (name == "ammonia")
    return {{7, 1, 1, 1},
            {0, 0, 0, 1.7719961878, 0, -0.7211194895, -0.8859980939, 1.5345937141, -0.7211194895, -0.8859980939,
             -1.5345937141, -0.7211194895}};
  if (name == "methane")
    return {{6, 1, 1, 1, 1},
            {0, 0, 0, 1.1861720416, 1.1861720416, 1.1861720416, -1.1861720416, -1.1861720416, 1.1861720416,
             -1.1861720416, 1.1861720416, -1.1861720416, 1.1861720416, -1.1861720416, -1.1861720416}};
  if (name == "phosphorus_trifluoride")
    return {{15, 9, 9, 9},
            {0, 0, 0, 2.5667935004, 0, -1.4537055341, -1.2833967502, 2.2229083776, -1.4537055341, -1.2833967502,
             -2.2229083776, -1.4537055341}};
  if (name == "phosphine")
    return {{15, 1, 1, 1},
            {0, 0, 0, 2.2531749633, 0, -1.4573598388, -1.1265874816, 1.9513067574, -1.4573598388, -1.1265874816,
             -1.9513067574, -1.4573598388}};
  if (name == "hydrogen_sulfide")
    return {{16, 1, 1}, {0, 0, 0, 0, 1.8176283400, -1.7522004854, 0, -1.8176283400, -1.7522004854}};
  if (name == "boron_trifluoride")
    return {{5, 9, 9, 9},
            {0, 0, 0, 2.4755412232, 0, 0, -1.2377706116, 2.1438815874, 0, -1.2377706116, -2.1438815874, 0}};
  if (name == "allene")
    return {{6, 6, 6, 1, 1, 1, 1},
            {0, 0, 0, 0, 0, 2.4717617721, 0, 0, -2.4717617721, 1.7582011871, 0, 3.5390790878, -1.7582011871, 0,
             3.5390790878, 0, 1.7582011871, -3.5390790878, 0, -1.7582011871, -3.5390790878}};
  if (name == "nitrate_radical")
    return {{7, 8, 8, 8},
            {0, 0, 0, 2.3432603956, 0, 0, -1.1716301978, 2.0293230302, 0, -1.1716301978, -2.0293230302, 0}};
  if (name == "hydrogen_cyanide") return {{1, 6, 7}, {0, 0, -2.0125583227, 0, 0, 0, 0, 0, 2.1788542216}};
  if (name == "carbon_dioxide") return {{6, 8, 8}, {0, 0, 0, 0, 0, 2.1920823045, 0, 0, -2.1920823045}};
  if (name == "ethylene")
    return {{6, 6, 1, 1, 1, 1},
            {0, 0, 1.2652, 0, 0, -1.2652, 0, 1.7554, 2.3289, 0, -1.7554, 2.3289, 0, 1.7554, -2.3289, 0,
             -1.7554, -2.3289}};
  if (name == "sulfur_hexafluoride")
    return {{16, 9, 9, 9, 9, 9, 9},
            {0, 0, 0, 2.9556, 0, 0, -2.9556, 0, 0, 0, 2.9556, 0, 0, -2.9556, 0, 0, 0, 2.9556, 0, 0, -2.9556}};
  // Four alternate corners of a cube of half-edge 1.4766, so each P-P distance is 2 * sqrt(2) *
  // 1.4766 = 4.1765 bohr.
  if (name == "tetraphosphorus")
    return {{15, 15, 15, 15},
            {1.4766, 1.4766, 1.4766, 1.4766, -1.4766, -1.4766, -1.4766, 1.4766, -1.4766, -1.4766, -1.4766,
             1.4766}};
  if (name == "glycine")
    return {{7, 6, 6, 8, 8, 1, 1, 1, 1, 1},
            {-1.2472, 0.5858, -2.4188, -0.9638, -1.0960, -0.2268, 1.4173, -0.5102, 1.2661, 2.7023,
             -2.0220, 2.4566, 1.9842, 1.9842, 1.3228, -3.0614, 0.5291, -3.0425, -0.9449, 2.4000,
             -1.8141, -2.5889, -0.8882, 1.0393, -0.8693, -3.0425, -0.9071, 3.5527, 2.0598, 2.3244}};
  // An unknown name gives a molecule without atoms, not an error, so a misspelt name shows up only
  // in later steps.
  return {};
}

// Carbons are atoms 0-5 and hydrogens 6-11, at equal angles, so atom k + 6 is bonded to atom k.
// The C-C distance equals the ring radius, 2.6411, and C-H is 4.6844 - 2.6411 = 2.0433 bohr.
inline TestMolecule benzene() {
  TestMolecule m;
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3.0;
    m.z.push_back(6);
    m.xyz.insert(m.xyz.end(), {2.6411 * std::cos(a), 2.6411 * std::sin(a), 0.0});
  }
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3.0;
    m.z.push_back(1);
    m.xyz.insert(m.xyz.end(), {4.6844 * std::cos(a), 4.6844 * std::sin(a), 0.0});
  }
  return m;
}

// The molecule in its symmetry frame, with its point group.
inline TestMolecule symmetric(const char* name, scf::ScfSymmetry& sym) {
  const TestMolecule in = std::string(name) == "benzene" ? benzene() : molecule(name);
  const int na = static_cast<int>(in.z.size());
  // Copying gives m the same atoms and an xyz already of 3 * na values, separate from the input
  // coordinates in the call below.
  TestMolecule m = in;
  // Both arrays are sized for kMaxOps because the number of operations is not known until symtryq
  // returns; they must have their final size before their pointers are passed.
  sym.neqa.assign(static_cast<std::size_t>(symmetry::kMaxOps) * na, 0);
  sym.ops.assign(9 * symmetry::kMaxOps, 0.0);
  int problem = 0;
  double frame[9], tol = 1e-4;
  symmetry::symtryq(na, in.z.data(), in.xyz.data(), m.xyz.data(),
          {sym.group, &sym.norder, &sym.nops, sym.ops.data(), sym.neqa.data(), frame}, tol, 1, 0, problem);
  return m;
}

// The geometry averaged over the group (each atom the mean of the images that land on it), so
// that it has the group to rounding as a tidied job geometry has: the three-fold molecules here
// are written to 1e-10 bohr, which alone moves their energies by 1e-10 hartree.
inline void exactImages(TestMolecule& m, const scf::ScfSymmetry& sym) {
  const std::size_t na = m.z.size();
  std::vector<double> sum(3 * na, 0.0);
  for (std::size_t a = 0; a < na; ++a)
    for (int g = 0; g < sym.nops; ++g) {
      const double* R = &sym.ops[static_cast<std::size_t>(9 * g)];
      double y[3];
      for (int i = 0; i < 3; ++i) {
        y[i] = 0.0;
        // Element (i, k) of an operation is at k + 3 * i, so each row is contiguous.
        for (int k = 0; k < 3; ++k) y[i] += R[k + 3 * i] * m.xyz[3 * a + k];
      }
      std::size_t b = 0;
      double best = 1e300;
      for (std::size_t t = 0; t < na; ++t) {
        double d = 0.0;
        for (int i = 0; i < 3; ++i) d += (m.xyz[3 * t + i] - y[i]) * (m.xyz[3 * t + i] - y[i]);
        // The nearest atom takes the image, without comparing elements; on a tie the lower index
        // stays.
        if (d < best) best = d, b = t;
      }
      for (int i = 0; i < 3; ++i) sum[3 * b + i] += y[i];
    }
  // Written back only after all images are summed, since the loops above still read the unaveraged
  // coordinates.
  for (std::size_t k = 0; k < 3 * na; ++k) m.xyz[k] = sum[k] / sym.nops;
}

// Move-only owner of the buffer; the reference from get() is valid only while the buffer lives.
struct Basis {
  std::unique_ptr<chem::BasisSetBuffer> buf;
  const chem::BasisSet& get() const { return buf->get(); }
};

// Only the atomic numbers enter, not the coordinates, so one basis serves the same atoms, in the
// same order, in any frame.
inline Basis basisFor(const TestMolecule& m, const std::string& name) {
  Basis b{std::make_unique<chem::BasisSetBuffer>(400, 4000)};
  const std::int32_t opts[2] = {0, 0};
  std::string padded = name;
  // Makes the name exactly 15 characters: "6-31G*" gains nine blanks, and a longer name would be
  // cut.
  padded.resize(15, ' ');
  basis::buildStandardBasis(padded, opts, static_cast<std::int32_t>(m.z.size()), m.z.data(), b.buf->get());
  return b;
}

// Settings of a direct SCF from the core guess, print level 1 unless given.
struct Options : scf::ScfSettings {
  Options(std::int32_t multiplicity, double converge = 0.0, std::int32_t level = 1) {
    scfKind = multiplicity > 1 ? 1 : 0;
    guess = scf::ScfGuess::core;
    printLevel = level;
    // A converge of zero or less keeps the inherited setting. The parameter hides the member of
    // the same name, hence this->.
    if (converge > 0.0) this->converge = qv::scf::ScfConvergence{scf::ScfConvergenceKind::rmsDensity, converge};
  }
};

inline void integralTables() {
  static bool done = false;
  if (done) return;
  eri::buildBoysTables();
  rys::spltab1();
  rys::spltab2();
  // Set last, so if a table build throws, the next call builds them all again.
  done = true;
}

inline scf::ScfRun run(const TestMolecule& m, const Basis& b, std::int32_t charge, std::int32_t mult,
                  Options& o, const scf::ScfSymmetry* sym = nullptr, std::int32_t words = 4000000) {
  integralTables();
  // A named local, because the molecule view keeps its address until runScf returns. Without sym
  // the view gets a null pointer, not this empty group.
  const chem::MoleculeSymmetry group = sym != nullptr ? sym->view() : chem::MoleculeSymmetry{};
  return runScf(qv::common::activeRun(), b.get(), m.view(sym != nullptr ? &group : nullptr), charge, mult, o, 1, words);
}

// Lines written on channel 6 while body runs, and the job-stop status (-1 when none).
struct Printed {
  std::vector<std::string> lines;
  int stopStatus = -1;
};
template <class Body>
Printed printedBy(Body body) {
  Printed out;
  // Must exist before body runs, or its first lines would be missed.
  qvtest::CapturedOutput capture;
  try {
    body();
  } catch (const qvtest::Stopped& e) {
    // Only a job stop is turned into a status; any other exception passes through to the test.
    // Lines printed before the stop are still collected below.
    out.stopStatus = e.status;
  }
  out.lines = capture.lines();
  return out;
}

}  // namespace qv::scf_test
