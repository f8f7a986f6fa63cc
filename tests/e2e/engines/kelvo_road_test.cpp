// Density-functional jobs through Batchwell, Stepwell, qv_kelvo and the properties step: the
// molecule completes with psi4's energy, and the properties step reads the engine's archive
// (Mulliken charges, frequencies and IR intensities of psi4's Hessian and dipole derivatives).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "normal_modes.h"
#include "qv/e2e/e2e.h"
#include "qv/jobs/monitor_discovery.h"

using namespace qv::e2e;
using qv::jobs::EstablishMonitorConnection;
using qv::jobs::findMonitorPID;

namespace {

bool havePsi4() { return ::access("/usr/bin/psi4", X_OK) == 0; }

const char* kWater = "0 1\n8 0.000000 0.000000 0.117790\n1 0.000000 0.755453 -0.471161\n1 0.000000 -0.755453 -0.471161\n";

// A molecule file as the application writes it, with an empty property input after the atoms.
std::string moleculeFile(const std::string& keywords, const std::string& name, const std::string& body) {
  const std::string sec =
      "BEGININPUT\n " + keywords + "\n" + name + "\n" + body + "ENDCART\nBEGINPROPIN\nENDPROPIN\nENDINPUT\n";
  const char* keys[] = {"INPUT=", "ARCHIVE=", "PROPARC=", "PROPIN=", "MOLSTATE=", "VIBSTATE=",
                        "OUTPUT=", "CELLS=", "ISOD=", "ISOE=", "RETCODE=", "VOUT="};
  std::string header;
  for (int i = 0; i < 12; ++i) header += std::string(keys[i]) + (i == 0 ? "256~" + std::to_string(sec.size()) + "~" : "0~0~");
  header.resize(255, ' ');
  return header + "\n" + sec;
}

// A list of one molecule run by Batchwell with a monitor of its own.
struct OneMoleculeList {
  TempDir root{"qv-kelvo-road"};
  fs::path runtime, prefs, list;
  pid_t monitor = -1;
  std::string port;
  OneMoleculeList(const std::string& keywords, const char* name, const char* body) {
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
    list = root.path() / "road.qlst";
    fs::create_directories(list / "Contents");
    writeFile(list / "listoutput", "BEGINOUTPUT\nENDOUTPUT\n");
    writeFile(list / (std::string(name) + ".qmol"), moleculeFile(keywords, name, body));
  }
  ~OneMoleculeList() {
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
    o.env = {{"QUORVEL_RUNTIME_DIR", runtime.string()}, {"QUORVEL_PREFS_DIR", prefs.string()}, {"OMP_NUM_THREADS", "2"}};
    o.timeout = std::chrono::seconds(280);
    return qv::e2e::run(buildRoot() / "SharedSupport" / "Batchwell", o);
  }
};

std::string section(const std::string& molecule, const std::string& name) {
  const size_t b = molecule.find("BEGIN" + name + "\n");
  const size_t e = molecule.find("END" + name + "\n");
  if (b == std::string::npos || e == std::string::npos || e < b) return "";
  return molecule.substr(b + name.size() + 6, e - b - name.size() - 6);
}

std::vector<double> property(const std::string& proparc, const std::string& name) {
  std::vector<double> v;
  bool inside = false;
  for (const std::string& l : linesOf(proparc)) {
    if (!inside) {
      inside = l.rfind("PROP VALUE", 0) == 0 && l.find(" " + name + " ") != std::string::npos && l.find("BEGIN") != std::string::npos;
      continue;
    }
    if (l.rfind("END", 0) == 0) break;
    std::istringstream row(l);
    for (double x; row >> x;) v.push_back(x);
  }
  return v;
}

TEST(KelvoRoad, ADensityFunctionalJobCompletesWithPsi4sEnergyAndItsProperties) {
  if (!havePsi4()) GTEST_SKIP() << "psi4 is not installed (Debian package psi4, scripts/bootstrap)";
  OneMoleculeList l("SOPT B3LYP 6-31G*", "water", kWater);
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  const std::string packed = readFile(l.list / "water.qmol");
  ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
  EXPECT_NEAR(archiveEnergy(packed), -76.4087402373, 1e-7);
  const std::string proparc = section(packed, "PROPARC");
  const std::vector<double> q = property(proparc, "MULCHARGES");
  ASSERT_EQ(q.size(), 3u) << proparc;
  const double psi4[3] = {-0.77747799, 0.38873899, 0.38873899};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], psi4[i], 1e-6) << i;
}

