/*
 * Draws two-dimensional plots through a GL interface, with pick names around what it draws.
 * PlotDrawForView builds a context from a view, and PlotDrawAll runs PlotDraw on the plots of the
 * list; PlotDraw reloads changed data, remakes the label textures, may fit the plot to the view's
 * width and ends in PlotDraw2D. PlotMeasure sends the same drawing to a recorder to learn its
 * extent, so labels must be loaded before a fit. Broadened lines stay in a cache shared by all
 * plots, and GL names whose owners went wait in shared vectors until PlotDrawAll has a context to
 * delete them.
 */
#include "qv/plot/plot_draw.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/molecule/molecule.h"
#include "qv/viewer/glx.h"
#include "qv/viewer/text_texture.h"

namespace qv::plot {

using viewer::GLXTextureText;

namespace {

// Textures of axes that went while no context was current: deleted at the next drawing.
std::vector<unsigned>& orphanTextures() {
  static std::vector<unsigned> names;
  return names;
}

struct AxisLabelTextures;
void dropTextures(gl::GlApi* gl, AxisLabelTextures& labels);

// The concrete type behind the labels pointer of an axis. The points vector is indexed by data row
// and holds null for an empty text, so a row number finds its label even when other rows have
// none.
struct AxisLabelTextures final : PlotAxisLabels {
  std::vector<GLXTextureText*> ticks, points;
  bool names = false;
  GLXTextureText* title = nullptr;
  // An axis that goes without a current context leaves its textures to the next drawing.
  ~AxisLabelTextures() override { dropTextures(nullptr, *this); }
};

// Without a context the GL name is saved and then zeroed in the label, so the dispose call that
// follows finds no texture name in it. With a context the name stays and dispose receives the GL
// interface too.
void dropTextures(gl::GlApi* gl, AxisLabelTextures& labels) {
  auto drop = [gl](GLXTextureText*& t) {
    if (t && !gl) orphanTextures().push_back(t->texture), t->texture = 0;
    viewer::GLXTextureTextDispose(gl, &t);
  };
  for (auto& t : labels.ticks) drop(t);
  for (auto& t : labels.points) drop(t);
  drop(labels.title);
}

// The downcast is unchecked: it relies on loadAxisLabels being what fills the labels pointer,
// always with an AxisLabelTextures. A null pointer stays null, and callers test for it.
const AxisLabelTextures* texturesOf(const PlotAxis* a) { return static_cast<const AxisLabelTextures*>(a->labels); }

void freeLabels(gl::GlApi* gl, PlotAxisLabels* labels) {
  if (!labels) return;
  // Dropping comes before delete because the destructor drops again without a context. Pointers
  // still set by then would send their names to the orphan list instead of deleting them here.
  dropTextures(gl, *static_cast<AxisLabelTextures*>(labels));
  delete labels;
}

std::string formatValue(int precision, double v) {
  char buf[64];
  // The precision counts significant digits, not decimals: with 3, 0.12345 becomes "0.123" and
  // 1234.5 becomes "1.23e+03".
  std::snprintf(buf, sizeof buf, "%.*g", precision, v);
  return buf;
}

std::string moleculeName(const molecule::MoleculeRecord* m) {
  if (!m) return {};
  // nameString wins over name whenever it is set, even if it is empty; a molecule with neither
  // gets an empty text.
  if (m->nameString) return m->nameString;
  return m->name ? m->name : "";
}

// Draws a label at (x, y, z) of the axis frame: line height s, turned by the orientation code,
// its base line a quarter line below the point.
void drawString(gl::GlApi& gl, const PlotAxis* a, const GLXTextureText* label, double x, double y, double z) {
  if (!label) return;
  const float s = static_cast<float>(a->labelScale);
  double aboutZ, aboutX;
  PlotOrientationAngles(a->labelOrientation, &aboutZ, &aboutX);
  gl.PushMatrix();
  gl.Translatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  gl.Scalef(s, s, s);
  gl.Rotatef(static_cast<float>(aboutZ), 0, 0, 1);
  gl.Rotatef(static_cast<float>(aboutX), 1, 0, 0);
  // GL applies the last transform first, so this shift happens in the label's own unturned frame
  // at line height 1. The turn, the scale to labelScale and the move to the point follow, which
  // keeps the quarter line drop relative to the text at any orientation.
  gl.Translatef(0, -0.25f, 0);
  viewer::GLXTextureTextQuad(&gl, label, 1.0f, label->aspect);
  gl.PopMatrix();
}

double labelWidth(const PlotAxis* a, const GLXTextureText* t) { return PlotAxisWidthGLString(a, t ? t->aspect : 0); }

void drawLabels(gl::GlApi& gl, const PlotAxis* a) {
  const AxisLabelTextures* l = texturesOf(a);
  if (!l) return;
  // The count covers every tick, including names that are skipped below, so the positions match
  // the full axis. With five names, labels 0 and 4 are drawn at the places they would have among
  // all five.
  const int labelCount = static_cast<int>(l->ticks.size());
  viewer::GLXTextureTextBegin(&gl);
  for (int i = 0; i < labelCount; ++i) {
    // An axis of molecule names shows only its first and last name.
    if (l->names && i != 0 && i != labelCount - 1) continue;
    const GLXTextureText* t = l->ticks[static_cast<size_t>(i)];
    if (!t) continue;
    const PlotVertex at = PlotAxisLabelPosition(a, i, labelCount, labelWidth(a, t), l->names, a->labelOrientation);
    drawString(gl, a, t, at.x, at.y, 0);
  }
  viewer::GLXTextureTextEnd(&gl);
}

// The extra value is added to the orientation code only for choosing the title's position;
// drawString still turns the text by the plain code.
void drawTitle(gl::GlApi& gl, const PlotAxis* a, int extra) {
  if (!a->labels || !texturesOf(a)->title) return;
  const GLXTextureText* t = texturesOf(a)->title;
  const PlotVertex at = PlotAxisTitlePosition(a, a->labelOrientation + extra, labelWidth(a, t));
  viewer::GLXTextureTextBegin(&gl);
  drawString(gl, a, t, at.x, at.y, 0);
  viewer::GLXTextureTextEnd(&gl);
}

// Red sits in the lowest byte and alpha in the highest, so 0xff0000ff is opaque red.
void color(gl::GlApi& gl, uint32_t packed) {
  gl.Color4f((packed & 0xff) / 255.0f, ((packed >> 8) & 0xff) / 255.0f, ((packed >> 16) & 0xff) / 255.0f,
             ((packed >> 24) & 0xff) / 255.0f);
}

// A selected plot loses its highlight while the colour palette is open, so that the colour being
// shown is the axis's own. The highlight colour also serves a plot that has no x axis.
uint32_t plotColor(const PlotDrawContext& c, const NPlot* p) {
  if (p->selected && !c.colorPaletteVisible) return kPlotHighlightColor;
  return p->xAxis ? p->xAxis->color : kPlotHighlightColor;
}

uint32_t curveColor(const PlotDrawContext& c, const PlotCurve* curve) {
  if (!curve->axis || (curve->selected && !c.colorPaletteVisible)) return kPlotHighlightColor;
  return curve->axis->color;
}

// A context without a naming function, such as the one PlotMeasure builds, gives 0 for each
// record.
unsigned nameOf(const PlotDrawContext& c, int kind, void* record) { return c.name ? c.name(kind, record) : 0; }

void strip(gl::GlApi& gl, const PlotStrip& s) {
  gl.Begin(GL_LINE_STRIP);
  for (const auto& v : s) gl.Vertex3d(v.x, v.y, 0);
  gl.End();
}

void segment(gl::GlApi& gl, double x0, double y0, double x1, double y1) {
  gl.Begin(GL_LINE_STRIP);
  gl.Vertex3d(x0, y0, 0);
  gl.Vertex3d(x1, y1, 0);
  gl.End();
}

void quadStrip(gl::GlApi& gl, std::initializer_list<PlotVertex> vs) {
  gl.Begin(GL_TRIANGLE_STRIP);
  for (const auto& v : vs) gl.Vertex3d(v.x, v.y, 0);
  gl.End();
}

// Shapes fill a box from -0.5 to 0.5 before the 0.75 scale, and callers set the real size. Under
// the 0.1 scale used for data points, the square of type 1 comes out 0.075 wide. Type 0 and
// unknown types draw nothing.
void drawMarker(gl::GlApi& gl, int type) {
  gl.PushMatrix();
  gl.Scalef(0.75f, 0.75f, 0.75f);
  switch (type) {
    case 1: quadStrip(gl, {{-0.5, -0.5}, {-0.5, 0.5}, {0.5, -0.5}, {0.5, 0.5}}); break;
    case 2: {
      gl.Begin(GL_TRIANGLE_FAN);
      gl.Vertex3d(0, 0, 0);
      // The 24 steps are 15 degrees each; the loop runs to 24 inclusive so that the last rim
      // vertex repeats the first and closes the disc.
      for (int i = 0; i <= 24; ++i) gl.Vertex3d(0.5 * std::cos(i * M_PI / 12), 0.5 * std::sin(i * M_PI / 12), 0);
      gl.End();
      break;
    }
    case 3: quadStrip(gl, {{-0.5, 0}, {0, 0.5}, {0, -0.5}, {0.5, 0}}); break;
    case 4: quadStrip(gl, {{-0.5, -0.433}, {0, 0.433}, {0.5, -0.433}}); break;
    case 5:
      quadStrip(gl, {{-0.5, -0.2}, {-0.5, 0.2}, {0.5, -0.2}, {0.5, 0.2}});
      quadStrip(gl, {{-0.2, 0.2}, {-0.2, 0.5}, {0.2, 0.2}, {0.2, 0.5}});
      quadStrip(gl, {{-0.2, -0.5}, {-0.2, -0.2}, {0.2, -0.5}, {0.2, -0.2}});
      break;
    case 6: quadStrip(gl, {{-0.5, -0.2}, {-0.5, 0.2}, {0.5, -0.2}, {0.5, 0.2}}); break;
    default: break;
  }
  gl.PopMatrix();
}

// The axis lies along x, centred on the origin, with ticks on the negative y side. Callers must
// turn the frame so that this side faces away from the plot.
void drawAxis(gl::GlApi& gl, const PlotAxis* a) {
  const double L = a->length;
  segment(gl, -L / 2, 0, L / 2, 0);
  for (double t : PlotAxisTickPositions(a)) segment(gl, t, 0, t, -0.025);
}

// Expects the frame of the axis, with the plot on its positive y side; lines stop 0.025 short of
// both edges. It leaves a solid stipple and a line width of 3 behind, which the lines drawn after
// it inherit.
void drawGrid(gl::GlApi& gl, const PlotAxis* a, double height) {
  gl.LineStipple(2, 0x8888);
  gl.Enable(GL_LINE_STIPPLE);
  gl.LineWidth(1);
  for (double t : PlotAxisTickPositions(a)) segment(gl, t, height - 0.025, t, 0.025);
  gl.LineStipple(2, 0xFFFF);
  gl.Disable(GL_LINE_STIPPLE);
  gl.LineWidth(3);
}

void smooth(gl::GlApi& gl, bool on) {
  if (on) {
    gl.Enable(GL_LINE_SMOOTH);
    gl.Enable(GL_BLEND);
  } else {
    gl.Disable(GL_LINE_SMOOTH);
    gl.Disable(GL_BLEND);
  }
}

struct Kept {
  std::vector<double> x, y, e;
  std::vector<int> index;  // the x index of each kept point: its pick name
};

// Drops rows that the filter sets to 0 or whose x or y is missing. Kept rows are packed together,
// so position and row number differ: if row 1 of four is dropped, index holds 0, 2, 3. Both the
// plot's x axis and the curve's axis must exist.
Kept keptPoints(const NPlot* p, const PlotCurve* curve) {
  Kept k;
  const int n = p->xAxis->data.count;
  const bool errors = PlotVectorName(&curve->axis->error)[0] != 0;
  for (int i = 0; i < n; ++i) {
    const double x = GetPlotVectorDataValue(&p->xAxis->data, i), y = GetPlotVectorDataValue(&curve->axis->data, i);
    const double f = GetPlotVectorDataValue(&p->filter, i);
    if (f == 0 || PlotValueMissing(x) || PlotValueMissing(y)) continue;
    k.x.push_back(x), k.y.push_back(y), k.index.push_back(i);
    // Without an error quantity the 1.0 is a filler that keeps e as long as x; callers pass e on
    // only when the error vector has a name.
    k.e.push_back(errors ? GetPlotVectorDataValue(&curve->axis->error, i) : 1.0);
  }
  return k;
}

// Each kept point's label upright on the screen however the plot is turned: centred below the
// point for label orientation 4, else above right.
void drawPointLabels(gl::GlApi& gl, const PlotCurve* curve, const Kept& k, const PlotAxis* xa) {
  const PlotAxis* ya = curve->axis;
  const AxisLabelTextures* l = texturesOf(ya);
  const double h = PlotAxisHeightGLString(ya);
  const float s = static_cast<float>(ya->labelScale);
  float m[16];
  gl.GetFloatv(GL_MODELVIEW_MATRIX, m);
  // The length of the matrix's first row gives the plot's scale whatever its turn, provided the
  // scale is the same in all directions. Scaled by 2 and turned 45 degrees about z, the row is
  // about 1.414, -1.414, 0 and the length is 2.
  const float scale = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
  gl.PushMatrix();
  viewer::GLXTextureTextBegin(&gl);
  for (size_t i = 0; i < k.x.size(); ++i) {
    const size_t at = static_cast<size_t>(k.index[i]);
    const GLXTextureText* t = at < l->points.size() ? l->points[at] : nullptr;
    const double X = PlotAxisMapValue(xa, k.x[i]), Y = PlotAxisMapValue(ya, k.y[i]);
    if (!t || PlotValueMissing(X) || PlotValueMissing(Y)) continue;
    const float px = m[0] * float(X) + m[4] * float(Y) + m[12], py = m[1] * float(X) + m[5] * float(Y) + m[13],
                pz = m[2] * float(X) + m[6] * float(Y) + m[14];
    const double w = labelWidth(ya, t);
    // Clearing the matrix removes the rotation, so the text faces the screen. The point's position
    // was worked out from the saved matrix beforehand and is put back with the scale; the outer
    // PopMatrix restores the plot's frame after the last label.
    gl.LoadIdentity();
    gl.Translatef(px, py, pz);
    gl.Scalef(scale, scale, scale);
    if (curve->labelOrientation == 4)
      gl.Translatef(static_cast<float>(-w / 2), static_cast<float>(-1.5 * h), 0);
    else
      gl.Translatef(static_cast<float>(h / 2), static_cast<float>(h / 2), 0);
    gl.Scalef(s, s, s);
    // The row number is the third name, under the points kind and the curve pushed by PlotDraw2D,
    // so picking a label gives the same names as picking its marker.
    gl.PushName(static_cast<unsigned>(k.index[i]));
    viewer::GLXTextureTextQuad(&gl, t, 1.0f, t->aspect);
    gl.PopName();
  }
  viewer::GLXTextureTextEnd(&gl);
  gl.PopMatrix();
}

// Broadened lines of clean plots keep their geometry between drawings.
struct CachedLine {
  // Compared as an identity and not followed, so an entry can be looked up or dropped without
  // reading the curve through it.
  const PlotCurve* curve;
  std::vector<double> key;  // what the line was made from
  PlotStrips strips;
  unsigned list = 0;  // the strips compiled, in a view
};

// Display lists of lines that were forgotten: deleted at the next drawing of a view.
std::vector<unsigned>& orphanLists() {
  static std::vector<unsigned> lists;
  return lists;
}

// Keys are compared value by value for exact equality. Kept x and y values are part of the key, so
// a change of filter or data that alters them makes a new line even if nobody called forgetLine.
std::vector<double> lineKey(const NPlot* p, const PlotCurve* curve, const Kept& k) {
  std::vector<double> key{double(curve->fitKind), curve->fullWidthHalfHeight, GetPlotAxisFrom(p->xAxis),
                          GetPlotAxisTo(p->xAxis), GetPlotAxisFrom(curve->axis), p->xAxis->slope, p->xAxis->offset,
                          curve->axis->slope, curve->axis->offset, double(p->xAxis->scaleType),
                          double(curve->axis->scaleType)};
  key.insert(key.end(), k.x.begin(), k.x.end());
  key.insert(key.end(), k.y.begin(), k.y.end());
  return key;
}
std::vector<CachedLine>& lineCache() {
  static std::vector<CachedLine> cache;
  return cache;
}

void forgetLine(const PlotCurve* curve) {
  auto& cache = lineCache();
  for (size_t i = 0; i < cache.size();)
    if (cache[i].curve == curve) {
      // The compiled list cannot be deleted here, as there may be no current context, so its name
      // is handed to the orphan list before the entry goes. The index advances only when nothing
      // was erased, since erasing moves the next entry into this slot.
      if (cache[i].list) orphanLists().push_back(cache[i].list);
      cache.erase(cache.begin() + static_cast<long>(i));
    }
    else
      ++i;
}

// Returns a reference either into the cache or to the caller's scratch; a cached one, like the
// kept pointer, holds only until the cache next changes. Only Lorentzian and Gaussian fits are
// cached. For them the curve's old entry is forgotten before the new one is added, so a curve has
// at most one.
const PlotStrips& curveLine(const NPlot* p, const PlotCurve* curve, const Kept& k, PlotStrips& scratch,
                            CachedLine** kept) {
  const bool broadened = curve->fitKind == kFitLorentzian || curve->fitKind == kFitGaussian;
  std::vector<double> key;
  *kept = nullptr;
  if (broadened) {
    key = lineKey(p, curve, k);
    for (auto& c : lineCache())
      if (c.curve == curve && c.key == key) {
        *kept = &c;
        return c.strips;
      }
    forgetLine(curve);
  }
  const bool errors = PlotVectorName(&curve->axis->error)[0] != 0;
  scratch = PlotCurveShape(curve, static_cast<int>(k.x.size()), k.x.data(), k.y.data(), errors ? k.e.data() : nullptr,
                           p->xAxis);
  if (broadened) {
    lineCache().push_back({curve, std::move(key), scratch});
    *kept = &lineCache().back();
    return lineCache().back().strips;
  }
  return scratch;
}

// A kept line is drawn in a view from a display list made once: thousands of vertices a frame
// otherwise go one call at a time.
void drawCurveLine(const PlotDrawContext& c, const NPlot* p, const PlotCurve* curve, const Kept& k) {
  gl::GlApi& gl = *c.gl;
  PlotStrips scratch;
  CachedLine* kept = nullptr;
  const PlotStrips& strips = curveLine(p, curve, k, scratch, &kept);
  if (kept && c.compileLines) {
    // GenLists returns 0 when it fails; the line is then drawn directly and the list is tried
    // again at the next drawing. GL_COMPILE records without drawing, so even the first time the
    // line appears through CallList.
    if (!kept->list && (kept->list = gl.GenLists(1)) != 0) {
      gl.NewList(kept->list, GL_COMPILE);
      for (const auto& s : strips) strip(gl, s);
      gl.EndList();
    }
    if (kept->list) {
      gl.CallList(kept->list);
      return;
    }
  }
  for (const auto& s : strips) strip(gl, s);
}

void forgetLines(const NPlot* p) {
  for (int c = 0; c < p->curveCount; ++c) forgetLine(p->curves[c]);
}

}  // namespace

// Gives the line from the same kept points as the drawing but works it out afresh, leaving the
// cache alone. The curve must have an axis and the plot an x axis.
PlotStrips PlotCurveLine(const NPlot* plot, const PlotCurve* curve) {
  const Kept k = keptPoints(plot, curve);
  const bool errors = PlotVectorName(&curve->axis->error)[0] != 0;
  return PlotCurveShape(curve, static_cast<int>(k.x.size()), k.x.data(), k.y.data(), errors ? k.e.data() : nullptr,
                        plot->xAxis);
}

// Does nothing unless the plot is marked dirty. Cached lines are forgotten first because they were
// made from the old values, and the limits of an axis are set only after its data has arrived. The
// mark is cleared here, so a caller that needs it must read it before.
void PlotReload(NPlot* p) {
  if (!p->dirty) return;
  forgetLines(p);
  molecule::MoleculeList* list = p->list;
  PlotVectorFilterLoadData(&p->filter, list);
  for (int c = 0; c < p->curveCount; ++c) {
    PlotAxis* a = p->curves[c]->axis;
    if (!a) continue;
    PlotVectorLoadData(&a->data, list);
    PlotAxisSetLimits(a);
    PlotVectorErrorLoadData(&a->error, list);
  }
  if (p->xAxis) {
    PlotVectorLoadData(&p->xAxis->data, list);
    PlotAxisSetLimits(p->xAxis);
  }
  p->dirty = 0;
}

// The result is a row of the plotted data, or -1 for none. For frequencies the rows are modes, not
// molecules, so the list's current index would mark the wrong point.
int PlotCurrentItem(const NPlot* p) {
  if (!p->list) return -1;
  // A frequency plot marks the mode the current molecule animates.
  if (p->xAxis && strcasecmp(PlotVectorName(&p->xAxis->data), "FREQ_VAL") == 0) {
    const molecule::MoleculeList* l = p->list;
    const int at = l->currentIndex;
    if (at < 0 || at >= l->moleculeCount || !l->molecules[at]) return -1;
    return l->molecules[at]->vibrationMode;
  }
  return p->list->currentIndex;
}

// Replaces the caller's modelview matrix for the duration of the drawing and restores it at the
// end. It also writes labelOrientation into the axes, even when the plot is only being measured.
// Without a GL interface or an x axis nothing is drawn.
void PlotDraw2D(const PlotDrawContext& c, NPlot* p, int currentItem) {
  if (!c.gl || !p->xAxis) return;
  gl::GlApi& gl = *c.gl;
  const PlotAxis* xa = p->xAxis;
  const double L = xa->length;
  gl.Disable(GL_LIGHTING);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Translatef(0, 0, static_cast<float>(-c.eyeDistance));
  float placement[16];
  for (int i = 0; i < 16; ++i) placement[i] = static_cast<float>(p->placement[i]);
  gl.MultMatrixf(placement);
  // The distance from the plot's edge to the next curve's axis. It grows by three line heights per
  // axis: with a height of 0.1 the axes stand at 0.03, 0.33 and 0.63. A curve without an axis
  // takes no room.
  double b = 0.03;
  for (int ci = 0; ci < p->curveCount; ++ci) {
    PlotCurve* curve = p->curves[ci];
    const PlotAxis* ya = curve->axis;
    if (!ya) continue;
    gl.LineWidth(curve->lineWidth);
    color(gl, curveColor(c, curve));
    const Kept k = keptPoints(p, curve);
    const unsigned curveName = nameOf(c, static_cast<int>(kPlotPickCurveLine), curve);
    // Names go on the stack as kind, record and item. The line has no item of its own and uses 0,
    // while markers and point labels use their row number. Each push needs its pop, or all later
    // picks would carry stale names.
    gl.PushName(kPlotPickCurveLine);
    gl.PushName(curveName);
    gl.PushName(0);
    drawCurveLine(c, p, curve, k);
    if (PlotVectorName(&ya->error)[0]) {
      for (size_t i = 0; i < k.x.size(); ++i) {
        const double e = k.e[i];
        if (PlotValueMissing(e)) continue;
        const double X = PlotAxisMapValue(xa, k.x[i]);
        // Both ends are mapped separately from data values, so a bar on a non-linear axis can be
        // uneven. If one end has no place on the axis, the stem is left out and only the cap of
        // the other end is drawn.
        const double top = PlotAxisMapValue(ya, k.y[i] + e), bottom = PlotAxisMapValue(ya, k.y[i] - e);
        if (!std::isfinite(X) || PlotValueMissing(X)) continue;
        if (!PlotValueMissing(top) && !PlotValueMissing(bottom)) segment(gl, X, top, X, bottom);
        if (!PlotValueMissing(top)) segment(gl, X - 0.05, top, X + 0.05, top);
        if (!PlotValueMissing(bottom)) segment(gl, X - 0.05, bottom, X + 0.05, bottom);
      }
    }
    gl.PopName();
    gl.PopName();
    gl.PopName();

    gl.PushName(kPlotPickCurvePoints);
    gl.PushName(nameOf(c, static_cast<int>(kPlotPickCurvePoints), curve));
    if (curve->markerType != 0) {
      for (size_t i = 0; i < k.x.size(); ++i) {
        const double X = PlotAxisMapValue(xa, k.x[i]), Y = PlotAxisMapValue(ya, k.y[i]);
        if (PlotValueMissing(X) || PlotValueMissing(Y)) continue;
        gl.PushName(static_cast<unsigned>(k.index[i]));
        gl.PushMatrix();
        gl.Translatef(static_cast<float>(X), static_cast<float>(Y), 0);
        gl.Scalef(0.1f, 0.1f, 0.1f);
        drawMarker(gl, curve->markerType);
        gl.PopMatrix();
        gl.PopName();
      }
    }
    if (curve->pointLabels && ya->labels) drawPointLabels(gl, curve, k, xa);
    if (curve->sphere && currentItem >= 0) {
      const double x = GetPlotVectorDataValue(&xa->data, currentItem), y = GetPlotVectorDataValue(&ya->data, currentItem);
      const double f = GetPlotVectorDataValue(&p->filter, currentItem);
      const double X = PlotAxisMapValue(xa, x), Y = PlotAxisMapValue(ya, y);
      // The current item obeys the same filter and missing-value rules as the other points, so a
      // hidden row gets no sphere. Lighting is on only while the sphere is drawn, because the rest
      // of the plot uses plain colours.
      if (currentItem < xa->data.count && f != 0 && !PlotValueMissing(X) && !PlotValueMissing(Y)) {
        gl.PushName(static_cast<unsigned>(currentItem));
        gl.Enable(GL_LIGHTING);
        if (c.materialList) gl.CallList(c.materialList);
        float m[16];
        gl.GetFloatv(GL_MODELVIEW_MATRIX, m);
        // The centre is carried to eye space and the matrix cleared, as for point labels: the
        // sphere keeps the plot's scale but not its turn.
        const float px = m[0] * float(X) + m[4] * float(Y) + m[12], py = m[1] * float(X) + m[5] * float(Y) + m[13],
                    pz = m[2] * float(X) + m[6] * float(Y) + m[14];
        const float scale = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
        gl.PushMatrix();
        gl.LoadIdentity();
        gl.Translatef(px, py, pz);
        gl.Scalef(0.05f * scale, 0.05f * scale, 0.05f * scale);
        if (c.sphereList) gl.CallList(c.sphereList);
        gl.PopMatrix();
        gl.Disable(GL_LIGHTING);
        gl.PopName();
      }
    }
    gl.PopName();
    gl.PopName();

    gl.PushName(kPlotPickPlot);
    gl.PushName(nameOf(c, static_cast<int>(kPlotPickPlot), p));
    gl.PushName(0);
    gl.PushMatrix();
    // Both branches make the axis run upwards with its ticks pointing outwards. On the right a
    // quarter turn is enough; on the left the extra half turn about x flips the tick side from
    // right to left. The small negative z puts the axis behind the curves of a plot seen from the
    // front.
    if (p->quadrant) {
      gl.Translatef(static_cast<float>(L / 2 + b), 0, -0.01f);
      gl.Rotatef(90, 0, 0, 1);
    } else {
      gl.Translatef(static_cast<float>(-(L / 2 + b)), 0, -0.01f);
      gl.Rotatef(90, 0, 0, 1);
      gl.Rotatef(180, 1, 0, 0);
    }
    // Must come before the labels and the title, which both read the code from the axis. It
    // depends on the plot's current turn, so it is set again at each drawing.
    curve->axis->labelOrientation = PlotCurveAxisCode(p->placement, p->quadrant != 0);
    drawLabels(gl, ya);
    // Every curve but the last in the list passes 10, which selects another title position.
    drawTitle(gl, ya, ci + 1 < p->curveCount ? 10 : 0);
    if (curve->markerType != 0) {
      color(gl, curveColor(c, curve));
      gl.PushMatrix();
      gl.Translatef(static_cast<float>(ya->length / 2 + 0.1), 0, 0);
      gl.Scalef(0.08f, 0.08f, 0.08f);
      drawMarker(gl, curve->markerType);
      gl.PopMatrix();
    }
    gl.LineWidth(2);
    smooth(gl, true);
    drawAxis(gl, ya);
    smooth(gl, false);
    gl.PopMatrix();
    gl.PopName();
    gl.PopName();
    gl.PopName();
    b += 3 * PlotAxisHeightGLString(ya);
  }

  gl.PushName(kPlotPickPlot);
  gl.PushName(nameOf(c, static_cast<int>(kPlotPickPlot), p));
  gl.PushName(0);
  // The first curve's axis sets the height of the frame; without one the height is 2, so the x
  // axis is placed at -1.
  const PlotAxis* first = p->curveCount > 0 && p->curves[0]->axis ? p->curves[0]->axis : nullptr;
  const double H = first ? first->length : 2.0;
  gl.LineWidth(3);
  color(gl, plotColor(c, p));
  gl.PushMatrix();
  gl.Translatef(0, static_cast<float>(-H / 2), -0.01f);
  smooth(gl, true);
  drawAxis(gl, xa);
  if (p->grid) drawGrid(gl, xa, H);
  gl.Disable(GL_BLEND);
  p->xAxis->labelOrientation = PlotXAxisCode(p->placement);
  // A plot mirrored left to right and upright: its x labels stand lower.
  if (p->placement[0] < 0 && p->placement[5] >= 0) gl.Translatef(0, static_cast<float>(-1.5 * PlotAxisHeightGLString(xa)), 0);
  drawLabels(gl, xa);
  drawTitle(gl, xa, 0);
  gl.PopMatrix();
  if (first) {
    gl.PushMatrix();
    smooth(gl, true);
    gl.Translatef(static_cast<float>(-L / 2), 0, -0.01f);
    gl.Rotatef(90, 0, 0, 1);
    gl.Rotatef(180, 1, 0, 0);
    if (p->grid) drawGrid(gl, first, L);
    gl.PopMatrix();
    gl.PushMatrix();
    // The plain line that closes the plot stands on the side where the curve axes are: right with
    // quadrant set, otherwise left. It has no ticks, as those belong to the curves' own axes.
    gl.Translatef(static_cast<float>(p->quadrant ? L / 2 : -L / 2), 0, -0.01f);
    gl.Rotatef(90, 0, 0, 1);
    gl.Rotatef(180, 1, 0, 0);
    segment(gl, -H / 2, 0, H / 2, 0);
    smooth(gl, false);
    gl.PopMatrix();
  }
  gl.PopName();
  gl.PopName();
  gl.PopName();
  gl.PopMatrix();
}

// Ticks and points are built separately. Points stay empty when frequencies do not match the data
// of an intensity axis, and drawPointLabels then finds no label for those rows.
PlotAxisLabelTexts PlotAxisLabelTextsFor(const PlotAxis* a, molecule::MoleculeList* list) {
  PlotAxisLabelTexts out;
  const char* name = PlotVectorName(&a->data);
  out.title = *name ? PlotQuantityTitle(name) : " ";
  const int precision = a->labelPrecision;
  if (!*name || strcasecmp(name, "Molecule") == 0) {
    out.names = true;
    for (int i = 0; list && i < list->moleculeCount; ++i) out.ticks.push_back(moleculeName(list->molecules[i]));
    for (int i = 0; i < a->data.count; ++i) {
      const double v = a->data.values[i];
      const int at = static_cast<int>(v);
      // A value names a molecule only if it is a whole number within the list: 2.0 gives the third
      // molecule's name, while 2.5 gives an empty text.
      out.points.push_back(list && at >= 0 && at < list->moleculeCount && at == v ? moleculeName(list->molecules[at]) : "");
    }
    return out;
  }
  for (const auto& t : PlotAxisNumericLabels(a)) out.ticks.push_back(t);
  if (strcasecmp(name, "IR_INTENS") == 0) {
    // The points of an IR curve are labelled with their wavenumbers.
    const int at = list ? list->currentIndex : -1;
    const molecule::MoleculeRecord* m = at >= 0 && at < list->moleculeCount ? list->molecules[at] : nullptr;
    int rows = 0, columns = 0, kind = 0;
    if (m) documents::propGetAttrs(*documents::molProps(const_cast<molecule::MoleculeRecord*>(m)), "FREQ_VAL", &rows, &columns, &kind);
    const double* f = m && kind == 3 ? documents::propGetValueArray(*documents::molProps(const_cast<molecule::MoleculeRecord*>(m)), "FREQ_VAL")
                                     : nullptr;
    // Each row's number is taken from its last column: with 3 columns, row 2 reads element 8. The
    // row count must equal the count of plotted values, otherwise labels would be paired with the
    // wrong points.
    if (f && rows > 0 && columns > 0 && rows == a->data.count)
      for (int i = 0; i < rows; ++i) out.points.push_back(formatValue(precision, f[i * columns + columns - 1]));
    return out;
  }
  for (int i = 0; i < a->data.count; ++i)
    out.points.push_back(PlotValueMissing(a->data.values[i]) ? "" : formatValue(precision, a->data.values[i]));
  return out;
}

namespace {

// The old labels are freed even when no view is given, which leaves the axis without texts. The
// colour goes into the making of each texture, so a new colour needs a reload of the labels and
// not just a redraw.
void loadAxisLabels(const PlotDrawContext& c, PlotAxis* a, molecule::MoleculeList* list, uint32_t colour, bool points) {
  freeLabels(c.gl, a->labels);
  a->labels = nullptr;
  if (!c.view) return;
  const PlotAxisLabelTexts texts = PlotAxisLabelTextsFor(a, list);
  auto* l = new AxisLabelTextures;
  l->names = texts.names;
  for (const auto& t : texts.ticks) l->ticks.push_back(viewer::GLXTextureTextGenTexture(c.view, t.c_str(), colour));
  // Point labels are made only for an axis whose curve shows them (a redraw after the pane's
  // change reloads).
  if (points)
    for (const auto& t : texts.points) l->points.push_back(t.empty() ? nullptr : viewer::GLXTextureTextGenTexture(c.view, t.c_str(), colour));
  l->title = viewer::GLXTextureTextGenTexture(c.view, texts.title.c_str(), colour);
  a->labels = l;
}

}  // namespace

// Needs the data and limits that PlotReload sets, since the texts are made from them.
void PlotLoadLabels(const PlotDrawContext& c, NPlot* p) {
  for (int i = 0; i < p->curveCount; ++i) {
    PlotCurve* curve = p->curves[i];
    if (curve->axis) loadAxisLabels(c, curve->axis, p->list, curveColor(c, curve), curve->pointLabels != 0);
  }
  if (p->xAxis) loadAxisLabels(c, p->xAxis, p->list, plotColor(c, p), false);
}

namespace {

void grow(PlotBox& b, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // The first finite point sets all four edges, so the box never includes the origin by accident.
  // Points with an infinite or undefined coordinate are ignored.
  if (!b.any) b.left = b.right = x, b.bottom = b.top = y;
  b.left = std::min(b.left, x), b.right = std::max(b.right, x);
  b.bottom = std::min(b.bottom, y), b.top = std::max(b.top, y);
  b.any = true;
}

// Follows the matrices of a drawing and keeps the box of its vertices, and of each texture's.
class MeasureGl final : public gl::RecordingGl {
 public:
  PlotDrawnBoxes boxes;
  void Vertex3f(float x, float y, float z) override { add(x, y, z); }
  void Vertex3d(double x, double y, double z) override { add(x, y, z); }
  void BindTexture2D(unsigned texture) override {
    texture_ = texture;
    // Each non-zero bind opens a new box, and vertices go to the newest one until texture 0 is
    // bound. A texture bound twice therefore has two entries.
    if (texture) boxes.labels.push_back({texture, PlotBox{}});
  }

