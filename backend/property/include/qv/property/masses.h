// Atomic masses of the properties back end: a built-in default per element and isotope records,
// replaced by the MASS parameter file the first time masses are asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::property {

struct IsotopeRecord {
  std::int32_t element = 0;
  std::int32_t massNumber = 0;
  double mass = 0.0;
};

// The tables (process-wide once loaded; not reentrant while loading).
struct MassTables {
  std::vector<double> defaults;             // 122 entries by atomic number
  std::vector<IsotopeRecord> records;       // closed by element 999
  std::vector<std::int32_t> firstRecord;    // 122 entries, 1-based, 0 until a file is read
};

// The built-in tables.
MassTables builtinMasses();
// Replaces the tables from a MASS file at path; false (tables kept) when it does not open.
bool readmassfile(const std::string& path, MassTables& tables);
// The record of an element's isotope of that mass number (0: the average), or null.
const IsotopeRecord* findIsotope(const MassTables& tables, std::int32_t z, std::int32_t massNumber);
// Masses per atom (isotope 0: the default mass; AVGMASS: the record of mass number 0 when present).
void atommasses(const MassTables& tables, std::int32_t natoms, const std::int32_t* z, const std::int32_t* isotopes,
                double* masses, std::int32_t avgMass);
// The tables of the run: built in, then the MASS file of the installation, loaded on first use.
const MassTables& runMassTables();

}  // namespace qv::property
