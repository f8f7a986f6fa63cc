/*
 * Evaluates a formula for a mechanics molecule by describing its arrays in a FormulaAtoms view on
 * the stack and handing that view to BDformulaParse2.
 */
#include "qv/formula/mm_prop.h"

#include <algorithm>

#include "qv/formula/formula.h"

using qv::mm::MmMolecule;

namespace qv::formula {

int getMmProp(MmMolecule* molecule, const char* formula, char* resultText, const char* thirdText,
              double* value) {
  if (molecule == nullptr) return BDformulaParse2(formula, resultText, thirdText, value, nullptr);
  FormulaAtoms atoms;
  // Never more atoms than the arrays hold.
  std::size_t count = molecule->atomCount > 0 ? static_cast<std::size_t>(molecule->atomCount) : 0;
  // Each atom takes three coordinates: a claimed count of 60 with 18 coordinates becomes 6, and
  // the label rows may lower it again.
  count = std::min(count, molecule->coords.size() / 3);
  if (molecule->labelWidth > 0)
    count = std::min(count, molecule->labels.size() / static_cast<std::size_t>(molecule->labelWidth));
  else
    count = 0;
  atoms.count = static_cast<std::int32_t>(count);
  // Borrowed pointers: the molecule's arrays must stay in place until the parser returns.
  atoms.coordinates = molecule->coords.empty() ? nullptr : molecule->coords.data();
  atoms.unit = CoordUnit::Angstrom;
  atoms.labels = molecule->labels.empty() ? nullptr : molecule->labels.data();
  atoms.labelWidth = molecule->labelWidth;
  atoms.layout = LabelLayout::NulTerminated;
  atoms.properties = molecule->propDict;
  return BDformulaParse2(formula, resultText, thirdText, value, &atoms);
}

}  // namespace qv::formula
