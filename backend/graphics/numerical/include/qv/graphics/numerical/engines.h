// The numerical-basis hooks of the graphics back end: set-up once per run from the basis file
// under QUOR_DFT, and density, density gradient, orbital and orbital gradient for molecules whose
// archive names a numerical basis. Other molecules go to the hooks installed before.
#pragma once

#include "qv/graphics/engines.h"
#include "qv/graphics/numerical/basis.h"

namespace qv::graphics::numerical {

// The molecule's numerical basis, set up on first use; null when set-up failed (its message was
// printed then, and the failure stays for the run).
const NumericalBasis* numericalBasisOf(GraphMolecule& molecule);

// Wraps the evaluation hooks already in `engines` and sets the set-up hook.
void installNumericalEngines(Engines& engines);

}  // namespace qv::graphics::numerical
