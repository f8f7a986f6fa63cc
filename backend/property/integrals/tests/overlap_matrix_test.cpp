// The overlap matrix: against the ab initio basis layer's overlap, unit self-overlaps of every
// component kind, the symmetry expansion against the plain build, and the set-up decisions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/basis/one_electron.h"
#include "qv/chem/basis_set.h"
#include "qv/integrals/overlap_matrix.h"
#include "qv/symmetry/symmetry.h"
#include "qv/testing/job_capture.h"

using qv::basis::buildStandardBasis;
using qv::basis::oneintBasis;
using qv::integrals::OverlapSymmetry;
using qv::integrals::ovlmat;

using namespace qv;
using qv::chem::BasisSet;
using qv::chem::BasisSetBuffer;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::chem::shellFunctionCount;
using qv::symmetry::kMaxOps;
using qv::symmetry::symtryq;

namespace {

// xyz holds three coordinates per entry of z, in the same atom order.
struct Molecule {
  std::vector<std::int32_t> z;
  std::vector<double> xyz;  // bohr
};

// A name that matches none of the tests yields benzene, so a misspelt name does not fail here.
Molecule molecule(const std::string& name) {
  if (name == "water") return {{8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}};
  if (name == "ammonia") {
    Molecule m{{7}, {0, 0, 0}};
    for (int k = 0; k < 3; ++k) {
      // The hydrogens are 120 degrees apart around the z axis, with the nitrogen at the origin,
      // which gives the threefold symmetry the expansion test relies on.
      const double a = 2 * M_PI * k / 3;
      m.z.push_back(1);
      m.xyz.insert(m.xyz.end(), {1.772 * std::cos(a), 1.772 * std::sin(a), -0.7211});
    }
    return m;
  }
  if (name == "methane") {
    const double h = 1.1862;
    // The four hydrogens take alternate corners of a cube centred on the carbon.
    return {{6, 1, 1, 1, 1}, {0, 0, 0, h, h, h, -h, -h, h, -h, h, -h, h, -h, -h}};
  }
  if (name == "lif") return {{3, 9}, {0.1, -0.2, 0.3, 0.4, 0.9, 2.8}};
  Molecule m;  // benzene
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 6; ++k) {
      // The first pass places the six carbons and the second the six hydrogens, on a wider ring at
      // the same angles.
      const double a = k * M_PI / 3.0, r = pass == 0 ? 2.6411 : 4.6844;
      m.z.push_back(pass == 0 ? 6 : 1);
      m.xyz.insert(m.xyz.end(), {r * std::cos(a), r * std::sin(a), 0.0});
    }
  return m;
}

std::unique_ptr<BasisSetBuffer> basisFor(const Molecule& m, const std::string& name, std::int32_t pure = 0) {
  auto b = std::make_unique<BasisSetBuffer>(400, 4000);
  const std::int32_t opts[2] = {pure, 0};
  std::string padded = name;
  // The name is filled up with blanks to 15 characters before it is passed on.
  padded.resize(15, ' ');
  buildStandardBasis(padded, opts, static_cast<std::int32_t>(m.z.size()), m.z.data(), b->get());
  return b;
}

// The basis is taken by non-const reference because ovlmat may change the pure flags of its
// shells. The fill value -7 makes an element that is left unwritten stand out in a comparison.
std::vector<double> ours(const Molecule& m, BasisSet& b, std::int32_t symmetry = 0, const OverlapSymmetry& sym = {}) {
  std::vector<double> S(static_cast<std::size_t>(b.nbf) * (b.nbf + 1) / 2, -7.0);
  const std::int32_t status = ovlmat(static_cast<std::int32_t>(m.z.size()), m.xyz.data(), b.nbf, b.nshell,
                                     b.shells.data(), b.nprim, b.exponents.data(), b.coefficients.data(), symmetry,
                                     sym, 1 << 28, -1, S.data());
  EXPECT_EQ(status, 0);
  return S;
}

// Runs over the length of a, so b must be at least as long.
double maxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

}  // namespace

