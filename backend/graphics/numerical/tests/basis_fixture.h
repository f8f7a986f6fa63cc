// Basis files in the numerical-basis layout made by the tests: a logarithmic grid and Slater-type
// radial functions u = r^(l+1) e^(-a r), normalised on the grid's own rule.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qv::graphics::numerical::fixture {

struct Function {
  Function(int n_, int l_, double occupation_, double energy_, double exponent_)
      : n(n_), l(l_), occupation(occupation_), energy(energy_), exponent(exponent_) {}
  int n = 1, l = 0;
  double occupation = 0, energy = -0.5, exponent = 1.0;
  std::vector<double> u;  // empty: the Slater form
};

struct Block {
  double Z = 1;
  std::string name = "H";
  int points = 300;
  double firstRadius = 1e-5, lastRadius = 40.0;
  double gridParam = 0;
  std::vector<std::vector<Function>> groups;
  int32_t nameBytes = 16;  // 16: a proper name field
};

inline double invLogStep(const Block& b) { return (b.points - 1) / std::log(b.lastRadius / b.firstRadius); }
inline std::vector<double> radii(const Block& b) {
  std::vector<double> r(static_cast<std::size_t>(b.points));
  for (int k = 0; k < b.points; ++k) r[k] = b.firstRadius * std::exp(k / invLogStep(b));
  return r;
}

inline std::vector<double> slater(const Block& b, const Function& f) {
  const auto r = radii(b);
  std::vector<double> u(r.size());
  for (std::size_t k = 0; k < r.size(); ++k) u[k] = std::pow(r[k], f.l + 1) * std::exp(-f.exponent * r[k]);
  // Normalise on the grid's Simpson rule with the power-law inner part.
  double sum = 0;
  for (std::size_t k = 0; k < r.size(); ++k) sum += (k == 0 ? 1.0 : (k % 2 ? 4.0 : 2.0)) * r[k] * u[k] * u[k];
  const double norm = sum / (3 * invLogStep(b)) + r[0] * u[0] * u[0] / (2 * f.l + 3);
  for (double& v : u) v /= std::sqrt(norm);
  return u;
}

// ∫ f g dr on the grid's Simpson rule with the power-law part below the first radius.
inline double overlap(const Block& b, const std::vector<double>& f, const std::vector<double>& g, int power) {
  const auto r = radii(b);
  double sum = 0;
  for (std::size_t k = 0; k < r.size(); ++k) sum += (k == 0 ? 1.0 : (k % 2 ? 4.0 : 2.0)) * r[k] * f[k] * g[k];
  return sum / (3 * invLogStep(b)) + r[0] * f[0] * g[0] / power;
}

// The occupied functions as free-atom orbitals are: orthonormal within each l.
inline std::vector<std::vector<double>> minimalGroup(const Block& b) {
  std::vector<std::vector<double>> us;
  const auto& g = b.groups.front();
  for (std::size_t i = 0; i < g.size(); ++i) {
    auto u = g[i].u.empty() ? slater(b, g[i]) : g[i].u;
    for (std::size_t j = 0; j < i; ++j) {
      if (g[j].l != g[i].l) continue;
      const double s = overlap(b, us[j], u, 2 * g[i].l + 3);
      for (std::size_t k = 0; k < u.size(); ++k) u[k] -= s * us[j][k];
    }
    const double n = std::sqrt(overlap(b, u, u, 2 * g[i].l + 3));
    for (double& v : u) v /= n;
    us.push_back(u);
  }
  return us;
}

class Writer {
 public:
  void i32(int32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<unsigned char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
  }
  void f64(double v) {
    uint64_t w;
    std::memcpy(&w, &v, 8);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>((w >> (8 * i)) & 0xff));
  }
  void block(const Block& b) {
    const std::size_t begin = bytes.size();
    std::string name = b.name;
    name.resize(16, '\0');
    for (char c : name) bytes.push_back(static_cast<unsigned char>(c));
    f64(b.Z);
    f64(-0.5 * b.Z * b.Z);
    f64(invLogStep(b));
    f64(b.gridParam);
    i32(b.points);
    const auto r = radii(b);
    for (double v : r) f64(v);
    for (std::size_t g = 0; g < b.groups.size(); ++g) {
      i32(static_cast<int32_t>(b.groups[g].size()));
      for (double v : r) f64(-b.Z * std::exp(-2 * v));  // r·V: any radial array
      const auto minimal = g == 0 ? minimalGroup(b) : std::vector<std::vector<double>>{};
      for (std::size_t i = 0; i < b.groups[g].size(); ++i) {
        const Function& f = b.groups[g][i];
        i32(f.n);
        i32(f.l);
        f64(f.occupation);
        f64(f.energy);
        const auto u = g == 0 ? minimal[i] : (f.u.empty() ? slater(b, f) : f.u);
        for (double v : u) f64(v);
      }
      i32(g + 1 < b.groups.size() ? 1 : 0);
    }
    const std::size_t end = bytes.size() + 24;
    f64(b.Z);
    f64(static_cast<double>(begin));
    f64(static_cast<double>(end));
  }
  std::vector<unsigned char> bytes;
};

// Hydrogen as the class table has it (five functions: digits 1 1 8 4 8): 1s occupied; 2s (DN),
// a p (DNP+), a d (DN**), a second p (DNP+).
inline Block hydrogen() {
  Block b;
  b.groups = {{{1, 0, 1.0, -0.5, 1.0}},
              {{2, 0, 0, 0, 0.6}, {2, 1, 0, 0, 1.2}, {3, 2, 0, 0, 1.5}, {3, 1, 0, 0, 0.7}}};
  return b;
}

// Carbon (ten functions: 1 1 1 1 1 8 8 8 2 8): 1s 2s 2p occupied (2, 2, 2), then 2s' 2p' (DN),
// three DNP+ functions (s, p, d), a d (DN*), one more DNP+ s.
inline Block carbon() {
  Block b;
  b.Z = 6;
  b.name = "C";
  b.groups = {{{1, 0, 2.0, -10, 5.7}, {2, 0, 2.0, -0.5, 1.6}, {2, 1, 2.0, -0.2, 1.5}},
              {{2, 0, 0, 0, 0.9},
               {2, 1, 0, 0, 0.8},
               {3, 0, 0, 0, 0.5},
               {3, 1, 0, 0, 0.45},
               {3, 2, 0, 0, 2.0},
               {3, 2, 0, 0, 1.1},
               {4, 0, 0, 0, 0.3}}};
  return b;
}

inline std::vector<unsigned char> image(const std::vector<Block>& blocks) {
  Writer w;
  for (const Block& b : blocks) w.block(b);
  return w.bytes;
}

}  // namespace qv::graphics::numerical::fixture
