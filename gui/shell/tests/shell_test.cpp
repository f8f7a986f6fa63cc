// The application in its windows: start-up, opening a molecule and a list, new documents, the
// quit question, every command in four states, files held by jobs, failing saves, preferences
// and their palette, image export and printing, screenshots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QTimer>
#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <sstream>

#include "gui_test_main.h"
#include "shell_fixture.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/list_model.h"
#include "qv/shell/windows.h"
#include "qv/chem/elements.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/lists.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/list_model.h"
#include "qv/shell/windows.h"
#include "qv/chem/elements.h"
#include "qv/movie/view_recorder.h"
#include "qv/prefs/prefs.h"
#include "qv/qtgui/controls.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/colors.h"
#include "qv/testing/child_process.h"
#include "qv/testing/env_guard.h"

using qv::appcore::CommandDef;
using qv::appcore::Preferences;
using qv::appcore::SetMainPrefString;
using qv::appcore::commandTable;
using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::fourCC;
using qv::molecule::kErrCancelled;
using qv::molecule::kErrDiskFull;
using qv::molecule::kErrFileBusy;
using qv::molecule::kErrNotHandled;
using qv::molecule::kReadOnlyChosen;
using qv::molecule::kReadOnlyInUse;

using namespace qv;
using namespace qv::shell;
using namespace guitest;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = qvtest::readFile(e.path());
  return out;
}

TEST_F(Shell, StartUpShowsTheMainWindowAndPalette) {
  MainWindow* w = app().mainWindow;
  EXPECT_EQ(w->windowTitle(), "Quorvel Kestrin Edition");
  for (int id = 1129; id <= 1165; ++id) EXPECT_NE(qtgui::GetControlByRefID(status(), id), nullptr) << id;
  EXPECT_EQ(status()->height(), 60);
  ASSERT_NE(app().palette, nullptr);
  EXPECT_EQ(app().palette->size(), QSize(252, 72));
  EXPECT_TRUE(app().palette->button(4)->isChecked());
  EXPECT_EQ(app().mode, fourCC("View"));
  const QImage shot = w->view()->grab().toImage();
  const QColor bg = shot.pixelColor(5, 5);
  EXPECT_EQ(bg, QColor(0, 66, 66));  // the "Main" background
  EXPECT_TRUE(matchesScreen(w->grab().toImage(), "main_empty"));
  EXPECT_TRUE(matchesScreen(app().palette->grab().toImage(), "palette_horizontal"));
  qv::shell::app().workspace.settings().mainPreferences.mainPaletteDirection = 0;
  app().palette->build();
  EXPECT_EQ(app().palette->size(), QSize(72, 252));
  EXPECT_EQ(app().palette->button(0)->geometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(app().palette->button(1)->geometry().topLeft(), QPoint(36, 0));
  EXPECT_TRUE(matchesScreen(app().palette->grab().toImage(), "palette_vertical"));
}

TEST_F(Shell, OpeningAMoleculeAndAListFromTheCommandLine) {
  ASSERT_EQ(DoAEOpenDocuments({water, three}), 0);
  ASSERT_EQ(app().lists.size(), 2u);
  QComboBox* popup = status()->listPopup();
  ASSERT_EQ(popup->count(), 3);
  EXPECT_EQ(popup->itemText(0), "ammonia");
  EXPECT_EQ(popup->itemText(2), "water");
  QSlider* slider = status()->slider();
  EXPECT_EQ(slider->maximum(), 2);
  EXPECT_EQ(app().mainWindow->windowTitle(), "ammonia");
  EXPECT_EQ(QuorvelCommandHandler(fourCC("Fwd ")), 0);
  EXPECT_EQ(slider->value(), 1);
  EXPECT_EQ(app().mainWindow->windowTitle(), "methane");
  slider->setValue(2);
  EXPECT_EQ(app().mainWindow->windowTitle(), "water");
  EXPECT_EQ(qtgui::GetPopupControlItemSelected(popup), 3);
  EXPECT_EQ(QuorvelCommandHandler(fourCC("Back")), 0);
  EXPECT_EQ(app().mainWindow->windowTitle(), "methane");
  // The 10 ms animation timer runs only while the list plays.
  EXPECT_FALSE(app().mainWindow->animationRunning());
  qv::shell::app().workspace.settings().mainPreferences.animSpeedMillsecs = 0;
  // Frames wrap round the three molecules, so the title it stops on says nothing: count changes.
  int framesShown = 0;
  QObject::connect(app().mainWindow, &QWidget::windowTitleChanged, [&framesShown] { ++framesShown; });
  EXPECT_EQ(QuorvelCommandHandler(fourCC("Play")), 0);
  EXPECT_TRUE(app().mainWindow->animationRunning());
  // Frames advance; a loaded machine may take longer than a few timer periods.
  for (int waited = 0; framesShown == 0 && waited < 5000; waited += 50) processEvents(50);
  EXPECT_GT(framesShown, 0);
  EXPECT_EQ(QuorvelCommandHandler(fourCC("Paus")), 0);
  EXPECT_FALSE(app().mainWindow->animationRunning());
  setCurrentMolecule(app().current, 1);
  processEvents(30);
  EXPECT_TRUE(matchesScreen(app().mainWindow->grab().toImage(), "main_list"));
  // A second open of a document already open brings it forward, asking nothing.
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  EXPECT_EQ(app().mainWindow->windowTitle(), "water");
  ListEntry* waterList = app().current;
  const size_t alertsBefore = alerts().shown.size();
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  EXPECT_EQ(alerts().shown.size(), alertsBefore);
  EXPECT_EQ(app().lists.size(), 2u);
  EXPECT_NE(app().current, waterList);
  EXPECT_EQ(app().current->doc->readOnlyFlags, 0);
  EXPECT_EQ(app().mainWindow->windowTitle(), "methane");
}

TEST_F(Shell, TheValueBoxTakesNumbersOnly) {
  StatusBar* s = status();
  QLineEdit* box = s->valueBox();
  auto type = [&](int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
  };
  s->setNumericalEditState(2);
  box->setFocus();
  for (const char* c : {"1", ".", "5", "e", "-", "3"}) type(0, c);
  EXPECT_EQ(box->text(), "1.5e-3");
  const int before = s->beeps;
  type(Qt::Key_X, "x");
  EXPECT_EQ(box->text(), "1.5e-3");
  EXPECT_EQ(s->beeps, before + 1);
  type(Qt::Key_Return, "\r");
  EXPECT_EQ(s->beeps, before + 1);  // consumed without a beep
  EXPECT_TRUE(s->pasteToValueBox("2.5E+01"));
  EXPECT_EQ(box->text(), "2.5E+01");
  EXPECT_FALSE(s->pasteToValueBox("2,5"));
  EXPECT_EQ(box->text(), "2.5E+01");
  s->setNumericalEditState(1);
  type(0, "7");
  EXPECT_EQ(box->text(), "2.5E+01");  // navigation keys only
}

TEST_F(Shell, NewMoleculeThenQuitAsksAboutTheList) {
  ASSERT_EQ(DoAEOpenDocuments({water, three}), 0);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Nmol")), 0);
  EXPECT_EQ(app().mode, fourCC("Addf"));
  EXPECT_EQ(message(), "Click in the window to place the selected fragment.");
  alerts().answers = {"Cancel"};
  EXPECT_EQ(DoAEQuitApplication(), kErrCancelled);
  ASSERT_EQ(alerts().shown.size(), 1u);
  EXPECT_EQ(alerts().shown[0].message, "Save changes to list \"three\" before quitting?");
  EXPECT_EQ(app().lists.size(), 2u);
  EXPECT_FALSE(app().quitting);
  EXPECT_TRUE(app().mainWindow->isVisible());
  alerts().answers = {"Don't Save"};
  EXPECT_EQ(DoAEQuitApplication(), 0);
  EXPECT_TRUE(app().quitting);
  EXPECT_TRUE(app().lists.empty());
}

// Residues that a protein file's SEQRES names but never places are routine: said once in the
// status line, never in an alert.
TEST_F(Shell, SeqresGapsOfAProteinAreARemarkInTheStatusLine) {
  std::ifstream in(std::string(QV_SHELL_DATA) + "/peptide.pdb");
  std::stringstream text;
  text << "SEQRES   1 A    7  GLY ALA VAL LEU PHE TRP LYS\n" << in.rdbuf();
  const std::string pdb = dir / "gapped.pdb";
  std::ofstream(pdb) << text.str();
  alerts().answers = {"Don't Add Bonds", "OK", "OK", "OK"};
  ASSERT_EQ(DoAEOpenDocuments({pdb}), 0);
  processEvents(30);
  EXPECT_FALSE(alerts().sawMessage("SEQRES"));
  EXPECT_EQ(message().toStdString(), "2 SEQRES residues without ATOMs skipped.");
}

// The readers' questions reach the user, whose answer decides: a ligand's HETATM records without
// CONECT get their bonds only when asked for, a SMILES file is minimised only on request (the
// application answered every such question with its default, unasked).
TEST_F(Shell, TheReadersQuestionsAreAskedAndTheAnswerDecides) {
  const std::string fixtures = QV_FORMAT_FIXTURES;
  struct Case {
    std::string file, answer, question;
    int molecules, bondsOfFirst;
  };
  const std::string bonds = "Some bonds in \"1d4i_BEG\" appear to be missing. Add these bonds now?";
  const Case cases[] = {
      {"rdkit-data/1d4i_BEG.pdb", "Add Bonds", bonds, 1, 52},
      {"rdkit-data/1d4i_BEG.pdb", "Don't Add Bonds", bonds, 1, 0},
      {"rdkit/set.smi", "Don't Optimize", "Do you want to auto-optimize the SMILES structures as they are read?", 41, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ", " + c.answer);
    alerts().clear();
    alerts().answers = {c.answer};
    ASSERT_EQ(DoAEOpenDocuments({ownCopy(fixtures + "/" + c.file)}), 0);
    processEvents(20);
    ASSERT_FALSE(alerts().shown.empty());
    EXPECT_EQ(alerts().shown[0].message, c.question);
    ASSERT_NE(app().current, nullptr);
    EXPECT_EQ(app().current->list.count(), c.molecules);
    EXPECT_EQ(app().current->list.molecule(0)->mainStructure->linkCount, c.bondsOfFirst);
    alerts().answers = {"Don't Save"};
    CloseCurrentList(fourCC("clos"));
  }
}

// A ligand's bonds and hydrogens added on opening are summed up in one alert: its message ends
// with the colon, and each change is a line of the explanation, never run on after the colon.
TEST_F(Shell, APdbLigandsChangesAreSummedUpInOneAlert) {
  const std::string fixtures = QV_FORMAT_FIXTURES;
  alerts().clear();
  alerts().answers = {"Add Bonds", "Add Hydrogens", "OK"};
  ASSERT_EQ(DoAEOpenDocuments({ownCopy(fixtures + "/rdkit-data/1d4i_BEG.pdb")}), 0);
  processEvents(20);
  std::vector<qtgui::AlertRequest> summaries;
  for (const qtgui::AlertRequest& r : alerts().shown)
    if (r.defaultText.empty() && r.otherText.empty()) summaries.push_back(r);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].message, "The following modifications have been made to \"1d4i_BEG\":");
  EXPECT_EQ(summaries[0].explanation.rfind("Added 52 bonds.\nAdded ", 0), 0u) << summaries[0].explanation;
  EXPECT_EQ(summaries[0].explanation.find('\r'), std::string::npos);
  EXPECT_NE(summaries[0].explanation.back(), '\n');
  alerts().answers = {"Don't Save"};
  CloseCurrentList(fourCC("clos"));
}

