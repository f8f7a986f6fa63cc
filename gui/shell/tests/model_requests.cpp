// What the model asks of the application, called as the model calls it (for the window tests).
#include "qv/molecule/lists.h"

namespace guitest {

int modelStartMinimize(qv::molecule::MoleculeRecord* m) { return qv::molecule::appHost().startMinimize(m); }
void modelWaitForMinimizer() { qv::molecule::appHost().waitForMinimizer(); }
qv::molecule::MoleculeRecord* modelCurrentMolecule() {
  qv::molecule::MoleculeViewRecord* v = qv::molecule::GetCurrentMoleculeView();
  return v ? v->molecule : nullptr;
}

}  // namespace guitest
