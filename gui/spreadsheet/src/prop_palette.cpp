// The property palette window: its shared label, its colour well, the table of panes and the
// choice of the pane that follows the pick.
#include "qv/spreadsheet/prop_palette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "qv/colorwell/color_cube.h"
#include "qv/molecule/docinfo.h"
#include "qv/qtgui/controls.h"
#include "qv/qtgui/events.h"
#include "qv/sheet/clipboard.h"

using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;

namespace qv::spreadsheet {

namespace {

PropPaletteHooks sHooks;
PPC sPPC;
QPointer<PropPalette> sPropPalette;

// Kind masks of the panes, in table order; the selected-items pane is chosen by no kind.
constexpr std::uint32_t kPaneKindMasks[kPropPaneCount] = {0x100000, 0x801,   0x2,     0x800008, 0x70, 0x80,
                                                          0xF000,   0x20000, 0xC0000, 0x400000, 0};
PropertyPaneRec sPanes[kPropPaneCount];
PropPaneAdder sAdders[kPropPaneCount] = {};

// Panes whose contents this application does not have yet: a titled, empty group.
const char* const kPlaceholderTitles[kSelectedItemsPane] = {
    "Molecule Properties",   "Atom Properties",   "Point Properties",   "Bond Properties",
    "Constraint Properties", "Plane Properties",  "Surface Properties", "Plot Properties",
    "Curve Properties",      "Residue Properties"};

int AddPlaceholderPane(QWidget* window, int index, PropertyPaneRec* pane) {
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, 400 + index);
  if (!group) return kPropParamErr;
  group->hide();
  pane->paneControl = group;
  pane->fillProc = [index](MoleculeRecord*) {
    if (sPPC.window) sPPC.window->setWindowTitle(QString::fromUtf8(kPlaceholderTitles[index]));
    PropPaletteEditableLabel(false);
  };
  return 0;
}

// The panes this library builds; the others are placeholders until a library or the application
// gives theirs.
using OwnPaneAdder = int (*)(QWidget*, PropertyPaneRec*);
OwnPaneAdder ownPaneAdder(int index) {
  switch (index) {
    case kMoleculePane: return AddMolPane;
    case kAtomPane: return AddAtomPane;
    case kPointPane: return AddPointPane;
    case kBondPane: return AddBondPane;
    case kConstraintPane: return AddConstPane;
    case kPlanePane: return AddPlanePane;
    case kResiduePane: return AddResPane;
    case kSelectedItemsPane: return AddSelectedItemsPane;
    default: return nullptr;
  }
}

// Where 'SPrp' goes when the application names no target: never the palette itself, which the
// event may dispose of.
class PropEventSink : public QObject {
 public:
  bool event(QEvent* e) override {
    return HandleSwapPropPaneQvEvent(*e) != kPropNotHandled || QObject::event(e);
  }
};
QObject* fallbackTarget() {
  static QObject* sink = new PropEventSink;
  return sink;
}

bool shownOrLatent(const QWidget* w) { return w && !w->isHidden(); }

void markForRedraw(QWidget* w) {
  if (w) w->update();
}

void clearPaletteFocus() {
  if (!sPPC.window) return;
  if (QWidget* f = sPPC.window->focusWidget(); f && f->hasFocus()) f->clearFocus();
}

// The palette's widgets: the label (field, backdrop, fixed text), the colour well, the spare
// controls, and one group per pane stacked in the content area.
void buildControls(QWidget* window) {
  auto* layout = new QVBoxLayout(window);
  auto* top = new QHBoxLayout;
  auto* backdrop = new QFrame;
  backdrop->setFrameShape(QFrame::StyledPanel);
  qtgui::SetControlRefID(backdrop, kPropLabelBackdrop);
  auto* labelRow = new QHBoxLayout(backdrop);
  labelRow->setContentsMargins(4, 2, 4, 2);
  auto* fixed = new QLabel;
  fixed->setFixedWidth(320);
  qtgui::SetControlRefID(fixed, kPropFixedLabel);
  labelRow->addWidget(fixed);
  auto* field = new QLineEdit;
  field->setFixedWidth(328);
  field->hide();
  qtgui::SetControlRefID(field, kPropLabelField);
  top->addWidget(backdrop);
  top->addWidget(field);
  top->addStretch(1);
  auto* well = new colorwell::ColorCubeView;
  well->setFixedSize(50, 50);
  qtgui::SetControlRefID(well, kPropColorWell);
  top->addWidget(well);
  layout->addLayout(top);
  for (int id = 461; id <= 463; ++id) {
    auto* spare = new QWidget;
    spare->hide();
    qtgui::SetControlRefID(spare, id);
    layout->addWidget(spare);
  }
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < kPropPaneCount; ++i) {
    auto* group = new QWidget;
    qtgui::SetControlRefID(group, 400 + i);
    stack->addWidget(group);
  }
  layout->addWidget(content, 1);
}

}  // namespace

