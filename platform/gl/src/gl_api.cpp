/*
 * Implements GlApi twice, once forwarding to Qt's OpenGL 2.0 function table and once writing each
 * call down as text. The recorder also keeps modelview and projection stacks, a viewport, a raster
 * position and a name stack, which its query methods and public fields expose. Its matrix calls
 * build a column-major matrix and multiply it onto the top of the stack picked by MatrixMode.
 * Between NewList and EndList those matrix changes are logged but not applied. DrawStrips has a
 * portable form made of immediate calls, which the recorder inherits, and a client-array form for
 * a real context that must leave the same current normal and colour.
 */
#include "qv/gl/gl_api.h"

#include <QOpenGLContext>

#include <QOpenGLFunctions_2_0>
#include <QOpenGLVersionFunctionsFactory>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace qv::gl {

// Element (row, c) sits at c * 4 + row, so a translation occupies indices 12 to 14. The product is
// built in r and copied at the end, which lets out be the same array as a or b; RecordingGl::mult
// depends on that.
void multMatrix(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

void multMatrixd(const double a[16], const double b[16], double out[16]) {
  double r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

// The reference behaviour that an override has to match. RecordingGl does not override it, so a
// test sees every vertex as separate glColor4f, glNormal and glVertex lines.
void GlApi::DrawStrips(const float* vertices, const float* colours, const int* lengths, size_t stripCount,
                       const int* same) {
  // Runs on across strips, since the vertices are stored back to back: with lengths 3 and 4 the
  // second strip starts at k = 3.
  size_t k = 0;
  for (size_t i = 0; i < stripCount; ++i) {
    Begin(GL_TRIANGLE_STRIP);
    for (int j = 0; j < lengths[i]; ++j, ++k) {
      const float* p = vertices + 6 * k;
      // Colour is read at same[k] because only the first of a set of equal vertices is bound to
      // carry it. Position and normal are equal at both places, so those are read at k.
      const float* c = colours ? colours + 4 * (same ? size_t(same[k]) : k) : nullptr;
      if (c) Color4f(c[0], c[1], c[2], c[3]);
      Normal3f(p[3], p[4], p[5]);
      Vertex3f(p[0], p[1], p[2]);
    }
    End();
  }
}

namespace {

// Forwards to the context the function table came from. It tracks no state of its own, so that
// context must be current whenever a method is called.
class ContextGl final : public GlApi {
 public:
  // The table belongs to the Qt context and is not deleted here, so this object must not be used
  // after the context is gone.
  explicit ContextGl(QOpenGLFunctions_2_0* f) : f_(f) {}
  void Begin(GLenum m) override { f_->glBegin(m); }
  void End() override { f_->glEnd(); }
  void Vertex3f(float x, float y, float z) override { f_->glVertex3f(x, y, z); }
  void Vertex3d(double x, double y, double z) override { f_->glVertex3d(x, y, z); }
  void Normal3f(float x, float y, float z) override { f_->glNormal3f(x, y, z); }
  void Color3ub(unsigned char r, unsigned char g, unsigned char b) override { f_->glColor3ub(r, g, b); }
  void Color4f(float r, float g, float b, float a) override { f_->glColor4f(r, g, b, a); }
  void TexCoord1f(float s) override { f_->glTexCoord1f(s); }
  void Scalef(float x, float y, float z) override { f_->glScalef(x, y, z); }
  void Translatef(float x, float y, float z) override { f_->glTranslatef(x, y, z); }
  void Rotatef(float d, float x, float y, float z) override { f_->glRotatef(d, x, y, z); }
  void MultMatrixf(const float m[16]) override { f_->glMultMatrixf(m); }
  void LoadIdentity() override { f_->glLoadIdentity(); }
  void LoadMatrixf(const float m[16]) override { f_->glLoadMatrixf(m); }
  void PushMatrix() override { f_->glPushMatrix(); }
  void PopMatrix() override { f_->glPopMatrix(); }
  void MatrixMode(GLenum m) override { f_->glMatrixMode(m); }
  void Ortho(double l, double r, double b, double t, double n, double fa) override { f_->glOrtho(l, r, b, t, n, fa); }
  void Frustum(double l, double r, double b, double t, double n, double fa) override {
    f_->glFrustum(l, r, b, t, n, fa);
  }
  void GetFloatv(GLenum w, float* o) override { f_->glGetFloatv(w, o); }
  void GetDoublev(GLenum w, double* o) override { f_->glGetDoublev(w, o); }
  void GetIntegerv(GLenum w, int* o) override { f_->glGetIntegerv(w, o); }
  void Viewport(int x, int y, int w, int h) override { f_->glViewport(x, y, w, h); }
  void InitNames() override { f_->glInitNames(); }
  void LoadName(unsigned n) override { f_->glLoadName(n); }
  void PushName(unsigned n) override { f_->glPushName(n); }
  void PopName() override { f_->glPopName(); }
  void SelectBuffer(int s, unsigned* b) override { f_->glSelectBuffer(s, b); }
  int RenderMode(GLenum m) override { return f_->glRenderMode(m); }
  void LineWidth(float w) override { f_->glLineWidth(w); }
  void LineStipple(int fa, unsigned short p) override { f_->glLineStipple(fa, p); }
  void PointSize(float size) override { f_->glPointSize(size); }
  void PolygonStipple(const unsigned char* m) override { f_->glPolygonStipple(m); }
  void RasterPos3f(float x, float y, float z) override { f_->glRasterPos3f(x, y, z); }
  void Bitmap(int w, int h, float xo, float yo, float xm, float ym, const unsigned char* b) override {
    f_->glBitmap(w, h, xo, yo, xm, ym, b);
  }
  void Flush() override { f_->glFlush(); }
  void Finish() override { f_->glFinish(); }
  unsigned GenLists(int n) override { return f_->glGenLists(n); }
  void NewList(unsigned l, GLenum m) override { f_->glNewList(l, m); }
  void EndList() override { f_->glEndList(); }
  void CallList(unsigned l) override { f_->glCallList(l); }
  void DeleteLists(unsigned l, int n) override { f_->glDeleteLists(l, n); }
  void Materialfv(GLenum fa, GLenum w, const float* v) override { f_->glMaterialfv(fa, w, v); }
  void Materialf(GLenum fa, GLenum w, float v) override { f_->glMaterialf(fa, w, v); }
  void Lightfv(GLenum l, GLenum w, const float* v) override { f_->glLightfv(l, w, v); }
  void LightModelfv(GLenum w, const float* v) override { f_->glLightModelfv(w, v); }
  void LightModeli(GLenum w, int v) override { f_->glLightModeli(w, v); }
  void ColorMaterial(GLenum fa, GLenum m) override { f_->glColorMaterial(fa, m); }
  void Enable(GLenum c) override { f_->glEnable(c); }
  void Disable(GLenum c) override { f_->glDisable(c); }
  void Fogi(GLenum w, int v) override { f_->glFogi(w, v); }
  void Fogf(GLenum w, float v) override { f_->glFogf(w, v); }
  void Fogfv(GLenum w, const float* v) override { f_->glFogfv(w, v); }
  void DepthRange(double n, double fa) override { f_->glDepthRange(n, fa); }
  void DepthFunc(GLenum fn) override { f_->glDepthFunc(fn); }
  void ClearColor(float r, float g, float b, float a) override { f_->glClearColor(r, g, b, a); }
  void ClearDepth(double d) override { f_->glClearDepth(d); }
  void Clear(unsigned m) override { f_->glClear(m); }
  void ColorMask(bool r, bool g, bool b, bool a) override { f_->glColorMask(r, g, b, a); }
  void TexParameteri(GLenum t, GLenum w, int v) override { f_->glTexParameteri(t, w, v); }
  void TexImage1D(int width, const unsigned char* rgb) override {
    // Three bytes a texel, tightly packed; the border is 0 and only mip level 0 is filled, so a
    // mipmapping minification filter would find the texture incomplete.
    f_->glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, width, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  }
  void TexEnvi(GLenum w, int v) override { f_->glTexEnvi(GL_TEXTURE_ENV, w, v); }
  void PixelStorei(GLenum w, int v) override { f_->glPixelStorei(w, v); }
  void ReadPixels(int x, int y, int w, int h, unsigned char* o) override {
    // Four bytes a pixel, so o needs w * h * 4 bytes under the default pack settings, and GL
    // delivers the bottom row first.
    f_->glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, o);
  }
  unsigned GenTexture() override {
    GLuint t = 0;
    f_->glGenTextures(1, &t);
    return t;
  }
  void DeleteTexture(unsigned t) override {
    const GLuint name = t;
    f_->glDeleteTextures(1, &name);
  }
  void BindTexture2D(unsigned t) override { f_->glBindTexture(GL_TEXTURE_2D, t); }
  void BindTexture1D(unsigned t) override { f_->glBindTexture(GL_TEXTURE_1D, t); }
  void TexImage2D(int w, int h, const unsigned char* bgra) override {
    // The packed REV type reads each pixel as a 32-bit word 0xAARRGGBB, the layout of QImage's
    // ARGB32, whatever the byte order of the machine.
    f_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra);
  }
  void TexCoord2f(float s, float t) override { f_->glTexCoord2f(s, t); }
  void BlendFunc(GLenum s, GLenum d) override { f_->glBlendFunc(s, d); }
  void Hint(GLenum t, GLenum m) override { f_->glHint(t, m); }
  // Client arrays: one call a strip instead of three or four a vertex.
  void DrawStrips(const float* vertices, const float* colours, const int* lengths, size_t stripCount,
                  const int* same) override {
    size_t total = 0;
    // Negative lengths count as empty, here and in both branches below, matching the loop of the
    // immediate form, which runs zero times for them.
    for (size_t i = 0; i < stripCount; ++i) total += size_t(std::max(lengths[i], 0));
    // With no vertices the immediate form would set no normal or colour, so the current values
    // stay untouched. Returning here also keeps total - 1 below from wrapping around.
    if (total == 0) return;
    // With a buffer bound, GL would take the pointers below as offsets into it instead of as
    // client memory.
    f_->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f_->glEnableClientState(GL_VERTEX_ARRAY);
    f_->glEnableClientState(GL_NORMAL_ARRAY);
    // Position and normal are interleaved: each vertex spans 24 bytes, and the normal starts three
    // floats in.
    f_->glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), vertices);
    f_->glNormalPointer(GL_FLOAT, 6 * sizeof(float), vertices + 3);
    if (colours) {
      f_->glEnableClientState(GL_COLOR_ARRAY);
      f_->glColorPointer(4, GL_FLOAT, 0, colours);
    }
    if (same) {
      // The strips' triangles in their order and winding, each distinct vertex named once, in
      // one indexed draw, so each is lit once however many strips share it.
      static thread_local std::vector<GLuint> triangles;
      // Clearing keeps the capacity, so repeated draws on a thread reuse the same allocation.
      triangles.clear();
      size_t first = 0;
      for (size_t i = 0; i < stripCount; ++i) {
        const size_t len = size_t(std::max(lengths[i], 0));
        // A strip of len vertices holds len - 2 triangles. Writing the test as t + 2 < len avoids
        // the unsigned wrap that len - 2 would suffer for strips of 0 or 1 vertices.
        for (size_t t = 0; t + 2 < len; ++t) {
          // Every second triangle of a strip has its first two vertices swapped to keep the
          // winding. For five vertices from first = 0 this gives (0, 1, 2), (2, 1, 3), (2, 3, 4).
          // Without the swap odd triangles would face the other way and be culled or lit wrongly.
          const size_t a = first + t + (t % 2), b = first + t + 1 - (t % 2), c = first + t + 2;
          // Mapping through same turns equal vertices into one index, which is what lets the
          // context reuse a vertex it has already lit.
          triangles.insert(triangles.end(), {GLuint(same[a]), GLuint(same[b]), GLuint(same[c])});
        }
        first += len;
      }
      if (!triangles.empty())
        f_->glDrawElements(GL_TRIANGLES, GLsizei(triangles.size()), GL_UNSIGNED_INT, triangles.data());
    } else {
      GLint first = 0;
      for (size_t i = 0; i < stripCount; ++i) {
        // Strips are drawn one by one, because a single call over all of them would join the end
        // of one to the start of the next.
        if (lengths[i] > 0) f_->glDrawArrays(GL_TRIANGLE_STRIP, first, lengths[i]);
        first += std::max(lengths[i], 0);
      }
    }
    // The client states are switched off again so that later array draws don't read pointers to
    // memory the caller may have freed.
    if (colours) f_->glDisableClientState(GL_COLOR_ARRAY);
    f_->glDisableClientState(GL_NORMAL_ARRAY);
    f_->glDisableClientState(GL_VERTEX_ARRAY);
    // The current values after arrays are undefined; the immediate calls would leave the last's.
    // An indexed draw names the first of equal vertices, whose colour alone it reads.
    const size_t lastIndex = same ? size_t(same[total - 1]) : total - 1;
    const float* last = vertices + 6 * lastIndex;
    // Set explicitly so that code drawing after this without its own normal or colour gets the
    // same result as after the immediate form.
    f_->glNormal3f(last[3], last[4], last[5]);
    if (colours) f_->glColor4fv(colours + 4 * lastIndex);
  }

 private:
  QOpenGLFunctions_2_0* f_;
};

