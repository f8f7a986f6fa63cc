// The main view at work: its mouse and keys (the main-view input), the model menu's display
// changes on the shown molecule, the colour palette's pick-up and the find dialog.
#include <QApplication>
#include <QPointer>

#include "qv/appcore/app_prefs.h"
#include "qv/appcore/modes.h"
#include "qv/colorpalette/color_palette.h"
#include "qv/display/model_display.h"
#include "qv/find/find_dialog.h"
#include "qv/mainview/main_view.h"
#include "qv/namedb/preview.h"
#include "qv/plot/plots.h"
#include "qv/shell/app.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/ribbons.h"
#include "qv/shell/scene.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/surface_wiring.h"
#include "qv/shell/windows.h"

using qv::appcore::CommandState;
using qv::appcore::CommandStatus;
using qv::appcore::commandStatus;
using qv::molecule::CenterRecord;
using qv::molecule::DisplaySettings;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::molecule::kErrNotHandled;
using qv::molecule::kListGlobalModel;
using qv::plot::NPlot;
using qv::plot::PlotAxis;
using qv::plot::PlotCurve;
using qv::plot::PlotVectorName;
using qv::plot::SetPlotAxisGoing;
using qv::plot::revertPlotColors;
using qv::plot::storePlotColors;
using qv::viewer::RecalcBoundingSphere;
using qv::viewer::ViewerWidget;
using qv::viewer::element;
using qv::viewer::encompassingSphere;
using qv::viewer::kDisplayBondOrders;
using qv::viewer::kDisplayConstraints;
using qv::viewer::kDisplayFrozen;
using qv::viewer::kDisplayPlanes;
using qv::viewer::kDisplayPoints;
using qv::viewer::kDisplayRotArrow;
using qv::viewer::kPickAtom;

