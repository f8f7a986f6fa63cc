// The archive and property-archive readers of the document layer on fuzz text, against water.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/documents/moldoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::MolDoc doc;
  qv::_Molecule* m = doc.molecule();
  qv::insertAtom(m, "O", 8, 0, 0, 0.0, 0.0, 0.1178);
  qv::insertAtom(m, "H", 1, 0, 0, 0.0, 0.7555, -0.4712);
  qv::_Center* lp = qv::insertAtom(m, "Lp", 0, 0, 0, 0.0, 0.0, 1.0);
  lp->hybrid = 7;
  std::string saved;
  qv::readArchive(doc, text.c_str(), saved, 0);
  if (doc.molecule()) qv::loadProparcText(doc, text);
  return 0;
}
