// The atom, bond and residue panes of the property palette: they show the picked atom, bond or
// residue and change it. Structure edits are undoable steps of the molecule; display changes and
// the residue's name are not.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "prop_pane_support.h"
#include "qv/appcore/colors.h"
#include "qv/appcore/periodic.h"
#include "qv/display/model_display.h"
#include "qv/documents/properties.h"
#include "qv/qtgui/controls.h"

using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::DocInfo;
using qv::molecule::editsOf;
using qv::molecule::fourCC;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::ResidueRecord;

namespace qv::spreadsheet {

using pane::PaneField;

namespace {

// The panes' records, which the palette keeps.
AtomPaneRec& atomPane() { return paneRecords()->atom; }
// These accessors dereference paneRecords(), which is null while no palette exists. Code that can
// outlive the palette has to test paneRecords() before it calls one of them.
BondPaneRec& bondPane() { return paneRecords()->bond; }
ResiduePaneRec& residuePane() { return paneRecords()->residue; }

// The atom and bond kinds are compared as whole values, while the residue bit is tested as a mask.
// A pick of 0x400001 would therefore count as a residue but not as an atom.
constexpr int kAtomKind = 0x1, kBondKind = 0x8, kHBondKind = 0x800000, kResidueKindBit = 0x400000;
// Change marks of the molecule.
constexpr unsigned kChangedElement = 0x1, kChangedFrozen = 0x4, kChangedBond = 0x8, kChangedIsotope = 0x10,
                   kChangedLabel = 0x20, kChangedCharge = 0x800000;

// The order is fixed by the arithmetic of the handlers: index i stands for model i - 1, so index 0
// is -1 (as the molecule) and index 6 is model 5, Hidden.
const char* const kModelItems = "As Molecule~Wire~Ball and Wire~Tube~Ball and Spoke~Space Filling~Hidden~";
// The items run parallel to kPaneBondTypes, which turns a position into the stored bond type.
// Reordering one without the other would store the wrong type.
const char* const kBondTypeItems = "Zero Order~Single~Aromatic~Double~Triple~Quadruple~";
// The index is itself the value of secondaryStructure, 0 for None up to 3 for Turn.
const char* const kStructureItems = "None~Helix~Beta Sheet~Turn~";

QFont smallFont(QFont f) {
  f.setPointSizeF(f.pointSizeF() * 0.9);
  return f;
}

// An id of 0 leaves the label without a reference id, for captions that nobody looks up. The label
// starts without a parent and goes to the grid's widget when the layout takes it.
QLabel* addText(QGridLayout* grid, int row, int column, int id, const char* text, bool small = false) {
  auto* l = new QLabel(QString::fromUtf8(text));
  if (id) qtgui::SetControlRefID(l, id);
  if (small) l->setFont(smallFont(l->font()));
  grid->addWidget(l, row, column);
  return l;
}

void setText(QLabel* l, const char* text) {
  if (l) l->setText(QString::fromUtf8(text));
}

// An atom's model together with its hydrogens' and open valences'.
void setModelWithLightNeighbours(CenterRecord* atom, int model) {
  // Only direct neighbours follow, and only hydrogens and open valences; a bonded heavy atom keeps
  // its own model. Nothing is redrawn here: callers run ModelChangeCommit once after their last
  // atom.
  atom->model = model;
  for (int i = 0; i < atom->linkCount; ++i) {
    CenterRecord* other = molecule::otherEnd(atom->links[i], atom);
    if (other && (other->atomicNumber == 1 || (other->flags & molecule::kCenterOpenValence) != 0))
      other->model = model;
  }
}

// ---- atom pane -------------------------------------------------------------------------------


CenterRecord* pickedAtom(MoleculeRecord* m) { return pane::picked<CenterRecord>(m, kAtomKind); }

// The short label wins over the full one, and the result is never null, so callers can format or
// compare it directly.
const char* shownLabel(const CenterRecord* a) {
  if (a->shortLabel) return a->shortLabel;
  return a->label ? a->label : "";
}

// The kind is the index into the atom's charges: FillAtomPane uses 0 for electrostatic, 1 for
// Mulliken and 2 for natural. A missing table, an empty one or a value that is not finite reads
// "Pending"; otherwise the first value is shown with two decimals, so 0.256 reads "0.26".
std::string chargeText(const CenterRecord* a, int kind) {
  const auto* c = static_cast<const documents::properties*>(a->charges[kind]);
  if (!c || !c->values || c->rows < 1 || c->columns < 1 || !std::isfinite(c->values[0])) return "Pending";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", c->values[0]);
  return text;
}

// The element's isotopes, the atom's selected; an element without isotopes offers its weight.
void makeIsotopeMenu(const CenterRecord* atom, int z) {
  QComboBox* popup = atomPane().isotope;
  if (!popup) return;
  QString items;
  // A mass number that is not in the table leaves the first isotope selected.
  int selected = 1;
  // The isotope table is read only for elements 1 to 103. A row holds up to nine mass numbers and
  // a zero ends it early, so a row that starts with zero means that the element has no isotopes
  // listed.
  if (z > 0 && z < 104 && molecule::gAtomIsotopes[z][0] != 0) {
    for (int k = 0; k < 9 && molecule::gAtomIsotopes[z][k] != 0; ++k) {
      items += QString::number(molecule::gAtomIsotopes[z][k]) + '~';
      if (molecule::gAtomIsotopes[z][k] == atom->massNumber) selected = k + 1;
    }
  } else {
    // The cast cuts the decimals off and does not round: a weight of 35.45 is offered as 35.
    const int weight =
        z >= 0 && z < appcore::kElementCount ? static_cast<int>(appcore::elementLUT()[z].weight) : 0;
    items = QString::number(weight) + '~';
  }
  popup->clear();
  qtgui::MakeCtlMenuFromString(popup, items);
  // Setting the index from code does not send activated, so refilling the menu does not trigger an
  // isotope change.
  popup->setCurrentIndex(selected - 1);
}

void showFormalCharge(const CenterRecord* atom) {
  if (!atomPane().formalCharge) return;
  const CFraction q = atom->formalCharge;
  char text[32] = "0";
  // kUnsetCharge over 1 marks a charge that nobody has set. It is shown as "0", so the marker
  // value itself does not reach the field.
  if (!(q.numerator == molecule::kUnsetCharge && q.denominator == 1)) q.PutToString(text);
  atomPane().formalCharge->setText(QString::fromUtf8(text));
}

// The element's caption and text are clickable.
class ElementClick : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true ends the press here, so the label does not handle it as well. Other buttons and
  // events pass through.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      AtomPropChangeElement();
      return true;
    }
    return QObject::eventFilter(watched, e);
  }
};

