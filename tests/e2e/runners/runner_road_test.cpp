// The runners as a user starts them from a shell: Stepwell alone on one molecule file, Batchwell
// on a list, with the programs found from the runners' own place in the installation.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "qv/e2e/e2e.h"
#include "qv/jobs/monitor_discovery.h"

using namespace qv::e2e;

namespace {

bool haveMopac() { return ::access("/usr/bin/mopac", X_OK) == 0 || ::access("/usr/local/bin/mopac", X_OK) == 0; }

// Aspirin (RDKit ETKDG, MMFF-minimised), atoms by atomic number.
const char* kAspirin =
    "0 1\n  6 3.1295 -0.3210 1.5090\n  6 1.6643 -0.0363 1.3667\n  8 1.0551 0.8007 2.0204\n"
    "  8 1.1320 -0.8878 0.4049\n  6 -0.2162 -0.6266 0.1434\n  6 -1.1510 -1.4611 0.7648\n"
    "  6 -2.5106 -1.2731 0.5243\n  6 -2.9317 -0.2645 -0.3418\n  6 -1.9931 0.5560 -0.9763\n"
    "  6 -0.6197 0.3796 -0.7462\n  6 0.3844 1.2290 -1.4394\n  8 1.5960 1.1246 -1.3880\n"
    "  8 -0.1842 2.1929 -2.1892\n  1 3.2742 -1.3364 1.8859\n  1 3.5675 0.3845 2.2209\n"
    "  1 3.6285 -0.1927 0.5452\n  1 -0.8219 -2.2472 1.4387\n  1 -3.2428 -1.9111 1.0133\n"
    "  1 -3.9931 -0.1162 -0.5272\n  1 -2.3478 1.3303 -1.6529\n  1 0.5806 2.6764 -2.5660\n";

const char* kEthane =
    "0 1\n  6 0 0 0.765\n  6 0 0 -0.765\n  1 1.018 0 1.16\n  1 -0.509 0.882 1.16\n  1 -0.509 -0.882 1.16\n"
    "  1 -1.018 0 -1.16\n  1 0.509 0.882 -1.16\n  1 0.509 -0.882 -1.16\n";

struct Site {
  TempDir root{"qv-road"};
  fs::path runtime = root.path() / "rt", prefs = root.path() / "prefs";
  pid_t monitor = -1;
  Site() {
    fs::create_directories(runtime);
    fs::create_directories(prefs);
    ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
    int port = 0;
    qv::jobs::EstablishMonitorConnection((buildRoot() / "SharedSupport").string(), port);
    qv::jobs::findMonitorPID(monitor);
  }
  ~Site() {
    if (monitor > 0) ::kill(monitor, SIGTERM);
  }
  RunResult run(const fs::path& program, std::vector<std::string> args) const {
    RunOptions o;
    o.args = std::move(args);
    o.env = {{"QUORVEL_RUNTIME_DIR", runtime.string()}, {"QUORVEL_PREFS_DIR", prefs.string()}};
    o.timeout = std::chrono::seconds(600);
    return qv::e2e::run(program, o);
  }
};

std::string section(const std::string& text, const std::string& name) {
  const size_t a = text.find("BEGIN" + name + "\n"), b = text.find("END" + name + "\n");
  return a == std::string::npos || b == std::string::npos ? "" : text.substr(a, b - a);
}

// A conformer search whose trials run in another back end starts a molecule runner for each;
// Stepwell started by hand, with nothing in the environment, tells the search where it is.
TEST(RunnerRoad, StepwellAloneRunsAConformerSearchWithSubJobs) {
  if (!haveMopac()) GTEST_SKIP() << "mopac is not installed (Debian package mopac)";
  Site s;
  ::unsetenv("QUOR_EXEC");
  const fs::path mol = s.root.path() / "ethane.qmol";
  writeFile(mol, listMoleculeFile(" CONFANAL AM1", "ethane", kEthane));
  const RunResult r = s.run(buildRoot() / "SharedSupport" / "Stepwell", {mol.string()});
  const std::string text = readFile(mol);
  EXPECT_EQ(r.exitStatus, 0) << section(text, "OUTPUT");
  EXPECT_EQ(text.find("Cannot find QUOR_EXEC"), std::string::npos);
  EXPECT_NE(section(text, "RETCODE").find("Successful completion"), std::string::npos) << section(text, "RETCODE");
  // The conformers' list lands beside the molecule file, not in the folder above it.
  EXPECT_TRUE(fs::exists(s.root.path() / "ethane_conf.qlst" / "listoutput"));
}

// SAVEFILES keeps the working directory of a list molecule with MOPAC's files in it, whether
// or not the step succeeded.
TEST(RunnerRoad, SavefilesKeepsTheSemiEmpiricalScratchOfAListMolecule) {
  if (!haveMopac()) GTEST_SKIP() << "mopac is not installed (Debian package mopac)";
  Site s;
  const fs::path list = s.root.path() / "kept.qlst";
  fs::create_directories(list / "Contents");
  writeFile(list / "listoutput", "BEGINOUTPUT\nENDOUTPUT\n");
  writeFile(list / "aspirin.qmol", listMoleculeFile("OPT PM3 SAVEFILES", "aspirin", kAspirin));
  const RunResult r = s.run(buildRoot() / "SharedSupport" / "Batchwell", {(list / "listoutput").string(), "-i"});
  ASSERT_TRUE(r.exited) << r.err;
  const fs::path scratch = list / "aspirin.qmol_Fld" / "semiemp_scratch";
  EXPECT_TRUE(fs::exists(scratch / "job.mop")) << r.out;
  EXPECT_TRUE(fs::exists(scratch / "job.aux")) << r.out;
}

}  // namespace