void SetPropPaletteHooks(PropPaletteHooks hooks) { sHooks = std::move(hooks); }
const PropPaletteHooks& propPaletteHooks() { return sHooks; }
const PPC& propPaletteRecord() { return sPPC; }
PropertyPaneRec* sEntityPaneArray() { return sPanes; }

PropPalette::PropPalette(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Properties"));
  setObjectName(QStringLiteral("PropPalette"));
}

PropPalette::~PropPalette() {
  if (sHooks.writePosition && !isHidden()) sHooks.writePosition(geometry());
  // PropPaletteFreeWindow: every pane releases what it made.
  if (sPropPalette == this || sPPC.window == this) {
    for (PropertyPaneRec& p : sPanes)
      if (p.disposeProc) p.disposeProc();
    sPPC = PPC{};
    for (PropertyPaneRec& p : sPanes) p = PropertyPaneRec{};
  }
}

void PropPalette::closeEvent(QCloseEvent* e) {
  // The close box only hides the palette.
  e->ignore();
  if (sHooks.writePosition) sHooks.writePosition(geometry());
  hide();
}

bool PropPalette::event(QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    // A click in the palette takes the keyboard from the main window.
    if (sHooks.clearMainFocus) sHooks.clearMainFocus();
    activateWindow();
  }
  return QWidget::event(e);
}

void SetPropPaneAdder(int index, PropPaneAdder adder) {
  if (index >= 0 && index < kPropPaneCount) sAdders[index] = adder;
}

int PropPaletteInitContent(QWidget* window) {
  sPPC = PPC{};
  sPPC.window = window;
  buildControls(window);
  sPPC.labelField = qtgui::controlById<QLineEdit>(window, kPropLabelField);
  sPPC.labelBackdrop = qtgui::controlById<QFrame>(window, kPropLabelBackdrop);
  sPPC.fixedLabel = qtgui::controlById<QLabel>(window, kPropFixedLabel);
  sPPC.colorWell = dynamic_cast<colorwell::ColorCubeView*>(qtgui::GetControlByRefID(window, kPropColorWell));
  for (int i = 0; i < 3; ++i) sPPC.spare[i] = qtgui::GetControlByRefID(window, 461 + i);
  // Return or Enter in the label goes to the shown pane.
  if (sPPC.labelField)
    QObject::connect(sPPC.labelField, &QLineEdit::returnPressed, sPPC.labelField, [] {
      const PropertyPaneRec& pane = sPanes[sPPC.paneIndex];
      if (pane.labelProc) pane.labelProc();
    });
  if (sPPC.colorWell) colorwell::ColorCubeSetColor(sPPC.colorWell, colorwell::RGBColor{0xFFFF, 0, 0});
  for (int i = 0; i < kPropPaneCount; ++i) {
    sPanes[i] = PropertyPaneRec{};
    sPanes[i].kindMask = kPaneKindMasks[i];
    const bool own = ownPaneAdder(i) != nullptr;
    int st = sAdders[i] ? sAdders[i](window, &sPanes[i])
             : own      ? ownPaneAdder(i)(window, &sPanes[i])
                        : AddPlaceholderPane(window, i, &sPanes[i]);
    // A pane the application builds itself fills the placeholder's group.
    if (st == 0 && !sAdders[i] && !own && sHooks.addPane && sPanes[i].paneControl)
      st = sHooks.addPane(i, sPanes[i].paneControl, &sPanes[i]);
    if (st != 0) return st;
  }
  sPPC.paneIndex = kMoleculePane;
  sPPC.paneControl = sPanes[kMoleculePane].paneControl;
  if (sPPC.paneControl) sPPC.paneControl->show();
  if (sHooks.currentMolecule)
    if (MoleculeRecord* m = sHooks.currentMolecule()) setPropPane(m, sHooks.pickedKind ? sHooks.pickedKind(m) : 0);
  return 0;
}

