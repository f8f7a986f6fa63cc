// Numeric routines of the driver.
#include "qv/property/driver_numerics.h"

#include <algorithm>
#include <cmath>

#include "qv/common/messages.h"
#include "qv/property/matrix_helpers.h"

using qv::common::jobPrintf;

namespace qv::property {

// Independent numeric helpers for the driver: the spin expectation value of an unrestricted wave
// function, scratch sizes for overlap work, a table of orbital coefficients and a sampled
// molecular surface. They share no state and can be called in any order. Matrices are stored by
// columns, and the spin routine first expands its packed overlap to a square.
double spinsquare(std::int32_t na, std::int32_t nb, std::int32_t n, const double* A, const double* B, const double* P) {
  const double sz = (na - nb) * 0.5;
  const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<double> S(nn), W(nn, 0.0), Q(nn);
  packedToSquare(n, P, S.data());
  for (std::int64_t i = 0; i < n; ++i)  // W = S B
    for (std::int64_t k = 0; k < n; ++k) {
      const double b = B[k + n * i];
      // The inner loop runs down columns of S and W, so memory is read contiguously; W must start
      // at zero because it accumulates.
      for (std::int64_t r = 0; r < n; ++r) W[static_cast<std::size_t>(r + n * i)] += S[static_cast<std::size_t>(r + n * k)] * b;
    }
  squareTransposeProduct(n, Q.data(), A, W.data());  // Q = A^T S B
  double sum = 0.0;
  // Only occupied pairs count, the leading na by nb block of Q, although the whole square was
  // formed.
  for (std::int64_t i = 0; i < nb; ++i)
    for (std::int64_t j = 0; j < na; ++j) sum += Q[static_cast<std::size_t>(j + n * i)] * Q[static_cast<std::size_t>(j + n * i)];
  // Two alpha electrons and no beta give 1*2 + 0 - 0 = 2, a triplet. One of each in the same
  // orbital gives 0 + 1 - 1 = 0.
  return sz * (sz + 1.0) + nb - sum;
}

OverlapScratch ovlscrsize(std::int32_t na, std::int32_t nb, std::int32_t ns, const std::int32_t* shells, std::int32_t ng) {
  OverlapScratch s;
  const std::int64_t w = s.wordsPerInt;
  std::int64_t f = 0, p = 0;
  for (std::int32_t k = 0; k < ns; ++k) {
    // Each shell takes five integers, with its type first and its primitive count second.
    const std::int32_t type = shells[5 * k];
    // Cartesian functions per shell; type 1 counts four, and types above 3 count as 15. Shells of
    // types 0, 1 and 2 give f = 11, hence a triangle of 66 and a square of 121.
    f += type == 0 ? 1 : type == 1 ? 4 : type == 2 ? 6 : type == 3 ? 10 : 15;
    p += shells[5 * k + 1];
  }
  // The casts make the products 64-bit before they are formed.
  const std::int64_t tri = static_cast<std::int64_t>(nb) * (nb + 1) / 2, sq = static_cast<std::int64_t>(nb) * nb;
  s.cartesian = static_cast<std::int32_t>(f);
  s.basisTriangle = static_cast<std::int32_t>(tri);
  s.basisSquare = static_cast<std::int32_t>(sq);
  s.cartTriangle = static_cast<std::int32_t>(f * (f + 1) / 2);
  s.cartSquare = static_cast<std::int32_t>(f * f);
  s.primitives = p;
  // Integer arrays are divided by w, the integers held in one word, to count them in words.
  s.first = (2 * sq + 4 * tri + na + 5 * ns + 1) / w + 4 * ng + p * p;
  s.second = s.first + 2 * tri + (4 * na) / w + 14 * sq + nb * (6 / w + 6);
  s.third = 3 * sq + (2 * na + 2 * ns + ng) / w + tri + 3;
  // second already contains first, so first must not be added again.
  s.size = s.third + s.second + 300;
  return s;
}

void prtcoefmat(std::int32_t columns, std::int32_t rows, const double* m, const std::vector<std::string>& labels) {
  // Five orbitals per block: seven columns print as 1 to 5, then 6 and 7.
  for (std::int32_t first = 0; first < columns; first += 5) {
    const std::int32_t last = std::min(columns, first + 5);
    jobPrintf("\n  MO:             ");
    for (std::int32_t j = first; j < last; ++j) jobPrintf("    %3d    ", j + 1);
    jobPrintf("\n \n");
    for (std::int32_t r = 0; r < rows; ++r) {
      std::string l = static_cast<std::size_t>(r) < labels.size() ? labels[static_cast<std::size_t>(r)] : "";
      // Pads or cuts the label to 12 characters so the columns line up; a missing label becomes
      // blanks.
      l.resize(12, ' ');
      jobPrintf(" %3d %s", r + 1, l.c_str());
      for (std::int32_t j = first; j < last; ++j) jobPrintf(" %10.5f", m[r + static_cast<std::int64_t>(rows) * j]);
      jobPrintf("\n");
    }
  }
}

// Places points on circles of latitude around each atom and scales the sphere's area by the
// fraction of points outside all other atoms' spheres. radii is indexed by types[i] - 1, so types
// start at 1.
std::vector<double> atomsurfarea(std::int32_t n, const std::int32_t* types, const double* x, const double* radii,
                                 std::int32_t latitudes, std::int32_t circle) {
  std::vector<double> area(static_cast<std::size_t>(std::max(n, 0)), 0.0);
  double rmax = -100000.0;
  auto radius = [&](std::int32_t i) { return radii[types[i] - 1]; };
  for (std::int32_t i = 0; i < n; ++i) rmax = std::max(rmax, radius(i));
  for (std::int32_t i = 0; i < n; ++i) {
    const double r = radius(i);
    int L = static_cast<int>(r / rmax * latitudes);
    // An odd count puts one circle on the equator and equal numbers on both sides. For the largest
    // atom with latitudes = 10, L = 11, E = 5 and the step is 15 degrees, so the circles run from
    // -75 to 75 and leave out the poles.
    if (L % 2 == 0) ++L;
    const int E = (L - 1) / 2;
    const double step = 1.5707963 / (E + 1);
    long exposed = 0, all = 0;
    for (int k = -E; k <= E; ++k) {
      const double th = k * step, rho = r * std::cos(th);
      // Points per circle shrink with its radius, which keeps their spacing roughly even over all
      // atoms; circles too small for one point are skipped.
      const int Q = rho >= rmax ? circle : static_cast<int>(rho / rmax * circle);
      if (Q <= 0) continue;
      const double az = 6.2831852 / Q;
      for (int j = 0; j < Q; ++j) {
        const double p[3] = {x[3 * i] + rho * std::cos(j * az), x[3 * i + 1] + rho * std::sin(j * az), x[3 * i + 2] + r * std::sin(th)};
        ++all;
        bool open = true;
        for (std::int32_t o = 0; o < n && open; ++o) {
          if (o == i) continue;
          const double dx = p[0] - x[3 * o], dy = p[1] - x[3 * o + 1], dz = p[2] - x[3 * o + 2];
          // The first sphere that contains the point ends the search; a point exactly on another
          // surface counts as covered.
          open = dx * dx + dy * dy + dz * dz > radius(o) * radius(o);
        }
        exposed += open;
      }
    }
    area[static_cast<std::size_t>(i)] = all > 0 ? r * r * 12.5663704 * static_cast<double>(exposed) / static_cast<double>(all) : 0.0;
  }
  return area;
}

}  // namespace qv::property
