// Electron counts and the limits they must respect before anything is sized from them.
#include "qv/common/electron_counts.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

const std::vector<std::int32_t> kWater = {8, 1, 1};

TEST(ElectronCounts, ImpossibleChargesAndMultiplicitiesAreRefused) {
  struct Case {
    std::int32_t charge, mult;
    std::int64_t nbf;  // -1: basis not known yet
    std::int64_t electrons;
    const char* problem;  // start of the message, empty when the counts fit
  } cases[] = {
      {0, 1, 7, 10, ""},
      {10, 1, 7, 0, ""},  // no electrons at all is a molecule still
      {-4, 1, 7, 14, ""},  // seven doubly occupied orbitals fill STO-3G water
      {-6, 1, 7, 16, "8 alpha electrons do not fit in 7 basis functions"},
      {-30, 1, 19, 40, "20 alpha electrons do not fit in 19 basis functions"},
      {-100, 1, -1, 110, ""},  // the deck alone cannot tell
      {-100, 1, 7, 110, "55 alpha electrons do not fit"},
      {20, 1, 7, -10, "The charge leaves -10 electrons"},
      {11, 2, -1, -1, "The charge leaves -1 electrons"},
      {INT_MIN, 1, -1, 10LL - INT_MIN, ""},
      {0, 11, 10, 10, ""},  // ten unpaired electrons in ten functions
      {0, 11, 9, 10, "10 alpha electrons do not fit in 9 basis functions"},
      {0, 13, -1, 10, "Specified multiplicity is impossible"},
      {0, 2, -1, 10, "Specified multiplicity is impossible"},
      {0, 0, -1, 10, "Specified multiplicity is impossible"},
      {0, -1, -1, 10, "Specified multiplicity is impossible"},
      {0, INT_MAX, -1, 10, "Specified multiplicity is impossible"},
      {0, INT_MAX - 1, -1, 10, "Specified multiplicity is impossible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "charge " << c.charge << " multiplicity " << c.mult << " nbf " << c.nbf);
    const qv::common::ElectronCounts e = qv::common::electronCounts(3, kWater.data(), c.charge, c.mult, 2);
    EXPECT_EQ(e.electrons, c.electrons);
    const std::string problem = qv::common::electronCountProblem(e, c.mult, c.nbf);
    if (c.problem[0] == '\0')
      EXPECT_EQ(problem, "");
    else
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
  }
}

TEST(ElectronCounts, HighSpinCountsOfAnOddAndAnEvenMultiplicity) {
  // Quintet and sextet of water's ten electrons less one: 7/3 for the quintet of ten, 7/2 for the
  // sextet of nine.
  qv::common::ElectronCounts e = qv::common::electronCounts(3, kWater.data(), 0, 5, 2);
  EXPECT_EQ(e.nalpha, 7);
  EXPECT_EQ(e.nbeta, 3);
  EXPECT_EQ(e.unrestricted, -1);
  e = qv::common::electronCounts(3, kWater.data(), 1, 6, 2);
  EXPECT_EQ(e.nalpha, 7);
  EXPECT_EQ(e.nbeta, 2);
  // Eleven unpaired of ten: no beta electron count can make it.
  e = qv::common::electronCounts(3, kWater.data(), 0, 13, 2);
  EXPECT_EQ(e.nbeta, -1);
}

}  // namespace
