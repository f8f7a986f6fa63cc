// The export dialog: what it shows for each kind, what it writes when the user saves, the charge
// choice it remembers, pictures and movies through the window's capture, the question before a
// file is replaced, and its look against stored pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "doc_fixture.h"
#include "qv/documents/properties.h"
#include "qv/export/export_dialog.h"
#include "qv/prefs/prefs.h"
#include "qv/qtgui/alerts.h"
#include "qv/testing/env_guard.h"
#include "qv/testing/screen_match.h"

using qv::documents::ListDoc;
using qv::documents::ReadExportChargeType;
using qv::documents::StoreExportChargeType;
using qv::documents::addChargeProperty;
using qv::documents::kDiskImageUnavailable;
using qv::formats::SetMoleculeName;
using qv::formats::kErrCancelled;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::qtgui::AlertRequest;
using qv::qtgui::answerFor;
using qv::qtgui::setAlertScript;

using namespace qv;
using qv::exporting::ExportCapture;
using qv::exporting::ExportDialog;
using qv::exporting::ExportFile;
namespace fs = std::filesystem;

namespace {

// Opens in binary mode so the bytes arrive unchanged. A file that does not exist reads as an empty
// string, so a check that some text is found in it fails instead of crashing.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs at least one pass even when ms is 0, then goes on until ms milliseconds have gone by,
// handing Qt at most about 10 ms in each pass.
void processEvents(int ms = 50) {
  QElapsedTimer t;
  t.start();
  do QApplication::processEvents(QEventLoop::AllEvents, 10);
  while (t.elapsed() < ms);
}

// A list "project" of water (with Mulliken charges) and a molecule under a default name whose
// name-database name is aspirin; preferences in a private folder.
class ExportDialogTest : public ::testing::Test {
 protected:
  // Runs after guard_ and prefs_ are constructed, so the private folder exists before the variable
  // points to it.
  void SetUp() override {
    ::setenv("QUORVEL_PREFS_DIR", prefs_.path().c_str(), 1);
    // Must follow the setenv call: values held from an earlier test would otherwise still answer
    // the next preference read.
    prefs::resetCache();
    list.name = "project";
    doctest::makeWater(*list.Add());
    StructureRecord* s = list.molecules[0]->molecule()->mainStructure;
    // One value for each center in order, adding up to zero. The -0.8 on the first center is the
    // number the MacroModel check looks for later.
    const double mulliken[] = {-0.8, 0.4, 0.4};
    for (int i = 0; i < 3; ++i) addChargeProperty(s->centers[i], mulliken[i], 1);
    MoleculeRecord* m = list.Add()->molecule();
    insertAtom(m, "C", 6, 4, 0, 0.0, 0.0, 0.0);
    insertAtom(m, "O", 8, 4, 0, 1.43, 0.0, 0.0);
    int n = 0;
    linkSet2(m->mainStructure, &n);
    SetMoleculeName(m, "M0007");
    // The expected names for list index 1, such as aspirin.pdb, come from this field and not from
    // M0007.
    m->databaseName = strdup("aspirin");
  }
  // The alert scripts that tests install capture their local variables by reference, so the script
  // has to go before another test could raise an alert. The cache is reset while the private
  // folder is still set, because guard_ is destroyed only after this method.
  void TearDown() override {
    setAlertScript(nullptr);
    prefs::resetCache();
  }
  // Runs call; act is given the dialog once it is up and must close it.
  int withDialog(const std::function<int()>& call, const std::function<void(ExportDialog&)>& act) {
    // Cleared for each run, so that afterwards it tells whether this call brought up a dialog.
    // Several tests check that it stayed false.
    shown = false;
    QTimer t;
    t.setInterval(10);
    // The call blocks in the dialog's own event loop, and the timer ticks inside that loop. This
    // is how act gets to run while call has not returned. If act left the dialog open, call would
    // not come back.
    QObject::connect(&t, &QTimer::timeout, [&] {
      // Gives null when nothing modal is up or when the modal widget is of another class, and the
      // tick then does nothing.
      auto* d = dynamic_cast<ExportDialog*>(QApplication::activeModalWidget());
      if (d && !shown) {
        // Set before act runs, so that a later tick cannot run act a second time if the dialog is
        // still up.
        shown = true;
        act(*d);
      }
    });
    // Started before the call, since nothing after the call runs until the dialog has closed.
    t.start();
    const int r = call();
    t.stop();
    return r;
  }
  // click() runs the connected slots before it returns, so the caller can look at the outcome on
  // the next line. It has the signature of act and can be passed to withDialog as it stands.
  static void save(ExportDialog& d) { d.findChild<QPushButton*>("save")->click(); }

