// Values and derivatives of constrained angles and dihedrals, the convergence test with its step,
// and the final report of the constraints.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "constraint_units.h"
#include "qv/common/signals.h"
#include "output_lines.h"
#include "qv/constraints/constraints.h"
#include "qv/fortio/fortio.h"
#include "qv/io/geometry.h"

using qv::common::softKillRequested;
using qv::io::angprt;
using qv::io::dihprt;

namespace qv::constraints {

namespace fio = qv::fortio;

namespace {

using detail::put;
using detail::putf;


// Plain Cartesian vector for the derivative formulas below. It carries no unit, so results follow
// whatever length unit the coordinates have.
struct V3 {
  double x, y, z;
};
// Atom numbers are 1-based and coordinates are packed x, y, z, so atom 2 reads c[3] to c[5]. The
// number is not range-checked: a caller must not pass the 0 that fills unused table slots.
V3 at(const double* c, std::int32_t i) { return {c[3 * (i - 1)], c[3 * (i - 1) + 1], c[3 * (i - 1) + 2]}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }

// Stores minus the derivative for atom i.
void setMinus(double* deriv, std::int32_t i, V3 g) {
  deriv[3 * (i - 1)] = -g.x;
  deriv[3 * (i - 1) + 1] = -g.y;
  deriv[3 * (i - 1) + 2] = -g.z;
}

}  // namespace

// Angle a-b-c with its vertex at b, in radians from 0 to pi. The vector receives minus the
// derivative because the residual is target minus value. All L entries are cleared first and only
// the nine belonging to the three atoms are filled, so L may include multiplier rows, which stay
// zero.
void angleDerivatives(std::int32_t L, std::int32_t a, std::int32_t b, std::int32_t c, const double* coords,
                      double& value, double* deriv) {
  std::fill(deriv, deriv + L, 0.0);
  const V3 u = at(coords, a) - at(coords, b);
  const V3 v = at(coords, c) - at(coords, b);
  const V3 w = at(coords, a) - at(coords, c);
  const double l = norm(u), m = norm(v), k = norm(w);
  // Law of cosines: with l = m = 1 and k = sqrt(2) the cosine is 0 and the angle pi/2.
  double cosine = (l * l + m * m - k * k) / (2.0 * l * m);
  // Rounding can push the cosine just past 1 for a straight angle, which would turn both acos and
  // the square root below into NaN.
  if (std::abs(cosine) > 1.0) cosine = std::copysign(1.0, cosine);
  value = std::acos(cosine);
  const double sine = std::sqrt(1.0 - cosine * cosine);
  // The value is already set here, but the derivatives stay zero, since both formulas below divide
  // by the sine.
  if (sine < kLinearSine) return;
  const V3 uh = (1.0 / l) * u, vh = (1.0 / m) * v;
  const V3 ga = (1.0 / (l * sine)) * (cosine * uh - vh);  // d(angle)/d(a)
  const V3 gc = (1.0 / (m * sine)) * (cosine * vh - uh);
  setMinus(deriv, a, ga);
  setMinus(deriv, c, gc);
  // Moving all three atoms together leaves the angle unchanged, so the three derivatives sum to
  // zero and the vertex takes the negative of the other two.
  setMinus(deriv, b, -1.0 * (ga + gc));
}

// Dihedral a-b-c-d about the axis b-c, in radians from -pi to pi, with minus its derivative. On a
// false return the value is 0 and the vector is all zeros, so a caller that goes on adds no force
// for this constraint.
bool dihedralDerivatives(std::int32_t L, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                         const double* coords, double& value, double* deriv) {
  std::fill(deriv, deriv + L, 0.0);
  value = 0.0;
  const V3 pa = at(coords, a), pb = at(coords, b), pc = at(coords, c), pd = at(coords, d);
  const V3 axis = pc - pb;
  // The length of u is |a-b| times |axis| times the sine of the angle at b. Comparing it with
  // kLinearSine times those two lengths therefore tests the sine itself, whatever the bond lengths
  // are.
  const V3 u = cross(pa - pb, axis);
  const V3 w = cross(pd - pc, axis);
  const double nu = norm(u), nw = norm(w), g = norm(axis);
  // Collinear a-b-c or b-c-d: no plane, so no angle and no direction.
  if (g == 0.0 || nu < kLinearSine * norm(pa - pb) * g || nw < kLinearSine * norm(pd - pc) * g) return false;
  double cosine = dot(u, w) / (nu * nw);
  if (std::abs(cosine) > 1.0) cosine = std::copysign(1.0, cosine);
  value = std::acos(cosine);
  // acos only yields 0 to pi, so the sense of rotation about the axis supplies the sign.
  if (dot(cross(u, w), axis) < 0.0) value = -value;
  // The usual closed form over F = a - b, G = b - c, H = d - c, with A = F x G, B = H x G; its
  // angle has the sign of ours.
  const V3 F = pa - pb, G = pb - pc, H = pd - pc;
  const V3 A = cross(F, G), B = cross(H, G);
  const double A2 = dot(A, A), B2 = dot(B, B);
  const V3 da = (-g / A2) * A;
  const V3 dd = (g / B2) * B;
  // The two mixed terms appear in db and dc with opposite signs, so the four derivatives sum to
  // zero as a rigid shift requires.
  const V3 db = (g / A2) * A + (dot(F, G) / (A2 * g)) * A - (dot(H, G) / (B2 * g)) * B;
  const V3 dc = (-g / B2) * B - (dot(F, G) / (A2 * g)) * A + (dot(H, G) / (B2 * g)) * B;
  setMinus(deriv, a, da);
  setMinus(deriv, b, db);
  setMinus(deriv, c, dc);
  setMinus(deriv, d, dd);
  return true;
}

// Tests the point at which the gradient was taken and applies the step only if the optimisation
// goes on. On convergence the variables therefore still match that gradient and energy.
ConvergenceResult conconv(std::int32_t m, const ConvergenceTest& test, const double* gradient,
                          const double* step, double* variables, bool partialRun, std::int32_t n,
                          const std::int32_t* freeFlags) {
  ConvergenceResult r;
  double gs = 0.0, ds = 0.0;
  for (std::int32_t i = 0; i < m; ++i) {
    r.maxGradient = std::max(r.maxGradient, std::abs(gradient[i]));
    gs += gradient[i] * gradient[i];
    const double change = step[i] * kAngstromPerBohrStep;
    r.maxChange = std::max(r.maxChange, std::abs(change));
    ds += change * change;
  }
  if (m > 0) {
    r.rmsGradient = std::sqrt(gs / m);
    r.rmsChange = std::sqrt(ds / m);
  }
  const bool print = test.printLevel >= 2;
  r.converged = true;
  if (print) {
    put("");
    put("");
    put(std::string(29, ' ') + "   RMS      Maximum   Tolerance   Cnvged?");
    put(std::string(29, ' ') + "---------  ---------  ---------   -------");
    put("");
  }
  // The largest component decides; the RMS values are only reported. A value equal to its
  // tolerance passes.
  const bool gradientMet = r.maxGradient <= test.gradientTolerance;
  if (!gradientMet) r.converged = false;
  if (print)
    putf("     Gradient                 %8.5f   %8.5f   %8.5f     %s", r.rmsGradient, r.maxGradient,
         test.gradientTolerance, gradientMet ? "yes" : " no");
  const bool changeMet = r.maxChange <= test.coordinateTolerance;
  if (!changeMet) r.converged = false;
  if (print)
    putf("     Coordinate changes       %8.5f   %8.5f   %8.5f     %s", r.rmsChange, r.maxChange,
         test.coordinateTolerance, changeMet ? "yes" : " no");
  // Second way to converge: the gradient is met, the step is still too large, but the energy has
  // stopped changing. This notice is printed at any print level.
  if (!r.converged && gradientMet && std::abs(test.energy - test.previousEnergy) < test.energyTolerance) {
    r.converged = true;
    put("");
    put("     Energy difference below " + fio::fmtE(test.energyTolerance, 8, 2) +
        "     ** HALTING OPTIMIZATION **");
    put("");
  }
  // A termination request also counts as converged, which keeps the step from being applied;
  // terminationRequested lets the caller tell the two apart.
  if (softKillRequested() != 0) {
    r.converged = true;
    r.terminationRequested = true;
    put("");
    put("  Termination request received");
  }
  if (!r.converged) {
    const std::int32_t n3 = 3 * n;
    const bool partial = partialRun && freeFlags != nullptr;
    // In a partial run only atoms flagged 1 move. Entries from n3 on belong to no atom and always
    // take their step; with n = 4, entry 7 is in the third atom and entry 12 is already past the
    // coordinates.
    for (std::int32_t i = 0; i < m; ++i)
      if (!partial || i >= n3 || freeFlags[i / 3] == 1) variables[i] += step[i];
  } else if (print) {
    put("");
    put("");
    put(" *************************************************");
    put(" **  CONVERGENCE CRITERIA APPARENTLY SATISFIED  **");
    put(" *************************************************");
    put("");
    put("");
  }
  return r;
}

// Distances are printed as they come from coords without conversion, so coords must be in Angstrom
// for the label to hold. The scratch array needs n * n reals.
void confinal(std::int32_t n, std::int32_t count, const ConstraintTable& t, const double* coords,
              double* scratch) {
  put("");
  put("** Final Values for requested Constraints **");
  // The full distance matrix is built once and shared by the distance, angle and dihedral lines.
  // It is symmetric, so the order of the two atoms does not matter.
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < n; ++j)
      scratch[i + j * n] = norm(at(coords, i + 1) - at(coords, j + 1));
  for (std::int32_t k = 0; k < count; ++k) {
    if (t.type[k] == kDistance)
      putf("  Distance       %3d%3d       is %10.6f Angstroms", t.a[k], t.b[k],
           scratch[(t.a[k] - 1) + (t.b[k] - 1) * n]);
    else if (t.type[k] == kAngle)
      angprt(n, t.a[k], t.b[k], t.c[k], scratch);
    else
      dihprt(n, t.a[k], t.b[k], t.c[k], t.d[k], coords, scratch);
  }
}

}  // namespace qv::constraints
