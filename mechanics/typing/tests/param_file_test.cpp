// The section index and the type sections of the MMFF94 parameter file: the shipped file's
// counts, and the rejection of malformed files.
#include "suite_fixture.h"

#include "qv/typing/param_file.h"
#include "qv/typing/rule_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qv;
using qv::typing::kRowTableEnd;
using qv::typing::MmffRuleTables;
using qv::typing::ParamCursor;
using qv::typing::ParamFile;
using qv::typing::readParamLine;
using qv::typing::SEC_ANG;
using qv::typing::SEC_BNDK;
using qv::typing::SEC_BOND;
using qv::typing::SEC_CHG;
using qv::typing::SEC_DEF;
using qv::typing::SEC_DFSB;
using qv::typing::SEC_OOP;
using qv::typing::SEC_PBCI;
using qv::typing::SEC_PROP;
using qv::typing::SEC_STBN;
using qv::typing::SEC_TOR;
using qv::typing::SEC_VDW;
using qv::typing::sectionStart;
using qv::typing::SW_ELEMENT;
using qv::typing::SW_NSINGLE;
using qv::typing::TypeRule;

namespace {

// The rewind is needed because writing leaves the position at the end of the file. The caller
// closes the stream, which also removes the temporary file.
std::FILE* textFile(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fputs(text.c_str(), f);
  std::rewind(f);
  return f;
}

// Runs the section reader on a text and returns its code. The stream is closed before the caller
// looks at pf, so whatever is read through pf afterwards has to come from its own copy of the
// text.
std::int32_t readText(const std::string& text, ParamFile* pf) {
  std::FILE* f = textFile(text);
  const std::int32_t rc = suite::readTypeSections(f, pf);
  std::fclose(f);
  return rc;
}

// The counts are exact, so adding or removing a row in the shipped file means changing the number
// here as well.
TEST(MmffParamFile, ShippedFileHasThePublishedCounts) {
  ParamFile pf;
  std::FILE* f = std::fopen(suite::sourcePath("data/params/params.MMFF94").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(suite::readTypeSections(f, &pf), 0);
  std::fclose(f);
  EXPECT_EQ(pf.lineCount[SEC_DEF], 95);
  EXPECT_EQ(pf.lineCount[SEC_PROP], 95);
  EXPECT_EQ(pf.lineCount[SEC_VDW], 95);
  EXPECT_EQ(pf.lineCount[SEC_PBCI], 98);
  EXPECT_EQ(pf.lineCount[SEC_BOND], 493);
  EXPECT_EQ(pf.lineCount[SEC_BNDK], 58);
  EXPECT_EQ(pf.lineCount[SEC_ANG], 2342);
  EXPECT_EQ(pf.lineCount[SEC_STBN], 282);
  EXPECT_EQ(pf.lineCount[SEC_DFSB], 30);
  EXPECT_EQ(pf.lineCount[SEC_CHG], 498);
  EXPECT_EQ(pf.lineCount[SEC_OOP], 117 + 11);  // MMFF94s rows follow the rows they replace
  EXPECT_EQ(pf.lineCount[SEC_TOR], 926 + 42);
  EXPECT_EQ(suite::types().lastType, 99);
  EXPECT_EQ(suite::types().lastTypeInFile, 99);
  EXPECT_DOUBLE_EQ(suite::types().props[34].formalCharge, 1.0);
  EXPECT_DOUBLE_EQ(suite::types().props[62].formalCharge, -1.0);
  EXPECT_GE(suite::types().props[32].formalCharge, 100.0);
  EXPECT_EQ(suite::types().props[37].eq[0], 37);
  EXPECT_EQ(suite::types().props[37].arom, 1);
  EXPECT_EQ(suite::types().props[1].donorAcceptor, '-');
  // This value is compared with a tolerance, unlike the charges above, which are whole numbers
  // that a double holds exactly.
  EXPECT_NEAR(suite::types().props[2].pbci, -0.135, 1e-12);
}

// One ParamFile serves all the reads, so an accepted text after a refused one also shows that the
// refusal leaves nothing behind that spoils the next read.
TEST(MmffParamFile, RejectedFiles) {
  ParamFile pf;
  EXPECT_EQ(readText("$BEGIN PROP\n  298 6 4 4 0 0 0 0 0 0 0\n$END\n", &pf), 0);
  // The accepted and refused rows differ in the type number alone: 298 is the last that a PROP row
  // may use, while a SYMB row below may go up to 299.
  EXPECT_EQ(readText("$BEGIN PROP\n  299 6 4 4 0 0 0 0 0 0 0\n$END\n", &pf), 6);
  // The row stops after three values; the VDW rows accepted in the next test carry a fourth value
  // and a sign.
  EXPECT_EQ(readText("$BEGIN VDW\n 5 1.0 2.0 3.0\n$END\n", &pf), 6);
  EXPECT_EQ(readText("$BEGIN PBCI\n 0 5 x 0.0\n$END\n", &pf), 6);
  EXPECT_EQ(readText("$BEGIN DEF\n CR 1 1 1\n$END\n", &pf), 6);
  EXPECT_EQ(readText("$BEGIN SYMB\n XX 300 6 1\n$END\n", &pf), 6);
  EXPECT_EQ(readText("$BEGIN SYMB\n XX 299 6 1\n$END\n", &pf), 0);
  // After element 6 and counted 1 come three empty lists, a quadruple list of two codes (6 6), an
  // empty aromatic list and one ligand, 26. Ligand codes would need the slots that the quadruple
  // list has filled.
  EXPECT_EQ(readText("$BEGIN SYMB\n XX 5 6 1 0 0 0 2 6 6 0 1 26\n$END\n", &pf), 6);  // quad bonds and ligands
  EXPECT_EQ(readText("$BEGIN PROP\n 1 6 4\n$END\n", &pf), 6);
}

TEST(MmffParamFile, SectionsAreIndexedAtMostFourTimes) {
  ParamFile pf;
  std::string text;
  // Gives each section its own type, 1 to 5, so the results show which sections were read. The
  // lower-case keyword checks that letter case does not matter.
  for (int k = 0; k < 5; ++k) text += "$begin vdw\n " + std::to_string(k + 1) + " 1.0 2.0 3.0 1.0 -\n$END\n";
  EXPECT_EQ(readText(text, &pf), 0);
  EXPECT_EQ(pf.sectionCount[SEC_VDW], 4);
  EXPECT_EQ(pf.lineCount[SEC_VDW], 5);  // the fifth is still read while scanning
  // Type 5 occurs in the fifth section alone, so a filled value proves that this section was read
  // although it is not indexed.
  EXPECT_DOUBLE_EQ(suite::types().props[5].alpha, 1.0);
  EXPECT_EQ(suite::types().lastType, 5);
}

// The sections are read from the file's text, not the stream: the cursor must cut the same lines
// as the stream reader, line ends and over-long lines included.
TEST(ParamRows, TextCursorCutsTheLinesTheStreamReaderCuts) {
  // Covers LF, CR LF, a lone CR, a form feed, runs of blank lines, an empty text and a missing
  // final line end. The runs of 40, 9 and 10 letters are there to overrun the small buffers or to
  // bring a line end close to their edge.
  const std::string cases[] = {
      "a\nb\n",
      "a\r\nb\r\n",
      "a\rb\r",
      "a\fb",
      "no end",
      "\n\n\n",
      "\r\n\r\r\n",
      "",
      "x\r",
      std::string(40, 'L') + "\nshort\n",
      std::string(9, 'M') + "\r\n" + std::string(10, 'N'),
  };
  for (const std::string& text : cases) {
    // A text with LF line ends only is also cut by the cursor's fast path.
    for (const bool plain : {false, true}) {
      if (plain && !qv::typing::hasPlainLineEnds(text)) continue;
      for (const int length : {2, 3, 8, 10, 11, 132}) {
        std::FILE* f = textFile(text);
        // The cursor holds a pointer to the text, not the text itself, so the string must outlive
        // it.
        const std::string copy = text;
        ParamCursor cursor{&copy, 0, plain};
        char a[140], b[140];
        // The bound stops the test from hanging if a reader does not reach its end. It is high
        // enough: the longest case has 47 characters, so even one character a read stays below 64.
        for (int line = 0; line < 64; ++line) {
          const char* fromStream = readParamLine(a, length, f);
          const char* fromText = readParamLine(b, length, cursor);
          // Both readers must end on the same call. The assertion comes before the comparison
          // because a buffer is worth comparing only if both returned a line.
          ASSERT_EQ(fromStream == nullptr, fromText == nullptr)
              << "line " << line << " of case of length " << text.size();
          if (!fromStream) break;
          EXPECT_STREQ(a, b) << "line " << line << " with buffer " << length << (plain ? ", LF only" : "");
        }
        std::fclose(f);
      }
    }
  }
  EXPECT_TRUE(qv::typing::hasPlainLineEnds("a\nb\n"));
  EXPECT_FALSE(qv::typing::hasPlainLineEnds("a\r\nb"));
  EXPECT_FALSE(qv::typing::hasPlainLineEnds("a\fb"));
  // A cursor without a text behaves like one at its end: it returns null and empties the buffer,
  // so the old "x" cannot be taken for a line.
  ParamCursor none;
  char c[8] = "x";
  EXPECT_EQ(readParamLine(c, 8, none), nullptr);
  EXPECT_EQ(c[0], 0);
}

// The first section uses CR LF and the second LF, and both must come back with a plain "\n".
TEST(MmffParamFile, SectionsStartAfterTheirBeginLineAndTheTextStays) {
  ParamFile pf;
  ASSERT_EQ(
      readText("# head\r\n$BEGIN BOND\r\n0 1 1 4.258 1.508 C94\r\n$END\r\n$BEGIN BOND\n0 1 2 9.9 1.1\n$END\n",
               &pf),
      0);
  ASSERT_EQ(pf.sectionCount[SEC_BOND], 2);
  ASSERT_TRUE(pf.text);  // the stream is closed; the readers use the text
  char line[134];
  // The two cursors hold their own positions, so reading a line from the first does not move the
  // second.
  ParamCursor first = sectionStart(pf, SEC_BOND, 0), second = sectionStart(pf, SEC_BOND, 1);
  ASSERT_NE(readParamLine(line, 132, first), nullptr);
  EXPECT_STREQ(line, "0 1 1 4.258 1.508 C94\n");
  ASSERT_NE(readParamLine(line, 132, second), nullptr);
  EXPECT_STREQ(line, "0 1 2 9.9 1.1\n");
}

TEST(MmffParamFile, ExtensionPartNeedsTheKeyword) {
  ParamFile pf;
  EXPECT_EQ(readText("$BEGIN DEF\n CR 1 1 1 1 0\n$END\n$EXTEND\n$BEGIN DEF\n XX 150 150 150 1 0\n$END\n", &pf), 0);
  // Type 150 stands after $EXTEND, so a last type of 1 shows that the extension part was left out.
  EXPECT_EQ(suite::types().lastType, 1);
  EXPECT_EQ(suite::types().lastTypeInFile, 0);  // the read stopped before its end
}

// The general table holds 399 rules with the built-in ones; the hydrogen table 49.
TEST(MmffParamFile, RuleTablesFillUpToTheirLastSlot) {
  ParamFile pf;
  const MmffRuleTables& r = suite::types().rules;
  // Finds the first slot after the built-in rules by the end marker instead of fixing its number,
  // so the test survives a change in the built-in table.
  std::int32_t firstFree = 0;
  while (r.genTypeMap[static_cast<std::size_t>(firstFree)].pattern[SW_ELEMENT] != kRowTableEnd) ++firstFree;
  auto symb = [](int lines) {
    std::string text = "$BEGIN SYMB\n";
    for (int k = 0; k < lines; ++k) text += " XX 150 6 1\n";
    return text + "$END\n";
  };
  // The rows run from firstFree to 398 inclusive, hence the + 1. With the first free slot at 265
  // that is 134 rows, and the 135th in the next read is refused.
  EXPECT_EQ(readText(symb(398 - firstFree + 1), &pf), 0);  // fills slot 398
  EXPECT_EQ(readText(symb(398 - firstFree + 2), &pf), 6);  // would fill slot 399
  std::int32_t hFree = 0;
  while (r.hTypeMap[static_cast<std::size_t>(hFree)].pattern[SW_ELEMENT] != kRowTableEnd) ++hFree;
  std::string hdef = "$BEGIN HDEF\n";
  // The same count for the hydrogen table, whose last usable slot is 48; the read after the
  // accepted one adds a single row and must fail.
  for (int k = 0; k < 48 - hFree + 1; ++k) hdef += " HX 5 1 1\n";
  EXPECT_EQ(readText(hdef + "$END\n", &pf), 0);
  EXPECT_EQ(readText(hdef + " HX 5 1 1\n$END\n", &pf), 6);
  // The types object is shared by the tests, so the filled tables are put back to the built-in
  // rules before another test reads them.
  resetMerckTypes(suite::types());
}

TEST(MmffParamFile, SymbRulesJoinTheGeneralTable) {
  ParamFile pf;
  // The sign on -150 is no part of the number: it sets the priority to -1 and the type is 150.
  // Then follow element 5, counted 3 and a single-bond count of 3 without any partner codes.
  ASSERT_EQ(readText("$BEGIN SYMB\n XB -150 5 3 3\n$END\n", &pf), 0);
  const MmffRuleTables& r = suite::types().rules;
  const TypeRule& added = r.genTypeMap[265];
  EXPECT_EQ(std::string(added.name, 2), "XB");
  EXPECT_EQ(added.type, 150);
  EXPECT_EQ(added.priority, -1);
  EXPECT_EQ(added.pattern[SW_ELEMENT], 5);
  EXPECT_EQ(added.pattern[SW_NSINGLE], 3);
  // The end marker must follow the added rule directly, since the table scans stop at it.
  EXPECT_EQ(r.genTypeMap[266].pattern[SW_ELEMENT], kRowTableEnd);
  EXPECT_EQ(suite::types().props[150].atomicNumber, 5);
  resetMerckTypes(suite::types());
  // r refers to the shared tables, so it shows the reset: slot 265 holds the end marker again.
  EXPECT_EQ(r.genTypeMap[265].pattern[SW_ELEMENT], kRowTableEnd);
}

}  // namespace

// The row scanner reads what sscanf's "%d ... %lf ..." reads, field count and values alike.
TEST(ParamRows, NumbersReadAsSscanfReadsThem) {
  // Some lines split in unexpected places. In "7 8 9 1.5.5" the fourth %d takes 1 and the reals
  // take .5 and .5, giving six fields. In "1 0x1A ..." the second %d takes 0 and the third fails
  // at the x, giving two.
  const char* lines[] = {"1 2 3 4 108.5 0.75\n", "  0 5 22 5   0.321  -1.5e-2 C94\n", "3 4 x 1.0\n",
                         "7 8 9 1.5.5\n",        "1 2\n",                            "   \n",
                         "",                     "12 -3 +4 inf 2\n",                 "5 6 7 8 .5 1e300 tail",
                         "1 0x1A 3 4 0x1p3 -0.0\n",   "99999999999 1 2 3 1e999 1\n", "1 2 3 4 +2.5 -nan\n"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    std::int32_t a[4] = {}, b[4] = {};
    double x[2] = {}, y[2] = {};
    const int want = std::sscanf(line, "%d %d %d %d %lf %lf", &a[0], &a[1], &a[2], &a[3], &x[0], &x[1]);
    // Blank and empty lines make sscanf return EOF, not 0, and the scanner must keep that
    // difference.
    ASSERT_EQ(qv::typing::scanNumbers(line, b, 4, y, 2), want);
    for (int k = 0; k < 4 && k < want; ++k) EXPECT_EQ(b[k], a[k]);
    for (int k = 0; k < 2 && k + 4 < want; ++k)
      if (std::isnan(x[k]))
        EXPECT_TRUE(std::isnan(y[k]));
      else
        EXPECT_EQ(y[k], x[k]);
  }
}

namespace {

// Each field of the line read one by one with strtod: the values and where reading stopped.
int strtodFields(const char* line, double* out, int room, const char** end) {
  const char* p = line;
  int got = 0;
  for (; got < room; ++got) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // Running out of text before the first field gives -1, as sscanf does, while a word that is no
    // number gives 0 through the break below.
    if (*p == 0) {
      *end = p;
      return got == 0 ? -1 : got;
    }
    char* stop = nullptr;
    out[got] = std::strtod(p, &stop);
    if (stop == p) break;
    p = stop;
  }
  *end = p;
  return got;
}

// Comparing bytes tells -0.0 from 0.0, which == treats as equal.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The scanner's own decimal reader must give strtod's double to the last bit: every row of every
// shipped parameter file, read as reals, and the forms at the edges of its exact range.
TEST(ParamRows, RealsAreStrtodsToTheBitOnEveryShippedRow) {
  int files = 0, fields = 0;
  for (const char* name : {"params.MMFF94", "params.AMBER99", "params.AMBERSB", "params.AMBER98",
                           "params.AMBERRES", "params.CHARMM", "params.SYB", "params.MASS", "params.AM1",
                           "params.PM3", "params.MNDO", "params.MNDOD", "params.PM3D"}) {
    std::FILE* f = std::fopen(suite::sourcePath(std::string("data/params/") + name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    ++files;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      // Every word start, so the rows' leading names do not hide the numbers after them.
      for (const char* start = line; *start; ++start) {
        // Starts at the line's beginning and after each blank or tab, so a row is read again from
        // each of its words and later numbers are reached past a name.
        if (start != line && !(start[-1] == ' ' || start[-1] == '\t')) continue;
        double want[12] = {}, got[12] = {};
        const char *wantEnd = start, *gotEnd = nullptr;
        const int n = strtodFields(start, want, 12, &wantEnd);
        ASSERT_EQ(qv::typing::scanNumbers(start, nullptr, 0, got, 12, &gotEnd), n) << name << ": " << line;
        // Where nothing was read, only the return value is compared, not the stopping point.
        if (n <= 0) continue;
        EXPECT_EQ(gotEnd, wantEnd) << name << ": " << line;
        for (int k = 0; k < n; ++k, ++fields)
          ASSERT_TRUE(sameBits(got[k], want[k])) << name << ": " << start << " field " << k;
      }
    }
    std::fclose(f);
  }
  EXPECT_EQ(files, 13);
  // Guards the test itself: if the files were empty or the loop skipped its fields, the
  // comparisons would pass without having checked anything.
  EXPECT_GT(fields, 100000);
  // 1e22 is the largest power of ten a double holds exactly, and 9007199254740993 is 2^53 + 1, the
  // first whole number it cannot hold. Others reach the smallest subnormal, the largest finite
  // value and overflow. "1e" and "1e+" have no exponent digits, so reading must stop before the e.
  const char* edges[] = {"0.1",
                         "-0.0",
                         "0",
                         "-0",
                         ".5",
                         "5.",
                         "-.5",
                         ".",
                         "-",
                         "1e22",
                         "1e23",
                         "9007199254740992",
                         "9007199254740993",
                         "9007199254740993e-22",
                         "1234567890123456789",
                         "12345678901234567890",
                         "0.0000000000000000000001",
                         "123456789e-22",
                         "123456789e-23",
                         "4.9e-324",
                         "2.2250738585072014e-308",
                         "1.7976931348623157e308",
                         "1e400",
                         "1e",
                         "1e+",
                         "1E-3x",
                         "1.5.5",
                         "1e0005",
                         "1e00005",
                         "0x1p3",
                         "-0x1p3",
                         "+2.5",
                         "inf",
                         "-nan",
                         "108.900\n",
                         "\t-1.5e-2\r"};
  for (const char* text : edges) {
    double want[1] = {}, got[1] = {};
    const char *wantEnd = text, *gotEnd = nullptr;
    const int n = strtodFields(text, want, 1, &wantEnd);
    ASSERT_EQ(qv::typing::scanNumbers(text, nullptr, 0, got, 1, &gotEnd), n) << text;
    if (n <= 0) continue;
    EXPECT_EQ(gotEnd, wantEnd) << text;
    // The bits of a NaN are not compared, as its sign and payload are not what this test is about;
    // the count and the end still are.
    if (!std::isnan(want[0])) {
      EXPECT_TRUE(sameBits(got[0], want[0])) << text;
    }
  }
}

// Integer fields read as strtol reads them in base 10, at the edges of the digits taken in place.
TEST(ParamRows, IntegersAreStrtolsInBase10) {
  const char* cases[] = {
      "0",    "-0",   "7", "-12", "+7",   "007",    "123456789",   "1234567890", "2147483647", "-2147483648",
      "12.5", "0x10", "-", "x",   "99 3", "  -5\n", "-123456789x", "999999999",  "2147483648"};
  for (const char* text : cases) {
    std::int32_t got = 0;
    const char* gotEnd = nullptr;
    char* wantEnd = nullptr;
    const long want = std::strtol(text, &wantEnd, 10);
    const int n = qv::typing::scanNumbers(text, &got, 1, nullptr, 0, &gotEnd);
    // strtol leaves its end at the start when it finds no digits, as for "-" and "x"; the scanner
    // must then report no field.
    if (wantEnd == text) {
      EXPECT_EQ(n, 0) << text;
      continue;
    }
    EXPECT_EQ(n, 1) << text;
    // The expected value is narrowed in the same way as the field: where long has 64 bits,
    // 2147483648 becomes -2147483648.
    EXPECT_EQ(got, static_cast<std::int32_t>(want)) << text;
    // The stopping point matters as much as the value: "12.5" must stop at the point and "0x10" at
    // the x, after reading 0.
    EXPECT_EQ(gotEnd, wantEnd) << text;
  }
}
