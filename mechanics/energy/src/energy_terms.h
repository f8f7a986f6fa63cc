// The term families of the dispatcher as objects: each says when a call needs it, writes its
// energy components, adds its gradient into its work segment and, when the call asks, its second
// derivatives into the record's Hessian storage. energyTerms() lists them once, in the order the
// dispatcher runs them; that order fixes the order of every sum and must not change.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::energy {

// What the force-field code switches among the term forms.
struct Switches {
  bool wilson, improper, plainAngleRestraints, vdwGroupsOnly, polarisable, mm4;
};
Switches switchesOf(mm::ForceField f);

// One call of the dispatcher as the terms see it.
struct TermCall {
  mm::MmCalcData* cd = nullptr;
  mm::MmMolecule* mol = nullptr;
  const double* x = nullptr;  // Cartesian coordinates
  std::int32_t req = 0;       // the request word
  std::int32_t M = 0;         // nonbonded level count for the drivers
  Switches sw{};
  bool G = false, H = false;  // gradient, second derivatives (sparse map)
  bool R = false;             // re-sort the pair classes
  bool groupMode = false, gridCut = false;
  std::int32_t hessBend = 0, hessTors = 0;  // second derivatives of bends and of torsions / planes
  double* hv = nullptr;                     // the record's Hessian values, or null
  double* cache = nullptr;                  // bond lengths the stretches leave for the later terms
  double* e = nullptr;                      // the record's energy components
  std::size_t len = 0;                      // 3N
  int target = 0;                           // segment of the stretches (and of the bends after them)

  double* seg(int s) const { return cd->gradByKind.data() + s * len; }
  void clearSeg(int s) const;
};

struct EnergyTerm {
  const char* name;
  int slot;                             // first energy component it writes
  bool (*needs)(const TermCall& call);  // whether this call evaluates it
  std::int32_t (*add)(TermCall& call);  // 0, or the status the call ends with
};

std::span<const EnergyTerm> energyTerms();

}  // namespace qv::energy
