// What the finite-difference loops share: the end of a job whose SCF failed or was stopped.
#pragma once

#include <cstdint>
#include <string>

namespace qv::frequencies {

void flush6();
// Returns for status 0. A termination request (status 14) ends the job with 14 after naming the
// checkpoint left (lastWritten, empty when none); a negative status with the "SCF did not
// converge - Abort numerical <what>" message and status 29; any other with its status.
void stepFailure(std::int32_t status, const char* what, const std::string& lastWritten);

}  // namespace qv::frequencies
