/*
 * Supplies the kernel tests with shells and geometries, runs one kernel on a quartet, and compares
 * its block with the reference. checkClassOnGeometryTable joins the steps: for each geometry it
 * builds four shells of the kinds the class takes, then passes the blocks of runKernel and
 * referenceBlock to expectBlocksMatch. Both blocks come from the same shells in the same order, so
 * elements are compared index by index.
 */
#include "kernel_fixture.h"

#include <gtest/gtest.h>

#include <random>

using qv::eri::Screening;
using qv::eri::ShellQuartet;
using qv::eri::eriLLLD;
using qv::eri::eriLLSD;
using qv::eri::eriSLLD;
using qv::eri::eriSLSD;
using qv::eri::kClassBlockSize;

namespace qv::eri_test {

// Scales the exponents by 1 + 0.37 variant; a variant with remainder 2 modulo 3 gains a third,
// diffuse primitive, whose negative s or d coefficient gives the mixed signs. Variant 2 has
// exponents 4.698, 1.0614 and 0.3306. Only L shells fill cp.
TestShell shellOf(int type, std::array<double, 3> c, int variant) {
  // Two or three primitives with mixed-sign coefficients; exponents differ per variant.
  const double f = 1.0 + 0.37 * variant;
  TestShell s{type, c, {2.7 * f, 0.61 * f}, {0.45, 0.62}, {}};
  if (variant % 3 == 2) {
    s.e.push_back(0.19 * f);
    s.cs.push_back(-0.12);
  }
  if (type == 1) {
    s.cp = {0.52, 0.41};
    if (s.e.size() == 3) s.cp.push_back(0.23);
  }
  return s;
}

std::vector<Geometry> geometryTable() {
  std::vector<Geometry> g = {
      {"one atom", {{{0.3, -0.2, 0.1}, {0.3, -0.2, 0.1}, {0.3, -0.2, 0.1}, {0.3, -0.2, 0.1}}}},
      {"A=B", {{{0, 0, 0}, {0, 0, 0}, {0.4, 1.1, -0.3}, {-0.8, 0.2, 0.9}}}},
      {"C=D", {{{0.2, 0.1, 0}, {-0.5, 0.7, 1.2}, {1.0, -0.4, 0.6}, {1.0, -0.4, 0.6}}}},
      {"A=B, C=D", {{{0, 0, 0}, {0, 0, 0}, {1.1, 0.3, -0.7}, {1.1, 0.3, -0.7}}}},
      {"A=C, B=D", {{{0, 0, 0}, {0.3, 0.9, -0.4}, {0, 0, 0}, {0.3, 0.9, -0.4}}}},
      {"collinear z", {{{0, 0, -1}, {0, 0, 0.4}, {0, 0, 1.3}, {0, 0, 2.0}}}},
      {"collinear tilted", {{{0, 0, 0}, {0.6, 0.6, 0.3}, {1.2, 1.2, 0.6}, {-0.6, -0.6, -0.3}}}},
      {"AB parallel CD", {{{0, 0, 0}, {0.5, 0.2, 0.8}, {1.0, -0.6, 0.1}, {1.5, -0.4, 0.9}}}},
      {"coplanar +x", {{{0, 0, 0}, {0, 0, 1.2}, {0.9, 0, 0.3}, {1.4, 0, 1.0}}}},
      {"coplanar -x", {{{0, 0, 0}, {0, 0, 1.2}, {-0.9, 0, 0.3}, {-1.4, 0, 1.0}}}},
      {"Q on AB axis", {{{0, 0, 0}, {0, 0, 1.0}, {0.8, 0, 0.5}, {-0.8, 0, 1.5}}}},
      {"perpendicular", {{{0, 0, 0}, {1, 0, 0}, {0.3, 0.4, 0.5}, {0.3, 1.4, 0.5}}}},
      {"far apart (T >= 20)", {{{0, 0, 0}, {0.2, 0.1, 0.4}, {5.5, 3.0, -4.0}, {5.9, 3.2, -4.4}}}},
      {"yc 0.99e-4", {{{0, 0, 0}, {0, 0, 1}, {0.7, 0.99e-4, 0.2}, {0.7, 0.99e-4, 1.5}}}},
      {"yc 1.01e-4", {{{0, 0, 0}, {0, 0, 1}, {0.7, 1.01e-4, 0.2}, {0.7, 1.01e-4, 1.5}}}},
      {"yc 1e-7", {{{0, 0, 0}, {0, 0, 1}, {0.7, 1e-7, 0.2}, {0.7, 1e-7, 1.5}}}},
      {"CD turned 1e-6 from AB", {{{0, 0, 0}, {0, 0, 1}, {0.7, 0.3, 0.2}, {0.7 + 1.3e-6, 0.3, 1.5}}}},
  };
  // The fixed seed repeats the same six geometries from run to run with a given standard library.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int n = 0; n < 6; ++n) {
    Geometry r{"random " + std::to_string(n), {}};
    for (auto& p : r.c)
      for (double& x : p) x = u(rng);
    g.push_back(r);
  }
  return g;
}

