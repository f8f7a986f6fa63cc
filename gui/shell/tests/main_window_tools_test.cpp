// The tools palette acting by its own rules, the model kit's build choices standing only in the
// add mode, and the status bar's mode buttons: the constrain pair of the measuring modes and the
// freeze mode's count and its "Freeze All" / "Unfreeze All".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "gui_test_main.h"
#include "qv/builder/kit/model_kit.h"
#include "qv/shell/scene.h"
#include "qv/movie/view_recorder.h"
#include "qv/appcore/commands.h"
#include "shell_fixture.h"
// After the fixture, whose document records are the shell's.
#include "qv/molecule/lists.h"
#include "qv/documents/moldoc.h"

using qv::appcore::commandStatus;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::TransitionRecord;
using qv::molecule::fourCC;
using qv::molecule::kCenterFrozen;
using qv::molecule::kConstraintDistance;
using qv::molecule::kErrNotHandled;
using qv::viewer::PickResult;
using qv::viewer::kPickAtom;
using qv::viewer::kPickBond;

using namespace qv;
using namespace qv::shell;
using namespace guitest;

namespace {

class MainWindowTools : public ViewShell {
 protected:
  MainPalette* palette() { return app().palette; }
  QToolButton* statusButton(int id) { return qtgui::controlById<QToolButton>(status(), id); }
  QString infoText() { return qtgui::controlById<QLabel>(status(), 1130)->text(); }
  bool elementPoint(int Z, QPoint* out) {
    return pointWhere(
        [Z](const PickResult& r) {
          return r.kind == kPickAtom && static_cast<CenterRecord*>(r.object)->atomicNumber == Z;
        },
        out);
  }
  // 2-hydroxypyridine (RDKit 2022.09.3 ETKDG seed 7 + MMFF94), opened as the shown molecule.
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
  void setReadOnly(bool on) {
    app().current->doc->readOnlyFlags = on ? 2 : 0;
    app().mainWindow->refresh();
  }
  // The measuring mode's distance between the water's oxygen and a hydrogen.
  void measureOH() {
    QPoint o, h;
    ASSERT_TRUE(elementPoint(8, &o));
    ASSERT_TRUE(elementPoint(1, &h));
    click(o);
    click(h);
  }
};

TEST_F(MainWindowTools, PaletteToolsActByThePalettesOwnRules) {
  // Two carbon atoms, no bond: Make Bond, Delete, Minimize and Distance are the palette's.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  MoleculeRecord* m = currentMolecule();
  ASSERT_NE(m, nullptr);
  insertAtom(m, "C", 6, 4, 0, 0.0, 0.0, 0.0);
  insertAtom(m, "C", 6, 4, 0, 3.0, 0.0, 0.0);
  app().mainWindow->refresh();
  const struct {
    int tool;
    bool active;
  } cases[] = {{4, true}, {5, true}, {6, true}, {7, false}, {8, true}, {9, true}, {10, true}, {11, false}, {12, false}, {13, false}};
  for (const auto& c : cases) EXPECT_EQ(palette()->button(c.tool)->isEnabled(), c.active) << c.tool;
  // The menu asks three atoms of Make Bond; the palette's button still switches to it.
  EXPECT_FALSE(commandStatus(fourCC("Mbnd"), currentCommandState()).ruleEnabled);
  EXPECT_EQ(QuorvelCommandHandler(fourCC("Mbnd")), kErrNotHandled);
  ASSERT_EQ(palette()->clickTool(5), 0);
  EXPECT_EQ(app().mode, fourCC("Mbnd"));
  palette()->button(10)->click();
  EXPECT_EQ(app().mode, fourCC("Dist"));
  EXPECT_TRUE(palette()->button(10)->isChecked());
  EXPECT_FALSE(palette()->button(5)->isChecked());
  // An inactive tool does nothing.
  EXPECT_EQ(palette()->clickTool(11), kErrNotHandled);
  EXPECT_EQ(app().mode, fourCC("Dist"));

  // The kit's current pane stands only in the add mode; Add in the add mode shows the kit again.
  builder::kit::ModelKit* kit = modelKit();
  ASSERT_NE(kit, nullptr);
  EXPECT_FALSE(kit->tabs()->currentWidget()->isEnabled());
  ASSERT_EQ(palette()->clickTool(6), 0);
  EXPECT_EQ(app().mode, fourCC("Addf"));
  EXPECT_TRUE(kit->tabs()->currentWidget()->isEnabled());
  kit->hide();
  ASSERT_EQ(palette()->clickTool(6), 0);
  EXPECT_TRUE(kit->isVisible());
  // Another pane chosen while the kit is off turns the one left on again.
  switchMainMode(fourCC("Dist"));
  QWidget* entry = kit->tabs()->currentWidget();
  EXPECT_FALSE(entry->isEnabled());
  kit->tabs()->setCurrentIndex(1);
  processEvents(10);
  EXPECT_TRUE(entry->isEnabled());
  EXPECT_EQ(app().mode, fourCC("Addf"));
  EXPECT_TRUE(kit->tabs()->currentWidget()->isEnabled());
}

TEST_F(MainWindowTools, BreakBondNeedsABondAndEveryEditingToolAWritableMolecule) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  EXPECT_TRUE(palette()->button(7)->isEnabled());
  ASSERT_EQ(palette()->clickTool(7), 0);
  EXPECT_EQ(app().mode, fourCC("Bbnd"));
  switchMainMode(fourCC("View"));
  setReadOnly(true);
  for (int tool : {5, 6, 7, 8, 9, 13}) EXPECT_FALSE(palette()->button(tool)->isEnabled()) << tool;
  for (int tool : {4, 10, 11}) EXPECT_TRUE(palette()->button(tool)->isEnabled()) << tool;
  EXPECT_EQ(palette()->clickTool(7), kErrNotHandled);
  EXPECT_EQ(app().mode, fourCC("View"));
  EXPECT_TRUE(palette()->button(4)->isChecked());
}

