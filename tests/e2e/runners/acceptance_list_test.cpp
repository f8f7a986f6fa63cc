// The small molecules of the default-job acceptance set (tests/acceptance/default_jobs: RDKit
// ETKDG geometries, S, charges) made into lists by qv_molconv from their SD files and run by
// Batchwell as the application runs them, for the jobs that are quick; each result is checked
// against the stored reference of the program that made it (MOPAC, RDKit).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "qv/e2e/e2e.h"
#include "qv/jobs/monitor_discovery.h"

using namespace qv;
using namespace qv::e2e;
using qv::jobs::EstablishMonitorConnection;
using qv::jobs::findMonitorPID;

namespace {

const fs::path kSet = fs::path("tests") / "acceptance" / "default_jobs";

// A stored reference value: the number after "key": in reference/<program>/<molecule>.<job>.json.
double storedReference(const std::string& program, const std::string& molecule, const std::string& job,
                       const std::string& key) {
  const std::string text = readFile(sourceRoot() / kSet / "reference" / program / (molecule + "." + job + ".json"));
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("\"" + key + "\": (-?[0-9.eE+-]+)"))) return NAN;
  return std::strtod(m[1].str().c_str(), nullptr);
}

// A private runtime folder with its own monitor, and a one-molecule list made by qv_molconv.
struct MadeList {
  TempDir root{"qv-accept"};
  fs::path runtime, prefs, list;
  pid_t monitor = -1;
  std::string port;
  RunResult made;
  MadeList(const std::string& keywords, const std::string& molecule)
      : MadeList({"--keywords", keywords}, sourceRoot() / kSet / "molecules" / (molecule + ".sdf"), molecule) {}
  // A list of every record of an SD file, made with these options (--keywords, --properties).
  MadeList(std::vector<std::string> options, const fs::path& sd, const std::string& name) {
    runtime = root.path() / "rt";
    prefs = root.path() / "prefs";
    fs::create_directories(runtime);
    fs::create_directories(prefs);
    ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
    int p = 0;
    EstablishMonitorConnection((buildRoot() / "SharedSupport").string(), p);
    findMonitorPID(monitor);
    port = std::to_string(p);
    list = root.path() / (name + ".qlst");
    RunOptions o;
    o.args = std::move(options);
    o.args.push_back(sd.string());
    o.args.push_back(list.string());
    made = qv::e2e::run(QV_MOLCONV, o);
  }
  ~MadeList() {
    if (monitor <= 0) return;
    ::kill(monitor, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && ::kill(monitor, 0) == 0; ++i) {
      ::waitpid(monitor, &status, WNOHANG);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(monitor, SIGKILL);
  }
  RunResult run() const {
    RunOptions o;
    o.args = {(list / "listoutput").string(), "-i", "-m", port};
    o.env = {{"QUORVEL_RUNTIME_DIR", runtime.string()}, {"QUORVEL_PREFS_DIR", prefs.string()}};
    o.timeout = std::chrono::seconds(280);
    return qv::e2e::run(buildRoot() / "SharedSupport" / "Batchwell", o);
  }
  // The packed molecule files the list holds, the first of them.
  std::vector<fs::path> moleculePaths() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(list))
      if (e.path().extension() == ".qmol") found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  fs::path moleculePath() const {
    const std::vector<fs::path> all = moleculePaths();
    return all.empty() ? fs::path() : all.front();
  }
  std::string molecule() const { return readFile(moleculePath()); }
};

// The charge and multiplicity line of a packed molecule file's job.
std::string chargeLine(const std::string& packed) {
  size_t line = packed.find("BEGININPUT\n");
  if (line == std::string::npos) return {};
  for (int i = 0; i < 3; ++i) line = packed.find('\n', line) + 1;  // BEGININPUT, keywords, name
  return packed.substr(line, packed.find('\n', line) - line);
}

// The first number of the ENERGY record of a packed molecule file's archive.
double archivedEnergy(const std::string& packed) {
  const size_t a = packed.find("BEGINARCHIVE\n");
  return a == std::string::npos ? NAN : archiveEnergy(packed.substr(a));
}

struct Cell {
  const char* molecule;
  int charge;
  const char* keywords;
  const char* program;
  const char* job;
  const char* key;
  double tolerance;
};

TEST(AcceptanceList, QuickDefaultJobsOfTheSmallMoleculesMatchTheirReferences) {
  const Cell cells[] = {
      {"acetylcholine", 1, "OPT MMFF", "rdkit", "mmff", "energy_kcal", 1e-3},
      {"salicylate", -1, "OPT MMFF", "rdkit", "mmff", "energy_kcal", 1e-3},
      {"nicotine", 0, "OPT MMFF", "rdkit", "mmff", "energy_kcal", 1e-3},
      {"triethyl_phosphate", 0, "OPT MMFF", "rdkit", "mmff", "energy_kcal", 1e-3},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::string(c.molecule) + ": " + c.keywords);
    const double expected = storedReference(c.program, c.molecule, c.job, c.key);
    ASSERT_FALSE(std::isnan(expected));
    MadeList l(c.keywords, c.molecule);
    ASSERT_EQ(l.made.exitStatus, 0) << l.made.err;
    // The job's charge is what the SD record's formal charges add up to.
    EXPECT_EQ(chargeLine(l.molecule()), std::to_string(c.charge) + " 1");
    const RunResult r = l.run();
    ASSERT_TRUE(r.exited) << r.err;
    const std::string packed = l.molecule();
    ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
    EXPECT_NEAR(archivedEnergy(packed), expected, c.tolerance);
  }
}

