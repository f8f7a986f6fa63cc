// The mechanics library's property query: a formula evaluated for a mechanics molecule.
#pragma once

#include "qv/mm/mm_molecule.h"

namespace qv::formula {

// Labels are the molecule's NUL-ended rows, coordinates are in angstrom and the dictionary is
// the molecule's own (the back end's when it has none). thirdText plays no part.
int getMmProp(mm::MmMolecule* molecule, const char* formula, char* resultText, const char* thirdText,
              double* value);

}  // namespace qv::formula
