// Display lists of the unit shapes (bond cylinders, hemispheres, arrow, stripe texture, circles),
// wire markers, and bitmap fonts with their strings.
#include <cmath>

#include "qv/gl/context.h"
#include "qv/viewer/glx.h"

namespace qv::viewer {

// Emits one rung of a tube at an angle in degrees: the z0 vertex, then the z1 vertex, an order the
// strips of the callers rely on. The normal direction of the ellipse (rx cos, ry sin) is (ry cos,
// rx sin), hence the crossed radii. One Normal3f serves both vertices, because GL keeps the
// current normal until the next one.
void genVertPair(ViewerGLX* v, float angle, float cx, float rx, float ry, float z0, float z1) {
  const double t = angle * 0.017453292519943295, d = std::sqrt(double(rx) * rx + double(ry) * ry);
  const float c = float(std::cos(t)), s = float(std::sin(t));
  v->gl->Normal3f(float(ry / d) * c, float(rx / d) * s, 0);
  v->gl->Vertex3f(cx + rx * c, ry * s, z0);
  v->gl->Vertex3f(cx + rx * c, ry * s, z1);
}

namespace {
struct Tube {
  float cx, rx, ry;
};
// Compiles the tubes into one new list, which the caller owns. Each tube has its own Begin and
// End, otherwise the strip would run on from one tube to the next. Triangle and quad strips take
// the same alternating order of vertices, so genVertPair serves both.
unsigned makeTubes(ViewerGLX* v, std::initializer_list<Tube> tubes, float z0, float z1, bool single) {
  const unsigned list = v->gl->GenLists(1);
  v->gl->NewList(list, GL_COMPILE);
  for (const Tube& t : tubes) {
    v->gl->Begin(single ? GL_TRIANGLE_STRIP : GL_QUAD_STRIP);
    // 0 to 360 in steps of 15 gives 25 pairs for 24 faces; the last pair repeats the first angle
    // and closes the tube.
    for (int a = 0; a <= 360; a += 15) genVertPair(v, float(a), t.cx, t.rx, t.ry, z0, z1);
    v->gl->End();
  }
  v->gl->EndList();
  return list;
}
// Fills six lists with tubes of one z range. Offsets and radii stay within the unit circle, so one
// scale fits any of the shapes: for list 3 the outer edge is 0.75 + 0.2 = 0.95. Lists 0 and 1 have
// the same shape under separate names, so each can be deleted on its own.
void makeSet(ViewerGLX* v, unsigned lists[6], float z0, float z1) {
  lists[0] = makeTubes(v, {{0, 1, 1}}, z0, z1, true);
  lists[1] = makeTubes(v, {{0, 1, 1}}, z0, z1, true);
  lists[2] = makeTubes(v, {{0.5f, 0.33f, 0.75f}, {-0.5f, 0.33f, 0.75f}}, z0, z1, false);
  lists[3] = makeTubes(v, {{0.75f, 0.2f, 0.35f}, {0, 0.2f, 0.35f}, {-0.75f, 0.2f, 0.35f}}, z0, z1, false);
  lists[4] = makeTubes(v, {{0.8f, 0.14f, 0.14f}, {0.25f, 0.14f, 0.3f}, {-0.25f, 0.14f, 0.3f}, {-0.8f, 0.14f, 0.14f}}, z0,
                       z1, false);
  lists[5] = makeTubes(v, {{-0.5f, 0.33f, 0.5f}}, z0, z1, false);
}
// Zeroing the name through the reference makes a second delete do nothing.
void deleteList(ViewerGLX* v, unsigned& l) {
  if (l) v->gl->DeleteLists(l, 1);
  l = 0;
}
}  // namespace

// Open tube of n flat sides and radius 1, without end caps. The loop runs to i == n to repeat the
// first edge and close it. With n = 4 the edges lie at 0, 90, 180 and 270 degrees, which gives a
// square prism with corners on the axes. With noNormals the list sets no normal, and the one
// current at the call applies.
unsigned generateCylinder(ViewerGLX* v, int n, float z0, float z1, bool, bool noNormals) {
  const unsigned list = v->gl->GenLists(1);
  v->gl->NewList(list, GL_COMPILE);
  v->gl->Begin(GL_TRIANGLE_STRIP);
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * M_PI * i / n;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    if (!noNormals) v->gl->Normal3f(c, s, 0);
    v->gl->Vertex3f(c, s, z0);
    if (!noNormals) v->gl->Normal3f(c, s, 0);
    v->gl->Vertex3f(c, s, z1);
  }
  v->gl->End();
  v->gl->EndList();
  return list;
}

