// qv_mechanics on job directories: the exit status, the reason in ret_code and the output for
// decks it must refuse, and for a run in an installation without force-field parameters.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;

struct MechJob {
  JobDir dir;
  RunResult result;
  std::string output, retCode;
};

// keywords, when given, replace the deck's keyword line; without parameters the run looks for its
// parameter files in an empty folder instead of the installation.
void runMechanicsIn(MechJob& job, bool withoutParameters = false, RunOptions options = {});

MechJob runMechanics(const std::string& name, const char* keywords = nullptr, bool withoutParameters = false) {
  MechJob job{makeJobDir(fs::path("tests/e2e/mechanics") / (name + ".qmol_Fld")), {}, {}, {}};
  if (keywords) {
    const std::string deck = readFile(job.dir.path / "input");
    writeFile(job.dir.path / "input", keywords + deck.substr(deck.find('\n')));
  }
  runMechanicsIn(job, withoutParameters);
  return job;
}

// qv_mechanics on the job's input, with the options' signal settings.
void runMechanicsIn(MechJob& job, bool withoutParameters, RunOptions options) {
  options.args.insert(options.args.begin(), (job.dir.path / "input").string());
  const std::string home = job.dir.root.path().string();
  options.env = {{"HOME", home}, {"QUORVEL_PREFS_DIR", home + "/prefs"}, {"XDG_CONFIG_HOME", home + "/config"}};
  if (withoutParameters) {
    fs::create_directories(job.dir.root.path() / "exec" / "params");
    options.env.push_back({"QUOR_EXEC", home + "/exec"});
  }
  options.timeout = std::chrono::seconds(120);
  job.result = run(backendPath("qv_mechanics"), options);
  if (fs::exists(job.dir.path / "output")) job.output = readFile(job.dir.path / "output");
  if (fs::exists(job.dir.path / "ret_code")) job.retCode = readFile(job.dir.path / "ret_code");
}

// An archive past the file-size limit (as on a full disk; the output still fits): the run fails
// with that reason, not with the lines it printed last.
TEST(MechanicsJob, AnArchiveThatCannotBeWrittenIsTheReason) {
  MechJob job{makeJobDir(fs::path("tests/e2e/mechanics") / "mmff_acetone.qmol_Fld"), {}, {}, {}};
  rlimit kept{};
  ::getrlimit(RLIMIT_FSIZE, &kept);
  void (*keptSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = kept;
  small.rlim_cur = 1200;
  ::setrlimit(RLIMIT_FSIZE, &small);
  runMechanicsIn(job);
  ::setrlimit(RLIMIT_FSIZE, &kept);
  std::signal(SIGXFSZ, keptSignal);
  ASSERT_TRUE(job.result.exited) << job.result.termSignal;
  EXPECT_EQ(job.result.exitStatus, 19);
  EXPECT_EQ(job.retCode, "   19 0 161 qv_mechanics\nThe archive could not be written: File too large\n");
  EXPECT_FALSE(fs::exists(job.dir.path / "archive"));
}

struct Case {
  const char* job;
  int status;
  const char* reason;
  const char* printed;
  bool leavesArchive;
};

TEST(MechanicsJob, EndsWithTheStatusAndReasonOfItsFailure) {
  const Case cases[] = {
      // A refusal's reason is what it printed last.
      {"no_deck", 1, "Unable to open input file '", "Unable to open input file", false},
      {"no_multiplicity", 1, "Missing multiplicity line ERROR reading input file.",
       "Missing multiplicity line\n", false},
      {"unknown_keyword", 4, "Invalid QUORVEL Mechanics option: NOSUCHKEY",
       "Invalid QUORVEL Mechanics option: NOSUCHKEY", false},
      // A force field whose parameters this installation lacks: the pass fails and the run says why.
      {"sybyl_water", 6, "Unable to find SYBYL parameter file.", "QUORVEL KESTRIN MECHANICS PROGRAM: Linux", true},
      // No MMFF94 parameter file where the run looks for it: the job ends at the typing.
      {"water", 6, "Unable to find MMFF94 parameter file.", "QUORVEL KESTRIN MECHANICS PROGRAM: Linux", false},
  };
  for (const auto& c : cases) {
    MechJob job = runMechanics(c.job, nullptr, true);
    ASSERT_TRUE(job.result.started) << c.job;
    ASSERT_TRUE(job.result.exited) << c.job;
    EXPECT_EQ(job.result.exitStatus, c.status) << c.job << "\n" << job.output << job.result.out;
    const std::string all = job.output + job.result.out;
    EXPECT_NE(all.find(c.printed), std::string::npos) << c.job << "\n" << all;
    EXPECT_NE(all.find(std::string("  Reason for exit: ") + c.reason), std::string::npos) << c.job << "\n" << all;
    char first[64];
    std::snprintf(first, sizeof first, " %4d 0 161 qv_mechanics\n", c.status);
    EXPECT_EQ(job.retCode.substr(0, std::strlen(first)), first) << c.job << "\n" << job.retCode;
    if (c.leavesArchive) {
      // The failed run still leaves its archive, marked as not final, and no temporary.
      const std::string archive = readFile(job.dir.path / "archive");
      EXPECT_NE(archive.find("   3   0   0   0   0   1   0  -1 MECH"), std::string::npos) << archive;
      EXPECT_EQ(archive.find("GEOMETRY2"), std::string::npos);
      EXPECT_FALSE(fs::exists(job.dir.path / "archive.tmp"));
    }
  }
}

// The application's minimisation keywords (builder parent, which may fall back to other force
// fields) in an installation without its parameter folder: the run fails with the reason and
// names the folder instead of ending "successfully" with the generic field.
TEST(MechanicsJob, ABuilderRunWithoutItsParameterFolderFailsAndNamesTheFolder) {
  MechJob job{makeJobDir("tests/e2e/mechanics/water.qmol_Fld"), {}, {}, {}};
  const std::string deck = readFile(job.dir.path / "input");
  writeFile(job.dir.path / "input", "OPT UNROTATE BUILDER_PARENT PARTIAL CONSTRAIN MMFF SECOND" + deck.substr(deck.find('\n')));
  const std::string home = job.dir.root.path().string();
  RunOptions options;
  options.args = {(job.dir.path / "input").string()};
  options.env = {{"HOME", home}, {"QUORVEL_PREFS_DIR", home + "/prefs"}, {"XDG_CONFIG_HOME", home + "/config"},
                 {"QUOR_EXEC", home + "/exec"}};
  options.timeout = std::chrono::seconds(120);
  job.result = run(backendPath("qv_mechanics"), options);
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 6);
  job.output = readFile(job.dir.path / "output");
  EXPECT_NE(job.output.find(" The parameter folder " + home + "/exec/params does not exist.\n"), std::string::npos)
      << job.output;
  EXPECT_EQ(job.output.find("Trying Sybyl"), std::string::npos) << job.output;
  EXPECT_NE(job.output.find("  Reason for exit: Unable to find MMFF94 parameter file.\n"), std::string::npos) << job.output;
  EXPECT_EQ(readFile(job.dir.path / "ret_code").substr(0, 24), "    6 0 161 qv_mechanics");
}

// The energy of the archive's ENERGY record (kcal/mol).
double archiveEnergy(const MechJob& job) {
  const std::string archive = readFile(job.dir.path / "archive");
  const std::size_t at = archive.find("ENERGY  \n");
  if (at == std::string::npos) return std::nan("");
  return std::strtod(archive.c_str() + at + 9, nullptr);
}

// A parameter folder of the user's own (QUOR_EXEC) is read for its rows: the shipped file there
// gives the installation's energy, the same file with one row changed (to a text of the same
// length) the energy of that row. Omeprazole: its methoxy groups have C-O stretches of that row.
TEST(MechanicsJob, AParameterFolderOfTheUsersOwnIsReadForItsRows) {
  const MechJob installed = runMechanics("mmff_omeprazole", "MMFF94");
  ASSERT_EQ(installed.result.exitStatus, 0) << installed.output;
  const double shippedEnergy = archiveEnergy(installed);
  const fs::path params = backendPath("qv_mechanics").parent_path().parent_path() / "params";
  const std::string shipped = readFile(params / "params.MMFF94");
  struct Case {
    const char* what;
    const char *from, *to;
    bool sameEnergy;
  };
  const Case cases[] = {
      {"the shipped file", "", "", true},
      {"a C-O stretch row", "\n0   1    6     5.047     1.418   C94", "\n0   1    6     5.047     1.438   C94", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MechJob job{makeJobDir("tests/e2e/mechanics/mmff_omeprazole.qmol_Fld"), {}, {}, {}};
    const std::string deck = readFile(job.dir.path / "input");
    writeFile(job.dir.path / "input", "MMFF94" + deck.substr(deck.find('\n')));
    const fs::path own = job.dir.root.path() / "exec" / "params";
    fs::create_directories(own);
    for (const fs::directory_entry& e : fs::directory_iterator(params)) fs::copy_file(e.path(), own / e.path().filename());
    std::string text = shipped;
    if (*c.from) {
      const std::size_t at = text.find(c.from);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, std::strlen(c.from), c.to);
    }
    writeFile(own / "params.MMFF94", text);
    runMechanicsIn(job, true);
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    if (c.sameEnergy) {
      EXPECT_EQ(archiveEnergy(job), shippedEnergy);
    } else {
      EXPECT_GT(std::fabs(archiveEnergy(job) - shippedEnergy), 1e-3) << shippedEnergy;
    }
  }
}

// Reference values: RDKit 2022.09.3 MMFF94 (no cut-offs) at the decks' coordinates and at its own
// minimum from them, tests/reference/mechanics/mmff94_decks.py, which also wrote the decks.
// A plain gas-phase run has nothing to warn about: no solvation parameters ship, and the default
// post-solvation term is not computed without a word; a Hessian pattern made again for the moved
// atoms is no truncation. The energies are printed with their unit.
TEST(MechanicsJob, PlainRunsWarnOfNothingAndNameTheirEnergyUnit) {
  struct Case {
    const char* keywords;
    const char* cycleHeader;
    const char* components;  // at PRINTLEV=2, or null
  };
  const Case cases[] = {
      {"MMFF94 OPT", "Cycle    E kJ/mol ", nullptr},
      {"MMFF94 OPT DEFUNITS=KCAL PRINTLEV=2", "Cycle    E kcal/mol ", " Energy Components (kcal/mol; gradients kcal/mol/A): "},
      {"MMFF94 OPT DEFUNITS=AU", "Cycle    E hartree ", nullptr},
  };
  for (const char* molecule : {"mmff_ethanol", "mmff_peptide", "mmff_glycine_zwitterion", "mmff_chlorobenzene", "mmff_dmso"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(molecule) + " " + c.keywords);
      const MechJob job = runMechanics(molecule, c.keywords);
      ASSERT_EQ(job.result.exitStatus, 0) << job.output;
      for (const char* warning : {"Unparameterized atoms", "Solvation calculation ignored", "PCG hessian truncated"})
        EXPECT_EQ(job.output.find(warning), std::string::npos) << job.output;
      EXPECT_NE(job.output.find(c.cycleHeader), std::string::npos) << job.output;
      if (c.components) {
        EXPECT_NE(job.output.find(c.components), std::string::npos) << job.output;
      }
    }
  // Asked for by the deck, the term that cannot be computed is said to be left out, once.
  const MechJob asked = runMechanics("mmff_glycine_zwitterion", "MMFF94 OPT POSTSOLVENT=SM50R");
  ASSERT_EQ(asked.result.exitStatus, 0) << asked.output;
  const std::string note = " No solvation parameters for this molecule: the post-solvation term is not computed\n";
  const std::size_t at = asked.output.find(note);
  EXPECT_NE(at, std::string::npos) << asked.output;
  EXPECT_EQ(asked.output.find(note, at + 1), std::string::npos) << asked.output;
  EXPECT_EQ(runMechanics("mmff_glycine_zwitterion", "MMFF94 OPT").output.find("post-solvation"), std::string::npos);
}

