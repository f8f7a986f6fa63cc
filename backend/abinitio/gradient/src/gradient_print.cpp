// The gradient table of a gradient job.
#include <cstdio>

#include "qv/fortio/fortio.h"
#include "qv/gradient/hf_gradient.h"

namespace qv::gradient {

namespace {

// Element symbols 1 to 86.
constexpr const char* kSymbols[86] = {
    "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne", "Na", "Mg", "Al", "Si", "P ",
    "S ", "Cl", "Ar", "K ", "Ca", "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W ", "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn"};

}  // namespace

// Writes the table to unit 6, one record per atom under a fixed heading. gradXyz holds x, y, z of
// each atom in turn, in the order of atomZ, so both arrays must cover natom atoms; with natom 0
// only the heading appears.
void gradprt(std::int32_t natom, const std::int32_t* atomZ, const double* gradXyz) {
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "                  Cartesian gradient (a.u.)");
  fortio::writeRecord(6, "    Atom         X            Y            Z     ");
  fortio::writeRecord(6, "    ----   ------------ ------------ ------------");
  fortio::writeRecord(6, "");
  for (std::int32_t a = 0; a < natom; ++a) {
    const std::int32_t z = atomZ[a];
    // An atomic number the table does not hold prints as "??" rather than reading past it.
    const char* sym = (z >= 1 && z <= 86) ? kSymbols[z - 1] : "??";
    const double* g = gradXyz + 3 * a;
    char line[96];
    // Atoms are numbered from 1 here. A 10.7f field just holds a sign, one digit and seven
    // decimals, as in -1.2345678; a larger value widens its field and shifts the rest of the row,
    // and snprintf cuts the text at the buffer's end.
    std::snprintf(line, sizeof line, "    %2.2s%3d   %10.7f   %10.7f   %10.7f", sym, a + 1, g[0], g[1], g[2]);
    fortio::writeRecord(6, line);
  }
}

}  // namespace qv::gradient
