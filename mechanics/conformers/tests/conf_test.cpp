// Conformer program pieces: keywords, rotors, random numbers and seeds, sector labels and the
// Boltzmann populations.
#include "conf_align.h"
#include "conf_files.h"
#include "conf_graph.h"
#include "conf_job.h"
#include "conf_profile.h"
#include "conf_proparc.h"
#include "conf_prune.h"
#include "conf_search.h"
#include "conf_stereo.h"
#include "conf_store.h"
#include "conf_subjob.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"

using qv::io::PropDict;

using namespace qv;
using qv::conformers::absolutePath;
using qv::conformers::addBond;
using qv::conformers::addKeywords;
using qv::conformers::AlignCentre;
using qv::conformers::alignCentreSets;
using qv::conformers::AlignEntry;
using qv::conformers::AlignOutcome;
using qv::conformers::AlignWork;
using qv::conformers::analyzePopulation;
using qv::conformers::appendAtom;
using qv::conformers::ArchiveExtras;
using qv::conformers::assignChirality;
using qv::conformers::atomAlignDistance;
using qv::conformers::atomChirality;
using qv::conformers::atomDistance;
using qv::conformers::binConformers;
using qv::conformers::binSizes;
using qv::conformers::bondFoldValue;
using qv::conformers::bondIndex;
using qv::conformers::bondInRing;
using qv::conformers::bondMovers;
using qv::conformers::centreAlignDistance;
using qv::conformers::checkTrialGeometry;
using qv::conformers::chiralityMarks;
using qv::conformers::chooseSearchMethod;
using qv::conformers::clockSeed;
using qv::conformers::clusterConformers;
using qv::conformers::computeConformerDescriptors;
using qv::conformers::ConfAtom;
using qv::conformers::ConfBond;
using qv::conformers::ConfConstraint;
using qv::conformers::ConfJob;
using qv::conformers::Conformer;
using qv::conformers::ConformerList;
using qv::conformers::conformerShape;
using qv::conformers::conformerTorsionDistance;
using qv::conformers::confRandom;
using qv::conformers::ConfRingFlip;
using qv::conformers::copyDirectoryFiles;
using qv::conformers::countFragments;
using qv::conformers::countSatisfiedNoes;
using qv::conformers::deleteBond;
using qv::conformers::dihedral;
using qv::conformers::directoryOfPath;
using qv::conformers::downcaseString;
using qv::conformers::equivalentAtoms;
using qv::conformers::expectedConformerCount;
using qv::conformers::fileNameOfPath;
using qv::conformers::findAlignmentCentres;
using qv::conformers::findBond;
using qv::conformers::findLineStartingWith;
using qv::conformers::findLineStartingWithText;
using qv::conformers::findPyramidalCentres;
using qv::conformers::flipRingCorner;
using qv::conformers::gridGroups;
using qv::conformers::heaviestNeighbour;
using qv::conformers::invertibleNitrogens;
using qv::conformers::invertNitrogen;
using qv::conformers::invertStereocentre;
using qv::conformers::isDuplicateConformer;
using qv::conformers::joinPath;
using qv::conformers::kBitFindBoa;
using qv::conformers::kBitIgnoreWarn;
using qv::conformers::kBitKeepAll;
using qv::conformers::kBitKeepVerbose;
using qv::conformers::kBitNewSys;
using qv::conformers::kBitNoSymmetry;
using qv::conformers::kBitPassNoe;
using qv::conformers::kBitPostSolvent;
using qv::conformers::kBitRotorsFromFile;
using qv::conformers::kBitSkipProp;
using qv::conformers::kBitUsePharm;
using qv::conformers::kCentreBranch;
using qv::conformers::kCentreChain;
using qv::conformers::kCentreRing;
using qv::conformers::kConfFailed;
using qv::conformers::kNoEnergy;
using qv::conformers::kPruneCluster;
using qv::conformers::kPruneWindow;
using qv::conformers::kPruneZeroWindow;
using qv::conformers::labelFunctionalGroups;
using qv::conformers::lineStartsWithText;
using qv::conformers::lineStartsWithWord;
using qv::conformers::makeDirectory;
using qv::conformers::mirrorMolecule;
using qv::conformers::nextLineStartsWith;
using qv::conformers::nextLineStartsWithText;
using qv::conformers::NoeRestraint;
using qv::conformers::parseConfKeywords;
using qv::conformers::parseDefUnits;
using qv::conformers::perceiveRings;
using qv::conformers::placeSubstituents;
using qv::conformers::principalMoments;
using qv::conformers::profileExtrema;
using qv::conformers::profileSchedule;
using qv::conformers::progressPayload;
using qv::conformers::pruneConformers;
using qv::conformers::prunedAtoms;
using qv::conformers::rankNeighbours;
using qv::conformers::readArchiveFile;
using qv::conformers::readConfInput;
using qv::conformers::readIsotopeMasses;
using qv::conformers::removeDirectory;
using qv::conformers::removeKeyword;
using qv::conformers::removeKeywords;
using qv::conformers::replaceExtension;
using qv::conformers::ringContainingAtom;
using qv::conformers::ringContainingBond;
using qv::conformers::ringsOfAtom;
using qv::conformers::ringStartingAt;
using qv::conformers::robustMeanStats;
using qv::conformers::rotateAtoms;
using qv::conformers::rotateBondSide;
using qv::conformers::runSubJobProcess;
using qv::conformers::saveConformersInProparc;
using qv::conformers::seedConfRandom;
using qv::conformers::selectRingFlips;
using qv::conformers::selectTorsions;
using qv::conformers::setupFlips;
using qv::conformers::setupNoeGroups;
using qv::conformers::siblingPath;
using qv::conformers::smallestRingOf;
using qv::conformers::subJobArguments;
using qv::conformers::torsionLabel;
using qv::conformers::TrialReference;
using qv::conformers::upcaseString;
using qv::conformers::writeConfInput;

namespace {

std::string gPrinted;
void capture(const char* text) { gPrinted += text; }

struct Printed {
  Printed() {
    gPrinted.clear();
    qv::common::activeRun().output.sink = &capture;
  }
  ~Printed() { qv::common::activeRun().output.sink = nullptr; }
};

ConfJob readFixture(const std::string& name) {
  ConfJob job;
  job.inputPath = "tests/data/" + name + ".input";
  Printed p;
  EXPECT_EQ(readConfInput(job, "tests/data"), 1) << name << gPrinted;
  return job;
}

}  // namespace

TEST(ConfPopulation, TwoConformersOneRtApart) {
  ConfJob job;
  job.printLevel = 2;
  job.energyUnits = 0;
  Printed p;
  const double c = analyzePopulation(job, {-3.0, -3.0 + 0.59613});
  EXPECT_NEAR(c, 0.26894 * 0.59613, 1e-5);  // 0.1603 kcal/mol
  EXPECT_NE(gPrinted.find("   1  73.106 %"), std::string::npos) << gPrinted;
  EXPECT_NE(gPrinted.find("   2  26.894 %"), std::string::npos) << gPrinted;
  EXPECT_NE(gPrinted.find(" 26.894% not in most favorable conformer."), std::string::npos) << gPrinted;
}

TEST(ConfPopulation, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<double> energies;
    int units, level;
    const char* line;  // a line the report must hold
    const char* absent;
  };
  const Case cases[] = {
      {"one conformer", {-7.5}, 0, 2, " 0.000000 kcal \n", nullptr},
      {"removed entries are skipped", {0.0, -2.0, 0.0, -2.0 + 0.59613}, 0, 2, "   2  26.894 %", "   3 "},
      {"nothing left", {0.0, 0.0}, 0, 2, " 100.000% not in most favorable conformer.", nullptr},
      {"default units", {-3.0, -3.0 + 0.59613}, 1, 0, " 0.670", "Analyzing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfJob job;
    job.energyUnits = c.units;
    job.printLevel = c.level;
    Printed p;
    analyzePopulation(job, c.energies);
    EXPECT_NE(gPrinted.find(c.line), std::string::npos) << gPrinted;
    if (c.absent) {
      EXPECT_EQ(gPrinted.find(c.absent), std::string::npos) << gPrinted;
    }
  }
}

TEST(ConfReports, TorsionSectorLabels) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "c "},  {14.9, "c "}, {15.01, "c+"}, {-14.99, "c "}, {-15.1, "c-"},
      {60, "g+"},   {-60, "g-"},  {90, "p+"},    {-120, "l-"},   {150, "t+"},
      {-150, "t-"}, {179, "t "},  {-179, "t "},  {200, "t+"},    {-200, "t+"},
  };
  for (const auto& [deg, label] : cases) {
    char text[3];
    torsionLabel(text, deg * std::numbers::pi / 180);
    EXPECT_STREQ(text, label) << deg;
  }
}

