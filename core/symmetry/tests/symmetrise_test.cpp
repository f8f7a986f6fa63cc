// Sets of equivalent atoms and degree-of-freedom counts (checked against the count of totally
// symmetric vibrations from the characters of the operations), exact symmetrisation, and the
// symmetric completion of gradients, Hessians and dipole derivatives.
#include "qv/testing/line_capture.h"
#include "molecules.h"
#include "symmetry_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace symtest;

// Cofactor expansion along the first row of a 3x3 matrix. For an orthogonal operation it gives +1
// for a rotation and -1 for a reflection, inversion or improper rotation; storing the matrix by
// rows or by columns makes no difference.
double det3(const double* s) {
  return s[0] * (s[4] * s[8] - s[5] * s[7]) - s[1] * (s[3] * s[8] - s[5] * s[6]) + s[2] * (s[3] * s[7] - s[4] * s[6]);
}

// Totally symmetric internal coordinates: (1/|G|) sum over g of (unmoved atoms - 1 - det g) tr g.
int totallySymmetricVibrations(const Molecule& m, const Result& r) {
  // Worked for water in C2v: the identity gives (3-1-1)*3 = 3, the half turn (1-1-1)*(-1) = 1, the
  // molecular plane (3-1+1)*1 = 3 and the other plane (1-1+1)*1 = 1. The sum 8 over 4 operations
  // is 2, the two symmetric modes.
  double sum = 0;
  for (int k = 1; k <= r.nop; ++k) {
    const double* s = r.op(k);
    int unmoved = 0;
    for (int a = 1; a <= m.natoms(); ++a) unmoved += r.neq(a, k) == a;
    const double tr = s[0] + s[4] + s[8];
    // Only unmoved atoms add to the character of the 3N displacements, each by tr. Translations
    // take away tr and rotations det * tr, which leaves the character of the vibrations.
    sum += (unmoved - 1.0 - det3(s)) * tr;
  }
  // For a closed group the quotient is a whole number up to rounding error, so rounding to nearest
  // is right where truncation could lose one.
  return int(std::lround(sum / r.nop));
}

struct Dof {
  int natoms, ndof, nunique;
  std::vector<int> unique;
  int status;
};

Dof countDof(const Molecule& m, const Result& r) {
  // The counts and the status start at values no good result has, so an output that is never
  // written fails the checks.
  Dof d{m.natoms(), -99, -1, std::vector<int>(m.natoms(), 0), -1};
  std::vector<int> work(m.natoms() * m.natoms());
  qv::symmetry::mmnumdof(m.natoms(), r.nop, r.group, r.norder, d.ndof, d.nunique, d.unique.data(), r.neqa.data(), work.data(),
               d.status);
  return d;
}

TEST(Symmetrise, DegreesOfFreedomMatchTheTotallySymmetricVibrations) {
  const std::function<Molecule()> nonlinear[] = {water, ammonia, methane, benzene, ethylene, ethaneStaggered, allene,
                                                 sf6, bromochlorofluoromethane, hypochlorousAcid, inversionOnly,
                                                 hydrogenPeroxide, transN2F2, boronTrifluoride, pyritohedron,
                                                 [] { return ring("ring13", 13, 6, 3.0); },
                                                 [] { return ring("ring14", 14, 6, 3.0); }};
  for (const auto& make : nonlinear) {
    const Molecule m = make();
    SCOPED_TRACE(m.name);
    const Result r = search(m);
    const Dof d = countDof(m, r);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.ndof, totallySymmetricVibrations(m, r));
  }
}

