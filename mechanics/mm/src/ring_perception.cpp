// Ring and fragment perception.
#include "qv/mm/ring_perception.h"

#include "qv/chem/rings.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"

#include <algorithm>
#include <new>

using qv::common::jobPrintf;

namespace qv::mm {

namespace {

using Adjacency = std::vector<std::vector<std::int32_t>>;  // 1-based atoms

Adjacency neighbours(std::int32_t n, const BondTable* table, bool ringBondsOnly) {
  Adjacency adj(static_cast<std::size_t>(n) + 1);
  for (std::int32_t a = 1; a <= n; ++a) {
    std::int32_t list[kMaxConnected], count = 0;
    connectedAtoms(table, &a, &count, list);
    for (std::int32_t k = 0; k < count; ++k) {
      std::int32_t b = list[k];
      if (b < 1 || b > n) continue;
      const std::int32_t order = bondOrderAt(table, &a, &b);
      if (!ringBondsOnly || order > 0 || order == -100) adj[a].push_back(b);
    }
  }
  return adj;
}

// The bond graph of the ring searches, 0-based atoms, steps in connection-table order.
qv::chem::RingGraph ringGraph(const Adjacency& adj) {
  std::vector<std::vector<int>> zeroBased(adj.size() - 1);
  for (std::size_t a = 1; a < adj.size(); ++a)
    for (std::int32_t b : adj[a]) zeroBased[a - 1].push_back(b - 1);
  return qv::chem::RingGraph::fromNeighbours(zeroBased);
}

// Element classes of the ring codes: C, B, N, O, Al, Si, P, S, Cl, any other.
std::int32_t elementClass(std::int32_t z) {
  switch (z) {
    case 6: return 0;
    case 5: return 1;
    case 7: return 2;
    case 8: return 3;
    case 13: return 4;
    case 14: return 5;
    case 15: return 6;
    case 16: return 7;
    case 17: return 8;
    default: return 9;
  }
}

// One fragment's backbone: the longest weighted chain, ring systems crossed along shortest paths,
// then the fragment's other atoms in ascending order.
class FragmentLayout {
 public:
  FragmentLayout(std::int32_t n, const BondTable* table, const Adjacency& adj, const std::vector<MmRing>& rings,
                 const std::int32_t* elements)
      : n_(n), table_(table), adj_(adj), elements_(elements), system_(ringSystems(n, table)),
        code_(static_cast<std::size_t>(n) + 1, 0) {
    std::int32_t systems = 0;
    for (std::int32_t a = 1; a <= n; ++a) systems = std::max(systems, system_[a]);
    members_.resize(static_cast<std::size_t>(systems) + 1);
    exits_.resize(static_cast<std::size_t>(systems) + 1);
    for (std::int32_t a = 1; a <= n; ++a)
      if (system_[a]) members_[system_[a]].push_back(a);
    for (std::int32_t s = 1; s <= systems; ++s) {
      for (std::int32_t a : members_[s]) {
        for (std::int32_t b : adj_[a]) {
          std::int32_t x = a, y = b;
          if (system_[b] != s && bondOrderAt(table_, &x, &y) >= 1) exits_[s].push_back({b, a});
        }
      }
      ringCodes(s, rings);
    }
  }

  // Lays out the fragment whose lowest atom is j and whose atoms are those of fragment k in frag;
  // appends to order and returns the backbone length.
  std::int32_t layout(std::int32_t j, const std::vector<std::int32_t>& frag, std::vector<std::int32_t>& order) {
    const std::size_t begin = order.size();
    // Start from the middle of a short chain end rather than its terminal atom.
    std::int32_t start = j;
    for (int move = 0; move < 3; ++move) {
      std::int32_t list[kMaxConnected], count = 0;
      connectedAtoms(table_, &start, &count, list);
      if (count != 1 || list[0] < 1 || list[0] > n_) break;
      start = list[0];
    }
    nodes_.clear();
    const Node& best = nodes_[score(start)];
    std::vector<std::int32_t> part;  // the best branch, appended before it is reversed
    std::int32_t secondStart = -1;
    if (!best.children.empty() && nodes_[best.children[0]].score > 0) {
      appendBranch(best, 0, part);
      if (best.pseudo && best.children.size() > 1 && nodes_[best.children[1]].score > 0) secondStart = 1;
    }
    std::vector<std::int32_t> tail;
    if (!best.pseudo) {
      tail.push_back(best.atom);
      if (best.children.size() > 1 && nodes_[best.children[1]].score > 0) appendBranch(best, 1, tail);
    } else if (secondStart > 0 && !part.empty()) {
      // Across the best system: from the first branch's exit atom to the second branch.
      const Node& second = nodes_[best.children[1]];
      const std::vector<std::int32_t> path = ringPath(part.front(), second.exitAtom);
      tail.insert(tail.end(), path.begin(), path.end());
      tail.push_back(second.entry);
      follow(best.children[1], tail);
    }
    std::reverse(part.begin(), part.end());
    order.insert(order.end(), part.begin(), part.end());
    order.insert(order.end(), tail.begin(), tail.end());
    const auto length = static_cast<std::int32_t>(order.size() - begin);
    std::vector<char> marked(static_cast<std::size_t>(n_) + 1, 0);
    for (std::size_t p = begin; p < order.size(); ++p) marked[order[p]] = 1;
    for (std::int32_t a = 1; a <= n_; ++a)
      if (frag[a] == frag[j] && !marked[a]) order.push_back(a);
    return length;
  }

