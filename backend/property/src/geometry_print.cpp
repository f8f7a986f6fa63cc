// Geometry printouts (coordinates in Angstrom).
#include "qv/property/geometry_print.h"

#include <cmath>

#include "qv/chem/elements.h"
#include "qv/common/messages.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {
// Prints coordinates, distances, bond angles and dihedrals, and flags atoms that nearly coincide.
// Bonds are not given but inferred: two atoms closer than kBond count as bonded, and the angle and
// dihedral tables follow from that test. Both geomprint and closecheck return 1 if a pair lies
// closer than kClose, and 0 otherwise. Atom indices start at 0 inside and are printed from 1.
constexpr double kBond = 2.0, kClose = 0.4, kDeg = 57.295779513264755;

// Yields exactly eight characters, blank when the list has no entry for the atom, so the tables
// stay aligned.
std::string label(const std::vector<std::string>& l, std::int32_t i) {
  std::string s = static_cast<std::size_t>(i) < l.size() ? l[static_cast<std::size_t>(i)] : "";
  s.resize(8, ' ');
  return s;
}
double dist(const double* x, std::int32_t i, std::int32_t j) {
  const double dx = x[3 * i] - x[3 * j], dy = x[3 * i + 1] - x[3 * j + 1], dz = x[3 * i + 2] - x[3 * j + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Rounding can push the cosine of a straight angle just past 1 or -1, where acos would return NaN.
double clampCos(double c) { return c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c; }
// Law of cosines for the angle between sides e and h, opposite g: sides 1 and 1 with g*g = 2 give
// 0, a right angle.
double cosAt(double e, double h, double g) { return clampCos((e * e + h * h - g * g) / (2 * e * h)); }

// The angle is the one at the middle atom j.
void angleprint(const double* x, std::int32_t i, std::int32_t j, std::int32_t k, const std::vector<std::string>& l) {
  const double a = std::acos(cosAt(dist(x, i, j), dist(x, j, k), dist(x, i, k))) * kDeg;
  jobPrintf("  Angle  %s %s %s is %8.3f degrees\n", label(l, i).c_str(), label(l, j).c_str(), label(l, k).c_str(), a);
}

void dihedprint(const double* x, std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t m,
                const std::vector<std::string>& l) {
  const double dij = dist(x, i, j), djk = dist(x, j, k), dkl = dist(x, k, m);
  const double c1 = cosAt(dij, djk, dist(x, i, k)), c2 = cosAt(djk, dkl, dist(x, j, m));
  // Both arguments stay non-negative because cosAt clamps its result.
  const double s1 = std::sqrt(1 - c1 * c1), s2 = std::sqrt(1 - c2 * c2);
  double angle = 0.0;
  // With three atoms in line the dihedral is undefined and the division below would be by nearly
  // zero, so 0 is printed.
  if (s1 >= 1.0e-6 && s2 >= 1.0e-6) {
    double b1[3], b2[3], b3[3];
    for (int c = 0; c < 3; ++c) {
      b1[c] = x[3 * j + c] - x[3 * i + c];
      b2[c] = x[3 * k + c] - x[3 * j + c];
      b3[c] = x[3 * m + c] - x[3 * k + c];
    }
    auto cross = [](const double* a, const double* b, double* o) {
      o[0] = a[1] * b[2] - a[2] * b[1];
      o[1] = a[2] * b[0] - a[0] * b[2];
      o[2] = a[0] * b[1] - a[1] * b[0];
    };
    double P[3], Q[3], b23[3];
    cross(b2, b1, P);
    cross(b3, b2, Q);
    // P and Q are the normals of the planes i-j-k and j-k-m; their lengths are dij*djk*s1 and
    // djk*dkl*s2, which explains the squared djk.
    const double cd = clampCos((P[0] * Q[0] + P[1] * Q[1] + P[2] * Q[2]) / (dij * djk * djk * dkl * s1 * s2));
    angle = std::acos(cd) * kDeg;
    cross(b2, b3, b23);
    // acos gives only 0 to 180 degrees, so the sign comes from the triple product. With i=(1,0,0),
    // j=(0,0,0), k=(0,0,1), m=(0,1,1) it is 1 and the angle is 90; m=(0,-1,1) gives -90.
    if (b1[0] * b23[0] + b1[1] * b23[1] + b1[2] * b23[2] < 0) angle = -angle;
  }
  jobPrintf("  Dihedral angle  %s %s %s %s is %8.3f degrees\n", label(l, i).c_str(), label(l, j).c_str(),
            label(l, k).c_str(), label(l, m).c_str(), angle);
}
}  // namespace

void cartprint(std::int32_t unitFlag, std::int32_t n, const std::int32_t* z, const double* x,
               const std::vector<std::string>& l) {
  // The flag only chooses the heading; the numbers are printed as passed, so the caller must
  // supply them in the matching unit.
  if (unitFlag == 0)
    jobPrintf("\n                     Cartesian Coordinates (Angstroms)\n       Atom            X             Y             Z     \n    ---------    ------------- ------------- -------------\n\n");
  else
    jobPrintf("\n                   Cartesian Coordinates (a.u.)\n    Atom          X             Y             Z     \n    ----    ------------- ------------- -------------\n\n");
  for (std::int32_t i = 0; i < n; ++i) {
    // The symbol may be null, which prints as blanks.
    const char* sym = qv::chem::getAtomLabel(z[i], nullptr);
    jobPrintf("%3d %-2.2s %s   %11.7f   %11.7f   %11.7f\n", i + 1, sym ? sym : "", label(l, i).c_str(), x[3 * i],
              x[3 * i + 1], x[3 * i + 2]);
  }
}

// Visits each pair once and goes on after a hit, so one call reports every close pair.
std::int32_t closecheck(std::int32_t n, const double* x) {
  std::int32_t flag = 0;
  for (std::int32_t i = 1; i < n; ++i)
    for (std::int32_t j = 0; j < i; ++j) {
      const double d = dist(x, i, j);
      if (d < kClose) {
        jobPrintf("\n  ***ERROR***  Atoms %3d and %3d are too close%10.5f\n\n", i + 1, j + 1, d);
        flag = 1;
      }
    }
  return flag;
}

std::int32_t geomprint(std::int32_t n, const double* x, const std::vector<std::string>& l) {
  jobPrintf("\n  Interatomic distances (Angstroms)\n");
  // Six columns per block, each with all n rows: eight atoms print columns 1 to 6, then 7 and 8.
  for (std::int32_t first = 0; first < n; first += 6) {
    const std::int32_t last = std::min(n, first + 6);
    jobPrintf("\n%18s", "");
    for (std::int32_t j = first; j < last; ++j) jobPrintf("  %s  ", label(l, j).c_str());
    jobPrintf("\n");
    for (std::int32_t i = 0; i < n; ++i) {
      jobPrintf(" %2d %s  ", i + 1, label(l, i).c_str());
      for (std::int32_t j = first; j < last; ++j) jobPrintf("%12.6f", dist(x, i, j));
      jobPrintf("\n");
    }
  }
  // Close pairs are reported but do not stop the angle and dihedral tables from being printed.
  std::int32_t flag = 0;
  for (std::int32_t i = 1; i < n; ++i)
    for (std::int32_t j = 0; j < i; ++j)
      if (dist(x, i, j) < kClose) {
        jobPrintf("\n  **ERROR**  Atoms %3d and %3d are too close\n\n", i + 1, j + 1);
        flag = 1;
      }
  auto bonded = [&](std::int32_t i, std::int32_t j) { return dist(x, i, j) < kBond; };
  if (n >= 3) {
    jobPrintf("\n");
    // a > b > c visits each triple once, and the three tests try b, c and a as the middle atom.
    // Three mutually bonded atoms therefore print three angles.
    for (std::int32_t a = 2; a < n; ++a)
      for (std::int32_t b = 1; b < a; ++b)
        for (std::int32_t c = 0; c < b; ++c) {
          if (bonded(a, b) && bonded(b, c)) angleprint(x, a, b, c, l);
          if (bonded(a, c) && bonded(c, b)) angleprint(x, a, c, b, l);
          if (bonded(a, b) && bonded(a, c)) angleprint(x, b, a, c, l);
        }
  }
  if (n >= 4) {
    jobPrintf("\n");
    for (std::int32_t a = 3; a < n; ++a)
      for (std::int32_t b = 2; b < a; ++b)
        for (std::int32_t c = 1; c < b; ++c)
          for (std::int32_t d = 0; d < c; ++d) {
            // Four atoms can be ordered in 24 ways, and a chain read backwards has the same
            // dihedral, which leaves these 12. A changed row must not become the reverse of
            // another, or one dihedral prints twice and another is lost.
            const std::int32_t chains[12][4] = {{c, a, b, d}, {c, b, a, d}, {b, a, c, d}, {b, a, d, c},
                                                {a, b, c, d}, {a, b, d, c}, {b, c, a, d}, {a, c, b, d},
                                                {a, d, b, c}, {a, d, c, b}, {b, d, a, c}, {a, c, d, b}};
            for (const auto& ch : chains)
              if (bonded(ch[0], ch[1]) && bonded(ch[1], ch[2]) && bonded(ch[2], ch[3]))
                dihedprint(x, ch[0], ch[1], ch[2], ch[3], l);
          }
  }
  return flag;
}

}  // namespace qv::property
