// Exchange files from fuzz bytes: read into a list, then written again when anything was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/documents/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::documents::ListDoc list;
  qv::documents::ReadExchangeData(std::string(reinterpret_cast<const char*>(data), size), list);
  std::string out;
  qv::documents::ComposeExchangeFile(list, out);
  return 0;
}
