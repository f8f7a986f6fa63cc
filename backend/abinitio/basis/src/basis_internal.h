// Helpers shared by the basis builders.
#pragma once

#include <cstdint>
#include <string>

namespace qv::basis {

// One, two or three polarization sets split from the exponent t: t; t/2, 2t; t/4, t, 4t.
// Returns the number of exponents written.
int splitExponents(std::int32_t nsets, double t, double out[3]);

}  // namespace qv::basis

namespace qv::basis {

// Why the family (0 STO-3G, 1 3-21G, 2 6-31G, 3 6-311G) has no basis for the element; "" when it
// has one. The builders stop on the same elements.
std::string familyElementProblem(int family, std::int32_t z);

}  // namespace qv::basis
