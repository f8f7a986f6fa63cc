/*
 * Turns a molecule's surface and slice entities into the records the viewer draws, and turns mouse
 * positions back into rays in their coordinates. showSurfaces rebuilds both lists from the set;
 * surfaces borrow the set's mesh memory, while slices copy their arrays. The ray functions rebuild
 * the placement used for drawing, and evaluateSliceClick follows such a ray to a value on a slice
 * and leaves the point in the view for the next draw. Because meshes are borrowed, showSurfaces
 * must run again before drawing whenever the set's meshes are replaced or freed.
 */
#include "qv/viewer/surface_view.h"

#include <cmath>

#include "qv/surfaces/requests.h"
#include "qv/surfaces/slices.h"

namespace qv::viewer {

namespace {
// Gives the viewer its own copies. Of these, the moved callback later refreshes just the values
// and colour indices, because moving a slice changes its matrix and not its grid layout.
void copySliceArrays(ViewerSlice& vs, const surfaces::SliceGrid& g) {
  vs.grid.assign(g.points.begin(), g.points.end());
  vs.values.assign(g.values.begin(), g.values.end());
  vs.normals.assign(g.normals.begin(), g.normals.end());
  vs.colourIndex.assign(g.colourIndex.begin(), g.colourIndex.end());
  vs.frameVertices.assign(g.frameVertices.begin(), g.frameVertices.end());
  vs.frameNormals.assign(g.frameNormals.begin(), g.frameNormals.end());
  vs.frameStrips.assign(g.frameStrips.begin(), g.frameStrips.end());
}
std::string propertyUnitOf(const surfaces::Entity& e) {
  return surfaces::propertyUnit(surfaces::descriptionValue(e.description, "PROP=").value_or(""));
}
}  // namespace

// Both lists are emptied and filled anew, so pointers to earlier ViewerSurface or ViewerSlice
// records are dead after the call. A null view returns before the set is touched.
void showSurfaces(ViewedMolecule* mv, surfaces::SurfaceSet& set) {
  if (!mv) return;
  mv->surfaces.clear();
  // The property colour tables are filled on first use.
  if (mv->owner && mv->owner->propertyLUT.empty()) loadPropertyLUT(mv->owner);
  double c[3] = {0, 0, 0};
  if (mv->molecule && mv->molecule->mainStructure)
    for (int k = 0; k < 3; ++k) c[k] = mv->molecule->mainStructure->sphereCenter[k];
  // The set is given the same centre that the surface radii below are measured about; without a
  // main structure it is the origin.
  for (int k = 0; k < 3; ++k) set.centre[k] = c[k];
  for (auto& e : set.entities) {
    surfaces::Surface* s = e->firstSurface();
    if (e->displayState != 1 || !s || !s->hasMesh()) continue;
    if (e->kind != surfaces::kIsovalueSurface && e->kind != surfaces::kAdjustableSurface) continue;
    auto vs = std::make_unique<ViewerSurface>();
    vs->record = s;
    vs->handle = s->handle;
    vs->kind = e->kind;
    // Makes spans over the mesh's own vectors, which must neither move nor shrink while the view
    // draws them. A vertex is read as six packed floats, so 100 vertices give a span of 600.
    // firstSame is taken only if it has one entry per vertex; otherwise borrowedSame stays empty.
    auto borrow = [](ViewerStrips& strips, const surfaces::Mesh& m) {
      strips.borrowedLengths = std::span<const int>(m.stripLengths.data(), m.stripLengths.size());
      strips.borrowedVertices = std::span<const float>(reinterpret_cast<const float*>(m.vertices.data()), m.vertices.size() * 6);
      if (m.firstSame.size() == m.vertices.size())
        strips.borrowedSame = std::span<const int>(m.firstSame.data(), m.firstSame.size());
    };
    borrow(vs->first, s->mesh[0]);
    vs->hasSecond = !s->mesh[1].empty();
    if (vs->hasSecond) borrow(vs->second, s->mesh[1]);
    // Map colouring needs a single mesh: a surface with a second one is not coloured, and so gets
    // no legend either.
    vs->coloured = e->mapState == 1 && !s->colourIndex.empty() && !vs->hasSecond;
    vs->borrowedColours = std::span<const int>(s->colourIndex.data(), s->colourIndex.size());
    // The map's legend at the right of the view, with the range the vertices are coloured over.
    vs->legend = ViewerLegend{vs->coloured && s->legendShown ? 1 : 0, kSurfaceLegendX, 0, kSurfaceLegendSize,
                              propertyUnitOf(*e)};
    vs->low = s->rangeLow, vs->high = s->rangeHigh;
    // See-through is translated into the viewer's flags. Other modes pass unchanged if either of
    // the two low bits is set, and fall back to solid if not.
    vs->displayMode = e->displayMode == surfaces::kModeSeeThrough ? (kSeeThrough | kSurfaceSolid)
                      : (e->displayMode & 3) ? e->displayMode
                                             : kSurfaceSolid;
    // Radius about the structure's centre, for the enclosing sphere.
    surfaces::boundsAbout(*s, c);
    vs->radius = s->radius;
    // Lit by the vertex normals alone: the back end's strips do not all wind the same way round,
    // and two-sided lighting would darken the triangles that face inward.
    vs->twoSided = 0;
    mv->surfaces.push_back(std::move(vs));
  }
  mv->slices.clear();
  const double radius = mv->molecule && mv->molecule->mainStructure ? mv->molecule->mainStructure->sphereRadius : 0;
  for (auto& e : set.entities) {
    // A slice entity is drawn through its first host; one without hosts, or whose first host has
    // no slice, is skipped.
    if (e->kind != surfaces::kSlice || e->displayState != 1 || e->hosts.empty() || !e->hosts[0].slice) continue;
    surfaces::Slice* sl = e->hosts[0].slice;
    const surfaces::SliceGrid& g = sl->grid;
    // A slice whose arrays are missing is not drawn.
    if (!g.complete()) continue;
    auto vs = std::make_unique<ViewerSlice>();
    vs->record = sl;
    vs->handle = sl->handle;
    vs->displayMode = e->displayMode;
    vs->nx = g.columns, vs->ny = g.rows, vs->nz = g.layers;
    vs->shape = g.shape;
    vs->spacing = g.layerSpacing;
    vs->low = g.rangeLow, vs->high = g.rangeHigh;
    vs->contours = g.contourLevels;
    // A shared placement may have moved with another molecule's slice since this one was sampled.
    surfaces::resampleSlice(*sl);
    const float* place = g.placement->matrix;
    // The whole placement goes into rotation, and sliceTransform uses nothing else of the slice's
    // state. trans repeats the offset from elements 12 to 14.
    std::copy(place, place + 16, vs->state.rotation);
    for (int k = 0; k < 3; ++k) vs->state.trans[k] = place[12 + k];
    // The room the clipping planes leave: the radius the slice was shown for (the list's largest
    // molecule when it is shared), else this molecule's.
    vs->state.scale = g.placement->size > 0 ? g.placement->size : float(radius);
    vs->legend = ViewerLegend{g.legend.shown, g.legend.x, g.legend.y, g.legend.size, propertyUnitOf(*e)};
    // g refers to the live grid, so this must follow resampleSlice, or the copied values would
    // belong to the old placement.
    copySliceArrays(*vs, g);
    // Writes the viewer's matrix back to the placement, samples again and fetches the new values
    // and colours. The lambda captures nothing and reaches the slice through record, so the slice
    // must outlive this view record.
    vs->moved = [](ViewerSlice* moved) {
      auto* record = static_cast<surfaces::Slice*>(moved->record);
      if (!record) return;
      std::copy(moved->state.rotation, moved->state.rotation + 16, record->grid.placement->matrix);
      surfaces::resampleSlice(*record);
      moved->values.assign(record->grid.values.begin(), record->grid.values.end());
      moved->colourIndex.assign(record->grid.colourIndex.begin(), record->grid.colourIndex.end());
    };
    mv->slices.push_back(std::move(vs));
  }
  // Runs last so that the new surfaces and slices are in place when the sphere is worked out.
  encompassingSphere(mv);
}

namespace {
bool orthographicMatrix(const ViewerGLX* v, double out[16]) {
  const double w = v->orthoRight - v->orthoLeft, h = v->orthoTop - v->orthoBottom, d = v->zFar - v->zNear;
  if (w == 0 || h == 0 || d == 0) return false;
  std::fill(out, out + 16, 0.0);
  out[0] = 2 / w, out[5] = 2 / h, out[10] = -2 / d;
  out[12] = -(v->orthoRight + v->orthoLeft) / w, out[13] = -(v->orthoTop + v->orthoBottom) / h;
  out[14] = -(v->zFar + v->zNear) / d, out[15] = 1;
  return true;
}
}  // namespace

// The ray comes back in the slice's own coordinates, the ones its grid is sampled in.
bool sliceRay(const ViewerGLX* v, const ViewedMolecule* mv, const ViewerSlice* slice, double x, double y,
              float nearPoint[3], float farPoint[3]) {
  if (!v || !mv || !slice) return false;
  float m[16];
  sliceTransform(v, slice, mv, m);
  return windowRay(v, m, x, y, nearPoint, farPoint);
}

bool moleculeRay(const ViewerGLX* v, const ViewedMolecule* mv, double x, double y, float nearPoint[3],
                 float farPoint[3]) {
  if (!v || !mv) return false;
  float m[16];
  moleculeTransform(v, mv, m);
  return windowRay(v, m, x, y, nearPoint, farPoint);
}

// Undoes m and the projection for one window position at the near and far depths, giving a ray in
// the coordinates m maps from. On failure the two output points are left untouched.
bool windowRay(const ViewerGLX* v, const float m[16], double x, double y, float nearPoint[3],
               float farPoint[3]) {
  if (!v || v->width < 1 || v->height < 1) return false;
  double model[16], projection[16];
  for (int i = 0; i < 16; ++i) model[i] = m[i];
  // The projection is worked out from the view's fields, not read from GL, where OGLDrawAnts may
  // have left its own.
  if (v->orthographic) {
    if (!orthographicMatrix(v, projection)) return false;
  } else {
    perspectiveMatrix(v->fieldOfViewY, 1.0 / v->aspect, v->zNear, v->zFar, projection);
  }
  const int viewport[4] = {0, 0, v->width, v->height};
  // Window rows count from the bottom.
  const double nearWin[3] = {x, double(v->height) - y - 1, 0}, farWin[3] = {x, double(v->height) - y - 1, 1};
  double n[3], f[3];
  if (!unprojectPoint(nearWin, model, projection, viewport, n) || !unprojectPoint(farWin, model, projection, viewport, f))
    return false;
  for (int k = 0; k < 3; ++k) nearPoint[k] = float(n[k]), farPoint[k] = float(f[k]);
  return true;
}

bool evaluateSliceClick(ViewerGLX* v, const PickResult& pick, double x, double y,
                        const surfaces::SurfaceSet& set, SliceEvaluation& out) {
  if (pick.status != 5 || pick.kind != kPickSlice || !pick.molecule || pick.detail < 0) return false;
  const ViewerSlice* vs = pickedSlice(pick.molecule, pick.object);
  const auto* record = vs ? static_cast<const surfaces::Slice*>(vs->record) : nullptr;
  // Finding the owner also confirms that the picked record belongs to this set before its grid is
  // used.
  surfaces::Entity* e = record ? surfaces::sliceOwner(set, record) : nullptr;
  if (!e) return false;
  float nearPoint[3], farPoint[3];
  if (!sliceRay(v, pick.molecule, vs, x, y, nearPoint, farPoint)) return false;
  // Collected in a local first, so a miss changes neither out nor the view's evaluation point.
  SliceEvaluation r;
  r.entity = e;
  if (!surfaces::evaluatePickedSlice(record->grid, pick.detail, nearPoint, farPoint, r.point, r.normalPoint, r.value))
    return false;
  out = r;
  // OGLDrawMolecule tests this flag, along with the palette's visibility, before drawing the
  // pointer. No redraw is requested here.
  v->evalPoint.have = 1;
  std::copy(r.point, r.point + 3, v->evalPoint.point);
  std::copy(r.normalPoint, r.normalPoint + 3, v->evalPoint.normalPoint);
  return true;
}

}  // namespace qv::viewer
