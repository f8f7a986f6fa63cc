// What the grid evaluators (Gaussian and numerical basis) do around their kernels: the molecule
// and term a request names, an object's points (and normals), an orbital's coefficients, and the
// orbital value and orbital gradient requests up to the kernel call.
#pragma once

#include <functional>

#include "qv/graphics/molecule.h"
#include "qv/graphics/objects.h"
#include "qv/graphics/request.h"
#include "qv/graphics/run.h"

namespace qv::graphics {

// The molecule of a request's term, else the run's first.
GraphMolecule* requestMolecule(GraphicsRun& run, GraphRequest& request, int term);
const RequestTerm* requestTerm(GraphRequest& request, int term);
// The object's points, its normals when asked (zero when it has none) and room for its values;
// 0, or 2 when the points cannot be made.
int ensureGridPoints(GraphObject& o, bool withVectors);
// The coefficients of an orbital (from 1) of a spin, or null when they are not stored.
const float* orbitalCoefficients(const GraphMolecule& m, int orbital, int variant);

// The orbital of the term on the target's points (squared for its density): the kernel writes the
// values from the coefficients. 0, or the request's status.
int orbitalOnObject(const GraphMolecule& m, const RequestTerm& t, GraphObject& target,
                    const std::function<void(const float* coefficients)>& kernel);
// The orbital's gradient on the target's points and on the second object's, if any: the kernel
// writes an object's values and normals from the coefficients. 0, or the request's status.
int orbitalGradientOnObjects(const GraphMolecule& m, GraphObject& target, GraphObject* second, int component,
                             int variant,
                             const std::function<void(GraphObject& o, const float* coefficients)>& kernel);

}  // namespace qv::graphics