PropPalette* ShowPropPalette(QWidget* parent) {
  if (!sPropPalette) {
    auto* p = new PropPalette(parent);
    sPropPalette = p;
    if (PropPaletteInitContent(p) != 0) {
      // A pane that could not be made: no palette shown.
      delete p;
      return nullptr;
    }
    p->resize(kPropPaletteWidth, kPropPaletteHeight);
    if (QPoint at; sHooks.readPosition && sHooks.readPosition(&at)) p->move(at);
  } else if (sHooks.currentMolecule) {
    if (MoleculeRecord* m = sHooks.currentMolecule()) setPropPane(m, sHooks.pickedKind ? sHooks.pickedKind(m) : 0);
  }
  sPropPalette->show();
  sPropPalette->raise();
  sPropPalette->activateWindow();
  return sPropPalette;
}

QWidget* IsPropPaletteVisible() { return shownOrLatent(sPropPalette) ? sPropPalette.data() : nullptr; }

int CurrentPropPaneID() { return IsPropPaletteVisible() ? sPPC.paneIndex : -1; }

void DisposePropPalette() { delete sPropPalette.data(); }

void setVisiblePropPane(MoleculeRecord* molecule, int pickedKind) {
  if (!sPropPalette) return;
  // Posted, so that the viewer finishes its pick before the pane is refilled.
  auto* ev = new qtgui::QvEvent(kEvSwapPropPane);
  ev->setParam(kParEntityType, pickedKind);
  ev->setParam(kParMolecule, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(molecule)));
  QObject* target = sHooks.eventTarget ? sHooks.eventTarget() : nullptr;
  qtgui::postQvEvent(target ? target : fallbackTarget(), ev);
}

int HandleSwapPropPaneQvEvent(const QEvent& event) {
  if (event.type() != qtgui::QvEvent::eventType()) return kPropNotHandled;
  const auto& e = static_cast<const qtgui::QvEvent&>(event);
  if (e.kind() != kEvSwapPropPane) return kPropNotHandled;
  const auto kind = e.param(kParEntityType);
  const auto address = e.param(kParMolecule);
  if (!kind || !address) return kPropParamErr;
  auto* molecule = reinterpret_cast<MoleculeRecord*>(static_cast<std::intptr_t>(*address));
  // The event carries a bare address: a molecule that is no longer the current one may have gone
  // since the event was posted, and the palette follows the current molecule anyway.
  if (molecule && (!sHooks.currentMolecule || sHooks.currentMolecule() != molecule)) return 0;
  HandleSwapPropPaneEvent(molecule, static_cast<int>(*kind));
  return 0;
}

void HandleSwapPropPaneEvent(MoleculeRecord* molecule, int pickedKind) {
  if (!sPropPalette) return;
  if (!molecule) {
    DisposePropPalette();
    return;
  }
  if (IsPropPaletteVisible()) setPropPane(molecule, pickedKind);
}

