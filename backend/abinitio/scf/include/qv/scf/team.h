// A team of OpenMP threads for the SCF's parallel steps, visible to the thread sanitizer.
#pragma once

#include <cstdint>
#include <functional>

namespace qv::scf {

// Runs part(p) for every p in 0..parts-1 on up to `parts` threads (part 0 on the caller) and returns
// when all are done. Every part runs exactly once even when the runtime grants fewer threads.
void runTeam(int parts, const std::function<void(int)>& part);

// Columns [begin, end) of part p when n columns are split into `parts` nearly equal ranges.
struct ColumnRange {
  std::int32_t begin, end;
};
ColumnRange columnRange(std::int32_t n, int parts, int p);

// Threads worth using for products of n x n matrices: all `threads` once each gets 8 columns, else
// one. A team of another size than the Fock build's costs libgomp more than a small product saves.
int productParts(std::int32_t n, int threads);

}  // namespace qv::scf
