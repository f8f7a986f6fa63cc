// Generic pair defaults: bond lengths by periodic row and bond order, van der Waals radii.
#include "qv/mm/x_defaults.h"

#include <cmath>
#include <cstdio>

namespace qv::mm {

// Running total in bytes of the sizes passed to addAllocR. Nothing here lowers it, and
// fprintMallocRSize turns it into text.
std::int64_t gMechanicsBytesAllocated = 0;

namespace {

// Row-pair bond lengths (Angstrom) of the generic force field.
constexpr double kRowLength[6][6] = {
    {0.75, 1.0, 1.4, 1.6, 1.7, 1.8}, {1.0, 1.5, 1.8, 2.1, 2.1, 2.2}, {1.4, 1.8, 2.0, 2.3, 2.4, 2.5},
    {1.6, 2.1, 2.3, 2.5, 2.6, 2.7}, {1.7, 2.1, 2.4, 2.6, 2.6, 2.7}, {1.8, 2.2, 2.5, 2.7, 2.7, 2.8}};
// Both factor arrays are indexed by bond order 0 to 5. Order 0 is in range, so clampOrder keeps it
// and genericStretch returns zero length and zero force.
constexpr double kLengthFactor[6] = {0, 1.0, 0.87, 0.78, 0.73, 0.91};
constexpr double kForceFactor[6] = {0, 1.0, 2.0, 2.2, 2.25, 2.25};
constexpr double kBaseForce = 640.0;
constexpr std::int32_t kSpecialClass = 7;

// Generic van der Waals radii (Angstrom) by element number, 0 the dummy atom.
constexpr double kVdwRadius[113] = {
    0.01, 1.2,  1.4,  1.82, 1.78, 1.74, 1.7,  1.55, 1.52, 1.47,  // 0-9
    1.54, 2.27, 2.22, 2.16, 2.1,  1.8,  1.8,  1.75, 1.88, 2.75,  // 10-19
    2.57, 2.56, 2.54, 2.52, 2.5,  2.48, 2.46, 2.44, 2.42, 2.41,  // 20-29
    2.4,  2.4,  2.1,  1.85, 1.9,  1.85, 2.02, 3.1,  2.8,  2.77,  // 30-39
    2.74, 2.71, 2.68, 2.65, 2.62, 2.59, 2.56, 2.53, 2.51, 2.5,   // 40-49
    2.2,  2.1,  2.06, 1.98, 2.16, 3.45, 3.03, 2.98, 2.98, 2.98,  // 50-59
    2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98,  // 60-71
    2.94, 2.9,  2.86, 2.82, 2.78, 2.74, 2.7,  2.65,              // 72-79
    2.62, 2.6,  2.3,  2.35, 2.22, 2.11, 2.3,  3.45, 3.03, 2.98,  // 80-89
    2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98,  // 90-103
    2.94, 2.9,  2.86, 2.82, 2.78, 2.74, 2.7,  2.65, 2.62};       // 104-112

// Gives the 0-based index into kRowLength. Each bound is the last element of its period: 10 gives
// 1, 11 gives 2.
int periodicRow(int z) {
  if (z <= 2) return 0;
  if (z <= 10) return 1;
  if (z <= 18) return 2;
  if (z <= 36) return 3;
  if (z <= 54) return 4;
  return 5;
}

// Orders and elements outside the tables fall back to a single bond and the last row; no data
// file of ours passes them, but a hand-made deck may.
int clampOrder(std::int32_t order) { return (order >= 0 && order <= 5) ? order : 1; }
// The result is a 1-based table index, so the dummy atom 0 is treated as hydrogen here, while
// radius() has an entry of its own for it.
int clampElement(std::int32_t z) { return z < 1 ? 1 : (z > kXTableSide ? kXTableSide : z); }
double radius(std::int32_t z) { return (z >= 0 && z <= 112) ? kVdwRadius[z] : kVdwRadius[112]; }

}  // namespace

// Element i varies fastest, and genericStretch must index the same way. The caller provides
// kXTableSide squared doubles.
void initGenericStretchTable(double* table) {
  for (int j = 1; j <= kXTableSide; ++j)
    for (int i = 1; i <= kXTableSide; ++i)
      table[(i - 1) + kXTableSide * (j - 1)] = kRowLength[periodicRow(i)][periodicRow(j)];
}

// Atom numbers are 1-based. An ordinary pair scales the table length by bond order: a C=C bond
// gives 1.5 * 0.87 = 1.305 Angstrom and a force constant of 640 * 2 = 1280.
void genericStretch(const std::int32_t* atomI, const std::int32_t* atomJ, const std::int32_t* elements,
                    const std::int32_t* classI, const std::int32_t* classJ, const std::int32_t* order,
                    const double* coords, double* r0Out, double* kOut, const double* table) {
  const std::int32_t i = *atomI - 1, j = *atomJ - 1;
  if (*classI == kSpecialClass || *classJ == kSpecialClass) {
    // A pair with the special class takes its present distance as the rest length, so the stretch
    // term starts without strain. Elements and table are not read on this path.
    const double dx = coords[3 * i] - coords[3 * j], dy = coords[3 * i + 1] - coords[3 * j + 1],
                 dz = coords[3 * i + 2] - coords[3 * j + 2];
    *r0Out = std::sqrt(dx * dx + dy * dy + dz * dz);
    *kOut = *order < 0 ? 128.0 : kBaseForce;
    return;
  }
  const int zi = clampElement(elements[i]), zj = clampElement(elements[j]);
  const int o = clampOrder(*order);
  *r0Out = table[(zi - 1) + kXTableSide * (zj - 1)] * kLengthFactor[o];
  *kOut = kBaseForce * kForceFactor[o];
}

// The distance is the sum of the two radii, for C and O 1.7 + 1.52 = 3.22 Angstrom, with one depth
// for all ordinary pairs.
void genericVdw(const std::int32_t* elementI, const std::int32_t* elementJ, const std::int32_t* classI,
                const std::int32_t* classJ, double* distanceOut, double* depthOut) {
  // Zero depth switches the interaction off for the special class, whatever the distance.
  if (*classI == kSpecialClass || *classJ == kSpecialClass) {
    *distanceOut = 10.0;
    *depthOut = 0.0;
    return;
  }
  *distanceOut = radius(*elementI) + radius(*elementJ);
  *depthOut = 0.12;
}

// Returns its argument unchanged, so the call can wrap the size inside an allocation expression.
std::size_t addAllocR(std::size_t size) {
  gMechanicsBytesAllocated += static_cast<std::int64_t>(size);
  return size;
}

// The caller's buffer must hold the text and its terminator; "1023 bytes" takes 11 characters.
void fprintMallocRSize(char* buffer) {
  const double kb = 1024.0;
  if (gMechanicsBytesAllocated < 1024) {
    std::sprintf(buffer, "%3d bytes", static_cast<int>(gMechanicsBytesAllocated));
    return;
  }
  // Units step by 1024, the largest tested first: 1536 bytes print as "  1.50 Kb".
  const double c = static_cast<double>(gMechanicsBytesAllocated);
  if (c >= kb * kb * kb)
    std::sprintf(buffer, "%6.2f %-2s", c / (kb * kb * kb), "Gb");
  else if (c >= kb * kb)
    std::sprintf(buffer, "%6.2f %-2s", c / (kb * kb), "Mb");
  else
    std::sprintf(buffer, "%6.2f %-2s", c / kb, "Kb");
}

}  // namespace qv::mm
