// Work arrays of the one-electron derivative terms, allocated once per process for an atom
// capacity and kept: 23 blocks under the tag "ONEDRV", 293 words per atom in all.
#pragma once

#include <cstdint>
#include <mutex>

namespace qv::gradient {

enum OneDerivArray : int {
  kNucRootWt, kNucArg, kNucPref, kPcX, kPcY, kPcZ, kRysRoot, kRysWeight, kDNucC, kDNucA,
  kPcXr, kPcYr, kPcZr, kRootTwoP, kRysIx, kRysIy, kRysIz, kRysDxC, kRysDyC, kRysDzC,
  kRysDxA, kRysDyA, kRysDzA, kOneDerivArrays
};

// Words per atom of each array.
inline constexpr int kOneDerivWords[kOneDerivArrays] = {5, 1, 1, 1, 1, 1, 5, 5, 5, 5, 5, 5,
                                                        5, 5, 27, 27, 27, 27, 27, 27, 27, 27, 27};

struct OneDerivWork {
  std::int32_t capacity = 0;  // atoms the arrays hold
  double* array[kOneDerivArrays] = {};
  std::mutex lock;            // one evaluation at a time uses the arrays
};

OneDerivWork& oneDerivWork();

// Allocates the arrays for n atoms (n > 0), ending the job with "Memory allocation failed" when
// a block cannot be had. Arrays that already hold n atoms are kept; smaller ones are replaced.
// The caller holds oneDerivWork().lock.
void onedrvini(const std::int32_t* n);

}  // namespace qv::gradient
