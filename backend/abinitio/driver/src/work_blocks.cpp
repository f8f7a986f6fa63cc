// Named work blocks of the driver.
#include <cstdint>
#include <cstring>
#include <limits>

#include "job_record.h"
#include "qv/common/backend_exit.h"
#include "qv/common/memest.h"
#include "qv/common/named_memory.h"

using qv::common::exitBackendFixed;
using qv::common::grabWorkBlock;
using qv::common::intsPerWord;
using qv::common::memfree;

namespace qv::driver {

// Hands out and releases the driver's named work blocks, measured in allocator words. Counts
// arrive as 64-bit values, so a size too large for the allocator's 32-bit count is caught here and
// ends the run with status 9, while a count below one still gets one word. The molecule's arrays
// are all sized from natmax.
double* grabWords(std::int64_t count, const char* tag) {
  if (count > std::numeric_limits<std::int32_t>::max()) {
    // Beyond the allocator's word count: the same end as a failed allocation.
    const std::int32_t status = 9;
    static const char kMessage[] = "Memory allocation failed";
    exitBackendFixed(&status, kMessage, static_cast<std::int32_t>(sizeof kMessage - 1));
  }
  const std::int32_t n = static_cast<std::int32_t>(count < 1 ? 1 : count);
  const std::int32_t fail = 1;
  return grabWorkBlock(&n, tag, &fail, static_cast<std::int32_t>(std::strlen(tag)));
}

// The caller's pointer is cleared through the reference, so a second call does nothing.
void freeWords(double*& block) {
  if (block != nullptr) memfree(&block);
  block = nullptr;
}

void allocMoleculeBlocks(std::int32_t natmax, MoleculeBlocks& mol) {
  const std::int32_t w = intsPerWord();
  // Integer arrays of natmax entries, in words (computed in floating point as the sizes always were).
  const std::int64_t isz = w < 2 ? natmax : static_cast<std::int64_t>((natmax + 1) / static_cast<double>(w) + 1.0);
  const std::int64_t n3 = 3 * static_cast<std::int64_t>(natmax);
  mol.natmax = natmax;
  // With two integers a word, natmax 5 gives 6 / 2 + 1 = 4 words and 8 slots; natmax 4 gives 3.5,
  // cut to 3 words and 6 slots.
  mol.intSlots = static_cast<std::int32_t>(isz * (w < 2 ? 1 : w));
  mol.IANZ = grabInts(isz, "QV1 IANZ");
  mol.elementNumbers = grabInts(isz, "QV1 IAN");
  mol.FRZA = grabInts(isz, "QV1 FRZA");
  mol.MAPA = grabInts(isz, "QV1 MAPA");
  mol.CZ1 = grabWords(n3, "QV1 CZ1");
  mol.CZ2 = grabWords(n3, "QV1 CZ2");
  mol.CZ3 = grabWords(n3, "QV1 CZ3");
  mol.workingXyz = grabWords(n3, "QV1 CZ4");
  mol.CZ5 = grabWords(n3, "QV1 CZ5");
  mol.NEQA = grabInts(48 * static_cast<std::int64_t>(natmax), "QV1 NEQA");
  mol.PTRN = grabWords(432, "QV1 PTRN");
  mol.uniq = grabInts(isz, "QV1 uniq");
  // Widened before multiplying: natmax 50000 squared is 2.5e9, past the 32-bit range.
  mol.uniq2 = grabInts(static_cast<std::int64_t>(natmax) * natmax, "QV1 uniq");
}

}  // namespace qv::driver
