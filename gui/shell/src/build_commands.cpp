// Building in the main view: the model kit window, build-mode clicks handed to the builder, the
// interactive minimiser; the builder changes the list's molecule itself.
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "qv/builder/build_mode.h"
#include "qv/builder/clipboard.h"
#include "qv/builder/contextual.h"
#include "qv/builder/kit/deletion_poof.h"
#include "qv/builder/kit/minimize_driver.h"
#include "qv/builder/kit/model_kit.h"
#include "qv/builder/measure.h"
#include "qv/builder/minimizer.h"
#include "qv/builder/pick_modes.h"
#include "qv/builder/peptides.h"
#include "qv/builder/units.h"
#include "qv/appcore/view_input.h"
#include "qv/shell/namedb_wiring.h"
#include "qv/shell/app.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/scene.h"
#include "qv/shell/surface_wiring.h"
#include "qv/shell/windows.h"
#include "qv/surfacegui/computed_data.h"
#include "qv/appcore/view_input.h"
#include "qv/molecule/bond_geometry.h"
#include "qv/molecule/tautomers.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/scene.h"
#include "qv/shell/windows.h"
#include "qv/qtgui/alerts.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/reactions/app_reaction.h"
#include "qv/toolkit/folds.h"
#include "qv/toolkit/mapping.h"

using qv::appcore::commandStatus;
using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::editsOf;
using qv::molecule::fourCC;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::kErrMemory;
using qv::molecule::kErrNotHandled;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::theConstraint;
using qv::molecule::tmpConstraint;
using qv::qtgui::kCautionAlert;
using qv::qtgui::kNoteAlert;
using qv::qtgui::kStopAlert;
using qv::qtgui::NewCenteredAlert;
using qv::viewer::element;
using qv::viewer::encompassingSphere;
using qv::viewer::initScale;
using qv::viewer::kPickAtom;
using qv::viewer::kPickBond;
using qv::viewer::pickEntity;
using qv::viewer::PickResult;
using qv::viewer::Point;
using qv::viewer::ProcessPickedEntity;
using qv::viewer::RecalcBoundingSphere;
using qv::viewer::setNearAndFar;
using qv::viewer::sizePickStack;
using qv::viewer::ViewerWidget;

