// The constraint, point and plane panes of the property palette. A constraint's fields take
// effect as they are typed, each key one undoable step; the point and plane panes only name the
// picked object.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "prop_pane_support.h"
#include "qv/qtgui/controls.h"

using qv::molecule::ConstraintRecord;
using qv::molecule::DocInfo;
using qv::molecule::editsOf;
using qv::molecule::fourCC;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;

namespace qv::spreadsheet {

using pane::PaneField;

namespace {

// The pane's record, which the palette keeps.
ConstPaneRec& constPane() { return paneRecords()->constraint; }

// Masks of picked kinds. The constraint mask covers three bits, and kPointKind also tells
// fillNamingPane which record type a pick has.
constexpr int kConstraintKinds = 0x70, kPointKind = 0x2, kPlaneKind = 0x80;
constexpr unsigned kChangedConstraints = 0x2;
// The low byte of constraintKind is the constraint's type. The dynamic and NOE flags lie above it,
// so a nonzero kind & ~kTypeMask means the constraint carries a flag.
constexpr int kTypeMask = 0xFF;


ConstraintRecord* pickedConstraint(MoleculeRecord* m) {
  return pane::picked<ConstraintRecord>(m, kConstraintKinds, true);
}

// Three decimals, rounded: 1.23456 gives "1.235". snprintf cuts a text longer than the buffer at
// 63 characters.
std::string fixed3(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

void setField(QLineEdit* f, const std::string& text) {
  if (f) f->setText(QString::fromStdString(text));
}

// Keys that only change modifiers are no keystrokes of the field.
bool modifierOnly(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock: return true;
    default: return false;
  }
}

// Before a key reaches a constraint field: swallowed without a constraint, else the undo state
// is saved so that the key is a step of its own.
bool beforeConstraintKey(QKeyEvent* e) {
  // True lets the key go on to the field. A modifier passes without saving, otherwise pressing
  // Shift would leave an undo step that changes nothing.
  if (modifierOnly(e)) return true;
  MoleculeRecord* m = pane::currentMolecule();
  if (!pickedConstraint(m)) return false;
  // This must come before the field takes the key, because the after handler writes the new
  // numbers into the record.
  editsOf(m).saveUndoGeometry(m);
  return true;
}

// The common end of each constraint keystroke, paired with the state saved in beforeConstraintKey.
// Return or Enter also selects the focused field's text, so that the next number typed replaces
// it; the flag and the undo name are set for other keys too.
void finishConstraintKey(MoleculeRecord* m, QKeyEvent* e) {
  if (pane::isReturnOrEnter(e))
    if (auto* f = qobject_cast<QLineEdit*>(
            propPaletteRecord().window ? propPaletteRecord().window->focusWidget() : nullptr))
      f->selectAll();
  m->changeFlags |= kChangedConstraints;
  pane::edited(m, "Undo Constraint Change");
}

void mirrorValue(double value) {
  const PropPaletteHooks* h = propPaletteHooks();
  if (h && h->constraintValueTyped) h->constraintValueTyped(value);
}

// Copies all three fields into the picked constraint, whichever of them was typed in. The pick is
// looked up anew, and nothing is written when there is none.
void afterValueKey(QKeyEvent* e) {
  if (modifierOnly(e)) return;
  MoleculeRecord* m = pane::currentMolecule();
  ConstraintRecord* k = pickedConstraint(m);
  if (!k) return;
  SetConstraintFloatValueFromControl(constPane().value, &k->value);
  mirrorValue(k->value);
  // The end value is stored even while the constraint is not dynamic; FillConstPane shows it only
  // when a flag above the type byte is set.
  SetConstraintFloatValueFromControl(constPane().end, &k->endValue);
  const std::string stepsText = constPane().steps ? constPane().steps->text().toStdString() : std::string();
  // strtol reads the leading digits and gives 0 for empty text, which the next test treats as a
  // single step.
  const long steps = std::strtol(stepsText.c_str(), nullptr, 10);
  // The step count decides whether the constraint is dynamic: "10" sets the flag with 10 steps,
  // while "1", "0" or an empty field clears it and stores 1. The type and the other flags stay.
  if (steps < 2) {
    k->steps = 1;
    k->constraintKind &= ~molecule::kConstraintDynamic;
  } else {
    // strtol saturates at the limits of long, so the cap of 1073741824 keeps the cast to int in
    // range.
    k->steps = static_cast<int>(std::min<long>(steps, 1 << 30));
    k->constraintKind |= molecule::kConstraintDynamic;
    // Dynamic constraints and restraints of a molecule step together.
    for (int i = 0; i < m->constraintCount; ++i)
      if (m->constraints[i]->constraintKind & ~kTypeMask) m->constraints[i]->steps = k->steps;
  }
  finishConstraintKey(m, e);
}

// A restraint has one distance only, so each key also sets the end value to 0 and the steps to 1,
// as switching NOE on does.
void afterNoeKey(QKeyEvent* e) {
  if (modifierOnly(e)) return;
  MoleculeRecord* m = pane::currentMolecule();
  ConstraintRecord* k = pickedConstraint(m);
  if (!k) return;
  SetConstraintFloatValueFromControl(constPane().noe, &k->value);
  mirrorValue(k->value);
  k->endValue = 0;
  k->steps = 1;
  finishConstraintKey(m, e);
}

// Puts a caption and its field into one grid row. The grid's widget becomes the parent of both, so
// the returned pointer is not owned by the caller. The arrow cursor stays until a fill turns the
// field's region on.
PaneField* addField(QGridLayout* grid, int row, int captionId, const char* caption, int id,
                    PaneField::Kind kind) {
  auto* c = new QLabel(QString::fromUtf8(caption));
  qtgui::SetControlRefID(c, captionId);
  grid->addWidget(c, row, 0);
  auto* f = new PaneField(kind);
  f->setFixedWidth(90);
  qtgui::SetControlRefID(f, id);
  PropPaletteFieldCursor(f, false);
  grid->addWidget(f, row, 1);
  return f;
}

// A pane that only names its object: the point and the plane.
int addNamingPane(QWidget* window, int index, PropertyPaneRec* pane, void (*fill)(MoleculeRecord*)) {
  // Without a window there is nothing to build and that counts as success; a window that lacks the
  // group with number 400 + index is an error.
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, 400 + index);
  if (!group) return kPropParamErr;
  group->hide();
  pane->paneControl = group;
  pane->fillProc = fill;
  return 0;
}

// Needs an existing palette, since sEntityPaneArray gives null without one. A picked object whose
// label is null is shown like no pick at all: title only, focus cleared, group disabled.
void fillNamingPane(MoleculeRecord* m, int index, int kind, const char* title) {
  QWidget* group = sEntityPaneArray()[index].paneControl;
  const char* label = nullptr;
  // The pick comes back untyped, so the kind passed in must match the record it is cast to.
  if (void* object = pane::picked<void>(m, kind, true))
    label = kind == kPointKind ? static_cast<molecule::PointRecord*>(object)->label
                               : static_cast<molecule::PlaneRecord*>(object)->label;
  if (!label) {
    pane::setTitle(title);
    pane::clearFocus();
    if (group) group->setEnabled(false);
    return;
  }
  if (group) group->setEnabled(true);
  pane::setTitle(title);
  // strnlen stops at the size of the label array, so a label that fills it without a terminating
  // NUL is not read past its end.
  pane::setLabel(QString::fromUtf8(label, static_cast<int>(strnlen(label, molecule::kLinkLabelSize))), false);
  PropPaletteCalculateCursorRegions(nullptr, 0);
  if (group) group->update();
}

}  // namespace

