// The atom, bond, residue, constraint, point and plane panes of the property palette, driven
// through their widgets on chlorpromazine (RDKit geometry, tests/reference/sheet/pane_molecules.py)
// and a pentapeptide read from PDB: what each shows of the pick, and that each edit is one undo
// step of the molecule, saved before the change, under its own text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../model/molecule/tests/fake_services.h"
#include "app_fixture.h"
#include "qv/display/model_display.h"
#include "qv/documents/properties.h"
#include "qv/formats/mdl.h"
#include "qv/formats/molset.h"
#include "qv/formats/pdb.h"
#include "qv/formats/stream.h"
#include "qv/molecule/docinfo.h"
#include "qv/qtgui/controls.h"
#include "qv/sheet/clipboard.h"
#include "qv/sheet/sheet.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/testing/screen_match.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::DocInfo;
using qv::molecule::fourCC;
using qv::molecule::kReadOnlyChosen;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::ResidueRecord;

namespace qv::spreadsheet {
namespace {

// Tests append names with their own leading slash, such as "/chlorpromazine.sdf", so the directory
// needs no trailing one.
const std::string kData = QV_PANE_DATA;

// Each undo step as "save" (with what the caller notes of the molecule then) and its text.
class StepHost : public qvtest::FakeServices {
 public:
  // Saves and texts share one list, so a comparison checks their order as well as their number.
  // One complete edit adds two entries, the save and then the text.
  std::vector<std::string> steps;
  // Runs at the moment of the save, so its text shows whether the record still held its old value
  // then. It may stay unset, which leaves a bare "save".
  std::function<std::string()> note;
  int redraws = 0;
  void alert(const char*, int, int) override {}
  void saveUndoGeometry(MoleculeRecord*) override { steps.push_back(note ? "save " + note() : "save"); }
  void geometryChange(MoleculeRecord*, const char* text) override { steps.emplace_back(text); }
  void redraw(MoleculeRecord*) override { ++redraws; }
};

// Fixture whose fields stand in for the application around the palette. The hooks capture this and
// read m, kind, object, doc and element when they are called, so a test changes the pick or the
// lock by assigning a field. The palette shows the change only after pick() or
// updatePropPalette().
struct StructurePanes : ::testing::Test {
  AppWorld w;
  StepHost steps;
  MoleculeRecord* m = nullptr;
  int kind = 0;
  void* object = nullptr;
  DocInfo doc;
  int element = 0;  // what the periodic-table menu answers
  int menus = 0;
  // Collects the values passed to the constraintValueTyped hook, in order.
  std::vector<double> typed;
  // Filled by the display commit hook, which is separate from the undo services. A model change
  // can therefore appear here while steps stays empty.
  std::vector<MoleculeRecord*> commits;
  int edits = 0;  // documents marked changed

