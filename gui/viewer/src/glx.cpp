// View states, their table, viewing states of molecules, and the view's drawing procedures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "qv/appcore/matrix4.h"
#include "qv/viewer/GLXTile.h"
#include "qv/viewer/glx.h"

using qv::molecule::MoleculeRecord;

namespace qv::viewer {

namespace {

// Rotation of angle (radians) about a unit axis, column-major.
void rotation4(float angle, float x, float y, float z, float m[16]) {
  // The axis has to be of unit length already, because nothing here normalises it. A quarter turn
  // about z gives the first column (0, 1, 0), so x is carried to y.
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const float r[16] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
                       t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
                       t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
                       0, 0, 0, 1};
  std::memcpy(m, r, sizeof r);
}

// Eigenvalues (ascending) and unit eigenvectors (columns v[.][k]) of a symmetric 3x3 matrix, by
// Jacobi sweeps.
void symmetricEigen3(double a[3][3], double w[3], double v[3][3]) {
  // v starts as the identity and collects every rotation applied to a. The caller's a is used as
  // working storage: at the end its diagonal holds the eigenvalues and its old contents are gone.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) v[r][c] = r == c ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    // off sums the squares of the three upper off-diagonal elements, so passing this test means
    // that each is below 1e-12 in size. The sweep limit ends the loop for input that does not get
    // there, such as NaN.
    if (off < 1e-24) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        // An element that is already zero needs no rotation, and dividing by it in theta would
        // overflow.
        if (std::fabs(a[p][q]) < 1e-300) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        // t is the tangent of the smaller of the two angles that zero a[p][q], so a step turns by
        // at most 45 degrees. Equal diagonal elements give theta 0 and t 1, the full 45 degrees.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // The columns are turned first and then the rows, which together form J^T a J and keep a
        // symmetric. Both old values are read before either is overwritten.
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq, a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk, a[q][k] = s * apk + c * aqk;
        }
        // The same rotation applied to the columns of v keeps column k the eigenvector that
        // belongs to a[k][k].
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq, v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  // Only indices are sorted; a stays as it is. A diagonal of 3, 1, 2 gives order 1, 2, 0 and so w
  // = 1, 2, 3.
  int order[3] = {0, 1, 2};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (a[order[j]][order[j]] < a[order[i]][order[i]]) std::swap(order[i], order[j]);
  // The columns of v are permuted in place below, so they have to be read from a copy.
  double copy[3][3];
  std::memcpy(copy, v, sizeof copy);
  for (int k = 0; k < 3; ++k) {
    w[k] = a[order[k]][order[k]];
    for (int r = 0; r < 3; ++r) v[r][k] = copy[r][order[k]];
  }
}

