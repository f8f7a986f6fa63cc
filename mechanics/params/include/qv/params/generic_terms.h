// Generic term rules and the generic (X) force field: bends, out-of-plane terms and torsions from
// the X geometry codes of the atoms, the current angles and the bond order; stretches and van der
// Waals pairs from the element defaults. No parameter file is read.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstddef>
#include <cstdint>

namespace qv::typing {
struct MmffTypeTable;
}

namespace qv::params {

// Reference angle theta0 (degrees) and constant kb of the bend i-j-k (codes of the three atoms,
// the centre's in codeJ; angle the current angle in degrees). i, j and k are not used.
void genericBend(const std::int32_t* i, const std::int32_t* j, const std::int32_t* k,
                 const std::int32_t* codeI, const std::int32_t* codeJ, const std::int32_t* codeK,
                 const double* angle, double* theta0, double* kb, const std::uint32_t* keyFlags);
// Out-of-plane constant: 480 at a trigonal centre whose four atom values are all non-zero.
void genericOutOfPlane(const std::int32_t* a, const std::int32_t* b, const std::int32_t* c,
                       const std::int32_t* d, const std::int32_t* codeCentre, double* k);
// Periodicity and barrier of a torsion about j-k (angles i-j-k and j-k-l in degrees).
void genericTorsion(const std::int32_t* codeI, const std::int32_t* codeJ, const std::int32_t* codeK,
                    const std::int32_t* codeL, const double* angleJ, const double* angleK,
                    const std::int32_t* bondOrder, std::int32_t* n, double* v);

// Quintic switch of the 6-12 form eps((R/r)^12 - 2 (R/r)^6) between rOn and rOff, stored as
// A, B, C of -A x^3 (1 + B x (1 + C x)), x = rOff - r. Returns 0 for a fit (the flags say whether
// its value or its slope has an extremum inside the range), 1 when degenerate (zeros stored).
std::int32_t fitSixTwelveSwitch(double R, double eps, double rOn, double rOff, double* abc, bool* valueExtremum,
                                bool* slopeExtremum);

// One type pair's switch into its slot of calc's coefficient table and the mirror slot (m types),
// with the warnings a fill prints: a degenerate fit and slope extrema above print level 2, value
// extrema above valueLevel. True when the fit has an extremum.
bool fitPairSwitch(mm::MmCalcData* calc, std::size_t a, std::size_t b, std::size_t m, double R, double eps,
                   double rOn, double rOff, std::int32_t shownA, std::int32_t shownB,
                   std::int32_t valueLevel);
// The note after the pair loop when any fit had an extremum and the print level is above level.
void noteSwitchRange(bool marked, std::int32_t verbosity, std::int32_t level);

// Builders of the X force field: stretches and van der Waals (0 or 12), bends and out-of-plane
// terms (0 or 12), torsions and 1-4 pairs (0 or 12). Reports at print level 3 and above.
std::int32_t buildXStretches(const std::uint32_t* keyFlags, const double* xBondTable, const double* coords,
                             mm::MmCalcData* calc);
std::int32_t buildXAngles(const std::uint32_t* keyFlags, const double* coords, mm::MmCalcData* calc);
std::int32_t buildXTorsions(const std::uint32_t* keyFlags, mm::MmCalcData* calc);
// The X fill entry: geometry codes from the SYBYL types in atomTypes (typed first with sybylTyper's
// X types when given, as XONLY asks), X labels, then the three builders. 0, 6, or 12 when the
// SYBYL typer runs out of memory.
std::int32_t fillX(const double* xBondTable, const std::uint32_t* keyFlags, const double* coords,
                   mm::MmCalcData* calc, typing::MmffTypeTable* sybylTyper = nullptr);

}  // namespace qv::params
