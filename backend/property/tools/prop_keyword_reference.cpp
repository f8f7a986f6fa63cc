// Prints the declared property words as the property README's keyword table (scripts/keywords).
#include <cstdio>

#include "qv/property/prop_registry.h"

int main() {
  const std::string table = qv::property::propKeywordReference();
  std::fwrite(table.data(), 1, table.size(), stdout);
  return std::ferror(stdout) != 0 ? 1 : 0;
}
