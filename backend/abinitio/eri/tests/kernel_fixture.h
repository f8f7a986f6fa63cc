// Builds the kernel inputs of one quartet (records, pair factors, offsets, geometry) from plain
// shell descriptions, through pairPrimitives and pairGeometry, and the matching reference block.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "qv/eri/eri_convention.h"
#include "qv/eri/eri_kernels.h"
#include "qv/eri_reference/eri_reference.h"
#include "qv/eri/quartet_class.h"
#include "qv/eri/shell_tables.h"

namespace qv::eri_test {

struct TestShell {
  int type;  // 0 S, 1 L, 2 D
  std::array<double, 3> c;
  std::vector<double> e, cs, cp;  // cs holds the d coefficient of a D shell
};

// The four shells in the order the kernel takes them, with everything the kernel reads.
struct KernelInputs {
  std::vector<double> primExp, pairFactor;
  std::vector<chem::PrimCoefRecord> coef;
  std::vector<std::int32_t> poff;
  std::array<std::array<double, 3>, 4> cen;
  std::int32_t n = 0;
  std::array<int, 4> nprim{};
  eri::QuartetGeometry geo;
  const double* expo(int s) const { return primExp.data() + poff[s]; }
  const chem::PrimCoefRecord* co(int s) const { return coef.data() + poff[s]; }
};

inline KernelInputs makeInputs(const std::array<TestShell, 4>& sh) {
  KernelInputs in;
  std::vector<chem::ShellRecord> recs;
  std::vector<double> expo, coords;
  std::vector<chem::PrimCoefRecord> raw;
  std::vector<std::array<double, 3>> atoms;
  for (int s = 0; s < 4; ++s) {
    int atom = -1;
    for (size_t a = 0; a < atoms.size(); ++a)
      if (atoms[a] == sh[s].c) atom = static_cast<int>(a);
    if (atom < 0) {
      atoms.push_back(sh[s].c);
      atom = static_cast<int>(atoms.size()) - 1;
    }
    const int np = static_cast<int>(sh[s].e.size());
    recs.push_back({sh[s].type, np, static_cast<std::int32_t>(expo.size()) + 1, atom + 1, 0});
    for (int p = 0; p < np; ++p) {
      expo.push_back(sh[s].e[p]);
      chem::PrimCoefRecord c{0, 0, 0, 0};
      if (sh[s].type == 2) c.d = sh[s].cs[p];
      else c.s = sh[s].cs[p];
      if (sh[s].type == 1) c.p = sh[s].cp[p];
      raw.push_back(c);
    }
    in.nprim[s] = np;
    in.cen[s] = sh[s].c;
  }
  for (auto& a : atoms) coords.insert(coords.end(), a.begin(), a.end());
  in.n = static_cast<std::int32_t>(expo.size());
  in.primExp.resize(in.n);
  in.pairFactor.resize(static_cast<size_t>(in.n) * in.n);
  in.coef.resize(in.n);
  in.poff.resize(4);
  std::vector<std::int32_t> primAtom(in.n);
  eri::pairPrimitives(
      4, recs.data(), in.n, expo.data(), raw.data(), static_cast<std::int32_t>(atoms.size()), coords.data(),
      in.n, {in.primExp.data(), primAtom.data(), in.pairFactor.data(), in.poff.data(), in.coef.data()});
  pairGeometry(in.cen[0].data(), in.cen[1].data(), in.cen[2].data(), in.cen[3].data(), in.geo);
  return in;
}

inline eri::ref::RefShell toRef(const TestShell& s) {
  if (s.type == 1) return eri::ref::makeL(s.c, s.e, s.cs, s.cp);
  return eri::ref::makeShell(s.type == 2 ? 2 : 0, s.c, s.e, s.cs);
}

inline std::vector<double> referenceBlock(const std::array<TestShell, 4>& sh, double mult) {
  auto v = eri::ref::referenceQuartet(toRef(sh[0]), toRef(sh[1]), toRef(sh[2]), toRef(sh[3]));
  for (double& x : v) x *= mult;
  return v;
}

struct ScreenSettings {
  double multiplier = 1.0, wbra = 1.0, wket = 1.0, cutpair = 1e-10, cutquart = 1e-11;
};

// A shell of the given kind on centre c: two or three primitives, mixed signs, exponents that
// differ with the variant.
TestShell shellOf(int type, std::array<double, 3> c, int variant);

// Named geometries of the four centres, special and random.
struct Geometry {
  std::string name;
  std::array<std::array<double, 3>, 4> c;
};
std::vector<Geometry> geometryTable();

// Kernel equals the reference to 1e-12 relative plus an absolute allowance: 1e-10 by default.
// Measured on the geometry table: classes 1 to 6 within 8.2e-13 absolute (the Boys spline),
// classes 9 to 12 within 7.9e-12 (the Rys root tables); checkClassOnGeometryTable holds them
// to 2e-12 and 2e-11.
void expectBlocksMatch(const std::vector<double>& got, const std::vector<double>& want,
                       const std::string& what, double absTol = 1e-10);

// Kinds (0 S, 1 L, 2 D) of the kernel's shells 1 to 4 for classes 1 to 6 and 9 to 12.
extern const int kKernelKinds[13][4];

// Runs class cls on every geometry of the table (shells from shellOf, no cut-offs, the given
// multiplier) and checks each block against the reference.
void checkClassOnGeometryTable(int cls, double multiplier);

// Runs the kernel of class cls on the quartet (shells in the kernel's order); without passFrame
// the quartet carries no local axes and the kernel builds its own.
std::vector<double> runKernel(int cls, const std::array<TestShell, 4>& sh, const ScreenSettings& sc,
                              std::int32_t same12 = eri::kFalse, bool passFrame = true);

}  // namespace qv::eri_test
