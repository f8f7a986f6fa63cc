// Bond classes at their boundaries, atom and bond types of real molecules, and the pair statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qv/io/prop_dict.h"
#include "qv/population/population.h"
#include "qv/testing/job_capture.h"

using qv::io::findProp;
using qv::io::globalProperties;
using qv::io::propDGetDouble;
using qv::io::propDGetTaggedVal;
using qv::io::PropEntry;
using qv::io::propGetCount;
using qv::population::bondclass;
using qv::population::bondClassOf;

using namespace qv;

namespace {

// One test molecule. The atom count is z.size(), so xyz must hold three values and B one row per
// atom. B is symmetric, so reading it by columns gives the same matrix.
struct Mol {
  std::vector<std::int32_t> z;
  std::vector<double> xyz;  // bohr
  std::vector<double> B;    // row by row
  std::vector<std::string> labels;
};

// A molecule with bond orders given for listed pairs (1-based), others zero.
Mol build(std::vector<std::int32_t> z, std::vector<double> xyz,
          std::vector<std::tuple<int, int, double>> pairs) {
  Mol m{z, xyz, std::vector<double>(z.size() * z.size(), 0.0), {}};
  const std::size_t n = z.size();
  // Both halves are written from one listed pair: for three atoms, (1, 2, 0.93) sets B[1] and
  // B[3]. Listing a pair twice would keep the last value, not the sum.
  for (auto [i, j, b] : pairs) m.B[(i - 1) * n + (j - 1)] = m.B[(j - 1) * n + (i - 1)] = b;
  for (std::size_t a = 0; a < n; ++a) m.labels.push_back("A" + std::to_string(a + 1));
  return m;
}

// An absent tag gives "-", which no expected count equals, so a missing type fails the comparison
// with a readable value.
std::string tagged(const char* name, const char* tag) {
  std::string text;
  if (propDGetTaggedVal(name, tag, 1, nullptr, &text, nullptr) == 0) return "-";
  return text;
}

}  // namespace

TEST(BondClass, BoundariesOfEveryClass) {
  struct Row {
    double b;
    int za, zb;
    int code;
    const char* name;
  };
  // Values sit on or just beside each limit. Between heavy atoms the lower limit belongs to the
  // class: 0.45 is single, 1.25 deloc, 1.7 double and 2.3 triple. With a hydrogen, 0.05 up to and
  // including 0.6 is a hydrogen bond, and just above 0.6 a single bond. The hydrogen is tried in
  // either position.
  const Row rows[] = {
      {0.6, 8, 1, 6, "Hbond"},         {0.6000001, 8, 1, 1, "sing-H"}, {0.04, 8, 1, 0, ""},
      {0.05, 1, 8, 6, "Hbond"},        {0.4499999, 6, 6, 0, ""},       {0.45, 6, 6, 1, "single"},
      {1.2499999, 6, 6, 1, "single"},  {1.25, 6, 6, 4, "deloc"},       {1.6999999, 6, 6, 4, "deloc"},
      {1.7, 6, 6, 2, "double"},        {2.2999999, 6, 7, 2, "double"}, {2.3, 6, 7, 3, "triple"},
      {4.0, 6, 6, 3, "triple"},        {1.5, 6, 6, 4, "deloc"},
  };
  for (const Row& r : rows) {
    const char* name = nullptr;
    EXPECT_EQ(bondClassOf(r.b, r.za, r.zb, &name), r.code) << r.b;
    // An unclassified pair must still set the name to an empty string; EXPECT_STREQ treats a null
    // pointer as different from "".
    EXPECT_STREQ(name, r.name) << r.b;
  }
}

TEST(BondClass, TypesAndKeysOfWaterNitromethaneAndAcetone) {
  struct Case {
    Mol m;
    std::vector<std::pair<const char*, const char*>> atomTypes, bondTypes;
  };
  // Weak pairs are included on purpose: H-H at 0.01 in water and O-O at 0.2 in nitromethane must
  // not produce a bond type. The N-O order of 1.55 lies in the deloc range of bondClassOf, yet the
  // expected key is NO2_O_d. The nitro nitrogen is counted as NO2, and its oxygens separately as
  // O. In acetone the carbonyl carbon with three neighbours is C2 and the methyl carbons are C3.
  const Case cases[] = {
      {build({8, 1, 1}, {0, 0, 0.22, 0, 1.43, -0.89, 0, -1.43, -0.89}, {{1, 2, 0.93}, {1, 3, 0.93}, {2, 3, 0.01}}),
       {{"O", "1"}, {"H", "2"}},
       {{"O_H_s", "2"}}},
      // CH3NO2: C1 N2 O3 O4 H5 H6 H7
      {build({6, 7, 8, 8, 1, 1, 1},
             {0, 0, 0, 2.8, 0, 0, 3.9, 2.0, 0, 3.9, -2.0, 0, -0.7, 1.9, 0, -0.7, -0.9, 1.7, -0.7, -0.9, -1.7},
             {{1, 2, 0.85}, {2, 3, 1.55}, {2, 4, 1.55}, {1, 5, 0.95}, {1, 6, 0.95}, {1, 7, 0.95}, {3, 4, 0.2}}),
       {{"C3", "1"}, {"H", "3"}, {"NO2", "1"}, {"O", "2"}},
       {{"C3_H_s", "3"}, {"C3_NO2_s", "1"}, {"NO2_O_d", "2"}}},
      // acetone: C1 (carbonyl) O2 C3 C4, six H
      {build({6, 8, 6, 6, 1, 1, 1, 1, 1, 1},
             {0, 0, 0, 0, 0, 2.3, 2.4, 0, -1.4, -2.4, 0, -1.4, 2.4, 1.9, -2.4, 2.4, -0.9, -3.2, 4.0, -0.9, -0.2,
              -2.4, 1.9, -2.4, -2.4, -0.9, -3.2, -4.0, -0.9, -0.2},
             {{1, 2, 1.9}, {1, 3, 0.98}, {1, 4, 0.98}, {3, 5, 0.95}, {3, 6, 0.95}, {3, 7, 0.95}, {4, 8, 0.95},
              {4, 9, 0.95}, {4, 10, 0.95}}),
       {{"C2", "1"}, {"C3", "2"}, {"H", "6"}, {"O", "1"}},
       {{"C2_C3_s", "2"}, {"C2_O_d", "1"}, {"C3_H_s", "6"}}},
  };
  for (const Case& c : cases) {
    // The dictionary is global, so types left by the previous molecule must go before the counts
    // are checked.
    deletePropDict(&globalProperties.entries);
    const std::int32_t level = 0;
    bondclass("MULL_", c.m.B.data(), c.m.xyz.data(), static_cast<std::int32_t>(c.m.z.size()), c.m.z.data(), &level,
              c.m.labels);
    std::int32_t isText = 0, columns = 0, cls = 0;
    // The count rules out extra types and the loop after it checks each expected one, so together
    // they fix the whole set.
    EXPECT_EQ(propGetCount("MULL_ZRATOMTYPES", &isText, &columns, &cls, nullptr), static_cast<int>(c.atomTypes.size()));
    for (const auto& [t, n] : c.atomTypes) EXPECT_EQ(tagged("MULL_ZRATOMTYPES", t), n) << t;
    EXPECT_EQ(propGetCount("MULL_ZRBONDTYPES", &isText, &columns, &cls, nullptr), static_cast<int>(c.bondTypes.size()));
    for (const auto& [t, n] : c.bondTypes) EXPECT_EQ(tagged("MULL_ZRBONDTYPES", t), n) << t;
  }
  deletePropDict(&globalProperties.entries);
}

