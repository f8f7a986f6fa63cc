// The far level of the pair-list method: Coulomb over every pair that no exclusion and (once the
// pairs are sorted) no level list covers, buffered (EGnbFar) or plain (EGnbFar2), with tracking
// of far pairs that came closer than x; EGtrackFar only tracks. And the SYBYL Lennard-Jones kernel
// EGnb1 over one list (no Coulomb).
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/nonbonded/pair_kernel_args.h"

#include <cstdint>

namespace qv::nonbonded {

// Return 0, or 12 when the tracking list could not grow.
std::int32_t EGnbFar(std::int32_t n, const double* x, const double* charges, std::int32_t wantGrad,
                     std::int32_t wantHess, std::int32_t track, mm::PairList* trackList, double trackDist,
                     double* eElec, double* grad, double* hessDiag, mm::MmCalcData* cd);
std::int32_t EGnbFar2(std::int32_t n, const double* x, const double* charges, std::int32_t wantGrad,
                      std::int32_t wantHess, std::int32_t track, mm::PairList* trackList, double trackDist,
                      double* eElec, double* grad, double* hessDiag, mm::MmCalcData* cd);
std::int32_t EGtrackFar(std::int32_t n, const double* x, mm::PairList* trackList, double trackDist,
                        mm::MmCalcData* cd);

// No Coulomb: tables.charges and out.eElec are not read.
void EGnb1(const mm::PairList* list, const double* x, const PairTables& tables, const PairWants& wants,
           std::int32_t periodic, const PairSorting& sorting, const PairOutput& out, mm::MmCalcData* cd);

}  // namespace qv::nonbonded
