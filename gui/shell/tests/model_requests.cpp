// What the model asks of the application, called as the model calls it (for the window tests).
#include "qv/molecule/lists.h"

namespace guitest {

int modelStartMinimize(qv::_Molecule* m) { return qv::model::appHost().startMinimize(m); }
void modelWaitForMinimizer() { qv::model::appHost().waitForMinimizer(); }
qv::_Molecule* modelCurrentMolecule() {
  qv::model::_MoleculeView* v = qv::model::GetCurrentMoleculeView();
  return v ? v->molecule : nullptr;
}

}  // namespace guitest