TEST(BondClass, PairStatisticsCountBondsButOnlySumHydrogenBonds) {
  // O1-H2 bonded, O1...H3 a hydrogen bond, B4-H5 a pair outside the table, O1-H3 at 0.04 stored only.
  const Mol m = build({8, 1, 1, 5, 1}, {0, 0, 0, 1.8, 0, 0, -3.5, 0, 0, 0, 8, 0, 2.2, 8, 0},
                      {{1, 2, 0.9}, {1, 3, 0.3}, {4, 5, 0.95}, {2, 3, 0.04}});
  // Starts from an empty dictionary, because the absence of an entry is checked below as well.
  deletePropDict(&globalProperties.entries);
  qvtest::CapturedOutput out;
  // Both captures are set up before bondclass runs, so that the lines it writes at level 1 are
  // caught.
  qvtest::MessageCapture messages;
  const std::int32_t level = 1;
  bondclass("LOW_", m.B.data(), m.xyz.data(), 5, m.z.data(), &level, m.labels);
  // Reads element k of a property, counted from 1; for LOW_ATOMCLASS k is the atomic number.
  auto slot = [](const char* name, int k) { return propDGetDouble(name, k, 1, 1, nullptr); };
  EXPECT_EQ(slot("LOW_BONDCLASS_O_H", 1), 1.0);  // bonded pairs
  EXPECT_EQ(slot("LOW_BONDCLASS_O_H", 2), 1.0);  // single / sing-H
  // The coordinates are in bohr, while the statistics and the printed line use angstrom: 1.8 bohr
  // is 0.9525. The two O-H distances add up to about 2.8046.
  const double r1 = 1.8 * 0.529177249, r2 = 3.5 * 0.529177249;
  EXPECT_NEAR(slot("LOW_BONDCLASS_O_H", 7), r1 + r2, 1e-12);          // sum R includes the H bond
  EXPECT_NEAR(slot("LOW_BONDCLASS_O_H", 10), 0.9 + 0.3, 1e-12);       // sum b
  // The sum is 1.1111 + 3.3333 = 4.4444, so the hydrogen bond of order 0.3 weighs more here than
  // the real bond, though the counts above leave it out.
  EXPECT_NEAR(slot("LOW_BONDCLASS_O_H", 12), 1 / 0.9 + 1 / 0.3, 1e-12);  // sum 1/b
  // The only H-H pair with an order is H2-H3 at 0.04, below the 0.05 where hydrogen bonds begin,
  // so no statistics entry may appear for it.
  EXPECT_EQ(findProp("LOW_BONDCLASS_H_H", nullptr), nullptr);
  // ATOMCLASS counts by atomic number; the sparse bond orders keep the 0.04 pair.
  EXPECT_EQ(slot("LOW_ATOMCLASS", 1), 3.0);
  EXPECT_EQ(slot("LOW_ATOMCLASS", 5), 1.0);
  EXPECT_EQ(slot("LOW_ATOMCLASS", 8), 1.0);
  const PropEntry* pairs = findProp("LOW_BONDORDER", nullptr);
  ASSERT_NE(pairs, nullptr);
  // The four are 1-2, 1-3, 4-5 and 2-3, each stored once and not again with its atoms swapped. B-H
  // is kept here although it has no statistics table.
  EXPECT_EQ(pairs->partner.size(), 4u);
  // One line per classified pair, none for the 0.04 pair.
  const std::string& text = messages.text();
  // Order 0.9 with a hydrogen is above 0.6, hence sing-H. The whole line is matched, so a change
  // of column widths or decimals fails here too.
  EXPECT_NE(text.find("     A1 A2 :    0.900      0.9525 [sing-H]"), std::string::npos) << text;
  EXPECT_NE(text.find("[Hbond]"), std::string::npos);
  EXPECT_EQ(text.find("A2 A3"), std::string::npos);
  deletePropDict(&globalProperties.entries);
}
