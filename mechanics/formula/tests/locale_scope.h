// Runs a test body under a named process locale and puts the old one back.
#pragma once

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "qv/formula/formula.h"

namespace qv::formula_test {

class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

// The locales the formula tables run under: the C locale and a comma-decimal one.
inline const char* const kFormulaLocales[] = {"C", "de_DE.UTF-8"};

// One row of a formula table: the formula, the result text and the status code.
struct FormulaCase {
  const char* formula;
  const char* text;
  int code;
};

// Every row in both builds: its text and code, and no value where the formula fails.
template <std::size_t N>
void expectFormulaTable(const FormulaCase (&cases)[N]) {
  for (formula::FormulaVariant variant :
       {formula::FormulaVariant::Mechanics, formula::FormulaVariant::Application}) {
    for (const FormulaCase& c : cases) {
      const formula::FormulaResult r = evaluateFormula(c.formula, nullptr, variant);
      EXPECT_EQ(r.code, c.code) << c.formula;
      EXPECT_EQ(r.text, c.text) << c.formula;
      if (c.code != 0) {
        EXPECT_EQ(r.value, 0.0) << c.formula;
      }
    }
  }
}

}  // namespace qv::formula_test
