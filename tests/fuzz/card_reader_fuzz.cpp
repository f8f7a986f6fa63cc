// Cards read from a fuzz image until the end or a refusal, every field reader on each.
#include <cstdlib>
#include <string>

#include "qv/documents/card.h"

// Walks a memory image with one reused card, taking each payload apart with six field readers in
// rotation.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::documents::card* c = qv::documents::NewCard();
  if (!c) return 0;
  qv::documents::MemFile m{data, data + size};
  unsigned tag = 0;
  while (qv::documents::CardReadMemFile(c, &m, &tag) && tag != qv::documents::kCardEnd) {
    // The field number runs 0 to 5 and back to 0 until position reaches payloadLength, so a
    // payload used up by the first read never meets the other readers.
    for (int field = 0; c->position < c->payloadLength; field = (field + 1) % 6) {
      double d;
      int i;
      short s;
      char k;
      std::string t;
      // Null on each pass, so free has nothing to do if the reader sets no string.
      char* owned = nullptr;
      switch (field) {
        case 0: qv::documents::CardGetDouble(c, &d); break;
        case 1: qv::documents::CardGetInteger(c, &i); break;
        case 2: qv::documents::CardGetShort(c, &s); break;
        case 3: qv::documents::CardGetStdString(c, t); break;
        case 4: qv::documents::CardGetReference(c, &k, &i); break;
        default: qv::documents::CardGetWinStringAsMacString(c, &owned); std::free(owned); break;
      }
    }
  }
  qv::documents::DisposeCard(&c);
  return 0;
}
