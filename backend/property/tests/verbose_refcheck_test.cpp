// Verbose-output pruning and the reference check against a cell file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "capture.h"
#include "qv/io/prop_dict.h"
#include "qv/property/prop_stop.h"
#include "qv/property/verbose_refcheck.h"

using qv::property::PropStop;
using qv::property::RefCheckMolecule;
using qv::property::parsecellline;
using qv::property::pruneverbose;
using qv::property::refcheck;

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Gives each test its own directory. It is removed in the destructor, so a failed ASSERT that
// returns early or a thrown exception cleans up too.
struct Scratch {
  fs::path dir;
  Scratch() {
    // mkdtemp writes the generated name over the six X characters, so this must be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/qv-prop-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~Scratch() { fs::remove_all(dir); }
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a text
// mismatch.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Four preamble lines come before the numbered ones, so bodyLines = 20 makes a file of 24 lines.
// The numbering lets a test see exactly which lines survived.
std::string verboseText(int bodyLines) {
  std::string t = "banner\n Copyright notice\n-------- rule\n(gap)\n";
  for (int i = 1; i <= bodyLines; ++i) t += "line " + std::to_string(i) + "\n";
  return t;
}

}  // namespace

TEST(VerbosePruning, KeepsTheHeadAndTheLatestLines) {
  Scratch s;
  const fs::path v = s.dir / "voutput";
  // The unnamed stream is closed at the end of this statement, so the text is on disk before
  // pruneverbose opens the file.
  std::ofstream(v) << verboseText(20);
  OutputCapture quiet;
  EXPECT_TRUE(pruneverbose(6, 0, v.string()));  // m = 4: four head lines, the latest three
  EXPECT_EQ(slurp(v), "line 1\nline 2\nline 3\nline 4\n\n ..... verbous output pruned .... \n\nline 18\nline 19\nline 20\n");
  EXPECT_EQ(qv::io::propDGetDouble("PRUNE_VERBOSE", 1, 1, 1, nullptr), 6.0);
  // Nothing to drop: the file stays as it was.
  std::ofstream(v) << verboseText(5);
  // Four head lines and three latest ones would already cover more than the five numbered lines.
  // The preamble stays as well, since the file is not rewritten at all.
  EXPECT_FALSE(pruneverbose(6, 0, v.string()));
  EXPECT_EQ(slurp(v), verboseText(5));
  EXPECT_EQ(fs::directory_iterator(s.dir)->path(), v);  // no temporary left behind
}

TEST(VerbosePruning, ALinkInThePlaceOfTheFileIsNotFollowed) {
  Scratch s;
  const fs::path target = s.dir / "elsewhere", v = s.dir / "voutput";
  std::ofstream(target) << verboseText(20);
  fs::create_symlink(target, v);
  OutputCapture cap;
  EXPECT_FALSE(pruneverbose(6, 1, v.string()));
  // The target keeps all 24 lines and the link is still a link, so the text was neither pruned
  // through the link nor replaced by a regular file.
  EXPECT_EQ(slurp(target), verboseText(20));
  EXPECT_TRUE(fs::is_symlink(v));
  EXPECT_NE(cap.text().find("Unable to open"), std::string::npos);
}

TEST(CellFile, LinesSplitIntoNameAndValue) {
  struct Case {
    const char* line;
    int status;
    const char* name;
    const char* value;
  };
  // Blanks around the name and at the end of the line are cut, but one after the equals sign stays
  // in the value, as in " 1e-4". The quotes of the pasted cell form are dropped. Without an equals
  // sign the status is 2 and the first word is still returned as the name.
  for (const Case& c : {Case{"REFERENCE_E=-47883.2", 0, "REFERENCE_E", "-47883.2"},
                        Case{"  REF_PREC_E = 1e-4  ", 0, "REF_PREC_E", " 1e-4"},
                        Case{"\"\"PROP_DIP\"=DIPOLE[1]\"", 0, "PROP_DIP", "DIPOLE[1]"},
                        Case{"NOEQUALS here", 2, "NOEQUALS", ""}}) {
    SCOPED_TRACE(c.line);
    std::string name, value;
    EXPECT_EQ(parsecellline(c.line, name, value), c.status);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(value, c.value);
  }
}

TEST(CellFile, TheEnergyCheckCountsAndStopsOnRequest) {
  Scratch s;
  const fs::path cell = s.dir / "cell";
  struct Case {
    const char* text;
    int code;
    double pass, fail;
    bool stops;
  };
  // The error is relative for energies of this size: 0.5 / 1000.5 is about 5.0e-4, which fails by
  // default but passes with REF_PREC_E=1e-3. Codes 1 and 2 count alike, and only 2 throws after a
  // failure. Text without the cell markers counts nothing.
  for (const Case& c : {Case{"BEGIN_CELL\nREFERENCE_E=-1000.0\nEND_CELL\n", 2, 1, 0, false},
                        Case{"BEGIN_CELL\nREFERENCE_E=-1000.5\nEND_CELL\n", 1, 0, 1, false},
                        Case{"BEGIN_CELL\nREFERENCE_E=-1000.5\nREF_PREC_E=1e-3\nEND_CELL\n", 2, 1, 0, false},
                        Case{"BEGIN_CELL\nREFERENCE_E=-1000.5\nEND_CELL\n", 2, 0, 1, true},
                        Case{"NOT A CELL FILE\nREFERENCE_E=-1000.5\n", 2, 0, 0, false}}) {
    SCOPED_TRACE(c.text);
    std::ofstream(cell) << c.text;
    // The counters live in the global dictionary, so without this the counts of one case would be
    // read in the next.
    qv::io::deletePropDict(&qv::io::globalProperties.entries);
    OutputCapture quiet;
    bool stopped = false;
    try {
      refcheck(c.code, -1000.0, cell.string());
    } catch (const PropStop& stop) {
      stopped = true;
      EXPECT_EQ(stop.status, 77);
      EXPECT_STREQ(stop.what(), "QA: Error when comparing references");
    }
    EXPECT_EQ(stopped, c.stops);
    // Read after the catch on purpose: the failure has to be counted before PropStop is thrown.
    EXPECT_EQ(qv::io::propDGetDouble("TEST_PROPS_PASS", 1, 1, 1, nullptr), c.pass);
    EXPECT_EQ(qv::io::propDGetDouble("TEST_PROPS_FAIL", 1, 1, 1, nullptr), c.fail);
  }
}

TEST(CellFile, FormulaChecksCompareWithTheirTargetsOrWithZero) {
  Scratch s;
  const fs::path cell = s.dir / "cell";
  // Water, bohr; O1-H2 is 1.8 bohr = 0.9525190482 Angstrom.
  const double bohr[9] = {0, 0, 0, 0, 0, 1.8, 0, 1.8, 0};
  const std::int32_t z[3] = {8, 1, 1};
  const RefCheckMolecule water{{3, z, bohr}, {"O1", "H2", "H3"}};
  struct Case {
    const char* text;
    double pass, fail;
    const char* printed;
  };
  // The suffix after PROP_ ties an expression to its REF_PROP_ target and REF_PREC_ tolerance. For
  // the third case the difference is 0.9530 - 0.9525190 = 4.8e-4, above the default 1e-4 but below
  // the 1e-3 of the fourth. In the last case the energy reference and the property each count one
  // pass.
  const Case cases[] = {
      {"PROP_E=@ENERGY\nREF_PROP_E=-1000.0\n", 1, 0, "     @ENERGY        -1000        -1000"},
      {"PROP_D=@DISTANCE(O1,H2)\nREF_PROP_D=0.9525191\n", 1, 0, "0.952519048"},
      {"PROP_D=@DISTANCE(O1,H2)\nREF_PROP_D=0.9530\n", 0, 1, "*ERROR* [ 4.8e-04 >  1.0e-04]"},
      {"PROP_D=@DISTANCE(O1,H2)\nREF_PROP_D=0.9530\nREF_PREC_D=1e-3\n", 1, 0, "0.952519048"},
      // No target: compared with 0.
      {"PROP_TWICE=@ENERGY*2\n", 0, 1, "*not-found*"},
      // The evaluator's text stands in for a value it cannot give.
      {"PROP_F=@NOSUCHFUNCTION(1)\nREF_PROP_F=0\n", 1, 0, "Function?"},
      {"REFERENCE_E=-1000.0\nPROP_E=@ENERGY\nREF_PROP_E=-1000.0\n", 2, 0, " Energy (kcal/mol)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(cell) << "BEGIN_CELL\n" << c.text << "END_CELL\n";
    qv::io::deletePropDict(&qv::io::globalProperties.entries);
    OutputCapture out;
    // The units digit 1 counts failures without throwing, so the failing cases also reach the
    // checks below.
    refcheck(11, -1000.0, cell.string(), water);
    EXPECT_EQ(qv::io::propDGetDouble("TEST_PROPS_PASS", 1, 1, 1, nullptr), c.pass);
    EXPECT_EQ(qv::io::propDGetDouble("TEST_PROPS_FAIL", 1, 1, 1, nullptr), c.fail);
    EXPECT_NE(out.text().find(c.printed), std::string::npos) << out.text();
  }
  // A tens digit of 1 prints the entry as cell lines to paste.
  std::ofstream(cell) << "BEGIN_CELL\nPROP_E=@ENERGY\nREF_PROP_E=-1000.0\nEND_CELL\n";
  OutputCapture out;
  refcheck(11, -1000.0, cell.string(), water);
  EXPECT_NE(out.text().find("\"\"PROP_E\"=@ENERGY\"\n\"\"REF_PROP_E\"=       -1000\"\n"), std::string::npos) << out.text();
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
}
