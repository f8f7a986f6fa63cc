// Every command of the main menu bar chosen once from its menu, as a user chooses it: the menu
// shown (its items follow the molecule), the item enabled in a state where it can act, and the
// state it must reach after the choice. An item that is enabled must act; one that cannot act is
// disabled.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "qv/appcore/commands.h"
#include "qv/appcore/lw.h"
#include "qv/grid/lw_view.h"
#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/find/find_dialog.h"
#include "qv/documents/properties.h"
#include "qv/movie/view_recorder.h"
#include "qv/namedb/browser.h"
#include "qv/namedb/database.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/namedb_wiring.h"
#include "qv/shell/sheet_windows.h"
#include "qv/viewer/glx.h"
#include "qv/viewer/widget.h"
#include "shell_fixture.h"

namespace guitest {
namespace {

using molecule::fourCC;
using molecule::MoleculeRecord;

// What the application looked like before the choice.
struct Before {
  // The defaults stand for an application with no list open. snapshot overwrites them, and a check
  // such as lists + 1 compares the new state with these numbers.
  size_t lists = 0;
  // With no list open, snapshot stores 0 molecules and -1 as the current index, so a real first
  // molecule (index 0) stays distinct from none.
  int molecules = 0, atoms = 0, current = 0;
  // Kept as addresses for comparison only. aWindowCame looks a window up here and never follows a
  // stored pointer, so a window deleted since then does no harm.
  std::set<QWidget*> windows;
  // The tick of the command's own item before the choice, which flipped compares with the tick
  // afterwards.
  bool checked = false;
};

// Popup menus are left out because they are top-level widgets too: the menu a command is chosen
// from would otherwise count as a window the command opened.
std::set<QWidget*> visibleWindows() {
  std::set<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !qobject_cast<QMenu*>(w)) out.insert(w);
  return out;
}

class MainWindowMenu : public ViewShell {
 public:
  using Shell::dir;
  using Shell::ownCopy;
  // An ASSERT in a helper returns from that helper only, not from the test. The test loops
  // therefore check HasFatalFailure after each setup before they go on.
  void openWater() {
    ASSERT_EQ(DoAEOpenDocuments({water}), 0);
    processEvents(30);
  }
  void openThree() {
    ASSERT_EQ(DoAEOpenDocuments({three}), 0);
    processEvents(30);
  }
  // Water with three normal modes and their intensities, as a frequency job leaves them.
  void openWaterWithModes() {
    openWater();
    MoleculeRecord* m = currentMolecule();
    // Copies the values into a malloc block, because the vector dies when the lambda returns and
    // its storage could not stay behind as a property. Nothing here frees the block after the
    // pointer is handed over. rows times cols must equal the number of values, as in 3 x 1 for
    // three frequencies.
    auto declare = [m](const char* name, std::vector<double> v, int rows, int cols) {
      auto* a = static_cast<double*>(std::malloc(v.size() * sizeof(double)));
      std::memcpy(a, v.data(), v.size() * sizeof(double));
      documents::propDeclareValue(documents::molProps(m), name, rows, cols, a);
    };
    declare("FREQ_VAL", {1650.0, 3700.0, 3800.0}, 3, 1);
    auto** labels = static_cast<char**>(std::malloc(3 * sizeof(char*)));
    // Labels run parallel to the frequencies by index: 1650 and 3700 get A1, and 3800 (index 2)
    // gets B2. Each is a separate strdup copy, so no two entries share storage.
    for (int i = 0; i < 3; ++i) labels[i] = strdup(i == 2 ? "B2" : "A1");
    documents::propDeclareString(documents::molProps(m), "FREQ_LAB", 3, 1, labels);
    declare("IR_INTENS", {60.2, 12.0, 0.5}, 3, 1);
    // One row per mode, and 9 columns because each of the three atoms has an x, y and z
    // displacement. The 27 values must keep the row order of FREQ_VAL, FREQ_LAB and IR_INTENS.
    declare("FREQ_MODES",
            {0, 0, 0.07, 0, 0.4, -0.55, 0, -0.4, -0.55, 0, 0, -0.07, 0, 0.55, 0.4, 0, -0.55, 0.4,
             0, 0.07, 0, 0, -0.55, -0.4, 0, -0.55, 0.4},
            3, 9);
    // The properties were written straight into the record without a command, so the window has to
    // be told to look at the molecule again.
    app().mainWindow->refresh();
  }
  // The list of three with a sheet of three rule columns, shown.
  void openSheet() {
    openThree();
    // The titles go in before ShowSpreadsheet, so the sheet has its three columns from the moment
    // it opens.
    app().current->list.docs().sheet.columnTitles = {
        {"Weight", "=@weight"}, {"Area", "=@cpkarea"}, {"Volume", "=@cpkvolume"}};
    ASSERT_EQ(ShowSpreadsheet(), 0);
    processEvents(30);
    // Brings the main window back to the front after the sheet has opened. Cases that need the
    // sheet as the active window call sheetInFront afterwards.
    app().mainWindow->activateWindow();
    processEvents(10);
  }
  // Needs a sheet that is already open, so openSheet comes first; the result of spreadsheetOf is
  // used without a test for null.
  void sheetInFront() {
    SheetWindow* w = spreadsheetOf(app().current->list.record());
    w->activateWindow();
    // activateWindow only asks the window system for the front place, which may come late or not
    // at all. Setting Qt's active window directly makes the state hold without waiting for an
    // answer.
    QApplication::setActiveWindow(w);
    processEvents(10);
  }
  // 2-hydroxypyridine, whose tautomer is 2-pyridone.
  void openPyridinol() {
    const std::string pyridinol = dir / "pyridinol.qmol";
    packMolecule(pyridinol,
                 " SP HF 3-21G\n2-hydroxypyridine\n0 1\n8 2.5089 0.1061 -0.2647\n6 1.1636 0.0333 -0.1171\n"
                 "6 0.3658 1.1142 -0.4281\n6 -1.0055 0.9691 -0.2525\n6 -1.5059 -0.2408 0.2217\n6 -0.6070 -1.2607 0.5018\n"
                 "7 0.7304 -1.1513 0.3420\n1 2.7511 -0.7899 0.0310\n1 0.7989 2.0367 -0.7943\n1 -1.6776 1.7906 -0.4829\n"
                 "1 -2.5703 -0.3859 0.3695\n1 -0.9524 -2.2213 0.8736\nENDCART\n");
    ASSERT_EQ(DoAEOpenDocuments({pyridinol}), 0);
    processEvents(30);
  }
  // A file of drug-sized molecules: phenytoin, twice in one list when twice is set.
  void openPhenytoin(bool twice) {
    const std::string one = qvtest::readFile(std::string(QV_SHELL_DATA) + "/phenytoin.sdf");
    const std::string file = dir / (twice ? "two.sdf" : "phenytoin.sdf");
    // Records in an SDF file simply follow one another, so the same text written twice reads as
    // two molecules. Aligning a list needs that second molecule.
    qvtest::writeFile(file, twice ? one + one : one);
    ASSERT_EQ(DoAEOpenDocuments({file}), 0);
    processEvents(30);
  }
  // F- behind CH3Cl with a complete arrow moving the C-Cl pair onto F-C, in the reaction mode.
  void openArrow() {
    // The order of the atom lines matters: carbon is center 0, fluorine 1 and chlorine 2, and the
    // arrow further down picks its atoms by these indices.
    const std::string sn2 = dir / "sn2.qmol";
    packMolecule(sn2,
                 " SP AM1\nsn2\n-1 1\n6 0 0 0\n9 0 -3.0 0\n17 0 1.78 0\n1 -0.36 -0.36 1.0\n1 0.87 -0.36 -0.5\n"
                 "1 -0.87 -0.36 -0.5\nENDCART\n");
    ASSERT_EQ(DoAEOpenDocuments({sn2}), 0);
    processEvents(30);
    MoleculeRecord* m = currentMolecule();
    molecule::StructureRecord* st = m->mainStructure;
    // The mode is entered before the arrow is made, so the arrow is added to a molecule that is
    // already in the reaction mode.
    switchTo("Reac");
    molecule::TransitionRecord* arrow = molecule::NewTransition(m);
    // The source is the pair between centers 0 and 2 (C-Cl) and the destination the pair between
    // centers 1 and 0 (F-C). Changing the atom order in the text above would silently move the
    // arrow.
    arrow->source1 = st->centers[0], arrow->source2 = st->centers[2], arrow->sourceKind = 8;
    arrow->dest1 = st->centers[1], arrow->dest2 = st->centers[0], arrow->destKind = 1, arrow->complete = 1;
    app().mainWindow->refresh();
  }
  void switchTo(const char* mode) { switchMainMode(fourCC(mode)); }
  // Clicks the first atoms of the molecule in index order with the real mouse path, so
  // measured("Dist", 2) leaves the distance between centers 0 and 1 measured.
  void measured(const char* mode, int atoms) {
    switchTo(mode);
    for (int i = 0; i < atoms; ++i) {
      QPoint p;
      ASSERT_TRUE(pointWhere(
          [i](const viewer::PickResult& r) {
            // Compares the picked object with the very center wanted, so a point where another
            // atom lies in front is not accepted.
            return r.kind == viewer::kPickAtom && r.object == currentMolecule()->mainStructure->centers[i];
          },
          &p, 3));
      click(p);
    }
  }
  // Must run after the setup and right before the choice; otherwise changes made by the setup
  // would be taken for the command's effect. The id has to name a command with an action in the
  // main window.
  Before snapshot(const char* id) {
    Before b;
    b.lists = app().lists.size();
    b.molecules = app().current ? app().current->list.count() : 0;
    b.current = app().current ? app().current->list.current() : -1;
    b.atoms = atomCount(currentMolecule());
    b.windows = visibleWindows();
    // Ticks are brought up to date only on request, so without this call isChecked could report
    // the state before the setup.
    app().mainWindow->updateCommands(true);
    b.checked = app().mainWindow->action(fourCC(id))->isChecked();
    return b;
  }
};

bool inMode(const char* mode) { return app().mode == fourCC(mode); }
// The dismissal count comes first because a modal dialog that was dismissed is already gone and
// would not show up among the visible windows. Otherwise one visible window that was not there
// before is enough.
bool aWindowCame(const Before& b, const ModalDismisser& d) {
  if (d.dismissed > 0) return true;
  for (QWidget* w : visibleWindows())
    if (!b.windows.count(w)) return true;
  return false;
}
// Counts the frozen atoms of the main structure and gives 0 when no molecule is shown, since the
// loop condition tests the pointer first. Water yields 0 to 3.
int frozen() {
  int n = 0;
  const MoleculeRecord* m = currentMolecule();
  for (int i = 0; m && i < m->mainStructure->centerCount; ++i) n += (m->mainStructure->centers[i]->flags & molecule::kCenterFrozen) != 0;
  return n;
}

// Each row runs the same round: setup, snapshot, choice through the menu, check, then closing
// everything so that the next row starts without a document. Afterwards the command table is
// walked for items that no row covered.
TEST_F(MainWindowMenu, EveryEnabledCommandActsFromItsMenu) {
  // The name database loads some time after the main window opens, and commands such as Rtrv
  // depend on it. Without the wait their items could still be disabled.
  ASSERT_TRUE(spin([] { return GetStandardNamesDB() && GetStandardNamesDB()->loaded(); }, 10000));
  struct Case {
    // Exactly four characters, trailing blanks included, as in "Fwd " or "cut ", because fourCC
    // turns them into the command code.
    const char* id;
    // Null means the command is chosen with no document open.
    std::function<void(MainWindowMenu&)> setup;
    std::function<bool(const Before&, const ModalDismisser&)> reached;
  };
  auto water = [](MainWindowMenu& t) { t.openWater(); };
  auto three = [](MainWindowMenu& t) { t.openThree(); };
  auto modes = [](MainWindowMenu& t) { t.openWaterWithModes(); };
  auto sheet = [](MainWindowMenu& t) { t.openSheet(); };
  auto front = [](MainWindowMenu& t) {
    t.openSheet();
    t.sheetInFront();
  };
  auto adding = [](MainWindowMenu& t) {
    t.openWater();
    t.switchTo("Addf");
  };
  auto tautomers = [](MainWindowMenu& t) {
    t.openPyridinol();
    t.switchTo("Taut");
  };
  auto mode = [](const char* m) { return [m](const Before&, const ModalDismisser&) { return inMode(m); }; };
  auto window = [](const Before& b, const ModalDismisser& d) { return aWindowCame(b, d); };
  // Asks for a change against the snapshot, so it works whether the item started ticked or not.
  // ticked, below, looks only at the end state and ignores the snapshot.
  auto flipped = [](const char* id) {
    return [id](const Before& b, const ModalDismisser&) {
      app().mainWindow->updateCommands(true);
      return app().mainWindow->action(fourCC(id))->isChecked() != b.checked;
    };
  };
  auto ticked = [](const char* id) {
    return [id](const Before&, const ModalDismisser&) {
      app().mainWindow->updateCommands(true);
      return app().mainWindow->action(fourCC(id))->isChecked();
    };
  };
  // Holds only because the alert log is cleared between the setup and the choice.
  auto alerted = [](const Before&, const ModalDismisser&) { return !alerts().shown.empty(); };
  const std::vector<Case> cases = {
      // File
      {"new ", nullptr, [](const Before& b, const ModalDismisser&) { return app().lists.size() == b.lists + 1 && inMode("Addf"); }},
      {"Nmol", water, [](const Before& b, const ModalDismisser&) { return app().current->list.count() == b.molecules + 1 && inMode("Addf"); }},
      {"open", nullptr, window},
      {"Amol", water, window},
      {"clos", water, [](const Before& b, const ModalDismisser&) { return app().lists.size() + 1 == b.lists; }},
      {"cLst", three, [](const Before& b, const ModalDismisser&) { return app().lists.size() + 1 == b.lists; }},
      {"save", [](MainWindowMenu& t) {
         t.openWater();
         ASSERT_EQ(QuorvelCommandHandler(fourCC("Frz ")), 0);  // a change to save
       }, window},
      {"svas", water, window},
      {"Dmol", [](MainWindowMenu& t) {
         t.openSheet();
         SheetWindow* w = spreadsheetOf(app().current->list.record());
         w->view()->setFocus();
         appcore::LWSelectAndMakeCellVisible(w->view()->grid(), appcore::LWMakeCell(1, 0));
         app().mainWindow->refresh();
       }, [](const Before& b, const ModalDismisser&) { return app().current->list.count() + 1 == b.molecules; }},
      {"QINP", water, window}, {"QLST", water, window}, {"Qani", water, window}, {"Qstp", water, window},
      {"Smil", water, window}, {"Stab", water, window}, {"Sybl", water, window}, {"Syb2", water, window},
      {"pdb ", water, window}, {"sdf ", water, window}, {"tgf ", water, window}, {"skc ", water, window},
      {"tgz ", water, window}, {"devi", water, window}, {"Macr", water, window}, {"PCss", water, window},
      {"xyz ", water, window}, {"JPEG", water, window}, {"PNGf", water, window}, {"PICT", water, window},
      {"MooV", water, [](const Before&, const ModalDismisser&) { return app().mainWindow->recorder()->recording(); }},
      {"page", water, window},
      {"prnt", water, window},
      // Edit
      {"undo", [](MainWindowMenu& t) {
         // Clearing in the Addf mode takes water from 3 atoms to 0, so finding 3 atoms again can
         // only come from the undo.
         t.openWater();
         t.switchTo("Addf");
         ASSERT_EQ(QuorvelCommandHandler(fourCC("clea")), 0);
       }, [](const Before&, const ModalDismisser&) { return atomCount(currentMolecule()) == 3; }},
      {"cut ", [](MainWindowMenu& t) {
         t.openWater();
         t.switchTo("Addf");
         ASSERT_EQ(QuorvelCommandHandler(fourCC("sall")), 0);
       }, [](const Before& b, const ModalDismisser&) { return atomCount(currentMolecule()) < b.atoms; }},
      {"copy", water, [](const Before&, const ModalDismisser&) { return scrapHoldsStructure(); }},
      {"past", [](MainWindowMenu& t) {
         // The original water stays in place after the copy and is in the snapshot, so a paste
         // must bring the count above 3.
         t.openWater();
         ASSERT_EQ(QuorvelCommandHandler(fourCC("sall")), 0);
         ASSERT_EQ(QuorvelCommandHandler(fourCC("copy")), 0);
         t.switchTo("Addf");
       }, [](const Before& b, const ModalDismisser&) { return atomCount(currentMolecule()) > b.atoms; }},
      {"clea", adding, [](const Before&, const ModalDismisser&) { return atomCount(currentMolecule()) == 0; }},
      {"sall", water, [](const Before&, const ModalDismisser&) {
         // Walks the view's linked list of picked elements; selecting all of water must leave
         // three entries, one for each atom.
         int picked = 0;
         for (viewer::element* e = app().mainWindow->view()->view()->pickStackHead; e; e = e->next) ++picked;
         return picked == 3;
       }},
      {"Fnd?", front, window},
      {"FndN", [](MainWindowMenu& t) {
         t.openSheet();
         t.sheetInFront();
         // The dialog is never shown and dies with this setup, but the search it ran stays in
         // FindContext, which is what the find-again command continues from. The ASSERT makes sure
         // there was a first hit.
         find::FindDialog d(spreadsheetOf(app().current->list.record()));
         d.textField()->setText("a");
         d.command(find::fourCC("Find"));
         ASSERT_EQ(find::FindContext().result, 0);
       }, [](const Before&, const ModalDismisser&) { return find::FindContext().result == 0 && find::FindContext().row > 1; }},
      {"Cntr", [](MainWindowMenu& t) {
         t.openWater();
         // Shifts the view by hand first. It would otherwise be at 0 already and the check would
         // pass without the command doing anything.
         app().mainWindow->view()->view()->globalTransX = 3;
       }, [](const Before&, const ModalDismisser&) { return app().mainWindow->view()->view()->globalTransX == 0; }},
      {"pref", nullptr, [](const Before&, const ModalDismisser&) { return app().prefPalette && app().prefPalette->isVisible(); }},
      // Model
      {"Wire", water, ticked("Wire")}, {"Blwr", water, ticked("Blwr")}, {"Tube", water, ticked("Tube")},
      {"Blsp", water, ticked("Blsp")}, {"Spfl", water, ticked("Spfl")}, {"Hide", water, ticked("Hide")},
      {"Gmod", three, flipped("Gmod")}, {"Cupl", three, flipped("Cupl")}, {"Hydr", water, flipped("Hydr")},
      {"HBnd", water, flipped("HBnd")}, {"sLab", water, flipped("sLab")},
      {"Ribn", [](MainWindowMenu& t) {
         ASSERT_EQ(DoAEOpenDocuments({t.ownCopy(std::string(QV_SHELL_DATA) + "/peptide.pdb")}), 0);
         processEvents(30);
       }, flipped("Ribn")},
      {"Sing", three, [](const Before&, const ModalDismisser&) { return !app().current->list.multiple(); }},
      {"Mult", three, [](const Before&, const ModalDismisser&) { return app().current->list.multiple(); }},
      {"Fwd ", three, [](const Before& b, const ModalDismisser&) { return app().current->list.current() == b.current + 1; }},
      {"Back", [](MainWindowMenu& t) {
         t.openThree();
         // Index 2 is the last of three, so Back has somewhere to go and must land on 1. A freshly
         // opened list stands on its first molecule, where Back is disabled.
         setCurrentMolecule(app().current, 2);
       }, [](const Before& b, const ModalDismisser&) { return app().current->list.current() == b.current - 1; }},
      {"Play", three, [](const Before&, const ModalDismisser&) { return app().current->list.animating; }},
      {"Paus", [](MainWindowMenu& t) {
         t.openThree();
         ASSERT_EQ(QuorvelCommandHandler(fourCC("Play")), 0);
       }, [](const Before&, const ModalDismisser&) { return !app().current->list.animating; }},
      // Geometry
      {"View", adding, mode("View")}, {"Dist", water, mode("Dist")}, {"Angl", water, mode("Angl")},
      {"Dihd", three, mode("Dihd")}, {"Frez", water, mode("Frez")}, {"Dfpt", water, mode("Dfpt")},
      {"Dfpl", water, mode("Dfpl")}, {"Acnf", three, mode("Acnf")}, {"Algn", three, mode("Algn")},
      {"Frz ", water, [](const Before&, const ModalDismisser&) { return frozen() == 3; }},
      {"FrzH", water, [](const Before&, const ModalDismisser&) { return frozen() == 1; }},
      {"Thaw", [](MainWindowMenu& t) {
         t.openWater();
         ASSERT_EQ(QuorvelCommandHandler(fourCC("Frz ")), 0);
       }, [](const Before&, const ModalDismisser&) { return frozen() == 0; }},
      {"ThwH", [](MainWindowMenu& t) {
         t.openWater();
         // Freezes all three atoms; ThwH then releases one and leaves 2. FrzH is the counterpart,
         // going from 0 frozen atoms to 1.
         ASSERT_EQ(QuorvelCommandHandler(fourCC("Frz ")), 0);
       }, [](const Before&, const ModalDismisser&) { return frozen() == 2; }},
      {"!Con", [](MainWindowMenu& t) { t.openWater(); t.measured("Dist", 2); },
       [](const Before&, const ModalDismisser&) { return currentMolecule()->constraintCount == 1; }},
      {"Con ", [](MainWindowMenu& t) {
         t.openWater();
         t.measured("Dist", 2);
         // The constraint has to exist before it can be removed: the measured distance is
         // constrained here, taking the count to 1, and the command must bring it back to 0.
         ASSERT_EQ(QuorvelCommandHandler(fourCC("!Con")), 0);
       }, [](const Before&, const ModalDismisser&) { return currentMolecule()->constraintCount == 0; }},
      {"Dfld", [](MainWindowMenu& t) { t.openPhenytoin(false); },
       [](const Before&, const ModalDismisser&) { return currentMolecule()->folds != nullptr; }},
      {"aLst", [](MainWindowMenu& t) {
         t.openPhenytoin(true);
         // The atoms to align on, as the align mode marks them.
         molecule::StructureRecord* st = app().current->list.molecule(0)->mainStructure;
         for (int i = 0; i < st->centerCount; ++i) st->centers[i]->alignMark = 1;
       },
       [](const Before&, const ModalDismisser&) { return app().current->list.anyChanged(); }},
      // Build
      {"Addf", water, mode("Addf")}, {"Dele", water, mode("Dele")}, {"Mbnd", water, mode("Mbnd")},
      {"Bbnd", water, mode("Bbnd")}, {"Reac", water, mode("Reac")},
      {"Mnmz", water, [](const Before&, const ModalDismisser&) {
         return spin([] { return !MinimizerRunning(); }, 20000) && currentChanged();
       }},
      {"Stop", [](MainWindowMenu& t) {
         // Takes a drug-sized molecule because a minimization of something as small as water might
         // end before Stop can be chosen, and its item would then be disabled.
         ASSERT_EQ(DoAEOpenDocuments({t.ownCopy(std::string(QV_SHELL_DATA) + "/phenytoin.sdf")}), 0);
         processEvents(30);
         ASSERT_EQ(QuorvelCommandHandler(fourCC("Mnmz")), 0);
       }, [](const Before&, const ModalDismisser&) { return spin([] { return !MinimizerRunning(); }, 20000); }},
      {"Taut", [](MainWindowMenu& t) { t.openPyridinol(); }, mode("Taut")},
      {"Tfwd", tautomers, [](const Before&, const ModalDismisser&) { return currentChanged(); }},
      {"Tbak", tautomers, [](const Before&, const ModalDismisser&) { return currentChanged(); }},
      {"Tlst", tautomers, [](const Before& b, const ModalDismisser&) { return app().lists.size() == b.lists + 1; }},
      {"Tsch", [](MainWindowMenu& t) { t.openArrow(); },
       [](const Before&, const ModalDismisser&) { return currentChanged() || !alerts().shown.empty(); }},
      // Search
      {"SrDB", water, [](const Before&, const ModalDismisser&) { return inMode("SrDB") && DBBrowser() && DBBrowser()->isVisible(); }},
      {"Rtrv", nullptr, window},
      {"DBsh", nullptr, [](const Before&, const ModalDismisser&) { return DBBrowser() && DBBrowser()->isVisible(); }},
      // Setup
      {"Calc", water, window}, {"Kclc", water, window}, {"Surf", water, window}, {"Subm", water, window},
      {"SubO", nullptr, window},
      // Display
      {"Outp", water, window}, {"Prop", water, window}, {"Sprd", three, window},
      {"Plot", sheet, window}, {"Rgrs", sheet, window}, {"Spct", modes, window}, {"Vibr", modes, window},
      {"Labl", water, window}, {"Colr", nullptr, window},
      // Window
      {"Jmon", nullptr, window},
      // Help
      {"pTab", nullptr, window}, {"abou", nullptr, window}, {"rNot", nullptr, alerted},
  };
  // The ids that have a row, filled as the rows run. The last loop skips these and examines the
  // rest of the command table.
  std::set<std::string> driven;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    driven.insert(c.id);
    if (c.setup) c.setup(*this);
    // A failed ASSERT inside a setup lambda only leaves the lambda. Without this line the command
    // would be chosen in a half-built state.
    if (HasFatalFailure()) return;
    // Cleared after the setup, so an alert raised there cannot pass for one raised by the command.
    alerts().clear();
    alerts().answers = {"Don't Save", "Don't Save", "Don't Save"};
    const Before b = snapshot(c.id);
    {
      // Has to exist before the choice: a modal dialog runs its own event loop, and chooseFromMenu
      // would not come back until something closed it. The block ends its life before the cleaning
      // up starts.
      ModalDismisser dismiss;
      // EXPECT rather than ASSERT, so that a failing command is reported, the cleanup below still
      // runs and the remaining commands are tried.
      EXPECT_TRUE(chooseFromMenu(c.id)) << "disabled where it can act";
      EXPECT_TRUE(c.reached(b, dismiss)) << "chosen from its menu, it did not act";
    }
    // Everything closed for the next command.
    if (MinimizerRunning()) StopMinimize();
    // Waits for the minimizer to end before the documents are disposed, so that it is not still
    // working on a molecule that goes away.
    spin([] { return !MinimizerRunning(); }, 20000);
    // Ends a recording while its list is still open. Closing the list first would raise the
    // question about a movie with nothing left to record. The path saves asking for a file name.
    if (app().mainWindow->recorder()->recording()) ToggleMovieRecording(QString::fromStdString(dir / "m.mov"));
    for (QWidget* w : visibleWindows())
      if (w != app().mainWindow && w != app().palette) w->close();
    // Many rows leave the application in another mode, and the next setup counts on starting from
    // View.
    switchMainMode(fourCC("View"));
    // Queued anew because the command may have used up the earlier answers, and closing a changed
    // molecule asks whether to save it.
    alerts().answers = {"Don't Save", "Don't Save", "Don't Save", "Don't Save", "Don't Save", "Don't Save"};
    // Ends only because DisposeDocument takes the list out of app().lists. It is given the address
    // of a local copy of the pointer, not the list's own member.
    while (!app().lists.empty()) {
      molecule::DocInfo* d = app().lists.back()->doc;
      DisposeDocument(&d);
    }
    processEvents(20);
  }
  // Every item of the menu bar is in the table, or disabled for a reason it names.
  for (const appcore::CommandDef& def : appcore::commandTable()) {
    if (driven.count(def.id)) continue;
    QMenu* menu = nullptr;
    QAction* item = menuItem(def.id, &menu);
    ASSERT_NE(item, nullptr) << def.id;
    // Emits the signal without opening the menu, which is enough to bring the items up to date
    // with the current state.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    EXPECT_FALSE(item->isEnabled()) << def.id << " is enabled but was never chosen";
    // A command without a row must carry the condition it waits for; a newly added command that
    // has neither fails here or on the line before.
    EXPECT_NE(def.need, nullptr) << def.id << " is left out without a reason";
  }
}


