// Fuzzes the type-template reader and the parameter-file line reader. Input: lines; every line is
// read as a template without a type-name table and with one that earlier lines filled, and the
// whole input is read back through the line reader from a memory stream.
#include "qv/typing/param_file.h"
#include "qv/typing/type_templates.h"

#include <cstdio>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  static qv::typing::TypeNameTable table;  // big: one per process, cleared per input
  table = qv::typing::TypeNameTable{};
  std::size_t start = 0;
  while (start <= in.size()) {
    const std::size_t nl = in.find('\n', start);
    const std::string line(in.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    qv::typing::TypeRule rule;
    qv::typing::readTemplate(line.c_str(), &rule, nullptr);
    qv::typing::readTemplate(line.c_str(), &rule, &table);
    qv::typing::getPatNum(line.c_str(), &table);
    qv::typing::addTypeSymbol(line.c_str(), static_cast<std::int32_t>(line.size() % 310), &table);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (size > 0) {
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (f) {
      char buffer[134];
      while (qv::typing::readParamLine(buffer, 132, f)) {
      }
      std::fclose(f);
    }
  }
  return 0;
}
