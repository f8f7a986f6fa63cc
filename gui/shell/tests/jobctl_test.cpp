// Job control from the application's menus: the calculation dialogs on a list's molecules, the
// application's own events, the monitor link and a list submitted, run and reloaded.
#include <gtest/gtest.h>

#include <QTest>
#include <csignal>
#include <unistd.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "gui_test_main.h"
#include "qv/appcore/app_prefs.h"
#include "qv/calc/job_reload.h"
#include "qv/calc/xaction.h"
#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/e2e/e2e.h"
#include "qv/formats/propin.h"
#include "qv/jobs/monitor_client.h"
#include "qv/jobs/monitor_discovery.h"
#include "qv/jobwin/calc_dialog.h"
#include "qv/jobwin/job_status_window.h"
#include "qv/jobwin/output_window.h"
#include "qv/jobwin/reduced_calc_dialog.h"
#include "qv/molfile/workdir.h"
#include "qv/posix/posix.h"
#include "qv/prefs/prefs.h"
#include "qv/qtgui/controls.h"
#include "qv/qtgui/events.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/model_graphics.h"
#include "qv/shell/scene.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/windows.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/surfacegui/surface_pane.h"
#include "qv/surfaces/isobuild.h"
#include "qv/surfaces/requests.h"
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include "qv/viewer/glx.h"
#include "qv/viewer/widget.h"

using qv::appcore::GetMainPrefNum;
using qv::appcore::GetMainPrefString;

using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::fourCC;
using qv::molecule::kErrNotHandled;
using qv::molecule::kErrParam;
using qv::molecule::kReadOnlyInUse;

using namespace qv;
using namespace qv::shell;
using namespace guitest;
using qv::molfile::BundleMacMol;
using qv::jobs::ReadMonitorPortFile;
using qv::jobs::SendXactionToSocketNoWait;
using qv::jobs::findMonitorPID;
namespace fs = std::filesystem;

