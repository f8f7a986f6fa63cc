// The valence basis of a semi-empirical wave function, which its archive does not list.
#pragma once

#include <string>

#include "qv/graphics/molecule.h"

namespace qv::graphics {

// Builds shells, exponents and contractions (s, x, y, z, then pure d) of every atom for the
// method word; a method without shipped Slater exponents leaves the molecule without shells and
// with its wave-function requests refused. 0, or 1 when the functions do not match basisCount.
int buildSemiEmpiricalBasis(GraphMolecule& m, const std::string& method);

}  // namespace qv::graphics
