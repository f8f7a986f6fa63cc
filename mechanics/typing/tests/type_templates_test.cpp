// Template lines and the type-name table: tokens, type words, partner lists and their limits.
#include "../../mm/tests/mm_output.h"

#include "qv/typing/type_templates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qv;
using qv::typing::addTypeSymbol;
using qv::typing::convTypeName2Num;
using qv::typing::getPatNum;
using qv::typing::kTypeNameGroupSize;
using qv::typing::readTemplate;
using qv::typing::SW_COUNTED;
using qv::typing::SW_DOUBLE;
using qv::typing::SW_ELEMENT;
using qv::typing::SW_GEOMETRY;
using qv::typing::SW_NDOUBLE;
using qv::typing::SW_NLIGAND;
using qv::typing::SW_NSINGLE;
using qv::typing::SW_QUAD;
using qv::typing::SW_SINGLE;
using qv::typing::TypeNameTable;
using qv::typing::TypeRule;

namespace {

TEST(TypeNames, RegisterAndLookUpByGroup) {
  TypeNameTable t;
  EXPECT_EQ(addTypeSymbol("CT", 12, &t), 12);
  EXPECT_EQ(addTypeSymbol("CT", 12, &t), 12);  // the same name again
  EXPECT_EQ(addTypeSymbol("HC", 34, &t), 34);
  EXPECT_EQ(addTypeSymbol("Br", 60, &t), 60);
  EXPECT_EQ(addTypeSymbol("C", 2, &t), 2);
  EXPECT_EQ(convTypeName2Num("CT", &t), 12);
  EXPECT_EQ(convTypeName2Num("ct", &t), -999);  // the stored part keeps its case
  EXPECT_EQ(convTypeName2Num("HC", &t), 34);
  EXPECT_EQ(convTypeName2Num("Br", &t), 60);
  EXPECT_EQ(convTypeName2Num("C", &t), 2);     // an empty stored part is a whole name, not a prefix
  EXPECT_EQ(convTypeName2Num("CA", &t), -999);
  EXPECT_EQ(std::string(t.fullNames[12], 2), "CT");
  {
    mmtest::CaptureOutput out;
    EXPECT_EQ(addTypeSymbol("CX", 12, &t), -1);
    EXPECT_NE(out.text().find("   Atom type 'CT' and 'CX' have some type # (12)\n"), std::string::npos) << out.text();
  }
  EXPECT_EQ(addTypeSymbol("CY", 0, &t), -1);
  EXPECT_EQ(addTypeSymbol("CY", 300, &t), -1);
  // A stored part of eight characters has no end to compare to: never found.
  EXPECT_EQ(addTypeSymbol("Nabcdefgh", 70, &t), 70);
  EXPECT_EQ(convTypeName2Num("Nabcdefgh", &t), -999);
}

TEST(TypeNames, AFullGroupRefusesMoreNames) {
  TypeNameTable t;
  t.fileName = "params.X";
  t.lineNumber = 7;
  for (int k = 0; k < kTypeNameGroupSize; ++k) ASSERT_EQ(addTypeSymbol(("Z" + std::to_string(k)).c_str(), k + 1, &t), k + 1);
  mmtest::CaptureOutput out;
  EXPECT_EQ(addTypeSymbol("Zlast", 200, &t), -1);
  EXPECT_NE(out.text().find("   parameter file at 'params.X' (7)\n"), std::string::npos);
  EXPECT_EQ(addTypeSymbol("Hlast", 200, &t), 200);  // another group still has room
}

TEST(PatternWords, DecodeByTableElementOrKeyword) {
  TypeNameTable t;
  addTypeSymbol("CT", 12, &t);
  const struct {
    const char* word;
    bool withTable;
    std::int32_t code;
  } cases[] = {{"", false, 0},        {"7", false, 7},       {"-3", false, -3},      {"0", false, 0},
               {"Cl", false, 17},     {"CL", false, 17},     {"NONH", false, -999},  {"metal", false, -1000},
               {"LIGAND", false, -1001}, {"MMFFA", false, -1002}, {"Qq", false, 0},  {"CT", false, 0},
               {"CT", true, -12},     {"CA", true, 999},     {"Cl", true, 999},      {"5", true, 5}};
  for (const auto& c : cases) EXPECT_EQ(getPatNum(c.word, c.withTable ? &t : nullptr), c.code) << c.word;
}

TEST(Templates, LinesIntoRules) {
  TypeNameTable t;
  addTypeSymbol("CT", 12, &t);
  TypeRule r;
  ASSERT_EQ(readTemplate("OH 24 O 2 2 H CT", &r, nullptr), 0);
  EXPECT_EQ(std::string(r.name, 2), "OH");
  EXPECT_EQ(r.type, 24);
  EXPECT_EQ(r.pattern[SW_ELEMENT], 8);
  EXPECT_EQ(r.pattern[SW_COUNTED], 2);
  EXPECT_EQ(r.pattern[SW_NSINGLE], 2);
  EXPECT_EQ(r.pattern[SW_SINGLE], 1);
  EXPECT_EQ(r.pattern[SW_SINGLE + 1], 0);  // CT is no element: the list ends there
  // Commas separate like blanks; a comment ends the line.
  TypeRule a, b;
  ASSERT_EQ(readTemplate("HO,25,H,1,1,O  # hydroxyl hydrogen", &a, nullptr), 0);
  ASSERT_EQ(readTemplate("HO 25 H 1 1 O", &b, nullptr), 0);
  EXPECT_EQ(std::memcmp(a.pattern, b.pattern, sizeof a.pattern), 0);
  EXPECT_EQ(a.type, b.type);
  // A type name from the table, a type reference in a list, a priority and a geometry code.
  ASSERT_EQ(readTemplate("CT CT 6 4 4 CT x4", &r, &t), 0);
  EXPECT_EQ(r.type, 12);
  EXPECT_EQ(r.pattern[SW_SINGLE], -12);
  EXPECT_EQ(r.pattern[SW_GEOMETRY], 4);
  ASSERT_EQ(readTemplate("C5 -5 C 3", &r, nullptr), 0);
  EXPECT_EQ(r.type, 5);
  EXPECT_EQ(r.priority, -1);
  // Lists in order: one single, one double partner, then ligand points.
  ASSERT_EQ(readTemplate("CO 40 C 2 1 NONH 1 O 0 0 0 2 METAL", &r, nullptr), 0);
  EXPECT_EQ(r.pattern[SW_SINGLE], -999);
  EXPECT_EQ(r.pattern[SW_NDOUBLE], 1);
  EXPECT_EQ(r.pattern[SW_DOUBLE], 8);
  EXPECT_EQ(r.pattern[SW_NLIGAND], 2);
  EXPECT_EQ(r.pattern[SW_QUAD], -1000);
  // A comment-only line is no rule and no error.
  r.type = 99;
  EXPECT_EQ(readTemplate("   # nothing here\n", &r, nullptr), 0);
  EXPECT_EQ(r.type, 0);
}

TEST(Templates, TypeWordsByNumberOrName) {
  TypeNameTable t;
  t.nextFree = 10;
  addTypeSymbol("CT", 10, &t);
  TypeRule r;
  ASSERT_EQ(readTemplate("CW 0 C 3", &r, &t), 0);  // a number, even 0, is taken as written
  EXPECT_EQ(r.type, 0);
  ASSERT_EQ(readTemplate("CW NEWNAME C 3", &r, &t), 6);  // not in the table: a name was expected
  ASSERT_EQ(readTemplate("CW 14 C 3", &r, &t), 0);       // a number registers the rule's name
  EXPECT_EQ(convTypeName2Num("CW", &t), 14);
}

TEST(Templates, MalformedLinesAreRefused) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"CT 12 C", "cannot parse template in template\n>> CT 12 C\n"},
      {"CT 12 C four", "cannot parse template in template\n"},
      {"CT 12 C 4 TWELVECHARSX", "Bad token 'TWELVECHARSX' in parameter file\n"},
      {"CT 300 C 4", "Type number '300' is too large. Max is 300\n"},
      {"CT 99999999999 C 4", "is too large"},
      {"CT 99999999999999 C 4", "Bad token"},
      {"CT 12 C 4 10 H H H H H H H H H H", "Too many partners in template"},
      {"CT 12 C 4 0 5 O O O O O", "Too many partners in template"},
      {"CT 12 C 4 0 0 0 1 H 0 1 H", "  Type may not have quad-bonds && ligand bonds\n"},
      {"CT 7 C 4 0 x", ""},  // a bare x is a geometry code of 0, not an error
  };
  for (const auto& c : cases) {
    TypeRule r;
    mmtest::CaptureOutput out;
    const std::int32_t rc = readTemplate(c.line, &r, nullptr);
    if (*c.message == 0) {
      EXPECT_EQ(rc, 0) << c.line;
      continue;
    }
    EXPECT_EQ(rc, 6) << c.line;
    EXPECT_NE(out.text().find(c.message), std::string::npos) << c.line << " printed:\n" << out.text();
  }
  // Without a table, a name as the type word takes no free number: refused.
  TypeRule r;
  mmtest::CaptureOutput out;
  EXPECT_EQ(readTemplate("CW 0 C 3", &r, nullptr), 0);
  EXPECT_EQ(readTemplate("CW CT C 3", &r, nullptr), 6);
}

}  // namespace