// Parses with strtod, so "1.54 A" gives 1.54 and a lone "-" gives 0. As the fields are read on
// each key, a half-typed number already reaches the constraint. Both pointers may be null: no
// field reads as 0, no target only returns the value.
double SetConstraintFloatValueFromControl(QLineEdit* field, double* target) {
  std::string text = field ? field->text().toUtf8().toStdString() : std::string();
  if (text.size() > 255) text.resize(255);
  const double v = std::strtod(text.c_str(), nullptr);  // the leading number; 0 when none
  if (target) *target = v;
  return v;
}

int AddConstPane(QWidget* window, PropertyPaneRec* pane) {
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, 400 + kConstraintPane);
  if (!group) return kPropParamErr;
  // Clears what an earlier palette left, and has to precede the drag sources, which are built
  // inside this record.
  constPane() = ConstPaneRec{};
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(4, 2, 4, 2);
  // The plain and the NOE groups share the pane; FillConstPane shows one and hides the other.
  auto* plain = new QWidget;
  qtgui::SetControlRefID(plain, kConstPlainGroup);
  auto* pg = new QGridLayout(plain);
  pg->setContentsMargins(0, 0, 0, 0);
  constPane().value = addField(pg, 0, kConstCaption, "Value:", kConstValue, PaneField::kFloat);
  constPane().end = addField(pg, 1, 652, "End Value:", kConstEnd, PaneField::kFloat);
  constPane().steps = addField(pg, 2, 654, "Steps:", kConstSteps, PaneField::kCount);
  pg->setColumnStretch(2, 1);
  layout->addWidget(plain);
  auto* noe = new QWidget;
  qtgui::SetControlRefID(noe, kConstNoeGroup);
  auto* ng = new QGridLayout(noe);
  ng->setContentsMargins(0, 0, 0, 0);
  constPane().noe = addField(ng, 0, kConstNoeCaption, "NOE Distance:", kConstNoeValue, PaneField::kFloat);
  ng->setColumnStretch(2, 1);
  layout->addWidget(noe);
  constPane().noeBox = new QCheckBox(QStringLiteral("NOE"));
  qtgui::SetControlRefID(constPane().noeBox, kConstNoeBox);
  layout->addWidget(constPane().noeBox);
  layout->addStretch(1);
  constPane().group = group;
  constPane().plainGroup = plain;
  constPane().noeGroup = noe;
  QCheckBox* box = constPane().noeBox;
  // Qt emits clicked for the user's clicks but not for setChecked, so FillConstPane can set the
  // box without sending the command again.
  QObject::connect(box, &QCheckBox::clicked, box, [box](bool) { PropPaletteCommand(fourCC("Cnoe"), box); });
  // The three fields share one handler because value, end value and steps are read together.
  for (PaneField* f : {constPane().value, constPane().end, constPane().steps}) {
    f->before = beforeConstraintKey;
    f->after = afterValueKey;
  }
  constPane().noe->before = beforeConstraintKey;
  constPane().noe->after = afterNoeKey;
  // With the label Dist1 this drags "Constraint(Dist1)"=@CONSTRAINT(Dist1). Both captions carry
  // it, as only one of them shows at a time.
  const char* dragTemplate = "\"Constraint($)\"=@CONSTRAINT($)";
  int st =
      BuildPropDragSource(&constPane().drags[0], qtgui::GetControlByRefID(group, kConstCaption), dragTemplate);
  if (st == 0)
    st = BuildPropDragSource(&constPane().drags[1], qtgui::GetControlByRefID(group, kConstNoeCaption),
                             dragTemplate);
  if (st != 0) return st;
  group->hide();
  pane->paneControl = group;
  pane->fillProc = FillConstPane;
  pane->commandProc = ConstPropCmdHandler;
  // Drops the pointers to the pane's widgets, so that the null checks in the fill hold after
  // disposal.
  pane->disposeProc = [] { constPane() = ConstPaneRec{}; };
  return 0;
}

