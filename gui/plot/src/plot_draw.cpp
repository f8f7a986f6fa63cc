#include "qv/plot/plot_draw.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qv/molecule/molecule.h"
#include "qv/viewer/glx.h"

namespace qv::plot {

namespace {

void color(gl::GlApi& gl, uint32_t packed) {
  gl.Color4f((packed & 0xff) / 255.0f, ((packed >> 8) & 0xff) / 255.0f, ((packed >> 16) & 0xff) / 255.0f,
             ((packed >> 24) & 0xff) / 255.0f);
}

uint32_t plotColor(const PlotDrawContext& c, const NPlot* p) {
  if (p->selected && !c.colorPaletteVisible) return kPlotHighlightColor;
  return p->xAxis ? p->xAxis->color : kPlotHighlightColor;
}

uint32_t curveColor(const PlotDrawContext& c, const PlotCurve* curve) {
  if (!curve->axis || (curve->selected && !c.colorPaletteVisible)) return kPlotHighlightColor;
  return curve->axis->color;
}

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

void drawMarker(gl::GlApi& gl, int type) {
  gl.PushMatrix();
  gl.Scalef(0.75f, 0.75f, 0.75f);
  switch (type) {
    case 1: quadStrip(gl, {{-0.5, -0.5}, {-0.5, 0.5}, {0.5, -0.5}, {0.5, 0.5}}); break;
    case 2: {
      gl.Begin(GL_TRIANGLE_FAN);
      gl.Vertex3d(0, 0, 0);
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

void drawAxis(gl::GlApi& gl, const PlotAxis* a) {
  const double L = a->length;
  segment(gl, -L / 2, 0, L / 2, 0);
  for (double t : PlotAxisTickPositions(a)) segment(gl, t, 0, t, -0.025);
}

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

Kept keptPoints(const NPlot* p, const PlotCurve* curve) {
  Kept k;
  const int n = p->xAxis->data.count;
  const bool errors = PlotVectorName(&curve->axis->error)[0] != 0;
  for (int i = 0; i < n; ++i) {
    const double x = GetPlotVectorDataValue(&p->xAxis->data, i), y = GetPlotVectorDataValue(&curve->axis->data, i);
    const double f = GetPlotVectorDataValue(&p->filter, i);
    if (f == 0 || PlotValueMissing(x) || PlotValueMissing(y)) continue;
    k.x.push_back(x), k.y.push_back(y), k.index.push_back(i);
    k.e.push_back(errors ? GetPlotVectorDataValue(&curve->axis->error, i) : 1.0);
  }
  return k;
}

// Broadened lines of clean plots keep their geometry between drawings.
struct CachedLine {
  const PlotCurve* curve;
  std::vector<double> key;  // what the line was made from
  PlotStrips strips;
};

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
    if (cache[i].curve == curve)
      cache.erase(cache.begin() + static_cast<long>(i));
    else
      ++i;
}

const PlotStrips& curveLine(const NPlot* p, const PlotCurve* curve, const Kept& k, PlotStrips& scratch) {
  const bool broadened = curve->fitKind == kFitLorentzian || curve->fitKind == kFitGaussian;
  std::vector<double> key;
  if (broadened) {
    key = lineKey(p, curve, k);
    for (auto& c : lineCache())
      if (c.curve == curve && c.key == key) return c.strips;
    forgetLine(curve);
  }
  const bool errors = PlotVectorName(&curve->axis->error)[0] != 0;
  scratch = PlotCurveShape(curve, static_cast<int>(k.x.size()), k.x.data(), k.y.data(), errors ? k.e.data() : nullptr,
                           p->xAxis);
  if (broadened) {
    lineCache().push_back({curve, std::move(key), scratch});
    return lineCache().back().strips;
  }
  return scratch;
}

void forgetLines(const NPlot* p) {
  for (int c = 0; c < p->curveCount; ++c) forgetLine(p->curves[c]);
}

}  // namespace

PlotStrips PlotCurveLine(const NPlot* plot, const PlotCurve* curve) {
  const Kept k = keptPoints(plot, curve);
  const bool errors = PlotVectorName(&curve->axis->error)[0] != 0;
  return PlotCurveShape(curve, static_cast<int>(k.x.size()), k.x.data(), k.y.data(), errors ? k.e.data() : nullptr,
                        plot->xAxis);
}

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
  double b = 0.03;
  for (int ci = 0; ci < p->curveCount; ++ci) {
    PlotCurve* curve = p->curves[ci];
    const PlotAxis* ya = curve->axis;
    if (!ya) continue;
    gl.LineWidth(curve->lineWidth);
    color(gl, curveColor(c, curve));
    const Kept k = keptPoints(p, curve);
    const unsigned curveName = nameOf(c, static_cast<int>(kPlotPickCurveLine), curve);
    gl.PushName(kPlotPickCurveLine);
    gl.PushName(curveName);
    gl.PushName(0);
    PlotStrips scratch;
    for (const auto& s : curveLine(p, curve, k, scratch)) strip(gl, s);
    if (PlotVectorName(&ya->error)[0]) {
      for (size_t i = 0; i < k.x.size(); ++i) {
        const double e = k.e[i];
        if (PlotValueMissing(e)) continue;
        const double X = PlotAxisMapValue(xa, k.x[i]);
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
    if (curve->sphere && currentItem >= 0) {
      const double x = GetPlotVectorDataValue(&xa->data, currentItem), y = GetPlotVectorDataValue(&ya->data, currentItem);
      const double f = GetPlotVectorDataValue(&p->filter, currentItem);
      const double X = PlotAxisMapValue(xa, x), Y = PlotAxisMapValue(ya, y);
      if (currentItem < xa->data.count && f != 0 && !PlotValueMissing(X) && !PlotValueMissing(Y)) {
        gl.PushName(static_cast<unsigned>(currentItem));
        gl.Enable(GL_LIGHTING);
        if (c.materialList) gl.CallList(c.materialList);
        float m[16];
        gl.GetFloatv(GL_MODELVIEW_MATRIX, m);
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
    if (p->quadrant) {
      gl.Translatef(static_cast<float>(L / 2 + b), 0, -0.01f);
      gl.Rotatef(90, 0, 0, 1);
    } else {
      gl.Translatef(static_cast<float>(-(L / 2 + b)), 0, -0.01f);
      gl.Rotatef(90, 0, 0, 1);
      gl.Rotatef(180, 1, 0, 0);
    }
    curve->axis->labelOrientation = PlotCurveAxisCode(p->placement, p->quadrant != 0);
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

void PlotDraw(const PlotDrawContext& c, NPlot* p) {
  PlotReload(p);
  PlotDraw2D(c, p, PlotCurrentItem(p));
}

void PlotDrawAll(const PlotDrawContext& c, molecule::MoleculeList* list) {
  for (int i = 0; list && i < list->plotCount; ++i)
    if (list->plots[i]) PlotDraw(c, list->plots[i]);
}

void PlotDrawForView(viewer::_glx* view, viewer::MolEntityPools* pools) {
  if (!view || !pools || !pools->plots || !view->gl) return;
  PlotDrawContext c;
  c.gl = view->gl;
  c.eyeDistance = view->eyeDistance;
  c.materialList = view->highlightMaterial;
  c.sphereList = view->sphereLists[0];
  c.name = [view](int kind, void* record) { return viewer::pickName(view, kind, record); };
  PlotDrawAll(c, static_cast<molecule::MoleculeList*>(pools->plots));
}

}  // namespace qv::plot
