// Projections of a view (whole, pick point, pick rectangle), its lights, and the framing and
// ordering of a selection pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qv/viewer/glx.h"

namespace qv::viewer {

namespace {

void multd(ViewerGLX* v, const double m[16]) {
  float f[16];
  for (int i = 0; i < 16; ++i) f[i] = float(m[i]);
  v->glProcs.MultMatrixf(v, f);
}

// Multiplies onto the current matrix, so the caller must first load the identity, or the identity
// followed by a pick matrix. perspectiveMatrix divides by its aspect argument, so passing 1 /
// aspect scales x by v->aspect.
void projectionBody(ViewerGLX* v) {
  if (v->orthographic) {
    v->gl->Ortho(v->orthoLeft, v->orthoRight, v->orthoBottom, v->orthoTop, v->zNear, v->zFar);
  } else {
    double m[16];
    perspectiveMatrix(v->fieldOfViewY, 1.0 / v->aspect, v->zNear, v->zFar, m);
    multd(v, m);
  }
}
}  // namespace

// Column-major, as GL expects; fovy is the full angle in degrees, and M_PI / 360 halves it while
// converting. For n = 1, f = 3, out[10] is -2 and out[14] is -3, which takes z = -1 to depth -1
// and z = -3 to depth 1. A zero depth range, angle or aspect yields the identity.
void perspectiveMatrix(double fovy, double aspect, double n, double f, double out[16]) {
  const double t = fovy * M_PI / 360.0, s = std::sin(t), c = std::cos(t) / s, d = f - n;
  std::memset(out, 0, 16 * sizeof(double));
  if (d == 0 || s == 0 || aspect == 0) {
    for (int i = 0; i < 16; i += 5) out[i] = 1;
    return;
  }
  out[0] = c / aspect;
  out[5] = c;
  out[10] = -(f + n) / d;
  out[11] = -1;
  out[14] = -2 * n * f / d;
}

// Enlarges the w by h window region centred on (x, y) to fill the clip volume; y counts from the
// bottom. With a viewport 800 wide, x = 100 and w = 6, the scale is 133.3 and the shift 100: x =
// 100 lies at -0.75 before, and -0.75 * 133.3 + 100 = 0 after. An empty region yields the
// identity, so nothing is narrowed.
void pickMatrix(double x, double y, double w, double h, const int vp[4], double out[16]) {
  std::memset(out, 0, 16 * sizeof(double));
  for (int i = 0; i < 16; i += 5) out[i] = 1;
  if (w <= 0 || h <= 0) return;
  out[0] = vp[2] / w;
  out[5] = vp[3] / h;
  out[12] = (vp[2] - 2 * (x - vp[0])) / w;
  out[13] = (vp[3] - 2 * (y - vp[1])) / h;
}

bool projectPoint(const double obj[3], const double mv[16], const double pr[16], const int vp[4], double win[3]) {
  double e[4], c[4];
  for (int r = 0; r < 4; ++r) e[r] = mv[r] * obj[0] + mv[4 + r] * obj[1] + mv[8 + r] * obj[2] + mv[12 + r];
  for (int r = 0; r < 4; ++r) c[r] = pr[r] * e[0] + pr[4 + r] * e[1] + pr[8 + r] * e[2] + pr[12 + r] * e[3];
  // Just w == 0 fails. A point behind the eye has a negative w and still gets a window position.
  if (c[3] == 0) return false;
  for (int i = 0; i < 3; ++i) c[i] /= c[3];
  win[0] = vp[0] + (1 + c[0]) * vp[2] / 2;
  win[1] = vp[1] + (1 + c[1]) * vp[3] / 2;
  win[2] = (1 + c[2]) / 2;
  return true;
}

// Returns false for a singular matrix and leaves out untouched. Since the input is copied first
// and out written last, both may be the same array.
bool invertMatrixd(const double m[16], double out[16]) {
  // Gauss-Jordan with partial pivoting on a copy.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[r][c] = m[c * 4 + r], a[r][c + 4] = r == c ? 1 : 0;
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (std::fabs(a[p][c]) < 1e-300) return false;
    if (p != c)
      for (int k = 0; k < 8; ++k) std::swap(a[p][k], a[c][k]);
    // Pivot and factor are saved before their rows change, because the loops overwrite these very
    // elements.
    const double d = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= d;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        const double f = a[r][c];
        for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
      }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
  return true;
}

