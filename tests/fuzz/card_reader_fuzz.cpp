// Cards read from a fuzz image until the end or a refusal, every field reader on each.
#include <cstdlib>
#include <string>

#include "qv/documents/card.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::card* c = qv::NewCard();
  if (!c) return 0;
  qv::MemFile m{data, data + size};
  unsigned tag = 0;
  while (qv::CardReadMemFile(c, &m, &tag) && tag != qv::kCardEnd) {
    for (int field = 0; c->position < c->payloadLength; field = (field + 1) % 6) {
      double d;
      int i;
      short s;
      char k;
      std::string t;
      char* owned = nullptr;
      switch (field) {
        case 0: qv::CardGetDouble(c, &d); break;
        case 1: qv::CardGetInteger(c, &i); break;
        case 2: qv::CardGetShort(c, &s); break;
        case 3: qv::CardGetStdString(c, t); break;
        case 4: qv::CardGetReference(c, &k, &i); break;
        default: qv::CardGetWinStringAsMacString(c, &owned); std::free(owned); break;
      }
    }
  }
  qv::DisposeCard(&c);
  return 0;
}
