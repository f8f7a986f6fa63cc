// The viewer side of a molecule's surfaces: one viewer surface for each shown entity, drawing
// the surface record's own arrays (no copy of a mesh).
#pragma once

#include "qv/surfaces/entities.h"
#include "qv/viewer/glx.h"

namespace qv::viewer {

// Rebuilds the view's surfaces from the entities that are shown, and its enclosing sphere. The
// records must outlive the view's surfaces (call again after any change to the set).
// Slices shown become the view's slices, coloured from their records and sampled again after
// each move.
void showSurfaces(ViewedMolecule* mv, surfaces::SurfaceSet& set);

// The ray under window point (x, y; pixels, y from the top) in the slice's own coordinates: its
// near and far points. False for a singular transform.
bool sliceRay(const ViewerGLX* view, const ViewedMolecule* mv, const ViewerSlice* slice, double x, double y,
              float nearPoint[3], float farPoint[3]);

// The same in the molecule's coordinates, and under any model-view matrix.
bool moleculeRay(const ViewerGLX* view, const ViewedMolecule* mv, double x, double y, float nearPoint[3],
                 float farPoint[3]);
bool windowRay(const ViewerGLX* view, const float modelView[16], double x, double y, float nearPoint[3],
               float farPoint[3]);

// The value of a slice under a click: the picked triangle met by the click's ray.
struct SliceEvaluation {
  surfaces::Entity* entity = nullptr;
  float value = 0;
  float point[3] = {0, 0, 0}, normalPoint[3] = {0, 0, 0};  // slice coordinates
};
// Evaluates the slice of pick (a slice pick at window point x, y) and sets the view's evaluation
// point. False, and the point left alone, for another pick, a slice without its record or entity,
// the outline, or a ray along the triangle.
bool evaluateSliceClick(ViewerGLX* view, const PickResult& pick, double x, double y,
                        const surfaces::SurfaceSet& set, SliceEvaluation& out);

}  // namespace qv::viewer