namespace {

class JobControl : public ::testing::Test {
 protected:
  qvtest::TempDir dir{"qv-jobctl"};
  std::string prefs, three, savedExec;
  void SetUp() override {
    prefs = dir / "prefs";
    fs::create_directories(prefs);
    fs::create_directories(dir.path() / "rt");
    ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
    ::setenv("QUORVEL_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    if (const char* e = std::getenv("QUOR_EXEC")) savedExec = e;
    qv::prefs::resetCache();
    three = dir / "three.qlst";
    packList(three);
    alerts().clear();
    ASSERT_EQ(InitializeApplication(), 0);
    useBuiltNameDatabase();
    ASSERT_EQ(DoAEOpenApplication(), 0);
    processEvents(20);
  }
  void TearDown() override {
    alerts().clear();
    ReleaseJobControl();
    while (!app().lists.empty()) {
      DocInfo* d = app().lists.back()->doc;
      DisposeDocument(&d);
    }
    delete app().palette;
    delete app().mainWindow;
    app() = AppState{};
    processEvents(10);
    stopMonitor();
    ReleaseCarbonAppTCPSocket();
    if (savedExec.empty()) ::unsetenv("QUOR_EXEC");
    else ::setenv("QUOR_EXEC", savedExec.c_str(), 1);
    ::unsetenv("QUORVEL_PREFS_DIR");
    ::unsetenv("QUORVEL_RUNTIME_DIR");
    qv::prefs::resetCache();
  }
  static void stopMonitor() {
    pid_t monitor = 0;
    findMonitorPID(monitor);
    if (monitor <= 0) return;
    ::kill(monitor, SIGTERM);
    for (int i = 0; i < 500 && ::kill(monitor, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Job programs from this build (or from a folder the test made).
  void useSupport(const std::string& folder) { ::setenv("QUOR_EXEC", (folder + "/").c_str(), 1); }
  ListEntry* openThree() {
    if (DoAEOpenDocuments({three}) != 0 || !app().current) return nullptr;
    return app().current;
  }
  int post(qtgui::QvEvent* e) { return HandleCustomQuorvelEvent(*std::unique_ptr<qtgui::QvEvent>(e)); }
};

// The list file of a package: the package's name without its extension.
std::string listFileFor(const std::string& package) {
  std::string stem = fs::path(package).filename().string();
  return package + "/" + stem.substr(0, stem.size() - 5);
}

// The "energy_kcal" number of a stored reference file, NaN without one.
double storedKcal(const std::string& path) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("\"energy_kcal\": (-?[0-9.eE+-]+)"))) return NAN;
  return std::strtod(m[1].str().c_str(), nullptr);
}

int named(ListEntry* e, const std::string& name) {
  for (int i = 0; i < e->list.count(); ++i)
    if (moleculeName(e->list.molecule(i)) == name) return i;
  return -1;
}

}  // namespace

TEST_F(JobControl, TheCalculationDialogsStoreIntoTheListsMolecules) {
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  setCurrentMolecule(e, 0);
  ASSERT_EQ(moleculeName(e->list.molecule(0)), "ammonia");
  // The full dialog: a refused doublet keeps it open; a cation doublet is stored.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
  auto* d = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  d->multiplicityField()->setText("DOUBLET");
  d->okButton()->click();
  EXPECT_TRUE(alerts().sawMessage("The multiplicity value [2] is not valid for \"ammonia\""));
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(e->list.anyChanged());
  d->chargeField()->setText("CATION");
  d->optionBox()->setText("GUESS=CORE");
  d->okButton()->click();
  processEvents(20);
  const documents::MolDoc& nh3 = *e->list.document(0);
  EXPECT_EQ(nh3.setup.charge, 1);
  EXPECT_EQ(nh3.setup.multiplicity, 2);
  EXPECT_NE(nh3.setup.keywords.find("GUESS=CORE"), std::string::npos) << nh3.setup.keywords;
  EXPECT_TRUE(e->list.changed(0));
  const int water = named(e, "water");
  ASSERT_GE(water, 0);
  EXPECT_FALSE(e->list.changed(water));  // not applied to all
  // The reduced dialog: Cancel changes nothing.
  const std::string keys = e->list.document(water)->setup.keywords;
  setCurrentMolecule(e, 2);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Kclc")), 0);
  auto* k = qobject_cast<jobwin::ReducedCalcDialog*>(CalcDialogWindow());
  ASSERT_NE(k, nullptr);
  k->chargeField()->setText("ANION");
  k->cancelButton()->click();
  processEvents(20);
  EXPECT_EQ(e->list.document(water)->setup.keywords, keys);
  EXPECT_EQ(e->list.document(water)->setup.charge, 0);
  EXPECT_EQ(e->list.document(water)->setup.multiplicity, 1);
}

// The printing boxes ask the properties step for what each names; they stay out of the job line
// and come back checked when the dialog opens again.
TEST_F(JobControl, ThePrintingBoxesReachThePropertyInput) {
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  setCurrentMolecule(e, 0);
  auto boxNamed = [](QWidget* d, const QString& text) -> QCheckBox* {
    for (QCheckBox* b : d->findChildren<QCheckBox*>())
      if (b->text() == text) return b;
    return nullptr;
  };
  const QString boxes[] = {"Orbitals && Energies", "Thermodynamics", "Vibrational Modes", "Atomic Charges"};
  struct Case {
    std::vector<int> checked;
    std::string propin;
  } cases[] = {
      {{1, 3}, "THERMO POP MULPOP"},
      {{0, 1, 2, 3}, "PRINTMO THERMO PRINTFREQ POP MULPOP"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
    auto* d = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 4; ++i) {
      QCheckBox* b = boxNamed(d, boxes[i]);
      ASSERT_NE(b, nullptr) << boxes[i].toStdString();
      b->setChecked(std::find(c.checked.begin(), c.checked.end(), i) != c.checked.end());
    }
    d->okButton()->click();
    processEvents(20);
    const documents::MolDoc& m = *e->list.document(0);
    std::string text;
    ASSERT_EQ(composePropin(m.molecule(), m.setup.propin, text), 0);
    EXPECT_EQ(text, c.propin);
    for (const char* w : {"PRINTMO", "THERMO", "PRINTFREQ", "POP"})
      EXPECT_EQ(m.setup.keywords.find(w), std::string::npos) << m.setup.keywords;
    // Opened again, the dialog shows what was asked.
    ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
    auto* again = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
    ASSERT_NE(again, nullptr);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(boxNamed(again, boxes[i])->isChecked(),
                std::find(c.checked.begin(), c.checked.end(), i) != c.checked.end())
          << boxes[i].toStdString() << " " << c.propin;
    again->reject();
    processEvents(10);
  }
}

// A molecule's job has ended: its file, as the job left it, becomes the list's molecule, shown
// at once, with the job's return code, and nothing is left to save.
TEST_F(JobControl, AFinishedMoleculeIsReadBackIntoItsList) {
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  const int water = named(e, "water");
  ASSERT_GE(water, 0);
  setCurrentMolecule(e, water);
  processEvents(20);
  const MoleculeRecord* before = e->list.molecule(water);
  ASSERT_EQ(app().mainWindow->scene()->currentModel(), before);
  // The job's file: a moved oxygen, its output and its return code.
  const std::string file = three + "/water.qmol";
  const std::string folder = dir / "job_Fld";
  fs::create_directories(folder);
  qvtest::writeFile(folder + "/input",
                    " SOPT HF 3-21G GUESS=CORE SKIPPROP\nwater\n0 1\n8 0.000000 0.000000 0.125000\n"
                    "1 0.000000 0.755453 -0.471161\n1 0.000000 -0.755453 -0.471161\nENDCART\n");
  qvtest::writeFile(folder + "/ret_code", "    3 0 163 qv_abinitio\nSCF did not converge\n");
  FILE* f = std::fopen(file.c_str(), "w+");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(BundleMacMol(f, folder.c_str(), false, true), 0);
  std::fclose(f);
  calc::Xaction x;
  x.verb = calc::XactionVerb::unloadMolecule;
  x.path = file;
  HandleXaction(x);
  processEvents(20);
  const MoleculeRecord* after = e->list.molecule(water);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(moleculeName(after), "water");
  EXPECT_DOUBLE_EQ(after->mainStructure->centers[0]->z, 0.125);
  EXPECT_EQ(app().mainWindow->scene()->currentModel(), after);
  const calc::FinishedMolecule done = calc::FinishedMoleculeOf(*e->list.document(water));
  EXPECT_EQ(done.returnCode, 3);
  EXPECT_EQ(done.reason, "SCF did not converge");
  EXPECT_FALSE(e->list.anyChanged());
  // A file no list shows changes nothing.
  x.path = dir / "elsewhere.qmol";
  HandleXaction(x);
  EXPECT_EQ(e->list.molecule(water), after);
}

TEST_F(JobControl, TheApplicationsOwnEvents) {
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  // Kinds this application does not handle, and missing parameters ('SPrp' without its molecule
  // and kind, 'DBht' without its counts).
  struct Case {
    std::uint32_t kind;
    int want;
  };
  const Case cases[] = {
      {kEvPropertyPane, kErrParam},      {kEvVibration, kErrNotHandled}, {fourCC("DBht"), kErrParam},
      {fourCC("zzzz"), kErrNotHandled},  {kEvBringToFront, kErrParam},   {kEvJobStatus, kErrParam},
      {kEvSubmitList, kErrParam},        {kEvDatabaseLoaded, kErrParam},
  };
  for (const Case& c : cases) EXPECT_EQ(post(new qtgui::QvEvent(c.kind)), c.want) << std::hex << c.kind;
  auto* front = new qtgui::QvEvent(kEvBringToFront);
  front->setParam(kParDummy, 1);
  EXPECT_EQ(post(front), 0);

  // 'JSup' while the status window is shown changes its message; no second window opens.
  calc::JobRec* a = JobRecords().NewJobRec(-1000001, listFileFor(three), "three", e->doc);
  calc::JobRec* b = JobRecords().NewJobRec(0, "/nowhere/other.qlst/other", "other", nullptr);
  auto status = [](calc::JobRec* r) {
    auto* ev = new qtgui::QvEvent(kEvJobStatus);
    ev->setParam(kParJobRecord, static_cast<std::int64_t>(JobRecordHandle(r)));
    return ev;
  };
  EXPECT_EQ(post(status(a)), 0);
  auto* w = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->message().toStdString(), " List \"three\" has started.");
  EXPECT_EQ(post(status(b)), 0);
  EXPECT_EQ(JobStatusWindowShown(), w);
  EXPECT_EQ(w->message().toStdString(), "Job \"other\" has completed.");
  EXPECT_EQ(JobRecords().findJobRecForPID(0), nullptr);  // announced and deleted
  // A record gone since the event was posted finds nothing.
  qtgui::QvEvent* late = status(a);
  JobRecords().deleteJobRec(a);
  EXPECT_EQ(post(late), 0);
  EXPECT_EQ(w->message().toStdString(), "Job \"other\" has completed.");

  // The name database's loader: the path is kept and bit 0 of the nag flags cleared.
  qv::shell::app().workspace.settings().mainPreferences.alertNagFlags = 5;
  std::string db = "/data/names.db";
  auto* loaded = new qtgui::QvEvent(kEvDatabaseLoaded);
  const std::uint64_t h = qtgui::registerHandle(&db, kTagText);
  loaded->setParam(kParDatabase, static_cast<std::int64_t>(h));
  EXPECT_EQ(post(loaded), 0);
  qtgui::releaseHandle(h);
  qv::prefs::resetCache();
  EXPECT_EQ(GetMainPrefString(nullptr, "StdNamesDatabasePath"), "/data/names.db");
  std::int32_t nag = 0;
  GetMainPrefNum(nag, "AlertNagFlags");
  EXPECT_EQ(nag, 4);
}

