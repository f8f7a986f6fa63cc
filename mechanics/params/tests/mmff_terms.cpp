/*
 * Recomputes bonded energies from the rows of a calculation record and a flat xyz array, using
 * plain vector geometry. Each term table gets its own loop that adds into the returned sums. Bend
 * rows also yield the stretch-bend energy, and they point back into the stretch table for
 * reference lengths, so both tables must come from the same record. Atom indices are zero-based.
 */
#include "mmff_terms.h"

#include <cmath>

namespace mmfftest {

namespace {

constexpr double kDeg = 57.29577951308232;
// Half of 143.9325 md A/rad^2 per degree squared: the suite's energies carry this exact unit
// (0.021922 falls short by 8e-6 of it, 1e-4 kcal/mol on a strained molecule's bends).
constexpr double kBendUnit = 0.5 * 143.9325 / (kDeg * kDeg);

struct V {
  double x, y, z;
};
V at(const double* p, int i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }
V sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V a) { return std::sqrt(dot(a, a)); }
double angle(V a, V b) {
  double c = dot(a, b) / (norm(a) * norm(b));
  // Rounding can push the cosine of nearly collinear vectors just past 1 or -1, where acos gives
  // NaN.
  c = c > 1 ? 1 : c < -1 ? -1 : c;
  return std::acos(c);
}
double dist(const double* p, int i, int j) { return norm(sub(at(p, i), at(p, j))); }

// Wilson angle (degrees) of l out of the plane i-j-k at centre j.
double wilson(const double* p, int i, int j, int k, int l) {
  const V ji = sub(at(p, i), at(p, j)), jk = sub(at(p, k), at(p, j)), jl = sub(at(p, l), at(p, j));
  const V n = cross(ji, jk);
  const double s = dot(n, jl) / (norm(n) * norm(jl));
  return std::asin(s > 1 ? 1 : s < -1 ? -1 : s) * kDeg;
}

}  // namespace

BondedEnergies evaluate(const qv::mm::MmCalcData& c, const double* p) {
  BondedEnergies e;
  for (int r = 0; r < c.nStretch; ++r) {
    const double dr = dist(p, c.stretchAtoms[2 * r], c.stretchAtoms[2 * r + 1]) - c.stretchR0[r];
    const double cs = -2.0;
    // With dr = 0.1 the bracket is 1 - 0.2 + 0.0233 = 0.8233.
    e.stretch += 71.96625 * c.stretchK[r] * dr * dr * (1 + cs * dr + 7.0 / 12.0 * cs * cs * dr * dr);
  }
  auto bendAt = [&](int s, bool linear) {
    // w[0] and w[1] are the stretch rows of the two arms; w[2], w[3], w[4] are the atoms, centre
    // in the middle.
    const int* w = &c.bendAtoms[5 * s];
    const double* q = &c.bendParams[4 * s];
    const double th = angle(sub(at(p, w[2]), at(p, w[3])), sub(at(p, w[4]), at(p, w[3])));
    if (linear) {
      // Zero at 180 degrees; q[0] is not read, and the return skips stretch-bend.
      e.bend += 143.9325 * q[1] * (1 + std::cos(th));
      e.bendOpenBabel += 143.9325 * q[1] * (1 + std::cos(th));
      return;
    }
    // q[0] is in radians, while the bend and stretch-bend constants below expect degrees.
    const double dth = (th - q[0]) * kDeg;
    e.bend += kBendUnit * q[1] * dth * dth * (1 - 0.006981317 * dth);
    e.bendOpenBabel += 0.021922 * q[1] * dth * dth * (1 - 0.007 * dth);
    const double dij = dist(p, w[2], w[3]) - c.stretchR0[w[0]];
    const double dkj = dist(p, w[4], w[3]) - c.stretchR0[w[1]];
    e.stretchBend += 2.51210 * (q[2] * dij + q[3] * dkj) * dth;
  };
  for (int s = 0; s < c.nBend; ++s) bendAt(s, false);
  // Linear bends fill the same table backwards from its end: with bendSlots 10 and nLinear 2,
  // slots 9 and 8 are read.
  for (int s = 0; s < c.nLinear; ++s) bendAt(c.bendSlots - 1 - s, true);
  for (int s = 0; s < c.nOop; ++s) {
    const int* w = &c.oopAtoms[8 * s];
    const int i = w[0], j = w[1], k = w[2], l = w[3];
    // Each outer atom in turn is measured against the plane of the other two and centre j.
    const double chi[3] = {wilson(p, i, j, k, l), wilson(p, i, j, l, k), wilson(p, k, j, l, i)};
    for (double x : chi) e.oop += kBendUnit * c.oopK[s] * x * x;
  }
  for (int s = 0; s < c.nTorsion; ++s) {
    const int* w = &c.torsionAtoms[8 * s];
    const double* v = &c.torsionParams[4 * s];
    const V b1 = sub(at(p, w[1]), at(p, w[0])), b2 = sub(at(p, w[2]), at(p, w[1])), b3 = sub(at(p, w[3]), at(p, w[2]));
    const V n1 = cross(b1, b2), n2 = cross(b2, b3);
    // Both arguments carry the factor |n1||n2|, so atan2 needs no normalising or clamping.
    const double phi = std::atan2(dot(cross(n1, n2), b2) / norm(b2), dot(n1, n2));
    e.torsion += 0.5 * (v[0] * (1 + std::cos(phi)) + v[1] * (1 - std::cos(2 * phi)) + v[2] * (1 + std::cos(3 * phi)) +
                        v[3] * (1 + std::cos(4 * phi)));
  }
  return e;
}

}  // namespace mmfftest
