// Bonds from coordinates: candidate pairs, a verdict per pair from covalent radii and
// electronegativities, then a settling pass for aromatic and contact verdicts.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry.h"
#include "qv/molecule/molecule.h"

namespace qv::molecule {

namespace {

// Covalent radii in angstroms, indexed by atomic number. Entry 0 and entries 104 to 109 are zero,
// so for such an atom bondTypeGuess works from its partner's radius alone.
constexpr double kCovRad[110] = {
    0,     0.33,  0.849, 1.336, 1.074, 0.838, 0.77,  0.7,   0.634, 0.668, 0.92,  1.539, 1.421, 1.244,
    1.117, 1.056, 1.064, 1.044, 1.032, 1.953, 1.761, 1.513, 1.412, 1.402, 1.345, 1.382, 1.27,  1.241,
    1.164, 1.302, 1.193, 1.26,  1.197, 1.211, 1.19,  1.192, 1.147, 2.26,  2.052, 1.698, 1.567, 1.473,
    1.467, 1.322, 1.478, 1.332, 1.338, 1.386, 1.403, 1.459, 1.398, 1.407, 1.386, 1.382, 1.267, 2.57,
    2.277, 1.943, 1.841, 1.823, 1.816, 1.801, 1.78,  1.771, 1.735, 1.732, 1.71,  1.696, 1.673, 1.66,
    1.637, 1.671, 1.611, 1.511, 1.526, 1.38,  1.372, 1.371, 1.364, 1.262, 1.34,  1.518, 1.459, 1.512,
    1.5,   1.545, 1.42,  2.88,  2.512, 1.983, 1.721, 1.711, 1.684, 1.666, 1.657, 1.66,  1.801, 1.761,
    1.75,  1.724, 1.712, 1.689, 1.679, 1.398, 0,     0,     0,     0,     0,     0};

constexpr double kEneg[110] = {
    0,    0.89, 0.5,  0.97, 1.47, 1.6,  2,    2.6,  3.15, 3.98, 0.5,  1.01, 1.23, 1.47, 1.58, 1.96,
    2.35, 2.83, 0.5,  0.91, 1.04, 1.2,  1.32, 1.45, 1.56, 1.6,  1.64, 1.7,  1.75, 1.75, 1.66, 1.82,
    1.51, 2.23, 2.51, 2.74, 0.5,  0.89, 0.99, 1.11, 1.22, 1.23, 1.3,  1.35, 1.42, 1.54, 1.35, 1.42,
    1.46, 1.49, 1.72, 1.72, 2.72, 2.21, 0.5,  0.86, 0.97, 1.08, 1.08, 1.07, 1.07, 1.07, 1.07, 1.01,
    1.11, 1.1,  1.1,  1.1,  1.11, 1.11, 1.06, 1.14, 1.23, 1.33, 1.4,  1.46, 0.5,  1.55, 1.5,  1.44,
    1.44, 1.44, 1.55, 1.67, 1.67, 2,    0.5,  0,    0,    0,    1.11, 1.22, 1.22, 1.22, 1.22, 0.02,
    1.1,  0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

// Within the bond search only zero or nonzero matters: through prefVal, a zero such as sodium's
// (11) makes bondTypeGuess use the tighter distance cutoff.
int preferredValence(int z) {
  if (z <= 0 || z >= 109) return 0;
  static const int kLow[21] = {0, 1, 0, 0, 2, 3, 4, 3, 2, 1, 0, 0, 0, 3, 4, 3, 2, 1, 0, 0, 0};
  if (z <= 20) return kLow[z];
  static const int kMainGroup[8] = {3, 4, 3, 2, 1, 0, 0, 0};
  if (z <= 30) return 4;
  if (z <= 38) return kMainGroup[z - 31];
  if (z <= 48) return 4;
  if (z <= 56) return kMainGroup[z - 49];
  if (z <= 80) return 4;
  if (z <= 88) return kMainGroup[z - 81];
  return 4;
}

struct PairLength {
  int a, b;
  double length;
};
// Single-bond lengths in angstroms, larger atomic number first in each row. storedLength searches
// in that order, so a row entered as {6, 8, ...} would never be found.
constexpr PairLength kBondLengths[] = {
    {1, 1, 0.742}, {3, 1, 1.596}, {3, 3, 2.673}, {5, 1, 1.201}, {5, 5, 1.763}, {6, 1, 1.096}, {6, 4,
    1.698}, {6, 5, 1.578}, {6, 6, 1.531}, {7, 1, 1.012}, {7, 5, 1.402}, {7, 6, 1.471}, {7, 7,
    1.449}, {8, 1, 0.958}, {8, 3, 1.582}, {8, 5, 1.344}, {8, 6, 1.410}, {8, 7, 1.453}, {8, 8,
    1.452}, {9, 1, 0.917}, {9, 3, 1.564}, {9, 5, 1.323}, {9, 6, 1.383}, {9, 7, 1.384}, {9, 8,
    1.442}, {9, 9, 1.412}, {11, 1, 1.887}, {11, 8, 1.950}, {11, 9, 1.926}, {11, 11, 3.078}, {12, 9,
    1.770}, {13, 6, 1.957}, {13, 9, 1.630}, {14, 1, 1.481}, {14, 6, 1.867}, {14, 9, 1.596}, {14, 14,
    2.327}, {15, 1, 1.420}, {15, 6, 1.848}, {15, 15, 2.219}, {16, 1, 1.336}, {16, 6, 1.819}, {16, 9,
    1.592}, {16, 16, 2.055}, {17, 1, 1.275}, {17, 3, 2.021}, {17, 5, 1.742}, {17, 6, 1.772}, {17, 7,
    1.800}, {17, 8, 1.690}, {17, 9, 1.628}, {17, 11, 2.361}, {17, 13, 2.060}, {17, 14, 2.033}, {17,
    15, 2.043}, {17, 16, 2.014}, {17, 17, 1.988}, {19, 1, 2.243}, {19, 8, 2.212}, {22, 5, 2.375},
    {22, 6, 2.152}, {22, 7, 2.284}, {22, 8, 2.066}, {22, 9, 1.853}, {22, 16, 2.369}, {23, 5, 2.322},
    {23, 7, 2.160}, {23, 8, 2.129}, {23, 9, 1.856}, {23, 15, 2.510}, {23, 16, 2.378}, {24, 5,
    2.228}, {24, 6, 2.168}, {24, 7, 2.090}, {24, 8, 1.997}, {24, 9, 1.870}, {24, 15, 2.389}, {24,
    16, 2.362}, {25, 5, 2.225}, {25, 6, 2.176}, {25, 7, 2.198}, {25, 8, 2.189}, {25, 9, 1.867}, {25,
    14, 2.393}, {25, 15, 2.455}, {25, 16, 2.366}, {26, 1, 1.609}, {26, 5, 2.140}, {26, 6, 2.091},
    {26, 7, 2.067}, {26, 8, 2.085}, {26, 14, 2.329}, {26, 15, 2.246}, {26, 16, 2.271}, {27, 5,
    2.086}, {27, 6, 2.039}, {27, 7, 1.966}, {27, 8, 2.085}, {27, 15, 2.217}, {27, 16, 2.254}, {28,
    5, 2.106}, {28, 6, 1.970}, {28, 7, 2.074}, {28, 8, 2.079}, {28, 9, 2.081}, {28, 15, 2.204}, {28,
    16, 2.187}, {29, 5, 2.237}, {29, 7, 2.019}, {29, 8, 2.186}, {29, 9, 1.935}, {29, 15, 2.252},
    {29, 16, 2.278}, {30, 1, 1.617}, {30, 6, 1.964}, {30, 7, 2.114}, {30, 8, 2.090}, {30, 16,
    2.295}, {32, 1, 1.525}, {32, 6, 1.945}, {32, 9, 1.732}, {32, 17, 2.150}, {33, 1, 1.511}, {33, 9,
    1.710}, {34, 1, 1.473}, {34, 6, 1.959}, {34, 24, 2.508}, {34, 25, 2.420}, {34, 26, 2.393}, {34,
    28, 2.351}, {35, 1, 1.414}, {35, 3, 2.170}, {35, 6, 1.933}, {35, 9, 1.759}, {35, 14, 2.210},
    {35, 35, 2.281}, {37, 1, 2.367}, {37, 8, 2.301}, {37, 9, 2.270}, {37, 17, 2.787}, {37, 35,
    2.945}, {39, 8, 2.398}, {40, 6, 2.292}, {40, 8, 2.074}, {40, 9, 2.043}, {40, 15, 2.692}, {40,
    16, 2.542}, {40, 34, 2.654}, {41, 6, 2.322}, {41, 8, 2.248}, {41, 9, 1.957}, {41, 16, 2.400},
    {42, 1, 1.684}, {42, 6, 2.250}, {42, 7, 2.290}, {42, 8, 2.201}, {42, 9, 1.960}, {42, 14, 2.605},
    {42, 15, 2.462}, {42, 16, 2.401}, {42, 34, 2.491}, {43, 7, 2.171}, {43, 8, 2.282}, {43, 15,
    2.484}, {43, 16, 2.302}, {44, 5, 2.263}, {44, 6, 2.036}, {44, 7, 2.123}, {44, 8, 2.074}, {44,
    14, 2.423}, {44, 15, 2.307}, {44, 16, 2.400}, {45, 1, 1.583}, {45, 5, 2.224}, {45, 6, 2.098},
    {45, 7, 2.061}, {45, 8, 2.190}, {45, 14, 2.379}, {45, 15, 2.266}, {45, 16, 2.300}, {45, 34,
    2.457}, {46, 5, 2.237}, {46, 6, 2.023}, {46, 7, 2.037}, {46, 8, 2.200}, {46, 15, 2.287}, {46,
    16, 2.250}, {47, 5, 2.420}, {47, 7, 2.170}, {47, 8, 2.334}, {47, 15, 2.419}, {47, 16, 2.400},
    {47, 34, 2.581}, {48, 7, 2.291}, {48, 8, 2.318}, {48, 16, 2.444}, {50, 1, 1.711}, {50, 17,
    2.281}, {50, 35, 2.469}, {51, 1, 1.704}, {51, 17, 2.333}, {51, 35, 2.490}, {52, 1, 1.658}, {52,
    25, 2.486}, {52, 26, 2.560}, {52, 35, 2.510}, {52, 42, 2.791}, {53, 1, 1.609}, {53, 3, 2.392},
    {53, 6, 2.132}, {53, 9, 1.910}, {53, 11, 2.711}, {53, 14, 2.437}, {53, 17, 2.321}, {53, 23,
    2.653}, {53, 24, 2.669}, {53, 25, 2.645}, {53, 26, 2.593}, {53, 27, 2.640}, {53, 28, 2.673},
    {53, 29, 2.594}, {53, 30, 2.574}, {53, 35, 2.469}, {53, 37, 3.177}, {53, 40, 2.883}, {53, 42,
    2.867}, {53, 44, 2.744}, {53, 45, 2.715}, {53, 46, 2.624}, {53, 47, 2.828}, {53, 48, 2.750},
    {53, 53, 2.666}
};

// Fallback single-bond lengths, indexed by the periodicRow of each element. The table is
// symmetric, so the order of the two atoms does not matter; an edit has to change both mirrored
// entries.
constexpr double kDefaultBondLengths[7][7] = {
    {0.75, 1.0, 1.4, 1.6, 1.7, 1.8, 1.8}, {1.0, 1.5, 1.8, 2.1, 2.1, 2.1, 2.1},
    {1.4, 1.8, 2.0, 2.3, 2.4, 2.5, 2.5},  {1.6, 2.1, 2.3, 2.5, 2.6, 2.7, 2.7},
    {1.7, 2.1, 2.4, 2.6, 2.6, 2.7, 2.7},  {1.8, 2.1, 2.5, 2.7, 2.7, 2.7, 2.8},
    {1.8, 2.1, 2.5, 2.7, 2.7, 2.8, 2.9}};

// Returns 0 when the pair has no row, which findBondLength takes as the signal to use the defaults
// by periodic row.
double storedLength(int a, int b) {
  if (a < b) std::swap(a, b);
  for (const PairLength& p : kBondLengths)
    if (p.a == a && p.b == b) return p.length;
  return 0;
}

double dist2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Both hybrids go in as 0, so an atom with atomic number 0 is not treated as carbon here and gets
// the row 0 default.
double singleLength(int a, int b) {
  double l = 0;
  findBondLength(a, 0, b, 0, 1, &l);
  return l;
}

// Pairs are tried up to max(sqrt 5, 1.15 x the pair's single length) apart and never closer
// than 0.0316 A, on both the small and the grid path.
bool candidatePair(const CenterRecord* a, const CenterRecord* b) {
  const double p[3] = {a->x, a->y, a->z}, q[3] = {b->x, b->y, b->z};
  const double d2 = dist2(p, q);
  if (d2 < 0.001) return false;
  // For two carbons 1.15 x 1.531 is 1.76, so the floor of 2.236 applies; for two iodines 1.15 x
  // 2.666 gives 3.07. This is only a coarse filter, since bondTypeGuess can still answer 0 for a
  // pair that passes.
  const double reach = std::max(std::sqrt(5.0), 1.15 * singleLength(a->atomicNumber, b->atomicNumber));
  return d2 <= reach * reach;
}


// What judgePass needs to know about one end of a link, gathered by factsAt from the other links
// of that atom.
struct EndFacts {
  // Starts at 1 because the judged link itself counts as a neighbour.
  int coordination = 1;
  // Neighbours over links of types other than 0, -2 and -3, which are the contact types.
  std::vector<CenterRecord*> real;
  int hydrogens = 0;
  bool aromaticAngle = false;
  double angleSum = 0;
  int multiple = 0;  // double (or triple) bonds among the other bonds
};

// Collects the facts at end a of link l, whose far end is b. Link types are read as they stand at
// that moment, so verdicts already settled earlier in the same pass influence the result.
EndFacts factsAt(const LinkRecord* l, const CenterRecord* a, const CenterRecord* b) {
  EndFacts f;
  CenterRecord* firstTwo[2] = {nullptr, nullptr};
  int seen = 0;
  for (int i = 0; i < a->linkCount; ++i) {
    const LinkRecord* o = a->links[i];
    if (o == l) continue;
    // Counted before the null test, so a link without a far atom still raises the coordination but
    // adds no angle or neighbour.
    ++f.coordination;
    CenterRecord* n = otherEnd(o, a);
    if (!n) continue;
    if (o->type != 0 && o->type != -2 && o->type != -3) f.real.push_back(n);
    if (n->atomicNumber == 1) ++f.hydrogens;
    const double ang = angleDeg(b, a, n);
    if ((o->type == 5 || o->type == -5) && ang > 100 && ang < 130) f.aromaticAngle = true;
    f.angleSum += ang;
    if (seen < 2) firstTwo[seen++] = n;
    // A neighbouring triple bond counts like a double one.
    if (o->type == 2 || o->type == 3) ++f.multiple;
  }
  // With three neighbours this adds the third angle around the atom. A flat atom then sums to
  // about 360 degrees and a tetrahedral one to about 328, which is what the 350 to 370 window in
  // judgePass separates. With more neighbours the sum has no such meaning, and judgePass does not
  // use it.
  if (firstTwo[0] && firstTwo[1]) f.angleSum += angleDeg(firstTwo[0], a, firstTwo[1]);
  return f;
}

// True when an oxygen bound to a is also linked to b. The judged link is skipped, so an oxygen at
// b's own end does not count as a bridge.
bool joinedByOxygen(const CenterRecord* a, const CenterRecord* b, const LinkRecord* self) {
  for (int i = 0; i < a->linkCount; ++i) {
    if (a->links[i] == self) continue;
    const CenterRecord* o = otherEnd(a->links[i], a);
    if (o && o->atomicNumber == 8 && GetLink(o, b)) return true;
  }
  return false;
}

// Settles the provisional links, those with a negative type, where -t is the proposed kind. Types
// are rewritten in place, so a link sees the new types of those before it and the order of
// s->links affects the outcome. Pass 1 leaves aromatic candidates provisional; pass 2 makes them
// final.
void judgePass(StructureRecord* s, int pass) {
  for (int i = 0; i < s->linkCount; ++i) {
    LinkRecord* l = s->links[i];
    CenterRecord* a = l->center1;
    CenterRecord* b = l->center2;
    if (!a || !b) continue;
    const int t = l->type;
    if (t >= 0) {
      // Settled links are left alone except here: in the second pass, a link with an atom beyond
      // neon whose ends are bridged by an oxygen is marked -1, and recheckBonds then removes it.
      if (pass == 2 && (a->atomicNumber > 10 || b->atomicNumber > 10) &&
          (joinedByOxygen(a, b, l) || joinedByOxygen(b, a, l)))
        l->type = -1;
      continue;
    }
    const int k = -t;
    const EndFacts fa = factsAt(l, a, b), fb = factsAt(l, b, a);
    const int multiple = fa.multiple + fb.multiple;
    bool shared = false;
    // Looks for a neighbour common to both ends, comparing at most the first ten of a's. Only the
    // -2 verdict uses the answer.
    for (CenterRecord* n : fb.real)
      for (size_t j = 0; j < fa.real.size() && j < 10; ++j) shared = shared || fa.real[j] == n;
    int candidate = k;
    if (k == 5) {
      // An aromatic proposal survives only if each end has at most three neighbours and one
      // hydrogen, an aromatic neighbour link at 100 to 130 degrees, a flat shape when it has three
      // neighbours, and no double or triple bond beside it. Otherwise it is judged again as an
      // ordinary bond.
      const bool planarA = fa.coordination != 3 || (fa.angleSum >= 350 && fa.angleSum <= 370);
      const bool planarB = fb.coordination != 3 || (fb.angleSum >= 350 && fb.angleSum <= 370);
      if (fa.coordination > 3 || fb.coordination > 3 || fa.hydrogens > 1 || fb.hydrogens > 1 ||
          !fa.aromaticAngle || !fb.aromaticAngle || !planarA || !planarB || multiple > 0)
        candidate = 1;
    }
    // True for a hydrogen whose one real neighbour, leaving out the far end of the judged link, is
    // not carbon. Hydrogens with no such neighbour or with several fail.
    auto lonelyHydrogen = [](const CenterRecord* h, const CenterRecord* other, const EndFacts& f) {
      if (h->atomicNumber != 1) return false;
      int n = 0;
      const CenterRecord* only = nullptr;
      for (CenterRecord* r : f.real)
        if (r != other) ++n, only = r;
      return n == 1 && only->atomicNumber != 6;
    };
    if (t == -1) {
      l->type = 1;
    } else if (t == -2) {
      // Type 0 keeps the contact as a link; -10 marks it for the removal that follows each pass.
      l->type = !shared && (lonelyHydrogen(a, b, fa) || lonelyHydrogen(b, a, fb)) ? 0 : -10;
    } else if (t == -3) {
      // This contact stays only if at least one end has no real neighbour of its own.
      l->type = fa.real.empty() || fb.real.empty() ? 0 : -10;
    } else if (candidate == 1) {
      // A double or triple bond already at either end forces a single bond. Without one, the
      // distance decides again in mode 0, which cannot return -5; anything but single or double
      // becomes single.
      if (multiple > 0) {
        l->type = 1;
      } else {
        const double p[3] = {a->x, a->y, a->z}, q[3] = {b->x, b->y, b->z};
        const int g = bondTypeGuess(a->atomicNumber, p, b->atomicNumber, q, 0);
        l->type = g == 1 || g == 2 ? g : 1;
      }
    } else if (candidate == 5) {
      // Kept at -5 after the first pass so that the second can test it again, once neighbouring
      // proposals that failed no longer count as aromatic.
      l->type = pass == 1 ? -5 : 5;
    } else {
      l->type = candidate;
    }
  }
}

// No atom bonds to more than this many neighbours; more candidates than this come from atoms
// stacked on one another (the models of a file read as one molecule, copies pasted in place).
constexpr size_t kMostCandidates = 16;

// Where an atom has more candidates than any atom bonds to, a pair stays only when each end has
// the other among its nearest kMostCandidates: the bonds found, and what judging them costs, stay
// in proportion to the atoms however they are stacked. Molecules without such an atom keep every
// candidate.
void keepNearest(const StructureRecord* s, std::vector<std::pair<int, int>>& pairs) {
  std::vector<size_t> count(static_cast<size_t>(s->centerCount), 0);
  bool crowded = false;
  // The counts serve only to detect crowding. Once one exceeds the limit, the short-circuit may
  // skip the second increment, so they must not be used as exact totals afterwards.
  for (const auto& [i, j] : pairs)
    crowded = ++count[static_cast<size_t>(i)] > kMostCandidates || ++count[static_cast<size_t>(j)] > kMostCandidates ||
              crowded;
  if (!crowded) return;
  std::vector<std::vector<std::pair<double, int>>> near(count.size());
  for (const auto& [i, j] : pairs) {
    const CenterRecord* a = s->centers[i];
    const CenterRecord* b = s->centers[j];
    const double p[3] = {a->x, a->y, a->z}, q[3] = {b->x, b->y, b->z};
    const double d = dist2(p, q);
    // Distance comes first in the pair, so sorting ranks by closeness, and equal distances fall
    // back to the lower atom index. That keeps the selection repeatable.
    near[static_cast<size_t>(i)].emplace_back(d, j);
    near[static_cast<size_t>(j)].emplace_back(d, i);
  }
  std::vector<std::vector<int>> kept(near.size());
  for (size_t i = 0; i < near.size(); ++i) {
    auto& n = near[i];
    if (n.size() > kMostCandidates) {
      // Only the set of the nearest 16 is needed, not their order, so a partial selection is
      // enough. The size test above guarantees that the position lies inside the vector.
      std::nth_element(n.begin(), n.begin() + kMostCandidates, n.end());
      n.resize(kMostCandidates);
    }
    for (const auto& [d, j] : n) kept[i].push_back(j);
    // Sorted by index because has() uses a binary search.
    std::sort(kept[i].begin(), kept[i].end());
  }
  auto has = [&](int i, int j) {
    const std::vector<int>& k = kept[static_cast<size_t>(i)];
    return std::binary_search(k.begin(), k.end(), j);
  };
  // Both ends must agree: if B is 18th nearest to A, the pair goes even when A is the nearest atom
  // to B. No atom therefore keeps more than 16 pairs, and the surviving pairs stay in ascending
  // order.
  pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const std::pair<int, int>& p) {
                return !has(p.first, p.second) || !has(p.second, p.first);
              }),
              pairs.end());
}

