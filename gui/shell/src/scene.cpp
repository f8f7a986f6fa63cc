// The main view shows the current list's model molecules.
#include "qv/shell/scene.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "qv/documents/moldoc.h"
#include "qv/plot/band_plots.h"
#include "qv/plot/plot_draw.h"
#include "qv/shell/app.h"
#include "qv/viewer/surface_view.h"

using qv::molecule::MoleculeRecord;
using qv::viewer::KillAnts;
using qv::viewer::ViewedMolecule;
using qv::viewer::ViewerWidget;
using qv::viewer::clearPickStack;
using qv::viewer::initScale;
using qv::viewer::setNearAndFar;

namespace qv::shell {

std::string sceneKey(const ListEntry* e) {
  if (!e || e->list.empty()) return {};
  char buf[96];
  std::snprintf(buf, sizeof buf, "%p %llu %d %d", static_cast<const void*>(e),
                static_cast<unsigned long long>(e->list.revision()), e->list.current(), e->list.multiple() ? 1 : 0);
  return buf;
}

ViewScene::ViewScene(ViewerWidget* view) : view_(view) {}

ViewScene::~ViewScene() { clear(); }

void ViewScene::forget(const ListEntry* entry) {
  ForgetBuilderUndo(entry);
  if (entry == entry_) {
    clear();
    entry_ = nullptr;
  }
}

bool ViewScene::shows(const MoleculeRecord* m) const { return std::find(shown_.begin(), shown_.end(), m) != shown_.end(); }

void ViewScene::clear() {
  if (!shown_.empty()) ForgetBuilderPicks();
  for (MoleculeRecord* m : shown_) StopMinimizerOf(m);
  shown_.clear();
  viewer::ViewerGLX* v = view_->view();
  clearPickStack(v);
  KillAnts(v);
  if (v->molecules) v->molecules->views.clear(), v->molecules->plots = nullptr;
  v->curView = nullptr;
  current_ = nullptr;
  setShownMolecule(nullptr);
  key_.clear();
}

namespace {
// The list holding the molecule and its index there; null without one.
ListMolecules* listHolding(const MoleculeRecord* m, int& index) {
  for (const auto& l : app().lists)
    for (int i = 0; i < l->list.count(); ++i)
      if (l->list.molecule(i) == m) {
        index = i;
        return &l->list;
      }
  return nullptr;
}
}  // namespace

// On when the molecule's file said so or it was switched on since (a reread keeps the latter).
bool DipoleSwitchOn(const MoleculeRecord* m) {
  if (!m) return false;
  int i = 0;
  const ListMolecules* list = listHolding(m, i);
  return m->dipoleShown || (list && list->dipoleSwitchedOn(i));
}

void SetDipoleSwitch(MoleculeRecord* m, bool on) {
  if (!m) return;
  m->dipoleShown = on ? 1 : 0;  // saved with the structure text
  int i = 0;
  if (ListMolecules* list = listHolding(m, i)) list->switchDipole(i, on);
}

void ShowDipoleOf(ViewedMolecule* mv, const documents::MolDoc* d) {
  if (!mv || !mv->molecule) return;
  if (d && d->results.dipole.present) viewer::setViewerDipole(&mv->dipole, d->results.dipole.vector);
  mv->dipole.on = DipoleSwitchOn(mv->molecule) && d && d->results.dipole.present ? 1 : 0;
  // The arrow is part of what the view is fitted to and clipped by.
  viewer::encompassingSphere(mv);
  if (mv->owner) viewer::setNearAndFar(nullptr, mv->owner);
}

bool ViewScene::sync() {
  const ListEntry* e = app().current;
  const std::string key = sceneKey(e);
  if (key == key_) return false;
  clear();
  key_ = key;
  if (key.empty()) {
    view_->update();
    return true;
  }
  entry_ = e;
  viewer::ViewerGLX* v = view_->view();
  const int n = e->list.count(), at = e->list.current();
  for (int i = 0; i < n; ++i) {
    if (!e->list.multiple() && i != at) continue;
    MoleculeRecord* m = e->list.molecule(i);
    if (!m) continue;
    shown_.push_back(m);
    ViewedMolecule* mv = viewer::addMoleculeView(v, m);
    ShowDipoleOf(mv, e->list.document(i));
    // Surfaces the document shows (read shown with the file, or switched on in the palette).
    if (documents::MolDoc* d = e->list.document(i); d && !d->surfaces.entities.empty()) {
      viewer::showSurfaces(mv, d->surfaces);
      if (!mv->surfaces.empty()) v->displayFlags |= viewer::kDisplaySurfaces;
    }
    if (i == at) {
      current_ = m;
      v->curView = mv;
    }
  }
  // The list's plots are drawn in front of its current molecule.
  if (v->molecules) {
    v->molecules->plots = e->list.record();
    v->molecules->drawPlots = plot::PlotDrawForView;
    v->molecules->plotTranslate = plot::PlotTranslateForView;
    v->molecules->plotScale = plot::PlotScaleForView;
  }
  if (e->list.record() && e->list.record()->plotCount > 0) v->displayFlags |= viewer::kDisplayPlots;
  setShownMolecule(current_);
  fit();
  return true;
}

void ViewScene::fit() {
  viewer::ViewerGLX* v = view_->view();
  float radius = 0;
  if (v->molecules)
    for (const auto& mv : v->molecules->views) {
      mv->state.trans[0] = mv->state.trans[1] = mv->state.trans[2] = 0;
      radius = std::max(radius, mv->state.radius);
    }
  v->globalTransX = v->globalTransY = v->globalTransZ = 0;
  // The molecules fill nine tenths of the shorter side; a lone atom is shown as if 1 A across.
  v->globalScale = 0.9f * initScale / (2 * std::max(radius, 1.0f));
  setNearAndFar(nullptr, v);
  if (entry_ && entry_->list.record() && entry_->list.record()->plotCount > 0) MakeRoomForPlots(v);
  view_->update();
}

namespace {

bool isSpectrum(const plot::NPlot* p) {
  const char* x = p->xAxis ? plot::PlotVectorName(&p->xAxis->data) : "";
  for (const char* name : {"FREQ_VAL", "UVVIS_WAVELENGTH", "NMR_SHIFTS_6", "NMR_SHIFTS_1"})
    if (strcasecmp(x, name) == 0) return true;
  return false;
}

// Room a plot's tick labels and title take left of its frame, view units.
constexpr double kPlotLabelRoom = 1.6;

}  // namespace

// A spectrum stands in the lower part of the view, a plot of sheet values in its right part: the
// current molecule, when it reaches into them, is made smaller and moved into the part left
// free, where all of it stays in view.
void MakeRoomForPlots(viewer::ViewerGLX* v) {
  const viewer::ViewedMolecule* mv = v ? v->curView : nullptr;
  const auto* list = v && v->molecules ? static_cast<const molecule::MoleculeList*>(v->molecules->plots) : nullptr;
  if (!mv || !list || list->plotCount <= 0 || !(mv->state.radius > 0) || !(v->globalScale > 0)) return;
  const float G = v->globalScale, radius = mv->state.radius * mv->state.scale;
  const float halfHigh = 0.5f * (v->aspect < 1 ? initScale : initScale * v->aspect);
  const float halfWide = 0.5f * (v->aspect < 1 ? initScale / v->aspect : initScale);
  float low = -0.95f * halfHigh, high = 0.95f * halfHigh, left = -0.95f * halfWide, right = 0.95f * halfWide;
  bool beside = false;
  for (int i = 0; i < list->plotCount; ++i) {
    const plot::NPlot* p = list->plots[i];
    if (isSpectrum(p)) {
      low = std::max(low, plot::kSpectrumTop + 0.3f);
      continue;
    }
    double l = 0, r = 0, b = 0, t = 0;
    // A plot moved to the left part leaves the molecule where it is.
    if (!plot::PlotFrameInView(p, &l, &r, &b, &t) || l - kPlotLabelRoom <= left) continue;
    right = std::min(right, static_cast<float>(l - kPlotLabelRoom));
    beside = true;
  }
  if (!(high > low) || !(right > left)) return;
  const float x = G * (v->globalTransX + mv->state.trans[0]), y = G * (v->globalTransY + mv->state.trans[1]);
  if (y - G * radius >= low && y + G * radius <= high && x - G * radius >= left && x + G * radius <= right) return;
  const float room = 0.5f * std::min(high - low, right - left), scale = std::min(G, room / radius);
  v->globalScale = scale;
  v->globalTransY = 0.5f * (high + low) / scale - mv->state.trans[1];
  if (beside) v->globalTransX = 0.5f * (left + right) / scale - mv->state.trans[0];
  setNearAndFar(nullptr, v);
}

}  // namespace qv::shell
