// psi4's output followed as it grows: each SCF of the run and its cycle, from text that arrives
// in pieces that break lines anywhere.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "psi4_progress.h"

namespace {

using Seen = std::vector<std::pair<int, int>>;

// An optimisation's first two SCFs as psi4 1.3 prints them (B3LYP, water), with other lines.
const char* kOutput =
    "    MP2 Hybrid          =          FALSE\n"
    "   @RKS iter SAD:   -76.11361859280306   -7.61136e+01   0.00000e+00 \n"
    "   @RKS iter   1:   -76.26237399712997   -1.48755e-01   5.44087e-02 DIIS\n"
    "   @RKS iter   2:   -76.11265728533434    1.49717e-01   7.69512e-02 DIIS\n"
    "\t--- Internal Coordinate Step in ANG or DEG, aJ/ANG or AJ/DEG ---\n"
    "   @DF-RKS iter   0:   -76.40264478494861   -7.64026e+01   1.46185e-03 \n"
    "   @DF-RKS iter   1:   -76.40894350043865   -6.29872e-03   3.81517e-04 DIIS\n";

TEST(Psi4Progress, EachScfAndItsCycleAreReportedWhateverPiecesTheTextComesIn) {
  const std::string text = kOutput;
  for (const std::size_t piece : {text.size(), std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
    SCOPED_TRACE(piece);
    Seen seen;
    qv::engines::Psi4Progress follow("", [&](int scf, int cycle) { seen.emplace_back(scf, cycle); });
    for (std::size_t at = 0; at < text.size(); at += piece)
      follow.take(text.data() + at, std::min(piece, text.size() - at));
    ASSERT_FALSE(seen.empty());
    // The last report is the second SCF's first cycle; reports never go back.
    EXPECT_EQ(seen.back(), std::make_pair(2, 1));
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    if (piece == 1) {
      EXPECT_EQ(seen, (Seen{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}));
    }
  }
}

TEST(Psi4Progress, LinesThatOnlyLookLikeCyclesAreNotReported) {
  const char* lines[] = {
      "  iter 3: no at sign\n", "   @RKS iter :   -1.0\n", "   @RKS iter x1:  -1.0\n",
      "   @RKS iteration 4:  -1.0\n", "  @RKS iter -2:  -1.0\n", "  email me @ iter 5: x\n",
      "   @RKS iter 99999999999999999999:  -1.0\n"};
  for (const char* l : lines) {
    SCOPED_TRACE(l);
    Seen seen;
    qv::engines::Psi4Progress follow("", [&](int scf, int cycle) { seen.emplace_back(scf, cycle); });
    follow.take(l, std::char_traits<char>::length(l));
    EXPECT_TRUE(seen.empty());
  }
}

}  // namespace