TEST(ConfRandom, SeedRepeatsAndValuesStayInRange) {
  seedConfRandom(12345u);
  std::vector<double> a;
  for (int i = 0; i < 1000; ++i) a.push_back(confRandom());
  seedConfRandom(12345u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(confRandom(), a[i]);
  for (double v : a) {
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
  seedConfRandom(12346u);
  EXPECT_NE(confRandom(), a[0]);
  // Fixed values: the generator is our own, so a seed gives the same numbers on every build.
  seedConfRandom(1u);
  EXPECT_EQ(confRandom(), 0.16406048538017726);
  EXPECT_EQ(confRandom(), 0.92357080158580196);
}

TEST(ConfRandom, ClockSeedIsNeverNegative) {
  const std::int64_t times[] = {0, 1, 255, 1766000000, 2147483647LL, 4294967295LL, 1LL << 40};
  for (std::int64_t t : times) EXPECT_GE(clockSeed(t), 0) << t;
  // t = 2^31: t & 255 = 0 and t << 31 = 0 (mod 2^32), so the sum is 2^31, the most negative
  // 32-bit value, whose magnitude does not exist: it maps to the largest.
  EXPECT_EQ(clockSeed(2147483648LL), INT32_MAX);
  // t = 1: 1 + 2^20 + 2^31 wraps to -2146435071.
  EXPECT_EQ(clockSeed(1), 2146435071);
}

TEST(ConfKeywords, OptionsAndBlanking) {
  struct Case {
    const char* text;
    int status;
    const char* kept;     // must stay in the text
    const char* blanked;  // must be gone from the text
  };
  const Case cases[] = {
      {"CONFANAL MAXCONFS=50 MMFF94", 0, "MMFF94", "MAXCONFS"},
      {"SCONFANAL WINDOW=4 CONFSEED=9", 0, "SCONFANAL", "WINDOW"},
      {"CONFANAL # MAXCONFS=50", 0, "MAXCONFS=50", nullptr},
      {"NAMEPREF=../x CONFANAL", 1, nullptr, nullptr},
      {"NAMEPREF=/tmp/x CONFANAL", 1, nullptr, nullptr},
      {"NAMEPREF= CONFANAL", 1, nullptr, nullptr},
      {"NAMEPREF=.. CONFANAL", 1, nullptr, nullptr},
      {"NAMEPREF=Q CONFANAL", 0, "CONFANAL", "NAMEPREF"},
      {"PRUNEMETHOD=X", 1, nullptr, nullptr},
      {"CONF_SELECTION_RULE=trim", 0, nullptr, "CONF_SELECTION_RULE"},
      {"CONF_SELECTION_RULE=WHAT", 1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConfJob job;
    std::string text = c.text;
    Printed p;
    EXPECT_EQ(parseConfKeywords(job, text), c.status);
    if (c.status == 1) {
      EXPECT_NE(gPrinted.find(" Bad value for '"), std::string::npos) << gPrinted;
    }
    if (c.kept) {
      EXPECT_NE(text.find(c.kept), std::string::npos) << text;
    }
    if (c.blanked) {
      EXPECT_EQ(text.find(c.blanked), std::string::npos) << text;
    }
  }
  ConfJob job;
  std::string text =
      "CONFANAL MAXCONFS=50 WINDOW=4 CONFSEED=-1 SEARCHMETHOD=MC NAMEPREF=Q CONF_SELECTION_RULE=trim";
  ASSERT_EQ(parseConfKeywords(job, text), 0);
  EXPECT_EQ(job.maxConfs, 50);
  EXPECT_EQ(job.window, 4.0);
  EXPECT_EQ(job.seed, -1);
  EXPECT_EQ(job.method, 2);
  EXPECT_EQ(job.namePrefix, "Q");
  EXPECT_EQ(job.selectionRule, 4);
  // The re-pruning word carries method, measure and tolerance, and undoes an earlier KEEPALL.
  ConfJob reprune;
  text = "KEEPALL REPRUNECONFS=11,15,0.2 FINDBOA";
  ASSERT_EQ(parseConfKeywords(reprune, text), 0);
  EXPECT_EQ(reprune.pruneMethod, 11);
  EXPECT_EQ(reprune.distanceMeasure, 15);
  EXPECT_EQ(reprune.pruneTol, 0.2);
  EXPECT_EQ(reprune.method, 5);
  EXPECT_FALSE(reprune.optionBits & kBitKeepAll);
  EXPECT_TRUE(reprune.optionBits & kBitFindBoa);
  ConfJob freq;  // FREQ is taken out of the search and remembered where it stood
  text = "CONFANAL MMFF94 FREQ WINDOW=3";
  ASSERT_EQ(parseConfKeywords(freq, text), 0);
  EXPECT_EQ(freq.freqPosition, 16);
  EXPECT_EQ(text.find("FREQ"), std::string::npos) << text;
  ConfJob boa;  // FINDBOA widens only a window that was not given
  text = "WINDOW=3 FINDBOA";
  ASSERT_EQ(parseConfKeywords(boa, text), 0);
  EXPECT_EQ(boa.window, 3.0);
  ConfJob wide;
  text = "FINDBOA DISTANCEMEASURE=2 PRUNETOL=0.5";
  ASSERT_EQ(parseConfKeywords(wide, text), 0);
  EXPECT_EQ(wide.window, 15.0);
  EXPECT_EQ(wide.distanceMeasure, 2);
  EXPECT_EQ(wide.pruneTol, 0.5);
}

TEST(ConfRotors, MethodAndExpectedCountFromFolds) {
  struct Case {
    int rotors, folds, method;
    double expected;
  };
  const Case cases[] = {{3, 3, 1, 27}, {10, 3, 2, 900}, {1, 3, 1, 3}};
  for (const Case& c : cases) {
    ConfJob job;
    for (int i = 0; i < c.rotors; ++i) {
      job.bonds.push_back({i, i + 1, c.folds, 1});
      job.rotors.push_back(i);
    }
    const int m = chooseSearchMethod(job);
    EXPECT_EQ(m, c.method) << c.rotors;
    EXPECT_EQ(expectedConformerCount(job, m), c.expected) << c.rotors;
  }
}

// Rotatable bonds and ring bonds against RDKit 2022.09.3 (CalcNumRotatableBonds strict, RingInfo),
// tests/reference/conformers/make_rotor_reference.py. Where the counts differ the default rule
// searches rotors that turn only hydrogens (C-OH, C-NH2), which RDKit does not count, and never
// turns a nitro group, which RDKit does.
TEST(ConfRotors, SelectionMatchesRdkitWhereTheRulesAgree) {
  struct Case {
    const char* name;
    int rdkit, ringBonds;
    int ours = -1;  // where the rules differ
  };
  const Case cases[] = {
      {"butane", 1, 0},         {"pentane", 2, 0},           {"dimethoxyethane", 3, 0},
      {"cyclohexane", 0, 6},    {"methylcyclohexane", 0, 6}, {"undecane", 8, 0},
      {"ibuprofen", 4, 6},      {"propionitrile", 0, 0},     {"butylbenzene", 3, 6},
      {"ethanol", 0, 0, 1},     {"biphenyl", 1, 12},         {"methylacetamide", 0, 0},
      {"methylacetate", 0, 0},  {"tertbutylbenzene", 0, 6},  {"toluene", 0, 6},
      {"cyclopentane", 0, 5},   {"benzene", 0, 6},           {"ethylamine", 0, 0, 1},
      {"nitroethane", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfJob job = readFixture(c.name);
    ASSERT_EQ(selectTorsions(job), 1);
    EXPECT_EQ(static_cast<int>(job.rotors.size()), c.ours >= 0 ? c.ours : c.rdkit);
    int ring = 0;
    for (int b = 0; b < static_cast<int>(job.bonds.size()); ++b) ring += bondInRing(job, b);
    EXPECT_EQ(ring, c.ringBonds);
  }
}

// Fold values of single bonds under the selection rules: amides from rule 1, esters at rule 4,
// hydrogen-only rotors up to rule 0, symmetric rotors (tert-butyl) and methyl ends never.
TEST(ConfRotors, FoldValuesUnderTheSelectionRules) {
  struct Case {
    const char* name;
    int rule, a, b, fold;
  };
  const Case cases[] = {
      {"butane", 0, 1, 2, 3},          {"butane", 0, 0, 1, 0},           {"ethanol", 0, 1, 2, 3},
      {"ethanol", 1, 1, 2, 0},         {"methylacetamide", 0, 1, 2, 0},  {"methylacetamide", 1, 1, 2, 2},
      {"methylacetamide", 1, 0, 1, 0}, {"methylacetate", 0, 1, 2, 0},    {"methylacetate", 3, 1, 2, 0},
      {"methylacetate", 4, 1, 2, 3},   {"tertbutylbenzene", 0, 1, 4, 0}, {"toluene", 0, 0, 1, 0},
      {"ethylamine", 0, 1, 2, 3},      {"ethylamine", 1, 1, 2, 0},       {"nitroethane", 0, 1, 2, 0},
      {"ibuprofen", 0, 3, 4, 3},       {"propionitrile", 0, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " rule " << c.rule << " bond " << c.a << "-" << c.b);
    ConfJob job = readFixture(c.name);
    job.selectionRule = c.rule;
    ASSERT_EQ(selectTorsions(job), 1);
    int fold = -1;
    for (const ConfBond& b : job.bonds)
      if ((b.a == c.a && b.b == c.b) || (b.a == c.b && b.b == c.a)) fold = b.folds;
    EXPECT_EQ(fold, c.fold);
  }
  // tert-butylbenzene's ring bond is a candidate of fold 3 before its symmetric rotor is dropped.
  ConfJob job = readFixture("tertbutylbenzene");
  for (int b = 0; b < static_cast<int>(job.bonds.size()); ++b)
    if (job.bonds[b].a == 1 && job.bonds[b].b == 4) {
      EXPECT_EQ(bondFoldValue(job, b), 3);
    }
}

// A three-coordinate end without multiple bonds has three positions when pyramidal and two when
// planar: H2N-NH2 with both nitrogens flat or both bent.
TEST(ConfRotors, PlanarAndPyramidalEnds) {
  for (double lift : {0.0, 0.4}) {
    SCOPED_TRACE(lift);
    ConfJob job;
    job.atoms = {{7, 0, 0, 0, "", 0, 0, 0}, {7, 0, 0, 0, "", 1.4, 0, 0}};
    const double c = std::cos(2.0944), s = std::sin(2.0944);
    for (int end = 0; end < 2; ++end) {
      const double x0 = end == 0 ? 0 : 1.4, dir = end == 0 ? 1 : -1;
      for (double sign : {1.0, -1.0}) job.atoms.push_back({1, 0, 0, 0, "", x0 + dir * c, sign * s, lift});
    }
    job.bonds = {{0, 1, 0, 1}, {0, 2, 0, 1}, {0, 3, 0, 1}, {1, 4, 0, 1}, {1, 5, 0, 1}};
    EXPECT_EQ(bondFoldValue(job, 0), lift > 0 ? 3 : 2);
  }
}

// The labels that the trimmed rules read, given outward along chains.
TEST(ConfRotors, FunctionalGroupLabels) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> labels;
  };
  const Case cases[] = {
      {"butane", {{0, "Me"}, {1, "Et"}, {2, "Et"}, {3, "Me"}, {4, "Ht"}}},
      {"pentane", {{1, "Et"}, {2, ""}, {3, "Et"}}},
      {"undecane", {{1, "Et"}, {2, "Cnl"}, {5, "Cnl"}, {7, "Cnl"}, {8, ""}, {9, "Et"}}},
      {"methylacetate", {{0, "Me"}, {1, "OMe"}, {4, "=O"}}},
      {"ethanol", {{2, "OH"}, {1, "Et"}}},
      {"ibuprofen", {{12, "COOH"}, {13, "=O"}, {14, "OH"}}},
      {"tertbutylbenzene", {{1, "tBut"}}},
      {"ethylamine", {{2, "NH2"}}},
      {"nitroethane", {{2, "Npl"}, {3, "=O"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfJob job = readFixture(c.name);
    const std::vector<std::string> labels = labelFunctionalGroups(job);
    for (const auto& [atom, label] : c.labels) EXPECT_EQ(labels[atom], label) << atom;
  }
}

TEST(ConfGeometry, TurningABondSetsItsDihedralAndKeepsTheRest) {
  ConfJob job = readFixture("pentane");
  ASSERT_EQ(selectTorsions(job), 1);
  std::vector<double> xyz;
  for (const ConfAtom& a : job.atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z});
  const double d1 = dihedral(xyz, 0, 1, 2, 3), d2 = dihedral(xyz, 1, 2, 3, 4);
  const std::vector<int> movers = bondMovers(job, 1, 2);
  std::vector<double> turned = xyz;
  rotateAtoms(turned, 1, 2, movers, 2 * std::numbers::pi / 3);
  EXPECT_NEAR(
      std::remainder(dihedral(turned, 0, 1, 2, 3) - d1 - 2 * std::numbers::pi / 3, 2 * std::numbers::pi), 0,
      1e-9);
  EXPECT_NEAR(dihedral(turned, 1, 2, 3, 4), d2, 1e-9);
  // Bond lengths are kept.
  for (const ConfBond& b : job.bonds) {
    auto len = [&](const std::vector<double>& x) {
      return std::hypot(x[3 * b.a] - x[3 * b.b], x[3 * b.a + 1] - x[3 * b.b + 1],
                        x[3 * b.a + 2] - x[3 * b.b + 2]);
    };
    EXPECT_NEAR(len(turned), len(xyz), 1e-9);
  }
}

TEST(ConfList, WindowDuplicatesAndStrictOrder) {
  ConfJob job = readFixture("butane");
  job.window = 1.0;
  job.maxConfs = 2;
  std::vector<double> xyz;
  for (const ConfAtom& a : job.atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z});
  std::vector<double> mirrored = xyz;
  for (std::size_t i = 0; i < mirrored.size(); i += 3) mirrored[i] = -mirrored[i];
  std::vector<double> stretched = xyz;
  for (double& v : stretched) v *= 1.2;
  ConformerList list(job);
  const int limit = 0 / 4 + 4 * 2 + 2;  // MAXITER / 4 + 4 MAXCONFS + 2
  EXPECT_EQ(list.offer(xyz, -3.0), limit);
  EXPECT_EQ(list.offer(mirrored, -3.001), -3);  // its mirror image: the lower one stays
  EXPECT_EQ(list.offer(stretched, -1.5), -2);   // outside the window
  EXPECT_EQ(list.offer(stretched, -2.5), limit);
  std::vector<double> turned = xyz;  // the central bond turned: other torsions
  rotateAtoms(turned, 1, 2, bondMovers(job, 1, 2), 2 * std::numbers::pi / 3);
  EXPECT_EQ(list.offer(turned, -2.2), limit);  // another conformer, until the final pass
                                               // clusters down to the kept maximum
  EXPECT_EQ(list.entries().size(), 3u);
  pruneConformers(job, list, kPruneCluster | kPruneWindow, {}, {});
  list.finish();
  // The stretched copy has the torsions of the lowest: of that closest pair the higher goes, and
  // the turned conformer stays although its energy is higher.
  ASSERT_EQ(list.entries().size(), 2u);
  EXPECT_EQ(list.entries()[0].energy, -3.001);
  EXPECT_EQ(list.entries()[1].energy, -2.2);
}

TEST(ConfProparc, RobustMeanStats) {
  double mean = -1, sigma = -1, robust = -1, outliers = -1;
  robustMeanStats({100, 100, 100, 100, 160}, &mean, &sigma, &robust, &outliers);
  EXPECT_DOUBLE_EQ(mean, 112);
  EXPECT_DOUBLE_EQ(sigma, 24);
  EXPECT_DOUBLE_EQ(robust, 112);
  EXPECT_EQ(outliers, 0);
  std::vector<double> many(20, 10.0);
  many.push_back(1000);  // 3 sigma from a mean pulled up by it, still outside
  robustMeanStats(many, &mean, &sigma, &robust, &outliers);
  EXPECT_EQ(outliers, 1);
  EXPECT_DOUBLE_EQ(robust, 10);
  robustMeanStats({}, &mean, &sigma, &robust, &outliers);
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(outliers, 0);
}

// Ethanol, atoms C C O H H H H H H (the hydrogens on C1, C1, C1, C2, C2, O).
TEST(ConfProparc, HydrogensLeftOutByMode) {
  ConfJob job = readFixture("ethanol");
  const std::vector<double> mode1 = {3, 2, 0, -1, -1, -1, -2, -2, 0};
  const std::vector<double> mode2 = {3, 2, 1, -1, -1, -1, -2, -2, -3};
  const std::vector<double> none = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(prunedAtoms(job, 1), mode1);
  EXPECT_EQ(prunedAtoms(job, 2), mode2);
  EXPECT_EQ(prunedAtoms(job, 0), none);
}

TEST(ConfProparc, PolarAreaCountsOxygenAndItsHydrogen) {
  ConfJob job = readFixture("ethanol");
  std::vector<double> xyz;
  for (const ConfAtom& a : job.atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z});
  double v = 0, a = 0, p = 0;
  ASSERT_EQ(conformerShape(job, xyz, v, a, p), 1);
  EXPECT_GT(v, 0);
  EXPECT_GT(a, p);
  // The hydroxyl hydrogen counts: read as a carbon sphere it would not (and it is larger).
  ConfJob noH = job;
  noH.atoms[8].element = 6;
  double v2 = 0, a2 = 0, p2 = 0;
  ASSERT_EQ(conformerShape(noH, xyz, v2, a2, p2), 1);
  EXPECT_LT(p2, p);
}

TEST(ConfProparc, ShapeOfDrugMoleculesWithTheBuiltInRadii) {
  // Volumes by ray integral and areas by freesasa (Lee-Richards) with each element's own radius:
  // tests/reference/conformers/make_shape_reference.py.
  std::ifstream in("tests/data/shape_reference.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int molecules = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream head(line);
    std::string name;
    int natoms = 0, nbonds = 0;
    double volume = 0, area = 0, polar = 0;
    head >> name >> natoms >> nbonds >> volume >> area >> polar;
    ConfJob job;
    std::vector<double> xyz;
    for (int i = 0; i < natoms && std::getline(in, line); ++i) {
      std::istringstream r(line);
      ConfAtom a;
      r >> a.element >> a.x >> a.y >> a.z;
      job.atoms.push_back(a);
      xyz.insert(xyz.end(), {a.x, a.y, a.z});
    }
    for (int i = 0; i < nbonds && std::getline(in, line); ++i) {
      std::istringstream r(line);
      ConfBond b;
      r >> b.a >> b.b;
      job.bonds.push_back(b);
    }
    SCOPED_TRACE(name);
    double v = 0, a = 0, p = 0;
    ASSERT_EQ(conformerShape(job, xyz, v, a, p), 1);
    EXPECT_NEAR(v, volume, 1e-5 * volume);
    EXPECT_NEAR(a, area, 1e-4 * area);
    EXPECT_NEAR(p, polar, 1e-4 * area);
    ++molecules;
  }
  EXPECT_GT(molecules, 0);
}

TEST(ConfProfile, PointOrderOfEachMethod) {
  std::string error;
  // One constraint in 4 steps: 5 points whatever the method.
  EXPECT_EQ(profileSchedule({4}, 2, error).size(), 5u);
  // SEQ: 1 + 2 + 3 points, the first constraint driven to its end before the second moves.
  const std::vector<std::vector<int>> seq = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
  EXPECT_EQ(profileSchedule({2, 3}, 0, error), seq);
  // GRID: 3 x 4 points, row by row in alternating direction.
  const std::vector<std::vector<int>> grid = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1},
                                              {0, 2}, {1, 2}, {2, 2}, {2, 3}, {1, 3}, {0, 3}};
  EXPECT_EQ(profileSchedule({2, 3}, 1, error), grid);
  // TOGETHER needs equal steps.
  error.clear();
  EXPECT_TRUE(profileSchedule({2, 3}, 2, error).empty());
  EXPECT_EQ(error, " Invalid step value for constraints");
  const std::vector<std::vector<int>> together = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_EQ(profileSchedule({2, 2}, 2, error), together);
  error.clear();
  EXPECT_TRUE(profileSchedule({2, 2, 2}, 1, error).empty());
  EXPECT_EQ(error, " Only 2-D surfaces can (currently) be generated (c)");
  EXPECT_TRUE(profileSchedule({}, 0, error).empty());
  EXPECT_EQ(error, " No Dynamic Constraints Found");
}

// GRID over more than two constraints, allowed by IGNORE_WARN: constraints of equal steps move
// together as one axis; anything but two such groups is refused.
TEST(ConfProfile, AGridOfMoreConstraintsMovesGroupsOfEqualStepsTogether) {
  std::string error;
  EXPECT_EQ(gridGroups({2, 1, 2, 1}), (std::vector<int>{1, 2, 1, 2}));
  const std::vector<std::vector<int>> grid = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2},
                                              {2, 1, 2}, {1, 1, 1}, {0, 1, 0}};
  EXPECT_EQ(profileSchedule({2, 1, 2}, 1, error, true), grid);
  struct Refused {
    std::vector<int> steps;
    const char* error;
  };
  const Refused refused[] = {{{2, 1, 3}, " Only 2-D surfaces can (currently) be generated (a)"},
                             {{2, 2, 2}, " Only 2-D surfaces can (currently) be generated. (b)"}};
  for (const Refused& r : refused) {
    error.clear();
    EXPECT_TRUE(profileSchedule(r.steps, 1, error, true).empty());
    EXPECT_EQ(error, r.error);
  }
}

TEST(ConfProfile, MinimumAndMaximumOfAProfile) {
  struct Case {
    std::vector<double> e;
    int minimum, maximum;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 0, 0},         // rising: step 1, no maximum
      {{3, 1, 1, 1, 0.5}, 4, 2},    // a flat run of three counts at its middle; the end is lowest
      {{0, 2, 1, 3, 1, -1}, 5, 3},  // the last of two peaks
      {{2, 1, 2}, 1, 0},
  };
  for (const Case& c : cases) {
    int m = -1, t = -1;
    profileExtrema(c.e, m, t);
    EXPECT_EQ(m, c.minimum);
    EXPECT_EQ(t, c.maximum);
  }
}