// A runner that cannot start: the alert with its code, no record, the list writable, the mode kept.
TEST_F(JobControl, ARunnerThatCannotStartIsReportedAndMarksNothing) {
  // A folder with the monitor but no list runner.
  const fs::path support = dir / "support";
  fs::create_directories(support);
  fs::create_symlink(fs::path(QV_SUPPORT_DIR) / "QuorvelJobMonitor", support / "QuorvelJobMonitor");
  useSupport(support);
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  switchMainMode(fourCC("Dist"));
  auto* ev = new qtgui::QvEvent(kEvSubmitList);
  ev->setParam(kParList, static_cast<std::int64_t>(ListHandle(e)));
  const int st = post(ev);
  EXPECT_NE(st, 0);
  ASSERT_FALSE(alerts().shown.empty());
  EXPECT_EQ(alerts().shown.back().message, "Error " + std::to_string(st) + " occurred during the submittal request.");
  EXPECT_EQ(JobRecords().head(), nullptr);
  EXPECT_EQ(e->doc->readOnlyFlags, 0u);
  EXPECT_EQ(app().mode, fourCC("Dist"));
  EXPECT_EQ(JobStatusWindowShown(), nullptr);
}

// A list whose files a job holds: the dialog stores nothing into it and it is not submitted again.
TEST_F(JobControl, AListHeldByAJobIsNeitherChangedNorSubmittedAgain) {
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  e->doc->readOnlyFlags |= kReadOnlyInUse;
  const std::string keys = e->list.document(0)->setup.keywords;
  setCurrentMolecule(e, 0);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
  auto* d = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->okButton()->isEnabled());
  d->optionBox()->setText("MAXCYCLE=3");
  d->submitButton()->click();
  processEvents(50);
  EXPECT_EQ(e->list.document(0)->setup.keywords, keys);
  EXPECT_FALSE(e->list.anyChanged());
  ASSERT_FALSE(alerts().shown.empty());
  EXPECT_EQ(alerts().shown.back().explanation,
            "The document is in use by a running job; try again when the job has ended.");
  EXPECT_EQ(JobRecords().head(), nullptr);
}

// Registered at the monitor, the application opens the lists the runners announce for it.
TEST_F(JobControl, TheMonitorRelaysAListToOpenToThisApplicationOnly) {
  useSupport(QV_SUPPORT_DIR);
  ASSERT_EQ(EstablishFEMonitorConnection(), 0);
  pid_t monitor = 0;
  findMonitorPID(monitor);
  ASSERT_GT(monitor, 0);
  int port = 0;
  ASSERT_EQ(ReadMonitorPortFile(monitor, port), 0);
  const std::string listFile = listFileFor(three);
  auto send = [&](pid_t pid) {
    char head[16];
    std::snprintf(head, sizeof head, "%08x|", static_cast<unsigned>(pid));
    const std::string payload = head + listFile + "\n";
    return SendXactionToSocketNoWait("127.0.0.1", std::to_string(port).c_str(), "OPNLST", payload.c_str(),
                                     static_cast<int64_t>(payload.size()));
  };
  ASSERT_EQ(send(::getpid() + 1), 0);  // another application's
  ASSERT_EQ(send(::getpid()), 0);
  ASSERT_TRUE(spin([] { return !app().lists.empty(); }, 10000));
  processEvents(200);
  ASSERT_EQ(app().lists.size(), 1u);
  EXPECT_EQ(app().current->list.count(), 3);
}

// Set up in the dialog, submitted, run by the real runners and back ends, reloaded.
TEST_F(JobControl, AListSubmittedFromTheDialogRunsAndComesBack) {
  useSupport(QV_SUPPORT_DIR);
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  // The user looks at the middle molecule while the list runs.
  setCurrentMolecule(e, 1);
  const std::string looked = moleculeName(e->list.molecule(1));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
  auto* d = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
  ASSERT_NE(d, nullptr);
  d->optionBox()->setText("GUESS=CORE SKIPPROP");
  QCheckBox* all = nullptr;
  for (QCheckBox* c : d->findChildren<QCheckBox*>())
    if (c->text() == "Apply Globally") all = c;
  ASSERT_NE(all, nullptr);
  all->setChecked(true);
  d->submitButton()->click();
  // Submitted: the list is saved, the runner started, the start announced.
  ASSERT_TRUE(spin([] { return JobStatusWindowShown() != nullptr; }, 20000)) << alerts().shown.size();
  auto* w = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
  EXPECT_EQ(w->message().toStdString(), " List \"three\" has started.");
  EXPECT_FALSE(e->list.anyChanged());
  EXPECT_NE(e->doc->readOnlyFlags & kReadOnlyInUse, 0u);
  EXPECT_FALSE(app().mainWindow->action(fourCC("Subm"))->isEnabled());
  ASSERT_TRUE(spin([&] { return !w->message().endsWith("has started."); }, 120000)) << w->message().toStdString();
  EXPECT_EQ(w->message().toStdString(), "Analysis for job \"three\" has completed.");
  EXPECT_EQ(e->doc->readOnlyFlags, 0u);
  EXPECT_EQ(JobRecords().head(), nullptr);
  // It is still the one shown and current, read back with its results.
  processEvents(20);
  EXPECT_EQ(e->list.current(), 1);
  EXPECT_EQ(moleculeName(e->list.molecule(e->list.current())), looked);
  EXPECT_EQ(app().mainWindow->scene()->currentModel(), e->list.molecule(1));
  EXPECT_EQ(currentMolecule(), e->list.molecule(1));
  // Nor does it move when another document is opened and closed afterwards.
  ASSERT_EQ(DoAEOpenDocuments({std::string(QV_SHELL_DATA) + "/caffeine.mol"}), 0);
  alerts().answers = {"Don't Save"};
  ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
  processEvents(20);
  EXPECT_EQ(app().current, e);
  EXPECT_EQ(e->list.current(), 1);
  EXPECT_EQ(currentMolecule(), e->list.molecule(1));
  for (int i = 0; i < e->list.count(); ++i) {
    const std::string& keys = e->list.document(i)->setup.keywords;
    EXPECT_NE(keys.find("GUESS=CORE SKIPPROP"), std::string::npos) << moleculeName(e->list.molecule(i)) << ": " << keys;
    // The molecule read back holds what its job left: an energy.
    EXPECT_NE(e->list.molecule(i)->energies, nullptr) << moleculeName(e->list.molecule(i));
  }
  // The dialogs' command-list check sees what the job left: nothing is left to do.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
  auto* again = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
  ASSERT_NE(again, nullptr);
  again->printInstructions();
  again->reject();
  const std::string console = qvtest::readFile(dir.path() / "rt" / "QuorvelConsole.txt");
  EXPECT_NE(console.find("# old Keys: 'SOPT HF 3-21G GUESS=CORE SKIPPROP'"), std::string::npos) << console;
  EXPECT_NE(console.find("# Molecule Mode: 'Completed' [0]"), std::string::npos) << console;
  // The output window shows the reloaded molecule's output and the list's; the monitor opens.
  w->accept();
  setCurrentMolecule(e, 2);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Outp")), 0);
  auto* out = qobject_cast<jobwin::OutputWindow*>(OutputWindowShown());
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->text().contains("End-   molecule \"water\"")) << out->text().toStdString();
  out->setChoice(jobwin::OutputChoice::list);
  EXPECT_TRUE(out->text().contains("Start- list \"three.qlst\"")) << out->text().toStdString();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Jmon")), 0);
  EXPECT_TRUE(MonitorWindowShown() && MonitorWindowShown()->isVisible());
  // Nothing new to do the second time.
  processEvents(20);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Subm")), 0);
  ASSERT_TRUE(spin([] {
    auto* s = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
    return s && !s->message().endsWith("has started.");
  }, 120000)) << alerts().shown.size() << " alerts";
  EXPECT_EQ(qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown())->message().toStdString(),
            "There were no new tasks to perform for job \"three\".");
}

