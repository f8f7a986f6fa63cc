// Which small rings hold an atom, a bond, an angle or a torsion.
#include "qv/params/mmff_params.h"
#include "qv/typing/mmff_typer.h"

using qv::mm::MmRing;
using qv::typing::kRingsPerAtom;

namespace qv::params {

namespace {

// Each atom owns a fixed block of ring slots. A negative entry ends the list early, but a full
// block has no end mark, so loops must test the slot count before reading.
const std::int32_t* ringsOf(const std::int32_t* atomRings, std::int32_t a) { return atomRings + kRingsPerAtom * a; }

bool holds(const std::int32_t* atomRings, std::int32_t atom, std::int32_t ring) {
  const std::int32_t* r = ringsOf(atomRings, atom);
  for (int s = 0; s < kRingsPerAtom && r[s] >= 0; ++s)
    if (r[s] == ring) return true;
  return false;
}

// Sizes other than 3 to 6 are ignored; of two rings of one size the later one stays.
void put(const std::vector<MmRing>& rings, std::int32_t x, std::int32_t* r3, std::int32_t* r4, std::int32_t* r5, std::int32_t* r6) {
  switch (rings[static_cast<std::size_t>(x)].atomCount) {
    case 3: *r3 = x; break;
    case 4: *r4 = x; break;
    case 5: *r5 = x; break;
    case 6: *r6 = x; break;
    default: break;
  }
}

}  // namespace

// Gives the index of the smallest ring holding all three atoms, or -1. On equal sizes the first in
// a's list is kept, since only a strictly smaller ring replaces it.
std::int32_t isring(const std::int32_t* atomRings, const std::vector<MmRing>& rings, std::int32_t a, std::int32_t b, std::int32_t c) {
  std::int32_t kept = -1;
  const std::int32_t* ra = ringsOf(atomRings, a);
  for (int s = 0; s < kRingsPerAtom && ra[s] >= 0; ++s) {
    const std::int32_t x = ra[s];
    if (!holds(atomRings, b, x) || !holds(atomRings, c, x)) continue;
    if (kept < 0 || rings[static_cast<std::size_t>(x)].atomCount < rings[static_cast<std::size_t>(kept)].atomCount) kept = x;
  }
  return kept;
}

// Negative b, c or d shorten the query to an atom, a bond or an angle. The outputs hold ring
// indices, -1 where none was found.
std::int32_t isring456(const std::int32_t* atomRings, const std::vector<MmRing>& rings, std::int32_t a, std::int32_t b,
                       std::int32_t c, std::int32_t d, std::int32_t* r3, std::int32_t* r4, std::int32_t* r5, std::int32_t* r6) {
  *r3 = *r4 = *r5 = *r6 = -1;
  const std::int32_t* ra = ringsOf(atomRings, a);
  if (b < 0) {
    std::int32_t n = 0;
    // For a lone atom every listed ring is counted, even of a size that no output reports.
    for (int s = 0; s < kRingsPerAtom && ra[s] >= 0; ++s, ++n) put(rings, ra[s], r3, r4, r5, r6);
    return n;
  }
  // A shared ring needs at least two ring atoms, so chains leave before the search.
  std::int32_t inRing = (ra[0] >= 0) + (ringsOf(atomRings, b)[0] >= 0);
  if (c >= 0) inRing += ringsOf(atomRings, c)[0] >= 0;
  if (d >= 0) inRing += ringsOf(atomRings, d)[0] >= 0;
  if (inRing < 2) return 0;
  std::int32_t count = 0;
  for (int s = 0; s < kRingsPerAtom && ra[s] >= 0; ++s) {
    const std::int32_t x = ra[s];
    // Unlike the lone-atom query, rings of more than eight atoms are not counted here.
    if (rings[static_cast<std::size_t>(x)].atomCount > 8 || !holds(atomRings, b, x)) continue;
    if (c < 0) {
      put(rings, x, r3, r4, r5, r6);
      ++count;
      continue;
    }
    if (!holds(atomRings, c, x)) continue;
    if (d < 0) {
      put(rings, x, r3, r4, r5, r6);
      ++count;
      continue;
    }
    // A three-membered ring cannot hold four different atoms, so for a torsion it is enough that
    // it holds a, b and c.
    if (rings[static_cast<std::size_t>(x)].atomCount == 3) {
      *r3 = x;
      ++count;
    }
    if (holds(atomRings, d, x)) {
      put(rings, x, r3, r4, r5, r6);
      ++count;
    }
  }
  // The other end is tried only if the first gave no such ring: b, c and d may close one that a is
  // not in.
  if (d >= 0 && *r3 < 0) {
    const std::int32_t* rb = ringsOf(atomRings, b);
    for (int s = 0; s < kRingsPerAtom && rb[s] >= 0; ++s) {
      const std::int32_t x = rb[s];
      if (rings[static_cast<std::size_t>(x)].atomCount == 3 && holds(atomRings, c, x) && holds(atomRings, d, x)) {
        *r3 = x;
        ++count;
      }
    }
  }
  return count;
}

}  // namespace qv::params