TEST(MechanicsJob, Mmff94EnergiesAndMinimaMatchAnIndependentProgram) {
  struct Molecule {
    const char* deck;
    double energy, minimum;
  };
  const Molecule molecules[] = {
      {"mmff_water", 0.63925034, 0.0},
      {"mmff_butane", 2.29478468, -4.29376427},
      {"mmff_benzene", 18.25532961, 16.22696680},
      {"mmff_acetamide", -17.62721110, -28.89215834},
      {"mmff_ethanol", 4.35588883, -1.33685706},
      {"mmff_methylamine", 2.93865627, -1.69453046},
      {"mmff_acetic_acid", -8.97493275, -26.40593272},
      {"mmff_acetone", 6.95660515, 1.65225772},
      {"mmff_methyl_acetate", 1.89753061, -8.84916762},
      {"mmff_acetonitrile", 0.35244364, 0.02462649},
      {"mmff_pyridine", 18.19491102, 15.52343106},
      {"mmff_imidazole", 3.26638223, -0.75543268},
      {"mmff_thiophene", 19.10858341, 4.37917653},
      {"mmff_chlorobenzene", 17.24667994, 15.27121614},
      {"mmff_fluoroethane", 2.58782613, -2.40092954},
      {"mmff_nitromethane", 16.16433275, 2.78547523},
      {"mmff_dmso", 16.56537048, 1.18748933},
      {"mmff_phenol", 13.83247587, 5.71326111},
      {"mmff_urea", -81.32593962, -117.48756649},
      {"mmff_cyclohexane", 18.36004034, -3.56093355},
      {"mmff_acetate", 14.89301673, 1.04907977},
      {"mmff_methylammonium", 2.31599548, 0.37103548},
      {"mmff_glycine_zwitterion", 15.00537612, -12.56340390},
  };
  for (const auto& m : molecules) {
    SCOPED_TRACE(m.deck);
    MechJob single = runMechanics(m.deck, "MMFF94 LONGVDW");
    ASSERT_TRUE(single.result.exited);
    EXPECT_EQ(single.result.exitStatus, 0) << single.output << single.result.out;
    EXPECT_NEAR(archiveEnergy(single), m.energy, 1e-4) << single.output;
    MechJob opt = runMechanics(m.deck, "MMFF94 OPT LONGVDW");
    ASSERT_TRUE(opt.result.exited);
    EXPECT_EQ(opt.result.exitStatus, 0) << opt.output << opt.result.out;
    EXPECT_NEAR(archiveEnergy(opt), m.minimum, 1e-3) << opt.output;
  }
}

// A 527-atom peptide (33 residues, charged side chains, aromatic rings) at RDKit's MMFF94 minimum:
// the pair-list method gives RDKit's energy with all pairs; the grid methods, which turn MMFF94
// into its unbuffered 6-12 variant, give that variant's pair-list energy, directly summed
// (FARMPM 1 and 2) or with multipoles (3). Deck and energy: tests/reference/mechanics/
// mmff94_peptide.py (RDKit 2022.09.3, nonBondedThresh 1000).
TEST(MechanicsJob, PeptideEnergiesAgreeAcrossTheNonbondedMethods) {
  MechJob lists = runMechanics("mmff_peptide", "MMFF94 LONGVDW");
  ASSERT_TRUE(lists.result.exited);
  EXPECT_EQ(lists.result.exitStatus, 0) << lists.output;
  EXPECT_NEAR(archiveEnergy(lists), -234.25961670, 1e-4);
  MechJob unbuffered = runMechanics("mmff_peptide", "MMFFUB LONGVDW");
  ASSERT_TRUE(unbuffered.result.exited);
  const double reference = archiveEnergy(unbuffered);
  EXPECT_GT(std::fabs(reference - archiveEnergy(lists)), 1.0);  // another form, another energy
  for (const char* keys : {"MMFF94 LONGVDW FARMPM=1", "MMFF94 LONGVDW FARMPM=2", "MMFFUB LONGVDW FARMPM=1",
                           "MMFFUB LONGVDW FARMPM=3 GRID_ALPHA=8.0"}) {
    SCOPED_TRACE(keys);
    MechJob grid = runMechanics("mmff_peptide", keys);
    ASSERT_TRUE(grid.result.exited);
    EXPECT_EQ(grid.result.exitStatus, 0) << grid.output;
    EXPECT_NEAR(archiveEnergy(grid), reference, 1e-6 * std::fabs(reference));
  }
}

// The figures of the last line of the minimiser's table (after its "====" rule): cycle, energy
// and largest gradient component, both in kJ/mol as the progress lines print them.
struct FinalCycle {
  int cycle = -1;
  double energy = 0, gmax = 0;
};
FinalCycle finalCycle(const std::string& output) {
  FinalCycle f;
  const std::size_t rule = output.find(" ==== ==========");
  if (rule == std::string::npos) return f;
  const std::size_t line = output.find('\n', rule);
  if (line == std::string::npos || std::sscanf(output.c_str() + line + 1, "%d %lf %lf", &f.cycle, &f.energy, &f.gmax) != 3)
    f.cycle = -1;
  return f;
}

// From RDKit's own minima moved by a seeded random displacement, the minimisation comes back to
// the minimum RDKit reaches from the same start, with every gradient component below 1e-4
// kcal/mol/A. The default tolerances stop on the energy and step tests alone, so the energy test
// is tightened. Decks and energies: tests/reference/mechanics/mmff94_perturbed.py (RDKit 2022.09.3).
TEST(MechanicsJob, PerturbedMinimaAreFoundAgain) {
  struct Perturbed {
    const char* name;
    const char* deck;
    double minimum;
  };
  const Perturbed molecules[] = {
#include "mmff94_perturbed.inc"
  };
  for (const Perturbed& m : molecules) {
    SCOPED_TRACE(m.name);
    MechJob job{makeJobDir("tests/e2e/mechanics/water.qmol_Fld"), {}, {}, {}};
    writeFile(job.dir.path / "input", std::string("MMFF94 OPT LONGVDW TOLG=0.0001 TOLE=1.0E-12\n") + m.deck);
    runMechanicsIn(job);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
    EXPECT_NEAR(archiveEnergy(job), m.minimum, 1e-3) << job.output;
    const FinalCycle last = finalCycle(job.output);
    ASSERT_GE(last.cycle, 0) << job.output;
    EXPECT_LE(last.gmax / 4.184, 1e-4) << job.output;
  }
}

// A box of side^3 waters on a 3.1 A grid (512 by default: a minimisation long enough to be
// stopped in its course).
std::string waterBoxDeck(int side = 8) {
  std::ostringstream atoms, bonds;
  int n = 0;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      for (int k = 0; k < side; ++k) {
        const double x = 3.1 * i, y = 3.1 * j, z = 3.1 * k;
        atoms << "O " << x << ' ' << y << ' ' << z << "\nH " << x + 0.96 << ' ' << y << ' ' << z << "\nH " << x - 0.24
              << ' ' << y + 0.93 << ' ' << z << '\n';
        bonds << n + 1 << ' ' << n + 2 << " 1\n" << n + 1 << ' ' << n + 3 << " 1\n";
        n += 3;
      }
  return "MMFF94 OPT\nwater box\n0 1\n" + atoms.str() + "END\nBONDS\n" + bonds.str() + "END\n";
}

// The archive's counts line and the atom lines of its geometry section, or false when it is cut
// short.
bool archiveIsWhole(const fs::path& path, int atoms) {
  std::istringstream in(readFile(path));
  std::string title, name, counts;
  if (!std::getline(in, title) || !std::getline(in, name) || !std::getline(in, counts)) return false;
  if (std::atoi(counts.c_str()) != atoms) return false;
  std::string line;
  if (!std::getline(in, line) || line.rfind("GEOMETRY", 0) != 0) return false;
  for (int a = 0; a < atoms; ++a) {
    if (!std::getline(in, line)) return false;
    int z = 0;
    double x = 0, y = 0, w = 0;
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &z, &x, &y, &w) != 4) return false;
  }
  return true;
}

// A termination request ends the minimisation at its next step with status 14 and an archive of
// the geometry reached; a kill leaves the archive whole, never half written.
TEST(MechanicsJob, StoppedMinimisationsLeaveAWholeArchive) {
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
    MechJob job{makeJobDir("tests/e2e/mechanics/water.qmol_Fld"), {}, {}, {}};
    writeFile(job.dir.path / "input", waterBoxDeck());
    RunOptions options;
    options.signal = sig;
    options.signalAfter = std::chrono::milliseconds(1500);
    runMechanicsIn(job, false, options);
    ASSERT_TRUE(job.result.signalSent) << job.output;
    if (sig == SIGTERM) {
      ASSERT_TRUE(job.result.exited) << job.result.termSignal;
      EXPECT_EQ(job.result.exitStatus, 14) << job.output;
      EXPECT_EQ(job.retCode.substr(0, 8), "   14 0 ") << job.retCode;
      EXPECT_NE(job.retCode.find("\nStopped on request"), std::string::npos) << job.retCode;
      EXPECT_NE(job.output.find("*** Termination request received. ***"), std::string::npos) << job.output;
      EXPECT_TRUE(archiveIsWhole(job.dir.path / "archive", 1536)) << job.output;
    } else {
      EXPECT_EQ(job.result.termSignal, SIGKILL);
      if (fs::exists(job.dir.path / "archive")) {
        EXPECT_TRUE(archiveIsWhole(job.dir.path / "archive", 1536));
      }
    }
  }
}

// A termination request during the set-up of a large molecule (its pair lists alone take seconds)
// ends the job there with status 14, before any cycle: the archive an earlier run left in the
// folder stays as it was. The request comes as soon as the output file exists, before the set-up.
TEST(MechanicsJob, AStopBeforeTheFirstCycleKeepsTheEarlierArchive) {
  MechJob job{makeJobDir("tests/e2e/mechanics/mmff_acetone.qmol_Fld"), {}, {}, {}};
  runMechanicsIn(job);
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  const std::string earlier = readFile(job.dir.path / "archive");
  fs::remove(job.dir.path / "output");
  fs::remove(job.dir.path / "ret_code");
  writeFile(job.dir.path / "input", waterBoxDeck(16));  // 12,288 atoms
  RunOptions options;
  options.signal = SIGTERM;
  options.signalWhenExists = job.dir.path / "output";
  runMechanicsIn(job, false, options);
  ASSERT_TRUE(job.result.signalSent) << job.output;
  ASSERT_TRUE(job.result.exited) << job.result.termSignal;
  EXPECT_EQ(job.result.exitStatus, 14) << job.output;
  EXPECT_EQ(job.retCode.substr(0, 8), "   14 0 ") << job.retCode;
  EXPECT_NE(job.retCode.find("\nStopped on request"), std::string::npos) << job.retCode;
  EXPECT_EQ(job.output.find("Cycle "), std::string::npos) << job.output;
  EXPECT_TRUE(readFile(job.dir.path / "archive") == earlier) << "the earlier archive was replaced";
}