// A file of many molecules opens as a list of them all, each named by its own record: XYZ frames
// one after another, a SMILES file a molecule a line, mol2 MOLECULE records (the first alone was
// read, the others lost without a word). SD files already did so.
TEST_F(Shell, AFileOfManyMoleculesOpensAsAListOfThemAll) {
  const std::string fixtures = QV_FORMAT_FIXTURES;
  const std::string mol2 = dir / "five.mol2";
  {
    std::ofstream out(mol2);
    for (const char* one : {"m00", "m01", "m02", "m03", "m04"})
      out << std::ifstream(fixtures + "/obabel/" + one + ".mol2").rdbuf();
  }
  struct Case {
    std::string file, answer;  // the answer to the reader's question, if it asks one
    int molecules;
    std::string first, last;
    int atomsOfLast;
  };
  const Case cases[] = {
      {fixtures + "/rdkit/set.xyz", "", 41, "3-Methylfuran-2,5-dione", "Heptane-1-thiol", 24},
      {fixtures + "/obabel/set.xyz", "", 41, "3-Methylfuran-2,5-dione", "Heptane-1-thiol", 24},
      {fixtures + "/rdkit/set.smi", "Don't Optimize", 41, "0", "40", 24},
      {mol2, "", 5, "3-Methylfuran-2,5-dione", "2-Methylheptane", 26},
      {fixtures + "/rdkit/set_v2000.sdf", "", 41, "3-Methylfuran-2,5-dione", "Heptane-1-thiol", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    alerts().clear();
    if (!c.answer.empty()) alerts().answers = {c.answer};
    ASSERT_EQ(DoAEOpenDocuments({ownCopy(c.file)}), 0);
    processEvents(20);
    ListEntry* e = app().current;
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->list.count(), c.molecules);
    EXPECT_EQ(moleculeName(e->list.molecule(0)), c.first);
    EXPECT_EQ(moleculeName(e->list.molecule(c.molecules - 1)), c.last);
    EXPECT_EQ(atomCount(e->list.molecule(c.molecules - 1)), c.atomsOfLast);
    alerts().answers = {"Don't Save"};
    CloseCurrentList(fourCC("clos"));
  }
}

// A first run places the main window's frame on the screen away from its corner, so that a
// window manager's title bar is never pushed off the top.
TEST_F(Shell, TheFirstMainWindowSitsOnTheScreenWithItsFrame) {
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = app().mainWindow->frameGeometry();
  EXPECT_GT(frame.top(), avail.top());
  EXPECT_GT(frame.left(), avail.left());
  EXPECT_TRUE(avail.contains(frame.topLeft()));
}

// A file of one SD or mol2 record names its molecule after the record's title line; the list keeps
// the file's name.
TEST_F(Shell, AOneRecordFileNamesItsMoleculeByItsTitle) {
  const struct {
    const char *fixture, *copy, *molecule;
  } cases[] = {
      {"caffeine.mol", "record_17.sdf", "caffeine"},
      {"caffeine.mol2", "record_18.mol2", "caffeine"},
      {"phenytoin.sdf", "record_19.sdf", "record_19"},  // a blank title
  };
  for (const auto& c : cases) {
    while (!app().lists.empty()) {
      molecule::DocInfo* d = app().lists.back()->doc;
      DisposeDocument(&d);
    }
    const std::string path = dir / c.copy;
    fs::copy_file(std::string(QV_SHELL_DATA) + "/" + c.fixture, path, fs::copy_options::overwrite_existing);
    ASSERT_EQ(DoAEOpenDocuments({path}), 0) << c.copy;
    ASSERT_EQ(app().current->list.count(), 1);
    EXPECT_EQ(moleculeName(app().current->list.molecule(0)), c.molecule) << c.copy;
    EXPECT_EQ(app().current->list.name(), fs::path(c.copy).stem().string());
  }
}