// The unit normal of a flat molecule: the smallest principal axis of its heavy atoms (of all its
// atoms, each within 0.05 A, when fewer than three are heavy). Flat as a chemist sees it: every
// heavy atom within 0.25 A of the plane, or, from six heavy atoms, a spread across the plane under
// 0.3 of the smallest spread in it (a ring with a turned amide). Atoms on one line span no plane.
bool planeNormal(const MoleculeRecord* m, double n[3]) {
  const molecule::StructureRecord* st = m ? m->mainStructure : nullptr;
  if (!st || st->centerCount < 3) return false;
  int heavy = 0;
  for (int i = 0; i < st->centerCount; ++i) heavy += st->centers[i]->atomicNumber > 1;
  // Water has one heavy atom, so all three of its atoms are counted. Either way at least three
  // atoms count, which keeps the division by count below away from zero.
  const bool all = heavy < 3;
  auto counted = [&](int i) { return all || st->centers[i]->atomicNumber > 1; };
  double mean[3] = {}, count = 0;
  for (int i = 0; i < st->centerCount; ++i)
    if (counted(i)) {
      const molecule::CenterRecord* a = st->centers[i];
      mean[0] += a->x, mean[1] += a->y, mean[2] += a->z, count += 1;
    }
  for (double& c : mean) c /= count;
  double cov[3][3] = {};
  for (int i = 0; i < st->centerCount; ++i)
    if (counted(i)) {
      const molecule::CenterRecord* a = st->centers[i];
      const double d[3] = {a->x - mean[0], a->y - mean[1], a->z - mean[2]};
      // Dividing by count makes the eigenvalues mean squared distances along the principal axes,
      // so the limits below do not depend on the size of the molecule.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) cov[r][c] += d[r] * d[c] / count;
    }
  double w[3], v[3][3];
  symmetricEigen3(cov, w, v);
  // w is ascending, so a vanishing middle value means that the atoms spread along one direction at
  // most. The test also keeps w[1] from being zero in the ratio at the end.
  if (w[1] < 1e-6) return false;
  for (int k = 0; k < 3; ++k) n[k] = v[k][0];
  double worst = 0;
  for (int i = 0; i < st->centerCount; ++i)
    if (counted(i)) {
      const molecule::CenterRecord* a = st->centers[i];
      worst = std::max(worst, std::fabs((a->x - mean[0]) * n[0] + (a->y - mean[1]) * n[1] + (a->z - mean[2]) * n[2]));
    }
  // Molecules of one or two heavy atoms (water, ammonia) are flat only when every atom is.
  if (all) return worst <= 0.05;
  // The eigenvalues are squares, hence the root: w[0] = 0.16 and w[1] = 4 give 0.2, which passes
  // as flat even when one atom lies far off the plane. Rounding can leave w[0] slightly negative,
  // which the max catches before the root.
  return worst <= 0.25 || (heavy >= 6 && std::sqrt(std::max(w[0], 0.0) / w[1]) < 0.3);
}

// A planar molecule is first seen face-on: its plane is turned, by the least rotation, into the
// plane that the start turns bring face-on, before those turns.
void facePlane(const MoleculeRecord* m, GLXView* v) {
  double n[3];
  if (!planeNormal(m, n)) return;
  // The molecule direction the rotation turns towards the viewer (the third row).
  double d[3] = {v->rotation[2], v->rotation[6], v->rotation[10]};
  // Both vectors are of unit length, so c is the cosine between the normal and the viewing
  // direction. After the flip below it is positive or close to zero, so the rotation goes no
  // further than about a quarter turn.
  double c = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
  // The nearer face; between two equally near (a plane along the viewing direction, as the
  // xy plane is) the one its normal's largest component points away from.
  bool flip = c < 0;
  if (std::fabs(c) < 1e-3) {
    int big = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(n[k]) > std::fabs(n[big])) big = k;
    flip = n[big] > 0;
  }
  if (flip) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2], c = -c;
  // Normal cross direction is the axis of the least rotation, and its length s is the sine of the
  // angle. For a molecule in the xy plane under the start rotation, n becomes (0, 0, -1) and d is
  // about (0, -1, 0), which gives the axis (-1, 0, 0) and 90 degrees.
  double axis[3] = {n[1] * d[2] - n[2] * d[1], n[2] * d[0] - n[0] * d[2], n[0] * d[1] - n[1] * d[0]};
  const double s = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  // The normal already points at the viewer. There is nothing to turn, and axis / s would have no
  // meaningful direction.
  if (s < 1e-6) return;
  float turn[16];
  rotation4(static_cast<float>(std::atan2(s, c)), static_cast<float>(axis[0] / s), static_cast<float>(axis[1] / s),
            static_cast<float>(axis[2] / s), turn);
  gl::multMatrix(v->rotation, turn, v->rotation);
}
}  // namespace

// The two quarter turns together take a molecule point (x, y, z) to about (z, -x, -y), so the
// molecule's -y side faces the viewer. facePlane reads its target direction from this matrix and
// therefore has to run after this.
void initGLXView(GLXView* v) {
  v->radius = 0;
  v->scale = 1;
  v->trans[0] = v->trans[1] = v->trans[2] = 0;
  float rz[16], rx[16];
  rotation4(-1.5707964f, 0, 0, 1, rz);
  rotation4(-1.5707964f, 1, 0, 0, rx);
  gl::multMatrix(rz, rx, v->rotation);
  v->shareCount = 1;
}

