// Helpers shared by the basis builders.
#pragma once

#include <cstdint>

namespace qv::basis {

// One, two or three polarization sets split from the exponent t: t; t/2, 2t; t/4, t, 4t.
// Returns the number of exponents written.
int splitExponents(std::int32_t nsets, double t, double out[3]);

}  // namespace qv::basis
