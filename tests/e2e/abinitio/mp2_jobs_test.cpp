// qv_abinitio MP2 energy jobs: E(HF) and E(MP2) in the output and the archive against psi4 (the
// MP2 unit tests' table), closed and open shells, frozen core and all electrons, with the
// molecule's symmetry in use; and MP2 jobs that cannot finish (frequencies).
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;

struct Reference {
  const char* molecule;
  const char* basis;
  int charge, mult;
  bool frozenCore;
  double ehf, emp2;
};

const Reference kPsi4[] = {
#include "psi4_mp2_energies.inc"
};

// The molecules of the table as deck lines (bohr), as the unit tests hold them.
const std::map<std::string, const char*> kAtoms = {
    {"water", "O 0 0 0.2217\nH 0 1.4309 -0.8867\nH 0 -1.4309 -0.8867"},
    {"hydrogen sulfide", "S 0 0 0\nH 0 1.8127 -1.7505\nH 0 -1.8127 -1.7505"},
    {"hydroxyl", "O 0 0 0\nH 0 0 1.8324"},
    {"methylene", "C 0 0 0.1953\nH 0 1.8800 -0.5859\nH 0 -1.8800 -0.5859"},
};

struct JobOutcome {
  RunResult result;
  std::vector<std::string> output, archive;
};

JobOutcome runDeck(const std::string& name, const std::string& deck) {
  TempDir root("qv-mp2");
  const fs::path dir = root.path() / (name + ".qmol_Fld");
  writeFile(dir / "input", deck);
  RunOptions options;
  options.args = {(dir / "input").string()};
  options.env = isolatedHome(root.path());
  options.timeout = std::chrono::seconds(120);
  JobOutcome out;
  out.result = run(backendPath("qv_abinitio"), options);
  if (fs::exists(dir / "output")) out.output = linesOf(readFile(dir / "output"));
  if (fs::exists(dir / "archive")) out.archive = linesOf(readFile(dir / "archive"));
  return out;
}

bool valueAfter(const std::vector<std::string>& lines, const char* head, double& value) {
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0) return std::sscanf(l.c_str() + std::string(head).size(), "%lf", &value) == 1;
  return false;
}

std::vector<Reference> jobCases() {
  std::vector<Reference> cases;
  for (const Reference& c : kPsi4)
    if (kAtoms.count(c.molecule) != 0) cases.push_back(c);
  return cases;
}

class Mp2JobPsi4 : public ::testing::TestWithParam<Reference> {};

// Each deck runs as given (direct), and with INCORE and INCORE NOSYMTRY: the in-core SCF hands its
// store to the in-core MP2, under the point group too (MP2 sets ABEL, so every quartet is stored).
TEST_P(Mp2JobPsi4, EnergiesInOutputAndArchiveAgreeWithPsi4) {
  const Reference& c = GetParam();
  const auto atoms = kAtoms.find(c.molecule);
  const std::string window = c.frozenCore ? "=FC" : "=FU";
  for (const char* model : {"", " INCORE", " INCORE NOSYMTRY"}) {
    SCOPED_TRACE(model);
    const double tolerance = 1e-8;
    std::ostringstream deck;
    deck << (c.mult == 1 ? "MP2" : "UMP2") << window << " " << c.basis << " UNITS=AU CONVERGE=1.0E-9 PRINTLEV=2"
         << model << "\n"
         << c.molecule << "\n"
         << c.charge << " " << c.mult << "\n"
         << atoms->second << "\nENDCART\nENDJOB\n";
    const JobOutcome job = runDeck("mp2", deck.str());
    ASSERT_TRUE(job.result.exited);
    ASSERT_EQ(job.result.exitStatus, 0);
    double ehf = 0.0, emp2 = 0.0;
    ASSERT_TRUE(valueAfter(job.output, "  E(HF)  = ", ehf));
    ASSERT_TRUE(valueAfter(job.output, "  E(MP2) = ", emp2));
    EXPECT_NEAR(ehf, c.ehf, tolerance);
    EXPECT_NEAR(emp2, c.emp2, tolerance);
    std::size_t at = 0;
    while (at < job.archive.size() && job.archive[at].rfind("ENERGY", 0) != 0) ++at;
    ASSERT_LT(at + 1, job.archive.size());
    double a = 0.0, b = 0.0;
    ASSERT_EQ(std::sscanf(job.archive[at + 1].c_str(), "%19lf%19lf", &a, &b), 2);
    EXPECT_NEAR(a, c.ehf, tolerance);
    EXPECT_NEAR(b, c.emp2, tolerance);
    const std::string method = std::string(c.mult == 1 ? "RMP2" : "UMP2") + (c.frozenCore ? "(FC)" : "(FU)");
    EXPECT_NE(job.archive.at(2).find(method), std::string::npos) << job.archive.at(2);
  }
}