TEST(OverlapMatrix, EqualsTheBasisLayerOverlapForSToD) {
  struct Case {
    const char* molecule;
    const char* basis;
    std::int32_t pure;
  };
  const Case cases[] = {{"water", "STO-3G", 0},  {"water", "3-21G", 0},    {"water", "6-31G*", 0},
                        {"water", "6-31G*", 1},  {"ammonia", "6-311G**", 0}, {"lif", "6-31G*", 0},
                        {"benzene", "6-31G*", 1}};
  for (const Case& c : cases) {
    const Molecule m = molecule(c.molecule);
    auto b = basisFor(m, c.basis, c.pure);
    std::vector<double> ref, H;
    std::vector<double> charges(m.z.begin(), m.z.end());
    // The routine also delivers H, which is not used here. It takes the charges as doubles, hence
    // the converted copy above.
    oneintBasis(b->get(), static_cast<std::int32_t>(m.z.size()), charges.data(), m.xyz.data(), ref, H);
    const std::vector<double> S = ours(m, b->get());
    // Checked before the comparison, since maxDiff would read past the end of a shorter reference.
    ASSERT_EQ(S.size(), ref.size());
    EXPECT_LT(maxDiff(S, ref), 1e-12) << c.molecule << " " << c.basis << " pure " << c.pure;
  }
}

TEST(OverlapMatrix, EveryComponentKindOnOneCentreIsNormalised) {
  // One primitive shell of each kind at one centre, its coefficient normalising x^l: every
  // Cartesian d and f function and every pure one has unit norm, the pure functions of a shell are
  // orthogonal, and of the g components only those of the x^4 kind are unit-normalised.
  struct Case {
    std::int32_t type, reduced, count;
  };
  // The third number is the function count expected for the shell: 6 or 5 for d, 10 or 7 for f and
  // 15 for g. It is also passed as the basis size.
  const Case cases[] = {{2, 0, 6}, {2, 1, 5}, {3, 0, 10}, {3, 1, 7}, {4, 0, 15}};
  for (const Case& c : cases) {
    const double alpha = 0.8, xyz[3] = {0.3, -0.1, 0.2};
    const int l = c.type;
    double df = 1.0;
    // Builds (2l - 1)!!, which is 3 for d, 15 for f and 105 for g. It is the factor by which the
    // norm of x^l depends on l beyond the power of 4 alpha.
    for (int k = 2 * l - 1; k > 1; k -= 2) df *= k;
    const double norm = std::pow(2 * alpha / M_PI, 0.75) * std::pow(4 * alpha, l / 2.0) / std::sqrt(df);
    ShellRecord shell{c.type, 1, 1, 1, c.reduced};
    PrimCoefRecord coef{0, 0, 0, 0};
    (l == 2 ? coef.d : coef.fourth) = norm;
    std::vector<double> S(static_cast<std::size_t>(c.count) * (c.count + 1) / 2);
    ASSERT_EQ(ovlmat(1, xyz, c.count, 1, &shell, 1, &alpha, &coef, 0, {}, 1 << 20, -1, S.data()), 0);
    for (int i = 1; i <= c.count; ++i)
      for (int j = 1; j <= i; ++j) {
        // Packed lower triangle with indices from 1: element (3,2) is at 3 + 2 - 1 = 4.
        const double v = S[i * (i - 1) / 2 + j - 1];
        if (c.type == 4) {
          // x^4, y^4, z^4 are slots 1, 5, 15 of the g set
          if (i == j && (i == 1 || i == 5 || i == 15)) {
            EXPECT_NEAR(v, 1.0, 1e-13);
          }
          // The third g function is slot 22. Since cartnorm is 1 for the g slots, it keeps the
          // norm it has under the x^4 coefficient, about 0.0857, instead of 1.
          if (i == j && i == 3) {
            EXPECT_NEAR(v, 9.0 / 105.0, 1e-13);
          }  // x^2 y^2: 3!! 3!! / 7!!
        } else if (i == j) {
          // The mixed Cartesian functions such as xy or xyz reach 1 through cartnorm, and the pure
          // ones through the rows of T.
          EXPECT_NEAR(v, 1.0, 1e-13) << c.type << "/" << c.reduced << " function " << i;
        } else if (c.reduced == 1) {
          // Orthogonality is asked of the pure functions alone; Cartesian ones of a shell, such as
          // x^2 and y^2, do overlap.
          EXPECT_NEAR(v, 0.0, 1e-13) << c.type << " pure functions " << i << "," << j;
        }
      }
  }
}

