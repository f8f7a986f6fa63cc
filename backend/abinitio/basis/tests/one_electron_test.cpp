// Overlap, kinetic and nuclear-attraction integrals against psi4, and the special cases of the
// shell-pair code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "qv/fortio/fortio.h"
#include "qv/testing/job_capture.h"
#include "qv/testing/temp_dir.h"
#include "qv/basis/basis.h"
#include "qv/basis/basis_input.h"
#include "qv/basis/one_electron.h"

using qv::chem::kShellS;

namespace {

struct OneIntCase {
  const char* name;
  int pure;  // D shells with five pure functions
  const char* basisText;
  int z[3];
  double xyz[9];
  int n;
  const double *S, *T, *V, *Q;
};
#include "oneint_reference.inc"

// The record from basis-file text, through the general basis input.
void basisFromText(const std::string& text, const std::vector<std::int32_t>& z, int pured, qv::chem::BasisSet& b) {
  const std::filesystem::path old = std::filesystem::current_path();
  const qvtest::TempDir tmp("qv_oneint");
  const std::filesystem::path& dir = tmp.path();
  std::filesystem::current_path(dir);
  std::ofstream(dir / "basis") << text;
  std::vector<double> we(2000);
  std::vector<qv::chem::PrimCoefRecord> wc(2000);
  const qv::common::BackendRun here{};  // its job directory: the current one
  qv::basis::genbas(here, static_cast<std::int32_t>(z.size()), z.data(), pured, b, qv::farray::F1<double>(we.data(), 2000),
             qv::farray::F1<qv::chem::PrimCoefRecord>(wc.data(), 2000));
  qv::fortio::close(50);
  std::filesystem::current_path(old);
}

TEST(OneElectronIntegrals, AgreeWithPsi4) {
  qvtest::CapturedOutput out;
  for (const OneIntCase& c : kOneIntCases) {
    SCOPED_TRACE(c.name);
    qv::chem::BasisSetBuffer buf(200, 2000);
    const std::vector<std::int32_t> z(c.z, c.z + 3);
    try {
      basisFromText(c.basisText, z, c.pure, buf.get());
    } catch (const qvtest::Stopped&) {
      FAIL() << out.text();
    }
    ASSERT_EQ(buf->nbf, c.n);
    // Centres: the three nuclei, then the two point charges.
    std::vector<double> xyz(c.xyz, c.xyz + 9), q = {double(c.z[0]), double(c.z[1]), double(c.z[2])};
    for (int k = 0; k < 2; ++k) {
      q.push_back(kPointCharges[4 * k]);
      for (int d = 1; d <= 3; ++d) xyz.push_back(kPointCharges[4 * k + d]);
    }
    std::vector<double> S, T, HN, HQ;
    qv::basis::oneintBasis(buf.get(), 0, q.data(), xyz.data(), S, T);
    qv::basis::oneintBasis(buf.get(), 3, q.data(), xyz.data(), S, HN);
    qv::basis::oneintBasis(buf.get(), 5, q.data(), xyz.data(), S, HQ);
    // S and T to 1e-10 relative. V carries the error of the Boys function's switch to the asymptotic
    // form at T = 20 (6e-11 on F_m there, multiplied by the PQ powers of the d-shell sums): 9.7e-8
    // at worst in these cases, 1.3e-9 when F_m is summed exactly.
    double worstST = 0.0, worstV = 0.0;
    auto check = [](double got, double want, double tol, double& worst, const char* what, std::size_t k) {
      const double err = std::abs(got - want) / std::max(1.0, std::abs(want));
      worst = std::max(worst, err);
      EXPECT_LT(err, tol) << what << " element " << k << " got " << got << " want " << want;
    };
    for (std::size_t k = 0; k < S.size(); ++k) {
      check(S[k], c.S[k], 1e-10, worstST, "S", k);
      check(T[k], c.T[k], 1e-10, worstST, "T", k);
      check(HN[k], c.T[k] + c.V[k], 2e-7, worstV, "T+V", k);
      check(HQ[k], c.T[k] + c.V[k] + c.Q[k], 2e-7, worstV, "T+V+Q", k);
    }
    char line[64];
    std::snprintf(line, sizeof line, "S,T %.2g V %.2g", worstST, worstV);
    RecordProperty(std::string("worst_") + c.name, line);
  }
}

}  // namespace