TEST(ConfSubJob, RunnerExitsMapToResults) {
  // Stand-in runners: shell scripts started directly (they are the program, not a shell command).
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_conf_subjob_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* body;
    int result;
  };
  const Case cases[] = {{"exit 0", 0},   {"exit 13", -33},    {"exit 2", -33},
                        {"exit 1", -10}, {"kill -9 $$", -10}, {"exit 127", -10}};
  int k = 0;
  for (const Case& c : cases) {
    const std::filesystem::path runner = dir / ("runner" + std::to_string(k++));
    std::ofstream(runner) << "#!/bin/sh\n" << c.body << "\n";
    std::filesystem::permissions(runner, std::filesystem::perms::owner_all);
    Printed p;
    EXPECT_EQ(runSubJobProcess({runner.string(), "tempMol"}), c.result) << c.body;
  }
  EXPECT_EQ(runSubJobProcess({(dir / "missing").string()}), -10);
  // Arguments reach the runner as they are: no shell reads them.
  const std::filesystem::path echo = dir / "echo";
  const std::filesystem::path seen = dir / "seen";
  std::ofstream(echo) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << seen.string()
                      << "'\n";
  std::filesystem::permissions(echo, std::filesystem::perms::owner_all);
  const std::string odd = "a b'c\"$(touch " + (dir / "pwned").string() + ")";
  ASSERT_EQ(runSubJobProcess({echo.string(), odd, "-d", "Step 1 of 2"}), 0);
  std::ifstream in(seen);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  std::getline(in, third);
  EXPECT_EQ(first, odd);
  EXPECT_EQ(third, "Step 1 of 2");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  std::filesystem::remove_all(dir);
}

TEST(ConfSubJob, CommandLineAndProgressPayload) {
  const std::vector<std::string> full = {"/x/Stepwell", "/j/tempMol",  "-h", "K1",
                                         "-d",          "Step 2 of 9", "-r", "P4"};
  EXPECT_EQ(subJobArguments("/x", "/j/tempMol", "K1", true, "Step 2 of 9", "P4"), full);
  const std::vector<std::string> bare = {"/x/Stepwell", "/j/tempMol", "-d", ""};
  EXPECT_EQ(subJobArguments("/x", "/j/tempMol", "K1", false, "", ""), bare);
  // A 40-character key becomes exactly 62 characters before DESC2 (never 65).
  const std::string key(40, 'k');
  const std::string payload = progressPayload(key, "Step 3 of 7");
  EXPECT_EQ(payload.find("DESC2=\""), 62u);
  EXPECT_EQ(payload.substr(0, 60), key + ":0000:0000:0000:0000");
  EXPECT_EQ(payload.substr(62), "DESC2=\"Step 3 of 7\"\n");
  const std::string longKey(70, 'k');
  EXPECT_EQ(progressPayload(longKey, "x").find("DESC2="), 70u);
}

// Ring corners chosen to flip: the lowest ring atom and the one opposite it in a saturated
// six-ring (flipped together as one pair), nothing in five-rings, aromatic rings or fused rings.
TEST(ConfRings, FlippableCornersAndTheirPairs) {
  struct Case {
    const char* name;
    std::vector<int> corners;  // atoms with flip value 3
    int flips;                 // flips after pairing
  };
  const Case cases[] = {
      {"cyclohexane", {0, 3}, 1}, {"methylcyclohexane", {1, 4}, 1}, {"butane", {}, 0},  {"ibuprofen", {}, 0},
      {"biphenyl", {}, 0},        {"cyclopentane", {}, 0},          {"benzene", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfJob job = readFixture(c.name);
    ASSERT_EQ(perceiveRings(job), 1);
    const std::vector<int> flip = selectRingFlips(job);
    std::vector<int> corners;
    for (int i = 0; i < static_cast<int>(flip.size()); ++i)
      if (flip[i]) {
        EXPECT_EQ(flip[i], 3);
        corners.push_back(i);
      }
    EXPECT_EQ(corners, c.corners);
    ASSERT_EQ(setupFlips(job, flip), 1);
    EXPECT_EQ(static_cast<int>(job.flips.size()), c.flips);
    if (c.flips == 1) {
      EXPECT_GE(job.ringEntries[job.flips[0]].paired, 0);
      EXPECT_EQ(expectedConformerCount(job, 1), 2);
    }
  }
}

// A corner flip mirrors the corner through the plane of its ring neighbours: its ring torsion
// changes sign, bonds keep their lengths, the corner's handedness stays, and flipping twice
// returns it. A ring that cannot open its angles is left as it was.
TEST(ConfRings, CornerFlipMirrorsTheCornerAndKeepsBonds) {
  ConfJob job = readFixture("methylcyclohexane");
  ASSERT_EQ(perceiveRings(job), 1);
  ASSERT_EQ(setupFlips(job, selectRingFlips(job)), 1);
  const ConfRingFlip& ring = job.ringEntries[job.flips[0]];
  const std::vector<int>& r = ring.atoms;
  std::vector<double> xyz;
  for (const ConfAtom& a : job.atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z});
  const std::vector<int> marks = chiralityMarks(job, xyz);
  std::vector<double> flipped = xyz;
  ASSERT_EQ(flipRingCorner(job, flipped, ring), 1);
  EXPECT_NEAR(dihedral(flipped, r[4], r[1], r[5], r[0]), -dihedral(xyz, r[4], r[1], r[5], r[0]), 1e-9);
  EXPECT_EQ(chiralityMarks(job, flipped), marks);
  for (const ConfBond& b : job.bonds) {
    auto len = [&](const std::vector<double>& x) {
      return std::hypot(x[3 * b.a] - x[3 * b.b], x[3 * b.a + 1] - x[3 * b.b + 1],
                        x[3 * b.a + 2] - x[3 * b.b + 2]);
    };
    EXPECT_NEAR(len(flipped), len(xyz), 1e-9) << b.a << "-" << b.b;
  }
  // The relaxed substituents of the neighbouring corner sit at +-120 degrees to the ring.
  const ConfRingFlip& next = job.ringEntries[ringStartingAt(job, r[5])];
  for (const ConfBond& b : job.bonds) {
    const int a = next.atoms[0];
    const int s = b.a == a ? b.b : b.b == a ? b.a : -1;
    if (s < 0 || s == next.atoms[1] || s == next.atoms.back()) continue;
    EXPECT_NEAR(std::fabs(dihedral(flipped, next.atoms[1], next.atoms.back(), a, s)), 2.0944, 0.01);
  }
  // Put on the line of its ring neighbours, the corner has no side to be mirrored to.
  std::vector<double> flat = xyz;
  for (int k = 0; k < 3; ++k) flat[3 * r[0] + k] = 0.5 * (xyz[3 * r[1] + k] + xyz[3 * r[5] + k]);
  const std::vector<double> before = flat;
  EXPECT_EQ(flipRingCorner(job, flat, ring), 0);
  EXPECT_EQ(flat, before);
}

// Rings each atom starts: its own smallest ring, and in fused systems a rotated copy of the
// other ring, so that a bridgehead counts two rings; a ring of every atom is no ring entry.
TEST(ConfRings, RingEntriesOfFusedAndBareRings) {
  ConfJob decalin;  // two fused six-rings of carbons, bridgeheads 0 and 5
  for (int i = 0; i < 10; ++i) decalin.atoms.push_back({6, 0, 0, 0, "", 0, 0, 0});
  const int bonds[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0},
                          {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 0}};
  for (const auto& b : bonds) decalin.bonds.push_back({b[0], b[1], 0, 1});
  decalin.atoms.push_back({1, 0, 0, 0, "", 0, 0, 0});  // one hydrogen so no ring holds every atom
  decalin.bonds.push_back({1, 10, 0, 1});
  ASSERT_EQ(perceiveRings(decalin), 1);
  int kept[3];
  EXPECT_EQ(ringsOfAtom(decalin, 0, kept), 2);
  EXPECT_EQ(ringsOfAtom(decalin, 5, kept), 2);
  EXPECT_EQ(ringsOfAtom(decalin, 2, kept), 1);
  EXPECT_EQ(decalin.ringEntries[kept[0]].atoms.size(), 6u);
  const std::vector<int> flip = selectRingFlips(decalin);
  EXPECT_EQ(flip[0], 0);
  EXPECT_EQ(flip[5], 0);

  ConfJob bare;  // a carbon six-ring alone
  for (int i = 0; i < 6; ++i) {
    bare.atoms.push_back({6, 0, 0, 0, "", 0, 0, 0});
    bare.bonds.push_back({i, (i + 1) % 6, 0, 1});
  }
  ASSERT_EQ(perceiveRings(bare), 1);
  EXPECT_TRUE(bare.ringEntries.empty());
  // A flip asked for an atom outside every ring fails the set-up.
  EXPECT_EQ(setupFlips(bare, {3, 0, 0, 0, 0, 0}), kConfFailed);
}

namespace {

std::vector<double> coordinates(const ConfJob& job) {
  std::vector<double> xyz;
  for (const ConfAtom& a : job.atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z});
  return xyz;
}

std::vector<double> turnedBond(const ConfJob& job, int a, int b, double degrees) {
  std::vector<double> xyz = coordinates(job);
  rotateAtoms(xyz, a, b, bondMovers(job, a, b), degrees * std::numbers::pi / 180);
  return xyz;
}

}  // namespace