TEST_F(MainWindowTools, TheConstrainButtonsAddAndDeleteTheMeasuredConstraint) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  // Outside the measuring modes neither button shows.
  EXPECT_EQ(status()->constrainedState(), -1);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Dist")), 0);
  EXPECT_EQ(status()->constrainedState(), 0);
  EXPECT_FALSE(statusButton(1147)->isEnabled()) << "nothing measured yet";
  EXPECT_EQ(QuorvelCommandHandler(fourCC("!Con")), kErrNotHandled);
  measureOH();
  ASSERT_EQ(status()->valueBox()->text(), "0.958");
  EXPECT_TRUE(statusButton(1147)->isEnabled());

  // Constrain: the molecule has the O-H constraint at the measured value, with undo.
  statusButton(1147)->click();
  processEvents(20);
  MoleculeRecord* m = currentMolecule();
  ASSERT_EQ(m->constraintCount, 1);
  EXPECT_EQ(m->constraints[0]->constraintKind & 0xFF, kConstraintDistance);
  EXPECT_NEAR(m->constraints[0]->value, 0.958, 1e-9);
  EXPECT_EQ(status()->constrainedState(), 1);
  EXPECT_TRUE(statusButton(1148)->isChecked());
  std::string title;
  ASSERT_TRUE(undoRecorded(&title));
  EXPECT_EQ(title, "Undo Add Constraint");
  EXPECT_TRUE(currentChanged());
  // Measuring the same atoms again finds the constraint.
  measureOH();
  EXPECT_EQ(status()->constrainedState(), 1);

  // The constrained button deletes it; the value can be typed again.
  statusButton(1148)->click();
  processEvents(20);
  EXPECT_EQ(m->constraintCount, 0);
  EXPECT_EQ(status()->constrainedState(), 0);
  EXPECT_EQ(status()->numericalEditState(), 2);
  ASSERT_TRUE(undoRecorded(&title));
  EXPECT_EQ(title, "Undo Delete Constraint");

  // Another molecule of the list starts the measuring mode afresh.
  if (app().current->list.count() == 1) {
    ASSERT_EQ(app().current->list.addEmpty("second", "SP HF 3-21G"), 0);
    insertAtom(app().current->list.molecule(1), "C", 6, 4, 0, 0.0, 0.0, 0.0);
  }
  measureOH();
  ASSERT_FALSE(status()->valueBox()->text().isEmpty());
  status()->slider()->setValue(1);
  EXPECT_TRUE(status()->valueBox()->text().isEmpty());
  EXPECT_FALSE(statusButton(1147)->isEnabled());
  EXPECT_EQ(status()->numericalEditState(), 0);
  status()->slider()->setValue(0);

  // A read-only molecule measures but is never constrained.
  setReadOnly(true);
  measureOH();
  EXPECT_FALSE(statusButton(1147)->isEnabled());
  EXPECT_EQ(QuorvelCommandHandler(fourCC("!Con")), kErrNotHandled);
  EXPECT_EQ(m->constraintCount, 0);
  switchMainMode(fourCC("View"));
  EXPECT_EQ(status()->constrainedState(), -1);
}