namespace qv::shell {

namespace {

// The undo store, pick stack, kit and minimiser driver used below sit in this one state inside
// app(), so a reset made by one function is seen by the others.
BuildState& building() { return app().building; }

}  // namespace

// The store serves one molecule of one list entry. Switching to another entry, or to another
// molecule in the same entry, makes this false, and without a current entry it is false as well.
bool UndoStore::owns() const { return app().current == entry && entry && currentMolecule() == molecule; }

// Makes the store belong to the current molecule. If it already does, its step and pending text
// are kept; otherwise both are dropped, because a step saved from one molecule must not be
// restored into another.
void UndoStore::takeOver() {
  if (owns()) return;
  *this = UndoStore{};
  entry = app().current;
  molecule = currentMolecule();
}

namespace {

bool measuringMode(int modeIndex) {
  return modeIndex == builder::kModeDistance || modeIndex == builder::kModeAngle || modeIndex == builder::kModeDihedral;
}
// The pick modes whose complete picks the builder acts on (the build modes click through BuildClick).
bool pickActionMode(int modeIndex) {
  using namespace builder;
  for (int m : {kModeDefinePoint, kModeDefineLigand, kModeDefinePlane, kModeFreeze, kModeAlterConformations,
                kModeTransition, kModeAlign, kModeSearchDatabase})
    if (modeIndex == m) return true;
  return measuringMode(modeIndex);
}
// The modes whose result goes to the status bar's answer field.
bool answerMode(int modeIndex) { return measuringMode(modeIndex) || modeIndex == builder::kModeAlterConformations; }

// After a unit was added: the molecule's centre follows its atoms (the picture stays put while
// it had atoms) and its view is sized to three times its bounding radius, so that a first
// fragment sits in the middle of the window with room to build around it.
void recentreBuilt(MoleculeRecord* m, int hadAtoms) {
  // hadAtoms is the state before the unit was added. With atoms already there, only the centre,
  // the sizes and the clipping planes change; for the first fragment the translation is zeroed and
  // the whole scene is fitted.
  MainWindow* w = app().mainWindow;
  viewer::ViewerGLX* v = w ? w->view()->view() : nullptr;
  if (!v || !v->molecules) return;
  bool shown = false;
  for (auto& mv : v->molecules->views) {
    if (mv->molecule != m) continue;
    shown = true;
    if (hadAtoms) updateCenterMolecule(mv.get());
    RecalcBoundingSphere(mv.get());
    if (!hadAtoms) mv->state.trans[0] = mv->state.trans[1] = mv->state.trans[2] = 0;
    // This replaces whatever radius the bounding-sphere call left in the view: a structure with a
    // sphere radius of 2 gets a view radius of 6.
    if (m->mainStructure) mv->state.radius = float(3 * m->mainStructure->sphereRadius);
  }
  // A molecule that no view shows leaves the picture as it is, so building into a hidden one does
  // not move the camera.
  if (!shown) return;
  if (!hadAtoms) return w->scene()->fit();
  setNearAndFar(nullptr, v);
}

// Packs the first character into the highest byte, so "View" becomes 0x56696577, the same order in
// which the loops elsewhere here unpack an OSType. Going through uint8_t keeps a character above
// 0x7F from spreading its sign into the higher bytes. Four characters are read and no terminator
// is needed.
OSType modeOf(const char mode[4]) {
  return (OSType(uint8_t(mode[0])) << 24) | (OSType(uint8_t(mode[1])) << 16) | (OSType(uint8_t(mode[2])) << 8) |
         OSType(uint8_t(mode[3]));
}

// Rebuilds and repaints each view of m after its atoms or bonds changed. Callers normally reach it
// through modelEdited, which also marks the list; calling it alone changes the picture only.
void redrawModel(MoleculeRecord* m) {
  MainWindow* w = app().mainWindow;
  if (!w) return;
  viewer::ViewerGLX* v = w->view()->view();
  float radius = 0;
  if (v->molecules)
    for (auto& mv : v->molecules->views)
      if (mv->molecule == m) {
        // The flag asks for the view's drawing to be made again. Without it the sphere would be
        // updated while the old geometry stayed on screen.
        mv->needsProcedures = 1;
        RecalcBoundingSphere(mv.get());
        encompassingSphere(mv.get());
        // The largest scaled radius over the molecule's views decides the fit below. It stays 0
        // when no view shows m.
        radius = std::max(radius, mv->state.radius * mv->state.scale);
      }
  // A molecule grown past the view (the first unit of an empty one among them) is fitted again;
  // otherwise the view stays as the user left it.
  if (radius * v->globalScale > 0.5f * initScale) return w->scene()->fit();
  // The camera is kept here, but the molecule may have grown towards or away from it, so the
  // clipping planes are set again before the repaint.
  setNearAndFar(nullptr, v);
  w->view()->update();
}


// The current list's document of m, or none.
documents::MolDoc* documentOf(const MoleculeRecord* m) {
  // The search compares addresses and never reads through m. A null m, or no current entry, ends
  // the loop before its first pass and gives null.
  ListEntry* e = app().current;
  for (int i = 0; e && m && i < e->list.count(); ++i)
    if (e->list.molecule(i) == m) return e->list.document(i);
  return nullptr;
}

// After an edit: results that no longer belong to the molecule go, and its surfaces follow.
void discardStaleResults(MoleculeRecord* m) {
  // A molecule outside the current list has no document here and is left alone. The surface view
  // and palette are refreshed only when something was really discarded.
  documents::MolDoc* doc = documentOf(m);
  if (!doc) return;
  const surfacegui::Discarded d = surfacegui::invalidateComputedData(*doc);
  if (d.results) {
    RefreshSurfaceView(doc);
    SurfacePaletteReload();
  }
}

}  // namespace

void ShellModelServices::alert(const char* text, int kind, int sound) {
  // The model's texts break their lines with carriage returns, which a box would run together:
  // the first line is the message, the others its explanation, a line each.
  std::string message = text ? text : "", explanation;
  // For "Failed\r\rLine one\rLine two" the message becomes "Failed". The rest starts with a second
  // return, which is turned into a newline and then stripped, leaving "Line one" and "Line two" on
  // separate lines. A text without any break keeps an empty explanation.
  if (const size_t cut = message.find_first_of("\r\n"); cut != std::string::npos) {
    explanation = message.substr(cut + 1);
    message.erase(cut);
    for (char& c : explanation)
      if (c == '\r') c = '\n';
    while (!explanation.empty() && explanation.front() == '\n') explanation.erase(0, 1);
  }
  NewCenteredAlert(kind == 2   ? kStopAlert
                   : kind == 1 ? kCautionAlert
                               : kNoteAlert,
                   message, explanation, "", "", "", sound);
}
void ShellModelServices::notice(const char* text) {
  if (app().mainWindow) app().mainWindow->statusBarWidget()->setMessage(QString::fromUtf8(text ? text : ""));
}
// The readers' and builders' questions are the user's to answer; a closed box takes the default.
int ShellModelServices::question(const char* text, const char* informative, const char* defaultButton,
                                 const char* otherButton) {
  // Only a hit of 3, the other button, is passed on. Any further result becomes 1, so callers have
  // just two answers to handle.
  return NewCenteredAlert(kCautionAlert, text ? text : "", informative ? informative : "",
                          defaultButton ? defaultButton : "", "", otherButton ? otherButton : "") == 3
             ? 3
             : 1;
}
int ShellModelServices::threeButtonQuestion(const char* text, const char* informative,
                                            const char* defaultButton, const char* otherButton,
                                            const char* thirdButton) {
  const int hit = NewCenteredAlert(kCautionAlert, text ? text : "", informative ? informative : "",
                                   defaultButton ? defaultButton : "", thirdButton ? thirdButton : "",
                                   otherButton ? otherButton : "");
  // The alert's -128 is translated to 2 for the callers, 3 stays 3, and any other value counts as
  // the default answer 1.
  return hit == 3 ? 3 : hit == -128 ? 2 : 1;
}
// First half of recording an edit: it must run before the molecule changes, and geometryChange
// completes it afterwards. The text goes into pending and leaves the finished step alone, so an
// edit given up halfway does not cost the molecule its earlier undo step.
void ShellModelServices::saveUndoGeometry(MoleculeRecord* m) {
  if (!app().mainWindow || app().mainWindow->scene()->currentModel() != m || currentMolecule() != m) return;
  // This comes before the writes to pending because it may reset the whole store, which would wipe
  // a text saved first.
  building().undo.takeOver();
  building().undo.havePending = saveStructureText(m, building().undo.pending);
  // The flags are kept with the text so that undoing can also tell whether the results stored for
  // that earlier state still hold.
  building().undo.pendingFlags = m->changeFlags;
}
// Second half of recording an edit: it turns the text saved by saveUndoGeometry into the one undo
// step, replacing any earlier one. Stale results are discarded first, even when no undo can be
// recorded, since the geometry has changed in either case.
void ShellModelServices::geometryChange(MoleculeRecord* m, const char* undoText) {
  discardStaleResults(m);
  // A pending text counts only while the store still belongs to the current molecule and m is the
  // model shown. If the user has moved to another molecule since the save, nothing is recorded.
  if (!building().undo.havePending || !building().undo.owns() || !app().mainWindow ||
      app().mainWindow->scene()->currentModel() != m)
    return;
  building().undo.step = UndoStep{std::move(building().undo.pending), undoText ? undoText : "Undo",
                                  building().undo.pendingFlags};
  // The text has been moved out of pending, so a second call without a new save must not record it
  // again.
  building().undo.havePending = false;
}
void ShellModelServices::redraw(MoleculeRecord* m) { redrawModel(m); }
void ShellModelServices::recentre(MoleculeRecord* m, int hadAtoms) { recentreBuilt(m, hadAtoms); }
void ShellModelServices::setConstrainedState(int state) {
  if (app().mainWindow) app().mainWindow->statusBarWidget()->setConstrainedState(state);
}
// Copies what the user typed in the status bar's value box. The buffer needs at least one byte,
// because it is emptied before size is looked at; on false it therefore holds an empty string.
bool ShellModelServices::numericEntry(char* text, int size) {
  text[0] = '\0';
  StatusBar* bar = app().mainWindow ? app().mainWindow->statusBarWidget() : nullptr;
  // Only edit state 2 counts as an entry. ViewPickClick holds a locked molecule at 1 or below, so
  // its box yields no value here.
  if (!bar || bar->numericalEditState() != 2 || size < 1) return false;
  // A text longer than the buffer is cut to size - 1 bytes and still terminated.
  std::snprintf(text, static_cast<size_t>(size), "%s", bar->valueBox()->text().toUtf8().constData());
  return true;
}
// Drops the view's pick stack together with the builder's own picks. These hold pointers to atoms,
// so both sides have to let go at the same time. The molecule argument plays no part.
void ShellModelServices::clearPickStack(MoleculeRecord*) {
  if (app().mainWindow) qv::viewer::clearPickStack(app().mainWindow->view()->view());
  building().firstBondAtom = nullptr;
  building().measureStack.clear();
  builder::PickClearMeasureObject(building().measureStack.measured);
}

const molecule::ModelServices& shellModelServices() { return building().modelServices; }

// Tells whether the undo command applies to the current molecule. Pass null to ask without
// fetching the title, as UndoBuilderStep does.
bool undoRecorded(std::string* title) {
  if (!building().undo.owns() || !building().undo.step) return false;
  if (title) *title = building().undo.step->title;
  return true;
}

// For use when a list entry goes away: a step left behind would keep pointers to it. The entry is
// only compared by address, and a store belonging to another entry is untouched.
void ForgetBuilderUndo(const ListEntry* entry) {
  if (building().undo.entry == entry) building().undo = UndoStore{};
}

int ClearBuilderMolecule() {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  // Clearing is offered in the add mode only, and not during a minimisation, which is working on
  // the molecule's atoms.
  if (!m || app().mode != fourCC("Addf") || MinimizerRunning()) return kErrNotHandled;
  if (!builder::DoBuilderClear(m)) return kErrNotHandled;
  modelEdited(m);
  w->refresh();
  return 0;
}

int FreezeCommand(OSType id) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m || MinimizerRunning()) return kErrNotHandled;
  char code[4];
  // Unpacks the highest byte first, so 0x41424344 gives 'A', 'B', 'C', 'D'. The array has no
  // terminator and must be read as exactly four characters.
  for (int i = 0; i < 4; ++i) code[i] = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
  SetMolFreezeState(m, code);
  modelEdited(m);
  if (app().modeIndex == builder::kModeFreeze) InitCurrentInfoMessage();
  w->refresh();
  return 0;
}

