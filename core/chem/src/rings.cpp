// Ring perception over a RingGraph. The searches keep the tie-breaks of the code that used to
// carry its own copy (typing, conformers, the molecule model), so rings, types and output stay as
// they were; each one says which order it follows.
#include "qv/chem/rings.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

namespace qv::chem {

// The index is the bond's place in bonds_, so it stays valid as more are added, and parallel bonds
// get an index each. An unlisted bond is unknown to the searches that walk steps until listStep or
// fromNeighbours lists it.
int RingGraph::addBond(int a, int b, bool listed) {
  const int index = static_cast<int>(bonds_.size());
  bonds_.push_back({a, b});
  if (listed) {
    steps_[static_cast<std::size_t>(a)].push_back({b, index});
    // A bond from an atom to itself is listed once, not twice on the same atom.
    if (b != a) steps_[static_cast<std::size_t>(b)].push_back({a, index});
  }
  return index;
}

// Stores the bond's other end as the neighbour, so the bond must already exist and the order of
// calls becomes the search order.
void RingGraph::listStep(int atom, int bond) {
  const Bond& b = bonds_[static_cast<std::size_t>(bond)];
  steps_[static_cast<std::size_t>(atom)].push_back({b.a == atom ? b.b : b.a, bond});
}

// Pairs the two listings of a bond through a waiting list per atom. For {{1}, {0}} atom 0 makes
// bond 0 and leaves {0, 0} waiting at atom 1, whose own listing takes it up: one bond, two steps.
// For {{1, 1}, {0, 0}} two bonds wait and are taken up in turn.
RingGraph RingGraph::fromNeighbours(const std::vector<std::vector<int>>& neighbours) {
  RingGraph g(static_cast<int>(neighbours.size()));
  // The bond of a pair is made when either end lists it first; later listings of the same pair on
  // the other end reuse it, repeated listings on one end are parallel bonds.
  std::vector<std::vector<std::pair<int, int>>> open(neighbours.size());  // per atom {neighbour, bond}
  for (std::size_t a = 0; a < neighbours.size(); ++a) {
    for (int b : neighbours[a]) {
      const int self = static_cast<int>(a);
      auto& waiting = open[a];
      auto it = std::find_if(waiting.begin(), waiting.end(), [&](const auto& p) { return p.first == b; });
      int bond;
      if (it != waiting.end()) {
        bond = it->second;
        // A waiting entry is used up by one listing; if it stayed, a second listing of the same
        // neighbour would reuse the bond instead of matching its parallel.
        waiting.erase(it);
      } else {
        // Made unlisted, because the step is appended below for this atom alone; the other atom
        // adds its step when its own list reaches the pair, which keeps both lists in the caller's
        // order.
        bond = g.addBond(self, b, false);
        if (b != self && b >= 0 && static_cast<std::size_t>(b) < neighbours.size())
          open[static_cast<std::size_t>(b)].emplace_back(self, bond);
      }
      g.steps_[a].push_back({b, bond});
    }
  }
  return g;
}

namespace {

// Turns the ring so its smallest atom leads, then reverses the rest if the last atom is below the
// second. {5, 2, 7, 3} becomes {2, 7, 3, 5}, then {2, 5, 3, 7}, so equal rings compare equal
// whatever atom and direction they were found in.
Ring canonical(Ring ring) {
  std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end()), ring.end());
  if (ring.size() > 2 && ring.back() < ring[1]) std::reverse(ring.begin() + 1, ring.end());
  return ring;
}

// Rings that share their first three atoms count as equal here, and the stable sort in simpleRings
// then leaves them in the order the walk found them.
bool firstThreeBefore(const Ring& a, const Ring& b) {
  return std::lexicographical_compare(a.begin(), a.begin() + std::min<std::size_t>(3, a.size()), b.begin(),
                                      b.begin() + std::min<std::size_t>(3, b.size()));
}

// Depth-first walk for simpleRings: a ring is found from its smallest atom, once per direction,
// and only the direction whose second atom is the smaller end is kept.
struct SimpleRingWalk {
  const RingGraph& graph;
  int maxSize;
  std::vector<Ring> found;
  Ring path;
  // Marks the atoms now in path; extend sets and clears it together with path, and simpleRings
  // does so for the start atom.
  std::vector<char> onPath;

