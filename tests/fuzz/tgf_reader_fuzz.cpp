// The tgf reader on fuzz input (see structure_fuzz.h).
#include "structure_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzStructureReader("tgf ", data, size);
}