// shareCount is not copied; the target keeps its own.
void copyGLXView(const GLXView* from, GLXView* to) {
  to->radius = from->radius;
  to->scale = from->scale;
  std::memcpy(to->trans, from->trans, sizeof to->trans);
  std::memcpy(to->rotation, from->rotation, sizeof to->rotation);
}

// Applies delta about the point c, given in the space the molecule is moved into, and splits the
// result into scale, rotation and translation again. With c = (1, 0, 0), no translation and a half
// turn about z, the molecule's origin goes to -1, then 1, then 2 on the x axis.
void orientGlobal(const float c[3], GLXView* v, const float delta[16]) {
  // Full transform of the molecule, then translate(c) . delta . translate(-c) on its left.
  float full[16] = {v->rotation[0] * v->scale, v->rotation[1] * v->scale, v->rotation[2] * v->scale, 0,
                    v->rotation[4] * v->scale, v->rotation[5] * v->scale, v->rotation[6] * v->scale, 0,
                    v->rotation[8] * v->scale, v->rotation[9] * v->scale, v->rotation[10] * v->scale, 0,
                    v->trans[0], v->trans[1], v->trans[2], 1};
  const float tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -c[0], -c[1], -c[2], 1};
  const float tp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c[0], c[1], c[2], 1};
  float m[16];
  gl::multMatrix(tm, full, m);
  gl::multMatrix(delta, m, m);
  gl::multMatrix(tp, m, m);
  // The scale is read from the first column alone, so delta may rotate, move and scale uniformly,
  // but a different scale for each axis would not survive the split.
  const float s = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  v->scale = s;
  v->trans[0] = m[12], v->trans[1] = m[13], v->trans[2] = m[14];
  // A zero scale yields a zero rotation here instead of a division by zero.
  for (int col = 0; col < 3; ++col)
    for (int r = 0; r < 3; ++r) v->rotation[col * 4 + r] = s > 0 ? m[col * 4 + r] / s : 0;
  v->rotation[3] = v->rotation[7] = v->rotation[11] = v->rotation[12] = v->rotation[13] = v->rotation[14] = 0;
  v->rotation[15] = 1;
}

ViewedMolecule::~ViewedMolecule() = default;

MolEntityPools* initMolEntityPools() { return new (std::nothrow) MolEntityPools; }

// The pools own their ViewedMolecule objects, so pointers returned by addMoleculeView are dangling
// after this. The caller's pointer is cleared too, which makes a second call harmless.
void freeMolEntityPools(MolEntityPools** pools) {
  delete *pools;
  *pools = nullptr;
}

// Builds the viewing state for one molecule and hands its ownership to the view. The returned
// pointer is a borrowed one and lasts as long as the view's pools do.
ViewedMolecule* addMoleculeView(ViewerGLX* view, MoleculeRecord* molecule) {
  if (!view->molecules) view->molecules = initMolEntityPools();
  auto mv = std::make_unique<ViewedMolecule>();
  mv->molecule = molecule;
  mv->owner = view;
  initGLXView(&mv->state);
  facePlane(molecule, &mv->state);
  // The unit cell of a document's UNITCELL section is shown as the second box.
  if (molecule && molecule->hasUnitCell) {
    const float* c = molecule->unitCell;
    mv->volumes[1] = VolumeBound{c[0], c[1], c[2], c[3], c[4], c[5], 1};
  }
  // The address is taken before the move, which empties mv. The object itself stays put on the
  // heap when the list of views grows, so curView and the returned pointer remain valid.
  ViewedMolecule* raw = mv.get();
  view->molecules->views.push_back(std::move(mv));
  if (!view->curView) view->curView = raw;
  RecalcBoundingSphere(raw);
  // A new molecule is shown about its own centre.
  raw->state.trans[0] = raw->state.trans[1] = raw->state.trans[2] = 0;
  encompassingSphere(raw);
  return raw;
}

