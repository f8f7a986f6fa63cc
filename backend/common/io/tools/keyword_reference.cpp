// Prints the declared deck words as the README's keyword reference (scripts/keywords).
#include <cstdio>

#include "qv/io/keyword_registry.h"

int main() {
  const std::string table = qv::io::keywordReference();
  std::fwrite(table.data(), 1, table.size(), stdout);
  return std::ferror(stdout) != 0 ? 1 : 0;
}