  // Tries the steps of the last atom on the path, one recursion level per atom, so the depth is
  // bounded by maxSize.
  void extend(int start, int at) {
    for (const RingGraph::Step& s : graph.steps(at)) {
      const int next = s.atom;
      // Three atoms are needed so that going straight back over a bond is no ring. In a triangle
      // 0, 1, 2 the path {0, 1, 2} is kept and {0, 2, 1} dropped. This test must precede the skip
      // below, which also rejects the start atom.
      if (next == start && path.size() >= 3 && path[1] < path.back()) found.push_back(path);
      // Atoms below the start are skipped because rings through them were already found from the
      // lower atom.
      if (next <= start || onPath[static_cast<std::size_t>(next)] || static_cast<int>(path.size()) >= maxSize)
        continue;
      onPath[static_cast<std::size_t>(next)] = 1;
      path.push_back(next);
      extend(start, next);
      path.pop_back();
      onPath[static_cast<std::size_t>(next)] = 0;
    }
  }
};

using BondSet = std::vector<std::uint64_t>;

// Bond i sits in word i / 64 at bit i % 64: bond 70 is bit 6 of word 1.
bool hasBit(const BondSet& s, int i) { return (s[static_cast<std::size_t>(i) / 64] >> (i % 64)) & 1u; }
void setBit(BondSet& s, int i) { s[static_cast<std::size_t>(i) / 64] |= std::uint64_t{1} << (i % 64); }

// The atoms of a simple cycle given by its bonds, in canonical order; empty when the bonds do not
// form one cycle.
Ring cycleAtoms(const RingGraph& g, const std::vector<int>& bonds) {
  // Builds the neighbour lists of these bonds alone, then walks round from the lowest atom. The
  // list must not be empty; the caller passes three bonds or more.
  std::vector<std::vector<int>> next(static_cast<std::size_t>(g.atomCount()));
  int start = -1;
  for (int b : bonds) {
    const RingGraph::Bond& bond = g.bond(b);
    next[static_cast<std::size_t>(bond.a)].push_back(bond.b);
    next[static_cast<std::size_t>(bond.b)].push_back(bond.a);
    const int low = std::min(bond.a, bond.b);
    if (start < 0 || low < start) start = low;
  }
  // On a cycle an atom has exactly two of the bonds; one means an open end, more a branch. The
  // walk below relies on both entries being there.
  for (int b : bonds)
    for (int end : {g.bond(b).a, g.bond(b).b})
      if (next[static_cast<std::size_t>(end)].size() != 2) return {};
  Ring ring{start};
  int previous = start;
  int at = std::min(next[static_cast<std::size_t>(start)][0], next[static_cast<std::size_t>(start)][1]);
  // The size test ends the walk even if it should not come back to the start.
  while (at != start && ring.size() <= bonds.size()) {
    ring.push_back(at);
    const auto& two = next[static_cast<std::size_t>(at)];
    const int following = two[0] == previous ? two[1] : two[0];
    previous = at;
    at = following;
  }
  // Bonds of two separate triangles pass the degree test, but the walk returns after 3 atoms
  // against 6 bonds, so they are refused here.
  if (ring.size() != bonds.size()) return {};
  return canonical(ring);
}

}  // namespace

std::vector<Ring> simpleRings(const RingGraph& graph, int maxSize) {
  const int n = graph.atomCount();
  // One walk object serves the start atoms in turn; its marks are back to zero after each of them,
  // so they are allocated once.
  SimpleRingWalk walk{graph, maxSize, {}, {}, std::vector<char>(static_cast<std::size_t>(n), 0)};
  for (int s = 0; s < n; ++s) {
    walk.path.assign(1, s);
    walk.onPath[static_cast<std::size_t>(s)] = 1;
    walk.extend(s, s);
    walk.onPath[static_cast<std::size_t>(s)] = 0;
  }
  for (Ring& r : walk.found) r = canonical(r);
  std::stable_sort(walk.found.begin(), walk.found.end(), firstThreeBefore);
  // Parallel bonds let the walk find the same atoms more than once; equal neighbours in the sorted
  // list are merged.
  walk.found.erase(std::unique(walk.found.begin(), walk.found.end()), walk.found.end());
  return std::move(walk.found);
}

