// A list submitted as the application submits it: the set-up's keyword line in the molecule
// files, the list runner started by argument vector, the real monitor relaying to the
// application's transaction server, the list's end reloaded and announced.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>
#include <thread>
#include <vector>

#include "qv/calc/archprobe.h"
#include "qv/calc/job_reload.h"
#include "qv/calc/submission.h"
#include "qv/e2e/e2e.h"
#include "qv/jobs/monitor_discovery.h"
#include "qv/jobwin/xaction_server.h"
#include "qv/molfile/molfile.h"
#include "qv/posix/posix.h"

using qv::calc::ComposeQUORVELKeywordsLine;
using qv::calc::DefaultNewSetup;
using qv::calc::NewSetup;
using qv::calc::SetSetupText;
using qv::documents::MolDoc;

using namespace qv;
using namespace qv::e2e;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::jobs::findMonitorPID;
using qv::molfile::kSecRetCode;
using qv::molfile::sKeywordArray;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

namespace {

// Each body is a charge and multiplicity line followed by one line per atom: atomic number, then
// coordinates. The order matters, because the first test pairs shown[i] with kMolecules[i]. The
// number of entries matters too, because that test expects exactly 2 unloadMolecule transactions.
const std::pair<const char*, const char*> kMolecules[] = {
    {"water", "0 1\n  8 0.000000 0.000000 0.117790\n  1 0.000000 0.755453 -0.471161\n"
              "  1 0.000000 -0.755453 -0.471161\n"},
    {"hydrogen_fluoride", "0 1\n  9 0.000000 0.000000 0.000000\n  1 0.000000 0.000000 0.917000\n"},
};

// The set-up the dialog stores: an energy at HF/3-21G with a core guess and no properties.
std::string setupKeywords() {
  NewSetup s = DefaultNewSetup();
  SetSetupText(s.taskName, "Energy");
  SetSetupText(s.optionLine, "GUESS=CORE SKIPPROP");
  QVStringBuf* b = nullptr;
  ComposeQUORVELKeywordsLine(&s, &b);
  // The text is copied into a std::string while b still exists, since the next line disposes of
  // the buffer.
  std::string keys = GetQVStringBuffer(b);
  DisposeQVString(&b);
  return keys;
}

// Waits by running the event loop, because the server's socket is served on this thread and a
// plain sleep would leave its transactions undelivered. The 2 ms pause keeps the loop from
// spinning at full speed when there are no events.
template <class F>
bool spin(F done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Asked once more, so a condition met during the last pass counts even if the time limit ran out
  // in that pass.
  return done();
}

// One test's private surroundings. The constructor sets the runtime and preferences folders in
// this process's environment before anything is started, so child processes inherit them, and a
// later Site overwrites them. root is a member, so it outlives the destructor body, which stops
// the monitor first.
struct Site {
  TempDir root{"qv-submit"};
  fs::path runtime, prefs, list, support;
  std::string arch;
  Site() {
    runtime = root.path() / "rt";
    prefs = root.path() / "prefs";
    fs::create_directories(runtime);
    fs::create_directories(prefs);
    ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
    support = buildRoot() / "SharedSupport";
    calc::ArchChoice a;
    calc::RunArchProbe(support.string(), a);
    // The probe's choice when the build has that folder; else none, and the runners pick.
    arch = fs::is_directory(support / a.backEnd) ? a.backEnd : "";
  }
  ~Site() {
    pid_t monitor = 0;
    findMonitorPID(monitor);
    // Zero means no monitor was found. The check is needed because kill with pid 0 would signal
    // this test's whole process group.
    if (monitor > 0) {
      ::kill(monitor, SIGTERM);
      // Signal 0 delivers nothing and only asks whether the process exists. The wait is bounded at
      // 500 rounds of 10 ms, about 5 seconds, and gives the monitor time to go before the next
      // test looks for one.
      for (int i = 0; i < 500 && ::kill(monitor, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Lays out the list folder, so "L" gives root/L.qlst with Contents, an empty output block in
  // listoutput and one .qmol file per molecule. It returns the listoutput path that is submitted
  // and leaves the folder in the member list, which the tests use to find the molecule files.
  fs::path makeList(const std::string& name) {
    list = root.path() / (name + ".qlst");
    fs::create_directories(list / "Contents");
    writeFile(list / "listoutput", "BEGINOUTPUT\nENDOUTPUT\n");
    for (const auto& [mol, body] : kMolecules)
      writeFile(list / (std::string(mol) + ".qmol"), listMoleculeFile(setupKeywords(), mol, body));
    return list / "listoutput";
  }
};

// The molecules' return codes, as the list clean-up reads them back.
std::vector<calc::FinishedMolecule> finished(const fs::path& list) {
  std::vector<calc::FinishedMolecule> out;
  for (const auto& [mol, body] : kMolecules) {
    (void)body;
    calc::FinishedMolecule f{mol, 0, ""};
    FILE* file = std::fopen((list / (std::string(mol) + ".qmol")).c_str(), "rb");
    // A file that cannot be opened is left out, so the result may be shorter than kMolecules.
    if (file == nullptr) continue;
    sKeywordArray table;
    std::string text;
    // If the header or the section cannot be read, the defaults of this set-up are what gets
    // reported for the molecule.
    NewSetup s = DefaultNewSetup();
    // The header must be parsed first, because it fills the table by which the section is then
    // found.
    if (ParseHeaderRecordPOSIX(file, table) == 0 && MakeSectionBufPOSIX(file, table, kSecRetCode, text) == 0) {
      // Past the section's begin marker when the text carries it.
      const size_t nl = text.rfind("BEGIN", 0) == 0 ? text.find('\n') : std::string::npos;
      // For a text "BEGINX\n0", nl is 6 and reading starts at index 7. A text without the marker,
      // or with no newline after it, is passed whole.
      calc::GetJobRetCode(&s, nl == std::string::npos ? text.c_str() : text.c_str() + nl + 1);
    }
    std::fclose(file);
    f.returnCode = s.jobReturnCode;
    f.reason = s.jobReturnReason;
    out.push_back(f);
  }
  return out;
}

struct Received {
  std::vector<calc::Xaction> all;
  int count(calc::XactionVerb v) const {
    int n = 0;
    for (const calc::Xaction& x : all) n += x.verb == v;
    return n;
  }
};

}  // namespace

// Submits the same list twice: the first time both molecules run, the second time nothing is left
// to do. The steps depend on each other, since the second half needs the finished files and the
// removed job record of the first.
TEST(ListSubmit, ATwoMoleculeListStartsRunsAndReportsItsEnd) {
  Site s;
  const fs::path listFile = s.makeList("L");
  jobwin::XactionServer server;
  // Listening comes before the submission, which hands the server's port on.
  ASSERT_TRUE(server.listen());
  Received got;
  QObject::connect(&server, &jobwin::XactionServer::transactionReceived,
                   [&](const calc::Xaction& x) { got.all.push_back(x); });
  calc::JobRecList jobs;
  int doc = 0;
  std::vector<bool> marks;
  auto mark = [&](bool submitted) { marks.push_back(submitted); };

  // The molecules as the application shows them, opened before the job takes their files.
  std::vector<std::unique_ptr<MolDoc>> shown;
  for (const auto& [mol, body] : kMolecules) {
    (void)body;
    shown.push_back(std::make_unique<MolDoc>());
    ASSERT_EQ(OpenMolDoc(*shown.back(), (s.list / (std::string(mol) + ".qmol")).string()), 0);
    // No energies yet, so those found after the reload further down must come from the run.
    EXPECT_EQ(shown.back()->molecule()->energies, nullptr);
  }

  calc::SubmitOutcome o = calc::SubmitSavedList(jobs, s.support.string(), listFile.string(), "L", &doc, s.arch,
                                                server.port(), mark);
  ASSERT_EQ(o.error, 0) << o.alert;
  ASSERT_NE(o.record, nullptr);
  // The record holds the child's process id negated: a child 4321 is stored as -4321.
  EXPECT_LT(o.record->pid, 0);
  EXPECT_EQ(o.child, -o.record->pid);
  EXPECT_EQ(calc::SubmitWaitLogLine(o),
            "SubmitJob: wait finished (" + std::to_string(o.child) + "), raw status int from process was 0\n");
  EXPECT_EQ(marks, std::vector<bool>{true});
  EXPECT_EQ(calc::JobStatusMessage(*o.record).text.message, " List \"L\" has started.");

  ASSERT_TRUE(spin([&] { return got.count(calc::XactionVerb::unloadList) > 0; }, 120000))
      << "no list end; received " << got.all.size() << ", refused " << server.refused() << "\n"
      << readFile(listFile);
  // Checked as soon as the list's end is seen, so both molecules must have been announced by then.
  EXPECT_EQ(got.count(calc::XactionVerb::unloadMolecule), 2);
  const calc::Xaction* end = nullptr;
  for (const calc::Xaction& x : got.all)
    if (x.verb == calc::XactionVerb::unloadList) end = &x;
  // end cannot be null here, because the wait above succeeded only with an unloadList in got.
  EXPECT_EQ(end->submitter, static_cast<std::uint32_t>(::getpid()));
  calc::JobRec* rec = calc::ListEndRecord(jobs, end->path, end->status, end->pid, nullptr, nullptr);
  EXPECT_EQ(rec, o.record);  // the started list's own record
  EXPECT_EQ(rec->status, 0);
  EXPECT_EQ(calc::ComposeListEndMessage(rec->name, rec->status, finished(s.list)).message,
            "Analysis for job \"L\" has completed.");
  // Energies reloaded from the list equal direct runs of the same decks; the files are free again.
  for (const auto& [mol, body] : kMolecules) {
    SCOPED_TRACE(mol);
    const fs::path file = s.list / (std::string(mol) + ".qmol");
    EXPECT_NEAR(archiveEnergy(readFile(file)), directEnergy(setupKeywords(), mol, body), 1e-10);
    posix::ExclusiveOpen x = posix::openExclusive(file.string(), O_RDWR);
    EXPECT_GE(x.fd, 0);
    // Closed at once, so this probe does not hold the file when the reload below comes to it.
    if (x.fd >= 0) ::close(x.fd);
  }
  // The shown molecules reloaded: writable again, with the energies of the direct runs.
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto& [mol, body] = kMolecules[i];
    SCOPED_TRACE(mol);
    // Starts as submitted, so the writable state expected below must have been set by the reload.
    int state = calc::kDocStateSubmitted;
    calc::ReopenedFile held;
    ASSERT_EQ(calc::ReloadFinishedMolecule(shown[i], &state, held), 0);
    EXPECT_EQ(state, calc::kDocStateWritable);
    ASSERT_NE(shown[i]->molecule()->energies, nullptr);
    EXPECT_NEAR(shown[i]->molecule()->energies->energy, directEnergy(setupKeywords(), mol, body), 1e-10);
    EXPECT_EQ(calc::FinishedMoleculeOf(*shown[i]).returnCode, 0);
  }
  // o.record is the same pointer as rec and must not be used from here until o is assigned again.
  jobs.deleteJobRec(rec);

  // Submitted again, nothing is new.
  got.all.clear();
  // got was emptied first; otherwise the first run's unloadList would satisfy the wait below
  // immediately.
  o = calc::SubmitSavedList(jobs, s.support.string(), listFile.string(), "L", &doc, s.arch, server.port(), mark);
  ASSERT_EQ(o.error, 0) << o.alert;
  ASSERT_TRUE(spin([&] { return got.count(calc::XactionVerb::unloadList) > 0; }, 120000));
  for (const calc::Xaction& x : got.all)
    if (x.verb == calc::XactionVerb::unloadList) {
      calc::JobRec* again = calc::ListEndRecord(jobs, x.path, x.status, x.pid, nullptr, nullptr);
      EXPECT_EQ(calc::ComposeListEndMessage(again->name, again->status, finished(s.list)).message,
                "There were no new tasks to perform for job \"L\".");
    }
}

TEST(ListSubmit, ARunnerThatCannotStartIsAFailure) {
  Site s;
  const fs::path listFile = s.makeList("N");
  calc::JobRecList jobs;
  std::vector<bool> marks;
  // A support folder without the runner.
  const fs::path empty = s.root.path() / "NoSupport";
  fs::create_directories(empty);
  // Port 1 has no server of this test behind it; none is needed, since the runner is not there to
  // start.
  calc::SubmitOutcome o = calc::ExecBGJob(jobs, empty.string(), listFile.string(), "N", nullptr, s.arch, 1,
                                          [&](bool submitted) { marks.push_back(submitted); });
  EXPECT_NE(o.error, 0);
  EXPECT_EQ(o.alert, "Error " + std::to_string(o.error) + " occurred during the submittal request.");
  EXPECT_EQ(o.record, nullptr);
  EXPECT_EQ(jobs.head(), nullptr);
  // The documents are marked as submitted before the start is attempted, and the failure takes the
  // mark back.
  EXPECT_EQ(marks, (std::vector<bool>{true, false}));  // the documents are writable again
  // An unknown architecture is refused before anything starts.
  o = calc::SubmitSavedList(jobs, s.support.string(), listFile.string(), "N", nullptr, "UNKNOWN", 0,
                            [&](bool submitted) { marks.push_back(submitted); });
  EXPECT_NE(o.alert.find("can't determine which processor"), std::string::npos);
  // Still the two marks of the first call: this refusal comes before the documents are marked at
  // all.
  EXPECT_EQ(marks.size(), 2u);
  EXPECT_EQ(jobs.head(), nullptr);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Must exist before the tests run, since spin and the server depend on Qt's event loop. It is
  // built after InitGoogleTest, which removes its own flags from argv.
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
