// Alignment of matched atom sets against RDKit's AlignMol, the canonical frame, the score's
// definition, and the point-group check.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/toolkit/align.h"

using qv::molecule::MoleculeRecord;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;
using qv::toolkit::alignMap_;
using qv::toolkit::checkSymmetry;
using qv::toolkit::matchInfo_;

using namespace qv;

namespace {

// Tests the fit from the outside in: alignMapMols on whole molecules, align_mol on bare coordinate
// arrays, then doSuperR_T and calcFGH on matchInfo_ buffers that the tests fill by hand. The
// calcFGH derivatives are compared with finite differences of its own results. The last test
// builds small record molecules of known symmetry and reads back the point group that
// checkSymmetry stores.
struct P {
  double x, y, z;
};
// Points with the same index in reference and moving belong together; rmsd is the expected value
// after the fit.
struct Pair {
  const char* name;
  std::vector<P> reference, moving;
  double rmsd;
};
const std::vector<Pair> kPairs = {
#include "align_pairs.inc"
};

// Makes every point a carbon without bonds, so only positions distinguish the atoms. The caller
// frees the result.
C_mol* pointsMol(const std::vector<P>& ps) {
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  for (const P& p : ps) addAtom(m, p.x, p.y, p.z, 6);
  return m;
}

TEST(Alignment, ScoreTimesRootNIsRDKitsRMSD) {
  for (const Pair& pair : kPairs) {
    C_mol* ref = pointsMol(pair.reference);
    C_mol* mov = pointsMol(pair.moving);
    std::vector<int> map(pair.reference.size());
    // The identity map pairs atom i with atom i.
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<int>(i);
    const double score = alignMapMols(ref, mov, map.data(), nullptr, nullptr);
    const double n = static_cast<double>(map.size());
    // The score is sqrt(sum d^2)/n and the RMSD is sqrt(sum d^2/n), so they differ by a factor of
    // sqrt(n). With four atoms and a sum of 4 the score is 0.5 and the RMSD 1.
    EXPECT_NEAR(score * std::sqrt(n), pair.rmsd, 1e-4) << pair.name;
    // Both molecules were moved: the remaining distances are the fit's.
    double sum = 0;
    for (int i = 0; i < ref->atomCount; ++i) {
      const double dx = ref->atoms[i].x - mov->atoms[i].x, dy = ref->atoms[i].y - mov->atoms[i].y,
                   dz = ref->atoms[i].z - mov->atoms[i].z;
      sum += dx * dx + dy * dy + dz * dz;
    }
    EXPECT_NEAR(std::sqrt(sum) / n, score, 1e-9) << pair.name;
    C_freeMolecule(ref);
    C_freeMolecule(mov);
  }
}

TEST(Alignment, CanonicalFrame) {
  // The second point already lies along x from the first and the third along y, so the frame needs
  // only the shift that takes the first point to the origin.
  double p[9] = {1, 1, 1, 2, 1, 1, 1, 2, 1};
  alignMap_ map{};
  align_mol(p, 3, &map);
  const double expected[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(p[i], expected[i], 1e-12) << i;
  // The second point is 5 away from the first (3, 4, 5 triangle), so it must land at (5, 0, 0).
  double q[6] = {0, 0, 0, 0, 3, 4};
  align_mol(q, 2, &map);
  EXPECT_EQ(map.frameAngles[0], 0) << "two points give no x angle";
  EXPECT_NEAR(q[3], 5, 1e-12);
  EXPECT_NEAR(std::hypot(q[4], q[5]), 0, 1e-12);
}

TEST(Alignment, IdenticalSetsAndTheScoresDefinition) {
  matchInfo_ info{};
  alignMap_ map{};
  const double ref[6] = {0, 0, 0, 1.5, 0, 0};
  info.count = 2;
  // The buffers come from malloc because freeMatchInfo takes them over at the end.
  info.reference = static_cast<double*>(malloc(sizeof ref));
  info.moving = static_cast<double*>(malloc(sizeof ref));
  info.work = static_cast<double*>(malloc(sizeof ref));
  memcpy(info.reference, ref, sizeof ref);
  memcpy(info.moving, ref, sizeof ref);
  // An arbitrary marker: if the early exit wrote to this field, the check below would see it.
  map.gradientNorm = 42;
  EXPECT_EQ(doSuperR_T(&info, &map), 0);
  EXPECT_EQ(map.gradientNorm, 42) << "converged at once: the map keeps its other fields";
  // One angstrom off at both atoms along z, which no rigid motion of this line removes in x or y.
  const double off[6] = {0, 0, 1, 1.5, 0, -1};
  memcpy(info.moving, off, sizeof off);
  double F, g[6];
  int status;
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  calcFGH(6, zero, &F, g, nullptr, 1, &status, &info);
  // The offsets of +1 and -1 give a sum of 2 and F, half of that, is 1. The score is then
  // sqrt(2)/2, while the RMSD would be 1.
  EXPECT_NEAR(std::sqrt(2 * F) / 2, 0.70710678, 1e-8) << "sqrt(sum d^2)/n, not the RMSD";
  freeMatchInfo(&info);
}

TEST(Alignment, AnalyticGradientAndHessianMatchDifferences) {
  matchInfo_ info{};
  info.count = 3;
  const double ref[9] = {0, 0, 0, 1.2, 0.1, 0, 0.3, 1.1, 0.4},
               mov[9] = {0.2, -0.1, 0.3, 1.0, 0.5, -0.2, -0.1, 0.9, 1.0};
  info.reference = static_cast<double*>(malloc(sizeof ref));
  info.moving = static_cast<double*>(malloc(sizeof ref));
  info.work = static_cast<double*>(malloc(sizeof ref));
  memcpy(info.reference, ref, sizeof ref);
  memcpy(info.moving, mov, sizeof mov);
  const double x[6] = {0.3, -0.2, 0.5, 0.1, 0.2, -0.3};
  double F, g[6], H[36];
  int st;
  // Here the Hessian is wanted, so 3 and the array H are passed; the calls below pass 1 and null
  // and use only the value and gradient.
  calcFGH(6, x, &F, g, H, 3, &st, &info);
  const double h = 1e-6;
  for (int k = 0; k < 6; ++k) {
    double xp[6], xm[6], Fp, Fm, gp[6], gm[6];
    // Fresh copies for each k, so that a single variable is shifted at a time.
    memcpy(xp, x, sizeof xp), memcpy(xm, x, sizeof xm);
    xp[k] += h, xm[k] -= h;
    calcFGH(6, xp, &Fp, gp, nullptr, 1, &st, &info);
    calcFGH(6, xm, &Fm, gm, nullptr, 1, &st, &info);
    // The central difference has an error of order h squared, which leaves the tolerance to cover
    // rounding.
    EXPECT_NEAR(g[k], (Fp - Fm) / (2 * h), 1e-6) << k;
    // Differencing gradients divides by h once; second differences of F would divide the rounding
    // error by h squared. Entry l * 6 + k is the change of g[l] with x[k].
    for (int l = 0; l < 6; ++l) EXPECT_NEAR(H[l * 6 + k], (gp[l] - gm[l]) / (2 * h), 1e-5) << k << " " << l;
  }
  freeMatchInfo(&info);
}

struct Built {
  MoleculeRecord m{};
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a constructor.
  Built() { EXPECT_EQ(initMolecule(&m, 1), 0); }
  ~Built() { freeMoleculeData(&m); }
  // The name z is taken by the atomic number, so the third coordinate is c.
  void atom(int z, double x, double y, double c) { insertAtom(&m, nullptr, z, 4, 0, x, y, c); }
};

TEST(Symmetry, PointGroups) {
  Built empty;
  ASSERT_EQ(checkSymmetry(&empty.m, 1), 0);
  EXPECT_STREQ(empty.m.pointGroup, "--");

  Built water;
  // Oxygen sits on the z axis with the hydrogens mirrored in y, which gives the twofold axis and
  // two mirror planes of C2v.
  water.atom(8, 0, 0, 0.1173), water.atom(1, 0, 0.7572, -0.4692), water.atom(1, 0, -0.7572, -0.4692);
  checkSymmetry(&water.m, 1);
  EXPECT_STREQ(water.m.pointGroup, "C2v");

  Built methane;
  const double t = 0.629;
  methane.atom(6, 0, 0, 0);
  // Four alternate corners of a cube around the carbon form a regular tetrahedron; the C-H length
  // is 0.629 * sqrt(3), about 1.09.
  methane.atom(1, t, t, t), methane.atom(1, -t, -t, t), methane.atom(1, -t, t, -t),
      methane.atom(1, t, -t, -t);
  checkSymmetry(&methane.m, 1);
  EXPECT_STREQ(methane.m.pointGroup, "Td");

  Built benzene;
  for (int i = 0; i < 6; ++i) {
    // Steps of 60 degrees; each hydrogen shares its carbon's angle, which keeps the sixfold
    // symmetry.
    const double a = M_PI / 3 * i;
    benzene.atom(6, 1.39 * std::cos(a), 1.39 * std::sin(a), 0);
    benzene.atom(1, 2.47 * std::cos(a), 2.47 * std::sin(a), 0);
  }
  checkSymmetry(&benzene.m, 1);
  EXPECT_STREQ(benzene.m.pointGroup, "D6h");

  Built big;  // a 101-atom line of argon atoms: symmetric, but above the limit
  for (int i = 0; i < 101; ++i) big.atom(18, 3.0 * i, 0, 0);
  checkSymmetry(&big.m, 1);
  EXPECT_STREQ(big.m.pointGroup, "C1");
}

}  // namespace
