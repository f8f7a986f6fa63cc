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
#include <QVBoxLayout>
#include <algorithm>

#include "qv/colorwell/color_cube.h"
#include "qv/molecule/docinfo.h"
#include "qv/qtgui/controls.h"
#include "qv/qtgui/events.h"
#include "prop_pane_support.h"
#include "qv/sheet/clipboard.h"

using qv::molecule::DocInfo;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;

namespace qv::spreadsheet {

namespace {

// What the palette's record reads while no palette exists.
constexpr PPC kNoPalette{};

// Kind masks of the panes, in table order; the selected-items pane is chosen by no kind.
constexpr std::uint32_t kPaneKindMasks[kPropPaneCount] = {0x100000, 0x801,   0x2,     0x800008, 0x70, 0x80,
                                                          0xF000,   0x20000, 0xC0000, 0x400000, 0};

// Panes whose contents this application does not have yet: a titled, empty group.
const char* const kPlaceholderTitles[kSelectedItemsPane] = {
    "Molecule Properties",   "Atom Properties",   "Point Properties",   "Bond Properties",
    "Constraint Properties", "Plane Properties",  "Surface Properties", "Plot Properties",
    "Curve Properties",      "Residue Properties"};

// Stands in for a pane with no builder. It keeps the group hidden and gives it a fillProc that
// sets only the window title and the fixed label, leaving the label's text as it was.
int AddPlaceholderPane(QWidget* window, int index, PropertyPaneRec* pane) {
  if (!window) return 0;
  QWidget* group = qtgui::GetControlByRefID(window, 400 + index);
  if (!group) return kPropParamErr;
  group->hide();
  pane->paneControl = group;
  pane->fillProc = [index](MoleculeRecord*) {
    if (QWidget* w = propPaletteRecord().window) w->setWindowTitle(QString::fromUtf8(kPlaceholderTitles[index]));
    PropPaletteEditableLabel(false);
  };
  return 0;
}

// The panes this library builds; the others are placeholders until a library or the application
// gives theirs.
using OwnPaneAdder = int (*)(QWidget*, PropertyPaneRec*);
// Null means that PropPaletteInitContent falls back to a placeholder, which it may then offer to
// the addPane hook.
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
  // An error from the handler still counts as handled here; only kPropNotHandled lets QObject see
  // the event.
  bool event(QEvent* e) override {
    return HandleSwapPropPaneQvEvent(*e) != kPropNotHandled || QObject::event(e);
  }
};

// The palette window, the one there is; null while none exists.
PropPalette* openPalette() {
  // The search finds the palette even before it is first shown, which the pane builders need,
  // since they reach their records through it. No separate pointer has to be kept in step with the
  // window's life.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* palette = dynamic_cast<PropPalette*>(w)) return palette;
  return nullptr;
}

// isHidden reads the widget's own state, so a widget that merely waits for its parent to appear
// still counts as shown; isVisible would say no.
bool shownOrLatent(const QWidget* w) { return w && !w->isHidden(); }

void markForRedraw(QWidget* w) {
  if (w) w->update();
}

void clearPaletteFocus() {
  QWidget* window = propPaletteRecord().window;
  if (!window) return;
  // focusWidget remembers the last focused child even when another window is active, so hasFocus
  // is checked before anything is cleared.
  if (QWidget* f = window->focusWidget(); f && f->hasFocus()) f->clearFocus();
}

// The shown pane of the palette; null without a palette.
const PropertyPaneRec* shownPane() {
  PropPalette* p = openPalette();
  return p ? &p->panes[p->record.paneIndex] : nullptr;
}

// The palette's widgets: the label (field, backdrop, fixed text), the colour well, the spare
// controls, and one group per pane stacked in the content area.
void buildControls(QWidget* window) {
  // Builds only the frame and the empty groups. Ids are set here so that PropPaletteInitContent
  // and the pane builders can find the controls again, which is why this has to run before them.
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
  // The label starts in its fixed form: the field is hidden and the backdrop with the fixed text
  // is showing, as after PropPaletteEditableLabel(false).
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
    // Group i gets id 400 + i, the number each pane builder looks for; pane 3, for example, looks
    // for 403.
    qtgui::SetControlRefID(group, 400 + i);
    stack->addWidget(group);
  }
  layout->addWidget(content, 1);
}

}  // namespace

