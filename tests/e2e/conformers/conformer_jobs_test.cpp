// qv_conf on job directories: ensembles against RDKit, repeated seeds, and the jobs it must
// refuse without touching anything outside the job.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;

struct ConfRun {
  RunResult result;
  std::string output, retCode;
};

ConfRun runConf(const fs::path& dir, std::vector<std::string> args, const fs::path& home,
                const std::vector<std::pair<std::string, std::string>>& extraEnv = {}) {
  RunOptions options;
  options.args = std::move(args);
  options.env = isolatedHome(home);
  options.env.insert(options.env.end(), extraEnv.begin(), extraEnv.end());
  // The molecule runner of the build, for the sub-jobs, unless the test names another.
  bool runner = false;
  for (const auto& [name, value] : extraEnv) runner = runner || name == "QUOR_EXEC";
  if (!runner) options.env.emplace_back("QUOR_EXEC", backendPath("qv_conf").parent_path().parent_path().string());
  options.workingDirectory = dir;
  options.timeout = std::chrono::seconds(120);
  ConfRun run;
  run.result = qv::e2e::run(backendPath("qv_conf"), options);
  if (fs::exists(dir / "output")) run.output = readFile(dir / "output");
  if (fs::exists(dir / "ret_code")) run.retCode = readFile(dir / "ret_code");
  return run;
}

ConfRun runJob(JobDir& job) {
  return runConf(job.path, {(job.path / "input").string()}, job.root.path());
}

void replaceKeywords(JobDir& job, const std::string& keywords) {
  const std::string deck = readFile(job.path / "input");
  writeFile(job.path / "input", keywords + deck.substr(deck.find('\n')));
}

// The kept conformers' energies (printed in kJ/mol), in kcal/mol, lowest first.
std::vector<double> keptEnergies(const std::string& output) {
  std::vector<double> out;
  const std::size_t at = output.find("  Conformers kept:");
  if (at == std::string::npos) return out;
  std::istringstream in(output.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    int k = 0;
    double e = 0;
    char unit[16] = {};
    if (std::sscanf(line.c_str(), "%d %lf (%15[^)])", &k, &e, unit) != 3) break;
    out.push_back(e / 4.184);
  }
  return out;
}

// The output from the search table on, without the timing lines.
std::string searchText(const std::string& output) {
  const std::size_t at = output.find(" Conf     Energy");
  const std::size_t end = output.find("  Reason for exit");
  return at == std::string::npos ? std::string() : output.substr(at, end - at);
}

}  // namespace

// RDKit 2022.09.3: ETKDGv3 seed 42, 1000 embeddings, MMFF94 minimised to convergence, pruned as
// qv_conf prunes (energies within 0.01 kcal/mol and sorted heavy-atom distances within 0.1 A RMS
// are one conformer), tests/reference/conformers/make_conformer_reference.py. Lowest energy and
// energies above it, kcal/mol.
TEST(ConformerJob, EnsemblesMatchAnIndependentProgram) {
  struct Case {
    const char* name;
    double lowest;
    std::vector<double> relative;
    bool sameCount;
  };
  const Case cases[] = {
      {"butane", -5.075973, {0.000000, 0.782209}, true},
      {"pentane", -5.271752, {0.000000, 0.829914, 1.423171, 3.700031}, true},
      // Our systematic grid also finds a minimum at +4.481390 that none of RDKit's 1000
      // embeddings reaches; RDKit's minimiser started there stays there (gradient < 1e-3).
      {"dimethoxyethane", 26.660893,
       {0.000000, 1.522319, 1.845913, 2.352232, 3.141706, 3.559524, 3.742429, 4.518401, 4.966842},
       false},
      // Ring flips: the start is a twist form; the chair comes from flipping one corner, the
      // axial methyl from flipping both.
      {"cyclohexane", -3.560934, {0.000000}, true},
      {"methylcyclohexane", 0.698236, {0.000000, 1.373848}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobDir job = makeJobDir(fs::path("tests/e2e/conformers") / (std::string(c.name) + ".qmol_Fld"));
    const ConfRun run = runJob(job);
    ASSERT_TRUE(run.result.exited);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<double> ours = keptEnergies(run.output);
    ASSERT_FALSE(ours.empty()) << run.output;
    EXPECT_NEAR(ours[0], c.lowest, 1e-3);
    if (c.sameCount) {
      EXPECT_EQ(ours.size(), c.relative.size());
    }
    for (double rel : c.relative) {
      double best = 1e9;
      for (double e : ours) best = std::min(best, std::fabs(e - ours[0] - rel));
      EXPECT_LT(best, 1e-3) << "relative energy " << rel;
    }
  }
}

// The default conformer search (" CONFANAL MMFF") on polar molecules: no solvation parameters are
// installed, so the post-solvation term is not computed (said once) and the minima are MMFF94's
// gas-phase ones. RDKit 2022.09.3 MMFF94, lowest of 300 ETKDGv3 (seed 42) embeddings minimised,
// tests/reference/conformers/make_polar_reference.py (kcal/mol); with --check it finds RDKit's
// gradient below 1e-3 kcal/mol/A at every conformer these jobs keep.
TEST(ConformerJob, DefaultSearchOfPolarMoleculesFindsTheGasPhaseMinima) {
  const std::pair<const char*, double> cases[] = {
      {"aminoethanol", 13.782177},    {"ethanediol", 16.065252},    {"methoxyethanol", 20.548526},
      {"ethylenediamine", 13.467252}, {"propanediol", -1.056780}, {"dimethoxyethane", 26.660893},
  };
  for (const auto& [name, lowest] : cases) {
    SCOPED_TRACE(name);
    JobDir job = makeJobDir(fs::path("tests/e2e/conformers") / (std::string(name) + ".qmol_Fld"));
    replaceKeywords(job, " CONFANAL MMFF");
    const ConfRun run = runJob(job);
    ASSERT_TRUE(run.result.exited);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<double> ours = keptEnergies(run.output);
    ASSERT_FALSE(ours.empty()) << run.output;
    EXPECT_NEAR(ours[0], lowest, 1e-3) << run.output;
    for (double e : ours) EXPECT_GE(e, lowest - 1e-3);
    const std::string note = " No solvation parameters for this molecule: energies are without the post-solvation term\n";
    const std::size_t at = run.output.find(note);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(note, at + 1), std::string::npos) << "said more than once";
    for (const char* warning : {"Unparameterized atoms", "PCG hessian truncated", "Solvation energy"})
      EXPECT_EQ(run.output.find(warning), std::string::npos) << warning;
  }
}

// A secondary amine beside a carbinol centre: which way the nitrogen's pyramid points decides the
// hydrogen bonds, and the start points the other way from the lowest conformer. The default search
// walks the first (Monte Carlo) and takes the grid of the second. RDKit's lowest as in the test
// above (make_polar_reference.py, MMFF94, 300 embeddings).
TEST(ConformerJob, DefaultSearchTurnsAnAmineOverToReachTheLowest) {
  struct Case {
    const char* name;
    double lowest;
    const char* seed;
  };
  const Case cases[] = {
      {"isopropylaminomethoxypropanol", 38.212336, "1"},
      {"isopropylaminomethoxypropanol", 38.212336, "4"},
      {"ephedrine", 50.521053, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " CONFSEED=" + c.seed);
    JobDir job = makeJobDir(fs::path("tests/e2e/conformers") / (std::string(c.name) + ".qmol_Fld"));
    replaceKeywords(job, std::string(" CONFANAL MMFF CONFSEED=") + c.seed);
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<double> ours = keptEnergies(run.output);
    ASSERT_FALSE(ours.empty()) << run.output;
    EXPECT_NEAR(ours[0], c.lowest, 1e-3);
  }
}

// The value of a one-number record of the property archive ("PROP VALUE NAME = x").
double propValue(const std::string& proparc, const std::string& name) {
  const std::size_t at = proparc.find("PROP VALUE " + name + " =");
  return at == std::string::npos ? NAN : std::atof(proparc.c_str() + proparc.find('=', at) + 1);
}

// Entry k (0-based) of a one-row list record of the property archive.
double propDGet(const std::string& proparc, const std::string& name, int k) {
  const std::size_t at = proparc.find("PROP VALUE " + name + " ");
  if (at == std::string::npos) return NAN;
  std::istringstream in(proparc.substr(proparc.find('\n', at)));
  double v = NAN;
  for (int i = 0; i <= k; ++i) in >> v;
  return v;
}

TEST(ConformerJob, LeavesItsArchiveSeedPopulationAndConformers) {
  JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  const ConfRun run = runJob(job);
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  const std::string proparc = readFile(job.path / "proparc");
  EXPECT_EQ(propValue(proparc, "USED_SEED"), 11);
  EXPECT_EQ(propValue(proparc, "SYSTEMATIC_CONFORMERS"), 3);
  EXPECT_EQ(propValue(proparc, "CONFORMERS_SAVED"), 2);
  // Two conformers 0.782209 kcal/mol apart (the gauche mirror images are one): the upper one's
  // population times the gap, in kcal/mol.
  const double w = std::exp(-0.782209 / 0.59613);
  EXPECT_NEAR(propValue(proparc, "PARTITION_ENERGY_INCREMENT"), w / (1 + w) * 0.782209, 1e-6);
  const std::size_t at = proparc.find("PROP VALUE CONF_ENERGY_LIST 2 BEGIN");
  ASSERT_NE(at, std::string::npos) << proparc;
  std::istringstream in(proparc.substr(proparc.find('\n', at)));
  double e1 = 0, e2 = 0;
  in >> e1 >> e2;
  EXPECT_NEAR(e1, -5.075973, 1e-6);
  EXPECT_NEAR(e2, -4.293764, 1e-6);
  // The lowest conformer is the job's archive record.
  const std::string archive = readFile(job.path / "archive");
  const std::size_t energy = archive.find("ENERGY  \n");
  ASSERT_NE(energy, std::string::npos) << archive;
  EXPECT_NEAR(std::strtod(archive.c_str() + energy + 9, nullptr), -5.075973, 1e-6);
  EXPECT_FALSE(fs::exists(job.path / "archive.tmp"));
  // It is finished with a frequency run: its Hessian (3 x 14 atoms) in the archive, the run's
  // records in the property archive.
  const std::size_t hessian = archive.find("HESSIAN  MMFF");
  ASSERT_NE(hessian, std::string::npos) << archive;
  std::istringstream block(archive.substr(archive.find('\n', hessian)));
  int dimension = 0;
  double first = 0;
  block >> dimension >> first;
  EXPECT_EQ(dimension, 42);
  EXPECT_GT(first, 0);  // a diagonal element at a minimum
  EXPECT_NE(proparc.find("PROP VALUE DIPDERIV 42  3 BEGIN"), std::string::npos) << proparc;
}

