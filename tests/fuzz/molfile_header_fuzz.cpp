// Fuzzes the molecule-file header parser and the section readers that trust it: a header that
// parses must describe sections that lie inside the file and can be read.
#include <string>

#include "molfile_fuzz_file.h"
#include "qv/molfile/molfile.h"

using namespace qv;
using qv::molfile::FileHasHeaderRecordKeyword;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::MolSectionRec;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::molfile::StartOfSectionPOSIX;
using qv::molfile::kMolSectionAbsent;
using qv::molfile::kMolSectionCount;
using qv::molfile::sKeywordArray;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* f = fuzzInputStream(data, size);
  if (!f) return 0;
  sKeywordArray table;
  if (ParseHeaderRecordPOSIX(f, table) == 0) {
    for (int i = 0; i < kMolSectionCount; ++i) {
      const MolSectionRec& row = table[i];
      if (row.offset < 0 || row.length < 0 || row.offset + row.length > static_cast<int64_t>(size))
        __builtin_trap();
      std::string body;
      const int st = MakeSectionBufPOSIX(f, table, i, body);
      if (st != 0 && st != kMolSectionAbsent) __builtin_trap();
      if (row.offset > 0 && StartOfSectionPOSIX(f, i, row.offset) != 0) __builtin_trap();
    }
  }
  int present = 0;
  FileHasHeaderRecordKeyword(f, static_cast<int>(size % kMolSectionCount), &present);
  std::fclose(f);
  return 0;
}