// The same for a later stage of a stepped minimisation: its lists and Hessian pattern are made
// again, as long as the first stage's, and a stop request then ends the job there too, the
// earlier archive kept. Loose tolerances end the first stage after a few cycles; the request
// comes when the second stage's header is out, before its set-up.
TEST(MechanicsJob, AStopInALaterStagesSetUpKeepsTheEarlierArchive) {
  MechJob job{makeJobDir("tests/e2e/mechanics/mmff_acetone.qmol_Fld"), {}, {}, {}};
  runMechanicsIn(job);
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  const std::string earlier = readFile(job.dir.path / "archive");
  fs::remove(job.dir.path / "output");
  fs::remove(job.dir.path / "ret_code");
  std::string deck = waterBoxDeck(16);  // 12,288 atoms
  deck.replace(0, deck.find('\n'), "MMFF94 OPT STEPPED_MIN PRINTLEV=2 TOLG=100 TOLE=100 TOLB=10");
  writeFile(job.dir.path / "input", deck);
  RunOptions options;
  options.signal = SIGTERM;
  options.signalWhenExists = job.dir.path / "output";
  options.signalWhenHolds = " Optimization Mode 2)";
  runMechanicsIn(job, false, options);
  ASSERT_TRUE(job.result.signalSent) << job.output;
  ASSERT_TRUE(job.result.exited) << job.result.termSignal;
  EXPECT_EQ(job.result.exitStatus, 14) << job.output;
  EXPECT_EQ(job.retCode.substr(0, 8), "   14 0 ") << job.retCode;
  EXPECT_NE(job.retCode.find("\nStopped on request"), std::string::npos) << job.retCode;
  // No cycle of the second stage: after its header, no row that starts with a cycle number.
  const std::size_t header = job.output.find(" Optimization Mode 2)");
  ASSERT_NE(header, std::string::npos) << job.output;
  std::istringstream after(job.output.substr(header));
  std::string line;
  std::getline(after, line);
  while (std::getline(after, line)) {
    int cycle = 0;
    char rest = 0;
    EXPECT_NE(std::sscanf(line.c_str(), " %d %c", &cycle, &rest), 2) << "a cycle ran: " << line;
  }
  EXPECT_TRUE(readFile(job.dir.path / "archive") == earlier) << "the earlier archive was replaced";
}

// The atom lines of the archive's geometry section.
std::vector<std::array<double, 3>> archiveCoordinates(const fs::path& path, int atoms) {
  std::istringstream in(readFile(path));
  std::string line;
  std::vector<std::array<double, 3>> xyz;
  for (int k = 0; k < 4 && std::getline(in, line); ++k) {
  }
  for (int a = 0; a < atoms && std::getline(in, line); ++a) {
    int z = 0;
    std::array<double, 3> p{};
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &z, &p[0], &p[1], &p[2]) == 4) xyz.push_back(p);
  }
  return xyz;
}

// Phloroglucinol, flat: its feature centres are the three hydroxyl oxygens and the ring. Its
// template is the same four centres moved by a rigid motion, so the alignment-only run must move
// the molecule by that motion.
TEST(MechanicsJob, AlignmentRunsLayTheMoleculeOntoItsTemplate) {
  std::vector<std::array<double, 3>> atoms;
  std::vector<const char*> elements;
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3, c = std::cos(a), s = std::sin(a);
    atoms.push_back({1.39 * c, 1.39 * s, 0});
    elements.push_back("C");
  }
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3, c = std::cos(a), s = std::sin(a);
    const double r = k % 2 == 0 ? 2.75 : 2.47;
    atoms.push_back({r * c, r * s, 0});
    elements.push_back(k % 2 == 0 ? "O" : "H");
  }
  for (int k = 0; k < 6; k += 2) {  // hydroxyl hydrogens, in the plane
    const double a = k * M_PI / 3 + 0.6;
    atoms.push_back({atoms[6 + k][0] + 0.96 * std::cos(a), atoms[6 + k][1] + 0.96 * std::sin(a), 0});
    elements.push_back("H");
  }
  // The motion: a turn of 30 degrees about z, then 20 about x, then a shift.
  auto moved = [](const std::array<double, 3>& p) {
    const double cz = std::cos(M_PI / 6), sz = std::sin(M_PI / 6), cx = std::cos(M_PI / 9), sx = std::sin(M_PI / 9);
    const double x = cz * p[0] - sz * p[1], y = sz * p[0] + cz * p[1], z = p[2];
    return std::array<double, 3>{x + 1.0, cx * y - sx * z - 2.0, sx * y + cx * z + 0.5};
  };
  std::ostringstream deck;
  deck.precision(10);
  deck << "MMFF94 TESTALIGN=0\nphloroglucinol\n0 1\n";
  for (std::size_t a = 0; a < atoms.size(); ++a)
    deck << elements[a] << ' ' << atoms[a][0] << ' ' << atoms[a][1] << ' ' << atoms[a][2] << '\n';
  deck << "END\nBONDS\n";
  for (int k = 0; k < 6; ++k) deck << k + 1 << ' ' << (k + 1) % 6 + 1 << ' ' << (k % 2 == 0 ? 2 : 1) << '\n';
  for (int k = 0; k < 6; ++k) deck << k + 1 << ' ' << k + 7 << " 1\n";
  for (int k = 0; k < 3; ++k) deck << 7 + 2 * k << ' ' << 13 + k << " 1\n";
  deck << "END\nBEGINPHARM\n";
  for (int k = 0; k < 3; ++k) {
    const auto p = moved(atoms[6 + 2 * k]);
    deck << "HB_center " << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << k << " 0.5 1 0\n";
  }
  const auto ring = moved({0, 0, 0});
  deck << "HPHOBE_ring " << ring[0] << ' ' << ring[1] << ' ' << ring[2] << " 3 0.5 1 0\nENDPHARM\n";
  MechJob job{makeJobDir("tests/e2e/mechanics/water.qmol_Fld"), {}, {}, {}};
  writeFile(job.dir.path / "input", deck.str());
  runMechanicsIn(job);
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
  EXPECT_NE(job.output.find("Alignment Centers used"), std::string::npos) << job.output;
  const auto xyz = archiveCoordinates(job.dir.path / "archive", static_cast<int>(atoms.size()));
  ASSERT_EQ(xyz.size(), atoms.size()) << readFile(job.dir.path / "archive");
  // The archive's geometry is in bohr. The molecule is symmetric, so the fit may take it onto its
  // template with equivalent atoms exchanged: each moved atom must meet an atom of its element.
  for (std::size_t a = 0; a < atoms.size(); ++a) {
    const auto want = moved(atoms[a]);
    double nearest = 1e9;
    for (std::size_t b = 0; b < xyz.size(); ++b) {
      if (std::string(elements[a]) != elements[b]) continue;
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += std::pow(xyz[b][k] / 1.8897259886 - want[k], 2);
      nearest = std::min(nearest, std::sqrt(d2));
    }
    EXPECT_LT(nearest, 1e-4) << "atom " << a + 1 << "\n" << job.output;
  }

  // A minimisation with ALIGNPH ends with the final geometry laid onto the template: the ring's
  // centre where the template's ring centre is.
  MechJob opt{makeJobDir("tests/e2e/mechanics/water.qmol_Fld"), {}, {}, {}};
  std::string optDeck = deck.str();
  optDeck.replace(0, optDeck.find('\n'), "MMFF94 OPT ALIGNPH=1");
  writeFile(opt.dir.path / "input", optDeck);
  runMechanicsIn(opt);
  ASSERT_TRUE(opt.result.exited);
  EXPECT_EQ(opt.result.exitStatus, 0) << opt.output;
  const auto minimised = archiveCoordinates(opt.dir.path / "archive", static_cast<int>(atoms.size()));
  ASSERT_EQ(minimised.size(), atoms.size());
  for (int k = 0; k < 3; ++k) {
    double c = 0;
    for (int a = 0; a < 6; ++a) c += minimised[static_cast<std::size_t>(a)][k] / 1.8897259886 / 6;
    EXPECT_NEAR(c, ring[k], 0.02) << "component " << k << "\n" << opt.output;
  }

  // Without a template the run says so and fails; the molecule stays where it was.
  MechJob bare{makeJobDir("tests/e2e/mechanics/water.qmol_Fld"), {}, {}, {}};
  const std::string text = deck.str();
  writeFile(bare.dir.path / "input", text.substr(0, text.find("BEGINPHARM")));
  runMechanicsIn(bare);
  ASSERT_TRUE(bare.result.exited);
  EXPECT_NE(bare.result.exitStatus, 0) << bare.output;
  EXPECT_NE(bare.output.find("ERROR: No phamacaphore template read in"), std::string::npos) << bare.output;
}

// Typing-only runs (TYPE_ATOMS, and the cLogP request, which types without parameters) end
// normally; they used to crash in the energy evaluation over the empty parameter tables. Without
// the cLogP module nothing is stored for it, and a model path leaving the job directory writes
// nothing.
TEST(MechanicsJob, TypingOnlyRunsAndLogPRequestsWithoutTheModule) {
  const std::pair<const char*, int> runs[] = {{"MMFF94 LONGVDW TYPE_ATOMS", 0},
                                              {"MMFF94 TYPE_ATOMS", 0},
                                              {"MMFF94 LONGVDW MMFF94_LOGP", 0},
                                              {"MMFF94 LONGVDW MMFF94_LOGP=WRITE:../x.qvp", 4}};
  for (const auto& [keywords, status] : runs) {
    SCOPED_TRACE(keywords);
    MechJob job = runMechanics("mmff_ethanol", keywords);
    ASSERT_TRUE(job.result.exited) << job.result.termSignal;
    EXPECT_EQ(job.result.exitStatus, status) << job.output;
    if (status == 0) {
      EXPECT_NE(job.output.find("Successful completion"), std::string::npos) << job.output;
    }
    if (fs::exists(job.dir.path / "proparc")) {
      EXPECT_EQ(readFile(job.dir.path / "proparc").find("LOGP_MMFF94"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(job.dir.path.parent_path() / "x.qvp"));
    EXPECT_FALSE(fs::exists(job.dir.path / "x.qvp"));
  }
}

// Frozen atoms stay where the deck put them and the rest reaches the minimum around them: butane
// with its first three carbons frozen, against RDKit 2022.09.3 MMFF94 with AddFixedPoint on the
// same atoms (tests/reference/mechanics/frozen_butane.py). Before, the frozen atoms were free
// variables with their bonds switched off, and the minimisation collapsed.
TEST(MechanicsJob, FrozenAtomsStayAndTheRestReachesItsMinimum) {
  MechJob job{makeJobDir("tests/e2e/mechanics/mmff_butane.qmol_Fld"), {}, {}, {}};
  const std::string deck = readFile(job.dir.path / "input");
  writeFile(job.dir.path / "input",
            "MMFF94 OPT LONGVDW USEFROZEN" + deck.substr(deck.find('\n')) + "FROZEN\n1 2 3 0\nEND\n");
  runMechanicsIn(job);
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 0) << job.output;
  EXPECT_NEAR(archiveEnergy(job), -4.03093537, 1e-3) << job.output;
  const auto xyz = archiveCoordinates(job.dir.path / "archive", 14);
  ASSERT_EQ(xyz.size(), 14u);
  std::istringstream in(deck);
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(in, line);
  for (int a = 0; a < 3; ++a) {
    std::getline(in, line);
    char symbol[4] = {};
    double p[3] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%3s %lf %lf %lf", symbol, &p[0], &p[1], &p[2]), 4);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(xyz[a][k] / 1.8897259886, p[k], 1e-5) << "atom " << a + 1;
  }
}

// FREQ with the property archive: the dipole derivatives of a fixed-charge force field are each
// atom's partial charge on the diagonal of its 3x3 block (one unit charge gives 1 per coordinate).
// Charges: RDKit 2022.09.3 MMFF94 (MMFFGetMoleculeProperties, GetMMFFPartialCharge) of the decks'
// molecules from tests/reference/mechanics/mmff94_decks.py.
TEST(MechanicsJob, FrequencyRunsStoreDipoleDerivativesOfThePartialCharges) {
  struct ChargeCase {
    const char* job;
    std::vector<double> charges;
  };
  const ChargeCase cases[] = {
      {"mmff_water", {-0.86, 0.43, 0.43}},
      {"mmff_methyl_acetate", {0.061, 0.659, -0.57, -0.43, 0.28, 0, 0, 0, 0, 0, 0}},
  };
  for (const ChargeCase& c : cases) {
    MechJob job = runMechanics(c.job, "MMFF94 FREQ LONGVDW DO_PROPARC");
    ASSERT_TRUE(job.result.exited) << c.job;
    ASSERT_EQ(job.result.exitStatus, 0) << c.job << "\n" << job.output;
    const std::string props = readFile(job.dir.path / "proparc");
    const std::size_t n = c.charges.size();
    char head[64];
    std::snprintf(head, sizeof head, "PROP VALUE DIPDERIV %zu  3 BEGIN\n", 3 * n);
    const std::size_t at = props.find(head);
    ASSERT_NE(at, std::string::npos) << c.job << "\n" << props;
    std::istringstream in(props.substr(at + std::strlen(head)));
    std::vector<double> values;
    double v = 0;
    while (values.size() < 9 * n && in >> v) values.push_back(v);
    ASSERT_EQ(values.size(), 9 * n) << c.job;
    // Row 3a + k holds the derivatives of the three dipole components by coordinate k of atom a.
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t m = 0; m < 3; ++m)
          EXPECT_NEAR(values[3 * (3 * a + k) + m], k == m ? c.charges[a] : 0.0, 1e-6)
              << c.job << " atom " << a + 1 << " coordinate " << k << " component " << m;
  }
}