// Each control that is used later gets a reference id, because AddAtomPane finds the controls by
// id and not through pointers from here. The grid becomes the group's layout, so this may run only
// once for a group.
void buildAtomControls(QWidget* group) {
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setVerticalSpacing(2);
  addText(grid, 0, 0, kAtomElementCaption, "Element:");
  addText(grid, 0, 1, kAtomElement, " ");
  addText(grid, 1, 0, 0, "Isotope:");
  auto* isotope = new QComboBox;
  qtgui::SetControlRefID(isotope, kAtomIsotope);
  grid->addWidget(isotope, 1, 1);
  addText(grid, 2, 0, 0, "Chirality:");
  addText(grid, 2, 1, kAtomChirality, " ", true);
  auto* freeze = new QCheckBox(QStringLiteral("Frozen"));
  qtgui::SetControlRefID(freeze, kAtomFreeze);
  grid->addWidget(freeze, 3, 0, 1, 2);
  addText(grid, 4, 0, 574, "Formal Charge:");
  // The text kind filters no characters; what counts as a charge is left to
  // CFraction::GetFromString when the entry is stored.
  auto* formal = new PaneField(PaneField::kText);
  PropPaletteFieldCursor(formal, false);
  formal->setFixedWidth(70);
  qtgui::SetControlRefID(formal, kAtomFormalCharge);
  grid->addWidget(formal, 4, 1);

  auto* charges = new QGroupBox(QStringLiteral("Charges"));
  qtgui::SetControlRefID(charges, kAtomChargeGroup);
  auto* cg = new QGridLayout(charges);
  cg->setContentsMargins(4, 2, 4, 2);
  cg->setVerticalSpacing(1);
  addText(cg, 0, 0, kAtomEspCaption, "Electrostatic:");
  addText(cg, 0, 1, kAtomEspValue, " ", true);
  addText(cg, 1, 0, kAtomMullikenCaption, "Mulliken:");
  addText(cg, 1, 1, kAtomMullikenValue, " ", true);
  addText(cg, 2, 0, kAtomNaturalCaption, "Natural:");
  addText(cg, 2, 1, kAtomNaturalValue, " ", true);
  grid->addWidget(charges, 0, 2, 4, 2);

  // The display model and the chemical shift stay hidden.
  auto* model = new QComboBox;
  qtgui::MakeCtlMenuFromString(model, QString::fromUtf8(kModelItems));
  qtgui::SetControlRefID(model, kAtomModel);
  grid->addWidget(model, 5, 1);
  // A widget hidden explicitly stays hidden when its parent is shown, so showing the group later
  // does not bring these labels up.
  for (int id : {571, 572, 573}) addText(grid, 5, 2, id, " ")->hide();
  addText(grid, 6, 0, 576, "Chemical Shift:")->hide();
  addText(grid, 6, 1, 577, " ")->hide();
  addText(grid, 6, 2, kAtomShift, " ", true)->hide();
  model->hide();
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(7, 1);

  QObject::connect(isotope, &QComboBox::activated, isotope,
                   [isotope](int) { PropPaletteCommand(fourCC("Istp"), isotope); });
  // Qt sends clicked for the user's click but not for setChecked. FillAtomPane can therefore set
  // the box without toggling the atom's frozen flag.
  QObject::connect(freeze, &QCheckBox::clicked, freeze,
                   [freeze](bool) { PropPaletteCommand(fourCC("frzA"), freeze); });
  QObject::connect(model, &QComboBox::activated, model,
                   [model](int) { PropPaletteCommand(fourCC("Amod"), model); });
  // The charge is stored when Return or Enter is pressed. Returning false makes PaneField swallow
  // that key, so QLineEdit never sees it; other keys go on to normal editing.
  formal->before = [formal](QKeyEvent* e) {
    if (!pane::isReturnOrEnter(e)) return true;
    AtomPropLabelKeyHandler(formal);
    return false;
  };
}

