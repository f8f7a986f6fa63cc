// Lets freeMmMolecule release what this library hangs on a molecule.
#pragma once

namespace qv::align {
void armAlignRelease();
}
