// The property palette in the application: 'Prop' opens it, clicks in the main view choose its
// pane, several picked atoms show the selected-items pane, and it goes with the last molecule.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "qv/documents/moldoc.h"
#include "qv/molecule/docinfo.h"
#include "qv/spreadsheet/prop_palette.h"
#include "shell_fixture.h"

using qv::molecule::CenterRecord;
using qv::molecule::fourCC;
using qv::viewer::PickResult;
using qv::viewer::kPickAtom;
using qv::viewer::kPickBond;

namespace guitest {
namespace {

class MainWindowProps : public ViewShell {
 protected:
  void clickWith(QPoint p, Qt::KeyboardModifiers keys) {
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, QPointF(p), viewer()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                    t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, keys);
      QApplication::sendEvent(viewer(), &e);
    }
    processEvents(20);
  }
  QWidget* palette() { return spreadsheet::propPaletteRecord().window; }
  QComboBox* modelPopup() {
    return qtgui::controlById<QComboBox>(palette(), spreadsheet::kSelectedItemsModelPopup);
  }
  bool atomPoint(int z, QPoint* out) {
    return pointWhere(
        [z](const PickResult& r) {
          return r.kind == kPickAtom && static_cast<CenterRecord*>(r.object)->atomicNumber == z;
        },
        out, 3);
  }
};

TEST_F(MainWindowProps, ThePaneFollowsTheClicksAndSeveralAtomsShowTheSelection) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Prop")), 0);
  processEvents(20);
  ASSERT_NE(spreadsheet::IsPropPaletteVisible(), nullptr);
  EXPECT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kMoleculePane);
  QPoint o, h;
  ASSERT_TRUE(atomPoint(8, &o));
  ASSERT_TRUE(atomPoint(1, &h));
  click(o);
  EXPECT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kAtomPane);
  EXPECT_EQ(palette()->windowTitle(), "Atom Properties");
  clickWith(h, Qt::ControlModifier);  // adds the hydrogen to the pick
  EXPECT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kSelectedItemsPane);
  EXPECT_EQ(palette()->windowTitle(), "Selected Items Properties");
  const QString label = spreadsheet::propPaletteRecord().fixedLabel->text();
  EXPECT_TRUE(label.contains("O") && label.contains("H")) << label.toStdString();
  EXPECT_TRUE(modelPopup()->isEnabled());
  // Tube for the two picked atoms: the molecule's document has changed.
  modelPopup()->setCurrentIndex(3);
  emit modelPopup()->activated(3);
  std::vector<int> models;
  for (int i = 0; i < model()->mainStructure->centerCount; ++i)
    models.push_back(model()->mainStructure->centers[i]->model);
  EXPECT_EQ(std::count(models.begin(), models.end(), 2), 2);
  EXPECT_EQ(std::count(models.begin(), models.end(), -1), 1);
  EXPECT_TRUE(currentChanged());
  QTest::mouseClick(qtgui::controlById<QPushButton>(palette(), spreadsheet::kSelectedItemsReset),
                    Qt::LeftButton);
  for (int i = 0; i < model()->mainStructure->centerCount; ++i)
    EXPECT_EQ(model()->mainStructure->centers[i]->model, -1);
  // A click on nothing shows the molecule again.
  clickWith(QPoint(3, 3), Qt::NoModifier);
  EXPECT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kMoleculePane);
  // Without a molecule the palette goes.
  alerts().answers = {"Don't Save"};
  ASSERT_EQ(QuorvelCommandHandler(fourCC("clos")), 0);
  processEvents(30);
  EXPECT_EQ(palette(), nullptr);
}

TEST_F(MainWindowProps, ALockedListShowsItsSelectionWithTheModelsOff) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  app().current->doc->readOnlyFlags = molecule::kReadOnlyChosen;
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Prop")), 0);
  QPoint o, h;
  ASSERT_TRUE(atomPoint(8, &o));
  ASSERT_TRUE(atomPoint(1, &h));
  click(o);
  clickWith(h, Qt::ControlModifier);
  ASSERT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kSelectedItemsPane);
  EXPECT_FALSE(modelPopup()->isEnabled());
  EXPECT_FALSE(qtgui::controlById<QPushButton>(palette(), spreadsheet::kSelectedItemsReset)->isEnabled());
  app().current->doc->readOnlyFlags = 0;
}

TEST_F(MainWindowProps, ASelectionRectangleShowsTheSelectedItems) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Prop")), 0);
  processEvents(20);
  auto send = [this](QEvent::Type t, QPoint p) {
    QMouseEvent e(t, QPointF(p), viewer()->mapToGlobal(QPointF(p)),
                  t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(viewer(), &e);
  };
  const QPoint from(2, 2), to(viewer()->width() - 2, viewer()->height() - 2);
  send(QEvent::MouseButtonPress, from);
  for (int k = 1; k <= 5; ++k) send(QEvent::MouseMove, from + (to - from) * k / 5);
  send(QEvent::MouseButtonRelease, to);
  processEvents(20);
  EXPECT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kSelectedItemsPane);
  EXPECT_EQ(palette()->windowTitle(), "Selected Items Properties");
}