// ---- bond pane -------------------------------------------------------------------------------


// ---- residue pane ----------------------------------------------------------------------------


ResidueRecord* pickedResidue(MoleculeRecord* m) {
  // The mask test accepts a pick that carries other bits besides the residue bit, which an exact
  // comparison would reject.
  return pane::picked<ResidueRecord>(m, kResidueKindBit, true);
}

// Every model found among the residue's atoms is marked, while the popup's current item comes from
// the first atom alone. Atoms with models -1, 2 and 2 mark items 1 and 4 and leave index 0
// showing.
void markResidueModels(const ResidueRecord* r) {
  QComboBox* popup = residuePane().model;
  if (!popup) return;
  qtgui::ClearPopupMenuMarks(popup);
  // Slot model + 1 stands for a model, so -1 to 5 fill slots 0 to 6. Other values are skipped,
  // which keeps the index inside the array.
  bool seen[7] = {};
  for (int i = 0; i < r->atomCount; ++i) {
    const int model = r->atoms[i]->model;
    if (model >= -1 && model <= 5) seen[model + 1] = true;
  }
  for (int j = 0; j < 7; ++j)
    if (seen[j]) qtgui::CheckControlMenuItem(popup, j + 1, true);
  const int first = r->atomCount > 0 ? r->atoms[0]->model : -1;
  popup->setCurrentIndex(first >= -1 && first <= 5 ? first + 1 : 0);
  popup->update();
}

// Chain "A", name "LIG" and number 7 give "A:LIG7"; without a chain the colon stays and the text
// is ":LIG7". ResPropLabelKeyHandler takes exactly this form apart again, so the two must change
// together. A residue without a name has an empty label.
std::string residueLabel(const ResidueRecord* r) {
  if (!r->name) return {};
  char text[160];
  std::snprintf(text, sizeof text, "%s:%s%d", r->chain ? r->chain->label : "", r->name, r->seqNo);
  return text;
}

}  // namespace

// ---- atom pane -------------------------------------------------------------------------------

int AddAtomPane(QWidget* window, PropertyPaneRec* pane) {
  if (!window) return 0;
  // The group's id is 400 plus the pane's number; the window must already hold it.
  QWidget* group = qtgui::GetControlByRefID(window, 400 + kAtomPane);
  if (!group) return kPropParamErr;
  // The record is cleared before anything is written, so pointers from an earlier palette cannot
  // survive. It has to come before the drag sources, which are built inside the record.
  atomPane() = AtomPaneRec{};
  buildAtomControls(group);
  atomPane().group = group;
  atomPane().element = qtgui::controlById<QLabel>(group, kAtomElement);
  atomPane().isotope = qtgui::controlById<QComboBox>(group, kAtomIsotope);
  atomPane().chirality = qtgui::controlById<QLabel>(group, kAtomChirality);
  atomPane().freeze = qtgui::controlById<QCheckBox>(group, kAtomFreeze);
  atomPane().charges = qtgui::controlById<QGroupBox>(group, kAtomChargeGroup);
  atomPane().esp = qtgui::controlById<QLabel>(group, kAtomEspValue);
  atomPane().mulliken = qtgui::controlById<QLabel>(group, kAtomMullikenValue);
  atomPane().natural = qtgui::controlById<QLabel>(group, kAtomNaturalValue);
  atomPane().shift = qtgui::controlById<QLabel>(group, kAtomShift);
  // PaneField declares no Q_OBJECT, so Qt's own cast cannot identify it and dynamic_cast is used.
  // Another widget under this id would give null, which later code tests for.
  atomPane().formalCharge = dynamic_cast<PaneField*>(qtgui::GetControlByRefID(group, kAtomFormalCharge));
  atomPane().model = qtgui::controlById<QComboBox>(group, kAtomModel);
  // Caption and symbol both open the element menu. Each filter is a child of the label it watches,
  // so Qt deletes it together with that label.
  for (int id : {kAtomElementCaption, kAtomElement})
    if (QWidget* w = qtgui::GetControlByRefID(group, id)) w->installEventFilter(new ElementClick(w));
  const struct {
    int id;
    const char* dragTemplate;
  } sources[3] = {{kAtomEspCaption, "\"Electrostatic($)\"=@ELECTROSTATIC($)"},
                  {kAtomMullikenCaption, "\"Mulliken($)\"=@MULLIKEN($)"},
                  {kAtomNaturalCaption, "\"Natural($)\"=@NATURAL($)"}};
  // The captions, not the values, are the drag handles. Slots 0 to 2 follow the order of the
  // templates above; a failed build ends the call with its status, before the pane's procs are
  // set.
  for (int k = 0; k < 3; ++k) {
    const int st = BuildPropDragSource(&atomPane().drags[k], qtgui::GetControlByRefID(group, sources[k].id),
                                       sources[k].dragTemplate);
    if (st != 0) return st;
  }
  group->hide();
  pane->paneControl = group;
  pane->fillProc = FillAtomPane;
  pane->commandProc = AtomPropCmdHandler;
  // The label field is shared by the panes of the palette and is looked up when the call comes.
  // The handler tells it from the charge field by comparing pointers.
  pane->labelProc = [] {
    if (propPaletteRecord().labelField) AtomPropLabelKeyHandler(propPaletteRecord().labelField);
  };
  pane->disposeProc = [] { atomPane() = AtomPaneRec{}; };
  return 0;
}

