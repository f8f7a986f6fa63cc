// Dipole matrices shell pair by shell pair on the moment-integral code, with shells of more than
// its six-primitive buffer taken six primitives at a time.
#include "qv/integrals/dipole_moment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "qv/common/memest.h"
#include "qv/esp/dipole.h"
#include "qv/fortio/fortio.h"
#include "qv/io/prop_dict.h"

using qv::chem::kMaxShellPrimitives;
using qv::chem::shellFunctionCount;
using qv::chem::ShellRecord;
using qv::common::checkWorkMemory;
using qv::common::intsPerWord;
using qv::io::addProperty;

namespace qv::integrals {

namespace {

// Turns a packed density into a dipole vector in three layers. dipole refuses bases with shell
// types of 3 or more, calls mommat, then prints and stores the vector. mommat checks the work
// limit, picks the origin, has dipoleMatrices fill the three moment matrices and traces them with
// the density. dipoleMatrices works through the two buffers here and overwrites them as it goes,
// so their contents mean nothing between calls.
thread_local double primitiveBlock[esp::kPrimitiveBlock];  // not reentrant
thread_local double contractedBlock[esp::kContractedBlock];

// Needs typeA >= typeB, both from 0 to 2: the zeros stand at pairs in the wrong order, and a
// larger type would read past the table.
int caseOf(int typeA, int typeB) {
  static constexpr int table[3][3] = {{1, 0, 0}, {2, 4, 0}, {3, 5, 6}};
  return table[typeA][typeB];
}

std::int32_t momentCount(const ShellRecord& s) { return shellFunctionCount(s); }

}  // namespace

void dipoleMatrices(const DipoleInput& in, const double* origin, double* M) {
  const std::int64_t n = in.nbf;
  std::fill(M, M + 3 * n * n, 0.0);
  std::vector<std::int32_t> first(static_cast<std::size_t>(in.nshell));
  std::int32_t next = 1;
  // Function numbers follow the caller's shell order and are fixed before the sort below, so M
  // lines up with the density whatever order the pairs are taken in.
  for (std::int32_t s = 0; s < in.nshell; ++s) first[s] = next, next += momentCount(in.shells[s]);
  std::vector<std::int32_t> order(static_cast<std::size_t>(in.nshell));
  std::iota(order.begin(), order.end(), 1);
  // Sorts shell numbers by rising type, so that for i <= j the shell order[j] has a type no lower
  // than order[i], as caseOf needs. Types 2, 0, 1 give the order 2, 3, 1.
  for (std::int32_t k = 0; k + 1 < in.nshell; ++k)
    for (std::int32_t l = k + 1; l < in.nshell; ++l)
      if (in.shells[order[l] - 1].type < in.shells[order[k] - 1].type) std::swap(order[k], order[l]);
  for (std::int32_t j = 0; j < in.nshell; ++j)
    for (std::int32_t i = 0; i <= j; ++i) {
      const std::int32_t f = order[j], g = order[i];
      const ShellRecord& F = in.shells[f - 1];
      const ShellRecord& G = in.shells[g - 1];
      if (in.basisKind >= 0 && F.atom != G.atom) continue;
      const int caseNo = caseOf(F.type, G.type);
      // Cleared once for a shell pair, not for a chunk, because the chunks' contributions gather
      // here before MOVED places them. Shells of 8 and 3 primitives take two chunks, 6 x 3 and 2 x
      // 3.
      std::fill(contractedBlock, contractedBlock + esp::kContractedBlock, 0.0);
      // Chunks of at most six primitives; a shell with itself goes through the two-shell routine,
      // which forms every function pair.
      for (std::int32_t pf = 0; pf < F.nprim; pf += kMaxShellPrimitives)
        for (std::int32_t pg = 0; pg < G.nprim; pg += kMaxShellPrimitives) {
          ShellRecord a = F, b = G;
          a.firstPrim = F.firstPrim + pf, a.nprim = std::min(kMaxShellPrimitives, F.nprim - pf);
          b.firstPrim = G.firstPrim + pg, b.nprim = std::min(kMaxShellPrimitives, G.nprim - pg);
          esp::PROMO(a, b, in.atoms.coords, in.exponents, origin, caseNo, primitiveBlock);
          esp::CONPRIM(in.coefficients, a, b, primitiveBlock, caseNo, contractedBlock);
        }
      esp::MOVED(contractedBlock, first[f - 1], first[g - 1], caseNo, F.reduced, G.reduced, in.nbf, M);
    }
}

void mommat(const DipoleInput& in, std::int64_t workLimit, double* dipole) {
  const std::int64_t n = in.nbf, ntri = n * (n + 1) / 2;
  const std::int64_t need = 2 * (in.nshell / intsPerWord() + 1) + ntri + 3 * n * n;
  const std::int32_t needed = static_cast<std::int32_t>(std::min<std::int64_t>(need, INT32_MAX));
  const std::int32_t available = static_cast<std::int32_t>(std::min<std::int64_t>(workLimit, INT32_MAX));
  checkWorkMemory(&needed, &available);
  double origin[3] = {0.0, 0.0, 0.0};
  // With a single atom the origin sits on the nucleus, so the nuclear term below is zero.
  if (in.atoms.natoms == 1) std::copy(in.atoms.coords, in.atoms.coords + 3, origin);
  std::vector<double> M(static_cast<std::size_t>(3 * n * n));
  dipoleMatrices(in, origin, M.data());
  for (int c = 0; c < 3; ++c) {
    const double* Mc = M.data() + c * n * n;
    double e = 0.0;
    std::int64_t pos = 0;
    for (std::int64_t i = 1; i <= n; ++i)
      for (std::int64_t j = 1; j <= i; ++j, ++pos) {
        const double p = in.openShell != 0 ? in.density[pos] + in.betaDensity[pos] : in.density[pos];
        // The packed triangle holds an off-diagonal pair once while the trace needs (i, j) and (j,
        // i), hence the factor 2. pos walks the rows in storage order: (3, 2) is at 4.
        e += (i == j ? p : 2.0 * p) * Mc[(i - 1) + (j - 1) * n];
      }
    double nuc = 0.0;
    for (std::int32_t a = 0; a < in.atoms.natoms; ++a)
      nuc += static_cast<double>(in.atoms.coreCharge(a)) * (in.atoms.coords[3 * a + c] - origin[c]);
    // Electrons count as negative: one electron at x = 1 bohr with no nuclear term gives -2.5418
    // debye.
    dipole[c] = (nuc - e) * kDipoleDebyePerAu;
  }
}

std::int32_t dipole(const DipoleInput& in, std::int64_t workLimit, double* dipoleOut, std::int32_t printLevel) {
  // Also keeps caseOf inside its table, since mommat and dipoleMatrices do not check the types
  // themselves.
  for (std::int32_t s = 0; s < in.nshell; ++s)
    if (in.shells[s].type >= 3) {
      fortio::writeRecord(6, "  Dipole not computed for f or g functions");
      return 1;
    }
  mommat(in, workLimit, dipoleOut);
  const double mag = std::sqrt(dipoleOut[0] * dipoleOut[0] + dipoleOut[1] * dipoleOut[1] + dipoleOut[2] * dipoleOut[2]);
  if (printLevel >= 2) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "  Dipole moment:  X = %10.6f  Y = %10.6f  Z = %10.6f", dipoleOut[0], dipoleOut[1],
                  dipoleOut[2]);
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, buf);
    std::snprintf(buf, sizeof buf, "  Total Dipole: %10.6f Debye", mag);
    fortio::writeRecord(6, buf);
  }
  addProperty("DIPOLE", 3, 1, 20, dipoleOut, "X");
  addProperty("DIPOLE_VEC", 3, 1, 4, dipoleOut, "X");
  addProperty("DIPOLE_MAG", 1, 1, 1, &mag, "X");
  return 0;
}

}  // namespace qv::integrals