TEST(ConformerJob, RereadingTheSavedConformersGivesTheirEnergies) {
  JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
  const ConfRun search = runJob(job);
  ASSERT_EQ(search.result.exitStatus, 0) << search.output;
  const std::vector<double> found = keptEnergies(search.output);
  fs::remove(job.path / "output");
  replaceKeywords(job, "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=REREAD SAVEINPROPARC=3");
  const ConfRun reread = runJob(job);
  ASSERT_EQ(reread.result.exitStatus, 0) << reread.output;
  EXPECT_NE(reread.output.find("     Rereading saved conformers\nSubmitted to computational module(s):\t"),
            std::string::npos)
      << reread.output;
  const std::vector<double> again = keptEnergies(reread.output);
  ASSERT_EQ(again.size(), found.size()) << reread.output;
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(again[i], found[i], 1e-6) << i;
}

// Saved without hydrogens (SAVEINPROPARC=2, the value of a bare SAVEINPROPARC, leaves out every
// hydrogen, 1 those on carbon), the conformers are re-read with each hydrogen put back on its saved neighbour and
// relaxed with the saved atoms held: they have the energies the search printed.
TEST(ConformerJob, RereadingConformersSavedWithoutTheirHydrogens) {
  const struct {
    const char* molecule;
    const char *search, *reread;
  } cases[] = {
      {"pentane", "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=2 MAXCONFS=1000 WINDOW=10 CONFSEED=11",
       "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=REREAD"},
      {"butane", "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=1 CONFSEED=2",
       "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=REREAD"},
      {"ibuprofen", "CONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=1 SEARCHMETHOD=MC MAXITER=8 CONFSEED=4",
       "CONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=REREAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.molecule);
    JobDir job = makeJobDir(std::string("tests/e2e/conformers/") + c.molecule + ".qmol_Fld");
    replaceKeywords(job, c.search);
    const ConfRun search = runJob(job);
    ASSERT_EQ(search.result.exitStatus, 0) << search.output;
    const std::vector<double> found = keptEnergies(search.output);
    ASSERT_FALSE(found.empty()) << search.output;
    fs::remove(job.path / "output");
    replaceKeywords(job, c.reread);
    const ConfRun reread = runJob(job);
    ASSERT_EQ(reread.result.exitStatus, 0) << reread.output;
    const std::vector<double> again = keptEnergies(reread.output);
    ASSERT_EQ(again.size(), found.size()) << reread.output;
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(again[i], found[i], 1e-4) << i;
  }
}

// Re-pruning saved conformers by cluster analysis over the torsion distance: pentane's four
// conformers lie at least 60 degrees apart (mirror images coincide), so a tolerance of 0.5 rad
// keeps them all and no tolerance keeps one.
TEST(ConformerJob, RepruningSavedConformersByClusterAnalysis) {
  JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
  ASSERT_EQ(runJob(job).result.exitStatus, 0);
  struct Case {
    const char* word;
    std::size_t kept;
  };
  for (const Case& c : {Case{"REPRUNECONFS=10,0,0.5", 4}, Case{"REPRUNECONFS=10", 1}}) {
    fs::remove(job.path / "output");
    replaceKeywords(job, std::string("SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=3 ") + c.word);
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    EXPECT_EQ(keptEnergies(run.output).size(), c.kept) << c.word << run.output;
    EXPECT_NE(run.output.find("  Filtering using default clustering measure."), std::string::npos) << run.output;
  }
}

// Handedness at a centre: the sign of the triple product of its first three neighbours (in atom
// order), from the atoms' coordinates (3 per atom).
int handedness(const std::vector<double>& xyz, const std::vector<std::pair<int, int>>& bonds, int centre) {
  std::vector<int> nb;
  for (auto [a, b] : bonds) {
    if (a == centre) nb.push_back(b);
    if (b == centre) nb.push_back(a);
  }
  std::sort(nb.begin(), nb.end());
  double v[3][3];
  for (int k = 0; k < 3; ++k)
    for (int d = 0; d < 3; ++d) v[k][d] = xyz[3 * nb[k] + d] - xyz[3 * centre + d];
  const double t = v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) - v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                   v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
  return t > 0 ? 1 : -1;
}

// (S)-ibuprofen (centre 11) and (1R,2S)-2-methylcyclohexanol (centres 7 and 2), CIP labels of the
// start geometries by RDKit 2022.09.3 (tests/reference/conformers/make_conformer_reference.py):
// every conformer kept has the start's handedness at those centres.
TEST(ConformerJob, SearchesKeepTheStereocentres) {
  const std::pair<const char*, std::vector<int>> cases[] = {{"ibuprofen", {10}}, {"methylcyclohexanol", {1, 6}}};
  for (const auto& [name, centres] : cases) {
    SCOPED_TRACE(name);
    JobDir job = makeJobDir(fs::path("tests/e2e/conformers") / (std::string(name) + ".qmol_Fld"));
    const std::string input = readFile(job.path / "input");
    std::vector<double> start;
    std::vector<std::pair<int, int>> bonds;
    std::istringstream in(input);
    std::string line;
    int stage = 0, typeLines = 0;
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) {
      if (line.rfind("ENDHESS", 0) == 0) break;
      if (line.rfind("ENDCART", 0) == 0) {
        stage = 1;
        typeLines = (static_cast<int>(start.size() / 3) + 11) / 12;
      } else if (line.rfind("HESSIAN", 0) == 0) {
        stage = 2;
      } else if (stage == 0) {
        int z = 0;
        double x = 0, y = 0, w = 0;
        std::sscanf(line.c_str(), "%d %lf %lf %lf", &z, &x, &y, &w);
        start.insert(start.end(), {x, y, w});
      } else if (stage == 2 && typeLines > 0) {
        --typeLines;  // the atom types, twelve a line
      } else if (stage == 2) {
        int a = 0, b = 0, t = 0;
        if (std::sscanf(line.c_str(), "%d %d %d", &a, &b, &t) == 3) bonds.push_back({a - 1, b - 1});
      }
    }
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::string proparc = readFile(job.path / "proparc");
    const int n = static_cast<int>(start.size() / 3);
    const int m = static_cast<int>(propValue(proparc, "CONFORMERS_SAVED"));
    ASSERT_GE(m, 1);
    const std::size_t at = proparc.find("PROP VALUE CONF_NOTPRUNED_LIST");
    ASSERT_NE(at, std::string::npos);
    std::istringstream values(proparc.substr(proparc.find('\n', at)));
    for (int k = 0; k < m; ++k) {
      std::vector<double> xyz(3 * n);
      for (double& v : xyz) values >> v;
      for (int c : centres) EXPECT_EQ(handedness(xyz, bonds, c), handedness(start, bonds, c)) << "conformer " << k;
    }
  }
}

// The profile's rows " s )  value  energy".
std::vector<double> profileEnergies(const std::string& output) {
  std::vector<double> out;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    int s = 0;
    double v = 0, e = 0;
    if (std::sscanf(line.c_str(), " %d ) %lf %lf", &s, &v, &e) == 3) out.push_back(e);
  }
  return out;
}

