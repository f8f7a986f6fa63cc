// Default Hartree-Fock jobs through Batchwell, Stepwell and the back ends on real molecules
// (geometries from RDKit ETKDG, seed 7): frequencies after an optimisation are those of the
// optimised geometry, a keyword line a step would refuse ends the molecule before its first
// step, with the refusal in its return code, a drug of 40 atoms takes our own back end from the
// PM3 guess, and an open shell's semi-empirical start leads to the lowest state.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "qv/e2e/e2e.h"
#include "qv/jobs/monitor_discovery.h"

namespace {
#include "drug_road.inc"
#include "open_shell_road.inc"
#include "saddle_road.inc"
}  // namespace

using namespace qv;
using namespace qv::e2e;
using qv::jobs::EstablishMonitorConnection;
using qv::jobs::findMonitorPID;

namespace {

// Under the address sanitizer the back end runs about ten times slower: one molecule walks the
// road there, with a longer time-out.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::pair<const char*, const char*> kAceticAcid{
    "acetic_acid",
    "0 1\n  6 -0.982790 -0.047111 -0.049909\n  6 0.447724 0.274452 0.165371\n  8 0.837904 1.456861 0.289471\n"
    "  8 1.439041 -0.709474 0.242490\n  1 -1.557167 -0.134277 0.890426\n  1 -1.403611 0.760224 -0.715653\n"
    "  1 -1.124500 -1.011473 -0.600197\n  1 2.343398 -0.589202 -0.222000\n"};
const std::pair<const char*, const char*> kAcetone{
    "acetone",
    "0 1\n  6 -1.307281 0.013286 -0.230623\n  6 -0.031426 -0.127460 0.509912\n  6 1.317331 0.027224 "
    "-0.095310\n"
    "  8 -0.084219 -0.388422 1.699604\n  1 -1.159477 0.781606 -1.020168\n  1 -1.665917 -0.927236 -0.678813\n"
    "  1 -2.055271 0.451125 0.472432\n  1 1.954461 0.559018 0.644170\n  1 1.725886 -1.009587 -0.275169\n"
    "  1 1.305914 0.620446 -1.026035\n"};
const std::pair<const char*, const char*> kEthanol{
    "ethanol",
    "0 1\n  6 -0.908749 0.288679 0.057075\n  6 0.419516 -0.370458 -0.208674\n  8 1.429180 0.550888 0.066078\n"
    "  1 -1.664291 -0.148140 -0.640006\n  1 -0.889108 1.388215 -0.128926\n  1 -1.250192 0.092081 1.108666\n"
    "  1 0.473626 -1.248451 0.499246\n  1 0.495999 -0.808000 -1.217678\n  1 1.894018 0.255185 0.891457\n"};

// The formamidyl radical HC(O)NH, a doublet (Angstrom).
const std::pair<const char*, const char*> kFormamidyl{
    "formamidyl",
    "0 2\n  7 0.8139 -0.5411 -0.0528\n  6 -0.4018 -0.0310 0.0480\n  8 -0.7164 1.1500 -0.0032\n"
    "  1 1.4531 0.2501 -0.1837\n  1 -1.1488 -0.8281 0.1917\n"};

// Chlorpromazine, C17H19ClN2S: 40 atoms, past the back end's former limit of 30 (Angstrom;
// tests/acceptance/default_jobs/molecules/chlorpromazine.sdf).
const std::pair<const char*, const char*> kChlorpromazine{
    "chlorpromazine",
    "0 1\n  6 4.3031 0.0258 0.9843\n  7 3.3536 0.5338 0.0003\n  6 3.4384 -0.2146 -1.2509\n"
    "  6 1.9771 0.6329 0.5115\n  6 1.3144 -0.6779 0.9543\n  6 -0.1011 -0.4893 1.5288\n"
    "  7 -1.1070 -0.1350 0.4956\n  6 -1.5044 1.2343 0.3866\n  6 -0.9707 2.2588 1.2046\n"
    "  6 -1.3583 3.6028 1.1015\n  6 -2.3035 3.9814 0.1679\n  6 -2.8515 3.0112 -0.6588\n"
    "  6 -2.4628 1.6574 -0.5588\n  16 -3.2702 0.5780 -1.7109\n  6 -2.5884 -1.0049 -1.3021\n"
    "  6 -3.0892 -2.0756 -2.0744\n  6 -2.6504 -3.3774 -1.8714\n  6 -1.7055 -3.6113 -0.8908\n"
    "  17 -1.1389 -5.2143 -0.6177\n  6 -1.2037 -2.5562 -0.1193\n  6 -1.6232 -1.2147 -0.2947\n"
    "  1 4.2442 0.6013 1.9147\n  1 5.3286 0.1359 0.6138\n  1 4.1430 -1.0318 1.2192\n"
    "  1 4.4433 -0.1255 -1.6789\n  1 2.7454 0.1920 -1.9956\n  1 3.2216 -1.2801 -1.1204\n"
    "  1 1.3659 1.1116 -0.2625\n  1 1.9844 1.3325 1.3565\n  1 1.2944 -1.3795 0.1152\n"
    "  1 1.9204 -1.1441 1.7401\n  1 -0.4082 -1.4063 2.0477\n  1 -0.0680 0.2092 2.3685\n"
    "  1 -0.2163 2.0695 1.9580\n  1 -0.9104 4.3469 1.7557\n  1 -2.6103 5.0193 0.0782\n"
    "  1 -3.5929 3.3159 -1.3956\n  1 -3.8340 -1.8927 -2.8477\n  1 -3.0463 -4.1883 -2.4753\n"
    "  1 -0.4629 -2.8309 0.6228\n"};

