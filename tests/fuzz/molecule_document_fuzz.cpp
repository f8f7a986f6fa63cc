// A molecule document opened from fuzz bytes: the header, the repair, every section reader, input
// decks, the property keywords and the recognition by content. It must end with a status; a
// document it opens must save.
#include <cstdio>
#include <cstring>
#include <string>

#include "molfile_fuzz_file.h"
#include "qv/documents/moldoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* f = fuzzInputStream(data, size);
  if (!f) return 0;
  qv::documents::MolDoc doc;
  std::memcpy(doc.molecule()->kind, qv::documents::kKindQmol, 4);
  const int r = qv::documents::ProcessDataFile(doc, f);
  // The property keywords of what was read as a molecule file, from its section table.
  std::string keywords;
  (void)qv::documents::GetPropinFileKeywords(doc, f, keywords);
  std::fclose(f);
  if (r == 0 && doc.molecule()) {
    FILE* out = std::tmpfile();
    if (out) {
      qv::documents::WriteQmolFile(doc, nullptr, out);
      std::fclose(out);
    }
  }
  return 0;
}