// Two instances of the application run by one user share the job folder and the monitor: the
// other one, registered later, hears the job's news first, yet the job stays this instance's. It
// is reloaded and announced here, and the other instance neither reloads nor announces it.
TEST_F(JobControl, TwoInstancesEachHearOfTheJobsTheySubmitted) {
  useSupport(QV_SUPPORT_DIR);
  const std::string log = dir / "other.log";
  ASSERT_TRUE(qv::prefs::setValue(qv::prefs::kSuiteDomain, "FEXactionDebug", qv::prefs::Value(log)));
  ASSERT_TRUE(qv::prefs::synchronize(qv::prefs::kSuiteDomain));
  // The other instance starts first: it starts the monitor this one then registers with.
  stopMonitor();
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  other.setProcessEnvironment(env);
  other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  other.start(QV_QUORVELFE, {});
  ASSERT_TRUE(other.waitForStarted(20000));
  const bool registered = spin([&] { return qvtest::readFile(log).find("EstablishMonitorConnection: status 0") != std::string::npos; }, 60000);
  qv::prefs::setValue(qv::prefs::kSuiteDomain, "FEXactionDebug", std::nullopt);
  qv::prefs::synchronize(qv::prefs::kSuiteDomain);
  if (!registered) {
    other.kill();
    other.waitForFinished(10000);
    FAIL() << "the other instance did not register: " << qvtest::readFile(log);
  }
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  for (int i = 0; i < e->list.count(); ++i) {
    e->list.document(i)->setup.keywords = " SOPT HF STO-3G GUESS=CORE SKIPPROP";
    e->list.markChanged(i);
  }
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Subm")), 0);
  ASSERT_TRUE(spin([] { return JobStatusWindowShown() != nullptr; }, 20000)) << alerts().shown.size();
  auto* w = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
  const bool ended = spin([&] { return !w->message().endsWith("has started."); }, 120000);
  processEvents(200);
  const std::string otherLog = qvtest::readFile(log);
  const bool otherRuns = other.state() == QProcess::Running;
  other.kill();
  other.waitForFinished(10000);
  ASSERT_TRUE(otherRuns) << other.exitCode() << "\n" << otherLog;
  ASSERT_TRUE(ended) << w->message().toStdString() << "\n" << otherLog;
  EXPECT_EQ(w->message().toStdString(), "Analysis for job \"three\" has completed.");
  EXPECT_EQ(e->doc->readOnlyFlags, 0u);
  EXPECT_EQ(JobRecords().head(), nullptr);
  for (int i = 0; i < e->list.count(); ++i)
    EXPECT_NE(e->list.molecule(i)->energies, nullptr) << moleculeName(e->list.molecule(i));
  // The other instance was told (the monitor tells every registered application) but kept out.
  EXPECT_NE(otherLog.find("PX: xaction is:\nUNLLST"), std::string::npos) << otherLog;
  EXPECT_EQ(otherLog.find("BGListEnd"), std::string::npos) << otherLog;
}

// A picture of a window into QV_SHELL_SHOTS, when it names a folder (pictures to look at, not
// compared).
void shoot(QWidget* w, const char* name) {
  const char* shots = std::getenv("QV_SHELL_SHOTS");
  if (!shots || !w) return;
  processEvents(30);
  QImage picture = w == app().mainWindow ? app().mainWindow->grab().toImage() : w->grab().toImage();
  if (w == app().mainWindow) {
    // The view's own pixels: a grab of the window leaves the GL view blank.
    const QImage view = app().mainWindow->view()->grabFramebuffer();
    QPainter p(&picture);
    p.drawImage(app().mainWindow->view()->mapTo(app().mainWindow, QPoint(0, 0)), view);
  }
  picture.save(QString::fromStdString(std::string(shots) + "/" + name + ".png"));
}

