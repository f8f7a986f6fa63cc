#include "qv/energy/calceg.h"

#include "energy_terms.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/reduced_variables.h"
#include "qv/nonbonded/grid_drivers.h"
#include "qv/nonbonded/nb_pairs.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>
#include <cmath>

using qv::common::jobPrintf;
using qv::mm::codeOf;
using qv::mm::E_TOTAL;
using qv::mm::ForceField;
using qv::mm::getField;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MOD_DYNAMICS;
using qv::mm::MOD_FARMPM_MASK;
using qv::mm::MOD_MASANB;
using qv::mm::PairList;
using qv::mm::RUN_NOSYMMETRY;
using qv::mm::traitsOf;
using qv::nonbonded::moveNBpairs;
using qv::nonbonded::NB_RESORT_TOUCH;
using qv::nonbonded::resortCutGrid2;
using qv::nonbonded::resortGrid2TouchNear;

namespace qv::energy {

namespace {

void mm4Message(ForceField f) {
  const std::int32_t code = codeOf(f);
  if (traitsOf(f).mm4Restricted)
    jobPrintf("Unexpected FF_MM4_mode %x in calcG\n", code);
  else if (f == ForceField::mm4Internal2 ||
           code == (codeOf(ForceField::mm4Internal2) | qv::mm::kMm4DifferenceBit))
    jobPrintf("Unimplmented FF_MM4_mode %x in calcEG\n", code);
  else jobPrintf("Bad FF_MM4_mode %x in calcG\n", code);
}

}  // namespace

void EGnb1_4(const PairList* list, const double* x, double elecFactor, const double* charges,
             const std::int32_t* types, const double* rStar, const double* eps, double* eElec, double* eVdw,
             double* grad, double* virial, MmCalcData* cd) {
  double se = 0, sv = 0;
  const MmMolecule* mol = cd->mol;
  const bool periodic = mol && getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
  const std::int64_t S = cd->vdwTypeCount, n = list->stride;
  for (std::int64_t k = 0; k < list->count && n > 0; ++k) {
    const auto i = static_cast<std::int32_t>(list->keys[k] / n), j = static_cast<std::int32_t>(list->keys[k] % n);
    double d[3];
    for (int c = 0; c < 3; ++c) {
      d[c] = x[3 * i + c] - x[3 * j + c];
      const double L = periodic && mol->periodicAxes[c] == 1 ? mol->boxSize[c] : 0;
      if (L > 0) {
        while (d[c] > 0.5 * L) d[c] -= L;
        while (d[c] < -0.5 * L) d[c] += L;
      }
    }
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (r2 == 0) continue;  // coincident atoms: no direction
    const double r = std::sqrt(r2);
    const std::int64_t tp = std::max(types[i], types[j]) + S * std::min(types[i], types[j]);
    const double R2 = rStar[tp] * rStar[tp];
    const double s = R2 * R2 * R2 / (r2 * r2 * r2);
    const double qq = 332.0716 * elecFactor * charges[i] * charges[j];
    const double u = 1 / (r + 0.0500000000000001);
    se += qq * u;
    sv += eps[tp] * s * (s - 2);
    // dE/dr / r of both forms: the Coulomb part is -qq u^2 / r.
    const double f = -qq * u * u / r - 12 * eps[tp] * s * (s - 1) / r2;
    for (int c = 0; c < 3; ++c) {
      grad[3 * i + c] += f * d[c];
      grad[3 * j + c] -= f * d[c];
    }
    if (virial) *virial += f * r2;
  }
  *eElec = se;
  *eVdw = sv;
}

namespace {

// The pair classes after a re-sort: the cut-off grid's own classes, or the moves of the pair
// lists (printed, applied, and the Hessian map laid out anew). 0, 12, or -1 when the same point
// must be evaluated once more in the new map.
std::int32_t followPairClasses(const TermCall& c, std::int32_t* pairsChanged) {
  MmCalcData* cd = c.cd;
  if (c.gridCut && !c.groupMode && c.M != 0) {
    // The cut-off grid keeps its own classes: groups move among cells, the touching pairs follow.
    std::int32_t moved = 0, touch = 0;
    if (c.R) {
      moved = resortCutGrid2(cd, c.x);
      if (resortGrid2TouchNear(cd, c.x, c.H, &touch) != 0) return 12;
    } else if (c.M > 2 && (c.req & NB_RESORT_TOUCH)) {
      if (resortGrid2TouchNear(cd, c.x, c.H, &touch) != 0) return 12;
    }
    if (touch) {
      *pairsChanged = 3;
      if (c.H && cd->hessLevel >= 4 && !(cd->modelFlags & MOD_DYNAMICS)) {
        if (formHessMap(cd) != 0) return 12;
        return -1;
      }
    } else if (moved) {
      *pairsChanged = 1;
    }
    return 0;
  }
  if (!c.R || c.groupMode) return 0;
  std::int64_t moved = 0;
  for (const auto& l : cd->movedPairs) moved += l.count;
  if (moved == 0) return 0;
  if (cd->verbosity >= 3)
    jobPrintf(" %lld atom-pairs have changed classes.\n", static_cast<long long>(moved));
  *pairsChanged = (cd->movedPairs[0].count != 0 || cd->movedPairs[1].count != 0) ? 3 : 1;
  if (cd->verbosity >= 3) {
    static constexpr const char* kNames[6] = {"touch->near : ", "near ->touch: ", "near ->mid  : ",
                                              "mid  ->near : ", "mid  ->far  : ", "far  ->mid  : "};
    for (int k = 0; k < 6; ++k) {
      const PairList& l = cd->movedPairs[k];
      jobPrintf("%s%3lld\n", kNames[k], static_cast<long long>(l.count));
      if (cd->verbosity >= 4)
        for (std::int64_t p = 0; p < l.count; ++p)
          jobPrintf("   [%3lld,%3lld]\n", static_cast<long long>(l.keys[p] / l.stride + 1),
                    static_cast<long long>(l.keys[p] % l.stride + 1));
    }
  }
  if (moveNBpairs(cd) != 0) return 12;
  if (!(cd->modelFlags & MOD_DYNAMICS)) {
    if (formHessMap(cd) != 0) return 12;
    if (c.H) return -1;
  }
  return 0;
}

// The nine segments summed into the caller's gradient, per Cartesian coordinate or per reduced
// variable (weighted under symmetry, with the per-kind norms of the record).
void gatherGradient(const TermCall& c, std::int32_t nVar, bool mapped, bool symmetric, double* gradient) {
  MmCalcData* cd = c.cd;
  const std::size_t len = c.len;
  if (!mapped) {
    if (!gradient) return;
    for (std::size_t k = 0; k < len; ++k) {
      double s = 0;
      for (int q = 0; q < 9; ++q) s += cd->gradByKind[q * len + k];
      gradient[k] = s;
    }
    return;
  }
  std::fill(std::begin(cd->kindSumA), std::end(cd->kindSumA), 0.0);
  std::fill(std::begin(cd->gradSegMax), std::end(cd->gradSegMax), 0.0);
  for (std::int32_t t = 0; 3 * t < nVar; ++t) {
    const std::int32_t kind = cd->coordDefA[3 * t];
    if (kind <= 0 || kind == 5) {
      const std::int32_t a = cd->coordDefA[3 * t + 1];
      for (int c3 = 0; c3 < 3; ++c3) {
        double s = 0;
        for (int q = 0; q < 9; ++q) s += cd->gradByKind[q * len + 3 * a + c3];
        if (symmetric) s = (cd->symAtomFlags[t] & (1 << c3)) ? 0.0 : s * cd->symWeight[t];
        if (gradient) gradient[3 * t + c3] = s;
      }
      for (int q = 0; q < 9; ++q) {
        const double* g = cd->gradByKind.data() + q * len + 3 * a;
        const double s2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
        cd->kindSumA[q] += s2;
        cd->gradSegMax[q] = std::max(cd->gradSegMax[q], s2);
      }
    } else if (kind == 3 || kind == 4) {
      jobPrintf("DEBUG: rigid groups not yet implemented in calc of G\n");
    } else if (kind != 9) {
      jobPrintf("WARNING: unknown atom coordinate class (calcEG)\n");
    }
  }
}

// Zeroes the record's Hessian storage for this call; false when the record has no map for it.
bool clearHessianStorage(MmCalcData* cd) {
  const auto N = static_cast<std::size_t>(cd->nAtoms);
  // The pattern in the record gives the storage it lays out; nHessPairs may hold the minimiser's
  // entry count rather than a pair count.
  const std::size_t values = cd->hessValueStart.size() > N
                                 ? static_cast<std::size_t>(cd->hessValueStart[N])
                                 : N * 6 + static_cast<std::size_t>(cd->nHessPairs) * 9;
  if (cd->hessValues.size() < values || cd->hessRowStart.size() < N + 1) return false;
  std::fill(cd->hessValues.begin(), cd->hessValues.begin() + static_cast<std::ptrdiff_t>(values), 0.0);
  return true;
}

// What the request word and the record ask of this call.
TermCall callOf(std::int32_t req, MmCalcData* cd) {
  TermCall c;
  c.cd = cd;
  c.mol = cd->mol;
  c.sw = switchesOf(c.mol ? c.mol->opts.forceField : ForceField::none);
  c.req = req;
  const std::int32_t level = req & EG_LEVEL_MASK;
  c.G = level > 0;
  c.H = level >= 2 && cd->nHessPairs >= 0;
  c.R = (req & EG_RESORT) != 0;
  c.M = (req & EG_NB_MODE_MASK) >> 12;
  if (c.M == 0) c.M = (req & 0x600) ? 0 : 5;
  c.groupMode = (cd->modelFlags & MOD_MASANB) != 0;
  c.gridCut = getField(cd->modelFlags, MOD_FARMPM_MASK) != 0 && cd->cutoffs.cutElecOn < 2e16;
  if (c.groupMode) {
    c.M = 4;
    c.R = c.H = false;
  }
  return c;
}

}  // namespace

std::int32_t energyAndGradient(const std::int32_t* n, const double* x, double* energies, double* gradient,
                               double* hessOut, std::int32_t* hessIndexA, std::int32_t* hessIndexB,
                               const std::int32_t* flags, std::int32_t* pairsChanged, MmCalcData* cd) {
  TermCall c = callOf(*flags, cd);
  MmMolecule* mol = c.mol;
  *pairsChanged = 0;
  if (mol) {
    mol->virial = 0;
    mol->wallVirial = 0;
  }
  const std::int32_t N = cd->nAtoms;
  const bool S = !(cd->runFlags & RUN_NOSYMMETRY) && N != cd->nUniqueAtoms && cd->symOrder > 1;

  ++cd->nEnergyEvals;
  if (c.G) ++cd->nGradEvals;
  if (c.H) ++cd->nHessEvals;

  c.x = x;
  // Reduced variables: under symmetry, or without the frozen atoms.
  const bool mapped = cd->symActive > 0 || (*n != 3 * N && !cd->coordDefA.empty());
  if (mapped) {
    cd->cartScratch.resize(3 * static_cast<std::size_t>(N));
    std::vector<double> vars(x, x + *n);  // the rebuild may move a ligand point's variables
    mm::variablesToCartesian(*n, vars.data(), N, cd->cartScratch.data(), cd);
    c.x = cd->cartScratch.data();
  }
  c.len = 3 * static_cast<std::size_t>(N);
  if (cd->gradByKind.size() < 9 * c.len) cd->gradByKind.resize(9 * c.len, 0.0);
  if (c.H) {
    if (clearHessianStorage(cd))
      c.hv = cd->hessValues.data();
    else
      c.H = false;  // no map for this record: behave as a gradient call
  }
  c.hessBend = c.H && cd->hessLevel >= 2;
  c.hessTors = c.H && cd->hessLevel >= 3;

  // Always cleared: restraints released since the last call must not leave their rows behind.
  if (c.G) std::fill(c.seg(6), c.seg(6) + c.len, 0.0);
  if (c.sw.mm4) mm4Message(mol ? mol->opts.forceField : ForceField::none);

  c.e = cd->energy;
  const std::size_t nStretchRows = static_cast<std::size_t>(cd->nStretch + cd->nStretch2 + cd->nConsStretch);
  if (cd->termStore.size() < 2 * nStretchRows) cd->termStore.resize(2 * nStretchRows, 0.0);
  c.cache = cd->termStore.data();

  for (const EnergyTerm& term : energyTerms()) {
    if (!term.needs(c)) continue;
    if (const std::int32_t st = term.add(c); st != 0) return st;
  }

  double total = 0;
  for (int k = 1; k < kEnergyComponents; ++k) {
    energies[k] = c.e[k];
    total += c.e[k];
  }
  energies[0] = c.e[E_TOTAL] = total;

  // A re-sort that moved pairs lays the Hessian map out anew, empty: the second derivatives of
  // this call went into the old layout. The same point once more, without a re-sort, gives the
  // energy, gradient and Hessian of the new classes together (pairsChanged keeps this call's word).
  const std::int32_t classes = followPairClasses(c, pairsChanged);
  if (classes == 12) return 12;
  if (classes < 0) {
    const std::int32_t again = c.req & ~(EG_RESORT | NB_RESORT_TOUCH);
    std::int32_t unused = 0;
    return energyAndGradient(n, x, energies, gradient, hessOut, hessIndexA, hessIndexB, &again, &unused, cd);
  }

  if (c.G) gatherGradient(c, *n, mapped, S, gradient);
  return 0;
}

}  // namespace qv::energy