// The lower and upper sets meet at z = 0.5 and together cover the full tube, so each half can be
// drawn under its own state. The names are overwritten without a test: call DeleteCylinderObjects
// before building again, or the former lists stay allocated.
void makeCylinderObjects(ViewerGLX* v) {
  makeSet(v, v->cylinderLists, 0, 1);
  makeSet(v, v->lowerCylinderLists, 0, 0.5f);
  makeSet(v, v->upperCylinderLists, 0.5f, 1);
  v->foldCylinderList = generateCylinder(v, 24, 0.3f, 0.7f, false, false);
  v->lowerPrismList = generateCylinder(v, 4, 0, 0.5f, false, true);
  v->upperPrismList = generateCylinder(v, 4, 0.5f, 1, false, true);
}

void DeleteCylinderObjects(ViewerGLX* v) {
  for (int i = 0; i < 6; ++i) {
    deleteList(v, v->cylinderLists[i]);
    deleteList(v, v->lowerCylinderLists[i]);
    deleteList(v, v->upperCylinderLists[i]);
  }
  deleteList(v, v->foldCylinderList);
  deleteList(v, v->lowerPrismList);
  deleteList(v, v->upperPrismList);
}

// A band of radius 1 around z = 0.5 that covers 300 degrees and leaves a gap of 60.
void makeBondRotArrow(ViewerGLX* v) {
  v->bondRotArrowList = v->gl->GenLists(1);
  v->gl->NewList(v->bondRotArrowList, GL_COMPILE);
  v->gl->Begin(GL_TRIANGLE_STRIP);
  for (int a = 0; a <= 300; a += 15) {
    float z0 = 0.45f, z1 = 0.55f;
    // The band is 0.1 wide, and the cases shape its ends. From 240 degrees the head narrows by
    // 0.05 a step: 0.2, 0.15, 0.1, 0.05, 0. The 0.1 at 270 is the default width, so it needs no
    // case. The tail flares to 0.2 at 0 degrees.
    if (a == 0 || a == 240) z0 = 0.4f, z1 = 0.6f;
    else if (a == 15 || a == 255) z0 = 0.425f, z1 = 0.575f;
    else if (a == 285) z0 = 0.475f, z1 = 0.525f;
    else if (a == 300) z0 = z1 = 0.5f;
    genVertPair(v, float(a), 0, 1, 1, z0, z1);
  }
  v->gl->End();
  v->gl->EndList();
}

unsigned makeBondTexture(ViewerGLX* v) {
  static const unsigned char texels[24] = {0x44, 0x44, 0x44, 0xFF, 0xFF, 0xFF, 0x44, 0x44, 0x44, 0xFF, 0xFF, 0xFF,
                                           0x44, 0x44, 0x44, 0xFF, 0xFF, 0xFF, 0x44, 0x44, 0x44, 0xFF, 0xFF, 0xFF};
  // The texture is specified once, in a name of the view's own; the list only binds it. Specified
  // in the list on the default texture, which the contexts of the share group hold in common,
  // every view re-specified it each frame, over state a closed window's context had left there.
  v->bondTexture = v->gl->GenTexture();
  v->gl->BindTexture1D(v->bondTexture);
  v->gl->TexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // GL's default minifying filter reads mipmap levels; with GL_NEAREST the base level is enough.
  v->gl->TexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  v->gl->TexImage1D(8, texels);
  v->gl->BindTexture1D(0);
  const unsigned list = v->gl->GenLists(1);
  v->gl->NewList(list, GL_COMPILE);
  // GL_COMPILE records this bind without running it, so texture 0 stays bound here. Calling the
  // list leaves bondTexture bound.
  v->gl->BindTexture1D(v->bondTexture);
  v->gl->EndList();
  return list;
}