// A finished job's results where the user looks for them: the list's sheet columns, the property
// palette's molecule pane and the status bar's energy text. Against psi4 1.3.2 on the same water
// (tests/reference/shell/water_results.txt, HF/3-21G): -75.5853294059 hartree, 2.441096 debye,
// Mulliken charge of O -0.726666; its thermochemistry against psi4's in water_thermo.txt.
TEST_F(JobControl, AFinishedJobsResultsReachTheSheetThePaletteAndTheStatusBar) {
  useSupport(QV_SUPPORT_DIR);
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  const int water = named(e, "water");
  ASSERT_GE(water, 0);
  e->list.document(water)->setup.keywords = "SOPT HF 3-21G GUESS=CORE FREQ";
  e->list.markChanged(water);
  e->list.docs().sheet.columnTitles = {{"E", "=@energy"},
                                       {"Dipole", "=@dipole"},
                                       {"qO", "=@mulliken(O1)"},
                                       {"ZPE", "=@zeropoint"}};
  setCurrentMolecule(e, water);
  ASSERT_EQ(ShowSpreadsheet(), 0);
  ASSERT_EQ(ShowProperties(), 0);
  processEvents(30);
  SheetWindow* sheet = spreadsheetOf(e->list.record());
  ASSERT_NE(sheet, nullptr);
  const int row = water + 1;
  EXPECT_EQ(sheet->cellText(row, 1), "Pending");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Subm")), 0);
  ASSERT_TRUE(spin([] {
    auto* s = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
    return s && !s->message().endsWith("has started.");
  }, 120000)) << alerts().shown.size() << " alerts";
  processEvents(50);
  setCurrentMolecule(e, water);
  processEvents(50);
  sheet = spreadsheetOf(e->list.record());
  ASSERT_NE(sheet, nullptr);
  auto number = [&](int col) {
    const std::string t = sheet->cellText(row, col);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end && end != t.c_str() ? v : std::nan(t.c_str());
  };
  EXPECT_NEAR(number(1), -75.5853294059, 2e-6) << sheet->cellText(row, 1);
  EXPECT_NEAR(number(2), 2.441096, 2e-3) << sheet->cellText(row, 2);
  EXPECT_NEAR(number(3), -0.726666, 2e-3) << sheet->cellText(row, 3);
  EXPECT_GT(number(4), 0.0) << sheet->cellText(row, 4);
  // The palette follows the molecule read back: its energy and dipole.
  QWidget* palette = spreadsheet::propPaletteRecord().window;
  ASSERT_NE(palette, nullptr);
  const std::string energy = qtgui::controlById<QLabel>(palette, 502)->text().toStdString();
  EXPECT_EQ(energy.rfind("-75.5853", 0), 0u) << energy;
  EXPECT_EQ(qtgui::controlById<QLabel>(palette, 514)->text().toStdString(), "2.44 debyes");
  // The status bar's energy text holds the same energy, shown with its caption inside the bar.
  auto* energyText = qtgui::controlById<QLabel>(app().mainWindow, 1129 + 13);
  auto* energyCaption = qtgui::controlById<QLabel>(app().mainWindow, 1129 + 22);
  const std::string status = energyText->text().toStdString();
  EXPECT_EQ(status.rfind("-75.5853", 0), 0u) << status;
  EXPECT_TRUE(energyText->isVisible());
  EXPECT_TRUE(energyCaption->isVisible());
  EXPECT_EQ(energyCaption->text().toStdString(), "Energy:");
  const QRect bar = energyText->parentWidget()->rect();
  EXPECT_TRUE(bar.contains(energyText->geometry())) << energyText->geometry().x() << " " << energyText->geometry().width();
  EXPECT_GE(energyText->width(), energyText->fontMetrics().horizontalAdvance(energyText->text()));
  EXPECT_FALSE(energyText->geometry().intersects(energyCaption->geometry()));
  EXPECT_FALSE(energyText->geometry().intersects(qtgui::controlById<QWidget>(app().mainWindow, 1129 + 34)->geometry()));
  // The molecule pane shows the frequency job's thermochemistry at 298.15 K: psi4's on the same
  // water (tests/reference/shell/water_thermo.txt, C2v's symmetry number 2). The back end's
  // rotational entropy is 0.10 cal/(mol K) below psi4's (its own constants; translational and
  // vibrational entropy agree), which the entropy and the free energy carry.
  auto* thermo = qtgui::controlById<QGroupBox>(palette, 530);
  ASSERT_NE(thermo, nullptr);
  EXPECT_TRUE(thermo->isVisible());
  EXPECT_EQ(thermo->title().toStdString(), "Thermochemistry (298.15 K)");
  struct Row {
    int id;
    double psi4, within;
    const char* unit;
  } rows[] = {{532, 14.0317, 0.02, " kcal/mol"}, {534, 16.4024, 0.02, " kcal/mol"},
              {536, 45.1661, 0.15, " cal/(mol K)"}, {538, 2.9361, 0.05, " kcal/mol"}};
  for (const Row& r : rows) {
    const std::string t = qtgui::controlById<QLabel>(palette, r.id)->text().toStdString();
    SCOPED_TRACE(t);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    EXPECT_NEAR(v, r.psi4, r.within);
    EXPECT_EQ(std::string(end), r.unit);
  }
  shoot(palette, "results_water_molecule_pane");
  shoot(app().mainWindow, "results_water_status_bar");
}

