// The isomer fingerprint.
#include "qv/mm/isomer_fingerprint.h"

#include "qv/mm/bond_table.h"

#include <algorithm>
#include <cmath>

namespace qv::mm {

namespace {

// 3.0 radians is about 171.9 degrees, so two bonds may bend some 8 degrees and still count as
// opposite.
constexpr double kOpposite = 3.0;         // radians: nearly a straight angle
constexpr double kTorsionSplit = 1.570795;  // just below pi/2, as stored

struct V3 {
  double x, y, z;
};
V3 at(const double* p) { return {p[0], p[1], p[2]}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector stays zero instead of becoming NaN, which lets fingerTorsion handle collinear
// atoms.
V3 unit(V3 a) {
  const double l = std::sqrt(dot(a, a));
  return l > 0 ? V3{a.x / l, a.y / l, a.z / l} : V3{0, 0, 0};
}

}  // namespace

// Gives the angle at b in radians, or 0 when b coincides with a or c and no angle exists.
double angle3(const double* a, const double* b, const double* c) {
  const V3 u = sub(at(b), at(a)), v = sub(at(b), at(c));
  const double uv = dot(u, u) * dot(v, v);
  if (!(uv > 0)) return 0.0;
  // Rounding can push the cosine just past +-1 for (nearly) collinear points.
  return std::acos(std::clamp(dot(u, v) / std::sqrt(uv), -1.0, 1.0));
}

// Signed torsion about b-c: 0 when a and d are on the same side, pi when they are opposite. If
// three successive atoms are collinear, a normal vanishes and the size is 0, which the callers
// treat as the same side.
double fingerTorsion(const double* a, const double* b, const double* c, const double* d) {
  const V3 w1 = unit(cross(sub(at(a), at(b)), sub(at(c), at(b))));
  const V3 w2 = unit(cross(sub(at(b), at(c)), sub(at(d), at(c))));
  const V3 w = cross(w1, w2);
  const double magnitude = std::atan2(std::sqrt(dot(w, w)), dot(w1, w2));
  return dot(sub(at(c), at(b)), w) > 0 ? magnitude : -magnitude;
}

// Lists the bonded neighbours as zero-based indices in ascending order, except that the partner of
// the highest multiple bond comes last. With single bonds only, the order is 0 and the partner -1.
// The list needs room for kMaxConnected entries. The bond table counts atoms from one, hence the
// shifts.
void fingerAtom(std::int32_t atom, const BondTable* table, std::int32_t* count, std::int32_t* list,
                std::int32_t* highestOrder, std::int32_t* partner) {
  std::int32_t neighbours[kMaxConnected] = {}, n = 0;
  const std::int32_t a = atom + 1;
  connectedAtoms(table, &a, &n, neighbours);
  std::int32_t k = 0, best = 0, bestAtom = -1;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t b = neighbours[i];
    const std::int32_t order = bondOrderAt(table, &a, &b);
    if (order <= 0) continue;
    list[k++] = b - 1;
    // Equal bond orders go to the higher atom index, so the choice does not depend on the order of
    // the table.
    if (order > 1 && (order > best || (order == best && b - 1 > bestAtom))) {
      best = order;
      bestAtom = b - 1;
    }
  }
  std::sort(list, list + k);
  if (bestAtom >= 0) {
    // Moves the partner to the end and keeps the others sorted: {2, 5, 9} with partner 5 becomes
    // {2, 9, 5}.
    std::rotate(std::find(list, list + k, bestAtom), std::find(list, list + k, bestAtom) + 1, list + k);
  }
  *count = k;
  *highestOrder = best;
  *partner = bestAtom;
}

// Gives each atom a code from its neighbour count and local geometry, so that two codings of the
// same molecule can be compared atom by atom. Atoms with no neighbours or more than four keep 0.
// The codes depend on atom numbering, so they are comparable only if it is unchanged.
std::int32_t fingerPrintIsomer(std::int32_t n, const BondTable* table, const std::int32_t* elements,
                               const double* coords, std::int32_t* codes) {
  std::fill(codes, codes + std::max(n, 0), 0);
  auto r = [&](std::int32_t i) { return coords + 3 * i; };
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t L[kMaxConnected], k = 0, h = 0, P = -1;
    fingerAtom(i, table, &k, L, &h, &P);
    if (k == 1) codes[i] = 1;
    else if (k == 2) codes[i] = 6;
    else if (k == 4) {
      auto opposite = [&](int p, int q, int s, int t) {
        return angle3(r(L[p]), r(i), r(L[q])) > kOpposite && angle3(r(L[s]), r(i), r(L[t])) > kOpposite;
      };
      // When both pairs are nearly straight the centre is flat, and the code tells which neighbour
      // faces L[0].
      if (opposite(0, 1, 2, 3)) codes[i] = 20;
      else if (opposite(0, 2, 1, 3)) codes[i] = 21;
      else if (opposite(0, 3, 1, 2)) codes[i] = 22;
      else {
        int hydrogens = 0;
        for (int m = 0; m < 4; ++m) hydrogens += elements[L[m]] == 1;
        // Two hydrogens make the centre superimposable on its mirror image, so no handedness is
        // computed.
        if (hydrogens >= 2) codes[i] = 32;
        else {
          const V3 ri = at(r(i));
          // The sign of the triple product of the first three bonds is the handedness. With the
          // centre at the origin and L[0], L[1], L[2] along x, y and z it is -1, giving 31.
          const double hand = dot(sub(ri, at(r(L[2]))), cross(sub(ri, at(r(L[0]))), sub(ri, at(r(L[1])))));
          codes[i] = hand > 0 ? 30 : 31;
        }
      }
    } else if (k == 3 && h == 0) {
      codes[i] = 15;
    } else if (k == 3) {
      bool done = false;
      if (elements[i] == 6 && elements[P] == 8) {
        // With three neighbours the double-bonded oxygen is L[2], so only the first two need
        // checking for nitrogen.
        const std::int32_t N = elements[L[0]] == 7 ? L[0] : (elements[L[1]] == 7 ? L[1] : -1);
        if (N >= 0) {
          std::int32_t M[kMaxConnected], km = 0, hm = 0, pm = -1;
          fingerAtom(N, table, &km, M, &hm, &pm);
          int hydrogens = 0, H = -1;
          for (int m = 0; m < km; ++m)
            if (elements[M[m]] == 1) {
              ++hydrogens;
              H = M[m];
            }
          // The amide codes need a nitrogen with three single bonds and exactly one hydrogen;
          // anything else falls through to the general double-bond test.
          if (km == 3 && hm == 0 && hydrogens == 1) {
            codes[i] = std::fabs(fingerTorsion(r(P), r(i), r(N), r(H))) > kTorsionSplit ? 12 : 13;
            done = true;
          }
        }
      }
      if (!done) {
        std::int32_t M[kMaxConnected], km = 0, hm = 0, pm = -1;
        fingerAtom(P, table, &km, M, &hm, &pm);
        if (km != 3) codes[i] = 14;
        else codes[i] = std::fabs(fingerTorsion(r(L[0]), r(i), r(P), r(M[0]))) > kTorsionSplit ? 10 : 11;
      }
    }
  }
  return 0;
}

// Once the codes differ, only the new one decides the class: 15 to 12 is a Flip, 31 to 30
// Chirality and 30 to 32 Type.
IsomerChange classifyIsomerChange(std::int32_t before, std::int32_t after) {
  if (before == after) return IsomerChange::None;
  if (after >= 10 && after <= 13) return IsomerChange::Flip;
  if (after == 21 || after == 22 || after == 30 || after == 31) return IsomerChange::Chirality;
  return IsomerChange::Type;
}

}  // namespace qv::mm
