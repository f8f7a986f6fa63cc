// Variable <-> Cartesian conversions of the minimiser's variables.
#include "qv/mm/reduced_variables.h"

#include "qv/common/messages.h"

#include <algorithm>

using qv::common::jobPrintf;

namespace qv::mm {

// Copies atom positions between the Cartesian array and the minimiser's packed variables, three
// per unit, as directed by the (kind, atom, extra) integer triples in coordDefA. This direction
// only gathers: kind 6 ends the scan, and units of other unhandled kinds keep their old values.
// The reverse direction also regenerates symmetry images and recentres ligand points, so it can
// write to variables as well as to cartesian.
void cartesianToVariables(const MmCalcData* cd, const double* cartesian, double* variables) {
  for (std::int32_t t = 0; 3 * t < cd->nVar && 3 * static_cast<std::size_t>(t) + 1 < cd->coordDefA.size();
       ++t) {
    const std::int32_t kind = cd->coordDefA[3 * t];
    if (kind == 6) break;
    if (kind <= 0 || kind == 5 || kind == 9) {
      const std::int32_t a = cd->coordDefA[3 * t + 1];
      if (a < 0 || a >= cd->nAtoms) continue;
      std::copy(cartesian + 3 * a, cartesian + 3 * a + 3, variables + 3 * t);
    }
  }
}

void variablesToCartesian(std::int32_t nVar, double* variables, std::int32_t nAtoms, double* cartesian,
                          MmCalcData* cd) {
  std::int32_t placed = 0;
  const std::int32_t units = (nVar + 2) / 3;
  const std::int32_t ops = cd->symOrder;
  for (std::int32_t u = 0; u < units && 3 * static_cast<std::size_t>(u) + 2 < cd->coordDefA.size(); ++u) {
    const std::int32_t kind = cd->coordDefA[3 * u], a = cd->coordDefA[3 * u + 1];
    const double* v = variables + 3 * u;
    if (a < 0 || a >= cd->nAtoms) continue;
    if (kind <= 0 || kind == 9) {
      std::copy(v, v + 3, cartesian + 3 * a);
      ++placed;
    } else if (kind == 5) {
      std::copy(v, v + 3, cartesian + 3 * a);
      ++placed;
      const std::int32_t ui = cd->coordDefA[3 * u + 2];
      for (std::int32_t o = 1; o < ops && cd->symOps; ++o) {
        // Each unique atom owns a row of ops image indices; with ui = 2 and ops = 4, operation 1
        // reads entry 9. Slot 0 is skipped because the atom itself was copied above.
        const std::size_t at = static_cast<std::size_t>(ui) * ops + o;
        if (ui < 0 || at >= cd->uniqueImages.size()) break;
        const std::int32_t b = cd->uniqueImages[at];
        // An image equal to the atom itself must not be rewritten or counted twice.
        if (b < 0 || b == a || b >= cd->nAtoms) continue;
        // Row-major 3x3 matrix applied without a translation, so images are generated about the
        // origin.
        const double* R = cd->symOps + 9 * o;
        for (int r = 0; r < 3; ++r)
          cartesian[3 * b + r] = R[3 * r] * v[0] + R[3 * r + 1] * v[1] + R[3 * r + 2] * v[2];
        ++placed;
      }
    } else {
      jobPrintf("DEBUG: rigid groups not yet implmented in calcEG\n");
    }
  }
  // Runs after the unit loop because the centroids need the members' new positions.
  for (std::int32_t p = 0;
       p < cd->nLigandPoints && 32 * static_cast<std::size_t>(p) + 1 < cd->ligandMembers.size(); ++p) {
    // Counted before the skips below, so a point left in place still contributes to the total.
    ++placed;
    if (static_cast<std::size_t>(p) < cd->ligandK.size() && cd->ligandK[p] != 0) continue;
    const std::int32_t* e = cd->ligandMembers.data() + 32 * static_cast<std::size_t>(p);
    // A record is 32 integers: centre atom, member count, then at most 30 members.
    const std::int32_t atom = e[0], m = std::min(e[1], 30);
    if (m <= 0 || atom < 0 || atom >= cd->nAtoms) continue;  // no members: the centre stays where it is
    double s[3] = {0, 0, 0};
    for (std::int32_t k = 0; k < m; ++k)
      for (int r = 0; r < 3; ++r) s[r] += cartesian[3 * e[2 + k] + r];
    for (int r = 0; r < 3; ++r) cartesian[3 * atom + r] = s[r] / m;
    if (cd->coordDefB.size() >= 3 * static_cast<std::size_t>(atom) + 3) {
      const std::int32_t kind = cd->coordDefB[3 * atom], t = cd->coordDefB[3 * atom + 2];
      // Writes the centre back so variables and cartesian agree; t = 4 fills variables 12 to 14
      // and needs nVar of at least 15.
      if (kind >= 1 && kind <= 3 && t >= 0 && 3 * t + 2 < nVar)
        for (int r = 0; r < 3; ++r) variables[3 * t + r] = cartesian[3 * atom + r];
    }
  }
  if (cd->verbosity > 2 && placed != nAtoms && !cd->atomCountWarned) {
    jobPrintf("  Some atoms not updated.  Wanted %d, found %d\n", nAtoms, placed);
    cd->atomCountWarned = 1;
  }
}

}  // namespace qv::mm
