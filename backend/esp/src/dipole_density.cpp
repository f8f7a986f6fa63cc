// The dipole moment of the current orbitals: densities from the occupations, dipole matrices
// shell pair by shell pair, their trace with the density, and the nuclear term.
#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "esp_print.h"
#include "esp_words.h"
#include "qv/common/job_stop.h"
#include "qv/esp/dipole.h"
#include "qv/scf/scf_dense.h"

using qv::chem::kMaxShellPrimitives;
using qv::chem::kShellD;
using qv::chem::shellFunctionCount;
using qv::chem::ShellRecord;
using qv::common::jobStop;
using qv::scf::occupiedDensity;

namespace qv::esp {

namespace {

// Applied once, when momshl writes its result, so the matrices it leaves in M stay in atomic
// units.
constexpr double kDebyePerAu = 2.5418;

thread_local double primitiveBlock[kPrimitiveBlock];   // scratch of momshl; not reentrant
// CONPRIM and CONPRIMS add into this block, so momshl clears it for each shell pair.
thread_local double contractedBlock[kContractedBlock];

// Numbers a pair of shell types for the integral routines, which decode it with typeOfA and
// typeOfB. Type 1 carries s and p together, so (1, 1) is case 4 and (2, 1) is case 5. The zeros
// above the diagonal are no case at all: callers must pass the higher type first, which the
// sorting in momshl ensures.
int caseOf(int typeA, int typeB) {
  static constexpr int table[3][3] = {{1, 0, 0}, {2, 4, 0}, {3, 5, 6}};
  return table[typeA][typeB];
}

// Shells the moment integrals cannot take, refused before any moment work.
void refuseUnsupported(const MomentBasis& b) {
  for (std::int32_t s = 0; s < b.nshell; ++s) {
    const ShellRecord& r = b.shells[s];
    if (r.type > kShellD || r.type < 0) {
      writeLine(" Dipole moment integrals are not available for f shells (shell " + std::to_string(s + 1) + ")");
      jobStop(1);
    }
    // The primitive block is laid out on a fixed grid of primitive places, so the count has to be
    // bounded before PROMO writes into it.
    if (r.nprim > kMaxShellPrimitives || r.nprim < 1) {
      writeLine(" Dipole moment integrals take at most " + std::to_string(kMaxShellPrimitives) +
                " primitives per shell (shell " + std::to_string(s + 1) + " has " + std::to_string(r.nprim) + ")");
      jobStop(1);
    }
  }
}

// Overwrites its density argument, so callers must pass a scratch copy. M receives three full nbf
// by nbf matrices (x, y, z), and dipole receives debye.
void momshl(const MomentBasis& b, double* density, double* M, std::int32_t pairSelection, double* dipole) {
  const std::int32_t nbf = b.nbf, nshell = b.nshell;
  const std::int64_t n = nbf;
  double origin[3] = {0.0, 0.0, 0.0};
  // For a single atom the origin moves to the nucleus, which makes the nuclear term below exactly
  // zero.
  if (b.atoms.natoms == 1) std::copy(b.atoms.coords, b.atoms.coords + 3, origin);
  // Only the lower triangle is stored, so each off-diagonal element is doubled to stand for both
  // halves of the trace. Element (3, 1) is at 3 * 2 / 2 + 1 - 1 = 3.
  for (std::int32_t i = 1; i <= nbf; ++i)
    for (std::int32_t j = 1; j < i; ++j) density[static_cast<std::int64_t>(i) * (i - 1) / 2 + j - 1] *= 2.0;
  // Pairs skipped by pairSelection are never written, and must count as zero in the trace.
  std::fill(M, M + 3 * n * n, 0.0);
  std::vector<std::int32_t> order(static_cast<std::size_t>(nshell));
  std::iota(order.begin(), order.end(), 1);
  // Sorts the shell numbers by rising type, so that jj <= ii below gives A.type >= B.type. Types
  // 1, 0, 2 give the order 2, 1, 3.
  for (std::int32_t i = 0; i + 1 < nshell; ++i)
    for (std::int32_t j = i + 1; j < nshell; ++j)
      if (b.shells[order[i] - 1].type > b.shells[order[j] - 1].type) std::swap(order[i], order[j]);
  // First function of each shell, counted from 1 in the basis's own shell order and not in sorted
  // order, so M lines up with the density.
  std::vector<std::int32_t> first(static_cast<std::size_t>(nshell));
  std::int32_t next = 1;
  for (std::int32_t s = 0; s < nshell; ++s) {
    first[s] = next;
    next += shellFunctionCount(b.shells[s]);
  }
  for (std::int32_t ii = 0; ii < nshell; ++ii)
    for (std::int32_t jj = 0; jj <= ii; ++jj) {
      const std::int32_t ia = order[ii], ib = order[jj];
      const ShellRecord& A = b.shells[ia - 1];
      const ShellRecord& B = b.shells[ib - 1];
      // A pairSelection of zero or more keeps only pairs of shells on one atom.
      if (pairSelection >= 0 && A.atom != B.atom) continue;
      const int caseNo = caseOf(A.type, B.type);
      std::fill(contractedBlock, contractedBlock + kContractedBlock, 0.0);
      // A shell with itself uses a shorter block with distinct function pairs only. PROMOS must
      // therefore go with CONPRIMS, and PROMO with CONPRIM.
      if (ia == ib) {
        PROMOS(A, b.atoms.coords, b.exps, origin, caseNo, primitiveBlock);
        CONPRIMS(b.coefs, A, primitiveBlock, caseNo, contractedBlock);
      } else {
        PROMO(A, B, b.atoms.coords, b.exps, origin, caseNo, primitiveBlock);
        CONPRIM(b.coefs, A, B, primitiveBlock, caseNo, contractedBlock);
      }
      MOVED(contractedBlock, first[ia - 1], first[ib - 1], caseNo, A.reduced, B.reduced, nbf, M);
    }
  for (int c = 0; c < 3; ++c) {
    const double* Mc = M + c * n * n;
    double e = 0.0;
    std::int64_t pos = 0;
    for (std::int64_t mu = 1; mu <= n; ++mu)
      for (std::int64_t nu = 1; nu <= mu; ++nu) e += density[pos++] * Mc[(mu - 1) + (nu - 1) * n];
    double nuc = 0.0;
    for (std::int32_t a = 0; a < b.atoms.natoms; ++a)
      nuc += b.atoms.coreCharge(a) * (b.atoms.atom(a)[c] - origin[c]);
    dipole[c] = (nuc - e) * kDebyePerAu;
  }
}

}  // namespace

// Rounds the shell count up to an even number: 5 and 6 shells both give 6.
std::int64_t momentDensityOffset(std::int32_t nshell) { return 2 * ((static_cast<std::int64_t>(nshell) + 1) / 2); }
std::int64_t momentMatrixOffset(std::int32_t nshell, std::int32_t nbf) {
  return momentDensityOffset(nshell) + static_cast<std::int64_t>(nbf) * (nbf + 1) / 2;
}

void mommat(std::int32_t flags, const MomentBasis& basis, double* work, std::int32_t available,
            const double* densityA, const double* densityB, std::int32_t pairSelection, double* dipole) {
  refuseUnsupported(basis);
  const std::int64_t nbf = basis.nbf;
  const std::int64_t ntri = nbf * (nbf + 1) / 2;
  // With 5 shells and 7 functions the matrices start at 6 + 28 = 34 and the need is 34 + 3 * 49 =
  // 181 words.
  checkWords(momentMatrixOffset(basis.nshell, basis.nbf) + 3 * nbf * nbf, available);
  double* total = work + momentDensityOffset(basis.nshell);
  // The sum or copy goes into work because momshl doubles elements in place; the caller's
  // densities stay as they are. Without bit 0 of flags, densityB is not read.
  for (std::int64_t k = 0; k < ntri; ++k) total[k] = (flags & 1) != 0 ? densityA[k] + densityB[k] : densityA[k];
  momshl(basis, total, work + momentMatrixOffset(basis.nshell, basis.nbf), pairSelection, dipole);
}

void dipdensity(std::int32_t flags, const MomentBasis& basis, std::int32_t charge, std::int32_t multiplicity,
                const double* alphaOrbitals, const double* betaOrbitals, double* work, std::int32_t available,
                double* densityA, double* densityB, std::int32_t pairSelection, double* dipole) {
  std::int32_t nuclear = 0;
  for (std::int32_t a = 0; a < basis.atoms.natoms; ++a) nuclear += basis.atoms.coreCharge(a);
  // Integer division drops an odd electron, which the multiplicity formulas below put back.
  const std::int32_t g = (nuclear - charge) / 2;
  if ((flags & 1) == 0) {
    occupiedDensity(g, basis.nbf, 2.0, densityA, alphaOrbitals);
  } else {
    const std::int32_t m = multiplicity;
    // Ten electrons with multiplicity 3 give g = 5, so 6 alpha and 4 beta. Nine electrons with
    // multiplicity 2 give g = 4, so 5 alpha and 4 beta.
    const std::int32_t na = m % 2 != 0 ? g + (m - 1) / 2 : g + m / 2;
    const std::int32_t nb = m % 2 != 0 ? g - (m - 1) / 2 : g - m / 2 + 1;
    occupiedDensity(na, basis.nbf, 1.0, densityA, alphaOrbitals);
    occupiedDensity(nb, basis.nbf, 1.0, densityB, betaOrbitals);
  }
  mommat(flags, basis, work, available, densityA, densityB, pairSelection, dipole);
}

}  // namespace qv::esp
