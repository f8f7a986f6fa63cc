// The model's save/read-as-text interface, served by the structure text.
#include "qv/formats/model_text.h"

#include <string>

#include "qv/formats/structure_text.h"
#include "qv/molecule/lists.h"

using qv::molecule::StructureRecord;
using qv::molecule::StructureTextIO;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

namespace qv::formats {

namespace {

class StructureTextServer final : public StructureTextIO {
 public:
  int save(StructureRecord* structure, std::string& text) override {
    QVStringBuf* b = nullptr;
    const int st = SaveStructure(&b, structure, 1);
    if (st == 0) text = GetQVStringBuffer(b);
    DisposeQVString(&b);
    return st;
  }
  int read(const std::string& text, StructureRecord* structure) override {
    int bonds = 0;
    return ReadStructure(text.c_str(), structure, &bonds);
  }
};

StructureTextServer gServer;  // process-wide: the one registered server

}  // namespace

void registerModelStructureText() { setStructureTextIO(&gServer); }

}  // namespace qv::formats
