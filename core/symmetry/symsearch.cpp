// Search drivers of the mechanics code: the exact group at a tight tolerance, then a ladder of
// growing tolerances for a richer approximate group, both symmetrised in the input orientation.
#include "qv/symmetry/symmetry.h"
#include "symmetry_internal.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace qv::symmetry {

using namespace detail;

namespace {

// Frame and operation slots shared by all searches of the driver (not reentrant).
struct DriverState {
  // The exact search and every rung of the ladder write to these same slots, so the operations of
  // one search must be used up before the next one starts.
  double frame[9];
  double ops[9 * kMaxOps];
};
DriverState& driverState() {
  static thread_local DriverState state;
  return state;
}

}  // namespace

// Fills the exact group first, then stops at the first tolerance whose group is richer; approxNop
// is left at 0 when none is.
void searchSymmetryLadder(int natoms, const int* weights, const double* coords, double* symCoords,
                          const GroupCounts& exact, double* approxCoords, const GroupCounts& approx,
                          const SymmetryWork& work, double startTol, double tolCeiling) {
  DriverState& st = driverState();
  char* group = exact.group;
  int &norder = *exact.norder, &nop = *exact.nop, &nunique = *exact.nunique, &ndof = *exact.ndof;
  char* approxGroup = approx.group;
  int &approxNorder = *approx.norder, &approxNop = *approx.nop, &approxNunique = *approx.nunique,
      &approxNdof = *approx.ndof;
  int *NEQA = work.NEQA, *unique = work.unique, *workList = work.workList, *workMatrix = work.workMatrix;
  double tau = startTol;
  int status = 0;
  // The order matters: mmnumdof needs the table found here, tidysym needs the unique atoms from
  // mmnumdof, and intoFrame comes last because tidysym works on coordinates and operations that
  // are still in the symmetry frame.
  symtry(natoms, weights, coords, symCoords, {group, &norder, &nop, st.ops, NEQA, st.frame}, tau, 1, 1);
  mmnumdof(natoms, nop, group, norder, ndof, nunique, unique, NEQA, workMatrix, status);
  tidysym(natoms, nunique, unique, nop, NEQA, st.ops, workList, symCoords, tau);
  intoFrame(st.frame, nop, st.ops, natoms, symCoords);

  const double factor = 1.0499999523162842;  // 1.05 in single precision
  // Testing before multiplying keeps tau at or below the ceiling. From 1e-4 to 1.0 this allows at
  // most 188 rungs.
  while (tau * factor <= tolCeiling) {
    tau = tau * factor;
    approxNop = 0;
    int problem = 0;
    // Each rung starts again from the input coords, so the cleaning done at one tolerance does not
    // build up in the next.
    symtryq(natoms, weights, coords, approxCoords, {approxGroup, &approxNorder, &approxNop, st.ops, NEQA, st.frame},
            tau, 1, 1, problem);
    mmnumdof(natoms, approxNop, approxGroup, approxNorder, approxNdof, approxNunique, unique, NEQA, workMatrix,
             status);
    tidysym(natoms, approxNunique, unique, approxNop, NEQA, st.ops, workList, approxCoords, tau);
    intoFrame(st.frame, approxNop, st.ops, natoms, approxCoords);
    const bool linearNow = approxGroup[1] == 'I' && !sameCode(approxGroup, "CI ");
    // Richer means more operations, fewer unique atoms, fewer but not zero freedoms for the same
    // number of unique atoms, or newly linear. Returning here leaves this rung's results in the
    // approximate outputs.
    if (approxNop > nop || approxNunique < nunique ||
        (approxNunique == nunique && approxNdof > 0 && approxNdof < ndof) || (linearNow && group[1] != 'I'))
      return;
  }
  approxNop = 0;
}

// Returns 1 when a richer approximate group was found, otherwise 0; rmsMoved and maxMoved are
// written only in the first case.
int searchSymmetry(int natoms, const int* weights, const double* coords, const GroupCounts& exact,
                   double* approxCoords, const GroupCounts& approx, double& rmsMoved, double& maxMoved) {
  char* group = exact.group;
  int &nop = *exact.nop, &nunique = *exact.nunique, &ndof = *exact.ndof;
  char* approxGroup = approx.group;
  int& approxNop = *approx.nop;
  // The C1 answer is stored before anything can fail, so the early returns below still leave a
  // usable group, operation count and unique-atom count.
  setCode(group, "C1 ");
  approxGroup[3] = '\0';
  nop = 1;
  nunique = natoms;
  if (natoms <= 1) {
    ndof = 0;
    return 0;
  }
  ndof = natoms == 2 ? 0 : 3 * natoms - 6;
  std::vector<double> symCoords;
  std::vector<int> workMatrix, NEQA, unique, workList;
  try {
    symCoords.resize(3 * std::size_t(natoms));
    // One row per atom and one column per image, as mmnumdof counts them.
    workMatrix.resize(std::size_t(natoms) * natoms);
    NEQA.resize(std::size_t(natoms) * kMaxOps);
    unique.resize(natoms);
    workList.resize(std::max(natoms, kMaxOps));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  int norder = 1, approxNorder = 1;
  // The caller may pass null for either norder, but the ladder dereferences both, so the copies
  // point to locals.
  GroupCounts ex = exact, ap = approx;
  ex.norder = &norder;
  ap.norder = &approxNorder;
  searchSymmetryLadder(natoms, weights, coords, symCoords.data(), ex, approxCoords, ap,
                       {NEQA.data(), unique.data(), workList.data(), workMatrix.data()}, 1.0e-4, 1.0);
  if (exact.norder) *exact.norder = norder;
  if (approx.norder) *approx.norder = approxNorder;
  // Done after the ladder, which still compares the raw three-character codes.
  printableGroupName(group, norder);
  if (approxNop <= 0) return 0;
  printableGroupName(approxGroup, approxNorder);
  // Root-mean-square and largest single-atom displacement between the two symmetrised geometries.
  double sum = 0.0, largest = 0.0;
  // Both geometries were turned by intoFrame, so they are subtracted directly without superposing
  // them.
  for (int i = 0; i < natoms; ++i) {
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double d = symCoords[3 * i + k] - approxCoords[3 * i + k];
      d2 += d * d;
    }
    sum += d2;
    largest = std::max(largest, std::sqrt(d2));
  }
  // The mean is over atoms, not components: two atoms moved by 0.3 and 0.4 give sqrt(0.25 / 2),
  // about 0.354, with a largest move of 0.4.
  rmsMoved = std::sqrt(sum / natoms);
  maxMoved = largest;
  return 1;
}

}  // namespace qv::symmetry
