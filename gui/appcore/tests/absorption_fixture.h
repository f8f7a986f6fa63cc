// A molecule with frequency, label, intensity and UV/visible records for the spectra tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/formats/molset.h"

namespace qv::appcore::testing {

inline void declareValues(molecule::MoleculeRecord* m, const char* name, const std::vector<double>& v) {
  auto* a = static_cast<double*>(std::malloc(v.size() * sizeof(double)));
  std::memcpy(a, v.data(), v.size() * sizeof(double));
  propDeclareValue(documents::molProps(m), name, static_cast<int>(v.size()), 1, a);
}
inline void declareStrings(molecule::MoleculeRecord* m, const char* name, const std::vector<std::string>& v) {
  auto** a = static_cast<char**>(std::malloc(v.size() * sizeof(char*)));
  for (size_t i = 0; i < v.size(); ++i) a[i] = strdup(v[i].c_str());
  propDeclareString(documents::molProps(m), name, static_cast<int>(v.size()), 1, a);
}

// Water-like: three modes, one imaginary (a hand-made archive, not a computed one).
inline molecule::MoleculeRecord* vibratingMolecule(formats::MolList& list, bool intensities = true) {
  documents::InstallPropertyReleaseHooks();
  molecule::MoleculeRecord* m = list.Add();
  m->vibrationModeCount = 3;
  m->vibrationMode = -1;
  declareValues(m, "FREQ_VAL", {-123.456, 1650.0, 3700.004});
  declareStrings(m, "FREQ_LAB", {"a1", "B2", "A1"});
  if (intensities) declareValues(m, "IR_INTENS", {0.5, 70.125, 2.0});
  return m;
}

}  // namespace qv::appcore::testing