// Swaps the molecule's present state with the saved one. The present state becomes the new step,
// so running the command twice returns to where it started, and a failed restore leaves both the
// molecule and the step in place as far as the present text could be saved.
int UndoBuilderStep() {
  MoleculeRecord* m = currentMolecule();
  MainWindow* w = app().mainWindow;
  if (!m || !w || !undoRecorded(nullptr) || MinimizerRunning()) return kErrNotHandled;
  // The step is moved out and its slot emptied first, since the slot is filled again below with
  // either the reverse step or, after a failure, this same one.
  UndoStep step = std::move(*building().undo.step);
  building().undo.step.reset();
  // The present state, put back when the saved one cannot be read.
  std::string present;
  const bool havePresent = saveStructureText(m, present);
  // The flags are read before restoring, because they belong to the present text and must travel
  // with it into the reverse step.
  const unsigned presentFlags = m->changeFlags;
  // The view and the builder let go of the atoms before the molecule is made again from its text.
  w->scene()->clear();
  const int st = restoreStructureText(m, step.structure);
  documents::MolDoc* doc = documentOf(m);
  if (st) {
    // A failed read may have left the molecule partly rebuilt, so its own text is read back and
    // its flags are put back too.
    if (havePresent) (void)restoreStructureText(m, present);
    m->changeFlags = presentFlags;
    building().undo.step = std::move(step);  // the Undo item stays
  } else {
    // The restored state's own flags: when they say its results are valid, they are read back
    // from the document; otherwise what does not belong to it goes.
    m->changeFlags = step.flags;
    // Choosing the item again puts back what was just undone.
    if (havePresent) building().undo.step = UndoStep{std::move(present), surfacegui::turnUndoText(step.title), presentFlags};
    // This has to follow the assignment of the restored flags, since the validity of the
    // document's results is judged for the restored state and not for the one just left.
    if (doc) {
      if (!surfacegui::computedDataInvalid(*doc)) (void)surfacegui::reloadComputedData(*doc);
      else (void)surfacegui::invalidateComputedData(*doc);
    }
  }
  // Needed after a failure as well: the scene was cleared and the atoms made again, so the picture
  // must be rebuilt either way.
  modelEdited(m);
  w->refresh();
  if (doc) {
    RefreshSurfaceView(doc);
    SurfacePaletteReload();
  }
  return st ? st : 0;
}

// The common last step of an edit: it marks the list, forgets the point group, redraws and lets
// the kit follow. It records no undo; that is the work of the saveUndoGeometry and geometryChange
// pair around the edit.
void modelEdited(MoleculeRecord* m) {
  ListEntry* e = app().current;
  if (!m || !e) return;
  for (int i = 0; i < e->list.count(); ++i)
    if (e->list.molecule(i) == m) e->list.markChanged(i);
  // The point group is found again for the new geometry when it is next shown.
  m->pointGroup[0] = '\0';
  MainWindow* w = app().mainWindow;
  // Only the model on show is redrawn. Editing another row of the list still marks that row as
  // changed.
  if (w && w->scene()->currentModel() == m) redrawModel(m);
  ModelKitFollowMolecule();
}

