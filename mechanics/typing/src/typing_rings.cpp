// Rings for typing: the ring list in 0-based atoms and the per-atom ring index.
#include "qv/common/messages.h"
#include "qv/mm/ring_perception.h"
#include "qv/typing/mmff_typer.h"

using qv::common::jobPrintf;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::MmRing;
using qv::mm::findSimpleRings;

namespace qv::typing {

std::int32_t buildRingDS(std::int32_t nAtoms, std::uint32_t flags, const BondTable* table, const std::int32_t* z,
                         std::vector<MmRing>* rings, std::int32_t* atomRings, std::int32_t* nRings,
                         std::int32_t* nFragments, const MmCalcData* calc) {
  rings->clear();
  *nRings = 0;
  *nFragments = 0;
  for (std::int32_t i = 0; i < kRingsPerAtom * nAtoms; ++i) atomRings[i] = -1;
  std::int32_t count = 0, fragments = 0;
  std::vector<MmRing> found;
  // The fragment layout is not part of this build: the rings and fragment count are enough here.
  const std::int32_t rc =
      findSimpleRings(nAtoms, table, 8, &count, &found, 0, z, &fragments, nullptr, nullptr);
  if (rc != 0) {
    jobPrintf("Warning: error in finding rings.  Aborting!\n");
    return rc;
  }
  for (MmRing& r : found)
    for (std::int32_t& a : r.atoms) a -= 1;
  if ((flags & 7u) > 2) jobPrintf("\nFound %d rings and %d fragments.\n", count, fragments);
  if ((flags & 4u) && (flags & kKeySmirc)) {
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
  return 0;
}

}  // namespace qv::typing
