// Geometry utilities and the geometry printout.
#include "qv/io/geometry.h"

#include <algorithm>
#include <cmath>

#include "qv/farray/farray.h"
#include "qv/common/messages.h"
#include "qv/symmetry/symmetry.h"
#include "qv/numeric/vecmat.h"

using qv::common::jobPrintf;
using qv::common::flushout;

namespace qv::io {

namespace {

// Two atoms closer than this are bonded in the printout.
constexpr double kBondLimit = 2.0;
// The distance table checks 0.4 as single precision holds it.
constexpr double kTooCloseTable = 0.4000000059604645;

double distance(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Rounding can push a cosine just past 1 in size, where acos gives NaN and the square roots in
// dihprt would get a negative argument.
double clampCos(double c) { return std::fabs(c) > 1.0 ? std::copysign(1.0, c) : c; }

// Cosine of the angle at the middle atom of a chain with sides a (first-middle), c (middle-last)
// and b (first-last).
double cosAt(double a, double b, double c) { return clampCos((a * a - b * b + c * c) / (2.0 * a * c)); }

}  // namespace

// Here n counts single values, so three atoms need 9, while ang2bohr takes the number of atoms.
void bohr2ang(std::int32_t n, double* values) {
  for (std::int32_t i = 0; i < n; ++i) values[i] *= kAngstromPerBohr;
}

void ang2bohr(std::int32_t natoms, double* coords) {
  for (std::int32_t i = 0; i < 3 * natoms; ++i) coords[i] *= kBohrPerAngstrom;
}

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Scales v in place and sets status 1. A vector shorter than 1e-14 is left as it is with status
// -1, which avoids dividing by almost nothing.
void unit3(double* v, std::int32_t& status) {
  const double len = std::sqrt(dot3(v, v));
  if (len >= 1.0e-14) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
    status = 1;
  } else {
    status = -1;
  }
}

// Reports each close pair instead of stopping at the first. The limit is 0.4 in double precision,
// slightly below the one in distmat, so a distance of exactly that value passes here but is
// reported there.
void chkclose(std::int32_t natoms, const double* coords, std::int32_t& flag) {
  flag = 0;
  for (std::int32_t j = 2; j <= natoms; ++j)
    for (std::int32_t i = 1; i < j; ++i)
      if (distance(coords + 3 * (i - 1), coords + 3 * (j - 1)) < 0.4) {
        jobPrintf("\n  Atoms %3d and %3d are too close\n\n", j, i);
        flag = 1;
      }
}

// Drops atoms with number 0 and closes the gaps. The map holds 1-based output positions, or -1 for
// a dropped atom: numbers 6, 0, 1 give 6, 1 and the map 1, -1, 2.
void rmdummy(std::int32_t natomsIn, const std::int32_t* Zin, const double* coordsIn,
             std::int32_t& natomsOut, std::int32_t* Zout, double* coordsOut, std::int32_t* map) {
  // The caller asks for the map by setting its first entry to 0. This is read before the loop,
  // which overwrites that entry.
  const bool fillMap = map != nullptr && map[0] == 0;
  std::int32_t n = 0;
  for (std::int32_t k = 0; k < natomsIn; ++k) {
    if (Zin[k] == 0) {
      if (fillMap) map[k] = -1;
      continue;
    }
    Zout[n] = Zin[k];
    std::copy(coordsIn + 3 * k, coordsIn + 3 * k + 3, coordsOut + 3 * n);
    ++n;
    if (fillMap) map[k] = n;
  }
  natomsOut = n;
}

// The input coordinates go to center as writable data before they are rotated, so callers should
// not count on them staying unchanged.
void rotgeom(std::int32_t natoms, const std::int32_t* Z, const double* R, double* coordsIn,
             double* coordsOut) {
  if (natoms < 1) return;
  double centroid[3];
  qv::symmetry::center(natoms, Z, coordsIn, centroid);
  qv::farray::F2<const double> r(R, 3, 3);
  for (std::int32_t a = 0; a < natoms; ++a) {
    const double* x = coordsIn + 3 * a;
    // Each output component needs all three input ones, so coordsOut must not overlap coordsIn.
    for (int i = 1; i <= 3; ++i)
      coordsOut[3 * a + i - 1] = r(i, 1) * x[0] + r(i, 2) * x[1] + r(i, 3) * x[2];
  }
}

// Fills labels with 1 to n and the whole n by n table, both halves, which angprt and dihprt later
// read.
void distmat(std::int32_t natoms, const double* coords, std::int32_t* labels, double* Dp,
             std::int32_t& flag) {
  const std::int32_t n = std::max<std::int32_t>(natoms, 0);
  qv::farray::F2<double> D(Dp, n, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    labels[i - 1] = i;
    for (std::int32_t j = 1; j <= n; ++j)
      D(i, j) = i == j ? 0.0 : distance(coords + 3 * (i - 1), coords + 3 * (j - 1));
  }
  jobPrintf("\n  Interatomic distances (Angstroms)\n");
  // Prints six columns at a time: 8 atoms give a block for columns 1 to 6 and one for 7 and 8.
  for (std::int32_t first = 1; first <= n; first += 6) {
    const std::int32_t last = std::min(first + 5, n);
    jobPrintf("\n     ");
    for (std::int32_t c = first; c <= last; ++c) jobPrintf("     %2d     ", labels[c - 1]);
    jobPrintf("\n");
    for (std::int32_t i = 1; i <= n; ++i) {
      jobPrintf(" %2d  ", i);
      for (std::int32_t c = first; c <= last; ++c) jobPrintf("%12.6f", D(i, c));
      jobPrintf("\n");
    }
  }
  flag = 0;
  for (std::int32_t p = 2; p <= n; ++p)
    for (std::int32_t q = 1; q < p; ++q)
      if (D(p, q) < kTooCloseTable) {
        jobPrintf("\n  ***ERROR***  Atoms %3d and %3d are too close\n\n", p, q);
        flag = 1;
      }
  const std::int32_t six = 6;
  flushout(&six);
}

// The angle is at j and comes from the table alone, so distmat must have filled it for the same
// natoms. Sides 3 and 4 with 5 between the end atoms give (9 - 25 + 16) / 24 = 0, printed as
// 90.000.
void angprt(std::int32_t natoms, std::int32_t i, std::int32_t j, std::int32_t k, const double* Dp) {
  qv::farray::F2<const double> D(Dp, natoms, natoms);
  const double c = cosAt(D(i, j), D(i, k), D(j, k));
  jobPrintf("  Angle          %3d%3d%3d    is %8.3f degrees\n", i, j, k, std::acos(c) * kDegreesPerRadian);
}

void dihprt(std::int32_t natoms, std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t l,
            const double* coords, const double* Dp) {
  qv::farray::F2<const double> D(Dp, natoms, natoms);
  const double* ri = coords + 3 * (i - 1);
  const double* rj = coords + 3 * (j - 1);
  const double* rk = coords + 3 * (k - 1);
  const double* rl = coords + 3 * (l - 1);
  double b1[3], b2[3], b3[3], u[3], w[3], uw[3];
  for (int x = 0; x < 3; ++x) {
    b1[x] = rj[x] - ri[x];
    b2[x] = rk[x] - rj[x];
    b3[x] = rl[x] - rk[x];
  }
  // Both products take the later bond first. Swapping the operands of just one would flip the sign
  // of the cosine and turn 60 degrees into 120.
  qv::numeric::V_Crossd(b2, b1, u);
  qv::numeric::V_Crossd(b3, b2, w);
  const double cos1 = cosAt(D(i, j), D(i, k), D(j, k));
  const double cos2 = cosAt(D(j, k), D(j, l), D(k, l));
  const double s1 = std::sqrt(1.0 - cos1 * cos1), s2 = std::sqrt(1.0 - cos2 * cos2);
  double angle = 0.0;
  // If three neighbouring atoms lie on a line, one normal vanishes and the dihedral is undefined;
  // it is then printed as 0 instead of dividing by zero.
  if (s1 >= 1.0e-6 && s2 >= 1.0e-6) {
    // The length of u is D(i, j) * D(j, k) * s1 and that of w is D(j, k) * D(k, l) * s2, which is
    // why D(j, k) appears twice.
    const double c = clampCos(dot3(u, w) / (D(i, j) * D(j, k) * D(j, k) * D(k, l) * s1 * s2));
    angle = std::acos(c) * kDegreesPerRadian;
    qv::numeric::V_Crossd(u, w, uw);
    // The arc cosine gives only 0 to 180 degrees; the side of b2 to which the product of the
    // normals points supplies the sign.
    if (dot3(uw, b2) < 0.0) angle = -angle;
  }
  jobPrintf("  Dihedral angle %3d%3d%3d%3d is %8.3f degrees\n", i, j, k, l, angle);
}

// The table must be built first, since the bond tests and both print routines read it. Close atoms
// only set flag; the angles are still printed.
void geomprt(std::int32_t natoms, const double* coords, std::int32_t* labels, double* Dp,
             std::int32_t& flag) {
  distmat(natoms, coords, labels, Dp, flag);
  if (natoms < 3) return;
  qv::farray::F2<const double> D(Dp, natoms, natoms);
  auto bonded = [&](std::int32_t p, std::int32_t q) { return D(p, q) < kBondLimit; };
  jobPrintf("\n");
  // Each set of three atoms is visited once, with each atom tried as the middle one, so three
  // mutually bonded atoms give three angles.
  for (std::int32_t c = 3; c <= natoms; ++c)
    for (std::int32_t b = 2; b < c; ++b)
      for (std::int32_t a = 1; a < b; ++a) {
        if (bonded(c, b) && bonded(b, a)) angprt(natoms, c, b, a, Dp);
        if (bonded(c, a) && bonded(a, b)) angprt(natoms, c, a, b, Dp);
        if (bonded(b, c) && bonded(c, a)) angprt(natoms, b, c, a, Dp);
      }
  if (natoms < 4) return;
  jobPrintf("\n");
  for (std::int32_t d = 4; d <= natoms; ++d)
    for (std::int32_t c = 3; c < d; ++c)
      for (std::int32_t b = 2; b < c; ++b)
        for (std::int32_t a = 1; a < b; ++a) {
          // The twelve chains through these four atoms, printed when all three bonds exist.
          const std::int32_t chains[12][4] = {{b, d, c, a}, {b, c, d, a}, {c, d, b, a}, {c, d, a, b},
                                              {d, c, b, a}, {d, c, a, b}, {c, b, d, a}, {d, b, c, a},
                                              {d, a, c, b}, {d, a, b, c}, {c, a, d, b}, {d, b, a, c}};
          // Four atoms have 24 orders, and a chain read backwards is the same chain, which leaves
          // 12.
          for (const auto& ch : chains)
            if (bonded(ch[0], ch[1]) && bonded(ch[1], ch[2]) && bonded(ch[2], ch[3]))
              dihprt(natoms, ch[0], ch[1], ch[2], ch[3], coords, Dp);
        }
}

void updarc() { jobPrintf(" Updateing archive not implemented!\n"); }

}  // namespace qv::io