// Must be called before a molecule is destroyed or replaced while it may be minimising. A null
// molecule, or one the minimiser is not working on, is left alone, so a run on another molecule
// continues.
void StopMinimizerOf(MoleculeRecord* m) {
  builder::Minimizer& minimizer = building().context.minimizer;
  if (!m || minimizer.isMinimizerRunning() != m) return;
  // Cancelling only asks the run to end; the wait then holds the caller until the minimiser is
  // done with m. Waiting without cancelling first would last for the whole minimisation.
  minimizer.cancelMinimizer();
  minimizer.WaitForMinimizer(m);
  // The driver would poll a molecule that is gone: it goes too, and the minimise mode is left
  // once the caller (a refresh under way) has finished.
  delete building().driver;
  // Deleting the driver fires the destroyed handler set in StartMinimizeMode, which clears the
  // pointer, so MinimizerRunning is false from here on and the next start makes a new driver.
  if (app().mainWindow) app().mainWindow->statusBarWidget()->setMinimizeState(1);
  // A zero timer fires when control is back in the event loop. The mode is tested again there
  // because it may have changed in the meantime.
  QTimer::singleShot(0, [] {
    if (app().mainWindow && app().mode == fourCC("Mnmz")) switchMainMode(fourCC("View"));
  });
}

// Creates the kit on first use and shows it. Later calls bring the same window to the front with
// its state kept.
int ShowModelKit() {
  if (!building().kit) {
    // A tool window of the main window, gone with it.
    building().kit = new builder::kit::ModelKit(building().context, app().mainWindow);
    building().kit->setWindowFlags(Qt::Tool);
    building().kit->setObjectName("KitW");
    building().kit->switchMainMode = [](const char mode[4]) { switchMainMode(modeOf(mode)); };
    // The model is looked up when the callback runs, not when the kit is made, because the kit
    // outlives the molecule that was current at its creation.
    building().kit->terminate = [](int c, int n) {
      if (MoleculeRecord* m = app().mainWindow ? app().mainWindow->scene()->currentModel() : nullptr) {
        builder::TerminateFragment(m, c, n);
        modelEdited(m);
      }
    };
    SetUpKitLibrary(building().kit);
  }
  building().kit->show();
  building().kit->raise();
  return 0;
}

builder::kit::ModelKit* modelKit() { return building().kit.data(); }


// One mouse move of a bond drag. It returns false when there is no bond to turn, the minimiser has
// the molecule or the document is locked; true means the move was used, even if nothing shifted.
bool BondDragStep(bool stretch, int v0, int h0) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m || !m->rotationBond || !m->rotatableAtoms || app().mode == fourCC("Mnmz") || !currentCommandState().writable)
    return false;
  viewer::ViewerGLX* v = w->view()->view();
  // Up is positive: a degree, or a tenth of an angstrom, a pixel.
  const int d = v->lastMouseV - v0;
  // The position is updated on each move, so d is the step since the last one and not the distance
  // from the start. Moving from 200 up to 195 gives d = 5: five degrees, or half an angstrom when
  // stretching.
  v->lastMouseV = short(v0), v->lastMouseH = short(h0);
  if (d == 0) return true;
  // A drag word left from another molecule must not carry over: its set bit would make this drag
  // skip saving its undo text.
  if (building().bondDrag.molecule != m) building().bondDrag = BondDrag{m, 0};
  // Bit 0 means the geometry before the drag has been saved. It is saved once, ahead of the first
  // real movement, so that the whole drag is undone as a single step.
  if (!(building().bondDrag.word & 0x1)) editsOf(m).saveUndoGeometry(m);
  building().bondDrag.word |= 0x1;
  if (stretch) builder::translateAboutBond(m, d);
  else builder::rotateAboutBond(m, d);
  // If the measured atoms move with the bond, the value box follows the drag; an empty text leaves
  // the box as it was.
  const std::string live = builder::TrackMeasureMouse(building().measureStack.measured, app().modeIndex);
  if (!live.empty()) w->statusBarWidget()->valueBox()->setText(QString::fromStdString(live));
  modelEdited(m);
  // update() would only queue a paint, and a quick run of mouse moves could merge into a few
  // jumps; repaint() draws each step at once.
  w->view()->repaint();
  return true;
}

// Gives the drag word only when the drag belongs to the model now shown, and 0 otherwise, so a
// leftover drag is not reported for a different molecule.
int BuilderDragState() {
  MainWindow* w = app().mainWindow;
  const MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  return m && building().bondDrag.molecule == m ? building().bondDrag.word : 0;
}

// Closes the drag begun by BondDragStep. A press and release without vertical movement leaves the
// word at 0 and records no undo step; the drag state is reset in any case.
void EndBuilderDrag(const std::string& title) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (m && building().bondDrag.molecule == m && building().bondDrag.word) editsOf(m).geometryChange(m, title.c_str());
  building().bondDrag = BondDrag{};
  if (w) w->refresh();
}

// Used when a molecule has lost its last atom: the old rotation and translation would place the
// next fragment in an arbitrary way. It ends in the add mode so that building can start over.
void ResetEmptyMolOrientMatrix(MoleculeRecord* m) {
  MainWindow* w = app().mainWindow;
  viewer::ViewerGLX* v = w ? w->view()->view() : nullptr;
  if (v && v->molecules) {
    viewer::GLXView start;
    viewer::initGLXView(&start);
    // The molecule's placement starts again; its scale stays.
    for (auto& mv : v->molecules->views)
      if (mv->molecule == m) {
        std::copy(start.trans, start.trans + 3, mv->state.trans);
        std::copy(start.rotation, start.rotation + 16, mv->state.rotation);
      }
  }
  switchMainMode(fourCC("Addf"));
}

