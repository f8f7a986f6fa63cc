// A molecule list run as installed: Batchwell over Stepwell, qv_startbackend and qv_abinitio, with
// the job monitor of a private runtime directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "qv/e2e/e2e.h"
#include "qv/testing/loopback.h"
#include "qv/jobs/monitor_client.h"
#include "qv/jobs/monitor_discovery.h"

using namespace qv;
using qv::jobs::EstablishMonitorConnection;
using qv::jobs::SendXactionToSocketWait;
using qv::jobs::findMonitorPID;

extern char** environ;

namespace {

using namespace qv::e2e;

const char* kKeywords = "SOPT HF 3-21G GUESS=CORE SKIPPROP";

// Geometries in Angstrom; atoms by atomic number, as the application writes them.
const std::pair<const char*, const char*> kMolecules[] = {
    {"water", "0 1\n  8 0.000000 0.000000 0.117790\n  1 0.000000 0.755453 -0.471161\n"
              "  1 0.000000 -0.755453 -0.471161\n"},
    {"ammonia", "0 1\n  7 0.000000 0.000000 0.116489\n  1 0.000000 0.939731 -0.271808\n"
                "  1 0.813831 -0.469865 -0.271808\n  1 -0.813831 -0.469865 -0.271808\n"},
    {"hydrogen_fluoride", "0 1\n  9 0.000000 0.000000 0.000000\n  1 0.000000 0.000000 0.917000\n"},
};

struct ListSite {
  TempDir root{"qv-lists"};
  fs::path runtime, prefs, list;
  pid_t monitor = -1;
  std::string port;
  ListSite() {
    runtime = root.path() / "rt";
    prefs = root.path() / "prefs";
    fs::create_directories(runtime);
    fs::create_directories(prefs);
    ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
    // Found or started, as the runners do it.
    int p = 0;
    EstablishMonitorConnection((buildRoot() / "SharedSupport").string(), p);
    findMonitorPID(monitor);
    port = std::to_string(p);
  }
  ~ListSite() {
    if (monitor > 0) {
      ::kill(monitor, SIGTERM);
      int status = 0;
      for (int i = 0; i < 500 && ::kill(monitor, 0) == 0; ++i) {
        ::waitpid(monitor, &status, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::kill(monitor, SIGKILL);
      (void)status;
    }
  }
  fs::path makeList(const std::string& name, const std::string& keywords = kKeywords) {
    return makeList(name, keywords, kMolecules);
  }
  template <std::size_t N>
  fs::path makeList(const std::string& name, const std::string& keywords,
                    const std::pair<const char*, const char*> (&molecules)[N]) {
    list = root.path() / (name + ".qlst");
    fs::create_directories(list / "Contents");
    writeFile(list / "listoutput", "BEGINOUTPUT\nENDOUTPUT\n");
    for (const auto& [mol, body] : molecules) writeFile(list / (std::string(mol) + ".qmol"), listMoleculeFile(keywords, mol, body));
    return list / "listoutput";
  }
  RunResult batchwell(const fs::path& listFile, std::vector<std::string> extra,
                      std::vector<std::pair<std::string, std::string>> env = {}) const {
    RunOptions o;
    o.args = {listFile.string()};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.env = {{"QUORVEL_RUNTIME_DIR", runtime.string()}, {"QUORVEL_PREFS_DIR", prefs.string()}};
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.timeout = std::chrono::seconds(240);
    return run(buildRoot() / "SharedSupport" / "Batchwell", o);
  }
};

// A front end stand-in registered with the monitor: it keeps every message it is sent and, at
// each change notice, a copy of the database as it then stands.
class FakeFrontEnd {
 public:
  FakeFrontEnd(const std::string& port, const fs::path& db) : db_(db) {
    thread_ = std::thread([this] { serve(); });
    const std::string reg = std::to_string(::getpid()) + "|" + std::to_string(listener_.port()) + "\n";
    std::string reply;
    SendXactionToSocketWait("127.0.0.1", port.c_str(), "GUIPID", reg.c_str(),
                            static_cast<int64_t>(reg.size()), &reply);
  }
  ~FakeFrontEnd() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> messages() {
    std::lock_guard<std::mutex> g(m_);
    return messages_;
  }
  std::vector<std::string> snapshots() {
    std::lock_guard<std::mutex> g(m_);
    return snapshots_;
  }

 private:
  void serve() {
    while (!stop_) {
      std::string in;
      if (!listener_.acceptMessage(50, in)) continue;
      std::lock_guard<std::mutex> g(m_);
      messages_.push_back(in);
      if (in.rfind("GETBLK", 0) == 0) {
        std::error_code ec;
        snapshots_.push_back(fs::exists(db_, ec) ? readFile(db_) : "");
      }
    }
  }
  fs::path db_;
  qvtest::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex m_;
  std::vector<std::string> messages_, snapshots_;
};

// The record of a key (the 62-character key at the start of a line) in a database text.
std::string recordOf(const std::string& db, const std::string& key) {
  for (size_t p = db.find(key); p != std::string::npos; p = db.find(key, p + 1))
    if (p == 0 || db[p - 1] == '\n') return db.substr(p, db.find('\n', p) - p);
  return "";
}

int count(const std::string& text, const std::string& piece);

int count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
  return n;
}

TEST(ListRun, ThreeMoleculesRunToCompletionAndLeaveNoMonitorRecords) {
  ListSite s;
  ASSERT_NE(s.port, "0");
  const fs::path listFile = s.makeList("small_set");
  FakeFrontEnd fe(s.port, s.runtime / "QUORVEL_Monitor_DB");
  const RunResult r = s.batchwell(listFile, {"-i", "-m", s.port});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string list = readFile(listFile);
  EXPECT_EQ(count(list, "Completed[status:0]\n"), 3) << list;

  // What the monitor told the front end: each molecule's end, the list's end with status 0, and
  // the records of every list, molecule and step going Pending, In Progress, Completed.
  std::vector<std::string> messages;
  for (int i = 0; i < 500; ++i) {
    messages = fe.messages();
    bool ended = false;
    for (const std::string& m : messages) ended = ended || m.rfind("UNLLST", 0) == 0;
    if (ended) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int unlmol = 0;
  std::string unllst;
  for (const std::string& m : messages) {
    if (m.rfind("UNLMOL", 0) == 0) ++unlmol;
    if (m.rfind("UNLLST", 0) == 0) unllst = m.substr(m.find('\n') + 1);
  }
  EXPECT_EQ(unlmol, 3);
  EXPECT_EQ(unllst.substr(0, 2), "0|");
  const std::vector<std::string> snaps = fe.snapshots();
  ASSERT_FALSE(snaps.empty());
  std::string prefix;
  for (const std::string& snap : snaps)
    if (prefix.empty() && snap.size() > 43) prefix = snap.substr(0, 43);
  ASSERT_EQ(prefix.size(), 43u);
  // Every record only moves forward. The first molecule's records stand finished through the
  // rest of the list, so the notices of the later molecules show them Completed; the list's own
  // record is removed right after its last change, so only its start is sure to be seen.
  for (const char* tail : {"0000:0000:0000:0000", "0001:0000:0000:0000", "0001:0001:0000:0000",
                           "0002:0001:0000:0000"}) {
    SCOPED_TRACE(tail);
    const std::string key = prefix + tail;
    int stage = 0;  // 1 Pending, 2 In Progress, 3 Completed
    bool pid = false, cpu = false, wend = false;
    for (const std::string& snap : snaps) {
      const std::string rec = recordOf(snap, key);
      if (rec.empty()) continue;
      const int now = rec.find("JSTAT=\"Pending\"") != std::string::npos       ? 1
                      : rec.find("JSTAT=\"In Progress\"") != std::string::npos ? 2
                      : rec.find("JSTAT=\"Completed\"") != std::string::npos   ? 3
                                                                              : 0;
      EXPECT_GE(now, stage) << rec;
      stage = std::max(stage, now);
      const bool step = std::string(tail).substr(5, 4) != "0000";
      if (now == 2 && step) pid = pid || rec.find("PID=\"") != std::string::npos;
      if (now == 3) {
        cpu = cpu || rec.find("CPU=\"") != std::string::npos;
        wend = wend || rec.find("WEND=\"") != std::string::npos;
      }
    }
    const bool listRecord = std::string(tail) == "0000:0000:0000:0000";
    const bool firstMolecule = std::string(tail).substr(0, 4) == "0001";
    EXPECT_GE(stage, 2);
    if (firstMolecule) {
      EXPECT_EQ(stage, 3);
      EXPECT_TRUE(wend);
    }
    if (!listRecord && std::string(tail).substr(5, 4) != "0000") {
      EXPECT_TRUE(pid);
      if (firstMolecule) {
        EXPECT_TRUE(cpu);
      }
    }
  }
  EXPECT_EQ(recordOf(readFile(s.runtime / "QUORVEL_Monitor_DB"), prefix), "");
  EXPECT_EQ(count(list, " End-   Molecule \""), 3);
  EXPECT_NE(list.find("Successful Completion- list small_set.qlst"), std::string::npos);
  EXPECT_FALSE(fs::exists(s.list / "output"));
  for (const auto& [mol, body] : kMolecules) {
    SCOPED_TRACE(mol);
    const std::string packed = readFile(s.list / (std::string(mol) + ".qmol"));
    ASSERT_NE(packed.find("BEGINARCHIVE"), std::string::npos);
    EXPECT_NEAR(archiveEnergy(packed), directEnergy(kKeywords, mol, body), 1e-10);
    EXPECT_LT(archiveEnergy(packed), -1.0);
    EXPECT_FALSE(fs::exists(s.list / (std::string(mol) + ".qmol_Fld")));
  }
  // The list's records are gone from the monitor's database.
  EXPECT_EQ(readFile(s.runtime / "QUORVEL_Monitor_DB").find("small_set"), std::string::npos);

  // Resubmitted, without telling it the monitor's port: nothing is left to do.
  std::vector<std::string> before;
  for (const auto& [mol, body] : kMolecules) before.push_back(readFile(s.list / (std::string(mol) + ".qmol")));
  const RunResult again = s.batchwell(listFile, {"-i"});
  EXPECT_EQ(again.exitStatus, 109);
  size_t i = 0;
  for (const auto& [mol, body] : kMolecules) EXPECT_EQ(readFile(s.list / (std::string(mol) + ".qmol")), before[i++]);
}

// Molecule files as other programs write them: no property input at all, and a deck naming its
// atoms by element symbol. Each runs on our own back end, its properties come from the default
// property step, and its energy is that of the same deck by atomic numbers.
TEST(ListRun, MoleculesWithoutPropertyInputOrWithElementSymbolsComplete) {
  ListSite s;
  const std::string keywords = "SOPT HF 3-21G GUESS=CORE";
  const std::pair<const char*, const char*> molecules[] = {
      {"water", kMolecules[0].second},
      {"ammonia",
       "0 1\n  N 0.000000 0.000000 0.116489\n  H 0.000000 0.939731 -0.271808\n"
       "  h 0.813831 -0.469865 -0.271808\n  H4,-0.813831,-0.469865,-0.271808\n"},
      {"hydrogen_fluoride", "0 1\n  F 0.000000 0.000000 0.000000\n  H 0.000000 0.000000 0.917000\n"},
  };
  const fs::path listFile = s.makeList("foreign", keywords, molecules);
  const RunResult r = s.batchwell(listFile, {"-i", "-m", s.port});
  ASSERT_TRUE(r.exited) << r.err;
  const std::string list = readFile(listFile);
  EXPECT_EQ(r.exitStatus, 0) << list;
  EXPECT_EQ(count(list, "Completed[status:0]\n"), 3) << list;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(molecules[i].first);
    const std::string packed = readFile(s.list / (std::string(molecules[i].first) + ".qmol"));
    EXPECT_EQ(packed.find("KELVO"), std::string::npos);
    EXPECT_NE(packed.find("PROP VALUE"), std::string::npos);
    EXPECT_NEAR(archiveEnergy(packed), directEnergy(keywords, kMolecules[i].first, kMolecules[i].second),
                1e-8);
  }
}

TEST(ListRun, FailuresOfAListEndInItsVerdict) {
  ListSite s;
  // A deck the back end rejects (ten electrons cannot make a doublet), a basis no engine knows
  // (refused before the first step), and a molecule held by another program.
  const fs::path listFile = s.makeList("troubled");
  writeFile(s.list / "water.qmol",
            listMoleculeFile(kKeywords, "water", std::string("0 2\n") + (kMolecules[0].second + 4)));
  writeFile(s.list / "ammonia.qmol",
            listMoleculeFile("SOPT HF 6-31Q* GUESS=CORE SKIPPROP", "ammonia", kMolecules[1].second));
  const std::string fluoride = readFile(s.list / "hydrogen_fluoride.qmol");
  const int held = ::open((s.list / "hydrogen_fluoride.qmol").c_str(), O_RDWR);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const RunResult r = s.batchwell(listFile, {"-i", "-m", s.port});
  ::close(held);
  EXPECT_EQ(r.exitStatus, 1);
  const std::string list = readFile(listFile);
  EXPECT_NE(list.find("\"hydrogen_fluoride.qmol\"  "), std::string::npos) << list;
  EXPECT_NE(list.find("Skipped[status:0]"), std::string::npos);
  EXPECT_NE(list.find("Failed[status:1]"), std::string::npos);
  EXPECT_NE(list.find("List troubled.qlst failed- 2 entries failed"), std::string::npos);
  const std::string water = readFile(s.list / "water.qmol");
  EXPECT_NE(water.find("Task \"QUORVEL Ab Initio\" returned ["), std::string::npos) << water;
  const std::string ammonia = readFile(s.list / "ammonia.qmol");
  EXPECT_NE(ammonia.find("Unknown basis set: 6-31Q*"), std::string::npos) << ammonia;
  EXPECT_EQ(ammonia.find("Task \""), std::string::npos) << ammonia;
  EXPECT_EQ(readFile(s.list / "hydrogen_fluoride.qmol"), fluoride);
}

TEST(ListRun, WithoutForegroundTheRunnerReturnsAtOnceAndStillCompletes) {
  ListSite s;
  const fs::path listFile = s.makeList("detached");
  const RunResult r = s.batchwell(listFile, {"-m", s.port});
  EXPECT_EQ(r.exitStatus, 0);
  bool done = false;
  for (int i = 0; i < 1200 && !done; ++i) {
    done = readFile(listFile).find("Successful Completion- list detached.qlst") != std::string::npos;
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(done);
}

}  // namespace

namespace {

bool haveMopac() { return ::access("/usr/bin/mopac", X_OK) == 0 || ::access("/usr/local/bin/mopac", X_OK) == 0; }

const std::pair<const char*, const char*> kGuessMolecules[] = {
    kMolecules[0],
    {"formaldehyde", "0 1\n  6 0.000000 0.000000 -0.529500\n  8 0.000000 0.000000 0.677000\n"
                     "  1 0.000000 0.935000 -1.114000\n  1 0.000000 -0.935000 -1.114000\n"},
    {"methyl_radical", "0 2\n  6 0.000000 0.000000 0.000000\n  1 1.079000 0.000000 0.000000\n"
                       "  1 -0.539500 0.934441 0.000000\n  1 -0.539500 -0.934441 0.000000\n"},
};

// SCF cycles of the ab initio step ("RMS Density converged to ... in  N cycles"), -1 without one.
int scfCycles(const std::string& text) {
  const size_t at = text.find("RMS Density converged to");
  if (at == std::string::npos) return -1;
  const size_t in = text.find(" in ", at);
  return in == std::string::npos ? -1 : std::atoi(text.c_str() + in + 4);
}

// The SCF energy the ab initio step prints ("  E(HF)  =  ... a.u.", nine decimals; the archive
// keeps only ten digits), 0 without one.
double printedEnergy(const std::string& text) {
  const size_t at = text.rfind("  E(HF)  = ");
  return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + 11, nullptr);
}

}  // namespace

// The default guess of a Hartree-Fock job: a PM3 step, then the ab initio SCF from its orbitals.
TEST(ListRun, SemiEmpiricalGuessReachesTheCoreGuessEnergiesInNoMoreCycles) {
  if (!haveMopac()) GTEST_SKIP() << "mopac is not installed (Debian package mopac, scripts/bootstrap)";
  // One site each: the monitor of a site ends with its list.
  ListSite sg, sc;
  const fs::path guessed = sg.makeList("guessed", "SOPT HF 3-21G SKIPPROP PRINTLEV=2", kGuessMolecules);
  const RunResult a = sg.batchwell(guessed, {"-i", "-m", sg.port});
  ASSERT_EQ(a.exitStatus, 0) << readFile(guessed);
  const fs::path core = sc.makeList("core", "SOPT HF 3-21G GUESS=CORE SKIPPROP PRINTLEV=2", kGuessMolecules);
  const RunResult b = sc.batchwell(core, {"-i", "-m", sc.port});
  ASSERT_EQ(b.exitStatus, 0) << readFile(core);
  for (const auto& [mol, body] : kGuessMolecules) {
    SCOPED_TRACE(mol);
    const std::string withGuess = readFile(sg.list / (std::string(mol) + ".qmol"));
    const std::string withCore = readFile(sc.list / (std::string(mol) + ".qmol"));
    EXPECT_NE(withGuess.find("QUORVEL SEMIEMPIRICAL PROGRAM"), std::string::npos);
    EXPECT_NE(withGuess.find("  Guess from Archive"), std::string::npos);
    EXPECT_EQ(withGuess.find("Initial Wavfunction failed"), std::string::npos) << withGuess;
    EXPECT_EQ(withCore.find("QUORVEL SEMIEMPIRICAL PROGRAM"), std::string::npos);
    EXPECT_NEAR(printedEnergy(withGuess), printedEnergy(withCore), 1e-8);
    EXPECT_NEAR(archiveEnergy(withGuess), printedEnergy(withGuess), 1e-7);
    EXPECT_LT(printedEnergy(withGuess), -1.0);
    const int guessCycles = scfCycles(withGuess), coreCycles = scfCycles(withCore);
    std::printf("  %s: %d SCF cycles from the PM3 guess, %d from the core guess; E(HF) %.9f and %.9f\n", mol,
                guessCycles, coreCycles, printedEnergy(withGuess), printedEnergy(withCore));
    EXPECT_GT(guessCycles, 0);
    EXPECT_LE(guessCycles, coreCycles);
  }
}

// Steps the composer sends to engines this installation does not have.
// The kelvo engine's steps where psi4, the program it runs, is missing (no folder of PATH has it).
TEST(ListRun, StepsOfMissingEnginesFailWithTheirMessageAndLoseNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"SOPT B3LYP 6-31G* SKIPPROP", "  psi4 (the program psi4) is not available in this installation"},
      {"SOPT MP2 6-31G* FREQ SKIPPROP", "  psi4 (the program psi4) is not available in this installation"},
  };
  for (const auto& [keywords, says] : cases) {
    SCOPED_TRACE(keywords);
    ListSite s;
    const std::pair<const char*, const char*> one[] = {kMolecules[0]};
    const fs::path listFile = s.makeList(std::string("missing") + (keywords[5] == 'B' ? "_dft" : "_freq"), keywords, one);
    const RunResult r = s.batchwell(listFile, {"-i", "-m", s.port}, {{"PATH", (s.list / "no-programs").string()}});
    EXPECT_EQ(r.exitStatus, 1);
    const std::string list = readFile(listFile);
    EXPECT_NE(list.find("Failed[status:1]"), std::string::npos) << list;
    const std::string mol = readFile(s.list / "water.qmol");
    EXPECT_NE(mol.find(says), std::string::npos) << mol;
    EXPECT_NE(mol.find("Task \"KELVO\" returned [1]"), std::string::npos) << mol;
    // The molecule keeps its input and the archive of its initial step.
    EXPECT_NE(mol.find(std::string("BEGININPUT\n ") + keywords), std::string::npos);
    EXPECT_NE(mol.find("BEGINARCHIVE"), std::string::npos);
    EXPECT_FALSE(fs::exists(s.list / "water.qmol_Fld"));
  }
}