// A list opened from an RDKit SD file goes by the file's name without its extension: its
// molecule, the Save As proposal (beside the file) and the quit question; once saved, quitting
// asks nothing. Ctrl+Q is the Quit command's key on every platform.
TEST_F(Shell, AListFromAFileIsSavedAndQuitByItsOwnName) {
  const std::string sdf = dir / "phenytoin.sdf";
  fs::copy_file(std::string(QV_SHELL_DATA) + "/phenytoin.sdf", sdf);
  ASSERT_EQ(DoAEOpenDocuments({sdf}), 0);
  ASSERT_EQ(app().current->list.count(), 1);
  EXPECT_EQ(moleculeName(app().current->list.molecule(0)), "phenytoin");
  app().current->list.markChanged(0);
  alerts().answers = {"Cancel"};
  EXPECT_EQ(DoAEQuitApplication(), kErrCancelled);
  ASSERT_EQ(alerts().shown.size(), 1u);
  EXPECT_EQ(alerts().shown[0].message, "Save changes to list \"phenytoin\" before quitting?");
  alerts().clear();
  // Save As: what the dialog proposes, then a save where it proposed.
  QString proposedName, proposedFolder;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d || !proposedFolder.isEmpty()) return;
    proposedFolder = d->directory().absolutePath();
    if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) proposedName = name->text();
    d->selectFile(QString::fromStdString(dir / "phenytoin.qlst"));
    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
  });
  poll.start();
  EXPECT_EQ(QuorvelCommandHandler(fourCC("svas")), 0);
  poll.stop();
  EXPECT_EQ(proposedName.toStdString(), "phenytoin.qlst");
  EXPECT_EQ(proposedFolder.toStdString(), fs::canonical(dir.path()).string());
  EXPECT_TRUE(fs::is_directory(dir / "phenytoin.qlst"));
  EXPECT_FALSE(app().current->list.anyChanged());
  processEvents(50);
  EXPECT_FALSE(app().current->list.anyChanged()) << "changed by nothing after the save";
  QAction* quit = nullptr;
  for (QAction* a : app().mainWindow->menuBar()->actions())
    if (a->menu() && a->text() == "File")
      for (QAction* item : a->menu()->actions())
        if (item->text() == "Quit") quit = item;
  ASSERT_NE(quit, nullptr);
  EXPECT_TRUE(quit->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
  alerts().answers = {"Cancel"};
  quit->trigger();
  EXPECT_TRUE(alerts().shown.empty()) << alerts().shown[0].message;
  EXPECT_TRUE(app().quitting);
}

TEST_F(Shell, NewGivesAnEmptyMoleculeThatLeavingTheAddModeDiscards) {
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  ASSERT_EQ(app().lists.size(), 1u);
  EXPECT_EQ(app().mode, fourCC("Addf"));
  EXPECT_EQ(message(), "Click in the window to place the selected fragment.");
  EXPECT_FALSE(app().mainWindow->action(fourCC("new "))->isEnabled());
  EXPECT_FALSE(app().mainWindow->action(fourCC("PNGf"))->isEnabled());
  EXPECT_EQ(QuorvelCommandHandler(fourCC("new ")), kErrNotHandled);  // rules checked again
  ASSERT_EQ(QuorvelCommandHandler(fourCC("View")), 0);
  EXPECT_TRUE(app().lists.empty());
  EXPECT_EQ(app().mainWindow->windowTitle(), "Quorvel Kestrin Edition");
}

TEST_F(Shell, EveryCommandInFiveStatesNeitherCrashesNorActsWhenDisabled) {
  ModalDismisser dismiss;
  auto runAll = [&](const char* state) {
    app().mainWindow->updateCommands(true);
    for (const CommandDef& c : commandTable()) {
      QAction* a = app().mainWindow->action(fourCC(c.id));
      ASSERT_NE(a, nullptr) << c.id;
      if (c.need) {
        EXPECT_FALSE(a->isEnabled()) << c.id << " " << state;
        EXPECT_NE(a->toolTip().indexOf("Not available yet"), -1) << c.id;
        EXPECT_EQ(QuorvelCommandHandler(fourCC(c.id)), kErrNotHandled) << c.id << " " << state;
        continue;
      }
      if (std::string(c.id) == "Nmol" || std::string(c.id) == "new ") continue;  // they change the state
      alerts().answers = {"Cancel", "Cancel", "Cancel"};
      QuorvelCommandHandler(fourCC(c.id));
      processEvents(5);
      if (app().mode != fourCC("View")) switchMainMode(fourCC("View"));
    }
  };
  runAll("no document");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  runAll("empty molecule");
  switchMainMode(fourCC("View"));
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  runAll("list");
  ::chmod(water.c_str(), 0444);
  alerts().answers = {};
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  ASSERT_EQ(app().current->doc->readOnlyFlags & kReadOnlyChosen, kReadOnlyChosen);  // protected: no question
  runAll("read-only list");
  // Drug-sized molecules as RDKit writes them (up to chlorpromazine's 40 atoms), the largest current.
  alerts().answers = {};
  ASSERT_EQ(DoAEOpenDocuments({std::string(QV_SHELL_DATA) + "/five_drugs.sdf"}), 0);
  ASSERT_EQ(app().current->list.count(), 5);
  app().current->list.setCurrent(3);
  app().mainWindow->refresh();
  runAll("five drugs");
  // Every command sits in a menu.
  for (const CommandDef& c : commandTable()) {
    bool inMenu = false;
    for (QObject* o : app().mainWindow->action(fourCC(c.id))->associatedObjects()) inMenu |= qobject_cast<QMenu*>(o) != nullptr;
    EXPECT_TRUE(inMenu) << c.id;
  }
}

TEST_F(Shell, AFileHeldByAJobOpensInUseAndCannotBeSavedOver) {
  const int holder = ::open((three + "/methane.qmol").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  alerts().answers = {"Open"};
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  EXPECT_TRUE(alerts().sawMessage("is currently in use"));
  DocInfo* doc = app().current->doc;
  EXPECT_EQ(doc->readOnlyFlags, kReadOnlyInUse);
  const auto before = snapshot(three);
  MoleculeRecord* nh3 = app().current->list.molecule(0);
  nh3->mainStructure->centers[1]->x = 1.25;
  app().current->list.markChanged(0);
  alerts().clear();
  EXPECT_EQ(QuorvelCommandHandler(fourCC("save")), kErrFileBusy);
  EXPECT_TRUE(alerts().sawMessage("couldn't be saved"));
  EXPECT_TRUE(alerts().sawExplanation("in use by a running job"));
  EXPECT_EQ(snapshot(three), before);
  EXPECT_TRUE(app().current->list.anyChanged());
  ::close(holder);
  EXPECT_EQ(QuorvelCommandHandler(fourCC("save")), 0);
  EXPECT_FALSE(app().current->list.anyChanged());
  ListMolecules back;
  ASSERT_EQ(readPackageInto(back, three), 0);
  ASSERT_EQ(atomsOf(back.molecule(0)).size(), 4u);
  EXPECT_DOUBLE_EQ(atomsOf(back.molecule(0))[1].x, 1.25);
}

TEST_F(Shell, ASaveCutShortKeepsTheOldListAndSaysSo) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  const auto before = snapshot(three);
  MoleculeRecord* m = app().current->list.molecule(1);
  for (int i = 0; i < 3000; ++i) ASSERT_NE(insertAtom(m, nullptr, 6, 0, 0, i * 0.1, 0, 0), nullptr);
  app().current->list.markChanged(1);
  struct rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit lim = old;
  lim.rlim_cur = 32768;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  const int st = QuorvelCommandHandler(fourCC("save"));
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(st, kErrDiskFull);
  EXPECT_TRUE(alerts().sawMessage("\"three\" couldn't be saved."));
  EXPECT_TRUE(alerts().sawExplanation("The selected disk is full."));
  EXPECT_EQ(snapshot(three), before);
  EXPECT_TRUE(app().current->list.anyChanged());
}

