// Reader and writer of XML property lists: the on-disk form of one preference domain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qv/prefs/prefs.h"

namespace qv::prefs::detail {

// A complete document whose root is a <dict>.
std::string writePlist(const Dict& root);

// std::nullopt when the text is not a well-formed property list with a <dict> root (a damaged
// file). The XML has one <integer> type: a value in the 32-bit range reads back as int32, any
// other as int64, so a small int64 that was written comes back as int32 (getInteger hides it).
std::optional<Dict> readPlist(std::string_view text);

}  // namespace qv::prefs::detail
