// The slab marching cubes' tables, checked by what they must satisfy rather than row by row.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "qv/graphics/isosurface/strip_tables.h"

namespace gi = qv::graphics::isosurface;

namespace {

// Bit number corner of the raw index tells whether that corner is above. Index 91 is 64+16+8+2+1,
// so corners 0, 1, 3, 4 and 6 are above and 2, 5 and 7 are below.
bool above(int raw, int corner) { return (raw >> corner) & 1; }

bool cut(int raw, int edge) {
  const auto& e = gi::kStripEdgeCorners[edge];
  return above(raw, e.first) != above(raw, e.second);
}

// The ends may come in either order. A result of -1 means the two corners share no edge, and
// faces() relies on that to test adjacency.
int edgeOf(int a, int b) {
  for (int e = 0; e < 12; ++e) {
    const auto& E = gi::kStripEdgeCorners[e];
    if ((E.first == a && E.second == b) || (E.first == b && E.second == a)) return e;
  }
  return -1;
}

int offset(int corner, int axis) {
  const auto& c = gi::kStripCorners[corner];
  return axis == 0 ? c.column : axis == 1 ? c.row : c.plane;
}

// The six faces, corners in order round each.
std::vector<std::array<int, 4>> faces() {
  std::vector<std::array<int, 4>> out;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      std::vector<int> cs;
      for (int c = 0; c < 8; ++c)
        if (offset(c, axis) == side) cs.push_back(c);
      // Order round the face: a, its neighbour, the opposite, the other neighbour.
      std::array<int, 4> f{cs[0], -1, -1, -1};
      std::vector<int> rest(cs.begin() + 1, cs.end());
      // Walks the face greedily. Slot 1 takes a neighbour of f[0], slot 2 the unused neighbour of
      // f[1], which is the corner opposite f[0], and slot 3 must touch both f[2] and f[0]. Setting
      // c to -1 marks it as taken. Later code depends on this order: f[0] and f[2] are always
      // diagonal.
      for (int i = 1; i < 4; ++i)
        for (int& c : rest)
          if (c >= 0 && edgeOf(f[i - 1], c) >= 0 && (i < 3 || edgeOf(c, f[0]) >= 0)) {
            f[i] = c;
            c = -1;
            break;
          }
      out.push_back(f);
    }
  return out;
}

using Segs = std::multiset<std::pair<int, int>>;

// Face segments of a raw index with ambiguous faces cut to keep apart the corners of a kind.
Segs faceCut(int raw, bool keepAboveApart) {
  Segs segs;
  for (const auto& f : faces()) {
    int n = 0;
    for (int c : f) n += above(raw, c);
    if (n == 0 || n == 4) continue;
    // Indices wrap round the face, so for corner i the two sides that meet there are (i + 3, i +
    // 4) and (i, i + 1).
    auto side = [&](int i, int j) { return edgeOf(f[i % 4], f[j % 4]); };
    auto add = [&](int a, int b) { segs.insert({std::min(a, b), std::max(a, b)}); };
    // Two corners above on a diagonal leave all four sides cut, and these can be joined in two
    // ways. keepAboveApart picks the kind of corner that gets a segment of its own, which gives
    // two segments on such a face.
    const bool ambiguous = n == 2 && above(raw, f[0]) == above(raw, f[2]);
    for (int i = 0; i < 4; ++i) {
      const bool lone = (n == 1 && above(raw, f[i])) || (n == 3 && !above(raw, f[i]));
      const bool apart = ambiguous && above(raw, f[i]) == keepAboveApart;
      if (lone || apart) add(side(i + 3, i + 4), side(i, i + 1));
    }
    // Two adjacent corners above leave exactly two cut sides, so a single segment joins them.
    if (n == 2 && !ambiguous) {
      std::vector<int> cuts;
      for (int i = 0; i < 4; ++i)
        if (above(raw, f[i]) != above(raw, f[(i + 1) % 4])) cuts.push_back(side(i, i + 1));
      add(cuts[0], cuts[1]);
    }
  }
  return segs;
}

int ambiguousFaces(int raw) {
  int n = 0;
  for (const auto& f : faces())
    n += above(raw, f[0]) == above(raw, f[2]) && above(raw, f[1]) == above(raw, f[3]) &&
         above(raw, f[0]) != above(raw, f[1]);
  return n;
}

// Sides used by one triangle only, and whether any side is used more than twice.
Segs boundary(const gi::StripCase& sc, bool& overUsed) {
  // Each side is keyed by its smaller edge number first, so direction and winding don't matter and
  // the strip's alternating order needs no correction here. A strip of n entries gives n - 2
  // triangles, and base skips to the next strip's entries.
  std::map<std::pair<int, int>, int> sides;
  int base = 0;
  for (int j = 0; j < sc.stripCount; ++j) {
    for (int t = 0; t + 2 < sc.stripSizes[j]; ++t) {
      const int v[3] = {sc.edges[base + t], sc.edges[base + t + 1], sc.edges[base + t + 2]};
      for (int i = 0; i < 3; ++i) {
        const int a = v[i], b = v[(i + 1) % 3];
        ++sides[{std::min(a, b), std::max(a, b)}];
      }
    }
    base += sc.stripSizes[j];
  }
  Segs out;
  overUsed = false;
  for (const auto& [s, n] : sides) {
    overUsed |= n > 2;
    if (n == 1) out.insert(s);
  }
  return out;
}

}  // namespace

