// The shared-y kernels against the standard kernel of their class (screening off) on quartets in
// one plane of constant y: coincident, collinear, spread in the plane, with pairs at the
// exponent cut and just past it; the elements odd in y are exactly 0, the identical-shell flags
// change no bit, and moving the plane in y changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qv/rys/eri_rys.h"
#include "qv/rys/eri_shared_y.h"
#include "qv/rys/rys_roots.h"
#include "rys_test_shells.h"

using qv::eri::Screening;
using qv::eri::ShellQuartet;
using qv::eri::kFalse;
using qv::eri::kTrue;
using qv::rys::eriDDDD;
using qv::rys::eriDDDDxz;
using qv::rys::eriLDDD;
using qv::rys::eriLDDDxz;
using qv::rys::eriLDLD;
using qv::rys::eriLDLDxz;
using qv::rys::eriLLDD;
using qv::rys::eriLLDDxz;
using qv::rys::eriSDDD;
using qv::rys::eriSDDDxz;
using qv::rys::eriSDLD;
using qv::rys::eriSDLDxz;
using qv::rys::eriSDSD;
using qv::rys::eriSDSDxz;
using qv::rys::eriSSDD;
using qv::rys::eriSSDDxz;
using qv::rys::eriSSLD;
using qv::rys::eriSSLDxz;
using qv::rys::eriSSSD;
using qv::rys::eriSSSDxz;
using qv::rys::sharedYCut;
using qv::rys::spltab1;
using qv::rys::spltab2;

using namespace qv;
using namespace rystest;

