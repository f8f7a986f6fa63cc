// The basis-set record every stage of the ab initio back end shares: contracted Cartesian Gaussian
// shells (ShellRecord), one exponent and one four-coefficient record per primitive, 1-based.
// Job set-up owns the arrays (named memory blocks); BasisSet only views them and carries the
// counts and the two capacities. BasisSetBuffer owns its arrays, for tools and tests.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/farray/farray.h"

namespace qv::chem {

// Shell type codes of ShellRecord::type.
enum : std::int32_t { kShellS = 0, kShellL = 1, kShellD = 2, kShellF = 3 };

// One shell: five signed 32-bit integers in this order (archives, integral code and printout
// index them so).
struct ShellRecord {
  std::int32_t type;       // 0 S, 1 L (s and p sharing exponents), 2 D (3 F: counted, never built)
  std::int32_t nprim;      // primitives of the shell
  std::int32_t firstPrim;  // 1-based index of the first primitive; a shell's primitives are consecutive
  std::int32_t atom;       // 1-based atom index
  std::int32_t reduced;    // L: 1 = p only; D: 1 = five pure functions; S: always 0
};
static_assert(sizeof(ShellRecord) == 5 * sizeof(std::int32_t), "ShellRecord is five int32 words");

// Contraction coefficients of one primitive, in the order s, p, d, fourth. Unused places are zero.
// After normalisation each coefficient includes its primitive's normalisation and each contraction
// has unit self-overlap; a d coefficient normalises the xx component (xy, xz, yz need sqrt(3) more).
struct PrimCoefRecord {
  double s;
  double p;
  double d;
  double fourth;
};
static_assert(sizeof(PrimCoefRecord) == 4 * sizeof(double), "PrimCoefRecord is four doubles");

// Function count of a shell: count per type less the reduction when the reduced flag is set.
inline constexpr std::int32_t kShellCount[4] = {1, 4, 6, 10};
inline constexpr std::int32_t kShellReduction[4] = {0, 1, 1, 3};
inline constexpr std::int32_t shellFunctionCount(std::int32_t type, std::int32_t reduced) {
  return kShellCount[type] - (reduced != 0 ? kShellReduction[type] : 0);
}
inline constexpr std::int32_t shellFunctionCount(const ShellRecord& s) {
  return shellFunctionCount(s.type, s.reduced);
}

// Most primitives a shell may have: the integral kernels hold at most 6 x 6 primitive pairs.
inline constexpr std::int32_t kMaxShellPrimitives = 6;

// The record: views over the caller's arrays plus the counts. Capacities bound every append.
struct BasisSet {
  std::int32_t nshell = 0;
  farray::F1<ShellRecord> shells;          // 1..maxShells
  std::int32_t nprim = 0;
  farray::F1<double> exponents;            // 1..maxPrims, bohr^-2, already scaled by the exponent factor
  farray::F1<PrimCoefRecord> coefficients; // 1..maxPrims
  std::int32_t nbf = 0;
  std::int32_t maxShells = 0;
  std::int32_t maxPrims = 0;
};

// A basis as the overlap and guess routines read it: views of nshell shells, the first function
// (1-based) of each shell as shellOffsets gives it, the primitives' exponents and coefficients, and the
// nbf functions. The arrays are the caller's, 0-based pointers.
struct ShellBasis {
  std::int32_t nshell = 0;
  const ShellRecord* shells = nullptr;
  const std::int32_t* first = nullptr;
  const double* exps = nullptr;
  const PrimCoefRecord* coefs = nullptr;
  std::int32_t nbf = 0;
};

// The view of a BasisSet with its first-function table.
inline ShellBasis shellBasis(const BasisSet& b, const std::int32_t* first) {
  return {b.nshell, b.shells.data(), first, b.exponents.data(), b.coefficients.data(), b.nbf};
}

// A BasisSet with its own storage.
class BasisSetBuffer {
 public:
  BasisSetBuffer(std::int32_t maxShells, std::int32_t maxPrims)
      : shells_(static_cast<std::size_t>(maxShells)),
        exps_(static_cast<std::size_t>(maxPrims)),
        coefs_(static_cast<std::size_t>(maxPrims)) {
    rec_.shells = farray::F1<ShellRecord>(shells_.data(), maxShells);
    rec_.exponents = farray::F1<double>(exps_.data(), maxPrims);
    rec_.coefficients = farray::F1<PrimCoefRecord>(coefs_.data(), maxPrims);
    rec_.maxShells = maxShells;
    rec_.maxPrims = maxPrims;
  }
  BasisSetBuffer(const BasisSetBuffer&) = delete;
  BasisSetBuffer& operator=(const BasisSetBuffer&) = delete;
  BasisSet& get() { return rec_; }
  const BasisSet& get() const { return rec_; }
  BasisSet* operator->() { return &rec_; }
  const BasisSet* operator->() const { return &rec_; }

 private:
  std::vector<ShellRecord> shells_;
  std::vector<double> exps_;
  std::vector<PrimCoefRecord> coefs_;
  BasisSet rec_;
};

}  // namespace qv::chem
