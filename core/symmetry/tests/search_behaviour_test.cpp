// Behaviour of the search around the table of known groups: perturbed copies fall to the right
// subgroup, groups the tables cannot carry fall back with their messages, linear molecules get
// their stand-in operation lists, orientation conventions, printable names, the quiet variant
// and the approximate-symmetry driver.
#include "qv/testing/line_capture.h"
#include "molecules.h"
#include "symmetry_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <functional>

namespace {

using namespace symtest;

Molecule stretched(Molecule m, int atom, double factor, const char* name) {
  for (int c = 0; c < 3; ++c) m.xyz[3 * (atom - 1) + c] *= factor;
  m.name = name;
  return m;
}

TEST(SearchBehaviour, PerturbedCopiesComeOutInTheLowerGroup) {
  struct Case { Molecule m; const char* pretty; int nop; };
  Molecule bent = carbonDioxide();
  bent.xyz[0] += 0.01;
  bent.name = "bent CO2";
  Molecule outOfPlane = water();
  outOfPlane.xyz[3] += 0.01;
  outOfPlane.name = "water, H out of plane";
  const Case cases[] = {
      {outOfPlane, "Cs ", 2},
      {stretched(ammonia(), 2, 1.01, "NH3, one N-H longer"), "Cs ", 2},
      {stretched(methane(), 2, 1.01, "CH4, one C-H longer"), "C3v", 6},
      {stretched(benzene(), 7, 1.01, "C6H6, one C-H longer"), "C2v", 4},
      {stretched(sf6(), 2, 1.01, "SF6, one S-F longer"), "C4v", 8},
      {stretched(ethylene(), 3, 1.01, "C2H4, one C-H longer"), "Cs ", 2},
      {bent, "C2v", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m.name);
    const Result r = search(c.m);
    EXPECT_EQ(r.pretty(), c.pretty);
    EXPECT_EQ(r.nop, c.nop);
    expectConsistent(c.m, r);
    expectClosed(r);
  }
  // A distortion well inside the tolerance keeps the full group.
  Molecule tiny = water();
  tiny.xyz[3] += 1e-7;
  EXPECT_EQ(search(tiny).pretty(), "C2v");
}

TEST(SearchBehaviour, IcosahedralMoleculeFallsBackToS10WithMessages) {
  const Molecule m = icosahedron();
  Result r;
  const std::string out = qvtest::captureCoreMessages([&] { r = search(m); });
  EXPECT_EQ(out, "  Problems finding IH\n  ...Defaulting to S2N\n");
  EXPECT_EQ(std::string(r.group, 3), "S2N");
  EXPECT_EQ(r.norder, 5);
  EXPECT_EQ(r.nop, 10);
  EXPECT_EQ(r.pretty(), "S10");
  expectConsistent(m, r);
  expectClosed(r);
}

// No atom lies on a three-fold axis: the main axis comes from a pair of like atoms, so the
// group does not hang on the arbitrary principal axes of the spherical second-moment tensor.
TEST(SearchBehaviour, CageWithoutAtomsOnTheCubicAxesIsFoundInGeneralOrientations) {
  for (const auto& angles : {std::array<double, 3>{0.3, 0.2, 0.1}, std::array<double, 3>{1.3, -0.7, 2.1}}) {
    const Molecule m = rotated(pyritohedron(), angles[0], angles[1], angles[2]);
    const Result r = search(m);
    EXPECT_EQ(std::string(r.group, 3), "TH ");
    EXPECT_EQ(r.nop, 24);
    expectConsistent(m, r);
    expectClosed(r);
  }
}

// D13h and above need 4n > 48 operations: the search keeps the Dn subgroup and says so.
TEST(SearchBehaviour, GroupsLargerThanTheTablesKeepTheirDnSubgroup) {
  for (int n : {13, 14, 20}) {
    const Molecule m = ring("ring", n, 6, 3.0);
    SCOPED_TRACE(n);
    Result r;
    const std::string out = qvtest::captureCoreMessages([&] { r = search(m); });
    EXPECT_EQ(std::string(r.group, 3), "DN ");
    EXPECT_EQ(r.norder, n);
    EXPECT_EQ(r.nop, 2 * n);
    EXPECT_EQ(out, " System has approximate symmetry Group: DNH\n Problems determining equivalent atoms.  Removing " +
                       std::to_string(2 * n) + " operations.\n \n");
    expectConsistent(m, r);
    expectClosed(r);
  }
  // D12h still fits: all 48 operations.
  const Result r12 = search(ring("ring", 12, 6, 3.0));
  EXPECT_EQ(r12.nop, 48);
  EXPECT_EQ(r12.pretty(), "D12");
}

TEST(SearchBehaviour, LinearMoleculesGetTheirStandInOperationLists) {
  const Result d = search(carbonDioxide());
  const double dih[4][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 1, 0, 0, 0, 1},
                            {-1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0, 1, 0, 0, 0, -1}};
  ASSERT_EQ(d.nop, 4);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(d.op(k + 1)[i], dih[k][i], 1e-12) << "op " << k + 1;
  const Result c = search(hydrogenCyanide());
  ASSERT_EQ(c.nop, 5);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(c.op(2)[i], c.op(1)[i], 1e-15);  // a second identity
  EXPECT_NEAR(c.op(3)[8], 1.0, 1e-15);                                    // quarter turn about z
  EXPECT_NEAR(c.op(3)[0], 0.0, 1e-15);
  // The molecule lies along z.
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(c.xyz[3 * a], 0.0, 1e-12);
    EXPECT_NEAR(c.xyz[3 * a + 1], 0.0, 1e-12);
  }
}

