// The erf self-test: the platform's erf passes; substitutes show each failure code.
#include "qv/numeric/testderf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Feeds checkErrorFunction a null pointer and three substitute functions, and compares the code it
// stores with the expected one.
double identity(double x) { return x; }
double notANumber(double) { return std::numeric_limits<double>::quiet_NaN(); }
double flushesTiny(double x) { return std::fabs(x) < 1e-8 ? 0.0 : std::erf(x); }

TEST(TestDerf, CodesNameTheFailedChecks) {
  struct Case { qv::numeric::ErfFunction f; int code; };
  const Case cases[] = {{nullptr, 0}, {identity, 1111}, {notANumber, 1111}, {flushesTiny, 1000}};
  for (const Case& c : cases) {
    // No row expects -7, so a call that stored nothing would fail the comparison.
    int code = -7;
    qv::numeric::checkErrorFunction(nullptr, &code, c.f);
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
