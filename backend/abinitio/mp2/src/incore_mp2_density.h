// The energy-and-density mode of mp2drv.
#pragma once

#include <cstdint>

#include "qv/mp2/incore_mp2.h"

namespace qv::mp2 {

// Words the mode needs: its stated requirement 2N + o(N + o + 3), or the end of what its layout
// writes when that lies further.
std::int64_t densityModeWords(const IncoreMp2Input& in);
// E2, and the packed atomic-orbital corrections: first (closed shell: both spins; open shell:
// alpha) and second (open shell: beta).
double densityMode(const IncoreMp2Input& in, double* work, double* first, double* second);
// The orbital-basis correction P (upper triangle used) as the packed lower triangle over the
// basis, U P U^T; W and S are n x n scratch, P is overwritten.
void mp2dao(std::int32_t n, const double* U, double* P, double* W, double* S, std::int64_t o, double* out);

}  // namespace qv::mp2