// The contextual menu's Properties item opens the palette on the atom or bond under the menu.
TEST_F(MainWindowProps, TheContextualMenuOpensThePaletteOnTheObjectUnderIt) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  auto choose = [](QMenu& menu) -> QAction* {
    for (QAction* a : menu.actions())
      if (a->text() == QString::fromUtf8("Properties\u2026")) return a;
    return nullptr;
  };
  QPoint o, bond;
  ASSERT_TRUE(atomPoint(8, &o));
  ASSERT_TRUE(pointWhere([](const PickResult& r) { return r.kind == kPickBond; }, &bond, 2));
  contextMenuScript() = choose;
  EXPECT_TRUE(ShowViewContextMenu(o.y(), o.x()));
  processEvents(20);
  ASSERT_NE(spreadsheet::IsPropPaletteVisible(), nullptr);
  EXPECT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kAtomPane);
  EXPECT_TRUE(ShowViewContextMenu(bond.y(), bond.x()));
  processEvents(20);
  EXPECT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kBondPane);
  EXPECT_EQ(palette()->windowTitle(), "Bond Properties");
  // A menu left without a choice changes no pane.
  contextMenuScript() = [](QMenu&) -> QAction* { return nullptr; };
  EXPECT_TRUE(ShowViewContextMenu(o.y(), o.x()));
  processEvents(20);
  EXPECT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kBondPane);
  // Select Fragment picks the water's atoms: the selection's pane.
  contextMenuScript() = [](QMenu& menu) -> QAction* {
    for (QAction* a : menu.actions())
      if (a->text() == "Select Fragment") return a;
    return nullptr;
  };
  EXPECT_TRUE(ShowViewContextMenu(o.y(), o.x()));
  processEvents(20);
  EXPECT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kSelectedItemsPane);
  contextMenuScript() = nullptr;
}

// Edits in the atom and bond panes are the molecule's undo steps: the Edit menu names them, the
// document is changed, and Undo takes each back.
TEST_F(MainWindowProps, PaneEditsAreUndoneFromTheEditMenu) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Prop")), 0);
  processEvents(20);
  auto undoItem = [] {
    app().mainWindow->updateCommands(true);
    return app().mainWindow->action(fourCC("undo"))->text().toStdString();
  };
  auto oxygen = [this]() -> CenterRecord* {
    for (int i = 0; i < model()->mainStructure->centerCount; ++i)
      if (model()->mainStructure->centers[i]->atomicNumber == 8) return model()->mainStructure->centers[i];
    return nullptr;
  };
  QPoint o;
  ASSERT_TRUE(atomPoint(8, &o));
  click(o);
  ASSERT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kAtomPane);
  QWidget* atomPane = spreadsheet::sEntityPaneArray()[spreadsheet::kAtomPane].paneControl;
  auto* isotope = qtgui::controlById<QComboBox>(atomPane, spreadsheet::kAtomIsotope);
  ASSERT_GE(isotope->count(), 2);
  const int mass = oxygen()->massNumber;
  isotope->setCurrentIndex(1);
  emit isotope->activated(1);
  processEvents(10);
  EXPECT_NE(oxygen()->massNumber, mass);
  EXPECT_EQ(undoItem(), "Undo Isotope Change");
  EXPECT_TRUE(currentChanged());
  ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
  processEvents(10);
  ASSERT_NE(oxygen(), nullptr);
  EXPECT_EQ(oxygen()->massNumber, mass);

  QPoint bond;
  ASSERT_TRUE(pointWhere([](const PickResult& r) { return r.kind == kPickBond; }, &bond, 2));
  click(bond);
  ASSERT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kBondPane);
  QWidget* bondPane = spreadsheet::sEntityPaneArray()[spreadsheet::kBondPane].paneControl;
  EXPECT_NE(qtgui::controlById<QLabel>(bondPane, spreadsheet::kBondLength)->text().indexOf("angstroms"), -1);
  auto* type = qtgui::controlById<QComboBox>(bondPane, spreadsheet::kBondType);
  type->setCurrentIndex(3);  // double
  emit type->activated(3);
  processEvents(10);
  EXPECT_EQ(undoItem(), "Undo Bond Type Change");
  int doubles = 0;
  for (int i = 0; i < model()->mainStructure->linkCount; ++i)
    doubles += model()->mainStructure->links[i]->type == 2;
  EXPECT_EQ(doubles, 1);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
  processEvents(10);
  doubles = 0;
  for (int i = 0; i < model()->mainStructure->linkCount; ++i)
    doubles += model()->mainStructure->links[i]->type == 2;
  EXPECT_EQ(doubles, 0);
}

