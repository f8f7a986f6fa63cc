// The connection table of a mechanics molecule: one flat int array, one fixed-width row of
// (neighbour, order) pairs per atom, overflow rows taken from the top for crowded atoms, and a
// six-word header in row 0. Atom numbers are 1-based. The row functions take single values by
// address, the convention of the numeric force-field routines that call them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::mm {

struct BondTable {
  std::vector<std::int32_t> words;  // header in words[0..5]; row r begins at r * 2S

  std::int32_t atomRows() const { return words[0]; }   // maxAtoms + 4
  std::int32_t rowCount() const { return words[1]; }   // R
  std::int32_t slots() const { return words[2]; }      // S
  std::int32_t overflowTaken() const { return words[3]; }
  std::int32_t sizeWords() const { return words[4]; }
  std::int32_t bondCount() const { return words[5]; }
};

// Null (with a message) when slotsPerRow < 4 or the memory cannot be had.
std::unique_ptr<BondTable> mallocBondTable(std::int32_t maxAtoms, std::int32_t slotsPerRow, float growth);
BondTable* clearBondTable(BondTable* table);
std::unique_ptr<BondTable> dupBondTable(const BondTable* table);
void freeBondTable(std::unique_ptr<BondTable>& table);

// 0, or 12 when no overflow row is left (or an atom number lies outside the table).
std::int32_t add_bondType_(BondTable* table, const std::int32_t* a, const std::int32_t* b, const std::int32_t* order);
std::int32_t addOneBond(BondTable* table, const std::int32_t* a, const std::int32_t* b,
                        const std::int32_t* order);
// 1 when the bond was found in either row and removed.
std::int32_t del_bond_(BondTable* table, const std::int32_t* a, const std::int32_t* b);
// 0 removed, 1 not found.
std::int32_t del1bondPart1(BondTable* table, std::int32_t a, std::int32_t b);
// The stored order, 0 for no bond (a zero-order link reads the same).
std::int32_t bondOrderAt(const BondTable* table, const std::int32_t* a, const std::int32_t* b);
std::int32_t isConnc(const BondTable* table, std::int32_t a0, std::int32_t b0);  // 0-based atoms
// Neighbours into list (30 ints, zero after the last when fewer); 12 on a 31st neighbour.
inline constexpr std::int32_t kMaxConnected = 30;
std::int32_t connectedAtoms(const BondTable* table, const std::int32_t* atom, std::int32_t* count,
                            std::int32_t* list);

struct BondEntry {
  std::int32_t neighbour;  // 1-based
  std::int32_t order;
};
// Every entry of a 1-based atom's chain (zero-order links too), in table order.
std::vector<BondEntry> bondEntries(const BondTable* table, std::int32_t atom);

}  // namespace qv::mm
