// Fuzzes the format parser, the fixed-field scanner and the format interpreter's output side.
// Input: four bytes choosing the target kinds, the format up to the first line end, then the
// record.
#include "fuzz_targets.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < FuzzTargets::kSlots) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  FuzzTargets t;
  qv::fortio::Target a = t.pick(0, data[0]), b = t.pick(1, data[1]), c = t.pick(2, data[2]),
                     d = t.pick(3, data[3]);
  in.remove_prefix(FuzzTargets::kSlots);
  std::size_t nl = in.find('\n');
  std::string_view fmt = in.substr(0, nl);
  std::string_view record = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  qv::fortio::readFields(record, fmt, {a, b, c, d});
  const double v[3] = {-1.5e-300, 7.25, 1e300};
  qv::fortio::format(fmt, {1, std::int64_t{-99}, 2.5, "text", true, std::span<const double>(v), -0.0});
  return 0;
}
