// Fuzzes the property-archive reader; what it reads is written back, read again and looked up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/common/messages.h"
#include "qv/io/prop_archive.h"

using qv::io::PropDict;
using qv::io::PropEntry;

using namespace qv;

// Round-trips parsed properties through memory: dict comes from the input, back from the text
// writePropArc makes of dict. The names in dict then drive value lookups in back and tagged
// lookups in dict itself. No result is compared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::common::activeRun().output.sink = nullptr;
  qv::io::globalProperties.byAtomRows = -1;
  std::string text(reinterpret_cast<const char*>(data), size);
  // Empty input is opened with size 1, covering the string's terminating NUL, because fmemopen may
  // refuse a size of zero.
  std::FILE* in = fmemopen(text.data(), text.size() + (text.empty() ? 1 : 0), "r");
  if (in == nullptr) return 0;
  PropDict dict;
  std::int32_t count = 0;
  parsePropArc(in, &dict, &count, "");
  std::fclose(in);

  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  writePropArc(dict.get(), out, &count);
  std::fclose(out);
  // The extra byte is the NUL open_memstream keeps after the text, so the size is at least 1.
  std::FILE* again = fmemopen(buf, len + 1, "r");
  PropDict back;
  if (again != nullptr) {
    parsePropArc(again, &back, &count, "");
    std::fclose(again);
  }
  std::free(buf);
  for (const PropEntry* e = dict.get(); e != nullptr; e = e->next.get()) {
    std::int32_t isText = 0;
    for (int r = 0; r <= 3; ++r)
      for (int c = 0; c <= 3; ++c) propDGetValue(e->name, &isText, r, c, 1, back.get());
    double v = 0;
    std::string t;
    propDGetTaggedVal(e->name, "A", 1, &v, &t, dict.get());
  }
  return 0;
}
