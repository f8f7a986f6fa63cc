#include "numeric_messages.h"

#include "qv/fortio.h"

#include <cstdlib>

namespace qv {

void numericAllocationFailed() {
  fortio::writeRecord(6, "Memory allocation failed");
  fortio::flush(6);
  std::exit(9);
}

}  // namespace qv