TEST(ConfPrune, DuplicateTestByEnergyAndTorsions) {
  const ConfJob job = readFixture("butane");
  const std::vector<double> start = coordinates(job);
  std::vector<double> mirror = start;
  for (std::size_t i = 0; i < mirror.size(); i += 3) mirror[i] = -mirror[i];
  const std::vector<double> turned = turnedBond(job, 1, 2, 120), nudged = turnedBond(job, 1, 2, 3);
  struct Case {
    const char* what;
    const std::vector<double>& other;
    double eA, eB;
    int same;
  };
  const Case cases[] = {
      {"energies within 1e-6, shapes apart", turned, 10.0, 10.0000005, 1},
      {"energies 0.3 apart, same shape", start, 10.0, 10.3, 0},
      {"mirror image", mirror, 10.0, 10.1, 1},
      {"turned by 120 degrees", turned, 10.0, 10.1, 0},
      {"turned by 3 degrees", nudged, 10.0, 10.1, 1},
      {"no energy", start, kNoEnergy, kNoEnergy, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isDuplicateConformer(job, start, c.other, c.eA, c.eB), c.same) << c.what;
  EXPECT_NEAR(conformerTorsionDistance(job, start, turned), 2 * std::numbers::pi / 3, 1e-9);
  EXPECT_NEAR(conformerTorsionDistance(job, start, mirror), 0, 1e-12);
  ConfJob diatomic;  // no bond has atoms beyond it
  diatomic.atoms = {{6, 0, 0, 0, "", 0, 0, 0}, {8, 0, 0, 0, "", 1.1, 0, 0}};
  diatomic.bonds = {{0, 1, 0, 2}};
  EXPECT_EQ(conformerTorsionDistance(diatomic, {0, 0, 0, 1.1, 0, 0}, {0, 0, 0, 0, 1.2, 0}), 0);
}

TEST(ConfPrune, BinSizesOfOneSplit) {
  struct Case {
    int m;
    std::vector<int> sizes;
  };
  const Case cases[] = {{0, {0, 0, 0, 0, 0}},  {3, {1, 1, 1, 0, 0}},  {7, {1, 2, 2, 1, 1}},
                        {10, {2, 2, 2, 2, 2}}, {11, {2, 2, 3, 2, 2}}, {14, {3, 3, 3, 3, 2}}};
  for (const Case& c : cases) EXPECT_EQ(binSizes(c.m), c.sizes) << c.m;
}

// Moments do not change when the molecule moves; the shape descriptor of a sphere-like top is
// near 1 and of a linear chain near 0.
TEST(ConfPrune, MomentsAndDescriptors) {
  const ConfJob job = readFixture("butane");
  std::vector<double> xyz = coordinates(job), moved = xyz;
  for (std::size_t i = 0; i < moved.size(); ++i) moved[i] += 10.0 * (1 + i % 3);
  std::vector<double> masses;
  for (const ConfAtom& a : job.atoms) masses.push_back(a.element == 6 ? 12.0 : 1.008);
  double total = 0, m[3], mm[3];
  principalMoments(static_cast<int>(job.atoms.size()), xyz.data(), masses.data(), total, m);
  principalMoments(static_cast<int>(job.atoms.size()), moved.data(), masses.data(), total, mm);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(mm[k], m[k], 1e-9 * m[2]);
  EXPECT_NEAR(total, 4 * 12.0 + 10 * 1.008, 1e-12);
  EXPECT_LE(m[0], m[1]);
  EXPECT_LE(m[1], m[2]);
  // Charges summing to zero: the dipole length ignores where the molecule stands.
  std::vector<double> charges(job.atoms.size(), 0);
  charges[0] = 0.3;
  charges[3] = -0.3;
  std::vector<Conformer> list(2);
  list[0].xyz = xyz;
  list[1].xyz = moved;
  computeConformerDescriptors(job, list, masses, charges);
  EXPECT_NEAR(list[0].descriptors[2], list[1].descriptors[2], 1e-9);
  EXPECT_NEAR(list[0].descriptors[0], list[1].descriptors[0], 1e-9);
  EXPECT_EQ(list[0].descriptors[1], 0);  // no nitrogen, no oxygen: no polar area
}

// Binning: 375 entries whose descriptors put the triples (3t, 3t + 1, 3t + 2) into one
// third-level bin each. Every bin keeps its lowest (the middle one, the anti form); method 2
// adds the member nearest to it in torsions (the first, also anti); methods 3 and 4 keep all.
TEST(ConfPrune, BinningKeepsTheLowestOfEachBinAndItsNearest) {
  const ConfJob job = readFixture("butane");
  const std::vector<double> anti = coordinates(job), gauche = turnedBond(job, 1, 2, 120);
  Printed p;
  struct Case {
    int method;
    std::vector<int> keptOfTriple;  // positions in a triple that stay
  };
  for (const Case& c : {Case{1, {1}}, Case{2, {0, 1}}, Case{3, {0, 1, 2}}, Case{4, {0, 1, 2}}}) {
    std::vector<Conformer> list(375);
    for (int i = 0; i < 375; ++i) {
      list[i].xyz = i % 3 == 2 ? gauche : anti;
      list[i].energy = (i % 3 == 1 ? 50.0 : 100.0) + 0.001 * i;
      list[i].descriptors[0] = static_cast<double>(i / 75);  // whole bins
      list[i].descriptors[1] = static_cast<double>(i / 15);
      list[i].descriptors[2] = static_cast<double>(i / 3);
    }
    binConformers(job, list, c.method);
    for (int i = 0; i < 375; ++i) {
      const bool keep =
          std::find(c.keptOfTriple.begin(), c.keptOfTriple.end(), i % 3) != c.keptOfTriple.end();
      EXPECT_EQ(list[i].energy != 0, keep) << "method " << c.method << " entry " << i;
    }
  }
  // Three entries fill first-level bins 1 to 3; bins 4 and 5 stay empty.
  gPrinted.clear();
  std::vector<Conformer> three(3);
  for (int i = 0; i < 3; ++i) {
    three[i].xyz = anti;
    three[i].energy = 1.0 + i;
    three[i].descriptors[0] = i;
  }
  binConformers(job, three, 1);
  EXPECT_NE(gPrinted.find("DEBUG:  Bin  3 -- -- :   1  2.000000 -> 2.000000"), std::string::npos) << gPrinted;
  EXPECT_NE(gPrinted.find("DEBUG:  Bin  4 -- -- : -empty-"), std::string::npos);
  for (const Conformer& e : three) EXPECT_NE(e.energy, 0);
}

namespace {

// Butane with its C-C-C-C torsion set to each angle (degrees), energies as given.
std::vector<Conformer> butaneAt(const ConfJob& job,
                                const std::vector<std::pair<double, double>>& torsionAndEnergy) {
  const std::vector<double> start = coordinates(job);
  const double now = dihedral(start, 0, 1, 2, 3) * 180 / std::numbers::pi;
  std::vector<Conformer> list;
  for (const auto& [torsion, energy] : torsionAndEnergy) {
    Conformer c;
    c.xyz = turnedBond(job, 1, 2, torsion - now);
    c.energy = energy;
    list.push_back(std::move(c));
  }
  return list;
}

std::vector<double> liveEnergies(const std::vector<Conformer>& list) {
  std::vector<double> out;
  for (const Conformer& c : list)
    if (c.energy != 0) out.push_back(c.energy);
  return out;
}

}  // namespace

// Cluster analysis over the C-C-C-C torsion of butane (mirror images coincide, so a torsion D
// is as far from E as min(|D - E|, |D + E|)).
TEST(ConfPrune, ClusterAnalysisRemovesOneOfTheClosestPair) {
  ConfJob job = readFixture("butane");
  Printed p;
  // Three pairs 10 degrees apart, the pairs 60 degrees or more from each other.
  const std::vector<std::pair<double, double>> pairs = {{180, 1}, {170, 2}, {110, 4},
                                                        {100, 3}, {40, 5},  {30, 6}};
  struct Case {
    const char* what;
    int method, maxConfs;
    double tolerance;
    std::vector<double> kept;
  };
  const double rad = std::numbers::pi / 180;
  const Case cases[] = {
      {"down to MAXCONFS", 0, 3, 0, {1, 3, 5}},
      {"more than MAXCONFS are needed", 0, 6, 0, {1, 2, 4, 3, 5, 6}},
      {"tolerance 0: one survives", 10, 100, 0, {1}},
      {"tolerance between the pairs", 10, 100, 20 * rad, {1, 3, 5}},
      {"tolerance below every pair", 10, 100, 5 * rad, {1, 2, 4, 3, 5, 6}},
  };
  for (const Case& c : cases) {
    job.pruneMethod = c.method;
    job.maxConfs = c.maxConfs;
    job.pruneTol = c.tolerance;
    std::vector<Conformer> list = butaneAt(job, pairs);
    EXPECT_EQ(clusterConformers(job, list), 0);
    EXPECT_EQ(liveEnergies(list), c.kept) << c.what;
  }
  // Method 11: of the closest pair (100, 95) the lower-energy member goes, because its partner
  // has another neighbour within the tolerance (89) and it has none; entry 0 always stays.
  job.pruneMethod = 11;
  job.pruneTol = 6.3 * rad;
  std::vector<Conformer> list = butaneAt(job, {{180, 9}, {100, 2}, {95, 3}, {89, 4}});
  clusterConformers(job, list);
  EXPECT_EQ(liveEnergies(list), (std::vector<double>{9, 3}));
  list = butaneAt(job, {{100, 9}, {95, 2}});
  clusterConformers(job, list);
  EXPECT_EQ(liveEnergies(list), (std::vector<double>{9}));
  // KEEPALL: methods below 10 leave the list alone.
  job.pruneMethod = 0;
  job.maxConfs = 1;
  job.optionBits |= kBitKeepAll;
  list = butaneAt(job, pairs);
  clusterConformers(job, list);
  EXPECT_EQ(liveEnergies(list).size(), 6u);
}

TEST(ConfPrune, WindowKeepsTheLowestAndEntriesWithoutEnergy) {
  ConfJob job = readFixture("butane");
  Printed p;
  ConformerList list(job);
  for (double e : {3.0, 1.0, kNoEnergy, 2.0}) {
    Conformer c;
    c.xyz = coordinates(job);
    c.energy = e;
    list.prunable().push_back(c);
  }
  EXPECT_EQ(pruneConformers(job, list, kPruneZeroWindow, {}, {}), 1);
  ASSERT_EQ(list.entries().size(), 2u);
  EXPECT_EQ(list.entries()[0].energy, 1.0);
  EXPECT_EQ(list.entries()[1].energy, kNoEnergy);
  EXPECT_NE(gPrinted.find("  Removed 2 molecules outside of energy window.\n"), std::string::npos);
  EXPECT_NE(gPrinted.find("  Keeping 2 conformations.  (4 original)\n"), std::string::npos);
}

TEST(ConfPrune, IsotopeMassesFromTheMassFile) {
  const std::string path = ::testing::TempDir() + "conf_mass_test";
  {
    std::ofstream f(path);
    f << "# test masses\n! comment\n0 1 H 1.00797\n1 1 1.00782503 2 2.01410178 0 1.00794\n"
         "0 6 C 12.011\n1 12 12.0 13 13.00335484 0 12.0107\nnot a record\n";
  }
  struct Case {
    std::vector<int> elements, isotopes;
    std::vector<double> masses;
  };
  const Case cases[] = {
      {{6, 6, 1, 0}, {13, 0, 0, 0}, {13.00335484, 12.011, 1.00797, 0.01}},
      {{6, 1, 1}, {-1, -1, 2}, {12.0107, 1.00794, 2.01410178}},
      {{8}, {0}, {0}},  // an element the file does not give
  };
  for (const Case& c : cases) {
    std::vector<double> masses;
    ASSERT_EQ(readIsotopeMasses(path, c.elements, &c.isotopes, masses), 0);
    EXPECT_EQ(masses, c.masses);
  }
  std::vector<double> masses;
  Printed p;
  const std::vector<int> carbons(5, 6), five = {11, 12, 13, 14, 15};
  EXPECT_EQ(readIsotopeMasses(path, carbons, &five, masses), 1);
  EXPECT_EQ(readIsotopeMasses(path + ".missing", carbons, nullptr, masses), 6);
  EXPECT_NE(gPrinted.find("Too many isotopes values for atom C (6)"), std::string::npos);
  EXPECT_NE(gPrinted.find("Unable to find mass file"), std::string::npos);
  std::remove(path.c_str());
}

// NOE groups: a methyl hydrogen stands for its two partners too; a CH2 hydrogen and a carbon for
// themselves. A restraint between two methyl groups is met when any pair of their hydrogens is
// close enough, even if the two named hydrogens are not.
TEST(ConfNoe, MethylGroupsMeetARestraintByAnyOfTheirHydrogens) {
  ConfJob job = readFixture("butane");
  std::vector<std::vector<int>> hydrogensOf(4);
  for (const ConfBond& b : job.bonds)
    for (int c = 0; c < 4; ++c) {
      if (b.a == c && job.atoms[b.b].element == 1) hydrogensOf[c].push_back(b.b);
      if (b.b == c && job.atoms[b.a].element == 1) hydrogensOf[c].push_back(b.a);
    }
  ASSERT_EQ(hydrogensOf[0].size(), 3u);
  EXPECT_EQ(equivalentAtoms(job, hydrogensOf[0][0]).size(), 2u);
  EXPECT_TRUE(equivalentAtoms(job, hydrogensOf[1][0]).empty());
  EXPECT_TRUE(equivalentAtoms(job, 0).empty());
  const std::vector<double> xyz = coordinates(job);
  auto distance = [&](int i, int j) {
    return std::hypot(xyz[3 * i] - xyz[3 * j], xyz[3 * i + 1] - xyz[3 * j + 1],
                      xyz[3 * i + 2] - xyz[3 * j + 2]);
  };
  // The farthest pair of methyl hydrogens, and the closest.
  int a = -1, b = -1;
  double closest = 1e9;
  for (int i : hydrogensOf[0])
    for (int j : hydrogensOf[3]) {
      closest = std::min(closest, distance(i, j));
      if (a < 0 || distance(i, j) > distance(a, b)) a = i, b = j;
    }
  ASSERT_GT(distance(a, b), closest + 0.1);
  NoeRestraint r;
  r.a = a;
  r.b = b;
  r.lower = r.upper = closest + 0.01;
  job.noes = {r};
  EXPECT_EQ(countSatisfiedNoes(job, xyz), 0);  // without groups only the named pair counts
  setupNoeGroups(job);
  EXPECT_EQ(countSatisfiedNoes(job, xyz), 1);
  job.noes[0].upper = closest - 0.01;
  EXPECT_EQ(countSatisfiedNoes(job, xyz), 0);
}

// Geometry and energy from an archive: bohr to A, hartree to kcal/mol unless a mechanics or
// semi-empirical archive, "D" exponents, the second energy when it is huge, and the stops.
TEST(ConfArchive, GeometryAndEnergyFromAnArchive) {
  ConfJob job;
  job.atoms = {{8, 0, 0, 0, "", 0, 0, 0}, {1, 0, 0, 0, "", 0, 0, 1}};
  const std::string path = ::testing::TempDir() + "conf_archive_test";
  const std::string third32 = "   3   0   0   0   0   1   0  -3 ";
  struct Case {
    const char* what;
    std::string words, geometry, energy;
    int result;
    double expectEnergy, expectX1;
    const char* warning;
  };
  const Case cases[] = {
      {"ab initio", "SCF      HF", "  8 0 0 0\n  1 1.889726878 0 0\n", "-76.0 0.0\n", 1, -76.0 * 627.51, 1.0,
       nullptr},
      {"mechanics", "MECH     MMFF", "  8 0 0 0\n  1 3.779453756 0 0\n", "-4.25D+00 0.0\n", 1, -4.25, 2.0,
       nullptr},
      {"semi-empirical", "SEMI     AM1", "  8 0 0 0\n  1 0 0 0\n", "-57.8 0.0\n", 1, -57.8, 0.0, nullptr},
      {"huge second value", "SCF      HF", "  8 0 0 0\n  1 0 0 0\n", "-76.0 1.0E10\n", 1, 1.0e10 * 627.51,
       0.0, nullptr},
      {"short geometry", "SCF      HF", "  8 0 0 0\n", "-76.0 0.0\n", 0, kNoEnergy, 1.0,
       "Incomplete archive file"},
      {"wrong element", "SCF      HF", "  8 0 0 0\n  6 0 0 0\n", "-76.0 0.0\n", 0, kNoEnergy, 1.0,
       "Atom type in archive:    6 does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream f(path);
      f << "title\nsecond\n"
        << third32 << c.words << "\nGEOMETRY\n"
        << c.geometry << "ENERGY  \n"
        << c.energy;
    }
    std::vector<double> xyz = {0, 0, 0, 1, 0, 0};
    double energy = 0;
    Printed p;
    EXPECT_EQ(readArchiveFile(job, path, xyz, energy), c.result);
    EXPECT_NEAR(energy, c.expectEnergy, 1e-9 * std::fabs(c.expectEnergy));
    EXPECT_NEAR(xyz[3], c.expectX1, 1e-9);
    if (c.warning) {
      EXPECT_NE(gPrinted.find(c.warning), std::string::npos) << gPrinted;
    }
  }
  std::remove(path.c_str());
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0};
  double energy = 0;
  EXPECT_EQ(readArchiveFile(job, path, xyz, energy), 0);  // no archive: nothing moves
  EXPECT_EQ(energy, kNoEnergy);
  EXPECT_EQ(xyz[3], 1.0);
}

// Trials are judged against the first run: collapsed atoms and inverted stereocentres give -4,
// a bond stretched past 1.25 times its first length -5; CH2 and CH3 centres are no stereocentres.
TEST(ConfTrial, GeometryChecksAgainstTheFirstRun) {
  auto mirrored = [](std::vector<double> xyz) {
    for (std::size_t i = 0; i < xyz.size(); i += 3) xyz[i] = -xyz[i];
    return xyz;
  };
  const ConfJob butane = readFixture("butane"), ibuprofen = readFixture("ibuprofen");
  const std::vector<double> b = coordinates(butane), ibu = coordinates(ibuprofen);
  auto stretched = [&](double factor) {  // the first bond's far atom moved out along the bond
    std::vector<double> xyz = b;
    const ConfBond& bond = butane.bonds[0];
    for (int k = 0; k < 3; ++k)
      xyz[3 * bond.b + k] = b[3 * bond.a + k] + factor * (b[3 * bond.b + k] - b[3 * bond.a + k]);
    return xyz;
  };
  std::vector<double> collapsed = b;
  for (int k = 0; k < 3; ++k) collapsed[3 * 5 + k] = collapsed[3 * 4 + k] + (k == 0 ? 0.05 : 0);
  struct Case {
    const char* what;
    const ConfJob& job;
    std::vector<double> xyz;
    int result;
  };
  const Case cases[] = {
      {"two atoms 0.05 A apart", butane, collapsed, -4},
      {"a bond at 1.3 times", butane, stretched(1.3), -5},
      {"a bond at 1.2 times", butane, stretched(1.2), 0},
      {"butane mirrored: only CH2 and CH3 centres", butane, mirrored(b), 0},
      {"ibuprofen mirrored: its stereocentre inverted", ibuprofen, mirrored(ibu), -4},
      {"ibuprofen as it was", ibuprofen, ibu, 0},
  };
  for (const Case& c : cases) {
    TrialReference reference;
    reference.marks = chiralityMarks(c.job, coordinates(c.job));
    ASSERT_EQ(checkTrialGeometry(c.job, coordinates(c.job), reference), 0) << c.what;
    EXPECT_EQ(checkTrialGeometry(c.job, c.xyz, reference), c.result) << c.what;
  }
  // A first run that lands on the mirror image takes it as the reference, with a warning.
  Printed p;
  TrialReference reference;
  reference.marks = chiralityMarks(ibuprofen, ibu);
  EXPECT_EQ(checkTrialGeometry(ibuprofen, mirrored(ibu), reference), 0);
  EXPECT_NE(gPrinted.find(" Chirality changed on first cycle.  Bad initial geometry?"), std::string::npos);
  EXPECT_EQ(checkTrialGeometry(ibuprofen, mirrored(ibu), reference), 0);
  EXPECT_EQ(checkTrialGeometry(ibuprofen, ibu, reference), -4);
}

namespace {

std::vector<std::vector<int>> sortedMembers(const std::vector<AlignCentre>& centres) {
  std::vector<std::vector<int>> out;
  for (const AlignCentre& c : centres) out.push_back(c.atoms);
  return out;
}

// Pentane with its two C-C-C-C torsions set (degrees).
std::vector<double> pentaneAt(const ConfJob& job, double t1, double t2) {
  std::vector<double> xyz = coordinates(job);
  const double pi = std::numbers::pi;
  rotateAtoms(xyz, 1, 2, bondMovers(job, 1, 2), t1 * pi / 180 - dihedral(xyz, 0, 1, 2, 3));
  rotateAtoms(xyz, 2, 3, bondMovers(job, 2, 3), t2 * pi / 180 - dihedral(xyz, 1, 2, 3, 4));
  return xyz;
}

// The same geometry turned about an axis through the origin and moved.
std::vector<double> movedRigidly(std::vector<double> xyz) {
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (std::size_t i = 0; i < xyz.size(); i += 3) {
    const double x = xyz[i], y = xyz[i + 1];
    xyz[i] = c * x - s * y + 3.0;
    xyz[i + 1] = s * x + c * y - 1.5;
    xyz[i + 2] += 2.25;
  }
  return xyz;
}

}  // namespace

