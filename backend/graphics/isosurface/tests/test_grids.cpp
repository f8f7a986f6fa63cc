/*
 * Supplies the fields and grids the surface tests run on and turns the resulting strips into
 * numbers that can be compared. A reference is parsed from text and becomes a grid through gridOf,
 * whose view is what a surface routine reads. On the way back, triangles() unrolls the strips,
 * orientedToLowerValues() gives them a common sense of direction from the grid's gradient, and
 * weld() or the volume and area sums measure them. All grid arrays share one layout, x fastest and
 * z slowest, so point (i, j, k) is at (k * ny + j) * nx + i.
 */
#include "test_grids.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::graphics::isosurface::testing {

GridView TestGrid::view() const {
  // The view holds pointers into this grid's vectors, so the grid must outlive it and the vectors
  // must not be resized meanwhile.
  GridView v;
  v.nx = n[0], v.ny = n[1], v.nz = n[2];
  for (int a = 0; a < 3; ++a) v.origin[a] = origin[a], v.step[a] = step[a];
  v.x = x.data(), v.y = y.data(), v.z = z.data(), v.values = values.data();
  return v;
}

void fillPoints(TestGrid& g) {
  const std::int64_t total = g.n[0] * g.n[1] * g.n[2];
  g.x.resize(total), g.y.resize(total), g.z.resize(total);
  std::int64_t p = 0;
  float zc = g.origin[2];
  // Coordinates accumulate in float, so rounding builds up along an axis and a stored point can
  // differ in its last bits from origin + i * step. The x and y sums restart with each row and
  // plane.
  for (std::int64_t k = 0; k < g.n[2]; ++k, zc += g.step[2]) {
    float yc = g.origin[1];
    for (std::int64_t j = 0; j < g.n[1]; ++j, yc += g.step[1]) {
      float xc = g.origin[0];
      for (std::int64_t i = 0; i < g.n[0]; ++i, xc += g.step[0], ++p) g.x[p] = xc, g.y[p] = yc, g.z[p] = zc;
    }
  }
}

TestGrid makeGrid(const std::function<double(double, double, double)>& f, std::array<double, 3> origin,
                  std::array<double, 3> steps, std::array<int, 3> counts) {
  TestGrid g;
  for (int a = 0; a < 3; ++a) g.n[a] = counts[a], g.origin[a] = float(origin[a]), g.step[a] = float(steps[a]);
  // Casting the first count makes the whole product size_t, so it can't overflow int.
  g.values.reserve(std::size_t(counts[0]) * counts[1] * counts[2]);
  for (int k = 0; k < counts[2]; ++k)
    for (int j = 0; j < counts[1]; ++j)
      for (int i = 0; i < counts[0]; ++i)
        g.values.push_back(
            float(f(origin[0] + i * steps[0], origin[1] + j * steps[1], origin[2] + k * steps[2])));
  fillPoints(g);
  return g;
}

Reference readReference(const std::string& name) {
  // The path is relative, so the tests must run from the directory that holds tests/data.
  std::ifstream in("tests/data/skimage_" + name + ".txt");
  if (!in) throw std::runtime_error("missing reference " + name);
  Reference r;
  std::string line, key;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    ls >> key;
    if (key == "iso")
      ls >> r.iso;
    else if (key == "origin")
      ls >> r.origin[0] >> r.origin[1] >> r.origin[2];
    else if (key == "steps")
      ls >> r.steps[0] >> r.steps[1] >> r.steps[2];
    else if (key == "counts")
      ls >> r.counts[0] >> r.counts[1] >> r.counts[2];
    else if (key == "triangles")
      ls >> r.triangles;
    else if (key == "volume")
      ls >> r.volume;
    else if (key == "area")
      ls >> r.area;
    else if (key == "values") {
      std::size_t n;
      ls >> n;
      r.values.resize(n);
      // The count stands on the key's line, but the numbers are read from the file stream itself
      // and may span several lines. The line end left after the last number comes back as an empty
      // line, which the loop skips.
      for (auto& v : r.values) in >> v;
    } else if (key == "atoms") {
      std::size_t n;
      ls >> n;
      r.atoms.resize(n);
      std::string symbol;
      for (auto& a : r.atoms) in >> symbol >> a.width >> a.x >> a.y >> a.z;
    } else if (key == "vertices") {
      std::size_t n;
      ls >> n;
      r.vertices.resize(n);
      for (auto& v : r.vertices) in >> v[0] >> v[1] >> v[2];
    }
  }
  return r;
}