// The isotope popup is refilled with a single blank item, so it has an entry to show while it is
// disabled. Disabling the group last also blocks the controls that are not treated one by one.
void ClearAtomPane() {
  pane::setTitle("Atom Properties");
  if (atomPane().isotope) {
    atomPane().isotope->clear();
    qtgui::MakeCtlMenuFromString(atomPane().isotope, QStringLiteral(" ~"));
    atomPane().isotope->setEnabled(false);
  }
  for (QLabel* l : {atomPane().element, atomPane().chirality, atomPane().esp, atomPane().mulliken, atomPane().natural, atomPane().shift})
    setText(l, " ");
  if (atomPane().freeze) {
    atomPane().freeze->setChecked(false);
    atomPane().freeze->setEnabled(false);
  }
  if (atomPane().charges) atomPane().charges->setEnabled(false);
  if (atomPane().group) atomPane().group->setEnabled(false);
}

// An atom without a document is treated like no pick at all, since the state of the controls
// depends on the document. Filling only writes to widgets and changes nothing in the molecule.
void FillAtomPane(MoleculeRecord* m) {
  const DocInfo* doc = pane::documentOf(m);
  CenterRecord* atom = doc ? pickedAtom(m) : nullptr;
  if (!atom) {
    ClearAtomPane();
    return;
  }
  if (atomPane().group) atomPane().group->setEnabled(true);
  pane::setTitle("Atom Properties");
  pane::setLabel(QString::fromUtf8(shownLabel(atom)), !pane::locked(doc));
  const int z = atom->atomicNumber;
  // An atomic number outside the element table shows an empty symbol and is not used as an index.
  const char* symbol = z > 0 && z < appcore::kElementCount ? appcore::elementLUT()[z].symbol : "";
  setText(atomPane().element, symbol);
  makeIsotopeMenu(atom, z);
  SetControlStateByDocState(atomPane().isotope, doc);
  setText(atomPane().chirality, atom->chirality == 1 ? "R" : atom->chirality == 2 ? "S" : "<none>");
  if (atomPane().freeze) {
    atomPane().freeze->setChecked((atom->flags & molecule::kCenterFrozen) != 0);
    SetControlStateByDocState(atomPane().freeze, doc);
  }
  // One kind of charge is enough to enable the whole box; the kinds that are missing read
  // "Pending" inside it.
  if (atomPane().charges) atomPane().charges->setEnabled(atom->charges[0] || atom->charges[1] || atom->charges[2]);
  setText(atomPane().esp, chargeText(atom, 0).c_str());
  setText(atomPane().mulliken, chargeText(atom, 1).c_str());
  setText(atomPane().natural, chargeText(atom, 2).c_str());
  {
    // A null pointer means that no shift is stored, and the text stays "Pending". The label is
    // filled although it is hidden.
    const double* shift = documents::propGetValue(*documents::atomProps(atom), "NMR_SHIFTS", 1, 1);
    char text[32] = "Pending";
    if (shift) std::snprintf(text, sizeof text, "%5.3f", *shift);
    setText(atomPane().shift, text);
  }
  // The formal charge stays editable in a locked document: it is what a calculation is set up with.
  showFormalCharge(atom);
  if (atomPane().formalCharge) atomPane().formalCharge->setEnabled(true);
  PropPaletteCalculateCursorRegions(atomPane().drags, 4);
  PropPaletteFieldCursor(atomPane().formalCharge, true);
  // Models -1 to 5 map to indexes 0 to 6, so Wire, model 0, is index 1. Any other value shows As
  // Molecule.
  if (atomPane().model) atomPane().model->setCurrentIndex(atom->model >= -1 && atom->model <= 5 ? atom->model + 1 : 0);
  if (atomPane().group) atomPane().group->update();
}

