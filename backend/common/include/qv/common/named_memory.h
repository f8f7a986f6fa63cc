// Named memory blocks: the allocator of the back ends' work arrays (8-byte words), and the job's
// memory limit from the preferences and the engine rc files. The tag only names the block for
// the reader; it is not stored.
#pragma once

#include <cstdint>

namespace qv::common {

// A block of count 8-byte words (not initialised), or null for a count of 0. When the allocation
// fails: with failFlag 1 the job ends through exitBackendFixed with status 9 and "Memory allocation
// failed"; otherwise null.
double* grabWorkBlock(const std::int32_t* count, const char* tag, const std::int32_t* failFlag,
                      std::int32_t tagLength);
// Ends the job through exitBackendFixed with status 9 and "Memory allocation failed": the end of every
// allocation that must not fail, a std::bad_alloc from the core included.
[[noreturn]] void memoryAllocationFailed();
// Later code's spelling of grabWorkBlock.
inline double* memalloc(const std::int32_t* count, const char* tag, const std::int32_t* failFlag,
                        std::int32_t tagLength = 8) {
  return grabWorkBlock(count, tag, failFlag, tagLength);
}
// Releases *block through releaseWorkBlock (the variable keeps its value).
int memfree(double** block, const char* tag = nullptr);
// Later code's spelling with a size (bytes or words), which the release does not need.
inline int memfree(double** block, int) { return memfree(block); }
std::int32_t queryWorkBlock(const char* tag);  // always 0
double* getWorkBlock(const std::int32_t* count);
double* getTaggedWorkBlock(const std::int32_t* count, const char* tag, std::int32_t tagLength);
int releaseWorkBlock(double** block);  // releases when block and *block are not null; returns 0

void zeroWords(const std::int32_t* n, double* array);  // n doubles to 0
void zeroBytes(const std::int32_t* n, void* array);    // n bytes to 0
inline void fbzero(const std::int32_t* n, void* array) { zeroBytes(n, array); }

// Integer preference of com.orvanta.Quorvel ("JobMemory" reads JobMaxMemoryMB, "JobDisk"
// JobMaxDiskMB); 0 when not set.
std::int32_t integerPreference(const char* key);
// Job memory in 8-byte words: preference, then the engine rc files, else the default, else 96 MB.
std::int32_t readJobMemoryLimit(const std::int32_t* defaultWords);
// Largest basis-function count whose integral store fits in the words (9 .. 201).
std::int32_t maxBasisFunctions(const std::int32_t* words);
std::int32_t maxbfnc(std::int32_t words);
void printMemFactors();

}  // namespace qv::common
