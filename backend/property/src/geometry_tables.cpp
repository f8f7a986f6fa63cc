// The bond matrix and the tables of bond lengths, angles and dihedrals.
#include <cmath>
#include <cstdlib>

#include "qv/common/messages.h"
#include "qv/property/logp.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {
// Fills a symmetric n by n bond matrix, either from interatomic distances or from the bond lines
// of an input deck, and prints lengths, angles and dihedrals from it. Coordinates arrive in bohr,
// three per atom, and kBohr turns distances into angstroms for the radius test and the length
// table. The matrix uses zero-based atoms and zero for no bond, while deck lines and printed
// tables count atoms from one. geominfo starts the work and passes the finished matrix to
// geomtables, which tests entries only for being nonzero.
constexpr double kBohr = 0.5291771;
constexpr double kDeg = 57.295780490442965;
// Radii in angstroms, indexed by atomic number from 0 to 98; radius() gives 0 outside that range.
constexpr double kRadius[99] = {
    0,    0.32, 0.93, 1.23, 0.9,  0.82, 0.77, 0.75, 0.73, 0.72, 0.71, 1.54, 1.36, 1.18, 1.11, 1.06, 1.02, 0.99, 0.98, 2.03,
    1.74, 1.44, 1.32, 1.22, 1.18, 1.17, 1.17, 1.16, 1.15, 1.17, 1.25, 1.26, 1.22, 1.2,  1.16, 1.14, 1.12, 2.16, 1.91, 1.62,
    1.45, 1.34, 1.3,  1.27, 1.25, 1.25, 1.28, 1.34, 1.48, 1.44, 1.41, 1.4,  1.36, 1.33, 1.31, 2.35, 1.98, 1.69, 1.65, 1.65,
    1.64, 1.63, 1.62, 1.85, 1.61, 1.59, 1.59, 1.58, 1.57, 1.56, 1.56, 1.56, 1.44, 1.34, 1.3,  1.28, 1.26, 1.27, 1.3,  1.34,
    1.49, 1.48, 1.47, 1.46, 1.46, 1.45, 1.5,  1.5,  1.5,  1.5,  1.65, 1.5,  1.42, 1.5,  1.5,  1.5,  1.5,  1.5,  1.5};

double radius(std::int32_t z) { return z >= 0 && z < 99 ? kRadius[z] : 0.0; }
void sub(const double* a, const double* b, double* c) {
  for (int k = 0; k < 3; ++k) c[k] = a[k] - b[k];
}
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}
// A zero vector stays as it is, which avoids a division by zero.
void unit(double* a) {
  const double l = std::sqrt(dot(a, a));
  if (l > 0)
    for (int k = 0; k < 3; ++k) a[k] /= l;
}
double dist(const double* a, const double* b) {
  double d[3];
  sub(a, b, d);
  return std::sqrt(dot(d, d));
}
}  // namespace

// Only ever writes ones: existing entries are not cleared, so the caller supplies a zeroed matrix.
// With factor 1.25, two carbons are bonded up to (0.77 + 0.77) * 1.25 = 1.925 angstroms.
void nearbonds(std::int32_t n, const double* r, const std::int32_t* z, BondMatrix& b, double factor) {
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = i + 1; j < n; ++j)
      if (dist(r + 3 * i, r + 3 * j) * kBohr <= (radius(z[i]) + radius(z[j])) * factor)
        b[static_cast<std::size_t>(i * n + j)] = b[static_cast<std::size_t>(j * n + i)] = 1;
}

