// The declared property words against the keyword reader and the stage records it fills: every
// spelling declared once and read, an alias acting exactly as its name, each row with an effect
// changing the records, the declared defaults being the records', and the records and the charge
// fit's settings carrying what the words say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "qv/property/prop_registry.h"
#include "qv/property/prop_settings.h"

using qv::io::KeywordType;
using qv::property::PropSettings;
using qv::property::PropStop;
using qv::property::PropWord;

namespace {

// The name comes first and the aliases follow in their declared order. The result holds views, not
// copies, so it borrows the text that the word's views point to.
std::vector<std::string_view> spellings(const PropWord& w) {
  std::vector<std::string_view> s{w.name};
  // Empty entries are dropped because the tests treat what is returned as a real spelling; an
  // empty one would clash with the check that findPropWord("") finds nothing.
  for (std::string_view a : w.aliases)
    if (!a.empty()) s.push_back(a);
  return s;
}

// A value each word takes without stopping the run, and that differs from the default.
std::string line(std::string_view spelling, const PropWord& w) {
  // Keyed by the word's name, not by the spelling in use, so an alias gets the same value as its
  // name. The alias test below relies on that when it compares the two results.
  static const std::pair<std::string_view, std::string_view> kValues[] = {
      {"PROPPRINT", "VERBOSE"}, {"KEEPVERBOSE", "3"},    {"GXTHERMO", "7"},    {"EXCHANGE", "B"},
      {"BTABLE", "BA"},         {"WT", "1~2"},           {"NBO", "IONIC"},     {"CHELPPRINT", "VERBOSE"},
      {"LOGP", "VILLAR"},       {"DEFUNITS", "KCAL"},    {"SOLVENT", "SM2"},   {"ELCHARGE", "3"},
      {"CHELPDENSITY", "3"},    {"MAXPROPWEIGHT", "NO"}, {"PRINTLEV", "2"},    {"PRUNEARCHIVE", "12"},
      {"NEAREST", "1.5"},       {"SYMTHRESH", "0.01"},   {"CHELPPOINTS", "0"}, {"TESTPROPS", "2"},
      {"CHELPXTRA", "3"}};
  // ELP needs the SCF density (POSTHF is undecided, -1, otherwise).
  if (w.name == "ELP") return std::string(spelling) + " NOPOSTHF";
  // The type gives a first value: a real word spelled X becomes "X=0.25" and an integer one "X=7".
  // Other types stay empty here, and a row of kValues replaces whatever the type gave.
  std::string value;
  if (w.type == KeywordType::integer) value = "7";
  if (w.type == KeywordType::real) value = "0.25";
  // Must run after the two type defaults, since a match overwrites them: KEEPVERBOSE ends as
  // "KEEPVERBOSE=3" whatever its type.
  for (const auto& [name, v] : kValues)
    if (name == w.name) value = v;
  // With no value the spelling stands alone, without an equals sign, which is how a flag is
  // written.
  return std::string(spelling) + (value.empty() ? "" : "=" + std::string(value));
}

// Holds both places where a word can leave its effect: the returned settings, and the targets the
// reader fills beside them, such as isotopes and symThreshold.
struct Read {
  PropSettings o;
  qv::property::PropKeywordTargets t;
};
// Runs keyword lines through the reader on fresh targets, so nothing carries over from one call to
// the next. The four atoms map to themselves, which makes atom numbers in a WT word usable as they
// stand. A stop in the reader leaves here as an exception, which the tests expect as PropStop for
// an unknown word.
Read read(const std::vector<std::string>& lines) {
  Read r;
  r.t.maxAtoms = 4;
  r.t.atomMap = {1, 2, 3, 4};
  OutputCapture quiet;
  // The targets are passed as the member itself, not as a temporary, because callers look at what
  // was written to them after the return.
  r.o = propkeywords(qv::property::readpropline(lines), r.t);
  return r;
}

}  // namespace

