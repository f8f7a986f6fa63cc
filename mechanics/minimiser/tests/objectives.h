// Objectives for driving the minimiser in tests: each gives energy, gradient and, on a Hessian
// request, its exact Hessian written into the calculation data's stored blocks.
#pragma once

#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_hessian.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace mintest {

using namespace qv;

// Calculation data for n atoms whose sparse Hessian has a block for every listed pair.
inline std::unique_ptr<mm::MmCalcData> makeCalc(int n, const std::vector<std::pair<int, int>>& pairs) {
  auto d = std::make_unique<mm::MmCalcData>();
  d->nAtoms = n;
  d->nCoords = 3 * n;
  d->nVar = 3 * n;
  d->hessLevel = 5;
  d->hessLevelB = 7;
  minimiser::pairListReset(d->shortRangePairs, n);
  for (auto [a, b] : pairs) minimiser::pairListAdd(d->shortRangePairs, a, b);
  minimiser::setUpHessianStorage(d.get());
  return d;
}

// A Hessian of the minimiser's pattern from tests/fixtures (see the file's first lines), dense
// (row-major); empty when the file is missing.
inline std::vector<double> fixtureHessian(const std::string& name, int* size = nullptr) {
  std::ifstream in("tests/fixtures/hessian_" + name + ".txt");
  std::string line;
  while (std::getline(in, line) && !line.empty() && line[0] == '#') {
  }
  int N = 0, entries = 0;
  std::istringstream(line) >> N >> entries;
  std::vector<double> dense(static_cast<std::size_t>(N) * N, 0.0);
  for (int e = 0; e < entries; ++e) {
    int r = 0, c = 0;
    double v = 0;
    in >> r >> c >> v;
    dense[(r - 1) * N + (c - 1)] = dense[(c - 1) * N + (r - 1)] = v;
  }
  if (!in) dense.clear();
  if (size) *size = dense.empty() ? 0 : N;
  return dense;
}

// E = 1/2 x'Ax + b'x with A dense (row-major, 3n x 3n); blocks of atom pairs without a stored
// block must be zero in A.
struct Quadratic {
  int N = 0;
  std::vector<double> A, b;
  int evaluations = 0;
  std::int32_t operator()(std::int32_t nVar, const double* x, double* comps, double* g, std::int32_t request,
                          mm::MmCalcData* d) {
    ++evaluations;
    double e = 0;
    for (int i = 0; i < nVar; ++i) {
      double ax = 0;
      for (int j = 0; j < nVar; ++j) ax += A[i * N + j] * x[j];
      e += 0.5 * x[i] * ax + b[i] * x[i];
      if (g) g[i] = ax + b[i];
    }
    comps[0] = e;
    if ((request & 2) && d) {
      minimiser::clearHessValues(*d);
      const int n = N / 3;
      for (int a = 0; a < n; ++a)
        for (int c = a; c < n; ++c) {
          double h[9];
          bool any = false;
          for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s) {
              h[3 * r + s] = A[(3 * a + r) * N + 3 * c + s];
              any = any || h[3 * r + s] != 0;
            }
          if (any) minimiser::addHessBlock(*d, a, c, h);
        }
    }
    return 0;
  }
};

// Harmonic springs k (r - r0)^2 between atom pairs (bonds, and 1-3 springs standing in for angles).
struct Springs {
  struct Spring {
    int a, b;
    double k, r0;
  };
  std::vector<Spring> springs;
  int evaluations = 0;
  std::int32_t operator()(std::int32_t nVar, const double* x, double* comps, double* g, std::int32_t request,
                          mm::MmCalcData* d) {
    ++evaluations;
    if (g) std::fill(g, g + nVar, 0.0);
    const bool hess = (request & 2) && d;
    if (hess) minimiser::clearHessValues(*d);
    double e = 0;
    for (const Spring& s : springs) {
      double v[3];
      for (int c = 0; c < 3; ++c) v[c] = x[3 * s.a + c] - x[3 * s.b + c];
      const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const double dr = r - s.r0;
      e += s.k * dr * dr;
      double u[3] = {v[0] / r, v[1] / r, v[2] / r};
      if (g)
        for (int c = 0; c < 3; ++c) {
          g[3 * s.a + c] += 2 * s.k * dr * u[c];
          g[3 * s.b + c] -= 2 * s.k * dr * u[c];
        }
      if (hess) {
        double h[9], mh[9];
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) {
            const double uu = u[p] * u[q];
            h[3 * p + q] = 2 * s.k * (uu + dr / r * ((p == q ? 1.0 : 0.0) - uu));
            mh[3 * p + q] = -h[3 * p + q];
          }
        minimiser::addHessBlock(*d, s.a, s.a, h);
        minimiser::addHessBlock(*d, s.b, s.b, h);
        if (s.a < s.b)
          minimiser::addHessBlock(*d, s.a, s.b, mh);
        else
          minimiser::addHessBlock(*d, s.b, s.a, mh);
      }
    }
    comps[0] = e;
    return 0;
  }
};