void expectBlocksMatch(const std::vector<double>& got, const std::vector<double>& want,
                       const std::string& what, double absTol) {
  // A size mismatch ends this function before the loop could index past the shorter block; the
  // caller carries on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t e = 0; e < got.size(); ++e)
    EXPECT_NEAR(got[e], want[e], 1e-12 * std::fabs(want[e]) + absTol) << what << " element " << e;
}


// Indexed by class number. The empty rows 0, 7 and 8 are zero-filled and would read as four S
// shells.
const int kKernelKinds[13][4] = {{}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1},
                                 {0, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, {2, 0, 1, 0}, {2, 1, 1, 0},
                                 {2, 0, 1, 1}, {2, 1, 1, 1}};

void checkClassOnGeometryTable(int cls, double multiplier) {
  int variant = 0;
  for (const Geometry& g : geometryTable()) {
    std::array<TestShell, 4> sh;
    // The counter runs on across geometries, so the exponents vary with them: the first takes
    // variants 0, 2, 4, 6, the second 4, 1, 3, 5.
    for (int s = 0; s < 4; ++s) sh[s] = shellOf(kKernelKinds[cls][s], g.c[s], variant++ % 5 + s);
    ScreenSettings sc;
    // The reference sums every primitive quartet, so the kernel must not drop small ones either.
    sc.cutpair = 0;
    sc.cutquart = 0;
    sc.multiplier = multiplier;
    expectBlocksMatch(runKernel(cls, sh, sc), referenceBlock(sh, multiplier),
                      "class " + std::to_string(cls) + " " + g.name, cls <= 6 ? 2e-12 : 2e-11);
  }
}

std::vector<double> runKernel(int cls, const std::array<TestShell, 4>& sh, const ScreenSettings& sc,
                              std::int32_t same12, bool passFrame) {
  // The quartet and the screening record point into these inputs, which must therefore live until
  // the kernel returns.
  const KernelInputs in = makeInputs(sh);
  // The fill value makes an element the kernel leaves unwritten show up as a mismatch; a class
  // without a case below returns it throughout.
  std::vector<double> block(kClassBlockSize[cls], -999.0);
  ShellQuartet q;
  for (int s = 0; s < 4; ++s) q.sh[s] = {in.nprim[s], in.expo(s), in.co(s), in.cen[s].data(), in.poff[s]};
  q.geo = passFrame ? &in.geo : nullptr;
  const Screening scr{in.pairFactor.data(), in.n, sc.multiplier, sc.wbra, sc.wket, sc.cutpair, sc.cutquart};
  double* b = block.data();
  // Only classes 2 and 3 receive same12; for the others the argument has no effect.
  switch (cls) {
    case 1: eriSSSS(b, q, scr); break;
    case 2: eriSSSL(b, q, scr, same12); break;
    case 3: eriSSLL(b, q, scr, same12); break;
    case 4: eriSLSL(b, q, scr); break;
    case 5: eriSLLL(b, q, scr); break;
    case 6: eriLLLL(b, q, scr); break;
#ifdef QV_ERI_TEST_DSHELL
    // Without the macro a test program need not link the D kernels.
    case 9:
    case 10:
    case 11:
    case 12: {
      // The conditional yields one function pointer, so these four kernels must keep identical
      // signatures.
      auto k = cls == 9 ? eriSLSD : cls == 10 ? eriSLLD : cls == 11 ? eriLLSD : eriLLLD;
      k(b, q, scr);
      break;
    }
#endif
  }
  return block;
}

}  // namespace qv::eri_test