// Symmetric starts that a minimum search keeps at a saddle point (Angstrom). Acetamide as the
// model kit builds and minimises it (a C.3 carbon, the amide group on one of its valences,
// hydrogens, MMFF94: Cs, a methyl H anti to C=O), eclipsed ethane (D3h) and planar phosphine
// (D3h); tests/reference/runners/psi4_saddle_road.py has the same atoms.
const std::pair<const char*, const char*> kKitAcetamide{
    "acetamide",
    "0 1\n  6 0.5620 0.9986 -0.5379\n  6 0.5522 1.1399 0.9574\n  1 1.4350 0.6431 1.3686\n"
    "  1 -0.3412 0.6908 1.3999\n  1 0.5756 2.2020 1.2156\n  8 1.4649 1.4269 -1.2464\n"
    "  7 -0.5110 0.3545 -1.0735\n  1 -0.5360 0.2421 -2.0787\n  1 -1.2739 -0.0121 -0.5231\n"};
const std::pair<const char*, const char*> kEclipsedEthane{
    "ethane_eclipsed",
    "0 1\n  6 0.0 0.0 0.77\n  6 0.0 0.0 -0.77\n  1 1.02 0.0 1.16\n  1 -0.51 0.883346 1.16\n"
    "  1 -0.51 -0.883346 1.16\n  1 1.02 0.0 -1.16\n  1 -0.51 0.883346 -1.16\n  1 -0.51 -0.883346 -1.16\n"};
const std::pair<const char*, const char*> kPlanarPhosphine{
    "phosphine_planar",
    "0 1\n  15 0.0 0.0 0.0\n  1 1.42 0.0 0.0\n  1 -0.71 1.229756 0.0\n  1 -0.71 -1.229756 0.0\n"};

bool haveMopac() {
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path != nullptr ? path : ""; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    if (::access((dir + "/mopac").c_str(), X_OK) == 0) return true;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return false;
}

// A list of one molecule run by Batchwell with a monitor of its own.
struct OneMoleculeList {
  TempDir root{"qv-road"};
  fs::path runtime, prefs, list;
  pid_t monitor = -1;
  std::string port;
  OneMoleculeList(const std::string& keywords, const std::pair<const char*, const char*>& molecule) {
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
    writeFile(list / (std::string(molecule.first) + ".qmol"),
              listMoleculeFile(keywords, molecule.first, molecule.second));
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
    o.env = {{"QUORVEL_RUNTIME_DIR", runtime.string()}, {"QUORVEL_PREFS_DIR", prefs.string()}};
    o.timeout = std::chrono::seconds(kSanitized ? 840 : 280);
    return qv::e2e::run(buildRoot() / "SharedSupport" / "Batchwell", o);
  }
};

// The text of a section of a packed molecule file.
std::string section(const std::string& molecule, const std::string& name) {
  const size_t b = molecule.find("BEGIN" + name + "\n");
  const size_t e = molecule.find("END" + name + "\n");
  if (b == std::string::npos || e == std::string::npos || e < b) return "";
  return molecule.substr(b + name.size() + 6, e - b - name.size() - 6);
}

double lastPrintedEnergy(const std::string& text) {
  const size_t at = text.rfind("  E(HF)  = ");
  return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + 11, nullptr);
}

