// Appending shells to the basis-set record: addShell, the diffuse and polarization shells of addpol
// and addpol2, normalisation and the function count.
#include <cmath>

#include "basis_library_data.h"
#include "basis_internal.h"
#include "qv/basis/basis_print.h"
#include "qv/basis/basis.h"
#include "qv/common/job_stop.h"

using qv::chem::BasisSet;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::chem::kShellD;
using qv::chem::kShellL;
using qv::chem::kShellS;
using qv::chem::shellFunctionCount;
using qv::common::jobStop;

namespace qv::basis {

// Appends one contracted shell. Both limits are tested before anything is written. Only the arrays
// the type needs are read: s for S, d for D, and for L p plus, unless reduced, s. Indices into the
// record start at 1.
void addShell(std::int32_t type, std::int32_t atom, std::int32_t reduced, double lambda, std::int32_t n,
              const double* exps, const double* s, const double* p, const double* d, BasisSet& basis) {
  if (basis.nshell >= basis.maxShells) {
    basis::printFramed({basis::formatString("  Maximum number of shells exceeded.  Want %5d but found %5d",
                                            basis.nshell, basis.maxShells)});
    jobStop(3);
  }
  // The 64-bit sum keeps a large n from overflowing before the comparison.
  if (static_cast<std::int64_t>(basis.nprim) + n > basis.maxPrims) {
    basis::printFramed({basis::formatString("  Maximum number of gaussians exceeded -%5d", basis.maxPrims)});
    jobStop(3);
  }
  // The scale factor acts on exponents by its square: lambda 2 turns an exponent of 0.5 into 2.0.
  const double l2 = lambda * lambda;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t ip = basis.nprim + 1 + k;
    basis.exponents(ip) = l2 * exps[k];
    PrimCoefRecord c{0.0, 0.0, 0.0, 0.0};
    if (type == kShellS) {
      c.s = s[k];
    } else if (type == kShellL) {
      // A reduced L shell is a pure p shell: its s coefficients stay 0, which normalizeBasis has
      // to allow for.
      if (reduced == 0) c.s = s[k];
      c.p = p[k];
    } else if (type == kShellD) {
      c.d = d[k];
    }
    basis.coefficients(ip) = c;
  }
  basis.nshell += 1;
  // firstPrim is taken before nprim moves on; with the two steps swapped, the shell would point
  // past its own primitives.
  basis.shells(basis.nshell) = ShellRecord{type, n, basis.nprim + 1, atom, reduced};
  basis.nprim += n;
}

namespace {

// d exponents of the rows beyond argon (K, Ca; Ga..Kr; Rb, Sr; In..Xe); zero where none is held.
double heavyPolarization(std::int32_t z, bool second) {
  static const double kKCa[2] = {0.1, 0.1}, kKCa2[2] = {0.04485, 0.0502};
  static const double kGaKr[6] = {0.207, 0.246, 0.293, 0.338, 0.389, 0.443};
  static const double kGaKr2[6] = {0.2289, 0.2772, 0.3277, 0.381, 0.4366, 0.4948};
  static const double kRbSr[2] = {0.11, 0.11};
  static const double kInXe[6] = {0.16, 0.183, 0.211, 0.237, 0.266, 0.297};
  // second changes the value only for K, Ca and Ga to Kr: bromine (35) gives 0.389 or 0.4366,
  // while iodine (53) gives 0.266 either way.
  if (z == 19 || z == 20) return second ? kKCa2[z - 19] : kKCa[z - 19];
  if (z >= 31 && z <= 36) return second ? kGaKr2[z - 31] : kGaKr[z - 31];
  if (z == 37 || z == 38) return kRbSr[z - 37];
  if (z >= 49 && z <= 54) return kInXe[z - 49];
  return 0.0;
}

double polarization(std::int32_t z, bool second) {
  if (z >= 1 && z <= 18) return basis::data::kPolarization631[z - 1];
  return heavyPolarization(z, second);
}

// Appends the diffuse shell before the polarization shells, which fixes their order in the record.
// Each shell has one primitive with coefficient 1, so the address of a single double serves as the
// array addShell expects.
void addpolImpl(std::int32_t z, std::int32_t atom, std::int32_t ndiffuse, std::int32_t nhp, std::int32_t nd,
                std::int32_t pured, BasisSet& basis, bool second) {
  const double one = 1.0, zero = 0.0;
  // Helium is left out because its table entry is 0, and the table ends at argon.
  if (ndiffuse != 0 && z <= 18 && z != 2) {
    const double e = basis::data::kDiffuse631[z - 1];
    if (z == 1) {
      // Hydrogen gets its diffuse s shell only with ndiffuse 2; Li to Ar get an s and p pair on
      // one exponent with 1 or 2.
      if (ndiffuse == 2) addShell(kShellS, atom, 0, 1.0, 1, &e, &one, &zero, &zero, basis);
    } else {
      addShell(kShellL, atom, 0, 1.0, 1, &e, &one, &one, &zero, basis);
    }
  }
  double ex[3];
  if ((z == 1 || z == 2) && nhp != 0) {
    const int n = basis::splitExponents(nhp, polarization(z, second), ex);
    for (int k = 0; k < n; ++k) addShell(kShellL, atom, 1, 1.0, 1, &ex[k], &zero, &one, &zero, basis);
  }
  if (z >= 3 && nd != 0) {
    const int n = basis::splitExponents(nd, polarization(z, second), ex);
    for (int k = 0; k < n; ++k) addShell(kShellD, atom, pured, 1.0, 1, &ex[k], &zero, &zero, &one, basis);
  }
}

}  // namespace