namespace {

// A record of single normalised primitives given as (type, reduced, atom, exponent). Unit overlaps
// come out within 5e-14: the normalisation uses the 13-digit pi^(3/2) of the library.
struct Prim {
  int type, reduced, atom;
  double a;
};
void singlePrimitives(const std::vector<Prim>& ps, qv::chem::BasisSet& b) {
  b.nshell = 0;
  b.nprim = 0;
  const double one = 1.0;
  for (const Prim& p : ps) qv::basis::addShell(p.type, p.atom, p.reduced, 1.0, 1, &p.a, &one, &one, &one, b);
  qv::basis::normalizeBasis(b, false);
  b.nbf = qv::basis::countFunctions(b);
}

double at(const std::vector<double>& m, int i, int j) {
  return i >= j ? m[i * (i - 1) / 2 + j - 1] : m[j * (j - 1) / 2 + i - 1];
}

TEST(OneElectronIntegrals, SinglePrimitiveOnItsOwnCentre) {
  qv::chem::BasisSetBuffer buf(10, 10);
  singlePrimitives({{qv::chem::kShellS, 0, 1, 0.8}}, buf.get());
  const double z = 3.0, xyz[3] = {0.1, -0.2, 0.3};
  std::vector<double> S, H;
  qv::basis::oneintBasis(buf.get(), 1, &z, xyz, S, H);
  EXPECT_NEAR(S[0], 1.0, 1e-12);
  EXPECT_NEAR(H[0], 1.5 * 0.8 - 2.0 * z * std::sqrt(2.0 * 0.8 / M_PI), 1e-12);
}

TEST(OneElectronIntegrals, FarPairsAreZero) {
  qv::chem::BasisSetBuffer buf(10, 10);
  singlePrimitives({{qv::chem::kShellL, 0, 1, 50.0}, {qv::chem::kShellD, 0, 2, 50.0}}, buf.get());
  const double z[2] = {1.0, 1.0}, xyz[6] = {0, 0, 0, 0, 0, 4.0};  // mu = 25 * 16 = 400
  std::vector<double> S, H;
  qv::basis::oneintBasis(buf.get(), 2, z, xyz, S, H);
  for (int i = 1; i <= 4; ++i)
    for (int j = 5; j <= 10; ++j) {
      EXPECT_EQ(at(S, i, j), 0.0);
      EXPECT_EQ(at(H, i, j), 0.0);
    }
  EXPECT_NEAR(at(S, 2, 2), 1.0, 1e-12);
}

TEST(OneElectronIntegrals, CartesianAndPureDOverlaps) {
  const double z = 0.0, xyz[3] = {0, 0, 0};
  std::vector<double> S, H;
  qv::chem::BasisSetBuffer cart(10, 10);
  singlePrimitives({{qv::chem::kShellD, 0, 1, 0.7}}, cart.get());
  qv::basis::oneintBasis(cart.get(), 1, &z, xyz, S, H);
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(at(S, i, i), 1.0, 1e-12);
  EXPECT_NEAR(at(S, 1, 2), 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(at(S, 2, 3), 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(at(S, 4, 5), 0.0, 1e-12);
  qv::chem::BasisSetBuffer pure(10, 10);
  singlePrimitives({{qv::chem::kShellD, 1, 1, 0.7}, {qv::chem::kShellL, 1, 1, 0.4}}, pure.get());
  qv::basis::oneintBasis(pure.get(), 1, &z, xyz, S, H);
  ASSERT_EQ(pure->nbf, 8);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) EXPECT_NEAR(at(S, i, j), i == j ? 1.0 : 0.0, 1e-12) << i << " " << j;
  // Kinetic energy of a normalised d primitive: 7a/2 for every pure function.
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(at(H, i, i), 3.5 * 0.7, 1e-12);
}

TEST(OneElectronIntegrals, SymmetryWeightsAndSkippedPairs) {
  // Two S shells on mirror-image atoms; operation 2 swaps them.
  qv::chem::BasisSetBuffer buf(10, 10);
  singlePrimitives({{qv::chem::kShellS, 0, 1, 0.5}, {qv::chem::kShellS, 0, 2, 0.5}}, buf.get());
  const qv::chem::BasisSet& b = buf.get();
  const double z[2] = {1.0, 1.0}, xyz[6] = {0, 0, 0.7, 0, 0, -0.7};
  const std::int32_t first[2] = {1, 2};
  const std::int64_t idx[4] = {1, 2, 2, 3};
  std::vector<qv::chem::PrimCoefRecord> c(2);
  qv::basis::prepareOneIntCoefficients(2, b.coefficients.data(), c.data());
  std::vector<std::int32_t> img(48 * 2, 0);
  img[0] = 1;
  img[1] = 2;
  img[48] = 2;
  img[49] = 1;
  double scratch[30], S[3], H[3], Sref[3], Href[3];
  std::int32_t list[4];
  auto run = [&](std::int32_t flags, std::int32_t nops, double* s, double* h) {
    qv::basis::oneint(0, {2, z, xyz}, {2, b.shells.data(), first, b.exponents.data(), c.data(), 2}, idx,
               {flags, nops, img.data()}, s, h, qv::basis::oneIntScratch(scratch, 2, list));
  };
  run(0, 1, Sref, Href);
  run(1, 1, S, H);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(S[k], Sref[k]);
  run(1, 2, S, H);
  EXPECT_EQ(S[0], 0.0);                   // pair (1,1) has the larger image (2,2): not computed
  EXPECT_DOUBLE_EQ(S[2], 2.0 * Sref[2]);  // pair (2,2) stands for its orbit of two
  EXPECT_DOUBLE_EQ(S[1], Sref[1]);        // pair (1,2) maps onto itself
  EXPECT_DOUBLE_EQ(H[2], 2.0 * Href[2]);
}

}  // namespace
