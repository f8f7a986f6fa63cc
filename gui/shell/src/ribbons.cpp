// Residue ribbons of the main view.
#include "qv/shell/ribbons.h"

#include "qv/display/model_display.h"
#include "qv/shell/app.h"
#include "qv/shell/scene.h"
#include "qv/shell/windows.h"
#include "qv/molecule/lists.h"
#include "qv/shell/app.h"
#include "qv/shell/scene.h"
#include "qv/shell/windows.h"
#include "qv/viewer/glx.h"
#include "qv/viewer/widget.h"

using qv::molecule::MoleculeRecord;
using qv::viewer::RecalcBoundingSphere;

namespace qv::shell {

bool MoleculeShowsRibbons(const MoleculeRecord* m) { return display::showsRibbons(m); }

// Copies each molecule's ribbon state into its view, so it has to run again after that state
// changes.
void SyncViewRibbons() {
  MainWindow* w = app().mainWindow;
  if (!w) return;
  auto* v = w->view()->view();
  if (!v || !v->molecules) return;
  for (auto& mv : v->molecules->views) {
    const int on = MoleculeShowsRibbons(mv->molecule) ? 1 : 0;
    // Views already in step keep their bounds and are not marked again.
    if (mv->ribbons != on) {
      mv->ribbons = on;
      mv->needsProcedures = 1;
      // The bounds take the ribbon's atoms by their radii.
      RecalcBoundingSphere(mv.get());
    }
  }
  // Reached even when no flag changed; Qt merges repeated update calls into one paint.
  w->view()->update();
}

}  // namespace qv::shell
