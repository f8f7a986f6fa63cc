/*
 * Brings the calculation data into line with the molecule's current cutoffs: it copies them,
 * resets the Coulomb smoothing and sorts the pairs again. With MOD_MASANB set it then replaces
 * list 1 by Verlet neighbour rows, and in the end it drops stored cut records. Failures in sorting
 * or in building the rows return 12.
 */
#include "qv/nonbonded/nb_ranges.h"

#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/nb_pairs.h"
#include "qv/nonbonded/nb_setup.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/nonbonded/verlet.h"

#include <algorithm>
#include <utility>

using qv::mm::MmCalcData;
using qv::mm::MmGroupTerms;
using qv::mm::MmMolecule;
using qv::mm::MOD_MASANB;
using qv::mm::PairList;

namespace qv::nonbonded {

// The cutoffs are copied first because both the smoothing and the sorting work from calc.
// sortNonBonded returns at once while reuseMark is set, so the mark must be cleared beforehand for
// the lists to be rebuilt.
std::int32_t resetNbRanges(const double* coords, MmMolecule* mol, MmCalcData* calc) {
  calc->cutoffs = mol->cutoffs;
  if (isSixTwelve(mol->opts.forceField)) seteqsm_ub(calc->cutoffs.cutElecOn, calc->cutoffs.cutElecOff, calc);
  else
    setCoulombSmoothing(calc->cutoffs.cutElecOn, calc->cutoffs.cutElecOff, calc);
  if (sortNonBonded(calc, coords) != 0) return 12;
  if (calc->modelFlags & MOD_MASANB) {
    const std::int32_t n = calc->nAtoms;
    PairList& l = calc->nbLists[1];
    if (!initPairList(&l, n + 1, 0)) return 12;
    VerletRows rows;
    MmGroupTerms& gt = mol->groupTerms;
    if (gt.verletByAtom) {
      if (verletlist1(calc, mol->coords.data(), gt.skin, &rows) != 0) return 12;
    } else {
      // Group centres (weighted) of the current coordinates.
      const std::int32_t G = mol->groupCount;
      gt.centres.assign(3 * static_cast<std::size_t>(std::max(G, 0)), 0.0);
      for (std::int32_t g = 0; g < G; ++g) {
        double w = 0;
        for (std::int32_t a = mol->groupFirst[g]; a <= mol->groupLast[g] && a < n; ++a) {
          const double wa = mol->atomWeights.empty() ? 1.0 : mol->atomWeights[a];
          for (int c = 0; c < 3; ++c) gt.centres[3 * g + c] += wa * coords[3 * a + c];
          w += wa;
        }
        // Weights 12 and 1 at x = 0 and 1.3 put the centre at 0.1. A group of zero total weight
        // gets the origin, which avoids a division by zero.
        for (int c = 0; c < 3; ++c) gt.centres[3 * g + c] = w > 0 ? gt.centres[3 * g + c] / w : 0.0;
      }
      if (verletlist(calc, gt.centres.data(), G, gt.skin, &rows) != 0) return 12;
      l.nbrRows = G + 1;
    }
    // Swapping hands the rows over without a copy: perAtom takes the row starts, scratch the
    // partners.
    std::swap(l.perAtom, rows.start);
    std::swap(l.scratch, rows.partners);
    l.nbrUsed = static_cast<std::int64_t>(l.scratch.size());
    l.nbrCapacity = l.nbrUsed;
  }
  if (!calc->cutRecsA.empty()) {
    calc->cutRecsA.clear();
    calc->cutRecsB.clear();
    calc->cutRecsC.clear();
    calc->nCutRecsA = calc->nCutRecsB = calc->nCutRecsC = 0;
    calc->cutIndexA.clear();
    calc->cutIndexB.clear();
    calc->cutIndexC.clear();
  }
  return 0;
}

}  // namespace qv::nonbonded
