/*
 * Checks the keyword classifiers, the level splitter, the display text and the in-place text
 * helpers, mostly through tables of inputs and expected results. The checks are non-fatal, so one
 * failing row does not hide the rows after it, and the table loops print the input with a failure.
 * The splitter and the display text are exercised both with terminated strings and with
 * blank-padded fields, because the length arguments change what is read and written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qv/keywords/keyword_words.h"
#include "qv/keywords/level.h"
#include "qv/keywords/text_utils.h"

using namespace qv;
using namespace qv::keywords;

// Some names count only in an exact form: "SV" and "SV(P)" belong to family 1 but "SVP" to none,
// and "G3LARGE" counts while "G3LARGEX" does not. A longer name can also change family, as "STUTT"
// (5) and "STUTT-RSC" (4) show.
TEST(IsBasis, FamiliesAndTheExactShortNames) {
  const struct {
    const char* word;
    int family;
  } cases[] = {{"6-31G*", 1},    {"6-311+G**", 1}, {"sto-3g", 1},  {"SV", 1},     {"SV(P)", 1},
               {"SVWN", 0},      {"SVP", 0},       {"DZ", 1},      {"DZP", 0},    {"TZ*", 1},
               {"cc-pVTZ", 1},   {"aug-cc-pCVDZ", 1}, {"G3LARGE", 1}, {"G3LARGEX", 0}, {"HWMB", 2},
               {"CRENBS", 2},    {"SBKJC", 3},     {"LANL2DZ", 4}, {"STEVENS", 4}, {"CRENBL", 5},
               {"SRSC", 5},      {"STUTT", 5},     {"STUTT-RSC", 4}, {"ECP-10", 4}, {"SHC", 4},
               {"LACVP*", 4},    {"HWVDZ", 4},     {"B3LYP", 0},   {"", 0},       {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(IsBasis(c.word), c.family) << (c.word ? c.word : "(null)");
}

// Matching differs by key: "MAXPROPWX" is accepted with its extra letter, while "SOLVENTX" and
// "POPX" are refused. An equals sign with a value may follow the key, but one in front of it makes
// the word fail.
TEST(IsProp, PrefixKeysAndPatterns) {
  const struct {
    const char* word;
    int prop;
  } cases[] = {{"PRINTVIBFREQ", 1}, {"MAXCYCLE=10", 0}, {"prop:anything", 1}, {"SOLVENT=SM54", 1},
               {"solvent", 1},      {"SOLVENTX", 0},    {"MAXPROPWEIGHT=NO", 1}, {"MAXPROPWX", 1}, {"MAXPROPW=3", 1}, {"PRINTVIB", 1},
               {"NOAREAVOLGXTHERMO", 1}, {"POP", 1},     {"POPX", 0},        {"KEEPVERBOSE", 1},
               {"=PRINTMO", 0},     {"", 0},            {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(IsProp(c.word), c.prop) << (c.word ? c.word : "(null)");
  EXPECT_STREQ(ListProp(0), "PRINTMO");
  EXPECT_STREQ(ListProp(83), "KEEPVERBOSE");
  EXPECT_STREQ(ListProp(84), "");
  // An index past the list or below zero must give null.
  EXPECT_EQ(ListProp(85), nullptr);
  EXPECT_EQ(ListProp(-1), nullptr);
}

// "GRAPH" alone is not enough and "GRAPH2X:S" fails, though "GRAPH2:SURF" passes. "ISA_SCALE"
// counts without the prefix, and case does not matter.
TEST(IsWordGraph, PrefixesAndTheGraphicsOnlyKeywords) {
  const struct {
    const char* word;
    int graph;
  } cases[] = {{"GRAPHPRINT=2", 1}, {"graph:x", 1}, {"GRAPH2:SURF", 1}, {"GRAPH2X:S", 0},
               {"graphrerun", 1},   {"ISA_SCALE=0.5", 1}, {"PRINTMO", 0}, {"GRAPH", 0}, {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(IsWordGraph(c.word), c.graph) << (c.word ? c.word : "(null)");
}

TEST(Parselevel, ReferencesMethodsExtrasAndFlagsOfTexts) {
  const struct {
    const char* level;
    const char* basis;
    const char* reference;
    const char* method;
    const char* extra;
    // Written as sums of the single flag values. The semi-empirical rows add 4 + 8 + 16 to the
    // quantum 1, so the 8 of mechanics and the 16 of the LAV basis appear there too; testing one
    // of those bits alone does not tell the cases apart.
    int flags;
  } cases[] = {
      {"UMP2", "6-31G*", "U", "MP2", "", 1 + 2},
      {"ROHF", "", "RO", "HF", "", 1},
      {"rhf", "3-21G", "R", "HF", "", 1},
      {"HF", "3-21G", "", "HF", "", 1},
      {"MMFF94", "", "", "MMFF94", "", 8},
      {"MM2", "", "", "MM2", "", 8},
      {"MMX2", "", "", "MMX2", "", 8},
      {"MMXY", "", "", "MMXY", "", 1},
      {"SYBYL", "", "", "SYBYL", "", 8},
      {"PM3", "", "", "PM3", "", 1 + 4 + 8 + 16},
      {"AM1", "", "", "AM1", "", 1 + 4 + 8 + 16},
      {"X", "PM3", "", "X", "", 1 + 4 + 8 + 16},
      {"X", "MNDX", "", "X", "", 1 + 4 + 8 + 16},  // the basis is read over three characters
      {"CIS(D)", "", "", "CIS", "D", 1 + 2},
      {"CIS", "", "", "CIS", "", 1},
      {"CIS;3", "", "", "CIS", "", 1 + 2},
      {"CIS;0", "", "", "CIS", "", 1},
      {"B3LYP(VWN5)", "6-31G*", "", "B3LYP", "VWN5", 1},
      {"CCSD(T)", "CC-PVDZ", "", "CCSD", "T", 1 + 2},
      {"B:QCISD", "", "", "QCISD", "", 1 + 2},
      {"G3", "", "", "G3", "", 1 + 2},
      {"BLYP", "LAV3P", "", "BLYP", "", 1 + 16},
      {"BLYP", "LACVP", "", "BLYP", "", 1 + 32},
      {"BLYP", "DN*", "", "BLYP", "", 1 + 256},
      {"BLYP", "DN", "", "BLYP", "", 1 + 256},
      {"BLYP", "DNP", "", "BLYP", "", 1},
      {"", "", "", "", "", 1},
  };
  for (const auto& c : cases) {
    char ref[40], meth[40], ext[40];
    // No row expects -1, so a call that left the flags unset would fail.
    int flags = -1;
    splitLevel(c.level, c.basis, ref, meth, ext, &flags, 0, 0, 0, 0, 0);
    EXPECT_STREQ(ref, c.reference) << c.level;
    EXPECT_STREQ(meth, c.method) << c.level;
    EXPECT_STREQ(ext, c.extra) << c.level;
    EXPECT_EQ(flags, c.flags) << c.level << " " << c.basis;
  }
}

TEST(Parselevel, FixedFieldsAreReadToTheirLengthAndPaddedWithBlanks) {
  // The back ends' fields: blank padded, no terminator.
  const char level[8] = {'U', 'M', 'P', '2', ' ', ' ', ' ', ' '};
  const char basis[8] = {'L', 'A', 'C', 'V', 'P', ' ', ' ', ' '};
  char ref[4], meth[6], ext[3];
  // Filling with 'x' shows that the blanks checked below were written by the call.
  std::memset(ref, 'x', sizeof ref);
  std::memset(meth, 'x', sizeof meth);
  std::memset(ext, 'x', sizeof ext);
  int flags = 0;
  // A basis length of 8 makes the comparison four characters wide, and "LACVP" still matches
  // "LACV", which gives the 32.
  splitLevel(level, basis, ref, meth, ext, &flags, 8, 8, 4, 6, 3);
  // The fields carry no terminator, so each string is built from an explicit length.
  EXPECT_EQ(std::string(ref, 4), "U   ");
  EXPECT_EQ(std::string(meth, 6), "MP2   ");
  EXPECT_EQ(std::string(ext, 3), "   ");
  EXPECT_EQ(flags, 1 + 2 + 32);
  // An implied reference is written as "R" into a field; a method longer than its field is cut.
  const char hf[3] = {'H', 'F', 'X'};
  // Length 2 ends the level before the 'X', and hf has no terminator to stop at. The null extra
  // must be skipped.
  splitLevel(hf, "", ref, meth, nullptr, &flags, 2, 0, 4, 6, 0);
  EXPECT_EQ(std::string(ref, 4), "R   ");
  EXPECT_EQ(std::string(meth, 6), "HF    ");
  // A basis of three characters reads "LAC" as the LACV family.
  splitLevel("HF", "LAC", nullptr, nullptr, nullptr, &flags, 0, 3, 0, 0, 0);
  EXPECT_EQ(flags, 1 + 32);
}

// The rows cover each choice of text: method with basis, basis alone for "HF" and "MECH", method
// alone for "G3" or without a basis, and "QM?" when nothing is given.
TEST(Prettyprintmethod, DisplayTexts) {
  const struct {
    const char* level;
    const char* basis;
    const char* shown;
  } cases[] = {{"B3LYP", "6-31G*", "B3LYP/6-31G*"}, {"HF", "3-21G", "3-21G"}, {"G3", "6-31G*", "G3"},
               {"", "", "QM?"}, {"HF", "", "HF"}, {" B3 LYP ", " 6-31 G* ", "B3LYP/6-31G*"},
               {"UMP2", "6-31G*", "MP2/6-31G*"}, {"", "6-31G*", "6-31G*"}, {"MECH", "MMFF", "MMFF"}};
  for (const auto& c : cases) {
    // The longest text is 31 + 1 + 31 = 63 characters, plus the terminator.
    char out[64];
    EXPECT_EQ(levelDisplayText(c.level, c.basis, out, 0, 0, 0), static_cast<int>(std::strlen(c.shown)));
    EXPECT_STREQ(out, c.shown) << c.level << " " << c.basis;
  }
  char field[16];
  std::memset(field, 'x', sizeof field);
  // The result is the length before padding: 4 + 1 + 7 = 12, with four blanks filling the field of
  // 16.
  EXPECT_EQ(levelDisplayText("PBE0     ", "CC-PVTZ  ", field, 9, 9, 16), 12);
  EXPECT_EQ(std::string(field, 16), "PBE0/CC-PVTZ    ");
}

TEST(TextUtilities, TrimTerminateEatAndCase) {
  const struct {
    const char* in;
    const char* trimmed;
  } trims[] = {{"X  ", "X"}, {"  ", ""}, {"\t", "\t"}, {"", ""}, {"a b\t\r\n", "a b"},
               {"ab\xC3\xA9", "ab"}, {" \t", ""}};
  for (const auto& c : trims) {
    std::string s = c.in;
    // Trimming moves the terminator but not the size of s, so the comparison goes through c_str().
    TrimSpaces(s.data());
    EXPECT_STREQ(s.c_str(), c.trimmed) << '"' << c.in << '"';
  }
  TrimSpaces(nullptr);

  char word[] = "OPT HF 3-21G";
  char* end = TermNextSpace(word);
  EXPECT_STREQ(word, "OPT");
  // The returned pointer is where the blank was, now the terminator; without a blank it is the end
  // of the text, as for "SOPT".
  EXPECT_EQ(end, word + 3);
  char lone[] = "SOPT";
  EXPECT_EQ(TermNextSpace(lone), lone + 4);
  char empty[] = "";
  EXPECT_EQ(TermNextSpace(empty), empty);
  EXPECT_EQ(TermNextSpace(nullptr), nullptr);

  char spaced[] = " 6-31 G*\t\n";
  eatwhite(spaced);
  EXPECT_STREQ(spaced, "6-31G*");

  // The two bytes after the hyphen lie outside ASCII and must survive both conversions.
  char mixed[] = "b3Lyp-\xC3\xA9";
  EXPECT_EQ(upcase(mixed), mixed + std::strlen(mixed));
  EXPECT_STREQ(mixed, "B3LYP-\xC3\xA9");
  EXPECT_EQ(downcase(mixed), mixed + std::strlen(mixed));
  EXPECT_STREQ(mixed, "b3lyp-\xC3\xA9");
}
