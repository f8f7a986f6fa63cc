// Densities, orbital exchange and mixing, and deorthogonalisation with its refusal of a singular S.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "qv/population/population.h"
#include "qv/testing/job_capture.h"

using qv::population::adddens2;
using qv::population::altmos;
using qv::population::deorthogonaliseOrbitals;
using qv::population::packedDensity;

using namespace qv;

namespace {

// Runs body with its output captured and returns the status of the stop it raised, or -1 if it
// returned normally. Other exceptions pass through to the test.
int stopStatus(const std::function<void()>& body, std::string* text = nullptr) {
  qvtest::CapturedOutput out;
  int status = -1;
  try {
    body();
  } catch (const qvtest::Stopped& s) {
    status = s.status;
  }
  // Copied after the catch, so the text includes what was printed before a stop. Each call
  // replaces the previous content of *text.
  if (text != nullptr) *text = out.text();
  return status;
}

}  // namespace

TEST(Densities, FromTheOccupiedOrbitals) {
  const std::vector<double> C{1, 0, 0, 0, 0.6, 0.8, 0, 0.8, -0.6};  // 3 x 3, column-major
  // Filled with -1 so that the exact comparison below fails if packedDensity adds to P instead of
  // overwriting it.
  std::vector<double> P(6, -1.0);
  packedDensity(1, 3, 2.0, P.data(), C.data());
  EXPECT_EQ(P, (std::vector<double>{2, 0, 0, 0, 0, 0}));
  packedDensity(2, 3, 1.0, P.data(), C.data());
  // Packed order is 11, 21, 22, 31, 32, 33. Orbital 1 gives the leading 1, and orbital 2 = (0,
  // 0.6, 0.8) gives 0.36, 0.48 and 0.64.
  const std::vector<double> two{1, 0, 0.36, 0, 0.48, 0.64};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(P[k], two[k], 1e-15);
  // With no occupied orbital the density must still be written, as zeros, and not left at its
  // former values.
  packedDensity(0, 3, 2.0, P.data(), C.data());
  EXPECT_EQ(P, (std::vector<double>(6, 0.0)));
  std::vector<double> a{1, 2, 3}, b{4, 5, 6};
  const std::vector<double> pa{0.5, 0.5, 0.5}, pb{1, 1, 1};
  // Flag 0 is the closed shell: pa is added to a, and b stays as it was although pb is passed.
  // Halves are exact in binary, so equality can be tested directly.
  adddens2(0, 3, pa.data(), pb.data(), a.data(), b.data());
  EXPECT_EQ(a, (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_EQ(b, (std::vector<double>{4, 5, 6}));
  adddens2(1, 3, pa.data(), pb.data(), a.data(), b.data());
  EXPECT_EQ(b, (std::vector<double>{5, 6, 7}));
}

TEST(Densities, OrbitalExchangeAndMixing) {
  struct Row {
    std::int32_t open, mode, level;
    std::vector<double> alpha, beta;  // columns after the edit (2 x 3 orbitals)
    std::vector<const char*> lines;
  };
  // Two functions per orbital: alpha orbitals are (1, 2), (3, 4), (5, 6) and beta orbitals (7, 8),
  // (9, 10), (11, 12).
  const std::vector<double> A{1, 2, 3, 4, 5, 6}, B{7, 8, 9, 10, 11, 12};
  // Nine digits on purpose of the comparison: the alpha columns are compared exactly, and
  // std::sqrt(0.5) would differ by about 2e-10.
  const double h = 0.707106781;
  // Mode 1 swaps the alpha pair, 2 the beta pair, 3 both. Mode 4 replaces the alpha HOMO by (HOMO
  // + LUMO) h and the beta HOMO by (HOMO - LUMO) h and leaves both LUMO columns alone. Level 0
  // makes the edit silently.
  const Row rows[] = {
      {0, 1, 1, {3, 4, 1, 2, 5, 6}, B, {"  swapping alpha HOMO and LUMO"}},
      {1, 3, 1, {3, 4, 1, 2, 5, 6}, {7, 8, 11, 12, 9, 10}, {"  swapping alpha HOMO and LUMO", "  swapping beta  HOMO and LUMO"}},
      {1, 2, 0, A, {7, 8, 11, 12, 9, 10}, {}},
      {1, 4, 1, {(1 + 3) * h, (2 + 4) * h, 3, 4, 5, 6}, {7, 8, (9 - 11) * h, (10 - 12) * h, 11, 12}, {"  mixing HOMO and LUMO"}},
  };
  for (const Row& r : rows) {
    // altmos edits in place, so each row starts from fresh copies.
    std::vector<double> a = A, b = B;
    qvtest::CapturedOutput out;
    // alpha HOMO orbital 1, beta HOMO orbital 2, three orbitals of two functions
    altmos(r.open, r.mode, 1, 2, 2, 3, r.level, a.data(), b.data());
    EXPECT_EQ(a, r.alpha) << r.mode;
    for (std::size_t k = 0; k < b.size(); ++k) EXPECT_NEAR(b[k], r.beta[k], 1e-15) << r.mode;
    // (1x,' swapping ...'): the text's own blank after the 1x
    std::vector<std::string> lines = out.lines();
    // Fatal on failure, since the next loop indexes both lists with one counter.
    ASSERT_EQ(lines.size(), r.lines.size()) << r.mode;
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k], r.lines[k]);
  }
}