// Runs from the last link down, so that closing the gap left by a removal cannot make the loop
// skip a link.
void removeWhere(StructureRecord* s, bool (*reject)(int)) {
  MoleculeRecord* m = s->molecule;
  for (int i = s->linkCount - 1; i >= 0; --i)
    if (reject(s->links[i]->type)) removeLink(m, s->links[i]);
}

}  // namespace

// Out-of-range numbers give 0 rather than reading past the table; electronegativity does the same.
double covalentRadius(int z) { return z >= 0 && z < 110 ? kCovRad[z] : 0; }
double electronegativity(int z) { return z >= 0 && z < 110 ? kEneg[z] : 0; }

// The bounds are the noble gases 2, 10, 18, 36, 54 and 86. Any input, zero and negative included,
// gives 0 to 6, which fits both dimensions of kDefaultBondLengths.
int periodicRow(int z) {
  if (z <= 2) return 0;
  if (z <= 10) return 1;
  if (z <= 18) return 2;
  if (z <= 36) return 3;
  if (z <= 54) return 4;
  if (z <= 86) return 5;
  return 6;
}

int prefVal(int z) {
  if (z > 109) return 4;
  if (z < 1) return 0;
  return preferredValence(z);
}

// Writes the expected length for a bond type by scaling the single length. An atom with number 0
// and hybrid 7 is measured as carbon. The length pointer must not be null.
void findBondLength(int zA, int hybridA, int zB, int hybridB, int type, double* length) {
  if (zA == 0 && hybridA == 7) zA = 6;
  if (zB == 0 && hybridB == 7) zB = 6;
  double l = storedLength(zA, zB);
  if (l == 0) l = kDefaultBondLengths[periodicRow(zA)][periodicRow(zB)];
  // For two carbons with a stored 1.531, double gives 1.332, triple 1.194 and aromatic (5) 1.424.
  // Types not listed keep the single length.
  switch (type) {
    case 2: l *= 0.87; break;
    case 3: l *= 0.78; break;
    case 4: l *= 0.73; break;
    case 5: l *= 0.93; break;
    default: break;
  }
  *length = l;
}