// The archive's HESSIAN section (lower triangle by rows, hartree/bohr^2) as a full matrix.
std::vector<double> archiveHessian(const MechJob& job, std::size_t N) {
  const std::string archive = readFile(job.dir.path / "archive");
  const std::size_t at = archive.find("HESSIAN  ");
  if (at == std::string::npos) return {};
  std::istringstream in(archive.substr(archive.find('\n', at) + 1));
  std::size_t rows = 0;
  in >> rows;
  if (rows != N) return {};
  std::vector<double> h(N * N);
  for (std::size_t r = 0; r < N; ++r)
    for (std::size_t c = 0; c <= r; ++c) {
      if (!(in >> h[r * N + c])) return {};
      h[c * N + r] = h[r * N + c];
    }
  return h;
}

// Eigenvalues of a symmetric matrix, lowest first (cyclic Jacobi).
std::vector<double> eigenvalues(std::vector<double> a, std::size_t N) {
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (std::size_t p = 0; p < N; ++p)
      for (std::size_t q = p + 1; q < N; ++q) off += a[p * N + q] * a[p * N + q];
    if (off < 1e-30) break;
    for (std::size_t p = 0; p < N; ++p)
      for (std::size_t q = p + 1; q < N; ++q) {
        const double apq = a[p * N + q];
        if (std::fabs(apq) < 1e-300) continue;
        const double theta = (a[q * N + q] - a[p * N + p]) / (2 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (std::size_t k = 0; k < N; ++k) {
          const double akp = a[k * N + p], akq = a[k * N + q];
          a[k * N + p] = c * akp - s * akq;
          a[k * N + q] = s * akp + c * akq;
        }
        for (std::size_t k = 0; k < N; ++k) {
          const double apk = a[p * N + k], aqk = a[q * N + k];
          a[p * N + k] = c * apk - s * aqk;
          a[q * N + k] = s * apk + c * aqk;
        }
      }
  }
  std::vector<double> w(N);
  for (std::size_t k = 0; k < N; ++k) w[k] = a[k * N + k];
  std::sort(w.begin(), w.end());
  return w;
}

// Frequency runs at the deck's geometry: the numerical Hessian (FREQ), the full analytic one
// (FREQ_ANALYTIC) and, where every pair is bonded or geminal, the minimiser's sparse one
// (FREQ_APPROX) have the eigenvalues of an independent program's Hessian; the run may reorient
// the molecule, which the eigenvalues do not see. Reference: RDKit 2022.09.3 MMFF94 (no cut-offs),
// central differences (1e-4 A) of its analytic gradient, tests/reference/mechanics/mmff94_hessian.py.
TEST(MechanicsJob, FrequencyHessiansMatchAnIndependentProgram) {
  const std::vector<double> water = {-0.000000000, 0.000000000, 0.000000000, 0.008037624, 0.011935322,
                                     0.017759833, 0.154659742, 0.773725679, 1.053924849};
  const std::vector<double> methylAcetate = {
      -0.000191542, -0.000000000, -0.000000000, 0.000000000, 0.001037902, 0.002266157,
      0.004206183, 0.005568671, 0.011294990, 0.019132153, 0.033179620, 0.055890809,
      0.058721481, 0.079542251, 0.091005789, 0.094809447, 0.099561221, 0.108983325,
      0.115038471, 0.126199071, 0.164717608, 0.205407598, 0.273404023, 0.298436807,
      0.337538933, 0.476504218, 0.674333609, 0.691169119, 0.709722878, 0.762766030,
      0.765050686, 0.905746142, 1.293220338};
  struct HessCase {
    const char* job;
    const char* keywords;
    const std::vector<double>* reference;
  };
  const HessCase cases[] = {
      {"mmff_water", "MMFF94 FREQ LONGVDW", &water},
      {"mmff_water", "MMFF94 FREQ_ANALYTIC LONGVDW", &water},
      {"mmff_water", "MMFF94 FREQ_APPROX LONGVDW", &water},
      {"mmff_methyl_acetate", "MMFF94 FREQ LONGVDW", &methylAcetate},
      {"mmff_methyl_acetate", "MMFF94 FREQ_ANALYTIC LONGVDW", &methylAcetate},
  };
  for (const HessCase& c : cases) {
    MechJob job = runMechanics(c.job, c.keywords);
    ASSERT_TRUE(job.result.exited) << c.job << " " << c.keywords;
    ASSERT_EQ(job.result.exitStatus, 0) << c.job << " " << c.keywords << "\n" << job.output;
    const std::size_t N = c.reference->size();
    const std::vector<double> h = archiveHessian(job, N);
    ASSERT_EQ(h.size(), N * N) << c.job << " " << c.keywords << "\n" << readFile(job.dir.path / "archive");
    const std::vector<double> w = eigenvalues(h, N);
    for (std::size_t k = 0; k < N; ++k)
      EXPECT_NEAR(w[k], (*c.reference)[k], 2e-6) << c.job << " " << c.keywords << " eigenvalue " << k + 1;
  }
}

// With the grid and multipole methods (no cut-offs) the analytic frequency Hessian has the
// eigenvalues of the numerical one, the central differences of the same run's gradient (the grid's
// own second derivatives lack the blocks of its non-touching pairs: some eigenvalues were half).
TEST(MechanicsJob, GridMethodFrequencyHessiansMatchTheirGradientDifferences) {
  constexpr std::size_t N = 33;
  for (const char* method : {"MMFFUB LONGVDW FARMPM=1", "MMFFUB LONGVDW FARMPM=3 GRID_ALPHA=8.0"}) {
    std::vector<double> w[2];
    for (int analytic = 0; analytic < 2; ++analytic) {
      const std::string keys = std::string(method) + (analytic ? " FREQ_ANALYTIC" : " FREQ");
      MechJob job = runMechanics("mmff_methyl_acetate", keys.c_str());
      ASSERT_TRUE(job.result.exited) << keys;
      ASSERT_EQ(job.result.exitStatus, 0) << keys << "\n" << job.output;
      const std::vector<double> h = archiveHessian(job, N);
      ASSERT_EQ(h.size(), N * N) << keys;
      w[analytic] = eigenvalues(h, N);
    }
    for (std::size_t k = 0; k < N; ++k) {
      EXPECT_NEAR(w[1][k], w[0][k], 1e-7) << method << " eigenvalue " << k + 1;
    }
  }
}

// Ferrocene drawn with its ring bonds as type 5: the deck reader adds a ligand point at each
// ring's centre, bonded to the iron. The points take part in the run as sites without charge or
// radius (a pair with a point has no finite van der Waals parameters) and are left out of the
// archive. A single point and a minimisation both end with finite energies and coordinates.
TEST(MechanicsJob, FerroceneRunsWithItsTwoRingCentres) {
  double single = std::nan("");
  for (const char* keywords : {"MMFF94", "MMFF94 OPT"}) {
    MechJob job = runMechanics("mmff_ferrocene", keywords);
    ASSERT_TRUE(job.result.exited) << keywords;
    ASSERT_EQ(job.result.exitStatus, 0) << keywords << "\n" << job.output;
    EXPECT_NE(job.output.find(" Number of Atoms     :              23\n"), std::string::npos) << job.output;
    EXPECT_NE(job.output.find("Final molecular symmetry is D5h"), std::string::npos) << keywords << "\n" << job.output;
    const double energy = archiveEnergy(job);
    ASSERT_TRUE(std::isfinite(energy)) << keywords << "\n" << job.output;
    const std::string archive = readFile(job.dir.path / "archive");
    // The atom count of the header line, then one GEOMETRY row per real atom: iron, ten carbons
    // and ten hydrogens.
    const std::size_t header = archive.find('\n', archive.find('\n') + 1) + 1;
    EXPECT_EQ(std::atoi(archive.c_str() + header), 21) << archive;
    const std::size_t rows = archive.find("GEOMETRY2 \n");
    if (std::strcmp(keywords, "MMFF94") == 0) {
      single = energy;
      continue;
    }
    ASSERT_NE(rows, std::string::npos) << archive;
    std::istringstream in(archive.substr(rows + 11));
    for (int a = 0; a < 21; ++a) {
      int z = 0;
      double p[3] = {};
      ASSERT_TRUE(in >> z >> p[0] >> p[1] >> p[2]) << "atom " << a + 1 << "\n" << archive;
      EXPECT_EQ(z, a == 0 ? 26 : a <= 10 ? 6 : 1) << "atom " << a + 1;
      for (double v : p) EXPECT_TRUE(std::isfinite(v)) << "atom " << a + 1 << "\n" << archive;
    }
    EXPECT_LT(energy, single) << job.output;
  }
}

// At print level 1 a constrained minimisation's table ends with one more line: the energy without
// the constraint terms, numbered after the minimiser's last cycle and printed in the progress
// lines' kJ/mol, the archive's energy in kcal/mol.
TEST(MechanicsJob, EnergyWithoutConstraintsClosesTheCycleTable) {
  MechJob job = runMechanics("mmff_butane_t060", "MMFF94 OPT CONSTRAIN LONGVDW PRINTLEV=1");
  ASSERT_TRUE(job.result.exited);
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  const char* separator = " ==== ==========";
  const std::size_t removing = job.output.find("Removing Energy Due To Constraints.\n");
  ASSERT_NE(removing, std::string::npos) << job.output;
  const std::size_t last = job.output.rfind(separator, removing);
  const std::size_t closing = job.output.find(separator, removing);
  ASSERT_NE(last, std::string::npos) << job.output;
  ASSERT_NE(closing, std::string::npos) << job.output;
  int lastCycle = 0, cycle = 0;
  double lastEnergy = 0, energy = 0;
  ASSERT_EQ(std::sscanf(job.output.c_str() + job.output.find('\n', last) + 1, "%d %lf", &lastCycle, &lastEnergy), 2);
  ASSERT_EQ(std::sscanf(job.output.c_str() + job.output.find('\n', closing) + 1, "%d %lf", &cycle, &energy), 2);
  EXPECT_EQ(cycle, lastCycle + 1) << job.output;
  EXPECT_NEAR(energy / 4.184, archiveEnergy(job), 1e-7) << job.output;
  // The constrained energy the minimiser ended with is another.
  EXPECT_GT(std::fabs(lastEnergy - energy), 1e-3) << job.output;
}

