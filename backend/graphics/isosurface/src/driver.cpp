#include "qv/graphics/isosurface/driver.h"

#include <cstdint>
#include <new>
#include <string>

#include "qv/common/messages.h"
#include "qv/graphics/isosurface/choose.h"

namespace qv::graphics::isosurface {
namespace {

// A surface may hold as many vertices as a grid may hold points: 12 bytes of position and 4 of
// strip size per vertex at most.
MarchLimits limitsOf(const GraphicsRun& run) {
  MarchLimits limits;
  if (run.maxGridPoints < limits.maxBytes / 16u) limits.maxBytes = run.maxGridPoints * 16u;
  return limits;
}

// The grid of a request as the marching cubes read it; false when it is no usable grid.
bool viewOf(GraphObject* grid, GridView& view) {
  if (!grid || grid->nx < 1 || grid->ny < 1 || grid->nz < 1) return false;
  const std::int64_t n = std::int64_t(grid->nx) * grid->ny * grid->nz;
  if (std::int64_t(grid->values.size()) < n) return false;
  if (grid->x.empty() && makeGridPoints(*grid, false) != 0) return false;
  if (std::int64_t(grid->x.size()) < n) return false;
  view.nx = grid->nx, view.ny = grid->ny, view.nz = grid->nz;
  view.origin[0] = grid->xMin, view.origin[1] = grid->yMin, view.origin[2] = grid->zMin;
  view.step[0] = grid->xStep, view.step[1] = grid->yStep, view.step[2] = grid->zStep;
  view.x = grid->x.data(), view.y = grid->y.data(), view.z = grid->z.data();
  view.values = grid->values.data();
  return true;
}

int reportMemory(const std::string& message) {
  qv::common::jobPrintf("\n%s\n", message.empty() ? "Isosurface: out of memory" : message.c_str());
  return kOutOfMemory;
}

// A new object of the list holding the strips; 2 (and no object left behind) when memory runs out.
int buildSurface(GraphicsRun& run, StripSurface& strips, GraphObject*& surface) {
  surface = nullptr;
  GraphObject* object = nullptr;
  try {
    object = run.objects.create();
    const auto n = static_cast<std::size_t>(strips.vertexCount());
    object->form = kPointSet;
    object->valueType = kFloatValues;
    object->pointCount = object->madeCount = static_cast<std::int32_t>(n);
    object->x = std::move(strips.x);
    object->y = std::move(strips.y);
    object->z = std::move(strips.z);
    object->normalX.assign(n, 0.f);
    object->normalY.assign(n, 0.f);
    object->normalZ.assign(n, 0.f);
    object->values.assign(n, 0.f);
    object->indices = std::move(strips.meshSizes);
  } catch (const std::bad_alloc&) {
    if (object) run.objects.remove(object);
    return reportMemory("Isosurface: no memory for the surface object");
  }
  surface = object;
  return kOk;
}

}  // namespace

int isoSurface(GraphicsRun& run, GraphRequest& request, GraphObject*& surface) {
  surface = nullptr;
  GridView view;
  if (!viewOf(request.result, view)) return kNoSurface;
  StripSurface strips;
  std::string message;
  // What the surface encloses, as its written normals say: van der Waals and probe functions are
  // distances, the molecule below the iso value; other properties enclose the values of larger
  // magnitude than the iso value (below a negative one, a potential's lobes).
  const bool distance = !request.terms.empty() && request.terms[0].propertyCode == kPropVdw;
  const Enclosed side = distance || request.value < 0 ? Enclosed::Lower : Enclosed::Higher;
  const int status = singleSurfaceStrips(view, request.value, run.settings.newMarchingCubes == 1, strips,
                                         limitsOf(run), message, side);
  if (status == kOutOfMemory) return reportMemory(message);
  if (status) return status;
  return buildSurface(run, strips, surface);
}

int isoSurfacePair(GraphicsRun& run, GraphRequest& request, GraphObject*& plus, GraphObject*& minus) {
  plus = minus = nullptr;
  GridView view;
  if (!viewOf(request.result, view)) return kNoSurface;
  StripSurface up, down;
  std::string message;
  const int status = pairSurfaceStrips(view, request.value, up, down, limitsOf(run), message);
  if (status == kOutOfMemory) return reportMemory(message);
  if (status) return status;
  if (up.meshCount() > 0)
    if (int s = buildSurface(run, up, plus)) return s;
  if (down.meshCount() > 0) {
    if (int s = buildSurface(run, down, minus)) {
      if (plus) run.objects.remove(plus);
      plus = nullptr;
      return s;
    }
  }
  return kOk;
}

void installIsosurfaces(Engines& engines) {
  engines.isoSurface = [](GraphicsRun& run, GraphRequest& request, GraphObject*& surface) {
    return isoSurface(run, request, surface);
  };
  engines.isoSurfacePair = [](GraphicsRun& run, GraphRequest& request, GraphObject*& one, GraphObject*& two) {
    return isoSurfacePair(run, request, one, two);
  };
}

}  // namespace qv::graphics::isosurface
