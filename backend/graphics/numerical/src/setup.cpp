// Set-up of the numerical basis of one molecule: elements, class selection by the basis word,
// the basis file, radial preparation and the function and component tables.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "qv/graphics/numerical/basis.h"

namespace qv::graphics::numerical {

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// Class digits of the radial functions held per atomic number, in file order:
// 1 every basis, 2 from DN*, 4 from DN**, 8 only DNP+.
const char* classDigits(int Z) {
  // The string length is the number of radial functions, and each digit is a bit tested against
  // basisWordMask. Z = 6 has ten: DN keeps the five marked 1, DN* adds the one marked 2, DN** adds
  // none because no digit is 4, and DNP+ keeps all ten.
  if (Z <= 0) return "";
  if (Z <= 2) return "11848";
  if (Z <= 4) return "1111288888";
  if (Z == 5) return "11111288888";
  if (Z <= 10) return "1111188828";
  if (Z == 11) return "1111111182";
  if (Z == 12) return "11111182";
  if (Z <= 18) return "111111182";
  if (Z == 19) return "1111111112";
  if (Z == 20) return "111111112";
  if (Z <= 30) return "1111111112";
  if (Z <= 36) return "111111111112";
  if (Z == 37) return "1111111111121";
  if (Z == 38) return "111111111121";
  if (Z <= 45) return "1111111111111";
  if (Z == 46) return "1111111111112";
  if (Z == 47) return "11111111111112";
  if (Z == 48) return "1111111111112";
  if (Z <= 50) return "111111111111112";
  return "11111111111112";
}

// Position of (l, m) within the 2l + 1 functions of one radial function, coefficient order.
int shellPosition(int l, int m) {
  // The resulting order is m = -2, 2, -1, 1, 0 for l = 2 and 1, -1, 0 for l = 1. The table ends at
  // l = 2, so setup refuses larger l before calling this.
  static const int d[5] = {0, 2, 4, 3, 1};  // m -2, -1, 0, +1, +2
  if (l == 0) return 0;
  if (l == 1) return m == 1 ? 0 : (m == -1 ? 1 : 2);
  return d[m + 2];
}

// m order of the angular components of each l.
const std::vector<int>& componentOrder(int l) {
  // This order decides which l and m the k-th component of a centre gets, so data stored by
  // component must follow it. In the l = 4 row the negative m comes first, unlike the rows before
  // it.
  static const std::vector<int> rows[5] = {
      {0}, {1, -1, 0}, {0, 1, -1, 2, -2}, {0, 1, -1, 2, -2, 3, -3}, {0, -1, 1, -2, 2, -3, 3, -4, 4}};
  return rows[l];
}

void naturalSpline(const ElementBasis& e, const std::vector<double>& y, std::vector<double>& y2,
                   double firstEnd) {
  y2.assign(y.size(), 0.0);
  splineFit(e.radii.data(), y.data(), y2.data(), firstEnd, 1e30, e.pointCount);
}

}  // namespace

int basisWordCode(const std::string& word) {
  if (word == "DN") return 2;
  if (word == "DN*") return 3;
  if (word == "DN**") return 4;
  if (word == "DNP+") return 5;
  return -1;
}

// Each mask contains the smaller ones, so a larger basis word keeps every function class of a
// smaller one.
int basisWordMask(int code) {
  switch (code) {
    case 2: return 1;
    case 3: return 3;
    case 4: return 7;
    case 5: return 15;
    default: return 0;
  }
}

int radialClassCount(int Z) {
  if (Z < 0 || Z > kMaxAtomicNumber) return 0;
  return static_cast<int>(std::char_traits<char>::length(classDigits(Z)));
}

int radialClassDigit(int Z, int j) {
  if (j < 0 || j >= radialClassCount(Z)) return 0;
  return classDigits(Z)[j] - '0';
}

