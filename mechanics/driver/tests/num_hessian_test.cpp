// The numerical Hessian on a quadratic energy, the dipole derivatives in atomic units, and the
// analytic-gradient check.
#include "qv/mmdriver/num_hessian.h"

#include "mm_output.h"
#include "quadratic_services.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <cmath>

using qv::io::PropDict;
using qv::io::PropEntry;

using namespace qv;
using qv::mmdriver::calcNumHessian;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMoleculePtr;
using qv::mm::setMmAtom;
using qv::mm::setMmKeys;
using qv::mm::setMMpropDict;

namespace {

// Three atoms whose energy is a known quadratic, so the Hessian to be found is q.A itself. The
// dictionary reaches calcNumHessian only through the molecule, which is given its address here.
struct QuadraticMolecule {
  MmMoleculePtr mol;
  PropDict dict;
  mmtest::QuadraticServices q;
  explicit QuadraticMolecule(const char* keys = "") {
    std::int32_t status = 0;
    mol.reset(createMmMolecule(3, 0, "", &status));
    setMmKeys(mol.get(), keys);
    const double xyz[3][3] = {{0.1, -0.2, 0.3}, {1.2, 0.1, -0.4}, {-0.5, 0.9, 0.2}};
    // Atom numbers start at 1, and the first atom is the oxygen; the warning test relies on this
    // for its O1 label.
    for (int i = 0; i < 3; ++i) setMmAtom(mol.get(), i + 1, i == 0 ? 8 : 1, nullptr, nullptr, xyz[i], 0);
    setMMpropDict(mol.get(), &dict);
    mol->calcData = std::make_unique<MmCalcData>();
    mol->calcData->mol = mol.get();
    mol->calcData->nAtoms = 3;
    // A symmetric positive matrix with couplings between every pair of coordinates.
    q.n = 9;
    q.A.resize(81);
    q.b.resize(9);
    for (int i = 0; i < 9; ++i) {
      q.b[i] = 0.3 * i - 1;
      // The large diagonal keeps the matrix positive: element (2,2) is 42 + 1/5 + 0.04 = 42.24,
      // while (1,2) is 1/4 + 0.02 = 0.27.
      for (int j = 0; j < 9; ++j)
        q.A[i * 9 + j] = (i == j ? 40.0 + i : 0.0) + 1.0 / (1 + i + j) + 0.01 * (i * j % 5);
    }
    // The services report Ax + b as the gradient, which is the derivative of the energy only when
    // A is symmetric.
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < i; ++j) q.A[i * 9 + j] = q.A[j * 9 + i];
  }
  // Gives the analytic gradient at the current coordinates and stores the matching energy in the
  // molecule. It adds one to q.evaluations, so a test that counts evaluations must allow for it.
  std::vector<double> gradient() {
    std::vector<double> g(9), comps(30);
    q.energyAndGradient(9, mol->coords.data(), comps.data(), g.data(), 1, nullptr);
    mol->currentEnergy = comps[0];
    return g;
  }
};

// Differences of a quadratic's gradient carry no truncation error, so only rounding separates the
// result from q.A.
TEST(NumHessian, QuadraticHessianIsExact) {
  QuadraticMolecule s;
  // No element of q.A is negative, so an entry left unwritten would still hold -1 and fail the
  // comparison.
  std::vector<double> H(81, -1.0);
  mmtest::CaptureOutput out;
  EXPECT_EQ(calcNumHessian(s.q, s.mol.get(), s.mol->calcData.get(), false, false, false, nullptr, H.data()),
            0);
  for (int i = 0; i < 81; ++i) EXPECT_NEAR(H[i], s.q.A[i], 1e-6) << i;
  // Two evaluations for each of the nine coordinates.
  EXPECT_EQ(s.q.evaluations, 18);
  EXPECT_EQ(out.text(), "");
}

TEST(NumHessian, UnitChargeGivesUnitDipoleDerivatives) {
  QuadraticMolecule s("DO_PROPARC");
  // The dipole is the sum of charge times position, so with a single unit charge on the first atom
  // only that atom's coordinates change it, each by 1 along its own axis.
  s.mol->calcData->partialCharges = {1.0, 0.0, 0.0};
  std::vector<double> H(81);
  calcNumHessian(s.q, s.mol.get(), s.mol->calcData.get(), false, false, false, nullptr, H.data());
  const PropEntry* d = findProp("DIPDERIV", s.dict.get());
  // The entry is dereferenced next, so a missing one has to end the test here.
  ASSERT_TRUE(d);
  EXPECT_EQ(d->count, 9);
  EXPECT_EQ(d->columns, 3);
  // Row r: derivative of the dipole by coordinate r; the charged atom's rows are the identity.
  for (int r = 0; r < 9; ++r)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(propDGetDouble("DIPDERIV", r + 1, k + 1, 1, s.dict.get()), (r < 3 && r == k) ? 1.0 : 0.0,
                  1e-6)
          << r << "," << k;
}

TEST(NumHessian, GivenStepAndGradientCheck) {
  QuadraticMolecule s("NUM_GRAD_STEP=0.001");
  const auto g = s.gradient();
  std::vector<double> H(81);
  mmtest::CaptureOutput out;
  // With the first two switches on, the output carries both the gradient error and the block
  // diagonal lines, and a correct gradient still returns 0.
  EXPECT_EQ(calcNumHessian(s.q, s.mol.get(), s.mol->calcData.get(), true, true, false, g.data(), H.data()),
            0);
  EXPECT_NE(out.text().find(" Error in Analytical Gradient: worst ="), std::string::npos);
  EXPECT_NE(out.text().find(" Block Diagonal Hessian      : Max   ="), std::string::npos);
  EXPECT_EQ(out.text().find("GRADIENT WARNING"), std::string::npos) << out.text();
  for (int i = 0; i < 81; ++i) EXPECT_NEAR(H[i], s.q.A[i], 1e-6);
}

TEST(NumHessian, WrongAnalyticGradientIsReported) {
  QuadraticMolecule s("PRINTLEV=1");
  auto g = s.gradient();
  // Component 0 is x of the first atom, hence the O1 (x) in the expected warning; the mismatch
  // also turns the return value from 0 into 15.
  g[0] += 0.5;
  std::vector<double> H(81);
  mmtest::CaptureOutput out;
  EXPECT_EQ(calcNumHessian(s.q, s.mol.get(), s.mol->calcData.get(), true, false, false, g.data(), H.data()),
            15);
  EXPECT_NE(out.text().find(" GRADIENT WARNING:   O1 (x)"), std::string::npos) << out.text();
}

TEST(NumHessian, ThirdDerivativesOfAQuadraticVanish) {
  QuadraticMolecule s("NUM_GRAD_STEP=0.001");  // a step large enough to keep rounding out
  std::vector<double> H(81);
  mmtest::CaptureOutput out;
  calcNumHessian(s.q, s.mol.get(), s.mol->calcData.get(), false, false, true, nullptr, H.data());
  // The reported maximum is a small nonzero number even for a quadratic, and the match includes
  // the column spacing of the printed line.
  EXPECT_NE(out.text().find(" Numerical 3rd Derivatives :   Max   =    0.0003162278"), std::string::npos)
      << out.text();
  // Index 4 is y of the second atom (3 * 1 + 1), which the fixture set to 0.1.
  EXPECT_DOUBLE_EQ(s.mol->coords[4], 0.1);  // every displaced coordinate is put back
}

}  // namespace