// Runs a click in one of the build modes. False means nothing was changed or remembered. Note that
// the vertical coordinate comes first, while QPoint wants the horizontal one: v0 = 40 and h0 = 300
// make QPoint(300, 40).
bool BuildClick(int v0, int h0, uint32_t modifiers, bool doubleClick) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m || app().mode == fourCC("Mnmz")) return false;
  ViewerWidget* view = w->view();
  viewer::ViewerGLX* v = view->view();
  element picked;
  // Picking reads the scene through OpenGL, so the view's context must be current. If it cannot be
  // made so, picked keeps its initial value and the click goes on as one that hit nothing.
  if (v->gl && view->makeCurrentGl()) {
    pickEntity(v, Point{short(v0), short(h0)}, static_cast<int>(modifiers), &picked);
    view->doneCurrent();
  }
  const builder::BuildPick pick{picked.kind, picked.object, picked.detail};
  const OSType mode = app().mode;
  int done = 0;
  if (mode == fourCC("Addf")) {
    builder::BuildContext& context = building().context;
    done = doubleClick
               ? builder::BuilderDoubleClick(context.mode, m, pick, (modifiers & appcore::kControlKey) != 0)
               : builder::BuilderAdd(context, m, pick, nullptr, modifiers);
  } else if (mode == fourCC("Mbnd")) {
    // A click beside the atoms does not cancel the bond: the first atom stays remembered.
    if (pick.kind != kPickAtom) return false;
    auto* atom = static_cast<CenterRecord*>(pick.object);
    // The first click only remembers its atom. Clicking that atom again keeps it waiting, which
    // prevents a bond from an atom to itself.
    if (!building().firstBondAtom || building().firstBondAtom == atom) {
      building().firstBondAtom = atom;
      return true;
    }
    done = builder::handleMakeBond(m, atom, building().firstBondAtom);
    // The pair is used up whether or not the bond could be made; the next click starts a new one.
    building().firstBondAtom = nullptr;
  } else if (mode == fourCC("Bbnd")) {
    done = builder::handleBreakBond(m, pick);
  } else if (mode == fourCC("Dele")) {
    // Plots belong to the list: a picked one (or its picked curve) goes from there.
    if (PickedPlot(pick.kind, pick.object, nullptr)) {
      // The click counts as handled even when the plot was not deleted, so it does not fall
      // through to the atoms behind it. Neither case marks the molecule as edited, since the plot
      // is not part of it.
      if (DeletePickedPlot(pick.kind, pick.object, true)) builder::kit::ShowDeletionPoof(view->mapToGlobal(QPoint(h0, v0)), w);
      return true;
    }
    done = builder::handlePickDelete(m, pick);
    // The count is looked at after the deletion, so this catches the click that removed the last
    // atom.
    if (done && m->mainStructure && m->mainStructure->centerCount == 0) ResetEmptyMolOrientMatrix(m);
    if (done) builder::kit::ShowDeletionPoof(view->mapToGlobal(QPoint(h0, v0)), w);
  }
  if (!done) return false;
  modelEdited(m);
  w->refresh();
  return true;
}

// Lets go of the builder's pointers into the molecule. It leaves the view's pick stack alone, so
// callers that want the marks gone as well clear that themselves.
void ForgetBuilderPicks() {
  building().firstBondAtom = nullptr;
  building().measureStack.clear();
  builder::PickClearMeasureObject(building().measureStack.measured);
}

// Runs a pick in the view, then hands it to the builder when the mode acts on picks. The viewer's
// own marking is finished before the builder is asked, so modes without a pick action end after
// the first half.
void ViewPickClick(int v0, int h0, uint32_t modifiers, bool doubleClick) {
  MainWindow* w = app().mainWindow;
  if (!w) return;
  ViewerWidget* view = w->view();
  viewer::ViewerGLX* v = view->view();
  if (!v->gl || !view->makeCurrentGl()) return;
  // The detail level is held over the picking calls and put back afterwards, so a pick has no
  // lasting effect on how the model is drawn.
  const int quality = v->detail;
  const Point at{short(v0), short(h0)};
  element picked;
  // A pick mode's last pick stays marked until the next one starts.
  if (app().modeIndex != viewer::kViewModeIndex && building().measureStack.items.empty() && v->curView) {
    // An empty measure stack means this click starts a new pick. The transition mode is left out
    // so that its marks survive, though its pick stack is still cleared.
    if (app().modeIndex != viewer::kTransitionModeIndex) viewer::clearAllMarked(v->curView);
    qv::viewer::clearPickStack(v);
  }
  pickEntity(v, at, static_cast<int>(modifiers), &picked, app().modeIndex);
  ProcessPickedEntity(v, at, static_cast<int>(modifiers), &picked, doubleClick ? 1 : 0);
  v->detail = quality;
  view->doneCurrent();
  view->update();
  MoleculeRecord* m = w->scene()->currentModel();
  const int mode = app().modeIndex;
  if (!m || !pickActionMode(mode) || picked.kind == 0) return;
  StatusBar* bar = w->statusBarWidget();
  const bool marking = mode == builder::kModeFreeze || mode == builder::kModeAlign;
  const builder::BuildPick pick{picked.kind, picked.object, picked.detail};
  // The order matters: handlePickMode must take the pick before pickComplete can count it. An
  // angle needs three atoms, so its first two clicks leave through this branch.
  if (!builder::handlePickMode(building().measureStack, pick, mode, modifiers) || !builder::pickComplete(building().measureStack, mode)) {
    // Until the pick is complete there is nothing to constrain.
    if (answerMode(mode)) {
      bar->setConstrainedState(0);
      bar->enableConstrainButton(false);
    }
    return;
  }
  builder::PickResultDisplay shown;
  const bool locked = !currentCommandState().writable;
  // Freezing, folds, arrows, points and planes change the molecule; a locked one is only measured.
  if (locked && !answerMode(mode)) {
    // On a locked molecule the picks are dropped at once, since otherwise the next click would be
    // added to a pick that can never be carried out.
    if (marking) QApplication::beep();
    ForgetBuilderPicks();
    qv::viewer::clearPickStack(v);
    return;
  }
  builder::HandlePickResult(building().measureStack, m, mode, locked, &shown, modifiers, doubleClick);
  if (!answerMode(mode)) {
    if (marking) {
      // Freezing and aligning act on each completed pick by itself. Emptying the stack lets the
      // next click count as a fresh start.
      building().measureStack.clear();
      InitCurrentInfoMessage();
    }
    modelEdited(m);
    w->refresh();
    return;
  }
  if (mode == builder::kModeAlterConformations && doubleClick) modelEdited(m);
  bar->valueBox()->setText(QString::fromStdString(shown.answer));
  // The fold mode's count is labelled left of the value box; the measurements have units.
  if (mode == builder::kModeAlterConformations) bar->setFoldsText(QString::fromStdString(shown.unit));
  else bar->setUnit(QString::fromStdString(shown.unit));
  // With a result state of 2, a locked molecule gets 1, which numericEntry refuses, so the value
  // can be shown but not typed over.
  bar->setNumericalEditState(locked ? std::min(shown.editState, 1) : shown.editState);
  bar->setConstrainedState(shown.constrained);
  bar->enableConstrainButton(shown.constrainButton && !locked);
}