void PrintTo(const Reference& c, std::ostream* os) {
  *os << c.molecule << " " << c.basis << " " << c.charge << " " << c.mult << (c.frozenCore ? " FC" : " FU");
}

std::string caseName(const ::testing::TestParamInfo<Reference>& info) {
  std::string name = std::string(info.param.molecule) + "_" + info.param.basis + (info.param.frozenCore ? "_FC" : "_FU");
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, Mp2JobPsi4, ::testing::ValuesIn(jobCases()), caseName);

// MP2DEN: the in-core MP2 gives the energy of the direct one and the density sections, BETA after
// MP2DENS for an open shell.
TEST(Mp2Job, DensityJobsWriteTheDensitySections) {
  for (const Reference& c : kPsi4) {
    if (std::string(c.basis) != "6-31G*" || !c.frozenCore ||
        (std::string(c.molecule) != "water" && std::string(c.molecule) != "hydroxyl"))
      continue;
    SCOPED_TRACE(c.molecule);
    const JobOutcome job = runDeck("mp2den", std::string(c.mult == 1 ? "MP2DEN" : "UMP2 MP2DEN") +
                                                 " 6-31G* UNITS=AU CONVERGE=1.0E-9 PRINTLEV=2\n" + c.molecule +
                                                 "\n0 " + std::to_string(c.mult) + "\n" + kAtoms.at(c.molecule) +
                                                 "\nENDCART\nENDJOB\n");
    ASSERT_TRUE(job.result.exited);
    ASSERT_EQ(job.result.exitStatus, 0);
    double emp2 = 0.0;
    ASSERT_TRUE(valueAfter(job.output, "  E(MP2) = ", emp2));
    EXPECT_NEAR(emp2, c.emp2, 1e-8);
    std::size_t dens = 0, last = 0;
    for (std::size_t k = 0; k < job.archive.size(); ++k) {
      if (job.archive[k].rfind("MP2DENS", 0) == 0) dens = k;
      if (job.archive[k].rfind("BETA", 0) == 0) last = k;
    }
    ASSERT_GT(dens, 0u);
    // The open shell's last BETA section follows the alpha density.
    EXPECT_EQ(last > dens, c.mult > 1);
  }
}

// MEMORY= below one orbital's half-transformed array: the shortage line, E(HF) but no E(MP2)
// line (a failure must not read as a result), exit status 9 and a failed archive.
TEST(Mp2Job, ByteLimitBelowOneOrbitalFailsTheJob) {
  const JobOutcome job = runDeck("mp2_memory", "MP2 6-31G* MEMORY=0 UNITS=AU PRINTLEV=2\nwater\n0 1\n" +
                                                   std::string(kAtoms.at("water")) + "\nENDCART\nENDJOB\n");
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 9);
  double ehf = 0.0, emp2 = 0.0;
  ASSERT_TRUE(valueAfter(job.output, "  E(HF)  = ", ehf));
  EXPECT_FALSE(valueAfter(job.output, "  E(MP2) = ", emp2));
  bool line = false, success = false;
  for (const std::string& l : job.output) {
    line = line || l == "  ***ERROR*** Not enough memory to carry out MP2 request";
    success = success || l.find("Successful completion") != std::string::npos;
  }
  EXPECT_TRUE(line);
  EXPECT_FALSE(success);
  ASSERT_GE(job.archive.size(), 3u);
  EXPECT_EQ(job.archive[2].substr(28, 4), "  -1");
}