// Centres of whole molecules: polar atoms must fit, rings make one centre, end atoms join their
// branch point, and what is left of a chain is cut into segments around its most connected atoms.
TEST(ConfAlign, AlignmentCentresOfMolecules) {
  struct Centre {
    int type, mustFit;
    std::vector<int> atoms;  // as listed, the centre's own atom first
    double radius;
  };
  struct Case {
    const char* name;
    std::vector<Centre> centres;
  };
  const Case cases[] = {
      {"ethanol", {{8, 1, {2}, 0}, {kCentreBranch, 0, {1, 0}, 2.2}}},
      {"butylbenzene",
       {{kCentreRing, 0, {4, 5, 6, 7, 8, 9}, 2.5},
        {kCentreBranch, 0, {1, 0}, 2.2},
        {kCentreChain, 0, {2, 3}, 2.5}}},
      {"undecane",
       {{kCentreBranch, 0, {1, 0}, 2.2},
        {kCentreBranch, 0, {9, 10}, 2.2},
        {kCentreChain, 0, {4, 3, 5}, 3.0},
        {kCentreChain, 0, {7, 6, 8}, 3.0}}},
      {"cyclohexane", {{kCentreRing, 0, {0, 1, 2, 3, 4, 5}, 2.5}}},
      {"dimethoxyethane",
       {{8, 1, {1}, 0}, {8, 1, {4}, 0}, {6, 0, {0}, 0}, {6, 0, {5}, 0}, {kCentreChain, 0, {2, 3}, 2.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfJob job = readFixture(c.name);
    Printed p;
    const std::vector<AlignCentre> got = findAlignmentCentres(job, false);
    EXPECT_TRUE(gPrinted.empty());
    ASSERT_EQ(got.size(), c.centres.size()) << ::testing::PrintToString(sortedMembers(got));
    for (std::size_t k = 0; k < got.size(); ++k) {
      std::vector<int> atoms = got[k].atoms, want = c.centres[k].atoms;
      if (got[k].type == kCentreRing) {  // ring order depends on the perception's walk
        std::sort(atoms.begin(), atoms.end());
        std::sort(want.begin(), want.end());
      }
      EXPECT_EQ(got[k].type, c.centres[k].type) << k;
      EXPECT_EQ(got[k].mustFit, c.centres[k].mustFit) << k;
      EXPECT_EQ(atoms, want) << k;
      EXPECT_EQ(got[k].radius, c.centres[k].radius) << k;
    }
  }
  const ConfJob ethanol = readFixture("ethanol");
  Printed p;
  findAlignmentCentres(ethanol, true);
  EXPECT_EQ(gPrinted,
            "\n Alignment Centers used for similarities:\n\n"
            " Center  1 : type=   8,1  {    O3 } 0 \n"
            " Center  2 : type= 502,0  {    C2    C1 } 2.2 \n\n");
}

// Measure 1 minimises the weighted squared deviations, so on carbons alone it is
// n rmsd^2 / (0.6 r)^2 with RDKit's least-squares heavy-atom RMSD; rigid copies are at 0 by
// every measure, and mirror images are apart (the torsion distance puts them at 0).
TEST(ConfAlign, AtomMeasuresAgreeWithTheLeastSquaresSuperposition) {
  const ConfJob job = readFixture("pentane");
  struct Case {
    double a1, a2, b1, b2, rmsd;
  };
  // RDKit 2022.09.3 rdMolAlign.AlignMol, heavy atoms: tests/reference/conformers/align_rmsd.py
  const Case cases[] = {
      {180, 180, 60, 180, 0.620581}, {180, 180, 60, 60, 0.930089},  {180, 180, 60, -60, 1.042894},
      {60, 180, 60, 60, 0.720760},   {60, 180, 60, -60, 0.802116},  {60, 180, -60, 180, 0.464402},
      {60, 60, 60, -60, 0.647980},   {60, -60, -60, 180, 0.919223},
  };
  const double o = 0.6 * 1.92;
  Printed p;
  AlignWork work;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a1 << " " << c.a2 << " / " << c.b1 << " " << c.b2);
    const std::vector<double> a = pentaneAt(job, c.a1, c.a2), b = movedRigidly(pentaneAt(job, c.b1, c.b2));
    const double score = atomAlignDistance(job, a, b, work, 1);
    EXPECT_NEAR(std::sqrt(score / 5) * o, c.rmsd, 1e-5);
    for (int measure : {2, 3, 6}) EXPECT_GT(atomAlignDistance(job, a, b, work, measure), 1e-3) << measure;
  }
  const std::vector<double> gauche = pentaneAt(job, 60, 60);
  std::vector<double> mirror = gauche;
  for (std::size_t i = 0; i < mirror.size(); i += 3) mirror[i] = -mirror[i];
  for (int measure : {1, 2, 3, 4, 5, 6, 7}) {
    EXPECT_NEAR(atomAlignDistance(job, gauche, movedRigidly(gauche), work, measure), 0, 1e-6) << measure;
    if (measure != 5) {
      EXPECT_GT(atomAlignDistance(job, gauche, mirror, work, measure), 1e-3) << measure;
    }
  }
  EXPECT_NEAR(conformerTorsionDistance(job, gauche, mirror), 0, 1e-12);
  EXPECT_NE(gPrinted.find("       *** "), std::string::npos);  // one summary line per search
}

// Two must-fit entries 3 A apart in one conformer and 8 A in the other cannot both be matched with
// radii of 1.5 A: the must-fit modes skip the search, and measure 2 then gives -1.
TEST(ConfAlign, IncompatibleMustFitDistancesSkipTheSearch) {
  auto entries = [](double separationB) {
    std::vector<AlignEntry> e(3);
    const double a[3][3] = {{0, 0, 0}, {1.5, 1, 0}, {3, 0, 0}};
    const double b[3][3] = {{0, 0, 0}, {separationB / 2, 1, 0}, {separationB, 0, 0}};
    const int types[3] = {8, 6, 7};
    for (int j = 0; j < 3; ++j) {
      e[j].type = types[j];
      e[j].mustFit = j != 1;
      e[j].radius = j != 1 ? 1.5 : 0;
      for (int k = 0; k < 3; ++k) e[j].a[k] = a[j][k], e[j].b[k] = b[j][k];
    }
    return e;
  };
  struct Case {
    double separationB;
    int mode;
    bool skipped;
  };
  const Case cases[] = {{8, 4, true},  {8, 5, true},  {8, 3, false},
                        {8, 1, false}, {4, 4, false}, {2.5, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.separationB << " mode " << c.mode);
    std::vector<AlignEntry> e = entries(c.separationB);
    AlignWork work;
    AlignOutcome out;
    Printed p;
    const int status = alignCentreSets(e, c.mode, out, 4, &work);
    EXPECT_EQ(status == -1 && out.fitted == -1, c.skipped);
    EXPECT_EQ(work.skips, c.skipped ? 1 : 0);
    EXPECT_EQ(work.searches, c.skipped ? 0 : 1);
    EXPECT_EQ(gPrinted.find(" Skiping search do to incompatible must-fit distances\n") != std::string::npos,
              c.skipped);
    if (c.skipped) {
      EXPECT_EQ(out.score, 0);
      EXPECT_EQ(out.deviation, -1.0);
      EXPECT_EQ(out.transform[0] * out.transform[5] * out.transform[10] * out.transform[15], 1);
    }
  }
  // The same pair through the centre measures of a molecule whose centres are these three.
  ConfJob job;
  for (int z : {8, 6, 7}) job.atoms.push_back({z, 0, 0, 0, "", 0, 0, 0});
  AlignWork work;
  work.centresBuilt = true;
  for (int j = 0; j < 3; ++j) {
    AlignCentre c;
    c.atoms = {j};
    c.type = job.atoms[j].element;
    c.mustFit = j != 1;
    c.radius = j != 1 ? 1.5 : 0;
    work.centres.push_back(c);
  }
  const std::vector<AlignEntry> far = entries(8);
  std::vector<double> a, b;
  for (const AlignEntry& e : far) a.insert(a.end(), e.a, e.a + 3), b.insert(b.end(), e.b, e.b + 3);
  Printed p;
  EXPECT_EQ(centreAlignDistance(job, a, b, work, 2), -1.0);
  EXPECT_EQ(centreAlignDistance(job, a, b, work, 5), 3 + 1 + 1);  // all unfitted, the failed search, score 0
  EXPECT_EQ(work.skips, 2);
}

// With the atom superposition the cluster analysis keeps mirror images apart, which the torsion
// distance merges; rigid copies merge under all. Pentane has two centres (its branch points),
// and two points cannot tell a shape from its mirror image.
TEST(ConfPrune, SuperpositionMeasuresInTheClusterAnalysis) {
  ConfJob job = readFixture("pentane");
  job.pruneMethod = 10;
  job.pruneTol = 0.01;
  const std::vector<double> gauche = pentaneAt(job, 60, 60);
  std::vector<double> mirror = gauche;
  for (std::size_t i = 0; i < mirror.size(); i += 3) mirror[i] = -mirror[i];
  struct Case {
    int measure;
    std::vector<double> kept;
    const char* line;
  };
  const Case cases[] = {
      {0, {1, 3}, "  Filtering using default clustering measure.\n"},
      {1, {1, 2, 3}, "  Filtering via clustering measure 1.\n"},
      {11, {1, 3}, " Alignment Centers used for similarities:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measure);
    job.distanceMeasure = c.measure;
    std::vector<Conformer> list(4);
    const std::vector<double>* shapes[4] = {&gauche, &mirror, nullptr, nullptr};
    const std::vector<double> anti = pentaneAt(job, 180, 180), moved = movedRigidly(gauche);
    shapes[2] = &anti;
    shapes[3] = &moved;
    for (int k = 0; k < 4; ++k) {
      list[k].xyz = *shapes[k];
      list[k].energy = k + 1;
    }
    Printed p;
    EXPECT_EQ(clusterConformers(job, list), 0);
    EXPECT_EQ(liveEnergies(list), c.kept);
    EXPECT_NE(gPrinted.find(c.line), std::string::npos) << gPrinted;
  }
}

// Chirality marks with and without the ranking, pyramidal nitrogen, mirror images and the
// inversion of one centre.
TEST(ConfStereo, MarksRankingMirrorAndInversion) {
  struct Case {
    const char* name;
    int atom, mode;
    bool marked;
  };
  const Case cases[] = {
      {"butane", 0, 4, true},     {"butane", 0, 2, false},    {"ibuprofen", 10, 2, true},
      {"ibuprofen", 3, 2, false}, {"ibuprofen", 4, 4, false},  // three neighbours: no mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " atom " << c.atom << " mode " << c.mode);
    const ConfJob job = readFixture(c.name);
    const int mark = atomChirality(job, c.atom, c.mode);
    EXPECT_EQ(mark != 0, c.marked);
    EXPECT_TRUE(mark >= 0 && mark <= 2);
  }
  // The centre of ibuprofen: H < CH3 < aryl < COOH all rank apart; a methyl's hydrogens do not.
  ConfJob ibuprofen = readFixture("ibuprofen");
  std::vector<int> ligands;
  for (const ConfBond& b : ibuprofen.bonds)
    if (b.a == 10 || b.b == 10) ligands.push_back(b.a == 10 ? b.b : b.a);
  EXPECT_EQ(rankNeighbours(ibuprofen, ligands, {}, 10), 4);
  EXPECT_EQ(ligands.front(), 12);  // the carboxyl carbon (O, O, O) first
  EXPECT_EQ(ibuprofen.atoms[ligands.back()].element, 1);
  {
    // A link of no bond order to the centre (a point or eta link of the mechanics deck) names
    // its ligand once; it once sized the ligand's first sphere negative and ended the program.
    ConfJob linked = ibuprofen;
    for (ConfBond& b : linked.bonds)
      if ((b.a == 10 || b.b == 10) && linked.atoms[b.a == 10 ? b.b : b.a].element == 1) b.type = -2;
    std::vector<int> ranked;
    for (const ConfBond& b : linked.bonds)
      if (b.a == 10 || b.b == 10) ranked.push_back(b.a == 10 ? b.b : b.a);
    EXPECT_EQ(rankNeighbours(linked, ranked, {}, 10), 4);
    EXPECT_EQ(ranked, ligands);
  }

  EXPECT_EQ(findPyramidalCentres(readFixture("ethylamine")).size(), 1u);
  EXPECT_TRUE(findPyramidalCentres(readFixture("toluene")).empty());

  assignChirality(ibuprofen, 4);
  const ConfJob start = ibuprofen;
  mirrorMolecule(ibuprofen);
  EXPECT_EQ(ibuprofen.atoms[10].chirality, 3 - start.atoms[10].chirality);
  EXPECT_EQ(atomChirality(ibuprofen, 10, 4), ibuprofen.atoms[10].chirality);
  mirrorMolecule(ibuprofen);
  for (std::size_t i = 0; i < start.atoms.size(); ++i) {
    EXPECT_EQ(ibuprofen.atoms[i].x, start.atoms[i].x);
    EXPECT_EQ(ibuprofen.atoms[i].chirality, start.atoms[i].chirality);
  }
  // Inverting the centre swaps two of its groups by a half turn: the mark changes, bonds keep
  // their lengths.
  ASSERT_EQ(invertStereocentre(ibuprofen, 10), 1);
  EXPECT_EQ(ibuprofen.atoms[10].chirality, 3 - start.atoms[10].chirality);
  EXPECT_EQ(atomChirality(ibuprofen, 10, 4), ibuprofen.atoms[10].chirality);
  for (const ConfBond& b : ibuprofen.bonds) {
    auto length = [&](const ConfJob& j) {
      const ConfAtom &p = j.atoms[b.a], &q = j.atoms[b.b];
      return std::hypot(p.x - q.x, p.y - q.y, p.z - q.z);
    };
    EXPECT_NEAR(length(ibuprofen), length(start), 1e-9);
  }
  // A bridgehead whose four neighbours all lead into one ring system cannot be inverted.
  ConfJob bicyclic;
  for (int i = 0; i < 10; ++i) bicyclic.atoms.push_back({6, 0, 0, 0, "", 0.1 * i, 0.05 * i * i, 0});
  bicyclic.atoms.push_back({6, 0, 0, 0, "", 0, 0, 1});
  const int bonds[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5},  {5, 0}, {5, 6},
                          {6, 7}, {7, 8}, {8, 9}, {9, 0}, {0, 10}, {10, 3}};
  for (const auto& b : bonds) bicyclic.bonds.push_back({b[0], b[1], 0, 1});
  EXPECT_EQ(invertStereocentre(bicyclic, 0), 0);
}

// The nitrogens a search turns over: a secondary amine (by its hydrogen) and a ring amine (by the
// nitrogen itself); not NH2 or NMe2 (two alike neighbours: only a relabelling), an aziridine, a
// bridgehead or a nitrogen beside a multiple bond (planar at its minima, however its start lies). Turning one over changes the side of its pyramid and keeps every bond length.
TEST(ConfStereo, InvertibleNitrogensTurnOverKeepingTheirBonds) {
  struct Case {
    const char* name;
    bool invertible, byHydrogen;
  };
  const Case cases[] = {
      {"methylethylamine", true, true},    {"methylpiperidine", true, false}, {"ethylamine", false, false},
      {"dimethylethylamine", false, false}, {"methylaziridine", false, false}, {"quinuclidine", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfJob job = readFixture(c.name);
    const std::vector<qv::conformers::NitrogenInversion> found = invertibleNitrogens(job);
    ASSERT_EQ(found.size(), c.invertible ? 1u : 0u);
    if (!c.invertible) continue;
    const qv::conformers::NitrogenInversion& inv = found[0];
    EXPECT_EQ(job.atoms[inv.centre].element, 7);
    EXPECT_EQ(inv.terminal >= 0, c.byHydrogen);
    std::vector<double> xyz;
    for (const ConfAtom& a : job.atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z});
    std::vector<int> nb;
    for (const ConfBond& b : job.bonds)
      if (b.a == inv.centre || b.b == inv.centre) nb.push_back(b.a == inv.centre ? b.b : b.a);
    ASSERT_EQ(nb.size(), 3u);
    auto side = [&](const std::vector<double>& x) { return dihedral(x, nb[0], nb[1], inv.centre, nb[2]) > 0; };
    std::vector<double> turned = xyz;
    invertNitrogen(turned, inv);
    EXPECT_NE(side(turned), side(xyz));
    auto length = [](const std::vector<double>& x, int i, int j) {
      return std::hypot(x[3 * i] - x[3 * j], x[3 * i + 1] - x[3 * j + 1], x[3 * i + 2] - x[3 * j + 2]);
    };
    for (const ConfBond& b : job.bonds) EXPECT_NEAR(length(turned, b.a, b.b), length(xyz, b.a, b.b), 1e-9);
    invertNitrogen(turned, inv);  // twice is the start again
    for (std::size_t i = 0; i < xyz.size(); ++i) EXPECT_NEAR(turned[i], xyz[i], 1e-9);
  }
  // The secondary amine, pyramidal as it is, with a neighbour's other bond made double: an enamine.
  ConfJob enamine = readFixture("methylethylamine");
  const int n = invertibleNitrogens(enamine).at(0).centre;
  for (ConfBond& b : enamine.bonds)
    for (const ConfBond& toN : enamine.bonds) {
      const int y = toN.a == n ? toN.b : toN.b == n ? toN.a : -1;
      if (y >= 0 && enamine.atoms[y].element == 6 && b.type == 1 && (b.a == y || b.b == y) && b.a != n &&
          b.b != n && enamine.atoms[b.a].element == 6 && enamine.atoms[b.b].element == 6)
        b.type = 2;
    }
  EXPECT_TRUE(invertibleNitrogens(enamine).empty());
}

// Missing substituents of a tetrahedral centre: 1.09 A out, 109.5 degrees from the known bond and
// 120 degrees apart around it; two known bonds in line cannot be completed.
TEST(ConfStereo, PlacedSubstituentsAreTetrahedral) {
  const double centre[3] = {0.5, -0.25, 1.0};
  double p[4][3] = {{0.5 + 1.53 * 0.6, -0.25 + 1.53 * 0.8, 1.0}};
  ASSERT_EQ(placeSubstituents(centre, 1, 3, p), 0);
  auto bond = [&](int k, double* u) {
    for (int d = 0; d < 3; ++d) u[d] = p[k][d] - centre[d];
    return std::hypot(u[0], u[1], u[2]);
  };
  auto angle = [&](int i, int j) {
    double u[3], v[3];
    const double lu = bond(i, u), lv = bond(j, v);
    return std::acos((u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (lu * lv)) * 180 / std::numbers::pi;
  };
  double u[3];
  for (int k = 1; k < 4; ++k) {
    EXPECT_NEAR(bond(k, u), 1.09, 1e-12) << k;
    EXPECT_NEAR(angle(0, k), 109.47, 0.05) << k;
  }
  EXPECT_NEAR(angle(1, 2), 109.47, 0.05);
  EXPECT_NEAR(angle(2, 3), 109.47, 0.05);
  double q[4][3] = {};
  ASSERT_EQ(placeSubstituents(centre, 0, 4, q), 0);
  for (int k = 0; k < 4; ++k) {
    const double d[3] = {q[k][0] - centre[0], q[k][1] - centre[1], q[k][2] - centre[2]};
    EXPECT_NEAR(std::hypot(d[0], d[1], d[2]), 1.09, 1e-12);
  }
  double r[4][3] = {{1.5, -0.25, 1.0}, {-0.5, -0.25, 1.0}};
  EXPECT_EQ(placeSubstituents(centre, 2, 2, r), 1);
}

// Values the search cannot run with are refused before it starts, with the reason the job ends
// with; before, they were handed on to the mechanics code, which refused them after the search.
TEST(ConfKeywords, ValuesNoSearchCanUseAreRefusedWithTheirReason) {
  const struct {
    const char* text;
    const char* printed;
    const char* reason;
  } cases[] = {
      {"CONFANAL MAXCONF=-1 MMFF94", " Bad value for 'MAXCONF=-1'\n", "Bad value for 'MAXCONF=-1'"},
      {"CONFANAL MAXCONFS=0 MMFF94", " Bad value for 'MAXCONFS=0'\n", "Bad value for 'MAXCONFS=0'"},
      {"CONFANAL CONFSKEPT=5X MMFF94", " Bad value for 'CONFSKEPT=5X'\n", "Bad value for 'CONFSKEPT=5X'"},
      {"CONFANAL PRINTLEV=999999 MMFF94", " Bad value for 'PRINTLEV=999999'\n", "Bad value for 'PRINTLEV=999999'"},
      {"CONFANAL PRINTLEV=12 MMFF94", " Bad value for 'PRINTLEV=12'\n", "Bad value for 'PRINTLEV=12'"},
      {"CONFANAL PRINTLEV=-1 MMFF94", " Bad value for 'PRINTLEV=-1'\n", "Bad value for 'PRINTLEV=-1'"},
      {"CONFANAL PRINTLEV=LOUD MMFF94", " Bad value for 'PRINTLEV=LOUD'\n", "Bad value for 'PRINTLEV=LOUD'"},
      {"SEARCHMETHOD=NOSUCH MMFF94", " Unknown conformational method 'NOSUCH'.\n",
       "Unknown conformational method 'NOSUCH'"},
      {"NAMEPREF=../x CONFANAL", " Bad value for 'NAMEPREF'\n", "Bad value for 'NAMEPREF'"},
      {"CONFANAL WINDOW=nan", " Bad value for 'WINDOW=NAN'\n", "Bad value for 'WINDOW=NAN'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConfJob job;
    std::string text = c.text;
    Printed p;
    EXPECT_EQ(parseConfKeywords(job, text), 1);
    EXPECT_EQ(gPrinted, c.printed);
    EXPECT_EQ(job.refusal, c.reason);
  }
  for (const char* good : {"CONFANAL MAXCONFS=1 PRINTLEV=9 MMFF94", "PRINTLEV=0 SEARCHMETHOD=MC", "PRINTLEV=DEBUG"}) {
    SCOPED_TRACE(good);
    ConfJob job;
    std::string text = good;
    Printed p;
    EXPECT_EQ(parseConfKeywords(job, text), 0) << gPrinted;
    EXPECT_TRUE(job.refusal.empty());
  }
}

// Keyword-line edits: only a whole word goes (followed by a blank or the end), a CONF: or
// PROP:CONF: prefix goes with it, the line keeps its length; added words follow one blank each.
// Words whose effect reaches the text the sub-runs and the mechanics code get.
TEST(ConfKeywords, TextPassedOnToSubRuns) {
  struct Case {
    const char* text;
    const char* after;  // the text once parsed, trailing blanks dropped
    int printLevel;
  };
  const Case cases[] = {
      {"PRINTLEV=5 MMFF94", "PRINTLEV=3 MMFF94", 5},
      {"PRINTLEV=9 MMFF94", "PRINTLEV=7 MMFF94", 9},
      {"PRINTLEV=DEBUG", "PRINTLEV=2EBUG", 4},
      {"PRINTLEV=VERBOSE", "PRINTLEV=1ERBOSE", 2},
      {"PRINTLEV=2", "PRINTLEV=1", 2},
      {"SLCONFANAL AM1", " SCONFANAL AM1", 0},
      {"MMFFAQ LONGVDW", "MMFF   LONGVDW", 0},
      {"SAVEFILES SAVEFILES=1 SAVEFILES=2 REPLACE NOEBIAS=2 SAVETEMP=1", "SAVEFILES=2", 0},
      {"USEPHAR KEEPSYM NORIGID PASSNOE NEWSYS MMFF94", "MMFF94", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConfJob job;
    std::string text = c.text;
    ASSERT_EQ(parseConfKeywords(job, text), 0);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Blanked words leave their blanks; a word of the case's own at the start keeps its place.
    const std::size_t lead = c.after[0] == ' ' ? 0 : text.find_first_not_of(' ');
    EXPECT_EQ(text.substr(lead == std::string::npos ? 0 : lead), c.after);
    EXPECT_EQ(job.printLevel, c.printLevel);
  }
  ConfJob sl;
  std::string text = "SLCONFANAL";
  ASSERT_EQ(parseConfKeywords(sl, text), 0);
  EXPECT_EQ(sl.method, 1);
  EXPECT_EQ(sl.sparse, 10000);
  EXPECT_EQ(sl.pruneMethod, 11);
  EXPECT_EQ(sl.distanceMeasure, 15);
  EXPECT_EQ(sl.maxConfs, 99999);
  EXPECT_EQ(sl.saveInPropArc, 2);
  EXPECT_TRUE((sl.optionBits & kBitKeepAll) && (sl.optionBits & kBitNewSys));
  ConfJob aq;
  text = "MMFFAQ";
  ASSERT_EQ(parseConfKeywords(aq, text), 0);
  EXPECT_EQ(aq.methodWord, "MMFFAQ");
  EXPECT_TRUE(aq.optionBits & kBitPostSolvent);
  EXPECT_EQ(aq.subJobMode, 0);
  ConfJob bits;
  text = "USEPHAR NOSYMTRY IGNORE_WARN KEEPVERBOSE PASSNOES NOEBIAS=0.5 SAVETEMP=3 OLDSYS";
  ASSERT_EQ(parseConfKeywords(bits, text), 0);
  EXPECT_EQ(bits.pharmacophore, 1);
  EXPECT_EQ(bits.noeBias, 0.5);
  EXPECT_EQ(bits.saveTemp, 3);
  for (std::uint32_t bit : {kBitUsePharm, kBitNoSymmetry, kBitIgnoreWarn, kBitKeepVerbose, kBitPassNoe})
    EXPECT_TRUE(bits.optionBits & bit) << bit;
  EXPECT_FALSE(bits.optionBits & kBitNewSys);
}

// The keyword line every step of a conformer's single point gets, as the molecule runner's
// command list gave it to qv_startbackend, qv_mechanics and qv_property (their input files, seen
// by wrapping the three programs), and which jobs keep their property sub-jobs.
TEST(ConfStore, StepKeywordsAndWhichJobsStoreInProcess) {
  const std::string dir = ::testing::TempDir() + "conf_store_keywords";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* keywords;  // the keyword text of the conformer's molecule directory
    const char* step;
  };
  const Case cases[] = {
      {"            MMFF SOPT", "  SOPT MMFF "},
      {"            MMFF94 LONGVDW POSTSOLVENT=NONE SOPT", "  SOPT MMFF94 LONGVDW POSTSOLVENT=NONE "},
      {"            MMFF94S FREQ SOPT", "  SOPT MMFF94S FREQ "},
      // Continuation lines ("C " and the text) are keyword lines too; their mark is no keyword.
      {"MMFF94 LONGVDW\nPOSTSOLVENT=NONE SOPT", "  SOPT MMFF94 LONGVDW POSTSOLVENT=NONE "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    ConfJob job;
    job.chargeLine = "0 1";
    ASSERT_EQ(writeConfInput(job, dir + "/C1", c.keywords, nullptr, 1), 1);
    EXPECT_EQ(qv::conformers::singlePointStepKeywords(dir + "/C1/input"), c.step);
  }
  struct Road {
    int subJobMode;
    std::vector<std::string> propin;
    bool inProcess;
  };
  const Road roads[] = {
      {0, {}, true},
      {0, {"  \n", "\n"}, true},
      {0, {"LOGP=MMFF94\n"}, false},  // property keywords can add steps of other programs
      {1, {}, false},
      {-1, {}, false},
  };
  for (const Road& r : roads) {
    ConfJob job;
    job.subJobMode = r.subJobMode;
    job.propinLines = r.propin;
    EXPECT_EQ(qv::conformers::storesInProcess(job), r.inProcess) << r.subJobMode << " " << r.propin.size();
  }
}

TEST(ConfKeywords, EnergyUnitsFromThePropertyInput) {
  struct Case {
    std::vector<std::string> lines;
    int units;
  };
  const Case cases[] = {
      {{}, 1},
      {{"PRINT DEFUNITS=KCAL\n"}, 0},
      {{"x\n", "DEFUNITS=HARTREE\n"}, 2},
      {{"DEFUNITS=AU"}, 2},
      {{"DEFUNITS=KJOULE"}, 1},
      {{"DEFUNITS=EV"}, 0},  // an unknown unit gives kcal/mol, not the default
      {{"DEFUNITS=KJ", "DEFUNITS=KCAL"}, 0},
  };
  for (const Case& c : cases) {
    ConfJob job;
    parseDefUnits(job, c.lines);
    EXPECT_EQ(job.energyUnits, c.units) << (c.lines.empty() ? "" : c.lines.back());
  }
}

TEST(ConfKeywords, RemovingAndAddingKeywords) {
  struct Case {
    const char* line;
    const char* word;
    const char* after;
  };
  const Case cases[] = {
      {"SOPT OPT", "OPT", "SOPT    "},
      {"CONF:OPT MMFF94", "OPT", "         MMFF94"},
      {"PROP:CONF:OPT X", "opt", "              X"},
      {"SAVEFILES=2", "SAVEFILES", "SAVEFILES=2"},
      {"OPTCYCLE=60 OPT", "OPT", "OPTCYCLE=60    "},
      {"XCONF:OPT OPT", "OPT", "XCONF:OPT    "},
      {"OPT OPT", "OPT", "    OPT"},
      {"", "OPT", ""},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    removeKeyword(line, c.word);
    EXPECT_EQ(line, c.after) << c.line;
  }
  ConfJob job;
  job.keywordText = "MMFF94 OPT \t\n";
  addKeywords(job, {"FREQ", "DO_PROPARC"});
  EXPECT_EQ(job.keywordText, "MMFF94 OPT FREQ DO_PROPARC");
  removeKeywords(job, {"OPT", "FREQ"});
  EXPECT_EQ(job.keywordText, "MMFF94          DO_PROPARC");
  // Nothing is cut however long the line grows.
  job.keywordText = std::string(1100, 'A');
  addKeywords(job, {"LAST"});
  EXPECT_EQ(job.keywordText.size(), 1105u);
}

// Directory operations: an existing directory is kept as it is, removal stops at a subdirectory
// or link the cleaner keeps, copying takes regular files only and leaves the excluded ones.
TEST(ConfFiles, MakeRemoveAndCopyDirectories) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("qv_conf_files_" + std::to_string(::getpid()));
  fs::remove_all(base);
  const std::string a = (base / "a").string(), b = (base / "b").string();
  fs::create_directories(base);
  EXPECT_EQ(makeDirectory(a), 1);
  std::ofstream(a + "/keep.txt") << "x";
  EXPECT_EQ(makeDirectory(a), 1);
  EXPECT_TRUE(fs::exists(a + "/keep.txt"));
  std::ofstream(base / "plain") << "y";
  EXPECT_EQ(makeDirectory((base / "plain").string()), 0);  // a file is not a directory

  for (const char* name : {"input", "output", "archive", "proparc"}) std::ofstream(a + "/" + name) << name;
  fs::create_directory(a + "/sub");
  std::ofstream(a + "/sub/inner") << "z";
  fs::create_symlink(base / "plain", a + "/link");
  ASSERT_EQ(makeDirectory(b), 1);
  EXPECT_EQ(copyDirectoryFiles(a, b, {"input", "output"}), 0);
  std::vector<std::string> copied;
  for (const auto& e : fs::directory_iterator(b)) copied.push_back(e.path().filename().string());
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, (std::vector<std::string>{"archive", "keep.txt", "proparc"}));
  std::ifstream in(b + "/archive");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "archive");

  EXPECT_EQ(removeDirectory(a), 0);  // "sub" is no scratch directory
  EXPECT_TRUE(fs::exists(a + "/sub/inner"));
  EXPECT_FALSE(fs::exists(a + "/archive"));
  EXPECT_TRUE(fs::exists(base / "plain"));  // nothing is followed through the link
  fs::remove_all(a + "/sub");
  fs::remove(a + "/link");
  fs::create_directory(a + "/qv_conf_scratch");
  std::ofstream(a + "/qv_conf_scratch/trial") << "t";
  EXPECT_EQ(removeDirectory(a), 1);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(removeDirectory(a), 1);  // already gone
  fs::remove_all(base);
}

// The Hessian of an archive (lower triangle, "D" exponents, to kcal/mol/A^2) and the gradient of
// the property archive beside it; a Hessian of another dimension is refused with a warning and
// the geometry and energy are still taken.
TEST(ConfArchive, HessianAndGradientFromAnArchive) {
  ConfJob job;  // a dummy atom between two real ones: no geometry line, no gradient entry
  job.atoms = {{8, 0, 0, 0, "", 0, 0, 0}, {0, 0, 0, 0, "", 9, 9, 9}, {1, 0, 0, 0, "", 0, 0, 1}};
  const std::string path = ::testing::TempDir() + "conf_hessian_archive";
  const std::string proparc = ::testing::TempDir() + "conf_hessian_proparc";
  const std::string head = std::string("title\nsecond\n") + "   3   0   0   0   0   1   0  -3 " +
                           "SCF      HF\n" + "GEOMETRY\n  8 0 0 0\n  1 1.889726878 0 0\nENERGY\n-76.0 0.0\n";
  // 9 x 9 lower triangle: 45 values, value k = k + 1 (the last line short, then END).
  std::string triangle;
  for (int k = 0; k < 45; ++k)
    triangle += (k % 5 ? " " : "") + std::to_string(k + 1) + ".0D-03" + (k % 5 == 4 ? "\n" : "");
  struct Case {
    const char* what;
    std::string hessian;
    int result;
    bool read;
    const char* warning;
  };
  const Case cases[] = {
      {"full triangle", "HESSIAN  MMFF94\n    9\n" + triangle + "END\n", 1, true, nullptr},
      {"lower-case end", "HESSIAN  X\n9\n" + triangle + "end of hessian\n", 1, true, nullptr},
      {"wrong dimension", "HESSIAN  X\n    6\n" + triangle + "END\n", 1, false,
       " Warning:  external/internal archive inconsitent 6 9\n"},
      {"no dimension", "HESSIAN  X\n", 0, false, nullptr},
      {"no Hessian", "", 0, false, nullptr},
  };
  {
    PropDict dict;
    const double g[9] = {0.1, 0.2, 0.3, 5, 5, 5, -0.1, -0.2, -0.3};  // rows by job atom
    addToPropArc(&dict, "GRADIENT", 3, 3, 2, g, nullptr);
    std::FILE* f = std::fopen(proparc.c_str(), "w");
    std::int32_t count = 0;
    writePropArc(dict.get(), f, &count);
    std::fclose(f);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << head << c.hessian;
    ArchiveExtras extras;
    extras.wantHessian = extras.wantGradient = true;
    extras.hessian = {7.0};
    std::vector<double> xyz;
    double energy = 0;
    Printed p;
    EXPECT_EQ(readArchiveFile(job, path, xyz, energy, &extras, proparc), c.result);
    EXPECT_NEAR(energy, -76.0 * 627.51, 1e-9);
    EXPECT_NEAR(xyz[6], 1.0, 1e-12);
    EXPECT_EQ(xyz[3], 9.0);  // the dummy atom keeps its place
    EXPECT_EQ(extras.labels[0], "SCF");
    EXPECT_EQ(extras.labels[1], "HF");
    if (c.warning) {
      EXPECT_NE(gPrinted.find(c.warning), std::string::npos) << gPrinted;
    }
    if (!c.read) {
      EXPECT_EQ(extras.hessian, std::vector<double>{7.0});
      continue;
    }
    ASSERT_EQ(extras.hessian.size(), 81u);
    // Row r of the triangle starts at value r (r + 1) / 2 + 1.
    for (int r = 0; r < 9; ++r)
      for (int col = 0; col <= r; ++col) {
        const int k = r * (r + 1) / 2 + col;  // position in the triangle
        const double want = (k + 1) * 1e-3 * 2240.8808191739627;
        EXPECT_NEAR(extras.hessian[r * 9 + col], want, 1e-9);
        EXPECT_EQ(extras.hessian[col * 9 + r], extras.hessian[r * 9 + col]);
      }
    EXPECT_EQ(extras.gradient, (std::vector<double>{0.1, 0.2, 0.3, -0.1, -0.2, -0.3}));
  }
  std::remove(path.c_str());
  std::remove(proparc.c_str());
}

// The force-field test's grid: every combination of the counters, the first counting fastest;
// FFTEST asks for it with single points (OPT becomes SOPT).
TEST(ConfProfile, ForceFieldTestGridAndKeywords) {
  std::string error;
  const std::vector<std::vector<int>> grid = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  EXPECT_EQ(profileSchedule({2, 1}, 3, error), grid);
  EXPECT_EQ(profileSchedule({4, 4, 4}, 3, error).size(), 125u);
  EXPECT_EQ(profileSchedule({4}, 3, error).size(), 5u);
  for (const char* word : {"FFTEST", "CHECKINTERNALHESS"}) {
    ConfJob job;
    std::string text = std::string("MMFF94 ") + word + " OPT LONGVDW";
    Printed p;
    ASSERT_EQ(parseConfKeywords(job, text), 0);
    EXPECT_EQ(job.method, 4) << word;
    EXPECT_EQ(job.noOpt, 1);
    EXPECT_EQ(job.equilibrium, 1);
    EXPECT_EQ(text.find(" OPT "), std::string::npos) << text;
    EXPECT_EQ(text.find(word), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 5), " SOPT") << text;
  }
}

