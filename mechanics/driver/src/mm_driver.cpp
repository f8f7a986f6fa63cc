// The calculation driver and the force-field pass.
#include "qv/mmdriver/mm_driver.h"

#include "qv/common/messages.h"
#include "qv/mmdriver/final_pass.h"
#include "qv/mmdriver/num_hessian.h"
#include "qv/mm/energy_report.h"
#include "qv/mm/geometry_table.h"
#include "qv/mm/mm_archive.h"
#include "qv/mm/mm_configurations.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/read_keys.h"
#include "qv/symmetry/symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using qv::common::jobPrintf;
using qv::symmetry::kMaxOps;
using qv::symmetry::mmnumdof;
using qv::symmetry::printableGroupName;
using qv::symmetry::symtry;
using qv::symmetry::tidysym;

namespace qv::mmdriver {

using namespace mm;

namespace {
using qv::symmetry::mmnumdof;
using qv::symmetry::printableGroupName;
using qv::symmetry::symtry;
using qv::symmetry::tidysym;

// A force-field pass's status from the minimiser's result: a termination request is seen by the
// soft-kill check, the cycle limit and a stalled search are "out of cycles", numerical
// uncertainty at the end is its own status, and both kinds of memory shortage are 12.
std::int32_t runStatus(std::int32_t minimiser) {
  switch (minimiser) {
    case 0:
    case 1: return 0;
    case -5:
    case -6: return 2;
    case 2:
    case 3: return 20;
    case -3:
    case -4: return 12;
    default: return minimiser;
  }
}

double distance(const double* c, std::int32_t a, std::int32_t b) {
  const double dx = c[3 * a] - c[3 * b], dy = c[3 * a + 1] - c[3 * b + 1], dz = c[3 * a + 2] - c[3 * b + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void centre(MmMolecule* mol) {
  const std::int32_t n = mol->atomCount;
  if (n < 1) return;
  double c[3] = {0, 0, 0};
  for (std::int32_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) c[k] += mol->coords[3 * i + k];
  for (int k = 0; k < 3; ++k) {
    c[k] /= n;
    for (std::int32_t i = 0; i < n; ++i) mol->coords[3 * i + k] -= c[k];
    mol->centreShift[k] -= c[k];
  }
}

void setC1(MmMolecule* mol) {
  std::memcpy(mol->pointGroup, "C1 ", 4);
  mol->symAxisOrder = 1;
  mol->symOpCount = 1;
}

struct Run {
  MmForceFieldServices& field;
  MmMolecule* mol;
  std::int32_t n;
  std::vector<double> gradient;
  bool print;
  // The minimisation scheme (minScheme of the run flags, 0 for one plain pass), the stages it
  // runs (each constraint-improvement round adds one) and the stage under way.
  std::int32_t scheme = 0, stageCount = 1, stage = 0;
  // Passes towards the end of a stage: 1 per pass with SECOND and symmetry, 2 otherwise; a stage
  // is done at 2.
  std::int32_t passMark = 0;
  std::int32_t improveRounds = 0, activeConstraints = 0, startConstraints = 0;
  // The pair levels the stage's header names ([a..d]) and the cycles granted past the limit.
  std::int32_t firstLevel = 0, lastLevel = 3, extraCycles = 0;
  std::int32_t state = 0;
  bool outOfCycles = false;
  // Stepped stages on a molecule up to twice maxSymAtoms keep the plain scheme's pair levels.
  bool plainLevels = false;
  // The program ends the job on a stop request during the set-up (qv::mm::gSetupStopArmed when the
  // run began): every pass's set-up is polled, not the first one's alone.
  bool setupStops = false;
  // Every pair is a mid pair while the run minimises (wholeHessianFits): the far cut it had.
  bool wholeHessian = false;
  double wholeSavedFar = 0;
  double savedDist = 0, savedEnergy = 0, savedGrad = 0, savedTouch = 0, savedNear = 0, savedFar = 0;
  char lastGroup[4] = {};
  std::int32_t lastOrder = -1;
};

enum class Next { Loop, Finish, Exit };

// The pair levels of the stepped scheme's plain stages: mid pairs in the Hessian products and in
// the factor. Up to twice MAXSYMATOMS atoms the factor is small (dense on drug molecules even
// without them), so the mid pairs cost it little; without them the factored matrix is indefinite
// near every minimum (their share stays on the diagonal), the preconditioner is far from the
// Hessian there and the last stage creeps, its inner solves ending at their step limit.
constexpr std::int32_t kPlainModeA = 7;
constexpr std::int32_t kPlainModeB = 7;

// Up to this many atoms a minimisation keeps every pair's block in its Hessian (see wholeHessianFits).
constexpr std::int32_t kWholeHessianAtoms = 500;

// Whether every pair of the molecule can be a mid pair while it is minimised. Pairs beyond the far
// cut have no Hessian blocks, only their gradient: the model then lacks their curvature, is no
// longer invariant under rotation, and near the minimum of an extended molecule (a 20-residue
// peptide, a lipid) its soft modes mix with the rotations the inner solve projects out, so that
// the factor preconditions badly and the run creeps for hundreds of cycles. Up to
// kWholeHessianAtoms atoms the whole Hessian is cheap beside those cycles. The energy is the same:
// the far level is the plain Coulomb sum of the pairs no list covers, which the mid level sums as
// well; the grid and multipole methods, periodic boxes, charge groups and Coulomb cut-offs keep
// their levels.
bool wholeHessianFits(const MmMolecule* mol) {
  const MmCutoffs& c = mol->cutoffs;
  return (mol->runFlags & RUN_OPTIMIZE) && mol->atomCount >= 2 && mol->atomCount <= kWholeHessianAtoms &&
         !(mol->modelFlags & (MOD_DYNAMICS | MOD_MASANB)) && farMultipole(mol->modelFlags) == 0 &&
         boundary(mol->modelFlags) == 0 && !traitsOf(mol->opts.forceField).sybylPairs &&
         c.cutElecOff > c.cutFar && mol->coords.size() >= 3 * static_cast<std::size_t>(mol->atomCount);
}

// The far cut raised past twice the molecule's extent (its box's diagonal) and 10 A more, so that
// its pairs stay mid pairs however far the minimisation moves them apart.
void keepWholeHessian(Run& r) {
  MmMolecule* mol = r.mol;
  if (!wholeHessianFits(mol)) return;
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = mol->coords[k];
  for (std::int32_t i = 1; i < mol->atomCount; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], mol->coords[3 * i + k]);
      hi[k] = std::max(hi[k], mol->coords[3 * i + k]);
    }
  const double span = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                (hi[2] - lo[2]) * (hi[2] - lo[2]));
  const double far = 2 * span + 10;
  if (!(far > mol->cutoffs.cutFar) || !(far < mol->cutoffs.cutElecOff)) return;
  r.wholeHessian = true;
  r.wholeSavedFar = mol->cutoffs.cutFar;
  mol->cutoffs.cutFar = far;
}

// The symmetry pass; returns Finish when the group did not change since the last pass.
Next symmetryPass(Run& r) {
  MmMolecule* mol = r.mol;
  const std::int32_t n = r.n;
  mol->symAxisOrder = 0;
  centre(mol);
  mol->savedCoords.assign(mol->coords.begin(), mol->coords.begin() + 3 * n);
  std::vector<int> weights(mol->elements.begin(), mol->elements.begin() + n);
  mol->symOps.assign((qv::symmetry::kMaxOps + 1) * 9, 0.0);
  mol->symAtomMap.assign(static_cast<std::size_t>(qv::symmetry::kMaxOps) * n + qv::symmetry::kMaxOps, 0);
  double frame[9];
  char group[8] = {};
  int order = 0, nop = 0;
  double tol = mol->opts.symTol;
  bool unknown = false;
  qv::symmetry::PointGroupArrays pg;
  pg.group = group;
  pg.norder = &order;
  pg.nop = &nop;
  pg.ops = mol->symOps.data();
  pg.NEQA = mol->symAtomMap.data();
  pg.frame = frame;
  symtry(n, weights.data(), mol->savedCoords.data(), mol->coords.data(), pg, tol, 1, 0);
  if (group[0] == 0) unknown = true;
  for (std::int32_t i = 1; i < n && !unknown; ++i)
    for (std::int32_t j = 0; j < i; ++j)
      if (std::pow(distance(mol->coords.data(), i, j), 2) < 0.01) {
        if (r.print) {
          jobPrintf(" Atoms too close together\n");
          for (std::int32_t a : {j, i})
            jobPrintf(" > %3d %4s [%2d] %f %f %f\n", a + 1, mol->label(a), mol->elements[a],
                      mol->coords[3 * a], mol->coords[3 * a + 1], mol->coords[3 * a + 2]);
        }
        unknown = true;
        break;
      }
  if (unknown) {
    if (r.print) jobPrintf(" Problems determining symmetry, turning symmetry off\n");
    mol->resultFlags |= kResultSymmetryUnknown;
    mol->runFlags |= RUN_NOSYMMETRY;
    setC1(mol);
  } else {
    std::memcpy(mol->pointGroup, group, 3);
    mol->pointGroup[3] = 0;
    mol->symAxisOrder = order;
    mol->symOpCount = nop;
  }
  char pretty[8] = {};
  std::memcpy(pretty, mol->pointGroup, 3);
  printableGroupName(pretty, mol->symAxisOrder);
  if (r.passMark > 0) {
    if (printLevel(mol->runFlags) >= 2) jobPrintf("\n New molecular symmetry is %s\n", pretty);
    if (mol->resultFlags & kResultSymmetryBroken) {
      if (r.print) jobPrintf("\n\n  Secondary minimization to remove symmetry\n");
      setC1(mol);
      mol->resultFlags &= ~kResultSymmetryBroken;
      mol->maxCycles += mol->opts.optSpare1;
      --r.passMark;
    } else if (mol->symAxisOrder == r.lastOrder && std::strncmp(mol->pointGroup, r.lastGroup, 3) == 0) {
      return Next::Finish;
    } else {
      if (r.print) jobPrintf("\n\n  Secondary minimization to improve symmetry\n");
      mol->maxCycles += mol->opts.optSpare1;
    }
  } else if (printLevel(mol->runFlags) >= 2) {
    jobPrintf("\n Initial molecular symmetry is %s\n", pretty);
  }
  if (std::strncmp(mol->pointGroup, "C1", 2) != 0 && mol->symOpCount > 1) {
    int dof = 0, unique = 0, status = 0;
    mol->symUniqueFlags.assign(n, 0);
    mol->symWork.assign(static_cast<std::size_t>(n) * n, 0);
    mmnumdof(n, mol->symOpCount, mol->pointGroup, mol->symAxisOrder, dof, unique, mol->symUniqueFlags.data(),
             mol->symAtomMap.data(), mol->symWork.data(), status);
    if (status != 0) {
      jobPrintf("WARNING: Symmetry problems determining unique atoms\n");
      mol->resultFlags |= kResultSymmetryUnknown;
      r.state = status;
      return Next::Exit;
    }
    mol->symDof = dof;
    mol->symUniqueCount = unique;
    if ((r.passMark > 0 || mol->rebuildFlag) && (mol->runFlags & (RUN_SECOND | RUN_OPTIMIZE)))
      tidysym(n, unique, mol->symUniqueFlags.data(), mol->symOpCount, mol->symAtomMap.data(),
              mol->symOps.data(), mol->symWork.data(), mol->coords.data(), mol->opts.symTol / 2);
  }
  std::memcpy(r.lastGroup, mol->pointGroup, 4);
  r.lastOrder = mol->symAxisOrder;
  return Next::Loop;
}

void noSymmetryPass(Run& r) {
  setC1(r.mol);
  if ((r.mol->runFlags & RUN_OPTIMIZE) && !(r.mol->runFlags & RUN_USEFROZEN) && r.mol->pinCount == 0)
    centre(r.mol);
}

void setStage(Run& r, double fd, double fe, double fg, std::int32_t modeA, std::int32_t modeB,
              std::int32_t lo, std::int32_t hi) {
  r.mol->opts.distTol = r.savedDist * fd;
  r.mol->opts.energyTol = r.savedEnergy * fe;
  r.mol->opts.gradTol = r.savedGrad * fg;
  r.mol->opts.minModeA = modeA;
  r.mol->opts.minModeB = modeB;
  r.firstLevel = lo;
  r.lastLevel = hi;
}

void dropThawConstraints(Run& r) {
  const std::int32_t t = r.mol->thawConsCount;
  if (t != 0 && t < r.activeConstraints) {
    r.activeConstraints -= t;
    r.mol->consCount = r.activeConstraints;
  } else {
    r.mol->runFlags &= ~RUN_CONSTRAIN;
    r.activeConstraints = 0;
    r.mol->consCount = 0;
  }
}

// The force field's name by its code; empty for a code no pass runs.
std::string methodNameOf(const MmMolecule* mol) {
  const std::int32_t code = codeOf(mol->opts.forceField);
  char text[64] = {};
  switch (code) {
    case codeOf(ForceField::none):
    case codeOf(ForceField::xOnly): return "X-ForceField";
    case codeOf(ForceField::mmff94): return (mol->modelFlags & MOD_FFVARIANT) ? "MMFF94s" : "MMFF94";
    case codeOf(ForceField::mmffUB): return "MMFFUB";
    case codeOf(ForceField::sybyl): return "Sybyl";
    case codeOf(ForceField::charmm): return "CHARMM";
    case codeOf(ForceField::amber98):
    case codeOf(ForceField::amber99):
    case 51:  // the polarisable AMBER codes
    case 53:
    case 55: {
      const std::string variant(mol->opts.amberVariant,
                                strnlen(mol->opts.amberVariant, sizeof mol->opts.amberVariant));
      return variant.empty() ? "Amber" : "Amber" + variant;
    }
    case codeOf(ForceField::mm4External):
    case codeOf(ForceField::mm4Internal1):
    case codeOf(ForceField::mm4Internal2):
    case codeOf(ForceField::mm4Internal3): {
      static const char* forms[] = {"%15s [external]", "%15s [1]", "%15s [2]", "%15s [3]"};
      std::snprintf(text, sizeof text, forms[code - 128], "MM4");
      const char* p = text;
      while (*p == ' ') ++p;
      return p;
    }
    default: return "";
  }
}

// The sparse Hessian storage holds one row per atom with all its values.
bool sparseStorageFits(const MmCalcData& d, std::int32_t n) {
  if (n < 1 || d.hessRowStart.size() < static_cast<std::size_t>(n) + 1) return false;
  std::size_t values = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t k = d.hessRowStart[i + 1] - d.hessRowStart[i];
    if (k < 0) return false;
    if (k > 0) values += 9 * static_cast<std::size_t>(k) - 3;
  }
  const std::int64_t blocks = static_cast<std::int64_t>(d.hessRowStart[n]) - d.hessRowStart[0];
  return values <= d.hessValues.size() && blocks >= 0 &&
         static_cast<std::size_t>(blocks) <= d.hessPartner.size();
}

