// Superposition of n molecule centres onto their paired template slots: a fit in the frame of
// the first three pairs, then, for the search types, fits on other reference triples, pruned by
// the inside/outside patterns already reached.
#include "qv/align/align_fit.h"
#include "qv/common/messages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

using qv::common::jobPrintf;

namespace qv::align {

namespace {

std::int32_t alignCallCount = 0;  // feeds the trace line only

struct M4 {
  double a[4][4];
};

M4 identity() {
  M4 m{};
  for (int i = 0; i < 4; ++i) m.a[i][i] = 1;
  return m;
}
M4 operator*(const M4& x, const M4& y) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.a[i][j] += x.a[i][k] * y.a[k][j];
  return r;
}
M4 translate(const double* t, double s) {
  M4 m = identity();
  for (int i = 0; i < 3; ++i) m.a[i][3] = s * t[i];
  return m;
}
M4 axisRotation(int k, double angle) {
  M4 m = identity();
  const double c = std::cos(angle), s = std::sin(angle);
  const int p = (k + 1) % 3, q = (k + 2) % 3;
  m.a[p][p] = c, m.a[p][q] = -s, m.a[q][p] = s, m.a[q][q] = c;
  return m;
}
M4 rotationXYZ(const double* r) { return axisRotation(0, r[0]) * axisRotation(1, r[1]) * axisRotation(2, r[2]); }

void copy3n(double* to, const double* from, std::int32_t n) { std::memcpy(to, from, sizeof(double) * 3 * static_cast<std::size_t>(n)); }

}  // namespace

void printResults(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t n, const unsigned char* status,
                  const AlignFrame* frame) {
  jobPrintf("       ... %2d %2d %2d {", a, b, c);
  for (std::int32_t j = 0; j < n; ++j) jobPrintf("%s", status[j] == 0 ? "x" : " ");
  jobPrintf("}   %13.5f", frame->fval);
  jobPrintf("\n");
}

