// MOPAC's results in the archive's terms: orbital order, units and the frame of the Hessian.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "semi_results.h"

using qv::semiemp::MopacAux;
using qv::semiemp::SemiWaveFunction;
using qv::semiemp::ValenceExponents;
using qv::semiemp::bestRotation;
using qv::semiemp::kHartreePerBohr2PerMdynPerAngstrom;

using namespace qv;

namespace {

// One atom with s, p and MOPAC's d order (X2 XZ Z2 YZ XY) and a hydrogen; orbital m has
// coefficient 100 m + mu on MOPAC's function mu.
std::string dAtomAux(bool unrestricted) {
  std::string t = " AO_ATOMINDEX[10]=\n 1 1 1 1 1 1 1 1 1 2\n ATOM_SYMTYPE[10]=\n  S PX PY PZ X2 XZ Z2 YZ XY  S\n";
  auto set = [&](const std::string& prefix) {
    t += " " + prefix + "EIGENVECTORS[100]=\n";
    for (int m = 0; m < 10; ++m)
      for (int mu = 0; mu < 10; ++mu) t += " " + std::to_string(100 * m + mu) + (mu == 9 ? "\n" : "");
    t += " " + prefix + "EIGENVALUES[10]=\n -27.211386245988 0 0 0 0 0 0 0 0 13.605693122994\n";
  };
  if (unrestricted) {
    set("ALPHA_");
    set("BETA_");
  } else {
    set("");
  }
  return t;
}

TEST(SemiResults, OrbitalsComeAtomByAtomSxyzThenDInTheGuessOrder) {
  for (bool open : {false, true}) {
    const MopacAux aux(dAtomAux(open));
    SemiWaveFunction wf;
    std::string why;
    ASSERT_TRUE(readWaveFunction(aux, 2, wf, why)) << why;
    EXPECT_EQ(wf.nbf, 10);
    EXPECT_EQ(wf.unrestricted, open);
    // z2, x2-y2, xy, xz, yz are MOPAC's 6, 4, 8, 5, 7.
    const std::vector<int> order = {0, 1, 2, 3, 6, 4, 8, 5, 7, 9};
    EXPECT_EQ(wf.order, order);
    for (const std::vector<double>* c : {&wf.alpha, open ? &wf.beta : &wf.alpha})
      for (int m = 0; m < 10; ++m)
        for (int k = 0; k < 10; ++k) EXPECT_EQ((*c)[static_cast<std::size_t>(10 * m + k)], 100 * m + order[static_cast<std::size_t>(k)]);
    EXPECT_NEAR(wf.alphaEnergies[0], -1.0, 1e-14);
    EXPECT_NEAR(wf.alphaEnergies[9], 0.5, 1e-14);
  }
}

TEST(SemiResults, LayoutsTheArchiveCannotHoldAreRefused) {
  std::string why;
  SemiWaveFunction wf;
  // p without s; a function on an atom that is not there; no orbitals at all; a wild atom number.
  const char* bad[] = {
      " AO_ATOMINDEX[03]=\n 1 1 1\n ATOM_SYMTYPE[03]=\n PX PY PZ\n EIGENVECTORS[9]=\n 1 0 0 0 1 0 0 0 1\n"
      " EIGENVALUES[3]=\n 1 2 3\n",
      " AO_ATOMINDEX[01]=\n 3\n ATOM_SYMTYPE[01]=\n S\n EIGENVECTORS[1]=\n 1\n EIGENVALUES[1]=\n 1\n",
      " AO_ATOMINDEX[01]=\n 1\n ATOM_SYMTYPE[01]=\n S\n",
      // An atom number no integer holds.
      " AO_ATOMINDEX[01]=\n 1D+300\n ATOM_SYMTYPE[01]=\n S\n EIGENVECTORS[1]=\n 1\n EIGENVALUES[1]=\n 1\n",
  };
  for (const char* text : bad) {
    why.clear();
    EXPECT_FALSE(readWaveFunction(MopacAux(text), 2, wf, why)) << text;
    EXPECT_FALSE(why.empty());
  }
}

std::vector<double> rotate(const double R[9], const std::vector<double>& p, const double shift[3]) {
  std::vector<double> out(p.size());
  for (std::size_t i = 0; i < p.size() / 3; ++i)
    for (int a = 0; a < 3; ++a) {
      double v = shift[a];
      for (int b = 0; b < 3; ++b) v += R[3 * a + b] * p[3 * i + b];
      out[3 * i + a] = v;
    }
  return out;
}

// Rotation by angle t about the unit axis u.
void axisRotation(const double u[3], double t, double R[9]) {
  const double c = std::cos(t), s = std::sin(t);
  const double x = u[0], y = u[1], z = u[2];
  const double r[9] = {c + x * x * (1 - c),     x * y * (1 - c) - z * s, x * z * (1 - c) + y * s,
                       y * x * (1 - c) + z * s, c + y * y * (1 - c),     y * z * (1 - c) - x * s,
                       z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)};
  for (int i = 0; i < 9; ++i) R[i] = r[i];
}