// Points into the live palette, so it is null without one and must not be kept across a call that
// may dispose of the palette.
const PropPaletteHooks* propPaletteHooks() {
  PropPalette* p = openPalette();
  return p ? &p->hooks : nullptr;
}
// Never fails: without a palette it gives the empty record, whose null pointers callers test one
// by one. The reference ends with the palette, as the hooks pointer does.
const PPC& propPaletteRecord() {
  PropPalette* p = openPalette();
  return p ? p->record : kNoPalette;
}
PropertyPaneRec* sEntityPaneArray() {
  PropPalette* p = openPalette();
  return p ? p->panes : nullptr;
}
PaneRecords* paneRecords() {
  PropPalette* p = openPalette();
  return p ? p->paneRecords.get() : nullptr;
}

// Only stores the hooks and makes the records and the sink. Controls and panes come from
// PropPaletteInitContent, which has to find this window through openPalette first.
PropPalette::PropPalette(PropPaletteHooks paletteHooks, QWidget* parent)
    : QWidget(parent, Qt::Tool), hooks(std::move(paletteHooks)), paneRecords(std::make_unique<PaneRecords>()),
      eventSink_(new PropEventSink) {
  setWindowTitle(QStringLiteral("Properties"));
  setObjectName(QStringLiteral("PropPalette"));
}

PropPalette::~PropPalette() {
  // The sink may be handling the event that disposes of the palette.
  eventSink_->deleteLater();
  // A hidden palette is skipped: closeEvent has already written its position, and one that failed
  // while being built was never placed.
  if (hooks.writePosition && !isHidden()) hooks.writePosition(geometry());
  // PropPaletteFreeWindow: every pane releases what it made.
  for (PropertyPaneRec& p : panes)
    if (p.disposeProc) p.disposeProc();
  record = PPC{};
  for (PropertyPaneRec& p : panes) p = PropertyPaneRec{};
}

void PropPalette::closeEvent(QCloseEvent* e) {
  // The close box only hides the palette.
  e->ignore();
  if (hooks.writePosition) hooks.writePosition(geometry());
  hide();
}

bool PropPalette::event(QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    // A click in the palette takes the keyboard from the main window.
    if (hooks.clearMainFocus) hooks.clearMainFocus();
    activateWindow();
  }
  return QWidget::event(e);
}