// The menu's result is applied as one undoable step. Choosing the element the atom already has
// only redraws, so it leaves no empty step behind.
void AtomPropChangeElement() {
  MoleculeRecord* m = pane::currentMolecule();
  if (!m) return;
  CenterRecord* atom = pickedAtom(m);
  if (!atom) {
    pane::beep();
    return;
  }
  const PropPaletteHooks* h = propPaletteHooks();
  const QPoint at = atomPane().element ? atomPane().element->mapToGlobal(QPoint(0, 0)) : QPoint();
  // Kept apart from the palette, which may go while the menu is up.
  const std::function<int(QPoint)> choose = h ? h->chooseElement : nullptr;
  // Without a hook the result is 0, which ends the call without a change, just like a menu that
  // returns 0.
  const int z = choose ? choose(at) : 0;
  if (z > 0 && z < 104 && z != atom->atomicNumber) {
    // The state has to be saved before the first field changes; saved later, the undo step would
    // hold the new element.
    editsOf(m).saveUndoGeometry(m);
    atom->atomicNumber = z;
    // The mass number follows the element and becomes the first isotope of its table row, or 0
    // where the row is empty.
    atom->massNumber = molecule::gAtomIsotopes[z][0];
    molecule::SetCenterShortLabel(atom, nullptr);
    molecule::SetCenterUniqueLabel(m, atom);
    // The new element's radius, so that space-filling and surfaces follow.
    if (m->mainStructure) molecule::loadVDWRadius(m->mainStructure);
    m->changeFlags |= kChangedElement;
    pane::edited(m, "Undo Element Change");
    // The palette can have been closed while the menu was up. FillAtomPane reaches the records
    // through paneRecords(), so it may run only when they still exist.
    if (paneRecords()) FillAtomPane(m);
  } else if (z > 0) {
    editsOf(m).redraw(m);
  }
}

// The return value does not say whether the atom changed: isotope and freeze return
// kPropNotHandled after a change too, and only the model command returns 0.
int AtomPropCmdHandler(OSType command, QWidget* source) {
  MoleculeRecord* m = pane::currentMolecule();
  if (!m) return kPropNotHandled;
  CenterRecord* atom = pickedAtom(m);
  if (!atom) {
    pane::beep();
    return kPropNotHandled;
  }
  const DocInfo* doc = pane::documentOf(m);
  if (command == fourCC("Istp")) {
    auto* popup = qobject_cast<QComboBox*>(source);
    // Positions count from 1 here. A source that is not a combo box gives 0, which the range test
    // below refuses.
    const int k = popup ? popup->currentIndex() + 1 : 0;
    const int z = atom->atomicNumber;
    // A locked document keeps its atoms (its popup is inactive; a stray command changes nothing).
    if (pane::locked(doc) || z <= 0 || z >= 104 || k < 1 || k > 9) return kPropNotHandled;
    // A zero is met for the weight entry of an element without isotopes and for positions past the
    // end of the row. Both leave the atom alone, as does choosing the current isotope.
    const int mass = molecule::gAtomIsotopes[z][k - 1];
    if (mass == 0 || mass == atom->massNumber) return kPropNotHandled;
    editsOf(m).saveUndoGeometry(m);
    atom->massNumber = mass;
    m->changeFlags |= kChangedIsotope;
    pane::edited(m, "Undo Isotope Change");
    return kPropNotHandled;
  }
  if (command == fourCC("frzA")) {
    if (pane::locked(doc)) return kPropNotHandled;
    editsOf(m).saveUndoGeometry(m);
    // The old state is read before the flag flips, because both the undo text and the checkbox
    // depend on it: a frozen atom gives "Undo Unfreeze Atom" and an unchecked box.
    const bool frozen = (atom->flags & molecule::kCenterFrozen) != 0;
    atom->flags ^= molecule::kCenterFrozen;
    m->changeFlags |= kChangedFrozen;
    pane::edited(m, frozen ? "Undo Unfreeze Atom" : "Undo Freeze Atom");
    // The box is set from the atom, not trusted to have toggled itself, so the two agree even if
    // the command came from elsewhere.
    if (atomPane().freeze) atomPane().freeze->setChecked(!frozen);
    return kPropNotHandled;
  }
  if (command == fourCC("Amod")) {
    auto* popup = qobject_cast<QComboBox*>(source);
    const int v = popup ? popup->currentIndex() + 1 : 1;
    // Index 3, Tube, is position 4 and gives model 2; without a popup the position is 1 and the
    // atom follows the molecule, -1.
    setModelWithLightNeighbours(atom, v - 2);
    display::ModelChangeCommit(m);
    return 0;
  }
  return kPropNotHandled;
}

