// Base64 of the <data> values of property lists, over the shared core (qv/prefs/base64.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qv/prefs/prefs.h"

namespace qv::prefs::detail {

std::string base64Encode(const Data& bytes);
// Whitespace between characters is ignored; anything else outside the alphabet, or bad padding,
// gives std::nullopt.
std::optional<Data> base64Decode(std::string_view text);

}  // namespace qv::prefs::detail
