// Models behind the energy step for the finite-difference tests: a general quadratic (no
// symmetry), and pair springs that every point group of the molecule leaves invariant; both
// carry point charges whose dipole the step reports.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qv/frequencies/energy_step.h"
#include "qv/frequencies/numfreq.h"
#include "qv/symmetry/symmetry.h"

namespace qv::freq_test {

struct TestMolecule {
  std::vector<std::int32_t> z;
  std::vector<double> xyz;  // bohr
  std::vector<double> q;    // point charges, summing to zero
};

inline TestMolecule water() {
  return {{8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}, {-0.8, 0.4, 0.4}};
}
inline TestMolecule ammonia() {
  return {{7, 1, 1, 1},
          {0, 0, 0, 1.7719961878, 0, -0.7211194895, -0.8859980939, 1.5345937141, -0.7211194895, -0.8859980939,
           -1.5345937141, -0.7211194895},
          {-0.9, 0.3, 0.3, 0.3}};
}

// The molecule's point group and the molecule in its frame.
struct Grouped {
  TestMolecule mol;
  char group[4] = "C1 ";
  int order = 1, nop = 1;
  std::vector<std::int32_t> NEQA;
  std::vector<double> ops;
  double frame[9];
  frequencies::ReferenceSymmetry symmetry(bool use) const { return {use, std::string(group, 3), order, nop, NEQA.data(), ops.data()}; }
};
inline Grouped grouped(const TestMolecule& in) {
  Grouped g;
  g.mol = in;
  const int n = static_cast<int>(in.z.size());
  g.NEQA.assign(static_cast<std::size_t>(symmetry::kMaxOps) * n, 0);
  g.ops.assign(9 * symmetry::kMaxOps, 0.0);
  double tol = 1e-5;
  symmetry::symtry(n, in.z.data(), in.xyz.data(), g.mol.xyz.data(), {g.group, &g.order, &g.nop, g.ops.data(), g.NEQA.data(), g.frame},
         tol, 1, 0);
  return g;
}

// Energy and gradient of a model; the step counts its calls and can fail or act at one of them.
class ModelStep : public frequencies::EnergyStep {
 public:
  using Model = std::function<double(const double* x, double* g)>;
  ModelStep(std::vector<double> charges, Model model) : q_(std::move(charges)), model_(std::move(model)) {}
  std::int32_t run(std::int32_t request, const frequencies::StepGeometry& g, double energies[2], double* gradient) override {
    ++calls;
    if (calls == failAt) return frequencies::kStepNotConverged;
    if (calls == actAt && act) act();
    std::vector<double> scratch(q_.size() * 3);
    energies[0] = model_(g.coords, request == 2 ? gradient : scratch.data());
    energies[1] = 0.0;
    return 0;
  }
  bool dipole(const frequencies::StepGeometry& g, double mu[3]) override {
    // In debye, so the derivatives in atomic units are the charges.
    for (int c = 0; c < 3; ++c) {
      mu[c] = 0.0;
      for (std::size_t a = 0; a < q_.size(); ++a) mu[c] += q_[a] * g.coords[3 * a + c];
      mu[c] *= frequencies::kDebyePerAu;
    }
    return true;
  }
  int calls = 0;
  int failAt = -1;
  int actAt = -1;
  std::function<void()> act;

 private:
  std::vector<double> q_;
  Model model_;
};

// E = 1/2 x K x + b x, K symmetric and fixed.
struct Quadratic {
  std::vector<double> K, b;
  explicit Quadratic(int n3) : K(static_cast<std::size_t>(n3) * n3), b(static_cast<std::size_t>(n3)) {
    for (int i = 0; i < n3; ++i) {
      b[i] = 0.01 * std::sin(1.0 + i);
      for (int j = 0; j <= i; ++j)
        K[i + j * n3] = K[j + i * n3] = i == j ? 0.5 + 0.05 * i : 0.02 * std::cos(0.7 * i + 1.3 * j);
    }
  }
  double operator()(const double* x, double* g) const {
    const int n3 = static_cast<int>(b.size());
    double e = 0.0;
    for (int i = 0; i < n3; ++i) {
      double kx = 0.0;
      for (int j = 0; j < n3; ++j) kx += K[i + j * n3] * x[j];
      g[i] = kx + b[i];
      e += 0.5 * x[i] * kx + b[i] * x[i];
    }
    return e;
  }
};

// Springs between every pair, stiffness from the pair's reference length: E = sum k r^2 +
// w sum k (r^2 - d^2)^2. The quartic part (w > 0) makes the Hessian anisotropic; differences of
// its gradient are exact only for operations that merely permute and reverse axes.
struct Springs {
  int n;
  std::vector<double> k, d2;
  double w;
  Springs(const TestMolecule& m, double quartic) : n(static_cast<int>(m.z.size())), w(quartic) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double r2 = 0.0;
        for (int c = 0; c < 3; ++c) r2 += std::pow(m.xyz[3 * i + c] - m.xyz[3 * j + c], 2);
        d2.push_back(0.9 * r2);
        k.push_back(0.2 + 0.1 / (1.0 + r2));
      }
  }
  double operator()(const double* x, double* g) const {
    double e = 0.0;
    for (int i = 0; i < 3 * n; ++i) g[i] = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const double kk = k[i * n + j];
        double r[3], r2 = 0.0;
        for (int c = 0; c < 3; ++c) {
          r[c] = x[3 * i + c] - x[3 * j + c];
          r2 += r[c] * r[c];
        }
        const double s = r2 - d2[i * n + j];
        e += kk * r2 + w * kk * s * s;
        const double f = 2.0 * kk + 4.0 * w * kk * s;
        for (int c = 0; c < 3; ++c) {
          g[3 * i + c] += f * r[c];
          g[3 * j + c] -= f * r[c];
        }
      }
    return e;
  }
};

}  // namespace qv::freq_test