// Finds the bridges, the bonds whose removal would split the graph, and takes the bonds that are
// not bridges as ring bonds. A flood fill over those then numbers the ring systems.
RingMembership ringMembership(const RingGraph& graph) {
  const int n = graph.atomCount();
  RingMembership out;
  out.system.assign(static_cast<std::size_t>(n), 0);
  out.ringBond.assign(static_cast<std::size_t>(graph.bondCount()), 0);
  if (n < 1) return out;
  // Bridges by depth-first low links (iterative: chains of thousands of atoms are normal). A step
  // back to the parent atom is never a ring closure, whichever bond it takes.
  std::vector<int> order(static_cast<std::size_t>(n), 0), low(static_cast<std::size_t>(n), 0);
  std::vector<std::pair<int, int>> bridges;
  int time = 0;
  for (int root = 0; root < n; ++root) {
    if (order[static_cast<std::size_t>(root)]) continue;
    struct Frame {
      int atom, parent;
      std::size_t next;
    };
    std::vector<Frame> stack{{root, -1, 0}};
    order[static_cast<std::size_t>(root)] = low[static_cast<std::size_t>(root)] = ++time;
    while (!stack.empty()) {
      Frame& f = stack.back();
      const auto& steps = graph.steps(f.atom);
      if (f.next < steps.size()) {
        // The step counter moves on before the push below, which may move the stack's storage and
        // leave f dangling.
        const int b = steps[f.next++].atom;
        if (b == f.parent) continue;
        if (order[static_cast<std::size_t>(b)]) {
          low[static_cast<std::size_t>(f.atom)] =
              std::min(low[static_cast<std::size_t>(f.atom)], order[static_cast<std::size_t>(b)]);
        } else {
          order[static_cast<std::size_t>(b)] = low[static_cast<std::size_t>(b)] = ++time;
          stack.push_back({b, f.atom, 0});
        }
        continue;
      }
      // Copied out because f refers to the frame that pop_back removes.
      const Frame done = f;
      stack.pop_back();
      if (!stack.empty()) {
        const int up = stack.back().atom;
        low[static_cast<std::size_t>(up)] =
            std::min(low[static_cast<std::size_t>(up)], low[static_cast<std::size_t>(done.atom)]);
        // Nothing below the child reaches its parent or higher, so the bond is a bridge. For
        // triangle 0, 1, 2 with atom 3 on atom 2, the order is 1, 2, 3, 4: low of atom 3 is 4,
        // above 3, a bridge; low of atom 2 is 1, not above 2, so 1-2 is a ring bond.
        if (low[static_cast<std::size_t>(done.atom)] > order[static_cast<std::size_t>(up)])
          bridges.emplace_back(std::min(done.atom, up), std::max(done.atom, up));
      }
    }
  }
  // Sorted pairs with the lower atom first let isBridge use a binary search for either direction
  // of a bond.
  std::sort(bridges.begin(), bridges.end());
  auto isBridge = [&](int a, int b) {
    return std::binary_search(bridges.begin(), bridges.end(), std::pair{std::min(a, b), std::max(a, b)});
  };
  for (int i = 0; i < graph.bondCount(); ++i)
    out.ringBond[static_cast<std::size_t>(i)] = !isBridge(graph.bond(i).a, graph.bond(i).b);
  for (int a = 0; a < n; ++a) {
    if (out.system[static_cast<std::size_t>(a)]) continue;
    bool onRing = false;
    // An atom with a step that is no bridge lies on a ring. Starting from the lowest unnumbered
    // atom gives the systems their order.
    for (const RingGraph::Step& s : graph.steps(a)) onRing = onRing || !isBridge(a, s.atom);
    if (!onRing) continue;
    ++out.systems;
    std::vector<int> stack{a};
    out.system[static_cast<std::size_t>(a)] = out.systems;
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      // The fill stops at bridges, so two rings joined by a single chain bond get different
      // numbers, while spiro rings share one through their common atom.
      for (const RingGraph::Step& s : graph.steps(x))
        if (!out.system[static_cast<std::size_t>(s.atom)] && !isBridge(x, s.atom)) {
          out.system[static_cast<std::size_t>(s.atom)] = out.systems;
          stack.push_back(s.atom);
        }
    }
  }
  return out;
}