// -D keywords are applied after the deck's own line, attached or as the next argument; a -D with
// nothing after it is reported and ignored. Water's MMFF94 energies: RDKit 2022.09.3, see
// Mmff94EnergiesAndMinimaMatchAnIndependentProgram (0.63925034 at the deck, 0 at the minimum).
TEST(MechanicsJob, PostKeywordsFromTheCommandLineApplyAfterTheDeck) {
  struct PostCase {
    std::vector<std::string> args;
    double energy;
    const char* printed;
  };
  const PostCase cases[] = {
      {{"-D", "OPT"}, 0.0, "WARNING: found extra keyword 'OPT'\n"},
      {{"-DOPT"}, 0.0, "WARNING: found extra keyword 'OPT'\n"},
      {{"-D"}, 0.63925034, "ERROR: bad -D option\n"},
  };
  for (const PostCase& c : cases) {
    MechJob job{makeJobDir("tests/e2e/mechanics/mmff_water.qmol_Fld"), {}, {}, {}};
    RunOptions options;
    options.args = c.args;
    runMechanicsIn(job, false, options);
    ASSERT_TRUE(job.result.exited) << c.args[0];
    EXPECT_EQ(job.result.exitStatus, 0) << c.args[0] << "\n" << job.output << job.result.out;
    const std::string all = job.output + job.result.out + job.result.err;
    EXPECT_NE(all.find(c.printed), std::string::npos) << c.args[0] << "\n" << all;
    EXPECT_NEAR(archiveEnergy(job), c.energy, 1e-4) << c.args[0] << "\n" << job.output;
  }
}

// A job named by its .qvinput file that only has the .qdy one reads that; with neither the run
// names the file it looked for. Water's single point as in
// Mmff94EnergiesAndMinimaMatchAnIndependentProgram (RDKit 2022.09.3, 0.63925034 kcal/mol).
TEST(MechanicsJob, AQvinputNameFallsBackToItsQdyFile) {
  for (const bool present : {true, false}) {
    MechJob job{makeJobDir("tests/e2e/mechanics/mmff_water.qmol_Fld"), {}, {}, {}};
    if (present) fs::rename(job.dir.path / "input", job.dir.path / "water.qdy");
    else fs::remove(job.dir.path / "input");
    RunOptions options;
    const std::string home = job.dir.root.path().string();
    options.args = {(job.dir.path / "water.qvinput").string()};
    options.env = {{"HOME", home}, {"QUORVEL_PREFS_DIR", home + "/prefs"}, {"XDG_CONFIG_HOME", home + "/config"}};
    options.timeout = std::chrono::seconds(120);
    job.result = run(backendPath("qv_mechanics"), options);
    ASSERT_TRUE(job.result.exited) << present;
    const std::string output = readFile(job.dir.path / "output");
    if (present) {
      EXPECT_EQ(job.result.exitStatus, 0) << output;
      EXPECT_NEAR(archiveEnergy(job), 0.63925034, 1e-4) << output;
    } else {
      EXPECT_EQ(job.result.exitStatus, 1) << output;
      EXPECT_NE(output.find("Unable to open input file '" + (job.dir.path / "water.qvinput").string() + "' (mech)\n"),
                std::string::npos)
          << output;
    }
  }
}

// List mode (-l): each #DODIR entry is one deck ended by #ENDMOLE, the #LIST words are the base
// keywords, and the archive is the last entry's. Energies: RDKit 2022.09.3 MMFF94 single points
// (Mmff94EnergiesAndMinimaMatchAnIndependentProgram). A deck that is not ended reads on into the
// next entry and fails there; its reader's code (999, a bond to atom 0) ends the list as 1.
TEST(MechanicsJob, ListModeRunsEachEntryAndStopsAtABadOne) {
  const MechJob waterJob{makeJobDir("tests/e2e/mechanics/mmff_water.qmol_Fld"), {}, {}, {}};
  const MechJob butaneJob{makeJobDir("tests/e2e/mechanics/mmff_butane.qmol_Fld"), {}, {}, {}};
  const std::string water = readFile(waterJob.dir.path / "input"), butane = readFile(butaneJob.dir.path / "input");
  struct ListCase {
    std::string list;
    int status;
    double energy;  // of the archive, when the list succeeds
    std::vector<const char*> printed;
  };
  const ListCase cases[] = {
      {"#LIST PRINTLEV=1\n#DODIR water\n" + water + "#ENDMOLE\n#DODIR butane\n" + butane + "#ENDMOLE\n#ENDLIST\n", 0,
       2.29478468, {"+++++    1 : water \n", "+++++    2 : butane \n", "================================================\n"}},
      // Without #ENDMOLE the butane's bond lines join water's hydrogens.
      {"#DODIR water\n" + water + "#DODIR butane\n" + butane, 1, 0,
       {"+++++    1 : water \n", "a hydrogen atom with more than one bond\n>> 2 3 1\n"}},
      {"#DODIR water\n" + water + "#ENDMOLE\nwhat is this\n", 1, 0, {"Unable to parse List command:'what is this"}},
  };
  for (const ListCase& c : cases) {
    MechJob job{makeJobDir("tests/e2e/mechanics/mmff_water.qmol_Fld"), {}, {}, {}};
    writeFile(job.dir.path / "input", c.list);
    RunOptions options;
    options.args = {"-l"};
    runMechanicsIn(job, false, options);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, c.status) << job.output;
    for (const char* text : c.printed) EXPECT_NE(job.output.find(text), std::string::npos) << text << "\n" << job.output;
    if (c.status == 0) {
      EXPECT_NEAR(archiveEnergy(job), c.energy, 1e-4) << job.output;
    }
    char first[64];
    std::snprintf(first, sizeof first, " %4d 0 161 qv_mechanics\n", c.status);
    EXPECT_EQ(job.retCode.rfind(first, 0), 0u) << job.retCode;
  }
}

// A previous archive (PREVARC, "parchive") gives the starting geometry, from its full-precision
// GEOMETRY2 when it has one. The archive of an OPT run is given a GEOMETRY section moved 0.1 bohr
// off the minimum: with GEOMETRY2 the single point is at RDKit's water minimum (0, see
// Mmff94EnergiesAndMinimaMatchAnIndependentProgram), without it at the moved geometry.
TEST(MechanicsJob, APreviousArchiveGivesTheGeometryFromItsFullPrecisionSection) {
  MechJob opt = runMechanics("mmff_water", "MMFF94 OPT LONGVDW");
  ASSERT_EQ(opt.result.exitStatus, 0) << opt.output;
  const std::string archive = readFile(opt.dir.path / "archive");
  const std::size_t g = archive.find("GEOMETRY\n"), e = archive.find("ENERGY");
  ASSERT_NE(g, std::string::npos);
  ASSERT_NE(e, std::string::npos);
  // The first atom of GEOMETRY moved by 0.1 bohr in x; the section keeps its layout.
  std::string moved = archive;
  const std::size_t line = g + std::strlen("GEOMETRY\n");
  const double x = std::stod(moved.substr(line + 3, 14));
  char field[16];
  std::snprintf(field, sizeof field, "%14.7f", x + 0.1);
  moved.replace(line + 3, 14, field);
  const std::size_t g2 = moved.find("GEOMETRY2");
  ASSERT_NE(g2, std::string::npos);
  struct PrevCase {
    bool keepGeometry2;
    bool atMinimum;
  };
  for (const PrevCase c : {PrevCase{true, true}, PrevCase{false, false}}) {
    MechJob job{makeJobDir("tests/e2e/mechanics/mmff_water.qmol_Fld"), {}, {}, {}};
    const std::string deck = readFile(job.dir.path / "input");
    writeFile(job.dir.path / "input", "MMFF94 SOPT LONGVDW PRINTLEV=2" + deck.substr(deck.find('\n')));
    writeFile(job.dir.path / "parchive", c.keepGeometry2 ? moved : moved.substr(0, g2));
    runMechanicsIn(job);
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    EXPECT_NE(job.output.find("  reading from archive\n"), std::string::npos) << job.output;
    if (c.atMinimum) {
      EXPECT_NEAR(archiveEnergy(job), 0.0, 1e-6) << job.output;
    } else {
      EXPECT_GT(archiveEnergy(job), 1e-2) << job.output;
    }
  }
}

// A previous archive whose geometry holds a number that is no number (nan) stops the run before
// the force field: it would go on into every energy and an archive of "ENERGY -nan".
TEST(MechanicsJob, APreviousArchiveThatIsNoNumberStopsTheRun) {
  MechJob opt = runMechanics("mmff_water", "MMFF94 OPT LONGVDW");
  ASSERT_EQ(opt.result.exitStatus, 0) << opt.output;
  std::string broken = readFile(opt.dir.path / "archive");
  const std::size_t line = broken.find("GEOMETRY\n") + std::strlen("GEOMETRY\n");
  broken.replace(line + 3, 14, "          -nan");
  MechJob job{makeJobDir("tests/e2e/mechanics/mmff_water.qmol_Fld"), {}, {}, {}};
  const std::string deck = readFile(job.dir.path / "input");
  writeFile(job.dir.path / "input", "MMFF94 SOPT LONGVDW" + deck.substr(deck.find('\n')));
  writeFile(job.dir.path / "parchive", broken);
  const std::string earlier = "previous archive\n";
  writeFile(job.dir.path / "archive", earlier);
  runMechanicsIn(job);
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 1) << job.output;
  EXPECT_NE(job.output.find("Old Archive holds a coordinate that is not a finite number"), std::string::npos)
      << job.output;
  EXPECT_EQ(job.retCode.find("Successful completion"), std::string::npos) << job.retCode;
  EXPECT_TRUE(readFile(job.dir.path / "archive") == earlier) << "the earlier archive was replaced";
}

// The header of a force-field pass: run type, the force field's name, formula and atom count.
TEST(MechanicsJob, PassHeaderNamesTheRunAndTheForceField) {
  struct HeaderCase {
    const char* job;
    const char* keys;
    const char* runType;
    const char* method;
    const char* formula;
  };
  const HeaderCase cases[] = {
      {"mmff_water", "MMFF94 SOPT LONGVDW", "    Single Point", "          MMFF94", "            H2 O"},
      {"x_argon_pair", "XONLY LONGVDW OPT", "    Optimization", "    X-ForceField", "             Ar2"},
      {"x_argon_pair", "SYBYL LONGVDW OPT", "    Optimization", "           Sybyl (with extensions)", "             Ar2"},
      {"mmff_water", "SYBYL SOPT LONGVDW", "    Single Point", "           Sybyl", "            H2 O"},
      {"mmff_frozen_waters", "OPT MMFF94 LONGVDW FREEZE=3", "    Optimization with 3 frozen atoms", "          MMFF94",
       "          H18 O9"},
  };
  for (const HeaderCase& c : cases) {
    MechJob job = runMechanics(c.job, c.keys);
    ASSERT_TRUE(job.result.exited) << c.keys;
    EXPECT_EQ(job.result.exitStatus, 0) << c.keys << "\n" << job.output;
    for (const std::string& line : {std::string(" Run Type            :") + c.runType + "\n",
                                    std::string(" Method              :") + c.method + "\n",
                                    std::string(" Stoichiometry       :") + c.formula + "\n"})
      EXPECT_NE(job.output.find(line), std::string::npos) << c.keys << ": no line '" << line << "'\n" << job.output;
  }
}

