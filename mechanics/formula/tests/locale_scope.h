// Runs a test body under a named process locale and puts the old one back.
#pragma once

#include <clocale>
#include <string>

#include <gtest/gtest.h>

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

}  // namespace qv::formula_test