TEST(DefaultRoad, FrequenciesOfAnOptimisationAreAtTheOptimisedGeometry) {
  for (const auto& molecule : {kAceticAcid, kAcetone}) {
    if (kSanitized && std::string_view(molecule.first) != kAceticAcid.first) continue;
    SCOPED_TRACE(molecule.first);
    OneMoleculeList l("OPT HF 3-21G FREQ GUESS=CORE SKIPPROP", molecule);
    const RunResult r = l.run();
    ASSERT_TRUE(r.exited) << r.err;
    const std::string packed = readFile(l.list / (std::string(molecule.first) + ".qmol"));
    ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
    const std::string output = section(packed, "OUTPUT");
    // Both steps ran on our back end: the optimisation, then the frequencies from its geometry.
    EXPECT_EQ(output.find("not available in this installation"), std::string::npos);
    EXPECT_NE(output.find("Frequenc"), std::string::npos);
    // The optimisation starts from the composer's force-field Hessian, taken into its internal
    // coordinates with the force field's gradient at the start (which is no force-field minimum).
    EXPECT_NE(output.find("Hessian from MMFF"), std::string::npos);
    EXPECT_NE(output.find("The start Hessian taken into them with its own surface's gradient"), std::string::npos);
    const double start = directEnergy("SOPT HF 3-21G GUESS=CORE", molecule.first, molecule.second);
    const double archived = archiveEnergy(packed);
    std::printf("  %s: E(start) %.9f, E(archive) %.9f, E(frequency step) %.9f\n", molecule.first, start,
                archived, lastPrintedEnergy(output));
    // The archive holds the optimised energy, not the start geometry's, and the frequency step's
    // reference point is that same geometry.
    EXPECT_LT(archived, start - 1e-4);
    EXPECT_NEAR(lastPrintedEnergy(output), archived, 1e-7);
    EXPECT_NE(section(packed, "ARCHIVE").find("HESSIAN"), std::string::npos);
  }
}

// The point group of a packed molecule's archive (its counts line, columns 73-75).
std::string archiveGroup(const std::string& packed) {
  const std::string archive = section(packed, "ARCHIVE");
  std::size_t at = 0;
  for (int line = 0; line < 2 && at != std::string::npos; ++line) at = archive.find('\n', at) + 1;
  return at == std::string::npos || at + 75 > archive.size() ? std::string() : archive.substr(at + 72, 3);
}

// An Equilibrium Geometry with frequencies that a symmetric start takes to a saddle point goes on
// from there: displaced along the imaginary mode, in the lower group that mode leaves, it reaches
// psi4's minimum, whose frequencies are all real, and the molecule ends without a word of a
// saddle point.
TEST(DefaultRoad, AnEquilibriumGeometryAtASaddlePointGoesOnToTheMinimum) {
  struct Case {
    std::pair<const char*, const char*> molecule;
    const char* startPrinted;
    const char* startGroup;
    double psi4Minimum;
  };
  // The start's group as the output prints it and as the archive names it.
  const Case cases[] = {{kKitAcetamide, "CS  Order =  1", "CS ", kAcetamideMinimumPsi4},
                        {kEclipsedEthane, "DNH Order =  3", "D3H", kEthaneEclipsedMinimumPsi4},
                        {kPlanarPhosphine, "DNH Order =  3", "D3H", kPhosphinePlanarMinimumPsi4}};
  for (const Case& c : cases) {
    if (kSanitized && std::string_view(c.molecule.first) != kPlanarPhosphine.first) continue;
    SCOPED_TRACE(c.molecule.first);
    OneMoleculeList l("OPT HF 3-21G FREQ GUESS=CORE", c.molecule);
    const RunResult r = l.run();
    ASSERT_TRUE(r.exited) << r.err;
    const std::string packed = readFile(l.list / (std::string(c.molecule.first) + ".qmol"));
    const std::string listOutput = readFile(l.list / "listoutput");
    ASSERT_EQ(r.exitStatus, 0) << listOutput << packed;
    const std::string output = section(packed, "OUTPUT");
    EXPECT_NE(output.find("Point Group = " + std::string(c.startPrinted)), std::string::npos) << output;
    EXPECT_NE(output.find("  Not a minimum: displaced along the mode of"), std::string::npos) << output;
    EXPECT_NE(output.find("  No imaginary frequencies: the geometry is a minimum"), std::string::npos) << output;
    EXPECT_NE(archiveGroup(packed), c.startGroup);
    std::printf("  %s: E(archive) %.9f, psi4's minimum %.9f, group %s\n", c.molecule.first, archiveEnergy(packed),
                c.psi4Minimum, archiveGroup(packed).c_str());
    EXPECT_NEAR(archiveEnergy(packed), c.psi4Minimum, 2e-6);
    EXPECT_EQ(section(packed, "RETCODE").find("saddle point"), std::string::npos) << section(packed, "RETCODE");
    EXPECT_EQ(listOutput.find("saddle point"), std::string::npos) << listOutput;
  }
}

