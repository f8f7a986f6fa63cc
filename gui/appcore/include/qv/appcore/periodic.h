// The element table of the application's views (colours, symbol, name, weight, cell of the
// periodic table) and the hit test of the periodic-table menu. GUI-free.
#pragma once

#include <cstdint>

#include "qv/appcore/docinfo.h"

namespace qv::appcore {

struct ElementEntry {
  float fill[3];
  float second[3];
  char symbol[3];
  const char* name;  // the element's English name
  float weight;
  qv::molecule::Rect16 cell;    // the element's 18 x 18 square in table coordinates
  std::int32_t available;
};

inline constexpr int kElementCount = 104;  // 0 is the dummy entry
const ElementEntry* elementLUT();

// The atomic number under a point of the menu's content (x, y from its top-left), 0 for none:
// outside both grids, an empty cell, or an element that is not available.
int periodicMenuHit(double x, double y);
// The menu's optimal size.
inline constexpr int kPeriodicMenuWidth = 380, kPeriodicMenuHeight = 210;

}  // namespace qv::appcore
