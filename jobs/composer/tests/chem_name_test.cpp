// Chemical-name ordering: the documented pairs, and a consistent order over many names.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qv/composer/chem_name.h"

using namespace qv;
using namespace qv::composer;

namespace {

// Pins down the order chemNameCmp gives to chemical names and the split partName makes of one
// name. Documented pairs are compared in both directions, partName is checked through the
// positions it writes to its output pointers, and seeded random names are compared with each other
// to see that the results form one consistent order, as sorting requires.
TEST(ChemNameCmp, PairsInTheOrderChemistsRead) {
  const std::pair<const char*, const char*> before[] = {
      {"ethyl", "methyl"},       {"1,4-ethyl", "2-ethyl"}, {"ethyl", "3-ethyl"},
      {"ethyl", "ethyl+"},       {"ethyl+", "ethyl+1"},    {"ethyl3", "ethyl299"},
      {"ver1", "ver1.1"},        {"ver1.1", "ver2.3.2"},   {"ethyl3", "ethyl03"},
      {"ethyl", "ethyl0"},       {"Ethyl", "ethyl"},       {"123", "ethyl"},
      {"123", "1-a"},            {"(R)-butanol", "(S)-butanol"},
      {"N'-methylurea", "O-methylurea"}, {"methylurea", "N'-methylurea"},
      {"benzene", "2-chlorobenzene"}, {"mol9", "mol10"}, {"mol 2", "mol-1"},
  };
  for (const auto& [a, b] : before) {
    EXPECT_EQ(chemNameCmp(a, b), -1) << a << " < " << b;
    EXPECT_EQ(chemNameCmp(b, a), 1) << b << " > " << a;
  }
  EXPECT_EQ(chemNameCmp("ethyl3", "ethyl3"), 0);
}

TEST(ChemNameCmp, PartsOfAName) {
  int prefixEnd, prefix1End, rootStart, rootEnd, postStart, zeros;
  char separator;
  // Counting from 0, prefixEnd 3 is the dash after "1,4", but rootEnd 8 is the last letter of
  // "ethyl" itself. The two zeros of "007" are counted and skipped, which puts postStart at 12, on
  // the 7.
  partName("1,4-ethyl-007", &prefixEnd, &prefix1End, &rootStart, &rootEnd, &separator, &postStart,
           &zeros);
  EXPECT_EQ(prefixEnd, 3);
  EXPECT_EQ(prefix1End, -1);
  EXPECT_EQ(rootStart, 4);
  EXPECT_EQ(rootEnd, 8);
  EXPECT_EQ(separator, '-');
  EXPECT_EQ(postStart, 12);
  EXPECT_EQ(zeros, 2);
  // A prime and a dash belong to the prefix; quotes at the end never leave the name.
  partName("N'-methyl", &prefixEnd, nullptr, &rootStart, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(prefixEnd, 2);
  EXPECT_EQ(rootStart, 3);
  partName("A''", &prefixEnd, nullptr, &rootStart, &rootEnd, nullptr, &postStart, nullptr);
  EXPECT_EQ(rootStart, 0);
  EXPECT_EQ(postStart, -1);
  // A name of digits alone has no root, so rootStart is -1 and the number starts at 0.
  partName("123", nullptr, nullptr, &rootStart, nullptr, nullptr, &postStart, nullptr);
  EXPECT_EQ(rootStart, -1);
  EXPECT_EQ(postStart, 0);
}

// Names from a small alphabet of the characters that steer the split, with a fixed seed.
std::vector<std::string> randomNames(size_t count) {
  static const char kAlphabet[] = "aAbeEm0123-,.(')+ _N";
  std::mt19937 gen(20261219u);
  // Both bounds are inclusive and sizeof counts the closing NUL: 21 - 2 = 19 is the index of the
  // last character.
  std::uniform_int_distribution<int> length(1, 9), pick(0, sizeof kAlphabet - 2);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    std::string n;
    for (int k = length(gen); k > 0; --k) n += kAlphabet[pick(gen)];
    names.push_back(n);
  }
  return names;
}

TEST(ChemNameCmp, AntisymmetricAndTransitiveOverRandomNames) {
  const std::vector<std::string> names = randomNames(160);
  const size_t n = names.size();
  // Holds the result for each ordered pair, so the triple loop below only reads the table.
  std::vector<int> cmp(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) cmp[i * n + j] = chemNameCmp(names[i].c_str(), names[j].c_str());
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(cmp[i * n + i], 0) << names[i];
    for (size_t j = 0; j < n; ++j)
      ASSERT_EQ(cmp[i * n + j], -cmp[j * n + i]) << '"' << names[i] << "\" \"" << names[j] << '"';
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      // Ties pass as links of the chain, so names that compare equal must also agree about a third
      // name.
      if (cmp[i * n + j] > 0) continue;
      for (size_t k = 0; k < n; ++k) {
        if (cmp[j * n + k] > 0) continue;
        ASSERT_LE(cmp[i * n + k], 0) << '"' << names[i] << "\" <= \"" << names[j] << "\" <= \""
                                     << names[k] << '"';
      }
    }
}

}  // namespace
