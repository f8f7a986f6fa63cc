/*
 * Connects the mechanics engine to the MMFF parameters, the energy routine, the minimiser, the
 * constraints and the alignment code. installMmffServices registers one MmffServices object and
 * the energy hooks, and the engine then works through that interface. For a pass, fillFF prepares
 * the calculation data and pair lists, outer2_ minimises, and calceg_ evaluates energies. The
 * object has no fields: the state lives in the MmMolecule and MmCalcData handed to each call.
 * Result 12 reports that a list or the variables could not be set up.
 */
#include "mmff_services.h"

#include "qv/align/cfd.h"
#include "qv/align/pharmacophore.h"
#include "qv/common/backend_exit.h"
#include "qv/common/messages.h"
#include "qv/energy/calceg.h"
#include "qv/mm/min_variables.h"
#include "qv/mm/constraints.h"
#include "qv/mm/minimiser.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/run_modes.h"
#include "qv/mm/sparse_hessian.h"
#include "qv/nonbonded/nb_ranges.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/fill_ff.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/param_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qv::inline mm {

namespace {

// Pairs closer than 1-4 (bonded and geminal) and the 1-4 pairs, which have their own list, are
// kept out of the distance classes.
std::int32_t buildExclusions(MmCalcData* d) {
  // Walks two bonds out from each atom. In a chain 0-1-2-3, atom 0 marks 1 and 2 as close, and the
  // pair 0-3 is added if nbLists[0] holds it as a 1-4 pair. That list must therefore be filled
  // before this runs.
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
    std::fill(close.begin(), close.end(), 0);
    for (std::int32_t j : nbr[i]) {
      close[j] = 1;
      for (std::int32_t k : nbr[j]) close[k] = 1;
    }
    // Starting at i + 1 enters each pair once and leaves out the atom itself, which the walk marks
    // as its own second neighbour.
    for (std::int32_t j = i + 1; j < n; ++j)
      if ((close[j] || isPair(&d->nbLists[0], i, j)) && addPair(&d->shortRangePairs, i, j) != 0) return 12;
  }
  return 0;
}

// One centre line of a BEGINCFD or BEGINPHARM block: type name, x, y, z, then optional id (-1),
// radius (0), weight (0), flag (1), "{" atom numbers from 1 "}" with its mode (0) and value (0),
// the form the mechanics input writer puts out. 0, or 1 when the line is refused.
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
  // A blank line is accepted and adds nothing.
  if (tokens.empty()) return 0;
  auto number = [](const std::string& t, double& v) {
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    // The whole token must be a finite number: "1.5x" and "nan" are refused.
    return end != t.c_str() && *end == 0 && std::isfinite(v);
  };
  double xyz[3];
  if (tokens.size() < 4 || !number(tokens[1], xyz[0]) || !number(tokens[2], xyz[1]) || !number(tokens[3], xyz[2])) {
    OV_printf("Bad alignment centre line: %s\n", line);
    return 1;
  }
  const std::uint32_t code = getCFDcode(tokens[0].c_str());
  double values[4] = {-1, 0, 0, 1};  // id, radius, weight, flag
  std::size_t at = 4;
  // A "{" ends the optional numbers early and the rest keep their defaults. "T 1 2 3 7 0.5 { 4 5 }
  // 1" gives id 7, radius 0.5, weight 0, flag 1, atoms 3 and 4 counted from 0, and mode 1.
  for (int k = 0; k < 4 && at < tokens.size() && tokens[at] != "{"; ++k, ++at)
    if (!number(tokens[at], values[k])) {
      OV_printf("Bad alignment centre line: %s\n", line);
      return 1;
    }
  std::vector<std::int32_t> atoms;
  double mode = 0, value = 0;
  if (at < tokens.size() && tokens[at] == "{") {
    for (++at; at < tokens.size() && tokens[at] != "}"; ++at) {
      double a = 0;
      // Atom numbers must be whole and lie between 1 and atomCount; they are stored from 0.
      if (!number(tokens[at], a) || a < 1 || a > mol->atomCount || a != std::floor(a)) {
        OV_printf("Bad atom in alignment centre line: %s\n", line);
        return 1;
      }
      atoms.push_back(static_cast<std::int32_t>(a) - 1);
    }
    if (at < tokens.size()) ++at;
    // Unlike the numbers before the brace, an unreadable mode or value falls back to 0 and does
    // not refuse the line.
    if (at < tokens.size() && !number(tokens[at++], mode)) mode = 0;
    if (at < tokens.size() && !number(tokens[at++], value)) value = 0;
  }
  // A reference to the molecule's own pointer, so a holder made for the first centre stays with
  // the molecule.
  CfdHolder*& holder = templ ? mol->templateCentres : mol->centres;
  if (!holder) holder = newcfdHolder();
  const auto id = static_cast<std::int32_t>(values[0]);
  // Without atoms the mode is passed as -1 with a null list, whatever the line gave.
  if (addCFDg(holder, code, xyz, values[1], values[2], static_cast<std::int32_t>(values[3]), id,
              atoms.empty() ? -1 : static_cast<std::int32_t>(mode), static_cast<std::int32_t>(atoms.size()),
              atoms.empty() ? nullptr : atoms.data(), value) != 0) {
    OV_printf("Too many atoms in alignment centre line: %s\n", line);
    return 1;
  }
  return 0;
}

