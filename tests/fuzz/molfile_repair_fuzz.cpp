// Fuzzes the repair of damaged molecule files and the compaction after it: whatever the input,
// both end with a status, and a repaired file that parses keeps sections inside the file.
#include "molfile_fuzz_file.h"
#include "qv/molfile/molfile.h"

using namespace qv;
using qv::molfile::AutoRepairMolFilePOSIX;
using qv::molfile::RewriteFilePOSIX;
using qv::molfile::kMolSectionCount;
using qv::molfile::kSecOutput;
using qv::molfile::sKeywordArray;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* f = fuzzInputStream(data, size);
  if (!f) return 0;
  sKeywordArray table;
  if (AutoRepairMolFilePOSIX(f, table) == 0) {
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    for (int i = 0; i < kMolSectionCount; ++i)
      if (table[i].offset + table[i].length > end) __builtin_trap();
    if (size % 2 == 1) table[kSecOutput].offset = table[kSecOutput].length = 0;
    RewriteFilePOSIX(f, table);
  }
  std::fclose(f);
  return 0;
}
