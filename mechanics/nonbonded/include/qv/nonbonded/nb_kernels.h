// Nonbonded kernels over one pair list: van der Waals and Coulomb energies of every listed pair,
// their gradient (added) and second derivatives (added, in the sparse map or as 6-value diagonal
// blocks per atom), with the periodic minimum image and, in the sorting kernels, the near and far
// lists of pairs crossing a class boundary. Also the two Coulomb smoothing set-ups and the fit of
// the van der Waals taper.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/nonbonded/pair_kernel_args.h"

#include <cstdint>

namespace qv::nonbonded {

// MMFF94: buffered 14-7 (tapered from rt to rv) and buffered Coulomb (delta 0.05, smoothed from
// rs to rc). Electrostatic factor a. Thresholds: > 0 a distance, < 0 a multiple of R*, 0 off.
void EGnb2(const mm::PairList* list, const double* x, double a, const PairTables& tables,
           const PairWants& wants, const PairSorting& sorting, const PairOutput& out, mm::MmCalcData* cd);
// 6-12 and plain Coulomb on every listed pair, factors a (Coulomb) and b (van der Waals).
void EGnb6_12_es(const mm::PairList* list, const double* x, double a, double b, const PairTables& tables,
                 const PairWants& wants, const PairOutput& out, mm::MmCalcData* cd);
// Tapered 6-12 and smoothed plain Coulomb, sorting like EGnb2.
void EGnbs6_12_se(const mm::PairList* list, const double* x, const PairTables& tables, const PairWants& wants,
                  const PairSorting& sorting, const PairOutput& out, mm::MmCalcData* cd);

// The same two with the electric field of the charges (3 per atom), its gradient (6 per atom:
// xx, xy, xz, yy, yz, zz) and 12 values per listed pair (-q_i T, -q_j T; zeros for a skipped
// pair) for the polarisation term.
void EGnb6_12_eds(const mm::PairList* list, const double* x, double a, double b, const PairTables& tables,
                  const PairField& field, const PairWants& wants, const PairOutput& out, mm::MmCalcData* cd);
void EGnbs6_12_sed(const mm::PairList* list, const double* x, const PairTables& tables,
                   const PairField& field, const PairWants& wants, const PairSorting& sorting,
                   const PairOutput& out, mm::MmCalcData* cd);

// Coulomb smoothing between rs and rc into cd->smoothCoef (e, f, shift): delta 0.05 and 0.
void setCoulombSmoothing(double rs, double rc, mm::MmCalcData* cd);
void seteqsm_ub(double rs, double rc, mm::MmCalcData* cd);

// Taper c0, c1, c2 matching V, V', V'' at rt and vanishing to second order at rv; true when the
// taper or its slope has an extremum inside (rt, rv). A fit the factored form cannot hold
// (singular system, x3 ~ 0, x4 = 0) stores zeros.
bool fitSmooth(double rt, double rv, double v, double v1, double v2, double* coef, std::int32_t printLevel);

// The 14-7 form at distance r: energy, first and second derivative.
void vdw14_7(double r, double R, double eps, double out[3]);
// The 6-12 form with its rho^18 wall (b already in eps).
void vdw6_12(double r, double R, double eps, double out[3]);

}  // namespace qv::nonbonded
