// The model molecules of the main view, made from the stand-in list.
#include "qv/fe/scene.h"

#include <algorithm>
#include <cstdio>

#include "qv/fe/app.h"
#include "qv/formats/molset.h"
#include "qv/formats/xyz.h"

namespace qv::inline fe {

namespace {

void describe(std::string& out, const StandInMolecule& m) {
  char buf[96];
  out += m.name;
  out += '\n';
  for (const StandInAtom& a : m.atoms) {
    std::snprintf(buf, sizeof buf, "%d %.17g %.17g %.17g\n", a.Z, a.x, a.y, a.z);
    out += buf;
  }
}

_Molecule* buildModel(MolList& list, const StandInMolecule& src) {
  _Molecule* m = list.Add();
  if (!m) return nullptr;
  SetMoleculeName(m, src.name.c_str());
  for (const StandInAtom& a : src.atoms)
    if (a.Z >= 1 && a.Z <= 103) insertAtom(m, nullptr, a.Z, 0, 0, a.x, a.y, a.z);
  CompleteFromGeometry(m);
  m->mainStructure->display.model = kStyleBallSpoke;
  return m;
}

}  // namespace

std::string sceneKey(const ListEntry* e) {
  if (!e || e->list.molecules.empty()) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%p %d %d\n", static_cast<const void*>(e), e->list.current, e->list.multiple ? 1 : 0);
  std::string key = buf;
  if (e->list.multiple)
    for (const StandInMolecule& m : e->list.molecules) describe(key, m);
  else if (e->list.current >= 0 && e->list.current < static_cast<int>(e->list.molecules.size()))
    describe(key, e->list.molecules[static_cast<size_t>(e->list.current)]);
  return key;
}

ViewScene::ViewScene(ViewerWidget* view) : view_(view) {}

ViewScene::~ViewScene() { clear(); }

void ViewScene::forget(const ListEntry* entry) {
  ForgetBuilderUndo(entry);
  for (auto it = kept_.begin(); it != kept_.end();) it = it->first.first == entry ? kept_.erase(it) : std::next(it);
  if (entry == entry_) {
    clear();
    entry_ = nullptr;
  }
}

void ViewScene::adopt() { key_ = sceneKey(app().current); }

void ViewScene::clear() {
  if (!shown_.empty()) ForgetBuilderPicks();
  for (const auto& [index, m] : shown_) {
    StopMinimizerOf(m);
    kept_[{entry_, index}] = m->mainStructure->display;
  }
  shown_.clear();
  _glx* v = view_->view();
  clearPickStack(v);
  KillAnts(v);
  if (v->molecules) v->molecules->views.clear();
  v->curView = nullptr;
  current_ = nullptr;
  models_.reset();
  key_.clear();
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
  models_ = std::make_unique<MolList>();
  entry_ = e;
  _glx* v = view_->view();
  const int n = static_cast<int>(e->list.molecules.size());
  for (int i = 0; i < n; ++i) {
    if (!e->list.multiple && i != e->list.current) continue;
    _Molecule* m = buildModel(*models_, e->list.molecules[static_cast<size_t>(i)]);
    if (!m) continue;
    auto kept = kept_.find({e, i});
    if (kept != kept_.end()) m->mainStructure->display = kept->second;
    shown_.emplace_back(i, m);
    _MoleculeView* mv = addMoleculeView(v, m);
    if (i == e->list.current) {
      current_ = m;
      v->curView = mv;
    }
  }
  fit();
  return true;
}

void ViewScene::fit() {
  _glx* v = view_->view();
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
  view_->update();
}

}  // namespace qv::inline fe