QByteArray fileHash(const std::string& path) {
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST_F(Shell, FirstRunPreferencesHoldEveryKeyWithItsType) {
  alerts().answers = {};
  ASSERT_EQ(DoAEQuitApplication(), 0);  // stores the window positions
  const std::string file = prefs + "/com.orvanta.QuorvelFE.plist";
  ASSERT_TRUE(fs::exists(file));
  const char* script = R"PY(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
ints = ['depthcue','tumble','wirewidth','meshwidth','maxcycles','extracycles','boxSides','expert','maxsymatoms',
        'clipresolution','pickmovementtolerance','openGL','ModelModalButtons','concListQuota','JobMaxMemoryMB',
        'JobMaxDiskGB','AnimSpeedMillsecs','ShowConstraints','ShowFrozens','ShowPoints','ShowPlanes','ShowBondOrder',
        'DatabaseBrowserTumble','AlertNagFlags','DefMolSizeFont','DefPlotSizeFont']
reals = ['fieldviewy','fdistance','linkcutoff','metalcutoff','tuberadius','ballspokeratio','dtolerance',
         'etolerance','gtolerance','stolerance']
texts = {'projection':'perspective','globalRotate':'screen','toolpalette':'large','MainPaletteDirection':'horiz',
         'showmonitorstartalert':'always','energydisplayformat':'kHartreeUnits','ExpertMode':'off',
         'DefMolLabelFont':'Helvetica','DefPlotLabelFont':'Helvetica'}
bad = [k for k in ints if type(d.get(k)) is not int] + [k for k in reals if type(d.get(k)) is not float]
bad += [k for k, v in texts.items() if d.get(k) != v]
colours = ['Main', 'Hydrogen', 'Carbon', 'Spoke', 'Z Chain', 'Glycine', 'Uracil', 'Lawrencium']
bad += [k for k in colours if not (isinstance(d.get(k), str) and int(d[k], 16) >= 0)]
for w in ['GEOM', 'mplt']:
    v = d.get(w)
    if not (isinstance(v, list) and len(v) == 4 and all(type(x) is int for x in v)): bad.append(w)
if 'StdNamesDatabasePath' in d: bad.append('StdNamesDatabasePath')
print(' '.join(bad))
sys.exit(1 if bad else 0)
)PY";
  qvtest::RunOptions o;
  o.args = {"-c", script, file};
  o.timeout = std::chrono::seconds(30);
  const qvtest::RunResult r = qvtest::run("/usr/bin/python3", o);
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
}

TEST_F(Shell, PreferencesPaletteOkStoresAndCancelLeavesTheFileAlone) {
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    if (!std::setlocale(LC_ALL, locale)) continue;
    std::setlocale(LC_NUMERIC, "C");  // as the application sets it
    SCOPED_TRACE(locale);
    qv::prefs::resetCache();
    ASSERT_TRUE(qv::appcore::getMainPreferences(qv::shell::app().workspace.settings()));
    const std::string file = prefs + "/com.orvanta.QuorvelFE.plist";
    ASSERT_EQ(ShowPrefPalette(), 0);
    PrefPalette* p = app().prefPalette;
    if (std::string(locale) == "C") {
      auto* tabs = qtgui::controlById<QTabWidget>(p, 4600);
      for (int t = 0; t < 3; ++t) {
        tabs->setCurrentIndex(t);
        processEvents(20);
        EXPECT_TRUE(matchesScreen(p->grab().toImage(), "prefs_tab" + std::to_string(t + 1)));
      }
      tabs->setCurrentIndex(0);
    }
    qtgui::controlById<QComboBox>(p, 4611)->setCurrentIndex(1);
    qtgui::controlById<QSlider>(p, 4615)->setValue(1100);
    p->ok();
    processEvents(20);
    qv::prefs::resetCache();
    EXPECT_EQ(qv::prefs::getString(qv::prefs::kAppDomain, "projection"), std::string("orthogonal"));
    EXPECT_EQ(qv::prefs::getInteger(qv::prefs::kAppDomain, "AnimSpeedMillsecs"), 400);
    EXPECT_EQ(qv::prefs::getReal(qv::prefs::kAppDomain, "tuberadius"), 0.1);
    // After a restart the palette shows the stored values.
    qv::shell::app().workspace.settings().preferences = Preferences{};
    ASSERT_TRUE(qv::appcore::getMainPreferences(qv::shell::app().workspace.settings()));
    ASSERT_EQ(ShowPrefPalette(), 0);
    p = app().prefPalette;
    EXPECT_EQ(qtgui::controlById<QComboBox>(p, 4611)->currentIndex(), 1);
    EXPECT_EQ(qtgui::controlById<QSlider>(p, 4615)->value(), 1100);
    const QByteArray hash = fileHash(file);
    qtgui::controlById<QComboBox>(p, 4611)->setCurrentIndex(0);
    qtgui::controlById<QSlider>(p, 4615)->setValue(200);
    qtgui::controlById<QCheckBox>(p, 4642)->setChecked(false);
    p->cancel();
    processEvents(20);
    EXPECT_EQ(fileHash(file), hash);
    EXPECT_EQ(qv::shell::app().workspace.settings().preferences.projection, 1);
    EXPECT_EQ(qv::shell::app().workspace.settings().mainPreferences.animSpeedMillsecs, 400);
    EXPECT_EQ(qv::shell::app().workspace.settings().mainPreferences.showConstraints, 1);
    // Back to the defaults for the next locale.
    fs::remove(file);
    qv::prefs::resetCache();
  }
  std::setlocale(LC_ALL, "C");
}

TEST_F(Shell, RadiiGoBackToTheirDefaultsOnlyWhenConfirmed) {
  qv::prefs::setValue(qv::prefs::kVdwRadiiDomain, "Carbon", qv::prefs::Value(1.9));
  ASSERT_TRUE(qv::prefs::synchronize(qv::prefs::kVdwRadiiDomain));
  const std::string file = prefs + "/com.orvanta.VdwRadii.plist";
  const QByteArray hash = fileHash(file);
  ASSERT_EQ(ShowPrefPalette(), 0);
  PrefPalette* p = app().prefPalette;
  EXPECT_EQ(p->findChild<QToolButton*>("element")->text(), "Carbon");
  EXPECT_EQ(p->findChild<QLabel*>("currentRadius")->text(), "1.9000");
  p->resetRadius();
  EXPECT_EQ(p->findChild<QLabel*>("currentRadius")->text(), p->findChild<QLabel*>("defaultRadius")->text());
  p->cancel();
  processEvents(20);
  EXPECT_EQ(fileHash(file), hash);
  EXPECT_EQ(qv::prefs::getReal(qv::prefs::kVdwRadiiDomain, "Carbon"), 1.9);
  ASSERT_EQ(ShowPrefPalette(), 0);
  app().prefPalette->resetAllRadii();
  app().prefPalette->ok();
  processEvents(20);
  qv::prefs::resetCache();
  EXPECT_FALSE(qv::prefs::copyValue(qv::prefs::kVdwRadiiDomain, "Carbon"));
}

