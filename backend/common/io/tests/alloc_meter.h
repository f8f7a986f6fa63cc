// Counts the bytes operator new hands out between construction and destruction (one at a time).
#pragma once

#include <cstddef>

namespace iotest {
class AllocMeter {
 public:
  AllocMeter();
  ~AllocMeter();
  AllocMeter(const AllocMeter&) = delete;
  AllocMeter& operator=(const AllocMeter&) = delete;
  std::size_t bytes() const;
};
}  // namespace iotest
