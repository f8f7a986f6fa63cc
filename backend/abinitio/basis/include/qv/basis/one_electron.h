// Overlap and core-Hamiltonian (kinetic + nuclear attraction) integrals over contracted Cartesian
// Gaussian shells (S, L, D), by the Gaussian-product method, one shell pair at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/chem/basis_set.h"

namespace qv::basis {

// The point charges of the nuclear attraction: ncen charges and their coordinates (bohr, x y z).
struct OneIntCentres {
  std::int32_t ncen = 0;
  const double* charges = nullptr;
  const double* coords = nullptr;
};

// Symmetry of the shell pairs: flags bit 0 on; nops operations, identity first; shellImage
// 48 x nshell, entry (k, s) the image of shell s under operation k.
struct OneIntSymmetry {
  std::int32_t flags = 0;
  std::int32_t nops = 1;
  const std::int32_t* shellImage = nullptr;
};

// Per-centre scratch: eight arrays of ncen doubles, fm of 5 ncen doubles, list of 2 ncen ints.
struct OneIntScratch {
  double *qpx, *qpy, *qpz, *qpx2, *qpy2, *qpz2, *targ, *pref, *fm;
  std::int32_t* list;
};
// The scratch laid out one array after another in w (13 ncen doubles).
OneIntScratch oneIntScratch(double* w, std::int32_t ncen, std::int32_t* list);

// S and H = T + V as packed lower triangles. The basis's coefficients are those of
// prepareOneIntCoefficients (s = s-plus-d, p). packIndex: n x n packed positions (1-based). With
// symmetry a pair that is not the representative of its orbit stays zero, the others carry the
// orbit size as weight. Not reentrant: the shell-pair blocks and the Boys tables are process-wide.
void oneint(std::int32_t pureSwitch, const OneIntCentres& centres, const chem::ShellBasis& basis,
            const std::int64_t* packIndex, const OneIntSymmetry& symmetry, double* S, double* H,
            const OneIntScratch& scratch);

// The coefficient array oneint reads, from the record's coefficients: slot 1 = s + d, slot 2 = p.
void prepareOneIntCoefficients(std::int32_t nprim, const chem::PrimCoefRecord* in, chem::PrimCoefRecord* out);

// Convenience for callers and tests: S and H of a basis over the given centres, allocating the
// packed-position table and the scratch itself; no symmetry.
void oneintBasis(const chem::BasisSet& basis, std::int32_t ncen, const double* charges, const double* coords,
                 std::vector<double>& S, std::vector<double>& H);

}  // namespace qv::basis