// Builds the controls, then the panes, then chooses the first pane. The label pointers are stored
// before the panes because a builder may already write to the label, as AddMolPane does. The first
// pane that fails ends the build and its status is returned.
int PropPaletteInitContent(PropPalette* window) {
  PPC& ppc = window->record;
  PropertyPaneRec* panes = window->panes;
  const PropPaletteHooks& hooks = window->hooks;
  ppc = PPC{};
  ppc.window = window;
  buildControls(window);
  ppc.labelField = qtgui::controlById<QLineEdit>(window, kPropLabelField);
  ppc.labelBackdrop = qtgui::controlById<QFrame>(window, kPropLabelBackdrop);
  ppc.fixedLabel = qtgui::controlById<QLabel>(window, kPropFixedLabel);
  ppc.colorWell = dynamic_cast<colorwell::ColorCubeView*>(qtgui::GetControlByRefID(window, kPropColorWell));
  for (int i = 0; i < 3; ++i) ppc.spare[i] = qtgui::GetControlByRefID(window, 461 + i);
  // Return or Enter in the label goes to the shown pane.
  if (ppc.labelField)
    QObject::connect(ppc.labelField, &QLineEdit::returnPressed, ppc.labelField, [window] {
      // The pane is looked up when the key is pressed, so the connection made once here follows
      // every later change of pane.
      const PropertyPaneRec& pane = window->panes[window->record.paneIndex];
      if (pane.labelProc) pane.labelProc();
    });
  if (ppc.colorWell) {
    colorwell::ColorCubeSetColor(ppc.colorWell, colorwell::RGBColor{0xFFFF, 0, 0});
    // A colour dropped on the well is a command like any other.
    ppc.colorWell->commandSent = [window](std::uint32_t id) {
      if (window->hooks.passCommand) window->hooks.passCommand(id);
    };
  }
  for (int i = 0; i < kPropPaneCount; ++i) {
    panes[i] = PropertyPaneRec{};
    panes[i].kindMask = kPaneKindMasks[i];
    const bool own = ownPaneAdder(i) != nullptr;
    const auto& adder = hooks.paneAdders[i];
    // The application's adder wins over the library's own, and a placeholder is used only when
    // both are missing.
    int st = adder ? adder(window, &panes[i])
             : own ? ownPaneAdder(i)(window, &panes[i])
                   : AddPlaceholderPane(window, i, &panes[i]);
    // A pane the application builds itself fills the placeholder's group.
    if (st == 0 && !adder && !own && hooks.addPane && panes[i].paneControl)
      st = hooks.addPane(i, panes[i].paneControl, &panes[i]);
    if (st != 0) return st;
  }
  ppc.paneIndex = kMoleculePane;
  ppc.paneControl = panes[kMoleculePane].paneControl;
  // Builders leave their groups hidden, so the first one is shown here. setPropPane would not do
  // it, because it only refills when the pane stays the same.
  if (ppc.paneControl) ppc.paneControl->show();
  if (hooks.currentMolecule)
    if (MoleculeRecord* m = hooks.currentMolecule()) setPropPane(m, hooks.pickedKind ? hooks.pickedKind(m) : 0);
  return 0;
}

// Creates the palette or brings the existing one forward. In the second case the hooks and parent
// passed in are ignored, and the pane is chosen again with the palette's own hooks.
PropPalette* ShowPropPalette(const PropPaletteHooks& hooks, QWidget* parent) {
  PropPalette* palette = openPalette();
  if (!palette) {
    palette = new PropPalette(hooks, parent);
    if (PropPaletteInitContent(palette) != 0) {
      // A pane that could not be made: no palette shown.
      delete palette;
      return nullptr;
    }
    palette->resize(kPropPaletteWidth, kPropPaletteHeight);
    // The window moves only if the hook reports that it read a position; otherwise its placement
    // is left to the window system.
    if (QPoint at; hooks.readPosition && hooks.readPosition(&at)) palette->move(at);
  } else if (palette->hooks.currentMolecule) {
    const PropPaletteHooks& own = palette->hooks;
    if (MoleculeRecord* m = own.currentMolecule()) setPropPane(m, own.pickedKind ? own.pickedKind(m) : 0);
  }
  palette->show();
  palette->raise();
  palette->activateWindow();
  return palette;
}

QWidget* IsPropPaletteVisible() {
  PropPalette* p = openPalette();
  return shownOrLatent(p) ? p : nullptr;
}

// A palette hidden by its close box also gives -1, though its pane index is kept.
int CurrentPropPaneID() { return IsPropPaletteVisible() ? openPalette()->record.paneIndex : -1; }

void DisposePropPalette() { delete openPalette(); }

void setVisiblePropPane(MoleculeRecord* molecule, int pickedKind) {
  PropPalette* palette = openPalette();
  if (!palette) return;
  // Posted, so that the viewer finishes its pick before the pane is refilled.
  auto* ev = new qtgui::QvEvent(kEvSwapPropPane);
  ev->setParam(kParEntityType, pickedKind);
  // The pointer travels as an integer. A null molecule is sent as 0, which the handler tells apart
  // from a missing parameter.
  ev->setParam(kParMolecule, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(molecule)));
  QObject* target = palette->hooks.eventTarget ? palette->hooks.eventTarget() : nullptr;
  qtgui::postQvEvent(target ? target : palette->eventSink(), ev);
}

