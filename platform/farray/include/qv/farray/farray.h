// 1-based, column-major views over numeric arrays, so loops read like the numeric code they come from.
// Views never own memory: named memory blocks (or std::vector in tests) own it.
// Built with QV_BOUNDS_CHECK, every subscript is checked and a bad one aborts with its position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qv::farray {

#ifdef QV_BOUNDS_CHECK
[[noreturn]] inline void farrayBoundsFail(const char* what, std::int64_t i, std::int64_t n) {
  std::fprintf(stderr, "array view %s: index %lld outside 1..%lld\n", what,
               static_cast<long long>(i), static_cast<long long>(n));
  std::abort();
}
#define QV_FCHECK(what, i, n) \
  do { if ((i) < 1 || (i) > (n)) ::qv::farray::farrayBoundsFail(what, (i), (n)); } while (0)
#else
#define QV_FCHECK(what, i, n) do {} while (0)
#endif

// Vector x(1..n).
template <class T>
class F1 {
 public:
  F1() = default;
  F1(T* p, std::int64_t n) : p_(p), n_(n) {}
  T& operator()(std::int64_t i) const { QV_FCHECK("F1", i, n_); return p_[i - 1]; }
  std::int64_t size() const { return n_; }
  T* data() const { return p_; }
  // Sub-vector x(first..first+len-1), as Fortran passes x(first) to a routine.
  F1 from(std::int64_t first, std::int64_t len) const {
    QV_FCHECK("F1::from", first, n_ + 1);
    return F1(p_ + (first - 1), len);
  }
 private:
  T* p_ = nullptr;
  std::int64_t n_ = 0;
};

// Matrix a(1..n1, 1..n2), column-major with leading dimension ld >= n1.
template <class T>
class F2 {
 public:
  F2() = default;
  F2(T* p, std::int64_t n1, std::int64_t n2) : p_(p), ld_(n1), n1_(n1), n2_(n2) {}
  F2(T* p, std::int64_t ld, std::int64_t n1, std::int64_t n2) : p_(p), ld_(ld), n1_(n1), n2_(n2) {}
  T& operator()(std::int64_t i, std::int64_t j) const {
    QV_FCHECK("F2 row", i, n1_);
    QV_FCHECK("F2 column", j, n2_);
    return p_[(i - 1) + (j - 1) * ld_];
  }
  std::int64_t rows() const { return n1_; }
  std::int64_t cols() const { return n2_; }
  std::int64_t ld() const { return ld_; }
  T* data() const { return p_; }
  // Column j as a vector.
  F1<T> col(std::int64_t j) const { QV_FCHECK("F2::col", j, n2_); return F1<T>(p_ + (j - 1) * ld_, n1_); }
 private:
  T* p_ = nullptr;
  std::int64_t ld_ = 0, n1_ = 0, n2_ = 0;
};

// Array a(1..n1, 1..n2, 1..n3), column-major.
template <class T>
class F3 {
 public:
  F3() = default;
  F3(T* p, std::int64_t n1, std::int64_t n2, std::int64_t n3) : p_(p), n1_(n1), n2_(n2), n3_(n3) {}
  T& operator()(std::int64_t i, std::int64_t j, std::int64_t k) const {
    QV_FCHECK("F3 index 1", i, n1_);
    QV_FCHECK("F3 index 2", j, n2_);
    QV_FCHECK("F3 index 3", k, n3_);
    return p_[(i - 1) + n1_ * ((j - 1) + n2_ * (k - 1))];
  }
  std::int64_t dim1() const { return n1_; }
  std::int64_t dim2() const { return n2_; }
  std::int64_t dim3() const { return n3_; }
  T* data() const { return p_; }
 private:
  T* p_ = nullptr;
  std::int64_t n1_ = 0, n2_ = 0, n3_ = 0;
};

// Packed lower triangle, row by row: element (i, j) with j <= i at position i(i-1)/2 + j (1-based).
inline constexpr std::int64_t packedIndex(std::int64_t i, std::int64_t j) {
  return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i;
}
inline constexpr std::int64_t packedSize(std::int64_t n) { return n * (n + 1) / 2; }

// Symmetric matrix held as a packed lower triangle; (i, j) and (j, i) name the same element.
template <class T>
class FPacked {
 public:
  FPacked() = default;
  FPacked(T* p, std::int64_t n) : p_(p), n_(n) {}
  T& operator()(std::int64_t i, std::int64_t j) const {
    QV_FCHECK("FPacked row", i, n_);
    QV_FCHECK("FPacked column", j, n_);
    return p_[packedIndex(i, j) - 1];
  }
  std::int64_t order() const { return n_; }
  T* data() const { return p_; }
 private:
  T* p_ = nullptr;
  std::int64_t n_ = 0;
};

}  // namespace qv::farray
