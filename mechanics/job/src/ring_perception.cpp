// Ring and fragment perception.
#include "qv/mm/ring_perception.h"

#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"

#include <algorithm>
#include <functional>
#include <new>

namespace qv::inline mm {

namespace {

using Adjacency = std::vector<std::vector<std::int32_t>>;  // 1-based atoms

// Builds the neighbour lists, with index 0 unused so that atom numbers index directly. Links to
// numbers outside 1..n are dropped. With ringBondsOnly, a link counts only if its order is
// positive or -100, so zero-order links are left out.
Adjacency neighbours(std::int32_t n, const BondTable* table, bool ringBondsOnly) {
  Adjacency adj(static_cast<std::size_t>(n) + 1);
  for (std::int32_t a = 1; a <= n; ++a) {
    std::int32_t list[kMaxConnected], count = 0;
    connected_atoms_(table, &a, &count, list);
    for (std::int32_t k = 0; k < count; ++k) {
      std::int32_t b = list[k];
      if (b < 1 || b > n) continue;
      const std::int32_t order = isConn_(table, &a, &b);
      if (!ringBondsOnly || order > 0 || order == -100) adj[a].push_back(b);
    }
  }
  return adj;
}

// Rings in their stored form: smallest atom first, second atom below the last.
std::vector<std::int32_t> canonical(std::vector<std::int32_t> ring) {
  // Around the ring 3, 4, 2, 6, 1, 5 this gives 1, 5, 3, 4, 2, 6. The last atom, 6, is above the
  // second, 5, so the direction stays.
  std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end()), ring.end());
  if (ring.size() > 2 && ring.back() < ring[1]) std::reverse(ring.begin() + 1, ring.end());
  return ring;
}

// Looks at the first three atoms only. Rings that agree in those are ties, and the stable sort
// leaves them in the order the search found them.
bool ringBefore(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
  return std::lexicographical_compare(a.begin(), a.begin() + std::min<std::size_t>(3, a.size()), b.begin(),
                                      b.begin() + std::min<std::size_t>(3, b.size()));
}

}  // namespace

// Lists the simple rings of 3 to maxSize atoms and counts the fragments joined by ring bonds. Mode
// 2 returns 4 before any output is touched; running out of memory returns 12 with an empty ring
// list.
std::int32_t find_rings(std::int32_t n, const BondTable* table, std::int32_t maxSize, std::int32_t* ringCount,
                        std::vector<MmRing>* rings, std::int32_t mode, const std::int32_t*,
                        std::int32_t* fragmentCount, std::vector<std::int32_t>* fragmentPairs,
                        std::vector<std::int32_t>* atomOrder) {
  if (mode == 2) {
    OV_printf("Fragment layout is not available in this build\n");
    return 4;
  }
  try {
    *ringCount = 0;
    rings->clear();
    if (n < 1) {
      *fragmentCount = 0;
      return 0;
    }
    const Adjacency adj = neighbours(n, table, true);
    // Each ring is found from its smallest atom, once per direction; only the direction whose
    // second atom is the smaller end is kept, so every ring is stored once and compared whole.
    std::vector<std::vector<std::int32_t>> found;
    std::vector<std::int32_t> path;
    std::vector<char> onPath(static_cast<std::size_t>(n) + 1, 0);
    // Grows the path depth first. path and onPath are shared by all levels, so each step must be
    // undone after the recursive call. The depth is at most maxSize.
    std::function<void(std::int32_t, std::int32_t)> extend = [&](std::int32_t start, std::int32_t at) {
      for (std::int32_t next : adj[at]) {
        // The closing test must come before the skip below, which also drops start itself. A path
        // of maxSize atoms can still close here but not grow. Atoms below start are skipped
        // because their rings were found from them.
        if (next == start && path.size() >= 3 && path[1] < path.back()) found.push_back(path);
        if (next <= start || onPath[next] || static_cast<std::int32_t>(path.size()) >= maxSize) continue;
        onPath[next] = 1;
        path.push_back(next);
        extend(start, next);
        path.pop_back();
        onPath[next] = 0;
      }
    };
    for (std::int32_t s = 1; s <= n; ++s) {
      path.assign(1, s);
      onPath[s] = 1;
      extend(s, s);
      onPath[s] = 0;
    }
    for (auto& r : found) r = canonical(r);
    std::stable_sort(found.begin(), found.end(), ringBefore);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // Braced initialisers are evaluated left to right, so the size is read before the ring is
    // moved away.
    for (auto& r : found) rings->push_back({static_cast<std::int32_t>(r.size()), std::move(r)});
    *ringCount = static_cast<std::int32_t>(rings->size());
    std::vector<std::int32_t> frag(static_cast<std::size_t>(n) + 1, 0);
    std::int32_t k = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      if (frag[j]) continue;
      ++k;
      std::vector<std::int32_t> stack{j};
      frag[j] = k;
      while (!stack.empty()) {
        const std::int32_t a = stack.back();
        stack.pop_back();
        for (std::int32_t b : adj[a])
          if (!frag[b]) {
            frag[b] = k;
            stack.push_back(b);
          }
      }
    }
    *fragmentCount = k;
    if (fragmentPairs) fragmentPairs->assign(2 * (static_cast<std::size_t>(k) + 1), 0);
    if (atomOrder) atomOrder->assign(static_cast<std::size_t>(n) + 3, 0);
    return 0;
  } catch (const std::bad_alloc&) {
    OV_printf("Unable to allocate memory for ring search\n");
    rings->clear();
    *ringCount = 0;
    return 12;
  }
}

