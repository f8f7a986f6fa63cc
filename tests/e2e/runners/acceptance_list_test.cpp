// The small molecules of the default-job acceptance set (tests/acceptance/default_jobs: RDKit
// ETKDG geometries, S, charges) made into lists by qv_molconv from their SD files and run by
// Batchwell as the application runs them, for the jobs that are quick; each result is checked
// against the stored reference of the program that made it (MOPAC, RDKit).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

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
  MadeList(const std::string& keywords, const std::string& molecule) {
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
    list = root.path() / (molecule + ".qlst");
    RunOptions o;
    o.args = {"--keywords", keywords, (sourceRoot() / kSet / "molecules" / (molecule + ".sdf")).string(),
              list.string()};
    made = qv::e2e::run(QV_MOLCONV, o);
  }
  // The charge line as the dialog's charge menu writes it: the list maker leaves the SD file's
  // formal charges out of the job.
  void setCharge(int charge) const {
    const fs::path file = moleculePath();
    std::string text = readFile(file);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("^INPUT=([0-9]+)~([0-9]+)~")));
    const size_t start = std::stoul(m[1].str()), length = std::stoul(m[2].str());
    std::string input = text.substr(start, length);
    size_t line = 0;
    for (int i = 0; i < 3; ++i) line = input.find('\n', line) + 1;  // BEGININPUT, keywords, name
    const size_t end = input.find(' ', line);
    input.replace(line, end - line, std::to_string(charge));
    std::string header = "INPUT=" + std::to_string(start) + "~" + std::to_string(input.size()) + "~" +
                         text.substr(m[0].length(), 255 - m[0].length());
    header.resize(255, ' ');
    writeFile(file, header + text.substr(255, start - 255) + input + text.substr(start + length));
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
  // The packed molecule file the list holds.
  fs::path moleculePath() const {
    for (const auto& e : fs::directory_iterator(list))
      if (e.path().extension() == ".qmol") return e.path();
    return {};
  }
  std::string molecule() const { return readFile(moleculePath()); }
};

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
    l.setCharge(c.charge);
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
  l.setCharge(1);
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

}  // namespace