// Where a command has nothing to act on its item is disabled, so no enabled item does nothing:
// stepping past either end of a list or within a one-molecule list, playing a list of one or one
// that plays, pausing one that does not, freezing what is frozen, thawing what is not. Single and
// Multiple carry the mark of what the list shows.
TEST_F(MainWindowMenu, ItemsWithNothingToActOnAreDisabled) {
  struct Case {
    const char* id;
    std::function<void(MainWindowMenu&)> setup;
    // The state expected right after the setup. Nothing is chosen in this test; only the item's
    // enabled flag is read.
    bool enabled;
  };
  auto water = [](MainWindowMenu& t) { t.openWater(); };
  auto three = [](MainWindowMenu& t) { t.openThree(); };
  auto last = [](MainWindowMenu& t) {
    t.openThree();
    setCurrentMolecule(app().current, 2);
  };
  auto playing = [](MainWindowMenu& t) {
    t.openThree();
    ASSERT_EQ(QuorvelCommandHandler(fourCC("Play")), 0);
  };
  auto frozenAll = [](MainWindowMenu& t) {
    t.openWater();
    ASSERT_EQ(QuorvelCommandHandler(fourCC("Frz ")), 0);
  };
  // Freezes all three atoms and then releases one, so 2 stay frozen. Freezing and thawing both
  // still have something to act on, while ThwH has not.
  auto frozenHydrogens = [](MainWindowMenu& t) {
    t.openWater();
    ASSERT_EQ(QuorvelCommandHandler(fourCC("Frz ")), 0);
    ASSERT_EQ(QuorvelCommandHandler(fourCC("ThwH")), 0);
  };
  // The same command appears under several setups so that both answers are seen: Back is disabled
  // on the first of three and enabled on the last. Play stays enabled on the last molecule
  // although Fwd is not, and while playing both steps are disabled.
  const Case cases[] = {
      {"Fwd ", water, false},           {"Back", water, false},          {"Play", water, false},
      {"Paus", water, false},           {"Back", three, false},          {"Fwd ", three, true},
      {"Fwd ", last, false},            {"Back", last, true},            {"Play", last, true},
      {"Play", playing, false},         {"Paus", playing, true},         {"Fwd ", playing, false},
      {"Back", playing, false},         {"Paus", three, false},          {"Thaw", water, false},
      {"ThwH", water, false},           {"Frz ", water, true},           {"Frz ", frozenAll, false},
      {"FrzH", frozenAll, false},       {"Thaw", frozenAll, true},       {"ThwH", frozenAll, true},
      {"FrzH", frozenHydrogens, true},  {"ThwH", frozenHydrogens, false}, {"Thaw", frozenHydrogens, true},
      {"Frz ", frozenHydrogens, true},
  };
  auto closeAll = [] {
    // Stops the playing before the lists are disposed, since the playing setup leaves the flag
    // set. With no list open there is nothing to stop.
    if (app().current) app().current->list.animating = false;
    alerts().answers = {"Don't Save", "Don't Save", "Don't Save", "Don't Save"};
    while (!app().lists.empty()) {
      molecule::DocInfo* d = app().lists.back()->doc;
      DisposeDocument(&d);
    }
    processEvents(20);
  };
  for (const Case& c : cases) {
    // Ids repeat in the table, so the wanted state is added to tell the rows apart in a failure
    // message.
    SCOPED_TRACE(c.id + std::string(c.enabled ? " enabled" : " disabled"));
    c.setup(*this);
    if (HasFatalFailure()) return;
    QMenu* menu = nullptr;
    QAction* item = menuItem(c.id, &menu);
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "aboutToShow");
    EXPECT_EQ(item->isEnabled(), c.enabled);
    closeAll();
  }
  // The mark follows what the list shows; stepping keeps no mark.
  openThree();
  // Runs through both values so that the mark has to move: false ticks Sing and clears Mult, true
  // does the reverse.
  for (const bool multiple : {false, true}) {
    // Set on the list directly and not through the menu, so the items learn of it only through the
    // update that follows.
    app().current->list.setMultiple(multiple);
    app().mainWindow->updateCommands(true);
    EXPECT_EQ(app().mainWindow->action(fourCC("Sing"))->isChecked(), !multiple);
    EXPECT_EQ(app().mainWindow->action(fourCC("Mult"))->isChecked(), multiple);
    EXPECT_FALSE(app().mainWindow->action(fourCC("Fwd "))->isCheckable());
  }
  closeAll();
}

}  // namespace
}  // namespace guitest
