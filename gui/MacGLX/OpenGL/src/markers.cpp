// Constraint markers (the NOE spring among them), frozen-atom marks, peptide ribbons, surfaces
// and slices with their contours.
#include <algorithm>
#include <cmath>

#include "qv/viewer/glx.h"

namespace qv::inline viewer {

namespace {
// Turns constraints, frozen atoms, peptide chains, surfaces and slices into immediate-mode GL
// calls, some through the view's glProcs table and some straight on v->gl. The drawing entry
// points set the lighting they need before they emit vertices, while the surface and slice pick
// functions emit bare geometry between names. Constraint and surface picks push three names, a
// kind, an object from pickName and a part; the slice pick pushes a single one. Pushes and pops
// must stay balanced, or later hits would be read at the wrong depth. Surface vertices are six
// floats, position then normal, cut into strips by a list of lengths.
void colour(_glx* v, const unsigned char c[3]) { v->glProcs.C3ub(v, c[0], c[1], c[2]); }
// A null atom is passed over, so its neighbours are joined directly instead of the line breaking
// there.
void lineThrough(_glx* v, _Center* const* atoms, int n) {
  v->glProcs.Begin(v, GL_LINE_STRIP);
  for (int i = 0; i < n; ++i)
    if (atoms[i]) v->glProcs.V3d(v, atoms[i]->x, atoms[i]->y, atoms[i]->z);
  v->glProcs.End(v);
}
void constraintLines(_glx* v, _Constraint* c, const unsigned char col[3], int n) {
  GLXLights(v, 0);
  colour(v, col);
  v->glProcs.LineWidth(v, float(2 * v->lineScale));
  v->gl->Enable(GL_LINE_STIPPLE);
  // Each bit of 0x8888 covers two pixels, which gives 6 off and 2 on, repeating every 8.
  v->gl->LineStipple(2, 0x8888);
  lineThrough(v, c->constraintAtoms, n);
  // The solid pattern is put back as well, so later code that enables stippling without a pattern
  // of its own gets unbroken lines.
  v->gl->LineStipple(1, 0xFFFF);
  v->gl->Disable(GL_LINE_STIPPLE);
}
}  // namespace

// Returns x, y, z triples running from a to b, or nothing when the two points coincide and there
// is no direction to coil about.
std::vector<float> noeSpringPoints(const double a[3], const double b[3]) {
  // A coil of radius 0.15 about the line, one vertex every 45 degrees, 2.5 turns a unit length.
  std::vector<float> out;
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len <= 0) return out;
  const double u[3] = {d[0] / len, d[1] / len, d[2] / len};
  // p is the z axis crossed with u, hence perpendicular to the line. It vanishes for a line along
  // z, where the x axis takes its place.
  double p[3] = {-u[1], u[0], 0};
  if (std::fabs(p[0]) + std::fabs(p[1]) < 1e-9) p[0] = 1, p[1] = 0, p[2] = 0;
  const double pl = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  for (double& x : p) x /= pl;
  // q is u cross p, so p and q are unit vectors spanning the plane in which the coil turns.
  const double q[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2], u[0] * p[1] - u[1] * p[0]};
  // Whole turns of 8 steps, at least one: length 2 gives 5 turns, 40 steps and 41 points.
  const int steps = std::max(8, int(std::lround(len * 2.5)) * 8);
  for (int i = 0; i <= steps; ++i) {
    // The radius drops to 0 at both ends so that the spring starts and finishes exactly on the
    // atoms.
    const double t = double(i) / steps, ang = i * M_PI / 4, r = (i == 0 || i == steps) ? 0 : 0.15;
    for (int k = 0; k < 3; ++k) out.push_back(float(a[k] + t * d[k] + r * (std::cos(ang) * p[k] + std::sin(ang) * q[k])));
  }
  return out;
}

void OGLDrawDistanceConstraint(_glx* v, _Constraint* c, const unsigned char col[3]) { constraintLines(v, c, col, 2); }
void OGLDrawAngleConstraint(_glx* v, _Constraint* c, const unsigned char col[3]) { constraintLines(v, c, col, 3); }
void OGLDrawDihedralConstraint(_glx* v, _Constraint* c, const unsigned char col[3]) { constraintLines(v, c, col, 4); }

