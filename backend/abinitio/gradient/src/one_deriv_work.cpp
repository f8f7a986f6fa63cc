/*
 * Holds one process-wide set of arrays that only grows: a request within the capacity returns at
 * once, while a larger one frees every block before allocating again, so earlier contents and
 * pointers are lost.
 */
#include "one_deriv_work.h"

#include <limits>

#include "qv/common/named_memory.h"

using qv::common::memalloc;
using qv::common::memfree;
using qv::common::memoryAllocationFailed;

namespace qv::gradient {

OneDerivWork& oneDerivWork() {
  static OneDerivWork work;
  return work;
}

void onedrvini(const std::int32_t* n) {
  OneDerivWork& w = oneDerivWork();
  if (*n <= w.capacity) return;
  // The largest array, 27 words per atom, must fit the allocator's 32-bit word count.
  if (*n > std::numeric_limits<std::int32_t>::max() / 27) memoryAllocationFailed();
  const std::int32_t failFlag = 1;
  for (double*& block : w.array) {
    memfree(&block);
    block = nullptr;
  }
  // Stays zero until the last block is allocated, so the record does not claim arrays it lacks.
  w.capacity = 0;
  for (int a = 0; a < kOneDerivArrays; ++a) {
    const std::int32_t words = kOneDerivWords[a] * *n;
    w.array[a] = memalloc(&words, "ONEDRV", &failFlag, 6);
  }
  w.capacity = *n;
}

}  // namespace qv::gradient