// The atoms are drawn with the radii the back ends read: those stored at start-up, and each
// change the palette makes, in the molecules already open.
TEST_F(Shell, OpenMoleculesFollowTheStoredRadii) {
  qv::prefs::setValue(qv::prefs::kVdwRadiiDomain, "Carbon", qv::prefs::Value(1.7));
  UseStoredRadii();  // as at start-up
  const std::string sdf = dir / "phenytoin.sdf";
  fs::copy_file(std::string(QV_SHELL_DATA) + "/phenytoin.sdf", sdf);
  ASSERT_EQ(DoAEOpenDocuments({sdf}), 0);
  const auto radiusOf = [](int z) {
    const molecule::StructureRecord* st = app().current->list.molecule(0)->mainStructure;
    for (int i = 0; i < st->centerCount; ++i)
      if (st->centers[i]->atomicNumber == z) return st->centers[i]->vdwRadius;
    return -1.0f;
  };
  const float nitrogen = radiusOf(7);
  EXPECT_FLOAT_EQ(radiusOf(6), 1.7f);
  EXPECT_FLOAT_EQ(nitrogen, static_cast<float>(qv::chem::builtinVdwRadius(7)));
  ASSERT_EQ(ShowPrefPalette(), 0);
  app().prefPalette->resetRadius();
  EXPECT_FLOAT_EQ(radiusOf(6), static_cast<float>(qv::chem::builtinVdwRadius(6)));
  app().prefPalette->cancel();
  processEvents(20);
  EXPECT_FLOAT_EQ(radiusOf(6), 1.7f);
  ASSERT_EQ(ShowPrefPalette(), 0);
  app().prefPalette->resetAllRadii();
  app().prefPalette->ok();
  processEvents(20);
  EXPECT_FLOAT_EQ(radiusOf(6), static_cast<float>(qv::chem::builtinVdwRadius(6)));
  EXPECT_FLOAT_EQ(radiusOf(7), nitrogen);
}

TEST_F(Shell, WaterAsImagesAtBothSizes) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  const std::string hi = dir / "w4.png", lo = dir / "w1.png", jpg = dir / "w4.jpg";
  ASSERT_EQ(exportImage(fourCC("PNGf"), QString::fromStdString(hi), false), 0);
  ASSERT_EQ(exportImage(fourCC("PNGf"), QString::fromStdString(lo), true), 0);
  ASSERT_EQ(exportImage(fourCC("JPEG"), QString::fromStdString(jpg), false), 0);
  const QImage a(QString::fromStdString(hi)), b(QString::fromStdString(lo)), c(QString::fromStdString(jpg));
  ASSERT_FALSE(a.isNull());
  ASSERT_FALSE(b.isNull());
  ASSERT_FALSE(c.isNull());
  EXPECT_EQ(a.width(), 4 * b.width());
  EXPECT_EQ(a.height(), 4 * b.height());
  EXPECT_EQ(c.size(), a.size());
  EXPECT_NEAR(a.dotsPerMeterX() * 0.0254, 288, 0.5);
  EXPECT_NEAR(b.dotsPerMeterX() * 0.0254, 72, 0.5);
  // The crop is the drawn molecule and 2 pixels, far smaller than the view.
  const QSize view = app().mainWindow->view()->size();
  EXPECT_LT(b.width(), view.width() / 2);
  EXPECT_GT(b.width(), 10);
  // White where nothing is drawn; the oxygen's red somewhere.
  EXPECT_EQ(b.pixelColor(0, 0), QColor(Qt::white));
  // Screen size is the 4x render reduced.
  const QImage reduced = a.scaled(b.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  EXPECT_TRUE(matchesScreen(reduced, "water_screen_size_reference", 100.0));  // stores the reference
  double sum = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const QColor p = b.pixelColor(x, y), q = reduced.pixelColor(x, y);
      sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
    }
  EXPECT_LT(sum / (3.0 * b.width() * b.height()), 2.0);

  // PICT: the same pictures, each declaring 72 / 4 dots per inch.
  for (const bool screen : {false, true}) {
    const std::string pict = dir / (screen ? "w1.pict" : "w4.pict");
    ASSERT_EQ(exportImage(fourCC("PICT"), QString::fromStdString(pict), screen), 0);
    std::ifstream in(pict, std::ios::binary);
    const std::string f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(f.size(), 540u);
    const auto word = [&](size_t at) { return (static_cast<unsigned char>(f[at]) << 8) | static_cast<unsigned char>(f[at + 1]); };
    const QSize want = screen ? b.size() : a.size();
    EXPECT_EQ(word(518), want.height());
    EXPECT_EQ(word(520), want.width());
    EXPECT_EQ(word(526), 0x0C00);
    EXPECT_EQ(word(532), 18);
  }
}

// Runs call while act fills in the export dialog once it shows (and closes it).
int withExportDialog(const std::function<int()>& call, const std::function<void(QDialog&)>& act) {
  bool shown = false;
  QTimer t;
  t.setInterval(10);
  QObject::connect(&t, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (d && d->findChild<QLineEdit*>("where") && !shown) {
      shown = true;
      act(*d);
    }
  });
  t.start();
  const int r = call();
  t.stop();
  return shown ? r : -999;
}

void saveAs(QDialog& d, const std::string& folder, const std::string& name) {
  d.findChild<QLineEdit*>("where")->setText(QString::fromStdString(folder));
  d.findChild<QLineEdit*>("name")->setText(QString::fromStdString(name));
  d.findChild<QPushButton*>("save")->click();
}

TEST_F(Shell, TheExportMenuWritesTheListsMoleculesAndTheViewThroughTheExportDialog) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  setCurrentMolecule(app().current, 2);  // water
  processEvents(30);
  const std::string folder = dir.path().string();
  // A structure file of the current molecule, proposed under its name.
  std::string proposed;
  ASSERT_EQ(withExportDialog([] { return QuorvelCommandHandler(fourCC("pdb ")); },
                             [&](QDialog& d) {
                               proposed = d.findChild<QLineEdit*>("name")->text().toStdString();
                               saveAs(d, folder, "w.pdb");
                             }),
            0);
  EXPECT_EQ(proposed, "water.pdb");
  const std::string pdb = qvtest::readFile(dir / "w.pdb");
  int oxygens = 0, hydrogens = 0;
  std::istringstream lines(pdb);
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("ATOM", 0) == 0 || l.rfind("HETATM", 0) == 0) (l.find(" O") != std::string::npos ? oxygens : hydrogens)++;
  EXPECT_EQ(oxygens, 1) << pdb;
  EXPECT_EQ(hydrogens, 2) << pdb;
  // A picture of the view at screen size.
  ASSERT_EQ(withExportDialog([] { return QuorvelCommandHandler(fourCC("PNGf")); },
                             [&](QDialog& d) {
                               d.findChild<QComboBox*>("size")->setCurrentIndex(1);
                               saveAs(d, folder, "w.png");
                             }),
            0);
  const QImage png(QString::fromStdString(dir / "w.png"));
  ASSERT_FALSE(png.isNull());
  EXPECT_LT(png.width(), app().mainWindow->view()->width());
  // A cancelled export writes nothing.
  EXPECT_EQ(withExportDialog([] { return QuorvelCommandHandler(fourCC("Syb2")); },
                             [](QDialog& d) { d.reject(); }),
            kErrCancelled);
  // The movie: the first command records, the second asks for the name in the same dialog.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("MooV")), 0);
  ASSERT_TRUE(app().mainWindow->recorder()->recording());
  app().mainWindow->view()->repaint();
  processEvents(50);
  ASSERT_EQ(withExportDialog([] { return QuorvelCommandHandler(fourCC("MooV")); },
                             [&](QDialog& d) { saveAs(d, folder, "w.mov"); }),
            0);
  EXPECT_FALSE(app().mainWindow->recorder()->recording());
  EXPECT_TRUE(fs::exists(dir / "w.mov"));
  EXPECT_FALSE(fs::exists(dir / "w.sybyl.mol2"));
}

