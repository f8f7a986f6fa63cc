// Connection table rows and their overflow chains.
#include "qv/mm/bond_table.h"

#include "qv/common/messages.h"
#include "qv/mm/x_defaults.h"

#include <algorithm>
#include <cmath>

using qv::common::jobPrintf;

namespace qv::mm {

namespace {

// Keeps each bond twice, once in the row of either atom, as pairs of neighbour and order in one
// flat integer array. A row that fills up continues in an overflow row taken from the end of the
// table, reached through a negative marker in its last slot. Row 0 holds the header words (row
// counts, slots, overflow rows used, size, bond count), so atoms count from 1. Adding and deleting
// walk the chain themselves, while the queries share walkChain. Entries stay packed, and the first
// zero neighbour ends a chain.
struct Slot {
  std::int32_t row;
  std::int32_t slot;
};

// A row takes 2 * slots words, neighbour and order in turn. With 6 slots, slot 1 of row 3 lies at
// 3 * 12 + 2 = 38 and its order at 39.
std::int32_t& nb(BondTable* t, std::int32_t row, std::int32_t slot) {
  return t->words[static_cast<std::size_t>(row) * 2 * t->slots() + 2 * slot];
}
std::int32_t nb(const BondTable* t, std::int32_t row, std::int32_t slot) {
  return t->words[static_cast<std::size_t>(row) * 2 * t->slots() + 2 * slot];
}
std::int32_t& ord(BondTable* t, std::int32_t row, std::int32_t slot) {
  return t->words[static_cast<std::size_t>(row) * 2 * t->slots() + 2 * slot + 1];
}
std::int32_t ord(const BondTable* t, std::int32_t row, std::int32_t slot) {
  return t->words[static_cast<std::size_t>(row) * 2 * t->slots() + 2 * slot + 1];
}

bool atomInTable(const BondTable* t, std::int32_t a) { return t && a >= 1 && a < t->atomRows(); }

// The row a marker -k leads to, or -1 when the marker points outside the overflow rows (a
// damaged table ends the chain rather than reading past it).
std::int32_t markerRow(const BondTable* t, std::int32_t marker) {
  // Marker -1 is the last row, -2 the one before it: with 157 rows, -3 leads to row 154.
  const std::int32_t row = t->rowCount() + marker;
  return (row >= t->atomRows() && row < t->rowCount()) ? row : -1;
}

// Calls visit(row, slot, neighbour, order) for every bond of a's chain; visit returns false to stop.
template <typename Visit>
void walkChain(const BondTable* t, std::int32_t a, Visit visit) {
  if (!atomInTable(t, a)) return;
  std::int32_t row = a;
  const std::int32_t S = t->slots();
  for (std::int32_t hops = 0; hops <= t->rowCount(); ++hops) {
    bool continued = false;
    for (std::int32_t i = 0; i < S; ++i) {
      const std::int32_t n = nb(t, row, i);
      if (n == 0) return;
      if (n < 0) {
        row = markerRow(t, n);
        if (row < 0) return;
        continued = true;
        break;
      }
      if (!visit(row, i, n, ord(t, row, i))) return;
    }
    if (!continued) return;
  }
}

std::int32_t truncGrown(std::int32_t maxAtoms, float growth) {
  return static_cast<std::int32_t>(static_cast<float>(maxAtoms + 4) * growth);
}

}  // namespace

std::unique_ptr<BondTable> mallocBondTable(std::int32_t maxAtoms, std::int32_t slotsPerRow, float growth) {
  if (slotsPerRow < 4) {
    jobPrintf("Bond Connection Table (ic) must have at least 4 bonds/atoms\n");
    return nullptr;
  }
  // For 100 atoms and growth 1.5 this is (100 + 4) * 1.5 = 156, so 157 rows: 104 for the header
  // and the atoms, the rest for overflow. The sums are 64-bit so that the size can be tested
  // before it goes into an int32 word.
  const std::int64_t grown = truncGrown(maxAtoms, growth);
  const std::int64_t size = 4LL * slotsPerRow * (2 * grown + 6);
  const std::int64_t rows = grown + 1;
  // The rows must lie inside the table; a growth below 1 would put overflow rows over atom rows.
  if (maxAtoms < 0 || grown < maxAtoms + 4 || size > INT32_MAX || rows * 2 * slotsPerRow > size) {
    jobPrintf("Unable to allocate memory for bond table\n");
    return nullptr;
  }
  addAllocR(static_cast<std::size_t>(size) * sizeof(std::int32_t));
  auto table = std::make_unique<BondTable>();
  try {
    table->words.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for bond table\n");
    return nullptr;
  }
  table->words[0] = maxAtoms + 4;
  table->words[1] = static_cast<std::int32_t>(rows);
  table->words[2] = slotsPerRow;
  table->words[3] = 0;
  table->words[4] = static_cast<std::int32_t>(size);
  return table;
}

BondTable* clearBondTable(BondTable* table) {
  if (!table) return table;
  // The table keeps its shape. The overflow rows used (word 3) and the bond count (word 5) return
  // to zero with the rows, so new chains take overflow rows from the end again.
  const std::int32_t w0 = table->words[0], w1 = table->words[1], w2 = table->words[2], w4 = table->words[4];
  std::fill(table->words.begin(), table->words.end(), 0);
  table->words[0] = w0;
  table->words[1] = w1;
  table->words[2] = w2;
  table->words[4] = w4;
  return table;
}

std::unique_ptr<BondTable> dupBondTable(const BondTable* table) {
  if (!table) return nullptr;
  addAllocR(table->words.size() * sizeof(std::int32_t));
  try {
    return std::make_unique<BondTable>(*table);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for bond table\n");
    return nullptr;
  }
}

void freeBondTable(std::unique_ptr<BondTable>& table) { table.reset(); }

std::int32_t add_bondType_(BondTable* table, const std::int32_t* a, const std::int32_t* b, const std::int32_t* order) {
  if (!table) return 12;
  table->words[5] += 1;
  const std::int32_t first = addOneBond(table, a, b, order);
  if (first != 0) return first;
  return addOneBond(table, b, a, order);
}

// Appends b to a's chain, one direction only. The walk passes every entry before it reaches a free
// slot, so a neighbour already listed takes the new order instead of getting a second entry.
std::int32_t addOneBond(BondTable* table, const std::int32_t* a, const std::int32_t* b,
                        const std::int32_t* order) {
  if (!atomInTable(table, *a) || !atomInTable(table, *b)) {
    jobPrintf("Didn't add bond %d %d %d (IC data overwritten?)\n", *a, *b, *order);
    return 12;
  }
  const std::int32_t S = table->slots();
  const std::int32_t R = table->rowCount();
  std::int32_t row = *a;
  for (std::int32_t hops = 0; hops <= R; ++hops) {
    bool moved = false;
    for (std::int32_t i = 0; i < S; ++i) {
      std::int32_t& n = nb(table, row, i);
      if (n == 0) {
        n = *b;
        ord(table, row, i) = *order;
        return 0;
      }
      if (n < 0) {
        row = markerRow(table, n);
        if (row < 0) break;
        moved = true;
        break;
      }
      if (n == *b) {
        ord(table, row, i) = *order;
        return 0;
      }
      if (i == S - 1) {
        const std::int32_t u = table->words[3];
        table->words[3] = u + 1;
        // Overflow rows are handed out from the end downwards and stop four rows above words[0].
        // With 157 rows and words[0] = 104, u may reach 48, which gives row 157 - 49 = 108; the
        // next request is refused.
        if (u + 3 > R - table->words[0] - 2) {
          jobPrintf("Too Many Bonds In Molecule\n");
          return 12;
        }
        const std::int32_t fresh = R - (u + 1);
        // n is a reference into the full row, so its neighbour and order must be copied before the
        // marker overwrites them. In a new table with 4 slots and neighbours 2 5 6 7, adding 9
        // leaves 2 5 6 -1 and an overflow row 7 9.
        nb(table, fresh, 0) = n;
        ord(table, fresh, 0) = ord(table, row, i);
        n = -(u + 1);
        ord(table, row, i) = 0;
        nb(table, fresh, 1) = *b;
        ord(table, fresh, 1) = *order;
        return 0;
      }
    }
    if (!moved) break;
  }
  jobPrintf("Didn't add bond %d %d %d (IC data overwritten?)\n", *a, *b, *order);
  return 12;
}

// Removes b from a's chain by moving the chain's last entry into the hole. A hole left open would
// hide everything after it, because a zero neighbour ends the walk. 0 when removed, 1 when b is
// not in the chain.
std::int32_t del1bondPart1(BondTable* table, std::int32_t a, std::int32_t b) {
  if (!atomInTable(table, a)) return 1;
  const std::int32_t S = table->slots();
  Slot found{-1, -1}, last{-1, -1}, marker{-1, -1};
  Slot markerOfRow{-1, -1};  // the marker through which the current row was reached
  std::int32_t row = a;
  for (std::int32_t hops = 0; hops <= table->rowCount(); ++hops) {
    bool moved = false;
    for (std::int32_t i = 0; i < S; ++i) {
      const std::int32_t n = nb(table, row, i);
      if (n == 0) break;
      if (n < 0) {
        const std::int32_t next = markerRow(table, n);
        if (next < 0) break;
        markerOfRow = {row, i};
        row = next;
        moved = true;
        break;
      }
      if (n == b) found = {row, i};
      last = {row, i};
      marker = markerOfRow;
    }
    if (!moved) break;
  }
  if (found.row < 0) return 1;
  if (found.row != last.row || found.slot != last.slot) {
    nb(table, found.row, found.slot) = nb(table, last.row, last.slot);
    ord(table, found.row, found.slot) = ord(table, last.row, last.slot);
  }
  nb(table, last.row, last.slot) = 0;
  ord(table, last.row, last.slot) = 0;
  // The last entry was alone in its overflow row, so the marker to that row is cleared and the
  // chain ends in the row before. The emptied row is not handed out again until the table is
  // cleared, since word 3 keeps its value.
  if (last.slot == 0 && last.row != a && marker.row >= 0) {
    nb(table, marker.row, marker.slot) = 0;
    ord(table, marker.row, marker.slot) = 0;
  }
  return 0;
}

std::int32_t del_bond_(BondTable* table, const std::int32_t* a, const std::int32_t* b) {
  if (!table) return 0;
  // Both directions are tried whatever the first one gives, so a bond stored on one side only is
  // still removed, and it counts once.
  const bool one = del1bondPart1(table, *a, *b) == 0;
  const bool two = del1bondPart1(table, *b, *a) == 0;
  if (!(one || two)) return 0;
  if (table->words[5] > 0) table->words[5] -= 1;
  return 1;
}

std::int32_t bondOrderAt(const BondTable* table, const std::int32_t* a, const std::int32_t* b) {
  // 0 stands for no bond as well as for a zero-order link; the result alone does not tell the two
  // apart.
  std::int32_t result = 0;
  walkChain(table, *a, [&](std::int32_t, std::int32_t, std::int32_t n, std::int32_t o) {
    if (n != *b) return true;
    result = o;
    return false;
  });
  return result;
}

std::int32_t isConnc(const BondTable* table, std::int32_t a0, std::int32_t b0) {
  const std::int32_t a = a0 + 1, b = b0 + 1;
  return bondOrderAt(table, &a, &b);
}

std::int32_t connectedAtoms(const BondTable* table, const std::int32_t* atom, std::int32_t* count,
                            std::int32_t* list) {
  std::int32_t n = 0;
  std::int32_t status = 0;
  walkChain(table, *atom, [&](std::int32_t, std::int32_t, std::int32_t neighbour, std::int32_t) {
    if (n == kMaxConnected) {
      jobPrintf("Atom number %d is connected by more than %d atoms\n", *atom, kMaxConnected);
      jobPrintf("         Possibly too many ligand points.\n");
      jobPrintf("         Ignoring bond %d-%d (maybe others)\n", *atom, neighbour);
      status = 12;
      return false;
    }
    list[n++] = neighbour;
    return true;
  });
  *count = n;
  // The closing zero is written only when there is room. A list filled to kMaxConnected entries
  // has none and must be read by its count.
  if (n < kMaxConnected) list[n] = 0;
  return status;
}

std::vector<BondEntry> bondEntries(const BondTable* table, std::int32_t atom) {
  std::vector<BondEntry> out;
  walkChain(table, atom, [&](std::int32_t, std::int32_t, std::int32_t neighbour, std::int32_t order) {
    out.push_back({neighbour, order});
    return true;
  });
  return out;
}

}  // namespace qv::mm
