// The orbital order of the archive against the minimal basis the ab initio guess builds from it:
// MOPAC's overlaps of its valence Slater orbitals (stored) must be those of our minimal-basis
// functions in the places the archive gives them, signs and all, s, p and d alike.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "qv/guess/guess.h"
#include "semi_results.h"

using qv::guess::SeParameters;
using qv::guess::minovl;
using qv::guess::seParameters;
using qv::guess::stoalpha;
using qv::guess::stocoef;
using qv::guess::stotab;
using qv::semiemp::valencePlace;

using namespace qv;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::chem::shellFunctionCount;

namespace {

#include "mopac_overlap.inc"

std::vector<std::string> wordsOf(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

TEST(MinimalBasis, MopacsOverlapsAreOursInTheArchivedOrder) {
  const std::vector<std::string> labels = wordsOf(kMopacLabels), atoms = wordsOf(kMopacAtoms);
  const int nse = static_cast<int>(labels.size());
  ASSERT_EQ(nse, 11);
  // S (with valence d) and two H, in bohr.
  const std::int32_t z[3] = {16, 1, 1};
  const double b = 1.8897259885789233;
  const double xyz[9] = {0, 0, 0, 1.0 * b, 0.6 * b, 0.8 * b, -0.3 * b, 1.1 * b, -0.7 * b};
  SeParameters params{};
  params.zs[15] = kMopacZeta[0];
  params.zp[15] = kMopacZeta[1];
  params.zd[15] = kMopacZeta[4];
  params.dflag[15] = 1;
  params.zs[0] = kMopacZeta[9];
  stotab();
  std::vector<ShellRecord> shells(16);
  std::vector<double> exps(64);
  std::vector<PrimCoefRecord> coefs(64);
  std::int32_t fail = 0;
  seParameters() = params;  // sebasis asks the process-wide d flags
  sebasis(3, z, 3, params, stocoef(), stoalpha(), shells.data(), exps.data(), coefs.data(), 1, fail);
  ASSERT_EQ(fail, 0);
  // Minimal basis: S 1s 2s 2p 3s 3p 3d (14 functions, the valence ones last), H 1s, H 1s.
  const int nshell = 8, nA = 16;
  std::vector<std::int32_t> first(nshell);
  for (int s = 0, f = 1; s < nshell; ++s) {
    first[static_cast<std::size_t>(s)] = f;
    f += shellFunctionCount(shells[static_cast<std::size_t>(s)]);
  }
  std::vector<double> S(static_cast<std::size_t>(nA) * nA);
  minovl({3, z, xyz}, {nshell, shells.data(), first.data(), exps.data(), coefs.data(), nA}, S.data());
  // Our minimal-basis function (0-based) of MOPAC's function mu, through the archive's places.
  auto ours = [&](int mu) {
    const int atom = std::stoi(atoms[static_cast<std::size_t>(mu)]);
    return atom == 1 ? 5 + valencePlace(labels[static_cast<std::size_t>(mu)]) : 12 + atom;
  };
  int compared = 0;
  for (int mu = 0, p = 0; mu < nse; ++mu)
    for (int nu = 0; nu <= mu; ++nu, ++p) {
      const double theirs = kMopacOverlap[p];
      const double mine = S[static_cast<std::size_t>(ours(mu)) * nA + ours(nu)];
      // The three-Gaussian fits of the Slater functions are good to about 1e-2 in an overlap; a
      // function in the wrong place or with the wrong sign is off by far more.
      EXPECT_NEAR(mine, theirs, 0.015) << labels[static_cast<std::size_t>(mu)] << mu + 1 << " with "
                                      << labels[static_cast<std::size_t>(nu)] << nu + 1;
      if (std::fabs(theirs) > 0.05 && mu != nu) ++compared;
    }
  EXPECT_GE(compared, 15);  // the molecule has no symmetry: nearly every S function meets each H
}

}  // namespace
