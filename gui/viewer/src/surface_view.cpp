#include "qv/viewer/surface_view.h"

#include <cmath>

namespace qv::viewer {

void showSurfaces(ViewedMolecule* mv, surfaces::SurfaceSet& set) {
  if (!mv) return;
  mv->surfaces.clear();
  // The property colour tables are filled on first use.
  if (pLUT[0].rgba[3] == 0 && pLUT[255].rgba[3] == 0) loadPropertyLUT();
  double c[3] = {0, 0, 0};
  if (mv->molecule && mv->molecule->mainStructure)
    for (int k = 0; k < 3; ++k) c[k] = mv->molecule->mainStructure->sphereCenter[k];
  for (int k = 0; k < 3; ++k) set.centre[k] = c[k];
  for (auto& e : set.entities) {
    surfaces::Surface* s = e->firstSurface();
    if (e->displayState != 1 || !s || !s->hasMesh()) continue;
    if (e->kind != surfaces::kIsovalueSurface && e->kind != surfaces::kAdjustableSurface) continue;
    auto vs = std::make_unique<ViewerSurface>();
    vs->record = s;
    vs->kind = e->kind;
    auto borrow = [](ViewerStrips& strips, const surfaces::Mesh& m) {
      strips.borrowedLengths = std::span<const int>(m.stripLengths.data(), m.stripLengths.size());
      strips.borrowedVertices = std::span<const float>(reinterpret_cast<const float*>(m.vertices.data()), m.vertices.size() * 6);
    };
    borrow(vs->first, s->mesh[0]);
    vs->hasSecond = !s->mesh[1].empty();
    if (vs->hasSecond) borrow(vs->second, s->mesh[1]);
    vs->coloured = e->mapState == 1 && !s->colourIndex.empty() && !vs->hasSecond;
    vs->borrowedColours = std::span<const int>(s->colourIndex.data(), s->colourIndex.size());
    vs->displayMode = e->displayMode == surfaces::kModeSeeThrough ? (kSeeThrough | kSurfaceSolid)
                      : (e->displayMode & 3) ? e->displayMode
                                             : kSurfaceSolid;
    // Radius about the structure's centre, for the enclosing sphere.
    surfaces::computeBounds(*s, c);
    vs->radius = s->radius;
    // Lit by the vertex normals alone: the back end's strips do not all wind the same way round,
    // and two-sided lighting would darken the triangles that face inward.
    vs->twoSided = 0;
    mv->surfaces.push_back(std::move(vs));
  }
  encompassingSphere(mv);
}

}  // namespace qv::viewer
