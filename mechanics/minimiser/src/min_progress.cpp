// Cycle table, test report, published state and the geometry-change monitor.
#include "qv/minimiser/min_progress.h"

#include "qv/common/clocks.h"
#include "qv/common/messages.h"
#include "qv/mm/energy_report.h"
#include "qv/minimiser/min_variables.h"
#include "qv/minimiser/pair_list_ops.h"
#include "qv/mm/mm_molecule.h"
#include "qv/text/text_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

using qv::common::cpuTime;
using qv::common::jobPrintf;
using qv::mm::MmCalcData;
using qv::mm::energyUnitName;
using qv::mm::getUnitCnv;
using qv::text::dble2eng_t;

namespace qv::minimiser {

namespace {

// Prints the minimiser's cycle table and its closing test report, and measures how far the
// internal geometry moved between two calls. The outer loop calls internalGeometryChange once for
// the starting point and once per cycle, then passes the results to printMinimiserStep with the
// energies and gradients; reportConvergenceTests comes at the end of a run. The monitor keeps its
// last record in the calculation data, so its calls must follow the accepted points in order. The
// value below is kept per thread and holds the CPU time at which a cycle line was finished, from
// which the next line's time column is counted.
thread_local double lastCycleCpu = 0;

const char* num(char* buf, int decimals, double v) { return dble2eng_t(buf, decimals, v); }

// Takes a fraction and prints it as a percentage in a narrow column, changing format with size:
// 0.5 gives 50.0, while 12.5 is 1250 percent and prints as 1e+3. Zero, negative and tiny values
// all end in the last branch, so the logarithm is not taken of them.
void percentColumn(double value) {
  const double p = 100 * value;
  if (p >= 999) {
    const int k = static_cast<int>(std::log10(p));
    jobPrintf(" %1.0fe+%d ", p / std::pow(10.0, k), k);
  } else if (p >= 100) {
    jobPrintf(" %3.0f  ", p);
  } else if (p >= 1) {
    jobPrintf(" %4.1f ", p);
  } else if (p >= 1e-30) {
    // The cast truncates towards zero, so for values below one the exponent comes out one too
    // high; the factor 10 and k - 1 make up for it. For p = 0.05 the logarithm is -1.3, k is -1,
    // and 10 * 0.05 / 0.1 prints as 5e-2.
    const int k = static_cast<int>(std::log10(p));
    jobPrintf(" %1.0fe%d ", 10 * p / std::pow(10.0, k), k - 1);
  } else {
    jobPrintf("  0.0 ");
  }
}

}  // namespace

// Mode 1 prints the header and a short line for the starting point, mode 3 the header alone, mode
// 0 a cycle and mode 2 the closing summary. The level decides which columns appear, so a column
// added to the header needs its counterpart in the value branches for the same level.
void printMinimiserStep(const MinStepLine& s) {
  const std::int32_t L = s.level;
  if (L <= 0) return;
  const double t = cpuTime();
  double fE = 1, fG = 1, fL = 1;
  getUnitCnv(s.units, &fE, &fG, &fL);
  const char* F1 = "%-5s %-12s%-10s%-10s%-10s";
  const char* F2 = " %-6s%-10s%-5s%-3s ";
  const char* F3 = "   %s\n";
  // Every number within one print call needs its own buffer, because all arguments are formatted
  // before any is printed. A buffer may be used again in the next call, as b1 and b2 are at the
  // highest level.
  char b1[64], b2[64], b3[64], b4[64], b5[64], b6[64], b7[64], b8[64];
  if (s.mode == 1 || s.mode == 3) {
    // The energy column names its unit (the numbers are in the run's units).
    char energy[32];
    std::snprintf(energy, sizeof energy, "   E %s", energyUnitName(s.units));
    if (L <= 2) {
      jobPrintf(F1, "Cycle", energy, "   Gmax", " maxDist", " MaxTors");
    } else if (L == 3) {
      jobPrintf(F1, "Cycle", energy, "   Gmax", "   <G>  ", " maxDist");
      jobPrintf("%-10s%-10s", "   <dX>", " maxTors");
    } else {
      jobPrintf(F1, "Cycle", energy, "   Gmax", "   <G>  ", " maxDist");
      jobPrintf("%-10s%-10s%-10s%-10s", " <dX>", " maxTors", " maxAng ", " <Ang>");
      jobPrintf("%-10ss", " absX");
    }
    if (L > 1) {
      jobPrintf(F2, "#CG    M", " |R|n", " %P", "Line");
      jobPrintf(F3, "Tests");
    } else {
      jobPrintf(F3, " ");
    }
    if (s.mode == 3) return;
  }
  if (s.mode == 2) {
    jobPrintf(F1, " ====", "==========", "", "", "");
    if (L > 1) {
      jobPrintf(F2, " ====", "==========", "", "");
      jobPrintf(F3, "");
    } else {
      jobPrintf("\n");
    }
    jobPrintf("%4d %s %6.1g", s.cycle, num(b1, 8, s.energy * fE), fG * s.gMax);
    jobPrintf("%10s%10s", "", "");
  } else {
    jobPrintf("%4d %s%s", s.cycle, num(b1, 5, s.energy * fE), num(b2, 2, s.gMax * fG));
    // The starting point has no step or inner solve behind it, so its line ends after energy and
    // gradient.
    if (s.mode == 1) {
      jobPrintf("\n");
      return;
    }
    if (L <= 2) {
      jobPrintf("%s%10.6f", num(b3, 2, s.maxDist * fL), s.maxTors);
    } else if (L == 3) {
      jobPrintf("%s%s%s%s", num(b3, 2, s.gRms * fG), num(b4, 2, s.maxDist * fL), num(b5, 2, s.rmsDist * fL),
                num(b6, 2, s.maxTors));
    } else {
      jobPrintf("%s%s%s%s", num(b3, 2, s.gRms * fG), num(b4, 2, s.maxDist * fL), num(b5, 2, s.rmsDist * fL),
                num(b6, 2, s.maxTors));
      jobPrintf("%s%s%s%s", num(b7, 2, s.maxAngle), num(b8, 2, s.rmsAngle), num(b1, 2, s.extra),
                num(b2, 2, s.absX * fL));
    }
  }
  if (L == 1) {
    jobPrintf("  ");
  } else {
    // All four forms fill ten characters while the counts fit their fields, which keeps the later
    // columns aligned: 12 steps with 5 extra and code 3 give " 12+5    3". The outer loop passes a
    // negative count for the cycle after a pattern rebuild, so the minus sign there is a marker.
    const std::int32_t x = s.cgExtra;
    if (x <= 0) jobPrintf("%5d%2s %2d", s.cgCount, " ", s.mCount);
    else if (x < 10) jobPrintf("%3d+%1d   %2d", s.cgCount, x, s.mCount);
    else if (x < 100) jobPrintf("%3d+%2d  %2d", s.cgCount, x, s.mCount);
    else jobPrintf("%3d+%3d %2d", s.cgCount, x, s.mCount);
    if (s.mode == 0) {
      jobPrintf("%s", num(b1, 2, s.residual));
      percentColumn(s.fraction);
    } else {
      jobPrintf("%10s", "");
    }
    // In the summary this field carries the total number of energy evaluations, hence the wider
    // format, and the line ends here.
    if (s.mode == 2) {
      jobPrintf("%7d\n", s.line);
      return;
    }
    jobPrintf("%2d ", s.line);
    if (s.line2 != 0) jobPrintf("%2d ", s.line2);
    else jobPrintf(" 0 ");
  }
  if (s.mode != 0) {
    jobPrintf("\n");
    lastCycleCpu = t;
    return;
  }
  if (L >= 3) jobPrintf("%c", 'a' + s.letter);
  if (L >= 2) {
    // The marks follow the order in which the outer loop fills tests: energy, step with gradient,
    // gradient, tight gradient, displacement, strong gradient. The digit after them is the
    // convergence score, which the caller caps at 9 so that it stays one character wide; a score
    // of zero prints as a blank.
    for (int k = 0; k < 6; ++k) jobPrintf("%s", s.tests[k] ? "+" : "-");
    if (s.digit) jobPrintf("%1d", s.digit);
    else jobPrintf(" ");
    jobPrintf("  %5.1f", t - lastCycleCpu);
  }
  jobPrintf("\n");
  lastCycleCpu = t;
}

// Prints each of the seven final measures beside its limit. The caller's two arrays, the labels
// and the unit factors are matched by position alone, so a change of order must be made in all of
// them.
void reportConvergenceTests(std::int32_t level, const double values[7], const double thresholds[7],
                            std::uint32_t units) {
  if (level < 2) return;
  double fE = 1, fG = 1, fL = 1;
  getUnitCnv(units, &fE, &fG, &fL);
  static const char* const labels[7] = {
      "Test 1a : %s <? %s ( dE/E < TOLE       )  %s\n", "Test 1b : %s <? %s ( dX/X < TOLE^(1/2) )  %s\n",
      "Test 1c : %s <? %s (|G|/E < TOLE^(1/3) )  %s\n", "Test 2a : %s <? %s ( Gmax < TOLG       )  %s\n",
      "Test 2b : %s <? %s (  |G| < TOLG*0.5   )  %s\n", "Test 3a : %s <? %s (dXmax < TOLB       )  %s\n",
      "Test 3b : %s <? %s ( <dX> < TOLB*0.05  )  %s\n"};
  // The third test is printed without conversion; the others take the energy, length or gradient
  // factor of their quantity.
  const double factor[7] = {fE, fL, 1, fG, fG, fL, fL};
  jobPrintf("\n");
  char b1[64], b2[64];
  // Only the printed numbers are converted. The verdict compares the raw values with a strict
  // less-than, so a value equal to its limit is reported as failed.
  for (int k = 0; k < 7; ++k)
    jobPrintf(labels[k], dble2eng_t(b1, 2, values[k] * factor[k]), dble2eng_t(b2, 2, thresholds[k] * factor[k]),
              values[k] < thresholds[k] ? " PASSED " : "*FAILED*");
}

// Builds a flat record of internal coordinates at x and compares it entry by entry with the record
// of the previous call. The six outputs are written only when there is a previous record of equal
// length; otherwise they keep the caller's values, so the caller must initialise them.
void internalGeometryChange(const double* x, double* distMax, double* distRms, double* angleMax,
                            double* angleRms, double* torsionMax, double* torsionRms, MmCalcData* cd) {
  // The record: stretch lengths, per bend its cosine and end-to-end distance, tracked pair
  // distances, torsion cosines.
  const std::int32_t n = cd->nAtoms;
  auto P = [x](std::int32_t a) { return x + 3 * a; };
  auto dist = [&](std::int32_t a, std::int32_t b) {
    const double dx = P(a)[0] - P(b)[0], dy = P(a)[1] - P(b)[1], dz = P(a)[2] - P(b)[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  // Terms that name an atom outside the molecule are left out of the record and of the counts used
  // for the averages.
  auto valid = [n](std::int32_t a) { return a >= 0 && a < n; };
  std::vector<double> rec;
  std::int32_t nDist = 0, nAng = 0, nTors = 0;
  std::vector<char> kind;  // 'd', 'c' (cosine), 't'
  const std::int32_t nStretch = cd->nStretch + cd->nStretch2;
  for (std::int32_t t = 0; t < nStretch && 2 * static_cast<std::size_t>(t) + 1 < cd->stretchAtoms.size(); ++t) {
    const std::int32_t a = cd->stretchAtoms[2 * t], b = cd->stretchAtoms[2 * t + 1];
    if (!valid(a) || !valid(b)) continue;
    rec.push_back(dist(a, b));
    kind.push_back('d');
    ++nDist;
  }
  // Each bend record has five integers, with the atoms at positions 2 to 4 and the apex in the
  // middle. A bend adds two entries, its cosine and its end-to-end distance, so it counts in both
  // averages; an arm of zero length leaves the cosine at 0 and avoids a division by zero.
  auto bends = [&](const std::vector<std::int32_t>& recs, std::int32_t count) {
    for (std::int32_t t = 0; t < count && 5 * static_cast<std::size_t>(t) + 4 < recs.size(); ++t) {
      const std::int32_t i = recs[5 * t + 2], j = recs[5 * t + 3], k = recs[5 * t + 4];
      if (!valid(i) || !valid(j) || !valid(k)) continue;
      const double rij = dist(i, j), rkj = dist(k, j);
      double c = 0;
      if (rij > 0 && rkj > 0)
        for (int q = 0; q < 3; ++q) c += (P(i)[q] - P(j)[q]) * (P(k)[q] - P(j)[q]) / (rij * rkj);
      rec.push_back(c);
      kind.push_back('c');
      rec.push_back(dist(i, k));
      kind.push_back('d');
      ++nAng;
      ++nDist;
    }
  };
  bends(cd->bendAtoms, cd->nBend);
  bends(cd->harmBendAtoms, cd->nHarmBend);
  bends(cd->cosAngleAtoms, cd->nCosAngle);
  forEachPair(cd->nbLists[1], [&](std::int32_t a, std::int32_t b) {
    if (!valid(a) || !valid(b)) return;
    rec.push_back(dist(a, b));
    kind.push_back('d');
    ++nDist;
  });
  for (std::int32_t t = 0; t < cd->nTorsion && 8 * static_cast<std::size_t>(t) + 3 < cd->torsionAtoms.size(); ++t) {
    const std::int32_t* r = cd->torsionAtoms.data() + 8 * t;
    if (!valid(r[0]) || !valid(r[1]) || !valid(r[2]) || !valid(r[3])) continue;
    double b1[3], b2[3], b3[3];
    for (int q = 0; q < 3; ++q) {
      b1[q] = P(r[0])[q] - P(r[1])[q];
      b2[q] = P(r[1])[q] - P(r[2])[q];
      b3[q] = P(r[3])[q] - P(r[2])[q];
    }
    // m and w are the normals of the planes on either side of the central bond, and the cosine of
    // the angle between them is the torsion's cosine: 1 for cis, -1 for trans.
    const double m[3] = {b1[1] * b2[2] - b1[2] * b2[1], b1[2] * b2[0] - b1[0] * b2[2], b1[0] * b2[1] - b1[1] * b2[0]};
    const double w[3] = {b3[1] * b2[2] - b3[2] * b2[1], b3[2] * b2[0] - b3[0] * b2[2], b3[0] * b2[1] - b3[1] * b2[0]};
    const double mm = m[0] * m[0] + m[1] * m[1] + m[2] * m[2], ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    const double rjk = dist(r[1], r[2]), rij = dist(r[0], r[1]), rkl = dist(r[2], r[3]);
    // Q shrinks to zero as either bend becomes straight, where the normals vanish and their
    // direction means little. The test Q > 0 also keeps the square root in the divisor from being
    // zero.
    const double Q = (rjk > 0 && rij > 0 && rkl > 0) ? mm * ww / (rjk * rjk * rij * rkl) : 0;
    double value = 0;
    if (Q > 0) {
      double mw = m[0] * w[0] + m[1] * w[1] + m[2] * w[2];
      if (Q < 0.01) mw = Q * Q * Q * 1e6;  // nearly linear: damped instead of a noisy cosine
      value = mw / std::sqrt(mm * ww);
    }
    rec.push_back(value);
    kind.push_back('t');
    ++nTors;
  }
  // A negative mark means nothing has been stored yet: the first call only lays down the record to
  // compare with.
  if (cd->geomStoreMark < 0) {
    cd->geomStoreA = rec;
    cd->geomStoreMark = 0;
    cd->geomStoreLen = static_cast<std::int32_t>(rec.size());
    return;
  }
  // The mark names the buffer with the latest record, 0 for A and 1 for B, and the new record goes
  // into the other one. It is stored before the length check, so after a change of the term tables
  // the next call can compare again.
  const bool fromA = cd->geomStoreMark == 0;
  std::vector<double> previous = fromA ? cd->geomStoreA : cd->geomStoreB;
  (fromA ? cd->geomStoreB : cd->geomStoreA) = rec;
  cd->geomStoreMark = fromA ? 1 : 0;
  cd->geomStoreLen = static_cast<std::int32_t>(rec.size());
  if (previous.size() != rec.size()) return;  // the term tables changed
  double dMax = 0, dSum = 0, aMax = 0, aSum = 0, tMax = 0, tSum = 0;
  for (std::size_t k = 0; k < rec.size(); ++k) {
    double c = rec[k] - previous[k];
    c *= c;
    if (kind[k] == 'd') {
      dMax = std::max(dMax, c);
      dSum += c;
    } else if (kind[k] == 'c') {
      // The squared change is capped so that its root stays within what the conversion to degrees
      // accepts: at most 1 for bends, and at most the root of 2 for torsions, where the arcsine's
      // argument is then about 0.41.
      if (c > 1) c = 0.99;
      aMax = std::max(aMax, c);
      aSum += c;
    } else {
      if (c > 2) c = 1.5;
      tMax = std::max(tMax, c);
      tSum += c;
    }
  }
  // Reads a change of cosine as an angle. It is exact for a change that starts at a right angle
  // and an estimate elsewhere: 0.5 gives 30 degrees. Both branches give 90 at a change of 1, so
  // the result has no jump there.
  auto degrees = [](double c) {
    return c < 1 ? std::asin(c) * 57.29577951 : (std::asin(c - 1) + M_PI / 2) * 57.29577951;
  };
  *distMax = nDist ? std::sqrt(dMax) : 0;
  *distRms = nDist ? std::sqrt(dSum / nDist) : 0;
  *angleMax = nAng ? degrees(std::sqrt(aMax)) : 0;
  *angleRms = nAng ? degrees(std::sqrt(aSum / nAng)) : 0;
  *torsionMax = nTors ? degrees(std::sqrt(tMax)) : 0;
  *torsionRms = nTors ? degrees(std::sqrt(tSum / nTors)) : 0;
}

}  // namespace qv::minimiser