// Two fields end up here, the palette's label and the pane's formal charge, and any other field is
// ignored. A null molecule needs no test of its own, as pickedAtom then returns null.
void AtomPropLabelKeyHandler(QWidget* field) {
  MoleculeRecord* m = pane::currentMolecule();
  CenterRecord* atom = pickedAtom(m);
  auto* edit = qobject_cast<QLineEdit*>(field);
  if (!atom || !edit) return;
  std::string text = edit->text().toUtf8().toStdString();
  // The limit counts UTF-8 bytes, not characters.
  if (text.size() > 255) text.resize(255);
  if (edit == propPaletteRecord().labelField) {
    // An atom that has neither a short nor a full label is not given one here. Unchanged text
    // returns just as early, which avoids an undo step that does nothing.
    if (!atom->shortLabel && !atom->label) return;
    if (text == shownLabel(atom)) return;
    editsOf(m).saveUndoGeometry(m);
    molecule::SetCenterShortLabel(atom, text.c_str());
    // Within a residue the unique label is made with the residue and its chain; an atom outside
    // any residue gets it from the molecule as a whole.
    if (atom->residue)
      molecule::SetCenterUniqueResLabel(m, atom, atom->residue, atom->residue->chain);
    else
      molecule::SetCenterUniqueLabel(m, atom);
    m->changeFlags |= kChangedLabel;
    pane::edited(m, "Undo Label Change");
    pane::clearFocus();
    return;
  }
  // No lock is tested on this path, in keeping with FillAtomPane, which leaves the charge editable
  // in a locked document.
  if (edit == atomPane().formalCharge) {
    editsOf(m).saveUndoGeometry(m);
    CFraction q(0, 1);
    q.GetFromString(text.c_str());  // a text without digits stores 0
    atom->formalCharge = q;
    m->changeFlags |= kChangedCharge;
    pane::edited(m, "Undo Charge Change");
    // The stored charge is written back, so the field shows what was understood and not what was
    // typed: "abc" turns into "0".
    showFormalCharge(atom);
  }
}

// ---- bond pane -------------------------------------------------------------------------------

int AddBondPane(QWidget* window, PropertyPaneRec* pane) {
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, 400 + kBondPane);
  if (!group) return kPropParamErr;
  // The old record goes first, as the drag source below is built inside the new one.
  bondPane() = BondPaneRec{};
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(4, 2, 4, 2);
  addText(grid, 0, 0, 605, "Atoms:");
  addText(grid, 0, 1, kBondAtoms, " ", true);
  addText(grid, 1, 0, kBondLengthCaption, "Length:");
  addText(grid, 1, 1, kBondLength, " ", true);
  addText(grid, 2, 0, 604, "Type:");
  auto* type = new QComboBox;
  qtgui::MakeCtlMenuFromString(type, QString::fromUtf8(kBondTypeItems));
  qtgui::SetControlRefID(type, kBondType);
  grid->addWidget(type, 2, 1);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(3, 1);
  QObject::connect(type, &QComboBox::activated, type,
                   [type](int) { PropPaletteCommand(fourCC("chBd"), type); });
  bondPane().group = group;
  bondPane().atoms = qtgui::controlById<QLabel>(group, kBondAtoms);
  bondPane().length = qtgui::controlById<QLabel>(group, kBondLength);
  bondPane().type = type;
  const int st = BuildPropDragSource(&bondPane().drag, qtgui::GetControlByRefID(group, kBondLengthCaption),
                                     "\"Length($)\"=@LENGTH($)");
  if (st != 0) return st;
  group->hide();
  pane->paneControl = group;
  pane->fillProc = FillBondPane;
  pane->commandProc = BondPropCmdHandler;
  pane->disposeProc = [] { bondPane() = BondPaneRec{}; };
  return 0;
}

void ClearBondPane() {
  pane::setTitle("Bond Properties");
  if (bondPane().type) bondPane().type->setEnabled(false);
  setText(bondPane().length, " ");
  setText(bondPane().atoms, " ");
  if (bondPane().group) bondPane().group->setEnabled(false);
}

// Covalent and hydrogen bonds share this pane, so the kind is compared with both here;
// pane::picked tests for one exact kind only.
void FillBondPane(MoleculeRecord* m) {
  const DocInfo* doc = pane::documentOf(m);
  const int kind = pane::pickedKind(m);
  auto* bond = doc && (kind == kBondKind || kind == kHBondKind)
                   ? static_cast<LinkRecord*>(pane::pickedObject(m))
                   : nullptr;
  if (!bond) {
    ClearBondPane();
    return;
  }
  if (bondPane().group) bondPane().group->setEnabled(true);
  if (kind == kBondKind) {
    pane::setTitle("Bond Properties");
    if (bondPane().type) {
      SetControlStateByDocState(bondPane().type, doc);
      // A type that is not in kPaneBondTypes falls back to item 1, Zero Order. A match with the
      // third entry gives item 3, index 2, Aromatic.
      int item = 1;
      for (int k = 0; k < 6; ++k)
        if (kPaneBondTypes[k] == bond->type) item = k + 1;
      bondPane().type->setCurrentIndex(item - 1);
      // The popup may still be hidden from a hydrogen bond shown before, so it has to be brought
      // back.
      bondPane().type->show();
    }
  } else {
    pane::setTitle("Hydrogen Bond Properties");
    if (bondPane().type) bondPane().type->hide();
  }
  // The label is a fixed buffer that need not end in a zero; strnlen stops at kLinkLabelSize and
  // keeps the read inside it.
  pane::setLabel(
      QString::fromUtf8(bond->label, static_cast<int>(strnlen(bond->label, molecule::kLinkLabelSize))),
      false);
  char text[320];
  // A bond end without an atom leaves its side of the dash empty.
  std::snprintf(text, sizeof text, "%s - %s", bond->center1 ? shownLabel(bond->center1) : "",
                bond->center2 ? shownLabel(bond->center2) : "");
  setText(bondPane().atoms, text);
  std::snprintf(text, sizeof text, "%.3f angstroms", static_cast<double>(bond->length));
  setText(bondPane().length, text);
  PropPaletteCalculateCursorRegions(&bondPane().drag, 1);
  if (bondPane().group) bondPane().group->update();
}

