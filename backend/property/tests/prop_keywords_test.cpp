// The property lines and keywords: how words become entries, what each keyword sets, and which
// values stop the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "qv/property/prop_keywords.h"

using qv::property::PropKeyword;
using qv::property::PropKeywordTargets;
using qv::property::PropOptions;
using qv::property::PropStop;
using qv::property::readpropline;

using namespace qv;

namespace {

PropOptions apply(const std::vector<std::string>& lines, PropKeywordTargets* targetsOut = nullptr,
                  std::int32_t maxAtoms = 8) {
  PropOptions o;
  PropKeywordTargets t;
  t.maxAtoms = maxAtoms;
  t.atomMap = {1, 2, 0, 3};  // the third input line is a dummy
  propkeywords(readpropline(lines), o, t);
  if (targetsOut) *targetsOut = t;
  return o;
}

// The status a run of the lines stops with (-1: none), and what it printed.
std::int32_t stopStatus(const std::vector<std::string>& lines, std::string* printed = nullptr,
                        std::string* reason = nullptr) {
  OutputCapture cap;
  try {
    apply(lines);
  } catch (const PropStop& s) {
    if (printed) *printed = cap.text();
    if (reason) *reason = s.what();
    return s.status;
  }
  if (printed) *printed = cap.text();
  return -1;
}

}  // namespace

TEST(PropertyLines, WordsBecomeKeywordValuePairs) {
  struct Case {
    std::string line;
    std::vector<PropKeyword> want;
  };
  const std::vector<Case> cases = {
      {"SOLVENT=SM54 ELCHARGE", {{"SOLVENT", "SM54"}, {"ELCHARGE", ""}}},
      {"TEMPERATURE = 350", {{"TEMPERATURE", "350"}}},
      {"TEMPERATURE= 350", {{"TEMPERATURE", "350"}}},
      {"TEMPERATURE =350", {{"TEMPERATURE", "350"}}},
      {"PROP:THERMO PROP?:THERMO P:NOPOP", {{"THERMO", ""}, {"THERMO", ""}, {"NOPOP", ""}}},
      {"WT=5~2", {{"WT", "5~2"}}},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<PropKeyword> got = readpropline({c.line});
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, c.want[i].key);
      EXPECT_EQ(got[i].value, c.want[i].value);
    }
  }
  EXPECT_EQ(keywordStrings(readpropline({"WT=5~2 THERMO"})), (std::vector<std::string>{"WT=5~2~", "THERMO"}));
}

TEST(PropertyLines, TheHundredAndFirstEntryAndAMissingValueStop) {
  std::string many;
  for (int i = 0; i < 101; ++i) many += "THERMO ";
  OutputCapture cap;
  try {
    readpropline({many});
    FAIL() << "101 entries were taken";
  } catch (const PropStop& s) {
    EXPECT_EQ(s.status, 1);
  }
  EXPECT_NE(cap.text().find("Too many property options/isotopes specified"), std::string::npos);
  for (const char* line : {"TEMPERATURE =", "PRESSURE="}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(readpropline({line}), PropStop);
  }
  std::string many100;
  for (int i = 0; i < 100; ++i) many100 += "THERMO ";
  EXPECT_EQ(readpropline({many100}).size(), 100u);
}

TEST(PropertyKeywords, AnEmptyListGivesTheDefaults) {
  PropKeywordTargets t;
  const PropOptions o = apply({}, &t);
  EXPECT_EQ(o.I(qv::property::popt::MOMENTS), 1);
  EXPECT_EQ(o.I(qv::property::popt::POSTHF), -1);
  EXPECT_EQ(o.I(qv::property::popt::PSEUDO), -1);
  EXPECT_EQ(o.I(qv::property::popt::ELCHARGE), 1);
  EXPECT_EQ(o.I(qv::property::popt::SVD), 2);
  EXPECT_EQ(o.I(qv::property::popt::LOGP), 4);
  EXPECT_EQ(o.I(qv::property::popt::FREQ), 0);
  EXPECT_EQ(o.R(qv::property::ropt::TEMPERATURE), 298.15);
  EXPECT_EQ(o.R(qv::property::ropt::PRESSURE), 1.0);
  EXPECT_EQ(o.R(qv::property::ropt::MAXPROPWEIGHT), 600.0);
  EXPECT_EQ(o.R(qv::property::ropt::NEAREST), 1.2);
  EXPECT_EQ(t.isotopes, std::vector<std::int32_t>(8, 0));
  // More than 100 atoms: no charge fit by default.
  EXPECT_EQ(apply({}, nullptr, 101).I(qv::property::popt::ELCHARGE), -999);
  EXPECT_EQ(apply({"ELCHARGE=2"}, nullptr, 101).I(qv::property::popt::ELCHARGE), 2);
  // The molecule's own count decides, not the isotope list's room for a few more.
  for (const auto& [atoms, elcharge] : {std::pair{98, 1}, {100, 1}, {101, -999}}) {
    PropOptions o;
    PropKeywordTargets sized;
    sized.maxAtoms = atoms + 5;
    sized.natoms = atoms;
    propkeywords({}, o, sized);
    EXPECT_EQ(o.I(qv::property::popt::ELCHARGE), elcharge) << atoms;
  }
}

