// Type-description strings: ring closures, implicit hydrogens, carbonyl oxygens, branch order.
#include "../src/type_desc.h"
#include "suite_fixture.h"

#include "../../mm/tests/mm_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::typing::AtomSignature;
using qv::typing::ClosureTable;
using qv::typing::cmpBranchText;
using qv::typing::dropRingClosure;
using qv::typing::getTypeDesc;
using qv::typing::grabRingClosure;
using qv::typing::kKeySmirc;
using qv::typing::setMapSignatures;
using qv::typing::TypeRule;

namespace {

std::string describe(const std::vector<std::int32_t>& z, const std::vector<std::array<std::int32_t, 3>>& bonds) {
  const std::vector<double> xyz(3 * z.size(), 0.0);
  suite::Typed t = suite::type(z, xyz, bonds);
  std::vector<AtomSignature> sig(z.size());
  const std::vector<std::int32_t> zz = z;
  setMapSignatures(static_cast<std::int32_t>(z.size()), zz.data(), t.table.get(), sig.data(), 0, nullptr);
  // Rules carrying the typer's names and types.
  std::vector<TypeRule> rules(z.size());
  for (std::size_t i = 0; i < z.size(); ++i) {
    rules[i].type = t.types[i];
    std::memcpy(rules[i].name, &t.names[8 * i], 8);
    sig[i].rule = &rules[i];
  }
  std::vector<std::int32_t> visited(z.size() + 2), marks(z.size() + 2);
  return getTypeDesc(sig.data(), suite::types().props, 0, 0, 1, visited, marks);
}

TEST(TypeDescriptions, RingsHydrogensAndCarbonyls) {
  ASSERT_TRUE(suite::loadTypeSections());
  EXPECT_EQ(describe({6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1},
                     {{1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 1, 1}, {1, 7, 1}, {2, 8, 1}, {3, 9, 1},
                      {4, 10, 1}, {5, 11, 1}, {6, 12, 1}}),
            "c%1ccccc%1");
  // Acetone from the carbonyl carbon: the oxygen is "=O" (not "==O"); shorter branches first.
  EXPECT_EQ(describe({6, 8, 6, 6}, {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}}), "C(C)(C)=O");
}

TEST(TypeDescriptions, ClosureNumbersAndBranchOrder) {
  ClosureTable c;
  EXPECT_EQ(grabRingClosure(3, 7, c), 1);
  EXPECT_EQ(grabRingClosure(4, 9, c), 2);
  EXPECT_EQ(dropRingClosure(7, 3, c), 1);
  EXPECT_EQ(dropRingClosure(7, 3, c), 0);  // already free
  EXPECT_EQ(dropRingClosure(1, 2, c), 99);
  EXPECT_EQ(grabRingClosure(5, 6, c), 1);  // the lowest free number again
  for (int k = 0; k < 30; ++k) grabRingClosure(10 + k, 50 + k, c);
  EXPECT_EQ(grabRingClosure(90, 91, c), 99);
  EXPECT_LT(cmpBranchText("%1", "CC"), 0);
  EXPECT_LT(cmpBranchText("e2{cc}", "C"), 0);
  EXPECT_GT(cmpBranchText("e5{ccccc}", "e2{cc}"), 0);
  EXPECT_LT(cmpBranchText("C", "CC"), 0);
  EXPECT_LT(cmpBranchText("=O", "CC"), 0);
}

TEST(TypeDescriptions, TyperPrintsEachFragment) {
  ASSERT_TRUE(suite::loadTypeSections());
  const std::vector<std::int32_t> z{8, 1, 1, 6, 1, 1, 1, 1};
  const std::vector<double> xyz(24, 0.0);
  std::unique_ptr<BondTable> table = suite::bondTable(8, {{1, 2, 1}, {1, 3, 1}, {4, 5, 1}, {4, 6, 1}, {4, 7, 1}, {4, 8, 1}});
  MmCalcData calc;
  std::vector<std::int32_t> types(8);
  std::vector<double> formal(8);
  std::vector<char> names(64);
  const std::int32_t n = 8;
  const std::uint32_t keys = kKeySmirc | 3u;
  const double oop = 0;
  mmtest::CaptureOutput out;
  EXPECT_EQ(suite::assignTypes(&n, z.data(), table.get(), &keys, xyz.data(), &oop, types.data(), names.data(),
                               formal.data(), &calc),
            0);
  EXPECT_NE(out.text().find(" SMILE(qv) code      : O\n"), std::string::npos);
  EXPECT_NE(out.text().find(" SMILE(qv) code      : C\n"), std::string::npos);
}

}  // namespace
