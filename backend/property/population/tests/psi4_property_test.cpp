// Overlap, orthonormal orbitals, Mulliken charges, bond indices and dipoles of psi4 wave functions
// in our basis convention against psi4's own figures (psi4_property_reference.inc says how).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "psi4_property_reference.inc"
#include "qv/integrals/overlap_matrix.h"
#include "qv/io/prop_dict.h"
#include "qv/population/wavefunction_stage.h"
#include "qv/testing/job_capture.h"

using qv::integrals::ovlmat;
using qv::io::globalProperties;
using qv::io::propDGetDouble;
using qv::population::WavefunctionInput;
using qv::population::WavefunctionOptions;
using qv::population::WavefunctionResult;

using namespace qv;
using qv::chem::ShellRecord;

namespace {

// Checks the overlap integrals and the wave-function stage against stored reference figures, case
// by case. overlapOf recomputes the packed overlap from a case's shells and primitives, and
// inputOf turns the same case into the stage's input. The first test compares overlaps and, where
// a case has orbitals, their orthonormality; the second runs the stage and reads results both from
// its result struct and from the global property dictionary. That dictionary is shared state, so
// it is emptied around the runs.
std::vector<double> overlapOf(const psi4ref::Case& c) {
  std::vector<ShellRecord> shells = c.shells;
  std::vector<double> S(static_cast<std::size_t>(c.nbf) * (c.nbf + 1) / 2);
  // A gtest ASSERT needs a function returning void, so EXPECT is used here; after a nonzero status
  // the caller still goes on to compare S.
  EXPECT_EQ(ovlmat(static_cast<std::int32_t>(c.Z.size()), c.xyz.data(), c.nbf, static_cast<std::int32_t>(shells.size()),
                   shells.data(), static_cast<std::int32_t>(c.exps.size()), c.exps.data(), c.coefs.data(), 0, {},
                   1LL << 40, -1, S.data()),
            0);
  return S;
}

WavefunctionInput inputOf(const psi4ref::Case& c) {
  WavefunctionInput in;
  in.atoms.natoms = static_cast<std::int32_t>(c.Z.size());
  in.atoms.z = c.Z;
  in.atoms.coreCharges = c.Z;
  in.atoms.coords = c.xyz;
  for (std::int32_t a = 1; a <= in.atoms.natoms; ++a) in.atomLabels.push_back("A" + std::to_string(a));
  in.shells = c.shells;
  in.exponents = c.exps;
  in.coefficients = c.coefs;
  in.nbf = c.nbf;
  in.nmo = c.nmo;
  in.openShell = c.open ? 1 : 0;
  in.nAlpha = c.na;
  in.nBeta = c.nb;
  in.alphaMOs = c.Ca;
  // A closed-shell case has one orbital set, which then serves both spins.
  in.betaMOs = c.open ? c.Cb : c.Ca;
  return in;
}

}  // namespace

TEST(Psi4Reference, OverlapEqualsAoOverlapAndOrbitalsAreOrthonormal) {
  for (const psi4ref::Case& c : psi4ref::cases()) {
    const std::vector<double> S = overlapOf(c);
    double worst = 0.0;
    // The loop runs over our own S, so c.S must hold at least nbf(nbf+1)/2 values in the same
    // packed order.
    for (std::size_t k = 0; k < S.size(); ++k) worst = std::max(worst, std::fabs(S[k] - c.S[k]));
    EXPECT_LT(worst, 1e-10) << c.name;
    if (!c.full) continue;
    const std::int64_t n = c.nbf;
    // Reads the full symmetric matrix from the lower triangle stored row by row: (2,1) and (1,2)
    // both give element 2*3/2+1 = 4.
    auto s = [&](std::int64_t i, std::int64_t j) { return i >= j ? S[i * (i + 1) / 2 + j] : S[j * (j + 1) / 2 + i]; };
    for (const std::vector<double>* C : {&c.Ca, &c.Cb}) {
      // A case without beta orbitals has nothing to test for that spin.
      if (C->empty()) continue;
      double dev = 0.0;
      for (std::int64_t p = 0; p < c.nmo; ++p)
        for (std::int64_t q = 0; q <= p; ++q) {
          double v = 0.0;
          // Element (p,q) of C^T S C, with orbital p stored as the column starting at p*n; it
          // should be 1 for p = q and 0 otherwise.
          for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t j = 0; j < n; ++j) v += (*C)[i + p * n] * s(i, j) * (*C)[j + q * n];
          dev = std::max(dev, std::fabs(v - (p == q ? 1.0 : 0.0)));
        }
      EXPECT_LT(dev, 1e-8) << c.name;
    }
  }
}

TEST(Psi4Reference, MullikenBondIndicesAndDipoleMatchOeprop) {
  for (const psi4ref::Case& c : psi4ref::cases()) {
    if (!c.full) continue;
    // Without this, a MULLIKEN entry left by the previous case could satisfy the dictionary check
    // below.
    deletePropDict(&globalProperties.entries);
    WavefunctionInput in = inputOf(c);
    WavefunctionOptions o;
    o.bondorder = 2;  // computed and stored, nothing printed
    o.pop = 0;
    WavefunctionResult r;
    qvtest::CapturedOutput out;
    ASSERT_EQ(wavefunctionStage(in, o, r), 0) << c.name;
    const std::size_t na = c.Z.size();
    for (std::size_t a = 0; a < na; ++a) {
      EXPECT_NEAR(r.mulliken[a], c.mulliken[a], 2e-6) << c.name << " atom " << a + 1;
      EXPECT_NEAR(propDGetDouble("MULLIKEN", static_cast<std::int32_t>(a + 1), 1, 1, nullptr), c.mulliken[a], 2e-6);
      for (std::size_t b = 0; b < na; ++b) {
        if (a == b) continue;
        // The stage's matrix is read by columns and the reference by rows: with three atoms, a=0
        // and b=2 compare element 6 with element 2. The diagonal is left out above.
        EXPECT_NEAR(r.mullikenBondOrders[a + b * na], c.mayer[a * na + b], 1e-5) << c.name << " " << a << "," << b;
        EXPECT_NEAR(r.lowdinBondOrders[a + b * na], c.lowdin[a * na + b], 1e-5) << c.name << " " << a << "," << b;
        if (!c.lowdinPsi4.empty()) {
          EXPECT_NEAR(r.lowdinBondOrders[a + b * na], c.lowdinPsi4[a * na + b], 1e-5) << c.name << " " << a << "," << b;
        }
      }
    }
    ASSERT_EQ(r.dipoleComputed, 1);
    // Dividing by 2.5418 brings the stage's dipole to the scale of dipoleAu, so the tolerance
    // applies in that unit.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.dipole[k] / 2.5418, c.dipoleAu[k], 1e-6) << c.name << " " << k;
  }
  deletePropDict(&globalProperties.entries);
}