TEST(OverlapMatrix, SymmetryExpansionEqualsThePlainBuild) {
  for (const char* name : {"water", "ammonia", "methane", "benzene"}) {
    const Molecule in = molecule(name);
    // symtryq reads the coordinates of the input and writes its own into m. The operations refer
    // to those, so the bases and both overlaps below are built from m.
    Molecule m = in;
    const int na = static_cast<int>(in.z.size());
    char group[4] = "C1 ";
    int norder = 1, nop = 1, problem = 0;
    std::vector<double> ops(9 * kMaxOps, 0.0);
    std::vector<int> neqa(static_cast<std::size_t>(kMaxOps) * na, 0);
    double frame[9], tol = 1e-4;
    symtryq(na, in.z.data(), in.xyz.data(), m.xyz.data(), {group, &norder, &nop, ops.data(), neqa.data(), frame}, tol,
            1, 0, problem);
    // With the identity alone the two builds would follow the same course and the comparison would
    // prove nothing.
    ASSERT_GT(nop, 1) << name;
    // The search's record read as it stands: its nine numbers column-major are R_k, its image
    // table is the one R_k r(image) = r(a) asks for.
    for (int a = 0; a < na; ++a)
      for (int k = 0; k < nop; ++k) {
        // Image numbers start at 1 and are stored with a stride of kMaxOps per atom, whatever the
        // number of operations found.
        const int img = neqa[static_cast<std::size_t>(a) * kMaxOps + k] - 1;
        for (int i = 0; i < 3; ++i) {
          double r = 0.0;
          // The index i + 3j reads the matrix by columns. Read by rows it would be the transpose,
          // which is the inverse operation, and for a threefold rotation that sends atoms to
          // different places.
          for (int j = 0; j < 3; ++j) r += ops[9 * k + i + 3 * j] * m.xyz[3 * img + j];
          ASSERT_NEAR(r, m.xyz[3 * a + i], 1e-6) << name << " atom " << a + 1 << " op " << k + 1;
        }
      }
    for (std::int32_t pure : {0, 1}) {
      // Separate bases keep one build from affecting the other through the shell flags, which
      // ovlmat is able to change.
      auto plain = basisFor(m, "6-31G*", pure);
      auto symm = basisFor(m, "6-31G*", pure);
      const std::vector<double> S0 = ours(m, plain->get());
      const OverlapSymmetry sym{nop, neqa.data(), ops.data()};
      const std::vector<double> S1 = ours(m, symm->get(), 1, sym);
      EXPECT_LT(maxDiff(S0, S1), 1e-12) << name << " pure " << pure;
    }
  }
}

TEST(OverlapMatrix, IdentityOnlySymmetryEqualsThePlainBuild) {
  const Molecule m = molecule("lif");
  auto b = basisFor(m, "6-31G*");
  std::vector<std::int32_t> images(48 * 2, 0);
  // The table has 48 places per atom, so the first image of atom 2 is at index 48. Each atom is
  // its own image under the identity.
  images[0] = 1, images[48] = 2;
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<double> S0 = ours(m, b->get());
  const std::vector<double> S1 = ours(m, b->get(), 1, {1, images.data(), identity});
  // Exact equality is expected: with one operation the image search in ovlint has no passes and
  // the weight stays 1, so the arithmetic is the same.
  EXPECT_EQ(maxDiff(S0, S1), 0.0);
}

TEST(OverlapMatrix, OrthonormalBasisGivesTheUnitMatrixAndKeepsTheFlags) {
  const Molecule m = molecule("water");
  auto b = basisFor(m, "6-31G*");
  BasisSet& bs = b->get();
  for (std::int32_t s = bs.nshell; s >= 1; --s)
    if (bs.shells(s).type == 2) {
      // One flag that differs from the other d shells would be harmonised on the ordinary path, so
      // its survival shows that this path leaves the shells alone.
      bs.shells(s).reduced = 1;  // a pure d shell among Cartesian ones
      break;
    }
  // The fill value 5 is neither 0 nor 1, so an element that was not set would be caught.
  std::vector<double> S(static_cast<std::size_t>(bs.nbf) * (bs.nbf + 1) / 2, 5.0);
  // The last number before S selects the orthonormal case, 0 here where the other calls pass -1.
  // The work size is also 0, and the call must still succeed.
  ASSERT_EQ(ovlmat(3, m.xyz.data(), bs.nbf, bs.nshell, bs.shells.data(), bs.nprim, bs.exponents.data(),
                   bs.coefficients.data(), 0, {}, 0, 0, S.data()),
            0);
  for (std::int32_t i = 1; i <= bs.nbf; ++i)
    for (std::int32_t j = 1; j <= i; ++j) ASSERT_EQ(S[i * (i - 1) / 2 + j - 1], i == j ? 1.0 : 0.0);
  std::int32_t pureShells = 0;
  for (std::int32_t s = 1; s <= bs.nshell; ++s) pureShells += bs.shells(s).type == 2 && bs.shells(s).reduced == 1;
  EXPECT_EQ(pureShells, 1);
}

