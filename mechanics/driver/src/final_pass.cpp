/*
 * Evaluates a finished geometry once more with the post-solvation model, and measures constraints
 * and pins against their goals. The solvation pass borrows the molecule's flags, runs the driver's
 * force-field pass without minimising, moves the solvation energy to its own slot and puts the
 * flags back. The constraint report walks the records in order and then the pins, printing each
 * and writing stronger force constants into the molecule for a later stage to use. Both kinds
 * share one tally of failures and one per-atom count of tightenings, so the order of the records
 * affects which ones are tightened.
 */
#include "qv/mmdriver/final_pass.h"

#include "qv/common/messages.h"
#include "qv/mmdriver/mm_driver.h"
#include "qv/mm/energy_report.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/numeric/vecmat.h"

#include <algorithm>
#include <cmath>
#include <vector>

using qv::common::jobPrintf;
using qv::numeric::V_Angle3d;
using qv::numeric::V_Dihedrald;
using qv::numeric::V_Distd;

namespace qv::mmdriver {

using namespace mm;

// The early returns come before anything is changed; past them, the solvation field, the optimise
// bit and the configuration interval are restored whatever status the pass gives.
std::int32_t singlePtCorrection(MmForceFieldServices& field, MmMolecule* mol, std::int32_t& state) {
  if (!mol) return 0;
  double f = 1, g = 1, l = 1;
  getUnitCnv(mol->modelFlags, &f, &g, &l);
  const std::uint32_t post = static_cast<std::uint32_t>(mol->opts.postSolvation) & MOD_SOLVMODEL_MASK;
  if (post == 0 || (mol->modelFlags & MOD_TYPEATOMS)) return 0;
  const bool print = printLevel(mol->runFlags) != 0;
  const std::uint32_t solvation = solvModel(mol->modelFlags);
  const std::uint32_t optimise = mol->runFlags & RUN_OPTIMIZE;
  if (print) jobPrintf("\n Performing final solvation calculation\n");
  setField(mol->modelFlags, MOD_SOLVMODEL_MASK, post);
  mol->runFlags &= ~RUN_OPTIMIZE;
  // A zero mark makes runForceFieldPass sort the pairs again before it evaluates; with the old
  // level lists, pairs would be counted twice.
  if (mol->calcData) mol->calcData->reuseMark = 0;
  // The run's configurations are its own: the solvated single point adds none.
  const std::int32_t every = mol->checkpointEvery;
  mol->checkpointEvery = 0;
  const std::int32_t status = runForceFieldPass(field, mol, nullptr, 0, 0, 0, 0);
  mol->checkpointEvery = every;
  if (state == 0) state = status;
  if (mol->calcData && status == 0) {
    double* e = mol->calcData->energy;
    if (print)
      jobPrintf("\n Solvation energy %10.5f %s\n Combined energy  %10.5f %s\n\n", e[18] * f,
                energyUnitName(mol->modelFlags), e[0] * f, energyUnitName(mol->modelFlags));
    // The slot is copied before it is cleared. With a total of -50 and a solvation term of -12,
    // slot 31 becomes -12, the total -38 and slot 18 zero.
    e[31] = e[18];
    e[0] -= e[18];
    e[18] = 0;
    mol->currentEnergy = e[0];
    mol->auxResult = e[31];
  }
  mol->runFlags |= optimise;
  setField(mol->modelFlags, MOD_SOLVMODEL_MASK, solvation);
  return 0;
}

namespace {

// What one record adds to the report: whether it counts (records with atoms outside the molecule,
// planes and unknown types do not), whether it fails, and the end of its line.
struct Verdict {
  // Returning {false} sets just this member, so the caller neither tallies the record nor ends its
  // line.
  bool counts = true;
  bool fails = false;
  const char* ending = "\n";
};

// One constraint report: the settings of the call, the per-atom count of tightened constants,
// and the tallies.
struct ConstraintReport {
  static constexpr double kDegrees = 57.29577951308232;
  MmMolecule* mol;
  bool print;
  bool thaw;
  std::int32_t stage, activeCount, startCount;
  // P: the scale of the tightened force constants; L: the level (below 0 only reports); T2: the
  // squared tolerance.
  double P = 0, T2 = 0;
  std::int32_t L = 0;
  // Initialised from mol, and the vector below from n, so these members must stay declared in this
  // order.
  std::int32_t n = mol->atomCount;
  // Indexed by atom number from 1, hence the extra element; slot 0 is unused.
  std::vector<std::int32_t> tightened =
      std::vector<std::int32_t>(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  // failed is also read by angle() and dihedral() to decide whether to tighten, so it must be kept
  // up to date while the records are walked.
  std::int32_t failed = 0, movedCount = 0, unknown = 0;

  // Only atoms inside the molecule get here (items with others are passed over).
  std::int32_t& counter(std::int32_t atom) { return tightened[static_cast<std::size_t>(atom)]; }
  const double* at(std::int32_t atom) const {
    return mol->coords.data() + 3 * static_cast<std::size_t>(atom - 1);
  }
  bool inside(std::int32_t atom) const { return atom >= 1 && atom <= n; }
  const char* label(std::int32_t atom) const { return inside(atom) ? mol->label(atom - 1) : "?"; }

  Verdict distance(MmConstraint& c) {
    Verdict v;
    if (!inside(c.a) || !inside(c.b)) return {false};
    const double r = V_Distd(at(c.a), at(c.b));
    double delta = r - c.value;
    // An NOE distance is an upper bound: anything shorter than the goal counts as met.
    if (c.type == CONS_NOE) delta = std::max(delta, 0.0);
    if (L >= 0 && delta * delta > 2e-8 * T2) {
      v.fails = true;
      // A positive constant stays as it is, though the record still counts as failing. Both end
      // atoms must be below the cap, so one atom shared by many failing records is not pulled
      // harder by all of them at once.
      if (c.value2 <= 0 && counter(c.a) < 2 && counter(c.b) < 2) {
        c.value2 = -5 * P;
        ++counter(c.a);
        ++counter(c.b);
      }
    }
    if (print)
      jobPrintf(c.type == CONS_DISTANCE ? "    Bond length: %-4s %-4s            r  = %9.4f (%9.4f)"
                                        : "    NOE distance %-4s %-4s            r  = %9.4f (<%8.4f)",
                label(c.a), label(c.b), r, c.value);
    return v;
  }

  Verdict angle(MmConstraint& c) {
    Verdict v;
    if (!inside(c.a) || !inside(c.b) || !inside(c.c)) return {false};
    const double theta = V_Angle3d(at(c.a), at(c.b), at(c.c)) * kDegrees;
    if ((theta - c.value) * (theta - c.value) > 0.001 * T2) {
      // At levels 0 and 1 an angle is tightened only if no earlier record has failed; from level 2
      // on that no longer matters. Only the two outer atoms are counted, not the vertex.
      if (c.value2 <= 0 && (L >= 2 || (L >= 0 && failed == 0)) && counter(c.a) < 2 && counter(c.c) < 2) {
        c.value2 = -2 * P;
        ++counter(c.a);
        ++counter(c.c);
      }
      v.fails = true;
    }
    if (print)
      jobPrintf("    Bond angle : %-4s %-4s %-4s       th =  %7.3f  ( %7.3f )", label(c.a), label(c.b),
                label(c.c), theta, c.value);
    return v;
  }

  // Record k; the thaw scheme's temporary torsions are reported by stage, not tightened.
  Verdict dihedral(MmConstraint& c, std::int32_t k) {
    Verdict v;
    if (!inside(c.a) || !inside(c.b) || !inside(c.c) || !inside(c.d)) return {false};
    const double phi = V_Dihedrald(at(c.a), at(c.b), at(c.c), at(c.d)) * kDegrees;
    double delta = std::fabs(phi - c.value);
    // Takes the short way round the circle: 179 against a goal of -179 differs by 358, which
    // becomes 2.
    if (delta > 180) delta = 360 - delta;
    const std::int32_t thawed = mol->thawConsCount;
    // The temporary torsions are the last ones of the starting list: with 10 at the start and 4
    // thawed, records 6 to 9. A thaw count of 0 makes every dihedral temporary.
    const bool temporary =
        thaw && thawed >= 0 && (thawed == 0 || k >= activeCount || k >= startCount - thawed);
    if (temporary) {
      if (stage < 2) {
        c.value2 = -0.03;
        v.ending = "  Initial\n";
      } else if (stage == 2) {
        v.ending = "  Relaxed\n";
      } else if (delta > 90) {
        // Counted as moved, not as failed, so it never asks for another tightening round by
        // itself.
        v.ending = " !Failed!\n";
        ++movedCount;
      } else {
        v.ending = delta > 55 ? " Distort!\n" : "  Removed\n";
      }
    } else if (L >= 0 && delta * delta > 0.01 * T2) {
      if (c.value2 <= 0 && (L > 3 || failed == 0) && counter(c.a) < 2 && counter(c.d) < 2) {
        c.value2 = -P;
        ++counter(c.a);
        ++counter(c.d);
      }
      v.fails = true;
    }
    if (print)
      jobPrintf("    Dihedral   : %-4s %-4s %-4s %-4s  th = %7.2f   (%7.2f  )", label(c.a), label(c.b),
                label(c.c), label(c.d), phi, c.value);
    return v;
  }

  // A plane is only reported, by the sum of its three angles.
  void plane(const MmConstraint& c) const {
    // The three angles share atom b as vertex; they add up to 360 when the centre is flat and to
    // about 328 when it is tetrahedral.
    if (!inside(c.a) || !inside(c.b) || !inside(c.c) || !inside(c.d)) return;
    const double sum = (V_Angle3d(at(c.a), at(c.b), at(c.c)) + V_Angle3d(at(c.a), at(c.b), at(c.d)) +
                        V_Angle3d(at(c.c), at(c.b), at(c.d))) *
                       kDegrees;
    if (print)
      jobPrintf("    Planar     : %-4s %-4s %-4s %-4s  th = %8.3f (sum of angles)\n", label(c.a), label(c.b),
                label(c.c), label(c.d), sum);
  }

  Verdict check(MmConstraint& c, std::int32_t k) {
    switch (c.type) {
      case CONS_DISTANCE:
      case CONS_NOE: return distance(c);
      case CONS_ANGLE: return angle(c);
      case CONS_DIHEDRAL: return dihedral(c, k);
      case CONS_PLANE: plane(c); return {false};
      default:
        ++unknown;
        if (print) jobPrintf("Warning: unknown constraint type in printout [%d]\n", c.type);
        return {false};
    }
  }

  // Pins hold an atom within a radius of its point.
  void pins() {
    for (std::int32_t k = 0; k < mol->pinCount && k < static_cast<std::int32_t>(mol->pins.size()) &&
                             k < static_cast<std::int32_t>(mol->pinAtoms.size());
         ++k) {
      MmPin& pin = mol->pins[static_cast<std::size_t>(k)];
      // Pin atoms are stored from 0, while the counters and coordinate helpers here take numbers
      // from 1.
      const std::int32_t atom = mol->pinAtoms[static_cast<std::size_t>(k)] + 1;
      if (!inside(atom)) continue;
      const double ref[3] = {pin.x, pin.y, pin.z};
      const double r = V_Distd(at(atom), ref);
      // No tolerance applies: an atom inside the radius gives 0, and any excess fails once the
      // level is 0 or more.
      const double delta = std::max(r - pin.radius, 0.0);
      const bool fails = L >= 0 && delta > 0;
      if (fails) {
        ++failed;
        if (pin.spare1 <= 0 && counter(atom) < 3) {
          pin.spare1 = -5 * P;
          ++counter(atom);
        }
      }
      if (print)
        jobPrintf("    Pinned value %-4s           delta-r  = %9.4f ( <%7.4f)%s", label(atom), r, pin.radius,
                  fails ? "  *\n" : "\n");
    }
  }
};

}  // namespace

std::int32_t testConstraints(MmMolecule* mol, std::uint32_t scheme, std::int32_t stepLimit,
                             std::int32_t stage, std::int32_t level, std::int32_t activeCount,
                             std::int32_t startCount, std::int32_t* unsatisfied, std::int32_t* moved) {
  const bool print = printLevel(mol->runFlags) != 0;
  const bool thaw = scheme == 0x20000u;
  if (unsatisfied) *unsatisfied = 0;
  if (print) {
    jobPrintf(level == -99 ? "\n\n  Original constrain values:\n" : "\n\n  Constraint final values:  \n");
    jobPrintf("                                         |  current  (   Goal  )\n");
  }
  ConstraintReport report{mol, print, thaw, stage, activeCount, startCount};
  // Level 0 gives P = 10, so a failing distance gets -50, an angle -20 and a dihedral -10; each
  // further level is ten times stronger.
  report.P = std::pow(10.0, level + 1);
  // With distTol 0.0005, T is 0.333, and the limits come to about 0.00005 for distances, 0.01
  // degrees for angles and 0.03 degrees for dihedrals.
  double T = mol->opts.distTol / 0.0005 * 0.333;
  // With a step limit of 7 this starts at level 5 and widens every limit 50 times.
  if (thaw && level > (stepLimit + 1) / 2) T *= 50;
  report.T2 = T * T;
  report.L = level;
  std::int32_t records = activeCount;
  if (thaw) {
    report.L = stage < 3 ? -1 : std::max(level, 0);
    // Dropped torsions lie beyond activeCount but remain in the list, so later stages go up to
    // startCount to see how far they have moved.
    records = stage < 2 ? activeCount : startCount;
  }
  records = std::min<std::int32_t>(records, static_cast<std::int32_t>(mol->constraints.size()));
  for (std::int32_t k = 0; k < records; ++k) {
    const Verdict v = report.check(mol->constraints[static_cast<std::size_t>(k)], k);
    if (!v.counts) continue;
    // Raised only after the record's own check, so the first failing angle at level 0 still finds
    // a tally of 0 and is tightened, while the next one has to wait.
    if (v.fails) ++report.failed;
    if (print) jobPrintf("%s", v.fails ? "  *\n" : v.ending);
  }
  report.pins();
  if (print && activeCount + mol->pinCount >= 4)
    jobPrintf("    %d Constraints\n", activeCount + mol->pinCount);
  if (unsatisfied) *unsatisfied = report.failed;
  if (moved) *moved = report.movedCount;
  return report.unknown;
}

}  // namespace qv::mmdriver