// The header of a rebuild pass: run type, method, formula and atom count.
void runHeader(const MmMolecule* mol, std::int32_t activeConstraints, bool extended) {
  const std::uint32_t run = mol->runFlags;
  jobPrintf(" %-20s:", "Run Type");
  if ((run & RUN_OPTIMIZE) && ((run & RUN_USEFROZEN) || ((run & RUN_CONSTRAIN) && activeConstraints != 0))) {
    std::int32_t count = activeConstraints + mol->pinCount;
    if (run & RUN_USEFROZEN)
      for (std::int32_t a = 0; a < mol->atomCount; ++a) count += mol->movable[a] == 0;
    jobPrintf(activeConstraints != 0 ? " %15s with %d constraints" : " %15s with %d frozen atoms",
              "Optimization", count);
  } else if (run & RUN_OPTIMIZE) {
    jobPrintf(" %15s", "Optimization");
  } else {
    jobPrintf(" %15s", (mol->modelFlags & MOD_TYPEATOMS) ? "Atom Type"
                       : freqMode(run) != 0              ? "Frequency"
                                                         : "Single Point");
  }
  jobPrintf("\n %-20s: %15s%s%s\n", "Method", mol->methodName, solvModel(mol->modelFlags) != 0 ? "/solv" : "",
            extended ? " (with extensions)" : "");
  char formula[64] = {};
  std::int32_t length = 0;
  const std::int32_t n = mol->atomCount;
  hillFormula(&n, mol->elements.data(), formula, &length, 60);
  jobPrintf(" %-20s: %15s\n", "Stoichiometry", formula);
  jobPrintf(" %-20s: %15d\n", "Number of Atoms", n);
}