// A molecule read from a file of another program has no job record of ours: the dialog commits its
// set-up all the same (the failed read of such a record refused every commit, without a word).
TEST_F(JobControl, TheDialogCommitsTheSetUpOfMoleculesReadFromOtherFormats) {
  const std::string data = QV_SHELL_DATA;
  for (const char* file : {"five_drugs.sdf", "peptide.pdb", "caffeine.mol2", "caffeine.xyz"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(DoAEOpenDocuments({data + "/" + file}), 0);
    ListEntry* e = app().current;
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
    QPointer<jobwin::CalcDialog> d = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
    ASSERT_NE(d, nullptr);
    const int mm = d->familyPopup()->findText("Molecular Mechanics");
    ASSERT_GE(mm, 0);
    d->familyPopup()->setCurrentIndex(mm);
    Q_EMIT d->familyPopup()->activated(mm);
    d->okButton()->click();
    processEvents(20);
    EXPECT_TRUE(!d || !d->isVisible());
    EXPECT_NE(e->list.document(e->list.current())->setup.keywords.find("MMFF"), std::string::npos)
        << e->list.document(e->list.current())->setup.keywords;
    EXPECT_TRUE(alerts().shown.empty()) << alerts().shown.front().message;
    alerts().answers = {"Don't Save"};
    ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
    alerts().clear();
  }
}

// A chemist's day, scripted: files of two kinds in from the command line, caffeine minimised with
// MMFF from the dialog (the acceptance set's RDKit reference, tests/acceptance/default_jobs/
// reference/rdkit/caffeine.mmff.json, reached from the same geometry), a water optimisation set
// up in the dialog with Atomic Charges and Thermodynamics, its energy in the sheet (psi4 1.3.2,
// HF/3-21G optimised, tests/reference/shell/water_results.txt) and its charges as labels, the list
// saved, closed and opened again by a double-click in the Open dialog, the documents switched from
// the Window menu. Pictures of the steps go to QV_SHELL_SHOTS when it names a folder.
TEST_F(JobControl, AChemistsDayFromFilesToResultsAndBack) {
  useSupport(QV_SUPPORT_DIR);
  const std::string data = QV_SHELL_DATA;
  ASSERT_EQ(DoAEOpenDocuments({data + "/five_drugs.sdf", data + "/peptide.pdb"}), 0);
  ASSERT_EQ(app().lists.size(), 2u);
  EXPECT_EQ(app().lists[0]->list.count(), 5);
  EXPECT_GT(app().lists[1]->list.molecule(0)->mainStructure->centerCount, 40);
  shoot(app().mainWindow, "day_1_peptide");
  // Caffeine, the first of the five drugs, minimised with MMFF for the whole list (Apply Globally).
  // The list was read from an SD file: Submit first saves it as a package, asking where.
  ListEntry* drugs = app().lists[0].get();
  SwitchToList(drugs);
  setCurrentMolecule(drugs, 0);
  ASSERT_EQ(moleculeName(drugs->list.molecule(0)), "caffeine");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
  auto* mm = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
  ASSERT_NE(mm, nullptr);
  for (auto [box, item] : {std::pair{mm->taskPopup(), "Equilibrium Geometry"},
                           {mm->familyPopup(), "Molecular Mechanics"},
                           {mm->methodPopup(), "MMFF"}}) {
    const int i = box->findText(item);
    ASSERT_GE(i, 0) << item;
    box->setCurrentIndex(i);
    Q_EMIT box->activated(i);
  }
  for (QCheckBox* b : mm->findChildren<QCheckBox*>())
    if (b->text() == "Apply Globally") b->setChecked(true);
  QTimer saveAs;
  saveAs.setInterval(20);
  int asked = 0;
  QObject::connect(&saveAs, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      ++asked;
      d->setDirectory(QString::fromStdString(dir.path().string()));
      if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->setText("five_drugs.qlst");
      QMetaObject::invokeMethod(d, "accept");
    }
  });
  saveAs.start();
  mm->submitButton()->click();
  ASSERT_TRUE(spin([] { return JobStatusWindowShown() != nullptr; }, 20000))
      << alerts().shown.size() << " alerts, asked " << asked << ", " << drugs->list.packagePath();
  saveAs.stop();
  EXPECT_EQ(asked, 1);
  auto* mmStatus = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
  ASSERT_TRUE(spin([&] { return !mmStatus->message().endsWith("has started."); }, 120000));
  EXPECT_EQ(mmStatus->message().toStdString(), "Analysis for job \"five_drugs\" has completed.");
  mmStatus->accept();
  const MoleculeRecord* caffeine = drugs->list.molecule(0);
  ASSERT_EQ(moleculeName(caffeine), "caffeine");
  ASSERT_NE(caffeine->energies, nullptr);
  const double rdkit = storedKcal(std::string(QV_ACCEPTANCE_DIR) + "/reference/rdkit/caffeine.mmff.json");
  ASSERT_FALSE(std::isnan(rdkit));
  // The archive reader keeps mechanics energies in hartrees by its own factor; back in kcal/mol.
  EXPECT_NEAR(caffeine->energies->energy / 0.0015936001, rdkit, 1e-3);
  shoot(app().mainWindow, "day_1b_caffeine_mmff");
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  const int water = named(e, "water");
  ASSERT_GE(water, 0);
  setCurrentMolecule(e, water);
  e->list.document(water)->setup.keywords = "OPT HF 3-21G GUESS=CORE";
  e->list.markChanged(water);
  e->list.docs().sheet.columnTitles = {{"E (au)", "=@energy"}, {"q O", "=@mulliken(O1)"}};
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
  auto* d = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
  ASSERT_NE(d, nullptr);
  for (QCheckBox* b : d->findChildren<QCheckBox*>())
    if (b->text() == "Atomic Charges" || b->text() == "Thermodynamics") b->setChecked(true);
  d->submitButton()->click();
  ASSERT_TRUE(spin([] { return JobStatusWindowShown() != nullptr; }, 20000)) << alerts().shown.size();
  auto* status = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
  ASSERT_TRUE(spin([&] { return !status->message().endsWith("has started."); }, 120000));
  EXPECT_EQ(status->message().toStdString(), "Analysis for job \"three\" has completed.");
  status->accept();
  setCurrentMolecule(e, water);
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(50);
  SheetWindow* sheet = spreadsheetOf(e->list.record());
  ASSERT_NE(sheet, nullptr);
  EXPECT_NEAR(std::strtod(sheet->cellText(water + 1, 1).c_str(), nullptr), -75.5859597430, 1e-5)
      << sheet->cellText(water + 1, 1);
  const double qO = std::strtod(sheet->cellText(water + 1, 2).c_str(), nullptr);
  EXPECT_LT(qO, -0.6) << sheet->cellText(water + 1, 2);
  shoot(sheet, "day_2_sheet");
  // The charges as the atoms' labels: the oxygen's Mulliken charge, as the sheet shows it.
  MoleculeRecord* m = e->list.molecule(water);
  m->labelKind = 5;
  std::string label;
  ASSERT_TRUE(viewer::labelTextFor(m->mainStructure->centers[0], 5, label));
  EXPECT_NEAR(std::strtod(label.c_str(), nullptr), qO, 0.006) << label;
  ASSERT_EQ(QuorvelCommandHandler(fourCC("sLab")), 0);
  app().mainWindow->refresh();
  ASSERT_EQ(ShowProperties(), 0);
  shoot(app().mainWindow, "day_3_water_charges");
  // Saved, closed, opened again.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("save")), 0);
  processEvents(30);
  EXPECT_FALSE(e->list.anyChanged());
  alerts().answers = {"Don't Save"};
  ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
  processEvents(30);
  ASSERT_EQ(app().lists.size(), 2u);
  // Opened again as a user does it: a double-click on the package in the Open dialog's list.
  ASSERT_TRUE(doubleClickInFileDialog(three, [] { QuorvelCommandHandler(fourCC("open")); }));
  for (int wait = 0; wait < 100 && app().lists.size() < 3; ++wait) processEvents(20);
  ASSERT_EQ(app().lists.size(), 3u);
  e = app().current;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->list.packagePath(), three);
  const int again = named(e, "water");
  ASSERT_GE(again, 0);
  ASSERT_NE(e->list.molecule(again)->energies, nullptr);
  EXPECT_NEAR(e->list.molecule(again)->energies->energy, -75.5859597430, 1e-5);
  // The Window menu names the three documents and switches between them.
  QMenu* window = nullptr;
  for (QAction* a : app().mainWindow->menuBar()->actions())
    if (a->text() == "Window") window = a->menu();
  ASSERT_NE(window, nullptr);
  QMetaObject::invokeMethod(window, "aboutToShow");
  std::map<std::string, QAction*> docs;
  for (QAction* a : window->actions())
    if (a->property("qvDocument").isValid() && !a->isSeparator()) docs[a->text().toStdString()] = a;
  ASSERT_EQ(docs.size(), 3u);
  ASSERT_TRUE(docs.count("five_drugs.qlst"));
  docs["five_drugs.qlst"]->trigger();
  processEvents(30);
  EXPECT_EQ(app().current, app().lists[0].get());
  shoot(app().mainWindow, "day_4_five_drugs");
}