// Shows the picked constraint from its record, or blanks and disables the pane. A molecule without
// a document counts as having no pick.
void FillConstPane(MoleculeRecord* m) {
  const DocInfo* doc = pane::documentOf(m);
  ConstraintRecord* k = doc ? pickedConstraint(m) : nullptr;
  if (!k) {
    for (QLineEdit* f : {static_cast<QLineEdit*>(constPane().value), static_cast<QLineEdit*>(constPane().end),
                         static_cast<QLineEdit*>(constPane().steps)})
      setField(f, " ");
    if (constPane().noeBox) constPane().noeBox->setChecked(false);
    pane::setTitle("Constraint Properties");
    pane::clearFocus();
    if (constPane().group) constPane().group->setEnabled(false);
    return;
  }
  if (constPane().group) constPane().group->setEnabled(true);
  pane::setTitle("Constraint Properties");
  pane::setLabel(QString::fromUtf8(k->constraintLabel ? k->constraintLabel : ""), false);
  const bool distance = (k->constraintKind & kTypeMask) == molecule::kConstraintDistance;
  if (constPane().noeBox) constPane().noeBox->setVisible(distance);
  if (k->constraintKind & molecule::kConstraintNoe) {
    if (constPane().noeBox) constPane().noeBox->setChecked(true);
    if (constPane().plainGroup) constPane().plainGroup->hide();
    if (constPane().noeGroup) constPane().noeGroup->show();
    setField(constPane().noe, fixed3(k->value));
    SetControlStateByDocState(constPane().noe, doc);
    PropPaletteCalculateCursorRegions(constPane().drags, 2);
    // The call above treats both drag sources alike; this caption lies in the hidden group and
    // goes back to the arrow.
    if (QWidget* c = constPane().drags[0].control) c->setCursor(Qt::ArrowCursor);
    PropPaletteFieldCursor(constPane().noe, true);
  } else {
    if (constPane().noeBox) constPane().noeBox->setChecked(false);
    if (constPane().noeGroup) constPane().noeGroup->hide();
    if (constPane().plainGroup) constPane().plainGroup->show();
    setField(constPane().value, fixed3(k->value));
    // A constraint without flags shows its value as the end value too: 1.54 with a stored end of 0
    // reads 1.540 in both fields.
    setField(constPane().end, fixed3(k->constraintKind & ~kTypeMask ? k->endValue : k->value));
    setField(constPane().steps, k->constraintKind & molecule::kConstraintDynamic ? std::to_string(k->steps) : "1");
    // The document state is applied before the cursor regions, because a field gets the I-beam
    // only while it is active.
    for (QWidget* f : {static_cast<QWidget*>(constPane().value), static_cast<QWidget*>(constPane().end),
                       static_cast<QWidget*>(constPane().steps)})
      SetControlStateByDocState(f, doc);
    PropPaletteCalculateCursorRegions(constPane().drags, 2);
    if (QWidget* c = constPane().drags[1].control) c->setCursor(Qt::ArrowCursor);
    for (QWidget* f : {static_cast<QWidget*>(constPane().value), static_cast<QWidget*>(constPane().end),
                       static_cast<QWidget*>(constPane().steps)})
      PropPaletteFieldCursor(f, true);
  }
  if (constPane().group) constPane().group->update();
}