// Frequencies are not computed for MP2: the energies and the archive are written, the job fails.
TEST(Mp2Job, FrequenciesFailAfterTheEnergies) {
  const JobOutcome job = runDeck("mp2_freq",
                                 "MP2 6-31G* FREQ UNITS=AU\nwater\n0 1\n" + std::string(kAtoms.at("water")) +
                                     "\nENDCART\nENDJOB\n");
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 1);
  double emp2 = 0.0;
  EXPECT_TRUE(valueAfter(job.output, "  E(MP2) = ", emp2));
  EXPECT_LT(emp2, -76.1);
  bool message = false;
  for (const std::string& l : job.output) message = message || l == " DIRECT MP2 Frequencies are not supported at this time";
  EXPECT_TRUE(message);
  ASSERT_GE(job.archive.size(), 3u);
  EXPECT_EQ(job.archive[2].substr(28, 4), "  -1");
}

// MP2 tasks this build has no derivatives for end before any SCF with the README's words, and the
// return code carries them; a constrained optimisation on gradients from energies is the one that
// runs (opt_water_mp2_bend_numerical).
TEST(Mp2Job, DerivativeTasksAreRefusedAsNotAvailable) {
  const struct {
    const char* keywords;
    const char* what;
  } cases[] = {
      {"OPT MP2 3-21G UNITS=AU", "MP2 optimisations"},
      {"OPT UMP2 3-21G UNITS=AU", "MP2 optimisations"},
      {"OPT MP2=FC 3-21G DIRECTSCF UNITS=AU", "MP2 optimisations"},
      {"TSOPT MP2 3-21G UNITS=AU", "MP2 optimisations"},
      {"OPT=NUMERICAL MP2 3-21G UNITS=AU", "MP2 optimisations"},
      {"OPT=NUMERICAL MP2 3-21G CONSTRAIN UNITS=AU", "MP2 optimisations"},  // no constraint section
      {"GRADIENT MP2 3-21G UNITS=AU", "MP2 gradients"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keywords);
    const JobOutcome job = runDeck("mp2_opt", std::string(c.keywords) + "\nwater\n0 1\n" +
                                                  std::string(kAtoms.at("water")) + "\nENDCART\nENDJOB\n");
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 1);
    const std::string says = std::string(c.what) + " are not available in this installation";
    bool message = false, numerical = false, cycle = false;
    for (const std::string& l : job.output) {
      message = message || l == "  " + says;
      numerical = numerical || l.find("NUMERICAL GRADIENTS NOT SUPPORTED") != std::string::npos;
      cycle = cycle || l.rfind(" Cycle ", 0) == 0;
    }
    EXPECT_TRUE(message) << says;
    EXPECT_FALSE(numerical);
    EXPECT_FALSE(cycle);
    EXPECT_TRUE(hasLine(job.output, "  Reason for exit: " + says));
  }
}

}  // namespace

// An in-core SCF whose store is beyond the job memory never starts: no MP2 step runs on the
// orbitals it did not form (no correlation line, no NaN), E(MP2) stays E(HF) and the job fails
// with the in-core reason.
TEST(Mp2Job, InCoreScfThatCannotStartRunsNoMp2) {
  for (const char* deck : {"MP2", "MP2 MP2DEN", "UMP2"}) {
    SCOPED_TRACE(deck);
    const std::string mult = std::string(deck) == "UMP2" ? "0 3" : "0 1";
    const JobOutcome job = runDeck("mp2_incore_memory", std::string(deck) +
                                                            " 6-31G* INCORE AVAILRAM=1000 UNITS=AU PRINTLEV=2\nwater\n" +
                                                            mult + "\n" + std::string(kAtoms.at("water")) +
                                                            "\nENDCART\nENDJOB\n");
    ASSERT_TRUE(job.result.exited);
    EXPECT_NE(job.result.exitStatus, 0);
    bool reason = false, correlated = false, nan = false, success = false;
    for (const std::string& l : job.output) {
      reason = reason || l.find("Not enough memory for INCORE calculation") != std::string::npos;
      correlated = correlated || l.find("MP2 energy correction computed") != std::string::npos;
      nan = nan || l.find("nan") != std::string::npos;
      success = success || l.find("Successful completion") != std::string::npos;
    }
    EXPECT_TRUE(reason);
    EXPECT_FALSE(correlated);
    EXPECT_FALSE(nan);
    EXPECT_FALSE(success);
    double ehf = 1.0, emp2 = 2.0;
    if (valueAfter(job.output, "  E(MP2) = ", emp2)) {
      ASSERT_TRUE(valueAfter(job.output, "  E(HF)  = ", ehf));
      EXPECT_EQ(emp2, ehf);
    }
  }
}
