#pragma once
// Test grids from formulas and stored values, and what the tests measure on strip surfaces:
// welded vertices, closedness, Euler characteristic, enclosed volume and area.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "qv/graphics/isosurface/marching.h"

namespace qv::graphics::isosurface::testing {

struct TestGrid {
  std::int64_t n[3] = {0, 0, 0};
  float origin[3] = {0, 0, 0};
  float step[3] = {1, 1, 1};
  std::vector<float> x, y, z, values;
  GridView view() const;
};

// Values f(x0 + i*dx, ...) in double, rounded to float; point arrays by repeated addition.
TestGrid makeGrid(const std::function<double(double, double, double)>& f, std::array<double, 3> origin,
                  std::array<double, 3> steps, std::array<int, 3> counts);
void fillPoints(TestGrid& g);

struct Reference {
  float iso = 0;
  std::array<double, 3> origin{}, steps{};
  std::array<int, 3> counts{};
  long triangles = 0;
  double volume = 0, area = 0;
  std::vector<float> values;  // when stored
  struct Atom {
    double width, x, y, z;
  };
  std::vector<Atom> atoms;  // a promolecule: one Gaussian per atom
  std::vector<std::array<double, 3>> vertices;
};
Reference readReference(const std::string& name);
// The grid of a reference: its stored values, its atoms' Gaussians, or f on its points.
TestGrid gridOf(const Reference& r, double (*f)(double, double, double));

double sphereField(double x, double y, double z);
double torusField(double x, double y, double z);
double pOrbitalField(double x, double y, double z);

using Point = std::array<float, 3>;
using Triangle = std::array<Point, 3>;

std::vector<Triangle> triangles(const StripSurface& s);
// Each triangle turned so that its normal points toward lower values of the grid.
std::vector<Triangle> orientedToLowerValues(const std::vector<Triangle>& tris, const TestGrid& g);
double enclosedVolume(const std::vector<Triangle>& tris);  // signed, by divergence
double area(const std::vector<Triangle>& tris);

// Welded mesh: vertices by exact position, triangles as vertex ids (degenerate ones dropped).
struct Welded {
  std::map<Point, int> ids;
  std::vector<std::array<int, 3>> tris;
  // undirected edge -> number of triangles using it
  std::map<std::pair<int, int>, int> edgeUses() const;
  // Directed edges that more than one triangle runs in the same direction (0: wound alike).
  int edgesRunAlike() const;
  int euler() const;
};
Welded weld(const std::vector<Triangle>& tris);

// A vertex's grid edge (i, j, k, axis) from its position; axis -1 when it sits on a grid point.
std::tuple<long, long, long, int> edgeKey(const std::array<double, 3>& p, const TestGrid& g);

}  // namespace qv::graphics::isosurface::testing