 private:
  unsigned texture_ = 0;
  void add(double x, double y, double z) {
    // Uses the matrix in force at the moment of the vertex, so boxes are in eye space and not in
    // the plot's own units.
    const auto m = modelview();
    const double X = m[0] * x + m[4] * y + m[8] * z + m[12], Y = m[1] * x + m[5] * y + m[9] * z + m[13];
    grow(boxes.all, X, Y);
    if (texture_ && !boxes.labels.empty()) grow(boxes.labels.back().second, X, Y);
  }
};

}  // namespace

// Finds the first box of the texture that received a vertex. The pointer leads into the labels
// vector and is good only as long as that stays unchanged.
const PlotBox* PlotDrawnBoxes::label(unsigned texture) const {
  for (const auto& [t, box] : labels)
    if (t == texture && box.any) return &box;
  return nullptr;
}

PlotDrawnBoxes PlotMeasure(NPlot* p) {
  MeasureGl gl;
  if (!p) return {};
  // The eye distance is not set because it moves the plot only along z, which leaves the x and y
  // of the boxes as they are in a view.
  PlotDrawContext measure;
  measure.gl = &gl;
  PlotDraw2D(measure, p, PlotCurrentItem(p));
  return std::move(gl.boxes);
}

// Null when the axis has no title texture or the title was not drawn in the measured pass.
const PlotBox* PlotTitleBox(const PlotDrawnBoxes& boxes, const PlotAxis* a) {
  const AxisLabelTextures* l = a ? texturesOf(a) : nullptr;
  return l && l->title && l->title->texture ? boxes.label(l->title->texture) : nullptr;
}

// The aspect is height over width, so dividing the visible height by it gives the width. In
// perspective the height is taken at the plot's depth: at depth 10 with a 90 degree field it is
// 20, and an aspect of 0.5 makes the width 40. Returns 0 when there is no usable view, which
// PlotFitToWidth takes as nothing to do.
double PlotViewWidth(const viewer::ViewerGLX* v, const NPlot* p) {
  if (!v || !(v->aspect > 0)) return 0;
  if (v->orthographic) return v->orthoRight - v->orthoLeft;
  const double depth = v->eyeDistance - (p ? p->placement[14] : 0);
  return 2 * depth * std::tan(v->fieldOfViewY * M_PI / 360) / v->aspect;
}

// Shrinks a plot that is too wide, never enlarges one, then moves it sideways by the least that
// brings it inside. With room 9, origin 2 and a box from -4 to 8, the factor is 0.75, the box
// becomes -2.5 to 6.5, and a shift of -2 ends it at 4.5.
void PlotFitToWidth(NPlot* p, double width, double fraction) {
  if (!p || !(width > 0)) return;
  const PlotBox b = PlotMeasure(p).all;
  if (!b.any || !(b.right > b.left)) return;
  const double room = fraction * width, half = room / 2;
  // The box scales about the plot's origin with the plot.
  const double f = std::min(1.0, room / (b.right - b.left)), x0 = p->placement[12];
  if (f < 1) PlotScale(p, f);
  const double left = x0 + f * (b.left - x0), right = x0 + f * (b.right - x0);
  double dx = 0;
  if (left < -half) dx = -half - left;
  else if (right > half) dx = half - right;
  if (dx != 0) PlotDeltaTranslate(p, dx, 0);
}

void PlotDraw(const PlotDrawContext& c, NPlot* p) {
  // Read before PlotReload, which clears the mark; otherwise the labels would never be remade.
  const bool reload = p->dirty != 0;
  PlotReload(p);
  if (reload) PlotLoadLabels(c, p);
  // The fit is asked for once and waits until a drawing has a view. It comes after the labels are
  // loaded because their extent counts in the measured width, and the list is flagged since the
  // placement may have changed.
  if (p->fitToView && c.view) {
    p->fitToView = 0;
    PlotFitToWidth(p, PlotViewWidth(c.view, p));
    if (p->list) p->list->flags |= kListPlotsChanged;
  }
  PlotDraw2D(c, p, PlotCurrentItem(p));
}

void PlotDrawAll(const PlotDrawContext& c, molecule::MoleculeList* list) {
  if (c.gl) {
    // Any drawing with a GL interface can delete the waiting textures, but display lists wait for
    // one that compiles lines, since only such a drawing makes them.
    for (unsigned t : orphanTextures()) c.gl->DeleteTexture(t);
    orphanTextures().clear();
    if (c.compileLines) {
      for (unsigned l : orphanLists()) c.gl->DeleteLists(l, 1);
      orphanLists().clear();
    }
  }
  for (int i = 0; list && i < list->plotCount; ++i)
    if (list->plots[i]) PlotDraw(c, list->plots[i]);
}

void PlotDrawForView(viewer::ViewerGLX* view, viewer::MolEntityPools* pools) {
  if (!view || !pools || !pools->plots || !view->gl) return;
  PlotDrawContext c;
  c.gl = view->gl;
  c.view = view;
  c.compileLines = true;
  c.eyeDistance = view->eyeDistance;
  c.materialList = view->highlightMaterial;
  c.sphereList = view->sphereLists[0];
  // The function holds the bare view pointer, which is enough because the context does not outlive
  // this call.
  c.name = [view](int kind, void* record) { return viewer::pickName(view, kind, record); };
  PlotDrawAll(c, static_cast<molecule::MoleculeList*>(pools->plots));
}

// paneObject is untyped, so paneKind decides the cast: a plot is returned as it is, and a curve or
// curve point leads to the plot that owns the curve. Other kinds give null, which makes the
// translate and scale calls below do nothing.
NPlot* PlotOfPane(const viewer::ViewedMolecule* mv) {
  if (!mv || !mv->paneObject) return nullptr;
  if (mv->paneKind & viewer::kPickPlot) return static_cast<NPlot*>(mv->paneObject);
  if (mv->paneKind & (viewer::kPickCurve | viewer::kPickCurvePoint)) return static_cast<PlotCurve*>(mv->paneObject)->plot;
  return nullptr;
}

void PlotTranslateForView(viewer::ViewedMolecule* mv, float dx, float dy) {
  NPlot* p = PlotOfPane(mv);
  if (!p) return;
  PlotDeltaTranslate(p, dx, dy);
  // Moving changes only the placement, so the list is flagged as changed but the plot is not
  // marked dirty and its data is not reloaded.
  if (p->list) p->list->flags |= kListPlotsChanged;
}

void PlotScaleForView(viewer::ViewedMolecule* mv, double factor) {
  NPlot* p = PlotOfPane(mv);
  if (!p) return;
  PlotScale(p, factor);
  if (p->list) p->list->flags |= kListPlotsChanged;
}

}  // namespace qv::plot