namespace qv::shell {

namespace {

// Null without a main window, a scene or a shown molecule; the commands below take that as nothing
// to act on.
MoleculeRecord* shownModel() {
  MainWindow* w = app().mainWindow;
  return w && w->scene() ? w->scene()->currentModel() : nullptr;
}

MoleculeList* currentRecord() { return app().current ? app().current->list.record() : nullptr; }

// After a display change: the molecule has changed (its display is saved with it), the view's
// procedures and bounds follow the new styles, and the view is fitted to them again.
void commitDisplay(MoleculeRecord* m) {
  // Marks the molecule by its position in the current list. One that is not in that list is still
  // redrawn below, but nothing is marked.
  if (ListEntry* e = app().current)
    for (int i = 0; i < e->list.count(); ++i)
      if (e->list.molecule(i) == m) e->list.markChanged(i);
  MainWindow* w = app().mainWindow;
  if (!w || !m) return;
  viewer::ViewerGLX* v = w->view()->view();
  if (v->molecules)
    for (auto& mv : v->molecules->views)
      if (mv->molecule == m) {
        // Order matters: the ribbon flag is set before the spheres are computed, and the scene is
        // fitted once after the loop, when the matching views have their new bounds.
        mv->needsProcedures = 1;
        mv->ribbons = MoleculeShowsRibbons(m) ? 1 : 0;  // the bounds count the ribbon's atoms
        RecalcBoundingSphere(mv.get());
        encompassingSphere(mv.get());
      }
  w->scene()->fit();
}

// Describes the pick for the colour palette. False means there is no main window; true with only
// backgroundName filled means the view has no current molecule, so the background is all there is
// to colour.
bool colourPickOf(appcore::PickedObject* out) {
  MainWindow* w = app().mainWindow;
  if (!w) return false;
  viewer::ViewerGLX* v = w->view()->view();
  out->backgroundName = v->background.name;
  if (!v->curView) return true;
  const element& e = v->curView->currentPick;
  out->kind = e.kind;
  // An atom is described by its atomic number alone, so the palette receives the element and not
  // the individual atom.
  if ((e.kind == kPickAtom) && e.object) out->element = static_cast<CenterRecord*>(e.object)->atomicNumber;
  // A picked plot edits its x axis's colour pair, a picked curve its own axis's.
  PlotAxis* axis = nullptr;
  if (e.kind == appcore::kPickPlot && e.object) {
    auto* plot = static_cast<NPlot*>(e.object);
    axis = plot->xAxis;
    out->plotName = plot->name && plot->name->text ? plot->name->text : "";
    out->listDocument = plot->list ? plot->list->document : nullptr;
  } else if ((e.kind == appcore::kPickCurveLine || e.kind == appcore::kPickCurvePoints) && e.object) {
    auto* curve = static_cast<PlotCurve*>(e.object);
    // The axis can be null; the plot name is then empty and no colour pair is handed out.
    axis = curve->axis;
    out->plotName = axis ? PlotVectorName(&axis->data) : "";
    out->listDocument = curve->plot && curve->plot->list ? curve->plot->list->document : nullptr;
  }
  // These are pointers into the axis, not copies, so they are valid only as long as it exists.
  // ShowColors registers a callback that makes the palette forget them when an axis goes.
  if (axis) out->plotColor = &axis->color, out->plotSavedColor = &axis->defaultColor;
  return true;
}

colorpalette::ColorPaletteHooks paletteHooks() {
  colorpalette::ColorPaletteHooks h;
  h.currentPick = colourPickOf;
  // Collects the views at the moment colours are applied, so previews opened after the palette are
  // included along with the main view.
  h.applyColors = [](const appcore::EditTarget& t) {
    std::vector<viewer::ViewerWidget*> views = namedb::LivePreviews();
    if (app().mainWindow) views.push_back(app().mainWindow->view());
    colorpalette::ApplyColorsToViews(t, views);
  };
  h.beep = [] { QApplication::beep(); };
  h.storePlotColors = storePlotColors;
  h.revertPlotColors = revertPlotColors;
  return h;
}

// Moves to a neighbouring list and wraps round at both ends. With fewer than two lists there is
// nowhere to go.
void stepList(int direction) {
  AppState& a = app();
  const int n = static_cast<int>(a.lists.size());
  if (n < 2 || !a.current) return;
  int at = 0;
  while (at < n && a.lists[static_cast<size_t>(at)].get() != a.current) ++at;
  // The remainder of a negative number is negative in C++, hence the second step. With three
  // lists, stepping -1 from index 0 gives -1 % 3 = -1, then (-1 + 3) % 3 = 2, the last list.
  at = ((at + direction) % n + n) % n;
  a.current = a.lists[static_cast<size_t>(at)].get();
  if (a.mainWindow) a.mainWindow->refresh();
}

}  // namespace

// Gives the view its input controller and fills the hooks through which the controller and the
// display code reach the shell. The lambdas look up app() when they run, so they follow later
// changes of list, mode and settings.
void installMainViewInput(ViewerWidget* view) {
  mainview::MainViewHooks h;
  h.hasCurrentView = [] { return shownModel() != nullptr; };
  h.mode = [] { return app().mode; };
  h.setMode = [](OSType m) { switchMainMode(m); };
  // The cast drops the fraction, so a setting of 0.6 would become 0; the lower bound keeps the
  // tolerance at 1 or more.
  h.movementTolerance = [] { return std::max(1, static_cast<int>(app().workspace.settings().mainPreferences.pickmovementtolerance)); };
  h.stepList = stepList;
  h.stepMolecule = [](int d) {
    if (ListEntry* e = app().current) setCurrentMolecule(e, e->list.current() + d);
  };
  // The pane request follows the click whether or not something was built, because the click may
  // have changed the pick. The result is saved first and returned after it.
  h.buildClick = [](appcore::ViewPoint p, uint32_t modifiers, bool doubleClick) {
    const bool built = BuildClick(p.v, p.h, modifiers, doubleClick);
    RequestPropPaneForPick();
    return built;
  };
  h.cancelMinimiser = [] { StopMinimize(); };
  h.bondDrag = [](bool stretch, appcore::ViewPoint p) { return BondDragStep(stretch, p.v, p.h); };
  h.motionState = [] { return BuilderDragState(); };
  h.recordUndo = [](const std::string& title) { EndBuilderDrag(title); };
  // Playing steps through molecules, so it takes a list of at least two.
  h.playButtonsActive = [] { return app().current && app().current->list.count() > 1; };
  h.animating = [] { return app().current && app().current->list.animating; };
  h.contextMenu = [](appcore::ViewPoint p) { return ShowViewContextMenu(p.v, p.h); };
  // The pick comes first, as the three steps after it read its result: the surface evaluation, the
  // palette's pick-up and the pane request. The evaluation precedes the pane request so that the
  // pane can show the fresh value.
  h.pickClick = [](appcore::ViewPoint p, uint32_t modifiers, bool doubleClick) {
    ViewPickClick(p.v, p.h, modifiers, doubleClick);
    // Takes h before v, unlike the other click functions here, which take v first.
    SurfacePickEvaluate(p.h, p.v);
    // A pick the colour palette shows at once while it is open.
    if (colorpalette::ColorPalette* palette = colorpalette::IsColorPaletteVisible()) palette->pickupColor();
    RequestPropPaneForPick();
  };
  h.picked = RequestPropPaneForPick;  // a selection rectangle
  new mainview::MainViewController(view, std::move(h));
  // The display code calls commitDisplay through this hook, which marks the molecule changed and
  // refits the view.
  display::DisplayHooks d;
  d.commit = commitDisplay;
  d.setLabelPane = SetLabelPaletteDefaultPane;
  d.vibrationFrames = vibrationFramesOf;
  display::SetDisplayHooks(std::move(d));
  InstallPropPalette();
}

// Builds the display flags afresh from the preferences and the mode, then replaces the old ones. A
// bit set elsewhere, such as the surface bit from RefreshSurfaceView, survives a mode change only
// if the new flags contain it.
void GLXSetModelDisplayModeForMode(viewer::ViewerGLX* v, OSType mode) {
  if (!v) return;
  int flags = 0;
  if (app().workspace.settings().mainPreferences.showConstraints) flags |= kDisplayConstraints;
  if (app().workspace.settings().mainPreferences.showFrozens) flags |= kDisplayFrozen;
  if (app().workspace.settings().mainPreferences.showPoints) flags |= kDisplayPoints;
  if (app().workspace.settings().mainPreferences.showPlanes) flags |= kDisplayPlanes;
  if (app().workspace.settings().mainPreferences.showBondOrder) flags |= kDisplayBondOrders;
  // Bits a mode adds to those from the preferences; a mode not listed adds none here. With all
  // five preferences off, Frez ends with 0x8 and View with 0x3C00. Dele's 0x1C7F is the 0x7F of
  // Bbnd together with 0x1C00, three of the four bits View has.
  static const struct {
    const char* mode;
    int flags;
  } kByMode[] = {{"Addf", 0xFF},  {"Algn", 0x100}, {"Acnf", 0x200}, {"Bbnd", 0x7F}, {"Mbnd", 0x7F},
                 {"Dele", 0x1C7F}, {"Dfpt", 0x10}, {"Dflg", 0x10},  {"Dfpl", 0x20}, {"Frez", 0x8},
                 {"Reac", 0x2},   {"Taut", 0x2},  {"SrDB", 0x4000}, {"View", 0x3C00}};
  for (const auto& k : kByMode)
    if (mode == fourCC(k.mode)) flags |= k.flags;
  // These modes show constraints even when the preference is off. The arrow bit is added only when
  // the command state is writable.
  if (mode == fourCC("Dist") || mode == fourCC("Angl") || mode == fourCC("Dihd")) {
    flags |= kDisplayConstraints;
    if (currentCommandState().writable) flags |= kDisplayRotArrow;
  }
  v->displayFlags = flags;
  // Every mode but viewing (and deleting, which keeps it) draws the current molecule's list only.
  if (mode == fourCC("View")) v->currentListOnly = 0;
  else if (mode != fourCC("Dele")) v->currentListOnly = 1;
  if (app().mainWindow) app().mainWindow->view()->update();
}

// Fills in only what can be read: without a shown molecule or a current list, the matching fields
// keep the values the caller gave them.
void fillViewCommandState(CommandState& s) {
  if (MoleculeRecord* m = shownModel()) {
    const DisplaySettings& d = m->mainStructure->display;
    s.style = d.model;
    s.showsHydrogens = d.showHydrogens != 0;
    s.showsHBonds = d.showHydrogenBonds != 0;
    s.showsLabels = d.showLabels != 0;
  }
  if (const MoleculeList* list = currentRecord()) {
    s.globalModel = (list->globalFlags & kListGlobalModel) != 0;
    s.coupled = list->coupled != 0;
  }
  s.findCanFind = find::FindDialogCanFind();
  // Depends on the active window, so the answer can change with the focus while the molecule stays
  // the same.
  s.findCanFindNext = find::FindDialogCanFindNext(QApplication::activeWindow());
}

// Runs one display command on the shown molecule. The result is 0 when it was carried out and
// kErrNotHandled when the list or molecule it needs is absent.
int DisplayCommand(OSType id) {
  MoleculeList* list = currentRecord();
  // Handled before the molecule test because coupling is a property of the list and needs no shown
  // molecule.
  if (id == fourCC("Cupl")) {
    if (!list) return kErrNotHandled;
    ToggleCoupled(list);
    if (app().mainWindow) app().mainWindow->refresh();
    return 0;
  }
  MoleculeRecord* m = shownModel();
  if (!m) return kErrNotHandled;
  // A negative result means the id does not name a model style; it is then treated as a check
  // command below.
  const int model = display::modelOfCommand(id);
  if (model >= 0) {
    display::ChangeMolModel(list, m, model);
    return 0;
  }
  // The checked state is read before the change, so ChangeMolModelCheckCmd receives the state the
  // user saw when choosing the command.
  const CommandStatus st = commandStatus(id, currentCommandState());
  display::ChangeMolModelCheckCmd(list, m, id, st.checked);
  // The global model setting is a flag of the list, so the list is marked and not just a molecule.
  if (id == fourCC("Gmod")) app().current->list.markListChanged();
  return 0;
}

// Registers the axis callback before the palette opens, so no colour pair can be picked up without
// it. The first pick-up then loads the palette from whatever is picked now.
int ShowColors() {
  const colorpalette::ColorPaletteHooks h = paletteHooks();
  // A picked plot's colour pair lives in its axis: the palette lets go of it with the axis.
  SetPlotAxisGoing([](PlotAxis* axis) { colorpalette::ForgetColorTarget(&axis->color); });
  colorpalette::ColorPalette* p = colorpalette::ShowColorPalette(&h);
  if (p) p->pickupColor();
  return p ? 0 : kErrNotHandled;
}

// FndN repeats the search without a dialog, and any result but 0 becomes kErrNotHandled. Every
// other id opens the dialog modally over the active window, which may be null.
int FindCommand(OSType id) {
  if (id == fourCC("FndN")) return find::FindDialogFindNext() == 0 ? 0 : kErrNotHandled;
  QPointer<QWidget> front = QApplication::activeWindow();
  find::FindDialog dialog(front.data(), front.data());
  dialog.exec();
  // The outcome is read from the shared find context after exec() returns; the dialog's own return
  // value is not used.
  return find::FindContext().result == 0 ? 0 : kErrNotHandled;
}

}  // namespace qv::shell