TEST(Symmetrise, UniqueAtomsAndCountsOfTheDocumentedCases) {
  // The expected unique atoms are 1-based numbers, the lowest-numbered atom of each equivalent
  // set, in ascending order.
  struct Case { std::function<Molecule()> make; int ndof; std::vector<int> unique; };
  const Case cases[] = {
      {water, 2, {1, 2}},
      {ammonia, 2, {1, 2}},
      {methane, 1, {1, 2}},
      {benzene, 2, {1, 7}},
      {hydrogenCyanide, 2, {1, 2, 3}},  // linear, no centre: natoms - 1
      {carbonDioxide, 1, {1, 2}},       // linear with centre: natoms / 2
  };
  for (const Case& c : cases) {
    const Molecule m = c.make();
    SCOPED_TRACE(m.name);
    const Result r = search(m);
    const Dof d = countDof(m, r);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.ndof, c.ndof);
    ASSERT_EQ(d.nunique, int(c.unique.size()));
    for (std::size_t i = 0; i < c.unique.size(); ++i) EXPECT_EQ(d.unique[i], c.unique[i]);
  }
  // One atom, two atoms without symmetry, any single-operation result.
  int neqa[3 * qv::symmetry::kMaxOps] = {1, 0};
  // Each atom owns kMaxOps consecutive entries, one per operation, so the image of atom 2 under
  // operation 1 sits at index kMaxOps. Each atom maps to itself here, and the same table serves
  // all three sizes below.
  neqa[qv::symmetry::kMaxOps] = 2;
  neqa[2 * qv::symmetry::kMaxOps] = 3;
  int ndof = -1, nunique = -1, unique[3], work[9], status = -1;
  for (int natoms : {1, 2, 3}) {
    qv::symmetry::mmnumdof(natoms, 1, "C1 ", 1, ndof, nunique, unique, neqa, work, status);
    // 3N - 6 gives 0 for two atoms and 3 for three, but would give -3 for a single atom, which
    // therefore has its own value.
    EXPECT_EQ(ndof, natoms == 1 ? 0 : 3 * natoms - 6);
    EXPECT_EQ(nunique, natoms);
    EXPECT_EQ(status, 0);
  }
}

TEST(Symmetrise, UnknownGroupNameAndInconsistentTableEndWithStatus15) {
  const Molecule m = water();
  Result r = search(m);
  int ndof = 77, nunique = -1, unique[3], work[9], status = 0;
  std::string out = qvtest::captureCoreMessages(
      [&] { qv::symmetry::mmnumdof(3, r.nop, "SN ", 2, ndof, nunique, unique, r.neqa.data(), work, status); });
  EXPECT_EQ(status, 15);
  // The marker value 77 survives: an unknown group name ends the call before the count is written.
  EXPECT_EQ(ndof, 77);
  EXPECT_EQ(out, "This Point Group symmetry not yet coded SN\n");
  // This is the image of atom 2 under operation 2. Atom numbers start at 1, so 0 names no atom.
  r.neqa[(2 - 1) * qv::symmetry::kMaxOps + 1] = 0;  // an operation that failed for atom 2
  out = qvtest::captureCoreMessages(
      [&] { qv::symmetry::mmnumdof(3, r.nop, r.group, r.norder, ndof, nunique, unique, r.neqa.data(), work, status); });
  EXPECT_EQ(status, 15);
  EXPECT_EQ(out, "***ERROR***  Inexplicable error in NumDOF\n");
}

// A geometry slightly off its symmetry is made exactly symmetric by tidysym.
TEST(Symmetrise, TidysymMakesTheGeometryExactlySymmetric) {
  const std::function<Molecule()> makers[] = {water, ammonia, methane, benzene, sf6, allene};
  for (const auto& make : makers) {
    Molecule m = make();
    // The sine gives repeatable noise of at most 1e-7 that differs between coordinates and so
    // breaks the symmetry, yet stays far below the 1e-5 passed to tidysym.
    for (std::size_t i = 0; i < m.xyz.size(); ++i) m.xyz[i] += 1e-7 * std::sin(3.0 * i + 1.0);
    SCOPED_TRACE(m.name);
    Result r = search(m);
    const Dof d = countDof(m, r);
    // tidysym may choose another member of a set as its unique atom and write it back, so it gets
    // a copy of the list.
    std::vector<int> unique = d.unique, work(qv::symmetry::kMaxOps);
    qv::symmetry::tidysym(m.natoms(), d.nunique, unique.data(), r.nop, r.neqa.data(), r.ops.data(), work.data(),
                r.xyz.data(), 1e-5);
    for (int k = 1; k <= r.nop; ++k)
      for (int a = 1; a <= m.natoms(); ++a) {
        double q[3];
        apply(r.op(k), &r.xyz[3 * (a - 1)], q);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], r.xyz[3 * (r.neq(a, k) - 1) + c], 1e-13);
      }
  }
}

