#include "qv/driver/final_pass.h"

#include "qv/common/messages.h"
#include "qv/driver/mm_driver.h"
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

namespace qv::driver {

using namespace mm;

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

std::int32_t testConstraints(MmMolecule* mol, std::uint32_t scheme, std::int32_t stepLimit,
                             std::int32_t stage, std::int32_t level, std::int32_t activeCount,
                             std::int32_t startCount, std::int32_t* unsatisfied, std::int32_t* moved) {
  constexpr double kDegrees = 57.29577951308232;
  const bool print = printLevel(mol->runFlags) != 0;
  const bool thaw = scheme == 0x20000u;
  if (unsatisfied) *unsatisfied = 0;
  if (print) {
    jobPrintf(level == -99 ? "\n\n  Original constrain values:\n" : "\n\n  Constraint final values:  \n");
    jobPrintf("                                         |  current  (   Goal  )\n");
  }
  const std::int32_t n = mol->atomCount;
  std::vector<std::int32_t> tightened(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  // Only atoms inside the molecule get here (items with others are passed over below).
  auto counter = [&](std::int32_t atom) -> std::int32_t& {
    return tightened[static_cast<std::size_t>(atom)];
  };
  const double P = std::pow(10.0, level + 1);
  double T = mol->opts.distTol / 0.0005 * 0.333;
  if (thaw && level > (stepLimit + 1) / 2) T *= 50;
  const double T2 = T * T;
  std::int32_t L = level, records = activeCount;
  if (thaw) {
    L = stage < 3 ? -1 : std::max(level, 0);
    records = stage < 2 ? activeCount : startCount;
  }
  records = std::min<std::int32_t>(records, static_cast<std::int32_t>(mol->constraints.size()));
  const double* xyz = mol->coords.data();
  auto at = [&](std::int32_t atom) { return xyz + 3 * static_cast<std::size_t>(atom - 1); };
  auto inside = [&](std::int32_t atom) { return atom >= 1 && atom <= n; };
  auto label = [&](std::int32_t atom) { return inside(atom) ? mol->label(atom - 1) : "?"; };
  std::int32_t failed = 0, movedCount = 0, unknown = 0;
  for (std::int32_t k = 0; k < records; ++k) {
    MmConstraint& c = mol->constraints[static_cast<std::size_t>(k)];
    const char* ending = "\n";
    bool fails = false;
    switch (c.type) {
      case CONS_DISTANCE:
      case CONS_NOE: {
        if (!inside(c.a) || !inside(c.b)) continue;
        const double r = V_Distd(at(c.a), at(c.b));
        double delta = r - c.value;
        if (c.type == CONS_NOE) delta = std::max(delta, 0.0);
        if (L >= 0 && delta * delta > 2e-8 * T2) {
          fails = true;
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
        break;
      }
      case CONS_ANGLE: {
        if (!inside(c.a) || !inside(c.b) || !inside(c.c)) continue;
        const double theta = V_Angle3d(at(c.a), at(c.b), at(c.c)) * kDegrees;
        if ((theta - c.value) * (theta - c.value) > 0.001 * T2) {
          if (c.value2 <= 0 && (L >= 2 || (L >= 0 && failed == 0)) && counter(c.a) < 2 && counter(c.c) < 2) {
            c.value2 = -2 * P;
            ++counter(c.a);
            ++counter(c.c);
          }
          fails = true;
        }
        if (print)
          jobPrintf("    Bond angle : %-4s %-4s %-4s       th =  %7.3f  ( %7.3f )", label(c.a), label(c.b),
                    label(c.c), theta, c.value);
        break;
      }
      case CONS_DIHEDRAL: {
        if (!inside(c.a) || !inside(c.b) || !inside(c.c) || !inside(c.d)) continue;
        const double phi = V_Dihedrald(at(c.a), at(c.b), at(c.c), at(c.d)) * kDegrees;
        double delta = std::fabs(phi - c.value);
        if (delta > 180) delta = 360 - delta;
        const std::int32_t thawed = mol->thawConsCount;
        const bool temporary =
            thaw && thawed >= 0 && (thawed == 0 || k >= activeCount || k >= startCount - thawed);
        if (temporary) {
          if (stage < 2) {
            c.value2 = -0.03;
            ending = "  Initial\n";
          } else if (stage == 2) {
            ending = "  Relaxed\n";
          } else if (delta > 90) {
            ending = " !Failed!\n";
            ++movedCount;
          } else {
            ending = delta > 55 ? " Distort!\n" : "  Removed\n";
          }
        } else if (L >= 0 && delta * delta > 0.01 * T2) {
          if (c.value2 <= 0 && (L > 3 || failed == 0) && counter(c.a) < 2 && counter(c.d) < 2) {
            c.value2 = -P;
            ++counter(c.a);
            ++counter(c.d);
          }
          fails = true;
        }
        if (print)
          jobPrintf("    Dihedral   : %-4s %-4s %-4s %-4s  th = %7.2f   (%7.2f  )", label(c.a), label(c.b),
                    label(c.c), label(c.d), phi, c.value);
        break;
      }
      case CONS_PLANE: {
        if (!inside(c.a) || !inside(c.b) || !inside(c.c) || !inside(c.d)) continue;
        const double sum = (V_Angle3d(at(c.a), at(c.b), at(c.c)) + V_Angle3d(at(c.a), at(c.b), at(c.d)) +
                            V_Angle3d(at(c.c), at(c.b), at(c.d))) *
                           kDegrees;
        if (print)
          jobPrintf("    Planar     : %-4s %-4s %-4s %-4s  th = %8.3f (sum of angles)\n", label(c.a),
                    label(c.b), label(c.c), label(c.d), sum);
        continue;
      }
      default:
        ++unknown;
        if (print) jobPrintf("Warning: unknown constraint type in printout [%d]\n", c.type);
        continue;
    }
    if (fails) ++failed;
    if (print) jobPrintf("%s", fails ? "  *\n" : ending);
  }
  for (std::int32_t k = 0; k < mol->pinCount && k < static_cast<std::int32_t>(mol->pins.size()) &&
                           k < static_cast<std::int32_t>(mol->pinAtoms.size());
       ++k) {
    MmPin& pin = mol->pins[static_cast<std::size_t>(k)];
    const std::int32_t atom = mol->pinAtoms[static_cast<std::size_t>(k)] + 1;
    if (!inside(atom)) continue;
    const double ref[3] = {pin.x, pin.y, pin.z};
    const double r = V_Distd(at(atom), ref);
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
  if (print && activeCount + mol->pinCount >= 4)
    jobPrintf("    %d Constraints\n", activeCount + mol->pinCount);
  if (unsatisfied) *unsatisfied = failed;
  if (moved) *moved = movedCount;
  return unknown;
}

}  // namespace qv::driver
