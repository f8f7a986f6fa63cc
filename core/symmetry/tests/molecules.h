// Small molecules of known point groups for the symmetry tests (coordinates in angstrom,
// weights the atomic numbers). Geometries are idealised so their symmetry is exact.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace symtest {

struct Molecule {
  std::string name;
  std::vector<int> z;
  std::vector<double> xyz;  // three per atom
  int natoms() const { return int(z.size()); }
  void add(int zz, double x, double y, double w) {
    z.push_back(zz);
    xyz.insert(xyz.end(), {x, y, w});
  }
};

inline Molecule rotated(Molecule m, double a, double b, double c) {
  // A general orientation: rotations about z, y and x by a, b and c radians.
  for (int i = 0; i < m.natoms(); ++i) {
    double* p = &m.xyz[3 * i];
    double x = p[0], y = p[1], w = p[2];
    double t = std::cos(a) * x - std::sin(a) * y;
    y = std::sin(a) * x + std::cos(a) * y;
    x = t;
    t = std::cos(b) * x + std::sin(b) * w;
    w = -std::sin(b) * x + std::cos(b) * w;
    x = t;
    t = std::cos(c) * y - std::sin(c) * w;
    w = std::sin(c) * y + std::cos(c) * w;
    y = t;
    p[0] = x + 0.3;
    p[1] = y - 0.2;
    p[2] = w + 0.1;
  }
  return m;
}

inline Molecule ring(const std::string& name, int n, int zz, double r, double phase = 0.0) {
  Molecule m{name, {}, {}};
  for (int k = 0; k < n; ++k) {
    const double a = phase + 2.0 * M_PI * k / n;
    m.add(zz, r * std::cos(a), r * std::sin(a), 0.0);
  }
  return m;
}

inline Molecule water() {
  Molecule m{"water", {}, {}};
  m.add(8, 0, 0, 0.1173);
  m.add(1, 0, 0.7572, -0.4692);
  m.add(1, 0, -0.7572, -0.4692);
  return m;
}

inline Molecule ammonia() {
  Molecule m{"ammonia", {}, {}};
  m.add(7, 0, 0, 0.1);
  for (int k = 0; k < 3; ++k) m.add(1, 0.94 * std::cos(2 * M_PI * k / 3), 0.94 * std::sin(2 * M_PI * k / 3), -0.27);
  return m;
}

inline Molecule methane() {
  Molecule m{"methane", {}, {}};
  const double a = 0.629;
  m.add(6, 0, 0, 0);
  m.add(1, a, a, a);
  m.add(1, -a, -a, a);
  m.add(1, -a, a, -a);
  m.add(1, a, -a, -a);
  return m;
}

inline Molecule benzene() {
  Molecule m{"benzene", {}, {}};
  for (int k = 0; k < 6; ++k) m.add(6, 1.39 * std::cos(M_PI * k / 3), 1.39 * std::sin(M_PI * k / 3), 0);
  for (int k = 0; k < 6; ++k) m.add(1, 2.47 * std::cos(M_PI * k / 3), 2.47 * std::sin(M_PI * k / 3), 0);
  return m;
}

inline Molecule ethylene() {
  Molecule m{"ethylene", {}, {}};
  m.add(6, 0, 0, 0.667);
  m.add(6, 0, 0, -0.667);
  m.add(1, 0, 0.923, 1.232);
  m.add(1, 0, -0.923, 1.232);
  m.add(1, 0, 0.923, -1.232);
  m.add(1, 0, -0.923, -1.232);
  return m;
}

inline Molecule ethaneStaggered() {
  Molecule m{"ethane", {}, {}};
  m.add(6, 0, 0, 0.765);
  m.add(6, 0, 0, -0.765);
  for (int k = 0; k < 3; ++k) m.add(1, 1.02 * std::cos(2 * M_PI * k / 3), 1.02 * std::sin(2 * M_PI * k / 3), 1.165);
  for (int k = 0; k < 3; ++k)
    m.add(1, 1.02 * std::cos(2 * M_PI * k / 3 + M_PI / 3), 1.02 * std::sin(2 * M_PI * k / 3 + M_PI / 3), -1.165);
  return m;
}

inline Molecule allene() {
  Molecule m{"allene", {}, {}};
  m.add(6, 0, 0, 0);
  m.add(6, 0, 0, 1.31);
  m.add(6, 0, 0, -1.31);
  m.add(1, 0.93, 0, 1.87);
  m.add(1, -0.93, 0, 1.87);
  m.add(1, 0, 0.93, -1.87);
  m.add(1, 0, -0.93, -1.87);
  return m;
}