// Only a covalent bond is accepted; a picked hydrogen bond beeps, as no pick does. With a molecule
// present the result is kPropNotHandled, whether or not the type changed.
int BondPropCmdHandler(OSType command, QWidget* source) {
  MoleculeRecord* m = pane::currentMolecule();
  if (!m) return 0;
  auto* bond = pane::picked<LinkRecord>(m, kBondKind);
  if (!bond) {
    pane::beep();
    return kPropNotHandled;
  }
  if (command == fourCC("chBd") && !pane::locked(pane::documentOf(m))) {
    auto* popup = qobject_cast<QComboBox*>(source);
    const int k = popup ? popup->currentIndex() + 1 : 0;
    // Position 0, from a source that is not a combo box, is refused before it can index
    // kPaneBondTypes at -1.
    if (k >= 1 && k <= 6) ChangeBondType(m, bond, kPaneBondTypes[k - 1]);
  }
  return kPropNotHandled;
}

// Neither the document's lock nor the range of the type is tested here. BondPropCmdHandler does
// both before it calls; other callers have to do the same.
void ChangeBondType(MoleculeRecord* m, LinkRecord* bond, int type) {
  if (!m || !bond) return;
  editsOf(m).saveUndoGeometry(m);
  bond->type = type;
  molecule::orientLink(bond);
  m->changeFlags |= kChangedBond;
  pane::edited(m, "Undo Bond Type Change");
}

// ---- residue pane ----------------------------------------------------------------------------

int AddResPane(QWidget* window, PropertyPaneRec* pane) {
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, 400 + kResiduePane);
  if (!group) return kPropParamErr;
  residuePane() = ResiduePaneRec{};
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(4, 2, 4, 2);
  addText(grid, 0, 0, 0, "Kind:");
  residuePane().kind = addText(grid, 0, 1, kResidueKind, " ");
  addText(grid, 1, 0, 0, "Structure:");
  residuePane().structure = new QComboBox;
  qtgui::MakeCtlMenuFromString(residuePane().structure, QString::fromUtf8(kStructureItems));
  qtgui::SetControlRefID(residuePane().structure, kResidueStructure);
  grid->addWidget(residuePane().structure, 1, 1);
  addText(grid, 2, 0, 0, "Model:");
  residuePane().model = new QComboBox;
  qtgui::MakeCtlMenuFromString(residuePane().model, QString::fromUtf8(kModelItems));
  qtgui::SetControlRefID(residuePane().model, kResidueModel);
  grid->addWidget(residuePane().model, 2, 1);
  residuePane().reset = new QPushButton(QStringLiteral("Reset"));
  qtgui::SetControlRefID(residuePane().reset, kResidueReset);
  grid->addWidget(residuePane().reset, 2, 2);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(3, 1);
  // The lambdas keep the widgets themselves and not the record, whose pointers the dispose proc
  // clears.
  QComboBox* structure = residuePane().structure;
  QComboBox* model = residuePane().model;
  QPushButton* reset = residuePane().reset;
  QObject::connect(structure, &QComboBox::activated, structure,
                   [structure](int) { PropPaletteCommand(fourCC("cSSt"), structure); });
  QObject::connect(model, &QComboBox::activated, model,
                   [model](int) { PropPaletteCommand(fourCC("Rmod"), model); });
  QObject::connect(reset, &QPushButton::clicked, reset,
                   [reset] { PropPaletteCommand(fourCC("Rrst"), reset); });
  residuePane().group = group;
  group->hide();
  pane->paneControl = group;
  pane->fillProc = FillResPane;
  pane->commandProc = ResPropCmdHandler;
  pane->labelProc = ResPropLabelKeyHandler;
  pane->disposeProc = [] { residuePane() = ResiduePaneRec{}; };
  return 0;
}

