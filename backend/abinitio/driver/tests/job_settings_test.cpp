// Keyword lines of a job as the stages get them: read as set-up reads them (the option words, then
// the multiplicity check), typed once into the run's record.
#include "job_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/io/deck_words.h"
#include "qv/io/molecule_input.h"
#include "qv/mp2/direct_mp2.h"

namespace {

// A run no program started: the job memory and the threads as the files and the environment give
// them.
qv::common::BackendRun& unstartedRun() {
  // One run, built on first use, serves all the tests here; being static, it outlives the
  // reference returned.
  static qv::common::BackendRun run;
  return run;
}

// Takes a keyword line through the whole reading path: upper-casing, splitting into option words,
// filling DeckSettings, then the multiplicity check whose SCF kind goes to jobSettings as a fact.
// The order is fixed, since each step works on the output of the one before.
qv::driver::JobSettings settingsOf(const char* line, std::int32_t multiplicity,
                                   const std::vector<std::int32_t>& z) {
  std::vector<std::string> deck{line, "title"};
  // Lines are padded to the 80 columns in which the deck reader stores them.
  for (std::string& l : deck) l.resize(80, ' ');
  qv::io::ucdeck(static_cast<std::int32_t>(deck.size()), deck);
  std::vector<qv::io::OptionWord> words;
  std::int32_t at = 1, count = 0, jobType = 0;
  qv::io::rdopts(deck, static_cast<std::int32_t>(deck.size()), at, qv::io::kOptionWordCapacity, count, words);
  std::string basis;
  qv::io::DeckSettings o;
  qv::io::rdkeys(count, words, jobType, basis, o);
  qv::io::DeckFacts facts;
  facts.scfKind = qv::io::chkmult(qv::io::deckRequest(o), 0, multiplicity,
                                  static_cast<std::int32_t>(z.size()), z.data(), basis);
  return qv::driver::jobSettings(o, unstartedRun(), facts);
}

// Each row pairs a keyword line with the fields it must set. Some fields depend on words in
// combination: MP2=FU alone gives mp2Level 1, MP2 with OPT gives 3, and UMP2 with OPT also turns
// on numericalGradient, which the closed-shell row must leave off.
TEST(JobSettings, TheRunRecordIsWhatTheDeckAsked) {
  using qv::driver::RunSettings;
  // Water has 10 electrons and suits multiplicity 1; neutral hydroxyl has 9 and needs multiplicity
  // 2. The same word HF thus gives a restricted run for the first and an unrestricted one for the
  // second.
  const std::vector<std::int32_t> water{8, 1, 1}, hydroxyl{8, 1};
  const struct {
    const char* line;
    std::int32_t multiplicity;
    // A reference, so the vectors must be named objects that outlive the table; a temporary in a
    // row would not do.
    const std::vector<std::int32_t>& z;
    // A plain function pointer is enough as long as the lambdas capture nothing.
    bool (*holds)(const RunSettings&);
  } cases[] = {
      {"HF", 1, water,
       [](const RunSettings& r) {
         // The baseline row: with HF alone, these are the values the other rows depart from.
         return r.printLevel == 1 && r.units == 0 && r.restricted && !r.unrestricted && r.archive &&
                !r.frequencies && !r.noSymmetry && !r.fixedFrame && r.mp2Level == 0 && r.constrain == 0 &&
                !r.guessAll;
       }},
      {"HF", 2, hydroxyl, [](const RunSettings& r) { return r.unrestricted && !r.restricted; }},
      {"UHF", 1, water, [](const RunSettings& r) { return r.unrestricted && !r.restricted; }},
      {"UNITS=AU PRINTLEV=VERBOSE PRINTCOORDS PRINTMO", 1, water,
       [](const RunSettings& r) {
         return r.units == 1 && r.printLevel == 2 && r.printCoordinates && r.printOrbitals;
       }},
      {"OPT PARTIAL", 1, water,
       [](const RunSettings& r) { return r.partial && r.noSymmetry && !r.fixedFrame; }},
      {"NOMOVE", 1, water, [](const RunSettings& r) { return r.fixedFrame && r.noSymmetry; }},
      {"TIDYSYM SYMTHRSH=0.01 NOSYMTRY", 1, water,
       [](const RunSettings& r) { return r.tidySymmetry && r.noSymmetry && r.symmetryTolerance == 0.01; }},
      {"FREQ=FD NOARC", 1, water, [](const RunSettings& r) { return r.frequencies && !r.archive; }},
      {"VIB", 1, water, [](const RunSettings& r) { return r.frequencies; }},
      {"RESTART", 1, water, [](const RunSettings& r) { return r.frequencies; }},
      {"MP2=FU", 1, water, [](const RunSettings& r) { return r.mp2Level == 1 && r.allElectrons; }},
      {"MP2 OPT CONSTRAIN=LAGRANGE", 1, water,
       [](const RunSettings& r) { return r.mp2Level == 3 && r.constrain == 1 && !r.numericalGradient; }},
      {"UMP2 OPT CONSTRAIN=PENALTY", 1, water,
       [](const RunSettings& r) { return r.mp2Level == 3 && r.constrain == 2 && r.numericalGradient; }},
      {"TSOPT HESS=FD GUESS=ALL", 1, water,
       [](const RunSettings& r) { return r.transitionState && r.hessianStart == 4 && r.guessAll; }},
      {"OPT HESS=OTHER", 1, water,
       [](const RunSettings& r) { return r.preoptimisedStart && r.hessianStart == 7; }},
      {"GRADIENT=2", 1, water, [](const RunSettings& r) { return r.gradientFiles == 2; }},
      {"LST", 1, water, [](const RunSettings& r) { return r.interpolatedPath; }},
      {"CHECK PURED SONLY MEMOVERRIDE EXTRAMEM=5000", 1, water,
       [](const RunSettings& r) {
         return r.checkOnly && r.pureD && r.sOnly && r.roomForMore && r.extraWords == 5000;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A failure says only that one of the joined conditions is false; the trace above adds which
    // keyword line it was.
    EXPECT_TRUE(c.holds(settingsOf(c.line, c.multiplicity, c.z).run));
  }
}

// The stages' records come from the same words: the SCF's, the MP2 step's and the optimiser's
// agree with the run's where they share a word.
TEST(JobSettings, StagesShareTheirWords) {
  const std::vector<std::int32_t> water{8, 1, 1};
  // One line gives words to several stages at once. PRINTLEV=3 must turn up in four records, and
  // INCORE must become memoryModel 0 both in the SCF resources and in the MP2 request, which copy
  // the same deck setting.
  const qv::driver::JobSettings s = settingsOf("MP2=FU INCORE PRINTLEV=3 OPT GDIIS QMMM=2 FD=0.01", 1, water);
  EXPECT_EQ(s.mp2.level, s.run.mp2Level);
  EXPECT_TRUE(s.mp2.allElectrons);
  EXPECT_EQ(s.mp2.printLevel, 3);
  EXPECT_EQ(s.scf.printLevel, 3);
  EXPECT_EQ(s.frequencies.printLevel, 3);
  EXPECT_EQ(s.optimiser.printLevel, 3);
  // Follows from any nonzero MP2 level, not from a word of its own.
  EXPECT_TRUE(s.scf.correlated);
  EXPECT_TRUE(s.optimiser.gdiis);
  EXPECT_EQ(s.resources.memoryModel, 0);
  EXPECT_EQ(s.mp2.memoryModel, 0);
  EXPECT_EQ(s.qmmm.mode, 2);
  EXPECT_EQ(s.frequencies.step, 0.01);
}

// What the molecule reader settled (the archive's coordinates and Hessian, an open-shell MP2's
// gradient, the SCF kind) reaches every stage that reads it; without it the words decide.
TEST(JobSettings, WhatTheMoleculeReaderSettledReachesTheStages) {
  // The line is already in capitals, so the upper-casing step of settingsOf is left out here.
  std::vector<std::string> deck{"MP2 OPT", "title"};
  for (std::string& l : deck) l.resize(80, ' ');
  std::vector<qv::io::OptionWord> words;
  std::int32_t at = 1, count = 0, jobType = 0;
  qv::io::rdopts(deck, 2, at, qv::io::kOptionWordCapacity, count, words);
  std::string basis;
  qv::io::DeckSettings o;
  qv::io::rdkeys(count, words, jobType, basis, o);

  // Without facts the words alone decide, which gives the values that the facts below must then
  // change.
  const qv::driver::JobSettings fromWords = qv::driver::jobSettings(o, unstartedRun());
  EXPECT_EQ(fromWords.run.units, 0);
  EXPECT_EQ(fromWords.run.hessianStart, 0);
  EXPECT_FALSE(fromWords.run.numericalGradient);
  EXPECT_FALSE(fromWords.optimiser.numericalGradient);
  EXPECT_EQ(fromWords.scf.scfKind, 2);  // HF: by the multiplicity
  // While the SCF kind is still 2, neither flag is set. Code that runs before the multiplicity
  // check must therefore not read "not restricted" as "unrestricted".
  EXPECT_FALSE(fromWords.run.restricted || fromWords.run.unrestricted || fromWords.archive.restricted);

  // Each fact overrides something the words left open: the coordinates move units from 0 to 1, the
  // archive's Hessian moves hessianStart from 0 to 5, and the gradient fact must reach both the
  // run and the optimiser.
  qv::io::DeckFacts facts;
  facts.archiveHessian = true;
  facts.coordinatesInBohr = true;
  facts.numericalGradient = true;
  facts.scfKind = 1;
  const qv::driver::JobSettings s = qv::driver::jobSettings(o, unstartedRun(), facts);
  EXPECT_EQ(s.run.units, 1);
  EXPECT_EQ(s.run.hessianStart, 5);
  EXPECT_TRUE(s.run.numericalGradient);
  EXPECT_TRUE(s.optimiser.numericalGradient);
  EXPECT_EQ(s.scf.scfKind, 1);
  EXPECT_TRUE(s.run.unrestricted);
  EXPECT_FALSE(s.run.restricted);
  EXPECT_FALSE(s.archive.restricted);
  // Only the SCF kind changes from the record above, so the swap of the restricted and
  // unrestricted flags comes from it alone.
  facts.scfKind = 0;
  const qv::driver::JobSettings closed = qv::driver::jobSettings(o, unstartedRun(), facts);
  EXPECT_EQ(closed.scf.scfKind, 0);
  EXPECT_TRUE(closed.run.restricted && closed.archive.restricted);
  EXPECT_FALSE(closed.run.unrestricted);
}

// The words a deck leaves unset take the registry's defaults in every record; an explicit 0 is the
// deck's (quiet printing, in-core SCF, RHF, no archive).
TEST(JobSettings, UnsetWordsTakeTheRegistrysDefaults) {
  const std::vector<std::int32_t> water{8, 1, 1};
  const qv::driver::JobSettings d = settingsOf("", 1, water);
  EXPECT_EQ(d.run.printLevel, 1);
  EXPECT_EQ(d.scf.printLevel, 1);
  EXPECT_EQ(d.mp2.printLevel, 1);
  EXPECT_EQ(d.frequencies.printLevel, 1);
  EXPECT_EQ(d.optimiser.printLevel, 1);
  EXPECT_EQ(d.archive.printLevel, 1);
  // -1 means that no word chose a model. It must stay distinct from the 0 of INCORE and the 1 of
  // DIRECT, and it does not count as direct for the archive.
  EXPECT_EQ(d.resources.memoryModel, -1);
  EXPECT_EQ(d.mp2.memoryModel, -1);
  EXPECT_FALSE(d.archive.directScf);
  EXPECT_TRUE(d.run.archive && d.optimiser.checkpoints && d.frequencies.checkpoints);
  EXPECT_FALSE(d.optimiser.optlog);
  // MEMORY=15 of the registry, the MP2 step's own default for callers without a deck.
  EXPECT_EQ(d.mp2.byteLimit, std::int64_t{15} << 20);
  // Both sides are 15728640 bytes; a change to the registry's default or to the constant alone
  // fails here.
  EXPECT_EQ(d.mp2.byteLimit, qv::mp2::kMp2DefaultByteLimit);
  EXPECT_TRUE(d.mp2.arraysInWork);

  // The zeros here are given, not missing. Code that took a zero for "unset" would bring back
  // print level 1 and the 15 MB limit.
  const qv::driver::JobSettings z = settingsOf("PRINTLEV=0 INCORE NOARC RHF MEMORY=0", 1, water);
  EXPECT_EQ(z.run.printLevel, 0);
  EXPECT_EQ(z.scf.printLevel, 0);
  EXPECT_EQ(z.mp2.printLevel, 0);
  EXPECT_EQ(z.frequencies.printLevel, 0);
  EXPECT_EQ(z.optimiser.printLevel, 0);
  EXPECT_EQ(z.archive.printLevel, 0);
  EXPECT_EQ(z.resources.memoryModel, 0);
  // NOARC reaches further than the final archive: the checkpoints of the optimiser and of the
  // frequencies go off with it.
  EXPECT_FALSE(z.run.archive || z.optimiser.checkpoints || z.frequencies.checkpoints);
  EXPECT_EQ(z.scf.scfKind, 0);
  EXPECT_EQ(z.mp2.byteLimit, 0);
  // MEMORY=0 still counts as a limit the user gave, so the MP2 arrays may not spread into the
  // job's scratch as they do by default.
  EXPECT_FALSE(z.mp2.arraysInWork);

  // OPTLOG comes on top of the checkpoints and does not replace them, and DIRECT is the case in
  // which the archive reports a direct SCF.
  const qv::driver::JobSettings l = settingsOf("OPTLOG DIRECT", 1, water);
  EXPECT_TRUE(l.optimiser.checkpoints && l.optimiser.optlog);
  EXPECT_EQ(l.resources.memoryModel, 1);
  EXPECT_TRUE(l.archive.directScf);
}

}  // namespace
