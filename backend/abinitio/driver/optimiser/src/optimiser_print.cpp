// Coordinate, gradient and matrix tables of the optimisers and the SCF.
#include "qv/optimiser/optimiser_print.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "qv/chem/elements.h"
#include "qv/fortio/fortio.h"

using qv::chem::elementSymbols;

namespace qv::optimiser {

namespace fio = qv::fortio;

namespace {

// The coordinate tables name elements up to 105, the gradient table up to 86.
constexpr int kCoordSymbolsEnd = 105;
constexpr int kGradientSymbolsEnd = 86;
// printGeometry keeps the older bohr factor of the optimiser; geoprtn the one of the geometry layer.
constexpr double kGeoprtBohr = 0.5291769999368131;
// The two factors differ in the seventh printed decimal: 1 bohr prints as 0.5291770 from
// printGeometry and as 0.5291772 from geoprtn. Merging them would change the output.
constexpr double kGeoprtnBohr = 0.529177249;

// Two characters: a one-letter symbol is followed by a blank; "??" beyond the table's end.
std::string symbol2(int z, int tableEnd) {
  // Zero is handled before the table lookup, and so is 105, whose symbol here is fixed as "Ha"
  // whatever the table holds. The range test keeps negative and too large numbers from indexing
  // the table.
  if (z == 0) return "X ";
  if (z < 0 || z > tableEnd) return "??";
  if (z == 105) return "Ha";
  std::string s = elementSymbols[z];
  s.resize(2, ' ');
  return s;
}

void put(int channel, const char* text) { fio::writeRecord(channel, text); }

// Heading and scale of the coordinate tables.
bool atomicUnitsHeading(std::int32_t units, bool deckInBohr, double bohr, double& scale) {
  // Returns true for the a.u. heading. Units 0 prints the numbers unchanged under the Angstrom
  // heading; units 1 multiplies by the bohr factor unless the deck was in bohr, in which case the
  // numbers stay unscaled and are headed a.u. Any other value also prints unscaled as a.u.
  scale = 1.0;
  if (units == 0) return false;
  if (units == 1 && !deckInBohr) {
    scale = bohr;
    return false;
  }
  return true;
}

// A blank line, the three heading lines and a blank line.
void heading(int channel, const char* title, const char* columns, const char* rule) {
  for (const char* text : {"", title, columns, rule, ""}) put(channel, text);
}

// The index i counts from 1. An index outside the list gives eight blanks, and a longer label is
// cut to eight characters, so the columns stay aligned.
std::string label8(std::span<const std::string> labels, std::int32_t i) {
  std::string s = i >= 1 && static_cast<std::size_t>(i) <= labels.size() ? labels[i - 1] : std::string();
  s.resize(8, ' ');
  return s;
}

}  // namespace

void printGeometry(std::int32_t channel, std::int32_t units, bool deckInBohr, std::int32_t natoms,
                   const std::int32_t* atomicNumbers, const double* coords,
                   std::span<const std::string> labels, const std::int32_t* labelIndex,
                   const std::int32_t* freeFlags, std::int32_t partial) {
  double scale = 1.0;
  const bool au = atomicUnitsHeading(units, deckInBohr, kGeoprtBohr, scale);
  heading(channel,
          au ? "                        Cartesian Coordinates (a.u.)"
             : "                     Cartesian Coordinates (Angstroms)",
          "    Atom Label         X             Y             Z     ",
          "    -- --------  ------------- ------------- -------------");
  // Position in labelIndex, carried across atoms and separate from the atom number, because
  // entries of zero or less are skipped.
  std::int32_t next = 0;
  char line[160];
  for (std::int32_t i = 1; i <= natoms; ++i) {
    // freeFlags is read only when partial is 1; a zero flag then marks the atom with 'f'.
    const char mark = partial == 1 && freeFlags[i - 1] == 0 ? 'f' : ' ';
    // Each atom takes the next positive entry, so labelIndex must hold at least natoms of them or
    // the scan runs past its end. With entries 0, 2, 0, 1, atom 1 gets label 2 and atom 2 gets
    // label 1. The entry is consumed even when the label goes unprinted, which keeps later atoms
    // in step.
    std::int32_t t = 0;
    while (t <= 0) t = labelIndex[next++];
    const std::string sym = symbol2(atomicNumbers[i - 1], kCoordSymbolsEnd);
    const double* x = coords + 3 * (i - 1);
    // A blank label selects the form with the atom number in place of the label; both forms put
    // the coordinates in the same columns.
    const std::string own = label8(labels, i);
    if (own.find_first_not_of(' ') == std::string::npos)
      std::snprintf(line, sizeof line, "  %c %2s %3d        %11.7f   %11.7f   %11.7f", mark, sym.c_str(), i,
                    x[0] * scale, x[1] * scale, x[2] * scale);
    else
      std::snprintf(line, sizeof line, "  %c %2s %8s   %11.7f   %11.7f   %11.7f", mark, sym.c_str(),
                    label8(labels, t).c_str(), x[0] * scale, x[1] * scale, x[2] * scale);
    put(channel, line);
  }
}

void geoprtn(std::int32_t channel, std::int32_t units, bool deckInBohr, std::int32_t natoms,
             const std::int32_t* atomicNumbers, const double* coords) {
  double scale = 1.0;
  const bool au = atomicUnitsHeading(units, deckInBohr, kGeoprtnBohr, scale);
  heading(channel,
          au ? "                   Cartesian Coordinates (a.u.)" : "                Cartesian Coordinates (Angstroms)",
          "    Atom          X             Y             Z     ", "    ----    ------------- ------------- -------------");
  char line[160];
  for (std::int32_t i = 1; i <= natoms; ++i) {
    const double* x = coords + 3 * (i - 1);
    // The fixed blank stands where printGeometry puts its 'f' mark.
    std::snprintf(line, sizeof line, "  %c %2s %3d   %11.7f   %11.7f   %11.7f", ' ',
                  symbol2(atomicNumbers[i - 1], kCoordSymbolsEnd).c_str(), i, x[0] * scale, x[1] * scale,
                  x[2] * scale);
    put(channel, line);
  }
}

void printGradient(std::int32_t mode, std::int32_t natoms, const std::int32_t* atomicNumbers,
                   const double* gradient) {
  // Other modes leave out the title and its blank lines and begin at the column headings.
  if (mode == 0 || mode == 1) {
    put(6, "");
    put(6, mode == 0 ? "                   Cartesian gradient (a.u.)" : "       Constrained Cartesian gradient (a.u.)");
    put(6, "");
  }
  put(6, "    Atom         X             Y             Z     ");
  put(6, "    ----   ------------- ------------- -------------");
  put(6, "");
  char line[160];
  for (std::int32_t i = 1; i <= natoms; ++i) {
    const double* g = gradient + 3 * (i - 1);
    // Gradient components are printed as passed, with no unit conversion.
    std::snprintf(line, sizeof line, "    %2s%3d   %11.7f   %11.7f   %11.7f",
                  symbol2(atomicNumbers[i - 1], kGradientSymbolsEnd).c_str(), i, g[0], g[1], g[2]);
    put(6, line);
  }
}

void printMatrixBlocks(std::int32_t columns, std::int32_t rows, const double* matrix) {
  char field[64];
  // Six columns to a block, all rows of one block before the next: 8 columns give blocks 1 to 6
  // and 7 to 8. With no columns nothing is written.
  for (std::int32_t first = 1; first <= columns; first += 6) {
    const std::int32_t last = std::min(first + 5, columns);
    put(6, "");
    put(6, "");
    for (std::int32_t j = 1; j <= rows; ++j) {
      std::string line = " ";
      for (std::int32_t c = first; c <= last; ++c) {
        // The matrix is stored by columns with rows as the stride. The offset is widened to 64
        // bits before the multiplication so that a large matrix does not overflow it.
        std::snprintf(field, sizeof field, "%12.6f", matrix[(j - 1) + static_cast<std::int64_t>(c - 1) * rows]);
        line += field;
      }
      put(6, line.c_str());
    }
  }
}

void printSquareMatrix(std::int32_t n, const double* matrix) {
  char field[64];
  // Unlike printMatrixBlocks, this finishes one row before starting the next, wrapping after six
  // values: with n = 8 each row takes two records, of six and two values.
  for (std::int32_t i = 1; i <= n; ++i)
    for (std::int32_t first = 1; first <= n; first += 6) {
      std::string line = " ";
      for (std::int32_t j = first; j <= std::min(first + 5, n); ++j) {
        // The first field is one narrower because the line already starts with a blank, so every
        // value ends on a multiple of ten characters.
        std::snprintf(field, sizeof field, j == first ? "%9.6f" : "%10.6f",
                      matrix[(i - 1) + static_cast<std::int64_t>(j - 1) * n]);
        line += field;
      }
      put(6, line.c_str());
    }
}

}  // namespace qv::optimiser