// Unoccupied basis functions are made orthogonal to the earlier ones of equal l and scaled to norm
// 1; occupied functions stay as read. Elements must pass through here only once, because the
// potential step at the end subtracts from whatever atomPotential already holds.
void prepareRadialFunctions(std::vector<ElementBasis>& elements, std::string* log) {
  for (ElementBasis& e : elements) {
    const int n = e.pointCount;
    for (std::size_t f = 0; f < e.functions.size(); ++f) {
      RadialFunction& r = e.functions[f];
      if (r.state != kInBasis || r.occupation > 0) continue;
      std::vector<double> product(static_cast<std::size_t>(n));
      if (f > 0) {
        // All overlaps against the function as read, then one subtraction.
        std::vector<double> projection(static_cast<std::size_t>(n), 0.0);
        for (std::size_t i = 0; i < f; ++i) {
          const RadialFunction& o = e.functions[i];
          if (o.state == kEliminated || o.l != r.l) continue;
          for (int k = 0; k < n; ++k) product[k] = o.u[k] * r.u[k];
          // The overlap is not divided by the norm of o, so the projection is right only if o
          // already has norm 1, from this loop or as read.
          const double s = radialIntegral(e.radii.data(), product.data(), n, e.invLogStep, 3, o.l + r.l + 3);
          for (int k = 0; k < n; ++k) projection[k] += s * o.u[k];
        }
        for (int k = 0; k < n; ++k) r.u[k] -= projection[k];
      }
      for (int k = 0; k < n; ++k) product[k] = r.u[k] * r.u[k];
      const double norm = radialIntegral(e.radii.data(), product.data(), n, e.invLogStep, 3, 2 * r.l + 3);
      // Scaling up the tiny remainder of a nearly dependent function would magnify rounding noise.
      // A function of norm 1 with overlap 0.9996 to a single earlier one leaves about 0.0008 and
      // is dropped.
      if (norm > 0.001) {
        const double s = std::sqrt(norm);
        for (double& v : r.u) v /= s;
      } else {
        if (log != nullptr) *log += " rejected as basis function\n";
        r.state = kEliminated;
      }
    }
    e.lmax = 0;
    e.atomDensity.assign(static_cast<std::size_t>(n), 0.0);
    const double fourPi = 4 * 3.14159265358979323846;
    for (RadialFunction& r : e.functions) {
      if (r.state == kEliminated) continue;
      e.lmax = std::max(e.lmax, r.l);
      naturalSpline(e, r.u, r.uD2, 1e60);
      if (r.occupation > 0)
        for (int k = 0; k < n; ++k) e.atomDensity[k] += r.occupation * r.u[k] * r.u[k] / fourPi;
    }
    naturalSpline(e, e.atomDensity, e.atomDensityD2, 1e30);
    // A table of the right length already supplied by the reader is kept; otherwise it starts from
    // zero.
    if (e.atomPotential.size() != static_cast<std::size_t>(n))
      e.atomPotential.assign(static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < n; ++k) {
      // atomDensity holds r squared times the density, so r squared is divided out before ldaXc,
      // and the resulting potential is multiplied by r to match the form of the table.
      double rho = e.atomDensity[k] / (e.radii[k] * e.radii[k]);
      const XcValues xc = ldaXc(rho);
      e.atomPotential[k] -= xc.potentialA * e.radii[k];
    }
    naturalSpline(e, e.atomPotential, e.atomPotentialD2, 1e30);
  }
}