TEST(StripTables, CaseMapComplementsFiftySevenIndices) {
  const auto& map = gi::caseMap();
  std::set<int> complemented, cases;
  for (int r = 0; r < 256; ++r) {
    if (map[r] != r) {
      EXPECT_EQ(map[r], 255 - r);
      complemented.insert(r);
    }
    if (map[r]) cases.insert(map[r]);
  }
  // The two counts fit together: 255 maps to 0 and is one of the 57, so 56 of the indices 1 to 254
  // are complemented, and 254 - 56 = 198 cases remain.
  EXPECT_EQ(complemented.size(), 57u);
  EXPECT_EQ(cases.size(), 198u);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[255], 0);
  for (int k = 1; k < 256; ++k) EXPECT_EQ(gi::stripCase(k).stripCount > 0, cases.count(k) == 1) << k;
}

TEST(StripTables, StripLimits) {
  for (int k = 1; k < 256; ++k) {
    const auto& sc = gi::stripCase(k);
    if (!sc.stripCount) continue;
    EXPECT_LE(sc.stripCount, 4);
    int total = 0;
    for (int j = 0; j < sc.stripCount; ++j) {
      const int n = sc.stripSizes[j];
      EXPECT_GE(n, 3);
      EXPECT_LE(n, j == 0 ? 6 : j == 1 ? 5 : 3) << k;
      total += n;
    }
    // This bound is tighter than the limits per strip, which would allow 6 + 5 + 3 + 3 = 17
    // entries.
    EXPECT_LE(total, 12);
  }
}

TEST(StripTables, CutEdgesCoveredAndChords) {
  const auto& map = gi::caseMap();
  std::set<int> chordCases;
  for (int r = 1; r < 255; ++r) {
    const auto& sc = gi::stripCase(map[r]);
    std::map<int, int> uses;
    int n = 0;
    for (int j = 0; j < sc.stripCount; ++j) n += sc.stripSizes[j];
    for (int i = 0; i < n; ++i) {
      // The raw index can be checked directly against the mapped case's edges, because
      // complementing flips both ends of an edge and leaves the cut unchanged.
      EXPECT_TRUE(cut(r, sc.edges[i])) << r;
      ++uses[sc.edges[i]];
    }
    int twice = 0;
    for (int e = 0; e < 12; ++e) {
      if (cut(r, e)) {
        EXPECT_GE(uses[e], 1) << r;
      }
      twice += uses[e] == 2;
      EXPECT_LE(uses[e], 2);
    }
    // Only indices that map to themselves are counted, so a case shared with its complement isn't
    // entered twice.
    if (twice && map[r] == r) {
      EXPECT_EQ(twice, 2);
      chordCases.insert(r);
    }
  }
  EXPECT_EQ(chordCases.size(), 49u);
}

// The cut keeps the corners above apart on ambiguous faces except at eight raw indices, which keep
// the corners below apart; there the surface is open against a neighbour.
TEST(StripTables, AmbiguousFacesAndTheEightOpenIndices) {
  const auto& map = gi::caseMap();
  std::set<int> keepBelowApart;
  for (int r = 1; r < 255; ++r) {
    bool overUsed = false;
    const Segs b = boundary(gi::stripCase(map[r]), overUsed);
    EXPECT_FALSE(overUsed) << r;
    // Without ambiguous faces both cuts are identical, so this comparison settles those indices.
    // Complementing swaps the two kinds: faceCut(91, false) equals faceCut(164, true), and 91 is
    // drawn with case 164.
    if (b == faceCut(r, true)) continue;
    EXPECT_EQ(b, faceCut(r, false)) << r;
    EXPECT_EQ(ambiguousFaces(r), 3) << r;
    keepBelowApart.insert(r);
  }
  EXPECT_EQ(keepBelowApart, (std::set<int>{91, 94, 122, 167, 173, 181, 218, 229}));
}

TEST(StripTables, RawIndicesAtTheEdges) {
  struct Row {
    int raw, caseNumber;
    std::vector<int> firstStripEdges;  // 1-based as the table reads
  };
  const std::vector<Row> rows = {{1, 1, {1, 4, 9}},     {254, 1, {1, 4, 9}}, {31, 224, {8, 5, 11, 10, 12}},
                                 {91, 164, {2, 3, 12}}, {0, 0, {}},          {255, 0, {}}};
  for (const auto& r : rows) {
    const int k = gi::caseMap()[r.raw];
    EXPECT_EQ(k, r.caseNumber) << r.raw;
    const auto& sc = gi::stripCase(k);
    std::vector<int> first;
    // The stripCount test leaves the list empty for case 0, matching the empty rows for 0 and 255.
    // Adding 1 turns the stored edge numbers into the 1-based ones of the rows.
    for (int i = 0; sc.stripCount && i < sc.stripSizes[0]; ++i) first.push_back(sc.edges[i] + 1);
    EXPECT_EQ(first, r.firstStripEdges) << r.raw;
  }
}