// Unpacks the event posted by setVisiblePropPane. Foreign events give kPropNotHandled, a missing
// parameter gives kPropParamErr, and an event that is out of date is dropped with 0.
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
  PropPalette* palette = openPalette();
  if (!palette) return 0;
  const PropPaletteHooks& hooks = palette->hooks;
  // Compares addresses only and never reads through the pointer. A null molecule passes, since it
  // asks for the palette to be disposed of.
  if (molecule && (!hooks.currentMolecule || hooks.currentMolecule() != molecule)) return 0;
  HandleSwapPropPaneEvent(molecule, static_cast<int>(*kind));
  return 0;
}

void HandleSwapPropPaneEvent(MoleculeRecord* molecule, int pickedKind) {
  if (!openPalette()) return;
  // Without a molecule even a hidden palette is destroyed, while with one a hidden palette is left
  // as it is and catches up in ShowPropPalette.
  if (!molecule) {
    DisposePropPalette();
    return;
  }
  if (IsPropPaletteVisible()) setPropPane(molecule, pickedKind);
}

// Chooses the pane for the picked kind, swaps it in if it differs from the shown one, and fills
// it. After a null molecule the palette is gone, so callers must not use earlier pointers to it.
void setPropPane(MoleculeRecord* molecule, int pickedKind) {
  if (!molecule) {
    DisposePropPalette();
    return;
  }
  PropPalette* palette = openPalette();
  if (!palette) return;
  PPC& ppc = palette->record;
  PropertyPaneRec* panes = palette->panes;
  const int oldIndex = ppc.paneIndex;
  QWidget* oldControl = ppc.paneControl;
  int index = kMoleculePane;
  const auto kind = static_cast<std::uint32_t>(pickedKind);
  // Tested before the masks because the selected-items pane has mask 0, which no bit test could
  // match.
  if (pickedKind == kSelectedItemsPaneKind)
    index = kSelectedItemsPane;
  else if (kind == 0)
    index = kMoleculePane;
  else if (kind & panes[oldIndex].kindMask)
    index = oldIndex;
  else
    for (int i = 0; i < kPropPaneCount; ++i)
      if (kind & panes[i].kindMask) {
        index = i;
        break;
      }
  PropertyPaneRec& pane = panes[index];
  if (index != oldIndex && oldControl) {
    // Focus is dropped while the old pane is still showing, so no field in it keeps the keyboard
    // once it is hidden.
    clearPaletteFocus();
    if (ppc.window) ppc.window->resize(kPropPaletteWidth, kPropPaletteHeight);
    oldControl->hide();
    ppc.paneIndex = index;
    ppc.paneControl = pane.paneControl;
    if (pane.paneControl) {
      pane.paneControl->setEnabled(true);
      // Filled before it is shown, so the previous contents do not appear first.
      if (pane.fillProc) pane.fillProc(molecule);
      pane.paneControl->show();
    }
  } else {
    ppc.paneIndex = index;
    ppc.paneControl = pane.paneControl;
    if (pane.fillProc) pane.fillProc(molecule);
  }
  markForRedraw(ppc.paneControl);
}

// Refills the shown pane without choosing again, for a molecule that changed while the pick stayed
// the same. With no current molecule the old contents stay.
void updatePropPalette() {
  if (!IsPropPaletteVisible()) return;
  const PropPaletteHooks& hooks = openPalette()->hooks;
  if (!hooks.currentMolecule) return;
  MoleculeRecord* m = hooks.currentMolecule();
  const PropertyPaneRec* pane = shownPane();
  if (m && pane->fillProc) pane->fillProc(m);
  // The record is read again after the fill; if the palette has gone by then, it gives a null
  // control and nothing is redrawn.
  markForRedraw(propPaletteRecord().paneControl);
}

