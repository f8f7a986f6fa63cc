// Rings for typing: the ring list in 0-based atoms and the per-atom ring index.
#include "qv/common/messages.h"
#include "qv/mm/ring_perception.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/type_rules.h"

#include <algorithm>

using qv::common::jobPrintf;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::MmRing;
using qv::mm::findSimpleRings;

namespace qv::typing {

namespace {

// "Fragment   k : Backbone  a b ...", the side atoms after "Spinage", 15 labels a line.
void printFragment(std::int32_t k, const std::int32_t* atoms, std::int32_t size, std::int32_t backbone,
                   const MmCalcData* calc) {
  jobPrintf("Fragment %3d : Backbone ", k);
  std::int32_t inSection = 0;
  // The first backbone atoms of the list are the backbone and the rest are side atoms. The label
  // count restarts at the switch so that each section wraps after its own 15 labels; with no side
  // atoms the second heading is not printed.
  for (std::int32_t p = 0; p < size; ++p) {
    if (p == backbone) {
      jobPrintf("\n             : Spinage  ");
      inSection = 0;
    } else if (inSection > 0 && inSection % 15 == 0) {
      jobPrintf("\n             :    ....  ");
    }
    jobPrintf(" %4s", atomLabel(calc, atoms[p]));
    ++inSection;
  }
  jobPrintf(" [%d atoms]\n", size);
}

}  // namespace

// Finds the rings, shifts their atoms to 0-based numbers and fills kRingsPerAtom slots per atom
// with ring numbers, -1 meaning empty. The caller must supply atomRings with room for
// kRingsPerAtom * nAtoms values. fragmentTable and fragmentAtoms may be null.
std::int32_t buildRingDS(std::int32_t nAtoms, std::uint32_t flags, const BondTable* table, const std::int32_t* z,
                         std::vector<MmRing>* rings, std::int32_t* atomRings, std::int32_t* nRings,
                         std::int32_t* nFragments, const MmCalcData* calc, std::vector<std::int32_t>* fragmentTable,
                         std::vector<std::int32_t>* fragmentAtoms) {
  rings->clear();
  *nRings = 0;
  *nFragments = 0;
  if (fragmentTable) fragmentTable->clear();
  if (fragmentAtoms) fragmentAtoms->clear();
  for (std::int32_t i = 0; i < kRingsPerAtom * nAtoms; ++i) atomRings[i] = -1;
  std::int32_t count = 0, fragments = 0;
  std::vector<MmRing> found;
  // Only the type-description strings need the fragments laid out.
  const bool layout = (flags & kKeySmirc) != 0;
  std::vector<std::int32_t> pairs, order;
  const std::int32_t rc = findSimpleRings(nAtoms, table, 8, &count, &found, layout ? 2 : 0, z, &fragments,
                                          layout ? &pairs : nullptr, layout ? &order : nullptr);
  // The outputs were cleared above, so a failure leaves no rings and an index full of -1.
  if (rc != 0) {
    jobPrintf("Warning: error in finding rings.  Aborting!\n");
    return rc;
  }
  for (MmRing& r : found)
    for (std::int32_t& a : r.atoms) a -= 1;
  order.resize(layout ? static_cast<std::size_t>(std::max(nAtoms, 0)) : 0);
  for (std::int32_t& a : order) a -= 1;
  // The low three bits of flags are read as a number here, so values 3 to 7 print the summary; the
  // listing below depends on bit 4 and the layout.
  if ((flags & 7u) > 2) jobPrintf("\nFound %d rings and %d fragments.\n", count, fragments);
  if ((flags & 4u) && layout) {
    for (std::int32_t k = 0; k < fragments; ++k) {
      const std::int32_t start = pairs[2 * static_cast<std::size_t>(k)];
      // The table holds pairs of start and backbone size, and a fragment ends where the next pair
      // starts. With starts 0 and 7, fragment 1 has 7 atoms. The last fragment needs a closing
      // start after its own pair.
      const std::int32_t end = pairs[2 * static_cast<std::size_t>(k) + 2];
      printFragment(k + 1, order.data() + start, end - start, pairs[2 * static_cast<std::size_t>(k) + 1], calc);
    }
    for (std::int32_t k = 0; k < count; ++k) {
      jobPrintf("Ring %3d :", k + 1);
      for (std::int32_t a : found[static_cast<std::size_t>(k)].atoms) jobPrintf(" %4s", atomLabel(calc, a));
      jobPrintf("\n");
    }
  }
  for (std::int32_t r = 0; r < count; ++r) {
    for (std::int32_t a : found[static_cast<std::size_t>(r)].atoms) {
      std::int32_t* slots = atomRings + kRingsPerAtom * a;
      bool placed = false;
      for (int s = 0; s < kRingsPerAtom && !placed; ++s) {
        if (slots[s] == -1) {
          slots[s] = r;
          placed = true;
        }
      }
      if (placed) continue;
      // All slots are taken, so smaller rings are preferred: the first slot with the largest ring
      // is given up if that ring is at least as large as the new one. A kept ring of 8 yields to a
      // new one of 6, while a new ring of 8 is dropped when the largest kept has 6.
      int largest = 0;
      for (int s = 1; s < kRingsPerAtom; ++s)
        if (found[static_cast<std::size_t>(slots[s])].atomCount > found[static_cast<std::size_t>(slots[largest])].atomCount)
          largest = s;
      if (found[static_cast<std::size_t>(slots[largest])].atomCount >= found[static_cast<std::size_t>(r)].atomCount)
        slots[largest] = r;
    }
  }
  *rings = std::move(found);
  *nRings = count;
  *nFragments = fragments;
  // Without the SMIRC layout both vectors are empty, so the caller's tables end up empty as well.
  if (fragmentTable) *fragmentTable = std::move(pairs);
  if (fragmentAtoms) *fragmentAtoms = std::move(order);
  return 0;
}

}  // namespace qv::typing