int CountViewAtoms(const ViewerGLX* view) {
  int n = 0;
  if (!view->molecules) return 0;
  for (const auto& mv : view->molecules->views)
    if (mv->molecule && mv->molecule->mainStructure) n += mv->molecule->mainStructure->centerCount;
  return n;
}

ViewerGLX* newGLX() { return new (std::nothrow) ViewerGLX; }

// Frees the view and what its pools own, then clears the caller's pointer; a null view is
// accepted. GL objects are not released here: TeardownOpenGL needs the view's gl pointer, so it
// has to run earlier.
void FreeGLX(ViewerGLX** ref) {
  ViewerGLX* v = *ref;
  if (!v) return;
  element e;
  // popPickStack returns 0 for as long as it delivers an element, so this empties the stack.
  while (popPickStack(v, &e) == 0) {
  }
  freeMolEntityPools(&v->molecules);
  delete v;
  *ref = nullptr;
}

namespace {
// Shared by clearGLX and initGLX so that both derive the working values from the preferences in
// the same way. An orthographic view has no eye point, hence the distance of 0.
void preferenceCopies(ViewerGLX* v) {
  const ViewerPrefs& p = v->prefs;
  v->orthographic = p.orthographic;
  v->eyeDistance = p.orthographic == 1 ? 0 : p.focalDistance;
  v->fieldOfViewY = p.fieldOfViewY;
  v->focalDistance = p.focalDistance;
  v->ballSpokeRatio = p.ballSpokeRatio;
  v->tubeRadius = p.tubeRadius;
  v->wireWidth = p.wireWidth;
  v->meshWidth = p.meshWidth;
}
}  // namespace

// Puts every field back to its default except the host, the pools, the preferences and the
// property table, which are carried over by hand. A new field that must survive has to be saved
// here as well. The gl pointer is among the fields reset, so SetupOpenGL belongs after this call.
void clearGLX(ViewerGLX* v) {
  GLXHost* host = v->host;
  MolEntityPools* pools = v->molecules;
  const ViewerPrefs prefs = v->prefs;
  const PropertyLUT lut = v->propertyLUT;
  *v = ViewerGLX{};
  v->host = host;
  v->molecules = pools;
  v->prefs = prefs;
  v->propertyLUT = lut;
  v->eye = 2;
  preferenceCopies(v);
  v->globalScale = 1;
  v->zNear = -0.5f * initScale;
  v->zFar = 0.5f * initScale;
  v->stereo = 0;
  v->swapBuffers = 1;
  v->lightFace = GL_FRONT;
  v->detail = 2;
  v->lastMouseV = v->lastMouseH = -1;
  v->stipplePattern = 8;
  v->lineScale = 1;
  fillGLProcs(&v->glProcs);
}

// Resets the view in place. Unlike clearGLX it leaves the gl pointer, the display lists and the
// molecules alone, and clears just the fields named here.
void initGLX(ViewerGLX* v) {
  element e;
  while (popPickStack(v, &e) == 0) {
  }
  // This may call drawProc, so it comes while the earlier view state is still in place.
  KillAnts(v);
  v->eye = 2;
  v->curView = nullptr;
  preferenceCopies(v);
  v->globalScale = 1;
  v->globalTransX = v->globalTransY = v->globalTransZ = 0;
  v->zNear = -0.5f * initScale;
  v->zFar = 0.5f * initScale;
  v->stereo = 0;
  v->swapBuffers = 1;
  v->detail = 2;
  v->lightFace = GL_FRONT;
  v->lastMouseV = v->lastMouseH = -1;
  v->lineScale = 1;
  v->currentListOnly = 0;
  v->pickRect = Rect{};
  v->pickV = v->pickH = 0;
  v->stippleState = 0;
  v->picking = 0;
  v->hitCount = 0;
  v->pickKinds = 0;
}

