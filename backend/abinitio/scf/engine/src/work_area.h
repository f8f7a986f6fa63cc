// Consecutive arrays carved out of a caller's work space of 8-byte words; each stage is checked
// against the length with checkWorkMemory (which stops the job with the insufficient-memory status).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "qv/common/memest.h"

namespace qv::scf {

class WorkArea {
 public:
  WorkArea(double* base, std::int32_t words) : base_(base), words_(words) {}
  double* doubles(std::int64_t count) {
    double* p = base_ + used_;
    used_ += std::max<std::int64_t>(count, 0);
    return p;
  }
  // Integer tables and records take whole words (two 4-byte integers per word).
  template <class T>
  T* ints(std::int64_t count) {
    static_assert(alignof(T) <= alignof(double), "work words are 8-byte aligned");
    const std::int64_t bytes = count * static_cast<std::int64_t>(sizeof(T));
    return reinterpret_cast<T*>(doubles((bytes + 7) / 8));
  }
  void check() const {
    const std::int32_t need = static_cast<std::int32_t>(
        std::min<std::int64_t>(used_, std::numeric_limits<std::int32_t>::max()));
    common::checkWorkMemory(&need, &words_);
  }
  std::int64_t left() const { return words_ - used_; }
  double* next() const { return base_ + used_; }

 private:
  double* base_;
  std::int32_t words_;
  std::int64_t used_ = 0;
};

}  // namespace qv::scf