  // Declared first, so it is constructed before SetUp changes the variable and destroyed after all
  // the other members.
  qvtest::EnvGuard guard_{"QUORVEL_PREFS_DIR"};
  qvtest::TempDir prefs_{"qv-export-prefs"};
  qvtest::TempDir dir{"qv-export-dialog"};
  doctest::ScriptedHost host;
  ListDoc list;
  bool shown = false;
};

// Builds the dialogs directly and not through ExportFile, so nothing is written and no modal loop
// is needed.
TEST_F(ExportDialogTest, EachKindShowsItsTitleNameAndPopUp) {
  // A remembered 2 tells the two pop-ups apart: the charge rows must start on 2 while the size
  // rows must still start on 0.
  StoreExportChargeType(2);
  ExportCapture capture;
  capture.image = [](const std::string&, const std::string&, bool) { return 0; };
  // Appears in the text of the first size item, "High resolution (4x)".
  capture.highResolution = 4;
  struct Case {
    const char* kind;
    // Index into the list: 0 is the water and 1 the molecule with the database name. Kinds that
    // take the whole list propose the list's own name, so "xyzj" at index 0 gives project.xyz and
    // not water.xyz.
    int current;
    const char* title;
    const char* name;
    const char* option;  // the pop-up's title, "" without one
    int choice;          // the item the pop-up starts on
  } cases[] = {
      {"Syb2", 0, "Export as SybylMol2", "water.mol2", "Charges:", 2},
      {"Macr", 1, "Export as MacroModel", "aspirin.macromodel", "Charges:", 2},
      // The size choice starts on high resolution whatever charge choice is remembered.
      {"JPEG", 1, "Export as JPEG", "aspirin.JPG", "Graphic Size:", 0},
      {"PNGf", 0, "Export as PNG", "water.PNG", "Graphic Size:", 0},
      {"pdb ", 1, "Export as PDB", "aspirin.pdb", "", -1},
      {"xyzj", 0, "Export as JMol XYZ list", "project.xyz", "", -1},
      {"QINP", 0, "Export as Quorvel Molecule Directory", "water", "", -1},
      {"tgz ", 0, "Export as Compressed 'tar' file", "project.tgz", "", -1},
      {"PICT", 1, "Export as PICT", "aspirin.PICT", "Graphic Size:", 0},
      {"devi", 0, "Export as Disk Image", "project.dmg", "", -1},
      {"Stab", 0, "Export Spreadsheet Data", "project.txt", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ExportDialog d(c.kind, &list, c.current, capture, dir.path().string());
    // Needed before the visibility checks, because Qt reports a child widget as visible only once
    // its window is shown.
    d.show();
    EXPECT_EQ(d.windowTitle().toStdString(), c.title);
    EXPECT_EQ(d.fileName(), c.name);
    auto* size = d.findChild<QComboBox*>("size");
    auto* charges = d.findChild<QComboBox*>("charges");
    const std::string option = c.option;
    // Both pop-ups are expected to exist for every kind and to be hidden when they do not apply,
    // so the pointers are used without a null check.
    EXPECT_EQ(size->isVisible(), option == "Graphic Size:");
    EXPECT_EQ(charges->isVisible(), option == "Charges:");
    if (option == "Graphic Size:") {
      EXPECT_EQ(d.sizeChoice(), c.choice);
      EXPECT_EQ(size->itemText(0).toStdString(), "High resolution (4x)");
      EXPECT_EQ(size->itemText(1).toStdString(), "Screen size");
    }
    if (option == "Charges:") {
      EXPECT_EQ(d.chargeChoice(), c.choice);
    }
    // Starts true for kinds without a pop-up, which need no label. For the others a visible label
    // with exactly the option's text has to be found; a hidden one does not count.
    bool labelled = option.empty();
    for (QLabel* l : d.findChildren<QLabel*>())
      if (!option.empty() && l->text().toStdString() == option && l->isVisible()) labelled = true;
    EXPECT_TRUE(labelled);
  }

  // Choosing another format retitles the dialog and proposes that kind's name.
  ExportDialog d("pdb ", &list, 0, capture, dir.path().string());
  auto* format = d.findChild<QComboBox*>("format");
  // findText gives -1 for a missing entry, and the assertion below then stops the test before that
  // index is used.
  const int sdf = format->findText("ISIS/Draw SD");
  ASSERT_GE(sdf, 0);
  format->setCurrentIndex(sdf);
  // Qt sends activated only when the user picks an item, not on setCurrentIndex, so the test sends
  // it by hand.
  emit format->activated(sdf);
  // Kind codes are four characters long, so shorter ones carry trailing spaces that belong to the
  // comparison.
  EXPECT_EQ(d.kind(), "sdf ");
  EXPECT_EQ(d.windowTitle().toStdString(), "Export as ISIS/Draw SD");
  EXPECT_EQ(d.fileName(), "water.sdf");
}

// Pictures need the window's image writer, movies a running recording, spreadsheet text the
// spreadsheet's writer, disk images their maker.
TEST_F(ExportDialogTest, KindsWithoutTheirWriterAreNotOffered) {
  // Maps each format's kind code to whether its item can be chosen. The lookups below use at(),
  // which throws for a kind missing from the pop-up, so a dropped format fails the test too.
  const auto enabled = [](const ExportDialog& d) {
    std::map<std::string, bool> out;
    // Relies on the pop-up using QComboBox's default model, which is a QStandardItemModel. The
    // kind code is read from the item's default data role.
    auto* model = static_cast<QStandardItemModel*>(d.findChild<QComboBox*>("format")->model());
    for (int i = 0; i < model->rowCount(); ++i)
      out[model->item(i)->data().toString().toStdString()] = model->item(i)->isEnabled();
    return out;
  };
  bool recording = false;
  // none keeps every callback empty, while full gets the writers set below.
  ExportCapture none, full;
  full.image = [](const std::string&, const std::string&, bool) { return 0; };
  // Reads the local flag by reference, so one capture serves both the idle and the recording case.
  full.recording = [&] { return recording; };
  full.endMovie = [](const std::string&, const std::string&) { return 0; };
  full.spreadsheetText = [](const std::string&, const std::string&) { return 0; };
  full.diskImageTool = QV_DISKIMAGE_PROGRAM;
  struct Case {
    const ExportCapture* capture;
    bool recording;
    // The last two cases use the same capture and differ only in the flag, so the change of "MooV"
    // from off to on comes from the running recording alone.
    bool pictures, movie;
  } cases[] = {{&none, false, false, false}, {&full, false, true, false}, {&full, true, true, true}};
  for (const Case& c : cases) {
    // Set before the dialog is constructed, so that it already holds when the formats are enabled
    // or disabled.
    recording = c.recording;
    ExportDialog d("pdb ", &list, 0, *c.capture, dir.path().string());
    const auto on = enabled(d);
    EXPECT_EQ(on.at("JPEG"), c.pictures);
    EXPECT_EQ(on.at("PNGf"), c.pictures);
    EXPECT_EQ(on.at("PICT"), c.pictures);
    EXPECT_EQ(on.at("MooV"), c.movie);
    // Compares addresses: this is true for the two cases that point to full.
    EXPECT_EQ(on.at("Stab"), c.capture == &full);
    EXPECT_EQ(on.at("devi"), c.capture == &full);
    // These have to be enabled in all three cases, even with the empty capture.
    for (const char* k : {"Macr", "Syb2", "pdb ", "sdf ", "Smil", "PCss", "Qani", "Qstp", "QLST", "tgz "}) EXPECT_TRUE(on.at(k)) << k;
  }
  // Asked for directly, a kind without its writer ends at once with no dialog.
  for (const char* k : {"JPEG", "PNGf", "MooV", "Stab", "devi", "PICT"}) {
    SCOPED_TRACE(k);
    // The result is 0 and not an error or a cancel. The reject is there only so that a dialog
    // appearing by mistake closes and the test fails instead of hanging.
    EXPECT_EQ(withDialog([&] { return ExportFile(k, &list, 0, none, nullptr, dir.path().string()); },
                         [](ExportDialog& d) { d.reject(); }),
              0);
    EXPECT_FALSE(shown);
  }
}

// The exports build on each other: each one starts from the preference the one before it left, and
// they all write to the same folder under different names.
TEST_F(ExportDialogTest, SavingWritesTheChosenChargesAndRemembersThem) {
  ExportCapture capture;
  const std::string folder = dir.path().string();
  // Mulliken chosen: the mol2 file carries them and the choice is stored.
  EXPECT_EQ(withDialog([&] { return ExportFile("Syb2", &list, 0, capture, nullptr, folder); },
                       [](ExportDialog& d) {
                         // Item 2 is Mulliken and item 0 is None, as the texts looked for in the
                         // written files show.
                         d.findChild<QComboBox*>("charges")->setCurrentIndex(2);
                         save(d);
                       }),
            0);
  EXPECT_NE(slurp(dir.path() / "water.mol2").find("MULLIKEN_CHARGES"), std::string::npos);
  // Without this the next read could be answered from memory and would not prove that the choice
  // reached the preference folder.
  prefs::resetCache();
  EXPECT_EQ(ReadExportChargeType(), 2);

  // The next export starts on the stored choice; a cancel writes nothing and stores nothing.
  int started = -1;
  // Both the charge choice and the name are changed before the cancel, so the checks below show
  // that neither edit has an effect.
  EXPECT_EQ(withDialog([&] { return ExportFile("Syb2", &list, 0, capture, nullptr, folder); },
                       [&](ExportDialog& d) {
                         started = d.chargeChoice();
                         d.findChild<QComboBox*>("charges")->setCurrentIndex(0);
                         d.findChild<QLineEdit*>("name")->setText("other.mol2");
                         d.reject();
                       }),
            kErrCancelled);
  // started begins at -1, so this also fails if the dialog never came up.
  EXPECT_EQ(started, 2);
  EXPECT_FALSE(fs::exists(dir.path() / "other.mol2"));
  prefs::resetCache();
  EXPECT_EQ(ReadExportChargeType(), 2);

  // None chosen: no charges, and None is what is remembered.
  EXPECT_EQ(withDialog([&] { return ExportFile("Syb2", &list, 0, capture, nullptr, folder); },
                       [](ExportDialog& d) {
                         d.findChild<QComboBox*>("charges")->setCurrentIndex(0);
                         d.findChild<QLineEdit*>("name")->setText("none.mol2");
                         save(d);
                       }),
            0);
  // The None choice is written out as its own marker, so the check does not rest on the Mulliken
  // text merely being absent.
  EXPECT_NE(slurp(dir.path() / "none.mol2").find("NO_CHARGES"), std::string::npos);
  EXPECT_EQ(ReadExportChargeType(), 0);

  // The MacroModel export takes the same choice.
  EXPECT_EQ(withDialog([&] { return ExportFile("Macr", &list, 0, capture, nullptr, folder); },
                       [](ExportDialog& d) {
                         d.findChild<QComboBox*>("charges")->setCurrentIndex(2);
                         save(d);
                       }),
            0);
  // The first center's -0.8 printed with five decimals, twice in a row with one space before each
  // value.
  EXPECT_NE(slurp(dir.path() / "water.macromodel").find(" -0.80000 -0.80000"), std::string::npos);
  EXPECT_EQ(ReadExportChargeType(), 2);

  // A whole-list kind with a name typed by the user.
  EXPECT_EQ(withDialog([&] { return ExportFile("sdf ", &list, 1, capture, nullptr, folder); },
                       [](ExportDialog& d) {
                         d.findChild<QLineEdit*>("name")->setText("both.sdf");
                         save(d);
                       }),
            0);
  const std::string sd = slurp(dir.path() / "both.sdf");
  // Compares the first and the last record terminator. With one record both searches give the same
  // position, and with none both give npos, so only two or more records pass.
  EXPECT_NE(sd.find("$$$$"), sd.rfind("$$$$")) << "two records";
}

TEST_F(ExportDialogTest, ReplacingAFileAsksFirst) {
  ExportCapture capture;
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the dialog looks for the file.
  std::ofstream(dir.path() / "water.pdb") << "old\n";
  // Taken from the front, one for each question: the first save gets Cancel and the second gets
  // Replace.
  std::vector<std::string> answers = {"Cancel", "Replace"}, asked;
  // Answers the alert in code, so no message box waits for a user. answerFor turns the button's
  // label into the result for that request.
  setAlertScript([&](const AlertRequest& r) {
    asked.push_back(r.message);
    const std::string a = answers.front();
    answers.erase(answers.begin());
    return answerFor(r, a);
  });
  bool stayed = false;
  EXPECT_EQ(withDialog([&] { return ExportFile("pdb ", &list, 0, capture, nullptr, dir.path().string()); },
                       [&](ExportDialog& d) {
                         // Both saves belong in this one act, because withDialog calls act only
                         // once for each dialog.
                         save(d);  // Cancel: the dialog stays and nothing is written
                         stayed = d.isVisible() && slurp(dir.path() / "water.pdb") == "old\n";
                         save(d);  // Replace
                       }),
            0);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "\"water.pdb\" already exists. Do you want to replace it?");
  // The new file's first atom record, which the old content did not have.
  EXPECT_NE(slurp(dir.path() / "water.pdb").find("HETATM    1  O"), std::string::npos);
}

// Each callback adds a line to calls, and the whole sequence is compared at the end. An extra,
// missing or misplaced call therefore fails the test as well.
TEST_F(ExportDialogTest, PicturesAndMoviesGoThroughTheWindowsCapture) {
  std::vector<std::string> calls;
  bool recording = false;
  ExportCapture capture;
  // The third argument is true for screen size and false for high resolution, and it is logged as
  // the last word.
  capture.image = [&](const std::string& kind, const std::string& path, bool screen) {
    calls.push_back("image " + kind + " " + fs::path(path).filename().string() + (screen ? " screen" : " high"));
    return 0;
  };
  // This flag decides what a "MooV" export does: when false, startMovie is called and no dialog
  // appears; when true, the dialog asks for the file. The callbacks below have to keep it up to
  // date, or the next command would take the wrong path.
  capture.recording = [&] { return recording; };
  capture.startMovie = [&] {
    calls.emplace_back("start");
    recording = true;
    return 0;
  };
  capture.endMovie = [&](const std::string& name, const std::string&) {
    calls.push_back("end " + name);
    recording = false;
    return 0;
  };
  capture.abortMovie = [&] {
    calls.emplace_back("abort");
    recording = false;
  };
  const std::string folder = dir.path().string();
  const auto reject = [](ExportDialog& d) { d.reject(); };
  // Pictures: the size choice as set, high resolution untouched.
  EXPECT_EQ(withDialog([&] { return ExportFile("PNGf", &list, 1, capture, nullptr, folder); }, save), 0);
  EXPECT_EQ(withDialog([&] { return ExportFile("JPEG", &list, 0, capture, nullptr, folder); },
                       [](ExportDialog& d) {
                         // Item 1 is "Screen size", so the writer gets true and the log reads
                         // "image JPEG water.JPG screen".
                         d.findChild<QComboBox*>("size")->setCurrentIndex(1);
                         save(d);
                       }),
            0);
  // Movies: the first command starts recording without a dialog; the second asks for the file.
  EXPECT_EQ(withDialog([&] { return ExportFile("MooV", &list, 0, capture, nullptr, folder); }, reject), 0);
  EXPECT_FALSE(shown);
  std::string title, name;
  EXPECT_EQ(withDialog([&] { return ExportFile("MooV", &list, 0, capture, nullptr, folder); },
                       [&](ExportDialog& d) {
                         title = d.windowTitle().toStdString();
                         name = d.fileName();
                         // The recording under way can only be saved as a movie, so the format
                         // cannot be changed here.
                         EXPECT_FALSE(d.findChild<QComboBox*>("format")->isEnabled());
                         save(d);
                       }),
            0);
  EXPECT_EQ(title, "Export as QuickTime");
  EXPECT_EQ(name, "project.mov");
  // A cancelled movie dialog drops the recording; with no list the movie is still saved.
  ExportFile("MooV", &list, 0, capture, nullptr, folder);
  // The reject reaches abortMovie and not endMovie. That clears the flag, so the next command
  // starts a fresh recording.
  EXPECT_EQ(withDialog([&] { return ExportFile("MooV", &list, 0, capture, nullptr, folder); }, reject), kErrCancelled);
  ExportFile("MooV", nullptr, 0, capture, nullptr, folder);
  // Without a list there is no name to propose, and the file becomes Untitled.mov.
  EXPECT_EQ(withDialog([&] { return ExportFile("MooV", nullptr, 0, capture, nullptr, folder); }, save), 0);
  // Two pictures, then three recordings: one saved, one dropped, and one saved without a list.
  const std::vector<std::string> expected = {"image PNGf aspirin.PNG high", "image JPEG water.JPG screen", "start",
                                             "end project.mov", "start", "abort", "start", "end Untitled.mov"};
  EXPECT_EQ(calls, expected);
}

// The archive of a list never saved saves it first; a cancelled save shows no dialog.
TEST_F(ExportDialogTest, AnArchiveSavesTheListFirst) {
  ExportCapture capture;
  int saves = 0;
  // The fixture gives the list no path, so the export turns to this callback first. Its cancel
  // code is handed back as the result of the export.
  capture.saveList = [&] {
    ++saves;
    return kErrCancelled;
  };
  EXPECT_EQ(withDialog([&] { return ExportFile("tgz ", &list, 0, capture, nullptr, dir.path().string()); },
                       [](ExportDialog& d) { d.reject(); }),
            kErrCancelled);
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(shown);
}

// A disk image needs the saved package and this installation's maker, which cannot make one: the
// user is told so and no file appears. Spreadsheet text goes to the window's writer.
TEST_F(ExportDialogTest, ADiskImageThatCannotBeMadeIsToldAndSpreadsheetTextIsWritten) {
  ExportCapture capture;
  capture.diskImageTool = QV_DISKIMAGE_PROGRAM;
  const fs::path package = dir.path() / "project.qlst";
  // Made ahead of time, so that the list's path points to a package that really exists once the
  // save is reported.
  fs::create_directories(package);
  std::ofstream(package / "sheet") << "MULTIPLE=NO\n";
  int saves = 0;
  // Plays the part of a successful save by only giving the list its path, which it did not have
  // before.
  capture.saveList = [&] {
    ++saves;
    list.path = package.string();
    return 0;
  };
  std::vector<AlertRequest> asked;
  // Keeps a copy of each request, so its texts can be checked after the alert is gone. It gives
  // the same answer to every alert.
  setAlertScript([&](const AlertRequest& r) {
    asked.push_back(r);
    return 1;
  });
  // The dialog itself is accepted; the code returned comes from the making that follows.
  EXPECT_EQ(withDialog([&] { return ExportFile("devi", &list, 0, capture, nullptr, dir.path().string()); }, save),
            kDiskImageUnavailable);
  EXPECT_EQ(saves, 1) << "saved before the dialog";
  EXPECT_FALSE(fs::exists(dir.path() / "project.dmg"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, "\"project.dmg\" could not be made.");
  EXPECT_EQ(asked[0].explanation, "Making disk images is not available in this installation.");

  std::string written;
  // Joins the two arguments, so one comparison covers both the folder and the proposed name.
  capture.spreadsheetText = [&](const std::string& name, const std::string& folder) {
    written = folder + "/" + name;
    return 0;
  };
  EXPECT_EQ(withDialog([&] { return ExportFile("Stab", &list, 0, capture, nullptr, dir.path().string()); }, save), 0);
  EXPECT_EQ(written, (dir.path() / "project.txt").string());
  // Still the single alert from the disk image: the spreadsheet export raised none.
  EXPECT_EQ(asked.size(), 1u);
}

// Stored pictures change only through tests/reference/export/update_screens.
::testing::AssertionResult matchesScreen(const QImage& shot, const std::string& name) {
  // Built on the first call and shared by the later ones. With MissingScreen::fail, a picture that
  // is not stored counts as a failure.
  static const qvtest::ScreenStore store{QV_EXPORT_SCREENS, "QV_UPDATE_EXPORT_SCREENS", qvtest::MissingScreen::fail,
                                         "tests/reference/export/update_screens"};
  return qvtest::matchesStoredScreen(shot, store, name, 2.0);
}

TEST_F(ExportDialogTest, TheDialogLooksAsStored) {
  // Fixes the starting item of the charge pop-up, which is part of the mol2 picture.
  StoreExportChargeType(2);
  ExportCapture capture;
  capture.image = [](const std::string&, const std::string&, bool) { return 0; };
  capture.highResolution = 4;
  struct Case {
    const char* kind;
    const char* picture;
  } cases[] = {{"Syb2", "export-mol2"}, {"JPEG", "export-jpeg"}, {"pdb ", "export-pdb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A fixed folder and not the test's temporary one, whose path can differ from run to run and
    // so could change the picture.
    ExportDialog d(c.kind, &list, 1, capture, "/home/chemist/Documents");
    d.show();
    // Gives pending layout and paint events time to finish before the dialog is grabbed.
    processEvents();
    EXPECT_TRUE(matchesScreen(d.grab().toImage(), c.picture));
  }
}

}  // namespace
