// The energy terms the dispatcher runs over the term tables of a calculation. Each returns its
// energy through an out-argument, adds dE/dx into the gradient segment it is given (3 per atom)
// when the gradient flag is set, and adds its second derivatives into the sparse Hessian
// (hess_map.h) when both flags are set. Atom numbers are 0-based. Rows whose geometry is undefined
// (coincident atoms, a degenerate plane, an undefined dihedral) contribute nothing.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::energy {

// Stretch rows: atoms 2 per row, r0 and k per row, the bond-length cache 2 per row (r, 1/r).
// MMFF94 cubic-quartic form.
void EGbond3(std::int32_t nRows, const double* x, const std::int32_t* atoms, const double* r0,
             const double* k, std::int32_t wantGrad, std::int32_t wantHess, double* lenCache, double* energy,
             double* grad, double* hess, mm::MmCalcData* cd);
// Harmonic form; r0 = -d makes the row one-sided (nothing while r <= d).
void EGbond1(std::int32_t nRows, const double* x, const std::int32_t* atoms, const double* r0,
             const double* k, std::int32_t wantGrad, std::int32_t wantHess, double* lenCache, double* energy,
             double* grad, double* hess, mm::MmCalcData* cd);
// Centroid rows (32 words each: atom, member count, members); k = 0 marks a dummy site.
void EGcent(std::int32_t nRows, const double* x, const double* k, const std::int32_t* rows,
            std::int32_t wantGrad, std::int32_t wantHess, double* energy, double* grad, double* hess,
            mm::MmCalcData* cd);

// MMFF94 angle table: rows of 5 words (arm stretch rows, end, centre, end) and 4 parameters
// (theta0 rad, ka, kba_ijk, kba_kji); nBendSb cubic rows from the front, nLinear linear rows from
// the back of nSlots.
struct MmffAngleTable {
  std::int32_t nBendSb = 0, nLinear = 0, nSlots = 0;
  const std::int32_t* rows = nullptr;
  const double* params = nullptr;
};
void EGbend3(const MmffAngleTable& table, const double* x, const double* stretchR0, std::int32_t wantGrad,
             std::int32_t wantHess, const double* lenCache, double* bendEnergy, double* sbEnergy,
             double* grad, double* hess, mm::MmCalcData* cd);
// Harmonic bends: parameters theta0 (rad), k.
void EGbend1(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
             std::int32_t wantGrad, std::int32_t wantHess, const double* lenCache, double* energy,
             double* grad, double* hess, mm::MmCalcData* cd);
// Cosine-series bends: parameters k, c0, c1, c2, c3; an end e < 0 is centroid row -e-1.
void EGbendU(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
             const std::int32_t* centroidRows, std::int32_t wantGrad, std::int32_t wantHess,
             const double* lenCache, double* energy, double* grad, double* hess, mm::MmCalcData* cd);

// Four-coefficient torsions: rows of 8 words (i, j, k, l, three stretch rows, spare), V1..V4 per
// row; the energy starts from half the record's constant torsion energy.
void EGtor3(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
            std::int32_t wantGrad, std::int32_t wantHess, const double* lenCache, double* energy,
            double* grad, double* hess, mm::MmCalcData* cd);

// Out-of-plane rows of 8 words: plane distance (i, centre j, k, l) and the MMFF94 Wilson form
// (neighbour, centre, neighbour, neighbour, three stretch rows).
void EGoopPl(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* k,
             std::int32_t wantGrad, std::int32_t wantHess, double* energy, double* grad, double* hess,
             mm::MmCalcData* cd);
void EGoopW(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* k,
            std::int32_t wantGrad, std::int32_t wantHess, const double* lenCache, double* energy,
            double* grad, double* hess, mm::MmCalcData* cd);

}  // namespace qv::energy
