// Ring perception on a molecular graph: every simple ring up to a size, the smallest set of
// smallest rings, ring bonds and ring systems, and the smallest ring along a bond or a path.
// One implementation for the typing, energy, conformer and molecule-model code; each of them
// builds a RingGraph from its own records and keeps its own atom numbering around it.
#pragma once

#include <functional>
#include <vector>

namespace qv::chem {

// Atoms 0..n-1 and bonds numbered in the order they are added. Each atom lists its steps (a
// neighbour and the bond to it) in an order the caller controls, because the searches below
// break ties by that order.
class RingGraph {
 public:
  struct Bond {
    int a = 0, b = 0;
  };
  struct Step {
    int atom = 0, bond = 0;
  };

  RingGraph() = default;
  explicit RingGraph(int atoms) : steps_(static_cast<std::size_t>(atoms > 0 ? atoms : 0)) {}

  // Bond a-b; when listed, it is appended to the steps of both atoms. Returns its index.
  int addBond(int a, int b, bool listed = true);
  // Appends bond to the steps of atom (which must be one of its ends), for callers whose atoms
  // keep their bonds in an order of their own.
  void listStep(int atom, int bond);
  // A graph from neighbour lists (atoms 0-based, each list in its own order): a pair listed on
  // both atoms is one bond.
  static RingGraph fromNeighbours(const std::vector<std::vector<int>>& neighbours);

  int atomCount() const { return static_cast<int>(steps_.size()); }
  int bondCount() const { return static_cast<int>(bonds_.size()); }
  const Bond& bond(int i) const { return bonds_[static_cast<std::size_t>(i)]; }
  const std::vector<Step>& steps(int atom) const { return steps_[static_cast<std::size_t>(atom)]; }

 private:
  std::vector<Bond> bonds_;
  std::vector<std::vector<Step>> steps_;
};

using Ring = std::vector<int>;  // atoms in ring order

// Every simple ring of 3 to maxSize atoms, each once, in canonical form (smallest atom first, then
// the direction whose second atom is below the last), ordered by their first three atoms.
std::vector<Ring> simpleRings(const RingGraph& graph, int maxSize);

// The smallest set of smallest rings (a minimum cycle basis: bond count minus atom count plus
// fragment count rings), in canonical form, smallest first, equal sizes by their atoms.
std::vector<Ring> smallestSetOfSmallestRings(const RingGraph& graph);

// Which bonds lie on a ring (of any size) and the ring system of each atom: atoms joined by ring
// bonds, fused, bridged and spiro rings together, numbered from 1 in order of their lowest atom
// (0 for an atom on no ring).
struct RingMembership {
  std::vector<char> ringBond;  // per bond
  std::vector<int> system;     // per atom
  int systems = 0;
  bool atomInRing(int atom) const { return system[static_cast<std::size_t>(atom)] != 0; }
};
RingMembership ringMembership(const RingGraph& graph);

// Sizes of the rings of `rings` that hold each atom, per atom in the order of the rings.
std::vector<std::vector<int>> ringSizesOfAtoms(const RingGraph& graph, const std::vector<Ring>& rings);

// The shortest path from `from` to `to` that does not take a bond joining the two directly,
// breadth first over the steps in their order: `from` first, the atom before `to` last; empty when
// there is none. With the bond from-to it is the smallest ring through that bond.
std::vector<int> shortestDetour(const RingGraph& graph, int from, int to);

// The smallest ring of at most `limit` bonds that runs along a path (pathAtoms[i] bonded to
// pathAtoms[i + 1] by pathBonds[i]), searched depth first from the path's last atom over the bonds
// `walkable` accepts, in step order, the first found kept among equally small ones; a search stops
// at a ring of three. Its bonds, path bonds included, in ascending index; empty when none.
std::vector<int> smallestRingAlong(const RingGraph& graph, const std::vector<int>& pathAtoms,
                                   const std::vector<int>& pathBonds, int limit,
                                   const std::function<bool(int)>& walkable);

// The same search for many paths of one graph: its marks are allocated once and cleared by each
// search as it returns, so a search costs what it walks, not the size of the graph.
class RingWalker {
 public:
  explicit RingWalker(const RingGraph& graph);
  std::vector<int> smallestRingAlong(const std::vector<int>& pathAtoms, const std::vector<int>& pathBonds,
                                     int limit, const std::function<bool(int)>& walkable);

 private:
  void enter(int atom, int via, int depth);

  const RingGraph& graph_;
  std::vector<char> visited_, marked_;
  std::vector<int> onPath_;  // the marked bonds, in the order marked
  std::vector<int> best_;
  int closing_ = -1, limit_ = 0;
  const std::function<bool(int)>* walkable_ = nullptr;
};

}  // namespace qv::chem
