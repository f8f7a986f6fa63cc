// Runs the point-group search on a test molecule and checks what every result must satisfy:
// orthogonal operations that carry each atom onto its listed partner, a frame that takes the
// oriented molecule back to the centred input.
#pragma once

#include "molecules.h"
#include "qv/symmetry/symmetry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace symtest {

struct Result {
  char group[4] = "   ";
  int norder = 0, nop = 0;
  double tol = 1e-5;
  std::vector<double> xyz;
  std::array<double, 9> frame{};
  std::vector<int> neqa;
  std::vector<double> ops;
  int neq(int atom, int op) const { return neqa[(atom - 1) * qv::symmetry::kMaxOps + (op - 1)]; }
  const double* op(int k) const { return &ops[9 * (k - 1)]; }
  std::string pretty() const {
    char t[5] = {group[0], group[1], group[2], 'x', 0};
    qv::symmetry::printableGroupName(t, norder);
    return std::string(t, 3);
  }
};

inline Result search(const Molecule& m, double tol = 1e-5) {
  Result r;
  const int n = m.natoms();
  r.tol = tol;
  r.xyz.assign(3 * n, 0.0);
  r.neqa.assign(std::size_t(qv::symmetry::kMaxOps) * std::max(n, 1), -1);
  r.ops.assign(9 * qv::symmetry::kMaxOps, 0.0);
  qv::symmetry::symtry(n, m.z.data(), m.xyz.data(), r.xyz.data(),
             {r.group, &r.norder, &r.nop, r.ops.data(), r.neqa.data(), r.frame.data()}, r.tol, 1, 0);
  return r;
}

inline void apply(const double* s, const double* p, double* q) {
  for (int i = 0; i < 3; ++i) q[i] = s[3 * i] * p[0] + s[3 * i + 1] * p[1] + s[3 * i + 2] * p[2];
}

// Every operation orthogonal and consistent with the equivalence table on the oriented molecule.
inline void expectConsistent(const Molecule& m, const Result& r, double tol = 1e-4) {
  const int n = m.natoms();
  ASSERT_GE(r.nop, 1);
  ASSERT_LE(r.nop, qv::symmetry::kMaxOps);
  for (int k = 1; k <= r.nop; ++k) {
    const double* s = r.op(k);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double d = 0;
        for (int l = 0; l < 3; ++l) d += s[3 * l + i] * s[3 * l + j];
        EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-10) << m.name << " op " << k;
      }
    for (int a = 1; a <= n; ++a) {
      const int b = r.neq(a, k);
      ASSERT_GE(b, 1) << m.name << " op " << k << " atom " << a;
      ASSERT_LE(b, n);
      EXPECT_EQ(m.z[a - 1], m.z[b - 1]);
      double q[3];
      apply(s, &r.xyz[3 * (a - 1)], q);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], r.xyz[3 * (b - 1) + c], tol) << m.name << " op " << k;
    }
  }
  // The frame takes the oriented molecule back to the centred input.
  double centroid[3] = {0, 0, 0};
  for (int a = 0; a < n; ++a)
    for (int c = 0; c < 3; ++c) centroid[c] += m.xyz[3 * a + c] / n;
  for (int a = 0; a < n; ++a) {
    double q[3];
    apply(r.frame.data(), &r.xyz[3 * a], q);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], m.xyz[3 * a + c] - centroid[c], tol) << m.name << " frame";
  }
}

// Products of operations stay in the list (not for the stand-in lists of linear molecules).
inline void expectClosed(const Result& r) {
  for (int k = 1; k <= r.nop; ++k)
    for (int l = 1; l <= r.nop; ++l) {
      double p[9];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          p[3 * i + j] = 0;
          for (int q = 0; q < 3; ++q) p[3 * i + j] += r.op(k)[3 * i + q] * r.op(l)[3 * q + j];
        }
      bool found = false;
      for (int m = 1; m <= r.nop && !found; ++m) {
        bool same = true;
        for (int i = 0; i < 9 && same; ++i) same = std::fabs(p[i] - r.op(m)[i]) < 1e-6;
        found = same;
      }
      EXPECT_TRUE(found) << "product of operations " << k << " and " << l;
    }
}

}  // namespace symtest