TEST(PropertyKeywords, EachKeywordSetsItsSlots) {
  struct Case {
    std::string line;
    bool real;
    int slot;
    double want;
  };
  const std::vector<Case> cases = {
      {"TEMPERATURE=350", true, qv::property::ropt::TEMPERATURE, 350.0},
      {"TEMPERATURE=350.5", true, qv::property::ropt::TEMPERATURE, 350.5},
      {"TEMPERATURE=350", false, qv::property::popt::TEMPERATURE, 1},
      {"PRESSURE=2", true, qv::property::ropt::PRESSURE, 2.0},
      {"FSCALE=0.9", true, qv::property::ropt::FSCALE, 0.9},
      {"ELCHARGE=0", false, qv::property::popt::ELCHARGE, 1},
      {"PROPPRINT=VERBOSE", false, qv::property::popt::PRINTLEV, 3},
      {"PRINTLEV=6", false, qv::property::popt::PRINTLEV, 6},
      {"PROP:THERMO", false, qv::property::popt::FREQ, 2},
      {"PROPTHERMO", false, qv::property::popt::FREQ, 2},
      {"PROP?:THERMO", false, qv::property::popt::FREQ, 2},
      {"PRINTFREQ THERMO", false, qv::property::popt::FREQ, 3},
      {"THERMO PRINTFREQ", false, qv::property::popt::FREQ, 3},
      {"THERMO NOFREQ", false, qv::property::popt::FREQ, 0},
      {"APPROXFREQ", false, qv::property::popt::FREQ, 1},
      {"SOLVENT=SM54", false, qv::property::popt::SOLVENT, 0x1000},
      {"SOLVENT=XYZ", false, qv::property::popt::SOLVENT, 0x10},
      {"SOLVENT=SM2 SOLVENT=SM3", false, qv::property::popt::SOLVENT, 12},
      {"MAXPROPWEIGHT=NO", true, qv::property::ropt::MAXPROPWEIGHT, -1.0},
      {"NOAREAVOL", true, qv::property::ropt::MAXPROPWEIGHT, 0.10000000149011612},
      {"GXTHERMO=T1", false, qv::property::popt::GXTHERMO, 411},
      {"GXTHERMO=T1", false, qv::property::popt::BONDORDER, 2},
      {"BONDORDER", false, qv::property::popt::BONDORDER, 3},
      {"BONDORDER=0", false, qv::property::popt::BONDORDER, 0},
      {"BTABLE=BD", false, qv::property::popt::BTABLE, 5},
      {"BTABLE", false, qv::property::popt::BTABLE, 7},
      {"BTABLE", false, qv::property::popt::NEAREST, 1},
      {"NEAREST=0", true, qv::property::ropt::NEAREST, 1.2},
      {"LOGP=GHOSE", false, qv::property::popt::LOGP, 0x44},
      {"LOGP=MMFF94", false, qv::property::popt::LOGP, 4},
      {"DEFUNITS=KCAL", false, qv::property::popt::DEFUNITS, 1},
      {"DEFUNITS=HARTREE", false, qv::property::popt::DEFUNITS, 2},
      {"DROPVIBS=100", true, qv::property::ropt::DROPVIBS, 100.0},
      // Real values in the exponent form, with or without a point (E or the Fortran D).
      {"TEMPERATURE=3E2", true, qv::property::ropt::TEMPERATURE, 300.0},
      {"SVDTHRESH=1E-6", true, qv::property::ropt::SVDTHRESH, 1e-6},
      {"SVDTHRESH=1D-6", true, qv::property::ropt::SVDTHRESH, 1e-6},
      {"FSCALE=9.5E-1", true, qv::property::ropt::FSCALE, 0.95},
      {"DROPVIBS=100 CLAMPTHERMO", false, qv::property::popt::DROPVIBS, 0},
      {"CLAMPTHERMO", true, qv::property::ropt::CLAMPTHERMO, 0.5},
      {"CLAMPTHERMO=0.25", true, qv::property::ropt::CLAMPTHERMO, 0.25},
      {"NOMOVE", false, qv::property::popt::NOSYMTRY, 1},
      {"ELP NOPOSTHF", false, qv::property::popt::ELP, 1},
      {"KEEPVERBOSE=NO", false, qv::property::popt::KEEPVERBOSE, -1},
      {"QSAR", false, qv::property::popt::MULPOP, 2},
      {"GRAPH:ISO CONF:NAMEPREF=X #comment", false, qv::property::popt::FREQ, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    OutputCapture quiet;
    const PropOptions o = apply({c.line});
    if (c.real) {
      EXPECT_DOUBLE_EQ(o.R(c.slot), c.want);
    } else {
      EXPECT_EQ(o.I(c.slot), static_cast<std::int32_t>(c.want));
    }
  }
}

TEST(PropertyKeywords, BadValuesStopWithTheirMessage) {
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      // Digits, point and exponent only: no hexadecimal, no NAN.
      {"TEMPERATURE=0X1.8P1", "Error while attempting to convert \"0X1.8P1\" to a floating point number"},
      {"SHELL=1E5X", "Error while attempting to convert \"1E5X\" to a floating point number"},
      {"TEMPERATURE=NAN", "Error while attempting to convert \"NAN\" to a floating point number"},
      {"NEAREST=NAN", "Error while attempting to convert \"NAN\" to a floating point number"},
      {"SYMTHRESH=NAN", "Error while attempting to convert \"NAN\" to a floating point number"},
      {"PRESSURE=NAN", "Error while attempting to convert \"NAN\" to a floating point number"},
      {"PRESSURE=-INF", "Error while attempting to convert \"-INF\" to a floating point number"},
      {"NEAREST=ABC", "Error while attempting to convert \"ABC\" to a floating point number"},
      // Past the double range: infinity would pass every bound below.
      {"TEMPERATURE=1.E999", "Error while attempting to convert \"1.E999\" to a floating point number"},
      {"SHELL=9.9E400", "Error while attempting to convert \"9.9E400\" to a floating point number"},
      {"FSCALE=-1.E999", "Error while attempting to convert \"-1.E999\" to a floating point number"},
      {"TEMPERATURE=0", "An invalid temperature for thermodynamic properties has been specified"},
      {"PRESSURE=-1.0", "An invalid pressure for thermodynamic properties has been specified"},
      {"ELCHARGE=12345", "ELCHARGE resolution should be an integer between -5 and 5"},
      // The extra-centre models are 0 to 6 (999 runs them all): another number names no model.
      {"CHELPXTRA=-3", "CHELPXTRA should be an integer between 0 and 6, or 999 for every model"},
      {"CHELPXTRA=7", "CHELPXTRA should be an integer between 0 and 6, or 999 for every model"},
      {"CHELPXTRA=998", "CHELPXTRA should be an integer between 0 and 6, or 999 for every model"},
      {"PROPPRINT=6", "Invalid print level specified"},
      {"PRINTLEV=9", "Invalid print level specified"},
      {"FSCALE=-0.9", "Frequencies cannot be scaled by a negative number"},
      {"NBO=XYZ", "Invalid NBO option specified: XYZ"},
      {"EXCHANGE=Q", "Invalid EXCHANGE option specified: Q"},
      {"ELP", "ELP and POSTHF keywords cannot be combined"},
      {"BOGUSWORD", "Unrecognizable keyword: BOGUSWORD"},
      {"TEMPERATURES=300", "Unrecognizable keyword: TEMPERATURES"},
      {"VPTS=0", "Improper value for # points in molecular volume"},
      {"PRUNEARCHIVE=123456789", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string printed;
    const std::int32_t status = stopStatus({c.line}, &printed);
    if (c.message.empty()) {
      EXPECT_EQ(status, -1);  // only the first three characters are converted
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
  std::string reason;
  EXPECT_EQ(stopStatus({"MAXPROPWEIGHT=0.0"}, nullptr, &reason), 1);
  EXPECT_EQ(reason, "Bad argument for MAXPROPWEIGHT keyword");
}

TEST(PropertyKeywords, IsotopesGoToTheAtomOfTheInputLine) {
  struct Case {
    std::string line;
    std::vector<std::int32_t> want;
  };
  const std::vector<Case> cases = {
      {"WT=2~2", {0, 2, 0, 0}},
      {"WT=4~13", {0, 0, 13, 0}},  // the fourth line is the third atom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    OutputCapture cap;
    PropKeywordTargets t;
    apply({c.line}, &t, 4);
    EXPECT_EQ(t.isotopes, c.want);
  }
}

// An isotope that names no atom or no mass number stops the run: the masses would be those of
// another molecule.
TEST(PropertyKeywords, IsotopesTheRunCannotPlaceStopIt) {
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"WT=3~2", "Invalid atom number,    3"},    // a dummy line
      {"WT=9~2", "Invalid atom number,    9"},    // past the deck
      {"WT=999~9999", "Invalid atom number,  999"},
      {"WT=2", "Invalid atomic number/isotope pair for atom #  -1 (-1)"},
      {"WT=2~0", "Invalid atomic number/isotope pair for atom #   2 ( 0)"},
      {"WT=1~NAN", "Invalid atomic number/isotope pair for atom #   1 ( 0)"},
      {"WT=1~2.5", "Invalid atomic number/isotope pair for atom #   1 ( 0)"},
      {"WT=X~2", "Invalid atomic number/isotope pair for atom #   0 ( 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string printed;
    EXPECT_EQ(stopStatus({c.line}, &printed), 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
}