inline Molecule sf6() {
  Molecule m{"SF6", {}, {}};
  m.add(16, 0, 0, 0);
  for (int s : {1, -1}) {
    m.add(9, s * 1.56, 0, 0);
    m.add(9, 0, s * 1.56, 0);
    m.add(9, 0, 0, s * 1.56);
  }
  return m;
}

// Eight atoms on the corners of a cube, each with its hydrogen along the body diagonal: no atom
// on any axis, so the group must be found from the atoms' positions alone.
inline Molecule cubane() {
  Molecule m{"cubane", {}, {}};
  for (int sx : {1, -1})
    for (int sy : {1, -1})
      for (int sz : {1, -1}) {
        m.add(6, sx * 0.78, sy * 0.78, sz * 0.78);
        m.add(1, sx * 1.41, sy * 1.41, sz * 1.41);
      }
  return m;
}

inline Molecule bromochlorofluoromethane() {
  Molecule m{"CHFClBr", {}, {}};
  m.add(6, 0, 0, 0);
  m.add(1, 0, 0, 1.09);
  m.add(9, 1.0, 0, -0.4);
  m.add(17, -0.5, 1.2, -0.5);
  m.add(35, -0.6, -1.3, -0.6);
  return m;
}

inline Molecule hypochlorousAcid() {
  Molecule m{"HOCl", {}, {}};
  m.add(8, 0, 0, 0);
  m.add(1, 0.96, 0, 0);
  m.add(17, -0.3, 1.66, 0);
  return m;
}

inline Molecule inversionOnly() {
  Molecule m{"Ci", {}, {}};
  const double atoms[4][4] = {{6, 0.1, 0.2, 0.7}, {1, 1.0, 0.3, 1.1}, {9, -0.6, 1.0, 1.2}, {17, -0.4, -1.1, 1.3}};
  for (auto& a : atoms) m.add(int(a[0]), a[1], a[2], a[3]);
  for (auto& a : atoms) m.add(int(a[0]), -a[1], -a[2], -a[3]);
  return m;
}

inline Molecule hydrogenPeroxide() {
  Molecule m{"H2O2", {}, {}};
  m.add(8, 0.7, 0, 0);
  m.add(8, -0.7, 0, 0);
  m.add(1, 0.9, 0.9, 0.3);
  m.add(1, -0.9, -0.9, 0.3);
  return m;
}

inline Molecule transN2F2() {
  Molecule m{"N2F2", {}, {}};
  m.add(7, 0.6, 0, 0);
  m.add(7, -0.6, 0, 0);
  m.add(9, 1.3, 1.0, 0);
  m.add(9, -1.3, -1.0, 0);
  return m;
}

inline Molecule boronTrifluoride() {
  Molecule m{"BF3", {}, {}};
  m.add(5, 0, 0, 0);
  for (int k = 0; k < 3; ++k) m.add(9, 1.31 * std::cos(2 * M_PI * k / 3), 1.31 * std::sin(2 * M_PI * k / 3), 0);
  return m;
}

inline Molecule carbonDioxide() {
  Molecule m{"CO2", {}, {}};
  m.add(6, 0, 0, 0);
  m.add(8, 0, 0, 1.16);
  m.add(8, 0, 0, -1.16);
  return m;
}

inline Molecule hydrogenCyanide() {
  Molecule m{"HCN", {}, {}};
  m.add(1, 0, 0, -1.064);
  m.add(6, 0, 0, 0);
  m.add(7, 0, 0, 1.156);
  return m;
}

// B12 icosahedron.
inline Molecule icosahedron() {
  Molecule m{"B12", {}, {}};
  const double p = (1.0 + std::sqrt(5.0)) / 2.0, s = 0.85;
  for (int a : {1, -1})
    for (int b : {1, -1}) {
      m.add(5, 0, s * a, s * b * p);
      m.add(5, s * a, s * b * p, 0);
      m.add(5, s * b * p, 0, s * a);
    }
  return m;
}

// A pyritohedral cage (Th): twelve like atoms off every axis of order three, around a centre.
inline Molecule pyritohedron() {
  Molecule m{"Th cage", {}, {}};
  m.add(26, 0, 0, 0);
  const double p = 1.0, q = 0.4;
  for (int s1 : {1, -1})
    for (int s2 : {1, -1}) {
      m.add(7, 0, s1 * p, s2 * q);
      m.add(7, s2 * q, 0, s1 * p);
      m.add(7, s1 * p, s2 * q, 0);
    }
  return m;
}

}  // namespace symtest