void free_Ring(std::int32_t* count, std::vector<MmRing>* rings) {
  if (rings) rings->clear();
  if (count) *count = 0;
}

// Gives each atom the number of its ring system, or 0 when it is on no ring. A bond lies on a ring
// exactly when it is no bridge, so the systems are what stays connected without the bridges. Rings
// that share a single atom, as in spiro compounds, therefore form one system.
std::vector<std::int32_t> ringSystems(std::int32_t n, const BondTable* table) {
  std::vector<std::int32_t> system(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  if (n < 1) return system;
  const Adjacency adj = neighbours(n, table, true);
  // Bridges by depth-first low links (iterative: chains of thousands of atoms are normal).
  std::vector<std::int32_t> order(static_cast<std::size_t>(n) + 1, 0), low(static_cast<std::size_t>(n) + 1, 0);
  std::vector<std::pair<std::int32_t, std::int32_t>> bridges;
  std::int32_t time = 0;
  for (std::int32_t root = 1; root <= n; ++root) {
    if (order[root]) continue;
    struct Frame {
      std::int32_t atom, parent;
      std::size_t next;
    };
    std::vector<Frame> stack{{root, 0, 0}};
    order[root] = low[root] = ++time;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < adj[f.atom].size()) {
        const std::int32_t b = adj[f.atom][f.next++];
        // The bond just walked down must not count as a way back up, or no bridge would be found.
        if (b == f.parent) continue;
        if (order[b]) {
          low[f.atom] = std::min(low[f.atom], order[b]);
        } else {
          order[b] = low[b] = ++time;
          // f points into the stack and may dangle after this push, so it is not used again in
          // this turn.
          stack.push_back({b, f.atom, 0});
        }
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      if (!stack.empty()) {
        low[stack.back().atom] = std::min(low[stack.back().atom], low[done.atom]);
        // A low link above the parent's order means nothing below the child reaches the parent
        // another way. For a chain atom 1 on the ring 2, 3, 4, low[2] is 2 and order[1] is 1, so
        // 1-2 is a bridge; low[3] is 2, equal to order[2], so 2-3 is none.
        if (low[done.atom] > order[stack.back().atom]) bridges.emplace_back(std::min(done.atom, stack.back().atom), std::max(done.atom, stack.back().atom));
      }
    }
  }
  std::sort(bridges.begin(), bridges.end());
  auto isBridge = [&](std::int32_t a, std::int32_t b) {
    return std::binary_search(bridges.begin(), bridges.end(), std::pair{std::min(a, b), std::max(a, b)});
  };
  std::int32_t count = 0;
  for (std::int32_t a = 1; a <= n; ++a) {
    if (system[a]) continue;
    bool onRing = false;
    for (std::int32_t b : adj[a]) onRing = onRing || !isBridge(a, b);
    if (!onRing) continue;
    ++count;
    std::vector<std::int32_t> stack{a};
    system[a] = count;
    while (!stack.empty()) {
      const std::int32_t x = stack.back();
      stack.pop_back();
      for (std::int32_t y : adj[x])
        if (!system[y] && !isBridge(x, y)) {
          system[y] = count;
          stack.push_back(y);
        }
    }
  }
  return system;
}

// Splits the molecule into fragments over all links, zero-order ones included, unlike the count
// from find_rings. Fragment i holds the atoms from pairs[i].first up to pairs[i + 1].first,
// counted from 0, and a closing pair holds the total. Atoms 1, 2, 3 joined and 4 alone give starts
// 0, 3, 4.
std::int32_t find_fragments(std::int32_t n, const BondTable* table, std::int32_t* count,
                            std::vector<std::pair<std::int32_t, std::int32_t>>* pairs, std::vector<std::int32_t>* atoms) {
  const Adjacency adj = neighbours(n, table, false);
  std::vector<std::int32_t> mark(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  pairs->clear();
  atoms->clear();
  std::int32_t f = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    if (mark[j]) continue;
    const auto s = static_cast<std::int32_t>(atoms->size());
    pairs->emplace_back(s, s + 1);
    ++f;
    // Preorder: an atom is listed when first reached, neighbours in table order.
    std::vector<std::pair<std::int32_t, std::size_t>> stack{{j, 0}};
    mark[j] = f;
    atoms->push_back(j);
    while (!stack.empty()) {
      auto& [a, next] = stack.back();
      if (next < adj[a].size()) {
        // The position is advanced before emplace_back, which can move the stack and leave a and
        // next dangling.
        const std::int32_t b = adj[a][next++];
        if (!mark[b]) {
          mark[b] = f;
          atoms->push_back(b);
          stack.emplace_back(b, 0);
        }
      } else {
        stack.pop_back();
      }
    }
  }
  pairs->emplace_back(static_cast<std::int32_t>(atoms->size()), 0);
  *count = f;
  return 0;
}

// k counts from 0. The pointer leads into the molecule's own list, so it must not be used after
// that list changes or goes away.
const char* getHintStr(std::int32_t k, const MmMolecule* mol) {
  if (!mol || k < 0 || k >= mol->hintCount || mol->hintList.empty()) return nullptr;
  return mol->hintList.data() + static_cast<std::size_t>(k) * kHintWidth;
}

}  // namespace qv::inline mm