// The Coulomb and van der Waals energy between a frozen water and eight free ones, against
// RDKit 2022.09.3 MMFF94 (no cut-offs, inter-fragment terms on): each term of the whole system
// less those of the two parts, tests/reference/mechanics/frozen_interaction.py.
TEST(MechanicsJob, FrozenFreeInteractionMatchesAnIndependentProgram) {
  constexpr double kRdkitCoulomb = -2.06335645, kRdkitVdw = 3.47859383;
  MechJob job = runMechanics("mmff_frozen_waters");
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 0) << job.output;
  const std::size_t at = job.output.find("Frozen <--> Non-Frozen, non-bonded interaction energy:\n");
  ASSERT_NE(at, std::string::npos) << job.output;
  std::istringstream in(job.output.substr(at));
  std::string line, word;
  std::getline(in, line);
  double sums[2] = {0, 0};
  for (double& sum : sums) {
    std::getline(in, line);
    std::istringstream values(line);
    values >> word;
    double v = 0;
    for (int k = 0; k < 8 && values >> v; ++k) sum += v;
  }
  EXPECT_NEAR(sums[0], kRdkitCoulomb, 1e-6) << job.output;
  EXPECT_NEAR(sums[1], kRdkitVdw, 1e-6) << job.output;
  std::getline(in, line);
  double total = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), " Total %lf", &total), 1) << line;
  EXPECT_NEAR(total, kRdkitCoulomb + kRdkitVdw, 1e-6);
  // Without tracking there is no report.
  MechJob plain = runMechanics("mmff_frozen_waters", "SOPT MMFF94 LONGVDW FREEZE=3 PRINTLEV=1");
  EXPECT_EQ(plain.result.exitStatus, 0) << plain.output;
  EXPECT_EQ(plain.output.find("Frozen <--> Non-Frozen"), std::string::npos) << plain.output;
}

// A torsion scan: each deck holds butane with its C-C-C-C dihedral set and constrained (force
// constant 100000 kcal/mol); the energy at the constrained minimum, without the constraint term,
// against RDKit 2022.09.3 MMFF94 with MMFFAddTorsionConstraint (1000 kcal/mol/deg^2),
// tests/reference/mechanics/butane_scan.py.
TEST(MechanicsJob, ConstrainedTorsionScanMatchesAnIndependentProgram) {
  const std::pair<const char*, double> scan[] = {
      {"mmff_butane_t000", 0.133682},  {"mmff_butane_t030", -2.018029}, {"mmff_butane_t060", -4.235176},
      {"mmff_butane_t090", -3.111865}, {"mmff_butane_t120", -1.118194}, {"mmff_butane_t150", -3.110517},
      {"mmff_butane_t180", -5.075973}};
  for (const auto& [deck, energy] : scan) {
    SCOPED_TRACE(deck);
    MechJob job = runMechanics(deck);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 0) << job.output;
    EXPECT_NEAR(archiveEnergy(job), energy, 2e-3) << job.output;
    EXPECT_EQ(job.output.find("WARNING: unknown command line"), std::string::npos) << job.output;
  }
}

// A flexible molecule (8 rotatable bonds, soft torsions coupled through 1-4 and longer pairs)
// reaches RDKit's minimum well inside a small cycle limit: the preconditioner keeps the pair
// blocks of the pass's minimiser mode, not the atoms' diagonal blocks alone (with those alone
// the run crept for 271 cycles). Deck and energy: tests/reference/mechanics/mmff94_flexible.py
// (RDKit 2022.09.3 MMFF94, nonBondedThresh 1000, minimised from the deck's coordinates).
TEST(MechanicsJob, AFlexibleMoleculeReachesItsMinimumWithinAFewCycles) {
  MechJob job = runMechanics("mmff_flexible", "MMFF94 OPT OPTCYCLE=60 LONGVDW");
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
  EXPECT_NEAR(archiveEnergy(job), 34.61075246, 1e-4) << job.output;
}

// Above 75 atoms the default minimisation runs in stages; up to twice MAXSYMATOMS they keep every
// pair block of the products in the preconditioner, so each stage ends within a short table (with
// the near and 1-4 blocks left out the four took 129 to 504 cycles together on drug molecules of
// 76 to 113 atoms), and the last one ends at a minimum: RDKit's energy at our geometry, which its
// minimisation from there keeps. Which of the start's neighbouring minima a path ends in turns on
// its first long steps: RDKit's own path ends at -47.956, the steepest-descent path from the
// start too, ours at -43.120 (at -42.009 before negative curvature was followed to the step
// bound, and at -48.642 with the tighter pivot bound). Deck and energies:
// tests/reference/mechanics/mmff94_stepped.py (with our archive for the second).
TEST(MechanicsJob, SteppedStagesOfALargeMoleculeEndWithinAShortTable) {
  MechJob job = runMechanics("mmff_ritonavir", "MMFF94 OPT LONGVDW TOLG=0.0001 TOLE=1.0E-12 OPTCYCLE=100000");
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
  std::vector<int> stages;
  for (std::size_t at = job.output.find(" ==== =========="); at != std::string::npos;
       at = job.output.find(" ==== ==========", at + 1)) {
    const FinalCycle f = finalCycle(job.output.substr(at));
    stages.push_back(f.cycle);
  }
  ASSERT_GE(stages.size(), 3u) << job.output;
  for (int cycles : stages) EXPECT_TRUE(cycles > 0 && cycles <= 150) << cycles << "\n" << job.output;
  // About what one plain run takes (72 cycles); the cheap pattern needed 280 here.
  int total = 0;
  for (int cycles : stages) total += cycles;
  EXPECT_LE(total, 120) << job.output;
  EXPECT_NEAR(archiveEnergy(job), -43.12041030, 1e-4) << job.output;
}

// Near the minimum the stages of a stepped run only tighten the tolerances: each later stage ends
// in a few cycles. With the mid pairs left out of the factor (the factored matrix indefinite there)
// oxytocin's (135 atoms, a disulfide ring) took 27, 51 and 60 cycles, every inner solve at its step
// limit, and ended 16 kcal/mol above RDKit's minimum from the same start. The run ends in a
// minimum: RDKit's energy at our geometry, which its minimisation from there keeps (81.070; RDKit's
// own path from the start ends at 64.950, another minimum; ours ended at 66.168 before negative
// curvature was followed to the step bound: the first long steps decide the basin). Deck and energies:
// tests/reference/mechanics/mmff94_stepped.py oxytocin (RDKit's minimum, and its energy at our
// geometry with our archive).
TEST(MechanicsJob, LaterStagesOfAStepRunEndInAFewCycles) {
  MechJob job = runMechanics("mmff_oxytocin");
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
  std::vector<int> stages;
  for (std::size_t at = job.output.find(" ==== =========="); at != std::string::npos;
       at = job.output.find(" ==== ==========", at + 1))
    stages.push_back(finalCycle(job.output.substr(at)).cycle);
  ASSERT_GE(stages.size(), 3u) << job.output;
  for (std::size_t k = 1; k < stages.size(); ++k)
    EXPECT_TRUE(stages[k] > 0 && stages[k] <= 15) << "stage " << k + 1 << ": " << stages[k] << "\n" << job.output;
  EXPECT_NEAR(archiveEnergy(job), 81.07048677, 1e-4) << job.output;
}

// A minimisation cut short by its cycle limit is a failure of its own: status 2 and its reason,
// with the archive of the geometry it reached (RDKit 2022.09.3 MMFF94 values as above).
TEST(MechanicsJob, MinimisationOutOfCyclesSaysSoAndKeepsItsGeometry) {
  MechJob job = runMechanics("mmff_cyclohexane", "MMFF94 OPT OPTCYCLE=3 LONGVDW");
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 2) << job.output;
  EXPECT_NE(job.retCode.find("Optimization ran out of cycles."), std::string::npos) << job.retCode;
  EXPECT_NE(job.output.find("Maximum iterations reached.  Increase OPTCYCLE="), std::string::npos);
  const double e = archiveEnergy(job);
  EXPECT_LT(e, 18.36004034);
  EXPECT_GT(e, -3.56093355 - 1e-3);
}

// A negative cycle limit is twice the variables (108 cycles for cyclohexane's 18 atoms): the
// minimisation runs and reaches the minimum (RDKit 2022.09.3 MMFF94, as above); before, it ran no
// cycle and stored the start energy (18.36004034) with success.
TEST(MechanicsJob, ANegativeCycleLimitMinimisesForTwiceTheVariables) {
  for (const char* keys : {"MMFF94 OPT OPTCYCLE=-5 LONGVDW", "MMFF94 OPT GEOMETRYCYCLES=-1 LONGVDW"}) {
    SCOPED_TRACE(keys);
    MechJob job = runMechanics("mmff_cyclohexane", keys);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 0) << job.output;
    EXPECT_NEAR(archiveEnergy(job), -3.56093355, 1e-3) << job.output;
  }
}

// The property archive keeps half of each atom's minimum-energy radius; values from RDKit 2022.09.3
// MMFF94 (R*_ii / 2), tests/reference/mechanics/mmff94_decks.py.
TEST(MechanicsJob, PropertyArchiveKeepsHalfTheMmff94Radii) {
  const double expected[] = {1.9688695, 1.9919011, 1.7464170, 1.9450000, 1.4849242,
                             1.4849242, 1.4849242, 1.3068993, 1.3068993};
  MechJob job = runMechanics("mmff_acetamide", "MMFF94 LONGVDW");
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  const std::string props = readFile(job.dir.path / "proparc");
  const std::string head = "PROP VALUE:BYATOM MM_VDWRAD 9 BEGIN\n";
  const std::size_t at = props.find(head);
  ASSERT_NE(at, std::string::npos) << props;
  std::istringstream values(props.substr(at + head.size()));
  for (double r : expected) {
    double v = 0;
    ASSERT_TRUE(values >> v);
    EXPECT_NEAR(v, r, 1e-6);
  }
}

}  // namespace

// The generic field on the water deck, directly (XONLY) and as the end of the SYBYL chain in an
// installation without SYBYL parameters. Hand values: two O-H rows of r0 1.0 A and 640 md/A
// (320 dr^2 kcal/mol each) and the bend at 109.471 degrees with 0.02 md A/rad^2 (0.01 dtheta^2):
// 0.171384 kcal/mol at the deck's geometry; 1-3 pairs carry no van der Waals term, so the minimum
// is 0.
TEST(MechanicsJob, GenericFieldEnergiesAndTheSybylChain) {
  const struct {
    const char* keywords;
    const char* fallbackLine;
  } runs[] = {{"XONLY LONGVDW", nullptr}, {"SYBYL LONGVDW", "Fatal Error in determining Sybyl Atom types. Trying X\n"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.keywords);
    MechJob single = runMechanics("mmff_water", r.keywords, true);
    ASSERT_TRUE(single.result.exited);
    EXPECT_EQ(single.result.exitStatus, 0) << single.output << single.result.out;
    EXPECT_NEAR(archiveEnergy(single), 0.1713837, 1e-5) << single.output;
    if (r.fallbackLine) {
      EXPECT_NE(single.output.find(r.fallbackLine), std::string::npos) << single.output;
    }
    MechJob opt = runMechanics("mmff_water", (std::string(r.keywords) + " OPT").c_str(), true);
    ASSERT_TRUE(opt.result.exited);
    EXPECT_EQ(opt.result.exitStatus, 0) << opt.output << opt.result.out;
    EXPECT_NEAR(archiveEnergy(opt), 0.0, 1e-5) << opt.output;
  }
  // PURE stops the chain: the run ends with 6.
  MechJob pure = runMechanics("mmff_water", "SYBYL PURE LONGVDW", true);
  ASSERT_TRUE(pure.result.exited);
  EXPECT_EQ(pure.result.exitStatus, 6) << pure.output;
}

// The generic field's van der Waals pairs are 6-12 terms with the element radii (argon 1.88 A,
// R* = 3.76 A) and a depth of 0.12 kcal/mol: -0.1084583 kcal/mol at 4 A, the well depth at the
// minimum.
TEST(MechanicsJob, GenericFieldPairsAreSixTwelveTerms) {
  MechJob single = runMechanics("x_argon_pair", nullptr, true);
  ASSERT_TRUE(single.result.exited);
  EXPECT_EQ(single.result.exitStatus, 0) << single.output << single.result.out;
  EXPECT_NEAR(archiveEnergy(single), -0.1084583, 1e-6) << single.output;
  MechJob opt = runMechanics("x_argon_pair", "XONLY LONGVDW OPT", true);
  ASSERT_TRUE(opt.result.exited);
  EXPECT_EQ(opt.result.exitStatus, 0) << opt.output << opt.result.out;
  EXPECT_NEAR(archiveEnergy(opt), -0.12, 1e-6) << opt.output;
}

