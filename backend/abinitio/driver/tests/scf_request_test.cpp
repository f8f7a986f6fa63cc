// The job options as the SCF engine gets them: the typed settings, the optimiser's override and
// the threshold a deck's words give.
#include "scf_request.h"
#include "job_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/common/named_memory.h"
#include "qv/io/deck_words.h"
#include "qv/io/keyword_registry.h"
#include "qv/io/molecule_input.h"
#include "qv/scf/incore_iterations.h"

using qv::driver::mp2Request;
using qv::driver::ScfOverride;
using qv::driver::scfSettings;
using qv::io::DeckSettings;

using namespace qv;

namespace {

// A run no program started: the job memory and the threads as the files and the environment give
// them.
qv::common::BackendRun& unstartedRun() {
  static qv::common::BackendRun run;
  return run;
}

TEST(ScfRequest, SettingsCarryWhatTheUserGaveAndNothingElse) {
  DeckSettings o;
  o.guess = 4;
  o.printLevel = 1;
  qv::scf::ScfSettings s = scfSettings(o);
  // Nothing given: the engine applies its default, and DIIS starts at its own threshold; without
  // DAMP= and the core guess there is no damping.
  EXPECT_FALSE(s.converge.has_value());
  EXPECT_FALSE(s.diisStart.has_value());
  EXPECT_FALSE(s.damping);
  EXPECT_TRUE(s.diis);
  EXPECT_EQ(s.guess, qv::scf::ScfGuess::read);
  EXPECT_EQ(qv::scf::scfConvergence(s, 1).value, 5.0e-6);
  EXPECT_EQ(qv::scf::scfConvergence(s, 2).value, 1.0e-7);
  o.convergeForm = 2;
  o.converge = 1.0e-7;
  o.noDamping = true;
  o.noDiis = true;
  o.diisStart = 0.2;
  o.guess = 2;
  o.maxCycles = 7;
  s = scfSettings(o);
  ASSERT_TRUE(s.converge.has_value());
  EXPECT_EQ(s.converge->kind, qv::scf::ScfConvergenceKind::energy);
  EXPECT_EQ(s.converge->value, 1.0e-7);
  // The user's value holds for a gradient job too.
  EXPECT_EQ(qv::scf::scfConvergence(s, 2).value, 1.0e-7);
  EXPECT_FALSE(s.damping);
  EXPECT_FALSE(s.diis);
  EXPECT_EQ(s.diisStart.value_or(0.0), 0.2);
  EXPECT_EQ(s.guess, qv::scf::ScfGuess::huckel);
  EXPECT_EQ(s.maxCycles, 7);
}

// What an MP2 energy with neither CONVERGE= nor ENERGY= converges to is the registry's declared
// default, and the keyword reference (the README's) shows that value; it said 1e-7 while 1e-8 ran.
TEST(ScfRequest, AnMp2EnergyConvergesToTheDeclaredDefault) {
  DeckSettings o;
  o.mp2Level = 1;
  const double applied = qv::scf::scfConvergence(scfSettings(o), 1).value;
  EXPECT_EQ(applied, qv::io::keywordDefault("CONVERGE", qv::io::KeywordStage::mp2));
  char shown[16];
  std::snprintf(shown, sizeof shown, "%.1E", applied);
  const std::string reference = qv::io::keywordReference();
  const std::size_t row = reference.find("| CONVERGE |");
  ASSERT_NE(row, std::string::npos);
  const std::string line = reference.substr(row, reference.find('\n', row) - row);
  EXPECT_NE(line.find(std::string("(MP2: ") + shown + ")"), std::string::npos) << line;
}

// Without CONVERGE= or ENERGY= every kind of run converges to the threshold the registry declares
// for it, and the keyword reference shows each; the in-core loops' rule (which an ENERGY= gives way
// to) takes the same ones.
TEST(ScfRequest, EachRunKindConvergesToItsDeclaredDefault) {
  const qv::io::KeywordStage scf = qv::io::KeywordStage::scf, gradient = qv::io::KeywordStage::gradient,
                             mp2 = qv::io::KeywordStage::mp2;
  const struct {
    const char* what;
    std::int32_t mp2Level, gradRequest;
    qv::io::KeywordStage declared;
  } cases[] = {
      {"HF energy", 0, 1, scf},          {"HF gradient", 0, 2, gradient},     {"MP2 energy", 1, 1, mp2},
      {"MP2DEN energy", 2, 1, gradient}, {"MP2DEN gradient", 2, 2, gradient},
  };
  const std::string reference = qv::io::keywordReference();
  const std::size_t row = reference.find("| CONVERGE |");
  ASSERT_NE(row, std::string::npos);
  const std::string line = reference.substr(row, reference.find('\n', row) - row);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeckSettings o;
    o.mp2Level = c.mp2Level;
    const qv::scf::ScfSettings s = scfSettings(o);
    const double declared = qv::io::keywordDefault("CONVERGE", c.declared);
    EXPECT_EQ(qv::scf::scfConvergence(s, c.gradRequest).value, declared);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.1E", declared);
    EXPECT_NE(line.find(shown), std::string::npos) << line;
    if (c.mp2Level == 1) continue;  // an MP2 energy's threshold is an RMS one of its own
    const qv::scf::ScfConvergence energyRule{qv::scf::ScfConvergenceKind::energy, 1.0e-9};
    EXPECT_EQ(qv::scf::incoreRmsThreshold(energyRule, s, c.gradRequest),
              qv::io::keywordDefault("CONVERGE", c.gradRequest == 1 ? scf : gradient));
  }
  EXPECT_NE(line.find("(gradient: 1.0E-07)"), std::string::npos) << line;
}