// Butane's C-C-C-C dihedral from 0 to 360 degrees by 10 under a stiff restraint, the energy
// without it: RDKit 2022.09.3 MMFFAddTorsionConstraint, the lowest of three starts per value
// (tests/reference/conformers/butane_profile.py).
TEST(ConformerJob, TorsionProfileMatchesAnIndependentProgram) {
  const double reference[] = {0.133682, -0.174689, -0.979005, -2.018029, -3.030226, -3.811941, -4.235176, -4.247810, -3.853299, -3.111865, -2.211142, -1.452128, -1.118194, -1.354307, -2.096436, -3.110517, -4.104148, -4.817618, -5.075973, -4.817618, -4.104148, -3.110517, -2.096436, -1.354307, -1.118194, -1.452128, -2.211142, -3.111865, -3.853299, -4.247810, -4.235176, -3.811941, -3.030226, -2.018029, -0.979005, -0.174689, 0.133682};
  JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  replaceKeywords(job, "SDYNCON MMFF94 LONGVDW POSTSOLVENT=NONE");
  writeFile(job.path / "input", readFile(job.path / "input") + "DYNCON\n1 2 3 4 0 360 37\nENDDYNCON\n");
  const ConfRun run = runJob(job);
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  const std::vector<double> ours = profileEnergies(run.output);
  ASSERT_EQ(ours.size(), std::size(reference)) << run.output;
  for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], reference[i], 0.05) << i * 10 << " degrees";
  // The lowest point is anti (step 19); the maximum the last eclipsed peak before the end.
  EXPECT_NE(run.output.find("  Found local minima E =      -5.07597"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("   step 19 "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("  Found transition state:"), std::string::npos) << run.output;
  // SDYNCON keeps the maximum: the last eclipsed peak, 240 degrees (step 25).
  EXPECT_NE(run.output.find("  Extracting molecule 25\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Submitted to computational module(s):\t"), std::string::npos) << run.output;
  const std::string archive = readFile(job.path / "archive");
  const std::size_t energy = archive.find("ENERGY  \n");
  ASSERT_NE(energy, std::string::npos);
  EXPECT_NEAR(std::strtod(archive.c_str() + energy + 9, nullptr), reference[24], 0.05);
}

// Profiles that cannot be driven end with status 1 and their message: no rigid moves and no
// minimisation together; a ring torsion (no atoms can turn) under NOOPT; TOGETHER with unequal
// steps; GRID over three constraints without IGNORE_WARN, or with three different step counts.
TEST(ConformerJob, ProfilesThatCannotBeDrivenAreRefused) {
  struct Case {
    const char* fixture;
    const char* keywords;
    const char* dyncon;
    std::vector<const char*> printed;
  };
  const Case cases[] = {
      {"butane",
       "DYNCON MMFF94 NORIGIDMOVE NOOPT",
       "1 2 3 4 0 180 2\n",
       {" 'NORIGIDMOVE' and 'NOOPT' cannot be used together"}},
      {"cyclohexane",
       "DYNCON MMFF94 NOOPT",
       "1 2 3 4 50 60 2\n",
       {" Constraint is in a ring and cannot be applied with NOOPT\n", " Bad dynamic constraint"}},
      {"butane",
       "DYNCON=TOGETHER MMFF94",
       "1 2 3 4 0 180 4\n1 2 0 0 1.5 1.6 2\n",
       {"  dynamic constraints must have same number of steps, 3 != 1\n",
        " Invalid step value for constraints"}},
      {"butane",
       "DYNCON=GRID MMFF94",
       "1 2 3 4 0 180 2\n1 2 0 0 1.5 1.6 2\n2 3 0 0 1.5 1.6 2\n",
       {" Only 2-D surfaces can (currently) be generated (c)"}},
      {"butane",
       "DYNCON=GRID MMFF94 IGNORE_WARN",
       "1 2 3 4 0 180 2\n1 2 0 0 1.5 1.6 3\n2 3 0 0 1.5 1.6 4\n",
       {" Only 2-D surfaces can (currently) be generated (a)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    JobDir job = makeJobDir(fs::path("tests/e2e/conformers") / (std::string(c.fixture) + ".qmol_Fld"));
    replaceKeywords(job, c.keywords);
    writeFile(job.path / "input", readFile(job.path / "input") + "DYNCON\n" + c.dyncon + "ENDDYNCON\n");
    const ConfRun run = runJob(job);
    EXPECT_EQ(run.result.exitStatus, 1) << run.output;
    const std::string all = run.output + run.result.out;
    for (const char* text : c.printed) EXPECT_NE(all.find(text), std::string::npos) << text << all;
  }
}

// Without rigid moves the restraints alone take each point to its targets: butane's torsion
// reaches 0, 60 and 120 degrees.
TEST(ConformerJob, AProfileWithoutRigidMovesStillReachesItsTargets) {
  JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  replaceKeywords(job, "DYNCON MMFF94 LONGVDW POSTSOLVENT=NONE NORIGIDMOVE");
  writeFile(job.path / "input", readFile(job.path / "input") + "DYNCON\n1 2 3 4 0 120 3\nENDDYNCON\n");
  const ConfRun rigid = [&] {
    JobDir other = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
    replaceKeywords(other, "DYNCON MMFF94 LONGVDW POSTSOLVENT=NONE");
    writeFile(other.path / "input", readFile(other.path / "input") + "DYNCON\n1 2 3 4 0 120 3\nENDDYNCON\n");
    return runJob(other);
  }();
  const ConfRun run = runJob(job);
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  ASSERT_EQ(rigid.result.exitStatus, 0) << rigid.output;
  const std::vector<double> free = profileEnergies(run.output), moved = profileEnergies(rigid.output);
  ASSERT_EQ(free.size(), 3u) << run.output;
  ASSERT_EQ(moved.size(), 3u) << rigid.output;
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(free[k], moved[k], 0.05) << k;
}

// The force-field test: single points on a 5 x 5 grid 0.005 apart around the present C1-C2 bond
// length and C-C-C-C dihedral, the first coordinate counting fastest; no conformer is kept.
TEST(ConformerJob, ForceFieldTestWalksAGridAroundTheGeometry) {
  JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  replaceKeywords(job, "FFTEST MMFF94 LONGVDW POSTSOLVENT=NONE OPT");
  writeFile(job.path / "input", readFile(job.path / "input") + "DYNCON\n1 2 0 0 1.5 1.6 5\n1 2 3 4 0 360 37\nENDDYNCON\n");
  const ConfRun run = runJob(job);
  EXPECT_EQ(run.result.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("No valid conformers found"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Extracting molecule"), std::string::npos) << run.output;
  std::vector<double> bond, energy;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    int s = 0;
    double b = 0, t = 0, e = 0;
    if (std::sscanf(line.c_str(), " %d ) %lf %lf %lf", &s, &b, &t, &e) == 4) {
      bond.push_back(b);
      energy.push_back(e);
    }
  }
  ASSERT_EQ(energy.size(), 25u) << run.output;
  EXPECT_NEAR(bond[1] - bond[0], 0.0025, 2e-4);  // printed to 4 decimals
  EXPECT_NEAR(bond[5], bond[0], 1e-12);          // the bond's counter wraps, the dihedral's moves
  // Single points (no optimisation): along the bond at every dihedral the energy is convex.
  for (int row = 0; row < 5; ++row)
    EXPECT_GT(energy[5 * row] + energy[5 * row + 4] - 2 * energy[5 * row + 2], 0) << row;
}

TEST(ConformerJob, MonteCarloWalkRepeatsWithItsSeedAndFindsTheMinimum) {
  std::string first;
  for (int round = 0; round < 2; ++round) {
    JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
    replaceKeywords(job, "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC MAXITER=40 CONFSEED=5");
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<double> ours = keptEnergies(run.output);
    ASSERT_FALSE(ours.empty());
    EXPECT_NEAR(ours[0], -5.271752, 1e-3);
    const std::string text = searchText(run.output);
    ASSERT_FALSE(text.empty());
    if (round == 0) {
      first = text;
    } else {
      EXPECT_EQ(text, first);
    }
  }
}

// A walk keeps coming back to the states around its minimum; a step into a state it has minimised
// before takes that minimum again (the same energy, offered to the list again, so a duplicate)
// instead of running the mechanics once more. Print level 3 shows every mechanics run before its
// row.
TEST(ConformerJob, AWalkBackToAStateItMinimisedTakesThatMinimumWithoutMinimisingAgain) {
  JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
  replaceKeywords(
      job, "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC MAXITER=40 CONFSEED=5 PRINTLEV=3");
  const ConfRun run = runJob(job);
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  std::istringstream in(searchText(run.output));
  std::string line;
  // The first row's run comes before the table's header.
  bool inRun = false, ranBefore = true;
  int rows = 0, reused = 0;
  std::vector<std::string> minimised;  // energies as printed by rows after a mechanics run
  while (rows < 40 && std::getline(in, line)) {
    if (line.find("------ Begin Mechanics Run -----") != std::string::npos) inRun = ranBefore = true;
    if (line.find("------ End Mechanics Run -----") != std::string::npos) inRun = false;
    int number = 0;
    char energy[32] = {};
    double temperature = 0;
    if (inRun || std::sscanf(line.c_str(), "%d %31s %lf", &number, energy, &temperature) != 3 ||
        number != rows + 1)
      continue;
    ++rows;
    if (ranBefore) {
      minimised.push_back(energy);
    } else {
      ++reused;
      SCOPED_TRACE(line);
      EXPECT_NE(line.find("Duplicate"), std::string::npos);
      EXPECT_NE(std::find(minimised.begin(), minimised.end(), energy), minimised.end());
    }
    ranBefore = false;
  }
  EXPECT_EQ(rows, 40) << run.output;
  EXPECT_GT(reused, 0) << run.output;
  const std::vector<double> kept = keptEnergies(run.output);
  ASSERT_FALSE(kept.empty());
  EXPECT_NEAR(kept[0], -5.271752, 1e-3);
}

// A search seeded from the clock prints its seed and records it as USED_SEED; the job run again
// with that seed as CONFSEED repeats the search row for row, and another seed walks elsewhere,
// again the same on every run.
TEST(ConformerJob, PrintedSeedRepeatsASearchAndAnotherSeedChangesIt) {
  const std::string keywords = "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC MAXITER=40";
  auto search = [&](const std::string& extra, long long& seed) {
    JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
    replaceKeywords(job, keywords + extra);
    const ConfRun run = runJob(job);
    EXPECT_EQ(run.result.exitStatus, 0) << run.output;
    const std::size_t at = run.output.find("   Random seed      : ");
    EXPECT_NE(at, std::string::npos) << run.output;
    seed = at == std::string::npos ? -1 : std::atoll(run.output.c_str() + at + 22);
    EXPECT_EQ(propValue(readFile(job.path / "proparc"), "USED_SEED"), static_cast<double>(seed));
    return searchText(run.output);
  };
  long long drawn = 0, given = 0;
  const std::string first = search("", drawn);
  ASSERT_FALSE(first.empty());
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(search(" CONFSEED=" + std::to_string(drawn), given), first);
  EXPECT_EQ(given, drawn);
  const std::string other = search(" CONFSEED=" + std::to_string(drawn + 1), given);
  EXPECT_NE(other, first);
  EXPECT_EQ(search(" CONFSEED=" + std::to_string(drawn + 1), given), other);
}

// A stop request ends a search at its next trial as a terminated job, without the folders of the
// unfinished search.
TEST(ConformerJob, ATerminationRequestEndsTheSearchAndClearsItsCheckpoints) {
  JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
  replaceKeywords(job, "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC MAXITER=10000000 CONFSEED=5");
  RunOptions options;
  options.args = {(job.path / "input").string()};
  options.env = isolatedHome(job.root.path());
  options.workingDirectory = job.path;
  options.timeout = std::chrono::seconds(120);
  options.signal = SIGTERM;
  options.signalWhenExists = job.path / "tempMol1";
  const RunResult r = qv::e2e::run(backendPath("qv_conf"), options);
  ASSERT_TRUE(r.signalSent);
  ASSERT_TRUE(r.exited) << "ended by signal " << r.termSignal;
  EXPECT_EQ(r.exitStatus, 14);
  EXPECT_EQ(std::atoi(readFile(job.path / "ret_code").c_str()), 14);
  EXPECT_NE(readFile(job.path / "ret_code").find("Terminated by request"), std::string::npos);
  for (const auto& e : fs::directory_iterator(job.path))
    EXPECT_EQ(e.path().filename().string().rfind("tempMol", 0), std::string::npos) << e.path();
  EXPECT_FALSE(fs::exists(job.path / "qv_conf_scratch"));
}

TEST(ConformerJob, RunsInADirectoryWithBlanksQuotesAndCommandText) {
  JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  const fs::path odd = job.root.path() / "job dir 'q' \"d\" $(touch pwned) `touch pwned2`";
  fs::create_directories(odd);
  fs::copy_file(job.path / "input", odd / "input");
  const ConfRun run = runConf(odd, {(odd / "input").string()}, job.root.path());
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.exitStatus, 0) << run.output;
  EXPECT_EQ(keptEnergies(run.output).size(), 2u) << run.output;
  for (const auto& e : fs::recursive_directory_iterator(job.root.path()))
    EXPECT_EQ(e.path().filename().string().rfind("pwned", 0), std::string::npos) << e.path();
}

TEST(ConformerJob, RefusedJobsEndWithStatusOneAndTouchNothingOutside) {
  std::string longKeywords;
  for (int i = 0; i < 45; ++i) longKeywords += "C " + std::string(90, 'X') + "\n";
  longKeywords += "SCONFANAL MMFF94";
  struct Case {
    const char* what;
    std::string keywords;  // empty: the fixture's
    int args;              // 0 none, 1 the input path, 2 a path of 1100 characters
    const char* printed;
  };
  const Case cases[] = {
      {"no argument", "", 0, "Problem initializing molecule."},
      {"name prefix leaving the job", "SCONFANAL MMFF94 NAMEPREF=../x", 1, " Bad value for 'NAMEPREF'"},
      {"absolute name prefix", "SCONFANAL MMFF94 NAMEPREF=/tmp/x", 1, " Bad value for 'NAMEPREF'"},
      {"empty name prefix", "SCONFANAL MMFF94 NAMEPREF=", 1, " Bad value for 'NAMEPREF'"},
      {"keyword text too long", longKeywords, 1, "Keyword text longer than 4051 characters"},
      {"job path too long", "", 2, "Job path longer than 1023 characters"},
      // The mechanics code's own words for a value it refuses come with the failure.
      {"keyword value the mechanics code refuses", "SCONFANAL MMFF94 POSTSOLVENT=BOGUS", 1,
       "------- internal mechanics run 1 -----\n\nInvalid Solvation Method 'BOGUS'  (POSTSOLVENT=BOGUS)\n\n"
       "Unable to setup mechanics memory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
    if (!c.keywords.empty()) replaceKeywords(job, c.keywords);
    std::vector<std::string> args;
    if (c.args == 1) args.push_back((job.path / "input").string());
    if (c.args == 2) args.push_back((job.path / std::string(1100 - job.path.string().size(), 'p')).string());
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(job.root.path())) before.push_back(e.path().filename());
    const ConfRun run = runConf(job.path, args, job.root.path());
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.exitStatus, 1) << run.output << run.result.out;
    const std::string all = run.output + run.result.out;
    EXPECT_NE(all.find(c.printed), std::string::npos) << all;
    EXPECT_NE(all.find("  Reason for exit: "), std::string::npos) << all;
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(job.root.path())) after.push_back(e.path().filename());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
  }
}

// Words the job cannot run with end it before the search, status 1, with the reason in the
// return-code file: a search that cannot run, the program's own values, words of the property
// pass that its mechanics step refuses (which failed it only after the whole search), and words
// the molecule runner refuses for another method's sub-jobs (the reason was lost in the trial's
// failure).
TEST(ConformerJob, WordsNoSearchCanRunWithFailTheJobBeforeTheSearch) {
  const std::pair<const char*, const char*> cases[] = {
      {"CONFANAL MMFF94 CONFSEXAMINED=2147483647", "Unable to run conformational search"},
      {"SCONFANAL MMFF94 MAXITER=20000000", "Unable to run conformational search"},
      {"CONFANAL MMFF SYSTEMATIC", "Invalid QUORVEL Mechanics option: SYSTEMATIC"},
      {"CONFANAL MMFF MONTECARLO", "Invalid QUORVEL Mechanics option: MONTECARLO"},
      {"CONFANAL MMFF94 CONFSEDE=3", "Invalid QUORVEL Mechanics option: CONFSEDE=3"},
      {"CONFANAL MMFF94 MAXCONF=-1", "Bad value for 'MAXCONF=-1'"},
      {"CONFANAL MMFF94 PRINTLEV=999999", "Bad value for 'PRINTLEV=999999'"},
      {"CONFANAL MMFF94 SEARCHMETHOD=ANNEAL", "Unknown conformational method 'ANNEAL'"},
  };
  for (const auto& [keywords, reason] : cases) {
    SCOPED_TRACE(keywords);
    JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
    replaceKeywords(job, keywords);
    const ConfRun run = runJob(job);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.exitStatus, 1) << run.output;
    EXPECT_EQ(std::atoi(run.retCode.c_str()), 1) << run.retCode;
    EXPECT_NE(run.retCode.find(reason), std::string::npos) << run.retCode;
    EXPECT_EQ(run.output.find(" Conf     Energy"), std::string::npos) << "the search ran\n" << run.output;
    EXPECT_FALSE(fs::exists(job.path / "C1")) << run.output;
  }
}

