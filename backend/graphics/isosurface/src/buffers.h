#pragma once
// Growth of the marching-cubes buffers that reports a failed allocation instead of throwing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::graphics::isosurface {

template <class T>
bool resizeTo(std::vector<T>& v, std::int64_t n) {
  try {
    v.resize(static_cast<std::size_t>(n));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// A buffer that grows keeping its contents, without zero-filling the new room.
template <class T>
class GrowBuffer {
 public:
  bool growTo(std::int64_t n) {
    T* fresh = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (!fresh) return false;
    if (data_) std::copy(data_, data_ + std::min(size_, n), fresh);
    delete[] data_;
    data_ = fresh;
    size_ = n;
    return true;
  }
  T* data() { return data_; }
  const T* data() const { return data_; }
  ~GrowBuffer() { delete[] data_; }
  GrowBuffer() = default;
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;

 private:
  T* data_ = nullptr;
  std::int64_t size_ = 0;
};

// limit 0: the allocation itself failed.
inline std::string outOfMemoryMessage(std::uint64_t bytes, std::uint64_t limit) {
  char buf[160];
  if (limit)
    std::snprintf(buf, sizeof buf, "Isosurface buffers of %llu bytes exceed the memory limit of %llu bytes",
                  static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(limit));
  else
    std::snprintf(buf, sizeof buf, "Isosurface buffers of %llu bytes could not be allocated",
                  static_cast<unsigned long long>(bytes));
  return buf;
}

}  // namespace qv::graphics::isosurface