// Inverse of projectPoint: window depth 0 is the near plane and 1 the far plane. On false obj
// keeps its former values.
bool unprojectPoint(const double win[3], const double mv[16], const double pr[16], const int vp[4], double obj[3]) {
  double prod[16], inv[16];
  gl::multMatrixd(pr, mv, prod);
  if (!invertMatrixd(prod, inv)) return false;
  const double in[4] = {(win[0] - vp[0]) * 2 / vp[2] - 1, (win[1] - vp[1]) * 2 / vp[3] - 1, 2 * win[2] - 1, 1};
  double o[4];
  for (int r = 0; r < 4; ++r) o[r] = inv[r] * in[0] + inv[4 + r] * in[1] + inv[8 + r] * in[2] + inv[12 + r] * in[3];
  if (o[3] == 0) return false;
  for (int i = 0; i < 3; ++i) obj[i] = o[i] / o[3];
  return true;
}

void resetProjection(ViewerGLX* v) {
  v->gl->MatrixMode(GL_PROJECTION);
  v->glProcs.LoadIdentityMatrix(v);
  v->gl->Fogf(GL_FOG_START, v->zNear);
  // Fog ends one depth range beyond the far plane. With near 10 and far 30 it ends at 50, so
  // linear fog reaches half strength at the far plane.
  v->gl->Fogf(GL_FOG_END, v->zFar + (v->zFar - v->zNear));
  projectionBody(v);
  v->gl->MatrixMode(GL_MODELVIEW);
}

// The pick matrix goes in before the projection, so that it acts on projected coordinates. pickV
// counts from the top and GL from the bottom, hence the subtraction from the height. startPick
// must have set pickH and pickV.
void resetPickProjection(ViewerGLX* v) {
  v->gl->MatrixMode(GL_PROJECTION);
  v->glProcs.LoadIdentityMatrix(v);
  const int vp[4] = {0, 0, v->width, v->height};
  double m[16];
  pickMatrix(v->pickH + 1, v->height - (v->pickV + 1), 6, 6, vp, m);
  multd(v, m);
  projectionBody(v);
  v->gl->MatrixMode(GL_MODELVIEW);
}

void resetPickAntsProjection(ViewerGLX* v) {
  v->gl->MatrixMode(GL_PROJECTION);
  v->glProcs.LoadIdentityMatrix(v);
  const Rect& r = v->antsRect;
  const int x = r.left + (r.right - r.left) / 2, y = r.top + (r.bottom - r.top) / 2;
  const int vp[4] = {0, 0, v->width, v->height};
  double m[16];
  // An empty antsRect gives a width or height of 0, for which pickMatrix returns the identity: the
  // pass then covers the whole view.
  pickMatrix(x, v->height - y, r.right - r.left, r.bottom - r.top, vp, m);
  multd(v, m);
  projectionBody(v);
  v->gl->MatrixMode(GL_MODELVIEW);
}

