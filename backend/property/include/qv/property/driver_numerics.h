// Small computations of the properties driver: the spin expectation value, the overlap scratch
// size, the coefficient-matrix table and the exposed area of each atom by point counting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::property {

// <S^2> of an unrestricted wave function from the packed overlap (nbf x nbf MOs by columns).
double spinsquare(std::int32_t nalpha, std::int32_t nbeta, std::int32_t nbf, const double* alphaMOs,
                  const double* betaMOs, const double* packedOverlap);

// The overlap integrals' scratch partition and its size in 8-byte words (shells: 5 ints each,
// type first, primitive count second).
struct OverlapScratch {
  std::int32_t wordsPerInt = 2, cartesian = 0, basisTriangle = 0, basisSquare = 0, cartTriangle = 0, cartSquare = 0;
  std::int64_t first = 0, primitives = 0, second = 0, third = 0, size = 0;
};
OverlapScratch ovlscrsize(std::int32_t natoms, std::int32_t nbf, std::int32_t nshell, const std::int32_t* shells,
                          std::int32_t nprim);

// Columns in blocks of five, one line per row with its 12-character label.
void prtcoefmat(std::int32_t columns, std::int32_t rows, const double* m, const std::vector<std::string>& labels);

// Exposed area of each atom (radii by type, from 1) from points on latitude circles.
std::vector<double> atomsurfarea(std::int32_t natoms, const std::int32_t* types, const double* xyz,
                                 const double* radii, std::int32_t latitudes, std::int32_t circlePoints);

}  // namespace qv::property
