#include "qv/mmdriver/mmff_services.h"

#include "qv/align/cfd.h"
#include "qv/align/pharmacophore.h"
#include "qv/common/backend_exit.h"
#include "qv/common/messages.h"
#include "qv/energy/calceg.h"
#include "qv/minimiser/constraints.h"
#include "qv/minimiser/min_progress.h"
#include "qv/minimiser/min_variables.h"
#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_hessian.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_configurations.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/read_keys.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/nb_ranges.h"
#include "qv/nonbonded/nb_setup.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/built_mmff_tables.h"
#include "qv/params/fill_ff.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/param_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using qv::align::addCfdCentre;
using qv::align::alignMolPharm;
using qv::align::attachAlignmentRelease;
using qv::align::CfdHolder;
using qv::align::getCFDcode;
using qv::align::newCfdHolder;
using qv::common::exitBackendText;
using qv::common::jobPrintf;
using qv::energy::EG_RESORT;
using qv::minimiser::calcCoord;
using qv::minimiser::denseStoredHessian;
using qv::minimiser::fixCons;
using qv::minimiser::kPairsChangedBit;
using qv::minimiser::minimisePass;
using qv::minimiser::MinStepLine;
using qv::minimiser::MmEnergyFn;
using qv::minimiser::printMinimiserStep;
using qv::minimiser::unsetCons;
using qv::mm::farMultipole;
using qv::mm::ForceField;
using qv::mm::MmCalcData;
using qv::mm::MmCutoffs;
using qv::mm::MmForceFieldServices;
using qv::mm::MmMolecule;
using qv::mm::MOD_FARMPM_MASK;
using qv::mm::PairList;
using qv::mm::RUN_BUILDER;
using qv::mm::RUN_USEFROZEN;
using qv::mm::setField;
using qv::mm::traitsOf;
using qv::mm::variablesToCartesian;
using qv::nonbonded::addPair;
using qv::nonbonded::EGnb2;
using qv::nonbonded::EGnb6_12_es;
using qv::nonbonded::EGnbs6_12_se;
using qv::nonbonded::initPairList;
using qv::nonbonded::isPair;
using qv::nonbonded::resetNbRanges;
using qv::params::FillFailure;
using qv::params::getAtomLPcount;
using qv::typing::TypeProps;

