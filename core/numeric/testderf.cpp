#include "qv/numeric/testderf.h"

#include <cmath>

namespace qv::numeric {
namespace {

double platformErf(double x) { return std::erf(x); }

struct Check {
  double x;
  double sign;  // the fourth check looks at -erf(-x)
  double low, high;
  int weight;
};

// Narrow intervals around the correctly rounded values.
constexpr Check kChecks[] = {
    {0.00368, 1.0, 0.00415241659033, 0.00415241659035, 1},
    {0.999, 1.0, 0.8422852702063, 0.8422852702065, 10},
    {1.5, 1.0, 0.966105146474, 0.966105146476, 100},
    {-1.0e-10, -1.0, 1.128379166e-10, 1.128379168e-10, 1000},
};

}  // namespace

void checkErrorFunction(const int* /*ignored*/, int* code, ErfFunction erfFunction) {
  if (erfFunction == nullptr) erfFunction = platformErf;
  int sum = 0;
  for (const Check& c : kChecks) {
    const double v = c.sign * erfFunction(c.x);
    if (!(v >= c.low && v <= c.high)) sum += c.weight;  // NaN fails too
  }
  *code = sum;
}

}  // namespace qv::numeric