// Derives everything that depends on the window size. Width and height are taken from the right
// and bottom edges, so bounds has to start at 0, 0, as setGLXSize makes it.
int AdjustGLX(ViewerGLX* v) {
  v->width = v->bounds.right;
  v->height = v->bounds.bottom;
  v->aspect = v->width > 0 ? float(v->height) / float(v->width) : 1.0f;
  const float s = 0.5f * initScale;
  // aspect is height over width. The shorter side spans -s to s and the longer one more, so units
  // stay square: 800 by 400 gives aspect 0.5 and a horizontal range of -2s to 2s.
  if (v->aspect < 1) {
    v->orthoLeft = -s / v->aspect, v->orthoRight = s / v->aspect, v->orthoBottom = -s, v->orthoTop = s;
  } else {
    v->orthoLeft = -s, v->orthoRight = s, v->orthoBottom = -s * v->aspect, v->orthoTop = s * v->aspect;
  }
  v->pixelSize = v->height > 0 ? kPixelSizeConstant / float(v->height) : 0;
  // The size may be set before there is a context. SetupOpenGL calls this method again once gl is
  // set, and the viewport follows then.
  if (v->gl) v->gl->Viewport(0, 0, v->width, v->height);
  return 0;
}

void setGLXSize(ViewerGLX* v, int width, int height) {
  // The order is top, left, bottom, right, so the height comes before the width.
  v->bounds = Rect{0, 0, short(height), short(width)};
  AdjustGLX(v);
}

// Red is in the lowest byte: 0xFF8000 gives red 0, green 0.502 and blue 1.
std::uint32_t SetGLXBackgroundColor(ViewerGLX* v, const appcore::QVRGBColor* c) {
  v->background = *c;
  v->backgroundRGB[0] = float(c->color & 0xFF) / 255.0f;
  v->backgroundRGB[1] = float((c->color >> 8) & 0xFF) / 255.0f;
  v->backgroundRGB[2] = float((c->color >> 16) & 0xFF) / 255.0f;
  return c->color;
}

// Returns 1 when a redraw was made or requested, and 0 when there is no visible host to draw in.
int InvalGLXView(ViewerGLX* v) {
  if (!v || !v->host || !v->host->visible()) return 0;
  if (v->drawOnInval)
    v->host->drawNow();
  else
    v->host->markForDisplay();
  return 1;
}

void SketchAntsRect(ViewerGLX* v) {
  if (v->drawProc) v->drawProc(v);
}

int ScheduleAnts(ViewerGLX* v) {
  v->antsTimer = 1;
  return 0;
}

// The fields are changed before drawProc runs, so that the redraw already sees the rectangle gone.
// With neither the timer nor the rectangle active nothing is drawn, so repeated calls cost
// nothing.
void KillAnts(ViewerGLX* v) {
  if (v->antsTimer) {
    v->antsTimer = 0;
    v->antsShown = 0;
    v->detail = 2;
    if (v->drawProc) v->drawProc(v);
  } else if (v->antsShown) {
    v->antsShown = 0;
    if (v->drawProc) v->drawProc(v);
  }
}

