// Dipole-moment integrals and dipole moments of SCF wave functions against psi4, the electron
// counts of the occupations, and the refusal of shells the integrals cannot take.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "esp_scf_support.h"
#include "psi4_esp_reference.inc"
#include "qv/esp/dipole.h"
#include "qv/testing/job_capture.h"

using qv::esp::MomentBasis;
using qv::esp::momentMatrixOffset;

using namespace qv;
using qv::chem::BasisSet;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::chem::kMaxShellPrimitives;
using qv::chem::kShellF;
using qv::chem::kShellS;

namespace {

// The result owns nothing: its pointers lead into the atom vectors and basis arrays behind w. The
// Wavefunction therefore has to outlive it, which is why the tests keep w as a named local beside
// the MomentBasis instead of passing a temporary.
MomentBasis momentBasis(const esp_test::Wavefunction& w) {
  const BasisSet& b = w.b();
  MomentBasis m;
  m.atoms = {static_cast<std::int32_t>(w.mol.atoms.z.size()), w.mol.atoms.z.data(),
             w.mol.atoms.coords.data()};
  m.shells = b.shells.data();
  m.exps = b.exponents.data();
  m.coefs = b.coefficients.data();
  m.nprim = b.nprim;
  m.nshell = b.nshell;
  m.nbf = b.nbf;
  return m;
}

// Length of the work area in doubles: the part ahead of the matrices, whose size
// momentMatrixOffset gives, then three full nbf x nbf blocks for x, y and z. With 7 functions the
// blocks take 3 * 49 = 147 words after the offset.
std::int32_t wordsFor(const MomentBasis& m) {
  return static_cast<std::int32_t>(momentMatrixOffset(m.nshell, m.nbf) + 3 * m.nbf * m.nbf);
}

}  // namespace

TEST(DipoleIntegrals, WaterMatricesAgreeWithPsi4) {
  struct Case {
    const char* basis;
    int nbf;
    const std::vector<double>* ref;
  };
  for (const Case c : {Case{"6-31G*", esp_ref::kWaterNbf_631gs, &esp_ref::kWaterDipoleIntegrals_631gs},
                       Case{"6-311G**", esp_ref::kWaterNbf_6311gss, &esp_ref::kWaterDipoleIntegrals_6311gss}}) {
    SCOPED_TRACE(c.basis);
    const esp_test::Wavefunction w = esp_test::converged("water", c.basis);
    const MomentBasis m = momentBasis(w);
    // The matrices are compared element by element, so a basis with another function count has to
    // stop the test here.
    ASSERT_EQ(m.nbf, c.nbf);
    std::vector<double> work(static_cast<std::size_t>(wordsFor(m)));
    double dipole[3];
    // The leading 0 and the null beta density select the closed-shell form, and -1 keeps the pairs
    // between different atoms. The dipole is a by-product here; the test reads the integrals that
    // stay in the work area.
    mommat(0, m, work.data(), static_cast<std::int32_t>(work.size()), w.total.data(), nullptr, -1, dipole);
    const double* M = work.data() + momentMatrixOffset(m.nshell, m.nbf);
    // Checked before the loop, which runs over the reference and indexes M with the same k. The
    // matrices are full squares, not packed triangles.
    ASSERT_EQ(c.ref->size(), static_cast<std::size_t>(3 * m.nbf * m.nbf));
    // The literals of the integrals: pi as 3.141592654 (2e-10 relative in (pi/p)^(3/2)) and the
    // mixed-d factor 1.732050808 (7e-11 relative each).
    for (std::size_t k = 0; k < c.ref->size(); ++k)
      ASSERT_NEAR(M[k], (*c.ref)[k], 1e-10 + 4.5e-10 * std::fabs((*c.ref)[k])) << k;
  }
}

