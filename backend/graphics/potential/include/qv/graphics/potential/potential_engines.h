// The potential hooks of the graphics back end: the potential family and the potential gradient
// of a request operand on the points of a graphical object, and the installer that the program's
// main calls on its hook table.
#pragma once

#include "qv/graphics/engines.h"

namespace qv::graphics::potential {

// Fills target.values with the operand's potential in kcal/mol (grids get their points first).
// Status 0; 1 charge set unavailable; 2 memory; 3 data missing or unusable.
int gridElpot(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target);
// Unit vectors into the normal arrays and the signed gradient size into the values.
int gridElpotGradient(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target,
                      const DensityMatrix* density, int variant);

// Sets engines.gridElpot and engines.gridElpotGradient.
void installPotentialEngines(Engines& engines);

}  // namespace qv::graphics::potential