// A molecule whose method no installed back end runs: the one failure is named with its reason.
TEST_F(JobControl, TheOneFailedMoleculeOfAListIsNamedWithItsReason) {
  useSupport(QV_SUPPORT_DIR);
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  const int water = named(e, "water");
  ASSERT_GE(water, 0);
  e->list.document(water)->setup.keywords = "SP CCD 6-31G*";
  e->list.markChanged(water);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Subm")), 0);
  ASSERT_TRUE(spin([] {
    auto* s = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
    return s && !s->message().endsWith("has started.");
  }, 120000)) << alerts().shown.size() << " alerts";
  auto* w = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
  // The engine of the correlated methods answers that this one is not installed.
  EXPECT_EQ(w->message().toStdString(),
            "Job \"water\" terminated with \"CCD is not available in this installation\".");
  EXPECT_EQ(w->detail().toStdString(), "Display the output window for details.");
  EXPECT_EQ(e->doc->readOnlyFlags, 0u);
}

// A density functional typed in the dialog's Options field with a basis: the molecule runs on the
// kelvo engine (psi4) and comes back with psi4's energy (tests/reference/engines, water B3LYP/6-31G*).
TEST_F(JobControl, ATypedDensityFunctionalRunsOnTheKelvoEngineAndComesBack) {
  if (::access("/usr/bin/psi4", X_OK) != 0) GTEST_SKIP() << "psi4 is not installed (Debian package psi4)";
  useSupport(QV_SUPPORT_DIR);
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  const int water = named(e, "water");
  ASSERT_GE(water, 0);
  setCurrentMolecule(e, water);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
  auto* d = qobject_cast<jobwin::CalcDialog*>(CalcDialogWindow());
  ASSERT_NE(d, nullptr);
  d->optionBox()->clear();
  QTest::keyClicks(d->optionBox(), "SOPT B3LYP 6-31G* SKIPPROP");
  QTest::keyClick(d->optionBox(), Qt::Key_Enter);
  d->submitButton()->click();
  ASSERT_TRUE(spin([] { return JobStatusWindowShown() != nullptr; }, 20000)) << alerts().shown.size();
  auto* w = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
  ASSERT_TRUE(spin([&] { return !w->message().endsWith("has started."); }, 120000)) << w->message().toStdString();
  const std::string& keys = e->list.document(water)->setup.keywords;
  EXPECT_EQ(keys.rfind("SOPT B3LYP 6-31G*", 0), 0u) << keys;
  ASSERT_NE(e->list.molecule(water)->energies, nullptr) << w->message().toStdString();
  EXPECT_NEAR(e->list.molecule(water)->energies->energy, -76.4087402373, 1e-7);
}

// The job windows as they first show, against stored pictures.
TEST_F(JobControl, TheJobWindowsLookAsStored) {
  ListEntry* e = openThree();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Calc")), 0);
  processEvents(50);
  EXPECT_TRUE(matchesScreen(CalcDialogWindow()->grab().toImage(), "calc_dialog"));
  CalcDialogWindow()->reject();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Kclc")), 0);
  processEvents(50);
  EXPECT_TRUE(matchesScreen(CalcDialogWindow()->grab().toImage(), "reduced_calc_dialog"));
  CalcDialogWindow()->reject();
  calc::JobRec* rec = JobRecords().NewJobRec(-1000001, listFileFor(three), "three", e->doc);
  auto* ev = new qtgui::QvEvent(kEvJobStatus);
  ev->setParam(kParJobRecord, static_cast<std::int64_t>(JobRecordHandle(rec)));
  ASSERT_EQ(post(ev), 0);
  processEvents(50);
  ASSERT_NE(JobStatusWindowShown(), nullptr);
  EXPECT_TRUE(matchesScreen(JobStatusWindowShown()->grab().toImage(), "job_status_started"));
  JobStatusWindowShown()->accept();
  // The output window of the list's current molecule, which has no output yet.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Outp")), 0);
  processEvents(50);
  ASSERT_NE(OutputWindowShown(), nullptr);
  EXPECT_TRUE(matchesScreen(OutputWindowShown()->grab().toImage(), "output_window_empty"));
}

// A molecule opened from its own file is first saved as a list of native molecule files (the
// save dialog asks where), then runs; its one failure is named.
TEST_F(JobControl, AMoleculeFromItsOwnFileIsSavedAsAListThenSubmitted) {
  useSupport(QV_SUPPORT_DIR);
  const std::string dft = dir / "dft.qmol";
  packMolecule(dft, " SOPT CCD 6-31G* GUESS=CORE SKIPPROP\ndft\n0 1\n8 0.000000 0.000000 0.117790\n"
                    "1 0.000000 0.755453 -0.471161\n1 0.000000 -0.755453 -0.471161\nENDCART\n");
  ASSERT_EQ(DoAEOpenDocuments({dft}), 0);
  // A quit in an earlier test of this process told every event loop to end, so the save dialog's
  // own loop would end at once; one short turn of the main loop clears that.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QApplication::exec();
  const std::string target = dir / "dft.qlst";
  QTimer answer;
  answer.setInterval(20);
  int asked = 0;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
        ++asked;
        // The dialog's own name field: selectFile may apply after the accept.
        d->setDirectory(QString::fromStdString(dir.path().string()));
        if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->setText("dft.qlst");
        QMetaObject::invokeMethod(d, "accept");
      }
  });
  answer.start();
  const int submitted = QuorvelCommandHandler(fourCC("Subm"));
  answer.stop();
  ASSERT_EQ(submitted, 0) << asked << " " << (alerts().shown.empty() ? "" : alerts().shown.back().message);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::exists(target + "/dft.qmol"));
  ASSERT_TRUE(spin([] {
    auto* s = qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown());
    return s && !s->message().endsWith("has started.");
  }, 120000)) << alerts().shown.size() << " alerts";
  EXPECT_EQ(qobject_cast<jobwin::JobStatusWindow*>(JobStatusWindowShown())->message().toStdString(),
            "Job \"dft\" terminated with \"CCD is not available in this installation\".");
  EXPECT_EQ(app().current->doc->readOnlyFlags, 0u);
}

// Each list has its own output window; the second cascades over the first.
TEST_F(JobControl, EachListHasItsOwnOutputWindowCascadedOverTheOneInFront) {
  const std::string water = dir / "water.qmol";
  packMolecule(water, waterInput());
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  ListEntry* first = app().current;
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Outp")), 0);
  QWidget* a = OutputWindowShown();
  ASSERT_NE(a, nullptr);
  a->move(100, 100);
  processEvents(20);
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  ASSERT_NE(app().current, first);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Outp")), 0);
  QWidget* b = OutputWindowShown();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(b->geometry().topLeft() - a->geometry().topLeft(), QPoint(qtgui::kCascadeOffset, qtgui::kCascadeOffset));
  EXPECT_EQ(b->size(), a->size());
  // Back on the first list, its own window comes to the front again; closing the list closes it.
  app().current = first;
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Outp")), 0);
  EXPECT_EQ(OutputWindowShown(), a);
  QPointer<QWidget> gone = a;
  DocInfo* doc = first->doc;
  DisposeDocument(&doc);
  processEvents(20);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull() || !gone->isVisible());
  EXPECT_TRUE(b->isVisible());
}