TEST(Symmetrise, TidysymZeroesBelowHalfTheToleranceAndPrefersAtomsOnPlanes) {
  // Nothing to regenerate (every atom unique): only components below tol/2 become 0.
  double xyz[6] = {0.5, 0.25, -0.2499, 1, 2, 3};
  int unique[2] = {1, 2}, work[48];
  int neqa[2 * qv::symmetry::kMaxOps] = {1};
  neqa[qv::symmetry::kMaxOps] = 2;
  double ops[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // With a tolerance of 0.5 the limit is 0.25, and the comparison is strict: -0.2499 becomes 0
  // while 0.25 is kept.
  qv::symmetry::tidysym(2, 2, unique, 1, neqa, ops, work, xyz, 0.5);
  EXPECT_EQ(xyz[0], 0.5);
  EXPECT_EQ(xyz[1], 0.25);  // exactly tol/2 stays
  EXPECT_EQ(xyz[2], 0.0);
  EXPECT_EQ(xyz[3], 1.0);

  // Two atoms exchanged by sigma(yz); the member with more zero components becomes unique.
  double pair[6] = {1.0, 0.0, 2.0, -1.0, 0.0, 2.0};
  // Atom 1 goes to itself under the identity and to atom 2 under operation 2; the next two lines
  // set the reverse for atom 2.
  int neqa2[2 * qv::symmetry::kMaxOps] = {1, 2};
  neqa2[qv::symmetry::kMaxOps] = 2;
  neqa2[qv::symmetry::kMaxOps + 1] = 1;
  double ops2[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, 1, 0, 0, 0, 1};
  int u[1] = {1};
  pair[3] = -1.0 + 1e-9;  // snapped to -1 (magnitudes within tol * 0.005)
  qv::symmetry::tidysym(2, 1, u, 2, neqa2, ops2, work, pair, 1e-3);
  // Each atom has exactly one zero component, so neither is preferred and atom 1 stays unique.
  EXPECT_EQ(u[0], 1);
  EXPECT_EQ(pair[3], -1.0);
}

TEST(Symmetrise, SymgradFillsImageAtomsFromUniqueAtoms) {
  const Molecule m = water();
  const Result r = search(m);
  const Dof d = countDof(m, r);
  ASSERT_EQ(d.nunique, 2);
  std::vector<double> g = {0, 0, 0.3, 0.1, -0.2, 0.05, 9, 9, 9};
  std::vector<double> base = g;
  int work[48];
  qv::symmetry::symgrad(3, d.nunique, d.unique.data(), r.nop, r.neqa.data(), r.ops.data(), work, g.data());
  // Atom 3 is the image of atom 2 under the first operation that reaches it.
  int op = 0;
  // Both the half turn and a mirror plane exchange the hydrogens, but they treat the out-of-plane
  // component with opposite signs. The gradient of atom 2 has no zero component, so the expected
  // value must use the same operation as symgrad, the first match.
  for (int k = 1; k <= r.nop && !op; ++k)
    if (r.neq(2, k) == 3) op = k;
  ASSERT_GT(op, 0);
  double q[3];
  apply(r.op(op), &base[3], q);
  for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(g[6 + c], q[c]);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(g[c], base[c]);
  // All atoms unique: nothing changes.
  std::vector<double> h = base;
  const int all[3] = {1, 2, 3};
  qv::symmetry::symgrad(3, 3, all, r.nop, r.neqa.data(), r.ops.data(), work, h.data());
  EXPECT_EQ(h, base);
}

// T_k H T_k^T = H for every operation k, with the block convention of the symmetriser.
void expectInvariant(const Result& r, int natoms, const std::vector<double>& H, double tol) {
  const int n = 3 * natoms;
  for (int k = 1; k <= r.nop; ++k)
    for (int i = 1; i <= natoms; ++i)
      for (int j = 1; j <= natoms; ++j) {
        // Operation k carries atom pair (i, j) to (ip, jp), so the rotated block of the first pair
        // must equal the stored block of the second.
        const int ip = r.neq(i, k), jp = r.neq(j, k);
        const double* P = r.op(k);
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) {
            double v = 0;
            for (int c = 0; c < 3; ++c)
              for (int e = 0; e < 3; ++e)
                v += P[3 * a + c] * H[(3 * (i - 1) + c) + std::size_t(3 * (j - 1) + e) * n] * P[3 * b + e];
            EXPECT_NEAR(v, H[(3 * (ip - 1) + a) + std::size_t(3 * (jp - 1) + b) * n], tol);
          }
      }
}

