// The built-in basis library: the STO-3G, 3-21G, 6-31G and 6-311G family builders and the lookups
// of their compiled-in tables (basis_library_data.cpp).
#include <algorithm>
#include <cstring>
#include <string>

#include "basis_library_data.h"
#include "basis_internal.h"
#include "qv/basis/basis_print.h"
#include "qv/basis/basis.h"
#include "qv/common/job_stop.h"

using qv::chem::BasisSet;
using qv::chem::kShellD;
using qv::chem::kShellL;
using qv::chem::kShellS;
using qv::common::jobStop;

namespace qv::basis {

namespace {

using namespace qv::basis::data;

// Cutting and padding to one width lets "1S" match a table entry stored as "1S" or with trailing
// blanks.
std::string label6(std::string_view s) {
  std::string f(s.substr(0, std::min<std::size_t>(s.size(), 6)));
  f.resize(6, ' ');
  return f;
}
bool sameLabel(const char* table, std::string_view label) { return label6(table) == label6(label); }

[[noreturn]] void stop1(const std::string& line) {
  basis::printFramed({line});
  jobStop(1);
}

// A zero first factor marks an element the table does not cover. The range test has to come first,
// as it guards the index.
bool stoAvailable(std::int32_t z) { return z >= 1 && z <= 54 && kStoZeta[z - 1][0] != 0.0; }

}  // namespace

std::string familyElementProblem(int family, std::int32_t z) {
  switch (family) {
    case 0:
      if (!stoAvailable(z))
        return basis::formatString("STO-3G basis set not available for atomic number %d", z);
      return "";
    case 1:
      if (z < 1 || z > 54 || z == 2 || z == 10)
        return basis::formatString("3-21G basis set not available for atomic number %d", z);
      return "";
    case 2:
      // Two wordings, depending on the range: 40 is "not available", while 25 lies within 1 to 36
      // but has no set and is "not defined".
      if (z < 1 || z > 36)
        return basis::formatString("6-31G basis set not available for atomic number %d", z);
      if (!(z <= 18 || z == 35)) return basis::formatString("Atom %d not defined for the 6-31G basis set", z);
      return "";
    default:
      if (z < 1 || z > 36 || (z >= 19 && z <= 30))
        return basis::formatString("6-311G basis set not available for atomic number %d", z);
      return "";
  }
}

namespace {

// One STO-3G shell: expansion label, part (S, L or D), factor.
void stoShell(const char* label, std::int32_t type, std::int32_t atom, double zeta, BasisSet& basis) {
  double e[3], s[3], p[3], d[3], f[3];
  stoexp(label, e, s, p, d, f);
  // The factor goes in as addShell's lambda, which multiplies exponents by its square: a factor of
  // 2 makes them four times as large. The d shells are pure here whatever the PURED switch says.
  addShell(type, atom, type == kShellD ? 1 : 0, zeta, 3, e, s, p, d, basis);
}

}  // namespace

// ---- lookups ----------------------------------------------------------------------------------

void stozeta(std::int32_t z, std::int32_t shell, double& factor) {
  // Number 15 returns a finished exponent and not a scale factor, so bassto uses it with lambda
  // 1.0. For elements outside Na to Ar it falls through and stops below, since 15 is above the
  // last shell number.
  if (shell == 15 && z >= 11 && z <= 18) {
    factor = z <= 12 ? 0.09 : 0.39;
    return;
  }
  // A zero entry means the element has no such shell. Stopping here prevents a factor of zero from
  // turning all exponents of a shell into zero.
  if (!stoAvailable(z) || shell < 1 || shell > 6 || kStoZeta[z - 1][shell - 1] == 0.0)
    stop1(basis::formatString("  ***ERROR*** STO-3G basis set not available for atomic number %2d", z));
  factor = kStoZeta[z - 1][shell - 1];
}

void stoexp(std::string_view label, double exps[3], double s[3], double p[3], double d[3], double f[3]) {
  for (const StoExpansion& x : kStoExpansions) {
    // The first entry with the label is used; running out of entries ends the job, so a caller
    // that gets control back has all its arrays filled.
    if (!sameLabel(x.label, label)) continue;
    for (int k = 0; k < 3; ++k) {
      exps[k] = x.alpha[k];
      s[k] = x.s[k];
      p[k] = x.p[k];
      d[k] = x.d[k];
      f[k] = x.f[k];
    }
    return;
  }
  stop1("  ***ERROR*** Shell type " + label6(label) + " not presently defined for STO-3G basis sets");
}

namespace {
// Sc to Zn and Y to Cd, the elements whose 3-21G blocks are reached through ld321t; shell321 picks
// the lookup by this test.
bool transitionMetal(std::int32_t z) { return (z >= 21 && z <= 30) || (z >= 39 && z <= 48); }

void ld321Common(std::int32_t z, std::string_view label, double exps[3], double s[3], double p[3], double d[3],
                 bool tm) {
  const char* lib = tm ? "Transition metal" : "Main-group";
  const char* kind = tm ? "transition metal" : "main-group";
  bool element = false;
  for (int i = 0; i < kBlocks321Count; ++i) {
    const Block3& b = kBlocks321[i];
    // Blocks of the other group are skipped even when the atomic number matches, so asking ld321
    // for iron ends with the "does not contain" message. The element flag separates that case from
    // a known element with an unknown label.
    if (b.z != z || transitionMetal(z) != tm) continue;
    element = true;
    if (!sameLabel(b.label, label)) continue;
    // The whole three-primitive block is copied; dividing it into inner and outer parts is left to
    // split321.
    for (int k = 0; k < 3; ++k) {
      exps[k] = b.e[k];
      s[k] = b.s[k];
      p[k] = b.p[k];
      d[k] = b.d[k];
    }
    return;
  }
  if (!element)
    stop1(basis::formatString("  %s 3-21G library does not contain basis set for atomic number %2d", lib, z));
  stop1("  Shell type " + label6(label) + " not presently defined for " + kind + " 3-21G basis sets");
}
}  // namespace

void ld321(std::int32_t z, std::string_view label, double exps[3], double s[3], double p[3], double d[3]) {
  ld321Common(z, label, exps, s, p, d, false);
}
void ld321t(std::int32_t z, std::string_view label, double exps[3], double s[3], double p[3], double d[3]) {
  ld321Common(z, label, exps, s, p, d, true);
}

void sc631(std::int32_t z, std::string_view label, double& factor) {
  // Published 6-31G valence factors (inner, outer); F, Ne and Na..Ar use 1.0.
  static const double kIn[10] = {1.2, 1.0, 1.03, 1.03, 1.03, 1.00, 0.99, 0.99, 1.0, 1.0};
  static const double kOut[10] = {1.15, 1.0, 1.12, 1.12, 1.12, 1.04, 0.98, 0.98, 1.0, 1.0};
  // The tables below have ten entries and serve up to neon; elements 11 to 18 take the constant
  // 1.0 at the end instead of an index.
  if (z < 1 || z > 18)
    stop1(basis::formatString("  ***ERROR*** 6-31G library does not contain basis set for atomic number %2d",
                              z));
  const std::string l = label6(label);
  const bool in = l == label6("VALIN"), out = l == label6("VALOUT");
  const bool core = l == label6("1S") || l == label6("2SP");
  if (!in && !out && !core) stop1("  ***ERROR*** Shell type " + l + " not presently defined for 6-31G basis sets");
  // A 1S core exists from lithium on and a 2SP core from sodium on. Carbon's n = 2 shell is
  // valence, so asking for "2SP" with z = 6 ends the job.
  if (core && (z <= 2 || (l == label6("2SP") && z <= 10)))
    stop1(basis::formatString(
        "  ***ERROR*** Requested shell type not defined for 6-31G basis sets with atomic number%2d", z));
  if (core) {
    factor = 1.0;
    return;
  }
  // Carbon (z = 6) gets 1.00 inside and 1.04 outside. As addShell squares the factor, its outer
  // exponent grows by 1.0816.
  factor = z <= 10 ? (in ? kIn[z - 1] : kOut[z - 1]) : 1.0;
}

namespace {
void ld631Common(const Block6* table, int count, std::int32_t z, std::string_view label, std::int32_t& n,
                 double exps[6], double c1[6], double c2[6]) {
  for (int i = 0; i < count; ++i) {
    const Block6& b = table[i];
    if (b.z != z || !sameLabel(b.label, label)) continue;
    n = b.n;
    // All six slots are copied whatever the block's length; only the first n count, and shell631
    // passes that n on to addShell.
    for (int k = 0; k < 6; ++k) {
      exps[k] = b.e[k];
      c1[k] = b.s[k];
      c2[k] = b.c2[k];
    }
    return;
  }
  stop1("  Shell type " + label6(label) + " not presently defined for 6-31G basis sets");
}
}  // namespace

void ld631(std::int32_t z, std::string_view label, std::int32_t& n, double exps[6], double c1[6], double c2[6]) {
  ld631Common(kBlocks631, kBlocks631Count, z, label, n, exps, c1, c2);
}
void ld631k(std::int32_t z, std::string_view label, std::int32_t& n, double exps[6], double c1[6], double c2[6]) {
  // The separate table is unscaled, unlike that of ld631: shell631 uses its exponents with factor
  // 1.0.
  ld631Common(kBlocks631k, kBlocks631kCount, z, label, n, exps, c1, c2);
}

// ---- builders ---------------------------------------------------------------------------------

void bassto(std::int32_t nd, std::int32_t /*nhp*/, std::int32_t /*ndiffuse*/, std::int32_t /*pured*/,
            std::int32_t sonly, std::int32_t natoms, const std::int32_t* zs, BasisSet& basis) {
  basis.nshell = 0;
  basis.nprim = 0;
  for (std::int32_t ia = 1; ia <= natoms; ++ia) {
    const std::int32_t z = zs[ia - 1];
    // Tested before the first shell, so an uncovered element stops here with this message and not
    // later inside stozeta.
    if (!stoAvailable(z))
      stop1(basis::formatString("   ***ERROR*** STO-3G basis set not available for atomic number%4d", z));
    // stozeta either sets f or ends the job, so the uninitialised local is never returned.
    auto zeta = [&](int k) {
      double f;
      stozeta(z, k, f);
      return f;
    };
    stoShell("1S", kShellS, ia, zeta(1), basis);
    if (z <= 2) continue;
    stoShell("2SP", kShellL, ia, zeta(2), basis);
    if (z <= 10) continue;
    if (z <= 20) {
      stoShell("3SP", kShellL, ia, zeta(3), basis);
      if (z <= 18) {
        // Any nonzero nd gives the same single d shell, with one primitive of coefficient 1; the
        // exponent is not split into several sets.
        if (nd != 0) {
          const double e = zeta(15) , one = 1.0, zero = 0.0;
          addShell(kShellD, ia, 1, 1.0, 1, &e, &zero, &zero, &one, basis);
        }
      } else {
        stoShell("4SP", kShellL, ia, zeta(4), basis);
      }
      continue;
    }
    if (z <= 30) {  // Sc..Zn
      // In Sc to Zn the 3d shell has a factor of its own, number 4, which moves 4SP to number 5.
      // With sonly set, the 4SP shell keeps only its s part.
      stoShell("3SPD", kShellL, ia, zeta(3), basis);
      stoShell("3SPD", kShellD, ia, zeta(4), basis);
      stoShell("4SP", sonly != 0 ? kShellS : kShellL, ia, zeta(5), basis);
      continue;
    }
    stoShell("3SPD", kShellL, ia, zeta(3), basis);
    // From gallium on, 3d shares factor 3 with 3s and 3p, so 4SP goes back to number 4. Using the
    // Sc to Zn numbering here would give the outer shells the wrong factors.
    stoShell("3SPD", kShellD, ia, zeta(3), basis);
    if (z <= 36) {
      stoShell("4SP", kShellL, ia, zeta(4), basis);
    } else if (z <= 38) {
      stoShell("4SP", kShellL, ia, zeta(4), basis);
      stoShell("5SP", kShellL, ia, zeta(5), basis);
    } else if (z <= 48) {  // Y..Cd
      // Y to Cd repeat the pattern one shell further out: 4d has factor 5, and 5SP has factor 6.
      stoShell("4SPD", kShellL, ia, zeta(4), basis);
      stoShell("4SPD", kShellD, ia, zeta(5), basis);
      stoShell("5SP", sonly != 0 ? kShellS : kShellL, ia, zeta(6), basis);
    } else {
      stoShell("4SPD", kShellL, ia, zeta(4), basis);
      // Past cadmium, 4d shares factor 4 with 4s and 4p, and 5SP returns to number 5.
      stoShell("4SPD", kShellD, ia, zeta(4), basis);
      stoShell("5SP", kShellL, ia, zeta(5), basis);
    }
  }
}

namespace {
// A 3-21G block as one shell of n primitives starting at primitive `first` (0-based).
void shell321(std::int32_t z, const char* label, std::int32_t type, std::int32_t reduced, int first, int n,
              double lambda, std::int32_t atom, BasisSet& basis) {
  double e[3], s[3], p[3], d[3];
  if (transitionMetal(z))
    ld321t(z, label, e, s, p, d);
  else
    ld321(z, label, e, s, p, d);
  // The pointer offsets select part of a three-primitive block, so first + n must not exceed 3.
  addShell(type, atom, reduced, lambda, n, e + first, s + first, p + first, d + first, basis);
}
// Inner two-primitive part and outer one-primitive part of a valence block.
void split321(std::int32_t z, const char* label, std::int32_t type, std::int32_t reduced, double lambda,
              std::int32_t atom, BasisSet& basis) {
  // Primitives 0 and 1 form the contracted inner shell, primitive 2 the outer one. The inner shell
  // is appended first, which fixes the order of the basis functions.
  shell321(z, label, type, reduced, 0, 2, lambda, atom, basis);
  shell321(z, label, type, reduced, 2, 1, lambda, atom, basis);
}
}  // namespace

void bas321(std::int32_t nd, std::int32_t nhp, std::int32_t ndiffuse, std::int32_t pured, std::int32_t sonly,
            std::int32_t secondRowOnly, std::int32_t natoms, const std::int32_t* zs, BasisSet& basis) {
  basis.nshell = 0;
  basis.nprim = 0;
  for (std::int32_t ia = 1; ia <= natoms; ++ia) {
    const std::int32_t z = zs[ia - 1];
    if (z < 1 || z > 54 || z == 2 || z == 10)
      stop1(basis::formatString("  ***ERROR*** 3-21G basis set not available for atomic number%4d", z));
    if (z == 1) {
      // Hydrogen is the one element scaled here: a factor of 1.1 multiplies its exponents by 1.21.
      split321(z, "1S", kShellS, 0, 1.1, ia, basis);
      // The d count is passed as 0, so hydrogen's polarization depends on nhp alone.
      addpol(z, ia, ndiffuse, nhp, 0, pured, basis);
      continue;
    }
    shell321(z, "1S", kShellS, 0, 0, 3, 1.0, ia, basis);
    if (z <= 9) {
      split321(z, "2SP", kShellL, 0, 1.0, ia, basis);
      // With secondRowOnly set, Li to F get no polarization d shells, while sodium and heavier
      // main-group atoms still receive nd. Diffuse shells are not affected.
      addpol(z, ia, ndiffuse, nhp, secondRowOnly != 0 ? 0 : nd, pured, basis);
      continue;
    }
    shell321(z, "2SP", kShellL, 0, 0, 3, 1.0, ia, basis);
    if (z <= 18) {
      split321(z, "3SP", kShellL, 0, 1.0, ia, basis);
      addpol(z, ia, ndiffuse, nhp, nd, pured, basis);
      continue;
    }
    shell321(z, "3SP", kShellL, 0, 0, 3, 1.0, ia, basis);
    // Only the two transition-metal branches below use this choice; main-group atoms keep their p
    // functions whatever sonly says.
    const std::int32_t valence = sonly != 0 ? kShellS : kShellL;
    if (z <= 20) {
      split321(z, "4SP", kShellL, 0, 1.0, ia, basis);
      // From potassium on, the diffuse and hydrogen counts are passed as 0, so only nd has an
      // effect.
      addpol(z, ia, 0, 0, nd, pured, basis);
    } else if (z <= 30) {
      split321(z, "3D", kShellD, 0, 1.0, ia, basis);
      split321(z, "4SP", valence, 0, 1.0, ia, basis);
    } else if (z <= 36) {
      shell321(z, "3D", kShellD, pured, 0, 3, 1.0, ia, basis);
      split321(z, "4SP", kShellL, 0, 1.0, ia, basis);
      addpol(z, ia, 0, 0, nd, pured, basis);
    } else if (z <= 38) {
      shell321(z, "3D", kShellD, 0, 0, 3, 1.0, ia, basis);
      shell321(z, "4SP", kShellL, 0, 0, 3, 1.0, ia, basis);
      split321(z, "5SP", kShellL, 0, 1.0, ia, basis);
      addpol(z, ia, 0, 0, nd, pured, basis);
    } else if (z <= 48) {
      shell321(z, "3D", kShellD, 0, 0, 3, 1.0, ia, basis);
      shell321(z, "4SP", kShellL, 0, 0, 3, 1.0, ia, basis);
      // In Y to Cd the 3d shell is core and stays whole, while 4d is valence and is split in two,
      // as 3d is for Sc to Zn.
      split321(z, "4D", kShellD, 0, 1.0, ia, basis);
      split321(z, "5SP", valence, 0, 1.0, ia, basis);
    } else {
      shell321(z, "3D", kShellD, 0, 0, 3, 1.0, ia, basis);
      shell321(z, "4SP", kShellL, 0, 0, 3, 1.0, ia, basis);
      shell321(z, "4D", kShellD, 0, 0, 3, 1.0, ia, basis);
      // In to Xe keep both 3d and 4d as unsplit core shells; only 5SP is divided.
      split321(z, "5SP", kShellL, 0, 1.0, ia, basis);
      addpol(z, ia, 0, 0, nd, pured, basis);
    }
  }
}

namespace {
void shell631(bool k, std::int32_t z, const char* label, std::int32_t type, std::int32_t reduced, std::int32_t atom,
              std::int32_t zlookup, BasisSet& basis) {
  std::int32_t n = 0;
  double e[6], c1[6], c2[6];
  // With k set the block comes from the ld631k table by z, and zlookup is ignored. Otherwise
  // zlookup selects the block while z still selects the scale factor, which lets one element
  // borrow another's contraction.
  if (k)
    ld631k(z, label, n, e, c1, c2);
  else
    ld631(zlookup, label, n, e, c1, c2);
  double lambda = 1.0;
  // Skipped for the k table, because sc631 ends the job for any element above 18 and does not know
  // labels such as "4SPIN".
  if (!k) sc631(z, label, lambda);
  static const double zero[6] = {0, 0, 0, 0, 0, 0};
  // The second coefficient column means d for a D shell and p for an L shell. An S shell passes it
  // as well, and addShell stores zero there.
  if (type == kShellD)
    addShell(type, atom, reduced, lambda, n, e, zero, zero, c2, basis);
  else
    addShell(type, atom, reduced, lambda, n, e, c1, c2, zero, basis);
}
}  // namespace

void bas631(std::int32_t nd, std::int32_t nhp, std::int32_t ndiffuse, std::int32_t pured, std::int32_t /*sonly*/,
            std::int32_t natoms, const std::int32_t* zs, BasisSet& basis) {
  basis.nshell = 0;
  basis.nprim = 0;
  for (std::int32_t ia = 1; ia <= natoms; ++ia) {
    const std::int32_t z = zs[ia - 1];
    if (z < 1 || z > 36)
      stop1(basis::formatString("  ***ERROR*** 6-31G basis set not available for atomic number%4d", z));
    const bool kca = z == 19 || z == 20;
    bool defined = z <= 18 || z == 35;
    // Potassium and calcium: the published sets have no core d shells (data/README.md).
    if (kca) defined = false;
    // Runs before any shell of the atom is added. Within 1 to 36 it lets through H to Ar and
    // bromine only.
    if (!defined) {
      basis::printFramed({basis::formatString("  Atom %3d not defined for the 6-31G basis set", z)});
      jobStop(1, "Incomplete 6-31G basis set");
    }
    if (z <= 2) {
      // Helium takes hydrogen's contraction with both factors 1.0 (sc631 gives 1.0 for helium).
      shell631(false, z, "VALIN", kShellS, 0, ia, 1, basis);
      shell631(false, z, "VALOUT", kShellS, 0, ia, 1, basis);
      // Passing 1 gives helium hydrogen's diffuse and polarization shells, as it already uses
      // hydrogen's contraction. With a d count of 0, only nhp adds polarization.
      addpol(1, ia, ndiffuse, nhp, 0, pured, basis);
    } else if (z <= 18) {
      shell631(false, z, "1S", kShellS, 0, ia, z, basis);
      // Sodium to argon have a filled 2SP core; up to neon the n = 2 functions are the valence
      // pair added next.
      if (z > 10) shell631(false, z, "2SP", kShellL, 0, ia, z, basis);
      shell631(false, z, "VALIN", kShellL, 0, ia, z, basis);
      shell631(false, z, "VALOUT", kShellL, 0, ia, z, basis);
      addpol(z, ia, ndiffuse, nhp, nd, pured, basis);
    } else {
      // Bromine is the only element that gets here. Its labels differ from the lighter atoms'
      // because the split valence shell is 4SP and 3d is split too.
      shell631(true, z, "1S", kShellS, 0, ia, z, basis);
      shell631(true, z, "2SP", kShellL, 0, ia, z, basis);
      shell631(true, z, "3SP", kShellL, 0, ia, z, basis);
      shell631(true, z, "4SPIN", kShellL, 0, ia, z, basis);
      shell631(true, z, "4SPOUT", kShellL, 0, ia, z, basis);
      shell631(true, z, "3DIN", kShellD, 0, ia, z, basis);
      shell631(true, z, "3DOUT", kShellD, 0, ia, z, basis);
      addpol2(z, ia, ndiffuse, nhp, nd, pured, basis);
    }
  }
}

void bas6311(std::int32_t nd, std::int32_t nhp, std::int32_t ndiffuse, std::int32_t /*pured*/, std::int32_t /*sonly*/,
             std::int32_t natoms, const std::int32_t* zs, BasisSet& basis) {
  // 6-311G* d exponents: Li..Ne, Na..Ar (as 6-31G*), Ga..Kr.
  static const double kD6311[18] = {0, 0, 0.2, 0.255, 0.401, 0.626, 0.913, 1.292, 1.75, 2.304,
                                    0.175, 0.175, 0.325, 0.45, 0.55, 0.65, 0.75, 0.85};
  // Indexed by z - 31, so gallium reads the first entry and krypton the last.
  static const double kD6311GaKr[6] = {0.169, 0.228, 0.264, 0.305, 0.415, 0.395};
  basis.nshell = 0;
  basis.nprim = 0;
  for (std::int32_t ia = 1; ia <= natoms; ++ia) {
    const std::int32_t z = zs[ia - 1];
    if (z < 1 || z > 36 || (z >= 19 && z <= 30))
      stop1(basis::formatString("  ***ERROR*** 6-311G basis set not available for atomic number %2d", z));
    // The cursor is set to the element's first row, and each call of shell consumes n rows from
    // there. The calls below must therefore keep the table's order and lengths; one wrong count
    // would shift every later shell of the atom.
    int row = 0;
    while (row < kRows6311Count && kRows6311[row].z != z) ++row;
    auto shell = [&](std::int32_t type, std::int32_t reduced, int n) {
      // The local arrays hold six primitives, the longest contraction asked for below.
      double e[6], s[6], p[6], d[6];
      for (int k = 0; k < n; ++k) {
        const Row6311& r = kRows6311[row + k];
        e[k] = r.e;
        s[k] = r.s;
        p[k] = r.p;
        d[k] = r.d;
      }
      addShell(type, ia, reduced, 1.0, n, e, s, p, d, basis);
      row += n;
    };
    if (z <= 2) {
      // H and He use 5 rows, as 3 + 1 + 1.
      shell(kShellS, 0, 3);
      shell(kShellS, 0, 1);
      shell(kShellS, 0, 1);
    } else if (z <= 10) {
      // Li to Ne use 11 rows: a core s shell of 6, then valence L shells of 3, 1 and 1 whose s and
      // p parts share exponents.
      shell(kShellS, 0, 6);
      shell(kShellL, 0, 3);
      shell(kShellL, 0, 1);
      shell(kShellL, 0, 1);
    } else if (z <= 18) {
      // From sodium on, s and p have separate exponents, so the s rows come first and the p rows
      // follow as reduced L shells.
      shell(kShellS, 0, 6);
      shell(kShellS, 0, 3);
      for (int k = 0; k < 4; ++k) shell(kShellS, 0, 1);
      // Na to S contract 4 primitives in the first p shell, Cl and Ar 5, so an atom uses 22 or 23
      // rows in all.
      shell(kShellL, 1, z <= 16 ? 4 : 5);
      shell(kShellL, 1, 2);
      for (int k = 0; k < 3; ++k) shell(kShellL, 1, 1);
    } else {
      shell(kShellS, 0, 6);
      shell(kShellS, 0, 3);
      for (int k = 0; k < 6; ++k) shell(kShellS, 0, 1);
      for (int k = 0; k < 3; ++k) shell(kShellL, 1, 3);
      for (int k = 0; k < 4; ++k) shell(kShellL, 1, 1);
      // The d rows close the block: 15 s rows, 13 p rows and 5 d rows make 33 for Ga to Kr.
      shell(kShellD, 1, 4);
      shell(kShellD, 1, 1);
      basis::printLine(" DEBUG: not complete polarization");
    }
    // Called for the diffuse shells only. Both polarization counts are 0 because this family's own
    // exponents are added just below, and helium is again treated as hydrogen.
    addpol(z <= 2 ? 1 : z, ia, ndiffuse, 0, 0, 1, basis);
    const double one = 1.0, zero = 0.0;
    double ex[3];
    if (z <= 2) {
      // Two sets split 0.75 into 0.375 and 1.5; three give 0.1875, 0.75 and 3.0. Each becomes its
      // own p shell, an L shell with the reduced flag set.
      const int n = basis::splitExponents(nhp, 0.75, ex);
      for (int k = 0; k < n; ++k) addShell(kShellL, ia, 1, 1.0, 1, &ex[k], &zero, &one, &zero, basis);
    } else {
      // For carbon the starting exponent is 0.626, and two sets become 0.313 and 1.252. The d
      // shells added here are always pure, with a single primitive of coefficient 1.
      const int n = basis::splitExponents(nd, z <= 18 ? kD6311[z - 1] : kD6311GaKr[z - 31], ex);
      for (int k = 0; k < n; ++k) addShell(kShellD, ia, 1, 1.0, 1, &ex[k], &zero, &zero, &one, basis);
    }
  }
}

}  // namespace qv::basis