TEST(PropRegistry, EverySpellingIsDeclaredOnceAndRead) {
  std::set<std::string> seen;
  for (const PropWord& w : qv::property::propRegistry()) {
    EXPECT_FALSE(w.doc.empty()) << w.name;
    for (std::string_view s : spellings(w)) {
      // The set holds the first 12 characters, so two long spellings that differ later count as a
      // duplicate. MAXPROPWEIGHT, 13 letters, goes in as MAXPROPWEIGH; shorter words go in whole.
      EXPECT_TRUE(seen.insert(std::string(s.substr(0, 12))).second) << s << " declared twice";
      // Compares addresses, so the lookup must return the registry's own element, not an equal
      // copy. This is also why the loop takes each word by reference.
      EXPECT_EQ(qv::property::findPropWord(s), &w) << s;
      // The reader knows it: no "Unrecognizable keyword" stop.
      EXPECT_NO_THROW(read({line(s, w)})) << s;
    }
  }
  // Names and aliases together. With the 8 aliases counted in the next test this means 84 words,
  // so declaring a word or an alias means updating the totals.
  EXPECT_EQ(seen.size(), 92u);
  // Compared on the first 12 characters, as the reader does.
  EXPECT_EQ(qv::property::findPropWord("MAXPROPWEIGHX"), qv::property::findPropWord("MAXPROPWEIGHT"));
  // Nine characters are under the limit of 12, so the extra X still counts and the word is
  // unknown, unlike the X in thirteenth place above.
  EXPECT_EQ(qv::property::findPropWord("NOSYMTRYX"), nullptr);
  EXPECT_EQ(qv::property::findPropWord(""), nullptr);
  EXPECT_THROW(read({"NOTAWORD"}), PropStop);
  const std::string table = qv::property::propKeywordReference();
  std::size_t rows = 0;
  for (char c : table) rows += c == '\n';
  // The table has one line for each word and two more. A row broken over two lines would upset the
  // count.
  EXPECT_EQ(rows, qv::property::propRegistry().size() + 2);
  EXPECT_NE(table.find("| IGNORE_WARN | populations | flag |"), std::string::npos);
}

TEST(PropRegistry, AnAliasActsExactlyAsItsName) {
  int aliases = 0;
  for (const PropWord& w : qv::property::propRegistry())
    for (std::string_view a : spellings(w)) {
      // The name is itself among the spellings, and comparing it with itself would prove nothing
      // and spoil the count.
      if (a == w.name) continue;
      ++aliases;
      // Both lines carry the same value, as line() picks it by the word's name, so a difference in
      // the settings can come only from the spelling.
      EXPECT_TRUE(read({line(a, w)}).o == read({line(w.name, w)}).o) << a;
    }
  // Also shows that the loop did compare something; with no aliases returned, the test would
  // otherwise pass without a check.
  EXPECT_EQ(aliases, 8);
}

// A row with an apply changes what the reader fills; a row without one leaves the records at
// their defaults.
TEST(PropRegistry, EachRowWithAnEffectChangesTheRecords) {
  // The reader's result for no lines at all is the reference, so whatever the reader sets without
  // being asked does not count as a change.
  const Read base = read({});
  // Words whose value here is the default of what they write.
  const std::set<std::string_view> naming = {"NOFREQ", "USEBADWAVEFN"};
  for (const PropWord& w : qv::property::propRegistry()) {
    SCOPED_TRACE(std::string(w.name));
    const Read r = read({line(w.name, w)});
    // Isotopes and the symmetry threshold live in the targets, outside PropSettings, so comparing
    // the settings alone would miss them.
    const bool changed =
        !(r.o == base.o) || r.t.isotopes != base.t.isotopes || r.t.symThreshold != base.t.symThreshold;
    // Works in both directions: a word with an apply must change something unless it is listed in
    // naming, and a word without one must change nothing.
    EXPECT_EQ(changed, w.apply != nullptr && naming.count(w.name) == 0);
  }
  // Atoms count from 1 in the text and from 0 in the vector: atom 2 is element 1, and the number
  // after the tilde is stored there.
  EXPECT_EQ(read({"WT=2~2"}).t.isotopes[1], 2);
  EXPECT_EQ(read({"SYMTHRESH=0.01"}).t.symThreshold, 0.01);
}

