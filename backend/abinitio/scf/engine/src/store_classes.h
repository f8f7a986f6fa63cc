// The class tables the store code shares: canonical shell types of every quartet class and the
// offsets of the class blocks within one operation's sign table.
#pragma once

#include <array>
#include <cstdint>

#include "qv/eri/quartet_class.h"
#include "qv/eri/shell_tables.h"

namespace qv::scf {



// Offset of class c's block (c = 1..21) within the kSignBlock values of one operation.
inline constexpr std::int32_t kClassSignOffset[22] = {0,    0,    1,    5,    21,   37,   101,  357,
                                                      363,  387,  411,  507,  603,  987,  1023, 1167,
                                                      1203, 1347, 1923, 2499, 2715, 3579};

// Shell types (t1 t2 | t3 t4) of the canonical order of each class, from the class table.
inline std::array<std::array<std::int32_t, 4>, 22> classShellTypes() {
  std::array<std::array<std::int32_t, 4>, 22> t{};
  for (int code = 0; code < 81; ++code) {
    const std::int32_t c = eri::eriClassTable[code];
    if (c > 0) t[c] = {code / 27, (code / 9) % 3, (code / 3) % 3, code % 3};
  }
  return t;
}

}  // namespace qv::scf