// Returns 0 for no bond, 1 to 3 for the bond order, or -5 for a provisional aromatic bond. The -5
// appears only when mode is nonzero and only for carbon-carbon or carbon-nitrogen pairs, and it
// needs recheckBonds to settle it.
int bondTypeGuess(int zA, const double* a, int zB, const double* b, int mode) {
  if (zA == 0 || zB == 0) return 0;
  const double d2 = dist2(a, b);
  if (d2 <= 0) return 1;
  const double d = std::sqrt(d2);
  const double r = covalentRadius(zA) + covalentRadius(zB);
  const double k = zA == 1 || zB == 1 ? 0.05 : 0.085;
  // The radius sum is shortened as the electronegativities differ, with a smaller factor when
  // hydrogen takes part. Two carbons have no difference, so r = 1.54 and c = 0.008 give l1 =
  // 1.532, l15 = 1.382, l2 = 1.332 and l3 = 1.192.
  const double c = 0.008 + k * std::pow(std::fabs(electronegativity(zA) - electronegativity(zB)), 1.4);
  const double l1 = r - c, l15 = r - 0.15 - c, l2 = r - 0.2 - c, l3 = r - 0.34 - c;
  const double t23 = (l2 + l3) / 2;
  // With oxygen the limit between single and double lies closer to the single length. For carbon
  // and oxygen l1 is about 1.293 and the limit 1.255, so a carbonyl at 1.22 is double; the plain
  // midpoint of 1.193 would make it single.
  const double t12 = zA == 8 || zB == 8 ? l1 - 0.25 * (l1 - l15) : (l1 + l2) / 2;
  int verdict = d < t23 ? 3 : (d < t12 ? 2 : 1);
  const bool carbonPair = (zA == 6 && (zB == 6 || zB == 7)) || (zB == 6 && zA == 7);
  if (carbonPair) {
    // For two carbons in a nonzero mode the limits are 1.357 and 1.517: 1.34 is double, 1.40 is -5
    // and 1.53 is single. In mode 0 the same 1.40 is double, because it lies below t12 = 1.432.
    const double m = mode != 0 ? l1 - 0.1 * (l1 - l15) : (l1 + l15) / 2;
    if (d < (l15 + l2) / 2) verdict = 2;
    else if (d < m) verdict = mode != 0 ? -5 : (d < t12 ? 2 : 1);
    else verdict = 1;
    // Acetylenes and nitriles: triple below the midpoint of the standard triple and double lengths.
    double triple = 0, dbl = 0;
    findBondLength(zA, 0, zB, 0, 3, &triple);
    findBondLength(zA, 0, zB, 0, 2, &dbl);
    // Comes last among the carbon rules because it overrides them: below about 1.263 for two
    // carbons, the steps above would have said double.
    if (d < (triple + dbl) / 2) verdict = 3;
  }
  // The cutoff is generous only when both elements have a preferred valence. Two carbons may reach
  // 1.99, while sodium and chlorine, with l1 near 2.38, stop at 2.14, so a pair at the stored
  // 2.361 is no bond.
  const double f = prefVal(zA) != 0 && prefVal(zB) != 0 ? 1.3 : 0.9;
  if (d > f * l1) return 0;
  // Placed after the cutoff, so it changes the order of an accepted bond but never creates one.
  if (zA == 1 || zB == 1 || (zA == 16 && zB == 16)) verdict = 1;
  return verdict;
}