TestGrid gridOf(const Reference& r, double (*f)(double, double, double)) {
  // Stored values win over atoms, and f is called only when the reference has neither. The number
  // of values must equal the product of the counts, since fillPoints sizes the coordinates from
  // the counts alone.
  if (!r.values.empty()) {
    TestGrid g;
    for (int a = 0; a < 3; ++a)
      g.n[a] = r.counts[a], g.origin[a] = float(r.origin[a]), g.step[a] = float(r.steps[a]);
    g.values = r.values;
    fillPoints(g);
    return g;
  }
  if (!r.atoms.empty()) {
    const auto atoms = r.atoms;
    return makeGrid(
        [atoms](double x, double y, double z) {
          double total = 0;
          for (const auto& a : atoms)
            total += std::exp(-((x - a.x) * (x - a.x) + (y - a.y) * (y - a.y) + (z - a.z) * (z - a.z)) /
                              (a.width * a.width));
          return total;
        },
        r.origin, r.steps, r.counts);
  }
  return makeGrid(f, r.origin, r.steps, r.counts);
}

double sphereField(double x, double y, double z) { return std::exp(-(x * x + y * y + z * z)); }
double torusField(double x, double y, double z) {
  // The distance is measured from a ring of radius 1 in the plane z = 0. At level c the tube
  // radius is 0.5 * sqrt(-ln c), so c = 1/e gives 0.5.
  const double rho = std::sqrt(x * x + y * y);
  return std::exp(-((rho - 1.0) * (rho - 1.0) + z * z) / 0.25);
}
double pOrbitalField(double x, double y, double z) { return z * std::exp(-std::sqrt(x * x + y * y + z * z)); }

std::vector<Triangle> triangles(const StripSurface& s) {
  std::vector<Triangle> out;
  std::int64_t base = 0;
  auto P = [&](std::int64_t i) { return Point{s.x[i], s.y[i], s.z[i]}; };
  for (auto n : s.meshSizes) {
    for (int t = 0; t + 2 < n; ++t) {
      // Every second triangle of a strip runs the other way, so its first two vertices are swapped
      // to keep one winding. Strip a b c d gives a b c, then c b d.
      if (t % 2)
        out.push_back({P(base + t + 1), P(base + t), P(base + t + 2)});
      else
        out.push_back({P(base + t), P(base + t + 1), P(base + t + 2)});
    }
    base += n;
  }
  return out;
}

namespace {
// Unnormalised: its length is twice the triangle's area, which area() halves.
std::array<double, 3> normalOf(const Triangle& t) {
  double u[3], v[3];
  for (int a = 0; a < 3; ++a) u[a] = double(t[1][a]) - t[0][a], v[a] = double(t[2][a]) - t[0][a];
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
}  // namespace

std::vector<Triangle> orientedToLowerValues(const std::vector<Triangle>& tris, const TestGrid& g) {
  std::vector<Triangle> out;
  out.reserve(tris.size());
  auto value = [&](std::int64_t i, std::int64_t j, std::int64_t k) {
    return double(g.values[(k * g.n[1] + j) * g.n[0] + i]);
  };
  for (const auto& t : tris) {
    double c[3], f[3];
    std::int64_t cell[3];
    for (int a = 0; a < 3; ++a) {
      c[a] = (double(t[0][a]) + t[1][a] + t[2][a]) / 3;
      const double local = (c[a] - g.origin[a]) / g.step[a];
      // Clamped to n - 2 so that the cell's far corners stay inside the grid, which needs at least
      // two points per axis. With n = 5 and local = 4.0 the cell is 3 and the fraction 1.0, which
      // is still exact.
      cell[a] =
          std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t(std::floor(local)), 0), g.n[a] - 2);
      f[a] = local - cell[a];
    }
    double grad[3] = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
      const int b[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
      const double v = value(cell[0] + b[0], cell[1] + b[1], cell[2] + b[2]);
      for (int a = 0; a < 3; ++a) {
        // Gradient of the trilinear interpolant: a signed 1/step along axis a, times the
        // interpolation weights of the other two axes. For corner (1, 0, 1) with fractions 0.25 in
        // y and 0.5 in z, the x weight is 0.75 * 0.5 / step.
        double w = (b[a] ? 1 : -1) / double(g.step[a]);
        for (int o = 0; o < 3; ++o)
          if (o != a) w *= b[o] ? f[o] : 1 - f[o];
        grad[a] += w * v;
      }
    }
    const auto n = normalOf(t);
    // A positive product means the normal points uphill, and swapping two vertices reverses it. A
    // product of zero leaves the triangle as it was.
    if (n[0] * grad[0] + n[1] * grad[1] + n[2] * grad[2] > 0)
      out.push_back({t[1], t[0], t[2]});
    else
      out.push_back(t);
  }
  return out;
}