// AMBER with the installed params.AMBER99 on the water deck: TIP3P's OW-HW 553 / 0.9572 A and
// HW-OW-HW 100 / 104.52 degrees in K dr^2 and K dtheta^2 (radians), worked by hand from the file's
// numbers: 1.3041361 kcal/mol; the parameter file carries no charges. CHARMM types the water OT
// with HT hydrogens: OT-HT 450 / 0.9572 A in (Kb/2) dr^2 (1 - 2 dr + 7/3 dr^2), 0.3702994 kcal/mol.
// It has no types for benzene or a peptide: PURE ends with 6 and says so, EXTEND goes on to SYBYL
// (29.7214093 kcal/mol for benzene, the SYBYL run's), and so does CHARMM alone, which allows the
// chain as every force-field keyword but AMBER does: the run says so in a warning and on the
// method line. AMBER has no bond rule for nitromethane's N-O bonds:
// PURE ends with 6 and says so, EXTEND goes on to MMFF94 (not MMFF94s).
TEST(MechanicsJob, AmberAndCharmmWithTheInstalledFilesAndTheirChains) {
  MechJob amber = runMechanics("mmff_water", "AMBER99 PURE LONGVDW");
  ASSERT_TRUE(amber.result.exited);
  EXPECT_EQ(amber.result.exitStatus, 0) << amber.output << amber.result.out;
  EXPECT_NEAR(archiveEnergy(amber), 1.3041361, 1e-6) << amber.output;
  EXPECT_NE(amber.output.find("carries no partial charges"), std::string::npos) << amber.output;
  MechJob charmmWater = runMechanics("mmff_water", "CHARMM PURE LONGVDW");
  ASSERT_TRUE(charmmWater.result.exited);
  EXPECT_EQ(charmmWater.result.exitStatus, 0) << charmmWater.output;
  EXPECT_NEAR(archiveEnergy(charmmWater), 0.3702994, 1e-6) << charmmWater.output;
  MechJob charmmPure = runMechanics("mmff_benzene", "CHARMM PURE LONGVDW");
  ASSERT_TRUE(charmmPure.result.exited);
  EXPECT_EQ(charmmPure.result.exitStatus, 6) << charmmPure.output;
  EXPECT_NE(charmmPure.retCode.find("CHARMM could not type or parameterize this molecule."), std::string::npos)
      << charmmPure.retCode;
  MechJob charmm = runMechanics("mmff_benzene", "CHARMM EXTEND LONGVDW");
  ASSERT_TRUE(charmm.result.exited);
  EXPECT_EQ(charmm.result.exitStatus, 0) << charmm.output << charmm.result.out;
  EXPECT_NE(charmm.output.find("Fatal Error in determining Charmm Atom types. Trying Sybyl\n"), std::string::npos)
      << charmm.output;
  EXPECT_NEAR(archiveEnergy(charmm), 29.7214093, 1e-6) << charmm.output;
  // Nor for a peptide (its amide atoms): the same status and reason, and the same chain.
  MechJob peptidePure = runMechanics("amber_peptide", "CHARMM PURE LONGVDW");
  ASSERT_TRUE(peptidePure.result.exited);
  EXPECT_EQ(peptidePure.result.exitStatus, 6) << peptidePure.output;
  EXPECT_NE(peptidePure.retCode.find("CHARMM could not type or parameterize this molecule."), std::string::npos)
      << peptidePure.retCode;
  MechJob peptide = runMechanics("amber_peptide", "CHARMM EXTEND LONGVDW");
  ASSERT_TRUE(peptide.result.exited);
  EXPECT_EQ(peptide.result.exitStatus, 0) << peptide.output;
  EXPECT_NE(peptide.output.find("Trying Sybyl\n"), std::string::npos) << peptide.output;
  MechJob rdkitPeptide = runMechanics("mmff_peptide", "CHARMM LONGVDW");  // RDKit's, with its hydrogens
  ASSERT_TRUE(rdkitPeptide.result.exited);
  EXPECT_EQ(rdkitPeptide.result.exitStatus, 0) << rdkitPeptide.output;
  for (const char* said : {"Fatal Error in determining Charmm Atom types. Trying Sybyl\n",
                           "WARNING: CHARMM failed for this molecule; SYBYL types used\n",
                           " Method              :           Sybyl (with extensions)\n"})
    EXPECT_NE(rdkitPeptide.output.find(said), std::string::npos) << said << rdkitPeptide.output;
  MechJob nitroPure = runMechanics("mmff_nitromethane", "AMBER99 PURE");
  ASSERT_TRUE(nitroPure.result.exited);
  EXPECT_EQ(nitroPure.result.exitStatus, 6) << nitroPure.output;
  EXPECT_NE(nitroPure.retCode.find("AMBER could not type or parameterize this molecule."), std::string::npos)
      << nitroPure.retCode;
  MechJob nitro = runMechanics("mmff_nitromethane", "AMBER99 EXTEND");
  ASSERT_TRUE(nitro.result.exited);
  EXPECT_EQ(nitro.result.exitStatus, 0) << nitro.output << nitro.result.out;
  EXPECT_NE(nitro.output.find("Fatal Error in determining Merck Atom types. Trying MMFF94\n"), std::string::npos)
      << nitro.output;
  EXPECT_EQ(nitro.output.find("MMFF94s"), std::string::npos) << nitro.output;
  // The variant's name must not leave the params directory: the line is refused with status 4.
  MechJob escape = runMechanics("mmff_water", "AMBER99=../x PURE");
  ASSERT_TRUE(escape.result.exited);
  EXPECT_EQ(escape.result.exitStatus, 4) << escape.output;
}

// CHARMM on lipids.rtp residues drawn as a chemist draws them (charged phosphate, sulfate and
// carboxylate oxygens, ammonium ions, alkenes, an ester, a sodium ion): the single-point energy is
// OpenMM 7.7's reading of CHARMM27 in the forms this field is built with (the cubic-quartic
// stretch of half Kb, plain 1-4 pairs, the rho^18 / 30 wall; no charges):
// tests/reference/charmm/charmm27_terms.py, which wrote the decks.
TEST(MechanicsJob, CharmmRunsLipids) {
  const struct {
    const char* job;
    double energy;
  } cases[] = {{"charmm_gpe", 65.5640936},      {"charmm_pcgl", 15.3984788}, {"charmm_sds", 10.3269891},
               {"charmm_palmitate", 11.1877529}, {"charmm_oleate", 12.0987923}, {"charmm_dha", 10.8984616},
               {"charmm_lppc", 24.4573233}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    MechJob job = runMechanics(c.job);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
    EXPECT_NEAR(archiveEnergy(job), c.energy, 2e-6 * std::max(1.0, c.energy)) << job.output;
  }
}

// AMBER99 and AMBER99=SB, with and without PURE, on the capped peptide ACE-ALA-SER-PHE-GLY-VAL-NME,
// N-methylacetamide, propanol, the zwitterion ALA-GLY (terminal residue forms), the capped
// ACE-LYS-ASP-GLU-CYS-MET-PRO-NME (charge -1) and ACE-LYN-ASH-GLH-CYM-TYR-ASN-GLN-THR-NME (neutral
// forms, a thiolate), the free NARG-HID-TRP-CMET and NPRO-HIE-CYS-CLYS: OpenMM 7.7's amber99sb.xml
// terms, plus what this field's forms
// add on the same parameters (the dropped torsion constants, three improper rows per trigonal
// centre, the rho^18 / 30 wall, Coulomb with 332.0716 for 332.0637):
// tests/reference/amber/amber99sb_terms.py, which wrote the decks. The peptides and the amide name
// their residues, so their charges are the residue library's (the templates' charges to 1e-5;
// 2e-4 kcal/mol); propanol names none and has charge 0. AMBER99 takes parm99's backbone
// torsions, which only the peptide has. The final pass (post-solvation) sorts its pairs again,
// so its far level counts no pair twice.
TEST(MechanicsJob, AmberRunsPeptideAmideAndAlcohol) {
  const struct {
    const char* job;
    double sb, parm99;
  } cases[] = {{"amber_peptide", -11.7383164, -0.6800271},
               {"amber_nma", -24.7824886, -24.7824886},
               {"amber_propanol", 2.3728070, 2.3728070},
               {"amber_zwitterion", -41.3887440, -38.9072526},
               {"amber_charged", -9.0572121, -3.7242838},
               {"amber_neutral", -274.2915574, -262.5633355},
               {"amber_free_arg", -198.0879758, -197.7444185},
               {"amber_free_pro", 54.5572356, 59.2611122}};
  for (const auto& c : cases)
    for (const char* keys : {"AMBER99=SB PURE LONGVDW", "AMBER99=SB LONGVDW", "AMBER99 PURE LONGVDW", "AMBER99 LONGVDW"}) {
      SCOPED_TRACE(std::string(c.job) + " " + keys);
      MechJob job = runMechanics(c.job, keys);
      ASSERT_TRUE(job.result.exited);
      EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
      EXPECT_NEAR(archiveEnergy(job), std::strstr(keys, "=SB") ? c.sb : c.parm99, 2e-4) << job.output;
    }
}

// The charged capped peptide with NME's methyl carbon written as other PDB dialects do (C, as
// OpenMM's name tables read it): the residue library's charges all the same, so OpenMM's energy
// (the reference above). A name no dialect uses leaves atoms without a charge: the run fails and
// says so, and runs with charge 0 only under IGNORE_WARN.
TEST(MechanicsJob, AmberAtomNamesOfOtherDialectsAndAtomsWithoutACharge) {
  const struct {
    const char* label;
    const char* keys;
    int status;
    double energy;
  } cases[] = {{"C", "AMBER99=SB PURE LONGVDW", 0, -9.0572121},
               {"CT", "AMBER99=SB PURE LONGVDW", 0, -9.0572121},
               {"CQ", "AMBER99=SB PURE LONGVDW", 1, 0},
               {"CQ", "AMBER99=SB PURE LONGVDW IGNORE_WARN", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.keys);
    MechJob job{makeJobDir("tests/e2e/mechanics/amber_charged.qmol_Fld"), {}, {}, {}};
    std::string deck = readFile(job.dir.path / "input");
    const std::size_t first = deck.find("\n\"CH3\"\n"), methyl = deck.find("\n\"CH3\"\n", first + 1);
    ASSERT_NE(methyl, std::string::npos);  // the second is NME's
    deck.replace(methyl, 7, std::string("\n\"") + c.label + "\"\n");
    writeFile(job.dir.path / "input", c.keys + deck.substr(deck.find('\n')));
    runMechanicsIn(job, false);
    ASSERT_TRUE(job.result.exited);
    if (c.status == 0) {
      EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
      if (c.energy != 0) {
        EXPECT_NEAR(archiveEnergy(job), c.energy, 2e-4) << job.output;
      } else {
        EXPECT_NE(job.output.find("every atom has charge 0"), std::string::npos) << job.output;
      }
    } else {
      EXPECT_NE(job.result.exitStatus, 0) << job.output;
      EXPECT_NE(job.output.find("Atoms without an AMBER charge"), std::string::npos) << job.output;
    }
  }
}