// Turns the provisional links into final ones. The order matters: each judging pass is followed by
// a removal, and the aromatic and valence corrections need settled types.
void recheckBonds(StructureRecord* s) {
  judgePass(s, 1);
  // Must come before the second pass, which would otherwise take a -10 as a proposal of kind 10
  // and store it as a positive type. The threshold spares the -5 links that still await judgement.
  removeWhere(s, [](int t) { return t <= -6; });
  judgePass(s, 2);
  // Drops the contacts rejected in the second pass and the oxygen-bridged links marked -1, so no
  // negative type remains.
  removeWhere(s, [](int t) { return t < 0; });
  // An aromatic bond that lies in no ring (the link between two rings) is single.
  for (int i = 0; i < s->linkCount; ++i) {
    LinkRecord* l = s->links[i];
    if (l->type == kLinkAromatic && LinkCycleProfile(l) == 0) l->type = kLinkSingle;
  }
  // Corrects carbons and oxygens with too many bonds. Atoms are taken in index order, and a double
  // bond made single at one atom is already single when its other end is examined.
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    if (a->atomicNumber != 6 && a->atomicNumber != 8) continue;
    std::vector<LinkRecord*> doubles;
    int singles = 0;
    for (int k = 0; k < a->linkCount; ++k) {
      if (a->links[k]->type == 2) doubles.push_back(a->links[k]);
      if (a->links[k]->type == 1) ++singles;
    }
    if (doubles.empty()) continue;
    const int total = singles + static_cast<int>(doubles.size());
    if (a->atomicNumber == 8) {
      // An oxygen with a second single or double bond cannot hold a double one, so its doubles all
      // become single.
      if (total > 1)
        for (LinkRecord* l : doubles) l->type = 1;
      continue;
    }
    // Only types 1 and 2 enter the total. Three singles and one double would give a carbon five
    // valences, so the double becomes single.
    if (total == 4) {
      doubles.front()->type = 1;
    } else if (doubles.size() > 1) {
      // The shortest stays double.
      LinkRecord* keep =
          *std::min_element(doubles.begin(), doubles.end(),
                            [](const LinkRecord* x, const LinkRecord* y) { return x->length < y->length; });
      for (LinkRecord* l : doubles)
        if (l != keep) l->type = 1;
    }
  }
}

