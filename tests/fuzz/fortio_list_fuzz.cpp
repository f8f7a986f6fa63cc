// Fuzzes the list-directed reader. Input: four bytes choosing the target kinds, then the text
// (line ends separate records).
#include "fuzz_targets.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < FuzzTargets::kSlots) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  FuzzTargets t;
  qv::fortio::Target a = t.pick(0, data[0]), b = t.pick(1, data[1]), c = t.pick(2, data[2]),
                     d = t.pick(3, data[3]);
  in.remove_prefix(FuzzTargets::kSlots);
  qv::fortio::readList(in, {a, b, c, d});
  return 0;
}