// A Transition State Geometry starts from the composer's semi-empirical Hessian step. Its Hessian,
// in the frame of the input atoms, is turned into the frame of the point group our job finds (both
// starts lose their D3h to rounded coordinates and keep a C2v whose frame is another);
// the saddle's mode leaves that group, so the search is the group's minimum, and it ends at
// psi4's saddle. psi4 1.3.2, tests/reference/runners/psi4_ts_road.py: opt_type ts from its own
// Hessian, gau_verytight, our 3-21G.
TEST(DefaultRoad, ATransitionStateSearchStartsFromTheSemiEmpiricalHessianInItsOwnFrame) {
  if (!haveMopac()) GTEST_SKIP() << "mopac is not installed (Debian package mopac, scripts/bootstrap)";
  // The saddle-point road's starts with their coordinates to four places, as an SD file holds them.
  const std::pair<const char*, const char*> ethane{
      "ethane_eclipsed",
      "0 1\n  6 0.0 0.0 0.77\n  6 0.0 0.0 -0.77\n  1 1.02 0.0 1.16\n  1 -0.51 0.8833 1.16\n"
      "  1 -0.51 -0.8833 1.16\n  1 1.02 0.0 -1.16\n  1 -0.51 0.8833 -1.16\n  1 -0.51 -0.8833 -1.16\n"};
  const std::pair<const char*, const char*> phosphine{
      "phosphine_planar", "0 1\n  15 0.0 0.0 0.0\n  1 1.42 0.0 0.0\n  1 -0.71 1.2298 0.0\n  1 -0.71 -1.2298 0.0\n"};
  const std::pair<std::pair<const char*, const char*>, double> cases[] = {{ethane, -78.7895656831},
                                                                          {phosphine, -340.6558628805}};
  for (const auto& [molecule, psi4Saddle] : cases) {
    SCOPED_TRACE(molecule.first);
    OneMoleculeList l("TSOPT HF 3-21G SKIPPROP", molecule);
    const RunResult r = l.run();
    ASSERT_TRUE(r.exited) << r.err;
    const std::string packed = readFile(l.list / (std::string(molecule.first) + ".qmol"));
    ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
    const std::string output = section(packed, "OUTPUT");
    EXPECT_NE(output.find("Hessian from  PM3"), std::string::npos) << output;
    EXPECT_NE(output.find("Its mode breaks the point group"), std::string::npos) << output;
    EXPECT_NEAR(archiveEnergy(packed), psi4Saddle, 1e-6) << output;
  }
}

// A torsional saddle whose start keeps no symmetry (eclipsed methylamine to four places) climbs the
// turn in bonds, bends and torsions from the semi-empirical Hessian. In Cartesian steps the rest of
// the molecule (the amino group's pyramid) relaxed along the turn only slowly: 8 cycles where
// psi4 takes 5. psi4 1.3.2, tests/reference/runners/psi4_ts_road.py (settings above).
TEST(DefaultRoad, ATorsionalSaddleClimbsInInternalCoordinatesFromTheSemiEmpiricalHessian) {
  if (!haveMopac()) GTEST_SKIP() << "mopac is not installed (Debian package mopac, scripts/bootstrap)";
  const std::pair<const char*, const char*> methylamine{
      "methylamine_eclipsed",
      "0 1\n  6 0.0 0.0 0.0\n  7 0.0 0.0 1.47\n  1 1.0277 0.0 -0.3633\n  1 -0.5138 0.89 -0.3633\n"
      "  1 -0.5138 -0.89 -0.3633\n  1 0.9522 0.0 1.8066\n  1 -0.4761 0.8247 1.8066\n"};
  OneMoleculeList l("TSOPT HF 3-21G SKIPPROP", methylamine);
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  const std::string packed = readFile(l.list / "methylamine_eclipsed.qmol");
  ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
  const std::string output = section(packed, "OUTPUT");
  EXPECT_NE(output.find("Hessian from  PM3"), std::string::npos) << output;
  EXPECT_NE(output.find("Saddle search along the turn about atoms 1 and 2"), std::string::npos) << output;
  EXPECT_NE(output.find("redundant internal coordinates"), std::string::npos) << output;
  // The summary rows: cycle, energy, gradient, distance and the count of negative eigenvalues.
  int rows = 0, negative = 0;
  for (std::size_t at = 0, end; at < output.size(); at = end + 1) {
    end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    int c = 0, k = 0;
    double e = 0.0, g = 0.0, d = 0.0;
    if (line.size() >= 39 && line.compare(0, 3, "   ") == 0 && line[13] == '.' &&
        std::sscanf(line.c_str(), "%d %lf %lf %lf %d", &c, &e, &g, &d, &k) == 5) {
      ++rows;
      negative = k;
    }
  }
  EXPECT_LE(rows, 6) << output;  // psi4's 5 steps and a quarter
  EXPECT_EQ(negative, 1) << output;
  EXPECT_NEAR(archiveEnergy(packed), -94.6784970914, 2e-6) << output;
}

