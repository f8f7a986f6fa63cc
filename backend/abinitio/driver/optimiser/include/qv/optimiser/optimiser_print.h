// Fixed-layout tables of the geometry optimisers and the SCF printouts: coordinates with atom
// labels and frozen marks, plain coordinates, the Cartesian gradient, a rectangular matrix in
// blocks of six columns and a square matrix row by row. Coordinates and gradients are three
// values per atom; matrices column by column.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv::optimiser {

// Coordinates with labels. units: the coordinates' unit (0 Angstrom, 1 bohr); bohr coordinates are
// printed as such under an a.u. heading when deckInBohr (the deck said UNITS=AU), else in Angstrom.
// labels: one 8-character label per atom (blank: none); labelIndex: for
// each atom the next positive entry is the number of the label printed; freeFlags: 0 = frozen,
// marked "f" when partial is 1.
void printGeometry(std::int32_t channel, std::int32_t units, bool deckInBohr, std::int32_t natoms,
                   const std::int32_t* atomicNumbers, const double* coords,
                   std::span<const std::string> labels, const std::int32_t* labelIndex,
                   const std::int32_t* freeFlags, std::int32_t partial);
// Coordinates with atom numbers; units and deckInBohr as for printGeometry.
void geoprtn(std::int32_t channel, std::int32_t units, bool deckInBohr, std::int32_t natoms,
             const std::int32_t* atomicNumbers, const double* coords);
// Cartesian gradient on channel 6; mode 0 "Cartesian gradient" title, 1 "Constrained ...", else none.
void printGradient(std::int32_t mode, std::int32_t natoms, const std::int32_t* atomicNumbers,
                   const double* gradient);
// columns x rows matrix (rows is also the leading dimension) in blocks of six columns, channel 6.
void printMatrixBlocks(std::int32_t columns, std::int32_t rows, const double* matrix);
// n x n matrix row by row, six values a line, channel 6.
void printSquareMatrix(std::int32_t n, const double* matrix);

}  // namespace qv::optimiser
