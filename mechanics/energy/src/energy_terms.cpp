/*
 * Splits a force-field energy call into a fixed table of steps that share one TermCall and hand
 * the arithmetic to kernels, choosing the kernel, the rows and the gradient segment for each. A
 * step has a test that decides whether it takes part and an add function that returns 0 or a
 * status. The order carries data: the stretches fill the bond-length cache passed to later terms
 * and pick the segment that bends and out-of-plane terms build on. The torsions clear segment 1
 * and set their energy before the charge groups add 1-4 pairs to both.
 */
#include "energy_terms.h"

#include "qv/common/messages.h"
#include "qv/energy/calceg.h"
#include "qv/energy/group_terms.h"
#include "qv/energy/restraints.h"
#include "qv/energy/solvation.h"
#include "qv/energy/terms.h"
#include "qv/energy/wall_field.h"
#include "qv/nonbonded/grid_drivers.h"
#include "qv/nonbonded/nb_pairs.h"

#include <algorithm>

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
using qv::mm::E_VDW14;
using qv::mm::ForceField;
using qv::mm::ForceFieldTraits;
using qv::mm::getField;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::MOD_EXTFIELD;
using qv::mm::MOD_FARMPM_MASK;
using qv::mm::solvModel;
using qv::mm::traitsOf;
using qv::nonbonded::calcEGnbGrid;
using qv::nonbonded::calcEGnbGridCut;
using qv::nonbonded::calcEGnbPairs;