TEST(SemiResults, BestRotationRecoversAKnownRotation) {
  const std::vector<double> points = {0.1, 0.2, -0.3, 1.0, 0.0, 0.4, -0.5, 0.9, 0.0, 0.3, -0.7, 0.8};
  const double u[3] = {0.48, 0.6, 0.64};
  double R[9], found[9];
  axisRotation(u, 2.1, R);
  const double shift[3] = {5, -2, 1};
  bestRotation(points, rotate(R, points, shift), found);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(found[i], R[i], 1e-12) << i;
}

TEST(SemiResults, HessianLosesItsMassWeightingAndTurnsIntoOurFrame) {
  // Two atoms along x in MOPAC's frame, a bond spring k (mdyn/A) along x; masses 16 and 1. In our
  // frame the bond lies along y, so the spring is there.
  const double k = 7.5, m1 = 16.0, m2 = 1.0;
  const double w[6][6] = {{k / m1, 0, 0, -k / std::sqrt(m1 * m2), 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
                          {-k / std::sqrt(m1 * m2), 0, 0, k / m2, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
  std::string t = " ISOTOPIC_MASSES[02]=\n 16.0 1.0\n ATOM_X_FORCE:ANGSTROMS[06]=\n -0.05 0 0 0.95 0 0\n";
  t += " HESSIAN_MATRIX:MILLIDYNES/ANGSTROM/SQRT(MASS(I)*MASS(J))[021]=\n #  Lower half triangle only\n";
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j <= i; ++j) t += " " + std::to_string(w[i][j]);
  t += "\n";
  const std::vector<double> ours = {1.0, 2.0, 3.0, 1.0, 3.0, 3.0};
  std::vector<double> geometry, H;
  std::string why;
  ASSERT_TRUE(readHessian(MopacAux(t), 2, ours, geometry, H, why)) << why;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(geometry[static_cast<std::size_t>(i)], ours[static_cast<std::size_t>(i)], 1e-6) << i;
  const double kau = k * kHartreePerBohr2PerMdynPerAngstrom;
  // 100 N/m against 1556.8931 N/m.
  EXPECT_NEAR(kHartreePerBohr2PerMdynPerAngstrom, 0.0642305, 1e-7);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      const bool y = i % 3 == 1 && j % 3 == 1;
      const double expected = y ? (i / 3 == j / 3 ? kau : -kau) : 0.0;
      EXPECT_NEAR(H[static_cast<std::size_t>(6 * j + i)], expected, 1e-6 * kau) << i << "," << j;
    }
}

// MOPAC's exponents (AO_ZETA) against the installed ones: chlorine with d functions and hydrogen.
TEST(SemiResults, AtomsWhoseInstalledExponentsAreNotMopacsAreNamed) {
  const std::string aux =
      " AO_ATOMINDEX[10]=\n 1 1 1 1 1 1 1 1 1 2\n ATOM_SYMTYPE[10]=\n  S PX PY PZ X2 XZ Z2 YZ XY  S\n"
      " AO_ZETA[10]=\n 2.5616106 2.3893380 2.3893380 2.3893380 1.2513978 1.2513978 1.2513978 1.2513978\n"
      " 1.2513978 1.3319670\n";
  const std::vector<int> z = {17, 1};
  auto installed = [](double clS, double clP, double clD, double h) {
    ValenceExponents e{std::vector<double>(110, 0.0), std::vector<double>(110, 0.0), std::vector<double>(110, 0.0)};
    e.zs[16] = clS;
    e.zp[16] = clP;
    e.zd[16] = clD;
    e.zs[0] = h;
    return e;
  };
  struct Case {
    const char* label;
    ValenceExponents e;
    std::vector<int> atoms;
  };
  const Case cases[] = {
      {"as MOPAC's", installed(2.5616106, 2.3893380, 1.2513978, 1.3319670), {}},
      {"to the seventh decimal", installed(2.56161064, 2.3893380, 1.2513978, 1.3319670), {}},
      {"no d exponent", installed(2.5616106, 2.3893380, 0.0, 1.3319670), {1}},
      {"MNDO's s and p", installed(3.7846465, 2.0362946, 1.2513978, 1.3319670), {1}},
      {"another hydrogen", installed(2.5616106, 2.3893380, 1.2513978, 1.2), {2}},
  };
  for (const Case& c : cases) EXPECT_EQ(atomsWithOtherExponents(MopacAux(aux), z, c.e), c.atoms) << c.label;
  // Without exponents in the file there is nothing to compare.
  EXPECT_TRUE(atomsWithOtherExponents(MopacAux(" AO_ATOMINDEX[1]=\n 1\n ATOM_SYMTYPE[1]=\n S\n"), {1},
                                      installed(0, 0, 0, 9.0)).empty());
}

}  // namespace