TEST(Symmetrise, SymhessAveragesOverTheGroup) {
  for (const auto& make : {std::function<Molecule()>(ammonia), std::function<Molecule()>(methane)}) {
    const Molecule m = make();
    SCOPED_TRACE(m.name);
    const Result r = search(m);
    const int n = 3 * m.natoms();
    std::vector<double> H(n * n), out(n * n), out2(n * n), w1(n * n), w2(n * n);
    // The matrix is symmetric, as a Hessian is, but ignores the molecule's symmetry, so the
    // averaging has real work to do.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) H[i + j * n] = H[j + i * n] = std::sin(1.0 + i * 7 + j * 3);
    const std::vector<double> copy = H;
    qv::symmetry::symhess(m.natoms(), n, r.nop, r.neqa.data(), r.ops.data(), H.data(), w1.data(), w2.data(), out.data());
    // The input must come back untouched; the result goes to a separate array.
    EXPECT_EQ(H, copy);
    expectInvariant(r, m.natoms(), out, 1e-12);
    // Averaging a symmetric Hessian again changes nothing.
    qv::symmetry::symhess(m.natoms(), n, r.nop, r.neqa.data(), r.ops.data(), out.data(), w1.data(), w2.data(), out2.data());
    for (int i = 0; i < n * n; ++i) EXPECT_NEAR(out2[i], out[i], 1e-13);
  }
  // The identity alone returns the Hessian unchanged.
  const Molecule c1 = bromochlorofluoromethane();
  const Result r = search(c1);
  ASSERT_EQ(r.nop, 1);
  const int n = 15;
  std::vector<double> H(n * n), out(n * n), w(n * n);
  for (int i = 0; i < n * n; ++i) H[i] = i * 0.25;
  // Both work arguments share one buffer here, with the identity as the only operation; the larger
  // groups above get two separate ones.
  qv::symmetry::symhess(5, n, 1, r.neqa.data(), r.ops.data(), H.data(), w.data(), w.data(), out.data());
  EXPECT_EQ(out, H);
}

TEST(Symmetrise, SymtrmatRotatesDipoleDerivativeBlocks) {
  const Molecule m = ammonia();
  const Result r = search(m);
  const Dof d = countDof(m, r);
  std::vector<double> D(9 * 4);
  for (int i = 0; i < 36; ++i) D[i] = std::cos(0.7 * i);
  const std::vector<double> before = D;
  qv::symmetry::symtrmat(4, 12, r.nop, r.neqa.data(), r.ops.data(), d.nunique, d.unique.data(), D.data());
  for (int k = 0; k < 18; ++k) EXPECT_EQ(D[k], before[k]);  // the unique atoms' blocks (N, H1)
  // Each image block is P D P^T for the last operation that reaches it.
  for (int t = 3; t <= 4; ++t) {
    int op = 0;
    // There is no early exit, so the last match wins, unlike the symgrad test. A rotation and a
    // reflection both take atom 2 to each other hydrogen, and they give different blocks for this
    // arbitrary input.
    for (int k = 1; k <= r.nop; ++k)
      if (r.neq(2, k) == t) op = k;
    const double* P = r.op(op);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        double v = 0;
        // Atom 2's block starts at 9 because each atom has nine consecutive values, read here by
        // rows. The saved copy is used so that the check does not depend on what the call wrote.
        for (int c = 0; c < 3; ++c)
          for (int e = 0; e < 3; ++e) v += P[3 * a + c] * before[9 + 3 * c + e] * P[3 * b + e];
        EXPECT_NEAR(D[9 * (t - 1) + 3 * a + b], v, 1e-15);
      }
  }
}

}  // namespace
