// Character tables per operation (in the order the operation lists produce them) for orbital
// labelling, and the list of groups with degenerate representations that class averaging uses.
#pragma once

namespace qv::symmetry::detail {

inline constexpr int kMaxReps = 12;

struct CharacterTable {
  bool present = false;
  int nrep = 0;
  int nop = 0;                        // operations the table holds
  char labels[kMaxReps][4] = {};      // three characters each, blank-padded
  int chi[48][kMaxReps] = {};         // chi[j-1][i-1]: representation i under operation j
};

// The table of a group code and order (codes without an order ignore it); present = false when
// the group has none.
CharacterTable characterTable(const char* group, int norder);

}  // namespace qv::symmetry::detail