// The saved list as a disk image: the installation's maker answers that it cannot make one, the
// user is told so and no file appears. The view as PICT and the spreadsheet as text go through the
// same dialog.
TEST_F(Shell, TheExportMenuTellsADiskImageCannotBeMadeAndWritesPictAndSpreadsheetText) {
  qvtest::EnvGuard exec("QUOR_EXEC");
  ::setenv("QUOR_EXEC", (std::string(QV_SUPPORT_DIR) + "/").c_str(), 1);
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  const std::string folder = dir.path().string();
  alerts().clear();
  EXPECT_EQ(withExportDialog([] { return QuorvelCommandHandler(fourCC("devi")); },
                             [&](QDialog& d) { saveAs(d, folder, "three.dmg"); }),
            69 << 8);  // the maker's EX_UNAVAILABLE as a wait status
  EXPECT_FALSE(fs::exists(dir / "three.dmg"));
  EXPECT_TRUE(alerts().sawMessage("\"three.dmg\" could not be made."));
  EXPECT_TRUE(alerts().sawExplanation("Making disk images is not available in this installation."));
  ASSERT_EQ(withExportDialog([] { return QuorvelCommandHandler(fourCC("PICT")); },
                             [&](QDialog& d) { saveAs(d, folder, "view.pict"); }),
            0);
  EXPECT_GT(fs::file_size(dir / "view.pict"), 600u);
  ASSERT_EQ(withExportDialog([] { return QuorvelCommandHandler(fourCC("Stab")); },
                             [&](QDialog& d) { saveAs(d, folder, "sheet.txt"); }),
            0);
  EXPECT_EQ(qvtest::readFile(dir / "sheet.txt"), "Name\nammonia\nmethane\nwater\n");
}

TEST_F(Shell, WaterPrintsOnePageWithOneImage) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  const std::string pdf = dir / "water.pdf";
  ASSERT_EQ(printMainView(QString::fromStdString(pdf)), 0);
  qvtest::RunOptions o;
  o.args = {pdf};
  o.timeout = std::chrono::seconds(30);
  const qvtest::RunResult info = qvtest::run("/usr/bin/pdfinfo", o);
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  const auto at = info.out.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info.out;
  EXPECT_EQ(std::stoi(info.out.substr(at + 6)), 1) << info.out;
  o.args = {"-list", pdf};
  const qvtest::RunResult images = qvtest::run("/usr/bin/pdfimages", o);
  ASSERT_EQ(images.exitStatus, 0);
  int lines = 0;
  for (char ch : images.out) lines += ch == '\n';
  EXPECT_EQ(lines, 3) << images.out;  // two header lines and one image
}

// Printing and exporting again and again through a long session: ten documents open (nine lists
// of drugs and a peptide), each drawn in another style, printed to PDF and exported as PNG, lists
// closed and opened again between rounds. Each document's pictures stay what they were in the
// first round, and the main view still draws at the end.
TEST_F(Shell, PrintingAndExportingOverAndOverWithManyDocumentsOpen) {
  const std::string data = QV_SHELL_DATA;
  std::vector<std::string> files;
  for (int k = 1; k <= 9; ++k) {
    const std::string copy = dir / ("drugs" + std::to_string(k) + ".sdf");
    fs::copy_file(data + "/five_drugs.sdf", copy);
    files.push_back(copy);
  }
  files.push_back(data + "/peptide.pdb");
  ASSERT_EQ(DoAEOpenDocuments(files), 0);
  ASSERT_EQ(app().lists.size(), files.size());
  const char* styles[] = {"Blsp", "Wire", "Tube", "Spfl", "Blwr"};
  std::map<std::string, QImage> first;
  std::map<std::string, int> slot;  // each document keeps its molecule and style across rounds
  for (const auto& l : app().lists) slot.emplace(l->list.name(), int(slot.size()));
  for (int round = 0; round < 2; ++round) {
    for (size_t k = 0; k < app().lists.size(); ++k) {
      ListEntry* e = app().lists[k].get();
      const std::string name = e->list.name();
      ASSERT_TRUE(slot.count(name)) << name;
      const int at = slot[name];
      SwitchToList(e);
      setCurrentMolecule(e, at % e->list.count());
      ASSERT_EQ(QuorvelCommandHandler(fourCC(styles[at % 5])), 0) << name;
      app().mainWindow->refresh();
      app().mainWindow->view()->repaint();
      processEvents(5);
      const std::string png = dir / (name + ".png"), pdf = dir / (name + ".pdf");
      ASSERT_EQ(exportImage(fourCC("PNGf"), QString::fromStdString(png), true), 0) << name;
      ASSERT_EQ(printMainView(QString::fromStdString(pdf)), 0) << name;
      const std::string printed = qvtest::readFile(pdf);
      EXPECT_EQ(printed.rfind("%PDF", 0), 0u) << name;
      EXPECT_NE(printed.find("/Subtype /Image"), std::string::npos) << name;
      const QImage picture = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
      ASSERT_FALSE(picture.isNull()) << name;
      EXPECT_GT(picture.width(), 10) << name;
      if (round == 0) {
        first[name] = picture;
      } else {
        ASSERT_TRUE(first.count(name)) << name;
        EXPECT_EQ(picture, first[name]) << name << " drew differently in round " << round;
      }
    }
    // Three lists closed and opened again: their windows' contexts go, new ones come.
    std::vector<std::string> again;
    for (int c = 0; c < 3; ++c) {
      ListEntry* e = app().lists[2].get();
      const std::string name = e->list.name();
      again.push_back(name == "peptide" ? files.back() : dir / (name + ".sdf"));
      SwitchToList(e);
      alerts().answers = {"Don't Save"};
      ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
    }
    processEvents(10);
    ASSERT_EQ(DoAEOpenDocuments(again), 0);
    ASSERT_EQ(app().lists.size(), files.size());
  }
  // The view on screen still draws the current molecule.
  app().mainWindow->view()->repaint();
  const QImage shown = app().mainWindow->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  std::map<QRgb, int> colours;
  for (int y = 0; y < shown.height(); y += 4)
    for (int x = 0; x < shown.width(); x += 4) ++colours[shown.pixel(x, y)];
  EXPECT_GT(colours.size(), 3u);
}

TEST_F(Shell, AboutBoxAndPeriodicMenu) {
  ModalDismisser dismiss;
  ASSERT_EQ(ShowAboutBox(false), 0);
  processEvents(30);
  QWidget* about = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "ABOT" && w->isVisible()) about = w;
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->windowTitle(), "About Quorvel KN");
  EXPECT_TRUE(qtgui::controlById<QLabel>(about, 129)->text().startsWith("Quorvel Kestrin Edition v"));
  EXPECT_TRUE(matchesScreen(about->grab().toImage(), "about"));
  about->close();
  ASSERT_EQ(ShowPeriodicTable(), 0);
  processEvents(30);
  QPointer<QWidget> table;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "pTab" && w->isVisible()) table = w;
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(matchesScreen(table->grab().toImage(), "periodic_table"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);  // closes the auxiliary palettes
  processEvents(20);
  EXPECT_TRUE(!table || !table->isVisible());
}