void initOpenGLLights(ViewerGLX* v) {
  static const float a0[4] = {0.4f, 0.4f, 0.4f, 1}, d0[4] = {0.9f, 0.9f, 0.9f, 1}, s0[4] = {0.9f, 0.9f, 0.9f, 1},
                     p0[4] = {1, 1, 1, 0};
  static const float a1[4] = {0.15f, 0.15f, 0.15f, 1}, d1[4] = {0.35f, 0.35f, 0.35f, 1},
                     s1[4] = {0.35f, 0.35f, 0.35f, 1}, p1[4] = {-1, -1, 1, 0};
  static const float model[4] = {0.3f, 0.3f, 0.3f, 1};
  gl::GlApi* gl = v->gl;
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  // GL transforms a light position by the modelview matrix current at the call. Under the identity
  // the lights stay fixed to the eye, whatever rotation the caller has set; the fourth component 0
  // makes them directional.
  gl->LoadIdentity();
  gl->Lightfv(GL_LIGHT0, GL_AMBIENT, a0);
  gl->Lightfv(GL_LIGHT0, GL_DIFFUSE, d0);
  gl->Lightfv(GL_LIGHT0, GL_SPECULAR, s0);
  gl->Lightfv(GL_LIGHT0, GL_POSITION, p0);
  gl->Lightfv(GL_LIGHT1, GL_AMBIENT, a1);
  gl->Lightfv(GL_LIGHT1, GL_DIFFUSE, d1);
  gl->Lightfv(GL_LIGHT1, GL_SPECULAR, s1);
  gl->Lightfv(GL_LIGHT1, GL_POSITION, p1);
  gl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, model);
  gl->LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
  gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  gl->Enable(GL_LIGHT0);
  gl->Enable(GL_LIGHT1);
  gl->PopMatrix();
  // The lights are enabled but lighting as a whole starts off, and lightsOn must agree with that
  // for GLXLights to work.
  v->lightsOn = 0;
  gl->Disable(GL_LIGHTING);
}

// Returns 1 if the state changed, so a caller can tell whether to switch it back. It trusts
// lightsOn, so a GL_LIGHTING change made elsewhere must update that too.
int GLXLights(ViewerGLX* v, int on) {
  if ((v->lightsOn != 0) == (on != 0)) return 0;
  if (on)
    v->gl->Enable(GL_LIGHTING);
  else
    v->gl->Disable(GL_LIGHTING);
  v->lightsOn = on ? 1 : 0;
  return 1;
}

void oneSideLights(ViewerGLX* v) {
  v->gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  // lightFace follows the light model, so code that reads it addresses the faces being lit.
  v->lightFace = GL_FRONT;
}

void twoSideLights(ViewerGLX* v) {
  v->gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  v->lightFace = GL_FRONT_AND_BACK;
}

void picksize(ViewerGLX* v, int xs, int ys) { v->pickWidth = xs, v->pickHeight = ys; }

void startPick(ViewerGLX* v, Point where) {
  v->picking = 1;
  v->hitCount = 0;
  v->pickV = short(where.v - v->viewTop);
  v->pickH = short(where.h - v->viewLeft);
  // Halving drops the odd pixel: a pickWidth of 5 reaches 2 to either side.
  const int hx = v->pickWidth / 2, hy = v->pickHeight / 2;
  v->pickRect = Rect{short(v->pickV - hy), short(v->pickH - hx), short(v->pickV + hy), short(v->pickH + hx)};
}

void pickBox(ViewerGLX* v, const Rect& box) {
  v->picking = 1;
  v->hitCount = 0;
  v->pickRect = box;
}

// Compares instead of subtracting, as a difference of depths up to 0xFFFFFFFF would not fit an
// int.
int CompareOGLZVals(const PickHit* a, const PickHit* b) {
  return a->minDepth < b->minDepth ? -1 : a->minDepth > b->minDepth ? 1 : 0;
}

int OGLEndpick(ViewerGLX* v, PickHit* hits) {
  v->picking = 0;
  if (v->hitCount <= 0 || !hits) {
    // An overflowing buffer reports -1: that is no count of records.
    v->hitCount = std::max(v->hitCount, 0);
    return 0;
  }
  const int n = v->hitCount;
  for (int i = 0; i < n; ++i) {
    // A bond hit whose detail names an object also in the buffer is given the largest depth, so it
    // sorts behind that object. A bond at depth 100 and its atom at 200 come out atom first. The
    // bond's real depth is lost.
    if (hits[i].kind != unsigned(kPickBond)) continue;
    for (int j = 0; j < n; ++j)
      if (hits[j].object == hits[i].detail) {
        hits[i].minDepth = 0xFFFFFFFFu;
        break;
      }
  }
  // Equal depths keep the order of the buffer.
  std::stable_sort(hits, hits + n, [](const PickHit& a, const PickHit& b) { return CompareOGLZVals(&a, &b) < 0; });
  return n;
}

}  // namespace qv::viewer
