// The property lines and keywords: how words become entries, what each keyword sets, and which
// values stop the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "qv/property/prop_keywords.h"

using qv::property::PropKeyword;
using qv::property::PropKeywordTargets;
using qv::property::PropSettings;
using qv::property::PropStop;
using qv::property::readpropline;

using namespace qv;

namespace {

// Runs the same two steps for every test, words to entries and entries to settings. The targets
// are copied out only after propkeywords returns, so a run that stops leaves targetsOut untouched.
PropSettings apply(const std::vector<std::string>& lines, PropKeywordTargets* targetsOut = nullptr,
                   std::int32_t maxAtoms = 8) {
  PropKeywordTargets t;
  // This also sets the length of the isotope list: with 8, an empty deck gives eight zeros. natoms
  // is left alone here, and the size rules then go by maxAtoms.
  t.maxAtoms = maxAtoms;
  t.atomMap = {1, 2, 0, 3};  // the third input line is a dummy
  const PropSettings s = propkeywords(readpropline(lines), t);
  if (targetsOut) *targetsOut = t;
  return s;
}

// The status a run of the lines stops with (-1: none), and what it printed.
std::int32_t stopStatus(const std::vector<std::string>& lines, std::string* printed = nullptr,
                        std::string* reason = nullptr) {
  // The capture has to start before apply, because the message is printed before the exception
  // leaves it.
  OutputCapture cap;
  try {
    apply(lines);
  } catch (const PropStop& s) {
    if (printed) *printed = cap.text();
    if (reason) *reason = s.what();
    return s.status;
  }
  if (printed) *printed = cap.text();
  // No status in these tests is negative, so -1 can stand for a run that went through. Exceptions
  // other than PropStop are not caught and fail the test.
  return -1;
}

}  // namespace

TEST(PropertyLines, WordsBecomeKeywordValuePairs) {
  struct Case {
    std::string line;
    std::vector<PropKeyword> want;
  };
  // Blanks on either side of the equals sign still make one entry, and the PROP:, PROP?: and P:
  // prefixes are dropped. The last word has 36 characters and its key is cut to the first 30,
  // ending in 0123.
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
    // This must be an ASSERT: the loop below indexes the wanted entries by the number received,
    // and a longer result would read past their end.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, c.want[i].key);
      EXPECT_EQ(got[i].value, c.want[i].value);
    }
  }
  // Turning entries back into text adds a closing ~ after a value, while a keyword without a value
  // is written bare.
  EXPECT_EQ(keywordStrings(readpropline({"WT=5~2 THERMO"})), (std::vector<std::string>{"WT=5~2~", "THERMO"}));
}

TEST(PropertyLines, TheHundredAndFirstEntryAndAMissingValueStop) {
  std::string many;
  for (int i = 0; i < 101; ++i) many += "THERMO ";
  OutputCapture cap;
  try {
    readpropline({many});
    // Reached only if nothing was thrown. FAIL records the failure and leaves the test.
    FAIL() << "101 entries were taken";
  } catch (const PropStop& s) {
    EXPECT_EQ(s.status, 1);
  }
  EXPECT_NE(cap.text().find("Too many property options/isotopes specified"), std::string::npos);
  // The value can be missing after a separate equals sign or after one attached to the word; both
  // stop instead of giving an empty value.
  for (const char* line : {"TEMPERATURE =", "PRESSURE="}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(readpropline({line}), PropStop);
  }
  std::string many100;
  // The other side of the limit: exactly 100 entries are accepted.
  for (int i = 0; i < 100; ++i) many100 += "THERMO ";
  EXPECT_EQ(readpropline({many100}).size(), 100u);
}

// Pins the values that hold when no keyword is given. Later tests lean on them, for example
// NEAREST=0 coming back to 1.2, so a changed default has to be followed there too.
TEST(PropertyKeywords, AnEmptyListGivesTheDefaults) {
  PropKeywordTargets t;
  const PropSettings s = apply({}, &t);
  EXPECT_EQ(s.populations.moments, 1);
  EXPECT_EQ(s.orbitals.postHf, -1);
  EXPECT_EQ(s.orbitals.pseudo, -1);
  EXPECT_EQ(s.chargeFit.resolution, 1);
  EXPECT_EQ(s.chargeFit.svd, 2);
  EXPECT_EQ(s.descriptors.logp, 4);
  EXPECT_EQ(s.frequencies.level, 0);
  EXPECT_EQ(s.frequencies.thermo.temperature, 298.15);
  EXPECT_EQ(s.frequencies.thermo.pressure, 1.0);
  EXPECT_EQ(s.descriptors.maxWeight, 600.0);
  EXPECT_EQ(s.geometry.nearestFactor, 1.2);
  EXPECT_EQ(t.isotopes, std::vector<std::int32_t>(8, 0));
  // More than 100 atoms: no charge fit by default.
  EXPECT_EQ(apply({}, nullptr, 101).chargeFit.resolution, -999);
  // The size rule only replaces the default. An explicit ELCHARGE is obeyed even at 101 atoms.
  EXPECT_EQ(apply({"ELCHARGE=2"}, nullptr, 101).chargeFit.resolution, 2);
  // The molecule's own count decides, not the isotope list's room for a few more.
  for (const auto& [atoms, elcharge] : {std::pair{98, 1}, {100, 1}, {101, -999}}) {
    PropKeywordTargets sized;
    // With 98 atoms the list has room for 103, which is past the limit of 100, yet the fit stays
    // on because natoms is 98.
    sized.maxAtoms = atoms + 5;
    sized.natoms = atoms;
    EXPECT_EQ(propkeywords({}, sized).chargeFit.resolution, elcharge) << atoms;
  }
}

