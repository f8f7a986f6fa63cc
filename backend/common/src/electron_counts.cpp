// Alpha and beta electrons from the atoms, the charge and the multiplicity.
#include "qv/common/electron_counts.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace qv::common {

namespace {

// Works out how many alpha and beta electrons a molecule has and whether that makes sense.
// electronCounts does the arithmetic in 64 bits and rejects nothing; clamp32 saturates the results
// when they are stored. electronCountProblem then judges those counts and returns the reason as
// text, or an empty string if they hold.
std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

ElectronCounts electronCounts(std::int32_t natoms, const std::int32_t* atomicNumbers, std::int32_t charge,
                              std::int32_t multiplicity, std::int32_t scfKind) {
  // 64 bits: a charge near the 32-bit limits must give a wrong count, not a wrapped one.
  std::int64_t N = -static_cast<std::int64_t>(charge);
  for (std::int32_t a = 0; a < natoms; ++a) N += atomicNumbers[a];
  const std::int64_t h = N / 2, M = multiplicity;
  ElectronCounts c;
  c.electrons = N;
  std::int64_t na = h, nb = h;
  // A singlet of another scfKind is flagged unrestricted too, but its halves stay equal.
  if (M > 1 || (scfKind != 0 && scfKind != 2)) {
    c.unrestricted = -1;
    // Odd multiplicity belongs to an even count: 10 electrons with M = 3 give 6 and 4. For an even
    // one h has lost the odd electron, hence the + 1: 9 electrons with M = 4 give 6 and 3.
    if (M % 2 != 0) {
      na = h + (M - 1) / 2;
      nb = h - (M - 1) / 2;
    } else {
      na = h + M / 2;
      nb = h + 1 - M / 2;
    }
  }
  c.nalpha = clamp32(na);
  c.nbeta = clamp32(nb);
  return c;
}

std::string electronCountProblem(const ElectronCounts& c, std::int32_t multiplicity, std::int64_t nbf) {
  char text[160];
  if (c.electrons < 0) {
    std::snprintf(text, sizeof text, "The charge leaves %lld electrons: the count cannot be negative",
                  static_cast<long long>(c.electrons));
    return text;
  }
  // Multiplicity and electron count must differ in parity. Too high a multiplicity shows as
  // negative beta: 2 electrons with M = 5 give -1.
  if (multiplicity < 1 || (multiplicity % 2 == 0) == (c.electrons % 2 == 0) || c.nbeta < 0)
    return "Specified multiplicity is impossible in this molecule";
  // A negative nbf skips this check.
  if (nbf >= 0 && c.nalpha > nbf) {
    std::snprintf(text, sizeof text, "%d alpha electrons do not fit in %lld basis functions", c.nalpha,
                  static_cast<long long>(nbf));
    return text;
  }
  return {};
}

}  // namespace qv::common