 private:
  struct Node {
    std::int32_t atom = 0;      // the atom, or the system's first atom for a pseudo node
    std::int32_t system = 0;    // for a pseudo node
    bool pseudo = false;
    std::int32_t entry = 0;     // the atom this node was reached at (for a pseudo node one of its atoms)
    std::int32_t exitAtom = 0;  // the system atom of the exit this node was reached by, or 0
    std::int32_t score = 0, rank = 0;
    std::vector<std::size_t> children;  // ranked, best first; at most eight
  };

  struct Exit {
    std::int32_t outside, inside;
  };

  // Ring codes of system s: rings per atom, distances to the most-ringed atoms, element class.
  void ringCodes(std::int32_t s, const std::vector<MmRing>& rings) {
    const auto& atoms = members_[s];
    for (const MmRing& r : rings)
      if (!r.atoms.empty() && system_[r.atoms[0]] == s)
        for (std::int32_t a : r.atoms) ++code_[a];
    std::int32_t top = 0;
    for (std::int32_t a : atoms) top = std::max(top, code_[a]);
    if (top >= 10) {
      for (std::int32_t a : atoms) code_[a] = code_[a] < top - 2 ? 1 : code_[a] + 4 - top;
      top = 4;
    }
    // Shortest paths within the system to the atoms of code top; every shortest path counts.
    std::vector<std::int32_t> updated(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      const std::int32_t a = atoms[i];
      if (code_[a] == top) {
        updated[i] = top;
        continue;
      }
      std::vector<std::int32_t> depth(static_cast<std::size_t>(n_) + 1, -1);
      std::vector<std::int64_t> paths(static_cast<std::size_t>(n_) + 1, 0);
      std::vector<std::int32_t> queue{a};
      depth[a] = 0;
      paths[a] = 1;
      std::int32_t found = -1;
      std::int64_t hits = 0;
      for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::int32_t x = queue[q];
        if (found >= 0 && depth[x] >= found) break;
        for (std::int32_t y : adj_[x]) {
          if (system_[y] != s) continue;
          if (depth[y] < 0) {
            depth[y] = depth[x] + 1;
            if (code_[y] == top) {
              found = depth[y];
            } else {
              queue.push_back(y);
            }
          }
          if (depth[y] == depth[x] + 1) {
            paths[y] += paths[x];
            if (code_[y] == top) hits += paths[x];
          }
        }
      }
      updated[i] = found < 0 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(hits - 1, 1000000)) + 10 * found;
    }
    for (std::size_t i = 0; i < atoms.size(); ++i)
      code_[atoms[i]] = updated[i] * 100 + 11 * elementClass(elements_ ? elements_[atoms[i] - 1] : 6);
  }