TEST(DipoleMoment, ScfDipolesAgreeWithPsi4) {
  const char* names[] = {"water", "hydroxide", "formaldehyde", "hydroxyl"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const esp_test::Wavefunction w = esp_test::converged(names[i], "6-31G*");
    ASSERT_EQ(w.run.status, 0);
    const MomentBasis m = momentBasis(w);
    const std::size_t ntri = static_cast<std::size_t>(m.nbf) * (m.nbf + 1) / 2;
    // The -7.0 in pb is a marker no density would hold by chance, so the closed-shell check below
    // can tell whether anything was written there.
    std::vector<double> work(static_cast<std::size_t>(wordsFor(m))), pa(ntri), pb(ntri, -7.0);
    double dipole[3];
    const std::int32_t open = w.mol.multiplicity > 1 ? 1 : 0;
    dipdensity(open, m, w.mol.charge, w.mol.multiplicity, w.run.calpha.data(), open ? w.run.cbeta.data() : nullptr,
               work.data(), static_cast<std::int32_t>(work.size()), pa.data(), pb.data(), -1, dipole);
    // dipdensity returns debye and the reference is in atomic units, hence the division. The
    // reference holds three components per molecule in the order of names, so formaldehyde (i = 2)
    // starts at element 6; reordering names would break the match.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(dipole[c] / 2.5418, esp_ref::kDipoles631gs[3 * i + c], 1e-6) << c;
    if (!open) {
      EXPECT_EQ(pb[0], -7.0);  // the beta density of a closed shell is not touched
    }
  }
}

TEST(DipoleMoment, OccupationsFollowTheElectronCount) {
  // A two-atom s basis whose orbitals are unit vectors: the density shows how many are occupied.
  struct Case {
    // The counts follow from nuclear charges minus charge, split by multiplicity. For 8, 1, charge
    // 0 and doublet there are 9 electrons, so 5 alpha and 4 beta; 4, 4 as a triplet has 8, so 5
    // and 3; 9, 1 with charge 1 has 9 again.
    std::int32_t z1, z2, charge, mult, nalpha, nbeta;
  };
  for (const Case c : {Case{8, 1, 0, 2, 5, 4}, Case{4, 4, 0, 3, 5, 3}, Case{9, 1, 1, 2, 5, 4}}) {
    const std::int32_t nbf = 8;
    std::vector<ShellRecord> shells;
    std::vector<double> exps;
    std::vector<PrimCoefRecord> coefs;
    for (int s = 0; s < nbf; ++s) {
      // Type s, one primitive, the 1-based index of that primitive, then the 1-based atom, which
      // alternates between 1 and 2.
      shells.push_back({0, 1, s + 1, s % 2 + 1, 0});
      exps.push_back(0.5 + s);
      coefs.push_back({1.0, 0, 0, 0});
    }
    const std::vector<double> xyz = {0, 0, 0, 0, 0, 1.5};
    const std::int32_t z[2] = {c.z1, c.z2};
    MomentBasis m{{2, z, xyz.data()}, shells.data(), exps.data(), coefs.data(), nbf, nbf, nbf};
    std::vector<double> C(nbf * nbf, 0.0);
    // Column k is orbital k and holds a single 1 at function k, so each occupied orbital adds
    // exactly 1 to one diagonal element of the density.
    for (int k = 0; k < nbf; ++k) C[k + nbf * k] = 1.0;
    std::vector<double> work(wordsFor(m)), pa(nbf * (nbf + 1) / 2), pb(pa.size());
    double dipole[3];
    dipdensity(1, m, c.charge, c.mult, C.data(), C.data(), work.data(), static_cast<std::int32_t>(work.size()), pa.data(),
               pb.data(), -1, dipole);
    double na = 0, nb = 0;
    for (int i = 1; i <= nbf; ++i) {
      // Element (i, i) of a packed triangle sits at i(i+1)/2 - 1 when i counts from 1: for i = 3
      // that is index 5. The terms are whole numbers, so the sums can be compared exactly.
      na += pa[i * (i + 1) / 2 - 1];
      nb += pb[i * (i + 1) / 2 - 1];
    }
    EXPECT_EQ(na, c.nalpha);
    EXPECT_EQ(nb, c.nbeta);
  }
}

