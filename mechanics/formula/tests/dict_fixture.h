// Synthetic property dictionaries for formula tests.
#pragma once

#include <string>
#include <vector>

#include "qv/formula/formula.h"
#include "qv/io/prop_dict.h"

namespace qv::formula_test {

// Dictionary builder whose setters add to head and return the object, so calls chain. atoms points
// at this object's own head, so an instance has to stay where it was built while formulas read it.
struct FormulaDict {
  io::PropDict head;
  formula::FormulaAtoms atoms;  // no atoms, this dictionary
  FormulaDict() { atoms.properties = &head; }
  FormulaDict& number(const char* name, double v) {
    io::addPropertyTo(name, 1, 1, 1, &v, nullptr, &head);
    return *this;
  }
  FormulaDict& text(const char* name, const char* v) {
    io::addPropertyTo(name, 1, 1, 6, nullptr, v, &head);
    return *this;
  }
  // The row count is the value count divided by columns: eight values in one column become 8 by 1.
  FormulaDict& rows(const char* name, std::int32_t columns, const std::vector<double>& v) {
    io::addPropertyTo(name, static_cast<std::int32_t>(v.size()) / columns, columns, 4, v.data(), nullptr,
                      &head);
    return *this;
  }
};

}  // namespace qv::formula_test
