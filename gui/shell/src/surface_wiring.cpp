/*
 * Connects the surface palette, the property pane and the main view to the molecule lists, with
 * one SurfaceWindows record in the application as their shared state. Edits in either window
 * arrive as signals carrying documents; the handlers redraw those documents' views and mark them
 * changed in the current list. A pick travels the other way: it is matched by handle to an entity
 * of the document, evaluated under the mouse, and the value is kept so that a later fill of the
 * pane can show it again. Lookups search the current list only.
 */
#include "qv/shell/surface_wiring.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>
#include <QVBoxLayout>

#include "qv/appcore/app_prefs.h"
#include "qv/molecule/lists.h"
#include "qv/qtgui/alerts.h"
#include "qv/sheet/sheet.h"
#include "qv/shell/app.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/windows.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/surfacegui/surface_add_dialog.h"
#include "qv/surfacegui/surface_palette.h"
#include "qv/surfacegui/surface_pane_widget.h"
#include "qv/surfaces/slices.h"
#include "qv/viewer/surface_view.h"

namespace qv::shell {
namespace {

// The surface palette and pane, which the application holds.
SurfaceWindows& surfaceWindows() { return app().aux.surfaces; }

// Documents are pushed in list order, so `current` indexes `molecules` just as it does the list. A
// null entry gives a default target with no molecules, and a list without a record leaves
// allMolecules false.
surfacegui::SurfaceTarget targetOf(ListEntry* e) {
  surfacegui::SurfaceTarget t;
  if (!e) return t;
  for (int i = 0; i < e->list.count(); ++i) t.molecules.push_back(e->list.document(i));
  t.current = e->list.current();
  const molecule::MoleculeList* record = e->list.record();
  t.allMolecules = record && (record->globalFlags & molecule::kListGlobalSurf);
  return t;
}

// Gives -1 for a null entry as well as for a document of another list, so callers test for >= 0
// before they mark anything changed.
int indexOf(ListEntry* e, const documents::MolDoc* doc) {
  for (int i = 0; e && i < e->list.count(); ++i)
    if (e->list.document(i) == doc) return i;
  return -1;
}

// Looks through the current list only: a molecule shown from another list yields null, and with it
// no picked entity and no evaluation.
documents::MolDoc* documentOf(const molecule::MoleculeRecord* m) {
  ListEntry* e = app().current;
  for (int i = 0; e && m && i < e->list.count(); ++i)
    if (e->list.molecule(i) == m) return e->list.document(i);
  return nullptr;
}

// The view returned stays owned by the viewer's `views`; use it at once rather than storing it.
viewer::ViewedMolecule* viewOf(const molecule::MoleculeRecord* m) {
  MainWindow* w = app().mainWindow;
  viewer::ViewerGLX* v = w ? w->view()->view() : nullptr;
  if (!v || !v->molecules || !m) return nullptr;
  for (auto& mv : v->molecules->views)
    if (mv->molecule == m) return mv.get();
  return nullptr;
}

// The entity whose surface or slice the molecule's view has picked.
surfaces::Entity* pickedEntity(const molecule::MoleculeRecord* m) {
  documents::MolDoc* doc = documentOf(m);
  viewer::ViewedMolecule* mv = viewOf(m);
  if (!doc || !mv || !mv->currentPick.object) return nullptr;
  const int kind = mv->currentPick.kind;
  // The pick names its surface or slice by handle: the document's record with that handle.
  const void* picked = mv->currentPick.object;
  // Slices are tested by equality, surfaces below by a bit mask. An entity without hosts, or whose
  // first host has no slice, is passed over before its handle is read.
  if (kind == viewer::kPickSlice) {
    for (auto& e : doc->surfaces.entities)
      if (e->kind == surfaces::kSlice && !e->hosts.empty() && e->hosts[0].slice &&
          viewer::handleObject(e->hosts[0].slice->handle) == picked)
        return e.get();
  }
  // Whichever of the three surface kinds was picked, the match is made on the handle of the
  // entity's first surface.
  if (kind & (viewer::kPickSurface | viewer::kPickSurfaceFirst | viewer::kPickSurfaceSecond)) {
    for (auto& e : doc->surfaces.entities)
      if (e->firstSurface() && viewer::handleObject(e->firstSurface()->handle) == picked) return e.get();
  }
  return nullptr;
}

// Called through the addPane hook with a pane index; an index other than kSurfacePane returns 0
// with the group left untouched. For the surface pane it builds the widget, connects its signals
// and sets the fillProc that loads it from the pick.
int addSurfacePropPane(int index, QWidget* group, spreadsheet::PropertyPaneRec* pane) {
  if (index != spreadsheet::kSurfacePane) return 0;
  // A widget holds one layout at a time, so one the group already has is reused.
  auto* layout = group->layout() ? group->layout() : new QVBoxLayout(group);
  auto* w = new surfacegui::SurfacePaneWidget(group);
  layout->addWidget(w);
  surfaceWindows().pane = w;
  QObject::connect(w, &surfacegui::SurfacePaneWidget::surfacesChanged, [](const auto& docs) {
    for (documents::MolDoc* d : docs) {
      RefreshSurfaceView(d);
      // The signal may name documents outside the current list: their views are still refreshed,
      // but only members of the list are marked changed.
      if (ListEntry* l = app().current; l && indexOf(l, d) >= 0) l->list.markChanged(indexOf(l, d));
    }
    SurfacePaletteReload();
    // Rules name surfaces by label and read their areas and volumes.
    if (ListEntry* l = app().current)
      if (SheetWindow* sheet = spreadsheetOf(l->list.record()); sheet && sheet->model()) {
        sheet->model()->recalculateAll();
        sheet->refreshLater();
      }
  });
  QObject::connect(w, &surfacegui::SurfacePaneWidget::alertRequested, [](const QString& text) {
    qtgui::NewCenteredAlert(qtgui::kCautionAlert, text.toStdString(), "", "", "", "", 8);
  });
  QObject::connect(w, &surfacegui::SurfacePaneWidget::allMoleculesChanged, [](bool on) {
    ListEntry* l = app().current;
    if (!l || !l->list.record()) return;
    unsigned& flags = l->list.record()->globalFlags;
    // Sets or clears this one bit and leaves the other global flags as they were.
    flags = on ? (flags | molecule::kListGlobalSurf) : (flags & ~molecule::kListGlobalSurf);
  });
  pane->fillProc = [](molecule::MoleculeRecord* m) {
    if (QWidget* window = spreadsheet::propPaletteRecord().window) window->setWindowTitle("Surface Properties");
    if (!surfaceWindows().pane) return;
    // May be null when nothing fitting is picked; the pane is then given the target without an
    // entity.
    surfaces::Entity* e = pickedEntity(m);
    surfaceWindows().pane->setEntity(targetOf(app().current), e);
    // The stored value belongs to the last evaluated entity. Comparing addresses keeps it from
    // showing beside a different entity, for instance after the pick has moved on.
    if (e && e == surfaceWindows().evaluated) surfaceWindows().pane->showEvaluation(surfaceWindows().evaluatedValue);
  };
  return 0;
}

}  // namespace

void InstallSurfacePropPane(spreadsheet::PropPaletteHooks& hooks) { hooks.addPane = addSurfacePropPane; }

// Evaluates the current pick at mouse position h, v. It has to run after the pick is made, since
// it reads currentPick, and before the pane is filled, since fillProc reads the entity and value
// left here.
void SurfacePickEvaluate(int h, int v) {
  MainWindow* w = app().mainWindow;
  viewer::ViewerGLX* view = w ? w->view()->view() : nullptr;
  viewer::ViewedMolecule* mv = view ? view->curView : nullptr;
  // Cleared ahead of the early returns, so a click that evaluates nothing cannot leave the
  // previous entity behind.
  surfaceWindows().evaluated = nullptr;
  if (!mv) return;
  view->evalPoint.have = 0;
  documents::MolDoc* doc = documentOf(mv->molecule);
  const viewer::element& pick = mv->currentPick;
  if (!doc || !pick.object) return;
  if (pick.kind == viewer::kPickSlice) {
    viewer::PickResult r{5, mv, pick.kind, pick.object, pick.detail};
    viewer::SliceEvaluation ev;
    // A slice can be hit where it has no value; that counts as no evaluation and the pane gets
    // noValue().
    if (viewer::evaluateSliceClick(view, r, h, v, doc->surfaces, ev) && !surfaces::isNoValue(ev.value))
      surfaceWindows().evaluated = ev.entity, surfaceWindows().evaluatedValue = ev.value;
  } else if (pick.kind & (viewer::kPickSurface | viewer::kPickSurfaceFirst | viewer::kPickSurfaceSecond)) {
    surfaces::Entity* e = pickedEntity(mv->molecule);
    float nearPoint[3], farPoint[3], point[3], tip[3], value = 0;
    // Chooses the mesh of the entity: 1 for a pick on the second surface, 0 for the other surface
    // kinds.
    const int mesh = pick.kind == viewer::kPickSurfaceSecond ? 1 : 0;
    // The order of the conditions matters: moleculeRay fills nearPoint and farPoint, which
    // evaluateSurfacePick then reads, and point, tip and value are used only when both succeed.
    if (e && viewer::moleculeRay(view, mv, h, v, nearPoint, farPoint) &&
        surfacegui::evaluateSurfacePick(*e, mesh, long(pick.detail), nearPoint, farPoint, point, tip, value)) {
      surfaceWindows().evaluated = e, surfaceWindows().evaluatedValue = value;
      view->evalPoint.have = 1;
      std::copy(point, point + 3, view->evalPoint.point);
      std::copy(tip, tip + 3, view->evalPoint.normalPoint);
    }
  }
  if (!surfaceWindows().evaluated) view->evalPoint.have = 0;
  if (surfaceWindows().pane) surfaceWindows().pane->showEvaluation(surfaceWindows().evaluated ? surfaceWindows().evaluatedValue : surfaces::noValue());
}

// Rebuilds what the view shows of one document's surfaces. Call it after each change to them; a
// null document or a missing view does nothing.
void RefreshSurfaceView(documents::MolDoc* doc) {
  MainWindow* w = app().mainWindow;
  viewer::ViewerGLX* v = w ? w->view()->view() : nullptr;
  if (!doc || !v || !v->molecules) return;
  for (auto& mv : v->molecules->views)
    if (mv->molecule == doc->molecule()) {
      viewer::showSurfaces(mv.get(), doc->surfaces);
      // The display bit is only ever switched on here. Refreshing a document without surfaces
      // leaves it alone, as other molecules may still show theirs.
      if (!mv->surfaces.empty()) v->displayFlags |= viewer::kDisplaySurfaces;
    }
  // A surface reaches beyond the atoms: the view zooms out until it fits, and the clipping
  // planes make room for it.
  viewer::SetBoundsForScene(v);
  viewer::setNearAndFar(nullptr, v);
  w->view()->update();
}

int ShowSurfacePalette() {
  ListEntry* e = app().current;
  MainWindow* w = app().mainWindow;
  if (!e || !w || e->list.empty()) return molecule::kErrNotHandled;
  // The signals are connected inside this block, once per palette. Repeating the command with the
  // palette open skips to setTarget and raise, so no handler runs twice, and Alt counts only when
  // the palette is created.
  if (!surfaceWindows().palette) {
    const bool expert = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
    surfaceWindows().palette = new surfacegui::SurfacePalette(expert, w);
    surfaceWindows().palette->setWindowFlag(Qt::Tool);
    // Closing destroys the palette instead of hiding it, so code elsewhere tests the pointer
    // before each use.
    surfaceWindows().palette->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(surfaceWindows().palette, &surfacegui::SurfacePalette::surfacesChanged, [](const auto& docs) {
      for (documents::MolDoc* d : docs) {
        RefreshSurfaceView(d);
        if (ListEntry* l = app().current; l && indexOf(l, d) >= 0) l->list.markChanged(indexOf(l, d));
      }
    });
    QObject::connect(surfaceWindows().palette, &surfacegui::SurfacePalette::statusMessage, [](const QString& text) {
      if (app().mainWindow) app().mainWindow->statusBar()->showMessage(text, 4000);
    });
    QObject::connect(surfaceWindows().palette, &surfacegui::SurfacePalette::allMoleculesChanged, [](bool on) {
      ListEntry* l = app().current;
      if (!l || !l->list.record()) return;
      unsigned& flags = l->list.record()->globalFlags;
      flags = on ? (flags | molecule::kListGlobalSurf) : (flags & ~molecule::kListGlobalSurf);
      // The flag belongs to the list, not to one molecule, so the list itself is marked changed.
      l->list.markListChanged();
      // The palette re-tied the other molecules' slices to the current one's, or untied them.
      for (int i = 0; i < l->list.count(); ++i) RefreshSurfaceView(l->list.document(i));
    });
    surfaceWindows().palette->runAddDialog = [](surfacegui::SurfacePalette* p) {
      surfacegui::SurfaceTarget t = p->target();
      const bool option = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
      // The lambda below holds `t` by reference. That works because `t` is declared before the
      // dialog and so outlives it, and exec() keeps both alive while surfacesAdded can fire.
      surfacegui::SurfaceAddDialog dlg(t, option, p);
      // Every add shows in the palette at once, also while Alt+OK keeps the dialog open.
      QObject::connect(&dlg, &surfacegui::SurfaceAddDialog::surfacesAdded, p, [p, &t] {
        ListEntry* l = app().current;
        if (l && l->list.record()) {
          unsigned& flags = l->list.record()->globalFlags;
          flags = t.allMolecules ? (flags | molecule::kListGlobalSurf) : (flags & ~molecule::kListGlobalSurf);
          for (documents::MolDoc* d : t.molecules)
            if (int i = indexOf(l, d); i >= 0) l->list.markChanged(i);
        }
        p->setTarget(t);
      });
      dlg.exec();
    };
  }
  surfaceWindows().entry = e;
  surfaceWindows().current = e->list.current();
  surfaceWindows().palette->setTarget(targetOf(e));
  surfaceWindows().palette->show();
  surfaceWindows().palette->raise();
  return 0;
}

void SurfacePaletteReload() {
  if (surfaceWindows().palette) surfaceWindows().palette->reload();
}

// Keeps an open palette on the current list and molecule; it never opens one.
void SurfacePaletteFollowCurrent() {
  ListEntry* e = app().current;
  if (!surfaceWindows().palette) return;
  if (!e || e->list.empty()) {
    // The palette deletes itself on close, so return at once and do not give it a target.
    surfaceWindows().palette->close();
    return;
  }
  surfaceWindows().entry = e;
  surfaceWindows().current = e->list.current();
  surfaceWindows().palette->setTarget(targetOf(e));
}

}  // namespace qv::shell