TEST_F(MainWindowTools, TheFreezeModeCountsFrozenAtomsAndItsButtonsFreezeAll) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Frez")), 0);
  EXPECT_EQ(infoText(), "0 of 3 atoms frozen");
  EXPECT_TRUE(statusButton(1149)->isVisibleTo(status()));
  EXPECT_TRUE(statusButton(1150)->isVisibleTo(status()));
  QPoint o;
  ASSERT_TRUE(elementPoint(8, &o));
  click(o);
  EXPECT_EQ(infoText(), "1 of 3 atoms frozen");
  EXPECT_TRUE(currentMolecule()->mainStructure->centers[0]->flags & kCenterFrozen);
  click(o);
  EXPECT_EQ(infoText(), "0 of 3 atoms frozen");
  statusButton(1149)->click();
  processEvents(20);
  EXPECT_EQ(infoText(), "3 of 3 atoms frozen");
  statusButton(1150)->click();
  processEvents(20);
  EXPECT_EQ(infoText(), "0 of 3 atoms frozen");
  // A read-only molecule keeps its atoms as they are.
  setReadOnly(true);
  click(o);
  EXPECT_FALSE(currentMolecule()->mainStructure->centers[0]->flags & kCenterFrozen);
}

// After a measurement the info box hands out its spreadsheet formula as a 'COL ' drag.
TEST_F(MainWindowTools, TheInfoBoxDragsTheMeasurementsFormula) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  EXPECT_FALSE(status()->infoDragEnabled());
  EXPECT_EQ(status()->formulaDragData(), nullptr);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Dist")), 0);
  EXPECT_EQ(status()->formulaDragData(), nullptr) << "nothing measured";
  measureOH();
  ASSERT_TRUE(status()->infoDragEnabled());
  std::unique_ptr<QMimeData> data(status()->formulaDragData());
  ASSERT_NE(data, nullptr);
  const QByteArray bytes = data->data(StatusBar::kFormulaMime);
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_EQ(bytes.back(), '\0');
  const std::string formula(bytes.constData());
  EXPECT_EQ(formula, CurrentModeFormula());
  EXPECT_EQ(formula.rfind("\"Distance ", 0), 0u) << formula;
  EXPECT_NE(formula.find("\"=@distance("), std::string::npos) << formula;
  switchMainMode(fourCC("View"));
  EXPECT_FALSE(status()->infoDragEnabled());
}

// Hydrogens within bonding distance of an atom of element Z.
int hydrogensOn(const MoleculeRecord* m, int Z) {
  int n = 0;
  const StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i)
    for (int j = 0; j < s->centerCount; ++j) {
      const CenterRecord *a = s->centers[i], *h = s->centers[j];
      if (a->atomicNumber == Z && h->atomicNumber == 1 && std::hypot(a->x - h->x, a->y - h->y, a->z - h->z) < 1.25) ++n;
    }
  return n;
}