// Has no fields, so the single static object can serve any number of molecules.
class MmffServices final : public MmForceFieldServices {
 public:
  // Copies the molecule's flags, fills in the parameters, then sets up the pair lists. The order
  // matters: buildExclusions reads nbLists[0], so that list must exist first, and reset_nb_ranges
  // runs once the exclusions and the Hessian level are in place.
  std::int32_t fillFF(MmMolecule* mol, MmCalcData* d) override {
    d->modelFlags = mol->modelFlags;
    d->verbosity = mol->verbosity;
    const std::int32_t n = mol->atomCount;
    std::int32_t notice = 0;
    FillFailure failure;
    const std::int32_t rc = params::fillFF(mol, d, mol->coords.data(), &notice, &failure);
    // A failed MMFF94 typing ends the back end here with its reason (the application's builder
    // keeps running); the other force fields' failures end the pass with 6.
    const bool mmff = failure.forceField == FF_NONE || failure.forceField == FF_MMFF94 || failure.forceField == FF_MMFFUB;
    if (rc == 6 && mmff && !(mol->runFlags & RUN_BUILDER)) exitOVc(6, failure.reason.c_str());
    if (rc != 0) return rc;
    // Lists that already have a stride were set up earlier and keep their pairs; only the
    // untouched ones are made empty.
    for (auto& l : d->nbLists)
      if (l.stride == 0 && !initPairList(&l, n, 0)) return 12;
    for (auto& l : d->movedPairs)
      if (!initPairList(&l, n, 0)) return 12;
    if (buildExclusions(d) != 0) return 12;
    d->reuseMark = 0;
    d->hessLevel = mol->opts.minModeA;
    return reset_nb_ranges(mol->coords.data(), mol, d);
  }

  // A nonzero result is not always a failure: after a successful evaluation kPairsChangedBit tells
  // the caller that the pairs changed.
  std::int32_t calceg_(std::int32_t nVar, const double* x, double* components, double* gradient,
                       std::int32_t request, MmCalcData* d) override {
    std::int32_t changed = 0;
    const std::int32_t rc =
        energy::calceg_(&nVar, x, components, gradient, nullptr, nullptr, nullptr, &request, &changed, d);
    if (rc != 0) return rc;
    // Reported only if the caller asked for a re-sort with EG_RESORT and bit 2 of changed is set.
    return (request & EG_RESORT) && (changed & 2) ? kPairsChangedBit : 0;
  }

