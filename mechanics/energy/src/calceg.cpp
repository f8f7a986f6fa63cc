#include "qv/energy/calceg.h"

#include "qv/common/messages.h"
#include "qv/energy/group_terms.h"
#include "qv/energy/restraints.h"
#include "qv/energy/solvation.h"
#include "qv/energy/terms.h"
#include "qv/energy/wall_field.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/reduced_variables.h"
#include "qv/nonbonded/grid_drivers.h"
#include "qv/nonbonded/nb_pairs.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>
#include <cmath>

using qv::common::jobPrintf;
using qv::mm::E_BEND;
using qv::mm::E_CONSTRAINT;
using qv::mm::E_ELEC14;
using qv::mm::E_OOP;
using qv::mm::E_SOFTWALL;
using qv::mm::E_SOLVATION;
using qv::mm::E_STRETCH;
using qv::mm::E_STRETCHBEND;
using qv::mm::E_TORSION;
using qv::mm::E_TOTAL;
using qv::mm::E_VDW14;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MOD_DYNAMICS;
using qv::mm::MOD_EXTFIELD;
using qv::mm::MOD_FARMPM_MASK;
using qv::mm::MOD_MASANB;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::PairList;
using qv::mm::RUN_NOSYMMETRY;
using qv::mm::getField;
using qv::mm::solvModel;
using qv::nonbonded::NB_RESORT_TOUCH;
using qv::nonbonded::calcEGnbGrid;
using qv::nonbonded::calcEGnbGridCut;
using qv::nonbonded::calcEGnbPairs;
using qv::nonbonded::moveNBpairs;
using qv::nonbonded::resortCutGrid2;
using qv::nonbonded::resortGrid2TouchNear;