// The molecule pane's Show box draws the dipole arrow of the molecule's results (no undo step,
// no change mark); its lock box takes the file's write bits away and gives them back, and refuses
// a molecule with unsaved changes.
TEST_F(MainWindowProps, TheMoleculePaneShowsTheDipoleAndLocksTheFile) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  ListEntry* e = app().current;
  ASSERT_NE(e, nullptr);
  documents::MolDoc* d = e->list.document(0);
  d->results.dipole.present = true;
  d->results.dipole.vector[2] = 2.4;
  d->results.dipole.magnitude = 2.4;
  app().mainWindow->refresh();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Prop")), 0);
  processEvents(20);
  ASSERT_EQ(spreadsheet::CurrentPropPaneID(), spreadsheet::kMoleculePane);
  QWidget* pane = spreadsheet::sEntityPaneArray()[spreadsheet::kMoleculePane].paneControl;
  auto* show = qtgui::controlById<QCheckBox>(pane, 512);
  auto* lock = qtgui::controlById<QCheckBox>(pane, 528);
  ASSERT_TRUE(show && lock);
  ASSERT_TRUE(show->isEnabled());
  EXPECT_FALSE(show->isChecked());
  auto frame = [this] {
    viewer()->repaint();
    return viewer()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  auto undoItem = [] {
    app().mainWindow->updateCommands(true);
    return app().mainWindow->action(fourCC("undo"))->text().toStdString();
  };
  const QImage without = frame();
  const std::string undoBefore = undoItem();
  show->click();
  processEvents(10);
  EXPECT_TRUE(show->isChecked());
  EXPECT_TRUE(DipoleSwitchOn(model()));
  EXPECT_NE(frame(), without);  // the arrow is drawn
  EXPECT_FALSE(currentChanged());
  EXPECT_EQ(undoItem(), undoBefore);
  // The switch stays with the molecule when the list is drawn again from nothing (the view is
  // then fitted with the arrow in it); switched off, the arrow's yellow is gone at once, and a
  // view drawn again from nothing is the one without it.
  auto arrowPixels = [](const QImage& img) {
    long n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb px = img.pixel(x, y);
        n += qRed(px) > 120 && qGreen(px) > 120 && qBlue(px) < 60;
      }
    return n;
  };
  app().mainWindow->scene()->clear();
  app().mainWindow->refresh();
  EXPECT_GT(arrowPixels(frame()), 0);
  show->click();
  processEvents(10);
  EXPECT_FALSE(show->isChecked());
  EXPECT_EQ(arrowPixels(frame()), 0);
  app().mainWindow->scene()->clear();
  app().mainWindow->refresh();
  EXPECT_EQ(frame(), without);

  // Locking: the file loses its write bits, the box says so, and unlocking gives them back.
  auto writable = [&] {
    struct stat st;
    return ::stat(d->path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0;
  };
  ASSERT_FALSE(d->path.empty());
  ASSERT_TRUE(writable());
  ASSERT_TRUE(lock->isEnabled());
  EXPECT_EQ(lock->text(), "Read-Only");
  lock->click();
  processEvents(10);
  EXPECT_FALSE(writable());
  EXPECT_TRUE(lock->isChecked());
  EXPECT_TRUE(d->readOnly);
  lock->click();
  processEvents(10);
  EXPECT_TRUE(writable());
  EXPECT_FALSE(lock->isChecked());
  EXPECT_FALSE(d->readOnly);
  // A molecule changed since its save is not locked.
  e->list.markChanged(0);
  alerts().clear();
  lock->click();
  processEvents(10);
  EXPECT_TRUE(
      alerts().sawMessage("\"water\" has been modified since it was last saved, and can't be locked."));
  EXPECT_TRUE(writable());
  EXPECT_FALSE(lock->isChecked());
}

// A constraint value typed in the pane shows in the value box of a measuring mode that is being
// edited, and nowhere else.
TEST_F(MainWindowProps, ATypedConstraintValueShowsInAMeasuringModesValueBox) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  const auto& typed = app().aux.propPaletteHooks.constraintValueTyped;
  ASSERT_TRUE(typed);
  status()->valueBox()->setText("x");
  typed(1.5);  // the view mode
  EXPECT_EQ(status()->valueBox()->text(), "x");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Dist")), 0);
  status()->setNumericalEditState(0);
  status()->valueBox()->setText("x");
  typed(1.5);
  EXPECT_EQ(status()->valueBox()->text(), "x");
  status()->setNumericalEditState(2);
  typed(1.5);
  EXPECT_EQ(status()->valueBox()->text(), "1.500");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("View")), 0);
}

}  // namespace
}  // namespace guitest