// Switches the picked distance between a plain constraint and an NOE restraint, going by the
// record's flag and not by the state of the check box.
int ConstPropCmdHandler(OSType command, QWidget*) {
  MoleculeRecord* m = pane::currentMolecule();
  if (!m || command != fourCC("Cnoe")) return kPropNotHandled;
  ConstraintRecord* k = pickedConstraint(m);
  if (!k) return 0;
  const int type = k->constraintKind & kTypeMask;
  // Only a distance can be a restraint (the box shows for distances only).
  if (type != molecule::kConstraintDistance) return kPropNotHandled;
  editsOf(m).saveUndoGeometry(m);
  if (k->constraintKind & molecule::kConstraintNoe) {
    // Assigning the bare type drops every flag, and the value is then reset because the
    // restraint's distance no longer applies.
    k->constraintKind = type;
    molecule::ConstraintResetValue(k);
  } else {
    k->steps = 1;
    // The kind is rebuilt from the type, so a dynamic constraint loses that flag here, in line
    // with the single step set above.
    k->constraintKind = type | molecule::kConstraintNoe;
    k->value = 5.0;
    k->endValue = 0;
  }
  // Refilling swaps the visible group and brings the box in line with the record.
  FillConstPane(m);
  m->changeFlags |= kChangedConstraints;
  pane::edited(m, "Undo Constraint Change");
  // The work is done, yet this answer lets the command go on to the application as well.
  return kPropNotHandled;
}

int AddPointPane(QWidget* window, PropertyPaneRec* pane) {
  return addNamingPane(window, kPointPane, pane, FillPointPane);
}
void FillPointPane(MoleculeRecord* m) { fillNamingPane(m, kPointPane, kPointKind, "Point Properties"); }
int AddPlanePane(QWidget* window, PropertyPaneRec* pane) {
  return addNamingPane(window, kPlanePane, pane, FillPlanePane);
}
// Passing kPlaneKind makes fillNamingPane read the label from a PlaneRecord.
void FillPlanePane(MoleculeRecord* m) { fillNamingPane(m, kPlanePane, kPlaneKind, "Plane Properties"); }

}  // namespace qv::spreadsheet