// Bond sides that can turn and those that cannot, fragments, and the graph look-ups.
TEST(ConfGraph, RotationsFragmentsAndLookups) {
  ConfJob butane = readFixture("butane");
  const ConfJob start = butane;
  const int methyl = bondIndex(butane, 0, 1), toHydrogen = bondIndex(butane, 0, 4);
  ASSERT_GE(methyl, 0);
  ASSERT_GE(toHydrogen, 0);
  EXPECT_EQ(bondIndex(butane, 1, 0), methyl);
  EXPECT_EQ(findBond(butane, 0, 1), findBond(butane, 1, 0));
  EXPECT_EQ(bondIndex(butane, 0, 3), kConfFailed);
  EXPECT_EQ(rotateBondSide(butane, toHydrogen, 1.0), -20);
  // A methyl turned by a third of a turn about its bond: its hydrogens move, the C-C length
  // and the rest stay.
  EXPECT_EQ(rotateBondSide(butane, methyl, 2 * std::numbers::pi / 3), 1);
  EXPECT_NEAR(atomDistance(butane.atoms[0], butane.atoms[1]), atomDistance(start.atoms[0], start.atoms[1]),
              1e-12);
  EXPECT_GT(atomDistance(butane.atoms[4], start.atoms[4]), 0.2);
  EXPECT_EQ(butane.atoms[3].x, start.atoms[3].x);
  EXPECT_EQ(heaviestNeighbour(butane, methyl, 1), 2);  // C3, not a hydrogen
  EXPECT_EQ(heaviestNeighbour(butane, toHydrogen, 4), -1);

  ConfJob ring = readFixture("cyclohexane");
  const ConfJob flat = ring;
  const int ringBond = bondIndex(ring, 0, 1);
  EXPECT_EQ(rotateBondSide(ring, ringBond, 1.0), -20);
  for (std::size_t i = 0; i < ring.atoms.size(); ++i) EXPECT_EQ(ring.atoms[i].x, flat.atoms[i].x);
  EXPECT_GE(ringContainingBond(ring, ringBond), 0);
  EXPECT_EQ(ring.ringEntries[smallestRingOf(ring, 0)].atoms.size(), 6u);
  EXPECT_EQ(ringContainingAtom(ring, 6), -1);  // a hydrogen

  // The molecule and a water beside it: two fragments, numbered by their lowest atom.
  const int n = static_cast<int>(butane.atoms.size());
  appendAtom(butane, 10, 0, 0, 8);
  appendAtom(butane, 10.96, 0, 0, 1);
  appendAtom(butane, 9.76, 0.93, 0, 1);
  addBond(butane, n, n + 1, 1);
  addBond(butane, n, n + 2, 1);
  std::vector<int> fragments;
  EXPECT_EQ(countFragments(butane, &fragments), 2);
  EXPECT_EQ(fragments[0], 0);
  EXPECT_EQ(fragments[n + 2], 1);
  deleteBond(butane, bondIndex(butane, n, n + 2));
  EXPECT_EQ(countFragments(butane), 3);
}