// SYBYL with the installed params.SYB on the water deck: the O.3-H row (r0 0.95 A, k 2015) and the
// O.3-centred bend (109.5 degrees, k 0.04), (k/2) dr^2 and (k/2) dtheta^2 from the file's numbers:
// 2.7652495 kcal/mol; no fallback line.
TEST(MechanicsJob, SybylEnergyFromTheInstalledFile) {
  MechJob single = runMechanics("mmff_water", "SYBYL PURE LONGVDW");
  ASSERT_TRUE(single.result.exited);
  EXPECT_EQ(single.result.exitStatus, 0) << single.output << single.result.out;
  EXPECT_NEAR(archiveEnergy(single), 2.7652495, 1e-6) << single.output;
  EXPECT_EQ(single.output.find("Trying X"), std::string::npos);
}

// Decks that must not give an energy: each is the omeprazole deck (43 atoms on lines 4-46, END on
// 47, 45 bonds on 49-93) with one fault. Each ends with status 1 and the bad-input reason, names
// its line and leaves the archive of an earlier run exactly as it was.
TEST(MechanicsJob, BadDecksAreRefusedAndLeaveTheArchiveAlone) {
  const MechJob base{makeJobDir("tests/e2e/mechanics/mmff_omeprazole.qmol_Fld"), {}, {}, {}};
  std::vector<std::string> lines;
  {
    std::istringstream in(readFile(base.dir.path / "input"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_EQ(lines.size(), 94u);
  ASSERT_EQ(lines[46], "END");
  ASSERT_EQ(lines[48], "1 2 1");
  // Line n (from 1) replaced, or removed with an empty text; keep, when given, cuts the deck there.
  auto deck = [&](std::vector<std::pair<int, std::string>> edits, std::size_t keep = 0) {
    std::vector<std::string> l = lines;
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
      if (it->second.empty()) l.erase(l.begin() + (it->first - 1));
      else if (it->first > static_cast<int>(l.size())) l.push_back(it->second);
      else l[static_cast<std::size_t>(it->first - 1)] = it->second;
    }
    if (keep) l.resize(keep);
    std::string text;
    for (const std::string& s : l) text += s + "\n";
    return text;
  };
  auto xOnly = [&](int line) {
    std::istringstream w(lines[static_cast<std::size_t>(line - 1)]);
    std::string element, x;
    w >> element >> x;
    return element + " " + x;
  };
  auto withX = [&](int line, const std::string& x) {
    std::istringstream w(lines[static_cast<std::size_t>(line - 1)]);
    std::string element, old, y, z;
    w >> element >> old >> y >> z;
    return element + " " + x + " " + y + " " + z;
  };
  auto element = [&](int line, const std::string& symbol) {
    const std::string& l = lines[static_cast<std::size_t>(line - 1)];
    return symbol + l.substr(l.find(' '));
  };
  ASSERT_EQ(lines[28].substr(0, 2), "H ");  // atom 26, bonded to atom 1
  struct BadDeck {
    const char* what;
    std::string text;
    const char* message;
  };
  const BadDeck decks[] = {
      {"nan", deck({{4, withX(4, "nan")}}), "line 4: a coordinate is not a finite number of Angstrom\n"},
      {"inf", deck({{4, withX(4, "inf")}}), "line 4: a coordinate is not a finite number of Angstrom\n"},
      {"1e300", deck({{4, withX(4, "1e300")}}), "line 4: a coordinate is not a finite number of Angstrom\n"},
      {"x only", deck({{8, xOnly(8)}}), "line 8: an atom line needs three coordinates (x y z)\n"},
      {"no END", deck({{47, ""}}), "line 47: a block starts before the END line that closes the atom lines\n"},
      {"cut", deck({}, 6), "line 6: the deck ends before the END line that closes the atom lines\n"},
      {"Qq", deck({{7, element(7, "Qq")}}), "line 7: unknown element symbol\n>> Qq "},
      {"two-bond H", deck({{94, "26 3 1"}, {95, "END"}}), "line 94: a hydrogen atom with more than one bond\n"},
      {"charge", deck({{3, "1 1"}}),
       "line 3: the charge 1 contradicts the structure, whose MMFF94 formal charges add up to 0\n"},
      {"bond order 9", deck({{49, "1 2 9"}}), "line 49: not a bond order\n>> 1 2 9\n"},
      // A bond line with one atom, or an atom number past the int32 range (which sscanf wrapped to
      // atom 1), is no bond; a deck cut inside BONDS lost what the cut took away.
      {"one-atom bond", deck({{50, "2 3"}}), "line 50: a bond line needs two atom numbers and a bond order\n>> 2 3\n"},
      {"bond atom 2^32+1", deck({{50, "4294967297 3 1"}}),
       "line 50: a bond line needs two atom numbers and a bond order\n>> 4294967297 3 1\n"},
      {"cut in BONDS", deck({}, 60), "line 60: the deck ends inside the BONDS block, before its END line\n>> BONDS\n"},
      // A molecule no program can compute: not run, whatever the force field makes of it.
      {"multiplicity -5", deck({{3, "-999999999 -5"}}), "line 3: the multiplicity -5 is impossible\n"},
      {"charge -999999999", deck({{3, "-999999999 1"}}), "line 3: the charge -999999999 is impossible for atoms of nuclear charge "},
      {"coincident atoms", deck({{5, lines[4].substr(0, lines[4].find(' ')) + lines[3].substr(lines[3].find(' '))}}),
       "line 5: atoms 1 and 2 are in the same place\n"},
      {"constraint on atom 9999", deck({{94, "END"}, {95, "CONSTRAIN"}, {96, "DIST 1 9999 1.0"}, {97, "END"}}),
       "line 96: a constraint names an atom line the deck does not have\n>> DIST 1 9999 1.0\n"},
      // No geometry meets a constraint of no number, and no atom is bonded to itself.
      {"constraint distance nan", deck({{94, "END"}, {95, "CONSTRAIN"}, {96, "DIST 1 2 nan"}, {97, "END"}}),
       "line 96: a constraint value is not a finite number\n>> DIST 1 2 nan\n"},
      {"constraint angle inf", deck({{94, "END"}, {95, "CONSTRAIN"}, {96, "ANGL 1 2 3 inf"}, {97, "END"}}),
       "line 96: a constraint value is not a finite number\n>> ANGL 1 2 3 inf\n"},
      {"numeric constraint nan", deck({{94, "END"}, {95, "CONSTRAIN"}, {96, "1 2 0 0 nan"}, {97, "END"}}),
       "line 96: a constraint value is not a finite number\n>> 1 2 0 0 nan\n"},
      {"bond to itself", deck({{49, "1 1 1"}}), "line 49: a bond joins an atom to itself\n>> 1 1 1\n"},
  };
  const std::string earlier = "previous archive\n  kept byte for byte\n";
  for (const BadDeck& d : decks) {
    SCOPED_TRACE(d.what);
    MechJob job{makeJobDir("tests/e2e/mechanics/mmff_omeprazole.qmol_Fld"), {}, {}, {}};
    writeFile(job.dir.path / "input", d.text);
    writeFile(job.dir.path / "archive", earlier);
    runMechanicsIn(job);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 1) << job.output << job.result.out;
    const std::string all = job.output + job.result.out;
    EXPECT_NE(all.find(std::string("Error in input file, ") + d.message), std::string::npos) << all;
    // The reason for exit carries the message itself, not a pointer to the output.
    const std::string why = std::string("Error in input file, ") + d.message;
    const std::string firstLine = why.substr(0, why.find('\n'));
    const std::size_t reason = all.find("  Reason for exit: ");
    ASSERT_NE(reason, std::string::npos) << all;
    EXPECT_NE(all.substr(reason, all.find('\n', reason) - reason).find(firstLine), std::string::npos) << all;
    EXPECT_EQ(job.retCode.rfind("    1 0 161 qv_mechanics\n", 0), 0u) << job.retCode;
    EXPECT_NE(job.retCode.find(firstLine), std::string::npos) << job.retCode;
    EXPECT_TRUE(readFile(job.dir.path / "archive") == earlier) << "the earlier archive was replaced";
    EXPECT_FALSE(fs::exists(job.dir.path / "archive.tmp"));
  }
  // Refused past the deck reader, each with its own status and message.
  struct OtherBadDeck {
    const char* what;
    std::string text;
    int status;
    const char* message;  // printed, and the reason's start
  };
  const OtherBadDeck others[] = {
      // Element number 0 is a dummy that takes an element from its bonds; one without any is not
      // made an argon atom.
      {"element 0 without bonds", deck({{47, "0 9.0 9.0 9.0\nEND"}}), 1,
       " Error: atom 44 has element number 0 and no bond that gives it an element"},
      {"OPTCYCLE=1e30", "MMFF94 OPT OPTCYCLE=1e30" + deck({}).substr(deck({}).find('\n')), 4,
       " Invalid option for 'OPTCYCLE=1E30'"},
      {"TOLG=nan", "MMFF94 OPT TOLG=nan" + deck({}).substr(deck({}).find('\n')), 4, " Invalid option for 'TOLG=NAN'"},
  };
  for (const OtherBadDeck& d : others) {
    SCOPED_TRACE(d.what);
    MechJob job{makeJobDir("tests/e2e/mechanics/mmff_omeprazole.qmol_Fld"), {}, {}, {}};
    writeFile(job.dir.path / "input", d.text);
    writeFile(job.dir.path / "archive", earlier);
    runMechanicsIn(job);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, d.status) << job.output << job.result.out;
    const std::string all = job.output + job.result.out;
    EXPECT_NE(all.find(d.message), std::string::npos) << all;
    EXPECT_EQ(job.retCode.find("Successful completion"), std::string::npos) << job.retCode;
    EXPECT_TRUE(readFile(job.dir.path / "archive") == earlier) << "the earlier archive was replaced";
  }
  // The deck itself runs.
  MechJob good{makeJobDir("tests/e2e/mechanics/mmff_omeprazole.qmol_Fld"), {}, {}, {}};
  runMechanicsIn(good);
  EXPECT_EQ(good.result.exitStatus, 0) << good.output;
}

// Free iron and copper ions with three or two waters (tests/reference/mechanics/mmff94_ion_decks.py,
// RDKit 2022.09 MMFF94 with the ion typed FE+3, CU+1, FE+2): the deck's charge types the ion. A
// charge no ion type gives is said and refused. Selenophene runs with an extension type for its
// selenium, named in one warning line.
TEST(MechanicsJob, TheDecksChargeTypesAFreeIon) {
  const struct {
    const char* deck;
    double energy;
  } ions[] = {{"mmff_fe3_water", -228.90450029}, {"mmff_cu1_water", -39.37649502}, {"mmff_fe2_water", -140.66642074}};
  for (const auto& ion : ions) {
    SCOPED_TRACE(ion.deck);
    MechJob job = runMechanics(ion.deck);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 0) << job.output;
    EXPECT_NEAR(archiveEnergy(job), ion.energy, 1e-5) << job.output;
  }
  MechJob four{makeJobDir("tests/e2e/mechanics/mmff_fe3_water.qmol_Fld"), {}, {}, {}};
  std::string text = readFile(four.dir.path / "input");
  text.replace(text.find("\n3 1\n"), 5, "\n4 1\n");
  writeFile(four.dir.path / "input", text);
  runMechanicsIn(four);
  EXPECT_EQ(four.result.exitStatus, 1) << four.output;
  EXPECT_NE(four.output.find("The charge 4 of the molecule needs a Fe ion of charge +4, which MMFF94 has no type for\n"),
            std::string::npos)
      << four.output;
  EXPECT_NE(four.output.find("Error in input file, line 3: the charge 4 contradicts the structure"), std::string::npos);
  MechJob se = runMechanics("mmff_selenophene");
  EXPECT_EQ(se.result.exitStatus, 0) << se.output;
  EXPECT_NE(se.output.find("\nWARNING: no MMFF94 type for Se4; extension types used\n"), std::string::npos) << se.output;
  EXPECT_NE(se.output.find("MMFF94 (with extensions)"), std::string::npos);
}