namespace {

// The candidate pairs among the atoms of list (ascending indices), as (i, j) with i < j in
// ascending order.
std::vector<std::pair<int, int>> candidatePairs(const StructureRecord* s, const std::vector<int>& list) {
  std::vector<std::pair<int, int>> pairs;
  const size_t n = list.size();
  // Small sets compare every pair directly. As list is ascending, the pairs already come out in
  // the promised order and need no sort.
  if (n < 100) {
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j)
        if (candidatePair(s->centers[list[i]], s->centers[list[j]])) pairs.emplace_back(list[i], list[j]);
    return pairs;
  }
  // Cells of 4 A hold every candidate pair within the 27 cells around an atom; the pairs are
  // then taken in the small path's order, so both paths give the same bonds.
  double lo[3] = {1e300, 1e300, 1e300};
  for (int i : list) {
    const double p[3] = {s->centers[i]->x, s->centers[i]->y, s->centers[i]->z};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]);
  }
  // The cell must be at least as long as the farthest candidate reach. The longest stored length,
  // 3.177, gives 1.15 x 3.177 = 3.65; a length above about 3.47 in either table would need larger
  // cells, or pairs would be missed.
  constexpr double kCell = 4.0;
  auto cellOf = [&](const CenterRecord* a) {
    return std::array<long, 3>{static_cast<long>(std::floor((a->x - lo[0]) / kCell)),
                               static_cast<long>(std::floor((a->y - lo[1]) / kCell)),
                               static_cast<long>(std::floor((a->z - lo[2]) / kCell))};
  };
  std::vector<std::pair<std::array<long, 3>, int>> cells(n);
  for (size_t k = 0; k < n; ++k) cells[k] = {cellOf(s->centers[list[k]]), list[k]};
  std::sort(cells.begin(), cells.end());
  for (int i : list) {
    const auto c = cellOf(s->centers[i]);
    for (long dx = -1; dx <= 1; ++dx)
      for (long dy = -1; dy <= 1; ++dy)
        for (long dz = -1; dz <= 1; ++dz) {
          const std::array<long, 3> key = {c[0] + dx, c[1] + dy, c[2] + dz};
          // Atom indices are never negative, so -1 sorts before every atom of the cell and the
          // search lands on its first entry.
          auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, -1));
          // Accepting only higher indices yields each pair once, with i < j, although both atoms
          // find each other.
          for (; it != cells.end() && it->first == key; ++it)
            if (it->second > i && candidatePair(s->centers[i], s->centers[it->second]))
              pairs.emplace_back(i, it->second);
        }
  }
  // The cells deliver partners in spatial order. Sorting restores index order, which decides the
  // order of link insertion and so what judgePass sees first.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