void setPropPane(MoleculeRecord* molecule, int pickedKind) {
  if (!molecule) {
    DisposePropPalette();
    return;
  }
  const int oldIndex = sPPC.paneIndex;
  QWidget* oldControl = sPPC.paneControl;
  int index = kMoleculePane;
  const auto kind = static_cast<std::uint32_t>(pickedKind);
  if (pickedKind == kSelectedItemsPaneKind)
    index = kSelectedItemsPane;
  else if (kind == 0)
    index = kMoleculePane;
  else if (kind & sPanes[oldIndex].kindMask)
    index = oldIndex;
  else
    for (int i = 0; i < kPropPaneCount; ++i)
      if (kind & sPanes[i].kindMask) {
        index = i;
        break;
      }
  PropertyPaneRec& pane = sPanes[index];
  if (index != oldIndex && oldControl) {
    clearPaletteFocus();
    if (sPPC.window) sPPC.window->resize(kPropPaletteWidth, kPropPaletteHeight);
    oldControl->hide();
    sPPC.paneIndex = index;
    sPPC.paneControl = pane.paneControl;
    if (pane.paneControl) {
      pane.paneControl->setEnabled(true);
      if (pane.fillProc) pane.fillProc(molecule);
      pane.paneControl->show();
    }
  } else {
    sPPC.paneIndex = index;
    sPPC.paneControl = pane.paneControl;
    if (pane.fillProc) pane.fillProc(molecule);
  }
  markForRedraw(sPPC.paneControl);
}

void updatePropPalette() {
  if (!IsPropPaletteVisible() || !sHooks.currentMolecule) return;
  MoleculeRecord* m = sHooks.currentMolecule();
  const PropertyPaneRec& pane = sPanes[sPPC.paneIndex];
  if (m && pane.fillProc) pane.fillProc(m);
  markForRedraw(sPPC.paneControl);
}

void PropPaletteEditableLabel(bool editable) {
  if (!sPPC.labelField || !sPPC.fixedLabel || !sPPC.labelBackdrop) return;
  const QString text = sPPC.labelField->text();
  if (editable) {
    sPPC.fixedLabel->hide();
    sPPC.labelBackdrop->hide();
    sPPC.labelField->show();
    sPPC.labelField->setEnabled(true);
    sPPC.labelField->setCursor(Qt::IBeamCursor);
    markForRedraw(sPPC.labelField);
  } else {
    if (sPPC.labelField->hasFocus()) sPPC.labelField->clearFocus();
    sPPC.labelField->setEnabled(false);
    sPPC.labelField->hide();
    sPPC.labelField->setCursor(Qt::ArrowCursor);
    sPPC.fixedLabel->setText(text);
    sPPC.fixedLabel->show();
    sPPC.labelBackdrop->show();
    markForRedraw(sPPC.labelBackdrop);
  }
}

void SetControlStateByDocState(QWidget* control, const DocInfo* document) {
  if (!control) return;
  control->setEnabled(!(document && document->readOnlyFlags != 0));
  control->update();
}

int PropPaletteCommand(OSType command, QWidget* source) {
  const PropertyPaneRec& pane = sPanes[sPPC.paneIndex];
  int st = pane.commandProc ? pane.commandProc(command, source) : kPropNotHandled;
  if (st == kPropNotHandled && sHooks.passCommand) sHooks.passCommand(command);
  return st;
}

// ---- drag sources ----------------------------------------------------------------------------

std::string PropDragText(const std::string& dragTemplate) {
  QString label;
  if (sPPC.fixedLabel && !sPPC.fixedLabel->isHidden())
    label = sPPC.fixedLabel->text();
  else if (sPPC.labelField && !sPPC.labelField->isHidden())
    label = sPPC.labelField->text();
  else
    return {};
  // The label as the palette holds it: at most 255 bytes.
  std::string name = label.toUtf8().toStdString();
  if (name.size() > 255) name.resize(255);
  std::string out;
  for (char c : dragTemplate)
    if (c == '$')
      out += name;
    else
      out += c;
  return out;
}