TEST(DefaultRoad, KeywordLinesAStepWouldRefuseEndTheMoleculeBeforeItsFirstStep) {
  const std::pair<const char*, const char*> cases[] = {
      {"OPT HF 3-21X", "Unknown basis set: 3-21X"},
      {"OPT HF", "No basis set given for the Hartree-Fock job"},
      {"OPT HF 3-21G CHARGE=1", "Unrecognizable keyword: CHARGE"},
  };
  for (const auto& [keywords, message] : cases) {
    SCOPED_TRACE(keywords);
    OneMoleculeList l(keywords, kEthanol);
    const RunResult r = l.run();
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exitStatus, 1);
    const std::string listOutput = readFile(l.list / "listoutput");
    EXPECT_NE(listOutput.find("Failed[status:1]"), std::string::npos);
    // The reason the list shows is the message, its line ended (not run into the section's marker).
    EXPECT_NE(listOutput.find("-> " + std::string(message) + "\n"), std::string::npos) << listOutput;
    const std::string packed = readFile(l.list / "ethanol.qmol");
    EXPECT_NE(section(packed, "RETCODE").find(message), std::string::npos) << section(packed, "RETCODE");
    const std::string output = section(packed, "OUTPUT");
    EXPECT_NE(output.find(message), std::string::npos) << output;
    // No step ran: neither the Hessian step nor the ab initio one printed anything.
    EXPECT_EQ(output.find("QUORVEL"), std::string::npos) << output;
    EXPECT_EQ(output.find("Reason for exit"), std::string::npos) << output;
  }
}

TEST(DefaultRoad, ADrugOfFortyAtomsRunsOnOurBackEndFromThePm3Guess) {
  // The default single point's list on a molecule past 30 atoms: the PM3 guess step, then our
  // own Hartree-Fock step reading its archive, not the outside engine.
  if (!haveMopac()) GTEST_SKIP() << "mopac is not installed (Debian package mopac, scripts/bootstrap)";
  OneMoleculeList l("SOPT HF STO-3G SKIPPROP", kChlorpromazine);
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  const std::string packed = readFile(l.list / "chlorpromazine.qmol");
  ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
  const std::string output = section(packed, "OUTPUT");
  EXPECT_NE(output.find("Method: PM3"), std::string::npos) << output;
  EXPECT_NE(output.find("HF Program"), std::string::npos) << output;
  EXPECT_EQ(output.find("Unable to read in wavefunction"), std::string::npos) << output;
  EXPECT_EQ(output.find("not available in this installation"), std::string::npos) << output;
  EXPECT_NEAR(lastPrintedEnergy(output), kChlorpromazineSto3gPsi4, 1e-6) << output;
}

TEST(DefaultRoad, AnOpenShellFromTheSemiEmpiricalStartReachesItsLowestState) {
  // The default job's guess step (PM3) starts the UHF: formamidyl then converges to the state
  // psi4 reaches from atomic densities and keeps under stability following, not to the one the
  // core and GWH starts give, 0.056 hartree higher.
  if (!haveMopac()) GTEST_SKIP() << "mopac is not installed (Debian package mopac, scripts/bootstrap)";
  OneMoleculeList l("SOPT HF 3-21G SKIPPROP", kFormamidyl);
  const RunResult r = l.run();
  ASSERT_TRUE(r.exited) << r.err;
  const std::string packed = readFile(l.list / "formamidyl.qmol");
  ASSERT_EQ(r.exitStatus, 0) << readFile(l.list / "listoutput") << packed;
  const std::string output = section(packed, "OUTPUT");
  EXPECT_NE(output.find("Method: PM3"), std::string::npos) << output;
  EXPECT_NEAR(lastPrintedEnergy(output), kFormamidylPsi4, 2e-6) << output;
}

}  // namespace
