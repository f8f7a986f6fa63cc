// The warning a back end that succeeded can give on its result, as the second line of its
// return-code file: the geometry it ended at is a saddle point. The runners keep it through a
// molecule's later steps and the application shows it with the molecule.
#pragma once

#include <string_view>

namespace qv::jobs {

inline constexpr std::string_view kSaddlePointWarning = "saddle point: ";

inline bool IsResultWarning(std::string_view reason) { return reason.starts_with(kSaddlePointWarning); }

}  // namespace qv::jobs
