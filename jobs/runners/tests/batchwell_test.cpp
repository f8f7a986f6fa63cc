// Batchwell over Stepwell with stand-in back ends: stops, killed molecule runners and the list
// quota.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "../../tests/test_util.h"
#include "qv/e2e/e2e.h"
#include "qv/jobs/molfile.h"
#include "qv/jobs/monitor_discovery.h"
#include "qv/prefs/prefs.h"
#include "qv/runners/list_quota.h"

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
  EXPECT_EQ(count(list, "Aborted[status:0]"), 2) << list;
  EXPECT_NE(list.find("\"ammonia.qmol\""), std::string::npos);
  EXPECT_NE(list.find("Failed[status:9]"), std::string::npos);
  EXPECT_NE(list.find("List stopped.qlst failed- 3 entries failed"), std::string::npos);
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