// An adjustable density added as the add-surface dialog adds it, beside an ordinary one at the
// same value: the saved molecule's graphics run computes the grid and the back end's surface; the
// application's cut of the grid at 0.05 covers the back end's surface within 1 %, and a typed
// 0.01 cuts it again from the same grid with no second run.
TEST_F(JobControl, AnAdjustableSurfaceComesBackAsItsGridAndIsCutAgainAtATypedValue) {
  useSupport(QV_SUPPORT_DIR);
  SubmitOptionsSetDefault();
  const std::string folder = dir / "job_Fld";
  fs::copy(qv::e2e::sourceRoot() / "tests/e2e/graphics/water_rhf.qmol_Fld", folder, fs::copy_options::recursive);
  const std::string file = dir / "water_rhf.qmol";
  {
    FILE* f = std::fopen(file.c_str(), "w+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(BundleMacMol(f, folder.c_str(), false, true), 0);
    std::fclose(f);
  }
  ASSERT_EQ(DoAEOpenDocuments({file}), 0);
  ListEntry* e = app().current;
  ASSERT_NE(e, nullptr);
  MoleculeRecord* m = e->list.molecule(0);
  documents::MolDoc* doc = e->list.document(0);
  surfacegui::SurfaceTarget t;
  t.molecules = {doc};
  surfacegui::AddSurfaceChoice c;
  c.isoValue = 0.05;
  ASSERT_EQ(surfacegui::addChosenSurface(t, c).size(), 1u);  // the back end's surface
  c.adjustable = true;
  ASSERT_EQ(surfacegui::addChosenSurface(t, c).size(), 1u);
  ASSERT_EQ(documents::SaveMacQuorvelFile(*doc), 0);
  ASSERT_EQ(SubmitModelGraphics(m), 0);
  const int pid = m->graphicsChild;
  ASSERT_GT(pid, 0);
  QElapsedTimer clock;
  clock.start();
  while (m->graphicsChild > 0 && clock.elapsed() < 60000) processEvents(100);
  ASSERT_EQ(m->graphicsChild, -pid);
  surfaces::Entity *computed = nullptr, *adjustable = nullptr;
  for (auto& x : doc->surfaces.entities) (x->kind == surfaces::kAdjustableSurface ? adjustable : computed) = x.get();
  ASSERT_TRUE(computed && adjustable);
  EXPECT_EQ(computed->status(), surfaces::kStatusCompleted);
  EXPECT_EQ(adjustable->status(), surfaces::kStatusCompleted);
  ASSERT_EQ(documents::ToggleSurfaceEntity(*doc, *computed), 0);
  ASSERT_EQ(documents::ToggleSurfaceEntity(*doc, *adjustable), 0);
  surfaces::Surface& cut = *adjustable->firstSurface();
  ASSERT_NE(cut.surfaceGrid, nullptr);
  EXPECT_FLOAT_EQ(cut.isoValue, 0.05f);
  double area = 0, volume = 0, backArea = 0, backVolume = 0;
  surfaces::areaAndVolume(cut, area, volume);
  surfaces::areaAndVolume(*computed->firstSurface(), backArea, backVolume);
  ASSERT_GT(backArea, 0);
  EXPECT_NEAR(area / backArea, 1, 0.01) << area << " against " << backArea;
  std::string alert;
  ASSERT_TRUE(surfacegui::setIsoValue(t, *adjustable, 0.01f, &alert)) << alert;
  surfaces::Surface direct;
  ASSERT_TRUE(surfaces::buildLobe(direct, 0, cut.surfaceGrid, 0.01f));
  EXPECT_EQ(cut.mesh[0].vertices.size(), direct.mesh[0].vertices.size());
  double wider = 0;
  surfaces::areaAndVolume(cut, wider, volume);
  EXPECT_GT(wider, area * 1.2);
  EXPECT_EQ(m->graphicsChild, -pid);  // no second run
  alerts().answers = {"Don't Save"};
}

// The application's own graphics run: qv_graphics of this build started on a saved molecule's
// pending request, watched by the timer, its surface packed into the file and read back into the
// molecule. A program that cannot be started changes nothing and leaves the file free.
TEST_F(JobControl, TheDirectGraphicsRunComputesAPendingSurfaceAndReadsItBack) {
  useSupport(QV_SUPPORT_DIR);
  SubmitOptionsSetDefault();
  const std::string folder = dir / "job_Fld";
  fs::copy(qv::e2e::sourceRoot() / "tests/e2e/graphics/water_rhf.qmol_Fld", folder, fs::copy_options::recursive);
  qvtest::writeFile(folder + "/info", "surface=density pending\ngr_request.1\n");
  const std::string file = dir / "water_rhf.qmol";
  {
    FILE* f = std::fopen(file.c_str(), "w+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(BundleMacMol(f, folder.c_str(), false, true), 0);
    std::fclose(f);
  }
  ASSERT_EQ(DoAEOpenDocuments({file}), 0);
  ListEntry* e = app().current;
  ASSERT_NE(e, nullptr);
  MoleculeRecord* m = e->list.molecule(0);
  documents::MolDoc* doc = e->list.document(0);
  ASSERT_EQ(doc->surfaces.surfaces.size(), 1u);
  EXPECT_EQ(doc->surfaces.surfaces[0]->status, 2);  // pending
  EXPECT_TRUE(doc->surfaces.surfaces[0]->mesh[0].empty());
  ASSERT_EQ(SubmitModelGraphics(m), 0);
  const int pid = m->graphicsChild;
  ASSERT_GT(pid, 0);
  // The molecule file is held while the run goes on.
  EXPECT_EQ(qv::posix::fopenExclusive(file, "r+"), nullptr);
  QElapsedTimer clock;
  clock.start();
  while (m->graphicsChild > 0 && clock.elapsed() < 60000) processEvents(100);
  EXPECT_EQ(m->graphicsChild, -pid);
  ASSERT_EQ(doc->surfaces.surfaces.size(), 1u);
  const surfaces::Surface& density = *doc->surfaces.surfaces[0];
  EXPECT_EQ(density.status, 3);  // completed
  EXPECT_EQ(density.request, "surface=density");
  EXPECT_FALSE(fs::exists(file + "_Fld"));
  FILE* free = qv::posix::fopenExclusive(file, "r+");
  ASSERT_NE(free, nullptr);
  std::fclose(free);

  // No back end at the folder: nothing starts.
  useSupport(dir / "nowhere");
  SubmitOptionsSetDefault();
  EXPECT_EQ(SubmitModelGraphics(m), -108);
  EXPECT_EQ(m->graphicsChild, -pid);
  EXPECT_FALSE(fs::exists(file + "_Fld"));
}