// The tautomer mode's buttons step the shown molecule through its candidates: 2-hydroxypyridine
// (RDKit 2022.09.3 ETKDG seed 7 + MMFF94) and 2-pyridone.
TEST_F(MainWindowTools, TheTautomerButtonsStepThroughTheCandidates) {
  ASSERT_NO_FATAL_FAILURE(openPyridinol());
  MoleculeRecord* m = currentMolecule();
  EXPECT_EQ(QuorvelCommandHandler(fourCC("Tfwd")), kErrNotHandled) << "only in the tautomer mode";
  switchMainMode(fourCC("Taut"));
  ASSERT_TRUE(statusButton(1160)->isVisibleTo(status()));
  ASSERT_EQ(hydrogensOn(m, 8), 1);
  ASSERT_EQ(hydrogensOn(m, 7), 0);
  statusButton(1160)->click();
  processEvents(20);
  EXPECT_EQ(hydrogensOn(m, 8), 0);
  EXPECT_EQ(hydrogensOn(m, 7), 1);
  EXPECT_TRUE(currentChanged());
  statusButton(1159)->click();
  processEvents(20);
  EXPECT_EQ(hydrogensOn(m, 8), 1);
  EXPECT_EQ(hydrogensOn(m, 7), 0);
  EXPECT_TRUE(statusButton(1161)->isEnabled()) << "the list of all candidates";
}