// Counts how many rings the set must hold, collects candidate rings from breadth-first trees,
// sorts them by size and keeps the independent ones until the count is reached.
std::vector<Ring> smallestSetOfSmallestRings(const RingGraph& graph) {
  const int n = graph.atomCount(), m = graph.bondCount();
  const RingMembership member = ringMembership(graph);
  // Ring bonds that join two different atoms, the first of parallel ones; the rings number these
  // bonds minus the atoms they join plus their ring systems.
  std::vector<char> usable(static_cast<std::size_t>(m), 0), joined(static_cast<std::size_t>(n), 0);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < m; ++i) {
    const int a = graph.bond(i).a, b = graph.bond(i).b;
    // ringMembership reports a bond from an atom to itself as a ring bond, since it is no bridge,
    // so it has to be dropped here.
    if (!member.ringBond[static_cast<std::size_t>(i)] || a == b) continue;
    const std::pair<int, int> pair{std::min(a, b), std::max(a, b)};
    if (std::find(pairs.begin(), pairs.end(), pair) != pairs.end()) continue;
    pairs.push_back(pair);
    usable[static_cast<std::size_t>(i)] = 1;
    joined[static_cast<std::size_t>(a)] = joined[static_cast<std::size_t>(b)] = 1;
  }
  const int bonds = static_cast<int>(pairs.size());
  int atoms = 0, systems = 0;
  // Systems are numbered from 1, hence the extra place.
  std::vector<char> systemSeen(static_cast<std::size_t>(member.systems) + 1, 0);
  for (int a = 0; a < n; ++a) {
    if (!joined[static_cast<std::size_t>(a)]) continue;
    ++atoms;
    const int s = member.system[static_cast<std::size_t>(a)];
    if (!systemSeen[static_cast<std::size_t>(s)]) {
      systemSeen[static_cast<std::size_t>(s)] = 1;
      ++systems;
    }
  }
  // Naphthalene has 11 ring bonds, 10 atoms and 1 system: 11 - 10 + 1 = 2 rings. Two separate
  // benzene rings give 12 - 12 + 2 = 2.
  const int wanted = bonds - atoms + systems;
  std::vector<Ring> out;
  if (wanted <= 0) return out;

  // Candidates (Horton): for each ring atom v and ring bond x-y, the shortest paths v..x and v..y
  // of v's breadth-first tree closed by the bond, when they meet only at v.
  struct Candidate {
    std::vector<int> bonds;  // ascending
    BondSet set;
  };
  std::vector<Candidate> candidates;
  // Rows have a bit for each bond of the graph, ring bond or not, so bond indices serve directly
  // as bit numbers; 70 bonds take 2 words.
  const std::size_t words = (static_cast<std::size_t>(m) + 63) / 64;
  std::vector<int> parentBond(static_cast<std::size_t>(n)), depth(static_cast<std::size_t>(n));
  // Stamped with e + m * v, a value that differs for every pair of atom and bond, so the marks
  // need no clearing between candidates.
  std::vector<int> mark(static_cast<std::size_t>(n), -1);
  for (int v = 0; v < n; ++v) {
    if (!joined[static_cast<std::size_t>(v)]) continue;
    std::fill(depth.begin(), depth.end(), -1);
    std::deque<int> queue{v};
    depth[static_cast<std::size_t>(v)] = 0;
    parentBond[static_cast<std::size_t>(v)] = -1;
    while (!queue.empty()) {
      const int x = queue.front();
      queue.pop_front();
      for (const RingGraph::Step& s : graph.steps(x))
        if (usable[static_cast<std::size_t>(s.bond)] && depth[static_cast<std::size_t>(s.atom)] < 0) {
          depth[static_cast<std::size_t>(s.atom)] = depth[static_cast<std::size_t>(x)] + 1;
          parentBond[static_cast<std::size_t>(s.atom)] = s.bond;
          queue.push_back(s.atom);
        }
    }
    // The atom one step nearer to v in the tree. It must not be asked for v, whose parent bond is
    // -1; the loops below stop there.
    auto up = [&](int atom) {
      const RingGraph::Bond& b = graph.bond(parentBond[static_cast<std::size_t>(atom)]);
      return b.a == atom ? b.b : b.a;
    };
    for (int e = 0; e < m; ++e) {
      if (!usable[static_cast<std::size_t>(e)]) continue;
      const int x = graph.bond(e).a, y = graph.bond(e).b;
      // A negative depth means the bond lies in a ring system that v does not reach over ring
      // bonds.
      if (depth[static_cast<std::size_t>(x)] < 0 || depth[static_cast<std::size_t>(y)] < 0) continue;
      // A bond of the tree itself closes no ring.
      if (parentBond[static_cast<std::size_t>(x)] == e || parentBond[static_cast<std::size_t>(y)] == e)
        continue;
      Candidate c;
      c.bonds.push_back(e);
      for (int a = x; a != v; a = up(a)) {
        mark[static_cast<std::size_t>(a)] = e + m * v;
        c.bonds.push_back(parentBond[static_cast<std::size_t>(a)]);
      }
      bool disjoint = true;
      // If the path from y meets an atom marked on the path from x, the two share a stretch and
      // the bonds are no simple ring through v. The loop then leaves the list incomplete, which is
      // harmless because the candidate is dropped.
      for (int a = y; a != v && disjoint; a = up(a)) {
        disjoint = mark[static_cast<std::size_t>(a)] != e + m * v;
        c.bonds.push_back(parentBond[static_cast<std::size_t>(a)]);
      }
      if (!disjoint || c.bonds.size() < 3) continue;
      std::sort(c.bonds.begin(), c.bonds.end());
      c.set.assign(words, 0);
      for (int b : c.bonds) setBit(c.set, b);
      candidates.push_back(std::move(c));
    }
  }
  // The same ring turns up from several of its atoms; ordering by size and then by bond list puts
  // the copies side by side for unique and makes the choice among equal sizes repeatable.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.bonds.size() != b.bonds.size() ? a.bonds.size() < b.bonds.size() : a.bonds < b.bonds;
  });
  candidates.erase(std::unique(candidates.begin(), candidates.end(),
                               [](const Candidate& a, const Candidate& b) { return a.bonds == b.bonds; }),
                   candidates.end());

  // Shortest first, a candidate is kept when it is independent of those kept (elimination over
  // GF(2); each kept row is reduced by the earlier ones, so one pass in order reduces a new one).
  std::vector<std::pair<int, BondSet>> basis;  // {pivot bond, row}
  for (const Candidate& c : candidates) {
    if (static_cast<int>(out.size()) == wanted) break;
    BondSet row = c.set;
    // Adding rows modulo 2 cancels shared bonds. With triangles {0, 1, 2} and {2, 3, 4} kept, the
    // outer ring {0, 1, 3, 4} would become {2, 3, 4} after the first and empty after the second,
    // so it is no new ring.
    for (const auto& [pivot, kept] : basis)
      if (hasBit(row, pivot))
        for (std::size_t w = 0; w < words; ++w) row[w] ^= kept[w];
    int pivot = -1;
    // The pivot is the lowest bond left in the row. The word is tested first because the count of
    // trailing zeros is undefined for zero.
    for (std::size_t w = 0; w < words && pivot < 0; ++w)
      if (row[w]) pivot = static_cast<int>(w * 64) + __builtin_ctzll(row[w]);
    if (pivot < 0) continue;
    Ring ring = cycleAtoms(graph, c.bonds);
    if (ring.empty()) continue;
    // The row is stored only once the atoms are known to form a cycle, so basis and out grow
    // together.
    basis.emplace_back(pivot, std::move(row));
    out.push_back(std::move(ring));
  }
  // The candidates came ordered by bond numbers; callers get equal sizes ordered by atoms.
  std::stable_sort(out.begin(), out.end(), [](const Ring& a, const Ring& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return out;
}

// An atom shared by two fused six-membered rings gets {6, 6}; an atom on none of the rings keeps
// an empty list.
std::vector<std::vector<int>> ringSizesOfAtoms(const RingGraph& graph, const std::vector<Ring>& rings) {
  std::vector<std::vector<int>> sizes(static_cast<std::size_t>(graph.atomCount()));
  for (const Ring& r : rings)
    for (int a : r) sizes[static_cast<std::size_t>(a)].push_back(static_cast<int>(r.size()));
  return sizes;
}

std::vector<int> shortestDetour(const RingGraph& graph, int from, int to) {
  // Holds the atom each one was reached from: -2 for not reached, -1 for the start, which also
  // ends the walk back.
  std::vector<int> previous(static_cast<std::size_t>(graph.atomCount()), -2);
  std::deque<int> queue{from};
  previous[static_cast<std::size_t>(from)] = -1;
  while (!queue.empty()) {
    const int x = queue.front();
    queue.pop_front();
    for (const RingGraph::Step& s : graph.steps(x)) {
      const int y = s.atom;
      // Passes over every direct step, parallel bonds included. In the ring 0, 1, 2, 3 the detour
      // from 0 to 1 is {0, 3, 2}, and with atom 1 added the ring has 4 atoms.
      if (x == from && y == to) continue;
      if (previous[static_cast<std::size_t>(y)] != -2) continue;
      previous[static_cast<std::size_t>(y)] = x;
      // Breadth first order makes the first arrival a shortest one. The walk back begins at x,
      // which leaves the target out of the path.
      if (y == to) {
        std::vector<int> path;
        for (int p = x; p != -1; p = previous[static_cast<std::size_t>(p)]) path.push_back(p);
        std::reverse(path.begin(), path.end());
        return path;
      }
      queue.push_back(y);
    }
  }
  return {};
}

// Keeps a reference, so the graph must outlive the walker, and the marks are sized now, so bonds
// or atoms must not be added afterwards.
RingWalker::RingWalker(const RingGraph& graph)
    : graph_(graph),
      visited_(static_cast<std::size_t>(graph.atomCount()), 0),
      marked_(static_cast<std::size_t>(graph.bondCount()), 0) {}

// Goes to atom x over bond via; depth counts the bonds on the path including via and equals the
// size of onPath_ after the push. The marks set here are undone on the way out, which lets sibling
// branches and later searches start clean.
void RingWalker::enter(int x, int via, int depth) {
  if (visited_[static_cast<std::size_t>(x)]) return;
  marked_[static_cast<std::size_t>(via)] = 1;
  onPath_.push_back(via);
  visited_[static_cast<std::size_t>(x)] = 1;
  bool closed = false;
  for (const RingGraph::Step& s : graph_.steps(x)) {
    // Reaching an atom that lists the closing bond, the first bond of the path, completes a ring
    // of depth bonds. Depths up to 2 are passed over because two bonds make no ring; this also
    // covers the start of a one-bond path.
    if (s.bond != closing_ || depth <= 2) continue;
    // Strictly smaller, so the first of equally small rings stays.
    if (best_.empty() || static_cast<int>(best_.size()) > depth) {
      best_ = onPath_;
      std::sort(best_.begin(), best_.end());
    }
    closed = true;
    break;
  }
  if (!closed) {
    // The bound is fixed on entry: a smaller ring found below one step tightens the steps after
    // it only one level down.
    const int bound = best_.empty() ? limit_ : static_cast<int>(best_.size()) - 1;
    // With a ring of 6 found, the bound is 5, so deeper calls can find at most a ring of 5.
    if (depth < bound)
      for (const RingGraph::Step& s : graph_.steps(x)) {
        if (best_.size() == 3) break;
        // The path's own bonds are marked, the closing bond among them, so it is noticed in the
        // loop above but not walked.
        if (marked_[static_cast<std::size_t>(s.bond)] || !(*walkable_)(s.bond)) continue;
        enter(s.atom, s.bond, depth + 1);
      }
  }
  marked_[static_cast<std::size_t>(via)] = 0;
  onPath_.pop_back();
  visited_[static_cast<std::size_t>(x)] = 0;
}

std::vector<int> RingWalker::smallestRingAlong(const std::vector<int>& pathAtoms,
                                               const std::vector<int>& pathBonds, int limit,
                                               const std::function<bool(int)>& walkable) {
  // Refused before the members are touched: a path needs two atoms and one bond fewer than atoms.
  if (pathAtoms.size() < 2 || pathBonds.size() + 1 != pathAtoms.size()) return {};
  closing_ = pathBonds.front();
  limit_ = limit;
  walkable_ = &walkable;
  best_.clear();
  onPath_.clear();
  const std::size_t k = pathAtoms.size();
  // Inner atoms are blocked, while the first atom stays open because the search has to arrive
  // there to close the ring.
  for (std::size_t i = 1; i + 1 < k; ++i) visited_[static_cast<std::size_t>(pathAtoms[i])] = 1;
  // The last bond is left out, since enter marks and pushes it itself; for a path of one bond this
  // loop does nothing.
  for (std::size_t i = 0; i + 2 < k; ++i) {
    marked_[static_cast<std::size_t>(pathBonds[i])] = 1;
    onPath_.push_back(pathBonds[i]);
  }
  enter(pathAtoms[k - 1], pathBonds[k - 2], static_cast<int>(k) - 1);
  for (std::size_t i = 1; i + 1 < k; ++i) visited_[static_cast<std::size_t>(pathAtoms[i])] = 0;
  for (std::size_t i = 0; i + 2 < k; ++i) marked_[static_cast<std::size_t>(pathBonds[i])] = 0;
  // The pointer refers to the caller's function, which need not live beyond this call.
  walkable_ = nullptr;
  // Hands the result over without a copy; the next search clears best_ before using it.
  return std::move(best_);
}

std::vector<int> smallestRingAlong(const RingGraph& graph, const std::vector<int>& pathAtoms,
                                   const std::vector<int>& pathBonds, int limit,
                                   const std::function<bool(int)>& walkable) {
  return RingWalker(graph).smallestRingAlong(pathAtoms, pathBonds, limit, walkable);
}

}  // namespace qv::chem