TEST_F(Shell, TheDebugLogNamedByThePreferenceGetsTheQuit) {
  const std::string log = dir / "fe.log";
  // Read from the suite's domain: the application's own is not where the switch lives.
  const std::string wrong = dir / "wrong.log";
  SetMainPrefString(wrong, "FEXactionDebug");
  ASSERT_TRUE(qv::prefs::setValue(qv::prefs::kSuiteDomain, "FEXactionDebug", qv::prefs::Value(log)));
  ASSERT_EQ(InitializeApplication(), 0);
  ASSERT_EQ(DoAEQuitApplication(), 0);
  const std::string text = qvtest::readFile(log);
  EXPECT_EQ(text.rfind("[FE " + std::to_string(::getpid()) + "]", 0), 0u) << text;
  EXPECT_NE(text.find(": exiting in main DoAEQuitApplication handler\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(wrong));
  qv::prefs::setValue(qv::prefs::kSuiteDomain, "FEXactionDebug", std::nullopt);
}

// On a platform where no OpenGL context can be made the program says why it cannot start instead
// of failing inside its first 3D view; where one can, it starts and quits as usual.
TEST_F(Shell, TheProgramWithoutOpenGlSaysWhyItCannotStart) {
  qvtest::RunOptions o;
  o.env = {{"QUORVEL_PREFS_DIR", prefs}, {"QUORVEL_RUNTIME_DIR", dir / "rt"}, {"QUORVEL_FE_SCRIPT", "quit"},
           {"QT_QPA_PLATFORM", "offscreen"}};
  o.timeout = std::chrono::seconds(60);
  const qvtest::RunResult r = qvtest::run(QV_QUORVELFE, o);
  ASSERT_TRUE(r.exited) << "signal " << r.termSignal << "\n" << r.err;
  if (r.exitStatus != 0) {
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("QuorvelFE: cannot start: no OpenGL context can be made on the \"offscreen\" platform"),
              std::string::npos)
        << r.err;
  }
}

// A scripted run of the program itself: New Molecule after opening both, Quit, Don't Save.
TEST_F(Shell, TheProgramExitsZeroAfterDontSave) {
  qvtest::RunOptions o;
  o.args = {water, three};
  o.env = {{"QUORVEL_PREFS_DIR", prefs}, {"QUORVEL_RUNTIME_DIR", dir / "rt"},
           {"QUORVEL_FE_SCRIPT", "Nmol,quit"}, {"QUORVEL_FE_ALERTS", "Don't Save"}};
  o.timeout = std::chrono::seconds(60);
  const qvtest::RunResult r = qvtest::run(QV_QUORVELFE, o);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.err.find("Save changes to list \"three\" before quitting?"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The heavy atoms (not hydrogens or open valences) of a molecule.
int heavyAtoms(const MoleculeRecord* m) {
  int n = 0;
  for (const AtomRec& a : atomsOf(m)) n += a.Z > 1;
  return n;
}

// Runs the File > Open dialog, choosing path in it as a user would (the name typed, then Open).
// The dialog's name filters are handed back.
QStringList openThroughTheDialog(const std::string& path) {
  QStringList filters;
  QTimer poll;
  int ticks = 0;
  bool chosen = false;
  int sinceChosen = 0;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    auto* d = qobject_cast<QFileDialog*>(w);
    // A loaded machine may finish listing the start folder after the choice and clear it: choose
    // again while the dialog stays open.
    if (d && (!chosen || ++sinceChosen % 25 == 0)) {
      if (sinceChosen > 400) {
        d->reject();  // the choice never took: the test fails instead of hanging
        return;
      }
      filters = d->nameFilters();
      if (chosen) {
        // A retry types the whole path, as a user may: the selection made from the listing can be
        // lost to a listing that a loaded machine finishes late.
        if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->setText(QString::fromStdString(path));
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        return;
      }
      chosen = true;
      d->setDirectory(QString::fromStdString(fs::path(path).parent_path().string()));
      d->selectFile(QString::fromStdString(fs::path(path).filename().string()));
      QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    } else if (auto* other = qobject_cast<QDialog*>(w); !d && other && ++ticks > 150) {
      other->reject();  // whatever stayed open: the test fails instead of hanging
    }
  });
  poll.start();
  QuorvelCommandHandler(fourCC("open"));
  return filters;
}

}  // namespace

