// The plots of a molecule list: an x quantity against any number of curves, each curve on its
// own axis. Records, the colour and marker hint cycles, creation and removal, lookups, change
// marking, placement and the plot definition blocks of the list's sheet text. Qt-free; the
// drawing and the number loading live above this. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "qv/molecule/lists.h"
#include "qv/textbuf/stringbuf.h"

namespace qv::plot {

// Packed colours are 0xAABBGGRR (red in the lowest byte).
inline constexpr uint32_t kPlotHighlightColor = 0xff00a0a0;
inline constexpr int kPlotColorSlots = 6;
extern const uint32_t sAxisColor[kPlotColorSlots];
inline constexpr int kMarkerTypes = 7;
extern const char* const sMarkerText[kMarkerTypes];
inline constexpr int kPlotFitKinds = 13;
extern const char* const sPlotFitText[kPlotFitKinds];
// The list's flag bit set whenever its plots change.
inline constexpr unsigned kListPlotsChanged = 0x2000000;
// The property pane code of a plot.
inline constexpr int kPlotPane = 0x20000;

// A missing value: +infinity, a NaN, or any double whose upper word is 0x7ff00000.
bool PlotValueMissing(double v);
// +infinity: what a user limit holds while it is not set.
double PlotNoValue();

struct PlotVector {
  textbuf::QVStringBuf* name;
  double defaultValue;
  double* values;
  int32_t count;
};

// The label textures of an axis: made and drawn by the drawing layer; deleting them frees their
// textures.
struct PlotAxisLabels {
  virtual ~PlotAxisLabels() = default;
};

struct PlotAxis {
  double length;
  uint32_t color, defaultColor;
  int32_t colorSlot;  // into sAxisColor, -1 for another colour
  double autoFrom, autoTo;
  double userFrom, userTo;
  int32_t labelPrecision, labelOrientation, tickCount;
  double labelScale;
  int32_t scaleType;  // 0 linear, 1 decimal logarithm
  double slope, offset;
  PlotVector data;
  PlotVector error;
  PlotAxisLabels* labels;
  // Ticks the automatic limits were rounded for (0: tickCount); not stored.
  int32_t shownTicks;
};

struct NPlot;

struct PlotCurve {
  PlotAxis* axis;
  int32_t fitKind;
  float lineWidth;
  int32_t markerType;
  int32_t pointLabels;
  double fullWidthHalfHeight;
  int32_t selected;
  int32_t labelOrientation;
  int32_t sphere;
  NPlot* plot;
};

struct NPlot {
  textbuf::QVStringBuf* name;
  molecule::MoleculeList* list;
  int32_t dirty;  // numbers, limits and labels are reloaded before the next drawing
  double placement[16];  // column-major; 12..14 the origin
  int32_t quadrant;
  int32_t grid;
  int32_t selected;
  PlotAxis* xAxis;
  PlotCurve** curves;
  int32_t curveCount, curveCapacity;
  uint32_t colorHints, markerHints;
  PlotVector filter;
  // Narrowed at its first drawing to fit the view's width with its labels (not stored).
  int32_t fitToView;
};

// Creation. Each returns null when memory runs out and leaves its owner as it was.
NPlot* PlotAdd(molecule::MoleculeList* list);
void PlotInit(NPlot* plot);
PlotAxis* PlotAddXAxis(NPlot* plot);
PlotAxis* PlotAxisNew(uint32_t* colorMask);
void PlotAxisInit(PlotAxis* axis, uint32_t* colorMask);
PlotCurve* PlotCurveNew(PlotAxis* axis, uint32_t* markerMask);
void PlotCurveInit(PlotCurve* curve, uint32_t* markerMask);
PlotCurve* PlotAddCurve(NPlot* plot, PlotAxis* axis);
PlotCurve* PlotAssociateCurve(NPlot* plot, PlotCurve* curve);

// Hint cycles: the lowest free slot, which is then taken; 0 again once all six are taken.
int PlotGetNextColorHint(uint32_t* mask);
int PlotGetNextMarkerHint(uint32_t* mask);
void PlotClearColorHint(NPlot* plot, PlotAxis* axis);
void PlotClearMarkerHint(NPlot* plot, PlotCurve* curve);
void PlotAxisReserveStandardColor(NPlot* plot, PlotAxis* axis);

// Removal.
void PlotCurveDelete(PlotCurve* curve, NPlot* plot);
void PlotDispose(NPlot* plot);
void PlotDelete(NPlot* plot);
// A new plot of sheet values: half size, in the right part of the view, where the molecule makes
// room for it (the spectra stand low instead).
void PlotPlaceBesideMolecule(NPlot* plot);
// The plot's frame (its axes, without their labels) in view units; false when it has no extent.
bool PlotFrameInView(const NPlot* plot, double* left, double* right, double* bottom, double* top);
void PlotAxisDispose(NPlot* plot, PlotAxis* axis);
// Every plot of the list (when the list goes).
void PlotDisposeListPlots(molecule::MoleculeList* list);
// Told of every axis just before its colours and numbers are freed (a colour editor may hold
// them); null for none.
using PlotAxisGoing = void (*)(PlotAxis* axis);
void SetPlotAxisGoing(PlotAxisGoing hook);

// Vectors.
void PlotVectorInit(PlotVector* vector);
void PlotVectorDataNew(PlotVector* vector, int n);
void PlotVectorDataDispose(PlotVector* vector);
void PlotVectorDispose(PlotVector* vector);
double GetPlotVectorDataValue(const PlotVector* vector, int i);
void GetPlotVectorRange(const PlotVector* vector, double* min, double* max);
// The vector's quantity name ("" when it has none).
const char* PlotVectorName(const PlotVector* vector);
// What an axis of the quantity is titled: the back ends' spectra by quantity and unit
// ("FREQ_VAL" is "Wavenumber / cm⁻¹"), any other name as it is.
std::string PlotQuantityTitle(const char* name);
// Height of a new axis's label line, plot units: about 12 pixels at the view's first scale.
inline constexpr double kPlotLabelScale = 0.09;

// Lookups; names compare without case.
NPlot* PlotFindXAxisByName(molecule::MoleculeList* list, const char* name);
NPlot* PlotFindCurveByName(molecule::MoleculeList* list, const char* name, PlotCurve** curve);
NPlot* Find2DPlotByAxesName(molecule::MoleculeList* list, const char* name, const char* name2);
double GetPlotAxisFrom(const PlotAxis* axis);
double GetPlotAxisTo(const PlotAxis* axis);

// Change marking.
void PlotSetDirtyForList(molecule::MoleculeList* list);
void PlotSetFreqPlotsDirtyForList(molecule::MoleculeList* list);

// Placement about the plot's origin.
void PlotScale(NPlot* plot, double s);
void PlotDeltaRotate(NPlot* plot, const double rotation[16]);
void PlotDeltaTranslate(NPlot* plot, double dx, double dy);

// Plot definitions of the list's sheet text.
void WriteNPlotDataToString(molecule::MoleculeList* list, std::string& text);
// After a line beginning "BEGIN_PLOT_DEFINITION": reads one plot up to its end line; the cursor
// moves past the last line read. 0, or -108 when the plot cannot be made.
int ReadNPlotDataFromString(molecule::MoleculeList* list, const char** cursor);

}  // namespace qv::plot