// Finds the points on the far and near clipping planes that lie under a window position, with y
// counted from the bottom. It reads the current GL matrices, so the view's transforms have to be
// loaded. After a false return the output points may be partly written.
bool QVmap(ViewerGLX* v, float x, float y, int width, int height, float farPt[3], float nearPt[3]) {
  if (!v->gl || width < 2 || height < 2) return false;
  float pr[16], mv[16], prod[16], inv[16];
  v->gl->GetFloatv(GL_PROJECTION_MATRIX, pr);
  v->gl->GetFloatv(GL_MODELVIEW_MATRIX, mv);
  gl::multMatrix(pr, mv, prod);
  // invert4 works on row vectors: the transpose of our column-major product is its matrix.
  float a[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[r * 4 + c] = prod[r * 4 + c];
  if (appcore::invert4(a, inv) != 0) return false;
  for (float f : inv)
    if (!std::isfinite(f)) return false;
  // The first pixel maps to -1 and the last to 1, which is why sizes below 2 are refused above. In
  // a width of 101, x = 50 maps to 0.
  const float nx = 2 * x / float(width - 1) - 1, ny = 2 * y / float(height - 1) - 1;
  float wFar = 1, wNear = 1;
  if (!v->orthographic) {
    // For a standard perspective matrix k is near / far. With near 1 and far 3, pr[10] is -2 and
    // pr[14] is -3, so k = 1/3, wFar = 3 and wNear = 1.
    const float k = (pr[10] + 1) / (pr[10] - 1);
    wFar = pr[14] * (k - 1) / (2 * k);
    wNear = k * wFar;
    // The projection's own near and far distances are the clip-space weights of the two planes.
    wFar = std::fabs(wFar), wNear = std::fabs(wNear);
  }
  const float depth[2] = {1, -1}, weight[2] = {wFar, wNear};
  float* out[2] = {farPt, nearPt};
  for (int k = 0; k < 2; ++k) {
    // Scaling all four components by the weight does not change the point after the division by
    // o[3]; with a perspective projection and an affine modelview it brings o[3] close to 1.
    const float clip[4] = {nx * weight[k], ny * weight[k], depth[k] * weight[k], weight[k]};
    float o[4];
    for (int r = 0; r < 4; ++r) o[r] = inv[r] * clip[0] + inv[4 + r] * clip[1] + inv[8 + r] * clip[2] + inv[12 + r] * clip[3];
    if (o[3] == 0) return false;
    for (int i = 0; i < 3; ++i) out[k][i] = o[i] / o[3];
  }
  return true;
}

// ---- the 26 procedures ------------------------------------------------------------------------------
namespace {
// These adapters let drawing code go through the table in glProcs. They add no checks, so v->gl
// must be set before any of them is called.
void OGLBegin(ViewerGLX* v, GLenum m) { v->gl->Begin(m); }
void OGLScale(ViewerGLX* v, float x, float y, float z) { v->gl->Scalef(x, y, z); }
void OGLScaled(ViewerGLX* v, double x, double y, double z) { v->gl->Scalef(float(x), float(y), float(z)); }
void OGLTranslate(ViewerGLX* v, float x, float y, float z) { v->gl->Translatef(x, y, z); }
void OGLTranslated(ViewerGLX* v, double x, double y, double z) {
  v->gl->Translatef(float(x), float(y), float(z));
}
void OGLMultMatrixf(ViewerGLX* v, const float* m) { v->gl->MultMatrixf(m); }
void OGLLoadIdentityMatrix(ViewerGLX* v) { v->gl->LoadIdentity(); }
void OGLLoadMatrix(ViewerGLX* v, const float* m) { v->gl->LoadMatrixf(m); }
void OGLPushMatrix(ViewerGLX* v) { v->gl->PushMatrix(); }
void OGLPopMatrix(ViewerGLX* v) { v->gl->PopMatrix(); }
void OGLInitNames(ViewerGLX* v) { v->gl->InitNames(); }
void OGLLoadName(ViewerGLX* v, unsigned n) { v->gl->LoadName(n); }
void OGLPushName(ViewerGLX* v, unsigned n) { v->gl->PushName(n); }
void OGLPopName(ViewerGLX* v) { v->gl->PopName(); }
void OGL3fv(ViewerGLX* v, const float* p) { v->gl->Vertex3f(p[0], p[1], p[2]); }
void OGL3dv(ViewerGLX* v, const double* p) { v->gl->Vertex3d(p[0], p[1], p[2]); }
void OGL3d(ViewerGLX* v, double x, double y, double z) { v->gl->Vertex3d(x, y, z); }
void OGL3f(ViewerGLX* v, float x, float y, float z) { v->gl->Vertex3f(x, y, z); }
void OGLn3fv(ViewerGLX* v, const float* n) { v->gl->Normal3f(n[0], n[1], n[2]); }
void OGLc4fv(ViewerGLX* v, const float* c) { v->gl->Color4f(c[0], c[1], c[2], c[3]); }
void OGLc3ub(ViewerGLX* v, unsigned char r, unsigned char g, unsigned char b) { v->gl->Color3ub(r, g, b); }
void OGLc3ubv(ViewerGLX* v, const unsigned char* c) { v->gl->Color3ub(c[0], c[1], c[2]); }
void OGLLineWidth(ViewerGLX* v, float w) { v->gl->LineWidth(w); }
// The one adapter that does not go straight to GL: raster positions pass through the tile, which
// gets the view's tile state along with the coordinates.
void OGLRasterPos3f(ViewerGLX* v, float x, float y, float z) { GLXTileRasterPos3f(v->tile, v->gl, x, y, z); }
void OGLFlushBuffer(ViewerGLX* v) { v->gl->Flush(); }
void OGLEnd(ViewerGLX* v) { v->gl->End(); }
}  // namespace

// The list is positional and has to follow the member order of GLProcs. Entries of the same
// signature, such as push and pop, could be swapped without the compiler noticing.
void fillGLProcs(GLProcs* p) {
  *p = GLProcs{OGLBegin,       OGLScale,    OGLScaled,    OGLTranslate,         OGLTranslated, OGLMultMatrixf,
               OGLLoadIdentityMatrix, OGLLoadMatrix, OGLPushMatrix, OGLPopMatrix, OGLInitNames, OGLLoadName,
               OGLPushName,    OGLPopName,  OGL3fv,       OGL3dv,               OGL3d,         OGL3f,
               OGLn3fv,        OGLc4fv,     OGLc3ub,      OGLc3ubv,             OGLLineWidth,  OGLRasterPos3f,
               OGLFlushBuffer, OGLEnd};
}

// ---- GL resources -------------------------------------------------------------------------------------
int SetupOpenGL(ViewerGLX* v, gl::GlApi* api) {
  if (!api) return -1;
  // The setup steps below receive just the view, so gl and the procedure table have to be in place
  // first.
  v->gl = api;
  fillGLProcs(&v->glProcs);
  initGLXFonts(v, v->labelFont);
  initOpenGLLights(v);
  loadOpenGLMaterialLUT(v);
  initCircles(v);
  makeSpheres(v);
  makeCylinderObjects(v);
  makeBondRotArrow(v);
  v->bondTextureList = makeBondTexture(v);
  api->Fogi(GL_FOG_MODE, GL_LINEAR);
  api->DepthRange(0, 1);
  api->Enable(GL_DEPTH_TEST);
  api->DepthFunc(GL_LEQUAL);
  // Normals reach GL in lengths other than 1, from scaled modelview matrices and from
  // DrawRibbonPatch and noeSpringStrip, which do not normalise theirs. Lighting would be wrong
  // without this.
  api->Enable(GL_NORMALIZE);
  api->MatrixMode(GL_MODELVIEW);
  AdjustGLX(v);
  return 0;
}

// Deletes the GL objects while gl can still be called, so the context has to be current. A second
// call returns at once because gl is cleared at the end.
void TeardownOpenGL(ViewerGLX* v) {
  if (!v->gl) return;
  DeleteCylinderObjects(v);
  DeleteSpheres(v);
  DeleteOpenGLMaterialLUT(v);
  DeleteGLXFontList(v);
  // A name of 0 means that no list was made. Each name is cleared after deletion so that it cannot
  // be used or deleted again.
  for (unsigned* l : {&v->bondRotArrowList, &v->bondTextureList, &v->circleList, &v->filledCircleList})
    if (*l) v->gl->DeleteLists(*l, 1), *l = 0;
  if (v->bondTexture) v->gl->DeleteTexture(v->bondTexture), v->bondTexture = 0;
  v->gl = nullptr;
}

}  // namespace qv::viewer
