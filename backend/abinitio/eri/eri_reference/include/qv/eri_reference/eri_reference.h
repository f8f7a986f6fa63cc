// Plain electron-repulsion integrals over contracted Cartesian Gaussians, for tests only.
// No screening, no tables, no local frames: every primitive quartet is evaluated with the
// Obara-Saika vertical recurrence and the horizontal transfer, with a Boys function accurate to
// a few units in the last place. The kernels are checked against it; it is itself checked
// against an outside program in its own test.
#pragma once

#include <array>
#include <vector>

namespace qv::eri::ref {

// A contracted shell: one centre, one set of exponents, and one or more parts of given angular
// momentum sharing the exponents (an L shell is the parts {0, 1}). Components are numbered part
// after part; within a part l they follow cartesianComponents(l).
struct RefShell {
  std::array<double, 3> centre{};
  std::vector<double> expo;
  std::vector<int> parts;                 // angular momentum of each part
  std::vector<std::vector<double>> coef;  // coef[part][primitive], plain multipliers of
                                          // (x-Ax)^lx (y-Ay)^ly (z-Az)^lz exp(-a r^2)
  int ncomp() const;
};

RefShell makeS(std::array<double, 3> c, std::vector<double> expo, std::vector<double> cs);
RefShell makeL(std::array<double, 3> c, std::vector<double> expo, std::vector<double> cs,
               std::vector<double> cp);
RefShell makeD(std::array<double, 3> c, std::vector<double> expo, std::vector<double> cd);
RefShell makeShell(int l, std::array<double, 3> c, std::vector<double> expo,
                   std::vector<double> coef);

// Powers (lx, ly, lz) of the components of angular momentum l: s; x, y, z; xx, yy, zz, xy, xz,
// yz; from l = 3 on x^l, x^(l-1) y, x^(l-1) z, ... (lexicographic, x first).
std::vector<std::array<int, 3>> cartesianComponents(int l);

// F_m(T) = integral over [0,1] of t^(2m) exp(-T t^2), for 0 <= m <= 40 and T >= 0.
double boysReference(int m, double T);

// Every integral (i1 i2 | i3 i4) of the quartet, the component of d fastest:
// index i4 + m4*(i3 + m3*(i2 + m2*i1)), counted from 0.
std::vector<double> referenceQuartet(const RefShell& a, const RefShell& b, const RefShell& c,
                                     const RefShell& d);

}  // namespace qv::eri::ref
