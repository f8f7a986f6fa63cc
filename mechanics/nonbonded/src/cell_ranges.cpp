#include "qv/nonbonded/cell_ranges.h"

#include "qv/common/messages.h"

#include <algorithm>
#include <cmath>

namespace qv::inline nonbonded {

std::int32_t addCells(std::int32_t x, std::int32_t y, std::int32_t z, std::vector<CellOffset>* list) {
  const std::size_t before = list->size();
  list->push_back({x, y, z});
  if (z > 0) {
    if (x != 0) list->push_back({-x, y, z});
    if (y != 0) list->push_back({x, -y, z});
    if (x != 0 && y != 0) list->push_back({-x, -y, z});
  } else if (x > 0 && y > 0) {
    list->push_back({-x, y, 0});
  }
  return static_cast<std::int32_t>(list->size() - before);
}

std::int32_t genNearRange(double a, double b, double c, double d, std::vector<CellOffset>* nearList,
                          std::vector<CellOffset>* midList, std::vector<CellOffset>* farList, std::int32_t printLevel) {
  if (nearList) nearList->clear();
  if (midList) midList->clear();
  if (farList) farList->clear();
  // Without a cut-off the mid limit decides the reach, so it sets the extent of the scan too.
  const std::int32_t n = static_cast<std::int32_t>(1.73 * (d > 0 ? d : c) / a) + 3;
  if (printLevel >= 2) OV_printf("\n  Near/Mid/Far grid summary\n [ %f %f %f ]\n", b, c, d);
  if (printLevel >= 3) OV_printf("cell: [%c,%c,%c] %8s ... %8s ... %8s \n", 'x', 'y', 'z', "min   ", "center ", "max   ");
  std::int32_t scanned = 0;
  double wMax = 0, wMin = 2e23;
  for (std::int32_t z = 0; z < n; ++z) {
    if (printLevel == 2) OV_printf("\n\n--- z = %d ---", z);
    for (std::int32_t y = 0; y < n; ++y) {
      if (printLevel == 2) OV_printf("\n  %2d : ", y);
      for (std::int32_t x = 0; x < n; ++x) {
        auto gap = [](std::int32_t k) { return static_cast<double>(std::max(k - 1, 0)); };
        const double U = a * std::sqrt(gap(x) * gap(x) + gap(y) * gap(y) + gap(z) * gap(z));
        const double D = a * std::sqrt(static_cast<double>(x * x + y * y + z * z));
        const double W = a * std::sqrt(static_cast<double>((x + 1) * (x + 1) + (y + 1) * (y + 1) + (z + 1) * (z + 1)));
        if (!(d > 0 ? U < d : U < c)) continue;
        if (x <= 1 && y <= 1 && z <= 1) {
          if (printLevel == 2) OV_printf("_");
          continue;
        }
        ++scanned;
        if (midList) {
          char cls;
          std::vector<CellOffset>* target;
          if (d <= 0) cls = 'b', target = midList;
          else if (U > c) cls = 'c', target = farList;
          else if (b > 0 && U <= b) cls = 'a', target = nearList;
          else cls = 'b', target = midList;
          if (printLevel == 2) OV_printf("%c", cls);
          if (printLevel >= 3)
            OV_printf("cell: [%d,%d,%d] %8.5f ... %8.5f ... %8.5f %c\n", x, y, z, U, D, W, d <= 0 ? '*' : cls);
          if (target) addCells(x, y, z, target);
        }
        if (W > d) {
          wMax = std::max(wMax, W);
          wMin = std::min(wMin, W);
        }
      }
    }
  }
  if (printLevel >= 1)
    OV_printf(" Grid Stats\n R1 = %5.2f : %3d (%2d %2d) [%7.4f %7.4f]\n", d, scanned,
              midList ? static_cast<int>(midList->size()) : 0, farList ? static_cast<int>(farList->size()) : 0, wMin,
              wMax);
  return scanned;
}

}  // namespace qv::inline nonbonded