// Extended Rosenbrock over pairs of variables (2i, 2i+1): sum 100 (x[2i+1] - x[2i]^2)^2 + (1 - x[2i])^2;
// the pairs that straddle two atoms give off-diagonal blocks.
struct Rosenbrock {
  int evaluations = 0;
  std::int32_t operator()(std::int32_t N, const double* x, double* comps, double* g, std::int32_t request,
                          mm::MmCalcData* d) {
    ++evaluations;
    double e = 0;
    std::vector<double> diag(N, 0.0), off(N, 0.0);
    if (g) std::fill(g, g + N, 0.0);
    for (int i = 0; i + 1 < N; i += 2) {
      const double t = x[i + 1] - x[i] * x[i], u = 1 - x[i];
      e += 100 * t * t + u * u;
      if (g) {
        g[i] += -400 * t * x[i] - 2 * u;
        g[i + 1] += 200 * t;
      }
      diag[i] += 1200 * x[i] * x[i] - 400 * x[i + 1] + 2;
      diag[i + 1] += 200;
      off[i] = -400 * x[i];
    }
    comps[0] = e;
    if ((request & 2) && d) {
      minimiser::clearHessValues(*d);
      const int n = N / 3;
      for (int a = 0; a < n; ++a) {
        double h[9] = {};
        for (int r = 0; r < 3; ++r) {
          h[4 * r] = diag[3 * a + r];
          if (r < 2) h[3 * r + r + 1] = off[3 * a + r];
        }
        minimiser::addHessBlock(*d, a, a, h);
        if (a + 1 < n) {
          double c[9] = {};
          c[3 * 2 + 0] = off[3 * a + 2];  // z of a with x of a+1
          minimiser::addHessBlock(*d, a, a + 1, c);
        }
      }
    }
    return 0;
  }
};

// A perturbed cubic lattice of side^3 atoms with edge and face-diagonal springs: sparse, but its
// factor fills in heavily.
struct Lattice {
  int n = 0;
  Springs springs;
  std::vector<double> start;
  std::vector<std::pair<int, int>> pairs;
};

inline Lattice springLattice(int side, unsigned seed = 17) {
  Lattice net;
  auto id = [side](int i, int j, int k) { return (i * side + j) * side + k; };
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.15, 0.15);
  const int steps[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      for (int k = 0; k < side; ++k) {
        net.start.insert(net.start.end(), {i + jitter(rng), j + jitter(rng), k + jitter(rng)});
        for (const auto& s : steps) {
          const int p = i + s[0], q = j + s[1], r = k + s[2];
          if (p >= side || q >= side || r >= side) continue;
          const bool diagonal = s[0] + s[1] + s[2] == 2;
          net.springs.springs.push_back({id(i, j, k), id(p, q, r), diagonal ? 60.0 : 300.0, diagonal ? std::sqrt(2.0) : 1.0});
          net.pairs.push_back({id(i, j, k), id(p, q, r)});
        }
      }
  net.n = side * side * side;
  return net;
}

template <class Obj>
minimiser::MmEnergyFn seam(Obj& obj) {
  return [&obj](std::int32_t n, const double* x, double* c, double* g, std::int32_t r, mm::MmCalcData* d) {
    return obj(n, x, c, g, r, d);
  };
}

}  // namespace mintest