TEST(KelvoRoad, FrequenciesOfADensityFunctionalOptimisationComeFromPsi4sHessian) {
  if (!havePsi4()) GTEST_SKIP() << "psi4 is not installed (Debian package psi4, scripts/bootstrap)";
  OneMoleculeList l("OPT B3LYP 6-31G* FREQ", "water", kWater);
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  const std::string packed = readFile(l.list / "water.qmol");
  ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
  // psi4's Hessian and dipole derivatives of the same job (stored), with the properties step's
  // masses (its default table: H 1.00797, O 15.999).
  const std::string proparc = section(packed, "PROPARC");
  const std::vector<double> f = property(proparc, "FREQ_VAL"), ir = property(proparc, "IR_INTENS");
  const kelvotest::EngineReference& ref = kelvotest::referenceOf("OPT B3LYP 6-31G* FREQ", "water");
  EXPECT_NEAR(archiveEnergy(packed), ref.energy, 1e-7);
  const kelvotest::NormalModes psi4 = kelvotest::normalModes(kelvotest::fullFromLower(ref.hessianLower, 9), ref.bohr,
                                                             {15.999, 1.00797, 1.00797}, ref.dipoleDerivatives);
  ASSERT_EQ(f.size(), psi4.wavenumbers.size()) << proparc;
  ASSERT_EQ(ir.size(), psi4.intensities.size()) << proparc;
  for (std::size_t k = 0; k < f.size(); ++k) {
    EXPECT_NEAR(f[k], psi4.wavenumbers[k], 0.5) << k;
    EXPECT_NEAR(ir[k], psi4.intensities[k], 0.005 * psi4.intensities[k]) << k;
  }
}

// A coupled-cluster energy takes the same road: the composer hands it to qv_kelvo, and the molecule
// completes with psi4's CCSD(T) energy (tests/reference/engines/correlated_energies.py).
TEST(KelvoRoad, ACoupledClusterEnergyCompletesWithPsi4sEnergy) {
  if (!havePsi4()) GTEST_SKIP() << "psi4 is not installed (Debian package psi4, scripts/bootstrap)";
  OneMoleculeList l("SOPT CCSD(T) 6-31G*", "water", kWater);
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  const std::string packed = readFile(l.list / "water.qmol");
  ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
  EXPECT_NEAR(archiveEnergy(packed), -76.2075365980, 1e-7);
  EXPECT_NE(section(packed, "ARCHIVE").find("RCCSD(T)"), std::string::npos) << packed;
}

// A saddle search with its reaction path: the composer splits the path off into a step of psi4's
// engine after the saddle's, and the runner packs the points into a new "_irc" list beside the
// molecule's, ordered from one end of the path to the other.
TEST(KelvoRoad, AReactionPathBecomesANewListOfItsPoints) {
  if (!havePsi4()) GTEST_SKIP() << "psi4 is not installed (Debian package psi4, scripts/bootstrap)";
  // Near psi4's HF/3-21G saddle (tests/e2e/engines/correlated_saddles.inc), where the ab initio
  // back end's search starts well.
  OneMoleculeList l("TSOPT HF 3-21G IRC", "hcn", "0 1\n6 0.0133 -0.0202 0.0\n7 1.1956 -0.0525 0.0\n1 0.4211 1.1227 0.0\n");
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  const std::string packed = readFile(l.list / "hcn.qmol");
  ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
  const fs::path points = l.root.path() / "hcn_irc.qlst";
  ASSERT_TRUE(fs::is_directory(points)) << readFile(l.list / "listoutput");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(points))
    if (e.path().extension() == ".qmol") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names.front(), "irc_001.qmol");
  std::vector<double> energies;
  for (const std::string& n : names) energies.push_back(archiveEnergy(readFile(points / n)));
  const auto top = std::max_element(energies.begin(), energies.end()) - energies.begin();
  std::ostringstream all;
  all.precision(10);
  for (double e : energies) all << ' ' << e;
  SCOPED_TRACE(all.str() + "\n" + section(packed, "OUTPUT"));
  // The saddle step's own archive is the top of the path.
  EXPECT_NEAR(energies[static_cast<std::size_t>(top)], archiveEnergy(packed), 1e-8);
  ASSERT_GT(top, 0);
  ASSERT_LT(static_cast<std::size_t>(top), energies.size() - 1);
  for (std::size_t k = 1; k < energies.size(); ++k) {
    if (static_cast<long>(k) <= top) EXPECT_GT(energies[k], energies[k - 1]) << k;
    else EXPECT_LT(energies[k], energies[k - 1]) << k << " of " << energies.size() << ", top " << top;
  }
  // The runner took the point folders away once packed.
  for (const auto& e : fs::recursive_directory_iterator(l.root.path()))
    EXPECT_NE(e.path().filename().string().rfind("irc_0", 0) == 0 && e.is_directory(), true) << e.path();
}

}  // namespace
