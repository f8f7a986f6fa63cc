/*
 * Connects the potential code to the graphics run by placing two entry points, one for values and
 * one for gradients, in the run's engine table. Each finds the term's molecule, makes the grid
 * points if the target has none, wraps the molecule's arrays in a view and hands that to the grid
 * routines, which write into the target. The view borrows nearly everything, so the molecule,
 * request and target must stay alive and unresized during the call. A return of 3 means that the
 * molecule is missing or cannot be used, and 2 that the grid points could not be made.
 */
#include "qv/graphics/potential/potential_engines.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/graphics/density.h"
#include "qv/graphics/molecule.h"
#include "qv/graphics/objects.h"
#include "qv/graphics/request.h"
#include "qv/graphics/run.h"
#include "qv/graphics/potential/grid_potential.h"
#include "qv/io/prop_dict.h"

namespace qv::graphics::potential {
namespace {

// The molecule's records in the form the potential reads; the shell records have the same five
// words as the integral library's.
struct PotentialInput {
  // Owns the converted records that source.wave.shells points to. Adding to this vector or copying
  // the struct after describe would leave that pointer aimed at the wrong storage.
  std::vector<chem::ShellRecord> shells;
  PotentialSource source;
};

void printMessage(const std::string& text) { common::jobPrintf("%s", text.c_str()); }

// Gives no value when the entry is absent or is text, so the caller can tell a missing number from
// a stored zero.
std::optional<double> archiveNumber(const char* name, std::int32_t row, std::int32_t column) {
  std::int32_t isText = 0;
  const void* v = io::propDGetValue(name, &isText, row, column, 1, nullptr);
  if (v == nullptr || isText != 0) return std::nullopt;
  return *static_cast<const double*>(v);
}

// Passes an array on only if it covers all the atoms: three charges for four atoms give null, as
// does a molecule without atoms.
const float* orNull(const std::vector<float>& v, std::int32_t atoms) {
  return static_cast<std::int32_t>(v.size()) >= atoms && atoms > 0 ? v.data() : nullptr;
}

void describe(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target, GraphMolecule& m,
              const DensityMatrix* density, PotentialInput& out) {
  // The fields are matched by position, so their order here must follow that of chem::ShellRecord.
  // The loop has to finish before shells.data() is taken below, since growth can move the storage.
  for (const graphics::ShellRecord& s : m.shells)
    out.shells.push_back({s.shellType, s.primitiveNumber, s.firstPrimitive, s.shellAtom, s.shellForm});
  WaveFunctionView& w = out.source.wave;
  w.atoms = m.atoms.view();
  w.basisCount = m.basisCount;
  w.shellCount = static_cast<std::int32_t>(out.shells.size());
  w.shells = out.shells.data();
  w.exponents = m.exponents.data();
  w.contractions = m.contractions.data();
  // The pair preparation for the polarisation potential keeps pairs on different atoms only if
  // this value is -1.
  w.oneCentreFlag = m.semiEmpiricalSet;
  w.orbitals = m.alphaOrbitals.data();
  w.orbitalEnergies = m.alphaEnergies.data();
  w.orbitalCount = m.orbitalCount > 0 ? m.orbitalCount : m.basisCount;
  w.occupiedCount = m.alphaCount;
  PotentialSource& s = out.source;
  s.kind = m.kind;
  s.unrestricted = m.unrestricted != 0;
  // A density chosen by the caller wins; otherwise the molecule's total density is looked up. It
  // is used only if it holds the whole packed triangle, 28 values for 7 functions. The product is
  // formed in 64 bits so that a large basis does not overflow.
  if (density == nullptr) density = findDensityMatrix(m, "total");
  if (density != nullptr && static_cast<std::int64_t>(density->values.size()) >=
                                static_cast<std::int64_t>(m.basisCount) * (m.basisCount + 1) / 2)
    s.density = density->values.data();
  s.mullikenCharges = orNull(m.mullikenCharges, m.atoms.natoms);
  s.naturalCharges = orNull(m.naturalCharges, m.atoms.natoms);
  s.espCharges = orNull(m.espCharges, m.atoms.natoms);
  s.mmCharges = orNull(m.mmCharges, m.atoms.natoms);
  s.property = archiveNumber;
  s.pruneByVdw = run.settings.pruneByVdw;
  s.print = printMessage;
  // Van der Waals distances: the surface evaluator's when installed (it fills the object's values,
  // which are swapped out for the call), else the plain nearest-sphere distance.
  s.vdwDistances = [&run, &request, term, &target, &m](std::int32_t n, const float* x, const float* y,
                                                          const float* z, float* outValues) -> int {
    if (run.engines.vdwSurfaceGrid) {
      std::vector<float> saved;
      // The grid routine may be writing into target.values through a raw pointer. Swapping keeps
      // that buffer at its address while the surface engine fills a temporary one, and the second
      // swap puts it back even if the engine fails.
      saved.swap(target.values);
      target.values.assign(static_cast<std::size_t>(target.pointCount), 0.0f);
      const int st = run.engines.vdwSurfaceGrid(run, request, term, target);
      // The engine works on the target's own grid and ignores x, y and z, so the n points asked
      // for must be the first n of the target. On failure outValues stays untouched.
      if (st == 0) std::copy(target.values.begin(), target.values.begin() + n, outValues);
      target.values.swap(saved);
      return st;
    }
    std::vector<float> radii(static_cast<std::size_t>(m.atoms.natoms));
    for (std::int32_t a = 0; a < m.atoms.natoms; ++a) {
      double r = 0.0;
      chem::getVdwRadius(m.atoms.z[a], &r);
      radii[a] = static_cast<float>(static_cast<double>(static_cast<float>(r)) * 1.8897269);
    }
    vdwDistancesPlain(m.atoms.natoms, m.atoms.coords.data(), radii.data(), n, x, y, z, outValues);
    return 0;
  };
}

// Returns true, after printing the reason, if the wave function cannot be used. Callers skip this
// test for the charge model.
bool numericalRefused(GraphMolecule& m) {
  if (!m.numericalBasis) return false;
  common::jobPrintf("%s", " The potential of a numerical-basis wave function is not available in this installation\n");
  return true;
}

}  // namespace

int gridElpot(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target) {
  RequestTerm& t = request.terms[static_cast<std::size_t>(term)];
  if (t.molecule == nullptr) return 3;
  GraphMolecule& m = *t.molecule;
  if (target.x.empty() && makeGridPoints(target, false) != 0) return 2;
  // Variants above 200 and 300 are folded onto their base, so 201 and 301 both become 1. The base
  // only decides the test below; the full variant is still passed on.
  const std::int32_t base = t.variant > 300 ? t.variant - 300 : t.variant > 200 ? t.variant - 200 : t.variant;
  if (base != kPotentialChargeModel && numericalRefused(m)) return 3;
  PotentialInput view;
  describe(run, request, term, target, m, t.densityMatrix, view);
  const std::int32_t n = target.pointCount;
  target.values.resize(static_cast<std::size_t>(n));
  return gridPotential(view.source, t.variant, t.modelOrIndex, n, target.x.data(), target.y.data(), target.z.data(),
                       target.values.data());
}

int gridElpotGradient(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target,
                      const DensityMatrix* density, int variant) {
  RequestTerm& t = request.terms[static_cast<std::size_t>(term)];
  if (t.molecule == nullptr) return 3;
  GraphMolecule& m = *t.molecule;
  if (m.basisCount < 1) {
    common::jobPrintf("%s", " Invalid archive for this surface\n");
    return 3;
  }
  if (target.x.empty() && makeGridPoints(target, true) != 0) return 2;
  const std::size_t n = static_cast<std::size_t>(target.pointCount);
  // Arrays are only ever enlarged: existing entries keep their values and new ones start at zero.
  if (target.normalX.size() < n) target.normalX.resize(n, 0.0f);
  if (target.normalY.size() < n) target.normalY.resize(n, 0.0f);
  if (target.normalZ.size() < n) target.normalZ.resize(n, 0.0f);
  if (target.values.size() < n) target.values.resize(n, 0.0f);
  // The step sizes of an existing result object take precedence over those in the request.
  float steps[3] = {request.xStep, request.yStep, request.zStep};
  if (request.result != nullptr) {
    steps[0] = request.result->xStep;
    steps[1] = request.result->yStep;
    steps[2] = request.result->zStep;
  }
  const std::int32_t base = variant > 300 ? variant - 300 : variant > 200 ? variant - 200 : variant;
  if (base != kPotentialChargeModel && numericalRefused(m)) return 3;
  PotentialInput view;
  describe(run, request, term, target, m, density, view);
  return gridPotentialGradient(view.source, variant, t.modelOrIndex, steps, target.pointCount, target.x.data(),
                               target.y.data(), target.z.data(), target.normalX.data(), target.normalY.data(),
                               target.normalZ.data(), target.values.data());
}

void installPotentialEngines(Engines& engines) {
  engines.gridElpot = gridElpot;
  engines.gridElpotGradient = gridElpotGradient;
}

}  // namespace qv::graphics::potential