TEST(PropRegistry, TheDeclaredDefaultsAreTheRecords) {
  qv::property::PropKeywordTargets t;
  t.maxAtoms = 4;
  EXPECT_TRUE(propkeywords({}, t) == PropSettings{});
  // The field each word with a numeric default writes; every such word is here.
  using Field = double (*)(const PropSettings&);
  // Returning double lets integer and real fields share one table and be compared with the parsed
  // default. The lambdas capture nothing, so they convert to the plain function pointer Field. Two
  // words may name the same field, as PRINTLEV and PROPPRINT do.
  const std::pair<std::string_view, Field> fields[] = {
      {"PRINTLEV", [](const PropSettings& s) -> double { return s.run.printLevel; }},
      {"PROPPRINT", [](const PropSettings& s) -> double { return s.run.printLevel; }},
      {"KEEPVERBOSE", [](const PropSettings& s) -> double { return s.run.keepVerbose; }},
      {"ORBE", [](const PropSettings& s) -> double { return s.orbitals.energies; }},
      {"NEAREST", [](const PropSettings& s) -> double { return s.geometry.nearestFactor; }},
      {"POP", [](const PropSettings& s) -> double { return s.populations.natural; }},
      {"MULPOP", [](const PropSettings& s) -> double { return s.populations.mulliken; }},
      {"DIPOLE", [](const PropSettings& s) -> double { return s.populations.dipole; }},
      {"MOMENTS", [](const PropSettings& s) -> double { return s.populations.moments; }},
      {"ELCHARGE", [](const PropSettings& s) -> double { return s.chargeFit.resolution; }},
      {"CHELPXTRA", [](const PropSettings& s) -> double { return s.chargeFit.extraCentres; }},
      {"CHELPPOINTS", [](const PropSettings& s) -> double { return s.chargeFit.points; }},
      {"SVD", [](const PropSettings& s) -> double { return s.chargeFit.svd; }},
      {"SVDTHRESH", [](const PropSettings& s) -> double { return s.chargeFit.svdThreshold; }},
      {"SHELL", [](const PropSettings& s) -> double { return s.chargeFit.shell; }},
      {"WITHIN", [](const PropSettings& s) -> double { return s.chargeFit.within; }},
      {"USEQCPOT", [](const PropSettings& s) -> double { return s.chargeFit.externalPotential; }},
      {"QSAR", [](const PropSettings& s) -> double { return s.descriptors.qsar; }},
      {"MAXVOLSIZE", [](const PropSettings& s) -> double { return s.descriptors.maxVolumeAtoms; }},
      {"MAXPROPWEIGHT", [](const PropSettings& s) -> double { return s.descriptors.maxWeight; }},
      {"PARCFORMAT", [](const PropSettings& s) -> double { return s.frequencies.recordFormat; }},
      {"TEMPERATURE", [](const PropSettings& s) -> double { return s.frequencies.thermo.temperature; }},
      {"PRESSURE", [](const PropSettings& s) -> double { return s.frequencies.thermo.pressure; }},
      {"FSCALE", [](const PropSettings& s) -> double { return s.frequencies.thermo.scale; }},
  };
  const PropSettings none = read({}).o;
  for (const PropWord& w : qv::property::propRegistry()) {
    if (w.defaultValue.empty()) continue;
    // strtod needs terminated text, which a string_view does not promise. The copy must also
    // outlive end, which points into it.
    const std::string text(w.defaultValue);
    char* end = nullptr;
    // The default counts as a number only if parsing reaches the end of the text. For GHOSE
    // nothing is consumed, end stays on the G and the word is skipped.
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0') continue;  // a named value (GHOSE, KJ)
    SCOPED_TRACE(std::string(w.name));
    if (w.name == "SYMTHRESH") {  // the reader's target, which the driver starts at the default
      EXPECT_EQ(qv::property::propKeywordDefault(w.name), v);
      continue;
    }
    const auto* field = std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) { return f.first == w.name; });
    // Has to be an ASSERT: the next line dereferences field, which would be past the end of the
    // table. A new word with a numeric default therefore needs a row in fields.
    ASSERT_NE(field, std::end(fields)) << "no field for a declared default";
    EXPECT_EQ(field->second(none), v);
  }
  // The charge fit: on up to 100 atoms, off (and saying so) above.
  t.natoms = 101;
  // 101 is the first count above the limit, and -999 is the value that means off.
  EXPECT_EQ(propkeywords({}, t).chargeFit.resolution, -999);
}

