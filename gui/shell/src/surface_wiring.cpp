#include "qv/shell/surface_wiring.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>

#include "qv/appcore/app_prefs.h"
#include "qv/molecule/lists.h"
#include "qv/shell/app.h"
#include "qv/shell/windows.h"
#include "qv/surfacegui/surface_add_dialog.h"
#include "qv/surfacegui/surface_palette.h"
#include "qv/viewer/surface_view.h"

namespace qv::shell {
namespace {

QPointer<surfacegui::SurfacePalette> gSurfaces;
ListEntry* gSurfacesEntry = nullptr;
int gSurfacesCurrent = -1;

surfacegui::SurfaceTarget targetOf(ListEntry* e) {
  surfacegui::SurfaceTarget t;
  if (!e) return t;
  for (int i = 0; i < e->list.count(); ++i) t.molecules.push_back(e->list.document(i));
  t.current = e->list.current();
  const molecule::MoleculeList* record = e->list.record();
  t.allMolecules = record && (record->globalFlags & molecule::kListGlobalSurf);
  return t;
}

int indexOf(ListEntry* e, const documents::MolDoc* doc) {
  for (int i = 0; e && i < e->list.count(); ++i)
    if (e->list.document(i) == doc) return i;
  return -1;
}

}  // namespace

void RefreshSurfaceView(documents::MolDoc* doc) {
  MainWindow* w = app().mainWindow;
  viewer::_glx* v = w ? w->view()->view() : nullptr;
  if (!doc || !v || !v->molecules) return;
  for (auto& mv : v->molecules->views)
    if (mv->molecule == doc->molecule()) {
      viewer::showSurfaces(mv.get(), doc->surfaces);
      if (!mv->surfaces.empty()) v->displayFlags |= viewer::kDisplaySurfaces;
    }
  w->view()->update();
}

int ShowSurfacePalette() {
  ListEntry* e = app().current;
  MainWindow* w = app().mainWindow;
  if (!e || !w || e->list.empty()) return molecule::kErrNotHandled;
  if (!gSurfaces) {
    const bool expert = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
    gSurfaces = new surfacegui::SurfacePalette(expert, w);
    gSurfaces->setWindowFlag(Qt::Tool);
    gSurfaces->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(gSurfaces, &surfacegui::SurfacePalette::surfacesChanged, [](const auto& docs) {
      for (documents::MolDoc* d : docs) {
        RefreshSurfaceView(d);
        if (ListEntry* l = app().current; l && indexOf(l, d) >= 0) l->list.markChanged(indexOf(l, d));
      }
    });
    QObject::connect(gSurfaces, &surfacegui::SurfacePalette::statusMessage, [](const QString& text) {
      if (app().mainWindow) app().mainWindow->statusBar()->showMessage(text, 4000);
    });
    QObject::connect(gSurfaces, &surfacegui::SurfacePalette::allMoleculesChanged, [](bool on) {
      ListEntry* l = app().current;
      if (!l || !l->list.record()) return;
      unsigned& flags = l->list.record()->globalFlags;
      flags = on ? (flags | molecule::kListGlobalSurf) : (flags & ~molecule::kListGlobalSurf);
    });
    gSurfaces->runAddDialog = [](surfacegui::SurfacePalette* p) {
      surfacegui::SurfaceTarget t = p->target();
      const bool option = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
      surfacegui::SurfaceAddDialog dlg(t, option, p);
      dlg.exec();
      if (dlg.added().empty()) return;
      ListEntry* l = app().current;
      if (l && l->list.record()) {
        unsigned& flags = l->list.record()->globalFlags;
        flags = t.allMolecules ? (flags | molecule::kListGlobalSurf) : (flags & ~molecule::kListGlobalSurf);
        for (documents::MolDoc* d : t.molecules)
          if (int i = indexOf(l, d); i >= 0) l->list.markChanged(i);
      }
      p->setTarget(t);
    };
  }
  gSurfacesEntry = e;
  gSurfacesCurrent = e->list.current();
  gSurfaces->setTarget(targetOf(e));
  gSurfaces->show();
  gSurfaces->raise();
  return 0;
}

void SurfacePaletteReload() {
  if (gSurfaces) gSurfaces->reload();
}

void SurfacePaletteFollowCurrent() {
  ListEntry* e = app().current;
  if (!gSurfaces) return;
  if (!e || e->list.empty()) {
    gSurfaces->close();
    return;
  }
  if (e == gSurfacesEntry && e->list.current() == gSurfacesCurrent) return;
  gSurfacesEntry = e;
  gSurfacesCurrent = e->list.current();
  gSurfaces->setTarget(targetOf(e));
}

}  // namespace qv::shell