// Needs both atoms, unlike the stippled lines, which skip a missing one. Coincident atoms give no
// points and so an empty strip.
void OGLDrawNOE1Constraint(_glx* v, _Constraint* c, const unsigned char col[3]) {
  _Center* a = c->constraintAtoms[0];
  _Center* b = c->constraintAtoms[1];
  if (!a || !b) return;
  GLXLights(v, 0);
  colour(v, col);
  v->glProcs.LineWidth(v, float(2 * v->lineScale));
  const double pa[3] = {a->x, a->y, a->z}, pb[3] = {b->x, b->y, b->z};
  const auto pts = noeSpringPoints(pa, pb);
  v->glProcs.Begin(v, GL_LINE_STRIP);
  for (size_t i = 0; i + 2 < pts.size(); i += 3) v->glProcs.V3fv(v, &pts[i]);
  v->glProcs.End(v);
}

// The low byte of constraintKind holds the shape and the NOE mark is tested on the whole value. An
// NOE constraint is therefore picked under the distance name but drawn as a spring, and angle and
// dihedral take precedence over the mark.
void OGLPickConstraint(_glx* v, _Constraint* c, const unsigned char col[3]) {
  const int kind = c->constraintKind & 0xFF;
  const int name = kind == kConstraintAngle ? kPickAngle : kind == kConstraintDihedral ? kPickDihedral : kPickDistance;
  v->glProcs.PushName(v, unsigned(name));
  v->glProcs.PushName(v, pickName(v, name, c));
  // The third name is a plain 0, which keeps the record as deep as a surface pick, where this
  // place holds the triangle index.
  v->glProcs.PushName(v, 0);
  if (kind == kConstraintAngle) OGLDrawAngleConstraint(v, c, col);
  else if (kind == kConstraintDihedral) OGLDrawDihedralConstraint(v, c, col);
  else if (c->constraintKind & kConstraintNoe) OGLDrawNOE1Constraint(v, c, col);
  else OGLDrawDistanceConstraint(v, c, col);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}

void OGLDrawFrozens(_glx* v, _Molecule* m) {
  GLXLights(v, 0);
  v->glProcs.C3ub(v, 0, 200, 255);
  _Structure* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->flags & kCenterFrozen) star(v, float(s->centers[i]->x), float(s->centers[i]->y), float(s->centers[i]->z));
}

void OGLDrawPeptideRibbons(_glx* v, _MoleculeView* mv) {
  _Molecule* m = mv->molecule;
  if (!m || m->peptideCount < 2) return;
  GLXLights(v, 1);
  // Either face of the band may turn towards the viewer, so both are lit until the strip is
  // finished.
  twoSideLights(v);
  v->gl->CallList(v->ribbonMaterial);
  // A flat band through the alpha carbons, wide in helices and sheets, narrow in coils.
  v->gl->Begin(GL_QUAD_STRIP);
  for (int i = 0; i < m->peptideCount; ++i) {
    const _pepRec* p = m->peptides[i];
    // A peptide without these atoms adds no vertices, and the band runs straight on from the
    // previous one to the next.
    if (!p->atomCA || !p->atomO || !p->atomC) continue;
    const int ss = p->residue ? p->residue->secondaryStructure : 0;
    const float w = (ss == 1 || ss == 2) ? kRibbonWideWidth : kRibbonCoilWidth;
    // The band lies across the chain along the C to O direction. Scaled to half of w and laid off
    // on both sides of the alpha carbon, it makes the band w wide.
    double dir[3] = {p->atomO->x - p->atomC->x, p->atomO->y - p->atomC->y, p->atomO->z - p->atomC->z};
    const double l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (l == 0) continue;
    for (double& d : dir) d *= 0.5 * w / l;
    v->gl->Vertex3f(float(p->atomCA->x - dir[0]), float(p->atomCA->y - dir[1]), float(p->atomCA->z - dir[2]));
    v->gl->Vertex3f(float(p->atomCA->x + dir[0]), float(p->atomCA->y + dir[1]), float(p->atomCA->z + dir[2]));
  }
  v->gl->End();
  oneSideLights(v);
}