double det3(const double* s) {
  return s[0] * (s[4] * s[8] - s[5] * s[7]) - s[1] * (s[3] * s[8] - s[5] * s[6]) + s[2] * (s[3] * s[7] - s[4] * s[6]);
}

TEST(SearchBehaviour, BenzeneOperationsComeInTheDocumentedOrder) {
  const Molecule m = rotated(benzene(), 0.2, 0.9, -0.4);
  const Result r = search(m);
  ASSERT_EQ(r.nop, 24);
  // The six-fold axis, read off operation 2.
  const double* c6 = r.op(2);
  double a[3] = {c6[7] - c6[5], c6[2] - c6[6], c6[3] - c6[1]};
  const double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  for (double& x : a) x /= len;
  // E, 5 rotations about the axis, 6 two-fold axes across it, 6 planes through it, sigma_h,
  // then 5 improper rotations.
  for (int k = 1; k <= 24; ++k) {
    double q[3];
    apply(r.op(k), a, q);
    const bool proper = det3(r.op(k)) > 0;
    const bool keepsAxis = q[0] * a[0] + q[1] * a[1] + q[2] * a[2] > 0.5;
    EXPECT_EQ(proper, k <= 12) << "op " << k;
    EXPECT_EQ(keepsAxis, k <= 6 || (k >= 13 && k <= 18)) << "op " << k;
  }
}

TEST(SearchBehaviour, OrientationConventions) {
  // Heavy atoms on the principal axis: the axis ends on z.
  const std::function<Molecule()> axial[] = {water, ammonia, ethaneStaggered, allene};
  for (const auto& make : axial) {
    const Molecule m = rotated(make(), -0.3, 0.8, 1.9);
    SCOPED_TRACE(m.name);
    const Result r = search(m);
    ASSERT_GE(r.nop, 2);
    EXPECT_NEAR(r.op(2)[8], 1.0, 1e-10);  // operation 2 is a rotation about z
    EXPECT_NEAR(r.op(2)[2], 0.0, 1e-10);
    EXPECT_NEAR(r.op(2)[5], 0.0, 1e-10);
    EXPECT_NEAR(r.xyz[0], 0.0, 1e-10);    // the first atom (heavy) on the axis
    EXPECT_NEAR(r.xyz[1], 0.0, 1e-10);
  }
  // Planar molecules with heavy atoms off the axis end in the xz plane.
  const std::function<Molecule()> planar[] = {benzene, boronTrifluoride, transN2F2};
  for (const auto& make : planar) {
    const Molecule m = rotated(make(), 0.7, -0.2, 0.4);
    SCOPED_TRACE(m.name);
    const Result r = search(m);
    for (int a = 0; a < m.natoms(); ++a) EXPECT_NEAR(r.xyz[3 * a + 1], 0.0, 1e-9);
  }
  // Ammonia given with a hydrogen first: the odd main axis turns that atom onto a coordinate plane.
  Molecule nh3 = ammonia();
  std::swap(nh3.z[0], nh3.z[1]);
  for (int c = 0; c < 3; ++c) std::swap(nh3.xyz[c], nh3.xyz[3 + c]);
  const Result r = search(rotated(nh3, 0.3, 0.4, 0.5));
  EXPECT_TRUE(std::fabs(r.xyz[0]) < 1e-5 || std::fabs(r.xyz[1]) < 1e-5);
}

