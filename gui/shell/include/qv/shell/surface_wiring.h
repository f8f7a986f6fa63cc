// The surface palette in the application: opened by the Surfaces command, following the current
// molecule, redrawing the views of the molecules whose surfaces it changed.
#pragma once

namespace qv::documents {
struct MolDoc;
}

namespace qv::shell {

int ShowSurfacePalette();
void SurfacePaletteFollowCurrent();
// The palette's rows again after the entities' statuses changed (an edit, an undo).
void SurfacePaletteReload();
// The view's surfaces after the document's entities changed (shown, hidden, read again).
void RefreshSurfaceView(documents::MolDoc* doc);

}  // namespace qv::shell