// Path and line helpers.
TEST(ConfGraph, PathsAndLines) {
  char buffer[4096];
  const std::string cwd = ::getcwd(buffer, sizeof buffer);
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {absolutePath("C:dir"), "C:dir"},
      {absolutePath("dir/"), cwd + "/dir"},
      {absolutePath("/a/b/"), "/a/b"},
      {directoryOfPath("/a/b/c"), "/a/b/"},
      {directoryOfPath("c"), cwd + "/"},
      {fileNameOfPath("/a/b/c"), "c"},
      {fileNameOfPath("c"), "c"},
      {joinPath("/a/", "b"), "/a/b"},
      {joinPath("/a", "b"), "/a/b"},
      {siblingPath("/a/b/c", "d"), "/a/b/d"},
      {siblingPath("c", "d"), "d"},
      {replaceExtension("a.b/c", "x"), "a.x"},
      {replaceExtension("job/input", "out"), "job/input.out"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_STREQ(lineStartsWithWord("  \tgeometry 1", "GEOMETRY"), "geometry 1");
  EXPECT_EQ(lineStartsWithText("  geometry 1", "GEOMETRY"), nullptr);
  const std::string path = ::testing::TempDir() + "conf_lines_test";
  std::ofstream(path) << "TITLE\n  energy\nGEOMETRY\n";
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[256];
  EXPECT_EQ(findLineStartingWith(f, line, sizeof line, "ENERGY"), 1);
  EXPECT_EQ(findLineStartingWithText(f, line, sizeof line, "ENERGY"), 0);
  EXPECT_EQ(findLineStartingWithText(f, line, sizeof line, "TITLE"), 1);
  EXPECT_EQ(nextLineStartsWith(f, line, sizeof line, "ENERGY"), 1);
  EXPECT_EQ(nextLineStartsWithText(f, line, sizeof line, "GEOM"), 1);
  EXPECT_EQ(nextLineStartsWith(f, line, sizeof line, "X"), -1);
  std::fclose(f);
  std::remove(path.c_str());
  std::string text = "MixEd";
  upcaseString(text);
  EXPECT_EQ(text, "MIXED");
  downcaseString(text);
  EXPECT_EQ(text, "mixed");
}

// The sections of the input file beyond atoms and bonds: frozen atoms (only with PARTIAL or a
// USEFROZ keyword), names and comments without their quotes, the property input kept line by
// line, option sections read before the keyword text (which wins); written back and read again
// they give the same job.
TEST(ConfInput, SubstructureSubsearchAndAlignmentSections) {
  char dirTemplate[] = "/tmp/qv_conf_subXXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string input =
      "CONFANAL MMFF94\nethane\n0 1\n6 0 0 0\n6 1.54 0 0\n1 -0.4 1 0\n1 -0.4 -0.5 0.9\n1 -0.4 -0.5 -0.9\n"
      "1 1.9 -1 0\n1 1.9 0.5 0.9\n1 1.9 0.5 -0.9\nENDCART\nHESSIAN\n1 1 5 5 5 5 5 5\n"
      "1 2 1\n1 3 1\n1 4 1\n1 5 1\n2 6 1\n2 7 1\n2 8 1\nENDHESS\n"
      "SUBSTRUCTURE\n   1 methyl#group\n   3\n   1    2 central#bond\n   2    6\n   3    8 "
      "nobond\nENDSUBSTRUCTURE\n"
      "SUBOPT\nMINATOMS=3\nMAXHITS 7\nMAXATOMS=9\nSOMETHING ELSE\nENDSUBOPT\n"
      "BEGINCFD\nHBA 0 0 0\nEND\nBEGINCFD\nHPHOBE 1 2 3 -1 1.5 1 1 { 1 2 }\nend\n"
      "BEGINPHARM\nHBA 0.5 0 0\nHBD 1 1 1\nENDPHARM\n";
  std::ofstream(dir + "/in.input") << input;
  for (const std::string& path : {dir + "/in.input", dir + "/again/input"}) {
    SCOPED_TRACE(path);
    ConfJob job;
    job.inputPath = path;
    Printed p;
    ASSERT_EQ(readConfInput(job, dir), 1) << gPrinted;
    ASSERT_EQ(job.substructureAtoms.size(), 2u);
    EXPECT_EQ(job.substructureAtoms[0].index, 0);
    EXPECT_EQ(job.substructureAtoms[0].name, "methyl group");
    EXPECT_EQ(job.substructureAtoms[1].index, 2);
    EXPECT_EQ(job.substructureAtoms[1].name, "");
    // Atoms 3 and 8 have no bond: that line names nothing; a bond without a name stays a bond.
    ASSERT_EQ(job.substructureBonds.size(), 2u);
    EXPECT_EQ(job.substructureBonds[0].name, "central bond");
    EXPECT_EQ(job.bonds[job.substructureBonds[0].index].b, 1);
    EXPECT_EQ(job.bonds[job.substructureBonds[1].index].b, 5);
    EXPECT_EQ(job.substructureBonds[1].name, "");
    EXPECT_EQ(job.minAtoms, 3);
    EXPECT_EQ(job.suboptLines, (std::vector<std::string>{"MINATOMS=3\n", "SOMETHING ELSE\n"}));
    // The other two limits are read but not kept, so they are not written back.
    const bool first = path == dir + "/in.input";
    EXPECT_EQ(job.maxHits, first ? 7 : 0);
    EXPECT_EQ(job.maxAtoms, first ? 9 : 0);
    if (!first) continue;
    // The last section of each kind holds the centres; the template from the pharmacophore section.
    EXPECT_EQ(job.cfdCentreLines, (std::vector<std::string>{"HPHOBE 1 2 3 -1 1.5 1 1 { 1 2 }"}));
    EXPECT_EQ(job.cfdTemplateLines, (std::vector<std::string>{"HBA 0.5 0 0", "HBD 1 1 1"}));
    ASSERT_EQ(writeConfInput(job, dir + "/again", "CONFANAL MMFF94", nullptr, 0), 1);
    std::ifstream in(dir + "/again/input");
    const std::string written(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(written.find("SUBSTRUCTURE\n   1 methyl#group\n   3 \n   1    2 central#bond\n   2    6 \n"
                           "ENDSUBSTRUCTURE\nSUBOPT\nMINATOMS=3\nSOMETHING ELSE\nENDSUBOPT\nBEGINPROPIN\n"),
              std::string::npos)
        << written;
  }
  std::filesystem::remove_all(dir);
}

TEST(ConfInput, ConstraintLinesAreReadAndHandedOnToSubJobs) {
  char dirTemplate[] = "/tmp/qv_conf_consXXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string head =
      "CONFANAL MMFF94\nbutane\n0 1\n6 0 0 0\n6 1.5 0 0\n6 2 1.4 0\n6 3.5 1.4 0\nENDCART\nBEGINCONSTRAINTS\n";
  const std::string lines =
      "  DIST   1   4  3.5\n  ANGL 1 2 3 110\n  TORS 1 2 3 4 -60\n 1 2 3 4 60.0 5.0\n 0 1 2\n"
      " NOE1 1 4 3.0\n  FIX 2 3 1.5\n";
  std::ofstream(dir + "/in.input") << head << lines << "ENDCONSTRAINTS\n";
  ConfJob job;
  job.inputPath = dir + "/in.input";
  Printed p;
  ASSERT_EQ(readConfInput(job, dir), 1) << gPrinted;
  struct Want {
    int i, j, k, l;
    double target, extra;
  };
  // A numeric line whose first atom is 0 is passed over; any other word reads like DIST.
  const Want want[] = {{0, 3, -1, -1, 3.5, 0},
                       {0, 1, 2, -1, 110, 0},
                       {0, 1, 2, 3, -60, 0},
                       {0, 1, 2, 3, 60, 5},
                       {1, 2, -1, -1, 1.5, 0}};
  ASSERT_EQ(job.constraints.size(), std::size(want));
  for (std::size_t q = 0; q < std::size(want); ++q) {
    const ConfConstraint& c = job.constraints[q];
    EXPECT_EQ((std::vector<int>{c.i, c.j, c.k, c.l}),
              (std::vector<int>{want[q].i, want[q].j, want[q].k, want[q].l}))
        << q;
    EXPECT_EQ(c.target, want[q].target) << q;
    EXPECT_EQ(c.extra, want[q].extra) << q;
  }
  ASSERT_EQ(job.noes.size(), 1u);
  ASSERT_EQ(writeConfInput(job, dir + "/sub", "CONFANAL MMFF94", nullptr, 0), 1);
  std::ifstream in(dir + "/sub/input");
  const std::string written(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(written.find(
                "BEGINCONSTRAINTS\n  DIST   1   4            3.500000\n  ANGL   1   2   3      110.000000\n"
                "  TORS   1   2   3   4  -60.000000\n   1    2    3    4  60.000000    5.00\n"
                "  DIST   2   3            1.500000\n NOE1      1     4     3.000000\nENDCONSTRAINTS\n"),
            std::string::npos)
      << written;
  // An atom outside the molecule fails the read.
  std::ofstream(dir + "/bad.input") << head << "  DIST 1 5 3.0\nENDCONSTRAINTS\n";
  ConfJob bad;
  bad.inputPath = dir + "/bad.input";
  EXPECT_EQ(readConfInput(bad, dir), kConfFailed);
  std::filesystem::remove_all(dir);
}

// The section word may be written in any case: the method after it and the folds are read
// alike (a lower-case line once ended the program).
TEST(ConfInput, ConformerSectionInAnyCase) {
  char dirTemplate[] = "/tmp/qv_conf_foldsXXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string head =
      "CONFANAL MMFF94\nbutane\n0 1\n6 0 0 0\n6 1.5 0 0\n6 2 1.4 0\n6 3.5 1.4 0\nENDCART\nHESSIAN\n"
      "0 0 0 0\n1 2 1\n2 3 1\n3 4 1\nENDHESS\n";
  struct Case {
    const char* section;
    int method;
  };
  const Case cases[] = {{"CONFORMER SYSTEMATIC", 1},
                        {"conformer systematic", 1},
                        {"  Conformer MonteCarlo", 2},
                        {"\tconformer", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    std::ofstream(dir + "/in.input") << head << c.section << "\n2 3 3\n1 2\nendconformer\n";
    ConfJob job;
    job.inputPath = dir + "/in.input";
    Printed p;
    ASSERT_EQ(readConfInput(job, dir), 1) << gPrinted;
    EXPECT_EQ(job.method, c.method);
    EXPECT_TRUE(job.optionBits & kBitRotorsFromFile);
    ASSERT_EQ(job.bonds.size(), 3u);
    EXPECT_EQ(job.bonds[1].folds, 3);
    EXPECT_EQ(job.atomFolds, (std::vector<int>{2, 0, 0, 0}));
  }
  std::filesystem::remove_all(dir);
}

// A coordinate or a real keyword value that is not a finite number fails the read: "nan" and
// "inf" scan as numbers, and a search from such a place, or with such a window or temperature,
// would report energies of nothing.
TEST(ConfInput, NumbersThatAreNotFiniteFailTheRead) {
  char dirTemplate[] = "/tmp/qv_conf_nanXXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  std::ifstream in("tests/data/ibuprofen.input");
  const std::string deck(std::istreambuf_iterator<char>(in), {});
  const std::string atom = "6 -0.903228 -0.512125 -0.399362";  // the fifth atom line
  ASSERT_NE(deck.find(atom), std::string::npos);
  ASSERT_EQ(deck.rfind("MMFF94\n", 0), 0u);
  struct Case {
    const char* from;  // replaced in the deck
    const char* to;
    const char* message;  // printed; none: the file reads
  };
  const Case cases[] = {
      {"", "", nullptr},
      {atom.c_str(), "6 nan -0.512125 -0.399362", "ERROR\nInvalid coordinate specification\n"},
      {atom.c_str(), "6 -0.903228 -inf -0.399362", "ERROR\nInvalid coordinate specification\n"},
      {atom.c_str(), "6 -0.903228 -0.512125 1e999", "ERROR\nInvalid coordinate specification\n"},
      {atom.c_str(), "6 -0.903228 -0.512125 NAN(1)", "ERROR\nInvalid coordinate specification\n"},
      {atom.c_str(), "6 -0.903228 -0.512125", "ERROR\nInvalid coordinate specification\n"},
      {"MMFF94\n", "CONFANAL MMFF94 WINDOW=1E300\n", nullptr},
      {"MMFF94\n", "CONFANAL MMFF94 WINDOW=nan\n", " Bad value for 'WINDOW=NAN'\n"},
      {"MMFF94\n", "CONFANAL MMFF94 SEARCHMETHOD=MC STARTTEMP=inf\n", " Bad value for 'STARTTEMP=INF'\n"},
      {"MMFF94\n", "CONFANAL MMFF94 SPARSE=-INF\n", " Bad value for 'SPARSE=-INF'\n"},
      {"MMFF94\n", "CONFANAL MMFF94 PRUNETOL=NaN\n", " Bad value for 'PRUNETOL=NAN'\n"},
      {"MMFF94\n", "CONFANAL MMFF94 NOEBIAS=1E999\n", " Bad value for 'NOEBIAS=1E999'\n"},
      {"MMFF94\n", "CONFANAL MMFF94 REPRUNECONFS=11,15,NAN\n", " Bad value for 'REPRUNECONFS=11,15,NAN'\n"},
      // Sections after the atoms (from nothing: appended).
      {"", "BEGINCONSTRAINTS\n  DIST 1 4 3.5\n  TORS 1 2 3 4 -60\n 1 2 3 4 60.0 5.0\nENDCONSTRAINTS\n",
       nullptr},
      {"", "BEGINCONSTRAINTS\n  DIST 1 4 nan\nENDCONSTRAINTS\n", "ERROR\nInvalid value in constraint\n"},
      {"", "BEGINCONSTRAINTS\n 1 2 3 4 60.0 inf\nENDCONSTRAINTS\n", "ERROR\nInvalid value in constraint\n"},
      {"", "BEGINCONSTRAINTS\n NOE1 1 4 -inf\nENDCONSTRAINTS\n", "ERROR\nInvalid value in constraint\n"},
      {"", "DYNCON\n 1 2 3 4 -180.0 180.0 12\nENDDYNCON\n", nullptr},
      {"", "DYNCON\n 1 2 3 4 -180.0 nan 12\nENDDYNCON\n", "ERROR\nInvalid value in DYNCON section\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = deck;
    if (c.from[0])
      text.replace(text.find(c.from), std::strlen(c.from), c.to);
    else
      text += c.to;
    std::ofstream(dir + "/in.input") << text;
    ConfJob job;
    job.inputPath = dir + "/in.input";
    Printed p;
    EXPECT_EQ(readConfInput(job, dir), c.message ? kConfFailed : 1) << gPrinted;
    if (c.message) {
      EXPECT_EQ(gPrinted, c.message);
    } else {
      EXPECT_EQ(job.atoms.size(), 33u);
    }
  }
  std::filesystem::remove_all(dir);
}

// HESSIAN bond types are the mechanics deck's: 1 to 5 (5 aromatic) and the negative point and
// eta links; above 5 there is no bond order, and the read fails.
TEST(ConfInput, HessianBondsOfNoBondOrderFailTheRead) {
  char dirTemplate[] = "/tmp/qv_conf_hessXXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  std::ifstream in("tests/data/ibuprofen.input");
  const std::string deck(std::istreambuf_iterator<char>(in), {});
  const std::string bond = "\n5 6 2\n";  // a ring bond
  ASSERT_NE(deck.find(bond), std::string::npos);
  const struct {
    const char* type;
    bool read;
  } cases[] = {{"5", true}, {"-1", true}, {"-5", true}, {"6", false}, {"9", false}, {"2147483647", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string text = deck;
    text.replace(text.find(bond), bond.size(), std::string("\n5 6 ") + c.type + "\n");
    std::ofstream(dir + "/in.input") << text;
    ConfJob job;
    job.inputPath = dir + "/in.input";
    Printed p;
    EXPECT_EQ(readConfInput(job, dir), c.read ? 1 : kConfFailed) << gPrinted;
    if (!c.read) {
      EXPECT_EQ(gPrinted, "ERROR\nInvalid bond in HESSIAN section\n");
    }
  }
  std::filesystem::remove_all(dir);
}

// The HESSIAN section's atom types come twelve a line; a header that does not fit the molecule's
// atoms fails the read rather than taking the bond lines after it for types.
TEST(ConfInput, AHessianHeaderThatDoesNotFitTheAtomsFailsTheRead) {
  char dirTemplate[] = "/tmp/qv_conf_hesshXXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  std::ifstream in("tests/data/ibuprofen.input");
  const std::string deck(std::istreambuf_iterator<char>(in), {});
  const std::string twelve = "0 0 0 0 0 0 0 0 0 0 0 0\n", nine = "0 0 0 0 0 0 0 0 0\n";
  const std::string header = "HESSIAN\n" + twelve + twelve + nine;  // 33 atoms
  ASSERT_NE(deck.find(header), std::string::npos);
  const struct {
    const char* what;
    std::string types;
    bool read;
  } cases[] = {
      {"as written", twelve + twelve + nine, true},
      {"all on one line", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", true},
      {"last line missing", twelve + twelve, false},
      {"a full line missing", twelve + nine, false},
      {"last line short", twelve + twelve + "0 0 0 0 0 0\n", false},
      {"more types than atoms", twelve + twelve + "0 0 0 0 0 0 0 0 0 0\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = deck;
    text.replace(text.find(header), header.size(), "HESSIAN\n" + c.types);
    std::ofstream(dir + "/in.input") << text;
    ConfJob job;
    job.inputPath = dir + "/in.input";
    Printed p;
    ASSERT_EQ(readConfInput(job, dir), c.read ? 1 : kConfFailed) << gPrinted;
    if (c.read) {
      EXPECT_EQ(job.bonds.size(), 33u);  // every bond line kept as a bond
      EXPECT_EQ(job.bonds.front().a, 0);
      EXPECT_EQ(job.bonds.front().b, 1);
    } else {
      EXPECT_EQ(gPrinted, "ERROR\nHessian is truncated\n");
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ConfInput, OptionalSectionsReadAndWriteBack) {
  char dirTemplate[] = "/tmp/qv_conf_inputXXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string body =
      "ethane\n0 1\n6 0 0 0\n6 1.54 0 0\n1 -0.4 1 0\n1 -0.4 -0.5 0.9\n1 -0.4 -0.5 -0.9\n"
      "1 1.9 -1 0\n1 1.9 0.5 0.9\n1 1.9 0.5 -0.9\nENDCART\n"
      "FROZEN\n 1 3\n\n 8\nENDFROZEN\nNAMES\n\"first name\"\n\"second\"\nENDNAMES\n"
      "COMMENTS\n\"a comment\"\nENDCOMMENTS\nCONFOPT\nMAXCONFS=7 SKIPPROP\nENDCONFOPT\n"
      "BEGINPROPIN\nPRINTLEV=2\n  MULLIKEN\nENDPROPIN\n";
  struct Case {
    const char* what;
    std::string keywords;
    std::vector<int> frozen;  // 1-based atoms left frozen
    int maxConfs;
  };
  const Case cases[] = {
      {"frozen with PARTIAL, the keyword text wins", "CONFANAL MMFF94 PARTIAL MAXCONFS=9", {1, 3, 8}, 9},
      {"frozen with USEFROZEN, the option section alone", "CONFANAL MMFF94 USEFROZEN", {1, 3, 8}, 7},
      {"frozen atoms dropped without either", "CONFANAL MMFF94", {}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/in.input";
    std::ofstream(path) << c.keywords << "\n" << body;
    for (const std::string& input : {path, dir + "/again/input"}) {
      ConfJob job;
      job.inputPath = input;
      Printed p;
      ASSERT_EQ(readConfInput(job, dir), 1) << gPrinted;
      std::vector<int> frozen;
      for (std::size_t i = 0; i < job.atoms.size(); ++i)
        if (job.atoms[i].frozen) frozen.push_back(static_cast<int>(i + 1));
      EXPECT_EQ(frozen, c.frozen);
      EXPECT_EQ(job.names, (std::vector<std::string>{"first name", "second"}));
      EXPECT_EQ(job.comments, (std::vector<std::string>{"a comment"}));
      EXPECT_EQ(job.propinLines, (std::vector<std::string>{"PRINTLEV=2\n", "  MULLIKEN\n"}));
      EXPECT_EQ(job.maxConfs, c.maxConfs);
      EXPECT_TRUE(job.optionBits & kBitSkipProp);
      if (input == path) {
        // Written back (frozen atoms only when some are), then read again by the next pass.
        std::filesystem::remove_all(dir + "/again");
        // No option section is written: the written keyword text carries the options.
        const std::string keywords = c.keywords + " SKIPPROP MAXCONFS=" + std::to_string(c.maxConfs);
        ASSERT_EQ(writeConfInput(job, dir + "/again", keywords, nullptr, 0), 1);
        const std::string written = [&] {
          std::ifstream in(dir + "/again/input");
          return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        EXPECT_EQ(written.find("FROZEN\n") != std::string::npos, !c.frozen.empty()) << written;
        EXPECT_NE(written.find("NAMES\n\"first name\"\n\"second\"\nENDNAMES\n"), std::string::npos)
            << written;
        EXPECT_NE(written.find("BEGINPROPIN\nPRINTLEV=2\n  MULLIKEN\nENDPROPIN\n"), std::string::npos)
            << written;
        if (!c.frozen.empty()) {
          EXPECT_NE(written.find("FROZEN\n   1    3    8 \nENDFROZEN\n"), std::string::npos) << written;
        }
      }
    }
  }
  // A frozen atom outside the molecule, or a section without its end line, fails the read.
  for (const std::string& tail : {std::string("FROZEN\n 9\nENDFROZEN\n"), std::string("NAMES\n\"x\"\n")}) {
    std::ofstream(dir + "/bad.input") << "CONFANAL MMFF94 PARTIAL\n"
                                      << body.substr(0, body.find("FROZEN")) << tail;
    ConfJob job;
    job.inputPath = dir + "/bad.input";
    Printed p;
    EXPECT_EQ(readConfInput(job, dir), kConfFailed) << tail;
    EXPECT_NE(gPrinted.find(tail[0] == 'F' ? "Invalid frozen atom 9" : "Unexpected end of file"),
              std::string::npos)
        << gPrinted;
  }
  std::filesystem::remove_all(dir);
}

// Each conformer keeps the solvation part of its energy: a duplicate that replaces an entry
// brings its own, and the saved list records them in conformer order.
TEST(ConfProparc, SolvationEnergiesFollowTheirConformers) {
  ConfJob job = readFixture("butane");
  job.window = 10;
  job.maxConfs = 10;
  const std::vector<double> xyz = coordinates(job);
  std::vector<double> turned = xyz;
  rotateAtoms(turned, 1, 2, bondMovers(job, 1, 2), 2 * std::numbers::pi / 3);
  ConformerList list(job);
  list.offer(turned, -2.0, -0.75);
  list.offer(xyz, -3.0, -0.5);
  list.offer(xyz, -3.001, -0.625);  // the same shape, lower: it replaces the first
  list.finish();
  ASSERT_EQ(list.entries().size(), 2u);
  PropDict dict;
  saveConformersInProparc(list.entries(), job, 0, &dict);
  EXPECT_DOUBLE_EQ(propDGetDouble("CONF_SOLVENERGY_LIST", 1, 1, 1, dict.get()), -0.625);
  EXPECT_DOUBLE_EQ(propDGetDouble("CONF_SOLVENERGY_LIST", 2, 1, 1, dict.get()), -0.75);
  EXPECT_DOUBLE_EQ(propDGetDouble("CONF_ENERGY_LIST", 1, 1, 1, dict.get()), -3.001);
}