  std::int32_t outer2_(std::int32_t nVar, double* x, std::int32_t maxCycles, MmCalcData* d) override {
    // The Hessian keeps the pair classes the pass's minimiser mode asks for.
    if (d->mol) d->hessLevel = d->mol->opts.minModeA;
    // One atom marked 0 in movable is enough to need the reduced path, so the scan stops there.
    bool frozen = false;
    if ((d->runFlags & RUN_USEFROZEN) && d->movable)
      for (std::int32_t a = 0; a < d->nAtoms && !frozen; ++a) frozen = d->movable[a] == 0;
    // The reduction starts from plain Cartesian coordinates, three per atom. With any other count,
    // or with nothing frozen, x goes to the minimiser as it is.
    if (!frozen || nVar != 3 * d->nAtoms) return minimiseForServices(nVar, x, maxCycles, d, servicesEnergy());
    // Frozen atoms are no variables: minimise over the others, then put them back in place.
    std::vector<double> vars(x, x + nVar);
    std::int32_t dof = 0;
    if (calcCoord(d, vars.data(), &dof) != 0) return 12;
    // calcCoord leaves the reduced number of variables in d->nVar, which is read here before the
    // end of the method restores the full count.
    const std::int32_t reduced = d->nVar;
    const std::int32_t status = minimiseForServices(reduced, vars.data(), maxCycles, d, servicesEnergy());
    // Runs whatever the status, so x gets the geometry reached even if the minimiser did not
    // finish well.
    intcrd2catm(reduced, vars.data(), d->nAtoms, x, d);
    // Drops the reduced variables and restores nVar, so that later calls on d see full Cartesian
    // coordinates again.
    d->coordDefA.clear();
    d->coordDefB.clear();
    d->nVar = nVar;
    return status;
  }

  std::int32_t fixConstraints(MmMolecule* mol, MmCalcData* d) override {
    const std::int32_t count = mol->consCount;
    // Sized for the larger of capacity and count, plus one: capacity 4 and count 2 give 5 map
    // entries, all -1, and 10 saved values, two per entry.
    const std::size_t room = static_cast<std::size_t>(std::max(mol->consCapacity, count)) + 1;
    d->consTermMap.assign(room, -1);
    d->consSaved.assign(2 * room, 0.0);
    return fixCons(d, &count, mol->constraints.data(), d->consTermMap.data(), d->consSaved.data(), &mol->runFlags,
                   mol->movable.data());
  }

  // Undoes fixConstraints from the map and saved values it left in d, so it must follow that call
  // with the same constraints.
  std::int32_t unsetConstraints(MmMolecule* mol, MmCalcData* d) override {
    const std::int32_t count = mol->consCount;
    return unsetCons(d, &count, mol->constraints.data(), d->consTermMap.data(), d->consSaved.data(),
                     mol->coords.data());
  }

  bool hasTypeProperties() const override { return true; }
  // Half the type's minimum-energy radius R* = A alpha^(1/4).
  double typeVdwRadius(std::int32_t type) const override {
    if (type < 0 || type >= static_cast<std::int32_t>(aProps.size())) return 0;
    const TypeProps& p = aProps[static_cast<std::size_t>(type)];
    // With A 3 and alpha 16 the fourth root is 2, so the result is 0.5 * 3 * 2 = 3.
    return 0.5 * p.A * std::pow(p.alpha, 0.25);
  }
  std::int32_t atomLonePairs(const MmCalcData& d, std::int32_t atom) const override {
    std::int32_t count = 0;
    // A failed count is reported as no lone pairs.
    return getAtomLPcount(d.mol, atom, &count) == 0 ? count : 0;
  }
  std::int32_t lastMerckTypeInFile() const override { return params::lastMerckTypeInFile(); }
  std::int32_t readAlignCentre(MmMolecule* mol, bool templ, const char* line) override {
    return readCentreLine(mol, templ, line);
  }
  std::int32_t alignToTemplate(MmMolecule* mol, double factor, double* score, std::int32_t printLevel) override {
    return alignMolPharm(mol, factor, score, printLevel);
  }
};

void copyHessian(std::int32_t* rowStart, std::int32_t* cols, double* values, MmCalcData* d) {
  copy2a(rowStart, cols, values, d);
}

void rebuildCartesian(std::int32_t nVar, const double* x, std::int32_t nAtoms, double* cart, MmCalcData* d) {
  // intcrd2catm is given a copy, since x is read-only here.
  std::vector<double> v(x, x + nVar);
  intcrd2catm(nVar, v.data(), nAtoms, cart, d);
}

}  // namespace

// Call before the engine needs its services. The object is static because setMmServices gets its
// address, which must stay valid after this function returns; a repeated call registers the same
// object again.
void installMmffServices() {
  static MmffServices services;
  setCalcegHooks({copyHessian, rebuildCartesian});
  installRunModes();
  setMmServices(&services);
}

}  // namespace qv::inline mm