// The Cartesian Hessian for frequencies from the force field's analytic second derivatives; full
// first widens the ranges and takes every pair class. 0 or the evaluation's status; noMemory when
// the dense matrix cannot be had.
std::int32_t analyticFrequencyHessian(MmForceFieldServices& field, MmMolecule* mol, bool full,
                                      bool& noMemory) {
  MmCalcData* d = mol->calcData.get();
  const std::int32_t n = mol->atomCount;
  if (mol->verbosity >= 2) jobPrintf("\n  Calculating 2nd Derivatives Analytically\n");
  const auto fill = [&] {
    const double pairs = static_cast<double>(n) * n - n;
    return pairs > 0 ? std::min(200.0 * std::max(d->nHessBlocks, 0) / pairs, 100.0) : 100.0;
  };
  if (full && mol->verbosity >= 2) jobPrintf("  Recalculating full hessian\n");
  try {
    if (mol->denseHessian.size() != 9 * static_cast<std::size_t>(n) * n)
      mol->denseHessian.assign(9 * static_cast<std::size_t>(n) * n, 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for FREQ calculation.\n");
    noMemory = true;
    return 12;
  }
  std::fill(mol->denseHessian.begin(), mol->denseHessian.end(), 0.0);
  const std::int32_t status = field.analyticHessian(mol, d, full, mol->denseHessian.data());
  if (status != 0) {
    jobPrintf(" Problem calculating total Analytical gradient\n");
    mol->denseHessian.clear();
    return status == -1 ? 1 : status;
  }
  const double f = fill();
  if (f < 100 && mol->verbosity >= 2) jobPrintf("   Using a Sparse Matrix Which Is %%%5.3f filled\n", f);
  return 0;
}

}  // namespace