BondMatrix geominfo(std::int32_t n, const std::int32_t* z, const double* r, const std::vector<std::string>& deck,
                    std::int32_t mode, std::int32_t tables, double factor) {
  BondMatrix b(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  if (mode == 2) {
    nearbonds(n, r, z, b, factor);
  } else {
    std::size_t at = 0;
    // This leaves the index just past the first line that does not begin with "C ", so leading
    // comment lines do not count as the title. The next two lines are then skipped before the
    // search for HESSIAN.
    if (at < deck.size()) ++at;
    while (at < deck.size() && deck[at - 1].rfind("C ", 0) == 0) ++at;
    at += 2;
    while (at < deck.size() && deck[at].rfind("HESSIAN", 0) != 0) ++at;
    if (at >= deck.size()) return b;
    // Skips the HESSIAN line and one line per started dozen of atoms: 25 atoms give (25 + 11) / 12
    // = 3 lines.
    at += 1 + static_cast<std::size_t>((n + 11) / 12);
    for (; at < deck.size(); ++at) {
      const std::string& l = deck[at];
      if (l.rfind("ENDHESS", 0) == 0) break;
      int v[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        // Fields are five columns wide: first atom, second atom, bond value. A short line yields
        // empty fields, which read as 0.
        const std::string f = l.size() > static_cast<std::size_t>(5 * k) ? l.substr(static_cast<std::size_t>(5 * k), 5) : "";
        char* end = nullptr;
        v[k] = static_cast<int>(std::strtol(f.c_str(), &end, 10));
        bool blank = true;
        for (char c : f) blank = blank && c == ' ';
        // A blank field counts as 0, but text that is not a number ends the reading. This return,
        // like the others inside the deck branch, keeps the bonds stored so far and prints no
        // tables.
        if (!blank && end == f.c_str()) return b;
      }
      if (v[0] < 1 || v[0] > n || v[1] > n) return b;
      // The value is stored in both directions as read, so the kinds 2, 3 and 5 survive here,
      // whereas nearbonds knows only 1. A second atom below 1 makes the line a no-op.
      if (v[1] >= 1) b[static_cast<std::size_t>((v[0] - 1) * n + v[1] - 1)] = b[static_cast<std::size_t>((v[1] - 1) * n + v[0] - 1)] = v[2];
    }
  }
  if (mode == 0) return b;
  jobPrintf(mode == 1 ? "\n\n                          Geometry information\n\n"
                      : "\n\n                Geometry information (nearest neighbor)\n\n");
  geomtables(n, r, b, tables);
  return b;
}

// The bits of tables select the output independently: 1 for lengths, 2 for angles, 4 for
// dihedrals; 5 prints lengths and dihedrals.
void geomtables(std::int32_t n, const double* r, const BondMatrix& b, std::int32_t tables) {
  auto bonded = [&](std::int32_t i, std::int32_t j) { return b[static_cast<std::size_t>(i * n + j)] != 0; };
  if (tables & 1) {
    jobPrintf("\n                              Bond Lengths\n\n");
    jobPrintf("%4s ", " ");
    for (int k = 0; k < 3; ++k) jobPrintf("    I    J    R  ");
    jobPrintf("    I    J    R  \n");
    jobPrintf("%3d) ", 1);
    int count = 0;
    for (std::int32_t i = 0; i < n - 1; ++i)
      for (std::int32_t j = i + 1; j < n; ++j)
        if (bonded(i, j)) {
          jobPrintf(" %4d-%4d %6.4f", i + 1, j + 1, dist(r + 3 * i, r + 3 * j) * kBohr);
          if (++count % 4 == 0) jobPrintf("\n%3d) ", count + 1);
        }
    if (count % 4 != 0) jobPrintf("\n");
  }
  if (tables & 2) {
    jobPrintf("\n                              Bond Angles\n\n");
    jobPrintf("%4s ", " ");
    for (int k = 0; k < 2; ++k) jobPrintf("    I    J    K  Theta ");
    jobPrintf("    I    J    K  Theta \n");
    int count = 0;
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t k = i + 1; k < n; ++k) {
          // J is the vertex and K runs above I, so each angle is listed once.
          if (j == i || j == k || !bonded(i, j) || !bonded(j, k)) continue;
          const double a = dist(r + 3 * i, r + 3 * j), c = dist(r + 3 * j, r + 3 * k), d = dist(r + 3 * i, r + 3 * k);
          // Law of cosines; the bohr units cancel. With a = c = 1 and d * d = 2 the cosine is 0,
          // hence 90 degrees. Coinciding atoms also get cosine 0 rather than a division by zero.
          double cs = a * c == 0 ? 0.0 : (a * a + c * c - d * d) / (2 * a * c);
          // Rounding can push the cosine of a straight angle just past 1 in size, where acos would
          // return NaN.
          cs = std::max(-1.0, std::min(1.0, cs));
          if (count % 3 == 0) jobPrintf("%3d) ", count + 1);
          jobPrintf(" %4d-%4d-%4d %7.3f", i + 1, j + 1, k + 1, std::acos(cs) * kDeg);
          if (++count % 3 == 0) jobPrintf("\n");
        }
    if (count % 3 != 0) jobPrintf("\n");
  }
  if (tables & 4) {
    jobPrintf("\n                               Dihedrals\n\n     ");
    jobPrintf("    I    J    K    L   Theta ");
    jobPrintf("    I    J    K    L   Theta \n     ");
    int count = 0;
    for (std::int32_t i = 0; i < n - 1; ++i)
      for (std::int32_t j = i + 1; j < n; ++j)
        for (std::int32_t k = 0; k < n; ++k)
          for (std::int32_t l = 0; l < n; ++l) {
            // The chain is i-k-l-j with k-l as the central bond. Requiring i < j drops the same
            // chain read backwards.
            if (k == i || k == j || l == i || l == j || l == k) continue;
            if (!bonded(i, k) || !bonded(k, l) || !bonded(l, j)) continue;
            double a[3], bb[3], c[3], d[3], nA[3], nB[3];
            sub(r + 3 * i, r + 3 * k, a);
            sub(r + 3 * l, r + 3 * k, bb);
            sub(r + 3 * k, r + 3 * l, c);
            sub(r + 3 * j, r + 3 * l, d);
            cross(bb, a, nA);
            cross(c, d, nB);
            const double la = std::sqrt(dot(nA, nA)), lb = std::sqrt(dot(nB, nB));
            // A straight i-k-l or k-l-j leaves a plane undefined, so the chain is omitted before
            // its normal's length is used as a divisor.
            if (la <= 1e-6 || lb <= 1e-6) continue;
            double cs = std::max(-1.0, std::min(1.0, dot(nA, nB) / (la * lb)));
            // bb and c point in opposite directions along the central bond, so the normals oppose
            // each other when i and j are on the same side. The subtraction turns that into 0 for
            // cis and 180 for trans.
            double t = 180.0 - std::acos(cs) * kDeg;
            unit(a);
            unit(bb);
            unit(c);
            unit(d);
            double p[3], q[3], s[3];
            cross(a, bb, p);
            unit(p);
            cross(c, d, q);
            unit(q);
            cross(p, q, s);
            unit(s);
            // The sign comes from whether the cross product of the normals points along k to l.
            // With k-l along x, i towards y and j towards z, it does, and the result is +90; j
            // towards -z gives -90.
            if (dot(bb, s) < 0) t = -t;
            jobPrintf(" %4d-%4d-%4d-%4d %8.3f", i + 1, k + 1, l + 1, j + 1, t);
            if (++count % 2 == 0) jobPrintf("\n     ");
          }
    jobPrintf("\n");
  }
}

}  // namespace qv::property