// With an MP2 step the default threshold is the tighter one (an MP2 energy's tighter still); the
// user's value still wins. The MP2 step reads the frozen-core switch, the byte limit and the print
// level.
TEST(ScfRequest, MP2TightensTheDefaultAndCarriesItsOwnSettings) {
  struct Case {
    std::int32_t level, core;
    std::int64_t bytes;
    double converge;  // 0: none given
    double expected;
  } cases[] = {{2, 0, 15 << 20, 0.0, 1.0e-7},
               {1, 1, 0, 0.0, 1.0e-8},
               {1, 0, 3 << 20, 1.0e-5, 1.0e-5},
               {0, 0, 0, 0.0, 5.0e-6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    DeckSettings o;
    o.mp2Level = c.level;
    o.allElectrons = c.core != 0;
    o.printLevel = 3;
    o.memoryBytes = c.bytes;
    o.memoryGiven = c.bytes != 0;
    if (c.converge > 0.0) {
      o.convergeForm = 1;
      o.converge = c.converge;
    }
    EXPECT_EQ(qv::scf::scfConvergence(scfSettings(o), 1).value, c.expected);
    const qv::mp2::Mp2Request r = mp2Request(o, unstartedRun());
    EXPECT_EQ(r.level, c.level);
    EXPECT_EQ(r.allElectrons, c.core != 0);
    EXPECT_EQ(r.byteLimit, c.bytes != 0 ? c.bytes : std::int64_t{15} << 20);  // MEMORY=15, the registry's
    EXPECT_EQ(r.printLevel, 3);
    EXPECT_FALSE(r.densities);
  }
  // MP2DEN asks for the densities even when a later MP2 word set the level back to an energy.
  for (const std::int32_t level : {1, 2}) {
    DeckSettings o;
    o.mp2Level = level;
    o.mp2Densities = true;
    EXPECT_TRUE(mp2Request(o, unstartedRun()).densities);
  }
}

TEST(ScfRequest, Mp2ArraysMayTakeTheJobMemoryUnlessMemoryWasGiven) {
  // The direct MP2's arrays may fill the job memory beyond its scratch (AVAILRAM= when given, else
  // the job's limit); a MEMORY= the user typed stays the one limit.
  struct Case {
    bool memoryGiven;
    std::int32_t availram;
    std::int64_t jobMemory;
  } cases[] = {
      {false, 0, qv::common::readJobMemoryLimit(nullptr)}, {false, 40000000, 40000000}, {true, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "AVAILRAM=" << c.availram << (c.memoryGiven ? " MEMORY=" : ""));
    DeckSettings o;
    o.mp2Level = 1;
    o.availRam = c.availram;
    o.memoryGiven = c.memoryGiven;
    const qv::mp2::Mp2Request r = mp2Request(o, unstartedRun());
    EXPECT_EQ(r.arraysInWork, !c.memoryGiven);
    if (c.jobMemory >= 0) {
      EXPECT_EQ(r.jobMemoryWords, c.jobMemory);
    }
  }
  // Its passes run on the run's threads, whatever the environment says.
  qv::common::BackendRun three;
  three.resources.threads = 3;
  EXPECT_EQ(mp2Request(DeckSettings{}, three).threads, 3);
}

// The optimiser's threshold and orbital start (and the job's own reuse of its orbitals) reach one
// SCF as an override record; the job's words stay as read. Each case gives the settings that the
// optimiser used to get by writing the words (CONVERGE form unless the job said ENERGY=, the
// orbitals kept unless GUESS=ALL).
TEST(ScfRequest, OptimiserOverrideKeepsTheJobsFormAndGuessPolicy) {
  using Kind = qv::scf::ScfConvergenceKind;
  struct Case {
    std::int32_t converge;  // 0 none, 1 CONVERGE=, 2 ENERGY=
    double given;
    std::int32_t guessMode;  // 0 as the deck left it, 2 GUESS=ALL
    ScfOverride override;
    bool hasThreshold;
    Kind kind;
    double value;
    bool keep, all;
  } cases[] = {
      {0, 0.0, 0, {}, false, Kind::rmsDensity, 0.0, false, false},
      {0, 0.0, 0, {1.0e-7, false}, true, Kind::rmsDensity, 1.0e-7, false, false},
      {1, 1.0e-5, 0, {3.0e-8, true}, true, Kind::rmsDensity, 3.0e-8, true, false},
      {2, 1.0e-6, 0, {2.0e-7, true}, true, Kind::energy, 2.0e-7, true, false},
      {2, 1.0e-6, 2, {2.0e-7, true}, true, Kind::energy, 2.0e-7, false, true},
      {1, 1.0e-5, 0, {std::nullopt, true}, true, Kind::rmsDensity, 1.0e-5, true, false},
      {2, 1.0e-6, 2, {std::nullopt, true}, true, Kind::energy, 1.0e-6, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.converge << " " << c.guessMode << " " << c.override.keepOrbitals);
    DeckSettings o;
    o.guess = 4;
    o.convergeForm = c.converge;
    o.converge = c.given;
    o.guessAll = c.guessMode == 2;
    const DeckSettings before = o;
    const qv::scf::ScfSettings s = scfSettings(o, c.override);
    ASSERT_EQ(s.converge.has_value(), c.hasThreshold);
    if (c.hasThreshold) {
      EXPECT_EQ(s.converge->kind, c.kind);
      EXPECT_EQ(s.converge->value, c.value);
    }
    EXPECT_EQ(s.keepOrbitals, c.keep);
    EXPECT_EQ(s.guessAll, c.all);
    EXPECT_TRUE(before == o);
  }
}

// Keyword lines read as a water job reads them (the option words, then the charge and
// multiplicity check), and the threshold its first SCF runs to.
struct DeckCase {
  const char* line;
  std::int32_t gradRequest;
  qv::scf::ScfConvergenceKind kind;
  double value;
};

// The readers leave the threshold words as the deck gave them; the MP2 energy's default comes
// from the typed settings alone.
TEST(ScfRequest, TheThresholdOfADeckIsTheSettingsNotTheReaders) {
  using Kind = qv::scf::ScfConvergenceKind;
  const DeckCase cases[] = {
      {"HF", 1, Kind::rmsDensity, 5.0e-6},
      {"HF GRADIENT", 2, Kind::rmsDensity, 1.0e-7},
      {"MP2", 1, Kind::rmsDensity, 1.0e-8},
      {"UMP2=FU", 1, Kind::rmsDensity, 1.0e-8},
      {"MP2 CONVERGE=0", 1, Kind::rmsDensity, 1.0e-8},
      {"MP2 GRADIENT", 2, Kind::rmsDensity, 1.0e-7},
      {"MP2 OPT", 1, Kind::rmsDensity, 1.0e-7},
      {"MP2 CONVERGE=1.0E-06", 1, Kind::rmsDensity, 1.0e-6},
      {"MP2 ENERGY=0", 1, Kind::energy, 1.0e-8},
      {"MP2 ENERGY=1.0E-07", 1, Kind::energy, 1.0e-7},
  };
  const std::int32_t z[3] = {8, 1, 1};
  for (const DeckCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> deck{c.line, "title"};
    for (std::string& l : deck) l.resize(80, ' ');
    qv::io::ucdeck(static_cast<std::int32_t>(deck.size()), deck);
    std::vector<qv::io::OptionWord> words;
    std::int32_t at = 1, count = 0, jobType = 0, multiplicity = 1;
    qv::io::rdopts(deck, static_cast<std::int32_t>(deck.size()), at, qv::io::kOptionWordCapacity, count,
                   words);
    std::string basis;
    DeckSettings o;
    qv::io::rdkeys(count, words, jobType, basis, o);
    qv::io::DeckFacts facts;
    facts.scfKind = qv::io::chkmult(qv::io::deckRequest(o), 0, multiplicity, 3, z, "water");
    const qv::scf::ScfConvergence t =
        qv::scf::scfConvergence(qv::driver::jobSettings(o, unstartedRun(), facts).scf, c.gradRequest);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.value, c.value);
  }
}