// Another method's trials and property pass are sub-jobs through the molecule runner: words it
// would refuse end the job before the search with its reason alone in the return-code file (the
// first trial failed with the reason inside the sub-job's text before).
TEST(ConformerJob, WordsTheSubJobsWouldBeRefusedForFailTheJobBeforeTheSearch) {
  const std::pair<const char*, const char*> cases[] = {
      {"CONFANAL HF 3-21G TYPOWORD", "Unrecognizable keyword: TYPOWORD"},
      {"SCONFANAL HF 3-21Q", "Unknown basis set: 3-21Q"},
      {"CONFANAL MP2", "No basis set given for the MP2 job"},
      {"CONFANAL PM3 TYPOWORD", "Unrecognizable keyword: TYPOWORD"},
      {"SCONFANAL AM1D", "AM1D is not available in this installation"},
      {"CONFANAL PM3D", "PM3D is not available in this installation"},
      {"CONFANAL AM1 CONSTRAIN", "Geometric constraints are not available in this installation"},
  };
  for (const auto& [keywords, reason] : cases) {
    SCOPED_TRACE(keywords);
    JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
    replaceKeywords(job, keywords);
    const ConfRun run = runJob(job);
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.exitStatus, 1) << run.output;
    EXPECT_EQ(run.retCode, std::string("    1 0 167 qv_conf\n") + reason + "\n");
    EXPECT_EQ(run.output.find("Error inside backend run"), std::string::npos) << "a trial ran\n" << run.output;
    EXPECT_FALSE(fs::exists(job.path / "qv_conf_scratch")) << run.output;
  }
}

TEST(ConformerJob, MoleculeWithoutRotorsKeepsOneConformer) {
  JobDir job = makeJobDir("tests/e2e/conformers/cyclohexane.qmol_Fld");
  const ConfRun run = runJob(job);
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  EXPECT_EQ(keptEnergies(run.output).size(), 1u) << run.output;
  EXPECT_NE(run.output.find("   Rotatable Bonds  :     0"), std::string::npos) << run.output;
}

namespace {

// The folder of the molecule runner and the job programs beside the back ends.
fs::path supportDirectory() { return backendPath("qv_conf").parent_path().parent_path(); }

bool haveMopac() { return ::access("/usr/bin/mopac", X_OK) == 0 || ::access("/usr/local/bin/mopac", X_OK) == 0; }

// A runner folder of the test's own: a scripted Stepwell beside the real qv_subjob and the
// parameter files.
fs::path scriptedRunner(const fs::path& root, const std::string& script) {
  const fs::path dir = root / "runner";
  fs::create_directories(dir);
  fs::create_symlink(supportDirectory() / "qv_subjob", dir / "qv_subjob");
  fs::create_symlink(supportDirectory() / "params", dir / "params");
  writeFile(dir / "Stepwell", "#!/bin/sh\n" + script + "\n");
  fs::permissions(dir / "Stepwell", fs::perms::owner_all);
  return dir;
}

}  // namespace