namespace {

using Kernel = std::function<void(double*, const ShellQuartet&, const Screening&, std::int32_t, std::int32_t,
                                  std::int32_t)>;

struct Member {
  int cls;
  int kinds[4];  // the kernel's shell order
  Kernel sharedY, standard;
};

std::vector<Member> members() {
  using Q = const ShellQuartet&;
  using S = const Screening&;
  using I = std::int32_t;
  return {
      {7, {2, 0, 0, 0}, [](double* b, Q q, S s, I, I, I) { eriSSSDxz(b, q, s); },
       [](double* b, Q q, S s, I, I, I) { eriSSSD(b, q, s); }},
      {8, {2, 1, 0, 0}, [](double* b, Q q, S s, I, I, I) { eriSSLDxz(b, q, s); },
       [](double* b, Q q, S s, I, I, I) { eriSSLD(b, q, s); }},
      {13, {2, 2, 0, 0}, [](double* b, Q q, S s, I f12, I, I) { eriSSDDxz(b, q, s, f12); },
       [](double* b, Q q, S s, I f12, I, I) { eriSSDD(b, q, s, f12); }},
      {15, {2, 0, 2, 0}, [](double* b, Q q, S s, I, I, I fp) { eriSDSDxz(b, q, s, fp); },
       [](double* b, Q q, S s, I, I, I fp) { eriSDSD(b, q, s, fp); }},
      {16, {2, 1, 2, 0}, [](double* b, Q q, S s, I, I, I) { eriSDLDxz(b, q, s); },
       [](double* b, Q q, S s, I, I, I) { eriSDLD(b, q, s); }},
      {17, {2, 2, 1, 1}, [](double* b, Q q, S s, I f12, I f34, I) { eriLLDDxz(b, q, s, f12, f34); },
       [](double* b, Q q, S s, I f12, I f34, I) { eriLLDD(b, q, s, f12, f34); }},
      {18, {2, 1, 2, 1}, [](double* b, Q q, S s, I, I, I fp) { eriLDLDxz(b, q, s, fp); },
       [](double* b, Q q, S s, I, I, I fp) { eriLDLD(b, q, s, fp); }},
      {19, {2, 2, 2, 0}, [](double* b, Q q, S s, I f12, I, I) { eriSDDDxz(b, q, s, f12); },
       [](double* b, Q q, S s, I f12, I, I) { eriSDDD(b, q, s, f12); }},
      {20, {2, 2, 2, 1}, [](double* b, Q q, S s, I f12, I, I) { eriLDDDxz(b, q, s, f12); },
       [](double* b, Q q, S s, I f12, I, I) { eriLDDD(b, q, s, f12); }},
      {21, {2, 2, 2, 2}, [](double* b, Q q, S s, I f12, I f34, I fp) { eriDDDDxz(b, q, s, f12, f34, fp); },
       [](double* b, Q q, S s, I f12, I f34, I fp) { eriDDDD(b, q, s, f12, f34, fp); }},
  };
}

constexpr int kCount[3] = {1, 4, 6};
constexpr int kPy[3][6] = {{0}, {0, 0, 1, 0}, {0, 2, 0, 1, 0, 1}};

int blockSize(const Member& m) {
  return kCount[m.kinds[0]] * kCount[m.kinds[1]] * kCount[m.kinds[2]] * kCount[m.kinds[3]];
}

// Screening off: every primitive pair and quartet computed.
Screening noScreening(const Molecule& mol) {
  Screening sc;
  sc.primPairFactor = mol.pairfac.data();
  sc.pairld = mol.nprim;
  sc.cutpair = sc.cutquart = 0.0;
  return sc;
}

std::vector<double> run(const Kernel& k, const Member& m, const Molecule& mol, const Screening& sc) {
  const int ix[4] = {0, 1, 2, 3};
  std::vector<double> block(blockSize(m), 7.0);
  k(block.data(), shellQuartet(mol, ix), sc, kFalse, kFalse, kFalse);
  return block;
}

// The four shells of a member on the given centres (all at y = yc).
Molecule quartetOn(const Member& m, std::mt19937& g, const std::array<std::array<double, 2>, 4>& xz, double yc,
                   int nprim) {
  std::vector<Shell> shells;
  for (int s = 0; s < 4; ++s) shells.push_back(randomShell(g, m.kinds[s], {xz[s][0], yc, xz[s][1]}, nprim));
  return Molecule(shells);
}

struct Layout {
  const char* name;
  std::array<std::array<double, 2>, 4> xz;
};

const Layout kLayouts[] = {
    {"coincident", {{{0.3, -0.2}, {0.3, -0.2}, {0.3, -0.2}, {0.3, -0.2}}}},
    {"collinear", {{{0.0, 0.0}, {0.0, 0.9}, {0.0, -0.7}, {0.0, 1.5}}}},
    {"two centres", {{{0.1, 0.0}, {0.1, 0.0}, {1.2, 0.8}, {1.2, 0.8}}}},
    {"spread", {{{0.0, 0.0}, {1.3, 0.4}, {-0.7, 1.1}, {0.5, -1.6}}}},
};

void expectMatches(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  const double tol = 1e-12 * maxAbs(want);
  for (std::size_t e = 0; e < want.size(); ++e) EXPECT_NEAR(got[e], want[e], tol) << what << " element " << e;
}

class SharedYKernels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    spltab1();
    spltab2();
  }
};

TEST_F(SharedYKernels, EqualTheStandardKernelsInThePlane) {
  std::mt19937 g(2024);
  for (const Member& m : members())
    for (const Layout& l : kLayouts)
      for (int nprim : {1, 3}) {
        const std::string what = "class " + std::to_string(m.cls) + " " + l.name + " " + std::to_string(nprim);
        const Molecule mol = quartetOn(m, g, l.xz, 0.65, nprim);
        const Screening sc = noScreening(mol);
        const std::vector<double> want = run(m.standard, m, mol, sc);
        ASSERT_GT(maxAbs(want), 1e-13) << what;
        expectMatches(run(m.sharedY, m, mol, sc), want, what);
      }
}

