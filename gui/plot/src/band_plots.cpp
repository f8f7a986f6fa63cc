#include "qv/plot/band_plots.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/plot/plot_shapes.h"

namespace qv::plot {

using documents::molProps;
using documents::propGetAttrs;
using documents::propGetValueArray;

namespace {

void turn(NPlot* plot, double x, double y, double z) {
  double m[16] = {};
  m[0] = x, m[5] = y, m[10] = z, m[15] = 1;
  PlotDeltaRotate(plot, m);
}

std::vector<double> currentShifts(molecule::MoleculeList* list, const char* property) {
  const int at = list->currentIndex;
  if (!property || at < 0 || at >= list->moleculeCount || !list->molecules[at]) return {};
  int rows = 0, columns = 0, kind = 0;
  propGetAttrs(*molProps(list->molecules[at]), property, &rows, &columns, &kind);
  const double* values = kind == 3 ? propGetValueArray(*molProps(list->molecules[at]), property) : nullptr;
  if (!values || rows <= 0 || columns <= 0) return {};
  return {values, values + static_cast<size_t>(rows) * static_cast<size_t>(columns)};
}

// Label lines of a spectrum: about 12 pixels at the view's first scale (its placement halves
// the plot).
constexpr double kSpectrumLabelScale = 0.14;
// A spectrum stands low and flat in the view, under the molecule rather than across it; its x
// labels, above the bands of an IR plot and below the others, stay on screen.
constexpr double kIRDrop = -4.4, kSpectrumDrop = -3.4, kSpectrumHeight = 1.6;

}  // namespace

double NMRIntensityTop(const double* shifts, int n) {
  // A shift is compared with the first shift of each group only (as users know it).
  std::vector<double> first;
  std::vector<int> size;
  for (int i = 0; i < n; ++i) {
    size_t k = 0;
    while (k < first.size() && !(std::fabs(shifts[i] - first[k]) < kStickMerge)) ++k;
    if (k == first.size()) first.push_back(shifts[i]), size.push_back(0);
    ++size[k];
  }
  const int largest = size.empty() ? 0 : *std::max_element(size.begin(), size.end());
  return largest + 0.2;
}

NPlot* AddSpectrumPlot(molecule::MoleculeList* list, SpectrumKind kind, const char* shiftProperty) {
  if (!list) return nullptr;
  NPlot* plot = PlotAdd(list);
  if (!plot) return nullptr;
  PlotScale(plot, 0.5);
  if (kind == SpectrumKind::IR) turn(plot, -1, -1, 1);
  if (kind == SpectrumKind::NMR) turn(plot, -1, 1, -1);
  PlotDeltaTranslate(plot, 0, kind == SpectrumKind::IR ? kIRDrop : kSpectrumDrop);
  plot->quadrant = kind != SpectrumKind::UV;
  // Laid out for a wide view; a narrower one gets it narrowed when it is first drawn.
  plot->fitToView = 1;
  PlotAxis* x = plot->xAxis;
  const char* xName = kind == SpectrumKind::IR ? "FREQ_VAL" : kind == SpectrumKind::UV ? "UVVIS_WAVELENGTH" : shiftProperty;
  textbuf::SetQVString(&x->data.name, xName ? xName : "");
  x->length = 7.5;
  x->labelScale = kSpectrumLabelScale;
  x->tickCount = kind == SpectrumKind::IR ? 8 : kind == SpectrumKind::UV ? 6 : 10;
  if (kind == SpectrumKind::IR) x->userFrom = 500, x->userTo = 4000;
  if (kind == SpectrumKind::UV) x->userFrom = 200, x->userTo = 700;
  list->flags |= kListPlotsChanged;

  PlotAxis* y = PlotAxisNew(&plot->colorHints);
  if (!y) return plot;
  const char* yName = kind == SpectrumKind::IR ? "IR_INTENS" : kind == SpectrumKind::UV ? "UVVIS_INTENSITY" : "Intensity";
  textbuf::SetQVString(&y->data.name, yName);
  y->labelScale = kSpectrumLabelScale;
  y->length = kSpectrumHeight;
  if (kind == SpectrumKind::UV) y->scaleType = 1, y->userFrom = 1e-6, y->userTo = 1.0;
  if (kind == SpectrumKind::NMR) {
    // "Intensity" is no column or property: every nucleus reads the default 1.0.
    const std::vector<double> shifts = currentShifts(list, shiftProperty);
    y->userFrom = 0;
    y->userTo = NMRIntensityTop(shifts.data(), static_cast<int>(shifts.size()));
  }
  PlotCurve* c = PlotAddCurve(plot, y);
  if (!c) {
    PlotAxisDispose(plot, y);
    std::free(y);
    return plot;
  }
  c->fitKind = kind == SpectrumKind::UV ? kFitGaussian : kFitLorentzian;
  if (kind == SpectrumKind::UV) c->fullWidthHalfHeight = 40.0;
  if (kind == SpectrumKind::NMR) c->fullWidthHalfHeight = 0.0;
  if (kind != SpectrumKind::NMR) c->labelOrientation = 4;
  if (kind == SpectrumKind::NMR) c->sphere = 0;
  c->lineWidth = 1.0f;
  PlotClearMarkerHint(plot, c);
  c->markerType = 0;
  plot->dirty = 1;
  return plot;
}

NPlot* AddIRPlot(molecule::MoleculeList* list) { return AddSpectrumPlot(list, SpectrumKind::IR); }
NPlot* AddUVPlot(molecule::MoleculeList* list) { return AddSpectrumPlot(list, SpectrumKind::UV); }
NPlot* AddNMRPlot(molecule::MoleculeList* list, const char* shiftProperty) {
  return AddSpectrumPlot(list, SpectrumKind::NMR, shiftProperty);
}

bool HasIRPlot(molecule::MoleculeList* list) { return Find2DPlotByAxesName(list, "FREQ_VAL", "IR_INTENS") != nullptr; }

bool HasSpectrumPlot(molecule::MoleculeList* list) {
  return list && (HasIRPlot(list) || Find2DPlotByAxesName(list, "UVVIS_WAVELENGTH", "UVVIS_INTENSITY") ||
                  PlotFindXAxisByName(list, "NMR_SHIFTS_6") || PlotFindXAxisByName(list, "NMR_SHIFTS_1"));
}

}  // namespace qv::plot
