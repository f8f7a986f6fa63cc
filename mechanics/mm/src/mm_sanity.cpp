// Option reconciliation and pre-run checks.
#include "qv/mm/mm_sanity.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"

#include <algorithm>
#include <new>

using qv::common::jobPrintf;

namespace qv::mm {

namespace {

void symmetryOff(std::uint32_t& run) {
  run |= RUN_NOSYMMETRY;
  run &= ~RUN_SECOND;
}

// Element for a dummy atom by its bonding; 0 leaves it alone.
std::int32_t dummyElement(const MmMolecule* mol, std::int32_t atom) {
  std::int32_t list[kMaxConnected], N = 0;
  const std::int32_t a = atom + 1;
  connectedAtoms(mol->bondTable.get(), &a, &N, list);
  int Z = 0, P = 0, B = 0, lastOrder = 0, last = 0;
  double V = 0;
  for (std::int32_t k = 0; k < N; ++k) {
    std::int32_t b = list[k];
    const std::int32_t o = bondOrderAt(mol->bondTable.get(), &a, &b);
    if (o == 0) ++Z;
    else if (o == -100) ++P;
    else {
      ++B;
      last = b;
      lastOrder = o;
      V += o == 5 ? 0.5 : o;
    }
  }
  if ((B == 1 && lastOrder == 1 && Z >= 2 && N == Z + 1) || (N == 1 && P == 1)) return 0;
  if (N == Z) return 18;
  if (N == 1 && B == 1 && lastOrder > 0) {
    switch (lastOrder) {
      case 1: return mol->elements[last - 1] >= 18 ? 17 : 1;
      case 2:
      case 5: return 8;
      case 3: return 7;
      case 4: return 82;
      default: return 1;
    }
  }
  if (B < 4 && V == 4) return 6;
  if (B == 3) return 7;
  if (B == 2) return 8;
  if (B < 4) return 17;
  return 40;
}

// The options that follow from others: OPT with TYPE_ATOMS types only, DEFZERO cannot be
// optimised (unless IGNORE_WARN), MMFF94 by default, and no symmetry past MAXSYMATOMS. 1 when
// the job cannot run.
std::int32_t reconcileOptions(MmMolecule* mol, std::uint32_t& run, std::uint32_t& model) {
  MmOptions& o = mol->opts;
  const std::int32_t n = mol->atomCount;
  if ((run & RUN_OPTIMIZE) && (model & MOD_TYPEATOMS)) run &= ~(RUN_OPTIMIZE | RUN_USEFROZEN);
  if ((run & RUN_OPTIMIZE) && (run & RUN_DEFZERO)) {
    jobPrintf("OPT AND DEFZERO keywords cannot be combined\n");
    if (!(model & MOD_IGNOREWARN)) return 1;
    jobPrintf(" ...continueing because of IGNORE_WARN keyword\n");
  }
  if (o.maintainD0 != 0)
    run |= RUN_MAINTAIND0;
  else
    run &= ~RUN_MAINTAIND0;
  if (mol->consCount != 0 && mol->consCapacity == 0) mol->consCapacity = mol->consCount;
  if (o.forceField == ForceField::none) {
    o.forceField = ForceField::mmff94;
    run |= RUN_EXTENDTYPES;
    model |= MOD_FFVARIANT;
  }
  if (!(run & RUN_NOSYMMETRY) && n > o.maxSymAtoms) {
    if (printLevel(mol->runFlags) != 0) {
      jobPrintf("\n     Turning Off Symmetry, Too many atoms (%d>%d)\n", n, o.maxSymAtoms);
      jobPrintf("     Override with MAXSYMATOMS=%d\n", n);
    }
    symmetryOff(run);
  }
  return 0;
}

// The atoms FREEZE names (by input number) and, for the hydrogen-only scheme, every heavy atom
// stay in place.
void freezeAtoms(MmMolecule* mol, std::uint32_t run) {
  const MmOptions& o = mol->opts;
  const std::int32_t n = mol->atomCount;
  if ((run & RUN_USEFROZEN) && o.freezeFirst != 0) {
    for (std::int32_t i = 0; i < n; ++i) {
      std::int32_t input = i + 1;
      if (!mol->inputOrder.empty()) {
        if (mol->inputOrder[i] < 0) continue;
        input = mol->inputOrder[i] + 1;
      }
      if (input >= o.freezeFirst && input <= o.freezeLast && mol->movable[i] == 1) mol->movable[i] = 0;
    }
  }
  if (minScheme(run) == 6)
    for (std::int32_t i = 0; i < n; ++i)
      if (mol->elements[i] >= 2) mol->movable[i] = 0;
}

// PINHEAVY: every heavy atom held near its place by a pin of the given radius. 0; 1 for a mode
// this program lacks; 12 when the pins cannot be had.
std::int32_t pinHeavyAtoms(MmMolecule* mol) {
  MmOptions& o = mol->opts;
  const std::int32_t n = mol->atomCount;
  if (o.pinMode < 2 || n < 4 || !mol->pins.empty()) return 0;
  std::int32_t status = 0;
  if (o.pinMode < 100) {
    try {
      mol->pinAtoms.assign(static_cast<std::size_t>(n) + 1, 0);
      mol->pins.assign(static_cast<std::size_t>(n) + 1, MmPin{});
    } catch (const std::bad_alloc&) {
      jobPrintf("Unable to allocate memory for pinned atoms\n");
      return 12;
    }
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n; ++i)
      if (mol->elements[i] >= 2) {
        mol->pinAtoms[count] = i;
        mol->pins[count] = {
            mol->coords[3 * i], mol->coords[3 * i + 1], mol->coords[3 * i + 2], o.pinRadius, 0, 0};
        ++count;
      }
    mol->pinCount = count;
  } else {
    jobPrintf("Illegal Pinning Mode [error=1]\n");
    status = 1;
  }
  o.pinMode = 1;
  return status;
}

// A partial minimisation with every atom frozen is no minimisation; with none frozen, a full one.
void settleFrozen(MmMolecule* mol, std::uint32_t& run) {
  if (!(run & RUN_USEFROZEN)) return;
  const std::int32_t n = mol->atomCount;
  const auto frozen = std::count(mol->movable.begin(), mol->movable.begin() + n, 0);
  if (frozen == n) {
    run &= ~(RUN_OPTIMIZE | RUN_USEFROZEN);
    std::fill(mol->movable.begin(), mol->movable.begin() + n, 1);
  } else if (frozen == 0) {
    run &= ~RUN_USEFROZEN;
  }
}

// The minimiser's scheme, cycles and constraints: none without optimisation or dynamics.
void chooseMinimiser(MmMolecule* mol, std::uint32_t& run, std::uint32_t model) {
  const MmOptions& o = mol->opts;
  const std::int32_t n = mol->atomCount;
  if (!(run & RUN_OPTIMIZE) && !(model & MOD_DYNAMICS)) {
    setField(run, RUN_MINSCHEME_MASK, 0);
    if (o.checkHess == 0) {
      run &= ~RUN_CONSTRAIN;
    } else if (run & RUN_CONSTRAIN) {
      jobPrintf("WARNING: Energy reported includes constraint energy.\n");
      jobPrintf("         For debugging (CHECK_HESS) purposes only.\n");
    }
    mol->maxCycles = 0;
    return;
  }
  if (mol->maxCycles < 1) mol->maxCycles = o.maxOptCycles != 0 ? o.maxOptCycles : 250;
  // A negative limit is twice the minimiser's variables: three for each atom that moves.
  if (mol->maxCycles < 0) {
    const auto moving = (run & RUN_USEFROZEN) ? std::count(mol->movable.begin(), mol->movable.begin() + n, 1)
                                              : static_cast<std::ptrdiff_t>(n);
    mol->maxCycles = static_cast<std::int32_t>(std::min<std::int64_t>(6 * static_cast<std::int64_t>(moving), INT32_MAX));
  }
  if (minScheme(run) == 7)
    setField(run, RUN_MINSCHEME_MASK, 0);
  else if (minScheme(run) == 0 && n > o.maxSymAtoms)
    setField(run, RUN_MINSCHEME_MASK, 4);
  if ((run & RUN_CONSTRAIN) && !(model & MOD_HONORNOES)) {
    auto end =
        std::remove_if(mol->constraints.begin(), mol->constraints.begin() + mol->consCount,
                       [](const MmConstraint& c) { return c.type == CONS_NOE || c.type == CONS_NOE2; });
    mol->consCount = static_cast<std::int32_t>(end - mol->constraints.begin());
  }
  if (minScheme(run) == 2) {
    if (!(run & RUN_NOSYMMETRY)) run |= RUN_NOSYMMETRY | RUN_SECOND;
    run |= RUN_CONSTRAIN;
  }
  if ((run & RUN_CONSTRAIN) && mol->consCount == 0 && mol->pinCount == 0) run &= ~RUN_CONSTRAIN;
  if (!(run & RUN_NOSYMMETRY) && (run & (RUN_USEFROZEN | RUN_CONSTRAIN))) {
    symmetryOff(run);
    if (printLevel(mol->runFlags) != 0)
      jobPrintf("\n     Turning Off Symmetry, Can't use with partial minimization\n");
  }
  if (minScheme(run) == 2)
    mol->thawConsCount = (o.thawCount != 0 && o.thawCount < mol->consCount) ? o.thawCount : 0;
}

// The multipole method of far nonbonded terms needs a 6-12 field (MMFF94 unbuffered replaces
// another) and, with a charge cut-off, the van der Waals cut-off inside it. 1 when it is not.
std::int32_t checkFarMultipole(MmMolecule* mol, std::uint32_t& run, std::uint32_t& model) {
  if (farMultipole(model) == 0) return 0;
  MmOptions& o = mol->opts;
  if (!traitsOf(o.forceField).sixTwelve) {
    jobPrintf("WARNING! 6-12 1/r force-field must be used with the\n");
    jobPrintf("         multipole method of nonbonded terms.\n");
    jobPrintf("         Turning MMFF94_UB on. (MMFF94 with unbuffered non-bonded\n");
    o.forceField = ForceField::mmffUB;
    run |= RUN_EXTENDTYPES;
    model |= MOD_FFVARIANT;
  }
  if (mol->cutoffs.cutElecOn < 2e16) {
    if (mol->cutoffs.cutVdwOff > mol->cutoffs.cutElecOn) {
      jobPrintf("WARNING! Using grid methods the VdW cuttof must\n");
      jobPrintf("         be less than elecrostatic cutoff region.\n");
      jobPrintf("         %5.8f is not less than %5.8f\n\n", mol->cutoffs.cutVdwOff, mol->cutoffs.cutElecOn);
      return 1;
    }
    run |= RUN_NOTERMZMAT;
  }
  return 0;
}

// Periodic boundaries need a box, and a charge cut-off within half its width. 1 when not.
std::int32_t checkBoundary(const MmMolecule* mol, std::uint32_t model) {
  if (boundary(model) == 0) return 0;
  if (mol->boxSize[0] * mol->boxSize[1] * mol->boxSize[2] <= 0) {
    jobPrintf("ERROR: no BOX info found\n");
    return 1;
  }
  if (boundary(model) == 1 && mol->cutoffs.cutElecOn < 2e16) {
    const double w = 0.5 * std::min({mol->boxSize[0], mol->boxSize[1], mol->boxSize[2]});
    if (mol->cutoffs.cutElecOff > w) {
      jobPrintf(
          "ERROR:  When using PBC the long range cutoff (%f) must\n        be less than 1/2 the box width "
          "(%f)\n",
          mol->cutoffs.cutElecOff, 2 * w);
      return 1;
    }
  }
  return 0;
}

// The frames CHECKPOINT keeps. 12 when they cannot be had.
std::int32_t allocateCheckpoints(MmMolecule* mol, std::uint32_t run) {
  if (mol->checkpointEvery <= 0 || (mol->maxCheckpoints != 0 && !mol->checkpointFrames.empty())) return 0;
  const std::int32_t n = mol->atomCount;
  std::int32_t m =
      mol->maxCheckpoints != 0 ? mol->maxCheckpoints : mol->opts.maxOptCycles / mol->checkpointEvery;
  if (m < 3) m = 2;
  mol->maxCheckpoints = m;
  try {
    mol->checkpointFrames.assign((static_cast<std::size_t>(n) * m + m) * 56, 0);
    if (run & RUN_TRACKFROZEN) mol->checkpointExtras.assign(static_cast<std::size_t>(m) * 80, 0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for checkpoints\n");
    return 12;
  }
  return 0;
}

// The MM4 fields optimise without thawing and without constraints.
void restrictMm4(const MmOptions& o, std::uint32_t& run) {
  if (!(traitsOf(o.forceField).mm4Restricted && (run & RUN_OPTIMIZE))) return;
  if (minScheme(run) == 2) {
    jobPrintf("DEBUG: Thaw not available for MM4_EXT\n");
    setField(run, RUN_MINSCHEME_MASK, 0);
  }
  if (run & RUN_CONSTRAIN) {
    jobPrintf("DEBUG: no constrainted available for MM4_EXT\n");
    run &= ~RUN_CONSTRAIN;
  }
}

// Dummy atoms take an element from their bonding (the elements as read are kept); without
// EXTEND a dummy that would need one fails the job with 1.
std::int32_t assignDummyElements(MmMolecule* mol, std::uint32_t run) {
  const std::int32_t n = mol->atomCount;
  for (std::int32_t i = 0; i < n; ++i) {
    if (mol->elements[i] != 0) continue;
    // Element number 0 with no link at all: nothing says what the atom is (it is no point of a
    // ligand either), so it is not made an argon atom behind the user's back.
    std::int32_t links[kMaxConnected], linked = 0;
    const std::int32_t atom = i + 1;
    connectedAtoms(mol->bondTable.get(), &atom, &linked, links);
    if (linked == 0) {
      jobPrintf(" Error: atom %d has element number 0 and no bond that gives it an element\n", i + 1);
      return 1;
    }
    const std::int32_t z = dummyElement(mol, i);
    if (z == 0) continue;
    if (mol->savedElements.empty()) {
      mol->savedElements.assign(static_cast<std::size_t>(mol->atomCapacity) + 1, 0);
      std::copy(mol->elements.begin(), mol->elements.begin() + n, mol->savedElements.begin());
    }
    if (!(run & RUN_EXTENDTYPES)) {
      if (mol->label(i)[0])
        jobPrintf(" Error: Dummy Atom '%s' (%d) not allowed\n", mol->label(i), i + 1);
      else
        jobPrintf(" Error: Dummy Atom (%d) not allowed\n", i + 1);
      return 1;
    }
    mol->elements[i] = z;
  }
  return 0;
}

}  // namespace

std::int32_t checkMmSanity(MmMolecule* mol) {
  const bool print = printLevel(mol->runFlags) != 0;
  if (mol->atomCount > mol->atomCapacity) {
    if (print) jobPrintf("Too many atoms %d > %d.  Badly formed input.\n", mol->atomCount, mol->atomCapacity);
    return 1;
  }
  if (mol->atomCount <= 0) {
    if (print) jobPrintf("No atoms found.  natoms = %d of %d\n", mol->atomCount, mol->atomCapacity);
    return 1;
  }
  if (mol->setupStatus != 0) return mol->setupStatus;
  return mmSanityCheck(mol);
}

std::int32_t mmSanityCheck(MmMolecule* mol) {
  // The flags are settled in copies and kept only when every check has passed.
  std::uint32_t run = mol->runFlags, model = mol->modelFlags;
  MmOptions& o = mol->opts;
  const std::int32_t n = mol->atomCount;
  if (reconcileOptions(mol, run, model) != 0) return 1;
  freezeAtoms(mol, run);
  // An unknown pinning mode is reported in the result but does not stop the checks.
  const std::int32_t result = pinHeavyAtoms(mol);
  if (result == 12) return 12;
  settleFrozen(mol, run);
  chooseMinimiser(mol, run, model);
  if (checkFarMultipole(mol, run, model) != 0 || checkBoundary(mol, model) != 0) return 1;
  if (!(run & RUN_CONSTRAIN)) mol->consCount = 0;
  if ((model & MOD_DYNAMICS) || solvModel(model) >= 4) symmetryOff(run);
  if (!(run & RUN_NOTERMZMAT) && (!(run & RUN_OPTIMIZE) || freqMode(run) != 0)) run |= RUN_NOTERMZMAT;
  if (allocateCheckpoints(mol, run) != 0) return 12;
  restrictMm4(o, run);
  const std::int32_t level = static_cast<std::int32_t>(printLevel(run));
  if (level == 0)
    mol->verbosity = 0;
  else if (mol->verbosity <= 1)
    mol->verbosity = level;
  if (o.distTol != 0) {
    if (o.gradTol == 0) o.gradTol = o.distTol / 2;
    if (o.energyTol == 0) o.energyTol = n * 0.25 * o.distTol * o.distTol;
  }
  mol->runFlags = run;
  mol->modelFlags = model;
  if (assignDummyElements(mol, run) != 0) return 1;
  return result;
}

}  // namespace qv::mm
