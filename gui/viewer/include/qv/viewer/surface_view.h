// The viewer side of a molecule's surfaces: one viewer surface for each shown entity, drawing
// the surface record's own arrays (no copy of a mesh).
#pragma once

#include "qv/surfaces/entities.h"
#include "qv/viewer/glx.h"

namespace qv::viewer {

// Rebuilds the view's surfaces from the entities that are shown, and its enclosing sphere. The
// records must outlive the view's surfaces (call again after any change to the set).
void showSurfaces(ViewedMolecule* mv, surfaces::SurfaceSet& set);

}  // namespace qv::viewer
