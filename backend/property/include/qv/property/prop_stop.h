// The stop that ends a properties run with a status, and the paths of the job's logical files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv::property {

// A fatal condition of the run: the driver ends the program with the status and the reason
// (empty: the text of the status table).
struct PropStop : std::runtime_error {
  std::int32_t status;
  explicit PropStop(std::int32_t s, const std::string& reason = {}) : std::runtime_error(reason), status(s) {}
};
[[noreturn]] inline void propstop(std::int32_t status) { throw PropStop(status); }
[[noreturn]] inline void propexit(std::int32_t status, const std::string& reason) { throw PropStop(status, reason); }
// The reason the exit prints for a status without one of its own.
const char* propStopReason(std::int32_t status);
// The path of a logical job file (INPUT, ARCHIVE, MASS, VOUT, ...).
std::string logicalPath(const char* name);

}  // namespace qv::property