std::array<float, 16> identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Builds one log line: the name, then each value after a space with up to six significant digits.
// Enums come out as decimal numbers, so Begin(GL_TRIANGLE_STRIP) logs "glBegin 5". Values of a
// million and more lose digits: 1234567 prints as 1.23457e+06, so large names can look alike in
// the log.
std::string fmt(const char* name, std::initializer_list<double> v) {
  std::string s = name;
  char buf[32];
  for (double x : v) {
    std::snprintf(buf, sizeof buf, " %.6g", x);
    s += buf;
  }
  return s;
}

}  // namespace

std::unique_ptr<GlApi> makeContextGl(QOpenGLContext* context) {
  if (!context || !context->isValid()) return nullptr;
  auto* f = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_0>(context);
  if (!f || !f->initializeOpenGLFunctions()) return nullptr;
  return std::make_unique<ContextGl>(f);
}

// Each stack starts with one identity matrix and is never emptied, so back() is valid everywhere
// below.
RecordingGl::RecordingGl() {
  stack_[0].push_back(identity());
  stack_[1].push_back(identity());
}

// A plain prefix match, so "glBindTexture" also counts "glBindTexture1D 3"; add the trailing space
// to count 2D binds alone. An empty prefix counts every line.
int RecordingGl::count(const std::string& prefix) const {
  int n = 0;
  for (const auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

// Multiplies on the right, top = top . m, as GL does, so the transform given last is applied to
// vertices first. While a list is being compiled nothing changes, since GL would store the call
// rather than run it.
void RecordingGl::mult(const float m[16]) {
  if (compiling_) return;
  auto& top = stack_[mode_].back();
  multMatrix(top.data(), m, top.data());
}

void RecordingGl::Begin(GLenum m) { log(fmt("glBegin", {double(m)})); }
void RecordingGl::End() { log("glEnd"); }
void RecordingGl::Vertex3f(float x, float y, float z) { log(fmt("glVertex", {x, y, z})); }
void RecordingGl::Vertex3d(double x, double y, double z) { log(fmt("glVertex", {x, y, z})); }
void RecordingGl::Normal3f(float x, float y, float z) { log(fmt("glNormal", {x, y, z})); }
void RecordingGl::Color3ub(unsigned char r, unsigned char g, unsigned char b) { log(fmt("glColor3ub", {double(r), double(g), double(b)})); }
void RecordingGl::Color4f(float r, float g, float b, float a) { log(fmt("glColor4f", {r, g, b, a})); }
void RecordingGl::TexCoord1f(float s) { log(fmt("glTexCoord1f", {s})); }
void RecordingGl::Scalef(float x, float y, float z) {
  log(fmt("glScale", {x, y, z}));
  // Written column by column, so each group of four is a column and not a row.
  const float m[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
  mult(m);
}
void RecordingGl::Translatef(float x, float y, float z) {
  log(fmt("glTranslate", {x, y, z}));
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  mult(m);
}
// Builds the axis-angle matrix around the normalised axis, with deg in degrees. For 90 degrees
// about (0, 0, 2), len is 2 and uz is 1, so the first column becomes (0, 1, 0): the x axis turns
// onto the y axis.
void RecordingGl::Rotatef(float deg, float x, float y, float z) {
  log(fmt("glRotate", {deg, x, y, z}));
  const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  // A zero axis has no direction to normalise; the call is logged and the matrix stays as it is.
  if (len == 0) return;
  const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a), ux = x / len, uy = y / len, uz = z / len;
  const float m[16] = {float(ux * ux * (1 - c) + c),      float(uy * ux * (1 - c) + uz * s), float(ux * uz * (1 - c) - uy * s), 0,
                       float(ux * uy * (1 - c) - uz * s), float(uy * uy * (1 - c) + c),      float(uy * uz * (1 - c) + ux * s), 0,
                       float(ux * uz * (1 - c) + uy * s), float(uy * uz * (1 - c) - ux * s), float(uz * uz * (1 - c) + c),      0,
                       0, 0, 0, 1};
  mult(m);
}
void RecordingGl::MultMatrixf(const float m[16]) {
  log("glMultMatrixf");
  mult(m);
}
void RecordingGl::LoadIdentity() {
  log("glLoadIdentity");
  if (!compiling_) stack_[mode_].back() = identity();
}
void RecordingGl::LoadMatrixf(const float m[16]) {
  log("glLoadMatrixf");
  if (!compiling_)
    for (int i = 0; i < 16; ++i) stack_[mode_].back()[size_t(i)] = m[i];
}
void RecordingGl::PushMatrix() {
  log("glPushMatrix");
  // Copies the top, so the new level starts from the same matrix and PopMatrix brings back the
  // saved one.
  if (!compiling_) stack_[mode_].push_back(stack_[mode_].back());
}
void RecordingGl::PopMatrix() {
  log("glPopMatrix");
  // The last matrix is kept: an unmatched pop is logged but changes nothing, much as GL reports an
  // underflow and leaves the stack alone.
  if (!compiling_ && stack_[mode_].size() > 1) stack_[mode_].pop_back();
}
// Selects which stack the matrix calls act on: 1 for projection, and 0 for any other mode, which
// is also logged as modelview.
void RecordingGl::MatrixMode(GLenum m) {
  log(m == GL_PROJECTION ? "glMatrixMode projection" : "glMatrixMode modelview");
  mode_ = m == GL_PROJECTION ? 1 : 0;
}
// Maps the box to the cube from -1 to 1. With l = 0 and r = 100 the x scale is 0.02 and the offset
// -1, so 0 goes to -1 and 100 to 1. Depth is negated because the eye looks down -z: z = -n goes to
// -1 and z = -f to 1. Opposite bounds must differ, as their differences are divisors.
void RecordingGl::Ortho(double l, double r, double b, double t, double n, double f) {
  log(fmt("glOrtho", {l, r, b, t, n, f}));
  const float m[16] = {float(2 / (r - l)), 0, 0, 0, 0, float(2 / (t - b)), 0, 0, 0, 0, float(-2 / (f - n)), 0,
                       float(-(r + l) / (r - l)), float(-(t + b) / (t - b)), float(-(f + n) / (f - n)), 1};
  mult(m);
}
// The -1 in the third column makes clip w equal to -z, so the later division by w shrinks distant
// points. A point at z = -n gets clip z = -n and w = n, hence depth -1; one at z = -f gets depth
// 1.
void RecordingGl::Frustum(double l, double r, double b, double t, double n, double f) {
  log(fmt("glFrustum", {l, r, b, t, n, f}));
  const float m[16] = {float(2 * n / (r - l)), 0, 0, 0, 0, float(2 * n / (t - b)), 0, 0,
                       float((r + l) / (r - l)), float((t + b) / (t - b)), float(-(f + n) / (f - n)), -1,
                       0, 0, float(-2 * f * n / (f - n)), 0};
  mult(m);
}
// Answers the two matrices, whichever mode is current, and the raster position with a w of 1. Any
// other query leaves out untouched, so a caller must not count on a value.
void RecordingGl::GetFloatv(GLenum what, float* out) {
  if (what == GL_MODELVIEW_MATRIX || what == GL_PROJECTION_MATRIX) {
    const auto& m = stack_[what == GL_PROJECTION_MATRIX ? 1 : 0].back();
    for (int i = 0; i < 16; ++i) out[i] = m[size_t(i)];
  } else if (what == GL_CURRENT_RASTER_POSITION) {
    for (int i = 0; i < 3; ++i) out[i] = rasterWindow[i];
    out[3] = 1;
  }
}
// Goes through GetFloatv with a zeroed buffer, so a query that one doesn't know yields zeros.
// Sixteen doubles are written whatever is asked, so out needs room for them.
void RecordingGl::GetDoublev(GLenum what, double* out) {
  float f[16] = {};
  GetFloatv(what, f);
  for (int i = 0; i < 16; ++i) out[i] = f[i];
}
// Knows the viewport (four ints) and the matrix mode (one); other queries leave out as it was.
void RecordingGl::GetIntegerv(GLenum what, int* out) {
  if (what == GL_VIEWPORT)
    for (int i = 0; i < 4; ++i) out[i] = viewport[i];
  else if (what == GL_MATRIX_MODE)
    out[0] = mode_ ? GL_PROJECTION : GL_MODELVIEW;
}
void RecordingGl::Viewport(int x, int y, int w, int h) {
  log(fmt("glViewport", {double(x), double(y), double(w), double(h)}));
  viewport[0] = x, viewport[1] = y, viewport[2] = w, viewport[3] = h;
}
void RecordingGl::InitNames() {
  log("glInitNames");
  nameStack.clear();
}
void RecordingGl::LoadName(unsigned n) {
  log(fmt("glLoadName", {double(n)}));
  // Replaces the top name only. On an empty stack there is nothing to replace, so a PushName has
  // to come first, as in GL.
  if (!nameStack.empty()) nameStack.back() = n;
}
void RecordingGl::PushName(unsigned n) {
  log(fmt("glPushName", {double(n)}));
  nameStack.push_back(n);
}
void RecordingGl::PopName() {
  log("glPopName");
  if (!nameStack.empty()) nameStack.pop_back();
}
// The buffer is neither kept nor written; no hits are simulated.
void RecordingGl::SelectBuffer(int size, unsigned*) { log(fmt("glSelectBuffer", {double(size)})); }
// Leaving selection with GL_RENDER is where GL reports the hit count, so that is when the test's
// preset renderModeResult is returned; other modes give 0.
int RecordingGl::RenderMode(GLenum m) {
  log(m == GL_SELECT ? "glRenderMode select" : "glRenderMode render");
  return m == GL_RENDER ? renderModeResult : 0;
}
void RecordingGl::LineWidth(float w) { log(fmt("glLineWidth", {w})); }
void RecordingGl::PointSize(float size) { log(fmt("glPointSize", {double(size)})); }
void RecordingGl::LineStipple(int f, unsigned short p) { log(fmt("glLineStipple", {double(f), double(p)})); }
void RecordingGl::PolygonStipple(const unsigned char*) { log("glPolygonStipple"); }
// Takes the point through modelview, projection, the division by w and the viewport. With identity
// matrices and the default 100 x 100 viewport, (0, 0, 0) ends at window (50, 50) and depth 0.5.
void RecordingGl::RasterPos3f(float x, float y, float z) {
  log(fmt("glRasterPos", {x, y, z}));
  float p[4] = {x, y, z, 1}, e[4], c[4];
  const auto& mv = stack_[0].back();
  const auto& pr = stack_[1].back();
  for (int r = 0; r < 4; ++r) e[r] = mv[size_t(r)] * p[0] + mv[size_t(4 + r)] * p[1] + mv[size_t(8 + r)] * p[2] + mv[size_t(12 + r)];
  for (int r = 0; r < 4; ++r) c[r] = pr[size_t(r)] * e[0] + pr[size_t(4 + r)] * e[1] + pr[size_t(8 + r)] * e[2] + pr[size_t(12 + r)] * e[3];
  // Without a w there is no window position; the previous position and its validity both stay.
  if (c[3] == 0) return;
  const float nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
  // A point outside the clip volume makes the position invalid, and Bitmap then stops advancing
  // it. The window coordinates are still computed below.
  rasterValid = nx >= -1 && nx <= 1 && ny >= -1 && ny <= 1 && nz >= -1 && nz <= 1;
  rasterWindow[0] = viewport[0] + (nx + 1) * viewport[2] / 2;
  rasterWindow[1] = viewport[1] + (ny + 1) * viewport[3] / 2;
  rasterWindow[2] = (nz + 1) / 2;
}
void RecordingGl::Bitmap(int w, int h, float xo, float yo, float xm, float ym, const unsigned char*) {
  log(fmt("glBitmap", {double(w), double(h), xo, yo, xm, ym}));
  // Moves by the glyph's advance, which is how a string of bitmaps lays itself out: from x = 50 an
  // xm of 8 puts the next glyph at 58. GL ignores glBitmap at an invalid position, so nothing
  // moves then.
  if (rasterValid) rasterWindow[0] += xm, rasterWindow[1] += ym;
}
void RecordingGl::Flush() { log("glFlush"); }
void RecordingGl::Finish() { log("glFinish"); }
// Hands out a block of n consecutive names: GenLists(3) returns 1 and the next call returns 4.
// Counting starts at 1 because GL uses 0 to report failure.
unsigned RecordingGl::GenLists(int n) {
  const unsigned base = nextList_;
  nextList_ += unsigned(n);
  log(fmt("glGenLists", {double(n)}));
  return base;
}
// From here to EndList, matrix calls are logged without touching the stacks. The contents aren't
// stored under the list's name, so CallList adds just its own line and does not replay them.
void RecordingGl::NewList(unsigned l, GLenum) {
  log(fmt("glNewList", {double(l)}));
  compiling_ = true;
}
void RecordingGl::EndList() {
  log("glEndList");
  compiling_ = false;
}
void RecordingGl::CallList(unsigned l) { log(fmt("glCallList", {double(l)})); }
void RecordingGl::DeleteLists(unsigned l, int n) { log(fmt("glDeleteLists", {double(l), double(n)})); }
// Shininess is a single float, so v[1] to v[3] are not read for it and are logged as 0; the colour
// parameters supply four.
void RecordingGl::Materialfv(GLenum f, GLenum w, const float* v) {
  log(fmt("glMaterialfv", {double(f), double(w), v[0], w == GL_SHININESS ? 0.0 : v[1], w == GL_SHININESS ? 0.0 : v[2],
                           w == GL_SHININESS ? 0.0 : v[3]}));
}
void RecordingGl::Materialf(GLenum f, GLenum w, float v) { log(fmt("glMaterialf", {double(f), double(w), v})); }
void RecordingGl::Lightfv(GLenum l, GLenum w, const float* v) { log(fmt("glLightfv", {double(l), double(w), v[0], v[1], v[2], v[3]})); }
void RecordingGl::LightModelfv(GLenum w, const float* v) { log(fmt("glLightModelfv", {double(w), v[0]})); }
void RecordingGl::LightModeli(GLenum w, int v) { log(fmt("glLightModeli", {double(w), double(v)})); }
void RecordingGl::ColorMaterial(GLenum f, GLenum m) { log(fmt("glColorMaterial", {double(f), double(m)})); }
void RecordingGl::Enable(GLenum c) { log(fmt("glEnable", {double(c)})); }
void RecordingGl::Disable(GLenum c) { log(fmt("glDisable", {double(c)})); }
void RecordingGl::Fogi(GLenum w, int v) { log(fmt("glFogi", {double(w), double(v)})); }
void RecordingGl::Fogf(GLenum w, float v) { log(fmt("glFogf", {double(w), v})); }
void RecordingGl::Fogfv(GLenum w, const float*) { log(fmt("glFogfv", {double(w)})); }
void RecordingGl::DepthRange(double n, double f) { log(fmt("glDepthRange", {n, f})); }
void RecordingGl::DepthFunc(GLenum f) { log(fmt("glDepthFunc", {double(f)})); }
void RecordingGl::ClearColor(float r, float g, float b, float a) { log(fmt("glClearColor", {r, g, b, a})); }
void RecordingGl::ClearDepth(double d) { log(fmt("glClearDepth", {d})); }
void RecordingGl::Clear(unsigned m) { log(fmt("glClear", {double(m)})); }
void RecordingGl::ColorMask(bool r, bool g, bool b, bool a) { log(fmt("glColorMask", {double(r), double(g), double(b), double(a)})); }
void RecordingGl::TexParameteri(GLenum t, GLenum w, int v) { log(fmt("glTexParameteri", {double(t), double(w), double(v)})); }
void RecordingGl::TexImage1D(int width, const unsigned char*) { log(fmt("glTexImage1D", {double(width)})); }
void RecordingGl::TexEnvi(GLenum w, int v) { log(fmt("glTexEnvi", {double(w), double(v)})); }
void RecordingGl::PixelStorei(GLenum w, int v) { log(fmt("glPixelStorei", {double(w), double(v)})); }
void RecordingGl::ReadPixels(int x, int y, int w, int h, unsigned char*) { log(fmt("glReadPixels", {double(x), double(y), double(w), double(h)})); }

// Logs the name it is about to return, so a test can match it with later bind and delete lines.
// Names start at 1, as 0 is GL's default texture.
unsigned RecordingGl::GenTexture() {
  log(fmt("glGenTextures", {double(nextTexture_)}));
  return nextTexture_++;
}
void RecordingGl::DeleteTexture(unsigned t) { log(fmt("glDeleteTextures", {double(t)})); }
void RecordingGl::BindTexture2D(unsigned t) { log(fmt("glBindTexture", {double(t)})); }
void RecordingGl::BindTexture1D(unsigned t) { log(fmt("glBindTexture1D", {double(t)})); }
void RecordingGl::TexImage2D(int w, int h, const unsigned char*) { log(fmt("glTexImage2D", {double(w), double(h)})); }
void RecordingGl::TexCoord2f(float s, float t) { log(fmt("glTexCoord2f", {s, t})); }
void RecordingGl::BlendFunc(GLenum s, GLenum d) { log(fmt("glBlendFunc", {double(s), double(d)})); }
void RecordingGl::Hint(GLenum t, GLenum m) { log(fmt("glHint", {double(t), double(m)})); }

}  // namespace qv::gl