TEST(OverlapMatrix, MixedPureFlagsAreHarmonisedOrRefusedWhenTheCountNoLongerFits) {
  const Molecule m = molecule("benzene");
  auto b = basisFor(m, "6-31G*");
  BasisSet& bs = b->get();
  std::int32_t lastD = 0;
  for (std::int32_t s = 1; s <= bs.nshell; ++s)
    if (bs.shells(s).type == 2) lastD = s;
  // A single pure d shell among Cartesian ones is enough to make ovlmat turn the others pure.
  bs.shells(lastD).reduced = 1;
  // The archive's count: every d shell pure after harmonising.
  std::int32_t pureCount = 0;
  // Counts five functions for each d shell whatever its flag says, as the flags are not harmonised
  // yet. For benzene this gives 96 where the Cartesian basis has 102.
  for (std::int32_t s = 1; s <= bs.nshell; ++s) pureCount += bs.shells(s).type == 2 ? 5 : shellFunctionCount(bs.shells(s));
  std::vector<double> S(static_cast<std::size_t>(pureCount) * (pureCount + 1) / 2);
  ASSERT_EQ(ovlmat(12, m.xyz.data(), pureCount, bs.nshell, bs.shells.data(), bs.nprim, bs.exponents.data(),
                   bs.coefficients.data(), 0, {}, 1 << 28, -1, S.data()),
            0);
  for (std::int32_t s = 1; s <= bs.nshell; ++s)
    if (bs.shells(s).type == 2) {
      EXPECT_EQ(bs.shells(s).reduced, 1);
    }
  // Against a count that assumed the mixed flags, the analyses are refused with a reason.
  auto c = basisFor(m, "6-31G*");
  BasisSet& cs = c->get();
  cs.shells(lastD).reduced = 1;
  // One d shell with five functions instead of six lowers the count by one, to 101. After
  // harmonising the shells amount to 96, so the counts disagree and the call returns 1.
  const std::int32_t mixedCount = cs.nbf - 1;
  qvtest::CapturedOutput out;
  EXPECT_EQ(ovlmat(12, m.xyz.data(), mixedCount, cs.nshell, cs.shells.data(), cs.nprim, cs.exponents.data(),
                   cs.coefficients.data(), 0, {}, 1 << 28, -1, S.data()),
            1);
  EXPECT_NE(out.text().find("wave-function analyses are skipped"), std::string::npos);
}

TEST(OverlapMatrix, ShortWorkStopsWithStatusNine) {
  const Molecule m = molecule("water");
  auto b = basisFor(m, "6-31G*");
  BasisSet& bs = b->get();
  std::vector<double> S(static_cast<std::size_t>(bs.nbf) * (bs.nbf + 1) / 2);
  // The capture must exist before the call, as the message is read from it after the stop.
  qvtest::CapturedOutput out;
  try {
    // Ten is far too little work space for this basis. The stop arrives as an exception carrying
    // the status, so the call is not expected to return.
    ovlmat(3, m.xyz.data(), bs.nbf, bs.nshell, bs.shells.data(), bs.nprim, bs.exponents.data(), bs.coefficients.data(),
           0, {}, 10, -1, S.data());
    // Reached only when ovlmat returns normally, which here counts as a failure.
    FAIL() << "no stop";
  } catch (const qvtest::Stopped& s) {
    EXPECT_EQ(s.status, 9);
  }
  EXPECT_NE(out.text().find("Insufficient scratch space"), std::string::npos);
}