// Takes a four-sided pyramid with its base square at z = 0 and its apex at (0, 0, 1), divides each
// face into n rows and pushes the points out to the unit sphere. A face gets n * n triangles, so
// the whole has 4 * n * n: 16 for n = 2, 576 for n = 12.
void emitHemisphere(ViewerGLX* v, int n, bool normals) {
  static const float corner[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  static const float edge[4][2] = {{0, 2}, {-2, 0}, {0, -2}, {2, 0}};
  // t runs from the base (0) to the apex (1), u along the edge of face f. The length is never
  // zero: the base square does not pass through the origin, and above it t is positive. On a unit
  // sphere the position is also the normal.
  auto point = [&](int f, float t, float u) {
    float p[3] = {(1 - t) * (corner[f][0] + u * edge[f][0]), (1 - t) * (corner[f][1] + u * edge[f][1]), t};
    const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (float& c : p) c /= len;
    if (normals) v->gl->Normal3f(p[0], p[1], p[2]);
    v->gl->Vertex3f(p[0], p[1], p[2]);
  };
  for (int k = 0; k < n; ++k)
    for (int f = 0; f < 4; ++f) {
      const float t = float(k) / float(n), t1 = float(k + 1) / float(n);
      // Row k has m segments below and m - 1 above, so its strip has 2m + 1 vertices.
      const int m = n - k;
      v->gl->Begin(GL_TRIANGLE_STRIP);
      point(f, t, 0);
      point(f, t1, 0);
      point(f, t, 1.0f / float(m));
      // In the top row m is 1 and the loop does not run, so the division by m - 1 never meets
      // zero.
      for (int j = 1; j <= m - 1; ++j) {
        point(f, t1, float(j) / float(m - 1));
        point(f, t, float(j + 1) / float(m));
      }
      v->gl->End();
    }
}

void makeSpheres(ViewerGLX* v) {
  static const int levels[5] = {2, 3, 6, 9, 12};
  for (int i = 0; i < 5; ++i) {
    v->sphereLists[i] = v->gl->GenLists(1);
    v->gl->NewList(v->sphereLists[i], GL_COMPILE);
    emitHemisphere(v, levels[i], true);
    v->gl->EndList();
  }
  v->markerSphereList = v->gl->GenLists(1);
  v->gl->NewList(v->markerSphereList, GL_COMPILE);
  emitHemisphere(v, 3, false);
  v->gl->EndList();
}

void DeleteSpheres(ViewerGLX* v) {
  for (unsigned& l : v->sphereLists) deleteList(v, l);
  deleteList(v, v->markerSphereList);
}

namespace {
unsigned diskList(ViewerGLX* v, bool filled) {
  const unsigned list = v->gl->GenLists(1);
  v->gl->NewList(list, GL_COMPILE);
  v->gl->Begin(filled ? GL_TRIANGLE_FAN : GL_LINE_LOOP);
  if (filled) v->gl->Vertex3f(0, 0, 0);
  // The fan needs the first rim point again at i = 32 to close; a line loop closes itself and
  // stops at 31. Starting at the top, the rim runs clockwise seen from +z, so with GL's default
  // winding the front of the disk faces -z.
  for (int i = 0; i <= (filled ? 32 : 31); ++i) {
    const double a = 2 * M_PI * i / 32;
    v->gl->Vertex3f(float(std::sin(a)), float(std::cos(a)), 0);
  }
  v->gl->End();
  v->gl->EndList();
  return list;
}
}  // namespace

void initCircles(ViewerGLX* v) {
  v->circleList = diskList(v, false);
  v->filledCircleList = diskList(v, true);
}

void drawCircle(ViewerGLX* v, float r) {
  v->gl->PushMatrix();
  v->gl->Scalef(r, r, r);
  v->gl->CallList(v->circleList);
  v->gl->PopMatrix();
}

void drawFilledCircle(ViewerGLX* v, float r) {
  v->gl->PushMatrix();
  v->gl->Scalef(r, r, r);
  v->gl->CallList(v->filledCircleList);
  v->gl->PopMatrix();
}

void star(ViewerGLX* v, float x, float y, float z) {
  const float incre = 0.15f;
  const GLProcs& p = v->glProcs;
  const float d[3][3] = {{incre, 0, 0}, {0, incre, 0}, {0, 0, incre}};
  for (const auto& e : d) {
    p.Begin(v, GL_LINES);
    p.V3f(v, x - e[0], y - e[1], z - e[2]);
    p.V3f(v, x + e[0], y + e[1], z + e[2]);
    p.End(v);
  }
}

// Draws a globe of circles with a star at its centre; radius 0 draws nothing at all, not even the
// star.
void drawBoundingSphere(ViewerGLX* v, float x, float y, float z, float r) {
  if (r == 0) return;
  star(v, x, y, z);
  v->gl->PushMatrix();
  v->gl->Translatef(x, y, z);
  v->gl->PushMatrix();
  for (int i = 0; i < 6; ++i) {
    // The rotations add up: 30, 60, up to 180 degrees about x, giving six great circles that share
    // the x axis.
    v->gl->Rotatef(30, 1, 0, 0);
    drawCircle(v, r);
  }
  v->gl->PopMatrix();
  v->gl->Rotatef(90, 0, 1, 0);
  drawCircle(v, r);
  // Offset and radius satisfy off² + rad² = 1, as 0.25 + 0.75, which puts these smaller circles on
  // the sphere at 30 and 60 degrees either side of the middle one.
  const float off[4] = {0.5f, -0.5f, 0.8660254073844386f, -0.8660254073844386f};
  const float rad[4] = {0.8660254073844386f, 0.8660254073844386f, 0.5f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    v->gl->PushMatrix();
    v->gl->Translatef(0, 0, off[i] * r);
    drawCircle(v, rad[i] * r);
    v->gl->PopMatrix();
  }
  v->gl->PopMatrix();
}

// ---- fonts -----------------------------------------------------------------------------------------
GLXFont* newGLXFont(ViewerGLX* v, const FontDescRec& desc) {
  auto* f = new GLXFont;
  f->name = desc.name;
  f->number = desc.number;
  f->size = desc.size;
  f->style = desc.style;
  const auto glyphs = gl::makeGlyphBitmaps(desc.name, desc.size, desc.style & 1);
  // One block of 256 consecutive names, so the list of a byte is listBase plus the byte.
  f->listBase = v->gl->GenLists(256);
  if (!f->listBase) {
    delete f;
    return nullptr;
  }
  // Glyph rows are packed to bytes. GL reads the bits while the lists compile, so the alignment
  // must be set before the loop; 4 is put back after it.
  v->gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int c = 0; c < 256; ++c) {
    const gl::GlyphBitmap& g = glyphs[size_t(c)];
    f->advances.push_back(g.advance);
    v->gl->NewList(f->listBase + unsigned(c), GL_COMPILE);
    // An empty glyph, such as a blank, still moves the raster position by its advance.
    v->gl->Bitmap(g.width, g.height, g.xorig, g.yorig, g.advance, 0, g.bits.empty() ? nullptr : g.bits.data());
    v->gl->EndList();
  }
  v->gl->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  v->gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  f->next = v->fontList;
  v->fontList = f;
  return f;
}

