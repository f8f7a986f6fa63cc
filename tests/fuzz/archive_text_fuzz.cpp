// The archive and property-archive readers of the document layer on fuzz text, against water.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/documents/moldoc.h"

// Feeds the same text to two readers in turn on one document that starts with three centers, so
// the second works on whatever the first left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::documents::MolDoc doc;
  qv::molecule::MoleculeRecord* m = doc.molecule();
  qv::molecule::insertAtom(m, "O", 8, 0, 0, 0.0, 0.0, 0.1178);
  qv::molecule::insertAtom(m, "H", 1, 0, 0, 0.0, 0.7555, -0.4712);
  qv::molecule::CenterRecord* lp = qv::molecule::insertAtom(m, "Lp", 0, 0, 0, 0.0, 0.0, 1.0);
  lp->hybrid = 7;
  std::string saved;
  qv::documents::readArchive(doc, text.c_str(), saved, 0);
  // Asked for again rather than through m, since the document may hold no molecule after
  // readArchive.
  if (doc.molecule()) qv::documents::loadProparcText(doc, text);
  return 0;
}
