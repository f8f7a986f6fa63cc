// Building a molecule's basis: standard names through the built-in library (buildStandardBasis and the family
// builders), shells one by one (addShell) with their diffuse and polarization shells (addpol), and
// the normalisation every builder ends with. Fatal errors print on channel 6 and end the job
// through the run time's jobStop (qv/common/job_stop.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qv/chem/basis_set.h"

namespace qv::basis {

// Builds the basis of a standard name ("6-31G*", "6-311++G(2D,P)" ...): name is the basis field of
// the job options (cut or blank-padded to 15 characters, upper case); options[0] the PURED switch,
// options[1] the SONLY switch. Rebuilds the record from nothing and counts its functions.
void buildStandardBasis(std::string_view name, const std::int32_t options[2], std::int32_t natoms,
                        const std::int32_t* atomicNumbers, chem::BasisSet& basis);

// Appends one contracted shell: exponent_k = lambda^2 * exps[k]; the coefficients the type uses
// (S: s; L: s and p, or p only when reduced; D: d) are copied and all others are zero. Ends the
// job with status 3 when the shell or primitive capacity would be exceeded.
void addShell(std::int32_t type, std::int32_t atom, std::int32_t reduced, double lambda, std::int32_t n,
              const double* exps, const double* s, const double* p, const double* d, chem::BasisSet& basis);

// Diffuse and polarization shells of one atom.
void addpol(std::int32_t z, std::int32_t atom, std::int32_t ndiffuse, std::int32_t nhp, std::int32_t nd,
            std::int32_t pured, chem::BasisSet& basis);
// The same with the polarization exponents the 6-31G builder uses for K, Ca and Br.
void addpol2(std::int32_t z, std::int32_t atom, std::int32_t ndiffuse, std::int32_t nhp, std::int32_t nd,
             std::int32_t pured, chem::BasisSet& basis);

// Family builders: each starts from an empty record and walks the atoms in input order.
void bassto(std::int32_t nd, std::int32_t nhp, std::int32_t ndiffuse, std::int32_t pured, std::int32_t sonly,
            std::int32_t natoms, const std::int32_t* z, chem::BasisSet& basis);
void bas321(std::int32_t nd, std::int32_t nhp, std::int32_t ndiffuse, std::int32_t pured, std::int32_t sonly,
            std::int32_t secondRowOnly, std::int32_t natoms, const std::int32_t* z, chem::BasisSet& basis);
void bas631(std::int32_t nd, std::int32_t nhp, std::int32_t ndiffuse, std::int32_t pured, std::int32_t sonly,
            std::int32_t natoms, const std::int32_t* z, chem::BasisSet& basis);
void bas6311(std::int32_t nd, std::int32_t nhp, std::int32_t ndiffuse, std::int32_t pured, std::int32_t sonly,
             std::int32_t natoms, const std::int32_t* z, chem::BasisSet& basis);

// Lookups of the built-in tables. Labels are 6-character fields (shorter texts are blank-padded).
// stozeta: shell number 1..6 in the element's shell order; 15 the polarization exponent of Na..Ar.
void stozeta(std::int32_t z, std::int32_t shell, double& factor);
// stoexp: three exponents and three s, p, d and f coefficients of an expansion.
void stoexp(std::string_view label, double exps[3], double s[3], double p[3], double d[3], double f[3]);
void ld321(std::int32_t z, std::string_view label, double exps[3], double s[3], double p[3], double d[3]);
void ld321t(std::int32_t z, std::string_view label, double exps[3], double s[3], double p[3], double d[3]);
// sc631 labels: "VALIN" / "VALOUT" for the inner and outer valence part, any core label gives 1.0.
void sc631(std::int32_t z, std::string_view label, double& factor);
// ld631 / ld631k: up to six exponents; c1 the s coefficients, c2 the p (or, for "3DIN"/"3DOUT", d).
// n receives the number of primitives of the block.
void ld631(std::int32_t z, std::string_view label, std::int32_t& n, double exps[6], double c1[6], double c2[6]);
void ld631k(std::int32_t z, std::string_view label, std::int32_t& n, double exps[6], double c1[6], double c2[6]);

// Primitive and contraction normalisation of every shell of the record. guarded: the general
// basis input's form, which skips zero denominators and zeroes a contraction of zero norm.
void normalizeBasis(chem::BasisSet& basis, bool guarded);
// Sum of the function counts of all shells.
std::int32_t countFunctions(const chem::BasisSet& basis);

// Whether buildStandardBasis builds the named basis for these atoms, asked without ending anything (the job
// composer checks a keyword line before its first step): "" when it does, else why not, in the
// words buildStandardBasis stops with.
std::string standardBasisProblem(std::string_view name, std::int32_t natoms,
                                 const std::int32_t* atomicNumbers);

}  // namespace qv::basis
