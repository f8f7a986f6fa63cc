// Force-field stand-in for tests: E = 1/2 x'Ax + b'x + c over the Cartesian coordinates, with
// an optional error added to the reported gradient.
#pragma once

#include "qv/mm/mm_services.h"

#include <vector>

namespace mmtest {

struct QuadraticServices : qv::mm::MmForceFieldServices {
  int n = 0;
  std::vector<double> A, b;
  double c = 0;
  double gradientError = 0;  // added to component 0 of every reported gradient
  int evaluations = 0;

  std::int32_t fillFF(qv::mm::MmMolecule*, qv::mm::MmCalcData*, std::int32_t* extended) override {
    *extended = 0;
    return 0;
  }
  std::int32_t energyAndGradient(std::int32_t nVar, const double* x, double* comps, double* g, std::int32_t,
                                 qv::mm::MmCalcData*) override {
    ++evaluations;
    double e = c;
    for (int i = 0; i < nVar; ++i) {
      double ax = 0;
      for (int j = 0; j < nVar; ++j) ax += A[i * nVar + j] * x[j];
      e += 0.5 * x[i] * ax + b[i] * x[i];
      if (g) g[i] = ax + b[i] + (i == 0 ? gradientError : 0.0);
    }
    comps[0] = e;
    return 0;
  }
  std::int32_t minimiseTruncatedNewton(std::int32_t, double*, std::int32_t, qv::mm::MmCalcData*) override {
    return 0;
  }
};

}  // namespace mmtest
