// The plot records and their life cycle.
#include "qv/plot/plots.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "qv/molecule/labels.h"

using qv::molecule::GetMainMEPPtr;
using qv::molecule::MolEntityPools;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeViewRecord;
using qv::molecule::servicesOf;

namespace qv::plot {

// Light red, green, blue, yellow, magenta and cyan: the x axis takes the first, curves the next.
const uint32_t sAxisColor[kPlotColorSlots] = {0xff8888ff, 0xff88ff88, 0xffff8888, 0xff88ffff, 0xffff88ff, 0xffffff88};
const char* const sMarkerText[kMarkerTypes] = {"None", "Square", "Circle", "Diamond", "Triangle", "Cross", "Bar"};
const char* const sPlotFitText[kPlotFitKinds] = {"None",      "Spline",         "Skyline",       "Point_to_Point", "Linear_LS",
                                                 "Quadratic_LS", "Cubic_LS",    "Fourier_LS",    "Lennard_Jones_LS",
                                                 "3d_Smoothgrid", "3d_Smoothpatch", "Lorentzian", "Gaussian"};

namespace {

// Pointer arrays grow by this many entries at a time: the first append allocates 25 and the 26th
// grows the array to 50.
constexpr int kGrowBy = 25;

// Memory comes from calloc, so these records must be released with std::free, not delete. Returns
// null when memory runs out.
template <class T>
T* zeroed() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Grows an owned pointer array by kGrowBy entries; false (array kept) when memory runs out.
template <class T>
bool roomFor(T*** array, int32_t count, int32_t* capacity) {
  if (count < *capacity) return true;
  // The result goes into a separate pointer because a failed realloc leaves the old block valid;
  // assigning it directly would lose that block.
  auto* grown = static_cast<T**>(std::realloc(*array, sizeof(T*) * static_cast<size_t>(*capacity + kGrowBy)));
  if (!grown) return false;
  std::memset(grown + *capacity, 0, sizeof(T*) * kGrowBy);
  *array = grown;
  *capacity += kGrowBy;
  return true;
}

bool sameName(const PlotVector& v, const char* name) { return name && ::strcasecmp(PlotVectorName(&v), name) == 0; }

// Matrices are column-major: element (row, col) sits at col * 4 + row, and the translation at 12
// to 14. The result is a x b, so b acts first on a point. The product is built in a local array,
// which lets out be the same array as a or b.
void multiply(const double a[16], const double b[16], double out[16]) {
  double c[16];
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
      c[col * 4 + row] = s;
    }
  std::memcpy(out, c, sizeof c);
}

void identity(double m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

// placement = T(o) x M x T(-o) x placement, o the plot's origin.
void aboutOrigin(NPlot* plot, const double m[16]) {
  double to[16], back[16], t[16];
  identity(to);
  identity(back);
  // The origin is the translation part of the placement. Since it is moved to zero before m acts
  // and moved back after, a scale or rotation leaves the plot where it stands.
  for (int i = 0; i < 3; ++i) to[12 + i] = plot->placement[12 + i], back[12 + i] = -plot->placement[12 + i];
  multiply(to, m, t);
  multiply(t, back, t);
  multiply(t, plot->placement, plot->placement);
}

PlotAxisGoing gAxisGoing = nullptr;

}  // namespace

// Missing means NaN or plus infinity; minus infinity counts as a value. The bit test compares just
// the upper 32 bits with those of plus infinity.
bool PlotValueMissing(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return std::isnan(v) || v == std::numeric_limits<double>::infinity() || (bits >> 32) == 0x7ff00000u;
}

double PlotNoValue() { return std::numeric_limits<double>::infinity(); }

// Takes the lowest free slot and marks it in the mask: a mask of binary 101 returns 1 and becomes
// 111. When all slots are taken it returns 0, so colours are then shared.
int PlotGetNextColorHint(uint32_t* mask) {
  for (int i = 0; i < kPlotColorSlots; ++i)
    if (!(*mask & (1u << i))) {
      *mask |= 1u << i;
      return i;
    }
  *mask |= 1u;
  return 0;
}

// Starts at 1 because entry 0 is "None". Once the other markers are all in use it returns 0, so
// further curves get no marker.
int PlotGetNextMarkerHint(uint32_t* mask) {
  for (int i = 1; i < kMarkerTypes; ++i)
    if (!(*mask & (1u << i))) {
      *mask |= 1u << i;
      return i;
    }
  *mask |= 1u;
  return 0;
}

// A colorSlot of -1 means the axis holds no slot. The bit is cleared even if another axis shares
// the slot, which is why PlotCurveDelete reserves the remaining colours again.
void PlotClearColorHint(NPlot* plot, PlotAxis* axis) {
  if (plot && axis && axis->colorSlot >= 0) plot->colorHints &= ~(1u << (axis->colorSlot % 32));
}

void PlotClearMarkerHint(NPlot* plot, PlotCurve* curve) {
  if (plot && curve) plot->markerHints &= ~(1u << (static_cast<uint32_t>(curve->markerType) % 32));
}

// Works out the slot from the colour itself, by exact match. A colour outside the standard table
// gets slot -1 and so blocks none of them.
void PlotAxisReserveStandardColor(NPlot* plot, PlotAxis* axis) {
  if (!plot || !axis) return;
  for (int i = 0; i < kPlotColorSlots; ++i)
    if (axis->color == sAxisColor[i]) {
      plot->colorHints |= 1u << i;
      axis->colorSlot = i;
      return;
    }
  axis->colorSlot = -1;
}

// Overwrites the pointers without freeing them, so use it on new or already disposed vectors;
// otherwise the old values and name leak.
void PlotVectorInit(PlotVector* v) {
  *v = PlotVector{};
  v->defaultValue = 1.0;
}

// Replaces the values with n zeros and keeps the name. The count is set after the allocation
// succeeds, so on failure, or for n of 0 or less, the vector is empty and not left with a count
// that has no storage behind it.
void PlotVectorDataNew(PlotVector* v, int n) {
  std::free(v->values);
  v->values = nullptr;
  v->count = 0;
  if (n <= 0) return;
  v->values = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
  if (v->values) v->count = n;
}

void PlotVectorDataDispose(PlotVector* v) {
  std::free(v->values);
  v->values = nullptr;
  v->count = 0;
  v->defaultValue = 1.0;
}

void PlotVectorDispose(PlotVector* v) {
  PlotVectorDataDispose(v);
  DisposeQVString(&v->name);
}

// An index outside the data gives defaultValue, which PlotVectorInit sets to 1.0. An empty vector
// thus reads as 1.0 everywhere.
double GetPlotVectorDataValue(const PlotVector* v, int i) {
  return i >= 0 && i < v->count ? v->values[i] : v->defaultValue;
}

// Missing values are skipped: plus infinity, 3 and 7 give 3 to 7. With no usable value the range
// is 0 to 1, so the outputs are set in every case.
void GetPlotVectorRange(const PlotVector* v, double* min, double* max) {
  bool any = false;
  for (int i = 0; i < v->count; ++i) {
    const double x = v->values[i];
    if (PlotValueMissing(x)) continue;
    if (!any || x < *min) *min = x;
    if (!any || x > *max) *max = x;
    any = true;
  }
  if (!any) *min = 0, *max = 1;
}

const char* PlotVectorName(const PlotVector* v) { return v && v->name && v->name->text ? v->name->text : ""; }

// The lookup ignores case. A name without an entry is returned unchanged, and null gives an empty
// string.
std::string PlotQuantityTitle(const char* name) {
  // Units of the property archive: frequencies in cm-1, IR intensities in km/mol, transitions
  // in nm, shifts in ppm.
  static const struct {
    const char *property, *title;
  } kTitles[] = {
      {"FREQ_VAL", "Wavenumber / cm⁻¹"},       {"IR_INTENS", "Intensity / km mol⁻¹"},
      {"UVVIS_WAVELENGTH", "Wavelength / nm"}, {"UVVIS_INTENSITY", "Intensity"},
      {"NMR_SHIFTS_6", "¹³C shift / ppm"},     {"NMR_SHIFTS_1", "¹H shift / ppm"},
  };
  if (!name) return {};
  for (const auto& t : kTitles)
    if (::strcasecmp(name, t.property) == 0) return t.title;
  return name;
}

// Like PlotVectorInit this overwrites without freeing. With a mask the axis claims a colour slot;
// with a null mask it stays at slot -1.
void PlotAxisInit(PlotAxis* a, uint32_t* colorMask) {
  *a = PlotAxis{};
  a->length = 2.0;
  a->colorSlot = -1;
  if (colorMask) {
    a->colorSlot = std::abs(PlotGetNextColorHint(colorMask)) % kPlotColorSlots;
    a->color = a->defaultColor = sAxisColor[a->colorSlot];
  }
  // All four limits start as missing, so GetPlotAxisFrom and GetPlotAxisTo use the automatic
  // limits until a user limit is set.
  a->autoFrom = a->autoTo = a->userFrom = a->userTo = PlotNoValue();
  a->labelPrecision = 4;
  a->labelOrientation = 3;
  a->tickCount = 4;
  a->labelScale = kPlotLabelScale;
  PlotVectorInit(&a->data);
  PlotVectorInit(&a->error);
}

PlotAxis* PlotAxisNew(uint32_t* colorMask) {
  auto* a = zeroed<PlotAxis>();
  if (a) PlotAxisInit(a, colorMask);
  return a;
}

void SetPlotAxisGoing(PlotAxisGoing hook) { gAxisGoing = hook; }

// Frees what the axis holds but not the structure, which the caller frees afterwards. The plot may
// be null; then no colour slot is released.
void PlotAxisDispose(NPlot* plot, PlotAxis* axis) {
  if (!axis) return;
  // The hook runs first, while labels and vectors are still intact, so that its owner can drop
  // references to the axis.
  if (gAxisGoing) gAxisGoing(axis);
  delete axis->labels;
  axis->labels = nullptr;
  PlotVectorDispose(&axis->data);
  PlotVectorDispose(&axis->error);
  PlotClearColorHint(plot, axis);
}

void PlotCurveInit(PlotCurve* c, uint32_t* markerMask) {
  // The axis is saved across the reset because the caller has already attached it. Every other
  // field is overwritten.
  PlotAxis* axis = c->axis;
  *c = PlotCurve{};
  c->axis = axis;
  c->fitKind = 1;
  c->lineWidth = 2.0f;
  c->markerType = markerMask ? PlotGetNextMarkerHint(markerMask) : 0;
  c->fullWidthHalfHeight = 4.0;
  c->labelOrientation = 1;
  c->sphere = 1;
}

PlotCurve* PlotCurveNew(PlotAxis* axis, uint32_t* markerMask) {
  auto* c = zeroed<PlotCurve>();
  if (!c) return nullptr;
  c->axis = axis;
  PlotCurveInit(c, markerMask);
  return c;
}

// On success the plot owns the curve and PlotDispose will free it. On null nothing has changed and
// the curve still belongs to the caller.
PlotCurve* PlotAssociateCurve(NPlot* plot, PlotCurve* curve) {
  if (!plot || !curve || !roomFor(&plot->curves, plot->curveCount, &plot->curveCapacity)) return nullptr;
  plot->curves[plot->curveCount++] = curve;
  curve->plot = plot;
  plot->dirty = 1;
  return curve;
}

PlotCurve* PlotAddCurve(NPlot* plot, PlotAxis* axis) {
  if (!plot) return nullptr;
  // PlotCurveNew claims a marker before the curve is attached. Restoring the saved mask on failure
  // gives that marker back, and the axis is left for the caller to free.
  const uint32_t hints = plot->markerHints;
  PlotCurve* c = PlotCurveNew(axis, &plot->markerHints);
  if (c && PlotAssociateCurve(plot, c)) return c;
  std::free(c);
  plot->markerHints = hints;
  return nullptr;
}

PlotAxis* PlotAddXAxis(NPlot* plot) {
  // Allocated before the old axis is touched, so running out of memory leaves the plot with the
  // axis it had.
  PlotAxis* fresh = zeroed<PlotAxis>();
  if (!fresh) return nullptr;
  if (plot->xAxis) {
    PlotAxisDispose(plot, plot->xAxis);
    std::free(plot->xAxis);
  }
  // The old axis has released its colour slot by now, so the new one can take it again. If x held
  // slot 0 and the curves 1 and 2, the new x axis gets slot 0 and keeps the same colour.
  PlotAxisInit(fresh, &plot->colorHints);
  plot->xAxis = fresh;
  return fresh;
}

// Meant for a zeroed or disposed record, since earlier contents are overwritten, not freed. The x
// axis may still be null afterwards if memory ran out, which PlotAdd checks.
void PlotInit(NPlot* plot) {
  *plot = NPlot{};
  // Diagonal entries 0, 5 and 10 become 5 and entry 15 becomes 1: a scale by 5 with the origin at
  // zero.
  for (int i = 0; i < 16; ++i) plot->placement[i] = i == 15 ? 1.0 : i % 5 == 0 ? 5.0 : 0.0;
  if (PlotAxis* x = PlotAddXAxis(plot)) x->length = 2.5;
  plot->dirty = 1;
  plot->grid = 1;
  PlotVectorInit(&plot->filter);
}

// Room in the array and the name list are secured first, so nothing can fail once the plot is
// complete. The plot is counted in the list last, and a failed one is disposed without the list
// having seen it.
NPlot* PlotAdd(MoleculeList* list) {
  if (!list || !roomFor(&list->plots, list->plotCount, &list->plotCapacity)) return nullptr;
  if (!list->plotNames.stems && !addFreeLabelList(&list->plotNames, 0)) return nullptr;
  list->freePlots = PlotDisposeListPlots;
  auto* plot = zeroed<NPlot>();
  if (!plot) return nullptr;
  PlotInit(plot);
  char name[64];
  if (!plot->xAxis || !nextFreeString(&list->plotNames, "Plot", name) || SetQVString(&plot->name, name) != 0) {
    PlotDispose(plot);
    return nullptr;
  }
  list->plots[list->plotCount++] = plot;
  plot->list = list;
  return plot;
}

// Frees the curve together with its axis, so callers must drop pointers to both. A curve that is
// not in this plot is left alone.
void PlotCurveDelete(PlotCurve* curve, NPlot* plot) {
  if (!curve || !plot) return;
  int at = -1;
  for (int i = 0; i < plot->curveCount; ++i)
    if (plot->curves[i] == curve) at = i;
  if (at < 0) return;
  PlotAxisDispose(plot, curve->axis);
  std::free(curve->axis);
  PlotClearMarkerHint(plot, curve);
  std::free(curve);
  // Closes the gap and keeps the order: deleting the second of three curves moves the third to
  // index 1, and index 2 becomes null.
  for (int i = at; i + 1 < plot->curveCount; ++i) plot->curves[i] = plot->curves[i + 1];
  plot->curves[--plot->curveCount] = nullptr;
  // Disposing the axis may have cleared a slot that another axis shares. If x and the deleted
  // curve both used slot 0, these calls mark 0 as taken again, so the next curve does not get the
  // colour of x.
  for (int i = 0; i < plot->curveCount; ++i) PlotAxisReserveStandardColor(plot, plot->curves[i]->axis);
  PlotAxisReserveStandardColor(plot, plot->xAxis);
}

// Does not unlink the plot from its list or from views. Use PlotDelete for a plot that is in a
// list; this one suits a plot that was never added or has been taken out.
void PlotDispose(NPlot* plot) {
  if (!plot) return;
  while (plot->curveCount > 0) PlotCurveDelete(plot->curves[0], plot);
  std::free(plot->curves);
  PlotVectorDispose(&plot->filter);
  PlotAxisDispose(plot, plot->xAxis);
  std::free(plot->xAxis);
  DisposeQVString(&plot->name);
  std::free(plot);
}

void PlotDelete(NPlot* plot) {
  if (!plot) return;
  if (MoleculeList* list = plot->list) {
    // A view still showing the plot in its pane would keep a freed pointer.
    for (int i = 0; i < list->moleculeCount; ++i) {
      auto* view = list->molecules[i] ? static_cast<MoleculeViewRecord*>(list->molecules[i]->view) : nullptr;
      if (!view || view->plot != plot) continue;
      view->plot = nullptr;
      if (view->visiblePane == kPlotPane) view->visiblePane = 0;
    }
    // The plot leaves the array before it is freed, and later plots move down one place, so
    // indexes kept elsewhere may shift.
    for (int i = 0; i < list->plotCount; ++i)
      if (list->plots[i] == plot) {
        for (int k = i; k + 1 < list->plotCount; ++k) list->plots[k] = list->plots[k + 1];
        list->plots[--list->plotCount] = nullptr;
        break;
      }
  }
  PlotDispose(plot);
}

// Deletes from the end, so no entries have to be moved. The pointer and capacity are reset
// together because roomFor relies on them matching; PlotAdd can then fill the list again.
void PlotDisposeListPlots(MoleculeList* list) {
  if (!list) return;
  while (list->plotCount > 0) PlotDelete(list->plots[list->plotCount - 1]);
  std::free(list->plots);
  list->plots = nullptr;
  list->plotCapacity = 0;
  if (list->plotNames.stems) freeFreeLabelList(&list->plotNames);
}

NPlot* PlotFindXAxisByName(MoleculeList* list, const char* name) {
  for (int i = 0; list && i < list->plotCount; ++i)
    if (sameName(list->plots[i]->xAxis->data, name)) return list->plots[i];
  return nullptr;
}

// The out parameter may be null. When given it is always written, with null if no curve matches.
NPlot* PlotFindCurveByName(MoleculeList* list, const char* name, PlotCurve** curve) {
  for (int i = 0; list && i < list->plotCount; ++i)
    for (int k = 0; k < list->plots[i]->curveCount; ++k)
      if (sameName(list->plots[i]->curves[k]->axis->data, name)) {
        if (curve) *curve = list->plots[i]->curves[k];
        return list->plots[i];
      }
  if (curve) *curve = nullptr;
  return nullptr;
}

// The two names match in either order: x against the first and a curve against the second, or the
// reverse. Without a second name the x axis alone decides.
NPlot* Find2DPlotByAxesName(MoleculeList* list, const char* name, const char* name2) {
  if (!name2) return PlotFindXAxisByName(list, name);
  auto hasCurve = [](const NPlot* p, const char* n) {
    for (int k = 0; k < p->curveCount; ++k)
      if (sameName(p->curves[k]->axis->data, n)) return true;
    return false;
  };
  for (int i = 0; list && i < list->plotCount; ++i) {
    NPlot* p = list->plots[i];
    if ((sameName(p->xAxis->data, name) && hasCurve(p, name2)) || (sameName(p->xAxis->data, name2) && hasCurve(p, name))) return p;
  }
  return nullptr;
}

// Each end falls back by itself: with userFrom at 500 and userTo missing, the axis runs from 500
// to autoTo.
double GetPlotAxisFrom(const PlotAxis* a) { return PlotValueMissing(a->userFrom) ? a->autoFrom : a->userFrom; }
double GetPlotAxisTo(const PlotAxis* a) { return PlotValueMissing(a->userTo) ? a->autoTo : a->userTo; }

// Marks every plot in the list, but asks for a redraw through the first molecule's view alone. If
// that molecule has no view or glx, the plots stay marked and no redraw is requested.
void PlotSetDirtyForList(MoleculeList* list) {
  if (!list) return;
  for (int i = 0; i < list->plotCount; ++i) list->plots[i]->dirty = 1;
  if (list->moleculeCount > 0 && list->molecules[0])
    if (auto* view = static_cast<MoleculeViewRecord*>(list->molecules[0]->view); view && view->glx) servicesOf(view->glx).views->invalidate(view->glx);
}

// Sets the dirty flag and nothing more; unlike PlotSetDirtyForList it requests no redraw, so that
// is left to the caller.
void PlotSetFreqPlotsDirtyForList(MoleculeList* list) {
  for (int i = 0; list && i < list->plotCount; ++i)
    if (std::strcmp(PlotVectorName(&list->plots[i]->xAxis->data), "FREQ_VAL") == 0) list->plots[i]->dirty = 1;
}

// Multiplies the present scale, so repeated calls add up: 0.5 twice gives a quarter of the size.
void PlotScale(NPlot* plot, double s) {
  double m[16];
  identity(m);
  m[0] = m[5] = m[10] = s;
  aboutOrigin(plot, m);
}

void PlotDeltaRotate(NPlot* plot, const double rotation[16]) { aboutOrigin(plot, rotation); }

// The shift is applied after the placement, so dx and dy are not affected by the plot's own scale
// or rotation.
void PlotDeltaTranslate(NPlot* plot, double dx, double dy) {
  double t[16];
  identity(t);
  t[12] = dx;
  t[13] = dy;
  multiply(t, plot->placement, plot->placement);
}

// A newly made plot goes from scale 5 to 2.5 and its origin moves to x = 3.6. The call is
// relative, so a second one shrinks and shifts the plot again.
void PlotPlaceBesideMolecule(NPlot* plot) {
  if (!plot) return;
  PlotScale(plot, 0.5);
  PlotDeltaTranslate(plot, 3.6, 0.0);
}

// Returns the box around the four transformed corners, since rotation can make any corner the
// outermost. A new plot without curves has half sizes 1.25 and 1, so at scale 5 it spans -6.25 to
// 6.25 and -5 to 5. The result is false for a box without width or height, such as a frame seen
// exactly edge on.
bool PlotFrameInView(const NPlot* plot, double* left, double* right, double* bottom, double* top) {
  if (!plot || !plot->xAxis) return false;
  const PlotAxis* first = plot->curveCount > 0 && plot->curves[0]->axis ? plot->curves[0]->axis : nullptr;
  const double hx = plot->xAxis->length / 2, hy = (first ? first->length : 2.0) / 2;
  const double* m = plot->placement;
  bool any = false;
  for (const double x : {-hx, hx})
    for (const double y : {-hy, hy}) {
      const double X = m[0] * x + m[4] * y + m[12], Y = m[1] * x + m[5] * y + m[13];
      if (!any) *left = *right = X, *bottom = *top = Y;
      *left = std::min(*left, X), *right = std::max(*right, X);
      *bottom = std::min(*bottom, Y), *top = std::max(*top, Y);
      any = true;
    }
  return std::isfinite(*left) && std::isfinite(*right) && *right > *left && *top > *bottom;
}

}  // namespace qv::plot

namespace qv::plot {

namespace {

// Walks every plot of every list and copies the colour one way or the other, for the x axis and
// each curve's axis. Lists with plots are then marked dirty in both directions.
void eachPlotColour(bool store) {
  MolEntityPools* pools = GetMainMEPPtr();
  for (int l = 0; pools && l < pools->listCount; ++l) {
    MoleculeList* list = pools->lists[l];
    if (!list || list->plotCount == 0) continue;
    for (int i = 0; i < list->plotCount; ++i) {
      NPlot* p = list->plots[i];
      auto pair = [store](PlotAxis* a) {
        if (!a) return;
        if (store) a->defaultColor = a->color;
        else a->color = a->defaultColor;
      };
      pair(p->xAxis);
      for (int k = 0; k < p->curveCount; ++k) pair(p->curves[k]->axis);
    }
    PlotSetDirtyForList(list);
  }
}

}  // namespace

// Makes the present colours the ones revertPlotColors returns to. Without an earlier store,
// reverting gives an axis the colour it received from PlotAxisInit.
void storePlotColors() { eachPlotColour(true); }
void revertPlotColors() { eachPlotColour(false); }

}  // namespace qv::plot
