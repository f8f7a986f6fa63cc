// Progress of a minimisation: the cycle table and the convergence-test report, the published
// state an interactive caller polls, and the geometry-change monitor.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::minimiser {

// One line of the cycle table (the values the minimiser hands over; the printer converts units).
struct MinStepLine {
  std::int32_t mode = 0;  // 0 cycle line, 1 heading and first line, 2 separator and last line, 3 heading
  std::int32_t level = 0;
  std::int32_t cycle = 0;
  double energy = 0, gMax = 0, gRms = 0, absX = 0;
  double maxDist = 0, rmsDist = 0, rmsAngle = 0, extra = 0, maxTors = 0, maxAngle = 0;
  std::int32_t cgCount = 0, cgExtra = 0, mCount = 0;
  double residual = 0, fraction = 0;
  std::int32_t line = 0, line2 = 0;
  std::int32_t tests[6] = {};
  std::int32_t digit = 0, letter = 0;
  std::uint32_t units = 0;
};
void printMinimiserStep(const MinStepLine& s);
// The seven convergence tests: (value, threshold) pairs 1a, 1b, 1c, 2a, 2b, 3a, 3b.
void reportConvergenceTests(std::int32_t level, const double values[7], const double thresholds[7],
                            std::uint32_t units);

// Copies coordinates, energy, the largest atom gradient and the step into the molecule's
// published state under its lock.
void update_shared_(const double* x, double energy, double gMax, std::int32_t step, mm::MmCalcData* cd);

// Change of the internal geometry since the previous call: distances (A), angles and torsions
// (degrees); the first call only records (the six results keep what they held).
void internalGeometryChange(const double* x, double* distMax, double* distRms, double* angleMax,
                            double* angleRms, double* torsionMax, double* torsionRms, mm::MmCalcData* cd);

}  // namespace qv::minimiser
