// Fit centres and fitting points.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "esp_print.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/esp/chelp_points.h"
#include "qv/numeric/vecmat.h"

using qv::common::jobPrintf;
using qv::common::jobStop;
using qv::numeric::storeAngle3d;

namespace qv::esp {

namespace {

constexpr double kDelta = 0.1;
constexpr double kTetra = 0.05773502588272095;  // 0.1/sqrt(3) in single precision
constexpr double kBondSelf = 0.98, kBondOther = 0.02;
// The weights, 0.98667 and twice 0.00667, again add up to 1. The point lies 2 percent of the way
// from the atom to the centroid of the triangle it forms with two neighbours.
constexpr double kBisectSelf = 0.9866666960716247, kBisectOther = 0.3333333432674408 * 0.02;

// Appends to arrays owned by the caller. capacity counts centres, so xyz needs three times as many
// doubles.
struct CentreList {
  std::int32_t capacity, count = 0;
  double* xyz;
  std::int32_t* kinds;
  void add(double x, double y, double z, std::int32_t kind) {
    if (count >= capacity) {
      writeLine(freeForm({"INTERNAL ERROR: not enough space for extra centers"}));
      jobStop(8, "Memory Overflow in CHELP(extra)");
    }
    xyz[3 * count] = x;
    xyz[3 * count + 1] = y;
    xyz[3 * count + 2] = z;
    kinds[count] = kind;
    ++count;
  }
};

}  // namespace

// Builds the centres atom by atom and returns their number. For atoms with Z above 1, mode 1 gives
// the atom and six axis points, mode 2 six axis and four corner points without the atom itself,
// and mode 3 six and eight. Modes 4 and 5 add points along the bonds of those atoms, mode 6 along
// the bonds of all atoms. Otherwise an atom is its own single centre.
std::int32_t chelpcen(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* coords,
                      std::int32_t capacity, double* centres, std::int32_t* kinds, std::int32_t mode,
                      const std::int32_t* bonds) {
  CentreList list{capacity, 0, centres, kinds};
  const double t = kTetra;
  // The first four rows are alternate corners of a cube and form a tetrahedron; the last four are
  // the opposite corners.
  static constexpr int tetra[8][3] = {{-1, -1, -1}, {1, 1, -1}, {1, -1, 1}, {-1, 1, 1},
                                      {1, 1, 1},    {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
  for (std::int32_t i = 0; i < natoms; ++i) {
    const double* p = coords + 3 * i;
    const std::int32_t Z = atomicNumbers[i];
    const bool heavy = Z > 1;
    std::int32_t kind = Z;  // the atom's first centre carries its atomic number
    // Later centres of the same atom get kind 0, so a nonzero kind marks where the group of an
    // atom begins.
    auto add = [&](double x, double y, double z) {
      list.add(x, y, z, kind);
      kind = 0;
    };
    const bool axis = heavy && (mode == 1 || mode == 2 || mode == 3);
    const bool bondsToo = (mode == 4 || mode == 5) ? heavy : mode == 6;
    if (!axis && !bondsToo) {
      add(p[0], p[1], p[2]);
      continue;
    }
    if (axis) {
      if (mode == 1) add(p[0], p[1], p[2]);
      add(p[0] + kDelta, p[1], p[2]);
      add(p[0] - kDelta, p[1], p[2]);
      add(p[0], p[1] + kDelta, p[2]);
      add(p[0], p[1] - kDelta, p[2]);
      add(p[0], p[1], p[2] + kDelta);
      add(p[0], p[1], p[2] - kDelta);
      const int extra = mode == 2 ? 4 : mode == 3 ? 8 : 0;
      for (int k = 0; k < extra; ++k) add(p[0] + tetra[k][0] * t, p[1] + tetra[k][1] * t, p[2] + tetra[k][2] * t);
      continue;
    }
    add(p[0], p[1], p[2]);
    std::int32_t found = 0;
    std::int32_t first[2] = {-1, -1};
    for (std::int32_t l = 0; l < natoms; ++l) {
      // A positive entry in column i of the natoms by natoms table means a bond. Without a table
      // only the atom's own centre is placed.
      if (l == i || bonds == nullptr || bonds[l + static_cast<std::int64_t>(natoms) * i] <= 0) continue;
      const double* o = coords + 3 * l;
      add(kBondSelf * p[0] + kBondOther * o[0], kBondSelf * p[1] + kBondOther * o[1],
          kBondSelf * p[2] + kBondOther * o[2]);
      // Only two neighbours are stored, but found goes on counting, so the test below picks atoms
      // with exactly two bonds.
      if (found < 2) first[found] = l;
      ++found;
    }
    if ((mode == 5 || mode == 6) && found == 2) {
      const double* a = coords + 3 * first[0];
      const double* b = coords + 3 * first[1];
      double angle = 0.0;
      storeAngle3d(a, p, b, &angle);
      const double theta = std::fabs(angle * 180.0 / 3.14159);
      // With equal bonds at 180 degrees, a + b equals 2p and the point would fall on the atom,
      // giving two identical centres and a singular fit.
      if (theta > 10.0 && theta < 170.0)
        add(kBisectSelf * p[0] + kBisectOther * (a[0] + b[0]), kBisectSelf * p[1] + kBisectOther * (a[1] + b[1]),
            kBisectSelf * p[2] + kBisectOther * (a[2] + b[2]));
    }
  }
  return list.count;
}

// Finds a box centred on the origin that encloses all atom spheres plus the margin. The counts are
// steps per half axis, and resolution must not be 0.
ChelpBox chelpbox(std::int32_t natoms, const double* coords, const double* radii, std::int32_t resolution,
                  double margin) {
  double ext[3] = {0.0, 0.0, 0.0};
  for (std::int32_t i = 0; i < natoms; ++i)
    for (int d = 0; d < 3; ++d) ext[d] = std::max(ext[d], std::fabs(coords[3 * i + d]) + radii[i]);
  ChelpBox box;
  std::int32_t* n[3] = {&box.nx, &box.ny, &box.nz};
  double* h[3] = {&box.dx, &box.dy, &box.dz};
  for (int d = 0; d < 3; ++d) {
    const double wide = ext[d] + margin;
    // For a half width of 5.3, resolution 2 gives 10 steps of 0.53 and resolution -2 gives 5 / 2 =
    // 2 steps of 2.65. Dividing the unrounded width makes the last step end on the box face.
    const auto whole = static_cast<std::int32_t>(std::lround(wide));
    *n[d] = resolution > 0 ? resolution * whole : whole / (-resolution);
    *h[d] = wide / *n[d];  // a count of 0 gives an infinite spacing, as the shells expect
  }
  return box;
}

// Refines an icosahedron by splitting each triangle in four, which gives 12, 42, 162, 642, 2562
// and 10242 unit vectors for levels 0 to 5. New vertices are appended, so the first count[j]
// directions are the complete level j. chord[j] is a neighbour distance on the unit sphere, used
// to choose a level.
void spherepts(SphereDirections& out, std::int32_t levels, std::int32_t capacity) {
  constexpr double a = 0.5257311121191336, b = 0.8506508083520399;
  static constexpr double ico[12][3] = {{-a, 0, b}, {a, 0, b},  {-a, 0, -b}, {a, 0, -b}, {0, b, a},  {0, b, -a},
                                        {0, -b, a}, {0, -b, -a}, {b, a, 0},  {-b, a, 0}, {b, -a, 0}, {-b, -a, 0}};
  static constexpr int faces[20][3] = {{0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},
                                       {8, 10, 1}, {8, 3, 10}, {5, 3, 8},  {5, 2, 3},  {2, 7, 3},
                                       {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6}, {0, 1, 6},
                                       {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};
  constexpr std::int32_t kLimit = 12000;
  out.dirs.assign(ico[0], ico[0] + 36);
  out.count[0] = 12;
  out.chord[0] = 2 * a;
  std::vector<std::array<int, 3>> tri;
  tri.reserve(kLimit);
  for (const auto& f : faces) tri.push_back({f[0], f[1], f[2]});
  std::size_t levelStart = 0;
  for (std::int32_t j = 1; j <= levels && j <= 5; ++j) {
    const std::size_t levelEnd = tri.size();
    std::vector<std::array<int, 3>> split;  // edges of this level and their vertex
    for (std::size_t t = levelStart; t < levelEnd; ++t) {
      const auto [I, J, K] = tri[t];
      auto mid = [&](int u, int v) {
        // Sorting the ends gives an edge the same key from both of its triangles; otherwise its
        // midpoint would be stored twice.
        const int lo = std::min(u, v), hi = std::max(u, v);
        for (const auto& e : split)
          if (e[0] == lo && e[1] == hi) return e[2];
        const int count = static_cast<int>(out.dirs.size() / 3) + 1;
        if (count > capacity || count > kLimit) {
          jobPrintf(" INTERNAL ERROR: too many points in sphere %d %d %d\n", count, capacity, kLimit);
          jobStop(8, "Too many points in sphere");
        }
        double s[3];
        for (int d = 0; d < 3; ++d) s[d] = out.dirs[3 * lo + d] + out.dirs[3 * hi + d];
        // The midpoint of an edge lies inside the sphere; dividing by its length moves it onto the
        // surface.
        const double len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        for (double c : s) out.dirs.push_back(c / len);
        split.push_back({lo, hi, count - 1});
        return count - 1;
      };
      const int mij = mid(I, J), mjk = mid(J, K), mik = mid(I, K);
      // No edge is split yet at the first triangle, so its three midpoints are new and the last
      // two stored are neighbours.
      if (t == levelStart) {
        const std::size_t last = out.dirs.size() / 3 - 1;
        double d2 = 0.0;
        for (int d = 0; d < 3; ++d) d2 += std::pow(out.dirs[3 * last + d] - out.dirs[3 * (last - 1) + d], 2);
        out.chord[j] = std::sqrt(d2);
      }
      if (j < levels) {
        if (tri.size() > 11995) {
          jobPrintf(" INTERNAL ERROR: too many triangles in sphere %d %d\n", static_cast<int>(tri.size()), kLimit);
          jobStop(8, "Too many points in sphere");
        }
        tri.push_back({I, mij, mik});
        tri.push_back({J, mij, mjk});
        tri.push_back({K, mjk, mik});
        tri.push_back({mij, mjk, mik});
      }
    }
    levelStart = levelEnd;
    out.count[j] = static_cast<std::int32_t>(out.dirs.size() / 3);
  }
}

// Lays shells of points around each atom, from its radius plus widen outwards in steps of spacing,
// and returns the number kept. outer limits the shell radius itself and is not added to the atom's
// radius.
std::int64_t chelpshell(std::int32_t natoms, const double* coords, const double* radii, double widen,
                        double outer, double spacing, std::int64_t npmax, double* x, double* y, double* z,
                        double* weights, std::int32_t weightMode, std::int32_t levelRule) {
  static thread_local SphereDirections sphere;  // rebuilt on every call; not reentrant
  spherepts(sphere, 5, 12000);
  std::vector<double> excl(static_cast<std::size_t>(natoms));
  for (std::int32_t k = 0; k < natoms; ++k) excl[k] = (radii[k] + widen) * (radii[k] + widen);
  const double s = spacing;
  std::int64_t npts = 0;
  for (std::int32_t i = 0; i < natoms; ++i) {
    const double* c = coords + 3 * i;
    double rho = radii[i] + widen;
    const double rho0 = rho;
    int L = 0;
    for (int shell = 1;; ++shell) {
      if (levelRule == 3) {
        // Rule 3 adapts the level only in the first 30 percent of the range, up to 3.5 for rho0 =
        // 2 and outer = 7, and then freezes it. It refines until neighbours are closer than s,
        // then steps back if the coarser level is nearer to s. For rho = 2 and s = 2, level 0 has
        // 2.10 and level 1 has 1.24, so level 0 is taken.
        if (shell == 1 || rho <= rho0 + 0.3 * (outer - rho0)) {
          while (L < 5 && rho * sphere.chord[L] >= s) ++L;
          if (L < 5 && L > 0 && rho * sphere.chord[L - 1] - s < s - rho * sphere.chord[L]) --L;
        }
      } else if (levelRule == 2 || shell == 1) {
        // Takes the coarsest level whose neighbours are closer than s, or 5 if none is. Rule 2
        // repeats this for each shell; other rules keep the level of the first.
        L = 5;
        for (int l = 0; l <= 4; ++l)
          if (rho * sphere.chord[l] < s) {
            L = l;
            break;
          }
      }
      const double rho2 = rho * rho;
      for (std::int32_t u = 0; u < sphere.count[L]; ++u) {
        const double p[3] = {c[0] + rho * sphere.dirs[3 * u], c[1] + rho * sphere.dirs[3 * u + 1],
                             c[2] + rho * sphere.dirs[3 * u + 2]};
        bool keep = true;
        for (std::int32_t k = 0; k < natoms && keep; ++k) {
          if (k == i) continue;
          const double dx = p[0] - coords[3 * k], dy = p[1] - coords[3 * k + 1], dz = p[2] - coords[3 * k + 2];
          const double d2 = dx * dx + dy * dy + dz * dz;
          // A point is dropped inside the first shell of another atom, or when another atom is
          // nearer than its own, so shells of neighbours do not interleave.
          keep = !(d2 < excl[k] || d2 < rho2);
        }
        if (!keep) continue;
        if (npts >= npmax) jobStop(8, "Too many points in CHELP calculation");
        x[npts] = p[0];
        y[npts] = p[1];
        z[npts] = p[2];
        // Mode 1 weights grow with the shell radius: for rho0 = 2 and s = 1 they are 0.8, then
        // 1.2.
        if (weightMode > 0 && weights != nullptr) weights[npts] = weightMode == 1 ? rho / (rho0 + s / 2) : 1.0;
        ++npts;
      }
      rho += s;
      // The test comes after the shell, so an atom gets at least one. An infinite spacing gives
      // just that one, with the 12 directions of level 0.
      if (!(rho < outer)) break;
    }
  }
  return npts;
}

// Fills the whole grid first and then thins it in place, so x, y and z must hold
// (2nx+1)(2ny+1)(2nz+1) points, 9261 for counts of 10, however few are kept.
std::int64_t chelpgrid(std::int32_t natoms, const double* coords, const double* radii, double inner,
                       double outer, const ChelpBox& box, double* x, double* y, double* z) {
  std::int64_t total = 0;
  for (std::int32_t i = -box.nx; i <= box.nx; ++i)
    for (std::int32_t j = -box.ny; j <= box.ny; ++j)
      for (std::int32_t k = -box.nz; k <= box.nz; ++k) {
        x[total] = i * box.dx;
        y[total] = j * box.dy;
        z[total] = k * box.dz;
        ++total;
      }
  auto d2 = [&](std::int64_t p, std::int32_t m) {
    const double dx = x[p] - coords[3 * m], dy = y[p] - coords[3 * m + 1], dz = z[p] - coords[3 * m + 2];
    return dx * dx + dy * dy + dz * dz;
  };
  std::vector<double> r2(static_cast<std::size_t>(natoms));
  for (std::int32_t m = 0; m < natoms; ++m) r2[m] = (radii[m] + inner) * (radii[m] + inner);
  std::int64_t kept = 0;
  for (std::int64_t p = 0; p < total; ++p) {
    bool out = true;
    // The first pass keeps points outside every sphere of radius plus inner.
    for (std::int32_t m = 0; m < natoms && out; ++m) out = d2(p, m) > r2[m];
    if (!out) continue;
    // kept never exceeds p, so the copy cannot overwrite a point that is still to be read.
    x[kept] = x[p];
    y[kept] = y[p];
    z[kept] = z[p];
    ++kept;
  }
  // r2 is reused with the outer radii: the second pass keeps points that lie within at least one
  // of these spheres.
  for (std::int32_t m = 0; m < natoms; ++m) r2[m] = (radii[m] + outer) * (radii[m] + outer);
  const std::int64_t survivors = kept;
  kept = 0;
  for (std::int64_t p = 0; p < survivors; ++p) {
    bool in = false;
    for (std::int32_t m = 0; m < natoms && !in; ++m) in = d2(p, m) < r2[m];
    if (!in) continue;
    x[kept] = x[p];
    y[kept] = y[p];
    z[kept] = z[p];
    ++kept;
  }
  return kept;
}

}  // namespace qv::esp
