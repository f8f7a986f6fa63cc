// The structure text as the documents' copy of a structure.
#include "qv/formats/model_text.h"

#include <string>

#include "qv/formats/structure_text.h"

using qv::molecule::StructureRecord;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::NewQVString;
using qv::textbuf::QVStringBuf;

namespace qv::formats {

// Each step runs only while the status is still 0, and text is replaced only on success. The
// buffer is disposed of on both paths.
int saveStructureText(StructureRecord* structure, std::string& text) {
  QVStringBuf* b = nullptr;
  int st = NewQVString(&b);
  if (!st) st = SaveStructure(&b, structure, 1);
  if (!st) text = GetQVStringBuffer(b) ? GetQVStringBuffer(b) : "";
  DisposeQVString(&b);
  return st;
}

int readStructureText(const std::string& text, StructureRecord* structure) {
  int bonds = 0;
  const int st = ReadStructure(text.c_str(), structure, &bonds);
  // Reaching the end of the text is how a complete read finishes, so kTextEnded becomes 0; other
  // statuses pass through. The bond count is not handed on.
  return st == kTextEnded ? 0 : st;
}

int StructureTextDocuments::saveStructure(StructureRecord* structure, std::string& text) {
  return saveStructureText(structure, text);
}

int StructureTextDocuments::readStructure(const std::string& text, StructureRecord* structure) {
  return readStructureText(text, structure);
}

}  // namespace qv::formats
