// The numbers of a plotted quantity: list positions, a spreadsheet column or a property array.
#include <strings.h>

#include <cmath>
#include <cstring>

#include "qv/documents/properties.h"
#include "qv/plot/plots.h"

using qv::documents::molProps;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;

namespace qv::plot {

namespace {
PlotColumnValues gColumns = nullptr;

// Copies only if the vector really got the requested size, so a failed or empty allocation is
// never written to.
void fill(PlotVector* v, const std::vector<double>& values) {
  PlotVectorDataNew(v, static_cast<int>(values.size()));
  if (v->count == static_cast<int>(values.size()) && v->count > 0) std::memcpy(v->values, values.data(), values.size() * sizeof(double));
}
}  // namespace

void SetPlotColumnValues(PlotColumnValues source) { gColumns = source; }

// Sources are tried in order: positions for an unnamed or "Molecule" quantity, then the column
// source if one is set and knows the name, then a property of the current molecule. If none fits,
// the vector stays disposed.
void PlotVectorLoadData(PlotVector* v, MoleculeList* list) {
  PlotVectorDataDispose(v);
  if (!list) return;
  const char* name = PlotVectorName(v);
  const int n = list->moleculeCount;
  if (!*name || ::strcasecmp(name, "Molecule") == 0) {
    std::vector<double> positions(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) positions[static_cast<size_t>(i)] = i;
    fill(v, positions);
    return;
  }
  std::vector<double> column;
  if (gColumns && gColumns(list, name, column)) {
    // One value per molecule: a short column is padded with missing values and a long one is cut.
    column.resize(static_cast<size_t>(n), PlotNoValue());
    fill(v, column);
    return;
  }
  const int at = list->currentIndex;
  MoleculeRecord* m = at >= 0 && at < n ? list->molecules[at] : nullptr;
  if (!m) return;
  int rows = 0, columns = 0, kind = 0;
  propGetAttrs(*molProps(m), name, &rows, &columns, &kind);
  const double* values = kind == 3 ? propGetValueArray(*molProps(m), name) : nullptr;
  if (!values || rows <= 0 || columns <= 0) return;
  // The array is taken flat, so 3 rows of 2 columns give 6 points.
  fill(v, std::vector<double>(values, values + static_cast<size_t>(rows) * static_cast<size_t>(columns)));
  // Beyond the array every index reads as missing.
  v->defaultValue = PlotNoValue();
}

void PlotVectorFilterLoadData(PlotVector* v, MoleculeList* list) {
  PlotVectorDataDispose(v);
  if (!*PlotVectorName(v)) return;
  PlotVectorLoadData(v, list);
  // A missing filter value lets its row through, since only 0 hides one.
  for (int i = 0; i < v->count; ++i)
    if (PlotValueMissing(v->values[i])) v->values[i] = 1.0;
}

void PlotVectorErrorLoadData(PlotVector* v, MoleculeList* list) {
  PlotVectorDataDispose(v);
  if (!*PlotVectorName(v)) return;
  PlotVectorLoadData(v, list);
  double smallest = 0;
  for (int i = 0; i < v->count; ++i) {
    double& x = v->values[i];
    x = PlotValueMissing(x) ? 0 : std::fabs(x);
    if (x != 0 && (smallest == 0 || x < smallest)) smallest = x;
  }
  // Zero or missing errors take the smallest real one: -0.2, missing, 0.5 becomes 0.2, 0.2, 0.5.
  // With no real error, all become 1.
  for (int i = 0; i < v->count; ++i)
    if (smallest == 0) v->values[i] = 1.0;
    else if (v->values[i] == 0) v->values[i] = smallest;
  if (smallest != 0) v->defaultValue = smallest;
}

}  // namespace qv::plot