// Spreads the exponents around t in steps of a factor 4 and returns how many it wrote. With t 0.8,
// two sets give 0.4 and 1.6, and three give 0.2, 0.8 and 3.2. More than three sets still give
// three, and zero leaves out untouched.
int splitExponents(std::int32_t nsets, double t, double out[3]) {
  if (nsets == 1) {
    out[0] = t;
    return 1;
  }
  if (nsets == 2) {
    out[0] = t / 2.0;
    out[1] = 2.0 * t;
    return 2;
  }
  if (nsets >= 3) {
    out[0] = t / 4.0;
    out[1] = t;
    out[2] = 4.0 * t;
    return 3;
  }
  return 0;
}

void addpol(std::int32_t z, std::int32_t atom, std::int32_t ndiffuse, std::int32_t nhp, std::int32_t nd,
            std::int32_t pured, BasisSet& basis) {
  addpolImpl(z, atom, ndiffuse, nhp, nd, pured, basis, false);
}

void addpol2(std::int32_t z, std::int32_t atom, std::int32_t ndiffuse, std::int32_t nhp, std::int32_t nd,
             std::int32_t pured, BasisSet& basis) {
  addpolImpl(z, atom, ndiffuse, nhp, nd, pured, basis, true);
}

// First multiplies each coefficient by a factor that depends on its exponent, then scales each
// shell's columns by their norm. Run it once on a finished basis, since a second pass would apply
// the powers of the exponent again. With guarded set, a zero denominator is skipped and a zero
// norm gives the factor 0.
void normalizeBasis(BasisSet& basis, bool guarded) {
  for (std::int32_t k = 1; k <= basis.nprim; ++k) {
    const double a = basis.exponents(k);
    PrimCoefRecord& c = basis.coefficients(k);
    c.s *= 0.712705470355 * std::pow(a, 0.75);
    c.p *= 1.42541094071 * std::pow(a, 1.25);
    c.d *= 1.64592278065 * std::pow(a, 1.75);
  }
  constexpr double kPi32 = 5.568327996832;
  // Norm of one coefficient column over a shell's primitives: pre * Pi * c_i c_j / (a_i + a_j)^pw.
  auto norm = [&](const ShellRecord& sh, double PrimCoefRecord::*col, double pre, double pw) {
    // For a single s primitive with exponent 1 and coefficient 1, the coefficient is by now 0.7127
    // and the sum is 0.50795 * 5.56833 / 2.82843 = 1, so its factor is 1.
    double sum = 0.0;
    for (std::int32_t i = 0; i < sh.nprim; ++i) {
      for (std::int32_t j = 0; j < sh.nprim; ++j) {
        const double ai = basis.exponents(sh.firstPrim + i), aj = basis.exponents(sh.firstPrim + j);
        const double den = std::pow(ai + aj, pw);
        if (guarded && den == 0.0) continue;
        sum += basis.coefficients(sh.firstPrim + i).*col * basis.coefficients(sh.firstPrim + j).*col * pre *
               kPi32 / den;
      }
    }
    return sum;
  };
  auto scale = [&](const ShellRecord& sh, double PrimCoefRecord::*col, double f) {
    for (std::int32_t i = 0; i < sh.nprim; ++i) basis.coefficients(sh.firstPrim + i).*col *= f;
  };
  auto inv = [&](double n) { return n == 0.0 ? 0.0 : 1.0 / std::sqrt(n); };
  for (std::int32_t is = 1; is <= basis.nshell; ++is) {
    const ShellRecord& sh = basis.shells(is);
    if (sh.type == kShellS) {
      const double n = norm(sh, &PrimCoefRecord::s, 1.0, 1.5);
      scale(sh, &PrimCoefRecord::s, guarded ? inv(n) : 1.0 / std::sqrt(n));
    } else if (sh.type == kShellL) {
      const double ns = norm(sh, &PrimCoefRecord::s, 1.0, 1.5);
      const double np = norm(sh, &PrimCoefRecord::p, 0.5, 2.5);
      // A reduced L shell has an all-zero s column, so ns can be 0 even when guarded is false; inv
      // then keeps the column at 0 instead of dividing by zero.
      scale(sh, &PrimCoefRecord::s, inv(ns));
      scale(sh, &PrimCoefRecord::p, guarded ? inv(np) : 1.0 / std::sqrt(np));
    } else if (sh.type == kShellD) {
      const double n = norm(sh, &PrimCoefRecord::d, 0.25, 3.5);
      // For one d primitive of exponent 1 and coefficient 1 the sum is 1/3, so 1 / sqrt(n) is
      // 1.73205 and the division brings the factor back to 1.
      scale(sh, &PrimCoefRecord::d, (guarded ? inv(n) : 1.0 / std::sqrt(n)) / 1.73205080756888);
    }
  }
}

std::int32_t countFunctions(const BasisSet& basis) {
  std::int32_t n = 0;
  for (std::int32_t is = 1; is <= basis.nshell; ++is) n += shellFunctionCount(basis.shells(is));
  return n;
}

}  // namespace qv::basis