std::int32_t alignCoordsC(std::int32_t n, std::int32_t type, std::int32_t numRequired, std::int32_t orientTemplate,
                          const double* templXyz, double* molXyz, const double* radius, const double* weight,
                          const std::int32_t* required, double* molWork, double* templWork, unsigned char* status,
                          double* value1, double* value2, double* transform, std::int32_t* numInside,
                          std::int32_t verbosity) {
  const auto start = std::chrono::steady_clock::now();
  ++alignCallCount;
  AlignFrame FA, FB;
  const std::int32_t optPrint = verbosity > 1 ? verbosity - 1 : 0;

  if (orientTemplate) {
    copy3n(templWork, templXyz, n);
    orientMol(templWork, n, 0, 1, 2, &FA);
  }
  copy3n(molWork, molXyz, n);
  orientMol(molXyz, n, 0, 1, 2, &FB);

  AlignProblem problem;
  problem.numPairs = n;
  problem.targetXyz = orientTemplate ? templWork : templXyz;
  problem.movingXyz = molXyz;
  problem.pairStatus = status;
  problem.pairRequired = numRequired > 2 ? required : nullptr;
  problem.objMode = type == 1 ? 1 : 2;
  problem.pairRadius = radius;
  problem.pairWeight = weight;

  doSuperR(&problem, &FB, optPrint);
  if (verbosity > 0) printResults(0, 1, 2, n, status, &FB);

  auto countInside = [&](std::int32_t* requiredInside) {
    std::int32_t in = 0, rin = 0;
    for (std::int32_t j = 0; j < n; ++j) {
      if (status[j] != 0) continue;
      ++in;
      if (numRequired >= 1 && required && required[j] == 1) ++rin;
    }
    if (requiredInside) *requiredInside = rin;
    return in;
  };
  std::int32_t rin = 0;
  std::int32_t in0 = countInside(&rin);
  std::int32_t result = 0;
  if (type == 4 && numRequired > 0 && rin != numRequired) result = -1;

  AlignFrame bestFA = FA, bestFB = FB;
  std::int32_t best[3] = {0, 1, 2};
  std::int32_t numPatterns = 1;
  if (type >= 3 && type <= 5 && n >= 4 && in0 < n && result == 0) {
    std::int32_t O = n, K = n, P = 2 * n + 2;
    if (type == 5) {
      std::int32_t q = 0;
      while (q < n && required && required[q] == 1) ++q;
      if (q >= 3) {
        O = K = q;
        P = q >= 6 ? 18 * q : (3 * q - 3) * q * (q - 2);
      } else {
        O = 3, K = n, P = 18;
      }
    }
    std::vector<unsigned char> store;
    try {
      store.resize(static_cast<std::size_t>(P) * static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      return 3;
    }
    auto row = [&](std::int32_t r) { return store.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(n); };
    std::memcpy(row(0), status, static_cast<std::size_t>(n));
    numPatterns = 1;
    auto storedInside = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
      for (std::int32_t r = 0; r < numPatterns; ++r) {
        const unsigned char* s = row(r);
        if (s[a] == 0 && s[b] == 0 && (c < 0 || s[c] == 0)) return true;
      }
      return false;
    };
    auto isRequired = [&](std::int32_t j) { return required && required[j] == 1; };
    bool done = false;
    for (std::int32_t i = 0; i <= O - 3 && !done; ++i) {
      for (std::int32_t j = i + 1; j <= O - 2 && !done; ++j) {
        if (type == 4 && j > 1 && numRequired == 1 && storedInside(i, j, -1)) continue;
        for (std::int32_t k = j + 1; k <= K - 1 && !done; ++k) {
          if (numPatterns >= P) {
            done = true;
            break;
          }
          if (type == 4 && numRequired > 0 && isRequired(i) + isRequired(j) + isRequired(k) < numRequired) {
            done = true;
            break;
          }
          if (storedInside(i, j, k)) continue;
          std::int32_t a = i, b = j, c = k;
          for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            copy3n(molXyz, molWork, n);
            copy3n(templWork, templXyz, n);
            orientMol(templWork, n, a, b, c, &FA);
            orientMol(molXyz, n, a, b, c, &FB);
            doSuperR(&problem, &FB, optPrint);
            if (verbosity > 0) printResults(a, b, c, n, status, &FB);
            if (FB.fval < bestFB.fval) {
              bestFA = FA, bestFB = FB;
              best[0] = a, best[1] = b, best[2] = c;
            }
            std::int32_t r = 0;
            const std::int32_t in = countInside(&r);
            if (in == n) {
              in0 = n;
              done = true;
              break;
            }
            if (type == 4 && numRequired > 0 && r != numRequired) {
              result = 0;
              done = true;
              break;
            }
            bool known = false;
            for (std::int32_t p = 0; p < numPatterns && !known; ++p)
              known = std::memcmp(row(p), status, static_cast<std::size_t>(n)) == 0;
            if (!known && numPatterns < P) std::memcpy(row(numPatterns++), status, static_cast<std::size_t>(n));
            if (type == 4 || numPatterns >= P) break;
            // Retry with an outside reference point moved to the front.
            if (attempt == 0 && status[j] != 0) {
              a = j, b = i, c = k;
            } else if (attempt <= 1 && status[k] != 0) {
              a = k, b = i, c = j;
              attempt = 1;
            } else {
              break;
            }
          }
        }
      }
    }
    FA = bestFA;
    FB = bestFB;
  }

  // Molecule input -> template input frame, built from the identity by post-multiplication.
  M4 T = identity();
  if (orientTemplate) {
    T = T * translate(FA.tran1, -1) * axisRotation(2, -FA.rot1[2]) * axisRotation(1, -FA.rot1[1]) *
        axisRotation(0, -FA.rot1[0]);
  }
  T = T * translate(FB.tran2, 1) * rotationXYZ(FB.rot2) * rotationXYZ(FB.rot1) * translate(FB.tran1, 1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) transform[4 * c + r] = T.a[r][c];

  if (value1) *value1 = FB.fval;
  if (value2) {
    problem.objMode = type == 1 ? 2 : 1;
    copy3n(molXyz, molWork, n);
    copy3n(templWork, templXyz, n);
    AlignFrame scratchA, scratchB;
    orientMol(templWork, n, best[0], best[1], best[2], &scratchA);
    orientMol(molXyz, n, best[0], best[1], best[2], &scratchB);
    const double x[6] = {FB.rot2[0], FB.rot2[1], FB.rot2[2], FB.tran2[0], FB.tran2[1], FB.tran2[2]};
    double f[2];
    alignObjective(6, x, f, nullptr, nullptr, 0, &problem);
    *value2 = f[0];
  }
  std::int32_t r = 0;
  const std::int32_t inside = countInside(&r);
  if (type == 5 && result == 0 && numRequired > 0 && r < numRequired) result = -1;
  if (numInside) *numInside = inside;
  if (verbosity != 0) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    jobPrintf("       *** %2d-%d : found %2d, best={%9.5f %2d %9.5f} (%2d) time %8.3f  (%5d)\n", n, type, numPatterns,
              FB.fval, in0, value2 ? *value2 : -1.0, result, seconds, alignCallCount);
  }
  return result;
}

}  // namespace qv::align