// A method that runs in another back end: every trial goes through the molecule runner as a
// sub-job (argument vectors, no shell), here AM1 through qv_semiemp and MOPAC. The minimised
// heat of formation against MOPAC v22.0.6 run directly (AM1 PRECISE,
// tests/reference/conformers/ethane_am1.sh): -17.44039 kcal/mol. A job path with blanks, quotes
// and command text runs the same and executes nothing.
TEST(ConformerJob, AnotherMethodRunsEachTrialAsASubJob) {
  if (!haveMopac()) GTEST_SKIP() << "mopac is not installed (Debian package mopac)";
  for (const char* name : {"ethane.qmol_Fld", "odd 'x' \"$(touch ran)\" `touch ran`.qmol_Fld"}) {
    SCOPED_TRACE(name);
    JobDir job = makeJobDir("tests/e2e/conformers/ethane.qmol_Fld");
    const fs::path dir = job.root.path() / name;
    if (dir != job.path) fs::rename(job.path, dir);
    const ConfRun run = runConf(dir, {(dir / "input").string()}, job.root.path(),
                                {{"QUOR_EXEC", supportDirectory().string()}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<double> kept = keptEnergies(run.output);
    ASSERT_EQ(kept.size(), 1u) << run.output;
    EXPECT_NEAR(kept[0], -17.44039, 0.01);
    // The trials' scratch directory goes before the property pass, whose sub-job ran in C1.
    EXPECT_FALSE(fs::exists(dir / "qv_conf_scratch"));
    EXPECT_TRUE(fs::exists(dir / "C1" / "tempMol"));
    for (const auto& entry : fs::recursive_directory_iterator(job.root.path()))
      EXPECT_NE(entry.path().filename(), "ran") << entry.path();
    EXPECT_FALSE(fs::exists(fs::current_path() / "ran"));
  }
  // The single-structure task ends with the method's own archive of the lowest conformer, made
  // by one more sub-job whose scratch directory then goes.
  JobDir job = makeJobDir("tests/e2e/conformers/ethane.qmol_Fld");
  replaceKeywords(job, "SCONFANAL AM1 CONFSEED=3");
  const ConfRun run = runConf(job.path, {(job.path / "input").string()}, job.root.path(),
                              {{"QUOR_EXEC", supportDirectory().string()}});
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("  Regenerating Wavefunction\n"), std::string::npos);
  const std::string archive = readFile(job.path / "archive");
  EXPECT_NE(archive.substr(0, archive.find("GEOMETRY")).find(" AM1 "), std::string::npos) << archive;
  const std::size_t energy = archive.find("ENERGY  \n");
  ASSERT_NE(energy, std::string::npos);
  EXPECT_NEAR(std::strtod(archive.c_str() + energy + 9, nullptr), -17.44039, 0.01);
  EXPECT_FALSE(fs::exists(job.path / "qv_conf_scratch"));
}

// What the molecule runner's ending means for a trial: exit code 13 a run that did not converge
// (no conformer is kept), exit code 1 or a signal a failed first run (the job ends with status 1).
TEST(ConformerJob, RunnerEndingsDecideTheTrial) {
  struct Case {
    const char* script;
    const char* printed;
  };
  const Case cases[] = {
      {"exit 13", "  Rejected  No Minima"},
      {"echo runner failed; exit 1", "!!! Error inside backend run:"},
      {"kill -9 $$", "ALERT: uncaught signal #9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    JobDir job = makeJobDir("tests/e2e/conformers/ethane.qmol_Fld");
    const fs::path runner = scriptedRunner(job.root.path(), c.script);
    const ConfRun run = runConf(job.path, {(job.path / "input").string()}, job.root.path(),
                                {{"QUOR_EXEC", runner.string()}});
    EXPECT_EQ(run.result.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
  }
  // Without a runner folder the first trial cannot run.
  JobDir job = makeJobDir("tests/e2e/conformers/ethane.qmol_Fld");
  const ConfRun run = runConf(job.path, {(job.path / "input").string()}, job.root.path(), {{"QUOR_EXEC", ""}});
  EXPECT_EQ(run.result.exitStatus, 1);
  EXPECT_NE(run.output.find("Cannot find QUOR_EXEC"), std::string::npos) << run.output;
}

// A force-field search stores its conformers in its own process: the molecule runner (here a
// script that would only leave a mark) never runs, and every kept conformer's molecule file holds
// what the sub-job chain of five processes wrote for it (procaine_chain/README.md), byte for
// byte but the clock readings; the directory keeps the archive and output the chain copied.
TEST(ConformerJob, ForceFieldSearchStoresItsConformersAsItsSubJobsDid) {
  JobDir job = makeJobDir("tests/e2e/conformers/procaine.qmol_Fld");
  const fs::path runner = scriptedRunner(job.root.path(), "touch \"$0.ran\"; exit 1");
  const ConfRun run = runConf(job.path, {(job.path / "input").string()}, job.root.path(),
                              {{"QUOR_EXEC", runner.string()}});
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  EXPECT_FALSE(fs::exists(runner / "Stepwell.ran"));
  EXPECT_EQ(run.output.find("An error occured while calculating properties"), std::string::npos) << run.output;
  // Clock readings (run times, CPU and wall-time records, the runner's date) are no values of the
  // conformer; their lines keep their widths, so the sections' offsets stay comparable.
  auto withoutClocks = [](const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
      for (const char* clock : {" CPU Time", " Wall Time", "MECH_CPUTIME_", "TOTAL_WALL_TIME", "End-   molecule"})
        if (line.find(clock) != std::string::npos) line = clock;
      out += line + "\n";
    }
    return out;
  };
  const fs::path reference = sourceRoot() / "tests/e2e/conformers/procaine_chain";
  for (const char* name : {"C1", "C2", "C3", "C4"}) {
    SCOPED_TRACE(name);
    const std::string molecule = readFile(job.path / name / "tempMol");
    EXPECT_EQ(withoutClocks(molecule), withoutClocks(readFile(reference / (std::string(name) + ".tempMol"))));
    const std::size_t archive = molecule.find("BEGINARCHIVE\n") + 13;
    EXPECT_EQ(readFile(job.path / name / "archive"), molecule.substr(archive, molecule.find("ENDARCHIVE\n") - archive));
    const std::size_t output = molecule.find("BEGINOUTPUT\n") + 12;
    EXPECT_EQ(readFile(job.path / name / "output"), molecule.substr(output, molecule.find("ENDOUTPUT\n") - output));
    EXPECT_FALSE(fs::exists(job.path / name / "tempMol_Fld"));
  }
  EXPECT_FALSE(fs::exists(job.path / "C5"));
}

// A monitor of the test's own gets the profile's "Step n of m" texts as UPDFLD transactions, the
// record key padded with ":0000" groups to 62 characters.
TEST(ConformerJob, ProfileStepsReachTheMonitor) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(::listen(server, 16), 0);
  std::atomic<bool> done{false};
  std::mutex lock;
  std::vector<std::string> received;
  std::thread monitor([&] {
    while (!done) {
      pollfd p{server, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept(server, nullptr, nullptr);
      if (c < 0) continue;
      // "VERB|<length>\n" and the payload; the sender waits for us to close.
      std::string text;
      char buffer[4096];
      for (;;) {
        const std::size_t header = text.find('\n');
        if (header != std::string::npos &&
            text.size() >= header + 1 + std::stoul(text.substr(text.find('|') + 1, header)))
          break;
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = ::read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(c);
      std::lock_guard<std::mutex> g(lock);
      received.push_back(text);
    }
  });
  const std::string key(40, 'K');
  JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  replaceKeywords(job, "DYNCON MMFF94 LONGVDW POSTSOLVENT=NONE");
  writeFile(job.path / "input", readFile(job.path / "input") + "DYNCON\n1 2 3 4 0 360 37\nENDDYNCON\n");
  const ConfRun run = runConf(job.path, {(job.path / "input").string()}, job.root.path(),
                              {{"QUOR_EXEC", supportDirectory().string()},
                               {"QV_MONITOR_PORT_STR", std::to_string(ntohs(address.sin_port))},
                               {"QUORVEL_MACX_JOB_HEADER", key}});
  done = true;
  monitor.join();
  ::close(server);
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  const std::string padded = key + ":0000:0000:0000:0000";  // 60 characters, then two more
  bool first = false, last = false;
  for (const std::string& t : received) {
    EXPECT_EQ(t.rfind("UPDFLD|", 0), 0u) << t;
    const std::string payload = t.substr(t.find('\n') + 1);
    EXPECT_EQ(payload.find("DESC2=\""), 62u) << payload;
    EXPECT_EQ(payload.rfind(padded, 0), 0u) << payload;
    first = first || payload.find("DESC2=\"Step 1 of 37\"") != std::string::npos;
    last = last || payload.find("DESC2=\"Step 37 of 37\"") != std::string::npos;
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(last);
}

// An NOE restraint between the end carbons of butane (3.5 A) keeps only the gauche conformer
// (ends 3.1 A apart; anti 3.9 A); IGNORENOE keeps both.
TEST(ConformerJob, NoeRestraintsPruneTheConformersThatBreakThem) {
  struct Case {
    const char* keywords;
    std::vector<double> kept;
    bool removed;
  };
  const Case cases[] = {
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE MAXCONFS=1000 WINDOW=10 CONFSEED=11", {-4.293764}, true},
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE MAXCONFS=1000 WINDOW=10 CONFSEED=11 IGNORENOE",
       {-5.075973, -4.293764}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
    replaceKeywords(job, c.keywords);
    writeFile(job.path / "input", readFile(job.path / "input") + "BEGINCONSTRAINTS\n NOE1      1     4     3.500000\nENDCONSTRAINTS\n");
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<double> kept = keptEnergies(run.output);
    ASSERT_EQ(kept.size(), c.kept.size()) << run.output;
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(kept[i], c.kept[i], 1e-5);
    EXPECT_EQ(run.output.find("  Removed 1 molecules due to NOE constraint\n") != std::string::npos, c.removed)
        << run.output;
  }
}

// The coordinates of every saved conformer (CONF_COORDS, 3 per atom).
std::vector<std::vector<double>> savedConformers(const std::string& proparc, int atoms) {
  std::vector<std::vector<double>> out;
  const int m = static_cast<int>(propValue(proparc, "CONFORMERS_SAVED"));
  const std::size_t at = proparc.find("PROP VALUE CONF_COORDS");
  if (m < 1 || at == std::string::npos) return out;
  std::istringstream values(proparc.substr(proparc.find('\n', at)));
  for (int k = 0; k < m; ++k) {
    std::vector<double> xyz(3 * static_cast<std::size_t>(atoms));
    for (double& v : xyz) values >> v;
    out.push_back(xyz);
  }
  return out;
}

double distance(const std::vector<double>& x, int a, int b) {
  return std::hypot(x[3 * a] - x[3 * b], x[3 * a + 1] - x[3 * b + 1], x[3 * a + 2] - x[3 * b + 2]);
}

double torsionDegrees(const std::vector<double>& x, int a, int b, int c, int d) {
  double b1[3], b2[3], b3[3];
  for (int k = 0; k < 3; ++k) {
    b1[k] = x[3 * b + k] - x[3 * a + k];
    b2[k] = x[3 * c + k] - x[3 * b + k];
    b3[k] = x[3 * d + k] - x[3 * c + k];
  }
  auto cross = [](const double* u, const double* v, double* w) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
  };
  double n1[3], n2[3], m[3];
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  cross(n1, b2, m);
  const double len = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  const double x1 = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  const double y1 = (m[0] * n2[0] + m[1] * n2[1] + m[2] * n2[2]) / len;
  return std::atan2(-y1, x1) * 57.29577951308232;
}

// The constraints of the input file hold in every trial, to the end of its minimisation, while
// the searched torsions are released: pentane with its ends 3.2 A apart keeps more than one of
// the gauche-gauche forms that allow it; with its first torsion at 180 degrees, the forms of the
// other rotor (the anti-anti one is the free molecule's minimum, -5.271752 kcal/mol).
TEST(ConformerJob, TheFilesConstraintsHoldInEveryTrial) {
  struct Case {
    const char* line;
    std::size_t kept;  // at least
    double lowest;     // kcal/mol, NAN when not checked
  };
  const Case cases[] = {{"  DIST 1 5 3.2", 2, NAN}, {"  TORS 1 2 3 4 180", 2, -5.271752}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
    writeFile(job.path / "input",
              readFile(job.path / "input") + "BEGINCONSTRAINTS\n" + c.line + "\nENDCONSTRAINTS\n");
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<double> kept = keptEnergies(run.output);
    EXPECT_GE(kept.size(), c.kept) << run.output;
    if (!std::isnan(c.lowest)) {
      ASSERT_FALSE(kept.empty());
      EXPECT_NEAR(kept[0], c.lowest, 1e-3);
    }
    const std::vector<std::vector<double>> saved = savedConformers(readFile(job.path / "proparc"), 17);
    ASSERT_EQ(saved.size(), kept.size());
    for (const std::vector<double>& x : saved) {
      if (c.line[2] == 'D')
        EXPECT_NEAR(distance(x, 0, 4), 3.2, 1e-3);
      else
        EXPECT_NEAR(std::fabs(torsionDegrees(x, 0, 1, 2, 3)), 180.0, 0.05);
    }
  }
}

// With PARTIAL the atoms of the FROZEN section stay where the input puts them in every kept
// conformer; without it the section is ignored and they move.
TEST(ConformerJob, FrozenAtomsStayPutUnderPartial) {
  const std::pair<const char*, bool> cases[] = {
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=3 CONFSEED=11 PARTIAL", true},
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=3 CONFSEED=11", false}};
  const double start[3][3] = {
      {-2.111072, -0.322588, 0.455971}, {-1.248159, 0.524844, -0.414365}, {0.149185, 0.712697, 0.083278}};
  for (const auto& [keywords, frozen] : cases) {
    SCOPED_TRACE(keywords);
    JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
    replaceKeywords(job, keywords);
    writeFile(job.path / "input", readFile(job.path / "input") + "FROZEN\n 1 2 3\nENDFROZEN\n");
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<std::vector<double>> saved = savedConformers(readFile(job.path / "proparc"), 17);
    ASSERT_GE(saved.size(), 2u);
    double moved = 0;
    for (const std::vector<double>& x : saved)
      for (int a = 0; a < 3; ++a)
        moved = std::max(moved, std::hypot(x[3 * a] - start[a][0], x[3 * a + 1] - start[a][1],
                                           x[3 * a + 2] - start[a][2]));
    if (frozen)
      EXPECT_LT(moved, 1e-6);
    else
      EXPECT_GT(moved, 1e-2);
  }
}

// Under USEPHAR every trial is laid onto the pharmacophore template and kept only where it fits:
// two acceptor centres 3.66 A apart admit the four 1,2-dimethoxyethane conformers whose O-C-C-O
// is anti (energies of the free search, kcal/mol), each with its oxygens on the centres. The
// gauche start fits nowhere and is no conformer either. Without a template the job fails.
TEST(ConformerJob, APharmacophoreTemplateKeepsTheConformersThatFitIt) {
  // The systematic grid, and a walk whose start fits nowhere (its path follows the last bits of
  // the alignment's Newton steps: 100 steps find all four wherever those fall, 60 did with one
  // solver's rounding).
  for (const char* search : {"", " SEARCHMETHOD=MC MAXITER=100"}) {
    SCOPED_TRACE(search);
    JobDir job = makeJobDir("tests/e2e/conformers/dimethoxyethane.qmol_Fld");
    replaceKeywords(
        job, std::string("SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=3 MAXCONFS=1000 WINDOW=10 "
                         "CONFSEED=11 USEPHAR") +
                 search);
    const std::string deck = readFile(job.path / "input");
    writeFile(
        job.path / "input",
        deck + "BEGINPHARM\nHBA_center -1.83 0 0 -1 0.15 1 0\nHBA_center 1.83 0 0 -1 0.15 1 0\nENDPHARM\n");
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<double> kept = keptEnergies(run.output);
    const double want[] = {26.660893, 28.506806, 29.802599, 30.403323};
    ASSERT_EQ(kept.size(), std::size(want)) << run.output;
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_NEAR(kept[k], want[k], 1e-5) << k;
    const std::vector<std::vector<double>> saved = savedConformers(readFile(job.path / "proparc"), 16);
    ASSERT_EQ(saved.size(), kept.size());
    for (const std::vector<double>& x : saved) {
      EXPECT_NEAR(std::fabs(torsionDegrees(x, 1, 2, 3, 4)), 180.0, 6.0);
      const double o1[3] = {x[3], x[4], x[5]}, o2[3] = {x[12], x[13], x[14]};
      EXPECT_LT(std::hypot(std::fabs(o1[0]) - 1.83, o1[1], o1[2]), 0.05);
      EXPECT_LT(std::hypot(std::fabs(o2[0]) - 1.83, o2[1], o2[2]), 0.05);
      EXPECT_LT(o1[0] * o2[0], 0);
    }
  }
  JobDir bare = makeJobDir("tests/e2e/conformers/dimethoxyethane.qmol_Fld");
  replaceKeywords(bare, "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE USEPHAR");
  const ConfRun refused = runJob(bare);
  EXPECT_EQ(refused.result.exitStatus, 1);
  EXPECT_NE(refused.output.find(" ERROR: No phamacaphore template read in"), std::string::npos)
      << refused.output;
}

// With a solvent section in the parameter file the post-solvation energy of every trial goes
// into its energy and into CONF_SOLVENERGY_LIST. The shipped file has none (no public source
// holds the published ones), so the section here is made up: the test checks the bookkeeping
// of butane's two conformers (energies without solvation -5.075973 and -4.293764 kcal/mol).
TEST(ConformerJob, SolvationEnergiesOfASolventSectionReachEveryConformer) {
  JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  replaceKeywords(
      job,
      "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=SASA_FG SAVEINPROPARC=3 MAXCONFS=1000 WINDOW=10 CONFSEED=11");
  // A program directory like the build's, its MMFF94 file with the section added.
  const fs::path shared = backendPath("qv_conf").parent_path().parent_path();
  const fs::path exec = job.root.path() / "exec";
  fs::create_directories(exec / "params");
  for (const auto& entry : fs::directory_iterator(shared))
    if (entry.path().filename() != "params")
      fs::create_directory_symlink(entry.path(), exec / entry.path().filename());
  for (const auto& entry : fs::directory_iterator(shared / "params"))
    if (entry.path().filename() != "params.MMFF94")
      fs::create_symlink(entry.path(), exec / "params" / entry.path().filename());
  writeFile(exec / "params" / "params.MMFF94",
            readFile(shared / "params" / "params.MMFF94") +
                "$BEGIN SASA_FG\n-6 C 1.9 1.0 12.0 0 0\n-1 H 1.1 1.0 4.0 0 0\n$END\n");
  const ConfRun run =
      runConf(job.path, {(job.path / "input").string()}, job.root.path(), {{"QUOR_EXEC", exec.string()}});
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  const std::string proparc = readFile(job.path / "proparc");
  const double free[] = {-5.075973, -4.293764};
  for (int k = 0; k < 2; ++k) {
    const double e = propDGet(proparc, "CONF_ENERGY_LIST", k),
                 solv = propDGet(proparc, "CONF_SOLVENERGY_LIST", k);
    EXPECT_GT(solv, 1.0) << k;
    EXPECT_NEAR(e - solv, free[k], 1e-5) << k;
  }
}

// A sparse systematic search examines its fraction of the grid; a SPARSE value at least the size
// of the grid (SLCONFANAL's 10000 among them) leaves no fraction, so every point is examined.
TEST(ConformerJob, ASparseValueBeyondTheGridExaminesAllOfIt) {
  const std::pair<const char*, int> cases[] = {
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE CONFSEED=11 SPARSE=5000", 9},
      {"SLCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE CONFSEED=11", 9},
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE CONFSEED=11 SPARSE=0.5", 4},
  };
  for (const auto& [keywords, rows] : cases) {
    SCOPED_TRACE(keywords);
    JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
    replaceKeywords(job, keywords);
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::string table = searchText(run.output);
    int count = 0;
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
      int k = 0;
      char word[16] = {};
      if (std::sscanf(line.c_str(), "%d %15s", &k, word) == 2 && k == count + 1) ++count;
    }
    EXPECT_EQ(count, rows) << table;
  }
}

// The conformer list is checkpointed into the job as molecule directories while the search
// runs (SAVETEMP=0: after every admitted conformer). A job that then fails, here because an NOE
// bound no butane conformer meets prunes them all, leaves them for the user: the anti and the
// gauche form. A finished job without a name prefix removes them.
TEST(ConformerJob, CheckpointsOfTheListStayOnlyWhenTheJobFails) {
  auto atomsOf = [](const std::string& deck) {
    std::vector<double> xyz;
    std::istringstream in(deck);
    std::string line;
    for (int k = 0; k < 3; ++k) std::getline(in, line);
    while (std::getline(in, line) && line.rfind("ENDCART", 0) != 0) {
      int z = 0;
      double x = 0, y = 0, w = 0;
      if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &z, &x, &y, &w) == 4) xyz.insert(xyz.end(), {x, y, w});
    }
    return xyz;
  };
  JobDir failing = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  replaceKeywords(failing, "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVETEMP=0 CONFSEED=11");
  writeFile(failing.path / "input",
            readFile(failing.path / "input") +
                "BEGINCONSTRAINTS\n NOE1      1     4     2.000000\nENDCONSTRAINTS\n");
  const ConfRun run = runJob(failing);
  EXPECT_EQ(run.result.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("No valid conformers found"), std::string::npos) << run.output;
  std::vector<double> torsions;
  for (const char* name : {"tempMol1", "tempMol2"}) {
    ASSERT_TRUE(fs::exists(failing.path / name / "input")) << name;
    const std::vector<double> x = atomsOf(readFile(failing.path / name / "input"));
    ASSERT_EQ(x.size(), 42u) << name;
    torsions.push_back(std::fabs(torsionDegrees(x, 0, 1, 2, 3)));
  }
  EXPECT_FALSE(fs::exists(failing.path / "tempMol3"));
  std::sort(torsions.begin(), torsions.end());
  EXPECT_NEAR(torsions[0], 65, 5);
  EXPECT_NEAR(torsions[1], 180, 1);
  JobDir finished = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  replaceKeywords(finished, "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVETEMP=0 CONFSEED=11");
  ASSERT_EQ(runJob(finished).result.exitStatus, 0);
  EXPECT_FALSE(fs::exists(finished.path / "tempMol1"));
}

// The search's reports: the source of the rotors, at PRINTLEV=2 the bond list with the ring-flip
// group and the sector label of every torsion per row, and the Monte Carlo columns and
// percentage lines.
TEST(ConformerJob, SearchReportsShowTheBondsTorsionsAndProgress) {
  struct Case {
    const char* fixture;
    const char* keywords;
    std::vector<const char*> printed;
  };
  const Case cases[] = {
      {"methylcyclohexane",
       "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE WINDOW=4 CONFSEED=11 PRINTLEV=2",
       {"Using rotatable bonds from default rule set.\n", "\n Bonds:\n", "  [     1 :    C2 -   C3   3   C\n",
        "    ]   6 :    C7 -   C2   3   P\n", "   (kJ/mol)   Remark        [ 1   2   3   4   5   6]\n",
        "    1       2.921  !New Best!       g+  g-  g+  g-  g+  g- \n"}},
      {"pentane",
       "CONFANAL MMFF94 SEARCHMETHOD=MC MAXITER=30 CONFSEED=5",
       {"   Max Steps        :    30\n   Local Window Size:    10\n", " Conf     Energy     Temp.",
        "(  30)   (kJ/mol)     (K)  Local%   Remark    \n",
        "  10.0% completed. 3 of 3 conformers accepted      \n"}},
      // The amine nitrogen is a trigonal centre, listed with its neighbours.
      {"ethylamine",
       "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE CONFSEED=11 PRINTLEV=2",
       {"  Trigonal Centers:\n   N1 (   C2   H6   H7 )\n\n\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const bool own = std::string(c.fixture) != "ethylamine";
    JobDir job = makeJobDir(fs::path("tests/e2e/conformers") /
                            (std::string(own ? c.fixture : "pentane") + ".qmol_Fld"));
    if (!own)
      writeFile(job.path / "input",
                readFile(sourceRoot() / "mechanics/conformers/tests/data/ethylamine.input"));
    replaceKeywords(job, c.keywords);
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    for (const char* text : c.printed) EXPECT_NE(run.output.find(text), std::string::npos) << text << run.output;
  }
}

// A conformer distribution ends with its property pass: every kept conformer a molecule directory
// C<i> with a single-point sub-job; a later run with fewer conformers removes the extra
// directories; SKIPPROP writes the directories and runs nothing.
TEST(ConformerJob, ConformerDistributionWritesAndRunsEachConformer) {
  JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
  replaceKeywords(job, "CONFANAL MMFF94 FREQ LONGVDW POSTSOLVENT=NONE WINDOW=10 CONFSEED=11");
  ConfRun run = runJob(job);
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  ASSERT_EQ(keptEnergies(run.output).size(), 4u) << run.output;
  EXPECT_NE(run.output.find("Calculating properties ...\n"), std::string::npos);
  for (int i = 1; i <= 4; ++i) {
    const fs::path dir = job.path / ("C" + std::to_string(i));
    ASSERT_TRUE(fs::exists(dir / "input")) << dir;
    const std::string input = readFile(dir / "input");
    EXPECT_NE(input.find("Molecule" + std::to_string(i) + "\n"), std::string::npos) << input;
    EXPECT_NE(input.find(" SOPT"), std::string::npos) << input;
    EXPECT_NE(input.find(" MMFF94 FREQ "), std::string::npos) << input;  // back where it stood
    EXPECT_EQ(input.find("CONFANAL"), std::string::npos) << input;
    EXPECT_TRUE(fs::exists(dir / "archive")) << dir;  // the sub-job ran
  }
  EXPECT_FALSE(fs::exists(job.path / "C5"));
  fs::remove(job.path / "output");
  fs::remove(job.path / "archive");  // start again from the input geometry
  replaceKeywords(job, "CONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE WINDOW=1 CONFSEED=11 SKIPPROP");
  run = runJob(job);
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  ASSERT_EQ(keptEnergies(run.output).size(), 2u) << run.output;
  EXPECT_NE(run.output.find("Skipping properties calculation\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(job.path / "C2" / "input"));
  EXPECT_FALSE(fs::exists(job.path / "C2" / "archive"));  // written afresh, not run
  EXPECT_FALSE(fs::exists(job.path / "C3"));
  EXPECT_FALSE(fs::exists(job.path / "C4"));
  // The single-structure task has no property pass unless a name prefix is given.
  for (const char* keywords : {"SCONFANAL MMFF94 CONFSEED=11", "SCONFANAL MMFF94 CONFSEED=11 NAMEPREF=Q"}) {
    JobDir one = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
    replaceKeywords(one, keywords);
    const ConfRun single = runJob(one);
    ASSERT_EQ(single.result.exitStatus, 0) << single.output;
    const bool named = std::string(keywords).find("NAMEPREF") != std::string::npos;
    EXPECT_EQ(single.output.find("Calculating properties") != std::string::npos, named) << keywords;
    EXPECT_EQ(fs::exists(one.path / (named ? "Q1" : "C1")), named) << keywords;
  }
}

// The extremum of a profile run as sub-jobs becomes the job's: the chosen point's output is shown,
// its files (archive included) are copied into the job directory and the other points' directories
// go. A scripted runner answers every point with the same prepared molecule file, so all energies
// are equal and the chosen point is the last inner one (point 2 of 3).
TEST(ConformerJob, ExtremumOfASubJobProfileBecomesTheJobs) {
  JobDir job = makeJobDir("tests/e2e/conformers/ethane.qmol_Fld");
  const fs::path prepared = job.root.path() / "prepared";
  fs::create_directories(prepared);
  const std::string archive =
      "prepared\nsecond\n   8   0   0   0   0   1   0  -3 MECH     MMFF            NOOPT\nGEOMETRY\n"
      "  6 0.0 0.0 0.0\n  6 2.89 0.0 0.0\n  1 -0.68 1.93 0.0\n  1 -0.68 -0.96 1.66\n  1 -0.68 -0.96 -1.66\n"
      "  1 3.57 -1.93 0.0\n  1 3.57 0.96 1.66\n  1 3.57 0.96 -1.66\nENERGY  \n     -12.5 0.0\n";
  writeFile(prepared / "input", "SOPT\nprepared\n0 1\n6 0 0 0\nENDCART\n");
  writeFile(prepared / "archive", archive);
  writeFile(prepared / "output", "prepared point output\n");
  RunOptions pack;
  pack.args = {"run", prepared.string(), "/bin/true"};
  ASSERT_EQ(qv::e2e::run(supportDirectory() / "qv_subjob", pack).exitStatus, 0);
  const fs::path runner = scriptedRunner(job.root.path(), "cp '" + (prepared / "tempMol").string() + "' \"$1\"");
  replaceKeywords(job, "SDYNCON AM1");
  writeFile(job.path / "input", readFile(job.path / "input") + "DYNCON\n3 1 2 6 0 120 3\nENDDYNCON\n");
  const ConfRun run = runConf(job.path, {(job.path / "input").string()}, job.root.path(),
                              {{"QUOR_EXEC", runner.string()}});
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("  Extracting molecule 2\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("------------------------------------------\nprepared point output\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(readFile(job.path / "archive"), archive);
  EXPECT_TRUE(fs::exists(job.path / "P2"));
  EXPECT_FALSE(fs::exists(job.path / "P1"));
  EXPECT_FALSE(fs::exists(job.path / "P3"));
  EXPECT_EQ(readFile(job.path / "input").find("prepared"), std::string::npos);  // input and output stay the job's
}

// A profile point's sub-job holds its constraints and turns symmetry off, unless the job asks
// to keep it or every coordinate is an angle the program drives (those keep the symmetry).
TEST(ConformerJob, SubJobProfilePointsTurnSymmetryOffOnlyWhereItCanBreak) {
  struct Case {
    const char* keywords;
    const char* dyncon;
    bool nosym;
  };
  const Case cases[] = {{"SDYNCON AM1", "3 1 2 6 0 120 3\n", true},
                        {"SDYNCON AM1 KEEPSYM", "3 1 2 6 0 120 3\n", false},
                        {"SDYNCON AM1", "3 1 2 0 105 115 3\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keywords) + " / " + c.dyncon);
    JobDir job = makeJobDir("tests/e2e/conformers/ethane.qmol_Fld");
    const fs::path prepared = job.root.path() / "prepared";
    fs::create_directories(prepared);
    writeFile(prepared / "input", "SOPT\nprepared\n0 1\n6 0 0 0\nENDCART\n");
    writeFile(
        prepared / "archive",
        "prepared\nsecond\n   8   0   0   0   0   1   0  -3 MECH     MMFF            NOOPT\nGEOMETRY\n"
        "  6 0.0 0.0 0.0\n  6 2.89 0.0 0.0\n  1 -0.68 1.93 0.0\n  1 -0.68 -0.96 1.66\n  1 -0.68 -0.96 -1.66\n"
        "  1 3.57 -1.93 0.0\n  1 3.57 0.96 1.66\n  1 3.57 0.96 -1.66\nENERGY  \n     -12.5 0.0\n");
    RunOptions pack;
    pack.args = {"run", prepared.string(), "/bin/true"};
    ASSERT_EQ(qv::e2e::run(supportDirectory() / "qv_subjob", pack).exitStatus, 0);
    const fs::path runner =
        scriptedRunner(job.root.path(), "cp '" + (prepared / "tempMol").string() + "' \"$1\"");
    replaceKeywords(job, c.keywords);
    writeFile(job.path / "input", readFile(job.path / "input") + "DYNCON\n" + c.dyncon + "ENDDYNCON\n");
    const ConfRun run =
        runConf(job.path, {(job.path / "input").string()}, job.root.path(), {{"QUOR_EXEC", runner.string()}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    fs::path kept;
    for (const char* name : {"P1", "P2", "P3"})
      if (fs::exists(job.path / name / "input")) kept = job.path / name / "input";
    ASSERT_FALSE(kept.empty()) << run.output;
    const std::string deck = readFile(kept);
    const std::string keywords = deck.substr(0, deck.find('\n'));
    EXPECT_NE((" " + keywords + " ").find(" CONSTRAIN "), std::string::npos) << keywords;
    EXPECT_EQ((" " + keywords + " ").find(" NOSYMTRY ") != std::string::npos, c.nosym) << keywords;
  }
}

// A profile through a back end hands each point's Hessian on: the first point's sub-job has no
// archive, every later one carries the Hessian the previous point left (here the same prepared
// one, so its values must come back as they went out).
TEST(ConformerJob, SubJobProfilePointsCarryTheHessianOfThePointBefore) {
  JobDir job = makeJobDir("tests/e2e/conformers/ethane.qmol_Fld");
  const fs::path prepared = job.root.path() / "prepared";
  const fs::path seen = job.root.path() / "seen";
  fs::create_directories(prepared);
  fs::create_directories(seen);
  std::ostringstream hessian;
  hessian << "HESSIAN  MMFF\n    24\n";
  int written = 0;
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c <= r; ++c) {
      char value[32];
      std::snprintf(value, sizeof value, "%16.8E", r == c ? 0.25 + 0.01 * r : 0.001 * (r - c));
      hessian << value << (++written % 5 == 0 ? "\n" : "");
    }
  if (written % 5 != 0) hessian << "\n";
  hessian << "END\n";
  const std::string archive =
      "prepared\nsecond\n   8   0   0   0   0   1   0  -3 MECH     MMFF            NOOPT\nGEOMETRY\n"
      "  6 0.0 0.0 0.0\n  6 2.89 0.0 0.0\n  1 -0.68 1.93 0.0\n  1 -0.68 -0.96 1.66\n  1 -0.68 -0.96 -1.66\n"
      "  1 3.57 -1.93 0.0\n  1 3.57 0.96 1.66\n  1 3.57 0.96 -1.66\nENERGY  \n     -12.5 0.0\n" +
      hessian.str();
  writeFile(prepared / "input", "SOPT\nprepared\n0 1\n6 0 0 0\nENDCART\n");
  writeFile(prepared / "archive", archive);
  RunOptions pack;
  pack.args = {"run", prepared.string(), "/bin/true"};
  ASSERT_EQ(qv::e2e::run(supportDirectory() / "qv_subjob", pack).exitStatus, 0);
  const fs::path runner = scriptedRunner(
      job.root.path(), "n=$(ls '" + seen.string() + "' | wc -l)\ncp \"$1\" '" + seen.string() + "'/point$n\ncp '" +
                           (prepared / "tempMol").string() + "' \"$1\"");
  replaceKeywords(job, "DYNCON AM1");
  writeFile(job.path / "input", readFile(job.path / "input") + "DYNCON\n3 1 2 6 0 120 3\nENDDYNCON\n");
  const ConfRun run = runConf(job.path, {(job.path / "input").string()}, job.root.path(),
                              {{"QUOR_EXEC", runner.string()}});
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  ASSERT_TRUE(fs::exists(seen / "point2")) << run.output;
  EXPECT_EQ(readFile(seen / "point0").find("HESSIAN  MMFF"), std::string::npos);
  for (const char* point : {"point1", "point2"}) {
    SCOPED_TRACE(point);
    const std::string sent = readFile(seen / point);
    const std::size_t at = sent.find("HESSIAN  MMFF");
    ASSERT_NE(at, std::string::npos) << sent;
    std::istringstream in(sent.substr(sent.find('\n', at)));
    int dimension = 0;
    in >> dimension;
    EXPECT_EQ(dimension, 24);
    std::vector<double> values;
    double v = 0;
    while (values.size() < 300 && in >> v) values.push_back(v);
    ASSERT_EQ(values.size(), 300u);
    // The lower triangle row by row. The archive reader's unit factor and the mechanics writer's
    // differ by 1e-6 relative (their hartree and bohr values), hence the tolerance.
    EXPECT_NEAR(values[0], 0.25, 0.25 * 2e-6);
    EXPECT_NEAR(values[1], 0.001, 0.001 * 2e-6);
    EXPECT_NEAR(values[2], 0.26, 0.26 * 2e-6);
    EXPECT_NEAR(values[299], 0.48, 0.48 * 2e-6);
  }
}

// Without optimisation the job's lowest conformer is finished by a plain single point: the
// archive holds its energy and no Hessian, and the property archive keeps the run's records.
TEST(ConformerJob, ANoOptJobFinishesWithoutAHessian) {
  JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
  replaceKeywords(job, "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=3 WINDOW=10 CONFSEED=11 NOOPT");
  const ConfRun run = runJob(job);
  ASSERT_EQ(run.result.exitStatus, 0) << run.output;
  const std::vector<double> kept = keptEnergies(run.output);
  ASSERT_FALSE(kept.empty()) << run.output;
  const std::string archive = readFile(job.path / "archive");
  const std::size_t energy = archive.find("ENERGY  \n");
  ASSERT_NE(energy, std::string::npos) << archive;
  EXPECT_NEAR(std::strtod(archive.c_str() + energy + 9, nullptr), kept.front(), 1e-5);
  EXPECT_EQ(archive.find("HESSIAN"), std::string::npos) << archive;
  const std::string proparc = readFile(job.path / "proparc");
  EXPECT_EQ(propValue(proparc, "USED_SEED"), 11);
  EXPECT_NE(proparc.find("CONF_ENERGY_LIST"), std::string::npos);
}

// Trials minimise with their rotor torsions held, then thawed; a walk's trial that stays above
// lowest + window + 3 kcal/mol while still held stops there ("No Minima"). A systematic grid
// keeps every point, and a wide window stops none. The lowest conformer is found either way.
TEST(ConformerJob, WalkTrialsFarAboveTheWindowStopBeforeTheyThaw) {
  struct Case {
    const char* keywords;
    bool stopped;
  };
  const Case cases[] = {
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC MAXITER=40 CONFSEED=5 WINDOW=0.1", true},
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=SYST CONFSEED=5 WINDOW=0.1", false},
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC MAXITER=40 CONFSEED=5 WINDOW=10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    JobDir job = makeJobDir("tests/e2e/conformers/pentane.qmol_Fld");
    replaceKeywords(job, c.keywords);
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::vector<double> kept = keptEnergies(run.output);
    ASSERT_FALSE(kept.empty()) << run.output;
    EXPECT_NEAR(kept[0], -5.271752, 1e-3);
    EXPECT_EQ(searchText(run.output).find("No Minima") != std::string::npos, c.stopped) << run.output;
  }
}

// A walk without a given count ends once minimisations from other starts keep reaching its
// lowest minimum (never before half of the planned 144 steps), and it ends there with the
// lowest the whole walk finds; a given count is walked to its end.
TEST(ConformerJob, AWalkWithoutAGivenCountEndsOnceItKeepsFindingItsLowest) {
  struct Case {
    const char* keywords;
    bool early;
  };
  const Case cases[] = {
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC CONFSEED=5", true},
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC CONFSEED=11", true},
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC CONFSEED=5 MAXITER=144", false},
      {"SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SEARCHMETHOD=MC CONFSEED=5 CONFSEXAMINED=144", false},
  };
  std::vector<double> lowest;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    JobDir job = makeJobDir("tests/e2e/conformers/ibuprofen.qmol_Fld");
    replaceKeywords(job, c.keywords);
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("   Max Steps        :   144\n"), std::string::npos) << run.output;
    std::istringstream in(searchText(run.output));
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
      int number = 0;
      char energy[32] = {};
      double temperature = 0;
      if (std::sscanf(line.c_str(), "%d %31s %lf", &number, energy, &temperature) == 3 && number == rows + 1)
        ++rows;
    }
    const bool ended = run.output.find(" Search ended after ") != std::string::npos;
    EXPECT_EQ(ended, c.early) << run.output;
    if (c.early) {
      EXPECT_GE(rows, 72);
      EXPECT_LT(rows, 144);
    } else {
      EXPECT_EQ(rows, 144);
    }
    const std::vector<double> kept = keptEnergies(run.output);
    ASSERT_FALSE(kept.empty()) << run.output;
    lowest.push_back(kept[0]);
  }
  for (double e : lowest) EXPECT_NEAR(e, lowest.back(), 0.01);
}

// Above print level 2 the mechanics text of every in-process run is shown between its begin and
// end lines, and a sub-job's minimisation text (or the note that it left none) after each trial.
TEST(ConformerJob, HighPrintLevelsShowTheMechanicsAndSubJobText) {
  for (const char* level : {"", "PRINTLEV=3 "}) {
    SCOPED_TRACE(level);
    JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
    replaceKeywords(job, std::string(level) + "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE CONFSEED=11");
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const bool shown = *level != 0;
    EXPECT_EQ(run.output.find("\n------ Begin Mechanics Run -----\n") != std::string::npos, shown) << run.output;
    EXPECT_EQ(run.output.find("------ End Mechanics Run -----\n") != std::string::npos, shown);
    EXPECT_EQ(run.output.find("Cycle    E") != std::string::npos, shown);
  }
  JobDir job = makeJobDir("tests/e2e/conformers/ethane.qmol_Fld");
  replaceKeywords(job, "PRINTLEV=3 CONFANAL AM1 CONFSEED=3");
  const fs::path runner = scriptedRunner(job.root.path(), "exit 13");
  const ConfRun run = runConf(job.path, {(job.path / "input").string()}, job.root.path(),
                              {{"QUOR_EXEC", runner.string()}});
  EXPECT_NE(run.output.find("   Main minimzation\n   ++++++++++++++++\n  ...No text returned from minimization\n\n"
                            "   ++++++++++++++++\n"),
            std::string::npos)
      << run.output;
}

// A DEFUNITS word of the property input changes only the printout: the mechanics runs and the
// stored energies stay in kcal/mol, so nothing is converted twice.
TEST(ConformerJob, TheUnitsOfThePropertyInputChangeOnlyThePrintout) {
  struct Case {
    const char* propin;
    const char* unit;
    double perKcal;
  };
  const Case cases[] = {
      {"", "(kJ/mol)", 4.184},
      {"DEFUNITS=KCAL", "(kcal/mol)", 1.0},
      {"DEFUNITS=AU", "(au/mol)", 1 / 627.50956},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    JobDir job = makeJobDir("tests/e2e/conformers/butane.qmol_Fld");
    if (*c.propin) writeFile(job.path / "input", readFile(job.path / "input") + "BEGINPROPIN\n" + c.propin + "\nENDPROPIN\n");
    const ConfRun run = runJob(job);
    ASSERT_EQ(run.result.exitStatus, 0) << run.output;
    const std::size_t at = run.output.find("  Conformers kept: 2\n");
    ASSERT_NE(at, std::string::npos) << run.output;
    int k = 0;
    double e = 0;
    char unit[16] = {};
    ASSERT_EQ(std::sscanf(run.output.c_str() + at + 21, "%d %lf %15s", &k, &e, unit), 3);
    EXPECT_STREQ(unit, c.unit);
    EXPECT_NEAR(e, -5.075973 * c.perKcal, 1e-6);
    const std::string proparc = readFile(job.path / "proparc");
    const std::size_t list = proparc.find("PROP VALUE CONF_ENERGY_LIST 2 BEGIN");
    ASSERT_NE(list, std::string::npos);
    EXPECT_NEAR(std::strtod(proparc.c_str() + proparc.find('\n', list), nullptr), -5.075973, 1e-6);
  }
}

// The conformer program loads no threaded BLAS: it starts a spinning thread per core at every
// start (about a second of CPU on eight cores against a tenth of a second of useful work for a
// small search), and the program's eigen-solver needs LAPACK only as a fall-back it can do without.
TEST(ConformerProgram, LoadsNoBlasOrLapack) {
  const std::string cmd = "readelf -d '" + backendPath("qv_conf").string() + "' 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  if (::pclose(p) != 0 || text.find("NEEDED") == std::string::npos) GTEST_SKIP() << "readelf is not available";
  for (const char* lib : {"blas", "lapack"}) EXPECT_EQ(text.find(lib), std::string::npos) << lib << " in\n" << text;
}
