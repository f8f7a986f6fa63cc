// Record pools: blocks of zeroed fixed-size records handed out from a free stack threaded through
// each record's first word. Records go back to the stack, never to the allocator; a pool's blocks
// are released only with the whole pool.
#pragma once

#include <cstddef>

namespace qv::molecule {

struct PoolBlock {
  void* records;
  int recordCount;
};

struct RecordPool {
  int slotCount;
  PoolBlock* blocks;
  void* freeHead;
};

// Finds the first free slot of the block table (growing it by 10 zeroed slots when none is free)
// and fills it with a block of n zeroed records; null when the table or the block cannot be had
// (the pool stays usable).
void* openPool(PoolBlock** blocks, int* slotCount, int n, std::size_t recordSize);
// Links n records into a stack, each record's first word pointing to the next, the last null.
void loadFreeStack(void* first, int n, std::size_t recordSize);
// Frees every block and the table; the caller clears the free head.
void killPools(PoolBlock** blocks, int* slotCount);
// Allocates a table of n zeroed slots unless the pool has one. false when out of memory.
bool reservePoolTable(RecordPool& pool, int n);

// Records in a pool's first block.
inline constexpr int kFirstPoolBlock = 4;

// Pops a zeroed record, opening a block when the stack is empty (kFirstPoolBlock records first,
// then as many as the pool holds, at most perBlock); null when memory runs out.
void* takePoolRecord(RecordPool& pool, int perBlock, std::size_t recordSize);
// Zeroes the record and pushes it on the free stack.
void returnPoolRecord(RecordPool& pool, void* record, std::size_t recordSize);
// Frees all blocks; the pool is empty afterwards.
void killPool(RecordPool& pool);

template <class T>
T* takeRecord(RecordPool& pool, int perBlock) {
  return static_cast<T*>(takePoolRecord(pool, perBlock, sizeof(T)));
}
template <class T>
void returnRecord(RecordPool& pool, T* record) {
  returnPoolRecord(pool, record, sizeof(T));
}

// Appends p to a pointer array of the given capacity, growing it by step entries (zeroed) when
// full. false, with the array and capacity unchanged, when memory runs out.
bool appendPointer(void*** array, int* count, int* capacity, int step, void* p);
template <class T>
bool appendPointer(T*** array, int* count, int* capacity, int step, T* p) {
  return appendPointer(reinterpret_cast<void***>(array), count, capacity, step, p);
}
// Removes the first entry equal to p, keeping the order; the vacated last slot is nulled.
// false when p is not in the array.
bool removePointer(void** array, int* count, const void* p);
template <class T>
bool removePointer(T** array, int* count, const T* p) {
  return removePointer(reinterpret_cast<void**>(array), count, p);
}

}  // namespace qv::molecule