double enclosedVolume(const std::vector<Triangle>& tris) {
  double v = 0;
  for (const auto& t : tris) {
    const double a[3] = {t[0][0], t[0][1], t[0][2]}, b[3] = {t[1][0], t[1][1], t[1][2]},
                 c[3] = {t[2][0], t[2][1], t[2][2]};
    // Six times the signed volume of the tetrahedron from the origin to the triangle. The sum is
    // independent of the origin only for a closed, consistently wound surface, and is positive
    // when the normals point outward.
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

double area(const std::vector<Triangle>& tris) {
  double s = 0;
  for (const auto& t : tris) {
    const auto n = normalOf(t);
    s += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
  }
  return s;
}

Welded weld(const std::vector<Triangle>& tris) {
  Welded w;
  for (const auto& t : tris) {
    std::array<int, 3> id;
    // A new position gets the next free id, while a known one keeps its own. Matching is exact, so
    // vertices differing in the last bit stay separate.
    for (int i = 0; i < 3; ++i) id[i] = w.ids.emplace(t[i], int(w.ids.size())).first->second;
    if (id[0] != id[1] && id[1] != id[2] && id[0] != id[2]) w.tris.push_back(id);
  }
  return w;
}

std::map<std::pair<int, int>, int> Welded::edgeUses() const {
  std::map<std::pair<int, int>, int> uses;
  for (const auto& t : tris)
    for (int i = 0; i < 3; ++i) ++uses[{std::min(t[i], t[(i + 1) % 3]), std::max(t[i], t[(i + 1) % 3])}];
  return uses;
}

int Welded::edgesRunAlike() const {
  std::map<std::pair<int, int>, int> runs;
  for (const auto& t : tris)
    for (int i = 0; i < 3; ++i) ++runs[{t[i], t[(i + 1) % 3]}];
  int alike = 0;
  for (const auto& [edge, n] : runs) alike += n > 1;
  return alike;
}

int Welded::euler() const {
  // Vertices are counted from the kept triangles, not from ids, which also holds positions seen
  // only in dropped ones. A closed sphere gives 2 (a tetrahedron: 4 - 6 + 4), a torus 0, and
  // separate pieces add up.
  std::map<int, int> used;
  for (const auto& t : tris)
    for (int i : t) used[i] = 1;
  return int(used.size()) - int(edgeUses().size()) + int(tris.size());
}

std::tuple<long, long, long, int> edgeKey(const std::array<double, 3>& p, const TestGrid& g) {
  long idx[3];
  int axis = -1;
  for (int a = 0; a < 3; ++a) {
    const double local = (p[a] - g.origin[a]) / g.step[a];
    const double r = std::round(local);
    // The comparison is exact, and the vertex is expected to be off the grid on one axis at most;
    // otherwise the last such axis is reported. With origin 0 and step 0.5, (1.0, 0.75, 2.0) gives
    // (2, 1, 4) and axis 1.
    if (local == r) {
      idx[a] = long(r);
    } else {
      idx[a] = long(std::floor(local));
      axis = a;
    }
  }
  return {idx[0], idx[1], idx[2], axis};
}

}  // namespace qv::graphics::isosurface::testing