// The tautomer mode's "All" button makes a new untitled list of every candidate, each molecule a
// document of its own with the molecule's set-up, saved like any list; the molecule stays as it
// is. A molecule changed since it was saved is listed from what it shows, not from its file.
TEST_F(MainWindowTools, TheAllTautomersButtonMakesANewListOfTheCandidates) {
  ASSERT_NO_FATAL_FAILURE(openPyridinol());
  ListEntry* own = app().current;
  own->list.clearChanged();  // as if just saved: its file holds what it shows
  MoleculeRecord* m = currentMolecule();
  const std::string keywords = currentMolDoc()->setup.keywords;
  EXPECT_EQ(QuorvelCommandHandler(fourCC("Tlst")), kErrNotHandled) << "only in the tautomer mode";
  switchMainMode(fourCC("Taut"));
  ASSERT_TRUE(statusButton(1161)->isVisibleTo(status()));
  ASSERT_TRUE(statusButton(1161)->isEnabled());
  statusButton(1161)->click();
  processEvents(20);
  ASSERT_EQ(app().lists.size(), 2u);
  ListEntry* made = app().current;
  ASSERT_NE(made, own);
  EXPECT_EQ(made->list.name(), own->list.name() + "[Tautomers]");
  // The pyridone, then the clone that came back to the base.
  ASSERT_EQ(made->list.count(), 2);
  EXPECT_EQ(hydrogensOn(made->list.molecule(0), 7), 1);
  EXPECT_EQ(hydrogensOn(made->list.molecule(1), 8), 1);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(made->list.document(i), nullptr);
    EXPECT_EQ(made->list.document(i)->setup.keywords, keywords);
    EXPECT_TRUE(made->list.changed(i));
  }
  EXPECT_TRUE(made->list.anyChanged());
  EXPECT_EQ(app().mode, fourCC("View"));
  EXPECT_EQ(hydrogensOn(m, 8), 1) << "the molecule itself stays";
  EXPECT_FALSE(own->list.anyChanged());
  EXPECT_EQ(qtgui::controlById<QComboBox>(status(), 1141)->count(), 2);
  // Saved like any new list: a package of its two molecules.
  const std::string package = dir / "tautomers.qlst";
  ASSERT_EQ(SaveDocument(made->doc, "tautomers.qlst", dir.path().string(), fourCC("Qlst")), 0);
  EXPECT_FALSE(made->list.anyChanged());
  ListMolecules back;
  ASSERT_EQ(readPackageInto(back, package), 0);
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(hydrogensOn(back.molecule(0), 7), 1);

  // The molecule stepped to the pyridone has changes its file lacks: the list starts from them.
  setCurrentMolecule(own, 0);
  app().current = own;
  app().mainWindow->refresh();
  switchMainMode(fourCC("Taut"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Tfwd")), 0);
  ASSERT_EQ(hydrogensOn(m, 7), 1);
  ASSERT_TRUE(own->list.anyChanged());
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Tlst")), 0);
  ASSERT_EQ(app().lists.size(), 3u);
  ASSERT_EQ(app().current->list.count(), 2);
  EXPECT_EQ(hydrogensOn(app().current->list.molecule(0), 8), 1);
  EXPECT_EQ(hydrogensOn(app().current->list.molecule(1), 7), 1);
}

// F- behind CH3Cl with an arrow moving the C-Cl pair onto F-C: the reaction button searches the
// shipped templates, which hold this one exactly.
TEST_F(MainWindowTools, TheReactionButtonTurnsTheArrowsIntoATransitionStructure) {
  const std::string sn2 = dir / "sn2.qmol";
  packMolecule(sn2,
               " SP AM1\nsn2\n-1 1\n6 0 0 0\n9 0 -3.0 0\n17 0 1.78 0\n1 -0.36 -0.36 1.0\n1 0.87 -0.36 -0.5\n"
               "1 -0.87 -0.36 -0.5\nENDCART\n");
  ASSERT_EQ(DoAEOpenDocuments({sn2}), 0);
  processEvents(30);
  MoleculeRecord* m = currentMolecule();
  StructureRecord* s = m->mainStructure;
  CenterRecord *c = s->centers[0], *f = s->centers[1], *cl = s->centers[2];
  switchMainMode(fourCC("Reac"));
  ASSERT_TRUE(statusButton(1153)->isVisibleTo(status()));
  EXPECT_FALSE(statusButton(1153)->isEnabled()) << "no arrows yet";
  TransitionRecord* arrow = NewTransition(m);
  arrow->source1 = c, arrow->source2 = cl, arrow->sourceKind = 8;
  arrow->dest1 = f, arrow->dest2 = c, arrow->destKind = 1, arrow->complete = 1;
  app().mainWindow->refresh();
  EXPECT_TRUE(statusButton(1153)->isEnabled());
  setReadOnly(true);
  EXPECT_FALSE(statusButton(1153)->isEnabled());
  EXPECT_EQ(QuorvelCommandHandler(fourCC("Tsch")), kErrNotHandled);
  setReadOnly(false);

  // Without the database: told so, the molecule untouched.
  std::string savedExec = std::getenv("QUOR_EXEC") ? std::getenv("QUOR_EXEC") : "";
  ::setenv("QUOR_EXEC", (dir / "nowhere/SharedSupport/").c_str(), 1);
  statusButton(1153)->click();
  processEvents(10);
  ASSERT_FALSE(alerts().shown.empty());
  EXPECT_EQ(alerts().shown.back().message, "The reactions database (ts.db) could not be found.");
  EXPECT_NE(m->transitions, nullptr);

  ::setenv("QUOR_EXEC", (std::string(QV_SUPPORT_DIR) + "/").c_str(), 1);
  statusButton(1153)->click();
  processEvents(10);
  if (savedExec.empty()) ::unsetenv("QUOR_EXEC");
  else ::setenv("QUOR_EXEC", savedExec.c_str(), 1);
  EXPECT_EQ(message(), "SN2 F- + CH3Cl (Exact)");
  EXPECT_EQ(m->transitions, nullptr);
  // data/ts/sn2.xyz: C-F 2.193 and C-Cl 1.905 A at the template's transition state.
  EXPECT_NEAR(GetCenterDistance(c, f), 2.192640, 1e-4);
  EXPECT_NEAR(GetCenterDistance(c, cl), 1.905471, 1e-4);
  EXPECT_TRUE(currentChanged());
  EXPECT_EQ(currentMolDoc()->setup.keywords.rfind("TSOPT ", 0), 0u) << currentMolDoc()->setup.keywords;
  EXPECT_FALSE(statusButton(1153)->isEnabled());
}

// The fold mode: the picked bond's fold count in the value box, "folds" left of it, the mode's
// "fold" in the unit's place.
TEST_F(MainWindowTools, TheFoldModeShowsThePickedBondsFoldCount) {
  const std::string butane = dir / "butane.qmol";
  packMolecule(butane,
               " SP HF 3-21G\nbutane\n0 1\n6 -1.5546 -0.3770 0.3790\n6 -0.7014 0.3927 -0.6175\n6 0.7482 -0.0898 -0.6779\n"
               "6 1.5188 0.1452 0.6121\n1 -1.2194 -0.2102 1.4069\n1 -1.5245 -1.4518 0.1745\n1 -2.5969 -0.0488 0.3130\n"
               "1 -0.7293 1.4608 -0.3723\n1 -1.1459 0.2845 -1.6140\n1 1.2581 0.4414 -1.4904\n1 0.7763 -1.1563 -0.9299\n"
               "1 1.1168 -0.4541 1.4342\n1 1.4856 1.1999 0.9032\n1 2.5683 -0.1364 0.4791\nENDCART\n");
  ASSERT_EQ(DoAEOpenDocuments({butane}), 0);
  processEvents(30);
  switchMainMode(fourCC("Acnf"));
  auto label = [&](int id) { return qtgui::controlById<QLabel>(status(), id); };
  QLineEdit* value = qtgui::controlById<QLineEdit>(status(), 1131);
  EXPECT_TRUE(value->isVisibleTo(status()));
  EXPECT_TRUE(label(1155)->isVisibleTo(status()));
  EXPECT_EQ(label(1155)->text(), "fold");
  EXPECT_EQ(label(1156)->text(), "");
  // The central C-C bond (each end with another carbon), picked where the view shows it.
  auto carbons = [](const CenterRecord* a) {
    int n = 0;
    for (int k = 0; k < a->linkCount; ++k) {
      const LinkRecord* l = a->links[k];
      n += (l->center1 == a ? l->center2 : l->center1)->atomicNumber == 6;
    }
    return n;
  };
  QPoint p;
  ASSERT_TRUE(pointWhere(
      [&](const PickResult& r) {
        if (r.kind != kPickBond) return false;
        const LinkRecord* l = static_cast<const LinkRecord*>(r.object);
        return carbons(l->center1) == 2 && carbons(l->center2) == 2;
      },
      &p, 4));
  const LinkRecord* central = static_cast<const LinkRecord*>(viewer()->pickAt(p.x(), p.y()).object);
  ASSERT_GT(central->foldCount, 1) << "the default fold of the central bond";
  click(p);
  EXPECT_EQ(value->text().toStdString(), std::to_string(central->foldCount));
  EXPECT_EQ(label(1156)->text(), "folds");
  EXPECT_EQ(qtgui::controlById<QLabel>(status(), 1132)->text(), "") << "no unit for a count";
  // Another mode clears the texts.
  switchMainMode(fourCC("View"));
  switchMainMode(fourCC("Acnf"));
  EXPECT_EQ(label(1156)->text(), "");
  EXPECT_EQ(value->text(), "");
}

// The align button and 'aLst' lay the list's molecules onto the atoms marked in the current one;
// molecules that cannot be mapped are told and left where they are.
TEST_F(MainWindowTools, TheListsMoleculesAlignOntoTheMarkedAtoms) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  ASSERT_EQ(e->list.addEmpty("turned", "SP HF 3-21G"), 0);
  MoleculeRecord* turned = e->list.molecule(1);
  // The same water turned a quarter about x: (x, y, z) -> (x, -z, y).
  insertAtom(turned, "O", 8, 4, 0, 0.0, -0.117790, 0.0);
  insertAtom(turned, "H", 1, 1, 0, 0.0, 0.471161, 0.755453);
  insertAtom(turned, "H", 1, 1, 0, 0.0, 0.471161, -0.755453);
  int links = 0;
  linkSet2(turned->mainStructure, &links);
  setCurrentMolecule(e, 0);
  app().mainWindow->refresh();
  EXPECT_FALSE(statusButton(1154)->isEnabled()) << "no atom marked";
  MoleculeRecord* first = e->list.molecule(0);
  for (int i = 0; i < 3; ++i) first->mainStructure->centers[i]->alignMark = 1;
  app().mainWindow->refresh();
  EXPECT_TRUE(statusButton(1154)->isEnabled());
  switchMainMode(fourCC("Algn"));
  statusButton(1154)->click();
  processEvents(20);
  EXPECT_EQ(app().mode, fourCC("View"));
  EXPECT_TRUE(e->list.record()->coupled);
  EXPECT_TRUE(e->list.changed(1));
  // Each molecule's transformation (translation in the last column) lays it where the other
  // is laid: every atom of one meets an atom of the same element of the other.
  const auto placed = [](const MoleculeRecord* m, int i) {
    const float* t = m->orientation;
    const CenterRecord* a = m->mainStructure->centers[i];
    return std::array<double, 3>{t[0] * a->x + t[1] * a->y + t[2] * a->z + t[3], t[4] * a->x + t[5] * a->y + t[6] * a->z + t[7],
                                 t[8] * a->x + t[9] * a->y + t[10] * a->z + t[11]};
  };
  for (int i = 0; i < 3; ++i) {
    double nearest = 1e9;
    for (int j = 0; j < 3; ++j) {
      if (first->mainStructure->centers[i]->atomicNumber != turned->mainStructure->centers[j]->atomicNumber) continue;
      const auto p = placed(first, i), q = placed(turned, j);
      nearest = std::min(nearest, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
    }
    EXPECT_LT(nearest, 1e-3) << i;
  }
  EXPECT_GT(std::fabs(turned->orientation[6] - first->orientation[6]), 0.1) << "the turned one was turned back";

  // Ammonia's marked atoms cannot be found in methane and water.
  alerts().clear();
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  setCurrentMolecule(app().current, 0);
  MoleculeRecord* ammonia = currentMolecule();
  for (int i = 0; i < ammonia->mainStructure->centerCount; ++i) ammonia->mainStructure->centers[i]->alignMark = 1;
  EXPECT_EQ(QuorvelCommandHandler(fourCC("aLst")), kErrNotHandled);
  EXPECT_TRUE(alerts().sawMessage("Cannot align molecules using selected atoms."));
}

// Resizing the window while the view is recorded discards the recording and says so once, after
// the resizing has stopped; a resize with no recording says nothing.
TEST_F(MainWindowTools, ResizingWhileRecordingDiscardsTheMovieAndSaysSoOnce) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  alerts().clear();
  app().mainWindow->resize(820, 610);
  processEvents(400);
  EXPECT_TRUE(alerts().shown.empty());
  ASSERT_EQ(QuorvelCommandHandler(fourCC("MooV")), 0);
  processEvents(50);
  ASSERT_TRUE(app().mainWindow->recorder()->recording());
  for (int w : {860, 880, 900}) {
    app().mainWindow->resize(w, 640);
    processEvents(30);
  }
  EXPECT_FALSE(app().mainWindow->recorder()->recording());
  EXPECT_FALSE(app().mainWindow->recorder()->hasFrames());
  EXPECT_FALSE(status()->captureIndicator());
  EXPECT_EQ(app().mainWindow->windowTitle().indexOf("[recording"), -1);
  processEvents(500);
  ASSERT_EQ(alerts().shown.size(), 1u);
  EXPECT_EQ(alerts().shown[0].message, "Your QuickTime Movie recording in progress was discarded.");
  EXPECT_EQ(alerts().shown[0].explanation, "The window must remain the same size while recording a movie.");
}

