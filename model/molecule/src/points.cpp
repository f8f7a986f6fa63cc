// Points, planes and ligand points defined on picked atoms, and the fold list.
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::molecule {

namespace {

constexpr int kPointStep = 25;

// Shared by points and planes: the new record is listed in the molecule's array and gets its own
// copy of the atom pointers, so the caller's array need not outlive the call. If the list cannot
// grow, the record goes back to the pool, so no record stays in use without being listed.
template <class R>
R* insertAnchored(MoleculeRecord* m, RecordPool& pool, R**& array, int& count, int& capacity,
                  CenterRecord* const* atoms, int n) {
  auto* r = takeRecord<R>(pool, kPointStep);
  if (!r) return nullptr;
  if (!appendPointer(&array, &count, &capacity, kPointStep, r)) {
    returnRecord(pool, r);
    return nullptr;
  }
  // anchorCount is raised only once the copy exists, so it matches what anchors holds even when
  // the allocation fails.
  if (n > 0) {
    r->anchors = static_cast<CenterRecord**>(std::calloc(static_cast<size_t>(n), sizeof(CenterRecord*)));
    if (r->anchors) {
      std::memcpy(r->anchors, atoms, sizeof(CenterRecord*) * static_cast<size_t>(n));
      r->anchorCount = n;
    }
  }
  (void)m;
  return r;
}

// A given label is kept only if it fits with its terminator and reserveLabel accepts it; otherwise
// a free name is built from the stem. When no name can be had, label is left as it was, and
// removeAnchored releases a label only if it is not empty.
void labelRecord(MoleculeRecord* m, char* label, const char* given, const char* stem) {
  if (given && std::strlen(given) < kLinkLabelSize && reserveLabel(&m->labels, given)) {
    std::strcpy(label, given);
    return;
  }
  char text[64];
  if (!nextFreeString(&m->labels, stem, text)) return;
  if (std::strlen(text) >= kLinkLabelSize) {
    releaseLabel(&m->labels, text);  // a name that does not fit is not kept reserved
    return;
  }
  std::strcpy(label, text);
}

// After a removal the array lists the records in use in their storage order.
template <class R>
int rebuild(RecordPool& pool, R** array, int count) {
  // The records are read from the pool's blocks, not from the array, so overwriting the array in
  // place loses nothing. A nonzero anchorCount is the mark of a record in use. The walk may stop
  // at the first block without records because openPool fills the lowest empty slot first.
  int k = 0;
  for (int b = 0; b < pool.slotCount && pool.blocks[b].records; ++b) {
    auto* records = static_cast<R*>(pool.blocks[b].records);
    for (int i = 0; i < pool.blocks[b].recordCount; ++i)
      if (records[i].anchorCount != 0 && k < count) array[k++] = &records[i];
  }
  for (int i = k; i < count; ++i) array[i] = nullptr;
  return k;
}

template <class R>
int removeAnchored(MoleculeRecord* m, RecordPool& pool, R** array, int& count, R* r) {
  for (int i = 0; i < count; ++i)
    if (array[i] == r) array[i] = nullptr;
  // The anchors and the label are released while the record can still be read; returnRecord must
  // come after them.
  std::free(r->anchors);
  if (r->label[0]) releaseLabel(&m->labels, r->label);
  returnRecord(pool, r);
  // Records without anchors (a point defined on no atom) drop out here.
  count = rebuild(pool, array, count);
  return 0;
}

// Indices out of range are skipped without an error, so the result can be shorter than count and
// callers have to test its size. Order is kept, and a repeated index gives a repeated atom that
// weighs twice in a fit.
std::vector<CenterRecord*> byIndex(MoleculeRecord* m, const int* indices, int count) {
  std::vector<CenterRecord*> atoms;
  const StructureRecord* s = m->mainStructure;
  for (int i = 0; i < count; ++i)
    if (indices[i] >= 0 && indices[i] < s->centerCount) atoms.push_back(s->centers[indices[i]]);
  return atoms;
}

double det3(const double a[3][3]) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
         a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Scales a plane equation so that its normal has length 1; e[3] is divided too, so the plane stays
// the same. For example {3, 4, 0, 10} becomes {0.6, 0.8, 0, 2}. A normal shorter than 1e-12 has no
// usable direction and gives four zeros.
void norm4(double e[4]) {
  double big = std::max({std::fabs(e[0]), std::fabs(e[1]), std::fabs(e[2])});
  if (big > 1000)
    for (int i = 0; i < 4; ++i) e[i] /= big;
  const double n = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  if (n < 1e-12) {
    e[0] = e[1] = e[2] = e[3] = 0;
    return;
  }
  for (int i = 0; i < 4; ++i) e[i] /= n;
}

}  // namespace

// The cyclic indices bring the cofactor signs with them, so no sign table is needed. The result is
// not transposed, which is why calcPlane reads it as inv[j][i]. out must not be the same array as
// m, since m is still read while out is filled.
void adj(const double m[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
      out[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
    }
}

// Fits a plane by least squares in four forms: x, y or z as a linear function of the other two,
// and px + qy + rz = 1. A form breaks down when the plane lies badly for it, for example z = px +
// qy + r for an upright plane, so the one with the largest determinant is solved. The centroid is
// written in every case, as zeros for no atoms.
void calcPlane(CenterRecord* const* atoms, int n, double* cx, double* cy, double* cz, double e[4]) {
  double sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
  for (int i = 0; i < n; ++i) {
    const double x = atoms[i]->x, y = atoms[i]->y, z = atoms[i]->z;
    sx += x, sy += y, sz += z, sxx += x * x, syy += y * y, szz += z * z, sxy += x * y, sxz += x * z,
        syz += y * z;
  }
  const double N = n;
  *cx = n ? sx / N : 0, *cy = n ? sy / N : 0, *cz = n ? sz / N : 0;
  const double sys[4][3][3] = {{{syy, syz, sy}, {syz, szz, sz}, {sy, sz, N}},
                               {{sxx, sxz, sx}, {sxz, szz, sz}, {sx, sz, N}},
                               {{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, N}},
                               {{sxx, sxy, sxz}, {sxy, syy, syz}, {sxz, syz, szz}}};
  const double rhs[4][3] = {{sxy, sxz, sx}, {sxy, syz, sy}, {sxz, syz, sz}, {sx, sy, sz}};
  double dets[4];
  int best = 0;
  for (int k = 0; k < 4; ++k) {
    dets[k] = det3(sys[k]);
    if (std::fabs(dets[k]) > std::fabs(dets[best])) best = k;
  }
  const bool degenerate = n == 2 || (std::fabs(dets[0]) < 1e-12 && std::fabs(dets[1]) < 1e-12 &&
                                     std::fabs(dets[2]) < 1e-12 && std::fabs(dets[3]) < 1e-12);
  if (degenerate) {
    if (n < 2) return;
    // Two atoms, or atoms in a line, leave the plane free to turn about that line. Crossing the
    // line's direction with the axis it follows least gives a definite normal. For (0,0,3) and
    // (2,0,3), v is (-2,0,0), the y axis is taken, and the result after norm4 is {0, 0, -1, 3},
    // the plane z = 3.
    const double v[3] = {atoms[0]->x - atoms[1]->x, atoms[0]->y - atoms[1]->y, atoms[0]->z - atoms[1]->z};
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(v[k]) < std::fabs(v[axis])) axis = k;
    double u[3] = {0, 0, 0};
    u[axis] = 1;
    e[0] = v[1] * u[2] - v[2] * u[1];
    e[1] = v[2] * u[0] - v[0] * u[2];
    e[2] = v[0] * u[1] - v[1] * u[0];
    // The plane goes through the centroid.
    e[3] = -(e[0] * *cx + e[1] * *cy + e[2] * *cz);
    norm4(e);
    return;
  }
  double inv[3][3];
  adj(sys[best], inv);
  double sol[3];
  // Cramer's rule: transposed cofactors over the determinant, which the degenerate test above has
  // kept away from zero.
  for (int i = 0; i < 3; ++i)
    sol[i] = (inv[0][i] * rhs[best][0] + inv[1][i] * rhs[best][1] + inv[2][i] * rhs[best][2]) / dets[best];
  const double p = sol[0], q = sol[1], r = sol[2];
  switch (best) {
    case 0:
      // A zero sum of squares means that every x is 0, so the plane is exactly x = 0; the next two
      // cases do the same for y and z.
      if (sxx == 0) return void((e[0] = 1, e[1] = 0, e[2] = 0, e[3] = 0));
      e[0] = 1, e[1] = -p, e[2] = -q, e[3] = -r;
      break;
    case 1:
      if (syy == 0) return void((e[0] = 0, e[1] = 1, e[2] = 0, e[3] = 0));
      e[0] = -p, e[1] = 1, e[2] = -q, e[3] = -r;
      break;
    case 2:
      if (szz == 0) return void((e[0] = 0, e[1] = 0, e[2] = 1, e[3] = 0));
      e[0] = -p, e[1] = -q, e[2] = 1, e[3] = -r;
      break;
    default:
      e[0] = -p, e[1] = -q, e[2] = -r, e[3] = 1;
      break;
  }
  norm4(e);
}

// Builds the rotation that carries the plane's normal onto the z axis, about the axis n cross z,
// so the third row of the matrix is the normal itself. A normal of (1,0,0) turns by 90 degrees
// about (0,-1,0). A zero normal leaves the identity.
void orientPlane(PlaneRecord* plane, const double e[4]) {
  double n[3] = {e[0], e[1], e[2]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  double m[16];
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1 : 0;
  if (len > 0) {
    for (double& v : n) v /= len;
    double axis[3] = {n[1], -n[0], 0};
    const double an = std::hypot(axis[0], axis[1]);
    auto rot = [&](const double* u, double angle) {
      const double c = std::cos(angle), s = std::sin(angle), t = 1 - c, x = u[0], y = u[1], z = u[2];
      m[0] = t * x * x + c, m[1] = t * x * y - s * z, m[2] = t * x * z + s * y;
      m[4] = t * x * y + s * z, m[5] = t * y * y + c, m[6] = t * y * z - s * x;
      m[8] = t * x * z - s * y, m[9] = t * y * z + s * x, m[10] = t * z * z + c;
    };
    if (an > 1e-12) {
      axis[0] /= an, axis[1] /= an;
      // Rounding can push n[2] just past 1, where acos would give NaN, hence the clamp.
      rot(axis, std::acos(std::max(-1.0, std::min(1.0, n[2]))));
    } else if (n[2] < 0) {
      // A normal along -z has no cross product to turn about, so a half turn about x is used;
      // along +z the identity already fits.
      const double x[3] = {1, 0, 0};
      rot(x, M_PI);
    }
  }
  for (int i = 0; i < 16; ++i) plane->orientation[i] = static_cast<float>(m[i]);
}

PointRecord* insertPoint(MoleculeRecord* m, CenterRecord* const* atoms, int n) {
  PointRecord* p = insertAnchored(m, m->pointPool, m->points, m->pointCount, m->pointCapacity, atoms, n);
  if (!p) return nullptr;
  double c[3];
  calcCentroid(p->anchors, p->anchorCount, c);
  p->x = c[0], p->y = c[1], p->z = c[2];
  labelRecord(m, p->label, nullptr, "Pnt");
  return p;
}

PointRecord* insertPointWithAnchorIndexVector(MoleculeRecord* m, const int* indices, int count,
                                              const char* label) {
  if (count <= 0) return nullptr;
  const std::vector<CenterRecord*> atoms = byIndex(m, indices, count);
  PointRecord* p = insertAnchored(m, m->pointPool, m->points, m->pointCount, m->pointCapacity, atoms.data(),
                                  static_cast<int>(atoms.size()));
  if (!p) return nullptr;
  double c[3];
  calcCentroid(p->anchors, p->anchorCount, c);
  p->x = c[0], p->y = c[1], p->z = c[2];
  labelRecord(m, p->label, label, "Pnt");
  return p;
}

namespace {

// calcPlane must run before orientPlane, which reads the equation it stores.
PlaneRecord* finishPlane(MoleculeRecord* m, PlaneRecord* p, const char* label) {
  labelRecord(m, p->label, label, "Pln");
  calcPlane(p->anchors, p->anchorCount, &p->x, &p->y, &p->z, p->equation);
  orientPlane(p, p->equation);
  return p;
}

}  // namespace

// Two atoms are enough here and take the degenerate branch of calcPlane; the minimum of three is
// asked for only in defineStackPlane.
PlaneRecord* insertPlane(MoleculeRecord* m, CenterRecord* const* atoms, int n) {
  if (n < 2) return nullptr;
  PlaneRecord* p = insertAnchored(m, m->planePool, m->planes, m->planeCount, m->planeCapacity, atoms, n);
  return p ? finishPlane(m, p, nullptr) : nullptr;
}

PlaneRecord* insertPlaneWithAnchorIndexVector(MoleculeRecord* m, const int* indices, int count,
                                              const char* label) {
  const std::vector<CenterRecord*> atoms = byIndex(m, indices, count);
  if (atoms.size() < 2) return nullptr;
  PlaneRecord* p = insertAnchored(m, m->planePool, m->planes, m->planeCount, m->planeCapacity, atoms.data(),
                                  static_cast<int>(atoms.size()));
  return p ? finishPlane(m, p, label) : nullptr;
}

int removePoint(MoleculeRecord* m, PointRecord* p) {
  return removeAnchored(m, m->pointPool, m->points, m->pointCount, p);
}
int removePlane(MoleculeRecord* m, PlaneRecord* p) {
  return removeAnchored(m, m->planePool, m->planes, m->planeCount, p);
}

// The geometry is saved before the insertion and geometryChange is called after it, so the undo
// step spans the whole change. A failed insertion reports no change.
PointRecord* defineStackPoint(MoleculeRecord* m, CenterRecord* const* atoms, int n) {
  picksOf(m).clearPickStack(m);
  editsOf(m).saveUndoGeometry(m);
  PointRecord* p = insertPoint(m, atoms, n);
  if (p) {
    p->picked = 1;
    editsOf(m).geometryChange(m, "Undo Add Point");
  }
  return p;
}

CenterRecord* defineStackLigand(MoleculeRecord* m, CenterRecord* const* atoms, int n) {
  picksOf(m).clearPickStack(m);
  editsOf(m).saveUndoGeometry(m);
  CenterRecord* lig = insertAtom(m, nullptr, 0, 7, 0, 0, 0, 0);
  if (!lig) return nullptr;
  SetCenterUniqueLabel(m, lig);
  for (int i = 0; i < n; ++i) insertLink(m, lig, atoms[i], 0);
  verifyFragments(m);
  double c[3];
  calcCentroid(atoms, n, c);
  // The links were made before the point had its final place, so they are oriented again after the
  // coordinates are set.
  lig->x = c[0], lig->y = c[1], lig->z = c[2];
  orientLinks(m->mainStructure);
  editsOf(m).geometryChange(m, "Undo Add Ligand");
  return lig;
}

// Moves each center of hybrid 7 to the centroid of its partners over links of type kLinkZero;
// other links do not pull on it. Centers are handled in list order, so one that is itself a
// partner counts with the position it has at that moment.
void UpdateLigandCoords(StructureRecord* s) {
  if (!s) return;
  std::vector<CenterRecord*> partners;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* lig = s->centers[i];
    if (lig->hybrid != 7) continue;
    partners.clear();
    for (int k = 0; k < lig->linkCount; ++k) {
      const LinkRecord* l = lig->links[k];
      if (l->type != kLinkZero) continue;
      partners.push_back(l->center1 == lig ? l->center2 : l->center1);
    }
    if (partners.empty()) continue;  // a point without partners has no centroid to go to
    double c[3];
    calcCentroid(partners.data(), static_cast<int>(partners.size()), c);
    lig->x = c[0], lig->y = c[1], lig->z = c[2];
    // All links are turned, not just the zero ones, since their shared end has moved.
    for (int k = 0; k < lig->linkCount; ++k) orientLink(lig->links[k]);
  }
}

PlaneRecord* defineStackPlane(MoleculeRecord* m, CenterRecord* const* atoms, int n) {
  picksOf(m).clearPickStack(m);
  if (n < 3) {
    alertsOf(m).alert("A minimum of 3 points are required to define a plane.", 0, 0);
    return nullptr;
  }
  editsOf(m).saveUndoGeometry(m);
  PlaneRecord* p = insertPlane(m, atoms, n);
  if (p) {
    p->picked = 1;
    editsOf(m).geometryChange(m, "Undo Add Plane");
  }
  return p;
}

// ---- folds ---------------------------------------------------------------------------------------

FoldRecord* newFold(MoleculeRecord* m, CenterRecord* a, CenterRecord* b, int n) {
  auto* f = static_cast<FoldRecord*>(std::calloc(1, sizeof(FoldRecord)));
  if (!f) return nullptr;
  f->center1 = a, f->center2 = b, f->foldCount = n;
  // With b the fold belongs to the link between a and b, without it to atom a alone. The fold is
  // listed even if GetLink finds no link.
  if (b) {
    if (LinkRecord* l = GetLink(a, b)) l->foldCount = n;
  } else {
    a->foldCount = n;
  }
  f->next = m->folds;
  m->folds = f;
  f->molecule = m;
  return f;
}

// The two ends match in either order. A fold on a single atom is found by passing null for b.
FoldRecord* findFold(MoleculeRecord* m, const CenterRecord* a, const CenterRecord* b) {
  for (FoldRecord* f = m->folds; f; f = f->next)
    if ((f->center1 == a && f->center2 == b) || (f->center1 == b && f->center2 == a)) return f;
  return nullptr;
}

void freeFold(FoldRecord* fold, MoleculeRecord* m) {
  // Walking the links themselves, not the folds, lets the head of the list be unhooked like any
  // other entry.
  for (FoldRecord** p = &m->folds; *p; p = &(*p)->next)
    if (*p == fold) {
      *p = fold->next;
      break;
    }
  std::free(fold);
}

void freeFoldList(MoleculeRecord* m) {
  for (FoldRecord* f = m->folds; f;) {
    FoldRecord* n = f->next;
    std::free(f);
    f = n;
  }
  m->folds = nullptr;
}

int NumberOfFolds(const MoleculeRecord* m) {
  int n = 0;
  for (const FoldRecord* f = m->folds; f; f = f->next) ++n;
  return n;
}

}  // namespace qv::molecule
