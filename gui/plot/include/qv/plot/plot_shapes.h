// The geometry of a plot, Qt-free: axis limits and the mapping of values to plot units, tick and
// label positions, and the line of every curve shape (spline, steps, polyline, least-squares
// fits, broadened and stick spectra) as line strips in plot units. The GL drawing walks these.
#pragma once

#include <string>
#include <vector>

#include "qv/plot/plots.h"

namespace qv::plot {

struct PlotVertex {
  double x, y;
};
using PlotStrip = std::vector<PlotVertex>;
// Each strip is drawn on its own; a segment is a strip of two vertices.
using PlotStrips = std::vector<PlotStrip>;

// Curve fit kinds (indices of sPlotFitText).
enum PlotFitKind {
  kFitNone = 0,
  kFitSpline = 1,
  kFitSkyline = 2,
  kFitPointToPoint = 3,
  kFitLinear = 4,
  kFitQuadratic = 5,
  kFitCubic = 6,
  kFitFourier = 7,
  kFitLorentzian = 11,
  kFitGaussian = 12,
};

// Segments of the spline between two neighbouring points.
inline constexpr int kSplineSegments = 20;
// Vertices of a broadened spectrum.
inline constexpr int kSpectrumSamples = 4000;
// Lines closer than this (data units) share one stick.
inline constexpr double kStickMerge = 0.02;

// Natural cubic spline through (x[k], y[k]), k = 0..n-1, x strictly increasing: y2 gets the
// second derivatives. 0, or 1 when there is no room for the work array.
int SplineCoef(int n, const double* x, const double* y, double* y2);
// The spline's value at v in the interval [x[k], x[k+1]].
double SplineEval(const double* x, const double* y, const double* y2, int k, double v);

// Weighted least squares (weights w, plot units). Each returns false when the system is
// singular or there are fewer than two points; coefficients lowest order first.
bool PlotFitLine(int n, const double* x, const double* y, const double* w, double c[2]);
bool PlotFitParabola(int n, const double* x, const double* y, const double* w, double c[3]);
bool PlotFitCubic(int n, const double* x, const double* y, const double* w, double c[4]);
// Basis 1, cos x, cos 2x, cos 3x, sin x, sin 2x, sin 3x with x in degrees.
bool PlotFitFourier(int n, const double* x, const double* y, const double* w, double c[7]);
double PlotFourierValue(const double c[7], double degrees);

// Value of a line profile of full width at half height W at distance d from its centre.
double PlotLorentzian(double d, double W);
double PlotGaussian(double d, double W);

// slope x t + offset, t = v or its decimal logarithm on a logarithmic axis; a value a
// logarithmic axis cannot place (<= 0) is missing (PlotNoValue()).
double PlotAxisMapValue(const PlotAxis* axis, double v);
void PlotAxisTransform(const PlotAxis* axis, int n, const double* values, double* out);
// Automatic limits from the axis's data and the mapping from the limits in use.
void PlotAxisSetLimits(PlotAxis* axis);
// Automatic limits of a range of values (what PlotAxisSetLimits picks before the mapping).
void PlotAutoLimits(double lo, double hi, bool logarithmic, double* from, double* to);
// The mapping alone, from the limits in use.
void PlotAxisSetMapping(PlotAxis* axis);

// Tick positions along an axis (plot units from its centre): tickCount evenly spaced over the
// mapped stretch, and once more at its end.
std::vector<double> PlotAxisTickPositions(const PlotAxis* axis);
// The texts of the numeric tick labels ("%.*g" with the axis's precision).
std::vector<std::string> PlotAxisNumericLabels(const PlotAxis* axis);

// The line of a curve in plot units. xs, ys and errors are the curve's kept points in data
// units (errors may be null: every point weighs the same).
PlotStrips PlotCurveShape(const PlotCurve* curve, int n, const double* xs, const double* ys, const double* errors,
                          const PlotAxis* xAxis);

// Label metrics: line height h of an axis and width of a label of the given texture width (in
// line heights; <= 0 for no texture).
double PlotAxisHeightGLString(const PlotAxis* axis);
double PlotAxisWidthGLString(const PlotAxis* axis, double textureWidth);

// Where a tick label's frame goes. first/last/middle by index; names = an axis of molecule names.
PlotVertex PlotAxisLabelPosition(const PlotAxis* axis, int index, int slots, double w, bool names, int code);
// Where the title goes; k = orientation code + extra (0 or 10).
PlotVertex PlotAxisTitlePosition(const PlotAxis* axis, int k, double w);
// Rotations (degrees) about z then x of an orientation code.
void PlotOrientationAngles(int code, double* aboutZ, double* aboutX);
// Orientation codes from the normalised placement columns: the x axis's, and a curve axis's on
// either side (quadrant flag).
int PlotXAxisCode(const double placement[16]);
int PlotCurveAxisCode(const double placement[16], bool quadrant);

}  // namespace qv::plot