int TautomerCommand(OSType id) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m || app().mode != fourCC("Taut") || !currentCommandState().writable || MinimizerRunning()) return kErrNotHandled;
  // "Tbak" steps back; any other id that arrives here steps forward.
  if (id == fourCC("Tbak")) TautomerPrev(m);
  else TautomerNext(m);
  modelEdited(m);
  w->refresh();
  return 0;
}

int TautomerListCommand() {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  // Unlike stepping through tautomers, this does not ask for a writable document: the candidates
  // go into a list of their own.
  if (!m || app().mode != fourCC("Taut") || atomCount(m) == 0 || MinimizerRunning()) return kErrNotHandled;
  molecule::DocInfo* made = nullptr;
  const int st = makeTautomerCandidateList(m, &made);
  // Without a list there is nothing to adopt, and the maker's status is the answer.
  if (!made) return st;
  // The candidates made until a failure stay, as a list of their own.
  const int adopted = AdoptModelList(made, m);
  // An error in making the candidates takes precedence over the result of adopting them.
  return st ? st : adopted;
}

namespace {

// The reaction search's minimisations run on the interactive minimiser; its marks go to the
// status bar and the molecule's set-up.
class ShellReaction final : public reactions::ReactionSink {
 public:
  // The search needs the minimised geometry before its next step, so this call must not return
  // early.
  void minimise(MoleculeRecord* m) override { minimiseAndWait(m); }
  void setMinimizeState(int state) override { app().workspace.services().status->setMinimizeState(state); }
  void setCalculationTask(MoleculeRecord* m, const char* task) override {
    app().workspace.services().setup->setCalculationTask(m, task);
  }
  void statusBarText(const char* text) override { app().workspace.services().status->statusBarText(text); }
};

}  // namespace

int TransitionSearchCommand() {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m || !commandStatus(fourCC("Tsch"), currentCommandState()).enabled) return kErrNotHandled;
  // The templates lie in the installation's Resources, beside its SharedSupport.
  const std::string db = SharedSupportFolder() + "/../Resources/ts.db";
  // The sink lives only for this call, so the search must be done with it when it returns.
  ShellReaction sink;
  // The molecule is marked as edited only when the search reports a result, while the view is
  // refreshed either way.
  if (reactions::reactionSearch(m, sink, db.c_str())) modelEdited(m);
  w->refresh();
  return 0;
}

int FoldsAndAlignCommand(OSType id) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  ListEntry* e = app().current;
  if (!m || !e || !currentCommandState().writable || MinimizerRunning()) return kErrNotHandled;
  if (id == fourCC("Dfld")) {
    toolkit::GetDefaultFolds(m);
    modelEdited(m);
  } else {
    // Alignment works on the whole list, not on the current molecule alone. After a failure the
    // view is still refreshed, but no row is marked.
    if (!toolkit::AlignMoleculeList(e->list.record())) {
      w->refresh();
      return kErrNotHandled;
    }
    // Any molecule of the list may have been moved, so each row is marked along with the list
    // itself.
    for (int i = 0; i < e->list.count(); ++i) e->list.markChanged(i);
    e->list.markListChanged();
  }
  w->refresh();
  return 0;
}

std::string CurrentModeFormula() {
  if (!measuringMode(app().modeIndex) || !currentMolecule()) return {};
  // The constraint is passed on only while it is the picked one; otherwise the formula is built
  // from the measured atoms alone.
  const ConstraintRecord* k = theConstraint();
  return builder::BuildModeFormula(building().measureStack.measured, app().modeIndex,
                                   k && k->picked ? k : nullptr, false);
}

