/*
 * Supplies the constant data the evaluators share: a table of decaying exponentials, a marker for
 * points without a value, and core radii. The exponential table is a global that holds zeros until
 * initExpTable runs, so it must be filled before a kernel reads it.
 */
#include <cmath>
#include <cstring>

#include "qv/graphics/evaluate/gaussian_points.h"

namespace qv::graphics::evaluate {

float expTable[kExpTableSize];

// Entry i is exp(-i * 0.0001), so entry 100 holds about 0.99005. The last entry is set apart as an
// exact zero.
void initExpTable() {
  for (std::int32_t i = 0; i < kExpTableSize - 1; ++i) expTable[i] = std::exp(static_cast<float>(i) * -0.0001f);
  expTable[kExpTableSize - 1] = 0.0f;
}

// These bits form a quiet NaN in IEEE single precision, so an == test against the marker never
// matches.
float noValueMarker() {
  const std::uint32_t bits = 0x7FF00000u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Squared core radii (bohr^2) by atomic number, from hydrogen.
const float coreRadiusTable[109] = {
    0.0f,  0.0f,  0.006f, 0.006f, 0.01f, 0.02f, 0.02f,  0.02f, 0.02f, 0.02f,  //
    0.02f, 0.02f, 0.15f,  0.25f,  0.32f, 0.32f, 0.35f,  0.35f, 0.1f,  0.1f,   //
    0.1f,  0.1f,  0.09f,  0.08f,  0.07f, 0.06f, 0.05f,  0.05f, 0.05f, 0.05f,  //
    1.3f,  1.3f,  1.4f,   1.4f,   1.432f, 1.5f, 1.18f,  0.98f, 0.65f, 0.5f,   //
    0.48f, 0.48f, 0.39f,  0.49f,  0.4f,  0.4f,  0.4f,   0.4f,  2.48f, 2.44f,  //
    2.44f, 2.4f,  2.4f,   2.4f,   1.0f,  1.0f,  1.0f,   0.9f,  0.9f,  0.9f,   //
    0.9f,  0.9f,  0.9f,   0.9f,   0.9f,  0.9f,  0.8f,   0.8f,  0.8f,  0.8f,   //
    0.8f,  0.8f,  0.7f,   0.7f,   0.63f, 0.63f, 0.63f,  0.6f,  0.5f,  0.7f,   //
    2.7f,  2.7f,  2.7f,   2.7f,   2.7f,  2.6f,  1.1f,   1.1f,  1.1f,  0.9f,   //
    0.9f,  0.9f,  0.9f,   0.9f,   0.9f,  0.9f,  0.9f,   0.9f,  0.9f,  0.9f,   //
    0.9f,  0.9f,  0.9f,   0.9f,   0.9f,  0.9f,  0.9f,   0.9f,  0.9f};

}  // namespace qv::graphics::evaluate