TEST(Densities, OrbitalEditsThatCannotBeDoneEndTheJob) {
  std::vector<double> a(6, 1.0), b(6, 1.0);
  std::string text;
  EXPECT_EQ(stopStatus([&] { altmos(0, 2, 1, 1, 2, 3, 1, a.data(), b.data()); }, &text), 1);  // EXCHANGE=B, closed
  EXPECT_NE(text.find("***ERROR*** Call from ALTMOS. No beta MOs to modify"), std::string::npos);
  // The alpha HOMO is orbital 3 of 3, so there is no column above it to exchange with.
  EXPECT_EQ(stopStatus([&] { altmos(0, 1, 3, 3, 2, 3, 1, a.data(), b.data()); }, &text), 1);  // no LUMO
  EXPECT_NE(text.find("No alpha HOMO and LUMO pair to modify"), std::string::npos);
  EXPECT_EQ(a, std::vector<double>(6, 1.0));
}

TEST(Densities, DeorthogonalisingAppliesSMinusHalfAndRefusesASingularOverlap) {
  // S = [[1, 0.6], [0.6, 1]]: X = S^(-1/2); X C of the unit matrix is X itself, and X S X = 1.
  const std::vector<double> S{1.0, 0.6, 1.0};
  // Unit matrices for both spins, so that each output is X itself.
  std::vector<double> C{1, 0, 0, 1}, D = C;
  std::string text;
  // The status -1 means the call returned without a stop; flag 1 has the beta orbitals transformed
  // as well.
  EXPECT_EQ(stopStatus([&] { deorthogonaliseOrbitals(1, 2, 2, S.data(), C.data(), D.data()); }, &text), -1);
  EXPECT_NE(text.find("Deorthogonalizing initial MOs"), std::string::npos);
  // S has eigenvalues 1.6 and 0.4 with vectors along (1, 1) and (1, -1). Half the sum and half the
  // difference of their inverse roots give the diagonal, about 1.1859, and the off-diagonal, about
  // -0.3953.
  const double a = (1 / std::sqrt(1.6) + 1 / std::sqrt(0.4)) / 2, b = (1 / std::sqrt(1.6) - 1 / std::sqrt(0.4)) / 2;
  const std::vector<double> X{a, b, b, a};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(C[k], X[k], 1e-14);
    EXPECT_NEAR(D[k], X[k], 1e-14);
  }
  // One eigenvalue is 0, so its inverse square root does not exist.
  const std::vector<double> singular{1.0, 1.0, 1.0};
  EXPECT_EQ(stopStatus([&] { deorthogonaliseOrbitals(0, 2, 2, singular.data(), C.data(), D.data()); }, &text),
            1);
  EXPECT_NE(text.find("  ***ERROR*** Numerical instability detected in FORMV: "), std::string::npos);
  EXPECT_NE(text.find("  Basis set is numerically linearly dependent"), std::string::npos);
}
