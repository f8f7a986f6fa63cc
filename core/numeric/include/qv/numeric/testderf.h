// Self-test of the platform's error function (diagnostic keyword XXXTESTDERF).
#pragma once

namespace qv::numeric {

using ErfFunction = double (*)(double);

// Sets code to the sum of the weights of the failed checks: 1 erf(0.00368), 10 erf(0.999),
// 100 erf(1.5), 1000 -erf(-1e-10); 0 when all pass. The first argument is not read. A
// substitute erf may be passed in (tests); by default the platform's erf is checked.
void checkErrorFunction(const int* ignored, int* code, ErfFunction erfFunction = nullptr);

}  // namespace qv::numeric
