// Overlap and core-Hamiltonian (kinetic + nuclear attraction) integrals over contracted Cartesian
// Gaussian shells (S, L, D), by the Gaussian-product method, one shell pair at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/chem/basis_set.h"

namespace qv {

// S and H = T + V as packed lower triangles. coefficients: four doubles per primitive, of which
// the first is the s-plus-d coefficient and the second the p coefficient (prepareOneIntCoefficients).
// packIndex: n x n packed positions (1-based). flags bit 0: use symmetry (nops operations, identity
// first; shellImage 48 x nshell, entry (k, s) the image of shell s under operation k); a pair that
// is not the representative of its orbit stays zero, the others carry the orbit size as weight.
// The ten scratch arrays are those of the call convention (ncen entries each; fm 5 ncen; list 2 ncen).
// Not reentrant: the shell-pair blocks and the Boys tables are process-wide.
void oneint(std::int32_t pureSwitch, std::int32_t ncen, const double* charges, const double* coords,
            std::int32_t nshell, const ShellRecord* shells, const std::int32_t* firstFunction,
            const double* exponents, const double* coefficients, std::int32_t n, const std::int64_t* packIndex,
            std::int32_t flags, std::int32_t nops, const std::int32_t* shellImage, double* S, double* H,
            double* qpx, double* qpy, double* qpz, double* qpx2, double* qpy2, double* qpz2, double* targ,
            double* pref, double* fm, std::int32_t* list);

// The coefficient array oneint reads, from the record's coefficients: slot 1 = s + d, slot 2 = p.
void prepareOneIntCoefficients(std::int32_t nprim, const PrimCoefRecord* in, PrimCoefRecord* out);

// Convenience for callers and tests: S and H of a basis over the given centres, allocating the
// packed-position table and the scratch itself; no symmetry.
void oneintBasis(const BasisSet& basis, std::int32_t ncen, const double* charges, const double* coords,
                 std::vector<double>& S, std::vector<double>& H);

}  // namespace qv