namespace qv::energy {

namespace {

struct Switches {
  bool wilson, improper, plainAngleRestraints, vdwGroupsOnly, polarisable, mm4;
};

Switches switchesOf(std::int32_t code) {
  Switches s{};
  s.wilson = code == 0 || code == 10 || code == 11;
  s.improper = code >= 50 && code <= 55;
  s.plainAngleRestraints = code == 1 || code == 20 || code == 40 || s.improper;
  s.vdwGroupsOnly = code == 1 || code == 20;
  s.polarisable = code >= 51 && code <= 59;
  s.mm4 = code >= 128 && code <= 138;
  return s;
}

void mm4Message(std::int32_t code) {
  if (code == 128 || code == 129) jobPrintf("Unexpected FF_MM4_mode %x in calcG\n", code);
  else if (code == 130 || code == 138) jobPrintf("Unimplmented FF_MM4_mode %x in calcEG\n", code);
  else jobPrintf("Bad FF_MM4_mode %x in calcG\n", code);
}

template <class T>
const T* at(const std::vector<T>& v, std::size_t offset) {
  return v.size() > offset ? v.data() + offset : v.data();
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

std::int32_t energyAndGradient(const std::int32_t* n, const double* x, double* energies, double* gradient,
                               double* hessOut, std::int32_t* hessIndexA, std::int32_t* hessIndexB,
                               const std::int32_t* flags, std::int32_t* pairsChanged, MmCalcData* cd) {
  MmMolecule* mol = cd->mol;
  const std::int32_t code = mol ? mol->opts.forceField : 0;
  const Switches sw = switchesOf(code);
  const std::int32_t req = *flags;
  *pairsChanged = 0;
  if (mol) {
    mol->virial = 0;
    mol->wallVirial = 0;
  }
  const std::int32_t level = req & EG_LEVEL_MASK;
  const bool G = level > 0;
  bool H = level >= 2 && cd->nHessPairs >= 0;
  bool R = (req & EG_RESORT) != 0;
  std::int32_t M = (req & EG_NB_MODE_MASK) >> 12;
  if (M == 0) M = (req & 0x600) ? 0 : 5;
  const bool groupMode = (cd->modelFlags & MOD_MASANB) != 0;
  const bool gridCut = getField(cd->modelFlags, MOD_FARMPM_MASK) != 0 && cd->cutoffs.cutElecOn < 2e16;
  if (groupMode) {
    M = 4;
    R = H = false;
  }
  const std::int32_t N = cd->nAtoms;
  const bool S = !(cd->runFlags & RUN_NOSYMMETRY) && N != cd->nUniqueAtoms && cd->symOrder > 1;

  ++cd->nEnergyEvals;
  if (G) ++cd->nGradEvals;
  if (H) ++cd->nHessEvals;

  const double* xc = x;
  // Reduced variables: under symmetry, or without the frozen atoms.
  const bool mapped = cd->symActive > 0 || (*n != 3 * N && !cd->coordDefA.empty());
  if (mapped) {
    cd->cartScratch.resize(3 * static_cast<std::size_t>(N));
    std::vector<double> vars(x, x + *n);  // the rebuild may move a ligand point's variables
    mm::variablesToCartesian(*n, vars.data(), N, cd->cartScratch.data(), cd);
    xc = cd->cartScratch.data();
  }
  const std::size_t len = 3 * static_cast<std::size_t>(N);
  if (cd->gradByKind.size() < 9 * len) cd->gradByKind.resize(9 * len, 0.0);
  auto seg = [&](int s) { return cd->gradByKind.data() + s * len; };
  auto clearSeg = [&](int s) {
    if (G) std::fill(seg(s), seg(s) + len, 0.0);
  };
  double* hv = nullptr;
  if (H) {
    // The pattern in the record gives the storage it lays out; nHessPairs may hold the minimiser's
    // entry count rather than a pair count.
    const std::size_t values = cd->hessValueStart.size() > static_cast<std::size_t>(N)
                                   ? static_cast<std::size_t>(cd->hessValueStart[static_cast<std::size_t>(N)])
                                   : static_cast<std::size_t>(N) * 6 + static_cast<std::size_t>(cd->nHessPairs) * 9;
    if (cd->hessValues.size() < values || cd->hessRowStart.size() < static_cast<std::size_t>(N) + 1) {
      H = false;  // no map for this record: behave as a gradient call
    } else {
      std::fill(cd->hessValues.begin(), cd->hessValues.begin() + static_cast<std::ptrdiff_t>(values), 0.0);
      hv = cd->hessValues.data();
    }
  }
  const std::int32_t hessBend = H && cd->hessLevel >= 2, hessTors = H && cd->hessLevel >= 3;

  const bool walls = (cd->modelFlags & MOD_BOUNDARY_MASK) == 0x20000;
  const std::int32_t nPins = mol ? mol->pinCount : 0;
  const bool restraintRows = cd->nConsStretch > 0 || cd->nAngleCons > 0 || cd->nTorsionCons > 0 || nPins > 0;
  // Always cleared: restraints released since the last call must not leave their rows behind.
  if (G) std::fill(seg(6), seg(6) + len, 0.0);
  if (sw.mm4) mm4Message(code);

  double* e = cd->energy;
  const std::size_t nStretchRows = static_cast<std::size_t>(cd->nStretch + cd->nStretch2 + cd->nConsStretch);
  if (cd->termStore.size() < 2 * nStretchRows) cd->termStore.resize(2 * nStretchRows, 0.0);
  double* cache = cd->termStore.data();

  // Stretches first: they refresh the bond-length cache.
  int target = (req & EG_STRETCH_TO_6) ? 6 : 0;
  clearSeg(target);
  double e3 = 0, e1 = 0, ec = 0;
  EGbond3(cd->nStretch, xc, cd->stretchAtoms.data(), cd->stretchR0.data(), cd->stretchK.data(), G, H, cache, &e3,
          seg(target), hv, cd);
  EGbond1(cd->nStretch2, xc, at(cd->stretchAtoms, 2 * cd->nStretch), at(cd->stretchR0, cd->nStretch),
          at(cd->stretchK, cd->nStretch), G, H, cache + 2 * cd->nStretch, &e1, seg(target), hv, cd);
  e[E_STRETCH] = e3 + e1;
  // Ligand-point rows (force 0: dummy sites only) and the centroid restraints after them.
  const std::int32_t centroidRows = cd->nLigandPoints + cd->nCentroidRestr;
  if (centroidRows > 0) {
    EGcent(centroidRows, xc, cd->ligandK.data(), cd->ligandMembers.data(), G, H, &ec, seg(target), hv, cd);
    e[E_STRETCH] += ec;
  }

  if (!(req & EG_SKIP_ANGLES)) {
    if (req & EG_STRETCH_TO_6) {
      target = 0;
      clearSeg(0);
    }
    double eb3 = 0, esb = 0, eb1 = 0, ebu = 0, eo = 0;
    if (cd->nBend > 0 || cd->nLinear > 0)
      EGbend3(cd->nBend, cd->nLinear, cd->bendSlots, xc, cd->bendAtoms.data(), cd->bendParams.data(),
              cd->stretchR0.data(), G, hessBend, cache, &eb3, &esb, seg(target), hv, cd);
    if (cd->nHarmBend > 0)
      EGbend1(cd->nHarmBend, xc, cd->harmBendAtoms.data(), cd->harmBendParams.data(), G, hessBend, cache, &eb1,
              seg(target), hv, cd);
    if (cd->nCosAngle != 0)
      EGbendU(cd->nCosAngle, xc, cd->cosAngleAtoms.data(), cd->cosAngleParams.data(), cd->ligandMembers.data(), G,
              hessBend, cache, &ebu, seg(target), hv, cd);
    e[E_BEND] = eb3 + eb1 + ebu;
    e[E_STRETCHBEND] = esb;
    if (sw.wilson)
      EGoopW(cd->nOop, xc, cd->oopAtoms.data(), cd->oopK.data(), G, hessTors, cache, &eo, seg(target), hv, cd);
    else if (sw.improper)
      EGtor3(cd->nOop, xc, cd->oopAtoms.data(), cd->oopParams.data(), G, hessTors, cache, &eo, seg(target), hv, cd);
    else
      EGoopPl(cd->nOop, xc, cd->oopAtoms.data(), cd->oopK.data(), G, hessTors, &eo, seg(target), hv, cd);
    e[E_OOP] = eo;
  }

  if (M != 0 && !(req & EG_SKIP_TORSIONS)) {
    clearSeg(1);
    EGtor3(cd->nTorsion, xc, cd->torsionAtoms.data(), cd->torsionParams.data(), G, hessTors, cache, &e[E_TORSION],
           seg(1), hv, cd);
  }

  // A typing-only fill leaves no van der Waals tables and no charges: no nonbonded terms.
  const bool noNonbondedTables = cd->vdwTypeCount <= 0 || cd->vdwParamA.empty();
  if (noNonbondedTables) {
  } else if (!groupMode) {
    if (R)
      for (auto& l : cd->movedPairs) l.count = 0;
    if (M != 0 && getField(cd->modelFlags, MOD_FARMPM_MASK) == 0) {
      if (calcEGnbPairs(N, R, G, H, xc, hv, req, M == 5 ? 4 : M, cd) != 0) return 12;
    } else if (M != 0) {
      const std::int32_t st = gridCut ? calcEGnbGridCut(N, R, G, H, xc, nullptr, req, M, cd)
                                      : calcEGnbGrid(N, R, G, H, xc, nullptr, req, M, cd);
      if (st == 12) return 12;
    }
  } else {
    // The force field's own 1-4 Coulomb factor (0.75 for the MMFF94 family).
    const double f14 = cd->elec14FactorUsed;
    double e14e = 0, e14v = 0;
    const std::int32_t* types = cd->vdwIndex.empty() ? cd->atomTypes.data() : cd->vdwIndex.data();
    EGnb1_4(&cd->nbLists[0], xc, f14, cd->partialCharges.data(), types, cd->vdwParamA.data(), cd->vdwParamB.data(),
            &e14e, &e14v, seg(1), mol ? &mol->virial : nullptr, cd);
    e[E_TORSION] += e14e + e14v;
    clearSeg(2);
    e[E_ELEC14] = 0;
    e[E_VDW14] = 0;
    if (mol && mol->groupTerms.turnOn != 1) {
      const std::int32_t st = sw.vdwGroupsOnly ? EGnb3(xc, 1.0, &e[E_ELEC14], &e[E_VDW14], seg(2), cd)
                                               : EGnb4(xc, 1.0, &e[E_ELEC14], &e[E_VDW14], seg(2), cd);
      if (st != 0) return st;
    }
  }

  if (!(mol && mol->restraintsOff >= 1) && restraintRows) {
    const std::int32_t first = cd->nStretch + cd->nStretch2;
    double ed = 0, ea = 0, et = 0, ep = 0;
    if (cd->nConsStretch > 0)
      EGbond1(cd->nConsStretch, xc, at(cd->stretchAtoms, 2 * first), at(cd->stretchR0, first),
              at(cd->stretchK, first), G, H, cache + 2 * first, &ed, seg(6), hv, cd);
    if (cd->nAngleCons > 0) {
      if (sw.plainAngleRestraints)
        EGbend1(cd->nAngleCons, xc, at(cd->harmBendAtoms, 5 * cd->nHarmBend), at(cd->harmBendParams, 2 * cd->nHarmBend),
                G, hessBend, cache, &ea, seg(6), hv, cd);
      else
        EGbendU(cd->nAngleCons, xc, at(cd->cosAngleAtoms, 5 * cd->cosAngleConsStart),
                at(cd->cosAngleParams, 5 * cd->cosAngleConsStart), cd->ligandMembers.data(), G, hessBend, cache, &ea,
                seg(6), hv, cd);
    }
    if (cd->nTorsionCons > 0)
      EGtor1(cd->nTorsionCons, xc, cd->torsionConsAtoms.data(), cd->torsionConsParams.data(), G, hessTors, cache, &et,
             seg(6), hv, cd);
    if (nPins > 0) EGpin1(nPins, mol->pinAtoms.data(), mol->pins.data(), xc, G, hessTors, &ep, seg(6), hv, cd);
    e[E_CONSTRAINT] = ed + ea + et + ep;
  } else if (!restraintRows) {
    e[E_CONSTRAINT] = 0;  // nor their energy
  }

  const bool field = (cd->modelFlags & MOD_EXTFIELD) != 0;
  if (G && (walls || field)) clearSeg(8);
  if ((walls || field) && mol) {
    const std::int32_t* types = cd->vdwIndex.empty() ? cd->atomTypes.data() : cd->vdwIndex.data();
    double ew = 0, ef = 0;
    if (walls) {
      ew = Wallpotential(xc, seg(8), 3 * N, mol->opts.wallSigma, mol->opts.wallEps, types, mol->boxSize[0],
                         mol->boxSize[1], mol->boxSize[2], &mol->wallVirial, nullptr, cd);
      mol->virial -= mol->wallVirial;
    }
    if (field) {
      ef = ExternalPotential(xc, seg(8), 3 * N, mol->opts.fieldStrength, mol->opts.fieldKind, mol->boxSize[2],
                             cd->partialCharges.data(), mol->atomWeights.empty() ? nullptr : mol->atomWeights.data(),
                             cd);
      if (cd->verbosity >= 6) jobPrintf(" %d External Field = %f\n", mol->opts.fieldKind, mol->opts.fieldStrength);
    }
    e[E_SOFTWALL] = ew + ef;
  }

  const std::uint32_t solv = solvModel(cd->modelFlags);
  if (solv >= 1 && solv <= 3) {
    clearSeg(7);
    double* params = cd->solvParams.size() >= 10 * static_cast<std::size_t>(N) ? cd->solvParams.data() : nullptr;
    if (solv == 1) EGsolvFG(N, xc, params, G, H, &e[E_SOLVATION], seg(7), hv, cd);
    else EGsolvCT(N, xc, params, solv == 3, G, H, &e[E_SOLVATION], seg(7), hv, cd);
  } else if (solv != 0) {
    jobPrintf("Unknown solvent method in calcEG\n");
  } else {
    // A solvation pass before this call (a final single point) must leave no rows or energy.
    clearSeg(7);
    e[E_SOLVATION] = 0;
  }

  double total = 0;
  for (int k = 1; k < kEnergyComponents; ++k) {
    energies[k] = e[k];
    total += e[k];
  }
  energies[0] = e[E_TOTAL] = total;

  // A re-sort that moved pairs lays the Hessian map out anew, empty: the second derivatives of
  // this call went into the old layout. The same point once more, without a re-sort, gives the
  // energy, gradient and Hessian of the new classes together (pairsChanged keeps this call's word).
  const auto evaluateInNewMap = [&]() {
    const std::int32_t again = req & ~(EG_RESORT | NB_RESORT_TOUCH);
    std::int32_t unused = 0;
    return energyAndGradient(n, x, energies, gradient, hessOut, hessIndexA, hessIndexB, &again, &unused, cd);
  };

  if (gridCut && !groupMode && M != 0) {
    // The cut-off grid keeps its own classes: groups move among cells, the touching pairs follow.
    std::int32_t moved = 0, touch = 0;
    if (R) {
      moved = resortCutGrid2(cd, xc);
      if (resortGrid2TouchNear(cd, xc, H, &touch) != 0) return 12;
    } else if (M > 2 && (req & NB_RESORT_TOUCH)) {
      if (resortGrid2TouchNear(cd, xc, H, &touch) != 0) return 12;
    }
    if (touch) {
      *pairsChanged = 3;
      if (H && cd->hessLevel >= 4 && !(cd->modelFlags & MOD_DYNAMICS)) {
        if (formHessMap(cd) != 0) return 12;
        return evaluateInNewMap();
      }
    } else if (moved) {
      *pairsChanged = 1;
    }
  } else if (R && !groupMode) {
    std::int64_t moved = 0;
    for (const auto& l : cd->movedPairs) moved += l.count;
    if (moved != 0) {
      if (cd->verbosity >= 3) jobPrintf(" %lld atom-pairs have changed classes.\n", static_cast<long long>(moved));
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
        if (H) return evaluateInNewMap();
      }
    }
  }

  if (!G) return 0;
  if (!mapped) {
    if (!gradient) return 0;
    for (std::size_t k = 0; k < len; ++k) {
      double s = 0;
      for (int q = 0; q < 9; ++q) s += cd->gradByKind[q * len + k];
      gradient[k] = s;
    }
    return 0;
  }
  std::fill(std::begin(cd->kindSumA), std::end(cd->kindSumA), 0.0);
  std::fill(std::begin(cd->gradSegMax), std::end(cd->gradSegMax), 0.0);
  for (std::int32_t t = 0; 3 * t < *n; ++t) {
    const std::int32_t kind = cd->coordDefA[3 * t];
    if (kind <= 0 || kind == 5) {
      const std::int32_t a = cd->coordDefA[3 * t + 1];
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int q = 0; q < 9; ++q) s += cd->gradByKind[q * len + 3 * a + c];
        if (S) s = (cd->symAtomFlags[t] & (1 << c)) ? 0.0 : s * cd->symWeight[t];
        if (gradient) gradient[3 * t + c] = s;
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
  return 0;
}

}  // namespace qv::energy
