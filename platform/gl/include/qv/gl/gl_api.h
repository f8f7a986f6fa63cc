// The fixed-function OpenGL calls the viewer makes, behind one interface: the context's own
// functions in a view or a capture, or a recorder that keeps the calls and the matrix stacks so
// drawing code is tested without a display.
#pragma once

#include <qopengl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QOpenGLContext;

namespace qv::gl {

class GlApi {
 public:
  virtual ~GlApi() = default;
  virtual void Begin(GLenum mode) = 0;
  virtual void End() = 0;
  virtual void Vertex3f(float x, float y, float z) = 0;
  virtual void Vertex3d(double x, double y, double z) = 0;
  virtual void Normal3f(float x, float y, float z) = 0;
  virtual void Color3ub(unsigned char r, unsigned char g, unsigned char b) = 0;
  virtual void Color4f(float r, float g, float b, float a) = 0;
  virtual void TexCoord1f(float s) = 0;
  virtual void Scalef(float x, float y, float z) = 0;
  virtual void Translatef(float x, float y, float z) = 0;
  virtual void Rotatef(float deg, float x, float y, float z) = 0;
  virtual void MultMatrixf(const float m[16]) = 0;
  virtual void LoadIdentity() = 0;
  virtual void LoadMatrixf(const float m[16]) = 0;
  virtual void PushMatrix() = 0;
  virtual void PopMatrix() = 0;
  virtual void MatrixMode(GLenum mode) = 0;
  virtual void Ortho(double l, double r, double b, double t, double n, double f) = 0;
  virtual void Frustum(double l, double r, double b, double t, double n, double f) = 0;
  virtual void GetFloatv(GLenum what, float* out) = 0;
  virtual void GetDoublev(GLenum what, double* out) = 0;
  virtual void GetIntegerv(GLenum what, int* out) = 0;
  virtual void Viewport(int x, int y, int w, int h) = 0;
  virtual void InitNames() = 0;
  virtual void LoadName(unsigned name) = 0;
  virtual void PushName(unsigned name) = 0;
  virtual void PopName() = 0;
  virtual void SelectBuffer(int size, unsigned* buffer) = 0;
  virtual int RenderMode(GLenum mode) = 0;
  virtual void LineWidth(float w) = 0;
  virtual void PointSize(float size) = 0;
  virtual void LineStipple(int factor, unsigned short pattern) = 0;
  virtual void PolygonStipple(const unsigned char* mask) = 0;
  virtual void RasterPos3f(float x, float y, float z) = 0;
  virtual void Bitmap(int w, int h, float xo, float yo, float xm, float ym, const unsigned char* bits) = 0;
  virtual void Flush() = 0;
  virtual void Finish() = 0;
  virtual unsigned GenLists(int n) = 0;
  virtual void NewList(unsigned list, GLenum mode) = 0;
  virtual void EndList() = 0;
  virtual void CallList(unsigned list) = 0;
  virtual void DeleteLists(unsigned list, int n) = 0;
  virtual void Materialfv(GLenum face, GLenum what, const float* v) = 0;
  virtual void Materialf(GLenum face, GLenum what, float v) = 0;
  virtual void Lightfv(GLenum light, GLenum what, const float* v) = 0;
  virtual void LightModelfv(GLenum what, const float* v) = 0;
  virtual void LightModeli(GLenum what, int v) = 0;
  virtual void ColorMaterial(GLenum face, GLenum mode) = 0;
  virtual void Enable(GLenum cap) = 0;
  virtual void Disable(GLenum cap) = 0;
  virtual void Fogi(GLenum what, int v) = 0;
  virtual void Fogf(GLenum what, float v) = 0;
  virtual void Fogfv(GLenum what, const float* v) = 0;
  virtual void DepthRange(double n, double f) = 0;
  virtual void DepthFunc(GLenum f) = 0;
  virtual void ClearColor(float r, float g, float b, float a) = 0;
  virtual void ClearDepth(double d) = 0;
  virtual void Clear(unsigned mask) = 0;
  virtual void ColorMask(bool r, bool g, bool b, bool a) = 0;
  virtual void TexParameteri(GLenum target, GLenum what, int v) = 0;
  virtual void TexImage1D(int width, const unsigned char* rgb) = 0;
  virtual void TexEnvi(GLenum what, int v) = 0;
  virtual void PixelStorei(GLenum what, int v) = 0;
  virtual void ReadPixels(int x, int y, int w, int h, unsigned char* rgba) = 0;
  // 2D textures (text labels): one name at a time, pixels 32-bit BGRA, rows as given.
  virtual unsigned GenTexture() = 0;
  virtual void DeleteTexture(unsigned texture) = 0;
  virtual void BindTexture2D(unsigned texture) = 0;
  // A named 1D texture of a view. The default texture (0) is shared by every context of the
  // share group, and a context gone leaves its state there for the next one to trip over.
  virtual void BindTexture1D(unsigned texture) = 0;
  virtual void TexImage2D(int width, int height, const unsigned char* bgra) = 0;
  virtual void TexCoord2f(float s, float t) = 0;
  virtual void BlendFunc(GLenum source, GLenum destination) = 0;
  virtual void Hint(GLenum target, GLenum mode) = 0;
  // Triangle strips one after another: vertices of six floats (position, then normal), an RGBA
  // colour a vertex or none (the current colour stays), the vertex count of each strip. Draws
  // what Begin, Color4f, Normal3f, Vertex3f and End would, in one call, and leaves the current
  // normal and colour at the last vertex's as they would. With same, vertex k is the same as
  // vertex same[k] (same[k] <= k: position and normal), its colour is read at same[k] alone, and
  // the context may light each distinct vertex once.
  virtual void DrawStrips(const float* vertices, const float* colours, const int* lengths, size_t stripCount,
                          const int* same = nullptr);
};

// The functions of the current context (compatibility profile); null when it has none.
std::unique_ptr<GlApi> makeContextGl(QOpenGLContext* context);

// Keeps every call as a line of text ("glCallList 12") and tracks both matrix stacks, the
// viewport and the raster position the way the fixed pipeline does, so GetFloatv answers.
class RecordingGl : public GlApi {
 public:
  RecordingGl();
  std::vector<std::string> calls;
  std::array<float, 16> modelview() const { return stack_[0].back(); }
  std::array<float, 16> projection() const { return stack_[1].back(); }
  int viewport[4] = {0, 0, 100, 100};
  float rasterWindow[3] = {0, 0, 0};  // last raster position in window coordinates
  bool rasterValid = true;
  int renderModeResult = 0;            // what RenderMode(GL_RENDER) returns
  std::vector<unsigned> nameStack;
  // Lines that start with prefix.
  int count(const std::string& prefix) const;
  void clear() { calls.clear(); }

