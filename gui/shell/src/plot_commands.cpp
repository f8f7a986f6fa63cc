// Plots put away: a picked plot, or the plot of a picked curve, deleted from its list by Edit >
// Clear (the Delete key) or by a click in the delete mode.
#include <QApplication>

#include "qv/plot/plots.h"
#include "qv/shell/app.h"
#include "qv/shell/scene.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/windows.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/viewer/glx.h"

namespace qv::shell {

namespace {

ListEntry* holderOf(const plot::NPlot* p) {
  for (const auto& e : app().lists)
    if (p && e->list.record() == p->list) return e.get();
  return nullptr;
}

}  // namespace

plot::NPlot* PickedPlot(int kind, void* object, plot::PlotCurve** curve) {
  if (curve) *curve = nullptr;
  if (!object) return nullptr;
  if (kind == viewer::kPickPlot) return static_cast<plot::NPlot*>(object);
  if (kind == viewer::kPickCurve || kind == viewer::kPickCurvePoint) {
    auto* c = static_cast<plot::PlotCurve*>(object);
    if (curve) *curve = c;
    return c->plot;
  }
  return nullptr;
}

bool ViewPicksPlot() {
  MainWindow* w = app().mainWindow;
  const viewer::ViewerGLX* v = w ? w->view()->view() : nullptr;
  if (!v || !v->curView) return false;
  const viewer::element& e = v->curView->currentPick;
  return holderOf(PickedPlot(e.kind, e.object, nullptr)) != nullptr;
}

bool DeletePickedPlot(int kind, void* object, bool curveOnly) {
  plot::PlotCurve* curve = nullptr;
  plot::NPlot* p = PickedPlot(kind, object, &curve);
  ListEntry* holder = holderOf(p);
  // A locked list keeps its plots.
  if (!holder || !holder->doc || holder->doc->readOnlyFlags) return false;
  MainWindow* w = app().mainWindow;
  viewer::ViewerGLX* v = w ? w->view()->view() : nullptr;
  // Nothing may point at the plot once it goes: the view's picks and the property palette.
  if (v) {
    viewer::clearPickStack(v);
    if (v->molecules)
      for (auto& mv : v->molecules->views) {
        const viewer::element& e = mv->currentPick;
        if (PickedPlot(e.kind, e.object, nullptr) == p) mv->currentPick = viewer::element{};
      }
  }
  if (curveOnly && curve && p->curveCount > 1) plot::PlotCurveDelete(curve, p);
  else plot::PlotDelete(p);
  holder->list.markListChanged();
  if (molecule::MoleculeRecord* m = currentMolecule()) spreadsheet::HandleSwapPropPaneEvent(m, 0);
  if (w) {
    // The molecule has the whole view again once no spectrum needs the room below it.
    w->scene()->fit();
    w->refresh();
  }
  // The spectra window's buttons offer the spectrum again.
  if (SpectraWindow* s = spectraWindow()) s->follow(true);
  return true;
}

}  // namespace qv::shell
