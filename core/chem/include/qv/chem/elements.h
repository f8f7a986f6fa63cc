// Element symbols and atomic numbers, element names, atomic weights, van der Waals radii with the
// user's overrides (preference domain com.orvanta.VdwRadii, keyed by element name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::chem {

// By atomic number 0..114: "Du", H .. Rg, "" (112), "ABC" (113), "J" (114).
inline constexpr char elementSymbols[115][4] = {
    "Du", "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na",  "Mg", "Al", "Si", "P",  "S",
    "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni",  "Cu", "Zn", "Ga", "Ge", "As",
    "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",  "Pd", "Ag", "Cd", "In", "Sn",
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm",  "Eu", "Gd", "Tb", "Dy", "Ho",
    "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au",  "Hg", "Tl", "Pb", "Bi", "Po",
    "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm",  "Bk", "Cf", "Es", "Fm", "Md",
    "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "",   "ABC", "J",
};
// By atomic number 0..103: "Dummy", "Hydrogen" .. "Lawrencium".
extern const char elementNames[104][20];
// Atomic weights by atomic number 0..88 (0 for Z = 0), as the composer's weight limit and the
// molecular descriptors were set with.
extern const double elementWeights[89];

// 1 or 2 letters, any case: 1..104 and "Ha" for 105; 0 for anything else ("Du" included).
int atomName2Num(const char* symbol);
// The same for a symbol as a piece of text, also in constant expressions (the typers' built-in
// rule tables are read at compile time). Letters compare case-blind in ASCII.
constexpr int atomNumberOfSymbol(std::string_view symbol) {
  const std::size_t n = symbol.size();
  if (n < 1 || n > 2 || static_cast<unsigned char>(symbol[0]) <= '@') return 0;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto same = [&](char a, char b) { return lower(a) == lower(b); };
  for (int z = 1; z <= 104; ++z) {
    const std::string_view s = elementSymbols[z];
    if (s.size() == n && same(s[0], symbol[0]) && (n == 1 || same(s[1], symbol[1]))) return z;
  }
  if (n == 2 && same(symbol[0], 'H') && same(symbol[1], 'A')) return 105;
  return 0;
}
// Symbol of Z (0..114), copied into buffer when given, else the table's own text; null otherwise.
const char* getAtomLabel(int Z, char* buffer);
// Radius of Z (0..103) in Angstrom: 0 for the user's value, 1 for the built-in one; -1 and the
// radius untouched for any other Z.
int getVdwRadius(int Z, double* radius);
void getVdwRadii(double* radii, const std::int32_t* n);
// The built-in radius of Z (0..103), whatever the user set; 0 for any other Z.
double builtinVdwRadius(int Z);

}  // namespace qv::chem
