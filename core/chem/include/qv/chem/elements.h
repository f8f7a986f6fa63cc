// Element symbols and atomic numbers, element names, atomic weights, van der Waals radii with the
// user's overrides (preference domain com.orvanta.VdwRadii, keyed by element name).
#pragma once

#include <cstdint>

namespace qv::chem {

// By atomic number 0..114: "Du", H .. Rg, "" (112), "ABC" (113), "J" (114).
extern const char elementSymbols[115][4];
// By atomic number 0..103: "Dummy", "Hydrogen" .. "Lawrencium".
extern const char elementNames[104][20];
// Atomic weights by atomic number 0..88 (0 for Z = 0), as the composer's weight limit and the
// molecular descriptors were set with.
extern const double elementWeights[89];

// 1 or 2 letters, any case: 1..104 and "Ha" for 105; 0 for anything else ("Du" included).
int atomName2Num(const char* symbol);
// Symbol of Z (0..114), copied into buffer when given, else the table's own text; null otherwise.
const char* getAtomLabel(int Z, char* buffer);
// Radius of Z (0..103) in Angstrom: 0 for the user's value, 1 for the built-in one; -1 and the
// radius untouched for any other Z.
int getVdwRadius(int Z, double* radius);
void getVdwRadii(double* radii, const std::int32_t* n);
// The built-in radius of Z (0..103), whatever the user set; 0 for any other Z.
double builtinVdwRadius(int Z);

}  // namespace qv::chem