// Every structure format the formats library reads opens as a document from the command line,
// a drop and the Open dialog: an SD file of several records as a list of all its molecules,
// files written by RDKit and Open Babel, and the bundled example's molecule folder.
TEST_F(Shell, MoleculeFilesOfEveryFormatOpenByEveryRoad) {
  const std::string data = QV_SHELL_DATA;
  struct Case {
    std::string file;
    std::vector<std::string> names;
    std::vector<int> heavy;
  } cases[] = {
      {"five_drugs.sdf", {"caffeine", "paracetamol", "metronidazole", "chlorpromazine", "ibuprofen"}, {14, 11, 12, 21, 15}},
      {"caffeine.mol", {"caffeine"}, {14}},
      {"caffeine.mol2", {"caffeine"}, {14}},
      {"caffeine.xyz", {"caffeine"}, {14}},
      {"peptide.pdb", {"peptide"}, {36}},
      {std::string(QV_EXAMPLES_DIR) + "/water/water.qmol_Fld", {"water"}, {1}},
  };
  enum Road { commandLine, drop, dialog };
  for (Road road : {commandLine, drop, dialog})
    for (const Case& c : cases) {
      const std::string path = c.file[0] == '/' ? c.file : data + "/" + c.file;
      SCOPED_TRACE(path + " by road " + std::to_string(road));
      while (!app().lists.empty()) {
        molecule::DocInfo* d = app().lists.back()->doc;
        DisposeDocument(&d);
      }
      alerts().clear();
      if (road == commandLine) {
        ASSERT_EQ(DoAEOpenDocuments({path}), 0);
      } else if (road == drop) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(app().mainWindow, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent e(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(app().mainWindow, &e);
        processEvents(100);
      } else {
        const QStringList filters = openThroughTheDialog(path);
        ASSERT_FALSE(filters.isEmpty());
        EXPECT_TRUE(filters.first().startsWith("Molecule files (*.sdf ")) << filters.first().toStdString();
        EXPECT_EQ(filters.last(), "All files (*)");
        processEvents(30);
      }
      // A drop or a dialog's choice opens through the event loop, which a loaded machine runs late.
      for (int waited = 0; app().lists.empty() && waited < 10000; waited += 50) processEvents(50);
      EXPECT_FALSE(alerts().sawMessage("wasn't in a format recognized"));
      ASSERT_EQ(app().lists.size(), 1u);
      const ListMolecules& l = app().current->list;
      ASSERT_EQ(l.count(), static_cast<int>(c.names.size()));
      for (int i = 0; i < l.count(); ++i) {
        if (c.file != "caffeine.xyz" && c.file != "peptide.pdb") {
          EXPECT_EQ(moleculeName(l.molecule(i)), c.names[i]);
        }
        EXPECT_EQ(heavyAtoms(l.molecule(i)), c.heavy[static_cast<size_t>(i)]) << i;
      }
      // Shots of what opened, for a look (QV_SHELL_SHOTS names their folder).
      if (const char* shots = std::getenv("QV_SHELL_SHOTS"); shots && road == commandLine) {
        processEvents(50);
        app().mainWindow->grab().save(QString::fromStdString(std::string(shots) + "/open_" +
                                                             fs::path(path).filename().string() + ".png"));
      }
      // An opened file is saved as a list: Save asks where.
      EXPECT_TRUE(app().mainWindow->action(fourCC("save"))->isEnabled());
    }
}

// Closing a document leaves the molecule each other list shows where the user put it, whichever
// document closes and whichever list was looked at last.
TEST_F(Shell, ClosingADocumentLeavesTheOtherListsOnTheirCurrentMolecule) {
  const std::string drugs = std::string(QV_SHELL_DATA) + "/five_drugs.sdf";
  for (const std::string closing : {"three", "water", "five_drugs"}) {
    SCOPED_TRACE(closing);
    ASSERT_EQ(DoAEOpenDocuments({three, drugs, water}), 0);
    ASSERT_EQ(app().lists.size(), 3u);
    std::map<std::string, int> want{{"three", 1}, {"five_drugs", 2}, {"water", 0}};
    ListEntry* shut = nullptr;
    for (const auto& l : app().lists) {
      const std::string name = l->list.name();
      ASSERT_TRUE(want.count(name)) << name;
      SwitchToList(l.get());
      setCurrentMolecule(l.get(), want[name]);
      processEvents(5);
      if (name == closing) shut = l.get();
    }
    // The one looked at last before the close is not the one closing.
    ListEntry* last = app().lists[closing == "water" ? 1 : 2].get();
    SwitchToList(last);
    processEvents(5);
    ASSERT_NE(shut, nullptr);
    SwitchToList(shut);
    alerts().answers = {"Don't Save"};
    ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
    processEvents(20);
    ASSERT_EQ(app().lists.size(), 2u);
    for (const auto& l : app().lists) EXPECT_EQ(l->list.current(), want[l->list.name()]) << l->list.name();
    ASSERT_NE(app().current, nullptr);
    EXPECT_EQ(currentMolecule(), app().current->list.molecule(want[app().current->list.name()]));
    while (!app().lists.empty()) {
      SwitchToList(app().lists.back().get());
      ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
    }
    processEvents(10);
  }
}

// An empty new list takes molecules: New Molecule and Append Molecules are on at once.
TEST_F(Shell, AnEmptyNewListTakesNewAndAppendedMolecules) {
  ASSERT_EQ(NewListDocument(), 0);
  app().mainWindow->updateCommands(false);
  EXPECT_TRUE(app().mainWindow->action(fourCC("Nmol"))->isEnabled());
  EXPECT_TRUE(app().mainWindow->action(fourCC("Amol"))->isEnabled());
  MoleculeRecord* appended = nullptr;
  ASSERT_EQ(app().workspace.services().documents->openMoleculeFileInList(app().current->list.record(),
                                                    (std::string(QV_SHELL_DATA) + "/five_drugs.sdf").c_str(), &appended),
            0);
  EXPECT_EQ(app().current->list.count(), 6);
  EXPECT_EQ(moleculeName(appended), "caffeine");
  EXPECT_TRUE(app().current->list.anyChanged());
}

// A saved package is opened as a document each time it is chosen or double-clicked in the Open
// dialog, never entered, and the next dialog starts beside it, not inside it.
TEST_F(Shell, ASavedPackageOpensFromTheDialogEveryTime) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const QStringList filters = openThroughTheDialog(three);
    // The open may land a few events after the dialog closes on a loaded machine.
    for (int wait = 0; wait < 100 && app().lists.empty(); ++wait) processEvents(20);
    ASSERT_EQ(app().lists.size(), 1u);
    EXPECT_EQ(app().current->list.count(), 3);
    EXPECT_EQ(app().current->list.packagePath(), three);
    molecule::DocInfo* d = app().lists.back()->doc;
    DisposeDocument(&d);
  }
  // The same by a double-click on the package in the dialog's file list.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(doubleClickInFileDialog(three, [] { QuorvelCommandHandler(fourCC("open")); }));
    for (int wait = 0; wait < 100 && app().lists.empty(); ++wait) processEvents(20);
    ASSERT_EQ(app().lists.size(), 1u);
    EXPECT_EQ(app().current->list.packagePath(), three);
    molecule::DocInfo* d = app().lists.back()->doc;
    DisposeDocument(&d);
  }
}

// The Window menu names every open document and switches to the one chosen.
TEST_F(Shell, TheWindowMenuListsEveryDocumentAndSwitches) {
  ASSERT_EQ(DoAEOpenDocuments({water, three, std::string(QV_SHELL_DATA) + "/five_drugs.sdf"}), 0);
  QMenu* window = nullptr;
  for (QAction* a : app().mainWindow->menuBar()->actions())
    if (a->text() == "Window") window = a->menu();
  ASSERT_NE(window, nullptr);
  QMetaObject::invokeMethod(window, "aboutToShow");
  std::map<std::string, QAction*> docs;
  for (QAction* a : window->actions())
    if (a->property("qvDocument").isValid() && !a->isSeparator()) docs[a->text().toStdString()] = a;
  std::string names;
  for (const auto& [name, a] : docs) names += name + ";";
  ASSERT_EQ(names, "five_drugs;three.qlst;water;");
  EXPECT_TRUE(docs["five_drugs"]->isChecked());
  docs["three.qlst"]->trigger();
  EXPECT_EQ(app().current->list.packagePath(), three);
  EXPECT_EQ(app().mainWindow->windowTitle(), "ammonia");
  docs["water"]->trigger();
  EXPECT_EQ(app().mainWindow->windowTitle(), "water");
  // Shown again, the menu follows.
  QMetaObject::invokeMethod(window, "aboutToShow");
  int checked = 0;
  for (QAction* a : window->actions())
    if (a->property("qvDocument").isValid() && a->isChecked()) {
      ++checked;
      EXPECT_EQ(a->text(), "water");
    }
  EXPECT_EQ(checked, 1);
}

// A new document saved under a name shows that name: its untitled molecule takes it, in the
// window's title, the list and the package's molecule file; a list with named molecules keeps them.
// Save As on a new list of one named molecule proposes the molecule's name, not "Untitled".
TEST_F(Shell, SaveAsProposesTheNameOfANewListsOnlyMolecule) {
  ASSERT_EQ(NewListDocument(), 0);
  MoleculeRecord* m = app().current->list.molecule(0);
  ASSERT_NE(insertAtom(m, "C1", 6, 0, 0, 0, 0, 0), nullptr);
  molecule::MoleculeCopyName(m, "Acetamide");
  QString proposedName;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d || !proposedName.isEmpty()) return;
    if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) proposedName = name->text();
    QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
  });
  poll.start();
  EXPECT_TRUE(chooseFromMenu("svas"));
  poll.stop();
  EXPECT_EQ(proposedName.toStdString(), "Acetamide.qlst");
}

TEST_F(Shell, ANewDocumentSavedTakesItsNameInTheTitle) {
  ASSERT_EQ(NewListDocument(), 0);
  MoleculeRecord* m = app().current->list.molecule(0);
  ASSERT_NE(insertAtom(m, "C1", 6, 0, 0, 0, 0, 0), nullptr);
  app().mainWindow->refresh();
  EXPECT_EQ(app().mainWindow->windowTitle(), "Untitled");
  ASSERT_EQ(SaveDocument(app().current->doc, "aspirin.qlst", dir.path().string(), fourCC("Qlst")), 0);
  app().mainWindow->refresh();
  EXPECT_EQ(app().mainWindow->windowTitle(), "aspirin");
  EXPECT_EQ(DocumentTitle(app().current), "aspirin.qlst");
  EXPECT_TRUE(fs::exists(dir.path() / "aspirin.qlst" / "aspirin.qmol"));
  // An existing list with a new molecule saved again keeps every name.
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Nmol")), 0);
  switchMainMode(fourCC("View"));
  ASSERT_EQ(SaveDocument(app().current->doc, "three.qlst", dir.path().string(), fourCC("Qlst")), 0);
  EXPECT_EQ(moleculeName(app().current->list.molecule(0)), "ammonia");
}
