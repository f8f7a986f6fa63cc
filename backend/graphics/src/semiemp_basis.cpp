#include "semiemp_basis.h"

namespace qv::graphics {

int buildSemiEmpiricalBasis(GraphMolecule& m, const std::string& method) {
  m.waveFunctionRefusal = "Wave-function graphics of " + method + " wave functions are not available";
  return 0;
}

}  // namespace qv::graphics