// "Con " removes the picked constraint and any other id adds one from the last measurement. The
// command works only in the distance, angle and dihedral modes.
int ConstrainCommand(OSType id) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m || !measuringMode(app().modeIndex) || !currentCommandState().writable || MinimizerRunning()) return kErrNotHandled;
  StatusBar* bar = w->statusBarWidget();
  if (id == fourCC("Con ")) {
    ConstraintRecord* k = theConstraint();
    bool ours = false;
    // theConstraint() is shared by the whole program and may belong to another molecule, so it is
    // first looked for among those of m. A null constraint fails the same test.
    for (int i = 0; k && i < m->constraintCount; ++i) ours = ours || m->constraints[i] == k;
    if (!ours) return kErrNotHandled;
    DeleteConstraint(m);
    bar->enableConstrainButton(true);
    // With the constraint gone the value may be typed again; 2 is the state numericEntry accepts.
    bar->setNumericalEditState(2);
  } else {
    // Only the measurement just made, on atoms that are still the molecule's, is constrained.
    const ConstraintRecord& t = tmpConstraint();
    const int kind = t.constraintKind & 0xFF;
    // The low byte of the kind gives the number of atoms, and an unknown kind gives 0, which can
    // never equal want. A distance left over while the angle mode is active gives 2 against 3 and
    // is refused.
    const int n = kind == kConstraintDistance ? 2 : kind == kConstraintAngle ? 3 : kind == kConstraintDihedral ? 4 : 0;
    const int want = app().modeIndex == builder::kModeDistance ? 2 : app().modeIndex == builder::kModeAngle ? 3 : 4;
    bool sound = n == want && bar->constrainedState() == 0 && theConstraint() == nullptr;
    for (int i = 0; sound && i < n; ++i) {
      bool found = false;
      // The stored atoms are compared by address and not read, so one that has since been deleted
      // simply is not found.
      for (int c = 0; c < m->mainStructure->centerCount && !found; ++c) found = m->mainStructure->centers[c] == t.constraintAtoms[i];
      sound = found;
    }
    if (!sound) {
      QApplication::beep();
      return kErrNotHandled;
    }
    editsOf(m).saveUndoGeometry(m);
    // After a failure the saved text remains pending, but no undo step is made from it, because
    // geometryChange is not reached.
    if (!AddConstraint(m)) return kErrMemory;
    bar->enableConstrainButton(true);
    editsOf(m).geometryChange(m, "Undo Add Constraint");
  }
  modelEdited(m);
  w->refresh();
  return 0;
}

int NumericValueEntered(const QString& text) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m || !answerMode(app().modeIndex) || !currentCommandState().writable) return kErrNotHandled;
  const builder::TypedValueResult r = builder::ProcessNumericTextData(
      building().measureStack.measured, m, text.toUtf8().constData(), app().modeIndex, nullptr);
  // The box is rewritten even when the value was not applied, so a refused entry does not stay on
  // display as if it were in force.
  w->statusBarWidget()->valueBox()->setText(QString::fromStdString(r.shown));
  if (!r.applied) return kErrNotHandled;
  modelEdited(m);
  w->refresh();
  return 0;
}

// When this function is set, it chooses the menu item in place of the user, and the menu is not
// opened on screen.
std::function<QAction*(QMenu&)>& contextMenuScript() { return building().contextMenuScript; }

bool ShowViewContextMenu(int v0, int h0) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m) return false;
  ViewerWidget* view = w->view();
  const PickResult r = view->pickAt(h0, v0);
  // Anything other than an atom or bond gets no menu, and false tells the caller that the click is
  // still free.
  if (r.status != 5 || !r.object || (r.kind != kPickAtom && r.kind != kPickBond)) return false;
  const bool writable = currentCommandState().writable;
  // The items' actions run after the branches below have ended: they hold the atom or bond
  // themselves and only the menu's results by reference.
  QMenu menu;
  // The actions write here by reference. That holds because both exec() and trigger() run the
  // chosen action before this function returns.
  int changed = 0;
  if (r.kind == kPickAtom) {
    auto* atom = static_cast<CenterRecord*>(r.object);
    QMenu* isotopes = menu.addMenu("Isotope");
    char list[128] = {};
    int current = 0;
    builder::BuildIsotopeMenuString(list, atom, &current);
    // The masses arrive in one text separated by '~'. Menu positions start at 0 but isotope
    // choices at 1, so the second of two masses has i = 1 and is passed on as 2.
    const QStringList masses = QString::fromLatin1(list).split('~', Qt::SkipEmptyParts);
    for (int i = 0; i < masses.size(); ++i) {
      QAction* a = isotopes->addAction(masses[i]);
      a->setCheckable(true);
      a->setChecked(i + 1 == current);
      QObject::connect(a, &QAction::triggered, [&changed, m, atom, i] { changed = builder::contextSetIsotope(m, atom, i + 1); });
    }
    isotopes->setEnabled(writable && !masses.isEmpty());
    QAction* element = menu.addAction("Element\u2026");
    element->setEnabled(writable);
    QObject::connect(element, &QAction::triggered, [&changed, m, atom] {
      const QPoint at = QCursor::pos();
      // Zero means the periodic table was closed without a choice, and changed then stays as it
      // was.
      if (const int z = PopUpPeriodicMenu(at.x(), at.y())) {
        changed = builder::contextChangeElement(m, atom, z);
      }
    });
    QAction* freeze = menu.addAction(builder::freezeItemText(atom));
    freeze->setEnabled(writable);
    QObject::connect(freeze, &QAction::triggered, [&changed, m, atom] { changed = builder::contextToggleFreeze(m, atom); });
    menu.addSeparator();
    QObject::connect(menu.addAction("Properties\u2026"), &QAction::triggered, [] { ShowProperties(); });
    addSelectItems(menu, atom, atom->residue);
  } else {
    auto* bond = static_cast<LinkRecord*>(r.object);
    static const char* const kTypes[6] = {"Partial", "Single", "Aromatic", "Double", "Triple", "Quadruple"};
    for (int i = 0; i < 6; ++i) {
      QAction* a = menu.addAction(kTypes[i]);
      a->setCheckable(true);
      a->setChecked(builder::kCMMBondTypes[i] == bond->type);
      a->setEnabled(writable);
      // The bond pane's undo step ("Undo Bond Type Change"): one path for a bond's type.
      QObject::connect(a, &QAction::triggered, [&changed, m, bond, i] {
        // Choosing the type the bond already has ends here, so it neither records an undo step nor
        // marks the list.
        if (builder::kCMMBondTypes[i] == bond->type) return;
        spreadsheet::ChangeBondType(m, bond, builder::kCMMBondTypes[i]);
        changed = 1;
      });
    }
    menu.addSeparator();
    QObject::connect(menu.addAction("Properties\u2026"), &QAction::triggered, [] { ShowProperties(); });
    // The select items need one residue: that of the first atom, or the second atom's when the
    // first has none.
    addSelectItems(menu, bond->center1, bond->center1->residue ? bond->center1->residue : bond->center2->residue);
  }
  QAction* chosen = nullptr;
  // The size is noted before the menu runs; a different size afterwards shows that the chosen item
  // stacked atoms.
  const int stacked = sizePickStack(view->view());
  if (contextMenuScript()) {
    // A script may return null to choose nothing. Its choice has to be triggered here, whereas
    // exec() triggers the user's item by itself.
    if ((chosen = contextMenuScript()(menu))) chosen->trigger();
  } else {
    chosen = menu.exec(view->mapToGlobal(QPoint(h0, v0)));
  }
  // A chosen item leaves the object under the menu as the view's pick and the palette shows its
  // pane; an item that stacked atoms (a fragment, a residue) shows them as the selection.
  if (chosen) {
    viewer::ViewerGLX* v = view->view();
    // The action may have changed what the view shows, so the pick is set only if m is still the
    // molecule of the current view.
    if (v->curView && v->curView->molecule == m) {
      v->curView->currentPick = element{r.kind, r.object, r.detail, nullptr};
      if (sizePickStack(v) != stacked) RequestPropPaneForPick();
      else spreadsheet::setVisiblePropPane(m, r.kind);
    }
  }
  if (changed) {
    modelEdited(m);
    w->refresh();
  }
  // True even if the menu was closed without a choice, since the click was used to open it.
  return true;
}

