/*
 * Serves grid requests for molecules with a numerical basis and passes the others to the hooks
 * that were installed earlier. The hooks share one state object per molecule, created on first
 * need, which remembers the basis and the potential tables as well as a failure to get them, so
 * neither is attempted twice. A hook looks up the molecule and its basis before it touches the
 * target and calls a point driver last. Status 0 is success, 7 an unusable basis or potential, 2 a
 * failure to prepare grid points, and 3 a request with no hook, term or density to serve it.
 */
#include "qv/graphics/numerical/engines.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/graphics/density.h"
#include "qv/graphics/grid_frames.h"
#include "qv/graphics/numerical/points.h"
#include "qv/graphics/numerical/potential.h"
#include "qv/graphics/run.h"

namespace qv::graphics::numerical {

namespace {

// Owned by the molecule through numericalBasisData. The basis may be read only when usable is
// true, and the potential tables only when potentialUsable is.
struct NumericalState {
  bool usable = false;
  std::string failure;
  NumericalBasis basis;
  // The potential tables, read and solved on the first potential request.
  bool potentialTried = false;
  // Tried but not usable means the attempt failed; later requests then get null without a second
  // message.
  bool potentialUsable = false;
  PotentialTables potential;
};

// Strips blanks and tabs at both ends only; a string of nothing else becomes empty.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

NumericalState& stateOf(GraphMolecule& m) {
  // The cast relies on numericalBasisData holding nothing but a NumericalState.
  if (m.numericalBasisData) return *static_cast<NumericalState*>(m.numericalBasisData.get());
  auto state = std::make_shared<NumericalState>();
  // Stored before the set-up runs, so that a failure is remembered as well and the next call
  // returns at the top.
  m.numericalBasisData = state;
  std::string log;
  try {
    const std::string path = basisFilePath();
    // This message does not end the set-up: the empty path is passed on.
    if (path.empty()) common::jobPrintf("cannot find env variable %s\n", "QUOR_DFT");
    state->basis = setupNumericalBasis(m.atoms.z, m.basisCount, trimmed(m.basisName), path, &log);
    state->usable = true;
  } catch (const NumericalFailure& e) {
    state->failure = e.what();
  }
  // The log lives outside the try block, so warnings gathered before a failure are still printed,
  // ahead of the error.
  if (!log.empty()) common::jobPrintf("%s", log.c_str());
  if (!state->usable) common::jobPrintf("\n Error: %s ... exit to system ...\n", state->failure.c_str());
  return *state;
}

// The pointers are borrowed from the object's vectors and go stale if those are resized, so the
// hooks build this view in the driver call itself.
Points pointsOf(const GraphObject& o) { return {o.pointCount, o.x.data(), o.y.data(), o.z.data()}; }

// The basis of a numerical-basis molecule, or null with the status to return.
const NumericalBasis* usable(GraphMolecule& m, int& status) {
  const NumericalBasis* b = numericalBasisOf(m);
  status = b == nullptr ? 7 : 0;
  return b;
}

// Falls back to the total density when the request names none. A matrix too short for the packed
// lower triangle counts as missing: 10 basis functions need 55 values.
const DensityMatrix* matrixOf(GraphMolecule& m, const DensityMatrix* d) {
  if (d == nullptr) d = findDensityMatrix(m, "total");
  const std::size_t n = static_cast<std::size_t>(m.basisCount);
  if (d == nullptr || d->values.size() < n * (n + 1) / 2) return nullptr;
  return d;
}

std::string archivePath() {
  char path[1025] = {0};
  int32_t length = 0;
  common::logicalFilePath("ARCHIVE", path, &length, 7, 1024);
  // The clamp keeps the string inside the buffer whatever length is reported.
  return std::string(path, static_cast<std::size_t>(std::clamp(length, 0, 1024)));
}

const PotentialTables* potentialOf(GraphMolecule& m, const NumericalBasis& b) {
  NumericalState& s = stateOf(m);
  if (!s.potentialTried) {
    // Set before the work starts, so a missing or bad archive is reported once and not opened
    // again for this molecule.
    s.potentialTried = true;
    const std::string path = archivePath();
    std::ifstream in(path);
    if (!in) {
      common::jobPrintf("  Unable to find DFT archive\n");
      return nullptr;
    }
    try {
      // The tables must be read before the Poisson step, which fills in the potentials
      // potentialOnPoints works from. The usable flag is set only after both succeed.
      s.potential = readPotentialBlock(in, b);
      solvePoisson(s.potential, b);
      s.potentialUsable = true;
    } catch (const NumericalFailure& e) {
      // This text already reads as a complete message, so it is printed without the usual frame.
      if (std::string(e.what()) == kArchiveInconsistent)
        common::jobPrintf("%s", e.what());
      else
        common::jobPrintf("\n Error: %s ... exit to system ...\n", e.what());
    }
  }
  return s.potentialUsable ? &s.potential : nullptr;
}

}  // namespace

const NumericalBasis* numericalBasisOf(GraphMolecule& molecule) {
  NumericalState& s = stateOf(molecule);
  return s.usable ? &s.basis : nullptr;
}

void installNumericalEngines(Engines& engines) {
  // The lambdas capture this copy by value. Reading through engines instead would find the new
  // hooks and call them again without end.
  const Engines before = engines;
  // The result is dropped because the call is made for its effect: it fills the molecule's cached
  // state.
  engines.numericalSetup = [](GraphicsRun&, GraphMolecule& m) { (void)numericalBasisOf(m); };
  engines.gridDensity = [before](GraphicsRun& run, GraphRequest& r, int term, GraphObject& target,
                                 bool fdensity) {
    GraphMolecule* m = requestMolecule(run, r, term);
    if (m == nullptr || !m->numericalBasis)
      return before.gridDensity ? before.gridDensity(run, r, term, target, fdensity) : 3;
    int status = 0;
    const NumericalBasis* b = usable(*m, status);
    if (b == nullptr) return status;
    if (ensureGridPoints(target, false) != 0) return 2;
    const RequestTerm* t = requestTerm(r, term);
    const DensityMatrix* d = matrixOf(*m, t != nullptr ? t->densityMatrix : nullptr);
    if (d == nullptr) return 3;
    densityOnPoints(*b, m->atoms.coords.data(), pointsOf(target), target.values.data(), d->values.data());
    return 0;
  };
  engines.gridDensityGradient = [before](GraphicsRun& run, GraphRequest& r, int term, GraphObject& target,
                                         const DensityMatrix* density) {
    GraphMolecule* m = requestMolecule(run, r, term);
    if (m == nullptr || !m->numericalBasis)
      return before.gridDensityGradient ? before.gridDensityGradient(run, r, term, target, density) : 3;
    int status = 0;
    const NumericalBasis* b = usable(*m, status);
    if (b == nullptr) return status;
    if (ensureGridPoints(target, true) != 0) return 2;
    const DensityMatrix* d = matrixOf(*m, density);
    if (d == nullptr) return 3;
    // The normals take the unit vectors, and values takes the gradient's length, not the density.
    densityGradientOnPoints(*b, m->atoms.coords.data(), pointsOf(target), target.normalX.data(),
                            target.normalY.data(), target.normalZ.data(), target.values.data(),
                            d->values.data());
    return 0;
  };
  engines.gridMO = [before](GraphicsRun& run, GraphRequest& r, int term, GraphObject& target) {
    GraphMolecule* m = requestMolecule(run, r, term);
    if (m == nullptr || !m->numericalBasis) return before.gridMO ? before.gridMO(run, r, term, target) : 3;
    const RequestTerm* t = requestTerm(r, term);
    if (t == nullptr) return 3;
    int status = 0;
    const NumericalBasis* b = usable(*m, status);
    if (b == nullptr) return status;
    // The coefficients arrive through the callback, while t->component selects the orbital,
    // counted from 1.
    return orbitalOnObject(*m, *t, target, [&](const float* c) {
      orbitalOnPoints(*b, m->atoms.coords.data(), pointsOf(target), target.values.data(), t->component, c);
    });
  };
  engines.gridMOGradient = [before](GraphicsRun& run, GraphRequest& r, int term, GraphObject& target,
                                    GraphObject* second, int component, int variant) {
    GraphMolecule* m = requestMolecule(run, r, term);
    if (m == nullptr || !m->numericalBasis)
      return before.gridMOGradient ? before.gridMOGradient(run, r, term, target, second, component, variant)
                                   : 3;
    int status = 0;
    const NumericalBasis* b = usable(*m, status);
    if (b == nullptr) return status;
    // The callback is handed the object to fill, since both target and second may be concerned; it
    // must write to o and not to target.
    return orbitalGradientOnObjects(
        *m, target, second, component, variant, [&](GraphObject& o, const float* c) {
          orbitalGradientOnPoints(*b, m->atoms.coords.data(), pointsOf(o), o.normalX.data(), o.normalY.data(),
                                  o.normalZ.data(), o.values.data(), component, c);
        });
  };
  engines.gridElpot = [before](GraphicsRun& run, GraphRequest& r, int term, GraphObject& target) {
    GraphMolecule* m = requestMolecule(run, r, term);
    const RequestTerm* t = requestTerm(r, term);
    const int variant = t != nullptr ? t->variant : 0;
    // Strips an offset of 200 or 300 from the variant: 302 becomes 2 and 205 becomes 5.
    const int base = variant > 300 ? variant - 300 : variant > 200 ? variant - 200 : variant;
    // The charge model goes to the earlier hook even for a numerical-basis molecule.
    if (m == nullptr || !m->numericalBasis || base == kPotentialChargeModel)
      return before.gridElpot ? before.gridElpot(run, r, term, target) : 3;
    // Refused before the basis is requested, so an unsupported variant costs no set-up.
    if (base > 3) {
      common::jobPrintf("Sorry, only elpot is available to DFT with DN(*) basis.\n");
      return 7;
    }
    int status = 0;
    const NumericalBasis* b = usable(*m, status);
    if (b == nullptr) return status;
    if (ensureGridPoints(target, false) != 0) return 2;
    // Comes after the grid points, so a grid failure does not trigger the reading of the archive.
    const PotentialTables* tables = potentialOf(*m, *b);
    if (tables == nullptr) return 7;
    potentialOnPoints(*b, *tables, m->atoms.coords.data(), pointsOf(target), target.values.data());
    return 0;
  };
}

}  // namespace qv::graphics::numerical
