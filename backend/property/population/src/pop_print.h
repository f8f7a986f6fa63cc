// Channel-6 output of the population code and its small matrix helpers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "qv/fortio/fortio.h"

namespace qv::population {

inline void writeLine(std::string_view text) { fortio::writeRecord(6, text); }
inline void writeFormat(std::string_view fmt, std::initializer_list<fortio::Item> items = {}) {
  fortio::write(6, fmt, items);
}

// Packed lower triangle to a full square (column-major).
inline std::vector<double> packedToSquare(std::int32_t n, const double* packed) {
  const std::int64_t m = n;
  std::vector<double> sq(static_cast<std::size_t>(m * m));
  std::int64_t k = 0;
  for (std::int64_t i = 0; i < m; ++i)
    for (std::int64_t j = 0; j <= i; ++j, ++k) sq[i + j * m] = sq[j + i * m] = packed[k];
  return sq;
}

// R = A B for n x n column-major squares (BLAS); R must not share storage with A or B.
void squareProduct(std::int32_t n, double* R, const double* A, const double* B);
// R = A B^T, the same way.
void squareTransposeProduct(std::int32_t n, double* R, const double* A, const double* B);

// Label text cut or padded to w characters.
inline std::string fixedLabel(const std::string& s, std::size_t w) {
  std::string t = s.substr(0, w);
  t.resize(w, ' ');
  return t;
}

// Q-minus and Q-plus of a charge set, printed as "Q-minus(<method>)" on request and stored as
// Q_MINUS_<suffix> and Q_PLUS_<suffix> (the latter only for a molecule with hydrogen unless asked).
void chargeRange(std::int32_t natoms, const std::int32_t* coreCharges, const double* charges, const char* method,
                 const char* suffix, bool print, bool storeMissingPlus);

// The memory check of the work array for a need that may pass 32 bits.
void checkWork(std::int64_t needed, std::int64_t available);

}  // namespace qv::population
