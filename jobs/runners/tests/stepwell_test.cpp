// Stepwell run as installed, on molecule files, with stand-in back ends: its ends and statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "molfile_test_util.h"
#include "qv/e2e/e2e.h"
#include "qv/molfile/molfile.h"

using qv::molfile::kSecInput;

namespace {

using namespace qv::e2e;

// An installation of its own: Stepwell beside a back-end folder of stand-ins.
struct Install {
  TempDir root{"qv-stepwell"};
  fs::path support, backends, molecule;
  explicit Install(std::initializer_list<const char*> programs = {"qv_startbackend", "qv_abinitio"}) {
    support = root.path() / "SharedSupport";
    backends = support / "T1";
    fs::create_directories(backends);
    fs::copy_file(QV_STEPWELL, support / "Stepwell");
    for (const char* p : programs) fs::copy_file(QV_BACKEND_STUB, backends / p);
    fs::create_directories(root.path() / "prefs");
    fs::create_directories(root.path() / "list.qlst");
    molecule = root.path() / "list.qlst" / "water.qmol";
  }
  void writeMolecule(const std::string& keywords) const {
    writeFile(molecule, qvtest::moleculeFile(
                            {{kSecInput, " " + keywords +
                                             "\nwater\n0 1\n  8 0.0 0.0 0.1\n  1 0.0 0.75 -0.47\n"
                                             "  1 0.0 -0.75 -0.47\nENDCART\n"}}));
  }
  fs::path workDir() const { return fs::path(molecule.string() + "_Fld"); }
  // A killed runner's guard lets the molecule's lock go only once it has done its work.
  bool waitUntilUnlocked() const {
    for (int i = 0; i < 1000; ++i) {
      const int fd = ::open(molecule.c_str(), O_RDONLY | O_CLOEXEC);
      const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (fd >= 0) ::close(fd);
      if (free) return true;
      ::usleep(10000);
    }
    return false;
  }
  RunResult run(std::vector<std::pair<std::string, std::string>> env = {}, int signal = 0) const {
    RunOptions o;
    o.args = {molecule.string(), "-r", "T1"};
    o.env = {{"QUORVEL_PREFS_DIR", (root.path() / "prefs").string()},
             {"QUORVEL_RUNTIME_DIR", (root.path()).string()},
             {"QV_STEP_TERM_GRACE_MS", "300"}};
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.timeout = std::chrono::seconds(60);
    if (signal) {
      o.signal = signal;
      o.signalWhenExists = workDir() / "started";
    }
    return qv::e2e::run(support / "Stepwell", o);
  }
};

const char* kKeywords = "SOPT HF 3-21G GUESS=CORE SKIPPROP";

std::string molText(const Install& in) { return readFile(in.molecule); }

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(Stepwell, RunsTheListAndPacksTheResultsBack) {
  Install in;
  in.writeMolecule(kKeywords);
  const RunResult r = in.run();
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_FALSE(fs::exists(in.workDir()));
  const std::string mol = molText(in);
  EXPECT_TRUE(has(mol, "archive of qv_abinitio"));
  EXPECT_TRUE(has(mol, "molecule water terminated normally"));
  EXPECT_TRUE(has(mol, "End-   molecule \"water\""));
}

// A step that succeeds with a warning on its result (a saddle point where a minimum was asked for)
// keeps it as the molecule's reason through the later steps that succeed plainly; a molecule
// without one ends with the last step's own.
TEST(Stepwell, AWarningOnAStepsResultOutlivesTheLaterSteps) {
  const std::string warning = "saddle point: 1 imaginary frequencies";
  for (const bool warned : {true, false}) {
    SCOPED_TRACE(warned ? "warned" : "plain");
    Install in({"qv_startbackend", "qv_semiemp", "qv_abinitio", "qv_property"});
    in.writeMolecule("SOPT HF 3-21G GUESS=CORE");
    std::vector<std::pair<std::string, std::string>> env;
    if (warned) env.emplace_back("QV_STUB_qv_abinitio", "warn " + warning);
    const RunResult r = in.run(env);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::string mol = molText(in);
    const std::size_t ret = mol.find("BEGINRETCODE");
    ASSERT_NE(ret, std::string::npos) << mol;
    const std::string retcode = mol.substr(ret, mol.find("ENDRETCODE", ret) - ret);
    // The properties step ran after the warned one, and its return file is the one kept.
    EXPECT_TRUE(has(retcode, "qv_property")) << retcode;
    EXPECT_EQ(has(retcode, "\n" + warning + "\n"), warned) << retcode;
    EXPECT_EQ(has(retcode, "Successful completion"), !warned) << retcode;
  }
}

TEST(Stepwell, CreatedMoleculesBecomeANewListBesideTheJobsList) {
  // A conformer step leaves two tagged molecule directories and an untagged one; each run makes a
  // new package beside the job's list, the second one numbered.
  Install in({"qv_startbackend", "qv_conf", "qv_mechanics", "qv_abinitio", "qv_property"});
  for (const char* package : {"water_conf.qlst", "water_conf1.qlst"}) {
    in.writeMolecule("CONFANAL MMFF");
    const RunResult r = in.run({{"QV_STUB_qv_conf", "make-molecules"}});
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const fs::path p = in.root.path() / package;
    ASSERT_TRUE(fs::is_directory(p)) << package << "\n" << r.err;
    EXPECT_EQ(readFile(p / "conf1.qmol"), "molecule file of conf1\n");
    EXPECT_EQ(readFile(p / "conf2.qmol"), "molecule file of conf2\n");
    EXPECT_FALSE(fs::exists(p / "bef_qv_conf.qmol"));
    EXPECT_TRUE(fs::exists(p / "Contents" / "Info.plist"));
    EXPECT_TRUE(has(readFile(p / "listoutput"), "conformer search output")) << readFile(p / "listoutput");
    EXPECT_FALSE(readFile(p / "sheet").empty());
  }
  EXPECT_FALSE(fs::exists(in.root.path() / "water_conf2.qlst"));
}

struct Failure {
  const char* label;
  std::vector<const char*> programs;  // stand-ins installed
  const char* keywords;
  const char* stubMode;               // for qv_abinitio, or null
  int status;
  const char* message;
};

TEST(Stepwell, FailuresEndWithTheirStatusAndMessage) {
  const Failure cases[] = {
      {"missing back end", {"qv_startbackend"}, kKeywords, nullptr, 250,
       "The executable for \"QUORVEL Ab Initio\" could not be found."},
      {"a back end that fails", {"qv_startbackend", "qv_abinitio"}, kKeywords, "exit 5", 5,
       "Task \"QUORVEL Ab Initio\" returned [5]"},
      // The return file tells what the exit code may not.
      {"a back end that ends 0 but records a failure", {"qv_startbackend", "qv_abinitio"}, kKeywords, "retcode 3", 3,
       "Task \"QUORVEL Ab Initio\" returned [3]"},
      // Without a return file a back end's exit code 0 is no proof that it finished.
      {"a back end that ends 0 without a return file", {"qv_startbackend", "qv_abinitio"}, kKeywords,
       "no-retcode", 13, "Task \"QUORVEL Ab Initio\" ended without recording its status"},
      {"a back end that ends 0 with an empty return file", {"qv_startbackend", "qv_abinitio"}, kKeywords,
       "empty-retcode", 13, "Task \"QUORVEL Ab Initio\" ended without recording its status"},
      {"a step word without a back end here", {"qv_startbackend", "qv_abinitio"},
       "SOPT HF 3-21G G92 SKIPPROP", nullptr, 250, "The step \"RunG9x\" has no back end"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.label);
    Install in({});
    for (const char* p : c.programs) fs::copy_file(QV_BACKEND_STUB, in.backends / p);
    std::string keywords = c.keywords;
    in.writeMolecule(keywords);
    std::vector<std::pair<std::string, std::string>> env;
    if (c.stubMode) env.push_back({"QV_STUB_qv_abinitio", c.stubMode});
    const RunResult r = in.run(env);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_TRUE(has(molText(in), c.message)) << molText(in);
  }
}

TEST(Stepwell, AMoleculeLockedFromOutsideIsLeftAlone) {
  Install in;
  in.writeMolecule(kKeywords);
  const std::string before = molText(in);
  const int fd = ::open(in.molecule.c_str(), O_RDWR);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const RunResult r = in.run();
  ::close(fd);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(molText(in), before);
  EXPECT_FALSE(fs::exists(in.workDir()));
}

// A stop ends the run before the next back end starts. A back end that finishes its step when
// asked to stop leaves the job complete when its step was the last; a back end that ends with a
// status of its own was stopped, and says so.
TEST(Stepwell, AStopEndsTheRunBeforeTheNextBackEnd) {
  const struct {
    const char* label;
    const char* keywords;
    const char* stubMode;
    int status;
    const char* message;
  } cases[] = {
      {"the last step finishes", kKeywords, "finish-on-term 0", 0, "molecule water terminated normally"},
      {"a step follows", "SOPT HF 3-21G GUESS=CORE", "finish-on-term 0", 15,
       "Termination request received- closing"},
      {"the back end ends with its own status", kKeywords, "finish-on-term 14", 14,
       "Task \"QUORVEL Ab Initio\" was stopped by user request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Install in({"qv_startbackend", "qv_abinitio", "qv_semiemp", "qv_property"});
    in.writeMolecule(c.keywords);
    const RunResult r = in.run({{"QV_STUB_qv_abinitio", c.stubMode}}, SIGTERM);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_TRUE(r.signalSent);
    EXPECT_EQ(r.exitStatus, c.status);
    const std::string mol = molText(in);
    EXPECT_TRUE(has(mol, c.message)) << mol;
    EXPECT_TRUE(has(mol, "archive of qv_abinitio")) << mol;
  }
}

TEST(Stepwell, AStopKillsABackEndThatIgnoresItAfterTheGraceAndKeepsTheArchive) {
  Install in;
  in.writeMolecule(kKeywords);
  const RunResult r = in.run({{"QV_STUB_qv_abinitio", "ignore-term"}}, SIGTERM);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_TRUE(r.signalSent);
  EXPECT_EQ(r.exitStatus, SIGKILL);
  const std::string mol = molText(in);
  EXPECT_TRUE(has(mol, "was stopped by user request"));
  // The initialiser's archive is the one packed back.
  EXPECT_TRUE(has(mol, "archive of qv_startbackend"));
}

// A back end whose runner is killed goes with it; the next run of the molecule packs the folder
// the killed runner left back into the molecule file (its checkpoint and output are kept, and it
// says the run was cut off) and works in the folder's own name again.
TEST(Stepwell, AKilledRunnerTakesItsBackEndAlongAndTheNextRunClearsItsFolder) {
  Install in;
  in.writeMolecule(kKeywords);
  const RunResult r = in.run({{"QV_STUB_qv_abinitio", "hold"}}, SIGKILL);
  ASSERT_TRUE(r.signalSent);
  EXPECT_EQ(r.termSignal, SIGKILL);
  // The back end and the child it started, in its group.
  pid_t backEnd = 0, helper = 0;
  std::istringstream(readFile(in.workDir() / "pid")) >> backEnd >> helper;
  ASSERT_GT(backEnd, 0);
  ASSERT_GT(helper, 0);
  auto running = [](pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
  };
  for (int i = 0; i < 500 && (running(backEnd) || running(helper)); ++i) ::usleep(10000);
  EXPECT_FALSE(running(backEnd));
  EXPECT_FALSE(running(helper));
  ASSERT_TRUE(fs::exists(in.workDir()));
  ASSERT_TRUE(in.waitUntilUnlocked());

  const RunResult again = in.run();
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_FALSE(fs::exists(in.workDir()));
  EXPECT_FALSE(fs::exists(in.workDir().string() + "1"));
  const std::string mol = molText(in);
  EXPECT_TRUE(has(mol, "molecule water terminated normally"));
  EXPECT_TRUE(has(mol, " cycle 7 of the held step\n\nThe run was cut off before it ended (its runner was killed)")) << mol;
}

// The next run starts from the killed run's checkpoint: the archive the back end sees is the one
// the killed step left, not the one from before it.
TEST(Stepwell, TheRunAfterAKilledOneStartsFromItsCheckpoint) {
  Install in;
  in.writeMolecule(kKeywords);
  const RunResult r = in.run({{"QV_STUB_qv_abinitio", "hold"}}, SIGKILL);
  ASSERT_TRUE(r.signalSent);
  ASSERT_TRUE(fs::exists(in.workDir() / "archive"));
  // The killed runner's guard holds the molecule's lock until it has killed the back end's group.
  ASSERT_TRUE(in.waitUntilUnlocked());
  // The next run's first step fails at once, writing no archive of its own.
  const RunResult again = in.run({{"QV_STUB_qv_startbackend", "exit 3"}, {"QV_STUB_qv_abinitio", "exit 3"}});
  EXPECT_EQ(again.exitStatus, 3) << again.err;
  EXPECT_TRUE(has(molText(in), "checkpoint of qv_abinitio")) << molText(in);
}

// A folder whose runner was killed while it unpacked the molecule file may hold files cut short:
// it is cleared, and the molecule file's own archive stays.
TEST(Stepwell, AFolderKilledWhileUnpackingIsClearedNotPacked) {
  Install in;
  in.writeMolecule(kKeywords);
  fs::create_directories(in.workDir());
  writeFile(in.workDir() / ".qv_running", "");
  writeFile(in.workDir() / "archive", " half an arch");
  const RunResult again = in.run();
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_FALSE(fs::exists(in.workDir()));
  EXPECT_FALSE(has(molText(in), "half an arch"));
  EXPECT_TRUE(has(molText(in), "molecule water terminated normally"));
}

// A folder kept on purpose (debug files) has no mark of a running job and stays.
TEST(Stepwell, AKeptWorkingFolderIsNotTakenForAStaleOne) {
  Install in;
  in.writeMolecule(kKeywords);
  fs::create_directories(in.workDir());
  writeFile(in.workDir() / "output", "kept\n");
  EXPECT_EQ(in.run().exitStatus, 0);
  EXPECT_EQ(readFile(in.workDir() / "output"), "kept\n");
  EXPECT_FALSE(fs::exists(in.workDir().string() + "1"));
}

// A link a back end leaves in its working directory is not packed through to what it names.
TEST(Stepwell, ALinkInTheWorkingDirectoryIsNotPackedThrough) {
  Install in;
  in.writeMolecule(kKeywords);
  const fs::path secret = in.root.path() / "secret";
  writeFile(secret, "PROP VALUE SECRET = 1\n");
  const RunResult r = in.run({{"QV_STUB_qv_abinitio", "link-proparc " + secret.string()}});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string mol = molText(in);
  EXPECT_FALSE(has(mol, "SECRET")) << mol;
  EXPECT_TRUE(has(mol, "archive of qv_abinitio"));
  EXPECT_EQ(readFile(secret), "PROP VALUE SECRET = 1\n");
}

// The next step's deck is not written through a link a step left in its place.
TEST(Stepwell, TheNextDeckIsNotWrittenThroughALink) {
  Install in;
  in.writeMolecule(kKeywords);
  const fs::path target = in.root.path() / "elsewhere";
  writeFile(target, "untouched\n");
  const RunResult r = in.run({{"QV_STUB_qv_startbackend", "link-input " + target.string()}});
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_TRUE(has(molText(in), "occurred composing input file for QUORVEL Ab Initio")) << molText(in);
  EXPECT_EQ(readFile(target), "untouched\n");
}

// Nor is a created molecule, or the output that goes with the new list, taken through a link.
TEST(Stepwell, ACreatedMoleculeThatIsALinkIsNotPackedThrough) {
  Install in({"qv_startbackend", "qv_conf", "qv_mechanics", "qv_abinitio", "qv_property"});
  in.writeMolecule("CONFANAL MMFF");
  const fs::path secret = in.root.path() / "secret";
  writeFile(secret, "SECRET\n");
  const RunResult r = in.run({{"QV_STUB_qv_conf", "link-molecule " + secret.string()}});
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_TRUE(has(molText(in), "occurred while creating(packing) product list")) << molText(in);
  for (const auto& e : fs::recursive_directory_iterator(in.root.path())) {
    if (e.is_regular_file() && e.path() != secret && !e.is_symlink()) {
      EXPECT_FALSE(has(readFile(e.path()), "SECRET")) << e.path();
    }
  }
}

TEST(Stepwell, CommandLineErrors) {
  Install in;
  RunOptions o;
  o.timeout = std::chrono::seconds(30);
  EXPECT_EQ(qv::e2e::run(in.support / "Stepwell", o).exitStatus, 100);
  o.args = {"-h"};
  const RunResult missing = qv::e2e::run(in.support / "Stepwell", o);
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_TRUE(has(missing.err, "flag value missing for '-h'"));
  o.args = {"x.qmol", "-q", "1"};
  EXPECT_EQ(qv::e2e::run(in.support / "Stepwell", o).exitStatus, 1);
  // A header longer than its record key room is refused, not cut.
  in.writeMolecule(kKeywords);
  const std::string before = molText(in);
  o.args = {in.molecule.string(), "-h", std::string(96, 'a')};
  EXPECT_EQ(qv::e2e::run(in.support / "Stepwell", o).exitStatus, 1);
  EXPECT_EQ(molText(in), before);
}

}  // namespace