// Switches between the edit field and the fixed text on its backdrop. The field holds the text in
// both forms, so a pane sets the field first and then calls this.
void PropPaletteEditableLabel(bool editable) {
  const PPC& ppc = propPaletteRecord();
  if (!ppc.labelField || !ppc.fixedLabel || !ppc.labelBackdrop) return;
  const QString text = ppc.labelField->text();
  if (editable) {
    ppc.fixedLabel->hide();
    ppc.labelBackdrop->hide();
    ppc.labelField->show();
    ppc.labelField->setEnabled(true);
    ppc.labelField->setCursor(Qt::IBeamCursor);
    markForRedraw(ppc.labelField);
  } else {
    if (ppc.labelField->hasFocus()) ppc.labelField->clearFocus();
    ppc.labelField->setEnabled(false);
    ppc.labelField->hide();
    ppc.labelField->setCursor(Qt::ArrowCursor);
    ppc.fixedLabel->setText(text);
    ppc.fixedLabel->show();
    ppc.labelBackdrop->show();
    markForRedraw(ppc.labelBackdrop);
  }
}

void SetControlStateByDocState(QWidget* control, const DocInfo* document) {
  if (!control) return;
  // Any read-only flag disables the control; no document at all leaves it enabled.
  control->setEnabled(!(document && document->readOnlyFlags != 0));
  control->update();
}

int PropPaletteCommand(OSType command, QWidget* source) {
  // Kept first: the pane's handler may dispose of the palette.
  const PropPaletteHooks* hooks = propPaletteHooks();
  // The function is copied, not referenced, so it can still be called after the handler has
  // destroyed the palette and its hooks.
  const std::function<void(OSType)> pass = hooks ? hooks->passCommand : nullptr;
  const PropertyPaneRec* pane = shownPane();
  // The pane comes first; a missing handler counts as kPropNotHandled, so the application gets the
  // command.
  int st = pane && pane->commandProc ? pane->commandProc(command, source) : kPropNotHandled;
  if (st == kPropNotHandled && pass) pass(command);
  return st;
}

// ---- drag sources ----------------------------------------------------------------------------

std::string PropDragText(const std::string& dragTemplate) {
  const PPC& ppc = propPaletteRecord();
  QString label;
  // Exactly the form of the label that is showing is used. With neither showing the result is
  // empty, and PropDragData then starts no drag.
  if (ppc.fixedLabel && !ppc.fixedLabel->isHidden())
    label = ppc.fixedLabel->text();
  else if (ppc.labelField && !ppc.labelField->isHidden())
    label = ppc.labelField->text();
  else
    return {};
  // The label as the palette holds it: at most 255 bytes.
  std::string name = label.toUtf8().toStdString();
  if (name.size() > 255) name.resize(255);
  std::string out;
  // Each '$' becomes the label: "a$b" with label C1 gives "aC1b". Only the template is scanned, so
  // a '$' within the label itself is copied as it is.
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

// Marks the field as a region too, so the next PropPaletteCalculateCursorRegions sets it back to
// the arrow; a call that turns the I-beam on has to come after that one.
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

// The template is kept in the callback and expanded when the drag starts, so the text carries the
// label of that moment, not the one at build time.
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
    // Two pixels are added to the text width, and max keeps both sides at least 1, since an empty
    // caption or a flat control would otherwise give an empty pixmap.
    QPixmap picture(std::max(1, fm.horizontalAdvance(text) + 2), std::max(1, source->height()));
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setFont(source->font());
    p.drawText(picture.rect(), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.end();
    auto* drag = new QDrag(source);
    // The drag takes over the data here; before this point the early return above has to delete it
    // itself.
    drag->setMimeData(data);
    drag->setPixmap(picture);
    drag->exec(Qt::CopyAction);
  });
}

// Fills the record and puts an event filter on the control. The filter keeps the record's address,
// so the record must stay in place while the control gets mouse events. The control owns the
// filter, and a second call adds another one instead of replacing the first.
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

// Turns press, move and release on a control into a drag. Events other than these three pass
// through untouched, and so do these while the record is disabled or has no callback.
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
    // Consuming the press keeps the control itself from reacting, and the position is kept to
    // measure the movement from.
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
    // Cleared before the callback, because a drag runs its own event loop and the release may
    // never reach this filter; a stale press would start another drag at the next move.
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