std::int32_t runForceFieldPass(MmForceFieldServices& field, MmMolecule* mol, double* gradient,
                               std::int32_t activeConstraints, std::int32_t maxCycles, std::int32_t,
                               std::int32_t) {
  const std::int32_t n = mol->atomCount;
  if (mol->rebuildFlag || !mol->calcData) {
    auto data = std::make_unique<MmCalcData>();
    data->mol = mol;
    data->nAtoms = n;
    data->nCoords = 3 * n;
    data->bondTable = mol->bondTable.get();
    data->typeHints = mol->typeHints.data();
    data->elements = mol->elements.data();
    data->movable = mol->movable.data();
    data->labels = mol->labels.data();
    data->labelWidth = mol->labelWidth;
    data->cutoffs = mol->cutoffs;
    if (mol->verbosity >= 2 && (mol->runFlags & RUN_CONSTRAIN)) {
      testConstraints(mol, 0, 0, 0, -99, mol->consCount, 0, nullptr, nullptr);
      jobPrintf("\n");
    }
    std::int32_t extended = 0;
    const std::int32_t status = field.fillFF(mol, data.get(), &extended);
    if (status != 0) return status;  // the data must be rebuilt next time as well
    mol->calcData = std::move(data);
    mol->rebuildFlag = 0;
    const std::string name = methodNameOf(mol);
    if (name.empty()) {
      std::memcpy(mol->methodName, "X???", 5);
      jobPrintf("\n !! unknown Force-Field\n");
      return 4;
    }
    std::snprintf(mol->methodName, sizeof mol->methodName, "%s", name.c_str());
    if (printLevel(mol->runFlags) != 0) runHeader(mol, activeConstraints, extended == 1);
    if (extended == 1) {
      // Borrowed types are a guess at the bonding: the user must ask for them.
      if (!(mol->runFlags & (RUN_EXTENDTYPES | RUN_DEFZERO | RUN_FMISSING))) {
        if (printLevel(mol->runFlags) != 0)
          jobPrintf(
              "..Make sure the bonding is correct.\n..To overide try keywords EXTEND, DEFZERO, or FMISSING\n"
              "..Exiting early\n\n");
        mol->rebuildFlag = 1;
        return 5;
      }
      if (mol->opts.forceField == ForceField::sybyl) mol->resultFlags |= kResultSybylExtended;
    }
  }
  MmCalcData* d = mol->calcData.get();
  d->runFlags = mol->runFlags;
  d->modelFlags = mol->modelFlags;
  d->verbosity = mol->verbosity;
  d->nVar = 3 * n;
  // A pass that cleared the mark (the final solvation pass, a full-Hessian evaluation) has stale
  // level lists: the far level would count their pairs a second time.
  if (d->reuseMark == 0)
    if (const std::int32_t rc = field.resortPairs(mol, d); rc != 0) return rc;
  std::int32_t status = field.fixConstraints(mol, d);
  if (status != 0) {
    jobPrintf("Error setting constraints\n");
    return status;
  }
  // The minimiser's cycle count, as it published it.
  std::int32_t cycles = 0;
  if ((mol->runFlags & RUN_OPTIMIZE) && maxCycles > 0) {
    status = field.minimiseTruncatedNewton(3 * n, mol->coords.data(), maxCycles, d);
    cycles = mol->publishedStep;
    ++mol->stepCount;
    if (d->verbosity > 5 && !(mol->runFlags & RUN_SECOND) && sparseStorageFits(*d, n)) {
      jobPrintf("\n Sparse Hessian:\n");
      printSparse(n, d->hessValues.data(), d->hessRowStart.data(), d->hessPartner.data());
    }
  }
  // A stopped minimisation of no constraint terms ends at once: its last accepted energy, which
  // it published, is the force field's own (a full evaluation of a large molecule takes seconds),
  // and no gradient of another point is kept.
  const bool constrained = ((mol->consCount + mol->pinCount) != 0 && (mol->runFlags & RUN_CONSTRAIN)) ||
                           (mol->runFlags & RUN_USEFROZEN);
  if (mmSoftKillSignal() != 0 && (mol->runFlags & RUN_OPTIMIZE) && maxCycles != 0 && !constrained &&
      std::isfinite(mol->publishedEnergy)) {
    mol->currentEnergy = mol->publishedEnergy;
    d->energy[0] = mol->publishedEnergy;
    d->savedGradient.clear();
    return 14;
  }
  // The final energy is the force field's own, without the constraint terms.
  std::int32_t c0 = cycles;
  if (constrained) {
    if (field.unsetConstraints(mol, d) != 0) jobPrintf("Error clearing constraints\n");
    if (d->verbosity > 0) jobPrintf("Removing Energy Due To Constraints.\n");
    d->energy[17] = 0;
    c0 = cycles + 1;
  }
  double comps[30] = {};
  std::vector<double> g(3 * static_cast<std::size_t>(n));
  field.energyAndGradient(3 * n, mol->coords.data(), comps, g.data(), 1, d);
  std::copy(comps, comps + std::min(30, kMmEnergySlots), d->energy);
  d->savedGradient.assign(g.begin(), g.end());
  if (gradient) std::copy(g.begin(), g.end(), gradient);
  mol->currentEnergy = comps[0];
  if (d->verbosity >= 2) printEnergyComponents(d);
  if (d->verbosity == 1 && c0 != cycles) {
    // The evaluation without the constraints closes the cycle table as one more line.
    double gMax = 0, gSum = 0;
    for (std::int32_t a = 0; a < n; ++a) {
      const double g2 = g[3 * a] * g[3 * a] + g[3 * a + 1] * g[3 * a + 1] + g[3 * a + 2] * g[3 * a + 2];
      gMax = std::max(gMax, std::sqrt(g2));
      gSum += g2;
    }
    field.printStepLine(1, c0, comps[0], gMax, n > 0 ? std::sqrt(gSum / n) : 0.0,
                        static_cast<std::uint32_t>(mol->modelFlags));
  }
  if ((mol->runFlags & RUN_TRACKFROZEN) && (mol->runFlags & RUN_USEFROZEN))
    frozenInteractionReport(field, mol, mol->coords.data());
  recordMmConfiguration(mol, mol->coords.data(), comps[0], mol->publishedStep, &field);
  double s = 0;
  for (double x : g) s += x * x;
  mol->gradNorm = std::sqrt(s);
  if (mmSoftKillSignal() != 0) return 14;
  return runStatus(status);
}

