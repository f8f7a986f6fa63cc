// The surface palette in the application: opened by the Surfaces command, following the current
// molecule, redrawing the views of the molecules whose surfaces it changed.
#pragma once

namespace qv::documents {
struct MolDoc;
}
namespace qv::spreadsheet {
struct PropPaletteHooks;
}

namespace qv::shell {

int ShowSurfacePalette();
void SurfacePaletteFollowCurrent();
// The palette's rows again after the entities' statuses changed (an edit, an undo).
void SurfacePaletteReload();
// The property palette's surface pane, built into its group.
void InstallSurfacePropPane(spreadsheet::PropPaletteHooks& hooks);
// After a click (window point h, v from the top): the value of the picked slice or mapped surface
// under it, shown in the surface pane with the viewer's pointer; any other pick clears it.
void SurfacePickEvaluate(int h, int v);
// The view's surfaces after the document's entities changed (shown, hidden, read again).
void RefreshSurfaceView(documents::MolDoc* doc);

}  // namespace qv::shell
