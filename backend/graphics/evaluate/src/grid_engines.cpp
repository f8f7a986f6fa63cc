// The evaluators behind the graphics back end's hooks: choose the molecule, matrix and orbitals of
// an operand, make the object's points and arrays, and run the kernels.
#include "qv/graphics/evaluate/grid_engines.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/common/messages.h"
#include "qv/graphics/density.h"
#include "qv/graphics/evaluate/gaussian_points.h"
#include "qv/graphics/evaluate/shape_surfaces.h"
#include "qv/graphics/grid_frames.h"
#include "qv/graphics/run.h"

namespace qv::graphics::evaluate {

// basisOf reinterprets the shell array as plain integers and the kernels step through it five at a
// time, so a field added to the record has to stop the build here.
static_assert(sizeof(ShellRecord) == 5 * sizeof(std::int32_t) && std::is_standard_layout_v<ShellRecord>,
              "shell records are read as five integers");

namespace {

// The shells, exponents and contractions are passed as raw pointers into the molecule's own
// storage. The molecule must outlive the result, and those arrays must not be resized while a
// kernel uses it.
GaussianBasis basisOf(const GraphMolecule& m) {
  return {m.atoms.view(),      m.basisCount,       reinterpret_cast<const std::int32_t*>(m.shells.data()),
          m.atomShells.data(), m.exponents.data(), m.contractions.data()};
}

// Borrows the coordinate arrays in the same way, so take it only after the object's points have
// been made; a later resize would leave the pointers dangling.
PointList pointsOf(const GraphObject& o) { return {o.pointCount, o.x.data(), o.y.data(), o.z.data()}; }

// Once per run and kind of note, as the user sees it for a molecule without a wave function.
void noteUnavailable(int kind) {
  static bool mechanicsNoted = false, abbreviatedNoted = false;
  if (kind == kNoWaveFunction && !mechanicsNoted) {
    mechanicsNoted = true;
    common::jobPrintf("\n Graphic not supported for mechanics methods.\n\n");
  } else if (kind == kAbbreviated && !abbreviatedNoted) {
    abbreviatedNoted = true;
    common::jobPrintf("\n Graphic not available with an abbreviated archive.\n");
    common::jobPrintf("   Enter REGENERATE in the option line to regenerate a full wavefunction.\n");
  }
}

// The molecule's wave function can be evaluated here: 0, else the status of the failure.
int usableWaveFunction(const GraphMolecule& m, bool checkKind) {
  // The two gradient evaluators pass checkKind as false and go straight to the tests below. Each
  // refusal prints its reason before returning 3, so callers only pass the status on.
  if (checkKind && m.kind != kWaveFunction) {
    noteUnavailable(m.kind);
    return 3;
  }
  if (m.basisCount <= 0) {
    common::jobPrintf(" Invalid archive for this surface\n");
    return 3;
  }
  // The stored text is printed through %s, so a percent sign in it is not taken as a format
  // directive.
  if (!m.waveFunctionRefusal.empty()) {
    common::jobPrintf("%s", m.waveFunctionRefusal.c_str());
    return 3;
  }
  if (m.numericalBasis) {
    common::jobPrintf(" Numerical-basis wave functions are not available in this installation\n");
    return 3;
  }
  return 0;
}

// Only grows the array: existing values stay and new elements start at zero. A longer array is
// left alone, which is why users of values go by pointCount and not by its size.
void ensureValues(GraphObject& o) {
  if (o.values.size() < static_cast<std::size_t>(o.pointCount)) o.values.resize(o.pointCount, 0.0f);
}

// The last total density of a regular grid, keyed by the grid and the molecule's matrix.
struct DensityCache {
  // Holds a single entry. The matrix is kept as a full copy so that a change of its contents is
  // noticed even when the molecule's address is the same; the molecule pointer serves only for
  // comparison.
  bool filled = false;
  const GraphMolecule* molecule = nullptr;
  std::vector<float> matrix;
  std::int32_t nx = 0, ny = 0, nz = 0;
  float box[9] = {};
  std::vector<float> values;
};
DensityCache& densityCache() {
  static DensityCache cache;
  return cache;
}

// Packs origin, steps and upper limits in one fixed order, used both when storing and when
// comparing, so the two keys can be matched byte by byte.
void gridKey(const GraphObject& o, float* box) {
  const float k[9] = {o.xMin, o.yMin, o.zMin, o.xStep, o.yStep, o.zStep, o.xMax, o.yMax, o.zMax};
  std::memcpy(box, k, sizeof k);
}

// A hit needs the same molecule, grid shape, exact box bits and every matrix element. The cheap
// tests come first, and the matrix comparison, which may be long, runs only when all else agrees.
bool cacheServes(const DensityCache& c, const GraphMolecule& m, const DensityMatrix& d, const GraphObject& o) {
  if (!c.filled || c.molecule != &m || o.form != kRegularGrid) return false;
  if (c.nx != o.nx || c.ny != o.ny || c.nz != o.nz || c.values.size() != static_cast<std::size_t>(o.pointCount))
    return false;
  float box[9];
  gridKey(o, box);
  return std::memcmp(box, c.box, sizeof box) == 0 && c.matrix == d.values;
}

// Lets every evaluator ask for the exponential table without filling it twice, even when the first
// calls arrive together.
std::once_flag tableOnce;
void ensureTable() { std::call_once(tableOnce, initExpTable); }

}  // namespace

// Assigning a fresh object resets the filled flag along with the key, so the next total density is
// computed anew.
void clearDensityCache() { densityCache() = DensityCache{}; }

// Evaluates the density on the target's points, using the matrix named by the term or else the
// molecule's "total" matrix. Returns 0 on success, 2 when the points cannot be made and 3 when the
// molecule, wave function or matrix is unusable.
int gridDensity(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target, bool fdensity) {
  ensureTable();
  GraphMolecule* m = requestMolecule(run, request, term);
  if (m == nullptr) return 3;
  if (const int s = usableWaveFunction(*m, true); s != 0) return s;
  const bool core = m->maxCoreZ > 10;
  // The diagonal contraction needs both the caller's request and a semi-empirical set; for other
  // wave functions fdensity has no effect.
  const bool diagonal = fdensity && m->semiEmpiricalSet != -1;
  if (ensureGridPoints(target, false) != 0) return 2;
  const RequestTerm* t = requestTerm(request, term);
  const DensityMatrix* d = t != nullptr ? t->densityMatrix : nullptr;
  if (d == nullptr) d = findDensityMatrix(*m, "total");
  if (d == nullptr) return 3;
  // A diagonal result would have the same grid and matrix key as the full one, so it must neither
  // be stored in the cache nor served from it.
  const bool total = d->name == "total" && !diagonal;
  DensityCache& cache = densityCache();
  if (total && cacheServes(cache, *m, *d, target)) {
    std::copy(cache.values.begin(), cache.values.end(), target.values.begin());
    return 0;
  }
  // Only a pointer to this local goes to the kernel, which uses it during the call. A null pointer
  // instead turns the core marking off.
  const CoreValue coreValue{m->atoms.z.data()};
  densityKernel(basisOf(*m), pointsOf(target), target.values.data(), d->values.data(), core ? &coreValue : nullptr,
                diagonal);
  if (total && target.form == kRegularGrid) {
    cache.filled = true;
    cache.molecule = m;
    cache.matrix = d->values;
    cache.nx = target.nx, cache.ny = target.ny, cache.nz = target.nz;
    gridKey(target, cache.box);
    // Copies pointCount values, not the whole array, because cacheServes requires the cached size
    // to equal the point count.
    cache.values.assign(target.values.begin(), target.values.begin() + target.pointCount);
  }
  return 0;
}

// A matrix passed by the caller takes precedence over "total"; the term's own matrix is not
// consulted here. The normals receive the unit gradient and values its length.
int gridDensityGradient(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target,
                        const DensityMatrix* density) {
  ensureTable();
  GraphMolecule* m = requestMolecule(run, request, term);
  if (m == nullptr) return 3;
  if (const int s = usableWaveFunction(*m, false); s != 0) return s;
  if (ensureGridPoints(target, true) != 0) return 2;
  if (density == nullptr) density = findDensityMatrix(*m, "total");
  if (density == nullptr) return 3;
  densityGradientKernel(basisOf(*m), pointsOf(target), target.normalX.data(), target.normalY.data(),
                        target.normalZ.data(), density->values.data(), target.values.data());
  return 0;
}

int gridMO(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target) {
  ensureTable();
  GraphMolecule* m = requestMolecule(run, request, term);
  const RequestTerm* t = requestTerm(request, term);
  if (m == nullptr || t == nullptr) return 3;
  if (const int s = usableWaveFunction(*m, true); s != 0) return s;
  // The callback gets the coefficient array to use, while t->component is the orbital number,
  // counted from 1, that moKernel turns into an offset into that array.
  return orbitalOnObject(*m, *t, target, [&](const float* c) {
    moKernel(basisOf(*m), pointsOf(target), target.values.data(), t->component, c);
  });
}

int gridMOGradient(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target, GraphObject* second,
                   int component, int variant) {
  ensureTable();
  GraphMolecule* m = requestMolecule(run, request, term);
  if (m == nullptr) return 3;
  if (const int s = usableWaveFunction(*m, false); s != 0) return s;
  // The callback takes the object as a parameter because target and second may both need
  // evaluation; writing to target directly would miss the second one.
  return orbitalGradientOnObjects(
      *m, target, second, component, variant, [&](GraphObject& o, const float* c) {
        moGradientKernel(basisOf(*m), pointsOf(o), o.normalX.data(), o.normalY.data(), o.normalZ.data(),
                         component, c, o.values.data());
      });
}

// Evaluates the local ionization energy from a density matrix and one or two sets of orbitals. The
// matrix choice follows gridDensity: the term's own first, then "total".
int gridLocalIP(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target) {
  ensureTable();
  GraphMolecule* m = requestMolecule(run, request, term);
  const RequestTerm* t = requestTerm(request, term);
  if (m == nullptr || t == nullptr) return 3;
  if (m->basisCount <= 0) {
    common::jobPrintf(" Invalid archive for this surface\n");
    return 3;
  }
  if (const int s = usableWaveFunction(*m, true); s != 0) return s;
  if (ensureGridPoints(target, false) != 0) return 2;
  const DensityMatrix* d = t->densityMatrix != nullptr ? t->densityMatrix : findDensityMatrix(*m, "total");
  if (d == nullptr) return 3;
  // Two different fields are at work here: variant must be 1 for this evaluator to run at all,
  // while modelOrIndex is what the kernel receives as its weighting variant.
  if (t->variant != 1) return 3;
  SpinOrbitals spins[2];
  spins[0] = {m->alphaOrbitals.data(), m->alphaEnergies.data(), m->alphaCount, m->orbitalCount};
  // The count carries meaning: with one set the kernel doubles the alpha weights to stand for both
  // spins, with two it weights each set singly. An unrestricted molecule without beta orbitals is
  // therefore treated as one doubled set.
  int spinCount = 1;
  if (m->unrestricted && !m->betaOrbitals.empty()) {
    spins[1] = {m->betaOrbitals.data(), m->betaEnergies.data(), m->betaCount, m->orbitalCount};
    spinCount = 2;
  }
  localIPKernel(basisOf(*m), pointsOf(target), target.values.data(), d->values.data(), spins, spinCount,
                m->semiEmpiricalSet != -1, t->modelOrIndex);
  return 0;
}

namespace {

// Created on first use and kept with the molecule, so later surface calls find the earlier work.
// The cast is unchecked: atomCellGrid must never be given an object of another type.
ShapeCache& shapeCacheOf(GraphMolecule& m) {
  // The molecule's surface caches: atom grids per cell edge, marbles and their grid, kept together.
  if (!m.atomCellGrid) m.atomCellGrid = std::make_shared<ShapeCache>();
  return *static_cast<ShapeCache*>(m.atomCellGrid.get());
}

// Common path of both surface evaluators; probe selects the solvent-probe surface and the plain
// van der Waals surface otherwise. Points and values must exist before pointsOf and the value
// pointer are taken.
int shapeValues(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target, bool probe) {
  GraphMolecule* m = requestMolecule(run, request, term);
  if (m == nullptr) return 3;
  if (makeGridPoints(target, false) != 0) {
    if (probe) common::jobPrintf("!!Creating grid error?\n");
    return 2;
  }
  ensureValues(target);
  const chem::MoleculeViewF atoms = m->atoms.view();
  ShapeCache& cache = shapeCacheOf(*m);
  std::string message;
  const int status = probe ? probeSurfaceValues(atoms, cache, pointsOf(target), target.values.data(),
                                                run.settings.solventRadius, run.settings.isaFactor, &message)
                           : vdwSurfaceValues(atoms, cache, pointsOf(target), target.values.data(), &message);
  // Printed whatever the status, since a message may come with a success as well.
  if (!message.empty()) common::jobPrintf("%s", message.c_str());
  // Set only on success, so a failed run leaves the molecule's earlier marbles in place.
  if (status == 0 && probe) {
    m->marbles = cache.marbles;  // the probe positions, for anyone who draws them
  }
  return status;
}

}  // namespace

int vdwSurfaceGrid(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target) {
  return shapeValues(run, request, term, target, false);
}

int vdwSurfaceMarbles(GraphicsRun& run, GraphRequest& request, int term, GraphObject& target) {
  return shapeValues(run, request, term, target, true);
}

// Refines the surface's vertices and triangle indices in place, within the run's grid point limit.
// On a nonzero status it returns before the counts and the other arrays are adjusted.
int vdwSurfaceRefine(GraphicsRun& run, GraphRequest& request, int term, GraphObject& surface) {
  GraphMolecule* m = requestMolecule(run, request, term);
  if (m == nullptr) return 3;
  const GraphObject* grid = request.result;
  // The coarsest of the three spacings stands for the grid: steps of 0.2, 0.3 and 0.25 give 0.3.
  // Without a result grid the step is 0.
  const float step = grid ? std::max({grid->xStep, grid->yStep, grid->zStep}) : 0.0f;
  std::string message;
  const int status = refineVdwSurface(m->atoms.view(), request.value, step, surface.x, surface.y,
                                      surface.z, surface.indices, run.maxGridPoints, &message);
  if (!message.empty()) common::jobPrintf("%s", message.c_str());
  if (status != 0) return status;
  // The vertex count may have changed, so the counts follow the new coordinate array and the
  // normals and values are reset to zeros of the same length.
  const auto n = surface.x.size();
  surface.pointCount = surface.madeCount = static_cast<std::int32_t>(n);
  for (auto* v : {&surface.normalX, &surface.normalY, &surface.normalZ, &surface.values}) v->assign(n, 0.f);
  return 0;
}

// Fills the table up front; the evaluators still ensure it themselves, so calling one directly
// without registration also works.
void registerEvaluators(Engines& engines) {
  ensureTable();
  engines.gridDensity = gridDensity;
  engines.gridDensityGradient = gridDensityGradient;
  engines.gridMO = gridMO;
  engines.gridMOGradient = gridMOGradient;
  engines.gridLocalIP = gridLocalIP;
  engines.vdwSurfaceGrid = vdwSurfaceGrid;
  engines.vdwSurfaceMarbles = vdwSurfaceMarbles;
  engines.vdwSurfaceRefine = vdwSurfaceRefine;
}

}  // namespace qv::graphics::evaluate