namespace {
// Calls f with a number and a pointer to three consecutive vertices. The number is that of the
// triangle's first vertex over all strips, so lengths 4 and 3 give 0, 1 and then 4, with gaps
// where strips end.
template <class F>
void forEachTriangle(const ViewerStrips& s, F f) {
  size_t base = 0;
  for (int len : s.lengths) {
    for (int k = 0; k + 2 < len; ++k) f(int(base) + k, &s.vertices[(base + size_t(k)) * 6]);
    base += size_t(len);
  }
}
// Has a Begin and End of its own because GL does not allow a name to be loaded between them, and
// picking loads one per triangle.
void triangle(_glx* v, const float* p) {
  v->gl->Begin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 3; ++i) {
    v->gl->Normal3f(p[i * 6 + 3], p[i * 6 + 4], p[i * 6 + 5]);
    v->gl->Vertex3f(p[i * 6], p[i * 6 + 1], p[i * 6 + 2]);
  }
  v->gl->End();
}
void strips(_glx* v, const ViewerStrips& s) {
  size_t base = 0;
  for (int len : s.lengths) {
    v->gl->Begin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < len; ++k) {
      const float* p = &s.vertices[(base + size_t(k)) * 6];
      v->gl->Normal3f(p[3], p[4], p[5]);
      v->gl->Vertex3f(p[0], p[1], p[2]);
    }
    v->gl->End();
    base += size_t(len);
  }
}
}  // namespace

void OGLdrsurface(_glx* v, _MoleculeView* mv) {
  GLXLights(v, 1);
  twoSideLights(v);
  for (auto& s : mv->surfaces) {
    if (!s->shown) continue;
    v->gl->CallList(v->surfaceMaterial);
    strips(v, s->first);
    if (s->hasSecond) strips(v, s->second);
  }
  oneSideLights(v);
}

void OGLPickSurface(_glx* v, _MoleculeView* mv) {
  for (auto& s : mv->surfaces) {
    if (!s->shown) continue;
    // A surface with two parts is picked under separate kinds, so a hit tells which part was
    // struck.
    const int kind = s->hasSecond ? kPickSurfaceFirst : kPickSurface;
    v->glProcs.PushName(v, unsigned(kind));
    v->glProcs.PushName(v, pickName(v, kind, s.get()));
    // LoadName replaces the top of the name stack, so a placeholder has to be pushed before the
    // first triangle.
    v->glProcs.PushName(v, 0);
    forEachTriangle(s->first, [&](int index, const float* p) {
      v->glProcs.LoadName(v, unsigned(index));
      triangle(v, p);
    });
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
    if (!s->hasSecond) continue;
    v->glProcs.PushName(v, kPickSurfaceSecond);
    v->glProcs.PushName(v, pickName(v, kPickSurfaceSecond, s.get()));
    v->glProcs.PushName(v, 0);
    forEachTriangle(s->second, [&](int index, const float* p) {
      v->glProcs.LoadName(v, unsigned(index));
      triangle(v, p);
    });
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
  }
}

// Returns line segments as six floats each, found cell by cell from the points where the level
// crosses the cell's edges.
std::vector<float> sliceContourSegments(const ViewerSlice& s, float level) {
  std::vector<float> out;
  auto at = [&](int r, int c) { return size_t(r) * size_t(s.nx) + size_t(c); };
  for (int r = 0; r + 1 < s.ny; ++r)
    for (int c = 0; c + 1 < s.nx; ++c) {
      // The corners go round the cell, so that k and k + 1 always share an edge.
      const size_t idx[4] = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
      float val[4];
      bool bad = false;
      for (int k = 0; k < 4; ++k) {
        val[k] = s.values[idx[k]];
        if (std::isnan(val[k])) bad = true;
      }
      if (bad) continue;  // an undefined corner leaves the cell empty
      std::vector<float> pts;
      for (int k = 0; k < 4; ++k) {
        const int k1 = (k + 1) % 4;
        const float a = val[k] - level, b = val[k1] - level;
        // A corner exactly on the level counts as not below it. The signs differ past this test,
        // so a - b cannot be 0.
        if ((a < 0) == (b < 0)) continue;
        // Linear interpolation along the edge: values 2 and 6 at level 3 give a = -1, b = 3 and t
        // = 0.25.
        const float t = a / (a - b);
        for (int d = 0; d < 3; ++d) pts.push_back(s.grid[idx[k] * 3 + size_t(d)] + t * (s.grid[idx[k1] * 3 + size_t(d)] - s.grid[idx[k] * 3 + size_t(d)]));
      }
      // Going round a cell gives 0, 2 or 4 crossings. Four make two segments, paired in edge
      // order.
      if (pts.size() >= 6) out.insert(out.end(), pts.begin(), pts.begin() + 6);
      if (pts.size() >= 12) out.insert(out.end(), pts.begin() + 6, pts.begin() + 12);
    }
  return out;
}