// The default conformer search of the cation: every conformer lands in a list beside the job's, and
// the lowest is RDKit's lowest MMFF94 minimum.
TEST(AcceptanceList, ConformerSearchOfTheCationFindsRDKitsLowestMinimum) {
  const double expected = storedReference("rdkit", "acetylcholine", "conf", "lowest_kcal");
  ASSERT_FALSE(std::isnan(expected));
  MadeList l(" CONFANAL MMFF", "acetylcholine");
  ASSERT_EQ(l.made.exitStatus, 0) << l.made.err;
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << l.molecule();
  double lowest = INFINITY;
  int conformers = 0;
  for (const auto& d : fs::directory_iterator(l.root.path())) {
    if (d.path() == l.list || d.path().extension() != ".qlst") continue;
    for (const auto& e : fs::directory_iterator(d.path()))
      if (e.path().extension() == ".qmol") {
        lowest = std::min(lowest, archivedEnergy(readFile(e.path())));
        ++conformers;
      }
  }
  ASSERT_GT(conformers, 1);
  EXPECT_NEAR(lowest, expected, 1e-3);
}

// A list made from SMILES of molecules with sulfonyl and phosphate centres, through the default
// conformer search. Hydrochlorothiazide's sulfonyl oxygens were built on one point, so each trial's
// minimisation gave its sulfur a handedness of its own and the search rejected every conformer
// but the first ("Chirality changed on first cycle").
TEST(AcceptanceList, ConformerSearchesOfSulfonylAndPhosphateMoleculesFromSmiles) {
  TempDir in("qv-smiles");
  writeFile(in.path() / "centres.smi",
            "NS(=O)(=O)c1cc2c(cc1Cl)NCNS2(=O)=O hydrochlorothiazide\n"
            "Cc1ccc(cc1)S(=O)(=O)NC(=O)NCCCC tolbutamide\n"
            "COP(=O)(OC)Oc1ccc(cc1)[N+](=O)[O-] methylparaoxon\n");
  MadeList l({"--keywords", " CONFANAL MMFF"}, in.path() / "centres.smi", "centres");
  ASSERT_EQ(l.made.exitStatus, 0) << l.made.err;
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput");
  ASSERT_EQ(l.moleculePaths().size(), 3u);
  for (const fs::path& m : l.moleculePaths()) {
    SCOPED_TRACE(m.filename().string());
    const std::string packed = readFile(m);
    EXPECT_EQ(packed.find("Chirality changed on first cycle"), std::string::npos);
    EXPECT_EQ(packed.find("Chirality Different"), std::string::npos);
    int conformers = 0;
    const fs::path made = l.root.path() / (m.stem().string() + "_conf.qlst");
    for (const auto& e : fs::directory_iterator(made)) conformers += e.path().extension() == ".qmol";
    EXPECT_GT(conformers, 1);
  }
}

// The README's list from the command line: RDKit's twenty cdk2 molecules, an MMFF94 minimisation
// with charges and thermochemistry asked for. An optimisation has no frequencies to give: each
// molecule completes with the note saying where they are asked for and with its charges.
TEST(AcceptanceList, TheReadmesListOfTwentyMoleculesCompletes) {
  MadeList l({"--keywords", "OPT MMFF", "--properties", "ELCHARGE THERMO"},
             sourceRoot() / "tests/reference/formats/fixtures/rdkit-data/cdk2.sdf", "cdk2");
  ASSERT_EQ(l.made.exitStatus, 0) << l.made.err;
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput");
  const std::vector<fs::path> molecules = l.moleculePaths();
  ASSERT_EQ(molecules.size(), 20u);
  for (const fs::path& m : molecules) {
    SCOPED_TRACE(m.filename().string());
    const std::string packed = readFile(m);
    EXPECT_NE(packed.find("Frequencies must be set in the Setup/Method dialog box"), std::string::npos);
    EXPECT_NE(packed.find("PROP VALUE ESPCHARGES"), std::string::npos);
    EXPECT_FALSE(std::isnan(archivedEnergy(packed)));
  }
}

// The README's road on an SD file written by RDKit with nameless records and records of one name
// (cyclophosphamide, the clopidogrel cation, aspirin and its anion): every record runs as a
// molecule of its own and completes.
TEST(AcceptanceList, NamelessAndRepeatedRecordsAllRunToCompletion) {
  MadeList l({"--keywords", "OPT MMFF"},
             sourceRoot() / "formats/documents/tests/fixtures/nameless_and_repeated.sdf", "names");
  ASSERT_EQ(l.made.exitStatus, 0) << l.made.err;
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  const std::string log = readFile(l.list / "listoutput");
  EXPECT_EQ(r.exitStatus, 0) << log;
  const std::vector<fs::path> molecules = l.moleculePaths();
  ASSERT_EQ(molecules.size(), 6u);
  for (const fs::path& m : molecules) {
    SCOPED_TRACE(m.filename().string());
    EXPECT_NE(log.find("\"" + m.filename().string() + "\"  "), std::string::npos);
    EXPECT_FALSE(std::isnan(archivedEnergy(readFile(m))));
  }
  EXPECT_EQ(chargeLine(readFile(l.list / "untitled 2.qmol")), "1 1");
}

}  // namespace