TEST(SearchBehaviour, SwitchesOffGiveC1AndAnUncentredCopy) {
  const Molecule m = water();
  Result r;
  r.xyz.assign(9, 0);
  r.neqa.assign(3 * qv::symmetry::kMaxOps, 0);
  r.ops.assign(9 * qv::symmetry::kMaxOps, 0);
  qv::symmetry::symtry(3, m.z.data(), m.xyz.data(), r.xyz.data(),
             {r.group, &r.norder, &r.nop, r.ops.data(), r.neqa.data(), r.frame.data()}, r.tol, 0, 0);
  EXPECT_EQ(std::string(r.group, 3), "C1 ");
  EXPECT_EQ(r.nop, 1);
  EXPECT_EQ(r.norder, 1);
  // The only heavy atom is on x = y = 0, so the labelling step leaves the copy alone.
  EXPECT_EQ(r.xyz, m.xyz);
  // A single atom is moved to the origin.
  const Molecule one{"He", {2}, {1.0, 2.0, 3.0}};
  const Result s = search(one);
  EXPECT_EQ(std::string(s.group, 3), "C1 ");
  EXPECT_EQ(s.nop, 1);
  EXPECT_EQ(s.xyz, (std::vector<double>{0, 0, 0}));
}

TEST(SearchBehaviour, CoincidentAtomsFailCleanly) {
  // All atoms on one point: no axes, C1 with the atoms at the origin.
  const Molecule point{"three on one point", {6, 6, 6}, {1, 2, 3, 1, 2, 3, 1, 2, 3}};
  const Result r = search(point);
  EXPECT_EQ(std::string(r.group, 3), "C1 ");
  EXPECT_EQ(r.nop, 1);
  EXPECT_EQ(r.xyz, std::vector<double>(9, 0.0));
  // Two hydrogens on one site: the search, the counts and the cleaning run without a fault.
  Molecule doubled = water();
  doubled.add(1, 0, 0.7572, -0.4692);
  const Result d = search(doubled);
  std::vector<int> work(16), unique(4), list(48);
  int ndof = 0, nunique = 0, status = -1;
  qv::symmetry::mmnumdof(4, d.nop, d.group, d.norder, ndof, nunique, unique.data(), d.neqa.data(), work.data(), status);
  Result c = d;
  qv::symmetry::tidysym(4, nunique, unique.data(), c.nop, c.neqa.data(), c.ops.data(), list.data(), c.xyz.data(), 1e-5);
  for (double x : c.xyz) EXPECT_TRUE(std::isfinite(x));
}

TEST(SearchBehaviour, FrameThatIsAnOperationKeepsTheInputOrientation) {
  // Water already in the symmetry frame, then turned by the half turn about z, which is one of
  // its operations: the search keeps the given coordinates (centred) and an identity frame.
  const Result first = search(water());
  Molecule turned = water();
  for (int a = 0; a < 3; ++a) {
    turned.xyz[3 * a] = -first.xyz[3 * a];
    turned.xyz[3 * a + 1] = -first.xyz[3 * a + 1];
    turned.xyz[3 * a + 2] = first.xyz[3 * a + 2];
  }
  const Result r = search(turned);
  EXPECT_EQ(r.pretty(), "C2v");
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.frame[i], (i % 4 == 0) ? 1.0 : 0.0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.xyz[i], turned.xyz[i], 1e-12);
  expectConsistent(turned, r);
}