namespace qv::energy {

// One trait can set two switches: sybylPairs selects the plain angle restraints in addRestraints
// and also EGnb3 in addGroupPairs. The wilson and improper flags are read in that order by
// addOutOfPlane, so wilson wins if both are set.
Switches switchesOf(ForceField f) {
  const ForceFieldTraits& t = traitsOf(f);
  Switches s{};
  s.wilson = t.mmff;
  s.improper = t.amber;
  s.plainAngleRestraints = t.harmonicBends || t.sybylPairs;
  s.vdwGroupsOnly = t.sybylPairs;
  s.polarisable = t.polarisable;
  s.mm4 = t.mm4;
  return s;
}

// Without a gradient request the segment keeps its old contents, so a segment means something only
// after a call with G set. Segments are len doubles apart: with 10 atoms len is 30 and segment 2
// starts at element 60.
void TermCall::clearSeg(int s) const {
  if (G) std::fill(seg(s), seg(s) + len, 0.0);
}

namespace {

// Pointer to the rows that start at offset, or to the start of the vector when the offset is at or
// past its end. The fallback avoids forming a pointer beyond the storage; the row count passed
// beside it decides what is read.
template <class T>
const T* at(const std::vector<T>& v, std::size_t offset) {
  return v.size() > offset ? v.data() + offset : v.data();
}

// Terms with this test run even when they have no rows, which lets addRestraints and addSolvation
// zero an energy that an earlier call left behind.
bool always(const TermCall&) { return true; }

// Stretches first: they refresh the bond-length cache. Ligand-point rows (force 0: dummy sites
// only) and the centroid restraints after them.
std::int32_t addStretches(TermCall& c) {
  mm::MmCalcData* cd = c.cd;
  // The choice is kept in the call because addBends and addOutOfPlane write to the same target.
  // Clearing it here means the later terms of that segment must only add.
  c.target = (c.req & EG_STRETCH_TO_6) ? 6 : 0;
  c.clearSeg(c.target);
  double e3 = 0, e1 = 0, ec = 0;
  EGbond3(cd->nStretch, c.x, cd->stretchAtoms.data(), cd->stretchR0.data(), cd->stretchK.data(), c.G, c.H,
          c.cache, &e3, c.seg(c.target), c.hv, cd);
  // The second kind of stretch shares the tables of the first and starts right after it. With
  // nStretch = 3 its atoms begin at element 6, two per row, its lengths and constants at element
  // 3, and its cache entries at 6.
  EGbond1(cd->nStretch2, c.x, at(cd->stretchAtoms, 2 * cd->nStretch), at(cd->stretchR0, cd->nStretch),
          at(cd->stretchK, cd->nStretch), c.G, c.H, c.cache + 2 * cd->nStretch, &e1, c.seg(c.target), c.hv,
          cd);
  c.e[E_STRETCH] = e3 + e1;
  // Ligand points and centroid restraints lie in one table, so a single kernel call covers both
  // counts.
  const std::int32_t centroidRows = cd->nLigandPoints + cd->nCentroidRestr;
  if (centroidRows > 0) {
    EGcent(centroidRows, c.x, cd->ligandK.data(), cd->ligandMembers.data(), c.G, c.H, &ec, c.seg(c.target),
           c.hv, cd);
    c.e[E_STRETCH] += ec;
  }
  return 0;
}

bool anglesAsked(const TermCall& c) { return !(c.req & EG_SKIP_ANGLES); }

// Bends and stretch-bends; with the stretches in segment 6 they start segment 0.
std::int32_t addBends(TermCall& c) {
  mm::MmCalcData* cd = c.cd;
  // Segment 6 then holds the stretches, and segment 0 has not been cleared by them. Moving the
  // target back to 0 also redirects the out-of-plane terms that follow.
  if (c.req & EG_STRETCH_TO_6) {
    c.target = 0;
    c.clearSeg(0);
  }
  // Zero starts matter: a kernel skipped for lack of rows then contributes nothing to the sums
  // stored below, which overwrite the values of the previous call.
  double eb3 = 0, esb = 0, eb1 = 0, ebu = 0;
  // Linear angles sit at the far end of the bend slots, so they need the kernel even when there
  // are no ordinary bends.
  if (cd->nBend > 0 || cd->nLinear > 0)
    EGbend3({cd->nBend, cd->nLinear, cd->bendSlots, cd->bendAtoms.data(), cd->bendParams.data()}, c.x,
            cd->stretchR0.data(), c.G, c.hessBend, c.cache, &eb3, &esb, c.seg(c.target), c.hv, cd);
  if (cd->nHarmBend > 0)
    EGbend1(cd->nHarmBend, c.x, cd->harmBendAtoms.data(), cd->harmBendParams.data(), c.G, c.hessBend, c.cache,
            &eb1, c.seg(c.target), c.hv, cd);
  // The test is for nonzero, not positive: a negative count also reaches the kernel, and
  // formHessMap takes its absolute value as the number of rows.
  if (cd->nCosAngle != 0)
    EGbendU(cd->nCosAngle, c.x, cd->cosAngleAtoms.data(), cd->cosAngleParams.data(), cd->ligandMembers.data(),
            c.G, c.hessBend, c.cache, &ebu, c.seg(c.target), c.hv, cd);
  c.e[E_BEND] = eb3 + eb1 + ebu;
  c.e[E_STRETCHBEND] = esb;
  return 0;
}

// Out-of-plane: Wilson angles, improper torsions or the plane form, by force field.
std::int32_t addOutOfPlane(TermCall& c) {
  // There is no clear here. These terms run under the same test as the bends and add to the target
  // that addBends left.
  mm::MmCalcData* cd = c.cd;
  double eo = 0;
  if (c.sw.wilson)
    EGoopW(cd->nOop, c.x, cd->oopAtoms.data(), cd->oopK.data(), c.G, c.hessTors, c.cache, &eo,
           c.seg(c.target), c.hv, cd);
  else if (c.sw.improper)
    EGtor3(cd->nOop, c.x, cd->oopAtoms.data(), cd->oopParams.data(), c.G, c.hessTors, c.cache, &eo,
           c.seg(c.target), c.hv, cd);
  else
    EGoopPl(cd->nOop, c.x, cd->oopAtoms.data(), cd->oopK.data(), c.G, c.hessTors, &eo, c.seg(c.target), c.hv,
            cd);
  c.e[E_OOP] = eo;
  return 0;
}

// A nonbonded level count of 0 drops the torsions as well as the pair terms.
bool torsionsAsked(const TermCall& c) { return c.M != 0 && !(c.req & EG_SKIP_TORSIONS); }

std::int32_t addTorsions(TermCall& c) {
  mm::MmCalcData* cd = c.cd;
  // Segment 1 is started here, so addGroupPairs, which adds its 1-4 gradient to the same segment,
  // has to come later in the table.
  c.clearSeg(1);
  EGtor3(cd->nTorsion, c.x, cd->torsionAtoms.data(), cd->torsionParams.data(), c.G, c.hessTors, c.cache,
         &c.e[E_TORSION], c.seg(1), c.hv, cd);
  return 0;
}

// A typing-only fill leaves no van der Waals tables and no charges: no nonbonded terms.
bool nonbondedTables(const TermCall& c) { return !(c.cd->vdwTypeCount <= 0 || c.cd->vdwParamA.empty()); }
// This test and the next differ only in groupMode, so at most one of the two nonbonded steps runs
// in a call and their shared energy slots have a single writer.
bool atomPairsAsked(const TermCall& c) { return nonbondedTables(c) && !c.groupMode; }
bool groupPairsAsked(const TermCall& c) { return nonbondedTables(c) && c.groupMode; }

// Atom pairs through the pair lists or the cell grid; the drivers route their own segments.
std::int32_t addAtomPairs(TermCall& c) {
  mm::MmCalcData* cd = c.cd;
  const std::int32_t N = cd->nAtoms;
  // A re-sort starts from empty lists of moved pairs; only the counts are reset, not the storage.
  if (c.R)
    for (auto& l : cd->movedPairs) l.count = 0;
  // A zero field in the model flags selects the pair lists, other values the cell grid. The pair
  // driver gets at most level 4 for a request of 5, while the grid drivers get M unchanged.
  if (c.M != 0 && getField(cd->modelFlags, MOD_FARMPM_MASK) == 0) {
    if (calcEGnbPairs(N, c.R, c.G, c.H, c.x, c.hv, c.req, c.M == 5 ? 4 : c.M, cd) != 0) return 12;
  } else if (c.M != 0) {
    // The grid drivers receive a null pointer where the pair driver receives the Hessian values.
    const std::int32_t st = c.gridCut ? calcEGnbGridCut(N, c.R, c.G, c.H, c.x, nullptr, c.req, c.M, cd)
                                      : calcEGnbGrid(N, c.R, c.G, c.H, c.x, nullptr, c.req, c.M, cd);
    if (st == 12) return 12;
  }
  return 0;
}

// Charge groups: the 1-4 pairs with the torsions, the group pairs in segment 2.
std::int32_t addGroupPairs(TermCall& c) {
  mm::MmCalcData* cd = c.cd;
  mm::MmMolecule* mol = c.mol;
  // The force field's own 1-4 Coulomb factor (0.75 for the MMFF94 family).
  const double f14 = cd->elec14FactorUsed;
  double e14e = 0, e14v = 0;
  // The van der Waals index replaces the atom type when it is filled. atomPairTerm makes the same
  // choice, so 1-4 pairs and group pairs look up the tables in the same way.
  const std::int32_t* types = cd->vdwIndex.empty() ? cd->atomTypes.data() : cd->vdwIndex.data();
  EGnb1_4(&cd->nbLists[0], c.x, f14, cd->partialCharges.data(), types, cd->vdwParamA.data(),
          cd->vdwParamB.data(), &e14e, &e14v, c.seg(1), mol ? &mol->virial : nullptr, cd);
  // Both 1-4 parts are booked as torsion energy, since the two 1-4 slots carry the group sums in
  // this mode. The addition relies on the torsion step having set the slot first.
  c.e[E_TORSION] += e14e + e14v;
  c.clearSeg(2);
  // Zeroed up front so that the slots are defined when the group sum below does not run, which
  // happens without a molecule or while turnOn is 1.
  c.e[E_ELEC14] = 0;
  c.e[E_VDW14] = 0;
  if (mol && mol->groupTerms.turnOn != 1) {
    // EGnb3 sums van der Waals terms only and leaves the Coulomb slot at 0; EGnb4 sums both. A
    // nonzero status, such as 12 from a failed neighbour list, is passed on.
    const std::int32_t st = c.sw.vdwGroupsOnly ? EGnb3(c.x, 1.0, &c.e[E_ELEC14], &c.e[E_VDW14], c.seg(2), cd)
                                               : EGnb4(c.x, 1.0, &c.e[E_ELEC14], &c.e[E_VDW14], c.seg(2), cd);
    if (st != 0) return st;
  }
  return 0;
}

// Restraints and pins in segment 6 (cleared by the dispatcher on every call).
std::int32_t addRestraints(TermCall& c) {
  mm::MmCalcData* cd = c.cd;
  mm::MmMolecule* mol = c.mol;
  const std::int32_t nPins = mol ? mol->pinCount : 0;
  // Pins count as restraints, but they live in the molecule, so without one their number is 0 and
  // the pin arrays below are not touched.
  const bool restraintRows = cd->nConsStretch > 0 || cd->nAngleCons > 0 || cd->nTorsionCons > 0 || nPins > 0;
  if (!(mol && mol->restraintsOff >= 1) && restraintRows) {
    // Restraint stretches are the third block of the stretch tables. With 5 and 2 rows before
    // them, first is 7 and their atoms and cache entries start at 14.
    const std::int32_t first = cd->nStretch + cd->nStretch2;
    double ed = 0, ea = 0, et = 0, ep = 0;
    if (cd->nConsStretch > 0)
      EGbond1(cd->nConsStretch, c.x, at(cd->stretchAtoms, 2 * first), at(cd->stretchR0, first),
              at(cd->stretchK, first), c.G, c.H, c.cache + 2 * first, &ed, c.seg(6), c.hv, cd);
    if (cd->nAngleCons > 0) {
      // Angle restraints lie behind the ordinary rows of whichever table the force field uses. In
      // the harmonic table, 4 bends put the first restraint at atom element 20 and parameter
      // element 8; in the cosine table the start row is stored explicitly, with five parameters
      // per row.
      if (c.sw.plainAngleRestraints)
        EGbend1(cd->nAngleCons, c.x, at(cd->harmBendAtoms, 5 * cd->nHarmBend),
                at(cd->harmBendParams, 2 * cd->nHarmBend), c.G, c.hessBend, c.cache, &ea, c.seg(6), c.hv, cd);
      else
        EGbendU(cd->nAngleCons, c.x, at(cd->cosAngleAtoms, 5 * cd->cosAngleConsStart),
                at(cd->cosAngleParams, 5 * cd->cosAngleConsStart), cd->ligandMembers.data(), c.G, c.hessBend,
                c.cache, &ea, c.seg(6), c.hv, cd);
    }
    // Torsion restraints have tables of their own, so no offset is needed.
    if (cd->nTorsionCons > 0)
      EGtor1(cd->nTorsionCons, c.x, cd->torsionConsAtoms.data(), cd->torsionConsParams.data(), c.G,
             c.hessTors, c.cache, &et, c.seg(6), c.hv, cd);
    if (nPins > 0)
      EGpin1(nPins, mol->pinAtoms.data(), mol->pins.data(), c.x, c.G, c.hessTors, &ep, c.seg(6), c.hv, cd);
    c.e[E_CONSTRAINT] = ed + ea + et + ep;
  } else if (!restraintRows) {
    c.e[E_CONSTRAINT] = 0;  // nor their energy
  }
  return 0;
}

bool wallsOf(const TermCall& c) { return (c.cd->modelFlags & MOD_BOUNDARY_MASK) == 0x20000; }
bool fieldOf(const TermCall& c) { return (c.cd->modelFlags & MOD_EXTFIELD) != 0; }
bool wallsOrField(const TermCall& c) { return wallsOf(c) || fieldOf(c); }

// Cell walls and the external field in segment 8.
std::int32_t addWallsAndField(TermCall& c) {
  mm::MmCalcData* cd = c.cd;
  mm::MmMolecule* mol = c.mol;
  const bool walls = wallsOf(c), field = fieldOf(c);
  // Cleared before the molecule test, so a gradient call without a molecule still leaves zeros in
  // segment 8 instead of old forces.
  c.clearSeg(8);
  if (!mol) return 0;
  const std::int32_t N = cd->nAtoms;
  const std::int32_t* types = cd->vdwIndex.empty() ? cd->atomTypes.data() : cd->vdwIndex.data();
  double ew = 0, ef = 0;
  if (walls) {
    ew = Wallpotential(c.x, c.seg(8), 3 * N, mol->opts.wallSigma, mol->opts.wallEps, types, mol->boxSize[0],
                       mol->boxSize[1], mol->boxSize[2], &mol->wallVirial, nullptr, cd);
    // The wall part is also kept separately in wallVirial. Here it is taken off the running total,
    // to which the earlier nonbonded steps may already have added.
    mol->virial -= mol->wallVirial;
  }
  if (field) {
    ef = ExternalPotential(c.x, c.seg(8), 3 * N, mol->opts.fieldStrength, mol->opts.fieldKind,
                           mol->boxSize[2], cd->partialCharges.data(),
                           mol->atomWeights.empty() ? nullptr : mol->atomWeights.data(), cd);
    if (cd->verbosity >= 6)
      jobPrintf(" %d External Field = %f\n", mol->opts.fieldKind, mol->opts.fieldStrength);
  }
  // Walls and field share one slot; the one that is switched off adds 0.
  c.e[E_SOFTWALL] = ew + ef;
  return 0;
}

// Solvation in segment 7.
std::int32_t addSolvation(TermCall& c) {
  mm::MmCalcData* cd = c.cd;
  const std::int32_t N = cd->nAtoms;
  const std::uint32_t solv = solvModel(cd->modelFlags);
  if (solv >= 1 && solv <= 3) {
    c.clearSeg(7);
    // The parameters are passed only if there are ten per atom; otherwise the kernel gets a null
    // pointer.
    double* params =
        cd->solvParams.size() >= 10 * static_cast<std::size_t>(N) ? cd->solvParams.data() : nullptr;
    // Model 1 has its own kernel. Models 2 and 3 share the other one and differ in the flag, which
    // is true for 3.
    if (solv == 1)
      EGsolvFG(N, c.x, params, c.G, c.H, &c.e[E_SOLVATION], c.seg(7), c.hv, cd);
    else
      EGsolvCT(N, c.x, params, solv == 3, c.G, c.H, &c.e[E_SOLVATION], c.seg(7), c.hv, cd);
  } else if (solv != 0) {
    jobPrintf("Unknown solvent method in calcEG\n");
  } else {
    // A solvation pass before this call (a final single point) must leave no rows or energy.
    c.clearSeg(7);
    c.e[E_SOLVATION] = 0;
  }
  return 0;
}

// Rows may not be reordered freely: stretches precede the users of the cache and of the target,
// and torsions precede charge groups. Two rows name the same slot, which works because their tests
// exclude each other.
constexpr EnergyTerm kTerms[] = {
    {"stretch", E_STRETCH, always, addStretches},
    {"bend", E_BEND, anglesAsked, addBends},
    {"out-of-plane", E_OOP, anglesAsked, addOutOfPlane},
    {"torsion", E_TORSION, torsionsAsked, addTorsions},
    {"atom pairs", E_ELEC14, atomPairsAsked, addAtomPairs},
    {"charge groups", E_ELEC14, groupPairsAsked, addGroupPairs},
    {"restraint", E_CONSTRAINT, always, addRestraints},
    {"walls and field", E_SOFTWALL, wallsOrField, addWallsAndField},
    {"solvation", E_SOLVATION, always, addSolvation},
};

}  // namespace

// The span views a constant table of static lifetime, so callers may keep it.
std::span<const EnergyTerm> energyTerms() { return kTerms; }

}  // namespace qv::energy
