#include "numeric_messages.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

void numericAllocationFailed() {
  std::fputs("Memory allocation failed\n", stdout);
  std::fflush(stdout);
  std::exit(9);
}

}  // namespace qv