void OGLDrawSlice(_glx* v, const ViewerSlice* s) {
  GLXLights(v, 0);
  auto at = [&](int r, int c) { return size_t(r) * size_t(s->nx) + size_t(c); };
  auto lut = [&](float value) {
    // A range without extent maps to entry 0, and values outside the range are clamped to the end
    // colours. With low 0 and high 2, the value 1 gives entry 127.
    const float t = s->high > s->low ? (value - s->low) / (s->high - s->low) : 0;
    const int i = std::clamp(int(t * 255), 0, 255);
    v->glProcs.C4fv(v, pLUT[i].rgba);
  };
  for (int r = 0; r + 1 < s->ny; ++r)
    for (int c = 0; c + 1 < s->nx; ++c) {
      const size_t idx[4] = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
      bool bad = false;
      for (size_t k : idx)
        if (std::isnan(s->values[k])) bad = true;
      if (bad) continue;
      v->gl->Begin(GL_QUADS);
      for (size_t k : idx) {
        lut(s->values[k]);
        v->gl->Vertex3f(s->grid[k * 3], s->grid[k * 3 + 1], s->grid[k * 3 + 2]);
      }
      v->gl->End();
    }
  if (s->contours > 0) {
    v->glProcs.C3ub(v, 0, 0, 0);
    for (int i = 1; i <= s->contours; ++i) {
      // The levels lie strictly inside the range: 3 contours between 0 and 8 fall at 2, 4 and 6.
      const float level = s->low + (s->high - s->low) * float(i) / float(s->contours + 1);
      const auto seg = sliceContourSegments(*s, level);
      v->gl->Begin(GL_LINES);
      // The small lift in z keeps the lines from lying at the same depth as the coloured cells.
      for (size_t k = 0; k + 2 < seg.size(); k += 3) v->gl->Vertex3f(seg[k], seg[k + 1], seg[k + 2] + 0.001f);
      v->gl->End();
    }
  }
}

void OGLPickSlice(_glx* v, const ViewerSlice* s) {
  v->glProcs.PushName(v, 0);
  for (int layer = 0; layer < s->nz; ++layer)
    for (int r = 0; r + 1 < s->ny; ++r)
      for (int c = 0; c + 1 < s->nx; ++c) {
        const size_t base = size_t(layer) * size_t(s->nx) * size_t(s->ny);
        auto vert = [&](int rr, int cc) {
          const size_t k = base + size_t(rr) * size_t(s->nx) + size_t(cc);
          v->gl->Vertex3f(s->grid[k * 3], s->grid[k * 3 + 1], s->grid[k * 3 + 2]);
        };
        // Cells are numbered with nx to a row, although a row has nx - 1 cells, and each takes two
        // names, one per triangle. With nx 4 and ny 3, layer 1, row 0, column 2 is cell 10, names
        // 20 and 21.
        const unsigned m = unsigned((layer * (s->ny - 1) + r) * s->nx + c);
        v->glProcs.LoadName(v, 2 * m);
        v->gl->Begin(GL_TRIANGLE_STRIP);
        vert(r + 1, c), vert(r, c), vert(r + 1, c + 1);
        v->gl->End();
        v->glProcs.LoadName(v, 2 * m + 1);
        v->gl->Begin(GL_TRIANGLE_STRIP);
        vert(r, c), vert(r, c + 1), vert(r + 1, c + 1);
        v->gl->End();
      }
  if (!s->outlineStrips.empty()) {
    v->glProcs.LoadName(v, kSliceOutlineName);
    size_t base = 0;
    for (int len : s->outlineStrips) {
      // A zero length ends the list of strips early.
      if (len == 0) break;
      v->gl->Begin(GL_TRIANGLE_STRIP);
      for (int k = 0; k < len; ++k) v->gl->Vertex3f(s->outline[(base + size_t(k)) * 3], s->outline[(base + size_t(k)) * 3 + 1], s->outline[(base + size_t(k)) * 3 + 2]);
      v->gl->End();
      base += size_t(len);
    }
  }
  v->glProcs.PopName(v);
}

}  // namespace qv::inline viewer
