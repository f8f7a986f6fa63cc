#include "numeric_messages.h"

#include "qv/backend_exit.h"

#include <cstdint>
#include <cstdlib>

namespace qv {

void numericAllocationFailed() {
  const std::int32_t status = 9;
  static const char kMessage[] = "Memory allocation failed";
  exitovs_(&status, kMessage, static_cast<std::int32_t>(sizeof kMessage - 1));
  std::exit(9);  // exitovs_ ends the process; this keeps the promise of [[noreturn]]
}

}  // namespace qv