#include <vector>

namespace qv::plot {

// The list's sheet keeps its plot and regression blocks as texts: the plot blocks become the
// list's plots (read) and the list's plots replace them (write); other blocks stay as they are.
int PlotReadSheetBlocks(molecule::MoleculeList* list, const std::vector<std::string>& blocks);
void PlotWriteSheetBlocks(molecule::MoleculeList* list, std::vector<std::string>& blocks);

}  // namespace qv::plot

namespace qv::plot {

// The colour palette's keep and undo for plot colours: every plot colour pair of the main view's
// lists (each plot's x axis and each curve's axis) copies its colour to its saved copy (store)
// or back (revert); the plots are redrawn.
void storePlotColors();
void revertPlotColors();

}  // namespace qv::plot

namespace qv::plot {

// The numbers of a spreadsheet column of the list, one per molecule in list order (missing
// where a cell gives none); false when no column has that title. Registered by whoever owns
// the spreadsheet; without it no name is a column.
using PlotColumnValues = bool (*)(molecule::MoleculeList* list, const char* title, std::vector<double>& values);
void SetPlotColumnValues(PlotColumnValues source);

// Loads a vector's numbers by its name: "Molecule" or none gives the list positions, a column
// title the column, anything else a numeric array property of the list's current molecule.
void PlotVectorLoadData(PlotVector* vector, molecule::MoleculeList* list);
// As loaded, a missing value lets the point through (1).
void PlotVectorFilterLoadData(PlotVector* vector, molecule::MoleculeList* list);
// As loaded, sizes of error bars: absolute values, missing and zero ones the smallest non-zero.
void PlotVectorErrorLoadData(PlotVector* vector, molecule::MoleculeList* list);

}  // namespace qv::plot