namespace {

// A list molecule file whose INPUT section is a mechanics deck as it stands (keyword line, title,
// charge and multiplicity, atoms and bonds).
std::string mechanicsMoleculeFile(const std::string& keywords, const std::string& deck) {
  const std::string sec = "BEGININPUT\n " + keywords + deck.substr(deck.find('\n')) + "ENDINPUT\n";
  const char* keys[] = {"INPUT=", "ARCHIVE=", "PROPARC=", "PROPIN=", "MOLSTATE=", "VIBSTATE=",
                        "OUTPUT=", "CELLS=", "ISOD=", "ISOE=", "RETCODE=", "VOUT="};
  std::string header;
  for (int i = 0; i < 12; ++i) header += std::string(keys[i]) + (i == 0 ? "256~" + std::to_string(sec.size()) + "~" : "0~0~");
  header.resize(255, ' ');
  return header + "\n" + sec;
}

}  // namespace

// The monitor killed while a list of three mechanics jobs runs: the runners find or start another
// one and go on; every molecule completes and none is marked failed.
TEST(ListRun, KillingTheMonitorMidListFailsNoMolecule) {
  ListSite s;
  ASSERT_GT(s.monitor, 0);
  s.list = s.root.path() / "mechanics.qlst";
  fs::create_directories(s.list / "Contents");
  writeFile(s.list / "listoutput", "BEGINOUTPUT\nENDOUTPUT\n");
  const char* molecules[] = {"mmff_acetone", "mmff_acetonitrile", "mmff_benzene"};
  for (const char* mol : molecules)
    writeFile(s.list / (std::string(mol) + ".qmol"),
              mechanicsMoleculeFile("SOPT MMFF94 LONGVDW SKIPPROP",
                                    readFile(sourceRoot() / "tests/e2e/mechanics" / (std::string(mol) + ".qmol_Fld") / "input")));
  RunResult r;
  std::thread runner([&] { r = s.batchwell(s.list / "listoutput", {"-i", "-m", s.port}); });
  bool killed = false;
  for (int i = 0; i < 24000 && !killed; ++i) {
    for (const char* mol : molecules)
      if (!killed && fs::exists(s.list / (std::string(mol) + ".qmol_Fld"))) {
        killed = ::kill(s.monitor, SIGKILL) == 0;
        std::printf("  monitor killed while %s ran\n", mol);
      }
    if (!killed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  runner.join();
  EXPECT_TRUE(killed);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::string list = readFile(s.list / "listoutput");
  EXPECT_EQ(count(list, "Completed[status:0]\n"), 3) << list;
  EXPECT_EQ(list.find("Failed"), std::string::npos) << list;
  EXPECT_NE(list.find("Successful Completion- list mechanics.qlst"), std::string::npos) << list;
  for (const char* mol : molecules) {
    const std::string text = readFile(s.list / (std::string(mol) + ".qmol"));
    EXPECT_NE(text.find("terminated normally"), std::string::npos) << mol << "\n" << text;
    EXPECT_EQ(text.find("while updating time stats"), std::string::npos) << mol;
    EXPECT_FALSE(fs::exists(s.list / (std::string(mol) + ".qmol_Fld"))) << mol;
  }
  // The monitor that took over holds no record of the finished list.
  pid_t now = 0;
  findMonitorPID(now);
  if (now > 0) {
    EXPECT_NE(now, s.monitor);
    const std::string db = readFile(s.runtime / "QUORVEL_Monitor_DB");
    EXPECT_EQ(db.find("mechanics"), std::string::npos) << db;
    ::kill(now, SIGTERM);
  }
}

// The monitor killed while a long step runs: the step's runner looks it up again (starting
// another) at its next poll, so the step's record goes on changing; it does not wait for the
// next molecule.
TEST(ListRun, AMonitorKilledMidStepIsBackBeforeTheStepEnds) {
  ListSite s;
  ASSERT_GT(s.monitor, 0);
  // Ethanol without symmetry, optimised from a rough start: one step of many cycles.
  const std::pair<const char*, const char*> ethanol[] = {
      {"ethanol", "0 1\n  6 -0.748 0.015 0.024\n  6 0.745 -0.030 -0.010\n  8 1.233 1.302 0.059\n"
                  "  1 -1.127 -1.009 -0.052\n  1 -1.106 0.585 -0.838\n  1 -1.099 0.490 0.947\n"
                  "  1 1.110 -0.590 0.858\n  1 1.101 -0.532 -0.917\n  1 2.192 1.258 0.036\n"}};
  const fs::path listFile = s.makeList("long_step", "OPT HF 3-21G GUESS=CORE NOSYMTRY SKIPPROP", ethanol);
  RunResult r;
  std::thread runner([&] { r = s.batchwell(listFile, {"-i", "-m", s.port}); });
  const fs::path work = s.list / "ethanol.qmol_Fld";
  bool killed = false, back = false;
  pid_t now = 0;
  for (int i = 0; i < 48000 && !back; ++i) {
    if (!killed && fs::exists(work / "progress")) killed = ::kill(s.monitor, SIGKILL) == 0;
    if (killed) {
      if (!fs::exists(work / "progress")) break;  // the step ended first
      findMonitorPID(now);
      back = now > 0 && now != s.monitor;
    }
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The watch removes the progress file when its step ends.
  const bool stillRunning = fs::exists(work / "progress");
  runner.join();
  EXPECT_TRUE(killed);
  EXPECT_TRUE(back && stillRunning) << "no monitor while the step ran";
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(readFile(listFile).find("Completed[status:0]"), std::string::npos) << readFile(listFile);
  findMonitorPID(now);
  if (now > 0 && now != s.monitor) ::kill(now, SIGTERM);
}