TEST(PropSettings, TheRecordsCarryTheWords) {
  // One set of keyword lines and a predicate on the settings they give. The predicate returns a
  // single bool, so a failure shows the lines through the trace but not which field was wrong.
  struct Case {
    std::vector<std::string> lines;
    bool (*holds)(const PropSettings&);
  };
  const Case cases[] = {
      {{},
       [](const PropSettings& s) {
         // Built without the reader, so a default changed on one side alone shows up here.
         const PropSettings d;  // the records' own defaults are the reader's
         return s.run.printLevel == d.run.printLevel && s.run.keepVerbose == d.run.keepVerbose &&
                s.orbitals.energies == d.orbitals.energies && s.orbitals.postHf == d.orbitals.postHf &&
                s.orbitals.pseudo == d.orbitals.pseudo && s.populations.natural == d.populations.natural &&
                s.populations.mulliken == d.populations.mulliken &&
                s.populations.dipole == d.populations.dipole &&
                s.populations.moments == d.populations.moments &&
                s.chargeFit.resolution == d.chargeFit.resolution &&
                s.chargeFit.extraCentres == d.chargeFit.extraCentres &&
                s.chargeFit.points == d.chargeFit.points && s.chargeFit.svd == d.chargeFit.svd &&
                s.chargeFit.externalPotential == d.chargeFit.externalPotential &&
                s.chargeFit.svdThreshold == d.chargeFit.svdThreshold &&
                s.chargeFit.shell == d.chargeFit.shell && s.descriptors.qsar == d.descriptors.qsar &&
                s.descriptors.maxWeight == d.descriptors.maxWeight &&
                s.descriptors.logp == d.descriptors.logp &&
                s.geometry.nearestFactor == d.geometry.nearestFactor &&
                s.frequencies.thermo.temperature == d.frequencies.thermo.temperature &&
                s.frequencies.thermo.pressure == d.frequencies.thermo.pressure &&
                s.frequencies.thermo.scale == d.frequencies.thermo.scale && s.frequencies.level == 0 &&
                !s.frequencies.thermo.temperatureGiven && !s.symmetry.noSymmetry;
       }},
      {{"THERMO TEMPERATURE=350 PRESSURE=2 FSCALE=0.9 DROPVIBS=100 DEFUNITS=KCAL PRINTVIBCOOR"},
       [](const PropSettings& s) {
         const auto& t = s.frequencies.thermo;
         // The Given flags record that the value came from a word. The first case expects the
         // default temperature with temperatureGiven unset; here 350 sets it.
         return s.frequencies.level == 2 && t.temperatureGiven && t.temperature == 350.0 && t.pressureGiven &&
                t.pressure == 2.0 && t.scale == 0.9 && t.dropLow && t.dropBelow == 100.0 &&
                t.energyUnits == 1 && s.frequencies.printModes && s.run.printCoordinates == 1;
       }},
      {{"PRINTFREQ APPROXFREQ CLAMPTHERMO=0.25 PARCFORMAT=2"},
       [](const PropSettings& s) {
         // Clamping and dropping are separate: CLAMPTHERMO fills clamp and leaves dropLow unset,
         // while DROPVIBS=100 in the case before sets dropLow and dropBelow.
         return s.frequencies.level == 3 && s.frequencies.approximate && s.frequencies.thermo.clamp == 0.25 &&
                !s.frequencies.thermo.dropLow && s.frequencies.recordFormat == 2;
       }},
      {{"NOMOVE PRINTMO BTABLE=BA AVGMASS TIDYSYM"},
       [](const PropSettings& s) {
         // The line holds no NOSYMTRY, yet noSymmetry is expected along with the fixed frame.
         return s.symmetry.fixedFrame && s.symmetry.noSymmetry && s.symmetry.tidy &&
                s.orbitals.printOrbitals && s.run.printCoordinates == 1 && s.geometry.nearest == 1 &&
                s.geometry.tables == 3 && s.geometry.averageMasses;
       }},
      {{"NBO=IONIC IGNORE_WARN PRINTNBO PRINTS BONDORDER=5 MOMENTS NODIPOLE"},
       [](const PropSettings& s) {
         const auto& p = s.populations;
         // Some words reach fields that have a word of their own: natural must be 2 although POP
         // is not in the line. MOMENTS without a value gives 2, and NODIPOLE gives 0.
         return p.nbo == 1 && p.natural == 2 && p.ignoreWarnings && p.printNbo && p.printOverlap == 1 &&
                p.bondOrders == 5 && p.moments == 2 && p.dipole == 0;
       }},
      {{"ELCHARGE=3 CHELPPRINT=VERBOSE CHELPWEIGHTS SVDTHRESH=1.0E-4 SHELL=4.0 WITHIN=0.5 USEQCPOT=2 ELP "
        "NOPOSTHF"},
       [](const PropSettings& s) {
         const auto& f = s.chargeFit;
         // svd and extraCentres must both be 2 although neither SVD nor CHELPXTRA is given, so the
         // other words here raise them.
         return f.resolution == 3 && f.print == 3 && f.weights == 1 && f.svd == 2 && f.extraCentres == 2 &&
                f.svdThreshold == 1.0e-4 && f.shell == 4.0 && f.within == 0.5 && f.externalPotential == 2 &&
                f.polarisation == 1;
       }},
      {{"QSAR LOGP=VILLAR MAXVOLSIZE=30 MAXPROPWEIGHT=NO PROPPRINT=VERBOSE"},
       [](const PropSettings& s) {
         // NO is stored as -1, which keeps it apart from a real limit. The mulliken level must be
         // 2 with no MULPOP in the line.
         return s.descriptors.qsar == 2 && s.descriptors.logp == 0x15 && s.descriptors.maxVolumeAtoms == 30 &&
                s.descriptors.maxWeight == -1.0 && s.populations.mulliken == 2 && s.run.printLevel == 3;
       }},
      {{"POSTHF EXCHANGE=AB DEORTHOG IGNOREWVFN KEEPVERBOSE=NO PROPRERUN TESTPROPS=2 GXTHERMO=201"},
       [](const PropSettings& s) {
         // EXCHANGE=AB gives 3, both letters at once. KEEPVERBOSE=NO becomes -1, and the GXTHERMO
         // number arrives in recipe unchanged.
         return s.orbitals.postHf == 2 && s.orbitals.exchange == 3 && s.orbitals.deorthog == 1 &&
                s.orbitals.ignoreOrbitals && s.run.keepVerbose == -1 && s.run.rerun &&
                s.run.referenceCheck == 2 && s.run.recipe == 201;
       }},
  };
  for (const Case& c : cases) {
    // The first case has no lines, so lines[0] may be read only after the check for empty.
    SCOPED_TRACE(c.lines.empty() ? std::string("(none)") : c.lines[0]);
    EXPECT_TRUE(c.holds(settingsOf(c.lines, 4)));
  }
}