  void Begin(GLenum mode) override;
  void End() override;
  void Vertex3f(float x, float y, float z) override;
  void Vertex3d(double x, double y, double z) override;
  void Normal3f(float x, float y, float z) override;
  void Color3ub(unsigned char r, unsigned char g, unsigned char b) override;
  void Color4f(float r, float g, float b, float a) override;
  void TexCoord1f(float s) override;
  void Scalef(float x, float y, float z) override;
  void Translatef(float x, float y, float z) override;
  void Rotatef(float deg, float x, float y, float z) override;
  void MultMatrixf(const float m[16]) override;
  void LoadIdentity() override;
  void LoadMatrixf(const float m[16]) override;
  void PushMatrix() override;
  void PopMatrix() override;
  void MatrixMode(GLenum mode) override;
  void Ortho(double l, double r, double b, double t, double n, double f) override;
  void Frustum(double l, double r, double b, double t, double n, double f) override;
  void GetFloatv(GLenum what, float* out) override;
  void GetDoublev(GLenum what, double* out) override;
  void GetIntegerv(GLenum what, int* out) override;
  void Viewport(int x, int y, int w, int h) override;
  void InitNames() override;
  void LoadName(unsigned name) override;
  void PushName(unsigned name) override;
  void PopName() override;
  void SelectBuffer(int size, unsigned* buffer) override;
  int RenderMode(GLenum mode) override;
  void LineWidth(float w) override;
  void PointSize(float size) override;
  void LineStipple(int factor, unsigned short pattern) override;
  void PolygonStipple(const unsigned char* mask) override;
  void RasterPos3f(float x, float y, float z) override;
  void Bitmap(int w, int h, float xo, float yo, float xm, float ym, const unsigned char* bits) override;
  void Flush() override;
  void Finish() override;
  unsigned GenLists(int n) override;
  void NewList(unsigned list, GLenum mode) override;
  void EndList() override;
  void CallList(unsigned list) override;
  void DeleteLists(unsigned list, int n) override;
  void Materialfv(GLenum face, GLenum what, const float* v) override;
  void Materialf(GLenum face, GLenum what, float v) override;
  void Lightfv(GLenum light, GLenum what, const float* v) override;
  void LightModelfv(GLenum what, const float* v) override;
  void LightModeli(GLenum what, int v) override;
  void ColorMaterial(GLenum face, GLenum mode) override;
  void Enable(GLenum cap) override;
  void Disable(GLenum cap) override;
  void Fogi(GLenum what, int v) override;
  void Fogf(GLenum what, float v) override;
  void Fogfv(GLenum what, const float* v) override;
  void DepthRange(double n, double f) override;
  void DepthFunc(GLenum f) override;
  void ClearColor(float r, float g, float b, float a) override;
  void ClearDepth(double d) override;
  void Clear(unsigned mask) override;
  void ColorMask(bool r, bool g, bool b, bool a) override;
  void TexParameteri(GLenum target, GLenum what, int v) override;
  void TexImage1D(int width, const unsigned char* rgb) override;
  void TexEnvi(GLenum what, int v) override;
  void PixelStorei(GLenum what, int v) override;
  void ReadPixels(int x, int y, int w, int h, unsigned char* rgba) override;
  unsigned GenTexture() override;
  void DeleteTexture(unsigned texture) override;
  void BindTexture2D(unsigned texture) override;
  void BindTexture1D(unsigned texture) override;
  void TexImage2D(int width, int height, const unsigned char* bgra) override;
  void TexCoord2f(float s, float t) override;
  void BlendFunc(GLenum source, GLenum destination) override;
  void Hint(GLenum target, GLenum mode) override;

 private:
  void log(const std::string& line) { calls.push_back(line); }
  void mult(const float m[16]);
  std::vector<std::array<float, 16>> stack_[2];
  int mode_ = 0;
  unsigned nextList_ = 1;
  unsigned nextTexture_ = 1;
  bool compiling_ = false;
};

// 4 x 4 column-major products: out = a . b.
void multMatrix(const float a[16], const float b[16], float out[16]);
void multMatrixd(const double a[16], const double b[16], double out[16]);

}  // namespace qv::gl
