// Named memory blocks of 8-byte words.
#include "qv/common/named_memory.h"

#include <cstdlib>
#include <cstring>

#include "qv/common/backend_exit.h"

namespace qv::common {

namespace {
// The memory comes back uninitialised. A zero or negative count yields nullptr, the same result as
// a failed malloc, so callers that must tell the two apart test the count themselves.
double* allocateWords(std::int64_t count) {
  if (count <= 0) return nullptr;
  return static_cast<double*>(std::malloc(static_cast<std::size_t>(count) * 8u));
}
}  // namespace

// A null count or a count of 0 is an empty request and returns nullptr without consulting
// failFlag. A negative count goes on to the allocation, gets nullptr there, and ends the program
// if *failFlag is 1. With another flag value, or a null flag, the caller must test the result.
double* grabWorkBlock(const std::int32_t* count, const char* tag, const std::int32_t* failFlag,
                      std::int32_t tagLength) {
  const std::int32_t n = count != nullptr ? *count : 0;
  if (n == 0) return nullptr;
  double* block = getTaggedWorkBlock(&n, tag, tagLength);
  if (block == nullptr && failFlag != nullptr && *failFlag == 1) memoryAllocationFailed();
  return block;
}

void memoryAllocationFailed() {
  const std::int32_t status = 9;
  static const char kMessage[] = "Memory allocation failed";
  exitBackendFixed(&status, kMessage, static_cast<std::int32_t>(sizeof kMessage - 1));
  std::abort();  // exitBackendFixed does not return
}

int memfree(double** block, const char*) { return releaseWorkBlock(block); }

std::int32_t queryWorkBlock(const char*) { return 0; }

double* getWorkBlock(const std::int32_t* count) { return count != nullptr ? allocateWords(*count) : nullptr; }

double* getTaggedWorkBlock(const std::int32_t* count, const char* tag, std::int32_t tagLength) {
  // The tag is kept only for a debugger's eye.
  char name[9] = "";
  if (tag != nullptr) {
    const int limit = tagLength > 0 && tagLength < 8 ? tagLength : 8;
    for (int i = 0; i < limit && tag[i] != '\0'; ++i) {
      if (i >= 5 && tag[i] == ' ') break;
      name[i] = tag[i];
    }
  }
  (void)name;
  return getWorkBlock(count);
}

// The result is 0 in every case. *block keeps its old address after the free, so the caller must
// not use it or release it again.
int releaseWorkBlock(double** block) {
  if (block != nullptr && *block != nullptr) std::free(*block);
  return 0;
}

void zeroWords(const std::int32_t* n, double* array) {
  for (std::int32_t i = 0; i < *n; ++i) array[i] = 0.0;
}

// Here n counts bytes, while zeroWords counts 8-byte words: 10 words need n = 80.
void zeroBytes(const std::int32_t* n, void* array) {
  if (*n > 0) std::memset(array, 0, static_cast<std::size_t>(*n));
}

}  // namespace qv::common