TEST(SearchBehaviour, QuietSearchReportsProblemsOnlyThroughItsFlag) {
  struct Case { Molecule m; int problem; };
  const Case cases[] = {{icosahedron(), -1}, {ring("ring", 14, 6, 3.0), 28}, {water(), 12345}};
  for (const Case& c : cases) {
    Result r;
    r.xyz.assign(3 * c.m.natoms(), 0);
    r.neqa.assign(std::size_t(qv::symmetry::kMaxOps) * c.m.natoms(), 0);
    r.ops.assign(9 * qv::symmetry::kMaxOps, 0);
    int problem = 12345;
    const std::string out = qvtest::captureCoreMessages([&] {
      qv::symmetry::symtryq(c.m.natoms(), c.m.z.data(), c.m.xyz.data(), r.xyz.data(),
                  {r.group, &r.norder, &r.nop, r.ops.data(), r.neqa.data(), r.frame.data()}, r.tol, 1, 0, problem);
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(problem, c.problem) << c.m.name;
  }
}

TEST(SearchBehaviour, PrintableGroupNames) {
  struct Case { const char* code; int n; const char* pretty; };
  const Case cases[] = {{"C1 ", 1, "C1 "}, {"CNV", 2, "C2v"}, {"DNH", 6, "D6h"}, {"S2N", 2, "S4 "},
                        {"S2N", 5, "S10"}, {"S2N", 6, "S12"}, {"DIH", 1, "Dih"}, {"CIV", 1, "Civ"},
                        {"TH ", 3, "TH "}, {"CNV", 12, "C12"}, {"CS ", 1, "Cs "}, {"OH ", 4, "Oh "},
                        {"TD ", 3, "Td "}, {"CI ", 1, "Ci "}, {"DND", 3, "D3d"}, {"CNH", 2, "C2h"}};
  for (const Case& c : cases) {
    char t[5] = {c.code[0], c.code[1], c.code[2], 'Q', 'Z'};
    qv::symmetry::printableGroupName(t, c.n);
    EXPECT_EQ(std::string(t, 3), c.pretty) << c.code << " " << c.n;
    EXPECT_EQ(t[3], '\0');
  }
  char untouched[5] = "CNV";
  qv::symmetry::printableGroupNameField(untouched, 2, 2);
  EXPECT_STREQ(untouched, "CNV");
  qv::symmetry::printableGroupNameField(untouched, 2, 4);
  EXPECT_STREQ(untouched, "C2v");
  EXPECT_EQ(qv::symmetry::match3sym(1.0, 1.0 + 1e-3 * 0.5 * 3.0, 1e-3), 1);  // exactly at the bound: a match
}

TEST(SearchBehaviour, SymsearchFindsApproximateSymmetryOfADistortedMolecule) {
  Molecule m = rotated(methane(), 0.3, 0.2, 0.1);
  m.xyz[3] += 0.02;  // one hydrogen moved by 0.02 A: exact group C1 or Cs, approximately Td
  std::vector<double> approx(3 * m.natoms());
  char group[5] = "????", approxGroup[5] = "????";
  int nop = 0, nunique = 0, ndof = 0, anop = 0, anunique = 0, andof = 0;
  double rms = -1, largest = -1;
  const int found =
      qv::symmetry::searchSymmetry(m.natoms(), m.z.data(), m.xyz.data(), {group, &nop, &nunique, &ndof},
                                   approx.data(), {approxGroup, &anop, &anunique, &andof}, rms, largest);
  EXPECT_EQ(found, 1);
  EXPECT_GT(anop, nop);
  EXPECT_LT(anunique, nunique);
  EXPECT_GT(rms, 0.0);
  EXPECT_LT(rms, 0.02);
  EXPECT_GE(largest, rms);
  EXPECT_LT(largest, 0.03);
  EXPECT_EQ(group[3], '\0');
  EXPECT_EQ(approxGroup[3], '\0');
  // The exact search of a symmetric molecule (the ladder's tolerances reach 1.0, where almost
  // any geometry matches some larger group, so only the exact half is checked here).
  const Molecule w = water();
  std::vector<double> wa(9);
  qv::symmetry::searchSymmetry(3, w.z.data(), w.xyz.data(), {group, &nop, &nunique, &ndof}, wa.data(),
                               {approxGroup, &anop, &anunique, &andof}, rms, largest);
  EXPECT_STREQ(group, "C2v");
  EXPECT_EQ(nop, 4);
  EXPECT_EQ(ndof, 2);
  EXPECT_EQ(nunique, 2);
  // One atom: nothing searched.
  const int z1 = 6;
  const double p1[3] = {1, 1, 1};
  EXPECT_EQ(qv::symmetry::searchSymmetry(1, &z1, p1, {group, &nop, &nunique, &ndof}, wa.data(),
                                         {approxGroup, &anop, &anunique, &andof}, rms, largest),
            0);
  EXPECT_EQ(std::string(group, 3), "C1 ");
  EXPECT_EQ(ndof, 0);
  EXPECT_EQ(nunique, 1);
}

TEST(SearchBehaviour, NearlyLinearMoleculeLadderStopsAtTheLinearGroup) {
  Molecule bent = carbonDioxide();
  bent.xyz[0] += 0.02;  // the carbon slightly off the line, across it
  const Molecule m = rotated(bent, 0.4, 0.1, -0.3);
  std::vector<double> approx(9);
  char group[5] = "????", approxGroup[5] = "????";
  int nop = 0, nunique = 0, ndof = 0, anop = 0, anunique = 0, andof = 0;
  double rms = 0, largest = 0;
  ASSERT_EQ(
      qv::symmetry::searchSymmetry(3, m.z.data(), m.xyz.data(), {group, &nop, &nunique, &ndof}, approx.data(),
                                   {approxGroup, &anop, &anunique, &andof}, rms, largest),
      1);
  EXPECT_STREQ(group, "C2v");
  // The second moments call it linear at a smaller tolerance than the inversion test forgives the
  // off-centre carbon, so the first linear group of the ladder is the one without a centre.
  EXPECT_STREQ(approxGroup, "Civ");
  EXPECT_LT(largest, 0.03);
}

TEST(SearchBehaviour, FixcoordsReturnsTheSymmetrisedMoleculeToTheInputAxes) {
  Molecule m = rotated(ammonia(), 0.9, -0.4, 0.6);
  m.xyz[4] += 2e-6;  // a little noise inside the tolerance
  Result r = search(m);
  std::vector<int> unique(4), list(48), work(16);
  int nunique = 0, ndof = 0;
  qv::symmetry::fixcoords(4, r.xyz.data(), {r.group, &r.norder, &r.nop, r.ops.data(), r.neqa.data(), r.frame.data()}, nunique,
                ndof, 1e-5, unique.data(), list.data(), work.data());
  EXPECT_EQ(ndof, 2);
  EXPECT_EQ(nunique, 2);
  double centroid[3] = {0, 0, 0};
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 3; ++k) centroid[k] += m.xyz[3 * a + k] / 4;
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.xyz[3 * a + k], m.xyz[3 * a + k] - centroid[k], 1e-5);
  // Exactly symmetric under the operations carried along.
  for (int k = 1; k <= r.nop; ++k)
    for (int a = 1; a <= 4; ++a) {
      double q[3];
      apply(r.op(k), &r.xyz[3 * (a - 1)], q);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], r.xyz[3 * (r.neq(a, k) - 1) + c], 1e-13);
    }
}

TEST(SearchBehaviour, JacobiAgreesWithTheSortedSolver) {
  const double sets[3][9] = {{4, 1, 0.5, 1, 3, 0.2, 0.5, 0.2, 1}, {2, 0, 0, 0, 2, 0, 0, 0, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1}};
  for (const auto& s : sets) {
    double a[9], e[3], v[9];
    std::copy(s, s + 9, a);
    qv::symmetry::jacobi(3, a, e, v, 3, 3, 0);
    for (int j = 0; j < 3; ++j) {
      double len = 0;
      for (int i = 0; i < 3; ++i) len += v[3 * j + i] * v[3 * j + i];
      EXPECT_NEAR(len, 1.0, 1e-8);  // equal diagonals rotate by 0.707106781, nine digits
      for (int i = 0; i < 3; ++i) {
        double av = 0;
        for (int k = 0; k < 3; ++k) av += s[i + 3 * k] * v[3 * j + k];
        EXPECT_NEAR(av, e[j] * v[3 * j + i], 1e-8);
      }
    }
    EXPECT_NEAR(e[0] + e[1] + e[2], s[0] + s[4] + s[8], 1e-8);
  }
}

}  // namespace
