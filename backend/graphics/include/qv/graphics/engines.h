// Hooks of the numeric engines that plug into the graphics back end. The program's main fills
// them; an empty hook makes its requests fail with "... not available in this installation"
// (status 7; 8 for surfaces). Every hook returns 0 on success or a status, and prints its own
// message first. Objects hold bohr; values add into the target's arrays, which the caller cleared.
#pragma once

#include <functional>

namespace qv::graphics {

struct GraphicsRun;
struct GraphRequest;
struct GraphObject;
struct GraphMolecule;
struct DensityMatrix;

struct Engines {
  // Evaluation on the points of `target` (a grid, whose points the hook makes with makeGridPoints
  // when it has none, or a point set) for operand `term` of the request.
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& target, bool fdensity)> gridDensity;
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& target, const DensityMatrix* density)>
      gridDensityGradient;
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& target)> gridMO;
  // second: the other lobe of a surface pair, or null.
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& target, GraphObject* second,
                    int component, int variant)>
      gridMOGradient;
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& target)> gridLocalIP;
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& target)> vdwSurfaceGrid;
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& target)> vdwSurfaceMarbles;
  // The surface of a van der Waals grid made exact on its spheres (vertices and strips replaced,
  // normals and values zeroed).
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& surface)> vdwSurfaceRefine;

  // Potentials, kcal/mol.
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& target)> gridElpot;
  std::function<int(GraphicsRun&, GraphRequest&, int term, GraphObject& target, const DensityMatrix* density,
                    int variant)>
      gridElpotGradient;

  // Isosurfaces of request.result at request.value (pair: +value and -value); new objects are made
  // in run.objects (form 2, valueType 2, normals and values zeroed, mesh as strips).
  std::function<int(GraphicsRun&, GraphRequest&, GraphObject*& surface)> isoSurface;
  std::function<int(GraphicsRun&, GraphRequest&, GraphObject*& one, GraphObject*& two)> isoSurfacePair;

  // Numerical-basis set-up, once per run before the first evaluation.
  std::function<void(GraphicsRun&, GraphMolecule&)> numericalSetup;
};

}  // namespace qv::graphics