// Damping as a deck asks for it, the same whether or not the multiplicity check has run: on with a
// DAMP= factor or the core guess, off with NODAMP, with none of them, or DAMP=0.
TEST(ScfRequest, DampingIsTheSettingsForEveryCaller) {
  const struct {
    const char* line;
    bool damping;
    double factor;
  } cases[] = {
      {"HF", false, 0.0},
      {"DAMP=0.2", true, 0.2},
      {"DAMP=0", false, 0.0},
      {"GUESS=CORE", true, 0.0},
      {"GUESS=HUCKEL", false, 0.0},
      {"GUESS=CORE NODAMP", false, 0.0},
      {"DAMP=0.3 NODAMP", false, 0.3},
      {"CONVERGE=0", true, 0.75},
      {"CONVERGE=0 DAMP=0.1", true, 0.1},
      {"UHF GUESS=CORE DAMP=1.0", true, 1.0},
  };
  const std::int32_t z[3] = {8, 1, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> deck{c.line, "title"};
    for (std::string& l : deck) l.resize(80, ' ');
    qv::io::ucdeck(static_cast<std::int32_t>(deck.size()), deck);
    std::vector<qv::io::OptionWord> words;
    std::int32_t at = 1, count = 0, jobType = 0, multiplicity = 1;
    qv::io::rdopts(deck, static_cast<std::int32_t>(deck.size()), at, qv::io::kOptionWordCapacity, count,
                   words);
    std::string basis;
    DeckSettings o;
    qv::io::rdkeys(count, words, jobType, basis, o);
    const qv::scf::ScfSettings read = scfSettings(o);
    qv::io::DeckFacts facts;
    facts.scfKind = qv::io::chkmult(qv::io::deckRequest(o), 0, multiplicity, 3, z, "water");
    const qv::scf::ScfSettings checked = qv::driver::jobSettings(o, unstartedRun(), facts).scf;
    for (const qv::scf::ScfSettings& s : {read, checked}) {
      EXPECT_EQ(s.damping, c.damping);
      EXPECT_EQ(s.dampingFactor, c.factor);
    }
  }
}

// The exchange weight of the Fock build and the archive gradient: the deck's JKRATIO=, zero included,
// else the registry's default; the keyword reader writes no default.
TEST(ScfRequest, ExchangeRatioIsTheDecksOrTheRegistrysDefault) {
  const struct {
    const char* line;
    double ratio;
  } cases[] = {{"HF", 1.0},
               {"JKRATIO=0.5", 0.5},
               {"JKRATIO=0", 0.0},
               {"JKRATIO=1", 1.0},
               {"JKRATIO=0.25 INCORE", 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> deck{c.line, "title"};
    for (std::string& l : deck) l.resize(80, ' ');
    qv::io::ucdeck(static_cast<std::int32_t>(deck.size()), deck);
    std::vector<qv::io::OptionWord> words;
    std::int32_t at = 1, count = 0, jobType = 0;
    qv::io::rdopts(deck, static_cast<std::int32_t>(deck.size()), at, qv::io::kOptionWordCapacity, count,
                   words);
    std::string basis;
    DeckSettings o;
    qv::io::rdkeys(count, words, jobType, basis, o);
    EXPECT_EQ(qv::driver::scfResources(o).exchangeRatio, c.ratio);
  }
}

}  // namespace