// Holding the slider while the list plays stops the animation until it is let go.
TEST_F(MainWindowTools, HoldingTheSliderPausesThePlayingList) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Play")), 0);
  ASSERT_TRUE(app().mainWindow->animationRunning());
  status()->slider()->setSliderDown(true);
  EXPECT_FALSE(app().mainWindow->animationRunning());
  status()->slider()->setValue(2);
  EXPECT_EQ(app().current->list.current(), 2);
  status()->slider()->setSliderDown(false);
  EXPECT_TRUE(app().mainWindow->animationRunning());
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Paus")), 0);
  EXPECT_FALSE(app().mainWindow->animationRunning());
}

// The status bar names the shown molecule's point group, found again after an edit, and its
// name-database match; the browser that button would open is not part of this installation.
TEST_F(MainWindowTools, TheStatusBarShowsThePointGroupAndTheDatabaseName) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  const auto label = [&](int id) { return qtgui::controlById<QLabel>(status(), id)->text().toStdString(); };
  const struct {
    int index;
    const char* group;
  } groups[] = {{0, "C3v"}, {1, "Td"}, {2, "C2v"}};
  for (const auto& g : groups) {
    setCurrentMolecule(app().current, g.index);
    app().mainWindow->refresh();
    EXPECT_EQ(label(1146), g.group) << g.index;
  }
  MoleculeRecord* m = currentMolecule();
  m->mainStructure->centers[1]->x += 0.3;
  modelEdited(m);
  app().mainWindow->refresh();
  EXPECT_EQ(label(1146), "Cs");
  EXPECT_EQ(label(1163), "");
  std::free(m->databaseName);  // the status bar looked the molecule up already
  m->databaseName = strdup("oxidane");
  app().mainWindow->refresh();
  EXPECT_EQ(label(1163), "oxidane");
  EXPECT_FALSE(statusButton(1164)->isEnabled());
}

}  // namespace

