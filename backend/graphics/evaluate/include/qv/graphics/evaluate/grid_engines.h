// The evaluators as the graphics back end's request executor calls them: one operand (`term`,
// 0-based) of a request evaluated on the points of an object (a grid, whose points are made when
// missing, or a point set). Statuses 0, 2 (memory, points), 3 (no usable wave function or
// matrix); messages are printed first. registerEvaluators fills the hooks of the engine table.
#pragma once

#include "qv/graphics/engines.h"

namespace qv::graphics::evaluate {

int gridDensity(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target, bool fdensity);
int gridDensityGradient(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target,
                        const DensityMatrix* density);
int gridMO(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target);
int gridMOGradient(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target, GraphObject* second,
                   int component, int variant);
int gridLocalIP(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target);
int vdwSurfaceGrid(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target);
int vdwSurfaceMarbles(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target);
// The surface the marching cubes made of the request's van der Waals grid, onto its spheres.
int vdwSurfaceRefine(GraphicsRun& run, GraphRequest& request, int term, GraphObject& surface);

// Fills the density, orbital, gradient, local ionization and surface-function hooks (and the
// table of exponentials, once).
void registerEvaluators(Engines& engines);

// Forgets the cached total density (a new run).
void clearDensityCache();

}  // namespace qv::graphics::evaluate