// Odd total powers of y vanish exactly; the flags copy what would be computed; a shift of the
// plane in y changes no bit.
TEST_F(SharedYKernels, OddElementsFlagsAndPlaneShift) {
  std::mt19937 g(7);
  for (const Member& m : members()) {
    SCOPED_TRACE(m.cls);
    Molecule mol = quartetOn(m, g, kLayouts[3].xz, -0.4, 2);
    const Screening sc = noScreening(mol);
    const std::vector<double> block = run(m.sharedY, m, mol, sc);
    const int c2 = kCount[m.kinds[1]], c3 = kCount[m.kinds[2]], c4 = kCount[m.kinds[3]];
    for (int e = 0; e < blockSize(m); ++e) {
      const int k4 = e % c4, k3 = (e / c4) % c3, k2 = (e / (c4 * c3)) % c2, k1 = e / (c4 * c3 * c2);
      const int py = kPy[m.kinds[0]][k1] + kPy[m.kinds[1]][k2] + kPy[m.kinds[2]][k3] + kPy[m.kinds[3]][k4];
      if (py % 2 == 1) {
        EXPECT_EQ(block[e], 0.0) << e;
        EXPECT_FALSE(std::signbit(block[e])) << e;
      }
    }
    // Identical-shell flags on a quartet that has them.
    const int same[4] = {0, 0, 2, 2};
    std::vector<double> plain(blockSize(m)), flagged(blockSize(m));
    const ShellQuartet q = shellQuartet(mol, same);
    if (m.kinds[0] == m.kinds[1] && m.kinds[2] == m.kinds[3]) {
      m.sharedY(plain.data(), q, sc, kFalse, kFalse, kFalse);
      m.sharedY(flagged.data(), q, sc, kTrue, kTrue, kFalse);
      EXPECT_EQ(flagged, plain);
    }
    const int pair[4] = {0, 1, 0, 1};
    if (m.kinds[0] == m.kinds[2] && m.kinds[1] == m.kinds[3]) {
      const ShellQuartet qp = shellQuartet(mol, pair);
      m.sharedY(plain.data(), qp, sc, kFalse, kFalse, kFalse);
      m.sharedY(flagged.data(), qp, sc, kFalse, kFalse, kTrue);
      EXPECT_EQ(flagged, plain);
    }
    for (Shell& s : mol.shells) s.centre[1] += 3.25;
    EXPECT_EQ(run(m.sharedY, m, mol, sc), block);
  }
}

// A bra pair whose x-z exponent argument lies at the member's cut (30) is kept
// and gives the standard block; just past it the pair, and so the block, is dropped.
TEST_F(SharedYKernels, ExponentCut) {
  for (const Member& m : members()) {
    const double cut = sharedYCut(m.cls);
    SCOPED_TRACE(m.cls);
    for (double over : {0.0, 1e-12, 1e-3}) {
      // Shells 1 and 2 with exponents cut/8 at distance 4 (1 + over): argument 2 cut/16 times 16 =
      // the cut, exact in floating point.
      std::mt19937 g(3);
      std::vector<Shell> shells;
      for (int s = 0; s < 4; ++s) {
        Shell sh = randomShell(g, m.kinds[s], {s == 1 ? 4.0 * (1.0 + over) : 0.0, 0.2, 0.0}, 1);
        sh.expo = {s < 2 ? cut / 8.0 : 1.0};
        if (s >= 2) sh.centre = {0.4, 0.2, 0.3};  // one ket centre: its argument is 0
        shells.push_back(sh);
      }
      Molecule lone(shells);
      const Screening sc = noScreening(lone);
      const std::vector<double> got = run(m.sharedY, m, lone, sc);
      const std::vector<double> want = run(m.standard, m, lone, sc);
      // The standard class-21 kernel cuts at 30 itself (and keeps less at the cut).
      if (over == 0.0) {
        EXPECT_GT(maxAbs(got), 0.0);
        if (m.cls != 21) expectMatches(got, want, "at the cut");
      } else {
        EXPECT_EQ(maxAbs(got), 0.0) << "past the cut by " << over;
      }
    }
  }
}

}  // namespace