// The pane is filled from the residue alone and needs no document, unlike the atom and bond panes.
// Without a residue, focus is taken away and the group disabled.
void FillResPane(MoleculeRecord* m) {
  ResidueRecord* r = pickedResidue(m);
  if (!r) {
    pane::setTitle("Residue Properties");
    pane::clearFocus();
    if (residuePane().group) residuePane().group->setEnabled(false);
    return;
  }
  if (residuePane().group) residuePane().group->setEnabled(true);
  pane::setTitle("Residue Properties");
  const QString label = QString::fromUtf8(residueLabel(r).c_str());
  // The stored value serves directly as the index, so 2 shows Beta Sheet; anything outside 0 to 3
  // shows None.
  if (residuePane().structure)
    residuePane().structure->setCurrentIndex(
        r->secondaryStructure >= 0 && r->secondaryStructure <= 3 ? r->secondaryStructure : 0);
  char text[160];
  // Nucleotides and peptides have a fixed label and a secondary structure. Any other kind is
  // custom: its name can be edited and the structure popup is hidden.
  if (r->kind == molecule::kResidueNucleotide || r->kind == molecule::kResiduePeptide) {
    pane::setLabel(label, false);
    if (residuePane().structure) residuePane().structure->show();
    if (r->record) {
      // The kind decides which type the record is cast to. Names come from one shared array,
      // nucleotides at 0 to 5 and peptides at 6 to 26: nucleotide code 8 gives 8 % 6 = 2, peptide
      // code 3 gives 9, and peptide code 21 falls back to 6.
      const bool nucleotide = r->kind == molecule::kResidueNucleotide;
      const int code = nucleotide ? static_cast<const molecule::NucleotideRecord*>(r->record)->code
                                  : static_cast<const molecule::PeptideRecord*>(r->record)->code;
      // A nucleotide's code counts the helix forms and RNA on from the five bases.
      const int entry = nucleotide ? (code >= 0 ? code % 6 : 0) : (code >= 0 && code <= 20 ? 6 + code : 6);
      std::snprintf(text, sizeof text, nucleotide ? "Nucleotide (%s)" : "Peptide (%s)",
                    appcore::colorSettings.array[entry].name);
      setText(residuePane().kind, text);
    }
  } else {
    pane::setLabel(label, true);
    if (residuePane().structure) residuePane().structure->hide();
    std::snprintf(text, sizeof text, "Custom (%s)", r->name ? r->name : "");
    setText(residuePane().kind, text);
  }
  markResidueModels(r);
  // This pane has no draggable captions, hence the empty list.
  PropPaletteCalculateCursorRegions(nullptr, 0);
  if (residuePane().group) residuePane().group->update();
}

// A missing molecule or residue returns 0 without a beep. None of these commands saves an undo
// step.
int ResPropCmdHandler(OSType command, QWidget* source) {
  MoleculeRecord* m = pane::currentMolecule();
  ResidueRecord* r = pickedResidue(m);
  if (!r) return 0;
  auto* popup = qobject_cast<QComboBox*>(source);
  if (command == fourCC("Rrst")) {
    ResPropChangeResidueModel(r, -1);
    if (residuePane().model) {
      qtgui::ClearPopupMenuMarks(residuePane().model);
      residuePane().model->setCurrentIndex(0);
    }
    return kPropNotHandled;
  }
  if (command == fourCC("cSSt")) {
    // Position minus one is the stored value: Helix is index 1, position 2, value 1. Without a
    // popup the value is 0, None.
    const int v = popup ? popup->currentIndex() + 1 : 1;
    r->secondaryStructure = v - 1;
    editsOf(m).redraw(m);
    return kPropNotHandled;
  }
  if (command == fourCC("Rmod")) {
    const int v = popup ? popup->currentIndex() + 1 : 1;
    // Marks of a mixed residue are out of date once all of its atoms share one model.
    if (residuePane().model) qtgui::ClearPopupMenuMarks(residuePane().model);
    ResPropChangeResidueModel(r, v - 2);
    return 0;
  }
  return kPropNotHandled;
}

// A model of -1 makes the atoms follow the molecule. Hydrogens and open valences bound to the
// residue's atoms change too, even if the residue does not list them. The commit runs once, after
// the loop, for the residue's own molecule.
void ResPropChangeResidueModel(ResidueRecord* r, int model) {
  if (!r) return;
  for (int i = 0; i < r->atomCount; ++i) setModelWithLightNeighbours(r->atoms[i], model);
  display::ModelChangeCommit(r->molecule);
}

void ResPropLabelKeyHandler() {
  const PPC& ppc = propPaletteRecord();
  if (!ppc.labelField) return;
  MoleculeRecord* m = pane::currentMolecule();
  ResidueRecord* r = pickedResidue(m);
  if (!r) return;
  std::string text = ppc.labelField->text().toUtf8().toStdString();
  if (text.size() > 255) text.resize(255);
  // The field shows the chain and the number around the name: typed back, they are not the name.
  const std::string chain = r->chain ? std::string(r->chain->label) + ":" : ":";
  // With chain "A" and number 7, "A:LIG7" loses its prefix and becomes "LIG7", then its number,
  // leaving "LIG". A plain "LIG" passes through both steps unchanged.
  if (text.compare(0, chain.size(), chain) == 0) text.erase(0, chain.size());
  const std::string number = std::to_string(r->seqNo);
  // The strict comparison keeps a text that consists of the number alone, so "7" stays "7" and the
  // name does not become empty.
  if (text.size() > number.size() && text.compare(text.size() - number.size(), number.size(), number) == 0)
    text.resize(text.size() - number.size());
  // The residue owns its name as a malloc block: strdup allocates it and free releases it, also
  // when it is null. Pointers to the old name are invalid from here on.
  std::free(r->name);
  r->name = strdup(text.c_str());
  editsOf(m).redraw(m);
  pane::clearFocus();
}

}  // namespace qv::spreadsheet