// The fit library's settings (qvchelp) are the records' fields of their words.
TEST(PropSettings, TheChargeFitSettingsAreTheFieldsOfTheirWords) {
  // In a single set two fields may happen to be equal, and a mix-up between them would pass.
  // Several sets with different numbers make such a swap visible: with ELCHARGE=-2 and
  // CHELPWEIGHTS=3, resolution and weights cannot be exchanged unnoticed.
  const std::vector<std::vector<std::string>> sets = {
      {},
      {"ELCHARGE=-2 CHELPPRINT=TERSE CHELPWEIGHTS=3 CHELPXTRA=999 CHELPPOINTS=0 SVD=0 USEQCPOT=3"},
      {"CHELPDENSITY=4 ELP NOPOSTHF SVDTHRESH=2.0E-3 SHELL=3.5 WITHIN=1.25 PRINTLEV=4 NOPOP NOMULPOP NOQSAR"},
      {"NBO QSAR CHELPPRINT=5"}};
  for (const auto& lines : sets) {
    const PropSettings s = settingsOf(lines, 4);
    const qv::esp::ChelpSettings c = qv::property::chelpSettings(s);
    const auto& fit = s.chargeFit;
    // Some fields change name on the way: points becomes pointShells, svd becomes fitMode and
    // shell becomes shellRadius. A new integer setting needs a pair here to be checked.
    const std::pair<std::int32_t, std::int32_t> integers[] = {{c.naturalPopulations, s.populations.natural},
                                                              {c.mullikenPopulations, s.populations.mulliken},
                                                              {c.print, fit.print},
                                                              {c.weights, fit.weights},
                                                              {c.extraCentres, fit.extraCentres},
                                                              {c.pointShells, fit.points},
                                                              {c.resolution, fit.resolution},
                                                              {c.polarisation, fit.polarisation},
                                                              {c.fitMode, fit.svd},
                                                              {c.externalPotential, fit.externalPotential},
                                                              {c.printLevel, s.run.printLevel},
                                                              {c.qsar, s.descriptors.qsar}};
    // The index printed on failure counts the pairs from 0, so 8 means fitMode against svd.
    for (std::size_t i = 0; i < std::size(integers); ++i) EXPECT_EQ(integers[i].first, integers[i].second) << i;
    // Exact comparison is right for these reals, because the values are carried over and not
    // computed.
    EXPECT_EQ(c.within, fit.within);
    EXPECT_EQ(c.svdThreshold, fit.svdThreshold);
    EXPECT_EQ(c.shellRadius, fit.shell);
  }
  // The record's own defaults are the keywords'.
  const qv::esp::ChelpSettings d,
      k = qv::property::chelpSettings(settingsOf({}, 4));
  // Taken from a ChelpSettings built with no keywords, so code that fills one directly starts from
  // the same values as a run with no property words.
  const std::int32_t ownInts[] = {d.naturalPopulations,
                                  d.mullikenPopulations,
                                  d.print,
                                  d.weights,
                                  d.extraCentres,
                                  d.pointShells,
                                  d.resolution,
                                  d.polarisation,
                                  d.fitMode,
                                  d.externalPotential,
                                  d.printLevel,
                                  d.qsar};
  // Must keep the order and length of ownInts: the loop below pairs the two by position and takes
  // its bound from ownInts alone.
  const std::int32_t keywordInts[] = {k.naturalPopulations,
                                      k.mullikenPopulations,
                                      k.print,
                                      k.weights,
                                      k.extraCentres,
                                      k.pointShells,
                                      k.resolution,
                                      k.polarisation,
                                      k.fitMode,
                                      k.externalPotential,
                                      k.printLevel,
                                      k.qsar};
  for (std::size_t i = 0; i < std::size(ownInts); ++i) EXPECT_EQ(ownInts[i], keywordInts[i]) << i;
  EXPECT_EQ(d.within, k.within);
  EXPECT_EQ(d.svdThreshold, k.svdThreshold);
  EXPECT_EQ(d.shellRadius, k.shellRadius);
}