TEST(PropertyKeywords, EachKeywordSetsItsFields) {
  struct Case {
    std::string line;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // The conversion needs the exact return type, so each one spells out double even where the
    // field is an integer or a flag.
    double (*field)(const PropSettings&);
    double want;
  };
  // The fields the cases read, as numbers.
  const auto temperature = [](const PropSettings& s) -> double { return s.frequencies.thermo.temperature; };
  const auto temperatureGiven = [](const PropSettings& s) -> double { return s.frequencies.thermo.temperatureGiven; };
  const auto pressure = [](const PropSettings& s) -> double { return s.frequencies.thermo.pressure; };
  const auto scale = [](const PropSettings& s) -> double { return s.frequencies.thermo.scale; };
  const auto resolution = [](const PropSettings& s) -> double { return s.chargeFit.resolution; };
  // PROPPRINT and PRINTLEV both set this level but accept different ranges: 6 is taken from
  // PRINTLEV and refused from PROPPRINT.
  const auto printLevel = [](const PropSettings& s) -> double { return s.run.printLevel; };
  // PRINTFREQ and THERMO give 3 in either order, so THERMO does not lower a level already set.
  // NOFREQ after THERMO brings it back to 0.
  const auto level = [](const PropSettings& s) -> double { return s.frequencies.level; };
  // Holds bits, not a model number: SM2 and SM3 on one line give 12, which is 8 + 4, and an
  // unknown name such as XYZ sets 0x10 instead of stopping.
  const auto model = [](const PropSettings& s) -> double { return s.solvation.model; };
  // NOAREAVOL leaves a single-precision 0.1 widened to double. The comparison allows only 4 units
  // in the last place, so a plain 0.1 would not match.
  const auto maxWeight = [](const PropSettings& s) -> double { return s.descriptors.maxWeight; };
  // GXTHERMO=T1 reaches into two groups: it sets this recipe to 411 and also the bond orders to 2,
  // hence its two cases.
  const auto recipe = [](const PropSettings& s) -> double { return s.run.recipe; };
  const auto bondOrders = [](const PropSettings& s) -> double { return s.populations.bondOrders; };
  // A bit mask: BD gives 5, which is 4 + 1, and BTABLE without a value gives 7, all three bits.
  // The bare word also switches on the nearest-neighbor table.
  const auto tables = [](const PropSettings& s) -> double { return s.geometry.tables; };
  const auto nearest = [](const PropSettings& s) -> double { return s.geometry.nearest; };
  const auto nearestFactor = [](const PropSettings& s) -> double { return s.geometry.nearestFactor; };
  // GHOSE gives 0x44, which is the default 4 with 0x40 added, so the default LogP stays selected.
  const auto logp = [](const PropSettings& s) -> double { return s.descriptors.logp; };
  const auto energyUnits = [](const PropSettings& s) -> double { return s.frequencies.thermo.energyUnits; };
  const auto dropBelow = [](const PropSettings& s) -> double { return s.frequencies.thermo.dropBelow; };
  const auto svdThreshold = [](const PropSettings& s) -> double { return s.chargeFit.svdThreshold; };
  const auto dropLow = [](const PropSettings& s) -> double { return s.frequencies.thermo.dropLow; };
  // The bare keyword stands for 0.5 and a value replaces it. The neighboring case shows that
  // CLAMPTHERMO also leaves dropLow at 0 when DROPVIBS came first.
  const auto clamp = [](const PropSettings& s) -> double { return s.frequencies.thermo.clamp; };
  const auto noSymmetry = [](const PropSettings& s) -> double { return s.symmetry.noSymmetry; };
  // ELP is tested together with NOPOSTHF because on its own it stops the run, as the bad-value
  // cases show.
  const auto polarisation = [](const PropSettings& s) -> double { return s.chargeFit.polarisation; };
  const auto keepVerbose = [](const PropSettings& s) -> double { return s.run.keepVerbose; };
  const auto mulliken = [](const PropSettings& s) -> double { return s.populations.mulliken; };
  const std::vector<Case> cases = {
      {"TEMPERATURE=350", temperature, 350.0},
      {"TEMPERATURE=350.5", temperature, 350.5},
      {"TEMPERATURE=350", temperatureGiven, 1},
      {"PRESSURE=2", pressure, 2.0},
      {"FSCALE=0.9", scale, 0.9},
      {"ELCHARGE=0", resolution, 1},
      {"PROPPRINT=VERBOSE", printLevel, 3},
      {"PRINTLEV=6", printLevel, 6},
      {"PROP:THERMO", level, 2},
      {"PROPTHERMO", level, 2},
      {"PROP?:THERMO", level, 2},
      {"PRINTFREQ THERMO", level, 3},
      {"THERMO PRINTFREQ", level, 3},
      {"THERMO NOFREQ", level, 0},
      {"APPROXFREQ", level, 1},
      {"SOLVENT=SM54", model, 0x1000},
      {"SOLVENT=XYZ", model, 0x10},
      {"SOLVENT=SM2 SOLVENT=SM3", model, 12},
      {"MAXPROPWEIGHT=NO", maxWeight, -1.0},
      {"NOAREAVOL", maxWeight, 0.10000000149011612},
      {"GXTHERMO=T1", recipe, 411},
      {"GXTHERMO=T1", bondOrders, 2},
      {"BONDORDER", bondOrders, 3},
      {"BONDORDER=0", bondOrders, 0},
      {"BTABLE=BD", tables, 5},
      {"BTABLE", tables, 7},
      {"BTABLE", nearest, 1},
      {"NEAREST=0", nearestFactor, 1.2},
      {"LOGP=GHOSE", logp, 0x44},
      {"LOGP=MMFF94", logp, 4},
      {"DEFUNITS=KCAL", energyUnits, 1},
      {"DEFUNITS=HARTREE", energyUnits, 2},
      {"DROPVIBS=100", dropBelow, 100.0},
      // Real values in the exponent form, with or without a point (E or the Fortran D).
      {"TEMPERATURE=3E2", temperature, 300.0},
      {"SVDTHRESH=1E-6", svdThreshold, 1e-6},
      {"SVDTHRESH=1D-6", svdThreshold, 1e-6},
      {"FSCALE=9.5E-1", scale, 0.95},
      {"DROPVIBS=100 CLAMPTHERMO", dropLow, 0},
      {"CLAMPTHERMO", clamp, 0.5},
      {"CLAMPTHERMO=0.25", clamp, 0.25},
      {"NOMOVE", noSymmetry, 1},
      {"ELP NOPOSTHF", polarisation, 1},
      {"KEEPVERBOSE=NO", keepVerbose, -1},
      {"QSAR", mulliken, 2},
      {"GRAPH:ISO CONF:NAMEPREF=X #comment", level, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    OutputCapture quiet;
    // Every case is parsed into fresh settings, so nothing carries over from one line to the next,
    // and the order of the cases does not matter.
    EXPECT_DOUBLE_EQ(c.field(apply({c.line})), c.want);
  }
}

TEST(PropertyKeywords, BadValuesStopWithTheirMessage) {
  struct Case {
    std::string line;
    std::string message;
  };
  // Three kinds of refusal are mixed here: text that is not a number, numbers outside the
  // keyword's range, and unknown names. TEMPERATURES=300 belongs to the last, since a keyword with
  // extra letters is not matched by its beginning.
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
    // An empty message marks a case that must not stop. It has to be handled first, because
    // searching for an empty string succeeds in any output.
    if (c.message.empty()) {
      EXPECT_EQ(status, -1);  // only the first three characters are converted
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
  std::string reason;
  // Here the text is checked in the exception itself, through what(), and not in the printed
  // output.
  EXPECT_EQ(stopStatus({"MAXPROPWEIGHT=0.0"}, nullptr, &reason), 1);
  EXPECT_EQ(reason, "Bad argument for MAXPROPWEIGHT keyword");
}

// WT takes an input line and a mass number joined by ~. The line goes through atomMap before the
// mass is stored, so WT=4~13 fills index 2, the third atom, and not index 3.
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
    // A maximum of 4 atoms gives a list of four entries, matching the length of the wanted lists.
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
  // Parts that cannot be used appear in the message as numbers: a missing mass gives -1 for both,
  // and a mass that is not a whole number gives 0, so 2.5 is refused and not cut to 2. For WT=X~2
  // both read 0 although the mass was valid.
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
    // The status and the text are both checked, since every stop here has status 1 and only the
    // message tells which rule refused the pair.
    EXPECT_EQ(stopStatus({c.line}, &printed), 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
}