  // Kept as a member because the palette is not made here but at the first pick(), after SetUp has
  // returned.
  PropPaletteHooks hooks;  // what the palette is made with
  void SetUp() override {
    documents::InstallPropertyReleaseHooks();
    m = w.newList("L", 1)->molecules[0];
    // Undo saves, texts and redraws of the molecule go through its services, so without this line
    // steps would stay empty.
    m->services = steps.services();
    PropPaletteHooks h;
    // Returns the member at call time rather than a copy taken now, so a derived fixture can put
    // another molecule in m after this SetUp.
    h.currentMolecule = [this] { return m; };
    h.pickedKind = [this](MoleculeRecord*) { return kind; };
    h.pickedObject = [this](MoleculeRecord*) { return object; };
    h.documentOf = [this](MoleculeRecord*) -> const DocInfo* { return &doc; };
    h.chooseElement = [this](QPoint) {
      ++menus;
      return element;
    };
    h.constraintValueTyped = [this](double v) { typed.push_back(v); };
    // Adds one only when the reported molecule is m, so a report for any other record leaves the
    // count short and the test fails.
    h.moleculeEdited = [this](MoleculeRecord* e) { edits += e == m; };
    hooks = std::move(h);
    display::DisplayHooks d;
    d.commit = [this](MoleculeRecord* c) { commits.push_back(c); };
    display::SetDisplayHooks(std::move(d));
  }
  // The palette and the display hooks hold lambdas that capture this fixture. Both must go before
  // it is destroyed, or a later test could call into a dead object.
  void TearDown() override {
    DisposePropPalette();
    display::SetDisplayHooks({});
  }
  // A failed ASSERT leaves only this helper, and the calling test goes on. The count of 40 guards
  // the fixed atom indices that the tests use.
  void readChlorpromazine() {
    formats::CStream stream;
    ASSERT_EQ(stream.OpenFile(kData + "/chlorpromazine.sdf"), 0);
    formats::CMDLsd reader;
    std::string name;
    ASSERT_TRUE(reader.ReadSDfile(stream, m, name, nullptr));
    ASSERT_EQ(m->mainStructure->centerCount, 40);
    molecule::fillLabels(m->mainStructure);  // as a document read labels its atoms
  }
  // Indices count from 0 and are not range checked, so atom(13) is the fourteenth centre of the
  // main structure.
  CenterRecord* atom(int i) { return m->mainStructure->centers[i]; }
  LinkRecord* bond(int a, int b) { return molecule::GetLink(atom(a), atom(b)); }
  // Sets what the hooks answer before it touches the palette, because the pane is filled from
  // those answers. The window is made on the first call and reused later, so control pointers
  // fetched after one pick are still used after the next.
  void pick(int k, void* o) {
    kind = k;
    object = o;
    if (!propPaletteRecord().window) {
      ASSERT_NE(ShowPropPalette(hooks), nullptr);
    }
    setPropPane(m, k);
  }
  QWidget* paneGroup(int index) { return sEntityPaneArray()[index].paneControl; }
  // Ids are looked up within one pane's group, so the pane index must match the id.
  template <class T>
  T* control(int index, int id) {
    return qtgui::controlById<T>(paneGroup(index), id);
  }
  std::string text(int index, int id) { return control<QLabel>(index, id)->text().toStdString(); }
  std::string title() { return propPaletteRecord().window->windowTitle().toStdString(); }
  QLineEdit* label() { return propPaletteRecord().labelField; }
  // isHidden() tells whether the widget itself was hidden, whatever the state of its parents, so
  // the answer doesn't depend on the window being on screen.
  bool labelEditable() { return !label()->isHidden(); }
  std::string shownLabel() { return propPaletteRecord().fixedLabel->text().toStdString(); }
  // Items count from 1, so item 2 is index 1. setCurrentIndex() does not emit activated, which Qt
  // keeps for user choices, so the signal is sent by hand. It is sent even when the index stays
  // the same, which lets tests choose an item again.
  void choose(QComboBox* popup, int item) {
    popup->setCurrentIndex(item - 1);
    emit popup->activated(item - 1);
  }
  // Does not clear the field first, so callers that want a fresh value must do so. With empty keys
  // it only presses Return, which submits the text already there; with enter false the keys act
  // alone.
  void typeInto(QLineEdit* field, const char* keys, bool enter = true) {
    field->setFocus();
    QTest::keyClicks(field, keys);
    if (enter) QTest::keyClick(field, Qt::Key_Return);
  }
  // On the box, not the middle of its row: only the box and its text take the click.
  void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
  std::vector<std::string> items(QComboBox* popup) {
    std::vector<std::string> out;
    for (int i = 0; i < popup->count(); ++i) out.push_back(popup->itemText(i).toStdString());
    return out;
  }
  // Lists the checked items, counted from 1 as in choose(): checks on rows 0 and 3 give {1, 4}.
  // The check marks are separate from the current index, so a popup can have several marks and one
  // current item.
  std::vector<int> marks(QComboBox* popup) {
    std::vector<int> out;
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    for (int i = 0; i < popup->count(); ++i)
      if (model->item(i)->checkState() == Qt::Checked) out.push_back(i + 1);
    return out;
  }
};

// ---- atom pane ---------------------------------------------------------------------------------

TEST_F(StructurePanes, TheAtomPaneShowsThePickedAtom) {
  readChlorpromazine();
  CenterRecord* s = atom(13);
  // Confirms that index 13 is the sulfur before the expectations below rely on row 16 of the
  // isotope table.
  ASSERT_EQ(s->atomicNumber, 16);
  pick(0x1, s);
  EXPECT_EQ(CurrentPropPaneID(), kAtomPane);
  EXPECT_EQ(title(), "Atom Properties");
  EXPECT_TRUE(labelEditable());
  // The short label wins when there is one; the full label is the fallback.
  EXPECT_EQ(label()->text().toStdString(), s->shortLabel ? s->shortLabel : s->label);
  EXPECT_EQ(text(kAtomPane, kAtomElement), "S");
  QComboBox* isotopes = control<QComboBox>(kAtomPane, kAtomIsotope);
  std::vector<std::string> expected;
  // A table row holds at most nine mass numbers and a shorter one ends at the first zero, so the
  // loop needs both limits.
  for (int k = 0; k < 9 && molecule::gAtomIsotopes[16][k]; ++k)
    expected.push_back(std::to_string(molecule::gAtomIsotopes[16][k]));
  EXPECT_EQ(items(isotopes), expected);
  EXPECT_EQ(isotopes->currentIndex(), 0);  // the default isotope
  EXPECT_TRUE(isotopes->isEnabled());
  EXPECT_EQ(text(kAtomPane, kAtomChirality), "<none>");
  EXPECT_FALSE(control<QCheckBox>(kAtomPane, kAtomFreeze)->isChecked());
  // Without charges the charge group is inactive and every value is pending.
  EXPECT_FALSE(control<QGroupBox>(kAtomPane, kAtomChargeGroup)->isEnabled());
  for (int id : {kAtomEspValue, kAtomMullikenValue, kAtomNaturalValue})
    EXPECT_EQ(text(kAtomPane, id), "Pending");
  EXPECT_EQ(control<QLineEdit>(kAtomPane, kAtomFormalCharge)->text(), "0");
  EXPECT_TRUE(control<QWidget>(kAtomPane, kAtomModel)->isHidden());

  // A Mulliken charge, an R centre and a set formal charge.
  documents::addChargeProperty(s, -0.1249, 1);
  // These values are written straight into the record, so the pane keeps its old contents until
  // updatePropPalette() below.
  s->chirality = 1;
  s->formalCharge = molecule::CFraction(1, 1);
  s->massNumber = molecule::gAtomIsotopes[16][1];
  updatePropPalette();
  EXPECT_TRUE(control<QGroupBox>(kAtomPane, kAtomChargeGroup)->isEnabled());
  // The pane rounds to two decimals, so -0.1249 reads -0.12.
  EXPECT_EQ(text(kAtomPane, kAtomMullikenValue), "-0.12");
  // A charge of one sort leaves the others pending, although the whole group is now active.
  EXPECT_EQ(text(kAtomPane, kAtomEspValue), "Pending");
  EXPECT_EQ(text(kAtomPane, kAtomChirality), "R");
  EXPECT_EQ(control<QLineEdit>(kAtomPane, kAtomFormalCharge)->text(), "1");
  // The second mass number of the row was stored, so index 1 becomes current.
  EXPECT_EQ(isotopes->currentIndex(), 1);
  // Showing, refreshing and writing the record directly must not record undo steps; only edits
  // through the widgets do.
  EXPECT_TRUE(steps.steps.empty());

  // An atom's label picked (kind 0x800) shows the pane cleared.
  pick(0x800, s);
  EXPECT_EQ(CurrentPropPaneID(), kAtomPane);
  EXPECT_EQ(title(), "Atom Properties");
  // The same popup is refilled rather than replaced: its isotopes give way to a single blank item.
  EXPECT_EQ(items(isotopes), std::vector<std::string>{" "});
  EXPECT_FALSE(isotopes->isEnabled());
  for (int id : {kAtomElement, kAtomChirality, kAtomEspValue, kAtomMullikenValue})
    EXPECT_EQ(text(kAtomPane, id), " ");
  EXPECT_FALSE(control<QCheckBox>(kAtomPane, kAtomFreeze)->isEnabled());
  EXPECT_FALSE(paneGroup(kAtomPane)->isEnabled());
}

// One running sequence on a single atom: each expectation builds on the state left by the edits
// before it, so steps can't be reordered without changing the expected strings.
TEST_F(StructurePanes, AtomEditsAreUndoStepsWithTheirTexts) {
  readChlorpromazine();
  CenterRecord* s = atom(13);
  // Packs element, mass number and frozen bit into one text. Sulfur gives 16/mass/0 while free and
  // 16/mass/8 while frozen, 8 being the value of the flag bit.
  steps.note = [s] {
    return std::to_string(s->atomicNumber) + "/" + std::to_string(s->massNumber) + "/" +
           std::to_string(s->flags & molecule::kCenterFrozen);
  };
  pick(0x1, s);
  QComboBox* isotopes = control<QComboBox>(kAtomPane, kAtomIsotope);
  QCheckBox* freeze = control<QCheckBox>(kAtomPane, kAtomFreeze);
  const int first = molecule::gAtomIsotopes[16][0], second = molecule::gAtomIsotopes[16][1];

  choose(isotopes, 2);
  EXPECT_EQ(s->massNumber, second);
  choose(isotopes, 2);  // the isotope already set: no step
  clickBox(freeze);
  EXPECT_TRUE(s->flags & molecule::kCenterFrozen);
  EXPECT_TRUE(freeze->isChecked());
  clickBox(freeze);
  EXPECT_FALSE(s->flags & molecule::kCenterFrozen);
  // Three edits give six entries, each save holding the state before its own edit. The freeze is
  // saved with the second isotope and flag 0, the unfreeze with flag 8. The repeated isotope
  // choice adds nothing.
  EXPECT_EQ(steps.steps,
            (std::vector<std::string>{"save 16/" + std::to_string(first) + "/0", "Undo Isotope Change",
                                      "save 16/" + std::to_string(second) + "/0", "Undo Freeze Atom",
                                      "save 16/" + std::to_string(second) + "/8", "Undo Unfreeze Atom"}));
  // Comparing the masked value requires both bits, 0x10 and 0x4; a plain truth test would pass
  // with just one of them.
  EXPECT_EQ(m->changeFlags & 0x14u, 0x14u);
  EXPECT_EQ(edits, 3);

  // The periodic table: the same element only redraws; oxygen takes its default isotope and a
  // new label of its own.
  steps.steps.clear();
  element = 16;
  // Taken as a baseline because the edits above may already have redrawn the molecule.
  const int redraws = steps.redraws;
  QTest::mouseClick(control<QLabel>(kAtomPane, kAtomElement), Qt::LeftButton);
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(steps.steps.empty());
  EXPECT_EQ(steps.redraws, redraws + 1);
  element = 8;
  // The caption opens the menu just as the element symbol does.
  QTest::mouseClick(control<QLabel>(kAtomPane, kAtomElementCaption), Qt::LeftButton);
  EXPECT_EQ(s->atomicNumber, 8);
  EXPECT_EQ(s->massNumber, molecule::gAtomIsotopes[8][0]);
  ASSERT_NE(s->label, nullptr);
  EXPECT_EQ(s->label[0], 'O');
  // The new label must differ from that of every other labelled atom. Atoms without a label are
  // skipped, since a string comparison can't take null.
  for (int i = 0; i < m->mainStructure->centerCount; ++i)
    if (atom(i) != s && atom(i)->label) {
      EXPECT_STRNE(atom(i)->label, s->label);
    }
  EXPECT_EQ(text(kAtomPane, kAtomElement), "O");
  EXPECT_EQ(label()->text().toStdString(), s->shortLabel);
  // The save still shows element 16 with the second isotope, so it was made before both the
  // element and the mass number changed.
  EXPECT_EQ(steps.steps,
            (std::vector<std::string>{"save 16/" + std::to_string(second) + "/0", "Undo Element Change"}));
  // Three edits from the first part plus the change to oxygen. Choosing sulfur again did not mark
  // the document.
  EXPECT_EQ(edits, 4);
  EXPECT_TRUE(m->changeFlags & 0x1u);
  element = 0;  // nothing chosen
  QTest::mouseClick(control<QLabel>(kAtomPane, kAtomElement), Qt::LeftButton);
  // Still the two entries of the oxygen change: a menu answer of 0 neither saves nor records.
  EXPECT_EQ(steps.steps.size(), 2u);
}

TEST_F(StructurePanes, TheLabelAndTheFormalChargeTakeReturn) {
  readChlorpromazine();
  CenterRecord* cl = atom(18);
  ASSERT_EQ(cl->atomicNumber, 17);
  pick(0x1, cl);
  typeInto(label(), "");  // the same text: nothing
  EXPECT_TRUE(steps.steps.empty());
  // setText() only fills the field; the label is stored by the Return that follows.
  label()->setText("Clx");
  typeInto(label(), "");
  // Both labels take the typed text, so the short and the full form agree after a rename.
  EXPECT_STREQ(cl->shortLabel, "Clx");
  EXPECT_STREQ(cl->label, "Clx");
  EXPECT_EQ(steps.steps, (std::vector<std::string>{"save", "Undo Label Change"}));
  EXPECT_TRUE(m->changeFlags & 0x20u);

  // Fractions, decimals, signs; a text without digits stores 0. Each Return is a step.
  QLineEdit* q = control<QLineEdit>(kAtomPane, kAtomFormalCharge);
  // Typed text, the stored fraction and the text shown after Return. "0.5" is stored as 1/2 and
  // shown that way, while a denominator of 1 is left out, so -2/1 reads "-2".
  const struct {
    const char* typed;
    int numerator, denominator;
    const char* shown;
  } cases[] = {{"1/2", 1, 2, "1/2"}, {"0.5", 1, 2, "1/2"}, {"-2", -2, 1, "-2"}, {"abc", 0, 1, "0"}};
  // The cases run in turn on the same atom. "0.5" follows "1/2" and stores the same fraction, so
  // it also shows that an unchanged charge still records a step, unlike an unchanged label.
  for (const auto& c : cases) {
    steps.steps.clear();
    // Without this the typed keys would join the text left by the previous case.
    q->clear();
    typeInto(q, c.typed);
    EXPECT_EQ(cl->formalCharge.numerator, c.numerator) << c.typed;
    EXPECT_EQ(cl->formalCharge.denominator, c.denominator) << c.typed;
    EXPECT_EQ(q->text().toStdString(), c.shown) << c.typed;
    EXPECT_EQ(steps.steps, (std::vector<std::string>{"save", "Undo Charge Change"})) << c.typed;
  }
  EXPECT_TRUE(m->changeFlags & 0x800000u);
}

TEST_F(StructurePanes, ALockedDocumentKeepsItsAtomButItsFormalChargeStaysEditable) {
  readChlorpromazine();
  // Must be set before the pick, because the pane reads the lock when it is filled.
  doc.readOnlyFlags = kReadOnlyChosen;
  pick(0x1, atom(6));
  EXPECT_FALSE(labelEditable());
  EXPECT_FALSE(control<QComboBox>(kAtomPane, kAtomIsotope)->isEnabled());
  EXPECT_FALSE(control<QCheckBox>(kAtomPane, kAtomFreeze)->isEnabled());
  EXPECT_TRUE(control<QLineEdit>(kAtomPane, kAtomFormalCharge)->isEnabled());
  // Sends the command directly, past the disabled box, to show that the handler itself refuses the
  // edit and doesn't rely on the widget being inactive.
  EXPECT_EQ(PropPaletteCommand(fourCC("frzA"), control<QCheckBox>(kAtomPane, kAtomFreeze)), kPropNotHandled);
  EXPECT_FALSE(atom(6)->flags & molecule::kCenterFrozen);
  EXPECT_TRUE(steps.steps.empty());
}

TEST_F(StructurePanes, CommandsAndClicksWithoutAPickedAtomBeep) {
  readChlorpromazine();
  pick(0x800, atom(0));
  // The later count is relative to this one: the direct command adds one beep and the click on the
  // element another.
  const int beeps = w.host.beeps;
  EXPECT_EQ(AtomPropCmdHandler(fourCC("Istp"), control<QComboBox>(kAtomPane, kAtomIsotope)), kPropNotHandled);
  QTest::mouseClick(control<QLabel>(kAtomPane, kAtomElement), Qt::LeftButton);
  EXPECT_EQ(w.host.beeps, beeps + 2);
  // The click is turned down before the periodic table is asked for an element.
  EXPECT_EQ(menus, 0);
  EXPECT_TRUE(steps.steps.empty());
}

// ---- bond pane ---------------------------------------------------------------------------------

TEST_F(StructurePanes, TheBondPaneShowsLengthsAsRdkitMeasuresThem) {
  readChlorpromazine();
  // A data row holds two atom indices counted from 0 and a length. The length is read as text, so
  // the pane must show exactly the same digits.
  std::ifstream in(kData + "/chlorpromazine_bonds.txt");
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    int a, b;
    std::string length;
    row >> a >> b >> length;
    LinkRecord* l = bond(a, b);
    ASSERT_NE(l, nullptr) << line;
    pick(0x8, l);
    EXPECT_EQ(title(), "Bond Properties");
    EXPECT_EQ(text(kBondPane, kBondLength), length + " angstroms") << line;
    // Same rule as the atom pane's label: the short form if present, otherwise the full one.
    const auto name = [](const CenterRecord* c) {
      return std::string(c->shortLabel ? c->shortLabel : c->label);
    };
    // The names follow the order of the ends stored in the bond, which need not be the order in
    // the row.
    EXPECT_EQ(text(kBondPane, kBondAtoms), name(l->center1) + " - " + name(l->center2));
    EXPECT_FALSE(labelEditable());
    ++checked;
  }
  // Also catches a file that can't be opened: the loop would then not run at all, and the test
  // would otherwise pass without checking anything.
  EXPECT_EQ(checked, 9);
}

TEST_F(StructurePanes, BondTypesFollowThePopupsOrderAndEachChoiceIsAStep) {
  readChlorpromazine();
  LinkRecord* cs = bond(12, 13);
  pick(0x8, cs);
  QComboBox* type = control<QComboBox>(kBondPane, kBondType);
  EXPECT_FALSE(type->isHidden());
  // kPaneBondTypes turns a popup index into a stored bond type, and the opening selection must
  // agree with it.
  EXPECT_EQ(kPaneBondTypes[type->currentIndex()], cs->type);
  // The popup order is not the numeric order of the types: item 3 is index 2 and stores type 5,
  // while item 4 stores type 2.
  const struct {
    int item, type;
  } cases[] = {{1, 0}, {2, 1}, {3, 5}, {4, 2}, {5, 3}, {6, 4}, {6, 4}};  // the last re-chooses the same
  for (const auto& c : cases) {
    steps.steps.clear();
    choose(type, c.item);
    EXPECT_EQ(cs->type, c.type) << c.item;
    // Choosing type 4 a second time is saved and recorded again, unlike the isotope popup, which
    // ignores a repeated choice.
    EXPECT_EQ(steps.steps, (std::vector<std::string>{"save", "Undo Bond Type Change"})) << c.item;
  }
  EXPECT_TRUE(m->changeFlags & 0x8u);

  // A hydrogen bond: its own title, no type popup, and a command for it beeps.
  LinkRecord* hb = molecule::insertHLink(m, atom(6), atom(21));
  ASSERT_NE(hb, nullptr);
  // Hydrogen bonds come with a pick kind of their own but share the bond pane, so title and popup
  // must be switched by kind.
  pick(0x800000, hb);
  EXPECT_EQ(CurrentPropPaneID(), kBondPane);
  EXPECT_EQ(title(), "Hydrogen Bond Properties");
  EXPECT_TRUE(type->isHidden());
  const int beeps = w.host.beeps;
  steps.steps.clear();
  // Called directly because the popup is hidden; the handler must reject a hydrogen bond by
  // itself.
  EXPECT_EQ(BondPropCmdHandler(fourCC("chBd"), type), kPropNotHandled);
  EXPECT_EQ(w.host.beeps, beeps + 1);
  EXPECT_TRUE(steps.steps.empty());
}

// ---- residue pane ------------------------------------------------------------------------------

struct ResiduePane : StructurePanes {
  // A member rather than a local of SetUp, so that the list m is taken from lasts as long as the
  // test.
  formats::MolList read;
  // The base must run first, as it makes the hooks and its own molecule. m is then replaced, and
  // the hooks follow because they read it on each call. The new molecule needs its services set
  // again, or its edits would not reach steps.
  void SetUp() override {
    StructurePanes::SetUp();
    formats::CStream stream;
    ASSERT_EQ(stream.OpenFile(kData + "/pentapeptide.pdb"), 0);
    ASSERT_EQ(formats::ReadPDB(read, stream, "pentapeptide"), 0);
    ASSERT_EQ(read.Count(), 1);
    m = read[0];
    m->services = steps.services();
    ASSERT_GE(m->residueCount, 5);
  }
  // Returns the first residue of that name, or null if there is none; residues without a name are
  // skipped.
  ResidueRecord* residue(const char* name) {
    for (int i = 0; i < m->residueCount; ++i)
      if (m->residues[i]->name && std::strcmp(m->residues[i]->name, name) == 0) return m->residues[i];
    return nullptr;
  }
};

TEST_F(ResiduePane, APeptideShowsItsKindStructureAndModels) {
  ResidueRecord* ala = residue("ALA");
  ASSERT_NE(ala, nullptr);
  ASSERT_EQ(ala->kind, molecule::kResiduePeptide);
  // The first atom gets a different model from the rest, so the pane has a mixed residue to show.
  ala->atoms[0]->model = -1;
  for (int i = 1; i < ala->atomCount; ++i) ala->atoms[i]->model = 2;
  ala->secondaryStructure = 1;
  pick(0x400000, ala);
  EXPECT_EQ(CurrentPropPaneID(), kResiduePane);
  EXPECT_EQ(title(), "Residue Properties");
  // Without a chain the shown label starts with the colon.
  const std::string chain = ala->chain ? ala->chain->label : "";
  EXPECT_EQ(shownLabel(), chain + ":ALA" + std::to_string(ala->seqNo));
  EXPECT_FALSE(labelEditable());
  EXPECT_EQ(text(kResiduePane, kResidueKind), "Peptide (Alanine)");
  QComboBox* structure = control<QComboBox>(kResiduePane, kResidueStructure);
  QComboBox* model = control<QComboBox>(kResiduePane, kResidueModel);
  EXPECT_FALSE(structure->isHidden());
  // The popup index equals the stored structure value, so 1 selects the second item.
  EXPECT_EQ(structure->currentIndex(), 1);
  EXPECT_EQ(marks(model), (std::vector<int>{1, 4}));  // models -1 and 2
  EXPECT_EQ(model->currentIndex(), 0);                // the first atom's

  // Space filling for the residue, then back to the molecule's model; neither is an undo step.
  choose(model, 6);
  // A popup item stands two above its model number: item 1 is -1, item 4 is 2 and item 6 is 4.
  for (int i = 0; i < ala->atomCount; ++i) EXPECT_EQ(ala->atoms[i]->model, 4) << i;
  // Once the atoms all share one model no item stays marked; the marks above stood for a mixture.
  EXPECT_TRUE(marks(model).empty());
  // Checked before the reset button is clicked, so the one entry belongs to the model choice
  // alone.
  EXPECT_EQ(commits, std::vector<MoleculeRecord*>{m});
  QTest::mouseClick(control<QPushButton>(kResiduePane, kResidueReset), Qt::LeftButton);
  for (int i = 0; i < ala->atomCount; ++i) EXPECT_EQ(ala->atoms[i]->model, -1) << i;
  EXPECT_EQ(model->currentIndex(), 0);
  choose(structure, 3);
  // Item 3 is index 2, stored unchanged as the structure value.
  EXPECT_EQ(ala->secondaryStructure, 2);
  EXPECT_TRUE(steps.steps.empty());
}

TEST_F(ResiduePane, ACustomResidueIsRenamedEvenInALockedDocument) {
  // The hydrogens of the phenylalanine as a residue of their own.
  ResidueRecord* lig = molecule::insertResidue(m, "LIG");
  ASSERT_NE(lig, nullptr);
  // Takes the first three hydrogens in atom order, enough to give the new residue some atoms.
  std::vector<CenterRecord*> hs;
  for (int i = 0; i < m->mainStructure->centerCount; ++i)
    if (m->mainStructure->centers[i]->atomicNumber == 1 && hs.size() < 3)
      hs.push_back(m->mainStructure->centers[i]);
  ASSERT_EQ(molecule::addResidueCenters(lig, hs.data(), static_cast<int>(hs.size())), 0);
  lig->chain = residue("GLY")->chain;
  // Chain and number are set before the pick because the label is put together from them: the
  // chain label, ":LIG" and 9.
  lig->seqNo = 9;
  doc.readOnlyFlags = kReadOnlyChosen;
  pick(0x400000, lig);
  EXPECT_EQ(text(kResiduePane, kResidueKind), "Custom (LIG)");
  EXPECT_TRUE(control<QComboBox>(kResiduePane, kResidueStructure)->isHidden());
  // A custom residue gets the editable label even under the lock, where the peptide above had the
  // fixed form without any lock.
  ASSERT_TRUE(labelEditable());
  const std::string chain = lig->chain ? lig->chain->label : "";
  EXPECT_EQ(label()->text().toStdString(), chain + ":LIG9");
  // Typed back with its chain and number around it, only the name changes.
  label()->setText(QString::fromStdString(chain + ":DRG9"));
  typeInto(label(), "");
  EXPECT_STREQ(lig->name, "DRG");
  // A bare name is accepted as well as the full form with chain and number.
  label()->setText("HEM");
  typeInto(label(), "");
  EXPECT_STREQ(lig->name, "HEM");
  EXPECT_TRUE(steps.steps.empty());  // no undo step for a residue's name
}

// ---- constraint pane ---------------------------------------------------------------------------

struct ConstraintPane : StructurePanes {
  // Makes a plain distance constraint; the two unused atom places are null. Tests that need a
  // dynamic one or a restraint add the kind bit afterwards.
  ConstraintRecord* distance(int a, int b, double value) {
    return molecule::insertConstraint(m, 0, molecule::kConstraintDistance, atom(a), atom(b), nullptr, nullptr,
                                      value, 0, 1, 0);
  }
  QLineEdit* field(int id) { return control<QLineEdit>(kConstraintPane, id); }
};

TEST_F(ConstraintPane, EveryKeyIsAStepOfItsOwn) {
  readChlorpromazine();
  ConstraintRecord* k = distance(12, 13, 1.8);
  // std::to_string() prints six decimals, hence "1.800000" in the expected saves although the pane
  // shows three.
  steps.note = [k] { return std::to_string(k->value); };
  pick(0x10, k);
  EXPECT_EQ(title(), "Constraint Properties");
  EXPECT_EQ(shownLabel(), k->constraintLabel);
  EXPECT_EQ(field(kConstValue)->text(), "1.800");
  // A plain constraint has no end value of its own to show, so the end field repeats the value.
  EXPECT_EQ(field(kConstEnd)->text(), "1.800");
  EXPECT_EQ(field(kConstSteps)->text(), "1");
  EXPECT_FALSE(control<QCheckBox>(kConstraintPane, kConstNoeBox)->isHidden());
  field(kConstValue)->clear();
  typeInto(field(kConstValue), "12", false);
  EXPECT_DOUBLE_EQ(k->value, 12);
  // Clearing the field is not a step. The key 1 saves 1.8 and stores 1, then the key 2 saves 1 and
  // stores 12, so two keys give four entries.
  EXPECT_EQ(steps.steps, (std::vector<std::string>{"save 1.800000", "Undo Constraint Change", "save 1.000000",
                                                   "Undo Constraint Change"}));
  EXPECT_EQ(typed, (std::vector<double>{1, 12}));
  // A letter does not reach a number field; Return is a step and selects the text.
  steps.steps.clear();
  QTest::keyClick(field(kConstValue), Qt::Key_X);
  EXPECT_EQ(field(kConstValue)->text(), "12");
  QTest::keyClick(field(kConstValue), Qt::Key_Return);
  EXPECT_EQ(field(kConstValue)->selectedText(), "12");
  // Return adds one save and one text even though the value is unchanged; the rejected letter adds
  // none.
  EXPECT_EQ(steps.steps.size(), 2u);
  EXPECT_TRUE(m->changeFlags & 0x2u);
}

TEST_F(ConstraintPane, StepsSpreadToTheDynamicConstraintsAndRestraints) {
  readChlorpromazine();
  ConstraintRecord* k = distance(0, 1, 1.46);
  ConstraintRecord* dynamic = distance(1, 2, 1.46);
  // The bit is added with |= so that the constraint stays a distance.
  dynamic->constraintKind |= molecule::kConstraintDynamic;
  dynamic->steps = 3;
  dynamic->endValue = 2.0;
  ConstraintRecord* noe = distance(5, 6, 3.0);
  noe->constraintKind |= molecule::kConstraintNoe;
  ConstraintRecord* plain = distance(6, 7, 1.43);
  pick(0x10, k);
  field(kConstSteps)->clear();
  typeInto(field(kConstSteps), "5", false);
  EXPECT_EQ(k->steps, 5);
  // A step count above 1 turns the picked constraint dynamic.
  EXPECT_TRUE(k->constraintKind & molecule::kConstraintDynamic);
  EXPECT_EQ(dynamic->steps, 5);
  EXPECT_EQ(noe->steps, 5);
  // Neither dynamic nor a restraint, so the new count passes it by.
  EXPECT_EQ(plain->steps, 1);
  // 1 makes only this one plain again.
  field(kConstSteps)->clear();
  typeInto(field(kConstSteps), "1", false);
  EXPECT_EQ(k->steps, 1);
  EXPECT_FALSE(k->constraintKind & molecule::kConstraintDynamic);
  // A count of 1 does not spread: the other dynamic constraint keeps the 5 from before.
  EXPECT_EQ(dynamic->steps, 5);
  // A dynamic constraint shows its end value and steps.
  pick(0x10, dynamic);
  EXPECT_EQ(field(kConstEnd)->text(), "2.000");
  EXPECT_EQ(field(kConstSteps)->text(), "5");
}

TEST_F(ConstraintPane, TheNoeBoxSwitchesARestraintOnAndOff) {
  readChlorpromazine();
  ConstraintRecord* k = distance(0, 1, 2.8);
  pick(0x10, k);
  QCheckBox* box = control<QCheckBox>(kConstraintPane, kConstNoeBox);
  clickBox(box);
  EXPECT_TRUE(k->constraintKind & molecule::kConstraintNoe);
  // Ticking the box replaces the old 2.8 with 5.0.
  EXPECT_DOUBLE_EQ(k->value, 5.0);
  EXPECT_TRUE(box->isChecked());
  // The two groups take turns: the restraint's field appears as the plain fields go away.
  EXPECT_TRUE(control<QWidget>(kConstraintPane, kConstPlainGroup)->isHidden());
  EXPECT_FALSE(control<QWidget>(kConstraintPane, kConstNoeGroup)->isHidden());
  EXPECT_EQ(field(kConstNoeValue)->text(), "5.000");
  field(kConstNoeValue)->clear();
  typeInto(field(kConstNoeValue), "3.5", false);
  EXPECT_DOUBLE_EQ(k->value, 3.5);
  // Typing a restraint value leaves the step count alone.
  EXPECT_EQ(k->steps, 1);
  clickBox(box);
  EXPECT_FALSE(k->constraintKind & molecule::kConstraintNoe);
  // Back to the N-C distance of the geometry (RDKit: 1.459).
  EXPECT_EQ(field(kConstValue)->text(), "1.459");
  EXPECT_EQ(steps.steps.size(), 10u);  // the two ticks and the three keys, each saved and recorded

  // An angle never shows the box; a locked document locks the fields but not the box.
  ConstraintRecord* angle = molecule::insertConstraint(m, 0, molecule::kConstraintAngle, atom(0), atom(1),
                                                       atom(2), nullptr, 110, 0, 1, 0);
  pick(0x20, angle);
  EXPECT_TRUE(box->isHidden());
  // Takes effect at the next pick, which fills the pane again under the lock.
  doc.readOnlyFlags = kReadOnlyChosen;
  pick(0x10, k);
  for (int id : {kConstValue, kConstEnd, kConstSteps}) EXPECT_FALSE(field(id)->isEnabled()) << id;
  EXPECT_TRUE(box->isEnabled());
}

TEST_F(ConstraintPane, KeysWithoutAPickedConstraintAreSwallowed) {
  readChlorpromazine();
  ConstraintRecord* k = distance(0, 1, 1.46);
  pick(0x10, k);
  // Only the hook's answer changes and the pane is not refreshed, so its fields still accept keys
  // and the handler has to notice the missing constraint itself.
  object = nullptr;  // the pick went away behind the pane's back
  field(kConstValue)->setText("1.460");
  typeInto(field(kConstValue), "7", false);
  // The 7 must neither show in the field nor reach the record.
  EXPECT_EQ(field(kConstValue)->text(), "1.460");
  EXPECT_DOUBLE_EQ(k->value, 1.46);
  EXPECT_TRUE(steps.steps.empty());
  EXPECT_EQ(ConstPropCmdHandler(fourCC("Cnoe"), nullptr), 0);
}

TEST_F(ConstraintPane, ItsCaptionDragsAColumnOfTheConstraintOntoASheet) {
  readChlorpromazine();
  ConstraintRecord* k = distance(12, 13, 1.8);
  pick(0x10, k);
  const std::string name = k->constraintLabel;
  // Both $ signs are replaced by the constraint's name, in the title as well as in the formula.
  const std::string text = PropDragText("\"Constraint($)\"=@CONSTRAINT($)");
  EXPECT_EQ(text, "\"Constraint(" + name + ")\"=@CONSTRAINT(" + name + ")");
  // The caller owns the returned data, so it is held in a unique_ptr.
  std::unique_ptr<QMimeData> data(PropDragData("\"Constraint($)\"=@CONSTRAINT($)"));
  ASSERT_NE(data, nullptr);
  const QByteArray bytes = data->data(sheet::kMimeColumnDefinition);
  EXPECT_EQ(bytes.size(), static_cast<qsizetype>(text.size() + 1));  // with its NUL
  sheet::Sheet s;
  sheet::RowMolecule row;
  row.record = m;
  row.name = "chlorpromazine";
  s.addMolecule(row);
  // Feeds the dragged bytes to the sheet as a drop would, which shows that the text is a
  // definition the sheet can read.
  const int c = sheet::addColumnDefinition(s, bytes.constData());
  ASSERT_GE(c, 1);
  EXPECT_EQ(s.cell(0, c).title, "Constraint(" + name + ")");
  // Row 0 holds the titles and row 1 the first molecule. Only the first five characters are
  // compared, so text after the third decimal doesn't matter.
  EXPECT_EQ(s.cell(1, c).value.substr(0, 5), "1.800");
}

// ---- point and plane panes ---------------------------------------------------------------------

TEST_F(StructurePanes, PointAndPlanePanesNameTheirObject) {
  readChlorpromazine();
  CenterRecord* ring[6];
  for (int i = 0; i < 6; ++i) ring[i] = atom(7 + i);
  molecule::PointRecord* p = molecule::insertPoint(m, ring, 6);
  molecule::PlaneRecord* q = molecule::insertPlane(m, ring, 6);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  // Reads both labels while it is built, so it must stay below the null checks.
  const struct {
    int kind, pane;
    void* object;
    const char *title, *label;
  } cases[] = {{0x2, kPointPane, p, "Point Properties", p->label},
               {0x80, kPlanePane, q, "Plane Properties", q->label}};
  for (const auto& c : cases) {
    pick(c.kind, c.object);
    EXPECT_EQ(CurrentPropPaneID(), c.pane);
    EXPECT_EQ(title(), c.title);
    EXPECT_EQ(shownLabel(), c.label);
    EXPECT_FALSE(labelEditable());
    EXPECT_TRUE(paneGroup(c.pane)->isEnabled());
    // Removing the object disables the pane's group at the next refresh.
    object = nullptr;
    updatePropPalette();
    EXPECT_FALSE(paneGroup(c.pane)->isEnabled());
  }
}

// ---- cursors -------------------------------------------------------------------------------------

// Over each pane: its draggable captions give the open hand, its active edit fields the I-beam,
// and the captions and fields of every other pane (and its own switched-off ones) the arrow.
TEST_F(ConstraintPane, EachPaneTurnsOnTheCursorsOfItsOwnCaptionsAndFields) {
  readChlorpromazine();
  ConstraintRecord* k = distance(12, 13, 1.8);
  ConstraintRecord* noe = distance(0, 1, 2.8);
  noe->constraintKind |= molecule::kConstraintNoe;
  CenterRecord* ring[6];
  for (int i = 0; i < 6; ++i) ring[i] = atom(7 + i);
  molecule::PointRecord* point = molecule::insertPoint(m, ring, 6);
  // Controls of several panes, all checked in every case below. A cursor left on by the previous
  // pane therefore fails, not just one missing from the current pane.
  const std::vector<std::pair<int, int>> everything = {{kMoleculePane, 500},
                                                       {kMoleculePane, 503},
                                                       {kMoleculePane, 506},
                                                       {kMoleculePane, 509},
                                                       {kMoleculePane, 529},
                                                       {kMoleculePane, 518},
                                                       {kMoleculePane, 521},
                                                       {kMoleculePane, 524},
                                                       {kAtomPane, kAtomEspCaption},
                                                       {kAtomPane, kAtomMullikenCaption},
                                                       {kAtomPane, kAtomNaturalCaption},
                                                       {kAtomPane, kAtomFormalCharge},
                                                       {kBondPane, kBondLengthCaption},
                                                       {kConstraintPane, kConstCaption},
                                                       {kConstraintPane, kConstNoeCaption},
                                                       {kConstraintPane, kConstValue},
                                                       {kConstraintPane, kConstEnd},
                                                       {kConstraintPane, kConstSteps},
                                                       {kConstraintPane, kConstNoeValue}};
  // A control listed under neither hands nor beams must show the arrow, so the empty lists of the
  // point case expect arrows throughout.
  const struct {
    const char* what;
    int kind;
    void* object;
    bool locked;
    std::vector<std::pair<int, int>> hands, beams;
  } cases[] = {
      {"molecule",
       0,
       nullptr,
       false,
       {{kMoleculePane, 500},
        {kMoleculePane, 503},
        {kMoleculePane, 506},
        {kMoleculePane, 509},
        {kMoleculePane, 529},
        {kMoleculePane, 518},
        {kMoleculePane, 521},
        {kMoleculePane, 524}},
       {}},
      {"atom",
       0x1,
       atom(6),
       false,
       {{kAtomPane, kAtomEspCaption}, {kAtomPane, kAtomMullikenCaption}, {kAtomPane, kAtomNaturalCaption}},
       {{kAtomPane, kAtomFormalCharge}}},
      {"bond", 0x8, bond(12, 13), false, {{kBondPane, kBondLengthCaption}}, {}},
      {"distance",
       0x10,
       k,
       false,
       {{kConstraintPane, kConstCaption}},
       {{kConstraintPane, kConstValue}, {kConstraintPane, kConstEnd}, {kConstraintPane, kConstSteps}}},
      {"NOE restraint",
       0x10,
       noe,
       false,
       {{kConstraintPane, kConstNoeCaption}},
       {{kConstraintPane, kConstNoeValue}}},
      {"locked distance", 0x10, k, true, {{kConstraintPane, kConstCaption}}, {}},
      {"point", 0x2, point, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set for each case, so that the lock of one does not carry over into the next, and before the
    // pick, which reads it.
    doc.readOnlyFlags = c.locked ? kReadOnlyChosen : 0;
    pick(c.kind, c.object);
    for (const auto& [index, id] : everything) {
      QWidget* w = qtgui::GetControlByRefID(paneGroup(index), id);
      ASSERT_NE(w, nullptr) << id;
      const bool hand = std::find(c.hands.begin(), c.hands.end(), std::pair{index, id}) != c.hands.end();
      const bool beam = std::find(c.beams.begin(), c.beams.end(), std::pair{index, id}) != c.beams.end();
      EXPECT_EQ(w->cursor().shape(), hand   ? Qt::OpenHandCursor
                                     : beam ? Qt::IBeamCursor
                                            : Qt::ArrowCursor)
          << id;
    }
    // The label field gives the I-beam while it is the editable form.
    if (labelEditable()) {
      // Checked only in the editable form: bonds, constraints and points show the fixed label
      // instead.
      EXPECT_EQ(label()->cursor().shape(), Qt::IBeamCursor);
    }
  }
}

// Stored pictures change only through tests/reference/sheet/update_screens.
TEST_F(StructurePanes, TheAtomPaneLooksAsStored) {
  readChlorpromazine();
  // A charge is added so that the picture shows the charge group active, with one value filled in.
  documents::addChargeProperty(atom(13), -0.1249, 1);
  pick(0x1, atom(13));
  QWidget* p = propPaletteRecord().window;
  // The picture is taken only once the window is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
  label()->clearFocus();  // no blinking caret in the picture
  static const qvtest::ScreenStore store{QV_SHEET_SCREENS, "QV_UPDATE_SHEET_SCREENS",
                                         qvtest::MissingScreen::fail, "tests/reference/sheet/update_screens"};
  EXPECT_TRUE(qvtest::matchesStoredScreen(p->grab().toImage(), store, "atom_pane", 2.0));
}

}  // namespace
}  // namespace qv::spreadsheet
