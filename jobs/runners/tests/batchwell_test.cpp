// Batchwell over Stepwell with stand-in back ends: stops, killed molecule runners and the list
// quota.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "molfile_test_util.h"
#include "qv/e2e/e2e.h"
#include "qv/jobs/monitor_client.h"
#include "qv/jobs/monitor_discovery.h"
#include "qv/molfile/molfile.h"
#include "qv/prefs/prefs.h"
#include "qv/runners/list_quota.h"

using namespace qv::runners;
using qv::jobs::EstablishMonitorConnection;
using qv::jobs::SendXactionToSocketWait;
using qv::jobs::findMonitorPID;
using qv::molfile::kSecInput;

namespace {

using namespace qv::e2e;

bool waitFor(const std::function<bool()>& cond, int ms = 30000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

// An installation of its own (runners beside a folder of stand-ins), a private runtime directory
// with its job monitor, and list packages of three molecules.
struct Site {
  TempDir root{"qv-batchwell"};
  fs::path support, runtime, prefs;
  pid_t monitor = 0;
  std::string port;
  Site() {
    support = root.path() / "SharedSupport";
    runtime = root.path() / "rt";
    prefs = root.path() / "prefs";
    for (const fs::path& d : {support / "T1", runtime, prefs}) fs::create_directories(d);
    fs::copy_file(QV_BATCHWELL, support / "Batchwell");
    fs::copy_file(QV_STEPWELL, support / "Stepwell");
    for (const char* p : {"qv_startbackend", "qv_abinitio"}) fs::copy_file(QV_BACKEND_STUB, support / "T1" / p);
    ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
    int p = 0;
    EstablishMonitorConnection(fs::path(QV_STEPWELL).parent_path().string(), p);
    findMonitorPID(monitor);
    port = std::to_string(p);
  }
  ~Site() {
    if (monitor > 0) ::kill(monitor, SIGTERM);
  }
  fs::path makeList(const std::string& name) const {
    const fs::path list = root.path() / (name + ".qlst");
    fs::create_directories(list / "Contents");
    writeFile(list / "listoutput", "BEGINOUTPUT\nENDOUTPUT\n");
    for (const char* mol : {"ammonia", "methane", "water"})
      writeFile(list / (std::string(mol) + ".qmol"),
                qvtest::moleculeFile({{kSecInput, " SOPT HF 3-21G GUESS=CORE SKIPPROP\n" + std::string(mol) +
                                                      "\n0 1\n  8 0.0 0.0 0.0\n  1 0.0 0.0 1.0\nENDCART\n"}}));
    return list / "listoutput";
  }
  RunOptions options(const fs::path& listFile, const std::string& stubMode) const {
    RunOptions o;
    o.args = {listFile.string(), "-i", "-m", port, "-r", "T1"};
    o.env = {{"QUORVEL_RUNTIME_DIR", runtime.string()}, {"QUORVEL_PREFS_DIR", prefs.string()},
             {"QV_STEP_TERM_GRACE_MS", "300"}, {"QV_STUB_qv_abinitio", stubMode}};
    o.timeout = std::chrono::seconds(60);
    return o;
  }
};

int count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
  return n;
}

TEST(Batchwell, AStopDuringTheFirstMoleculeAbortsTheRestAndFailsTheList) {
  Site s;
  const fs::path listFile = s.makeList("stopped");
  RunOptions o = s.options(listFile, "ignore-term");
  o.signal = SIGTERM;
  o.signalWhenExists = listFile.parent_path() / "ammonia.qmol_Fld" / "started";
  const RunResult r = run(s.support / "Batchwell", o);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_TRUE(r.signalSent);
  EXPECT_EQ(r.exitStatus, 1);
  const std::string list = readFile(listFile);
  // The molecules never started end with the status of a stop, after the running one's end.
  EXPECT_EQ(count(list, "Aborted[status:14]"), 2) << list;
  EXPECT_EQ(count(list, "Aborted["), 2) << list;
  const size_t ammonia = list.find(" End-   Molecule \"ammonia.qmol\"");
  ASSERT_NE(ammonia, std::string::npos) << list;
  EXPECT_NE(list.substr(ammonia, list.find('\n', ammonia) - ammonia).find("Failed[status:9]"), std::string::npos)
      << list;
  EXPECT_LT(ammonia, list.find(" End-   Molecule \"methane.qmol\"")) << list;
  EXPECT_LT(list.find(" End-   Molecule \"methane.qmol\""), list.find(" End-   Molecule \"water.qmol\"")) << list;
  EXPECT_NE(list.find("List stopped.qlst failed- 3 entries failed"), std::string::npos);
}

// A stop that the running molecule's back end answers by finishing its step, the last of the
// job: that molecule's job is done and it is Completed; the molecules never started are Aborted.
TEST(Batchwell, AStopKeepsTheMoleculeWhoseJobFinishedCompleted) {
  Site s;
  const fs::path listFile = s.makeList("finished");
  RunOptions o = s.options(listFile, "finish-on-term 0");
  o.signal = SIGTERM;
  o.signalWhenExists = listFile.parent_path() / "ammonia.qmol_Fld" / "started";
  const RunResult r = run(s.support / "Batchwell", o);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_TRUE(r.signalSent);
  const std::string list = readFile(listFile);
  const size_t ammonia = list.find(" End-   Molecule \"ammonia.qmol\"");
  ASSERT_NE(ammonia, std::string::npos) << list;
  EXPECT_NE(list.substr(ammonia, list.find('\n', ammonia) - ammonia).find("Completed[status:0]"),
            std::string::npos)
      << list;
  EXPECT_EQ(count(list, "Completed[status:0]"), 1) << list;
  EXPECT_EQ(count(list, "Aborted[status:14]"), 2) << list;
  EXPECT_LT(ammonia, list.find(" End-   Molecule \"methane.qmol\"")) << list;
  EXPECT_NE(readFile(listFile.parent_path() / "ammonia.qmol").find("archive of qv_abinitio"),
            std::string::npos);
}

TEST(Batchwell, AKilledMoleculeRunnerIsAFailure) {
  Site s;
  const fs::path listFile = s.makeList("killed");
  const RunResult r = run(s.support / "Batchwell", s.options(listFile, "kill-parent"));
  EXPECT_EQ(r.exitStatus, 1);
  const std::string list = readFile(listFile);
  EXPECT_EQ(count(list, "Failed[status:137]"), 3) << list;
  EXPECT_EQ(list.find("Completed"), std::string::npos);
}

// The list runner killed (SIGKILL) while a molecule runs: that molecule's runner finishes and
// packs it, then gives the list output the ends the killed runner could not write, moves it into
// the list and takes the running output file away.
TEST(Batchwell, AKilledListRunnerLeavesAClosedListOutput) {
  Site s;
  const fs::path listFile = s.makeList("runner_killed");
  const fs::path dir = listFile.parent_path();
  const fs::path release = s.root.path() / "release";
  RunOptions o = s.options(listFile, "wait-file " + release.string());
  o.signal = SIGKILL;
  o.signalWhenExists = dir / "ammonia.qmol_Fld" / "started";
  const RunResult r = run(s.support / "Batchwell", o);
  ASSERT_TRUE(r.signalSent);
  EXPECT_EQ(r.termSignal, SIGKILL);
  writeFile(release, "go\n");
  ASSERT_TRUE(waitFor([&] { return readFile(listFile).find("End-   list") != std::string::npos; })) << readFile(listFile);
  ASSERT_TRUE(waitFor([&] { return !fs::exists(dir / "ammonia.qmol_Fld"); }));
  const std::string list = readFile(listFile);
  EXPECT_NE(list.find(" End-   Molecule \"ammonia.qmol\""), std::string::npos) << list;
  EXPECT_NE(list.find("Completed[status:0]"), std::string::npos) << list;
  EXPECT_NE(list.find("was killed: the molecules after ammonia.qmol were not run"), std::string::npos) << list;
  EXPECT_NE(list.find("\nEnd-   list \"runner_killed.qlst\" "), std::string::npos) << list;
  EXPECT_EQ(list.find("@"), std::string::npos) << list;  // no reference to the running output
  EXPECT_FALSE(fs::exists(dir / "output"));
  EXPECT_NE(readFile(dir / "ammonia.qmol").find("terminated normally"), std::string::npos);
  EXPECT_EQ(readFile(dir / "methane.qmol").find("terminated normally"), std::string::npos);
}

// The monitor lost while the first molecule runs, killed or emptied by a stray delete: the list
// goes on with a monitor found or started anew, and no molecule that ran is marked failed.
TEST(Batchwell, LosingTheMonitorLosesNoMolecule) {
  for (const char* how : {"killed", "wiped"}) {
    SCOPED_TRACE(how);
    Site s;
    const fs::path listFile = s.makeList(std::string("lost_") + how);
    const fs::path release = s.root.path() / "release";
    RunResult r;
    std::thread t([&] { r = run(s.support / "Batchwell", s.options(listFile, "wait-file " + release.string())); });
    ASSERT_TRUE(waitFor([&] { return fs::exists(listFile.parent_path() / "ammonia.qmol_Fld" / "started"); }));
    if (std::string(how) == "killed") {
      ::kill(s.monitor, SIGKILL);
      ASSERT_TRUE(waitFor([&] { return ::kill(s.monitor, 0) != 0; }));
    } else {
      std::string reply;
      SendXactionToSocketWait("127.0.0.1", s.port.c_str(), "DELBLK", "\n", 1, &reply);
    }
    writeFile(release, "go\n");
    t.join();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::string list = readFile(listFile);
    EXPECT_EQ(count(list, "Completed[status:0]"), 3) << list;
    EXPECT_EQ(list.find("Failed"), std::string::npos) << list;
    for (const char* mol : {"ammonia", "methane", "water"})
      EXPECT_NE(readFile(listFile.parent_path() / (std::string(mol) + ".qmol")).find("terminated normally"),
                std::string::npos) << mol;
    pid_t now = 0;
    findMonitorPID(now);
    if (now > 0 && now != s.monitor) ::kill(now, SIGTERM);
  }
}

// A molecule file whose name holds a line break fails alone, and the list's log stays whole.
TEST(Batchwell, AMoleculeNameWithALineBreakFailsAlone) {
  Site s;
  const fs::path listFile = s.makeList("odd_name");
  fs::copy_file(listFile.parent_path() / "water.qmol", listFile.parent_path() / "wa\nENDOUTPUT\nter.qmol");
  const RunResult r = run(s.support / "Batchwell", s.options(listFile, ""));
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  const std::string list = readFile(listFile);
  EXPECT_EQ(count(list, "Completed[status:0]"), 3) << list;
  EXPECT_EQ(count(list, "Failed[status:1]"), 1) << list;
  EXPECT_NE(list.find("holds a line break- not run"), std::string::npos) << list;
  EXPECT_EQ(count(list, "ENDOUTPUT\n"), 1) << list;
  EXPECT_NE(list.find("List odd_name.qlst failed- 1 entry failed"), std::string::npos);
}

// The list file is opened only as a file of its package, never through a link planted there.
TEST(Batchwell, AListLogThatIsALinkIsNotWrittenThrough) {
  Site s;
  const fs::path listFile = s.makeList("linked");
  const fs::path outside = s.root.path() / "outside";
  writeFile(outside, "BEGINOUTPUT\nENDOUTPUT\n");
  fs::remove(listFile);
  fs::create_symlink(outside, listFile);
  const RunResult r = run(s.support / "Batchwell", s.options(listFile, ""));
  EXPECT_EQ(r.exitStatus, 101);
  EXPECT_EQ(readFile(outside), "BEGINOUTPUT\nENDOUTPUT\n");
  EXPECT_FALSE(fs::exists(listFile.parent_path() / "ammonia.qmol_Fld"));
}

// Caffeine (RDKit ETKDG, MMFF-minimised), atoms by atomic number.
const char* kCaffeine =
    "0 1\n  6 3.1712 -1.0169 0.1289\n  7 2.1568 0.0062 0.1115\n  6 2.3702 1.3582 0.1689\n  7 1.2371 2.0312 0.1334\n"
    "  6 0.2749 1.0706 0.0508\n  6 0.8068 -0.1829 0.0354\n  6 0.0186 -1.3626 -0.0457\n  8 0.5081 -2.4881 -0.0590\n"
    "  7 -1.3520 -1.0944 -0.1073\n  6 -2.2650 -2.2174 -0.1928\n  6 -1.9409 0.1877 -0.0938\n  8 -3.1668 0.3231 -0.1524\n"
    "  7 -1.0809 1.2834 -0.0119\n  6 -1.6063 2.6363 0.0074\n  1 3.0987 -1.5946 -0.7959\n  1 3.0061 -1.6561 0.9998\n"
    "  1 4.1577 -0.5511 0.1957\n  1 3.3586 1.7957 0.2349\n  1 -2.8562 -2.1260 -1.1100\n  1 -1.7483 -3.1802 -0.1991\n"
    "  1 -2.9477 -2.1867 0.6627\n  1 -1.2976 3.1263 0.9362\n  1 -2.6979 2.6508 -0.0485\n  1 -1.2054 3.1875 -0.8492\n";

// A molecule file cut short on the disk and molecules whose back end fails: each is a failed
// molecule of the list, and the list output says why beside its End line.
TEST(Batchwell, FailedAndUnreadableMoleculesAreCountedAndExplained) {
  Site s;
  const fs::path listFile = s.makeList("explained");
  const std::string whole = qvtest::moleculeFile({{kSecInput, " SOPT HF 3-21G GUESS=CORE SKIPPROP\ncaffeine\n" +
                                                                   std::string(kCaffeine) + "ENDCART\n"}});
  writeFile(listFile.parent_path() / "caffeine.qmol", whole.substr(0, whole.size() / 2));
  const RunResult r = run(s.support / "Batchwell", s.options(listFile, "exit 3"));
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  const std::string list = readFile(listFile);
  EXPECT_EQ(list.find("Skipped"), std::string::npos) << list;
  const size_t cut = list.find("\"caffeine.qmol\"");
  ASSERT_NE(cut, std::string::npos) << list;
  const std::string cutEnd = list.substr(cut, list.find("\n", list.find("\n", cut) + 1) - cut);
  EXPECT_NE(cutEnd.find("  Failed[status:"), std::string::npos) << cutEnd;
  EXPECT_NE(cutEnd.find("\n  -> The molecule file is not usable: "), std::string::npos) << cutEnd;
  EXPECT_EQ(count(list, "Failed[status:3]\n  -> stub failed\n"), 3) << list;
  EXPECT_NE(list.find("List explained.qlst failed- 4 entries failed"), std::string::npos) << list;
  // Run in the foreground, the list output is also what the runner prints.
  EXPECT_NE(r.out.find("Failed[status:3]\n  -> stub failed\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("List explained.qlst failed- 4 entries failed"), std::string::npos) << r.out;
}

// A disk too full for a molecule's results (each file of the run may grow to 40,000 bytes; the
// results of each molecule, 60,000): no molecule file is cut short or loses its input, each
// molecule is Failed with the reason beside its End line, the results stay in its working folder,
// and the list is no success.
TEST(Batchwell, ResultsThatDoNotFitFailTheMoleculeAndKeepItsFileWhole) {
  Site s;
  const fs::path listFile = s.makeList("full");
  const fs::path dir = listFile.parent_path();
  std::vector<std::pair<fs::path, std::string>> before;
  for (const char* mol : {"ammonia", "methane", "water"})
    before.emplace_back(dir / (std::string(mol) + ".qmol"), readFile(dir / (std::string(mol) + ".qmol")));
  RunResult r;
  {
    qvtest::FileSizeLimit limit(40000);
    r = run(s.support / "Batchwell", s.options(listFile, "big-results 30000"));
  }
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  const std::string list = readFile(listFile);
  EXPECT_EQ(list.find("Successful Completion"), std::string::npos) << list;
  EXPECT_EQ(list.find("Completed["), std::string::npos) << list;
  EXPECT_EQ(count(list, "Failed[status:61]\n  -> The molecule file was not updated: the results could not be "
                        "written into the molecule file (File too large)- it is kept as it was, and the results "
                        "are in "),
            3)
      << list;
  EXPECT_NE(list.find("List full.qlst failed- 3 entries failed"), std::string::npos) << list;
  for (const auto& [path, original] : before) {
    const std::string now = readFile(path);
    // The header and the input as they were; the output became the reference to the kept folder.
    ASSERT_GT(now.size(), original.size()) << path;
    EXPECT_EQ(now.substr(qv::molfile::kMolHeaderSize, original.size() - qv::molfile::kMolHeaderSize),
              original.substr(qv::molfile::kMolHeaderSize))
        << path;
    EXPECT_NE(now.find("@" + path.string() + "_Fld/output\n"), std::string::npos) << now;
    EXPECT_EQ(readFile(path.string() + "_Fld/archive").size(), 30000u) << path;
  }
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_FALSE(qv::posix::isReplaceTemporary(e.path().filename().string(), "ammonia.qmol")) << e.path();
}

// A back end's message without a line end is still the reason shown, not run into the molecule
// file's section marker.
TEST(Batchwell, AReasonWithoutALineEndIsShownWhole) {
  Site s;
  const fs::path listFile = s.makeList("unended");
  const RunResult r = run(s.support / "Batchwell", s.options(listFile, "exit-unended 3"));
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  const std::string list = readFile(listFile);
  EXPECT_EQ(count(list, "Failed[status:3]\n  -> stub failed\n"), 3) << list;
  EXPECT_EQ(list.find("ENDRETCODE"), std::string::npos) << list;
}

// A molecule that completed with a warning on its result shows it under its line; the list
// itself has completed.
TEST(Batchwell, AWarningOnAMoleculesResultIsShownUnderItsLine) {
  Site s;
  const fs::path listFile = s.makeList("warned");
  const RunResult r = run(s.support / "Batchwell", s.options(listFile, "warn saddle point: 1 imaginary frequencies"));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string list = readFile(listFile);
  EXPECT_EQ(count(list, "Completed[status:0]\n  -> saddle point: 1 imaginary frequencies\n"), 3) << list;
  const fs::path plainList = s.makeList("plain");
  const RunResult plain = run(s.support / "Batchwell", s.options(plainList, ""));
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  const std::string plainText = readFile(plainList);
  EXPECT_EQ(count(plainText, "Completed[status:0]\n"), 3) << plainText;
  EXPECT_EQ(plainText.find("  -> "), std::string::npos) << plainText;
}

// A long step is seen to move: while it runs its monitor record shows the back end's progress
// line and the CPU time used so far, and the list output (and a foreground runner) shows it too.
TEST(Batchwell, ALongStepShowsItsProgressAndCpuTimeWhileItRuns) {
  Site s;
  const fs::path listFile = s.makeList("progress");
  const fs::path release = s.root.path() / "release";
  RunResult r;
  std::thread t([&] { r = run(s.support / "Batchwell", s.options(listFile, "progress " + release.string())); });
  const fs::path db = s.runtime / "QUORVEL_Monitor_DB";
  auto stepRecord = [&]() -> std::string {
    std::error_code ec;
    if (!fs::exists(db, ec)) return {};
    const std::string text = readFile(db);
    const size_t at = text.find("0001:0001:0000:0000DESC=\"QUORVEL Ab Initio\"");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  auto cpuOf = [](const std::string& record) {
    const size_t at = record.find("CPU=\"");
    return at == std::string::npos ? -1L : std::strtol(record.c_str() + at + 5, nullptr, 10);
  };
  const bool shown = waitFor([&] {
    const std::string rec = stepRecord();
    return rec.find("DESC2=\"Frequency displacement 3 of 72\"") != std::string::npos && cpuOf(rec) >= 1;
  });
  const std::string during = stepRecord();
  writeFile(release, "go\n");
  t.join();
  EXPECT_TRUE(shown) << during;
  EXPECT_NE(during.find("JSTAT=\"In Progress\""), std::string::npos) << during;
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string list = readFile(listFile);
  EXPECT_NE(list.find(" Progress- Molecule \"ammonia.qmol\"  "), std::string::npos) << list;
  EXPECT_NE(list.find("  Frequency displacement 3 of 72\n"), std::string::npos) << list;
  EXPECT_NE(r.out.find("  Frequency displacement 3 of 72\n"), std::string::npos) << r.out;
  // The progress file is the runner's to remove.
  EXPECT_FALSE(fs::exists(listFile.parent_path() / "ammonia.qmol_Fld" / "progress"));
}

TEST(Batchwell, TheListQuotaSerialisesListsOrLetsThemRunTogether) {
  // The quota as the runners' domain holds it, and as the application's preferences palette keeps it.
  const struct {
    std::string_view domain;
    int quota;
  } cases[] = {{"com.orvanta.Quorvel", 1}, {"com.orvanta.Quorvel", 2}, {qv::prefs::kAppDomain, 2}};
  for (const auto& [domain, quota] : cases) {
    SCOPED_TRACE(std::string(domain) + " " + std::to_string(quota));
    Site s;
    qv::prefs::setValue(domain, "concListQuota", qv::prefs::Value(std::int32_t{quota}));
    ASSERT_TRUE(qv::prefs::synchronize(domain));
    const fs::path release = s.root.path() / "release";
    const fs::path a = s.makeList("first"), b = s.makeList("second");
    RunResult ra, rb;
    std::thread ta([&] { ra = run(s.support / "Batchwell", s.options(a, "wait-file " + release.string())); });
    const fs::path startedA = a.parent_path() / "ammonia.qmol_Fld" / "started";
    ASSERT_TRUE(waitFor([&] { return fs::exists(startedA); }));
    std::thread tb([&] { rb = run(s.support / "Batchwell", s.options(b, "wait-file " + release.string())); });
    const fs::path startedB = b.parent_path() / "ammonia.qmol_Fld" / "started";
    std::string table;
    ListPIDTablePath(table);
    if (quota == 1) {
      // The second list is queued in the table and starts nothing while the first holds the slot.
      ASSERT_TRUE(waitFor([&] { return fs::file_size(table) == 2 * sizeof(ListPIDRecord); }));
      EXPECT_FALSE(fs::exists(startedB));
    } else {
      EXPECT_TRUE(waitFor([&] { return fs::exists(startedB); }));
    }
    writeFile(release, "go\n");
    ta.join();
    tb.join();
    EXPECT_EQ(ra.exitStatus, 0);
    EXPECT_EQ(rb.exitStatus, 0);
    EXPECT_EQ(count(readFile(b), "Completed[status:0]"), 3);
    EXPECT_EQ(fs::file_size(table), 0u);
    qv::prefs::resetCache();
  }
}

}  // namespace

namespace {

// A slot held in the table by a pid that is not a list runner of this user counts for nothing.
TEST(ListQuota, SlotsOfProcessesThatAreNoListRunnersAreFreed) {
  TempDir d("qv-quota");
  const std::string table = (d.path() / "QUORVEL_List_PIDs").string();
  const ListPIDRecord stale[] = {{1, 1}, {static_cast<std::int32_t>(::getpid()), 1}};
  writeFile(table, std::string(reinterpret_cast<const char*>(stale), sizeof stale));
  // Our test process is no list runner either: a new runner gets the only slot.
  EXPECT_EQ(CheckListQuota(table, 4242, 1), 1);
  EXPECT_EQ(fs::file_size(table), sizeof(ListPIDRecord));
  SetListPIDTable(table, 4242, 2);
  EXPECT_EQ(fs::file_size(table), 0u);
  std::vector<pid_t> dead;
  writeFile(table, std::string(reinterpret_cast<const char*>(stale), sizeof stale));
  EXPECT_EQ(host_loadDB_sanity_check(table, dead), 0);
  EXPECT_EQ(dead.size(), 2u);
  EXPECT_EQ(fs::file_size(table), 0u);
}

}  // namespace