// Runs on a change of mode: first it cleans up after the mode being left, then it prepares the new
// one. The builder's picks go first, so that no half-made bond or measurement carries over.
void BuildModeChanged(OSType from, OSType to) {
  ForgetBuilderPicks();
  MoleculeRecord* m = currentMolecule();
  // Leaving the transition mode drops an arrow whose head was never placed.
  if (from == fourCC("Reac") && m && m->transitions && m->transitions->destKind == 0) {
    // Freeing the arrow changes the drawing, so the model is redrawn at once.
    freeTransition(m->transitions, m);
    redrawModel(m);
  }
  // With no molecule the kit is of use only in the add mode, where one can be started.
  if (!m && to != fourCC("Addf") && building().kit) building().kit->hide();
  // The kit's build choices stand only in the add mode.
  if (from == fourCC("Addf") && to != fourCC("Addf") && building().kit) building().kit->HiliteModelKitBuildButtons(255);
  if (to == fourCC("Addf")) {
    // This call creates the kit if there is none yet, which is why the next line can use it
    // without a test.
    ShowModelKit();
    building().kit->HiliteModelKitBuildButtons(0);
  }
  ModelKitFollowMode(to);
  if (to == fourCC("View") || to == fourCC("SrDB")) {
    if (building().kit) building().kit->hide();
    // The search mode is the browser's: entering it shows the browser.
    if (to == fourCC("SrDB")) ShowDBBrowser();
    // The call is given the addresses of the fields that BondDragStep requires before it will turn
    // a bond.
    if (m) noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
  } else if (to == fourCC("Acnf") && m && !m->folds) {
    // Default folds are worked out only for a molecule that has none, so folds the user has chosen
    // survive re-entering the mode.
    toolkit::GetDefaultFolds(m);
    redrawModel(m);
  } else if (to == fourCC("Taut") && m) {
    IsTautomer(m);
    redrawModel(m);
  }
}

// Starts a minimisation of the current model and tells the driver which mode was active before.
// The driver is made once and used again for later runs.
int StartMinimizeMode(OSType previous) {
  MainWindow* w = app().mainWindow;
  MoleculeRecord* m = w ? w->scene()->currentModel() : nullptr;
  if (!m) return kErrNotHandled;
  if (!building().driver) {
    building().driver = new builder::kit::MinimizeDriver(building().context.minimizer, w);
    // The callbacks look the main window up on each call instead of capturing it, because they may
    // run while the window is closing.
    building().driver->status = [](const QString& method, const QString& message) {
      if (app().mainWindow) {
        app().mainWindow->statusBarWidget()->setMessage(method);
        app().mainWindow->statusBarWidget()->setInfo(message);
      }
    };
    // Going through modelEdited means that each redraw during a run also marks the list as
    // changed.
    building().driver->redraw = [](MoleculeRecord* model) { modelEdited(model); };
    building().driver->switchMainMode = [](const char mode[4]) {
      // The status bar leaves its running state before the mode changes, matching the 0 set below
      // when a run starts.
      if (app().mainWindow) app().mainWindow->statusBarWidget()->setMinimizeState(1);
      switchMainMode(modeOf(mode));
    };
    building().driver->alert = [](const QString& message) { NewCenteredAlert(kStopAlert, message.toStdString()); };
    // The driver is a child of the main window and is also deleted by StopMinimizerOf. Clearing
    // the pointer in either case keeps MinimizerRunning from using a deleted object.
    QObject::connect(building().driver, &QObject::destroyed, [] { building().driver = nullptr; });
  }
  char before[4];
  for (int i = 0; i < 4; ++i) before[i] = static_cast<char>((previous >> (24 - 8 * i)) & 0xFF);
  const int st = building().driver->start(m, before);
  // A start can succeed with nothing left running, so the running state is shown only when both
  // conditions hold.
  if (st == 0 && building().driver->running() && app().mainWindow) app().mainWindow->statusBarWidget()->setMinimizeState(0);
  return st;
}

bool MinimizerRunning() { return building().driver && building().driver->running(); }

// False tells the caller to switch modes itself now. True means the driver has taken the request,
// because changing modes during a run would pull the molecule away from the minimiser. Asking for
// the minimise mode itself is not held back.
bool DeferModeWhileMinimizing(OSType mode) {
  if (!MinimizerRunning() || mode == fourCC("Mnmz")) return false;
  char m[4];
  for (int i = 0; i < 4; ++i) m[i] = static_cast<char>((mode >> (24 - 8 * i)) & 0xFF);
  building().driver->requestMode(m);
  return true;
}

// Only asks the run to stop and returns without waiting; the driver stays in place. Code about to
// destroy the molecule needs StopMinimizerOf, which waits.
void StopMinimize() {
  if (building().driver && building().driver->running()) building().context.minimizer.cancelMinimizer();
}

}  // namespace qv::shell