TEST(DipoleMoment, RefusesShellsTheIntegralsCannotTake) {
  struct Case {
    std::int32_t type, nprim;
  };
  // One case has a shell type that is too high, the other a permitted type with one primitive more
  // than the limit.
  for (const Case c : {Case{kShellF, 1}, Case{kShellS, kMaxShellPrimitives + 1}}) {
    std::vector<ShellRecord> shells = {{c.type, c.nprim, 1, 1, 0}};
    std::vector<double> exps(c.nprim, 1.0);
    std::vector<PrimCoefRecord> coefs(c.nprim, PrimCoefRecord{1, 0, 0, 0});
    const std::vector<double> xyz = {0, 0, 0};
    const std::int32_t z = 1;
    MomentBasis m{{1, &z, xyz.data()}, shells.data(), exps.data(), coefs.data(), c.nprim, 1, 10};
    std::vector<double> work(1000), p(55, 0.0);
    // The -1 values must survive the call, which shows that the refusal comes before any result is
    // stored.
    double dipole[3] = {-1, -1, -1};
    qvtest::CapturedOutput capture;
    // Stays -1 if mommat returns normally, so a missing refusal fails the comparison with 1.
    int stopped = -1;
    try {
      mommat(0, m, work.data(), 1000, p.data(), nullptr, -1, dipole);
    } catch (const qvtest::Stopped& e) {
      stopped = e.status;
    }
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(dipole[0], -1.0);
    ASSERT_FALSE(capture.lines().empty());
  }
}

TEST(DipoleIntegrals, PairSelectionKeepsTheOneCentreBlocks) {
  const esp_test::Wavefunction w = esp_test::converged("water", "STO-3G");
  const MomentBasis m = momentBasis(w);
  std::vector<double> all(static_cast<std::size_t>(wordsFor(m))), own(all.size());
  double dipole[3];
  mommat(0, m, all.data(), static_cast<std::int32_t>(all.size()), w.total.data(), nullptr, -1, dipole);
  mommat(0, m, own.data(), static_cast<std::int32_t>(own.size()), w.total.data(), nullptr, 0, dipole);
  // Atom of every function: STO-3G water is O (s, L: 5 functions), then one s on each H.
  const std::vector<int> atom = {1, 1, 1, 1, 1, 2, 3};
  // The atom table and the loops below are fixed at seven functions.
  ASSERT_EQ(m.nbf, 7);
  const std::int64_t off = momentMatrixOffset(m.nshell, m.nbf);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 7; ++j) {
        // Column-major within each component: c = 1, i = 2, j = 3 gives off + 49 + 2 + 21 = off +
        // 72. The comparison is exact, so the selection may not alter a kept element, and a
        // dropped one has to be a true zero.
        const std::size_t k = off + c * 49 + i + 7 * j;
        EXPECT_EQ(own[k], atom[i] == atom[j] ? all[k] : 0.0) << c << " " << i << " " << j;
      }
}

TEST(DipoleMoment, OneAtomIsItsOwnOrigin) {
  // Three s shells on one atom away from the origin, any density: no moment about the atom.
  std::vector<ShellRecord> shells = {{0, 1, 1, 1, 0}, {0, 1, 2, 1, 0}, {0, 2, 3, 1, 0}};
  std::vector<double> exps = {3.0, 0.7, 0.2, 0.05};
  std::vector<PrimCoefRecord> coefs(4, PrimCoefRecord{0.8, 0, 0, 0});
  const std::vector<double> xyz = {1.5, -2.0, 0.7};
  const std::int32_t z = 4;
  MomentBasis m{{1, &z, xyz.data()}, shells.data(), exps.data(), coefs.data(), 4, 3, 3};
  // p is the packed lower triangle of a 3 x 3 density, hence six values.
  std::vector<double> work(static_cast<std::size_t>(wordsFor(m))), p = {0.9, 0.3, 0.5, -0.2, 0.1, 0.4};
  // Starting from 1 makes the test fail if the call leaves the result unwritten.
  double dipole[3] = {1, 1, 1};
  mommat(0, m, work.data(), static_cast<std::int32_t>(work.size()), p.data(), nullptr, -1, dipole);
  for (double d : dipole) EXPECT_NEAR(d, 0.0, 1e-12);  // P - A rounds to about 1e-16 bohr
}
