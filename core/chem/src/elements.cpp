// Element symbols, names and built-in van der Waals radii by atomic number.
#include "qv/chem/elements.h"

#include <cctype>
#include <cstring>

namespace qv::chem {

// The short table of weights the program has always used (Ra as 226.0).
const double elementWeights[89] = {
    0.0,     1.008,   4.003,   6.939,   9.012,   10.811,  12.011,  14.007,  15.999,  18.998,
    20.183,  22.99,   24.312,  26.982,  28.086,  30.974,  32.064,  35.453,  39.948,  39.102,
    40.08,   44.956,  47.9,    50.942,  51.996,  54.938,  55.847,  58.933,  58.71,   63.54,
    65.37,   69.72,   72.59,   74.922,  78.96,   79.909,  83.8,    85.47,   87.62,   88.905,
    91.22,   92.906,  95.94,   99.0,    101.07,  102.91,  106.4,   107.87,  112.4,   114.82,
    118.69,  121.75,  127.6,   126.9,   131.3,   132.9,   137.3,   138.9,   140.1,   140.9,
    144.2,   145.0,   150.4,   152.0,   157.3,   158.9,   162.5,   164.9,   167.3,   168.9,
    173.0,   175.0,   178.5,   180.9,   183.9,   186.2,   190.2,   192.2,   195.1,   197.0,
    200.6,   204.4,   207.2,   209.0,   209.0,   210.0,   222.0,   223.0,   226.0};

// English names; they are the keys of the radii preferences.
const char elementNames[104][20] = {
    "Dummy", "Hydrogen", "Helium", "Lithium", "Beryllium", "Boron",
    "Carbon", "Nitrogen", "Oxygen", "Fluorine", "Neon", "Sodium",
    "Magnesium", "Aluminum", "Silicon", "Phosphorus", "Sulfur", "Chlorine",
    "Argon", "Potassium", "Calcium", "Scandium", "Titanium", "Vanadium",
    "Chromium", "Manganese", "Iron", "Cobalt", "Nickel", "Copper",
    "Zinc", "Gallium", "Germanium", "Arsenic", "Selenium", "Bromine",
    "Krypton", "Rubidium", "Strontium", "Yttrium", "Zirconium", "Niobium",
    "Molybdenum", "Technetium", "Ruthenium", "Rhodium", "Palladium", "Silver",
    "Cadmium", "Indium", "Tin", "Antimony", "Tellurium", "Iodine",
    "Xenon", "Cesium", "Barium", "Lanthanum", "Cerium", "Praseodymium",
    "Neodymium", "Promethium", "Samarium", "Europium", "Gadolinium", "Terbium",
    "Dysprosium", "Holmium", "Erbium", "Thulium", "Ytterbium", "Lutetium",
    "Hafnium", "Tantalum", "Tungsten", "Rhenium", "Osmium", "Iridium",
    "Platinum", "Gold", "Mercury", "Thallium", "Lead", "Bismuth",
    "Polonium", "Astatine", "Radon", "Francium", "Radium", "Actinium",
    "Thorium", "Protactinium", "Uranium", "Neptunium", "Plutonium", "Americium",
    "Curium", "Berkelium", "Californium", "Einsteinium", "Fermium", "Mendelevium",
    "Nobelium", "Lawrencium",
};

// Null is answered here because a string_view must not be built from a null pointer. The lookup is
// a linear scan from Z = 1 that compares lengths before letters: "cl" gives 17, "C" gives 6 and
// not 17, and "Du" gives 0 since entry 0 is not scanned.
int atomName2Num(const char* symbol) { return symbol == nullptr ? 0 : atomNumberOfSymbol(symbol); }

const char* getAtomLabel(int Z, char* buffer) {
  // The symbol table runs to 114, further than elementNames, which ends at 103; a Z accepted here
  // is therefore not automatically a valid index there.
  if (Z < 0 || Z > 114) return nullptr;
  // Without a buffer the caller gets the constant table's own text, which lives as long as the
  // program and must not be written to or freed.
  if (buffer == nullptr) return elementSymbols[Z];
  // The buffer needs room for four characters, as "ABC" for 113 takes three and the terminator. Z
  // = 112 copies an empty string, which is a different answer from null.
  std::strcpy(buffer, elementSymbols[Z]);
  return buffer;
}

}  // namespace qv::chem
