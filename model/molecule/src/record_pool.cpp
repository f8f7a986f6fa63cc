/*
 * Hands out records of a fixed size from blocks, and keeps the free ones in a list whose link is
 * stored in the first bytes of each free record, so a record must be at least as large as a
 * pointer. Taking a record pops that list and opens a further block when it is empty; returning
 * one wipes it and pushes it back. Only the table of blocks is ever reallocated, so records keep
 * their addresses until the pool is killed. The pointer arrays at the end keep an order of their
 * own, apart from the pool.
 */
#include "qv/molecule/record_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::molecule {

void* openPool(PoolBlock** blocks, int* slotCount, int n, std::size_t recordSize) {
  int slot = -1;
  for (int i = 0; i < *slotCount && *blocks; ++i)
    if ((*blocks)[i].records == nullptr) {
      slot = i;
      break;
    }
  if (slot < 0) {
    const int grown = *slotCount + 10;
    auto* table = static_cast<PoolBlock*>(std::realloc(*blocks, sizeof(PoolBlock) * grown));
    if (!table) return nullptr;
    // Cleared slots matter, as a null records pointer is what marks a slot as free.
    std::memset(table + *slotCount, 0, sizeof(PoolBlock) * 10);
    slot = *slotCount;
    *blocks = table;
    *slotCount = grown;
  }
  void* records = std::calloc(static_cast<std::size_t>(n), recordSize);
  if (!records) return nullptr;
  (*blocks)[slot].records = records;
  (*blocks)[slot].recordCount = n;
  return records;
}

void loadFreeStack(void* first, int n, std::size_t recordSize) {
  auto* base = static_cast<char*>(first);
  for (int i = 0; i < n; ++i) {
    void* next = i + 1 < n ? base + (i + 1) * recordSize : nullptr;
    std::memcpy(base + i * recordSize, &next, sizeof next);
  }
}

void killPools(PoolBlock** blocks, int* slotCount) {
  if (*blocks)
    for (int i = 0; i < *slotCount; ++i) std::free((*blocks)[i].records);
  std::free(*blocks);
  *blocks = nullptr;
  *slotCount = 0;
}

bool reservePoolTable(RecordPool& pool, int n) {
  if (pool.blocks) return true;
  pool.blocks = static_cast<PoolBlock*>(std::calloc(static_cast<std::size_t>(n), sizeof(PoolBlock)));
  if (!pool.blocks) return false;
  pool.slotCount = n;
  return true;
}

void* takePoolRecord(RecordPool& pool, int perBlock, std::size_t recordSize) {
  if (pool.freeHead == nullptr) {
    // Blocks start small and double up to perBlock, so that a molecule of a few atoms costs a
    // few records, not a whole block of them.
    int held = 0;
    for (int i = 0; i < pool.slotCount && pool.blocks; ++i) held += pool.blocks[i].recordCount;
    // The block matches what is already held, within limits: with 40 records held and perBlock 25,
    // it gets 25.
    const int n = std::min(perBlock, std::max(kFirstPoolBlock, held));
    void* block = openPool(&pool.blocks, &pool.slotCount, n, recordSize);
    if (!block) return nullptr;
    loadFreeStack(block, n, recordSize);
    pool.freeHead = block;
  }
  void* record = pool.freeHead;
  void* next = nullptr;
  std::memcpy(&next, record, sizeof next);
  pool.freeHead = next;
  // The link is wiped so that the caller gets a record of zeros throughout.
  next = nullptr;
  std::memcpy(record, &next, sizeof next);
  return record;
}

void returnPoolRecord(RecordPool& pool, void* record, std::size_t recordSize) {
  std::memset(record, 0, recordSize);
  std::memcpy(record, &pool.freeHead, sizeof pool.freeHead);
  pool.freeHead = record;
}

void killPool(RecordPool& pool) {
  killPools(&pool.blocks, &pool.slotCount);
  pool.freeHead = nullptr;
}

bool appendPointer(void*** array, int* count, int* capacity, int step, void* p) {
  // A failed realloc leaves array, count and capacity as they were, so the caller can simply give
  // its record back.
  if (*capacity < *count + 1) {
    auto* grown = static_cast<void**>(std::realloc(*array, sizeof(void*) * (*capacity + step)));
    if (!grown) return false;
    std::memset(grown + *capacity, 0, sizeof(void*) * step);
    *array = grown;
    *capacity += step;
  }
  (*array)[(*count)++] = p;
  return true;
}

// Closes the gap so that the order is kept, and removes only the first match. p is compared but
// not dereferenced.
bool removePointer(void** array, int* count, const void* p) {
  for (int i = 0; i < *count; ++i)
    if (array[i] == p) {
      std::memmove(array + i, array + i + 1, sizeof(void*) * (*count - i - 1));
      array[--*count] = nullptr;
      return true;
    }
  return false;
}

}  // namespace qv::molecule
