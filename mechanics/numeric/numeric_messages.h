// Failure report shared by the numeric routines that own work arrays.
#pragma once

namespace qv {

// A work array could not be grown: ends the job with status 9 and "Memory allocation failed",
// as the named-block allocator does for allocations that must not fail.
[[noreturn]] void numericAllocationFailed();

}  // namespace qv
