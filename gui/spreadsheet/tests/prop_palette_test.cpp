// The property palette: which pane a pick shows, how the palette lives and hides, and what the
// selected-items pane shows of the picked atoms and changes in them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "qv/colorwell/color_cube.h"
#include "qv/display/model_display.h"
#include "qv/molecule/docinfo.h"
#include "qv/qtgui/controls.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/documents/properties.h"
#include "qv/testing/screen_match.h"

using qv::molecule::CenterRecord;
using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::molecule::kReadOnlyChosen;
using qv::molecule::kReadOnlyInUse;

namespace qv::spreadsheet {
namespace {

// The hooks capture this and read the members when called, so a test can change kind, picked,
// labels or doc while the palette is open and see it at the next refresh. The vectors passed and
// commits record what comes back out.
struct PropertyPalette : ::testing::Test {
  AppWorld w;
  MoleculeRecord* m = nullptr;
  int kind = 0;
  std::vector<CenterRecord*> picked;
  std::string labels;
  DocInfo doc;
  std::vector<OSType> passed;
  std::vector<MoleculeRecord*> commits;
  PropPaletteHooks hooks;  // what the palette is made with
  void SetUp() override {
    m = w.newList("L", 1)->molecules[0];
    PropPaletteHooks h;
    h.currentMolecule = [this] { return m; };
    h.pickedKind = [this](MoleculeRecord*) { return kind; };
    h.pickedAtoms = [this](MoleculeRecord*) { return picked; };
    h.pickLabels = [this](MoleculeRecord*) { return labels; };
    h.documentOf = [this](MoleculeRecord*) -> const DocInfo* { return &doc; };
    h.passCommand = [this](OSType c) { passed.push_back(c); };
    // Kept rather than used at once: a test can add or replace hooks before it calls open.
    hooks = std::move(h);
    display::DisplayHooks d;
    d.commit = [this](MoleculeRecord* c) { commits.push_back(c); };
    display::SetDisplayHooks(std::move(d));
  }
  void TearDown() override {
    // Both the palette and the display hooks outlive a test unless removed here, and their
    // closures point into this fixture.
    DisposePropPalette();
    display::SetDisplayHooks({});
  }
  // Reads the hooks as they are now, so picks and extra hooks have to be set before this call if
  // the first filling is to show them.
  QWidget* open() {
    QWidget* p = ShowPropPalette(hooks);
    EXPECT_NE(p, nullptr);
    return p;
  }
  // Looks in the window of the current palette record, so the palette must have been opened first.
  template <class T>
  T* control(int id) {
    return qtgui::controlById<T>(propPaletteRecord().window, id);
  }
  QComboBox* popup() { return control<QComboBox>(kSelectedItemsModelPopup); }
  // Gives the ticked popup items counted from 1, as the pane numbers them: ticks in rows 0 and 2
  // come back as 1 and 3. The check states live in the popup's item model, not in the combo box
  // itself.
  std::vector<int> marks() {
    std::vector<int> out;
    auto* model = qobject_cast<QStandardItemModel*>(popup()->model());
    for (int i = 0; i < popup()->count(); ++i)
      if (model->item(i)->checkState() == Qt::Checked) out.push_back(i + 1);
    return out;
  }
  // Two atoms of a water picked, the first as wire, the second as tube.
  void pickTwoAtoms() {
    // The order matters: the first atom in picked decides the popup's current item, while the
    // marks cover both.
    CenterRecord* o = addAtom(m, 8, 0, 0, 0);
    CenterRecord* h = addAtom(m, 1, 0.96, 0, 0);
    o->model = display::kWire;
    h->model = display::kTube;
    picked = {o, h};
    labels = "O1, H2";
  }
};

TEST_F(PropertyPalette, EachPickedKindShowsItsPaneTitledForIt) {
  QWidget* p = open();
  // Several kinds can share a pane, such as 0x1 and 0x800 for atoms, and the last two rows show
  // kinds that land on the molecule pane.
  const struct {
    int kind, pane;
    const char* title;
  } cases[] = {
      {0, kMoleculePane, "Molecule Properties"},
      {0x1, kAtomPane, "Atom Properties"},
      {0x800, kAtomPane, "Atom Properties"},
      {0x2, kPointPane, "Point Properties"},
      {0x8, kBondPane, "Bond Properties"},
      {0x800000, kBondPane, "Bond Properties"},
      {0x20, kConstraintPane, "Constraint Properties"},
      {0x80, kPlanePane, "Plane Properties"},
      {0x4000, kSurfacePane, "Surface Properties"},
      {0x8000, kSurfacePane, "Surface Properties"},
      {0x20000, kPlotPane, "Plot Properties"},
      {0x80000, kCurvePane, "Curve Properties"},
      {0x400000, kResiduePane, "Residue Properties"},
      {0x10000, kMoleculePane, "Molecule Properties"},
      {0x100000, kMoleculePane, "Molecule Properties"},
  };
  for (const auto& c : cases) {
    // Starts from the residue pane, or from the molecule pane when the residue pane itself is
    // under test, so that each case is a real change.
    setPropPane(m, kResiduePane == c.pane ? 0 : 0x400000);  // from another pane each time
    setPropPane(m, c.kind);
    EXPECT_EQ(CurrentPropPaneID(), c.pane) << std::hex << c.kind;
    EXPECT_EQ(p->windowTitle().toStdString(), c.title) << std::hex << c.kind;
    // Exactly one pane may be unhidden. isHidden tells a pane's own state, whatever its parents'
    // visibility.
    for (int i = 0; i < kPropPaneCount; ++i)
      EXPECT_EQ(!sEntityPaneArray()[i].paneControl->isHidden(), i == c.pane)
          << std::hex << c.kind << " pane " << i;
  }
}

TEST_F(PropertyPalette, ThePaneResizesTheWindowOnlyWhenItChanges) {
  QWidget* p = open();
  setPropPane(m, 0x1);
  // A size the palette would not choose itself, so a reset to the standard size can be told from
  // no resize.
  p->resize(600, 400);
  setPropPane(m, 0x1);  // another atom: the atom pane stays and is refilled
  EXPECT_EQ(p->size(), QSize(600, 400));
  EXPECT_EQ(CurrentPropPaneID(), kAtomPane);
  // A different pane brings back the standard size and drops the user's 600 by 400.
  setPropPane(m, 0x8);
  EXPECT_EQ(p->size(), QSize(kPropPaletteWidth, kPropPaletteHeight));
  // Kinds of several panes: the shown pane stays when it carries one of them, else the first.
  setPropPane(m, 0x1 | 0x8);
  EXPECT_EQ(CurrentPropPaneID(), kBondPane);
  // Neither bit belongs to the bond pane now shown, so the choice falls to the point pane,
  // although 0x80 alone would show the plane pane.
  setPropPane(m, 0x80 | 0x2);
  EXPECT_EQ(CurrentPropPaneID(), kPointPane);
}

TEST_F(PropertyPalette, OpensWithARedWellAndTheCurrentPick) {
  // Set before opening, because the palette asks the hook for the pick as it opens; no setPropPane
  // call is made here.
  kind = 0x8;
  open();
  EXPECT_EQ(CurrentPropPaneID(), kBondPane);
  auto* well = propPaletteRecord().colorWell;
  ASSERT_NE(well, nullptr);
  // Channels run to 0xFFFF, so this is full red.
  EXPECT_EQ(well->cube().color, (colorwell::RGBColor{0xFFFF, 0, 0}));
  for (int id : {kPropLabelField, kPropLabelBackdrop, kPropFixedLabel, 461, 462, 463})
    EXPECT_NE(qtgui::GetControlByRefID(propPaletteRecord().window, id), nullptr) << id;
}

TEST_F(PropertyPalette, ThePaletteOpensWhereItWasLastClosed) {
  std::vector<QRect> written;
  // Returning true says that a stored position was found; only the position is taken from it, and
  // the size stays the standard one.
  hooks.readPosition = [](QPoint* at) {
    *at = QPoint(200, 150);
    return true;
  };
  hooks.writePosition = [&](QRect g) { written.push_back(g); };
  QWidget* p = open();
  EXPECT_EQ(p->pos(), QPoint(200, 150));
  EXPECT_EQ(p->size(), QSize(kPropPaletteWidth, kPropPaletteHeight));
  // Moved after opening, so the written rectangle must be the one at closing and not the one that
  // was read.
  p->move(240, 180);
  p->close();
  // An assertion, because the next line reads element 0. Closing writes the position exactly once.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], p->geometry());
}

TEST_F(PropertyPalette, AClosedPaletteIgnoresPicksUntilShownAgain) {
  QWidget* p = open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
  p->close();
  EXPECT_FALSE(p->isVisible());
  EXPECT_EQ(IsPropPaletteVisible(), nullptr);
  // A hidden palette reports -1 as its pane, whatever the record holds.
  EXPECT_EQ(CurrentPropPaneID(), -1);
  HandleSwapPropPaneEvent(m, 0x1);
  updatePropPalette();
  // Read from the record, since CurrentPropPaneID answers -1 while the window is hidden. The atom
  // kind sent above has left it unchanged.
  EXPECT_EQ(propPaletteRecord().paneIndex, kMoleculePane);
  kind = 0x80;
  // Closing only hides the window, so p is still valid and the same pointer comes back.
  EXPECT_EQ(ShowPropPalette(hooks), p);  // the same window, with the pick of now
  EXPECT_EQ(CurrentPropPaneID(), kPlanePane);
}

TEST_F(PropertyPalette, APaneChangeIsPostedAndAGoneMoleculeOrNoneIsHandled) {
  open();
  setVisiblePropPane(m, 0x1);
  EXPECT_EQ(CurrentPropPaneID(), kMoleculePane);  // the viewer finishes its pick first
  // Delivers the posted request; until then the old pane stays.
  QApplication::sendPostedEvents();
  EXPECT_EQ(CurrentPropPaneID(), kAtomPane);
  // A molecule that is no longer the current one may be gone: its request is dropped.
  MoleculeRecord* other = w.newList("K", 1)->molecules[0];
  // The hook still names m as the current molecule, so this request for another one does not match
  // when it is delivered.
  setVisiblePropPane(other, 0x8);
  QApplication::sendPostedEvents();
  EXPECT_EQ(CurrentPropPaneID(), kAtomPane);
  // A null molecule removes the palette altogether: the window pointer becomes null, whereas
  // closing keeps the window.
  setVisiblePropPane(nullptr, 0);
  QApplication::sendPostedEvents();
  EXPECT_EQ(IsPropPaletteVisible(), nullptr);
  EXPECT_EQ(propPaletteRecord().window, nullptr);
  setVisiblePropPane(m, 0x1);  // no palette: nothing posted, nothing made
  QApplication::sendPostedEvents();
  EXPECT_EQ(propPaletteRecord().window, nullptr);
}

TEST_F(PropertyPalette, TheLabelSwitchesBetweenItsFieldAndItsFixedText) {
  open();
  const PPC& r = propPaletteRecord();
  // The text is typed into the field only; the fixed label must take it over when editing is
  // switched off.
  r.labelField->setText("C3");
  PropPaletteEditableLabel(true);
  // Field and fixed text exclude each other, and the backdrop goes with the fixed text. A hidden
  // field is disabled as well.
  EXPECT_FALSE(r.labelField->isHidden());
  EXPECT_TRUE(r.labelField->isEnabled());
  EXPECT_TRUE(r.fixedLabel->isHidden());
  EXPECT_TRUE(r.labelBackdrop->isHidden());
  PropPaletteEditableLabel(false);
  EXPECT_TRUE(r.labelField->isHidden());
  EXPECT_FALSE(r.labelField->isEnabled());
  EXPECT_EQ(r.fixedLabel->text(), "C3");
  EXPECT_FALSE(r.fixedLabel->isHidden());
  EXPECT_FALSE(r.labelBackdrop->isHidden());
}

TEST_F(PropertyPalette, ControlsFollowTheDocumentsLock) {
  QPushButton b;
  // Either flag alone is enough to disable a control, and clearing them enables it again. The
  // button belongs to no palette, so the function works on the widget it is given.
  for (std::uint32_t flags : {kReadOnlyChosen, kReadOnlyInUse, 0u}) {
    doc.readOnlyFlags = flags;
    SetControlStateByDocState(&b, &doc);
    EXPECT_EQ(b.isEnabled(), flags == 0) << flags;
  }
}

TEST_F(PropertyPalette, SelectedItemsShowTheirModelsAndTakeANewOne) {
  pickTwoAtoms();
  QWidget* p = open();
  setPropPane(m, kSelectedItemsPaneKind);
  EXPECT_EQ(CurrentPropPaneID(), kSelectedItemsPane);
  EXPECT_EQ(p->windowTitle(), "Selected Items Properties");
  EXPECT_EQ(propPaletteRecord().fixedLabel->text(), "O1, H2");
  EXPECT_TRUE(propPaletteRecord().labelField->isHidden());  // not editable
  // Items are counted from 1 with the molecule's model first, so a mark on item 1 would mean that
  // no own model is set.
  EXPECT_EQ(marks(), (std::vector<int>{2, 4}));             // wire and tube
  EXPECT_EQ(popup()->currentIndex() + 1, 2);                // the first atom's model
  // Item 2 for both: wire.
  popup()->setCurrentIndex(1);
  // Setting the index from code does not emit activated, which Qt keeps for a choice by the user,
  // so the test emits it itself.
  emit popup()->activated(1);
  EXPECT_EQ(picked[0]->model, display::kWire);
  EXPECT_EQ(picked[1]->model, display::kWire);
  // Taking a command clears the marks; they return only when the pane is filled again, as at the
  // end of this test.
  EXPECT_TRUE(marks().empty());
  // One commit for the molecule, not one for each atom changed.
  EXPECT_EQ(commits, std::vector<MoleculeRecord*>{m});
  EXPECT_TRUE(passed.empty());  // handled by the pane
  // Reset: back to the molecule's model, popup item 1, and passed on to the application.
  QTest::mouseClick(control<QPushButton>(kSelectedItemsReset), Qt::LeftButton);
  // A model of -1 means that the atom has none of its own and follows the molecule.
  EXPECT_EQ(picked[0]->model, -1);
  EXPECT_EQ(picked[1]->model, -1);
  EXPECT_EQ(popup()->currentIndex(), 0);
  EXPECT_TRUE(marks().empty());
  EXPECT_EQ(passed, std::vector<OSType>{fourCC("Mrst")});
  // Filled again, the marks are the molecule's model.
  updatePropPalette();
  // Item 1 is the entry for the molecule's model, so model n stands at item n + 2: model 0 is item
  // 2 and model 3 is item 5. Both atoms follow the molecule, hence a single mark.
  EXPECT_EQ(marks(), std::vector<int>{m->mainStructure->display.model + 2});
  EXPECT_EQ(popup()->currentIndex(), 0);
}

TEST_F(PropertyPalette, ALockedDocumentShowsTheSelectionButKeepsItsModels) {
  pickTwoAtoms();
  // Set before the pane is filled, since the lock is read at filling time.
  doc.readOnlyFlags = kReadOnlyChosen;
  open();
  setPropPane(m, kSelectedItemsPaneKind);
  EXPECT_FALSE(popup()->isEnabled());
  EXPECT_FALSE(control<QPushButton>(kSelectedItemsReset)->isEnabled());
  EXPECT_EQ(marks(), (std::vector<int>{2, 4}));
  popup()->setCurrentIndex(5);
  // The command is sent directly, past the disabled popup, to show that the command itself
  // respects the lock. It returns 0, meaning handled, although nothing changes.
  EXPECT_EQ(PropPaletteCommand(fourCC("Mmod"), popup()), 0);
  EXPECT_EQ(picked[0]->model, display::kWire);
  EXPECT_EQ(picked[1]->model, display::kTube);
  EXPECT_TRUE(commits.empty());
  doc.readOnlyFlags = 0;
  // Unlocking shows only after a refresh.
  updatePropPalette();
  EXPECT_TRUE(popup()->isEnabled());
}

TEST_F(PropertyPalette, ALongSelectionIsShortenedInTheMiddle) {
  pickTwoAtoms();
  labels.clear();
  // Builds "C1, C2" and so on up to "C60", far wider than the label; the comma is left out before
  // the first name.
  for (int i = 1; i <= 60; ++i) labels += (i > 1 ? ", C" : "C") + std::to_string(i);
  open();
  setPropPane(m, kSelectedItemsPaneKind);
  const QLabel* fixed = propPaletteRecord().fixedLabel;
  const QString shown = fixed->text();
  EXPECT_TRUE(shown.startsWith("C1, C2")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("C59, C60")) << shown.toStdString();
  // U+2026 is the one-character ellipsis, not three full stops.
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  // Measured with the label's own font, so the check holds whatever font the machine has.
  EXPECT_LE(fixed->fontMetrics().horizontalAdvance(shown), fixed->width());
}

TEST_F(PropertyPalette, WithoutPicksTheSelectedItemsPaneIsInactive) {
  // No atoms were picked, yet the pane can still be shown; it is disabled instead of being
  // replaced by another.
  open();
  setPropPane(m, kSelectedItemsPaneKind);
  EXPECT_EQ(CurrentPropPaneID(), kSelectedItemsPane);
  EXPECT_FALSE(sEntityPaneArray()[kSelectedItemsPane].paneControl->isEnabled());
  // The pane claims its own command even with nothing to change, so it returns 0 and commits
  // nothing.
  EXPECT_EQ(PropPaletteCommand(fourCC("Mmod"), popup()), 0);
  EXPECT_TRUE(commits.empty());
  // Commands the pane does not know go on to the application.
  EXPECT_EQ(PropPaletteCommand(fourCC("Wire"), nullptr), kPropNotHandled);
  // Only the unknown command is here: the model command above was not passed on.
  EXPECT_EQ(passed, std::vector<OSType>{fourCC("Wire")});
}

// A caption that counts the releases it gets.
struct Caption : QLabel {
  // Grows only when a release reaches the label, so a release taken by an event filter before it
  // leaves the count alone.
  int releases = 0;
  using QLabel::QLabel;
  void mouseReleaseEvent(QMouseEvent* e) override {
    ++releases;
    QLabel::mouseReleaseEvent(e);
  }
};

TEST(DraggableData, APressThatMovesDragsAndAStillClickIsConsumed) {
  Caption source("Mulliken:");
  source.resize(120, 20);
  source.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
  DraggableDataRec record;
  int dragged = 0;
  // Returns 0 on success. The record must outlive its use by the widget, and its enabled field can
  // be changed after installation, as below.
  ASSERT_EQ(InstallDraggableData(&record, &source,
                                 [&](QWidget* c) {
                                   EXPECT_EQ(c, &source);
                                   ++dragged;
                                 }),
            0);
  auto pressMoveRelease = [&] {
    QTest::mousePress(&source, Qt::LeftButton, {}, QPoint(10, 10));
    // Built by hand to carry the held left button in its buttons state, with NoButton as the
    // button that caused it, as Qt does for moves. It goes 30 pixels to the right of the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 10), source.mapToGlobal(QPointF(40, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&source, &move);
    QTest::mouseRelease(&source, Qt::LeftButton, {}, QPoint(40, 10));
  };
  // Press and release at the same point: no drag starts, and the release is still kept from the
  // label.
  QTest::mouseClick(&source, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(dragged, 0);
  EXPECT_EQ(source.releases, 0);  // consumed, not passed to the control
  pressMoveRelease();
  EXPECT_EQ(dragged, 1);
  // A record switched off drags nothing and lets the click through.
  record.enabled = 0;
  // Taken afresh, so the check does not depend on whether the earlier drag let its release
  // through.
  const int before = source.releases;
  pressMoveRelease();
  EXPECT_EQ(dragged, 1);
  EXPECT_EQ(source.releases, before + 1);
  // A null record is refused with an error code.
  EXPECT_EQ(InstallDraggableData(nullptr, &source, {}), kPropParamErr);
}

// The molecule pane of a Hartree-Fock water with its orbital energies, its charge from the hook.
struct MoleculePaneOfPalette : PropertyPalette {
  sheet::MoleculePaneFacts facts;
  void SetUp() override {
    // Must run first, because it creates m and fills hooks, which the lines below extend.
    PropertyPalette::SetUp();
    hooks.moleculeFacts = [this](MoleculeRecord*) { return facts; };
    addAtom(m, 8, 0, 0, 0.1173);
    addAtom(m, 1, 0, 0.7572, -0.4692);
    addAtom(m, 1, 0, -0.7572, -0.4692);
    qv::molecule::EnergyRecord* e = qv::molecule::NewEnergy(m);
    // Given in hartrees, as are the two orbital energies below; the pane converts only the orbital
    // energies to eV.
    e->energy = -76.0107;
    qv::molecule::SetupEnergyUnits("Hartree-Fock", "RHF", "RHF/6-31G*", e);
    for (auto [name, value] : {std::pair{"E_HOMO", -0.5}, std::pair{"E_LUMO", 0.2118}}) {
      auto* v = static_cast<double*>(std::malloc(sizeof(double)));
      *v = value;
      ASSERT_EQ(qv::documents::propDeclareValue(qv::documents::molProps(m), name, 1, 1, v), 0);
    }
    facts.hasDipole = true;
    facts.dipole = 2.2;
    facts.formula = "H2O";
  }
  // Works for ids of labels only; check boxes are fetched through control.
  std::string text(int id) { return control<QLabel>(id)->text().toStdString(); }
};

TEST_F(MoleculePaneOfPalette, ShowsTheMoleculesResults) {
  QWidget* p = open();
  EXPECT_EQ(p->windowTitle(), "Molecule Properties");
  EXPECT_EQ(text(500), "RHF/6-31G*:");
  // The total energy is shown with six decimals, and the blank after the unit is part of the text.
  EXPECT_EQ(text(502), "-76.010700 hartrees ");
  EXPECT_EQ(text(505), "N/A");  // no solvation energy was asked for
  // The figures fit a factor of about 27.212 eV per hartree: -0.5 becomes -13.606 and 0.2118
  // becomes 5.764.
  EXPECT_EQ(text(508), "-13.606 eV");
  EXPECT_EQ(text(511), "5.764 eV");
  EXPECT_EQ(text(514), "2.20 debyes");
  EXPECT_EQ(text(517), "H2O");
  // The weight follows from the atoms and not from the facts: 15.999 + 2 * 1.008 = 18.015.
  EXPECT_EQ(text(520), "18.015");
  EXPECT_FALSE(text(523).empty());
  EXPECT_TRUE(control<QWidget>(527)->isEnabled());
  EXPECT_EQ(control<QCheckBox>(528)->text(), "Read-Only");

  // A charged molecule's dipole is no dipole; a running job locks the file.
  facts.totalCharge = -1;
  facts.lockState = 2;
  facts.showDipole = true;
  // The facts come through the hook at each filling, so the changes above show only after this
  // call.
  updatePropPalette();
  EXPECT_EQ(text(514), "N/A");
  EXPECT_FALSE(control<QCheckBox>(512)->isEnabled());
  // Being disabled does not clear the box: it still shows that the dipole was asked for.
  EXPECT_TRUE(control<QCheckBox>(512)->isChecked());
  EXPECT_EQ(control<QCheckBox>(528)->text(), "Run-Locked");
  EXPECT_TRUE(control<QCheckBox>(528)->isChecked());
  EXPECT_FALSE(control<QCheckBox>(528)->isEnabled());
}

// Stored pictures change only through tests/reference/sheet/update_screens.
TEST_F(MoleculePaneOfPalette, LooksAsStored) {
  QWidget* p = open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
  // The layout's posted request widens the window to what its panes need; on a loaded machine
  // the window can be exposed before it is handled.
  QCoreApplication::sendPostedEvents();
  // Lets events that followed from the layout request, such as a resize, run before the picture is
  // taken.
  QCoreApplication::processEvents();
  static const qvtest::ScreenStore store{QV_SHEET_SCREENS, "QV_UPDATE_SHEET_SCREENS", qvtest::MissingScreen::fail,
                                         "tests/reference/sheet/update_screens"};
  // grab renders the widget itself, so other windows on the screen do not get into the picture.
  EXPECT_TRUE(qvtest::matchesStoredScreen(p->grab().toImage(), store, "molecule_pane", 2.0));
}

}  // namespace
}  // namespace qv::spreadsheet
