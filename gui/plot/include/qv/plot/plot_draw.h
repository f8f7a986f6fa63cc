// Drawing the plots of a list through the view's GL functions: a dirty plot reloads its numbers
// and limits first, then each plot is drawn in its own frame in front of the camera (curves,
// markers, error bars, curve axes, the x axis, grid and frame, the current point's sphere).
#pragma once

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "qv/gl/gl_api.h"
#include "qv/plot/plot_shapes.h"

namespace qv::viewer {
struct ViewerGLX;
struct MolEntityPools;
struct ViewedMolecule;
}  // namespace qv::viewer

namespace qv::plot {

struct PlotDrawContext {
  gl::GlApi* gl = nullptr;
  // The view whose font and background the label textures take; null draws no labels.
  viewer::ViewerGLX* view = nullptr;
  // Kept broadened lines go into display lists (a view's context; off for recorders).
  bool compileLines = false;
  double eyeDistance = 0;
  unsigned materialList = 0;  // called before the sphere
  unsigned sphereList = 0;
  bool colorPaletteVisible = false;
  // The selection name of a record (the viewer's handles); null names every record 0.
  std::function<unsigned(int kind, void* record)> name;
};

// Pick kinds pushed around the parts of a plot.
inline constexpr unsigned kPlotPickPlot = 0x20000, kPlotPickCurveLine = 0x40000, kPlotPickCurvePoints = 0x80000;

// Reloads a dirty plot (filter, curve data, limits, errors, x axis); the flag is cleared.
void PlotReload(NPlot* plot);
// The item the sphere marks: the animated mode of a frequency plot, else the list's current
// molecule (-1 for none).
int PlotCurrentItem(const NPlot* plot);
void PlotDraw(const PlotDrawContext& context, NPlot* plot);
void PlotDraw2D(const PlotDrawContext& context, NPlot* plot, int currentItem);
void PlotDrawAll(const PlotDrawContext& context, molecule::MoleculeList* list);
// The viewer's hook: pools->plots is the list whose plots the view shows.
void PlotDrawForView(viewer::ViewerGLX* view, viewer::MolEntityPools* pools);
// The viewer's motion hooks in a plot pane: the pane's plot (the picked plot, or the plot of the
// picked curve) moves by (dx, dy) or zooms about its origin; its list's plots are marked changed.
void PlotTranslateForView(viewer::ViewedMolecule* mv, float dx, float dy);
void PlotScaleForView(viewer::ViewedMolecule* mv, double factor);
// The plot a molecule view's pane shows; null when the pane shows none.
NPlot* PlotOfPane(const viewer::ViewedMolecule* mv);

// Remakes the tick labels, point labels and title textures of a plot's axes (a reload does it):
// x axis labels in the plot colour, a curve's in its colour.
void PlotLoadLabels(const PlotDrawContext& context, NPlot* plot);
// The texts an axis's labels show: tick labels (molecule names on an axis of molecules), point
// labels (one per value; the wavenumbers of the current molecule's modes on an "IR_INTENS"
// axis) and the title.
struct PlotAxisLabelTexts {
  std::vector<std::string> ticks, points;
  bool names = false;
  std::string title;
};
PlotAxisLabelTexts PlotAxisLabelTextsFor(const PlotAxis* axis, molecule::MoleculeList* list);

// What a plot's drawing covers in its plane (view units, x right, y up), labels and titles
// included, as its last reload made them: the whole, and the quad of one label texture.
struct PlotBox {
  double left = 0, right = 0, bottom = 0, top = 0;
  bool any = false;
};
struct PlotDrawnBoxes {
  PlotBox all;
  std::vector<std::pair<unsigned, PlotBox>> labels;  // by texture, in drawing order
  const PlotBox* label(unsigned texture) const;
};
PlotDrawnBoxes PlotMeasure(NPlot* plot);
// The box of an axis's title among them; null when it was not drawn.
const PlotBox* PlotTitleBox(const PlotDrawnBoxes& boxes, const PlotAxis* axis);
// The width of the view in the plot's plane (view units); 0 without a view.
double PlotViewWidth(const viewer::ViewerGLX* view, const NPlot* plot);
// Shrinks the plot about its origin and moves it sideways so that all it draws lies within the
// middle fraction of a view of that width; a plot that fits keeps its size. The plot's labels
// must be loaded.
void PlotFitToWidth(NPlot* plot, double width, double fraction = 0.96);

// Line strips of a curve in the plot's frame (what the drawing emits, cached for a clean plot).
PlotStrips PlotCurveLine(const NPlot* plot, const PlotCurve* curve);

}  // namespace qv::plot
