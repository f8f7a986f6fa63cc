// Residue ribbons of the main view.
#include "qv/fe/ribbons.h"

#include "qv/fe/app.h"
#include "qv/fe/scene.h"
#include "qv/fe/windows.h"
#include "qv/model/lists.h"
#include "qv/viewer/glx.h"
#include "qv/viewer/widget.h"

namespace qv::inline fe {

bool MoleculeShowsRibbons(const _Molecule* m) {
  if (!m) return false;
  for (int i = 0; i < m->residueCount; ++i)
    if (m->residues[i] && (m->residues[i]->ribbonDisplay & 0xFFFFu)) return true;
  return false;
}

namespace {

void setRibbons(_Molecule* m, unsigned style, bool on) {
  for (int i = 0; i < m->residueCount; ++i) {
    _resRec* r = m->residues[i];
    if (!r) continue;
    const unsigned high = style ? (style & 0xFFFFu) : (r->ribbonDisplay >> 16);
    r->ribbonDisplay = (high << 16) | (on ? 1u : 0u);
  }
}

}  // namespace

void ChangeListRibbons(_MoleculeList* list, _Molecule* current, unsigned style, bool on) {
  ListEntry* e = nullptr;
  for (const auto& x : app().lists)
    if (x->list.record() == list) e = x.get();
  if (!e) return;
  const bool global = list->globalFlags & kListGlobalModel;
  for (int i = 0; i < e->list.count(); ++i) {
    _Molecule* m = e->list.molecule(i);
    if (!m || (!global && m != current)) continue;
    setRibbons(m, style, on);
    e->list.markChanged(i);
  }
  SyncViewRibbons();
}

int RibbonsCommand() {
  ListEntry* e = app().current;
  _Molecule* m = currentMolecule();
  if (!e || !m || !e->list.record()) return kErrNotHandled;
  ChangeListRibbons(e->list.record(), m, 0, !MoleculeShowsRibbons(m));
  if (app().mainWindow) app().mainWindow->refresh();
  return 0;
}

void SyncViewRibbons() {
  MainWindow* w = app().mainWindow;
  if (!w) return;
  auto* v = w->view()->view();
  if (!v || !v->molecules) return;
  for (auto& mv : v->molecules->views) {
    const int on = MoleculeShowsRibbons(mv->molecule) ? 1 : 0;
    if (mv->ribbons != on) {
      mv->ribbons = on;
      mv->needsProcedures = 1;
      // The bounds take the ribbon's atoms by their radii.
      RecalcBoundingSphere(mv.get());
    }
  }
  w->view()->update();
}

}  // namespace qv::inline fe
