// What the model shows of the application, read as the model reads it (for the window tests).
#include "qv/molecule/lists.h"

namespace guitest {

qv::molecule::MoleculeRecord* modelCurrentMolecule() {
  qv::molecule::MoleculeViewRecord* v = qv::molecule::GetCurrentMoleculeView();
  return v ? v->molecule : nullptr;
}

}  // namespace guitest