  // Scores the tree below the node of atom a (its system's pseudo node for a ring atom) with the
  // ring systems contracted; returns the best node: the largest sum of its two best branches, the
  // first popped among equals, the start when no sum is positive.
  std::size_t score(std::int32_t a) {
    std::size_t best = 0;
    std::int32_t bestRank = 0;
    struct Frame {
      std::size_t node;
      std::int32_t parentAtom;  // the atom this node was reached from, 0 at the root
      std::vector<std::pair<std::int32_t, std::int32_t>> candidates;  // {atom, exit atom}
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto push = [&](std::int32_t atom, std::int32_t from, std::int32_t exitAtom) {
      Node node;
      node.entry = atom;
      node.exitAtom = exitAtom;
      std::vector<std::pair<std::int32_t, std::int32_t>> candidates;
      if (system_[atom]) {
        node.pseudo = true;
        node.system = system_[atom];
        node.atom = members_[node.system].front();
        for (const Exit& e : exits_[node.system])
          if (e.outside != from) candidates.emplace_back(e.outside, e.inside);
      } else {
        node.atom = atom;
        for (std::int32_t b : adj_[atom]) {
          if (b == from || b == atom) continue;
          // An atom reached through an exit does not lead back into that exit's system.
          if (exitAtom && system_[b] && system_[b] == system_[exitAtom]) continue;
          if (system_[b] && from && system_[b] == system_[from]) continue;
          candidates.emplace_back(b, 0);
        }
      }
      nodes_.push_back(std::move(node));
      stack.push_back({nodes_.size() - 1, from, std::move(candidates), 0});
    };
    push(a, 0, 0);
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.candidates.size()) {
        const auto [atom, exitAtom] = f.candidates[f.next++];
        const std::int32_t from = nodes_[f.node].pseudo ? exitAtom : nodes_[f.node].atom;
        push(atom, from, exitAtom);
        continue;
      }
      const std::size_t index = f.node;
      stack.pop_back();
      Node& node = nodes_[index];
      const std::int32_t first = node.children.empty() ? 0 : nodes_[node.children[0]].score;
      const std::int32_t second = node.children.size() > 1 ? nodes_[node.children[1]].score : 0;
      node.rank = first + second;
      if (node.children.empty()) {
        const std::int32_t z = elements_ ? elements_[node.atom - 1] : 6;
        node.score = node.pseudo ? 100000 : z < 2 ? 1000 : 2000 * z;
      } else {
        node.score = first + 100000;
      }
      Node* parent = stack.empty() ? nullptr : &nodes_[stack.back().node];
      if (parent && parent->pseudo && node.exitAtom) {
        node.score += code_[node.exitAtom];
        node.rank += code_[node.exitAtom];
      }
      if (node.rank > bestRank) {
        bestRank = node.rank;
        best = index;
      }
      if (!parent) break;
      auto& ranked = parent->children;
      std::size_t slot = 0;
      while (slot < ranked.size() && nodes_[ranked[slot]].score >= node.score) ++slot;
      if (slot < 8) {
        ranked.insert(ranked.begin() + static_cast<std::ptrdiff_t>(slot), index);
        if (ranked.size() > 8) ranked.pop_back();
      }
    }
    return best;
  }

  // From node 'from' along ranked child 'which', then first-ranked children while they score.
  void appendBranch(const Node& from, std::size_t which, std::vector<std::int32_t>& out) {
    const std::size_t child = from.children[which];
    const Node& c = nodes_[child];
    if (from.pseudo) {
      out.push_back(c.exitAtom);
      out.push_back(c.entry);
    } else {
      step(from.atom, child, out);
    }
    follow(child, out);
  }

  void follow(std::size_t node, std::vector<std::int32_t>& out) {
    while (!nodes_[node].children.empty() && nodes_[nodes_[node].children[0]].score > 0) {
      const std::size_t child = nodes_[node].children[0];
      step(out.back(), child, out);
      node = child;
    }
  }

  // One step of the layout from the last atom appended to a child node.
  void step(std::int32_t current, std::size_t child, std::vector<std::int32_t>& out) {
    const Node& c = nodes_[child];
    if (system_[current] && c.exitAtom) {
      // Leaving a ring system by the child's exit: within the system to the exit atom, then across
      // (into the next system when the child is one).
      const std::vector<std::int32_t> path = ringPath(current, c.exitAtom);
      out.insert(out.end(), path.begin(), path.end());
      out.push_back(c.entry);
    } else if (c.pseudo) {
      // Into a ring system: through atoms outside systems, at most two bonds, to one of its atoms.
      const std::vector<std::int32_t> path = pathInto(current, c.system);
      out.insert(out.end(), path.begin(), path.end());
    } else {
      out.push_back(c.atom);
    }
  }

  // The shortest path inside a's system from a to b, without a, b included (empty when a == b);
  // among equally short ones the first in connection-table order.
  std::vector<std::int32_t> ringPath(std::int32_t a, std::int32_t b) const {
    if (a == b) return {};
    std::vector<std::int32_t> previous(static_cast<std::size_t>(n_) + 1, 0), queue{a};
    previous[a] = a;
    for (std::size_t q = 0; q < queue.size() && !previous[b]; ++q)
      for (std::int32_t y : adj_[queue[q]])
        if (!previous[y] && system_[y] == system_[a]) {
          previous[y] = queue[q];
          queue.push_back(y);
        }
    std::vector<std::int32_t> path;
    if (!previous[b]) return path;
    for (std::int32_t x = b; x != a; x = previous[x]) path.push_back(x);
    std::reverse(path.begin(), path.end());
    return path;
  }

  std::vector<std::int32_t> pathInto(std::int32_t a, std::int32_t s) const {
    std::vector<std::int32_t> previous(static_cast<std::size_t>(n_) + 1, 0), depth(static_cast<std::size_t>(n_) + 1, 0),
        queue{a};
    previous[a] = a;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::int32_t x = queue[q];
      for (std::int32_t y : adj_[x]) {
        if (previous[y]) continue;
        if (system_[y] == s) {
          previous[y] = x;
          std::vector<std::int32_t> path;
          for (std::int32_t p = y; p != a; p = previous[p]) path.push_back(p);
          std::reverse(path.begin(), path.end());
          return path;
        }
        if (system_[y] || depth[x] + 1 >= 2) continue;
        previous[y] = x;
        depth[y] = depth[x] + 1;
        queue.push_back(y);
      }
    }
    return {};
  }

  std::int32_t n_;
  const BondTable* table_;
  const Adjacency& adj_;
  const std::int32_t* elements_;
  std::vector<std::int32_t> system_, code_;
  std::vector<std::vector<std::int32_t>> members_;
  std::vector<std::vector<Exit>> exits_;
  std::vector<Node> nodes_;
};

}  // namespace

