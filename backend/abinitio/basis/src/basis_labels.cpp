// Basis-function labels and the orbital printout.
#include "qv/basis/basis_labels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "qv/basis/basis_print.h"
#include "qv/chem/elements.h"
#include "qv/fortio/fortio.h"

using qv::chem::ShellRecord;
using qv::chem::elementSymbols;
using qv::chem::shellFunctionCount;

namespace qv::basis {

namespace {
// Indexed by shell type, reduced flag and function number, in the order the functions have within
// a shell. Unfilled places are null pointers, so only as many entries may be read as the shell has
// functions.
const char* const kLabels[3][2][6] = {
    {{" S"}, {" S"}},
    {{" S", " PX", " PY", " PZ"}, {" PX", " PY", " PZ"}},
    {{" DXX", " DYY", " DZZ", " DXY", " DXZ", " DYZ"}, {" DZ**2", " DXX-YY", " DXY", " DXZ", " DYZ"}},
};
}  // namespace

void basprt(std::int32_t nshell, const ShellRecord* shells, const std::int32_t* atomicNumbers, BasisLabel* labels) {
  std::int32_t k = 0;
  for (std::int32_t is = 0; is < nshell; ++is) {
    const ShellRecord& s = shells[is];
    const std::int32_t z = atomicNumbers[s.atom - 1];
    char sym[3] = {' ', ' ', '\0'};
    // An atomic number outside the symbol table leaves the two symbol columns blank.
    if (z >= 1 && z <= 86) {
      const char* e = elementSymbols[z];
      sym[0] = e[0];
      if (e[1] != '\0') sym[1] = e[1];
    }
    char num[8];
    std::snprintf(num, sizeof num, "%3d", s.atom);
    const int flag = s.reduced != 0 ? 1 : 0;
    // Types above D share the D row, which keeps the index inside the table.
    const int type = s.type < 3 ? s.type : 2;
    const std::int32_t nf = shellFunctionCount(s);
    for (std::int32_t f = 0; f < nf && f < 6; ++f) {
      BasisLabel& l = labels[k++];
      l.fill(' ');
      l[0] = sym[0];
      l[1] = sym[1];
      std::memcpy(&l[2], num, 3);  // a wider number is cut to its first three characters
      const char* fl = kLabels[type][flag][f];
      // Copied without the terminator. The longest text, " DXX-YY", has 7 characters and exactly
      // fills columns 5 to 11 of the label.
      std::memcpy(&l[5], fl, std::strlen(fl));
    }
  }
}

void moprt(std::int32_t n, const double* energies, const double* coefficients, const BasisLabel* labels,
           const SymmetryLabel* symmetry) {
  // Seven orbitals print as two blocks, 1 to 5 and 6 to 7.
  for (std::int32_t first = 1; first <= n; first += 5) {
    const std::int32_t last = std::min(n, first + 4);
    std::string l = "  MO:" + std::string(13, ' ');
    // Four blanks, three characters and four blanks make 11 columns, the same width as the blank
    // plus ten-column number printed for each orbital below.
    for (std::int32_t k = first; k <= last; ++k) l += "    " + fortio::fmtI(k, 3) + "    ";
    basis::printLine("");
    basis::printLine(l);
    l = "  Eigenvalues:   ";
    for (std::int32_t k = first; k <= last; ++k) l += " " + fortio::fmtF(energies[k - 1], 10, 5);
    basis::printLine("");
    basis::printLine(l);
    basis::printLine(" ");
    l = std::string(19, ' ');
    for (std::int32_t k = first; k <= last; ++k) l += "    " + std::string(symmetry[k - 1].data(), 3) + "    ";
    basis::printLine(l);
    for (std::int32_t i = 1; i <= n; ++i) {
      // This row prefix is 17 characters wide, as is the "Eigenvalues" heading, so energies stand
      // above their coefficients. The matrix is stored by columns, and its offset is formed in 64
      // bits because (k - 1) * n can pass the 32-bit range.
      l = " " + fortio::fmtI(i, 3) + " " + std::string(labels[i - 1].data(), 12);
      for (std::int32_t k = first; k <= last; ++k)
        l += " " + fortio::fmtF(coefficients[(i - 1) + static_cast<std::int64_t>(k - 1) * n], 10, 5);
      basis::printLine(l);
    }
  }
}

}  // namespace qv::basis
