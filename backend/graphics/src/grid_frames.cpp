/*
 * Prepares graphics objects for orbital calculations and runs the caller's kernel on them. Both
 * orbital functions make the points and arrays first, then look up the coefficients, then call the
 * kernel, which therefore gets a non-null pointer. They return 0, or 2 when the points cannot be
 * made and 3 when the orbital is not stored.
 */
#include "qv/graphics/grid_frames.h"

#include <cstddef>
#include <vector>

#include "qv/common/messages.h"

namespace qv::graphics {

namespace {

const float* storedOrbital(const GraphMolecule& m, int orbital, int variant) {
  const float* c = orbitalCoefficients(m, orbital, variant);
  if (c == nullptr) common::jobPrintf(" Orbital %d is not stored in the archive\n", orbital);
  return c;
}

}  // namespace

GraphMolecule* requestMolecule(GraphicsRun& run, GraphRequest& request, int term) {
  if (term >= 0 && term < request.termCount() && request.terms[term].molecule != nullptr)
    return request.terms[term].molecule;
  return run.firstMolecule();
}

const RequestTerm* requestTerm(GraphRequest& request, int term) {
  return term >= 0 && term < request.termCount() ? &request.terms[term] : nullptr;
}

// Existing normals and values are kept; only missing ones are added, as zeros.
int ensureGridPoints(GraphObject& o, bool withVectors) {
  if (makeGridPoints(o, withVectors) != 0) return 2;
  if (withVectors && !o.hasNormals()) {
    o.normalX.assign(o.pointCount, 0.0f);
    o.normalY.assign(o.pointCount, 0.0f);
    o.normalZ.assign(o.pointCount, 0.0f);
  }
  if (o.values.size() < static_cast<std::size_t>(o.pointCount)) o.values.resize(o.pointCount, 0.0f);
  return 0;
}

// Orbitals count from 1. The pointer is the start of the whole set, not of this orbital's row, so
// the kernel has to find the row itself. Orbital 5 with 20 basis functions needs at least 100
// stored numbers.
const float* orbitalCoefficients(const GraphMolecule& m, int orbital, int variant) {
  const std::vector<float>& c = variant == 1 || m.betaOrbitals.empty() ? m.alphaOrbitals : m.betaOrbitals;
  if (orbital < 1 || orbital > m.orbitalCount) return nullptr;
  if (c.size() < static_cast<std::size_t>(orbital) * m.basisCount) return nullptr;
  return c.data();
}

int orbitalOnObject(const GraphMolecule& m, const RequestTerm& t, GraphObject& target,
                    const std::function<void(const float* coefficients)>& kernel) {
  if (ensureGridPoints(target, false) != 0) return 2;
  const float* c = storedOrbital(m, t.component, t.variant);
  if (c == nullptr) return 3;
  kernel(c);
  // Here the orbital's square is wanted: -0.2 becomes 0.04.
  if (t.modelOrIndex == 1)
    for (std::int32_t i = 0; i < target.pointCount; ++i) target.values[i] *= target.values[i];
  return 0;
}

int orbitalGradientOnObjects(const GraphMolecule& m, GraphObject& target, GraphObject* second, int component,
                             int variant,
                             const std::function<void(GraphObject& o, const float* coefficients)>& kernel) {
  if (ensureGridPoints(target, true) != 0) return 2;
  // Both objects are prepared before the kernel runs, so a failure on the second leaves neither
  // calculated.
  if (second != nullptr && ensureGridPoints(*second, true) != 0) return 2;
  const float* c = storedOrbital(m, component, variant);
  if (c == nullptr) return 3;
  for (GraphObject* o : {&target, second})
    if (o != nullptr) kernel(*o, c);
  return 0;
}

}  // namespace qv::graphics