std::int32_t findSimpleRings(std::int32_t n, const BondTable* table, std::int32_t maxSize,
                             std::int32_t* ringCount, std::vector<MmRing>* rings, std::int32_t mode,
                             const std::int32_t* elements, std::int32_t* fragmentCount,
                             std::vector<std::int32_t>* fragmentPairs, std::vector<std::int32_t>* atomOrder) {
  try {
    *ringCount = 0;
    rings->clear();
    if (n < 1) {
      *fragmentCount = 0;
      return 0;
    }
    const Adjacency adj = neighbours(n, table, true);
    for (qv::chem::Ring& r : qv::chem::simpleRings(ringGraph(adj), maxSize)) {
      for (int& a : r) a += 1;
      rings->push_back({static_cast<std::int32_t>(r.size()), std::move(r)});
    }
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
    if (mode == 2 && fragmentPairs && atomOrder) {
      FragmentLayout layout(n, table, adj, *rings, elements);
      std::vector<std::int32_t> order;
      order.reserve(static_cast<std::size_t>(n));
      std::int32_t f = 0;
      for (std::int32_t j = 1; j <= n; ++j) {
        if (frag[j] != f + 1) continue;  // the fragment's lowest atom starts it
        (*fragmentPairs)[2 * static_cast<std::size_t>(f)] = static_cast<std::int32_t>(order.size());
        (*fragmentPairs)[2 * static_cast<std::size_t>(f) + 1] = layout.layout(j, frag, order);
        ++f;
      }
      (*fragmentPairs)[2 * static_cast<std::size_t>(k)] = static_cast<std::int32_t>(order.size());
      std::copy(order.begin(), order.end(), atomOrder->begin());
    }
    return 0;
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for ring search\n");
    rings->clear();
    *ringCount = 0;
    return 12;
  }
}

void free_Ring(std::int32_t* count, std::vector<MmRing>* rings) {
  if (rings) rings->clear();
  if (count) *count = 0;
}

std::vector<std::int32_t> ringSystems(std::int32_t n, const BondTable* table) {
  std::vector<std::int32_t> system(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  if (n < 1) return system;
  const qv::chem::RingMembership member = ringMembership(ringGraph(neighbours(n, table, true)));
  for (std::int32_t a = 1; a <= n; ++a) system[a] = member.system[static_cast<std::size_t>(a) - 1];
  return system;
}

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

const char* typeHintText(std::int32_t k, const MmMolecule* mol) {
  if (!mol || k < 0 || k >= mol->hintCount || mol->hintList.empty()) return nullptr;
  return mol->hintList.data() + static_cast<std::size_t>(k) * kHintWidth;
}

}  // namespace qv::mm