// Finds and inserts the bonds of the whole structure, then settles them. The count reports the
// links inserted, before recheckBonds removes any, so fewer may remain.
void linkSet2(StructureRecord* s, int* count) {
  *count = 0;
  MoleculeRecord* m = s->molecule;
  const int n = s->centerCount;
  // Atoms of one element at one place (copies of a molecule stacked without model records) are
  // one site: the candidates are found among the sites' first atoms, and a pair of sites joins
  // their atoms in turn (the r-th of one with the r-th of the other), so each copy bonds within
  // itself and the work stays in proportion to the atoms (every atom of a stack near every other
  // made it grow with their square). A molecule without such copies has one atom per site.
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  // By the coordinates' bits: a total order whatever the numbers are.
  auto key = [&](int i) {
    // Comparing bits also orders NaN, which plain comparison of doubles would not, and std::sort
    // needs a consistent order. Zero and minus zero count as different places here.
    const CenterRecord* a = s->centers[i];
    return std::make_tuple(std::bit_cast<std::uint64_t>(a->x), std::bit_cast<std::uint64_t>(a->y),
                           std::bit_cast<std::uint64_t>(a->z), a->atomicNumber);
  };
  // The index breaks ties, so atoms of one site come out in ascending order and the r-th member
  // means the same copy at each site when copies were appended whole.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return std::make_pair(key(a), a) < std::make_pair(key(b), b); });
  std::vector<int> siteOf(static_cast<size_t>(n));
  std::vector<std::vector<int>> members;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || key(order[k]) != key(order[k - 1])) members.emplace_back();
    members.back().push_back(order[k]);
    siteOf[static_cast<size_t>(order[k])] = static_cast<int>(members.size()) - 1;
  }
  std::vector<int> firsts;
  for (const std::vector<int>& g : members) firsts.push_back(g.front());  // each ascending
  std::sort(firsts.begin(), firsts.end());
  std::vector<std::pair<int, int>> pairs = candidatePairs(s, firsts);
  // For sites {0, 5} and {1, 6}, the pair (0, 1) expands to (0, 1) and (5, 6). Where one site has
  // more atoms, the surplus ones get no pair from it. The members can come in reversed order,
  // hence the min and max, and the sort restores ascending order.
  if (members.size() < static_cast<size_t>(n)) {
    std::vector<std::pair<int, int>> all;
    for (const auto& [i, j] : pairs) {
      const std::vector<int>& a = members[static_cast<size_t>(siteOf[static_cast<size_t>(i)])];
      const std::vector<int>& b = members[static_cast<size_t>(siteOf[static_cast<size_t>(j)])];
      for (size_t r = 0; r < a.size() && r < b.size(); ++r) all.emplace_back(std::min(a[r], b[r]), std::max(a[r], b[r]));
    }
    std::sort(all.begin(), all.end());
    pairs.swap(all);
  }
  keepNearest(s, pairs);
  for (const auto& [i, j] : pairs) {
    CenterRecord* a = s->centers[i];
    CenterRecord* b = s->centers[j];
    // Existing links are neither duplicated nor guessed again.
    if (GetLink(a, b)) continue;
    const double p[3] = {a->x, a->y, a->z}, q[3] = {b->x, b->y, b->z};
    // The nonzero mode allows the provisional -5, which is why recheckBonds has to follow the
    // loop.
    const int t = bondTypeGuess(a->atomicNumber, p, b->atomicNumber, q, 2);
    if (t != 0 && insertLink(m, a, b, t)) ++*count;
  }
  recheckBonds(s);
}

}  // namespace qv::molecule