namespace {

// The molecule laid onto its pharmacophore template by the force field's alignment.
std::int32_t alignToTemplate(MmForceFieldServices& field, MmMolecule* mol, double factor, double* score) {
  const std::int32_t kept = field.alignToTemplate(mol, factor, score, mol->verbosity - 1);
  if (kept < 1) mol->templateUnmatched = true;
  return kept;
}

// The run's own tolerances and bounds, which the staged schemes loosen and tighten.
void saveTolerances(Run& r) {
  const MmMolecule* mol = r.mol;
  r.savedDist = mol->opts.distTol;
  r.savedEnergy = mol->opts.energyTol;
  r.savedGrad = mol->opts.gradTol;
  r.savedTouch = mol->cutoffs.cutTouch;
  r.savedNear = mol->cutoffs.cutNear;
  r.savedFar = mol->cutoffs.cutFar;
}

// Every return after the scheme has started puts the tolerances and bounds back.
void restoreTolerances(Run& r) {
  MmMolecule* mol = r.mol;
  if (r.wholeHessian) {
    mol->cutoffs.cutFar = r.wholeSavedFar;
    r.wholeHessian = false;
  }
  if (r.scheme == 0) return;
  mol->opts.distTol = r.savedDist;
  mol->opts.energyTol = r.savedEnergy;
  mol->opts.gradTol = r.savedGrad;
  mol->cutoffs.cutTouch = r.savedTouch;
  mol->cutoffs.cutNear = r.savedNear;
  mol->cutoffs.cutFar = r.savedFar;
}

// The state in the result word, with the completed or failed mark.
void markResult(MmMolecule* mol, std::int32_t state) {
  mol->resultFlags |= state;
  mol->resultFlags |= state != 0 ? kResultFailed : kResultCompleted;
}

// Alignment only: no minimisation. An alignment error is a failure, not a match.
std::int32_t alignOnly(Run& r) {
  MmMolecule* mol = r.mol;
  double score = 0;
  const std::int32_t a = alignToTemplate(r.field, mol, 1.2, &score);
  mol->auxResult = score;
  mol->currentEnergy = 0;
  r.state = a > 0 ? 0 : (a == 0 ? 2 : 1);
  markResult(mol, r.state);
  return r.state;
}

// The first stage of a staged scheme: loose tolerances and the cheap pair levels. False when the
// thaw scheme's starting alignment found no match.
bool startScheme(Run& r, bool align) {
  MmMolecule* mol = r.mol;
  MmOptions& o = mol->opts;
  if (r.scheme == 2 && r.activeConstraints > 0) mol->runFlags |= RUN_CONSTRAIN;
  if (r.scheme == 2 && (mol->runFlags & RUN_CONSTRAIN) && align) {
    double score = 0;
    if (alignToTemplate(r.field, mol, 1.2, &score) < 1) {
      if (r.print) jobPrintf("  !!pharmacacaphore matching error [step 0]\n");
      return false;
    }
    mol->auxResult = score;
  }
  // A factor without the near pairs is far from the Hessian of the products, so each stage
  // creeps; the cheap pattern pays only where the full one is too large to factor, which is
  // where the thaw scheme's last stage leaves the near pairs out as well.
  r.plainLevels = r.scheme != 2 && r.scheme != 5 && r.scheme != 6 && (r.n <= 2 * o.maxSymAtoms || r.wholeHessian);
  o.distTol *= 500;
  o.energyTol *= 10000;
  o.gradTol *= 10000;
  o.minModeA = r.plainLevels ? kPlainModeA : 6;
  o.minModeB = r.plainLevels ? kPlainModeB : 3;
  r.firstLevel = 0;
  r.lastLevel = 2;
  r.stageCount = 4;
  return true;
}

// What a failed pass means for the run: Exit, or Loop with the state cleared to go on.
Next judgeFailedPass(Run& r, std::int32_t m) {
  const MmMolecule* mol = r.mol;
  if ((mol->runFlags & RUN_SECOND) && (mol->resultFlags & kResultSymmetryBroken) && r.state != 2 &&
      r.state != 20)
    return Next::Exit;
  if (r.activeConstraints != 0) {
    if (r.scheme == 2) {
      if (r.stage >= 3 && (r.activeConstraints <= 2 || r.improveRounds >= 5)) return Next::Exit;
    } else if (r.scheme != 0 || r.improveRounds >= 8) {
      return Next::Exit;
    }
  } else if (!(r.scheme == 2 && r.stage < r.stageCount - 1)) {
    return Next::Exit;
  } else {
    jobPrintf(" OUT of cycles in thaw step %d. Trying again.\n", m);
    r.outOfCycles = true;
  }
  r.state = 0;
  return Next::Loop;
}

// The stage's force-field pass (m: the stage's number from 1), with its header.
Next runStage(Run& r, std::int32_t m) {
  MmMolecule* mol = r.mol;
  const MmOptions& o = mol->opts;
  if (r.stageCount >= 2 && mol->verbosity == 2)
    jobPrintf(" Optimization Mode %d) tolg: %7.5f <%d/%d> [%c..%c]\n", m, o.gradTol, o.minModeA, o.minModeB,
              'a' + r.firstLevel, 'a' + r.lastLevel);
  else if (r.stageCount >= 2 && mol->verbosity >= 3)
    jobPrintf(" Optimization Mode %d) tolg: %7.5f tolb: %7.5f (%7.1f x) <%d/%d> [%c..%c]\n", m, o.gradTol,
              o.distTol, r.savedEnergy != 0 ? o.energyTol / r.savedEnergy : 0.0, o.minModeA, o.minModeB,
              'a' + r.firstLevel, 'a' + r.lastLevel);
  const std::int32_t passFlags = r.stage + (m == r.stageCount ? 0x10 : 0);
  std::int32_t extra = r.extraCycles;
  if (mol->stepCount >= mol->maxCycles && r.extraCycles == 0)
    extra = r.scheme == 2 ? static_cast<std::int32_t>(0.5 * mol->stepCount) + 5 : mol->stepCount + 10;
  r.state = runForceFieldPass(r.field, mol, r.gradient.data(), r.activeConstraints, mol->maxCycles, passFlags,
                              extra);
  mol->publishedStep = mol->stepCount;
  if (mmSoftKillSignal() != 0) return Next::Exit;
  return r.state != 0 ? judgeFailedPass(r, m) : Next::Loop;
}

// The thaw scheme's check after each stage that the molecule still matches its template.
Next checkThawAlignment(Run& r, std::int32_t m) {
  const std::int32_t a = alignToTemplate(r.field, r.mol, 1.9, nullptr);
  if (a < 0) {
    if (r.print) jobPrintf("  !!pharmacacaphore matching error [step %d]\n", m);
    r.state = 1;
    return Next::Exit;
  }
  if (a == 0) {
    if (r.print) jobPrintf("  !!no pharmacacaphore match exiting early\n");
    r.state = 2;
    return Next::Exit;
  }
  return Next::Loop;
}

// The tolerances of the thaw scheme's next stage; false ends the run.
bool nextThawStage(Run& r) {
  MmMolecule* mol = r.mol;
  const std::int32_t h = r.stage;
  if (h == 0) {
    setStage(r, 50, 1000, 1000, 7, 3, 0, 2);
    if (r.print) jobPrintf("\n\n  Relaxing (thawing) temporary constraints.\n");
  } else if (h == 1 && r.stageCount > 3) {
    setStage(r, 3, 20, 20, 7, r.n > 2 * mol->opts.maxSymAtoms ? 5 : 6, 1, 3);
    if (r.print) jobPrintf("\n\n  Removing (thawing) temporary constraints.\n");
    dropThawConstraints(r);
    mol->stepCount = 1;
  } else if (h >= r.stageCount - 2) {
    if (mol->opts.initialEnergy != 0 && mol->opts.initialEnergy < mol->currentEnergy) {
      if (r.print)
        jobPrintf("\n\n   Energy of partially minimized structure too high\n   Terminating early\n");
      r.state = 13;
      return false;
    }
    setStage(r, 1, 1, 1, 7, 6, 2, 3);
    if ((mol->runFlags & RUN_SECOND) && !(mol->runFlags & RUN_NOSYMMETRY)) {
      if (mol->verbosity >= 1) jobPrintf("  Reset minimization searching for symmetry\n");
      r.passMark = 0;
    }
  } else {
    jobPrintf("WARNING: Unsupported minimization mode %x for THAW\n", mol->runFlags & RUN_MINSCHEME_MASK);
    return false;
  }
  return true;
}

// The next stage of the scheme that thaws the heavy atoms first: the frozen centres go after the
// second stage.
void nextThawHeavyStage(Run& r) {
  MmMolecule* mol = r.mol;
  const std::int32_t h = r.stage;
  if (h == 0) {
    // Tolerances unchanged.
  } else if (h == 1 && r.stageCount > 3) {
    if (mol->runFlags & RUN_USEFROZEN) {
      jobPrintf("Turning off frozen centers\n");
      mol->runFlags &= ~RUN_USEFROZEN;
    }
  } else {
    setStage(r, 1, 1, 1, 6, 5, 2, 3);
  }
}

// The tolerances of the stepped schemes' next stage; false ends the run.
bool nextSteppedStage(Run& r) {
  const std::int32_t h = r.stage;
  const bool five = r.scheme == 5;
  const bool plain = r.plainLevels;
  if (h == 0)
    setStage(r, 8, 500, 500, 7, plain ? kPlainModeB : 3, 0, 2);
  else if (h == 1 && r.stageCount > 3)
    setStage(r, 3, 20, 20, five || plain ? 7 : 6, plain ? kPlainModeB : (five ? 3 : 4), 1, 3);
  else if (h >= r.stageCount - 2)
    setStage(r, 1, 1, 1, five || plain ? 7 : 6, plain ? kPlainModeB : (five ? 3 : 5), 2, 3);
  else {
    jobPrintf("WARNING: Unsupported minimization mode %x (for step)\n", r.mol->runFlags & RUN_MINSCHEME_MASK);
    return false;
  }
  return true;
}

// The tolerances of the scheme's next stage; false ends the run.
bool nextStage(Run& r) {
  switch (r.scheme) {
    case 0: return true;
    case 2: return nextThawStage(r);
    case 6: nextThawHeavyStage(r); return true;
    default: return nextSteppedStage(r);
  }
}

// After a stage: the constraints' report, and one more stage with tightened force constants for
// those not met.
Next improveConstraints(Run& r) {
  MmMolecule* mol = r.mol;
  std::int32_t unsatisfied = 0, moved = 0;
  testConstraints(mol, mol->runFlags & RUN_MINSCHEME_MASK, 7, r.stage, r.improveRounds, r.activeConstraints,
                  r.startConstraints, &unsatisfied, &moved);
  // The thaw scheme's first stages only report.
  if (r.scheme == 2 && r.stage <= 2) unsatisfied = moved = 0;
  if (unsatisfied == 0 && moved > 0 && r.outOfCycles) {
    if (r.print) jobPrintf(" A thawed torsion has moved too much\n");
    r.state = 2;
    return Next::Exit;
  }
  if (unsatisfied > 0) {
    r.improveRounds = std::max(r.improveRounds, 0);
    if (r.improveRounds > 6) {
      if (r.print) jobPrintf(" Unable to improve constrains.\n  Running out of cycles\n");
      r.state = 2;
      return Next::Exit;
    }
    ++r.improveRounds;
    if (r.print)
      jobPrintf("\n Minimization #%d to improve %d constraints.\n\n", r.improveRounds + 1, unsatisfied);
    ++r.stageCount;
    r.passMark = 1;
  }
  return Next::Loop;
}

// The passes and stages until the run is done (Finish) or stops early (Exit).
Next minimise(Run& r, bool align) {
  MmMolecule* mol = r.mol;
  bool symmetry = !(mol->runFlags & RUN_NOSYMMETRY);
  for (;;) {
    if (symmetry) {
      if (const Next next = symmetryPass(r); next != Next::Loop) return next;
    } else {
      noSymmetryPass(r);
    }
    const std::int32_t m = r.stage + 1;
    // A later stage's lists and Hessian pattern take as long as the first's; its first cycle
    // disarms the poll again.
    if (r.setupStops) qv::mm::gSetupStopArmed = true;
    const Next after = runStage(r, m);
    qv::mm::gSetupStopArmed = false;
    if (after == Next::Exit) return Next::Exit;
    if (r.scheme == 2 && mol->opts.pharmTestMode == 1 && align && checkThawAlignment(r, m) == Next::Exit)
      return Next::Exit;
    r.passMark += ((mol->runFlags & RUN_SECOND) && !(mol->runFlags & RUN_NOSYMMETRY)) ? 1 : 2;
    bool constraintCheck = false;
    if (!(r.passMark < 2 || r.stage >= r.stageCount)) {
      if (!nextStage(r)) return Next::Finish;
      r.stage = m;
      if (m >= r.stageCount || r.scheme == 2) constraintCheck = true;
      if (m < r.stageCount) r.passMark = 1;
    }
    if (constraintCheck && (mol->runFlags & RUN_OPTIMIZE) && (r.startConstraints > 0 || mol->pinCount > 0) &&
        improveConstraints(r) == Next::Exit)
      return Next::Exit;
    if (r.state == 2 || r.state == 13 || r.state == 14 || r.passMark >= 2) return Next::Finish;
    r.state = 0;
    symmetry = !((mol->runFlags & RUN_NOSYMMETRY) || r.improveRounds != 0);
  }
}

// The final solvation pass; its own failure becomes the state of an otherwise good run.
void finalSolvation(Run& r) {
  if (!(r.state == 0 || r.state == 2 || r.state == 13 || r.state == 20) || mmSoftKillSignal() != 0) return;
  const std::int32_t before = r.state;
  std::int32_t passState = 0;
  const std::int32_t result = singlePtCorrection(r.field, r.mol, passState);
  if (before == 0) r.state = result != 0 ? result : passState;
}

// The differences need every atom free and no restraint terms: one more build, as a single point
// in C1. The run's own flags come back afterwards, so its archive still says what ran. 0 or the
// build's status.
std::int32_t rebuildForDifferences(Run& r) {
  MmMolecule* mol = r.mol;
  if (mol->verbosity >= 1) jobPrintf("\n  Turning off symmetry/constraints for frequency calculation\n");
  r.activeConstraints = 0;
  mol->rebuildFlag = 1;
  const std::uint32_t flags = mol->runFlags;
  char group[4];
  std::memcpy(group, mol->pointGroup, 4);
  const std::int32_t axisOrder = mol->symAxisOrder, opCount = mol->symOpCount;
  mol->runFlags = (flags & ~(RUN_USEFROZEN | RUN_CONSTRAIN | RUN_OPTIMIZE)) | RUN_NOSYMMETRY;
  std::memcpy(mol->pointGroup, "C1 ", 4);
  mol->symAxisOrder = 1;
  mol->symOpCount = 1;
  const std::int32_t rebuilt = runForceFieldPass(r.field, mol, r.gradient.data(), 0, 0, 0, 1);
  mol->runFlags = flags;
  std::memcpy(mol->pointGroup, group, 4);
  mol->symAxisOrder = axisOrder;
  mol->symOpCount = opCount;
  return rebuilt;
}

// The Hessian by central differences of the gradients (FREQ); false when the dense matrix
// cannot be had.
bool numericalFrequencies(Run& r) {
  MmMolecule* mol = r.mol;
  const MmOptions& o = mol->opts;
  const bool symmetric = !(mol->runFlags & RUN_NOSYMMETRY) && std::strncmp(mol->pointGroup, "C1", 2) != 0;
  if (symmetric || ((mol->runFlags & RUN_CONSTRAIN) && o.checkHess == 0) || (mol->runFlags & RUN_USEFROZEN)) {
    if (const std::int32_t rebuilt = rebuildForDifferences(r); rebuilt != 0) {
      r.state = rebuilt;
      return true;
    }
  }
  if (!mol->calcData) return true;
  const std::int32_t n = r.n;
  try {
    if (mol->denseHessian.empty()) mol->denseHessian.assign(9 * static_cast<std::size_t>(n) * n, 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for FREQ calculation.\n");
    return false;
  }
  const std::int32_t ch = o.checkHess;
  const std::int32_t result = calcNumHessian(r.field, mol, mol->calcData.get(), ch >= 1, ch >= 2, ch >= 3,
                                             r.gradient.data(), mol->denseHessian.data());
  if (result != 0) {
    jobPrintf("ERROR: Problem detected in gradients\n");
    r.state = result;
  }
  return true;
}

// The frequency Hessian the run asks for (analytic or by differences); false when the dense
// matrix cannot be had.
bool frequencies(Run& r) {
  MmMolecule* mol = r.mol;
  const std::int32_t fm = freqMode(mol->runFlags);
  const bool freqField = !traitsOf(mol->opts.forceField).mm4Restricted;
  if (!freqField || !mol->calcData) return true;
  if (fm == 2 || fm == 3) {
    bool noMemory = false;
    const std::int32_t result = analyticFrequencyHessian(r.field, mol, fm == 3, noMemory);
    if (noMemory) return false;
    if (result != 0) r.state = result;
  }
  return fm == 1 ? numericalFrequencies(r) : true;
}

// The final geometry laid onto the template; an alignment error fails the run.
void finalAlignment(Run& r) {
  MmMolecule* mol = r.mol;
  double score = 0;
  const std::int32_t a = alignToTemplate(r.field, mol, 1.0, &score);
  if (a == 0) {
    if (mol->verbosity != 0) jobPrintf("Final configuration did not match pharmacaphore\n");
    r.state = 2;
  } else if (a < 0) {
    r.state = 1;
  } else {
    mol->auxResult = score;
  }
}

// The exit bookkeeping: the stop request, the result word, the tolerances back.
std::int32_t closeRun(Run& r) {
  MmMolecule* mol = r.mol;
  if (mol->resultFlags & kResultSymmetryBroken && r.print)
    jobPrintf("\n Symmetry broken.  Use the NOSYMTRY or SECOND keyword\n");
  if (mmSoftKillSignal() != 0) {
    // A stop request ends as stopped, never as a completed run.
    r.state = 14;
    mol->resultFlags |= kResultSoftKill;
    mm_clear_soft_kill_();
  }
  markResult(mol, r.state);
  mol->publishedStep = mol->stepCount;
  restoreTolerances(r);
  return r.state;
}

}  // namespace

std::int32_t doMinimize(MmForceFieldServices& field, MmMolecule* mol) {
  Run r{field, mol, mol->atomCount, {}, printLevel(mol->runFlags) != 0};
  r.setupStops = qv::mm::gSetupStopArmed;
  mol->resultFlags &= ~(kResultSoftKill | kResultFailed | kResultCompleted | 0x80000 | kResultSymmetryBroken |
                        kResultSymmetryUnknown);
  mol->pointGroup[0] = 0;
  mol->templateUnmatched = false;
  resetMmConfigurations(mol);
  r.extraCycles = mol->calcData ? mol->opts.optSpare1 : 3 * r.n + 5;
  try {
    r.gradient.assign(3 * static_cast<std::size_t>(r.n), 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate gradient memory for ForceField Calc.\n");
    return 12;
  }
  r.scheme = static_cast<std::int32_t>(minScheme(mol->runFlags));
  if (mol->maxCycles <= 0 || traitsOf(mol->opts.forceField).mm4Restricted) r.scheme = 0;
  saveTolerances(r);
  r.activeConstraints = r.startConstraints = mol->consCount;
  const bool align = (mol->modelFlags & MOD_ALIGNPHARM) != 0;
  if (align && !(mol->runFlags & RUN_OPTIMIZE) && mol->opts.pharmTestMode == 1) return alignOnly(r);
  if (r.scheme != 2 && r.scheme != 5 && r.scheme != 6) keepWholeHessian(r);
  if (r.scheme != 0 && !startScheme(r, align)) return 2;
  if (minimise(r, align) == Next::Finish) {
    finalSolvation(r);
    if (r.print) jobPrintf("\n");
    if (r.print && (mol->runFlags & RUN_PRINTCOORDS) && mol->calcData)
      p_geomG(mol->calcData.get(), mol->coords.data());
    if (!frequencies(r)) {
      restoreTolerances(r);
      return 12;
    }
    if (align && r.state != 14) finalAlignment(r);
  }
  return closeRun(r);
}

}  // namespace qv::mmdriver