namespace qv::mmdriver {

namespace {

// Pairs closer than 1-4 (bonded and geminal) and the 1-4 pairs, which have their own list, are
// kept out of the distance classes; so is every pair with a ligand point or dummy atom, a site
// without van der Waals radius or charge.
std::int32_t buildExclusions(MmCalcData* d) {
  const std::int32_t n = d->nAtoms;
  std::vector<std::vector<std::int32_t>> nbr(static_cast<std::size_t>(n));
  // Force-field stretch rows of both forms; restraint rows after them join no atoms.
  for (std::int32_t s = 0; s < d->nStretch + d->nStretch2; ++s) {
    const std::int32_t a = d->stretchAtoms[2 * s], b = d->stretchAtoms[2 * s + 1];
    if (a < 0 || b < 0 || a >= n || b >= n) continue;
    nbr[a].push_back(b);
    nbr[b].push_back(a);
  }
  std::vector<char> close(static_cast<std::size_t>(n));
  if (!initPairList(&d->shortRangePairs, n, 0)) return 12;
  for (std::int32_t i = 0; i < n; ++i) {
    if ((i & 63) == 0) qv::mm::stopSetupIfAsked();  // every pair: a stop request is looked at
    std::fill(close.begin(), close.end(), 0);
    for (std::int32_t j : nbr[i]) {
      close[j] = 1;
      for (std::int32_t k : nbr[j]) close[k] = 1;
    }
    const auto dummy = [&](std::int32_t a) { return d->elements && d->elements[a] <= 0; };
    for (std::int32_t j = i + 1; j < n; ++j)
      if ((close[j] || dummy(i) || dummy(j) || isPair(&d->nbLists[0], i, j)) &&
          addPair(&d->shortRangePairs, i, j) != 0)
        return 12;
  }
  return 0;
}

// The minimiser asks for the Hessian once at its start and once at each accepted iterate; after
// the k-th step's evaluation, with k a multiple of CHECKPOINT=, that geometry is kept as a
// configuration.
MmEnergyFn keepingConfigurations(MmForceFieldServices& field, MmMolecule* mol, MmEnergyFn energy) {
  if (!mol || mol->checkpointEvery <= 0 || mol->maxCheckpoints <= 0 || mol->checkpointFrames.empty())
    return energy;
  auto hessians = std::make_shared<std::int32_t>(0);
  return [&field, mol, energy, hessians](std::int32_t nVar, const double* x, double* components,
                                         double* gradient, std::int32_t request, MmCalcData* d) {
    const std::int32_t word = energy(nVar, x, components, gradient, request, d);
    if (!(request & 2)) return word;
    const std::int32_t step = (*hessians)++;
    if (step == 0 || step % mol->checkpointEvery != 0) return word;
    const std::int32_t n = mol->atomCount;
    std::vector<double> xyz(mol->coords.begin(), mol->coords.begin() + 3 * static_cast<std::size_t>(n));
    if (nVar == 3 * n)
      std::copy(x, x + nVar, xyz.begin());
    else {
      std::vector<double> vars(x, x + nVar);
      variablesToCartesian(nVar, vars.data(), n, xyz.data(), d);
    }
    recordMmConfiguration(mol, xyz.data(), components[0], step, &field);
    return word;
  };
}

// Pair energies on one list with the kernels the dispatcher's pair driver uses for the MMFF94
// family: buffered 14-7 for MMFF94, 6-12 for its unbuffered variant; 1-4 pairs with their factors.
void mmffPairs(const PairList& list, const double* xyz, bool oneFour, MmCalcData& d, double& elec,
               double& vdw) {
  const std::int32_t* types = d.vdwIndex.empty() ? d.atomTypes.data() : d.vdwIndex.data();
  const double* q = d.partialCharges.data();
  const bool sixTwelve = d.mol && d.mol->opts.forceField == ForceField::mmffUB;
  if (sixTwelve && oneFour)
    EGnb6_12_es(&list, xyz, d.elec14FactorUsed, d.vdw14FactorUsed,
                {q, types, d.vdwParamA.data(), d.vdwParamB.data()}, {0, 0, 0},
                {&elec, &vdw, nullptr, nullptr, nullptr}, &d);
  else if (sixTwelve)
    EGnbs6_12_se(&list, xyz, {q, types, d.vdwParamA.data(), d.vdwParamB.data(), d.vdwParamC.data()},
                 {0, 0, 0}, {}, {&elec, &vdw, nullptr, nullptr, nullptr}, &d);
  else
    EGnb2(&list, xyz, oneFour ? 0.75 : 1.0,
          {q, types, d.vdwParamA.data(), d.vdwParamB.data(), d.vdwParamC.data()}, {0, 0, 0}, {},
          {&elec, &vdw, nullptr, nullptr, nullptr}, &d);
}

// The dispatcher's energy for the minimiser: after a re-sort request, the word says whether the
// touching or near pairs changed.
std::int32_t dispatcherEnergy(std::int32_t nVar, const double* x, double* components, double* gradient,
                              std::int32_t request, MmCalcData* d) {
  std::int32_t changed = 0;
  const std::int32_t rc = energy::energyAndGradient(&nVar, x, components, gradient, nullptr, nullptr, nullptr,
                                                    &request, &changed, d);
  if (rc != 0) return rc;
  return (request & EG_RESORT) && (changed & 2) ? kPairsChangedBit : 0;
}

// The deck's charge against the MMFF94 formal charges of the typed molecule (without extension
// types, whose charges MMFF94 does not know); a contradiction ends the job as a bad deck.
void checkDeckCharge(std::int32_t deckChargeLine, const MmMolecule* mol, const MmCalcData* d,
                     std::int32_t extended) {
  if (deckChargeLine <= 0 || extended != 0 || (mol->runFlags & RUN_BUILDER)) return;
  if (!traitsOf(mol->opts.forceField).mmff) return;
  double sum = 0;
  for (std::int32_t i = 0; i < d->nAtoms && static_cast<std::size_t>(i) < d->formalCharges.size(); ++i)
    sum += d->formalCharges[i];
  const long structure = std::lround(sum);
  if (structure == mol->charge) return;
  jobPrintf(
      "Error in input file, line %d: the charge %d contradicts the structure, whose MMFF94 formal charges "
      "add up to %ld\n",
      deckChargeLine, mol->charge, structure);
  exitBackendText(1, "Bad input file, see output.");
}

}  // namespace

std::int32_t MmffServices::fillFF(MmMolecule* mol, MmCalcData* d, std::int32_t* extended) {
  d->modelFlags = mol->modelFlags;
  d->verbosity = mol->verbosity;
  const std::int32_t n = mol->atomCount;
  FillFailure failure;
  const std::int32_t rc = params::fillFF(tables_, mol, d, mol->coords.data(), extended, &failure);
  failureReason_ = rc == 6 ? failure.reason : std::string();
  failureFolder_ = rc == 6 ? failure.folder : std::string();
  // A failed MMFF94 typing ends the back end here with its reason (the application's builder
  // keeps running); the other force fields' failures end the pass with 6.
  const bool mmff = traitsOf(failure.forceField).mmff;
  if (rc == 6 && mmff && !(mol->runFlags & RUN_BUILDER)) exitBackendText(6, failure.reason.c_str());
  if (rc != 0) return rc;
  checkDeckCharge(deckChargeLine_, mol, d, extended ? *extended : 0);
  d->typeVdwRadii.resize(d->atomTypes.size());
  for (std::size_t k = 0; k < d->atomTypes.size(); ++k) d->typeVdwRadii[k] = typeVdwRadius(d->atomTypes[k]);
  for (auto& l : d->nbLists)
    if (l.stride == 0 && !initPairList(&l, n, 0)) return 12;
  for (auto& l : d->movedPairs)
    if (!initPairList(&l, n, 0)) return 12;
  if (buildExclusions(d) != 0) return 12;
  d->reuseMark = 0;
  d->hessLevel = mol->opts.minModeA;
  d->hessLevelB = mol->opts.minModeB;
  return resetNbRanges(mol->coords.data(), mol, d);
}

std::int32_t MmffServices::resortPairs(MmMolecule* mol, MmCalcData* d) {
  return resetNbRanges(mol->coords.data(), mol, d);
}

std::int32_t MmffServices::energyAndGradient(std::int32_t nVar, const double* x, double* components,
                                             double* gradient, std::int32_t request, MmCalcData* d) {
  return dispatcherEnergy(nVar, x, components, gradient, request, d);
}

std::int32_t MmffServices::minimiseTruncatedNewton(std::int32_t nVar, double* x, std::int32_t maxCycles,
                                                   MmCalcData* d) {
  // The Hessian and the preconditioner's pattern keep the pair classes the pass's minimiser
  // modes ask for: the driver changes both from stage to stage.
  if (d->mol) {
    d->hessLevel = d->mol->opts.minModeA;
    d->hessLevelB = d->mol->opts.minModeB;
  }
  bool frozen = false;
  if ((d->runFlags & RUN_USEFROZEN) && d->movable)
    for (std::int32_t a = 0; a < d->nAtoms && !frozen; ++a) frozen = d->movable[a] == 0;
  const MmEnergyFn energy = keepingConfigurations(*this, d->mol, dispatcherEnergy);
  if (!frozen || nVar != 3 * d->nAtoms) return minimisePass(nVar, x, maxCycles, d, energy);
  // Frozen atoms are no variables: minimise over the others, then put them back in place.
  std::vector<double> vars(x, x + nVar);
  std::int32_t dof = 0;
  if (calcCoord(d, vars.data(), &dof) != 0) return 12;
  const std::int32_t reduced = d->nVar;
  const std::int32_t status = minimisePass(reduced, vars.data(), maxCycles, d, energy);
  variablesToCartesian(reduced, vars.data(), d->nAtoms, x, d);
  d->coordDefA.clear();
  d->coordDefB.clear();
  d->nVar = nVar;
  return status;
}

std::int32_t MmffServices::analyticHessian(MmMolecule* mol, MmCalcData* d, bool full, double* dense) {
  const std::int32_t n = d->nAtoms;
  std::int32_t nVar = 3 * n;
  std::vector<double> x(mol->coords.begin(), mol->coords.begin() + nVar), g(static_cast<std::size_t>(nVar));
  double e[30] = {};
  std::int32_t changed = 0;
  const MmCutoffs kept = d->cutoffs;
  const std::uint32_t keptModel = d->modelFlags;
  const std::int32_t keptLevel = d->hessLevel, keptLevelB = d->hessLevelB;
  // The ranges and the map are the pass's again afterwards: a later minimisation re-sorts its
  // pairs and builds its own pattern.
  const auto restore = [&](std::int32_t status) {
    d->cutoffs = kept;
    d->modelFlags = keptModel;
    d->hessLevel = keptLevel;
    d->hessLevelB = keptLevelB;
    d->reuseMark = 0;
    d->hessRowStart.clear();
    return status;
  };
  if (full) {
    // Every pair within reach of the widest ranges, each with its block.
    d->cutoffs.cutNear = 350;
    d->cutoffs.cutFar = 500;
    d->reuseMark = 0;
    // The cell grid keeps second derivatives only for touching pairs and per-atom diagonals. Without
    // a Coulomb cut-off its pair terms are the pair-list method's (multipoles approximate them),
    // so the pair lists give the whole Hessian of the same energy.
    if (farMultipole(d->modelFlags) != 0 && d->cutoffs.cutElecOn >= 2e16)
      setField(d->modelFlags, MOD_FARMPM_MASK, 0);
    if (const std::int32_t rc = nonbonded::sortNonBonded(d, x.data()); rc != 0) return restore(rc);
    d->hessLevel = 7;
    d->hessLevelB = 7;
  } else {
    d->hessLevel = std::max(mol->opts.minModeA, 5);
  }
  // Evaluated here at the final coordinates, in the map the energy terms write into.
  if (energy::formHessMap(d) != 0) return restore(12);
  d->nHessBlocks = d->nHessPairs;
  if (d->hessMidDiag.size() < 6 * static_cast<std::size_t>(n) + 9) d->hessMidDiag.assign(6 * n + 9, 0.0);
  if (d->hessFarDiag.size() < 6 * static_cast<std::size_t>(n) + 9) d->hessFarDiag.assign(6 * n + 9, 0.0);
  std::fill(d->hessMidDiag.begin(), d->hessMidDiag.end(), 0.0);
  std::fill(d->hessFarDiag.begin(), d->hessFarDiag.end(), 0.0);
  const std::int32_t request = full ? 0xe05002 : 2;
  if (const std::int32_t rc = energy::energyAndGradient(&nVar, x.data(), e, g.data(), nullptr, nullptr,
                                                        nullptr, &request, &changed, d);
      rc != 0)
    return restore(rc);
  denseStoredHessian(*d, dense);
  return restore(0);
}

void MmffServices::printStepLine(std::int32_t level, std::int32_t cycle, double energy, double gMax,
                                 double gRms, std::uint32_t units) {
  MinStepLine s;
  s.mode = 2;
  s.level = level;
  s.cycle = cycle;
  s.energy = energy;
  s.gMax = gMax;
  s.gRms = gRms;
  s.units = units;
  printMinimiserStep(s);
}

std::int32_t MmffServices::fixConstraints(MmMolecule* mol, MmCalcData* d) {
  const std::int32_t count = mol->consCount;
  const std::size_t room = static_cast<std::size_t>(std::max(mol->consCapacity, count)) + 1;
  d->consTermMap.assign(room, -1);
  d->consSaved.assign(2 * room, 0.0);
  return fixCons(d, &count, mol->constraints.data(), d->consTermMap.data(), d->consSaved.data(),
                 &mol->runFlags, mol->movable.data());
}

std::int32_t MmffServices::unsetConstraints(MmMolecule* mol, MmCalcData* d) {
  const std::int32_t count = mol->consCount;
  return unsetCons(d, &count, mol->constraints.data(), d->consTermMap.data(), d->consSaved.data(),
                   mol->coords.data());
}

bool MmffServices::frozenInteraction(MmCalcData& d, const double* xyz, double* elec, double* vdw) {
  const ForceField code = d.mol ? d.mol->opts.forceField : ForceField::none;
  const std::int32_t n = d.nAtoms;
  if ((code != ForceField::mmff94 && code != ForceField::mmffUB) || !d.movable || n < 1 ||
      d.partialCharges.size() < static_cast<std::size_t>(n))
    return false;
  // Per frozen atom its pairs with the free atoms, by the class the pair driver keeps them in;
  // pairs closer than 1-4 have no nonbonded terms, 1-4 pairs their own factor.
  d.atomPairEnergy.assign(10 * static_cast<std::size_t>(n), 0.0);
  std::fill(elec, elec + 4, 0.0);
  std::fill(vdw, vdw + 4, 0.0);
  // A type pair whose well depth is not a positive number (the 0/0 of a dummy site) has no van
  // der Waals term, as in the grid drivers; such pairs go to lists 5 to 9 for their Coulomb.
  const std::int32_t* types = d.vdwIndex.empty() ? d.atomTypes.data() : d.vdwIndex.data();
  const std::int64_t S = d.vdwTypeCount;
  auto hasWell = [&](std::int32_t a, std::int32_t b) {
    const std::int64_t tp = std::max(types[a], types[b]) + S * std::min(types[a], types[b]);
    return tp >= 0 && static_cast<std::size_t>(tp) < d.vdwParamB.size() && d.vdwParamB[tp] > 0;
  };
  PairList lists[10];
  for (std::int32_t f = 0; f < n; ++f) {
    if (d.movable[f] != 0) continue;
    for (PairList& l : lists)
      if (!initPairList(&l, n, n)) return false;
    for (std::int32_t j = 0; j < n; ++j) {
      if (d.movable[j] == 0) continue;
      int k = 4;
      if (isPair(&d.nbLists[0], f, j))
        k = 0;
      else if (isPair(&d.shortRangePairs, f, j))
        continue;
      else
        for (int l = 1; l <= 3; ++l)
          if (d.nbLists[l].count > 0 && isPair(&d.nbLists[l], f, j)) {
            k = l;
            break;
          }
      PairList& l = lists[hasWell(f, j) ? k : k + 5];
      l.keys[static_cast<std::size_t>(l.count++)] =
          static_cast<std::int64_t>(std::min(f, j)) * n + std::max(f, j);
    }
    for (int k = 0; k < 10; ++k) {
      const int cls = k % 5 == 0 ? 1 : k % 5;  // 1-4 pairs count with the touching ones
      double e = 0, v = 0;
      mmffPairs(lists[k], xyz, k % 5 == 0, d, e, v);
      if (k >= 5) v = 0;
      elec[cls - 1] += e;
      vdw[cls - 1] += v;
      d.atomPairEnergy[(2 * cls) * static_cast<std::size_t>(n) + f] += 0.5 * e;
      d.atomPairEnergy[(2 * cls + 1) * static_cast<std::size_t>(n) + f] += 0.5 * v;
    }
  }
  return true;
}

// Half the type's minimum-energy radius R* = A alpha^(1/4).
double MmffServices::typeVdwRadius(std::int32_t type) const {
  const std::vector<TypeProps>& props = tables_.mmff.props;
  if (type < 0 || type >= static_cast<std::int32_t>(props.size())) return 0;
  const TypeProps& p = props[static_cast<std::size_t>(type)];
  return 0.5 * p.A * std::pow(p.alpha, 0.25);
}
std::int32_t MmffServices::atomLonePairs(const MmCalcData& d, std::int32_t atom) const {
  std::int32_t count = 0;
  return getAtomLPcount(tables_.mmff, d.mol, atom, &count) == 0 ? count : 0;
}
std::int32_t MmffServices::alignToTemplate(MmMolecule* mol, double factor, double* score,
                                           std::int32_t printLevel) {
  return alignMolPharm(mol, factor, score, printLevel);
}

MmffServices::MmffServices() { tables_.mmff.builtTables = &params::builtMmffTables; }

void MmffServices::forgetMmffTables() { params::freeMmffSections(tables_.mmff, tables_.mmffTerms); }

std::int32_t readCentreLine(MmMolecule* mol, bool templ, const char* line) {
  std::vector<std::string> tokens;
  for (const char* p = line; *p;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) break;
    const char* q = p;
    while (*q && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r') ++q;
    tokens.emplace_back(p, q);
    p = q;
  }
  if (tokens.empty()) return 0;
  auto number = [](const std::string& t, double& v) {
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return end != t.c_str() && *end == 0 && std::isfinite(v);
  };
  double xyz[3];
  if (tokens.size() < 4 || !number(tokens[1], xyz[0]) || !number(tokens[2], xyz[1]) ||
      !number(tokens[3], xyz[2])) {
    jobPrintf("Bad alignment centre line: %s\n", line);
    return 1;
  }
  // The id, the flag and the mode are whole numbers an int holds.
  auto whole = [](double v) { return v >= INT32_MIN && v <= INT32_MAX && v == std::floor(v); };
  const std::uint32_t code = getCFDcode(tokens[0].c_str());
  double values[4] = {-1, 0, 0, 1};  // id, radius, weight, flag
  std::size_t at = 4;
  for (int k = 0; k < 4 && at < tokens.size() && tokens[at] != "{"; ++k, ++at)
    if (!number(tokens[at], values[k]) || ((k == 0 || k == 3) && !whole(values[k]))) {
      jobPrintf("Bad alignment centre line: %s\n", line);
      return 1;
    }
  std::vector<std::int32_t> atoms;
  double mode = 0, value = 0;
  if (at < tokens.size() && tokens[at] == "{") {
    for (++at; at < tokens.size() && tokens[at] != "}"; ++at) {
      double a = 0;
      if (!number(tokens[at], a) || a < 1 || a > mol->atomCount || a != std::floor(a)) {
        jobPrintf("Bad atom in alignment centre line: %s\n", line);
        return 1;
      }
      atoms.push_back(static_cast<std::int32_t>(a) - 1);
    }
    if (at < tokens.size()) ++at;
    if (at < tokens.size() && (!number(tokens[at++], mode) || !whole(mode))) mode = 0;
    if (at < tokens.size() && !number(tokens[at++], value)) value = 0;
  }
  CfdHolder*& holder = templ ? mol->templateCentres : mol->centres;
  if (!holder) {
    holder = newCfdHolder();
    attachAlignmentRelease(mol);
  }
  const auto id = static_cast<std::int32_t>(values[0]);
  if (addCfdCentre(holder, code, xyz, values[1], values[2], static_cast<std::int32_t>(values[3]), id,
                   atoms.empty() ? -1 : static_cast<std::int32_t>(mode),
                   static_cast<std::int32_t>(atoms.size()), atoms.empty() ? nullptr : atoms.data(),
                   value) != 0) {
    jobPrintf("Too many atoms in alignment centre line: %s\n", line);
    return 1;
  }
  return 0;
}

}  // namespace qv::mmdriver
