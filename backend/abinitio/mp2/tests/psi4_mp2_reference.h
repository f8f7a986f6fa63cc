// The psi4 MP2 energies both routes are checked against, and their names as test cases.
#pragma once

#include <cctype>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace qv::mp2_test {

// Holds the table of reference energies that parameterised tests run over, one row per case; the
// tests take emp2 - ehf as the correlation energy to match.
struct Reference {
  const char* molecule;
  const char* basis;
  int charge, mult;
  bool frozenCore;
  double ehf, emp2;
};

inline const Reference kPsi4[] = {
#include "psi4_mp2_energies.inc"
};

inline double hfTolerance(const Reference&) { return 1e-8; }

inline void PrintTo(const Reference& c, std::ostream* os) {
  *os << c.molecule << " " << c.basis << " " << c.charge << " " << c.mult << (c.frozenCore ? " FC" : " FU");
}

inline std::string caseName(const ::testing::TestParamInfo<Reference>& info) {
  std::string name = std::string(info.param.molecule) + "_" + info.param.basis + (info.param.frozenCore ? "_FC" : "_FU");
  // googletest takes only alphanumerics and underscores here, so water_6-31G*_FC becomes
  // water_6_31G__FC. Names must stay distinct.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

}  // namespace qv::mp2_test
