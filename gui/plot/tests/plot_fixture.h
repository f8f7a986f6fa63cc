// A bare molecule list that owns plots, freed with them.
#pragma once

#include <cstring>

#include "qv/plot/plots.h"

namespace qvtest {

struct PlotList {
  qv::molecule::MoleculeList list{};
  PlotList() = default;
  PlotList(const PlotList&) = delete;
  PlotList& operator=(const PlotList&) = delete;
  ~PlotList() { qv::plot::PlotDisposeListPlots(&list); }
  qv::molecule::MoleculeList* operator->() { return &list; }
  qv::molecule::MoleculeList* get() { return &list; }
};

inline void name(qv::textbuf::QVStringBuf** buf, const char* text) { qv::textbuf::SetQVString(buf, text); }

// A curve of the given quantity on a new axis of the plot.
inline qv::plot::PlotCurve* addCurve(qv::plot::NPlot* plot, const char* quantity) {
  qv::plot::PlotAxis* axis = qv::plot::PlotAxisNew(&plot->colorHints);
  name(&axis->data.name, quantity);
  return qv::plot::PlotAddCurve(plot, axis);
}

}  // namespace qvtest