QMimeData* PropDragData(const std::string& dragTemplate) {
  const std::string text = PropDragText(dragTemplate);
  if (text.empty()) return nullptr;
  auto* data = new QMimeData;
  data->setData(sheet::kMimeColumnDefinition,
                QByteArray(text.c_str(), static_cast<qsizetype>(text.size() + 1)));
  return data;
}

namespace {
constexpr const char* kCursorRegion = "qvCursorRegion";
void markRegion(QWidget* w) {
  w->setProperty(kCursorRegion, true);
  w->setCursor(Qt::ArrowCursor);
}
}  // namespace

void PropPaletteFieldCursor(QWidget* field, bool on) {
  if (!field) return;
  field->setProperty(kCursorRegion, true);
  field->setCursor(on && field->isEnabled() ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void PropPaletteCalculateCursorRegions(const DraggableDataRec* records, int count) {
  const PPC& ppc = propPaletteRecord();
  if (!ppc.window) return;
  for (QWidget* w : ppc.window->findChildren<QWidget*>())
    if (w->property(kCursorRegion).toBool()) w->setCursor(Qt::ArrowCursor);
  if (ppc.labelField)
    ppc.labelField->setCursor(ppc.labelField->isHidden() ? Qt::ArrowCursor : Qt::IBeamCursor);
  for (int k = 0; records && k < count; ++k)
    if (QWidget* c = records[k].control)
      c->setCursor(records[k].enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

int BuildPropDragSource(DraggableDataRec* record, QWidget* control, std::string dragTemplate) {
  if (control) markRegion(control);
  return InstallDraggableData(record, control, [dragTemplate = std::move(dragTemplate)](QWidget* source) {
    QMimeData* data = PropDragData(dragTemplate);
    if (!data || !source) {
      delete data;
      return;
    }
    // The picture is the caption's text, as wide as the text.
    const QString text = source->property("text").toString();
    const QFontMetrics fm(source->font());
    QPixmap picture(std::max(1, fm.horizontalAdvance(text) + 2), std::max(1, source->height()));
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setFont(source->font());
    p.drawText(picture.rect(), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.end();
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    drag->setPixmap(picture);
    drag->exec(Qt::CopyAction);
  });
}

int InstallDraggableData(DraggableDataRec* record, QWidget* control, std::function<void(QWidget*)> dragProc) {
  if (!record || !control) return kPropParamErr;
  record->enabled = 1;
  record->control = control;
  record->dragProc = std::move(dragProc);
  control->installEventFilter(new DraggableDataControlEventHandler(record, control));
  return 0;
}

DraggableDataControlEventHandler::DraggableDataControlEventHandler(DraggableDataRec* record, QObject* parent)
    : QObject(parent), record_(record) {}

bool DraggableDataControlEventHandler::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
    return QObject::eventFilter(watched, e);
  auto* m = static_cast<QMouseEvent*>(e);
  if (!record_ || !record_->enabled || !record_->dragProc) {
    pressed_ = false;
    return QObject::eventFilter(watched, e);
  }
  if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
    pressed_ = true;
    pressAt_ = m->position().toPoint();
    return true;
  }
  if (type == QEvent::MouseButtonRelease) {
    // A click that never moved is consumed: it neither drags nor reaches the control.
    const bool wasPressed = pressed_;
    pressed_ = false;
    return wasPressed;
  }
  if (pressed_ &&
      (m->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
    pressed_ = false;
    ++drags;
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    record_->dragProc(qobject_cast<QWidget*>(watched));
    QApplication::restoreOverrideCursor();
    return true;
  }
  return pressed_;
}

}  // namespace qv::spreadsheet
