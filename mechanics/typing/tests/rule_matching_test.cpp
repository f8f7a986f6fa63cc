// Rule matching on hand-made signatures: partner codes, greedy assignment, priorities and vetoes,
// the geometry code, and the rule notation of the built-in tables.
#include "qv/typing/rule_tables.h"
#include "qv/typing/type_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

using namespace qv;
using qv::typing::AtomSignature;
using qv::typing::builtInMmffRules;
using qv::typing::geometryHint;
using qv::typing::getTypeMatch;
using qv::typing::isMetal;
using qv::typing::kCodeMmffa;
using qv::typing::kCodeNonH;
using qv::typing::kRowStage0;
using qv::typing::kRowStage2;
using qv::typing::kRowTableEnd;
using qv::typing::kSigWords;
using qv::typing::matchAtomPattern;
using qv::typing::matchBnds;
using qv::typing::MmffRuleTables;
using qv::typing::parseRuleTable;
using qv::typing::SW_AROM;
using qv::typing::SW_COUNTED;
using qv::typing::SW_ELEMENT;
using qv::typing::SW_NAROM;
using qv::typing::SW_NLIGAND;
using qv::typing::SW_NSINGLE;
using qv::typing::SW_SINGLE;
using qv::typing::TypeRule;

namespace {

// Atom 1 a centre with single partners 2.. of the given elements; partners hold no bonds.
std::vector<AtomSignature> star(std::int32_t centre, const std::vector<std::int32_t>& partners) {
  // The centre is atom 1 at index 0, and partner k is atom k + 2 at index k + 1, because the
  // signature words hold atom numbers from 1. star(6, {7, 6}) writes 2 and 3 into the centre's
  // single-partner words, with nitrogen at s[1] and carbon at s[2].
  std::vector<AtomSignature> s(partners.size() + 1);
  s[0].w[SW_ELEMENT] = centre;
  s[0].w[SW_COUNTED] = s[0].w[SW_NSINGLE] = static_cast<std::int32_t>(partners.size());
  for (std::size_t k = 0; k < partners.size(); ++k) {
    s[0].w[SW_SINGLE + k] = static_cast<std::int32_t>(k + 2);
    s[k + 1].w[SW_ELEMENT] = partners[k];
  }
  return s;
}

TEST(RuleMatching, PartnerCodesAreAssignedGreedilyFirstFit) {
  const std::vector<AtomSignature> s = star(6, {7, 6});
  // The codes come in the reverse order of the partners: 6 has to pass over atom 2, a nitrogen,
  // and take atom 3, which leaves atom 2 for code 7.
  const std::int32_t cn[] = {6, 7};
  EXPECT_EQ(matchBnds(s.data(), 2, &s[0].w[SW_SINGLE], 2, cn), 1);
  const std::vector<AtomSignature> ch = star(6, {6, 1});
  // The first code takes the carbon, and the hydrogen that is left cannot satisfy the second, so
  // the match fails.
  const std::int32_t nonh[] = {kCodeNonH, kCodeNonH};
  EXPECT_EQ(matchBnds(ch.data(), 2, &ch[0].w[SW_SINGLE], 2, nonh), 0);
  const std::int32_t atLeastOne[] = {6};
  // With -1 in place of a count, one fitting partner is enough and the unmatched hydrogen does no
  // harm.
  EXPECT_EQ(matchBnds(ch.data(), 2, &ch[0].w[SW_SINGLE], -1, atLeastOne), 1);
  // MMFFA looks only at the first partner not yet taken.
  const std::vector<AtomSignature> metal = star(6, {26, 6});
  // Iron stands first in the star, so the code fails there and never gets to the carbon behind it.
  const std::int32_t mmffa[] = {kCodeMmffa};
  EXPECT_EQ(matchBnds(metal.data(), 2, &metal[0].w[SW_SINGLE], -1, mmffa), 0);
}

TEST(RuleMatching, TypedElementWordAndCountsOnly) {
  std::vector<AtomSignature> s = star(6, {1, 1, 1, 1});
  TypeRule cb;
  cb.type = 37;
  // The signature keeps a bare pointer, so cb has to live as long as s is matched.
  s[0].rule = &cb;
  std::int32_t p[kSigWords] = {};
  // A negative element word asks for an assigned type instead of an element: -37 fits the atom
  // whose rule has type 37.
  p[SW_ELEMENT] = -37;
  EXPECT_EQ(matchAtomPattern(s.data(), s[0], p), 1);
  std::int32_t any[kSigWords] = {};
  // The element word stays zero and so admits any element, while -1 asks for at least one counted
  // bond: the carbon has four, the hydrogen none.
  any[SW_COUNTED] = -1;
  EXPECT_EQ(matchAtomPattern(s.data(), s[0], any), 1);
  EXPECT_EQ(matchAtomPattern(s.data(), s[1], any), 0);  // a hydrogen with no bond of its own
  std::int32_t ligandAny[kSigWords] = {};
  // The partner code words stay zero here, and the carbon still matches on its hydrogens.
  ligandAny[SW_NLIGAND] = 2;
  EXPECT_EQ(matchAtomPattern(s.data(), s[0], ligandAny), 1);
}

TEST(RuleMatching, LaterRowWinsTiesAndVetoClears) {
  const std::vector<TypeRule> table = parseRuleTable("0 A 5: C x4 s4; 1 B 6: C x>=1; 2 C 7 pr1: C x4; 3 [table end]", 0);
  const std::vector<AtomSignature> s = star(6, {1, 1, 1, 1});
  const TypeRule* r = getTypeMatch(s.data(), table.data(), 0, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type, 6);  // row 2 needs no singles: it does not fit four of them
  // The later row fits too, and its type 0 wipes out the match with row 0, so the result is null
  // and not type 5.
  const std::vector<TypeRule> veto = parseRuleTable("0 A 5: C x4 s4; 1 V 0: C x>=1", 0);
  EXPECT_EQ(getTypeMatch(s.data(), veto.data(), 0, 0), nullptr);
  // The stop row ends the scan, so row 2, which would win as the later fit, is not reached.
  const std::vector<TypeRule> stop = parseRuleTable("0 A 5: C x4 s4; 1 [stop]; 2 B 6: C x>=1", 0);
  EXPECT_EQ(getTypeMatch(s.data(), stop.data(), 0, 0)->type, 5);
}

TEST(RuleMatching, GeometryCodes) {
  const double linear[] = {1, 0, 0, -1, 0, 0};
  EXPECT_EQ(geometryHint(2, linear), 2);
  // The cosine is about -0.3, an angle near 107 degrees, which gives the tetrahedral code 4
  // although there are only two partners.
  const double bent[] = {1, 0, 0, -0.3, 0.95, 0};
  EXPECT_EQ(geometryHint(2, bent), 4);
  const double trigonal[] = {1, 0, 0, -0.5, 0.866, 0, -0.5, -0.866, 0};
  EXPECT_EQ(geometryHint(3, trigonal), 3);
  const double octahedral[] = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
  EXPECT_EQ(geometryHint(6, octahedral), 6);
  EXPECT_EQ(geometryHint(10, octahedral), 50);
  // The boundary is not the chemical one: sodium (11) does not count as a metal, while magnesium
  // (12) and francium (87) do.
  EXPECT_EQ(isMetal(11), 0);
  EXPECT_EQ(isMetal(12), 1);
  EXPECT_EQ(isMetal(87), 1);
  EXPECT_EQ(isMetal(35), 0);
}

TEST(RuleMatching, BuiltInTablesKeepTheirRowsAndNames) {
  const MmffRuleTables t = builtInMmffRules();
  // The name is compared as four bytes including its padding space, so it needs no terminator.
  EXPECT_EQ(std::string(t.genTypeMap[21].name, 4), "COO ");
  // Marker rows carry a code in the element word. Adding or dropping a row shifts these indices,
  // and finalBlockStart has to stay the row right after the stage 2 marker, 238 + 1.
  EXPECT_EQ(t.genTypeMap[159].pattern[SW_ELEMENT], kRowStage0);
  EXPECT_EQ(t.genTypeMap[238].pattern[SW_ELEMENT], kRowStage2);
  EXPECT_EQ(t.finalBlockStart, 239);
  EXPECT_EQ(t.genTypeMap[265].pattern[SW_ELEMENT], kRowTableEnd);
  EXPECT_EQ(t.genTypeMap[242].priority, 3);
  EXPECT_EQ(t.genTypeMap[12].pattern[SW_NAROM], 3);
  EXPECT_EQ(t.genTypeMap[12].pattern[SW_AROM + 2], 6);
  EXPECT_EQ(t.hTypeMap[3].pattern[SW_ELEMENT], -70);
  EXPECT_EQ(t.aromD[64].ringSize, -1);
  EXPECT_EQ(t.aromD[14].rule.type, 39);
  // An unknown element symbol is rejected, and so is a first row numbered 1 where the other tables
  // start at 0.
  EXPECT_THROW(parseRuleTable("0 A 5: Qq x1", 0), std::invalid_argument);
  EXPECT_THROW(parseRuleTable("1 A 5: C x1", 0), std::invalid_argument);
}

}  // namespace