namespace {

// The reader receives elements whose Z, function count and states are already set. It must run
// before prepareRadialFunctions, which needs the radial data and may eliminate more functions; the
// function and component tables are then built from the final states.
template <typename Reader>
NumericalBasis setup(const std::vector<int32_t>& atomicNumbers, int32_t basisCount,
                     const std::string& basisWord, Reader&& read, std::string* log) {
  NumericalBasis b;
  const int atoms = static_cast<int>(atomicNumbers.size());
  if (atoms > kMaxAtoms) throw NumericalFailure("Natoms>NMATOM in serdft");
  b.atomZ = atomicNumbers;
  for (int z : b.atomZ)
    if (z < 0 || z > kMaxAtomicNumber)
      throw NumericalFailure(
          format("atomic number %d has no numerical basis (1 to %d)", z, kMaxAtomicNumber));
  // Atoms of equal Z share one element. For atomic numbers 8, 1, 1 the sorted list is 1, 8 and
  // atomElement becomes 1, 0, 0.
  std::vector<int32_t> distinct = b.atomZ;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  if (static_cast<int>(distinct.size()) > kMaxElements) throw NumericalFailure("Nbas>NMBAS in setfrz");
  for (int z : b.atomZ)
    b.atomElement.push_back(
        static_cast<int32_t>(std::lower_bound(distinct.begin(), distinct.end(), z) - distinct.begin()));
  b.basisCode = basisWordCode(basisWord);
  if (b.basisCode < 0)
    throw NumericalFailure(format(" invalid DftBasisType %s in setfrz", basisWord.c_str()));
  const int mask = basisWordMask(b.basisCode);
  for (int z : distinct) {
    ElementBasis e;
    e.Z = z;
    e.functionCount = radialClassCount(z);
    e.functions.resize(static_cast<std::size_t>(e.functionCount));
    for (int j = 0; j < e.functionCount; ++j)
      e.functions[j].state = (radialClassDigit(z, j) & mask) ? kInBasis : kEliminated;
    b.elements.push_back(std::move(e));
  }
  read(b.elements);
  prepareRadialFunctions(b.elements, log);

  // Functions in coefficient order: per atom, per radial function in file order, its 2l + 1 shell.
  for (int a = 0; a < atoms; ++a) {
    b.firstFunction.push_back(b.functionCount());
    const ElementBasis& e = b.elements[b.atomElement[a]];
    for (std::size_t j = 0; j < e.functions.size(); ++j) {
      const RadialFunction& r = e.functions[j];
      if (r.state != kInBasis) continue;
      if (r.l > 2)
        throw NumericalFailure(format("radial function %d of %s has l=%d; basis functions go to l=2",
                                      static_cast<int>(j) + 1, e.name.c_str(), r.l));
      const std::size_t first = b.functions.size();
      b.functions.resize(first + 2 * r.l + 1);
      // With first = 5 and l = 1, m = 1, -1, 0 land in entries 5, 6, 7.
      for (int m = -r.l; m <= r.l; ++m)
        b.functions[first + shellPosition(r.l, m)] = {r.l, m, static_cast<int32_t>(j), a};
    }
  }
  // The closing entry lets the range of atom a run from firstFunction[a] up to firstFunction[a +
  // 1], the last atom included.
  b.firstFunction.push_back(b.functionCount());
  if (b.functionCount() != basisCount)
    throw NumericalFailure(format("setdft: Norbs=%d while nbasis=%d", b.functionCount(), basisCount));

  for (int a = 0; a < atoms; ++a) {
    b.firstComponent.push_back(static_cast<int32_t>(b.components.size()));
    const ElementBasis& e = b.elements[b.atomElement[a]];
    // The limit 4 matches the last row of componentOrder. With lmax = 2, DN to DN** reach l = 3
    // and 16 components, while DNP+ reaches l = 4 and 25.
    const int top = std::min(4, e.lmax + (b.basisCode == 5 ? 2 : 1));
    for (int l = 0; l <= top; ++l)
      for (int m : componentOrder(l)) b.components.push_back({l, m, a});
  }
  // readPotentialBlock reads firstComponent[c + 1] for the last centre too, so this entry is
  // required.
  b.firstComponent.push_back(static_cast<int32_t>(b.components.size()));
  return b;
}

}  // namespace

NumericalBasis setupNumericalBasisFromImage(const std::vector<int32_t>& atomicNumbers, int32_t basisCount,
                                            const std::string& basisWord,
                                            const std::vector<unsigned char>& image, std::string* log) {
  return setup(
      atomicNumbers, basisCount, basisWord,
      [&](std::vector<ElementBasis>& e) { readBasisImage(image, e, log); }, log);
}

NumericalBasis setupNumericalBasis(const std::vector<int32_t>& atomicNumbers, int32_t basisCount,
                                   const std::string& basisWord, const std::string& path, std::string* log) {
  return setup(
      atomicNumbers, basisCount, basisWord,
      [&](std::vector<ElementBasis>& e) {
        // This test runs inside the reader, so a bad atomic number or basis word is reported
        // before an empty path.
        if (path.empty()) throw NumericalFailure("cannot find env variable QUOR_DFT");
        readBasisFile(path, e, log);
      },
      log);
}

}  // namespace qv::graphics::numerical
