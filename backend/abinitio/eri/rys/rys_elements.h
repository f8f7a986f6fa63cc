// Which block elements a molecular-frame Rys kernel forms, and how the rest are copied from them.
// An element is one combination of components of the four shells (kernel order, shell 4 fastest);
// identical-shell flags drop the mirror elements, which are filled from their partner at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/eri/eri_convention.h"

namespace qv::rys {

enum ShellKind : int { kKindS = 0, kKindL = 1, kKindD = 2 };

// Flag bits of an element set.
enum : unsigned { kSame12 = 1u, kSame34 = 2u, kSamePair = 4u };

struct RysElement {
  std::int16_t pos;         // 0-based block position
  std::uint8_t j[4];        // 0-based component of each shell
  std::uint8_t ix, iy, iz;  // index p1 + 3 p2 + 9 p3 + 27 p4 of the element's powers along each axis
  std::uint8_t pBits;       // bit s set when shell s + 1 is an L shell and its component is a p
};

struct RysElementSet {
  int size = 0;                     // block size
  std::vector<RysElement> computed; // in block order
  std::vector<std::int16_t> copyTo, copyFrom;
};

// Powers (x, y, z) of component c of a shell of the given kind: s; s x y z; xx yy zz xy xz yz.
void componentPowers(int kind, int c, int p[3]);

// The elements of a block with shells of these kinds; with flags, only one element of each set of
// equal ones: same12 keeps j2 <= j1, same34 j4 <= j3, samePair (j3, j4) <= (j1, j2).
RysElementSet buildElementSet(const int kinds[4], unsigned flags);

}  // namespace qv::rys
