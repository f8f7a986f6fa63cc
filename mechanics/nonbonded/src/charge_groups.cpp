/*
 * Splits a molecule into fragments (connected components) and small groups, each an atom with its
 * terminal neighbours, and builds the atom order in which every group is contiguous.
 * orderAtoms4Groups works from the bond table into a separate record; sortIntoChargeGroups moves
 * that record into the molecule once nothing more can fail. The atoms themselves are not
 * rearranged here.
 */
#include "qv/nonbonded/charge_groups.h"

#include "qv/common/messages.h"

#include <algorithm>
#include <new>

using qv::common::jobPrintf;
using qv::mm::BondTable;
using qv::mm::MmMolecule;
using qv::mm::connectedAtoms;
using qv::mm::kMaxConnected;

namespace qv::nonbonded {

namespace {

std::vector<std::int32_t> neighbours(const BondTable* t, std::int32_t atom) {
  std::vector<std::int32_t> out;
  if (!t) return out;
  // connectedAtoms numbers atoms from 1, the rest of this code from 0, hence the shift on the way
  // in and out.
  std::int32_t a1 = atom + 1, count = 0, list[kMaxConnected];
  connectedAtoms(t, &a1, &count, list);
  for (std::int32_t k = 0; k < count; ++k) out.push_back(list[k] - 1);
  return out;
}

}  // namespace

std::int32_t orderAtoms4Groups(const BondTable* table, std::int32_t n, const std::int32_t* elements, GroupOrder* out) {
  try {
    std::vector<std::vector<std::int32_t>> nb(static_cast<std::size_t>(n));
    for (std::int32_t a = 0; a < n; ++a) nb[a] = neighbours(table, a);
    // Fragments: connected components, each sorted ascending, in the order of their first atom.
    std::vector<std::int32_t> frag(n, -1), sorted;
    std::vector<std::vector<std::int32_t>> fragments;
    for (std::int32_t a = 0; a < n; ++a) {
      if (frag[a] >= 0) continue;
      std::vector<std::int32_t> members{a}, stack{a};
      frag[a] = static_cast<std::int32_t>(fragments.size());
      while (!stack.empty()) {
        const std::int32_t x = stack.back();
        stack.pop_back();
        for (std::int32_t y : nb[x])
          if (y >= 0 && y < n && frag[y] < 0) {
            frag[y] = frag[a];
            members.push_back(y);
            stack.push_back(y);
          }
      }
      std::sort(members.begin(), members.end());
      fragments.push_back(members);
    }
    *out = GroupOrder{};
    for (const auto& f : fragments) {
      // Ranges count along the fragments laid end to end: fragments of 3 and 2 atoms give 0..2 and
      // 3..4.
      out->fragFirst.push_back(static_cast<std::int32_t>(sorted.size()));
      sorted.insert(sorted.end(), f.begin(), f.end());
      out->fragLast.push_back(static_cast<std::int32_t>(sorted.size()) - 1);
    }
    std::vector<char> visited(n, 0);
    out->orderPos.assign(n, -1);
    out->posGroup.assign(n, -1);
    for (std::size_t f = 0; f < fragments.size(); ++f)
      for (std::int32_t x : fragments[f]) {
        if (visited[x]) continue;
        std::vector<std::int32_t> gathered;
        for (std::int32_t u : nb[x]) {
          if (u < 0 || u >= n || visited[u]) continue;
          if (nb[u].size() == 1) {
            gathered.push_back(u);
            continue;
          }
          std::int32_t real = 0;
          for (std::int32_t v : nb[u]) real += elements[v] != 0;
          if (real == 1) {  // all but one neighbour are dummy atoms: they come along
            gathered.push_back(u);
            for (std::int32_t v : nb[u])
              if (elements[v] == 0 && v != x && !visited[v]) gathered.push_back(v);
          }
        }
        // In water listed H, O, H the first H gathers nothing, since O has two real neighbours,
        // and is passed over; O then takes both. In a diatomic the first atom gathers exactly one
        // and must form the group itself. An isolated atom has no neighbours and goes on to a
        // group of its own.
        if (nb[x].size() == 1 && gathered.size() != 1) continue;  // joins its neighbour's group
        std::sort(gathered.begin(), gathered.end());
        // A dummy atom can be gathered through two neighbours; placing it twice would break the
        // one-to-one order.
        gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
        const auto g = static_cast<std::int32_t>(out->groupFirst.size());
        out->groupFirst.push_back(static_cast<std::int32_t>(out->orderAtom.size()));
        auto place = [&](std::int32_t a) {
          visited[a] = 1;
          // The size before push_back is the new atom's position, so both position entries must be
          // written first.
          out->orderPos[a] = static_cast<std::int32_t>(out->orderAtom.size());
          out->posGroup[out->orderAtom.size()] = g;
          out->orderAtom.push_back(a);
        };
        place(x);
        for (std::int32_t a : gathered) place(a);
        out->groupLast.push_back(static_cast<std::int32_t>(out->orderAtom.size()) - 1);
        out->groupFragment.push_back(static_cast<std::int32_t>(f));
      }
    // Atoms no group took (a terminal atom whose partner grouped without it) form groups alone.
    for (std::int32_t a = 0; a < n; ++a)
      if (!visited[a]) {
        const auto g = static_cast<std::int32_t>(out->groupFirst.size());
        out->groupFirst.push_back(static_cast<std::int32_t>(out->orderAtom.size()));
        visited[a] = 1;
        out->orderPos[a] = static_cast<std::int32_t>(out->orderAtom.size());
        out->posGroup[out->orderAtom.size()] = g;
        out->orderAtom.push_back(a);
        out->groupLast.push_back(out->groupFirst.back());
        out->groupFragment.push_back(frag[a]);
      }
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for reordering!\n");
    return 12;
  }
  return 0;
}

// Returns 0 when the atoms already stand in group order, -1 when the caller's order differs from
// it, and 12 when memory runs out. The group ranges are positions in chargeGroupOrder, not atom
// numbers.
std::int32_t sortIntoChargeGroups(MmMolecule* mol, std::int32_t n) {
  GroupOrder order;
  const std::int32_t st = orderAtoms4Groups(mol->bondTable.get(), n, mol->elements.data(), &order);
  if (st != 0) return st;
  bool identity = true;
  for (std::int32_t p = 0; p < n; ++p) identity = identity && order.orderAtom[p] == p;
  try {
    mol->groupTerms.centres.assign(3 * (order.groupFirst.size() + 1), 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf(" Out of Memory (in reorder atoms)\n");
    return 12;
  }
  // The counts must be read before the vectors are moved from.
  mol->groupCount = static_cast<std::int32_t>(order.groupFirst.size());
  mol->fragmentCount = static_cast<std::int32_t>(order.fragFirst.size());
  mol->groupFirst = std::move(order.groupFirst);
  mol->groupLast = std::move(order.groupLast);
  mol->fragmentFirst = std::move(order.fragFirst);
  mol->fragmentLast = std::move(order.fragLast);
  mol->chargeGroupOrder = std::move(order.orderAtom);
  mol->chargeGroupInverse = std::move(order.orderPos);
  // Despite its name this is indexed by position in the new order; go through chargeGroupInverse
  // to look up an atom.
  mol->chargeGroupOfAtom = std::move(order.posGroup);
  mol->chargeGroupRange = std::move(order.groupFragment);
  return identity ? 0 : -1;
}

}  // namespace qv::nonbonded