// Release Notes opens the installation's document; where the installation lacks it, the user is
// told so instead of nothing happening. The build ships the document as a one-page PDF.
TEST_F(MainWindowTools, ReleaseNotesNeedTheirDocumentAndTheBuildShipsIt) {
  alerts().clear();
  EXPECT_EQ(ShowPDFDocument("NoSuchNotes.pdf"), -43);
  EXPECT_TRUE(alerts().sawMessage("is not in this installation"));
  std::ifstream in(QV_SHIPPED_RELEASE_NOTES, std::ios::binary);
  ASSERT_TRUE(in) << QV_SHIPPED_RELEASE_NOTES;
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_NE(pdf.find("(Quorvel release notes) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  EXPECT_TRUE(commandStatus(fourCC("rNot"), currentCommandState()).enabled);
}

// A machine without a PDF viewer: the user is told where the notes are rather than nothing.
TEST_F(MainWindowTools, ReleaseNotesWithoutAViewerSayWhereTheFileIs) {
  const std::string shipped = QV_SHIPPED_RELEASE_NOTES;
  const std::string folder = shipped.substr(0, shipped.rfind('/'));
  const std::string name = shipped.substr(shipped.rfind('/') + 1);
  const DocumentOpener before = SetDocumentOpener([](const std::string&) { return false; });
  alerts().clear();
  EXPECT_EQ(ShowPDFDocumentIn(folder, name), -1);
  EXPECT_TRUE(alerts().sawMessage("No application could open"));
  EXPECT_TRUE(alerts().sawExplanation(std::filesystem::canonical(shipped).string()));
  static std::string opened;
  SetDocumentOpener([](const std::string& path) {
    opened = path;
    return true;
  });
  alerts().clear();
  EXPECT_EQ(ShowPDFDocumentIn(folder, name), 0);
  EXPECT_EQ(opened, std::filesystem::canonical(shipped).string());
  EXPECT_FALSE(alerts().sawMessage("No application could open"));
  SetDocumentOpener(before);
}
