/*
 * Works out, for four shell kinds and the identical-shell flags, which integrals of a block have
 * to be evaluated and which are copies of another. Each component combination is reduced to one
 * representative of its exchange orbit. A combination that is its own representative enters the
 * computed list with its axis powers; any other becomes a pair of block positions, target and
 * source.
 */
#include "rys_elements.h"

#include <algorithm>
#include <array>

using qv::eri::kComponents;

namespace qv::rys {

void componentPowers(int kind, int c, int p[3]) {
  static constexpr int kL[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  static constexpr int kD[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  for (int a = 0; a < 3; ++a) p[a] = kind == kKindS ? 0 : kind == kKindL ? kL[c][a] : kD[c][a];
}

namespace {

using Comb = std::array<int, 4>;

// Exactly one member of an orbit passes: the larger component comes first within an equal pair,
// and the larger pair first between equal pairs.
bool inSet(const Comb& j, unsigned flags) {
  if ((flags & kSame12) && j[1] > j[0]) return false;
  if ((flags & kSame34) && j[3] > j[2]) return false;
  if ((flags & kSamePair) && (j[2] > j[0] || (j[2] == j[0] && j[3] > j[1]))) return false;
  return true;
}

// The member of j's orbit under the exchanges the flags allow that lies in the computed set.
Comb representative(const Comb& j, unsigned flags) {
  // Three two-way exchanges reach at most 2 x 2 x 2 = 8 arrangements; the loop runs over the list
  // while it grows, which closes the orbit.
  Comb orbit[8];
  int n = 0;
  orbit[n++] = j;
  for (int i = 0; i < n; ++i) {
    const Comb c = orbit[i];
    Comb next[3];
    int m = 0;
    if (flags & kSame12) next[m++] = {c[1], c[0], c[2], c[3]};
    if (flags & kSame34) next[m++] = {c[0], c[1], c[3], c[2]};
    if (flags & kSamePair) next[m++] = {c[2], c[3], c[0], c[1]};
    for (int k = 0; k < m; ++k)
      if (n < 8 && std::find(orbit, orbit + n, next[k]) == orbit + n) orbit[n++] = next[k];
  }
  for (int i = 0; i < n; ++i)
    if (inSet(orbit[i], flags)) return orbit[i];
  return j;
}

}  // namespace

RysElementSet buildElementSet(const int kinds[4], unsigned flags) {
  // Shell 1 = shell 3 and shell 2 = shell 4 with either pair's shells equal makes all four equal.
  if ((flags & kSamePair) && (flags & (kSame12 | kSame34))) flags |= kSame12 | kSame34;
  int m[4];
  for (int s = 0; s < 4; ++s) m[s] = kComponents[kinds[s]];
  RysElementSet set;
  set.size = m[0] * m[1] * m[2] * m[3];
  auto position = [&](const Comb& j) { return j[3] + m[3] * (j[2] + m[2] * (j[1] + m[1] * j[0])); };
  Comb j;
  for (j[0] = 0; j[0] < m[0]; ++j[0])
    for (j[1] = 0; j[1] < m[1]; ++j[1])
      for (j[2] = 0; j[2] < m[2]; ++j[2])
        for (j[3] = 0; j[3] < m[3]; ++j[3]) {
          // For kinds D D S S with same12, (1, 3, 0, 0) maps to (3, 1, 0, 0), so position 9 is
          // copied from position 19.
          const Comb r = representative(j, flags);
          if (r != j) {
            set.copyTo.push_back(static_cast<std::int16_t>(position(j)));
            set.copyFrom.push_back(static_cast<std::int16_t>(position(r)));
            continue;
          }
          RysElement e{};
          e.pos = static_cast<std::int16_t>(position(j));
          int p[4][3];
          for (int s = 0; s < 4; ++s) {
            e.j[s] = static_cast<std::uint8_t>(j[s]);
            if (kinds[s] == kKindL && j[s] > 0) e.pBits = static_cast<std::uint8_t>(e.pBits | (1u << s));
            componentPowers(kinds[s], j[s], p[s]);
          }
          std::uint8_t* idx[3] = {&e.ix, &e.iy, &e.iz};
          // Powers stay at or below 2, so they act as base-3 digits and the largest index, 80,
          // fits a byte. Shell 1 is the fastest digit here, unlike in pos.
          for (int a = 0; a < 3; ++a)
            *idx[a] = static_cast<std::uint8_t>(p[0][a] + 3 * p[1][a] + 9 * p[2][a] + 27 * p[3][a]);
          set.computed.push_back(e);
        }
  return set;
}

}  // namespace qv::rys
