// Energy-component report and term counts.
#include "qv/mm/energy_report.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/text/text_helpers.h"

#include <algorithm>
#include <cmath>

using qv::common::jobPrintf;
using qv::text::dble2eng;

namespace qv::mm {

// Each non-null pointer receives a factor to multiply by: kcal/mol for the energy, kcal/mol/A for
// the gradient, A for the length. The return value is the unit bits of flags, masked but not
// shifted.
std::uint32_t getUnitCnv(std::uint32_t flags, double* e, double* g, double* l) {
  double fe = 1, fg = 1, fl = 1;
  switch (energyUnits(flags)) {
    // The length factor stays 1 because gradients remain per A here, so 10 kcal/mol becomes 41.84
    // kJ/mol and 10 kcal/mol/A becomes 41.84 kJ/mol/A.
    case 1: fe = fg = 4.184; break;
    case 2:
      fe = 0.0015936012188902426;  // hartree per kcal/mol
      // This equals the energy factor divided by the length factor, 0.0015936 / 1.88973 =
      // 0.00084330, so the three constants must be changed together.
      fg = 0.0008432975090153853;  // hartree/bohr per kcal/mol/A
      fl = 1.8897259885789233;     // bohr per A
      break;
    default: break;
  }
  if (e) *e = fe;
  if (g) *g = fg;
  if (l) *l = fl;
  return flags & MOD_UNITS_MASK;
}

const char* energyUnitName(std::uint32_t flags) {
  switch (energyUnits(flags)) {
    case 1: return "kJ/mol";
    case 2: return "hartree";
    default: return "kcal/mol";
  }
}

const char* gradientUnitName(std::uint32_t flags) {
  switch (energyUnits(flags)) {
    case 1: return "kJ/mol/A";
    case 2: return "hartree/bohr";
    default: return "kcal/mol/A";
  }
}

namespace {

// Gradient statistics per array: bonded, 1-4/1-5x, touch, near, mid, far, a, b, c; the arrays of
// hidden nonbonded columns stay out of the total.
struct GradientStats {
  // The two arrays have no initial value; gradientStats fills all nine entries of each, already in
  // output units. The two totals stay as unscaled sums and maxima of squares, so the caller still
  // takes the root and applies the gradient factor.
  double gmax[9], gav[9], totalSum = 0, totalMax = 0;
};

// One pass over the atoms gathers squared gradient lengths per kind and for the sum over the
// counted kinds; roots and units are applied only at the end. nCoords counts coordinates, three
// per atom.
GradientStats gradientStats(const MmCalcData* d, const bool show[4], double fG) {
  GradientStats g;
  const std::int32_t N = d->nCoords;
  double sum[9] = {}, max[9] = {};
  // If the per-kind array is too short for nine blocks, the atom loop does not run and every
  // statistic comes out as zero.
  const bool haveGrad = d->gradByKind.size() >= 9 * static_cast<std::size_t>(N);
  // Kinds 0, 1 and 6 to 8 count in every case; kinds 2 to 5 follow show[0] to show[3].
  auto counted = [&](int k) { return k < 2 || k >= 6 || show[k - 2]; };
  for (std::int32_t atom = 0; 3 * atom < N && haveGrad; ++atom) {
    double t[3] = {0, 0, 0};
    for (int k = 0; k < 9; ++k) {
      if (!counted(k)) continue;
      double s = 0;
      for (int x = 0; x < 3; ++x) {
        // The array holds nine blocks of N values, one per kind. With N = 6, the x value of atom 1
        // in kind 2 is at 2 * 6 + 3 = 15.
        const double v = d->gradByKind[static_cast<std::size_t>(k) * N + 3 * atom + x];
        s += v * v;
        t[x] += v;
      }
      sum[k] += s;
      max[k] = std::max(max[k], s);
    }
    // The kinds are added as vectors before squaring, so they can cancel: (3,0,0) and (-3,0,0)
    // give a total of 0 although each kind records 9.
    const double s = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
    g.totalSum += s;
    g.totalMax = std::max(g.totalMax, s);
  }
  for (int k = 0; k < 9; ++k) {
    g.gmax[k] = std::sqrt(max[k]) * fG;
    // Dividing by the root of the coordinate count gives a root mean square per coordinate, not
    // per atom. A single atom with gradient (3,4,0) has a maximum of 5 and an average of 5 /
    // sqrt(3) = 2.89.
    g.gav[k] = N > 0 ? std::sqrt(sum[k]) / std::sqrt(static_cast<double>(N)) * fG : 0.0;
  }
  return g;
}

}  // namespace

// The verbosity selects the output: 0 prints nothing, 1 only the totals, 2 adds the component
// table, 3 the pair counts, and 4 the total column and further rows for approximate terms. Nothing
// in d is changed.
void printEnergyComponents(const MmCalcData* d) {
  double fE = 1, fG = 1;
  getUnitCnv(d->modelFlags, &fE, &fG, nullptr);
  const std::int32_t P = d->verbosity;
  if (P == 0) return;
  const auto T = static_cast<std::int32_t>(d->nbLists[1].count), Nr = static_cast<std::int32_t>(d->nbLists[2].count),
             M = static_cast<std::int32_t>(d->nbLists[3].count);
  const std::int32_t A = d->nNonbondedPairs, C15 = static_cast<std::int32_t>(d->pairs15x.count);
  const bool multipole = farMultipole(d->modelFlags) != 0;
  const bool cutMultipole = multipole && d->cutoffs.cutElecOn < 2e16;
  // Far pairs are what the three lists leave of all nonbonded pairs: 1000 pairs with 50 touch, 150
  // near and 200 mid leave 600. With a far multipole the class count on the next line replaces
  // this value.
  std::int32_t far = A - T - Nr - M - (cutMultipole ? C15 : 0);
  if (multipole) far = d->mpClassCounts[3];
  double e[kMmEnergySlots];
  // The low verbosity levels fold columns together below, so they work on a copy and leave the
  // stored energies as they are.
  std::copy(d->energy, d->energy + kMmEnergySlots, e);
  bool show[4];
  show[0] = T >= 1;
  if (multipole) {
    show[1] = d->mpClassCounts[1] != 0;
    show[2] = d->mpClassCounts[2] != 0;
    show[3] = far > 0;
  } else {
    show[1] = Nr >= 1;
    show[2] = M >= 1;
    // A far energy without any remaining far pairs still gets its column, so that no energy goes
    // unshown.
    show[3] = far > 0 || e[14] != 0;
  }
  // At least one nonbonded column has to remain, since the rows below print their values only
  // under shown columns.
  if (!show[0] && !show[1] && !show[2] && !show[3]) show[3] = true;
  const std::int32_t N = d->nCoords;
  // This must run before show is overwritten for the low verbosity levels, because show decides
  // which kinds enter the total gradient.
  GradientStats stats = gradientStats(d, show, fG);
  double* gmax = stats.gmax;
  const double* gav = stats.gav;
  const double totalSum = stats.totalSum, totalMax = stats.totalMax;
  if (P == 1 || P == 2) {
    // Levels 1 and 2 print a single nonbonded column. From slot 8 on, even slots hold the
    // electrostatic and odd slots the VdW energy of touch, near, mid and far, so both far slots
    // absorb the three before them.
    e[14] += e[8] + e[10] + e[12];
    e[15] += e[9] + e[11] + e[13];
    gmax[5] = std::max({gmax[3], gmax[4], gmax[5]});
    show[0] = show[1] = show[2] = false;
    show[3] = true;
  }
  auto E = [&](double v) { return dble2eng(4, v * fE); };
  if (P >= 2) {
    jobPrintf("\n Energy Components (%s; gradients %s): ", energyUnitName(d->modelFlags), gradientUnitName(d->modelFlags));
    jobPrintf("\n    Bonded                    1-45x interactions   Nonbonded Interactions");
    char pairs[40];
    if (C15 != 0) std::snprintf(pairs, sizeof pairs, "   (%5lld,%5d)", static_cast<long long>(d->nbLists[0].count), C15);
    else std::snprintf(pairs, sizeof pairs, "     (%5lld)", static_cast<long long>(d->nbLists[0].count));
    jobPrintf("\n  Stretching   %s  %-20s", E(e[1]), pairs);
    const char* labels[4] = {"touch", " near", " mid", " far"};
    for (int c = 0; c < 4; ++c)
      if (show[c]) jobPrintf("  %-8s    ", labels[c]);
    if (P >= 4) jobPrintf(" %-8s", " Total");
    jobPrintf("\n  Bending      %s  Tors.  %s", E(e[2]), E(e[5]));
    if (P >= 3) {
      // Without a multipole these are the list sizes. With one, near and far use class counts;
      // touch uses its class count only when cutMultipole is set, and mid also does so when its
      // list is empty.
      const std::int32_t counts[4] = {cutMultipole ? d->mpClassCounts[0] : T, multipole ? d->mpClassCounts[1] : Nr,
                                      cutMultipole ? d->mpClassCounts[2] : (multipole && M == 0 ? d->mpClassCounts[2] : M),
                                      far};
      for (int c = 0; c < 4; ++c)
        if (show[c]) jobPrintf(" (%6d)     ", counts[c]);
      if (P >= 4) jobPrintf(" %-8s", "   NB");
    }
    jobPrintf("\n  Stretch-Bend %s  Elect. %s", E(e[3]), E(e[6]));
    for (int c = 0; c < 4; ++c)
      if (show[c]) jobPrintf(" %s ", E(e[8 + 2 * c]));
    // No folding took place at this level, so adding the four columns and the 1-4 part counts each
    // energy once.
    if (P >= 4) jobPrintf(" %s", E(e[14] + e[8] + e[10] + e[12] + e[6]));
    jobPrintf("\n  Out-Of-Plane %s  VdW    %s", E(e[4]), E(e[7]));
    for (int c = 0; c < 4; ++c)
      if (show[c]) jobPrintf(" %s ", E(e[9 + 2 * c]));
    if (P >= 4) jobPrintf(" %s", E(e[15] + e[9] + e[11] + e[13] + e[7]));
    const ForceFieldTraits& ff = traitsOf(d->mol ? d->mol->opts.forceField : ForceField::none);
    // Polarisable force fields get this line even at zero; mm4 gets it only when there is
    // something to show.
    if (ff.polarisable || (ff.mm4 && e[21] != 0)) jobPrintf("\n  Dipole/pol E %s", E(e[21]));
    double approx = 0;
    // Squares are summed so that values of opposite sign cannot cancel and hide the approximate
    // rows.
    for (int k = 25; k <= 29; ++k) approx += e[k] * e[k];
    for (int k = 19; k <= 23; ++k) approx += d->kindSumB[k] * d->kindSumB[k];
    const bool approximate = approx != 0;
    if (approximate) {
      jobPrintf("\n  Approx. Exp. %s         %s", E(0), E(e[25]));
      for (int k = 26; k <= 29; ++k) jobPrintf(" %s ", E(e[k]));
    }
    const double C = e[17], S = e[18], W = e[19];
    if (C != 0 || S != 0 || W != 0) {
      // Blanks of the same width stand in for the missing energy, which keeps the Solv. entry in
      // its column.
      if (C + W == 0) jobPrintf("\n               %*s", 12, "");
      else if (W == 0) jobPrintf("\n  Constraint E %s", E(C));
      else if (C == 0) jobPrintf("\n  Soft Wall E  %s", E(W));
      else jobPrintf("\n  Const + Wall %s", E(C + W));
      if (S != 0) jobPrintf("  Solv.  %s", E(S));
      else jobPrintf("         %*s", 12, "");
    }
    jobPrintf("\n");
    // Unlike E, this applies no unit factor, because gradientStats has already scaled gmax and
    // gav.
    auto G = [&](double v) { return dble2eng(4, v); };
    jobPrintf("\n    |Gmax|     %s         %s", G(gmax[0]), G(gmax[1]));
    for (int c = 0; c < 4; ++c)
      if (show[c]) jobPrintf(" %s ", G(gmax[2 + c]));
    // The a, b and c entries appear only when their largest gradient is not zero. The average row
    // tests gmax too, so both rows keep the same columns.
    const char* abc[3] = {" %s a", " %s b", " %s c"};
    for (int k = 0; k < 3; ++k)
      if (gmax[6 + k] != 0) jobPrintf(abc[k], G(gmax[6 + k]));
    jobPrintf("\n    <|Gi|>     %s         %s", G(gav[0]), G(gav[1]));
    for (int c = 0; c < 4; ++c)
      if (show[c]) jobPrintf(" %s ", G(gav[2 + c]));
    for (int k = 0; k < 3; ++k)
      if (gmax[6 + k] != 0) jobPrintf(abc[k], G(gav[6 + k]));
    if (approximate) {
      auto row = [&](const char* title, int first) {
        jobPrintf(title, G(0), G(0));
        for (int c = 0; c < 4; ++c)
          if (show[c]) jobPrintf(" %s ", G(d->kindSumB[first + c] * fG));
      };
      row("\n   G-Mx-unc.   %s         %s", 11);
      if (P >= 4) {
        row("\n   G-Av-unc.   %s         %s", 20);
        row("\n   X-Mx-del.   %s         %s", 29);
        row("\n   X-Av-del.   %s         %s", 38);
      }
    }
  }
  // The totals are printed at every level except 0. Their gradients are still squares, so the root
  // and the unit factor are applied here.
  jobPrintf("\n");
  jobPrintf("               ---- Energy ----       |Gmax| ---   <|Gi|> --- \n");
  jobPrintf("    Totals     %s     %s %s", dble2eng(8, e[0] * fE), dble2eng(4, std::sqrt(totalMax) * fG),
            dble2eng(4, N > 0 ? std::sqrt(totalSum) / std::sqrt(static_cast<double>(N)) * fG : 0.0));
  jobPrintf("\n\n");
}

// Below verbosity 2 nothing is printed; levels 2 and 3 give one nonbonded count, and from 4 on it
// is split by distance class.
void print_numOterms(const MmCalcData* d) {
  if (d->verbosity < 2) return;
  // Both stretch lists are added and the zeroed stretches taken off, so only the terms that count
  // are reported.
  jobPrintf(" %-20s: %15d\n", "Bond Stretch", d->nStretch + d->nStretch2 - d->zeroedStretches);
  jobPrintf(" %-20s: %15d\n", "Torsions", d->nTorsion);
  jobPrintf(" %-20s: %15d\n", "Bend-Stretch", d->nBend);
  jobPrintf(" %-20s: %15d\n", "Linear Angles", d->nLinear);
  jobPrintf(" %-20s: %15d\n", "Out-Of-Plane", d->nOop);
  // The line is left open so that the number of ignored pairs can follow on it; the branch after
  // it ends the line either way.
  jobPrintf(" %-20s: %15lld", "1-4 Pairs", static_cast<long long>(d->nbLists[0].count));
  if (d->ignored14.count > 0) jobPrintf("   Ignoring %lld 1-4 pairs\n", static_cast<long long>(d->ignored14.count));
  else jobPrintf("\n");
  if (d->pairs15x.count + d->ignored15x.count > 0) jobPrintf(" %-20s: %15lld", "1-5x Pairs", static_cast<long long>(d->pairs15x.count));
  if (d->ignored15x.count > 0) jobPrintf("   Ignoring %lld 1-5x pairs\n", static_cast<long long>(d->ignored15x.count));
  else jobPrintf("\n");
  if (d->verbosity <= 3) {
    jobPrintf(" %-20s: %15d\n", "Non-Bonded Pairs", d->nNonbondedPairs);
  } else {
    const auto T = static_cast<std::int32_t>(d->nbLists[1].count), Nr = static_cast<std::int32_t>(d->nbLists[2].count),
             M = static_cast<std::int32_t>(d->nbLists[3].count);
    jobPrintf(" %-20s: %15d\n", "Touching Pairs", T);
    jobPrintf(" %-20s: %15d\n", "Near Pairs", Nr);
    jobPrintf(" %-20s: %15d\n", "Mid Pairs", M);
    // Far pairs have no list in this report, so they are the remainder of all pairs. The multipole
    // class counts used by printEnergyComponents play no part here.
    jobPrintf(" %-20s: %15d\n", "Far Pairs", d->nNonbondedPairs - T - Nr - M);
  }
}

}  // namespace qv::mm