void initGLXFonts(ViewerGLX* v, const FontDescRec& desc) { v->curFont = newGLXFont(v, desc); }

// Reuses a font whose name, scaled size and style all match; the number is not compared. With
// lineScale 2 a request for size 12 looks for 24. If a new font cannot be made, curFont becomes
// null and drawGLString draws nothing.
GLXFont* SetGLXCurFont(ViewerGLX* v, const FontDescRec& desc) {
  const int size = desc.size * v->lineScale;
  for (GLXFont* f = v->fontList; f; f = f->next)
    if (f->name == desc.name && f->size == size && f->style == desc.style) return v->curFont = f;
  FontDescRec scaled = desc;
  scaled.size = size;
  return v->curFont = newGLXFont(v, scaled);
}

void DeleteGLXFontList(ViewerGLX* v) {
  while (GLXFont* f = v->fontList) {
    v->fontList = f->next;
    if (f->listBase && v->gl) v->gl->DeleteLists(f->listBase, 256);
    delete f;
  }
  // curFont pointed into the list just freed.
  v->curFont = nullptr;
}

void drawGLString(ViewerGLX* v, const char* text) {
  if (!v->curFont || !text) return;
  // The unsigned cast keeps bytes above 127 positive; as signed characters they could index below
  // listBase. Each list moves the raster position on for the next glyph.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    v->gl->CallList(v->curFont->listBase + *p);
}

float strwidth(ViewerGLX* v, const char* text) {
  const std::string family = v->curFont ? v->curFont->name : std::string("DejaVu Sans");
  // Measured at size 24 and divided by 24, the width is per unit of font size: 36 gives 1.5. The
  // size of the current font plays no part.
  const int w = gl::textWidth(family, 24, true, text ? text : "");
  return float(w) / 24.0f;
}

}  // namespace qv::viewer
